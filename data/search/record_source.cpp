/*
 * Walks the rows that a search joins, one source per file class or calculated value. Restart
 * resets a source's results and lets it choose an index; each Step then moves it to its next row
 * that passes the search, and the load methods bring a row back later from its stored entry. Each
 * source starts its results from those of the source before it, so a test sees what the outer
 * sources settled. A class source can keep the records it stops on; RowsSorted puts these in
 * sorted order, and loads read the file where no kept record fits.
 */
#include "data/search/record_source.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/memory/byte_order.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/file_class_selection.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"

namespace {

// The one answer of Evaluate that rejects a row; TestConditions takes every other answer as
// acceptance.
constexpr int32_t ResultFalse = 1;

} // namespace

RecordSource::RecordSource(RecordSourceOwner* owner, uint8_t kind) : m_kind(kind), m_owner(owner) {}

// Starts the results from the previous source's, or from zero for the first source. The previous
// array is read over this source's m_resultEntries, so it must hold at least that many entries.
void RecordSource::ResetResults() {
    size_t bytes = sizeof(int32_t) * static_cast<size_t>(m_resultEntries);
    if (m_previous != nullptr)
        std::memcpy(m_results, m_previous->m_results, bytes);
    else
        std::memset(m_results, 0, bytes);
}

// Must run before a new walk: the first-step flag makes Step drop its saved position and begin at
// the edge of the index. The results are reset before Prepare because the choice of an index reads
// them.
void RecordSource::Restart(SearchBlock* search) {
    m_firstStep = true;
    ResetResults();
    Prepare(search);
}

// Judges the row now in the buffers. Without a search every row passes. A walked key, when given,
// lets Evaluate decide from the index key instead of the record; null makes it use the row.
bool RecordSource::TestConditions(SearchBlock* search, const WalkedKey* walked) {
    if (search == nullptr)
        return true;
    // Runs even when this source has no conditions of its own, and before Evaluate, so that the
    // conditions find the calculated values of this row and not those of the last one.
    if (m_hasCalculations)
        m_owner->WorkOutCalculations(*search, m_number);
    if (!m_hasConditions)
        return true;
    return search->Evaluate(m_owner->SourceSession(), nullptr, m_results, static_cast<uint16_t>(m_number),
                            walked) != ResultFalse;
}

// Answers whether testing a row is free of calculations, which Step relies on before it postpones
// building keys or trusts a key built by the read. It looks at every node of the search, not just
// at those of this source, so one unsuitable leaf anywhere answers false.
bool RecordSource::TestsRunNoCode(SearchBlock* search) const {
    if (search == nullptr)
        return true;
    if (m_hasCalculations)
        return false;
    // Node number 0 ends the chain, so a search without nodes skips the loop and answers true.
    for (int32_t at = search->NodeCount() > 0 ? search->FirstNode() : 0; at != 0;
         at = search->Node(at)->next) {
        const SearchNode* node = search->Node(at);
        // Nodes that are not leaves only combine the answers of others and have nothing of their
        // own to run.
        if (!node->IsLeaf())
            continue;
        int32_t code = node->code;
        bool plain = code <= SearchNotConnectedFrom || code == SearchAlsoAlways ||
                     (code >= SearchGreater && code <= SearchNotNull) ||
                     (code >= SearchEqual && code <= SearchBeginsWith);
        // A calculation whose value is already worked out counts as a constant; one still without
        // a value would have to run during the test.
        if (!plain || (node->calculation && node->evaluatedValue == nullptr))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// File class sources

FileClassRecordSource::FileClassRecordSource(RecordSourceOwner* owner, DataSession* session,
                                             const VariableReference& classReference)
    : RecordSource(owner, RecordSourceFileClass), m_session(session), m_kept(KeptWalkedRoom) {
    m_reference.Init();
    m_reference.SetAddress(classReference);
    m_reference.m_group = classReference.m_group;
    m_reference.m_field = 0;
    m_reference.m_dataFile = classReference.m_dataFile;
    m_link = classReference.m_dataFile;
}

// Must succeed before the source is used: it finds the class entry that FoundBufferHolds needs to
// reuse a buffer. A session without a context gives the same error as an unknown class.
int16_t FileClassRecordSource::Construct() {
    DataContext* context = m_session->Context();
    m_fileClass =
        context != nullptr ? context->FindFileClassEntry(m_reference, m_reference.m_group) : nullptr;
    return m_fileClass == nullptr ? NoRecordBuffer : 0;
}

void FileClassRecordSource::GetReference(VariableReference& out) const {
    out.Init();
    out.SetAddress(m_reference);
    out.m_group = m_reference.m_group;
    out.m_field = 0;
    out.m_dataFile = m_reference.m_dataFile;
}

// Finds the class's record buffer in three stages: the one in use, then the one found last time if
// it would still be found, then a full search. Null means there is none, and callers must check
// for it.
ListObject* FileClassRecordSource::Buffer() {
    if (m_buffer != nullptr)
        return m_buffer;
    // The generation is compared first because m_found may only be looked at while the set of
    // buffers is unchanged since it was found. The session is made current here since the full
    // search is skipped.
    if (m_found != nullptr && m_foundGeneration == ListObject::BufferGeneration() && FoundBufferHolds()) {
        m_session->MakeCurrentForRows();
        m_buffer = m_found;
        return m_buffer;
    }
    // Forgotten before the search, so that a failed search leaves no old buffer to be picked up by
    // the next call.
    m_found = nullptr;
    if (!m_session->GetRecordBuffer(m_reference, m_link, m_reference.m_group, m_buffer, false, false, false)) {
        m_buffer = nullptr;
        return nullptr;
    }
    m_found = m_buffer;
    m_foundGeneration = ListObject::BufferGeneration();
    return m_buffer;
}

// Whether the search for the buffer would find the one found before (the
// caller compares the generation).
bool FileClassRecordSource::FoundBufferHolds() const {
    // A source without a link of its own is looked up through the class's default file.
    return m_fileClass != nullptr &&
           SearchStillFinds(m_found, *m_fileClass, m_link != nullptr ? m_link : m_fileClass->m_defaultFile,
                            m_session);
}

// Chooses the index to walk from the search's conditions. A fixed index stays, and without a
// candidate m_index is left as it was; if that is null, Step takes the record number index.
int16_t FileClassRecordSource::Prepare(SearchBlock* search) {
    if (m_indexFixed || search == nullptr)
        return 0;
    // Connections first, then equalities, then any condition on this
    // class that an index serves.
    IndexCandidateList candidates;
    search->CollectIndexCandidates(search->Root(), m_reference.m_group, m_results, m_number, candidates);
    const IndexCandidate* chosen = nullptr;
    // Within a pass the earliest candidate wins. With candidates greater, equal, connected in that
    // order, pass 0 takes the third; without the connected one, pass 1 takes equal; with greater
    // alone, pass 2 takes it.
    for (int pass = 0; pass < 3 && chosen == nullptr; ++pass)
        for (int n = 0; n < candidates.count && chosen == nullptr; ++n) {
            int32_t code = candidates.entries[n].code;
            if (pass == 2 || (pass == 0 && (code == SearchConnected || code == SearchConnectedFrom)) ||
                (pass == 1 && code == SearchEqual))
                chosen = &candidates.entries[n];
        }
    if (chosen != nullptr) {
        m_index = chosen->index;
        m_descending = false;
    }
    return 0;
}

// Turning this off ends a postponement at once, while turning it on takes effect at the next Step,
// which also checks that the tests run no code.
void FileClassRecordSource::KeepReadKeysPending(bool on) {
    m_keysPending = on;
    if (!on)
        m_pendingKeys.reset();
}

// Leaves the buffer holding no record, for an outer join without a match. The address is forgotten
// too, so that the row isn't taken for the record that was there before.
void FileClassRecordSource::MakeEmptyRow() {
    ListObject* buffer = Buffer();
    if (buffer == nullptr)
        return;
    NameRecordByNumber(*buffer, 0);
    SetNamesRecord(*buffer, false);
    ForgetAddress(*buffer);
}

// Moves to the next record that passes the search and remembers its index key in m_position, from
// which the next call goes on. Returns 0 on a row, DataNotFound at the end, or the error that
// stopped the walk. The index, and the node that holds this buffer's key of it, are settled first
// since everything after works through them.
int16_t FileClassRecordSource::Step(SearchBlock* search) {
    ListObject* buffer = Buffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    if (m_index == nullptr) {
        IndexNode* main =
            RecordBuffer(*buffer).FindIndexForColumn(KeyFieldRecordNumber, false, false, false, false);
        m_index = main != nullptr ? main->cursor : nullptr;
        if (m_index == nullptr)
            return NoSuchIndex;
    }
    IndexNode* node = RecordBuffer(*buffer).FindIndexNode(m_index);
    if (node == nullptr)
        return NoSuchIndex;
    // Kept because the loop clears m_firstStep, while the outer join at the end must still know
    // whether this call began the walk.
    bool wasFirst = m_firstStep;
    if (wasFirst) {
        m_position.clear();
        m_keyBound.Forget();
        m_keyBound.source = m_number;
    } else if (!m_position.empty()) {
        // Another source over the same class may have moved the buffer: the
        // walk goes on from this source's own record.
        uint8_t now[256];
        size_t length = static_cast<size_t>(m_index->KeyLength());
        // Assumes the buffer has moved unless a key of the right length proves otherwise, so an
        // unknown state costs an extra find but can't make the walk go on from a wrong record.
        bool moved = true;
        if (length == m_position.size() && buffer->IsPresent() && !buffer->m_status.changed &&
            !node->pending && node->key.size() == length) {
            // The row holds its record as read, and its key of the index
            // was built from it by the read.
            moved = std::memcmp(node->key.data(), m_position.data(), length) != 0;
        } else if (length == m_position.size() && buffer->IsPresent() &&
                   m_index->Key().KeyLength() == m_index->KeyLength()) {
            // A record read: its key is built as its read builds it.
            BuildReadKey(m_index->Key(), *buffer, m_bufferKey);
            moved = std::memcmp(m_bufferKey.data(), m_position.data(), length) != 0;
        } else if (length == m_position.size() && length <= sizeof now &&
                   static_cast<size_t>(m_index->Key().KeyLength()) <= sizeof now) {
            // The general case: the key is built from the row into a zeroed buffer, so that bytes
            // the key doesn't fill compare as zero. Both lengths are held to the 256 bytes of that
            // buffer.
            std::memset(now, 0, sizeof now);
            RowKeySource source(*buffer);
            m_index->Key().BuildKey(&source, now, false, false);
            moved = std::memcmp(now, m_position.data(), length) != 0;
        }
        // Finding the saved key puts the index back on this source's own record, so that the next
        // or previous entry is the one that follows it in the walk.
        if (moved)
            buffer->Slot()->FindWithBufferKey(FindByKey, m_session, *buffer, *node, true, m_position.data(),
                                              static_cast<int32_t>(m_position.size()));
    }
    // The walk ends at the first entry past what the search can still
    // accept, which is then not read.
    struct WalkEnd final : IndexWalkEnd {
        FileClassRecordSource* source;
        SearchBlock* search;
        bool Reached(const uint8_t* key) override {
            return search->KeyPastEnd(source->m_session, source->m_index, key, source->m_descending,
                                      source->m_results, source->m_link, &source->m_keyBound);
        }
    } end;
    end.source = this;
    end.search = search;
    // Once the walk rejects a record, the records it reads after get the
    // walked index's key alone and the one it stops on gets every key. Not
    // where testing a row runs code, nor where the pump's turn comes.
    m_testsRunNoCode = m_testsRunNoCode || TestsRunNoCode(search);
    // Postponed keys outlive the call in m_pendingKeys, unlike walkKeys, which ends with it. They
    // are tied to one buffer and one index, so a change of either starts them anew.
    if (m_keysPending && m_testsRunNoCode && !buffer->HasCalculatedColumns()) {
        if (!m_pendingKeys || m_pendingRow != buffer || m_pendingIndex != m_index) {
            m_pendingKeys.reset();
            m_pendingKeys.emplace(buffer, m_index);
            m_pendingRow = buffer;
            m_pendingIndex = m_index;
        }
    } else {
        m_pendingKeys.reset();
    }
    std::optional<WalkReadKeys> walkKeys;
    int16_t code = 0;
    for (;;) {
        // Keys are completed before the pump gets its turn, because what runs there may use the
        // row and must find all its keys built.
        if ((walkKeys || m_pendingKeys) && m_owner->SourcePumpDue()) {
            if (walkKeys)
                walkKeys->Finish();
            if (m_pendingKeys)
                m_pendingKeys->Finish();
        }
        if (m_owner->SourceIdleWait())
            return ErrorCancelled;
        // The flag is cleared before anything is read, so if the first record turns out damaged,
        // the next round asks for the next entry and doesn't read the first again.
        bool first = m_firstStep;
        m_firstStep = false;
        // Every record starts from the outer sources' results; otherwise what the rejected record
        // left would count for this one.
        ResetResults();
        bool jumped = false;
        code = 0;
        // The first step too starts where the search can first accept a
        // record, from the first entry's key, when no calculation of this
        // source is worked out per record on the way.
        bool startJump = first && search != nullptr && !m_hasCalculations && search->LinksIndex(m_index);
        if (startJump) {
            // An empty index ends here with the find's code, before any jump is tried.
            code = StandOnEdge(*buffer, *node);
            if (code != 0)
                break;
        }
        if ((!first || startJump) && search != nullptr) {
            // From the walked index's key of the record, where the read built
            // it and the row holds the record as read.
            const uint8_t* held = KeyAsRead(*buffer, node, m_index->KeyLength());
            // Tries to jump over entries the search can't accept. 0 means the buffer stands on a
            // new record, 1 means no jump was made and the plain step below follows, and any other
            // code ends the walk.
            code = search->PositionIndex(m_session, buffer, node, m_descending, m_results, m_link,
                                         startJump ? node->key.data() : held, &m_keyBound);
            if (code == 0)
                jumped = true;
            else if (code != 1)
                break;
        }
        if (!jumped) {
            // After a start jump that answered 1, first is still true, so the first or last record
            // is now read by the plain find; StandOnEdge had only placed the buffer on its entry.
            int mode =
                first ? (m_descending ? FindLast : FindFirst) : (m_descending ? FindPrevious : FindNext);
            // The end test is left out on a first step and without a search, where no bound
            // applies. Ended by it, the find doesn't read the entry past the bound.
            code = buffer->Slot()->FindWithBufferKey(mode, m_session, *buffer, *node, true, nullptr, 0, false,
                                                     !first && search != nullptr ? &end : nullptr);
            if (code == DataFoundEqual)
                code = 0;
        }
        // A damaged record is passed over and the walk continues, so it neither ends the selection
        // nor reaches the test.
        if (code == DataDamaged)
            continue;
        if (code != 0)
            break;
        // Where testing runs no code, the walked index's key the read built
        // from the record decides what it holds whole.
        WalkedKey walked;
        // The key stands in for the record only while it matches the row: an unchanged record
        // present, no calculated column, a key not pending and of full length. If one of these
        // fails, the test reads the row itself.
        const bool keyBuilt = search != nullptr && m_hasConditions && m_testsRunNoCode &&
                              buffer->IsPresent() && !buffer->m_status.changed &&
                              !buffer->HasCalculatedColumns() && !node->pending &&
                              node->key.size() == static_cast<size_t>(m_index->KeyLength());
        if (keyBuilt)
            walked = WalkedKey{m_index, node->key.data(), static_cast<int32_t>(node->key.size())};
        if (TestConditions(search, keyBuilt ? &walked : nullptr))
            break;
        // Starts after the first rejection, so a step whose first record is accepted never pays
        // for setting it up.
        if (m_testsRunNoCode && !walkKeys)
            walkKeys.emplace(buffer, m_index);
    }
    // Ended before the record is kept and its position taken, both of which use the row as the
    // walk leaves it.
    walkKeys.reset();
    // Keeps a copy under the record's packed address and the file's content stamp, so that a later
    // load can do without the file while the stamp still matches.
    if (code == 0 && m_owner->SourceRowsStored() && buffer->Slot()->MayKeepRecords()) {
        uint8_t packed[4];
        const RecordAddress& at = buffer->Record().address;
        PackBlockAddress(buffer->Slot()->File()->LayoutFlag(), at.segment, at.offset, at.block, packed);
        m_kept.Keep(buffer->Slot()->File()->ContentStamp(), KeptRecords::KeyOfPacked(packed), *buffer);
    }
    // The row stays as read where testing it runs no code: the read built
    // the walked index's key already.
    if (code == 0 && m_testsRunNoCode && !node->pending &&
        node->key.size() == static_cast<size_t>(m_index->KeyLength()))
        m_position = node->key;
    else if (code == 0 && buffer->IsPresent() && m_index->KeyLength() == m_index->Key().KeyLength())
        BuildReadKey(m_index->Key(), *buffer, m_position);
    else if (code == 0)
        BuildRowKey(m_index, *buffer, m_position, false);
    // Only a walk that found nothing from its very start gives the empty row; a source that has
    // already given a record simply ends.
    if (code == DataNotFound && m_outer && wasFirst && search != nullptr) {
        // One empty row when the whole search allows it.
        MakeEmptyRow();
        // The results still hold what the last rejected record gave, so they are reset before the
        // empty row is tested.
        ResetResults();
        return TestConditions(search) ? 0 : DataNotFound;
    }
    return code;
}

// Places the buffer on the first entry of the walk, or the last when descending, and remembers
// that entry. An inner source restarted for each outer row can thus skip the find while the stamp,
// index, direction and key length stay the same. A stamp of 0 rules out reuse.
int16_t FileClassRecordSource::StandOnEdge(ListObject& buffer, IndexNode& node) {
    DataFileSlot* slot = buffer.Slot();
    const size_t length = static_cast<size_t>(m_index->KeyLength());
    uint64_t stamp = slot->KeptRecordStamp();
    // A pending error answers as the find would.
    if (stamp != 0 && m_session->PendingError() == 0 && m_edge.stamp == stamp && m_edge.cursor == m_index &&
        m_edge.last == m_descending && m_edge.key.size() == length) {
        DataFileSlot::StandOnEntry(buffer, node, m_edge.address, m_edge.key.data(), length);
        return 0;
    }
    // Made invalid before the find, so a failed find leaves no edge that a later call could match.
    m_edge.cursor = nullptr;
    int16_t code = slot->FindWithBufferKey(m_descending ? FindLast : FindFirst, m_session, buffer, node, true,
                                           nullptr, 0, true);
    if (code == DataFoundEqual)
        code = 0;
    // The stamp after the find: a commit of another program that the find
    // took in moved it.
    stamp = slot->KeptRecordStamp();
    if (code == 0 && stamp != 0 && node.key.size() == length) {
        m_edge.cursor = m_index;
        m_edge.last = m_descending;
        m_edge.stamp = stamp;
        m_edge.address = buffer.Record().address;
        m_edge.key = node.key;
    }
    return code;
}

// Brings back the record whose packed address lies m_entryOffset bytes into the entry. Segment 0
// marks a row stored without a record, which becomes an empty row and not an error.
int16_t FileClassRecordSource::LoadFromEntry(const uint8_t* row) {
    ListObject* buffer = Buffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    uint8_t packed[4];
    std::memcpy(packed, row + m_entryOffset, 4);
    RecordAddress address;
    UnpackBlockAddress(buffer->Slot()->File()->LayoutFlag(), packed, address);
    if (address.segment == 0) {
        MakeEmptyRow();
        return 0;
    }
    KeptRecords::Record kept;
    // The stamp is asked for only when something is kept; 0 then leads straight to the read from
    // the file.
    const uint64_t stamp = m_kept.Count() > 0 ? buffer->Slot()->KeptRecordStamp() : 0;
    if (stamp != 0 && m_kept.Find(stamp, KeptRecords::KeyOfPacked(packed), kept) &&
        SameAddress(kept.address, address))
        return buffer->Slot()->ReadKeptRecordAt(m_session, *buffer, address, true, kept.bytes, kept.length);
    return buffer->Slot()->ReadRecordAt(m_session, *buffer, &address, true);
}

// Rearranges the kept records into the order of the sorted rows, so that LoadFromListedRow can
// find them by row number. Must be given the final order. A negative count is taken as no rows.
void FileClassRecordSource::RowsSorted(const uint8_t* rows, int32_t count, int32_t entrySize) {
    m_sequence.Arrange(m_kept, static_cast<size_t>(std::max<int32_t>(count, 0)), [&](size_t n) {
        // With 12-byte entries and an m_entryOffset of 4, the address of row n = 2 is read at byte
        // 28.
        return KeptRecords::KeyOfPacked(rows + n * static_cast<size_t>(entrySize) + m_entryOffset);
    });
    // The sequence has taken over by now, so LoadFromEntry finds nothing kept and reads from the
    // file.
    m_kept.Clear();
}

// Loads row n of the sorted list from the kept sequence. The address in the entry decides: if the
// kept record has another address, or the stamp no longer fits, the row is loaded through
// LoadFromEntry.
int16_t FileClassRecordSource::LoadFromListedRow(const uint8_t* row, int32_t n) {
    ListObject* buffer = Buffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    RecordAddress address;
    UnpackBlockAddress(buffer->Slot()->File()->LayoutFlag(), row + m_entryOffset, address);
    KeptRecords::Record kept;
    if (address.segment != 0 &&
        m_sequence.At(buffer->Slot()->KeptRecordStamp(), static_cast<size_t>(n), kept) &&
        SameAddress(kept.address, address)) {
        // Rows next to each other often share this source's record (a
        // parent's children): the buffer that holds it as this load left it
        // is left as it is.
        if (m_listedHeld && m_listedBuffer == buffer && SameAddress(m_listedAddress, address) &&
            buffer->Slot()->HoldsKeptRecord(m_session, *buffer, address, kept.bytes, kept.length))
            return 0;
        int16_t code =
            buffer->Slot()->ReadKeptRecordAt(m_session, *buffer, address, true, kept.bytes, kept.length);
        // Recorded as held only after a successful read, since the shortcut above would otherwise
        // accept a buffer that a failed read left behind.
        m_listedHeld = code == 0;
        m_listedBuffer = buffer;
        m_listedAddress = address;
        return code;
    }
    // The other path may put a different record or an empty row in the buffer, so the next call
    // must not take the shortcut.
    m_listedHeld = false;
    return LoadFromEntry(row);
}

// ---------------------------------------------------------------------------
// Calculated value sources

NamedRecordSource::NamedRecordSource(RecordSourceOwner* owner, DataSession* session,
                                     const ItemAddress& rowDefinition, int16_t field,
                                     const uint8_t* calculation, int32_t length)
    : RecordSource(owner, RecordSourceCalculated), m_session(session), m_field(field) {
    m_rowDefinition.SetAddress(rowDefinition);
    // A longer calculation is cut to the limit; a null one, or a length of 0 or less, leaves it
    // empty.
    if (length > NamedSourceCalculationLimit)
        length = NamedSourceCalculationLimit;
    if (calculation != nullptr && length > 0)
        m_calculation.assign(calculation, calculation + length);
}

void NamedRecordSource::GetReference(VariableReference& out) const {
    out.Init();
    out.SetAddress(m_rowDefinition);
    out.m_group = GroupClassVariables;
    out.m_field = m_field;
}

// Works the calculation out and stores the value in the class variable that GetReference names,
// where conditions and later readers find it. Both Step and LoadFromEntry go through here.
int16_t NamedRecordSource::Assign() {
    VariableReference target;
    GetReference(target);
    return InstalledSearchCalculations().EvaluateAndAssign(m_session, m_rowDefinition, target,
                                                           SearchValueCalculation, m_calculation.data(),
                                                           static_cast<int32_t>(m_calculation.size()));
}

// Gives one row at most: the first call assigns the value and tests it, and each later call
// answers DataNotFound until Restart. The value is assigned before the test because the conditions
// may read it; an error in the calculation is returned as it is.
int16_t NamedRecordSource::Step(SearchBlock* search) {
    if (!m_firstStep)
        return DataNotFound;
    m_firstStep = false;
    int16_t code = Assign();
    if (code != 0)
        return code;
    ResetResults();
    return TestConditions(search) ? 0 : DataNotFound;
}

// The entry is ignored because this source reads no value from it; the value is worked out again
// from the rows loaded at that moment, so sources it depends on must be loaded first.
int16_t NamedRecordSource::LoadFromEntry(const uint8_t*) {
    return Assign();
}
