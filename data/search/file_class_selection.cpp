#include "data/search/file_class_selection.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/field_type_predicates.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/record_sort.h"
#include "data/search/search_calculations.h"
#include "data/search/sort_fields.h"

bool SearchStillFinds(const ListObject* found, const FileClassEntry& fileClass, const OpenDataFile* link,
                      const DataSession* session) {
    if (fileClass.FirstBufferOf(session) != found)
        return false;
    const auto& record = found->Record();
    return (record.openDataFile == link || record.openDataFile == nullptr) && !record.rebuildNeeded;
}

namespace {

bool IsDataFileBuffer(const ListObject* buffer) {
    return buffer != nullptr && (buffer->Record().bufferKind == StorageModeLocked ||
                                 buffer->Record().bufferKind == StorageModeUnlocked);
}

bool ClassBuffer(DataSession* session, const ItemAddress& address, OpenDataFile* link, int32_t group,
                 ListObject*& out) {
    out = nullptr;
    return session->GetRecordBuffer(address, link, group, out, false, false, false) && out != nullptr;
}

IndexCursor* CursorOf(IndexNode* node) {
    return node != nullptr ? node->cursor : nullptr;
}

// The key of the buffer's values for a find by key: a record number the
// index appends after the user part is left at zero, so that the first
// entry of those values is found whatever record the buffer held.
void ValuesKey(IndexCursor* cursor, ListObject& buffer, std::vector<uint8_t>& key) {
    BuildRowKey(cursor, buffer, key, false);
    const KeyDescriptor& descriptor = cursor->Key();
    int last = descriptor.SegmentCount() - 1;
    if (last < 1)
        return;
    int16_t field = descriptor.Segment(last).fieldNumber;
    bool recordNumber =
        field == KeyFieldRecordNumber || (field > 0 && field <= buffer.RowColumnCount() &&
                                          buffer.ColumnDefinitionOf(field).valueType == TypeInteger2);
    if (recordNumber)
        descriptor.SetSegmentNull(key.data(), last);
}

// ---- Start keys of index jumps ----

// Room for an index key on the stack: its stored length is one byte.
constexpr size_t IndexKeyRoom = 256;

bool FitsKeyRoom(IndexCursor* cursor) {
    return static_cast<size_t>(std::max<int32_t>(cursor->KeyLength(), cursor->Key().KeyLength())) <=
           IndexKeyRoom;
}

// The key of the row's values into key, as BuildRowKey builds it (a cursor
// that FitsKeyRoom).
void RowKeyInto(IndexCursor* cursor, ListObject& row, uint8_t* key) {
    std::memset(key, 0, IndexKeyRoom);
    RowKeySource source(row);
    cursor->Key().BuildKey(&source, key, false, false);
}

enum class BoundKind { NoJump, Jump, NoFurther };

struct Bound {
    BoundKind kind = BoundKind::NoJump;
    // A jump's key: one of a leaf's keys, or the jump a walk kept.
    const uint8_t* key = nullptr;
    bool lowPad = true; // descending jumps: the bound's pad decides "before" or "at or before"
};

bool IsJumpCode(int32_t code) {
    return (code >= SearchGreater && code <= SearchLessOrEqual) || code == SearchEqual ||
           code == SearchLike || code == SearchNull || code == SearchBeginsWith;
}

bool IsConnectionJump(int32_t code) {
    return code == SearchConnected || code == SearchConnectedFrom;
}

// For a connection leaf the value is the number the other class's record
// gives: its record number (code 1, on the connection's index) or its
// connection word (code 2, on the record-number index); an equality.
// The value's bytes as the connection index's first segment holds them: a
// lead byte and the number.
struct ConnectionBytes {
    uint8_t bytes[5] = {};
    int32_t length = 0;
};

// Whether the buffer the keys kept for the other class is still the one
// the session's search for it finds.
bool OtherBufferHolds(const IndexLeafKeys& keys, const DataSession* session) {
    return keys.other != nullptr && keys.otherGeneration == ListObject::BufferGeneration() &&
           SearchStillFinds(keys.other, *keys.otherClass, keys.otherLink, session);
}

bool ConnectionValue(SearchNode* node, DataSession* session, OpenDataFile* link, IndexCursor* cursor,
                     IndexLeafKeys& keys, ConnectionBytes& out) {
    int32_t code = node->code;
    if (!IsConnectionJump(code) || node->otherFileClass == 0 || session == nullptr)
        return false;
    int16_t number = code == SearchConnected ? node->connectionNumber : node->reverseConnectionNumber;
    if (number == 0)
        return false;
    ListObject* other = nullptr;
    if (OtherBufferHolds(keys, session)) {
        session->MakeCurrentForRows();
        other = keys.other;
    } else {
        keys.other = nullptr;
        OpenDataFile* file = link != nullptr ? link : node->reference.m_dataFile;
        if (!ClassBuffer(session, node->reference, file, node->otherFileClass, other))
            return false;
        DataContext* context = session->Context();
        FileClassEntry* entry =
            context != nullptr ? context->FindFileClassEntry(node->reference, node->otherFileClass) : nullptr;
        if (entry != nullptr) {
            keys.other = other;
            keys.otherClass = entry;
            keys.otherLink = file != nullptr ? file : entry->m_defaultFile;
            keys.otherGeneration = ListObject::BufferGeneration();
        }
    }
    int32_t value = code == SearchConnected ? other->GetRowHeaderWord(-1)
                                            : other->GetRowHeaderWord(static_cast<int16_t>(-(number + 1)));
    out.length = 0;
    if (!cursor->Key().Segment(0).noLeadByte)
        out.bytes[out.length++] = 1;
    WriteBigEndian32(value, out.bytes + out.length);
    out.length += 4;
    return true;
}

// Whether the keys were made for the index's key as it is laid out now.
bool LeafKeysFit(const IndexLeafKeys& keys, IndexCursor* cursor) {
    const KeyDescriptor& key = cursor->Key();
    return keys.keyLength == cursor->KeyLength() && key.SegmentCount() > 0 &&
           keys.segmentLength == key.Segment(0).length && keys.noLeadByte == key.Segment(0).noLeadByte;
}

void MakeLeafKeys(SearchNode* node, IndexCursor* cursor, const ConnectionBytes* connectionValue,
                  IndexLeafKeys& keys) {
    const KeyDescriptor& key = cursor->Key();
    keys.made = true;
    keys.bounds = false;
    keys.keyLength = cursor->KeyLength();
    keys.segmentLength = key.SegmentCount() > 0 ? key.Segment(0).length : 0;
    keys.noLeadByte = key.SegmentCount() > 0 && key.Segment(0).noLeadByte;
    keys.connection = connectionValue != nullptr;
    keys.valueLength = 0;
    if (connectionValue != nullptr) {
        std::memcpy(keys.value, connectionValue->bytes, static_cast<size_t>(connectionValue->length));
        keys.valueLength = connectionValue->length;
    }
    int32_t code = node->code;
    if (connectionValue != nullptr)
        code = SearchEqual;
    else if (!IsJumpCode(code))
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    bool calculation = false;
    node->GetValueBytes(bytes, length, calculation);
    if (calculation && code != SearchNull && connectionValue == nullptr)
        return;
    if (key.SegmentCount() == 0)
        return;
    const KeySegment& first = key.Segment(0);
    // The value as the segment holds it.
    const uint8_t* value = nullptr;
    int32_t valueLength = 0;
    int32_t compareLength = first.length;
    if (connectionValue != nullptr) {
        value = connectionValue->bytes;
        valueLength = connectionValue->length;
    } else if (code != SearchNull) {
        if (length < 1)
            return;
        int32_t end = length;
        if (code == SearchLike || code == SearchBeginsWith) {
            // The prefix every match begins with.
            end = 1;
            while (end < length && (code == SearchBeginsWith || (bytes[end] != '%' && bytes[end] != '_')))
                ++end;
            if (end <= 1)
                return;
            compareLength = end - (first.noLeadByte ? 1 : 0);
        }
        value = first.noLeadByte ? bytes + 1 : bytes;
        valueLength = first.noLeadByte ? end - 1 : end;
    }
    // An index key is at most 255 bytes.
    const size_t keyLength = static_cast<size_t>(cursor->KeyLength());
    if (keyLength > sizeof keys.low)
        return;
    std::memset(keys.low, 0, keyLength);
    std::memset(keys.high, 0xFF, keyLength);
    if (code == SearchNull) {
        key.SetSegmentNull(keys.low, 0);
        key.SetSegmentNull(keys.high, 0);
    } else {
        key.SetSegmentBytes(keys.low, 0, value, valueLength, false);
        key.SetSegmentBytes(keys.high, 0, value, valueLength, true);
    }
    keys.code = code;
    keys.compareLength = compareLength;
    keys.bounds = true;
}

// The leaf's bound for the key: its first segment against the lowest key
// of the value.
Bound LeafBound(const IndexLeafKeys& keys, IndexCursor* cursor, const uint8_t* current, bool backward) {
    Bound bound;
    if (!keys.bounds)
        return bound;
    int c = cursor->Key().CompareFirstSegment(current, keys.low, keys.compareLength);
    auto jump = [&](bool padHigh) {
        bound.kind = BoundKind::Jump;
        bound.key = padHigh ? keys.high : keys.low;
        bound.lowPad = !padHigh;
    };
    switch (keys.code) {
    case SearchGreater:
    case SearchGreaterOrEqual:
        if (c < 0) {
            if (backward)
                bound.kind = BoundKind::NoFurther;
            else
                jump(keys.code == SearchGreater);
        }
        break;
    case SearchLess:
    case SearchLessOrEqual:
        if (c > 0) {
            if (backward)
                jump(keys.code == SearchLessOrEqual);
            else
                bound.kind = BoundKind::NoFurther;
        }
        break;
    default:
        if (c < 0) {
            if (backward)
                bound.kind = BoundKind::NoFurther;
            else
                jump(false);
        } else if (c > 0) {
            if (backward)
                jump(true);
            else
                bound.kind = BoundKind::NoFurther;
        }
        break;
    }
    return bound;
}

struct JumpContext {
    DataSession* session;
    OpenDataFile* link;
    // The keys of the leaves that name the index; a leaf not among them
    // (the search changed since they were listed) is marked missed.
    std::vector<IndexLeafKeys>* leaves;
    bool missed = false;
};

IndexLeafKeys* LeafKeysOf(std::vector<IndexLeafKeys>& leaves, int32_t offset) {
    for (IndexLeafKeys& keys : leaves)
        if (keys.offset == offset)
            return &keys;
    return nullptr;
}

// Lists a room for the keys of every leaf that names the index; those
// already there keep what they hold.
void ListLeafKeys(const SearchBlock& search, const IndexCursor* cursor, std::vector<IndexLeafKeys>& leaves) {
    size_t count = 0;
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        const SearchNode* node = search.Node(at);
        if (!node->IsLeaf() || node->indexLink != cursor)
            continue;
        if (count < leaves.size() && leaves[count].offset == at) {
            ++count;
            continue;
        }
        if (count == leaves.size())
            leaves.emplace_back();
        else
            leaves[count] = IndexLeafKeys();
        leaves[count++].offset = at;
    }
    leaves.resize(count);
}

Bound CollectStartKey(SearchBlock& search, JumpContext& context, int32_t offset, IndexCursor* cursor,
                      const uint8_t* current, bool backward, const int32_t* results) {
    SearchNode* node = search.Node(offset);
    if (node == nullptr || node->negated || (results != nullptr && results[node->number] != 0))
        return Bound();
    if (node->IsLeaf()) {
        if (node->indexLink != cursor)
            return Bound();
        IndexLeafKeys* keys = LeafKeysOf(*context.leaves, offset);
        if (keys == nullptr) {
            context.missed = true;
            return Bound();
        }
        if (IsConnectionJump(node->code)) {
            // Its keys are taken again while the value is the one they were
            // made for.
            ConnectionBytes connection;
            if (!ConnectionValue(node, context.session, context.link, cursor, *keys, connection))
                return Bound();
            if (!keys->made || !keys->connection || !LeafKeysFit(*keys, cursor) ||
                keys->valueLength != connection.length ||
                std::memcmp(keys->value, connection.bytes, static_cast<size_t>(connection.length)) != 0)
                MakeLeafKeys(node, cursor, &connection, *keys);
        } else if (!keys->made || keys->connection || !LeafKeysFit(*keys, cursor)) {
            MakeLeafKeys(node, cursor, nullptr, *keys);
        }
        return LeafBound(*keys, cursor, current, backward);
    }
    int32_t firstOffset = node->firstOperand;
    int32_t secondOffset = node->secondOperand;
    int32_t code = node->code;
    if (secondOffset == 0)
        return CollectStartKey(search, context, firstOffset, cursor, current, backward, results);
    Bound a = CollectStartKey(search, context, firstOffset, cursor, current, backward, results);
    Bound b = CollectStartKey(search, context, secondOffset, cursor, current, backward, results);
    auto later = [&](const Bound& x, const Bound& y) {
        int c = cursor->Key().CompareKeys(x.key, y.key, false, false);
        return backward ? c < 0 : c > 0;
    };
    if (code == SearchAnd) {
        if (a.kind == BoundKind::NoFurther || b.kind == BoundKind::NoFurther)
            return Bound{BoundKind::NoFurther, nullptr, true};
        if (a.kind == BoundKind::NoJump)
            return b;
        if (b.kind == BoundKind::NoJump)
            return a;
        return later(a, b) ? a : b;
    }
    if (code == SearchOr) {
        if (a.kind == BoundKind::NoFurther)
            return b;
        if (b.kind == BoundKind::NoFurther)
            return a;
        if (a.kind == BoundKind::NoJump || b.kind == BoundKind::NoJump)
            return Bound();
        return later(a, b) ? b : a;
    }
    return Bound();
}

} // namespace

// ---------------------------------------------------------------------------
// Preparing the search and choosing the index

int16_t SearchBlock::PrepareForSelection(DataSession* session, OpenDataFile* link, ListObject* selected,
                                         bool calculations) {
    for (int32_t at = NodeCount() > 0 ? FirstNode() : 0; at != 0; at = Node(at)->next) {
        SearchNode* node = Node(at);
        node->indexLink = nullptr;
        node->connectionNumber = 0;
        node->reverseConnectionNumber = 0;
        int32_t code = node->code;
        if (!node->IsLeaf() || node->reference.m_group == GroupUnset)
            continue;
        OpenDataFile* file = link != nullptr ? link : node->reference.m_dataFile;
        if ((code == SearchConnected || code == SearchNotConnected || code == SearchConnectedFrom ||
             code == SearchNotConnectedFrom)) {
            if (node->otherFileClass == 0)
                continue;
            ListObject* own = nullptr;
            ListObject* other = nullptr;
            if (!ClassBuffer(session, node->reference, file, node->reference.m_group, own) ||
                !ClassBuffer(session, node->reference, file, node->otherFileClass, other) || own == other)
                continue;
            if (code == SearchConnected || code == SearchNotConnected) {
                node->connectionNumber = RecordBuffer(*own).FindConnectionTo(*other);
                if (code == SearchConnected && node->connectionNumber != 0)
                    node->indexLink =
                        CursorOf(RecordBuffer(*own).FindIndexForHeaderWord(node->connectionNumber));
            } else {
                node->reverseConnectionNumber = RecordBuffer(*other).FindConnectionTo(*own);
                if (code == SearchConnectedFrom)
                    node->indexLink = CursorOf(RecordBuffer(*own).FindIndexForColumn(
                        KeyFieldRecordNumber, false, false, false, false));
            }
            continue;
        }
        bool comparison = (code >= SearchGreater && code <= SearchLessOrEqual) ||
                          (code >= SearchEqual && code <= SearchNull) || code == SearchBeginsWith;
        if (!comparison || (node->calculation && !calculations))
            continue;
        if (code == SearchLike || code == SearchBeginsWith) {
            FieldType type;
            VariableReference reference;
            reference.Init();
            reference.Assign(node->reference);
            session->GetFieldType(reference, type);
            reference.Clear();
            node = Node(at);
            if (type.valueType != TypeCharacter)
                continue;
            if (code == SearchLike) {
                if (node->calculation || node->valueLength < 2 || node->Value()[1] == '%' ||
                    node->Value()[1] == '_')
                    continue;
            }
        }
        ListObject* buffer = nullptr;
        if (!ClassBuffer(session, node->reference, file, node->reference.m_group, buffer))
            continue;
        node = Node(at);
        IndexCursor* index = CursorOf(
            RecordBuffer(*buffer).FindIndexForColumn(node->reference.m_field, false, false, false, false));
        if (index == nullptr)
            continue;
        if (selected != nullptr && buffer->Record().fileClass != selected->Record().fileClass) {
            int16_t connection = RecordBuffer(*selected).FindConnectionTo(*buffer);
            if (connection == 0)
                continue;
            node->connectionNumber = connection;
        }
        node->indexLink = index;
    }
    return 0;
}

void SearchBlock::CollectIndexCandidates(int32_t offset, int32_t groupFilter, const int32_t* results,
                                         int32_t sourceCount, IndexCandidateList& out) {
    SearchNode* node = Node(offset);
    if (node == nullptr || node->negated || (results != nullptr && results[node->number] != 0))
        return;
    if (node->IsLeaf()) {
        if (node->indexLink == nullptr)
            return;
        bool constant =
            !node->calculation || (node->evaluatedValue != nullptr && node->valueSource < sourceCount);
        if (!constant || (groupFilter != 0 && node->reference.m_group != groupFilter))
            return;
        IndexCandidate candidate;
        candidate.reference.Init();
        candidate.reference.SetAddress(node->reference);
        candidate.reference.m_group = node->reference.m_group;
        candidate.reference.m_field = node->reference.m_field;
        candidate.reference.m_dataFile = node->reference.m_dataFile;
        candidate.index = node->indexLink;
        candidate.connection = node->connectionNumber;
        candidate.code = node->code;
        out.Add(candidate);
        return;
    }
    int32_t first = node->firstOperand;
    int32_t second = node->secondOperand;
    if (node->code != SearchOr || second == 0) {
        CollectIndexCandidates(first, groupFilter, results, sourceCount, out);
        CollectIndexCandidates(second, groupFilter, results, sourceCount, out);
        return;
    }
    bool decided =
        results != nullptr && (results[Node(first)->number] != 0 || results[Node(second)->number] != 0);
    if (decided) {
        CollectIndexCandidates(first, groupFilter, results, sourceCount, out);
        CollectIndexCandidates(second, groupFilter, results, sourceCount, out);
        return;
    }
    // An OR serves an index only through references common to both sides.
    IndexCandidateList left;
    IndexCandidateList right;
    CollectIndexCandidates(first, groupFilter, results, sourceCount, left);
    CollectIndexCandidates(second, groupFilter, results, sourceCount, right);
    for (int n = 0; n < left.count; ++n)
        for (int k = 0; k < right.count; ++k)
            if (left.entries[n].reference.Equals(right.entries[k].reference, false)) {
                out.Add(left.entries[n]);
                break;
            }
}

bool SearchBlock::ChooseIndex(DataSession*, bool usesMainIndex, IndexCursor*& index, int16_t& connection,
                              int32_t& candidateGroup, const int32_t* results, int32_t sourceCount) {
    IndexCandidateList candidates;
    CollectIndexCandidates(Root(), 0, results, sourceCount, candidates);
    const IndexCandidate* chosen = nullptr;
    if (usesMainIndex) {
        for (int n = 0; n < candidates.count && chosen == nullptr; ++n)
            if (candidates.entries[n].code == SearchEqual)
                chosen = &candidates.entries[n];
        if (chosen == nullptr && candidates.count > 0)
            chosen = &candidates.entries[0];
    } else {
        for (int n = 0; n < candidates.count && chosen == nullptr; ++n)
            if (candidates.entries[n].index == index)
                chosen = &candidates.entries[n];
    }
    if (chosen == nullptr)
        return false;
    index = chosen->index;
    bool connectionCode = chosen->code >= SearchConnected && chosen->code <= SearchNotConnectedFrom;
    connection = connectionCode ? 0 : chosen->connection;
    candidateGroup = chosen->reference.m_group;
    return true;
}

bool SearchBlock::LinksIndex(const IndexCursor* cursor) const {
    for (int32_t at = NodeCount() > 0 ? FirstNode() : 0; at != 0; at = Node(at)->next)
        if (Node(at)->IsLeaf() && Node(at)->indexLink == cursor)
            return true;
    return false;
}

namespace {

// Whether a leaf names the index; a walk that keeps bounds looks at the
// leaves once for it, and tells too whether each has a value that stays
// while the walk goes on: no calculation worked out again for other records
// of the walking source (one an earlier source worked out stays until the
// walk restarts) and no connection test whose value the other class's
// record gives, unless that record is an earlier source's.
bool LinksIndexFor(const SearchBlock& search, const IndexCursor* cursor, IndexKeyBound* kept) {
    if (kept == nullptr)
        return search.LinksIndex(cursor);
    if (kept->cursor != cursor) {
        kept->Forget();
        kept->links = false;
        kept->keepable = true;
        kept->boundBytes = -1;
        for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0;
             at = search.Node(at)->next) {
            const SearchNode* node = search.Node(at);
            if (!node->IsLeaf() || node->indexLink != cursor)
                continue;
            kept->links = true;
            const bool staying = !node->calculation || (node->evaluatedValue != nullptr &&
                                                        node->valueSource < kept->source);
            // A connection test tested at the walking source takes its
            // value from another class's record, an earlier source's, which
            // stays while the walk goes on.
            const bool connection = node->code == SearchConnected || node->code == SearchConnectedFrom;
            const bool otherStays = kept->source > 0 && node->sourceNumber == kept->source &&
                                    node->otherFileClass != 0 &&
                                    node->otherFileClass != node->reference.m_group;
            if (!staying || (connection && !otherStays))
                kept->keepable = false;
        }
        kept->cursor = cursor;
        ListLeafKeys(search, cursor, kept->leaves);
    }
    return kept->links;
}

// The bytes of the first segment a leaf's bound is worked out from
// (LeafBound compares no more of the key): a constant prefix
// pattern's lead byte and prefix (none when it has no prefix, whose bound
// is no jump whatever the key), any other leaf's whole segment.
int32_t BoundBytesOfLeaf(const SearchNode& node, const KeySegment& first) {
    if ((node.code != SearchLike && node.code != SearchBeginsWith) || node.calculation ||
        node.evaluatedValue != nullptr)
        return first.length;
    const uint8_t* bytes = node.Value();
    const int32_t length = node.valueLength;
    if (length < 1)
        return 0;
    int32_t end = 1;
    while (end < length && (node.code == SearchBeginsWith || (bytes[end] != '%' && bytes[end] != '_')))
        ++end;
    if (end <= 1)
        return 0;
    return std::min<int32_t>(end - (first.noLeadByte ? 1 : 0), first.length);
}

// How many bytes of the first segment the bounds of the leaves on the
// index hang on: the most any of them compares.
int32_t BoundBytesOf(const SearchBlock& search, const IndexCursor* cursor, const KeySegment& first) {
    int32_t most = 0;
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        const SearchNode* node = search.Node(at);
        if (node->IsLeaf() && node->indexLink == cursor)
            most = std::max(most, BoundBytesOfLeaf(*node, first));
    }
    return most;
}

// The search's bound for the key, the one kept when it is for the same
// bytes of the first segment that the bounds hang on; else worked out, and
// kept where it may be. Without a kept bound the leaves' keys are made for
// this call alone and go with it: a jump's key is then copied into room (a
// key's length of bytes), and is not given without one.
Bound BoundOf(SearchBlock& search, DataSession* session, OpenDataFile* link, IndexCursor* cursor,
              const uint8_t* current, bool backward, const int32_t* results, IndexKeyBound* kept,
              uint8_t* room) {
    const KeyDescriptor& descriptor = cursor->Key();
    const bool keep = kept != nullptr && kept->keepable && kept->cursor == cursor &&
                      descriptor.SegmentCount() > 0 && descriptor.Segment(0).offset == 0;
    size_t length = 0;
    if (keep) {
        const KeySegment& first = descriptor.Segment(0);
        if (kept->boundBytes < 0 || kept->boundSegmentLength != first.length ||
            kept->boundNoLeadByte != first.noLeadByte) {
            kept->boundBytes = BoundBytesOf(search, cursor, first);
            kept->boundSegmentLength = first.length;
            kept->boundNoLeadByte = first.noLeadByte;
            kept->kept = false;
        }
        length = static_cast<size_t>(std::max<int32_t>(std::min<int32_t>(kept->boundBytes, first.length), 0));
    }
    // A jump kept from before the index's definition was read again may
    // have another length: it is worked out again.
    if (keep && kept->kept && kept->backward == backward && kept->segmentLength == length &&
        (kept->kind != static_cast<uint8_t>(BoundKind::Jump) ||
         kept->jumpLength == static_cast<size_t>(cursor->KeyLength())) &&
        (length == 0 || std::memcmp(kept->segment, current, length) == 0))
        return Bound{static_cast<BoundKind>(kept->kind), kept->jump, kept->lowPad};
    // The leaves' keys: a keeping walk's stay made while their values stay
    // (until it forgets them), any other's are made for this bound alone,
    // but for a connection test's, which are taken again only for the value
    // they were made for.
    std::vector<IndexLeafKeys> own;
    std::vector<IndexLeafKeys>& leaves = kept != nullptr ? kept->leaves : own;
    auto unmake = [&] {
        for (IndexLeafKeys& keys : leaves)
            if (!keys.connection)
                keys.made = false;
    };
    if (kept == nullptr)
        ListLeafKeys(search, cursor, own);
    else if (!keep)
        unmake();
    JumpContext context{session, link, &leaves};
    Bound bound = CollectStartKey(search, context, search.Root(), cursor, current, backward, results);
    if (context.missed) {
        // The search has leaves on the index that were not listed: listed
        // again, every bound is worked out again.
        ListLeafKeys(search, cursor, leaves);
        unmake();
        context.missed = false;
        bound = CollectStartKey(search, context, search.Root(), cursor, current, backward, results);
    }
    if (keep) {
        kept->kept = true;
        kept->backward = backward;
        kept->kind = static_cast<uint8_t>(bound.kind);
        kept->lowPad = bound.lowPad;
        // A jump's key is one of a leaf's keys, which are no longer than
        // the room.
        kept->segmentLength = std::min(length, sizeof kept->segment);
        std::memcpy(kept->segment, current, kept->segmentLength);
        kept->jumpLength = 0;
        if (bound.kind == BoundKind::Jump) {
            kept->jumpLength = std::min(static_cast<size_t>(cursor->KeyLength()), sizeof kept->jump);
            std::memcpy(kept->jump, bound.key, kept->jumpLength);
        }
    }
    if (kept == nullptr && bound.kind == BoundKind::Jump) {
        if (room != nullptr && bound.key != nullptr)
            std::memcpy(room, bound.key, static_cast<size_t>(cursor->KeyLength()));
        bound.key = room;
    }
    return bound;
}

} // namespace

bool SearchBlock::KeyPastEnd(DataSession* session, IndexCursor* cursor, const uint8_t* key, bool backward,
                             const int32_t* results, OpenDataFile* link, IndexKeyBound* kept) {
    if (cursor == nullptr || !LinksIndexFor(*this, cursor, kept))
        return false;
    return BoundOf(*this, session, link, cursor, key, backward, results, kept, nullptr).kind ==
           BoundKind::NoFurther;
}

const uint8_t* KeyAsRead(const ListObject& buffer, const IndexNode* node, int32_t length) {
    if (node == nullptr || !buffer.IsPresent() || buffer.m_status.changed || node->pending ||
        node->key.size() != static_cast<size_t>(length))
        return nullptr;
    return node->key.data();
}

int16_t SearchBlock::PositionIndex(DataSession* session, ListObject* buffer, IndexNode* node, bool backward,
                                   const int32_t* results, OpenDataFile* link, const uint8_t* from,
                                   IndexKeyBound* kept) {
    if (node == nullptr || node->cursor == nullptr || buffer->Slot() == nullptr)
        return 1;
    IndexCursor* cursor = node->cursor;
    // Only a leaf on this index can move it: without one no key is built.
    if (!LinksIndexFor(*this, cursor, kept))
        return 1;
    // The keys live on the stack: an index key is at most 255 bytes.
    uint8_t current[IndexKeyRoom];
    uint8_t reached[IndexKeyRoom];
    if (!FitsKeyRoom(cursor))
        return 1;
    // The bounds are compared with the first segment of the current key
    // alone: a step that takes no jump builds no more of it. A jump builds
    // the whole key, to tell whether it moved on.
    if (from != nullptr) {
        std::memset(current, 0, IndexKeyRoom);
        std::memcpy(current, from, static_cast<size_t>(cursor->KeyLength()));
    } else {
        std::memset(current, 0, IndexKeyRoom);
        BuildReadFirstSegment(cursor->Key(), *buffer, current);
    }
    uint8_t jump[IndexKeyRoom];
    Bound bound = BoundOf(*this, session, link, cursor, current, backward, results, kept, jump);
    if (bound.kind == BoundKind::NoFurther)
        return DataNotFound;
    if (bound.kind == BoundKind::NoJump)
        return 1;
    if (from == nullptr)
        RowKeyInto(cursor, *buffer, current);
    DataFileSlot* slot = buffer->Slot();
    int32_t length = cursor->KeyLength();
    int16_t code =
        slot->FindWithBufferKey(FindByKey, session, *buffer, *node, true, bound.key, length);
    if (backward) {
        // The last key before the bound (the bound's pad decides whether
        // keys equal to the value come before it).
        if (code == DataNotFound)
            code = slot->FindWithBufferKey(FindLast, session, *buffer, *node, true, nullptr, 0);
        else if (code == 0 || code == DataFoundEqual)
            code = slot->FindWithBufferKey(FindPrevious, session, *buffer, *node, true, nullptr, 0);
    }
    if (code != 0 && code != DataFoundEqual)
        return code;
    // A jump that does not move on in the walking direction (keys that the
    // bound and the index order differently) is not taken: the walk goes
    // back to where it stood and steps. The key reached is the one the read
    // built, where the row holds the record as read.
    const uint8_t* held = cursor->Key().KeyLength() == length ? KeyAsRead(*buffer, node, length) : nullptr;
    if (held != nullptr) {
        std::memset(reached, 0, IndexKeyRoom);
        std::memcpy(reached, held, static_cast<size_t>(length));
    } else {
        RowKeyInto(cursor, *buffer, reached);
    }
    int moved = cursor->Key().CompareKeys(reached, current, false, false);
    if (backward ? moved < 0 : moved > 0)
        return 0;
    code = slot->FindWithBufferKey(FindByKey, session, *buffer, *node, true, current, length);
    return code == 0 || code == DataFoundEqual ? 1 : code;
}

// ---------------------------------------------------------------------------
// The selection

FileClassSelection::FileClassSelection(DataSession* session, OpenDataFile* link)
    : Selection(session), m_link(link) {}

FileClassSelection::~FileClassSelection() {
    FreeSearchCondition(m_session, m_searchBlock);
    delete m_sortContext;
    m_sortContext = nullptr;
}

ListObject* FileClassSelection::SelectedBuffer() {
    ListObject* buffer = nullptr;
    ClassBuffer(m_session, m_classAddress, m_link, m_group, buffer);
    return buffer;
}

ListObject* FileClassSelection::IndexBuffer() {
    ListObject* buffer = nullptr;
    ClassBuffer(m_session, m_classAddress, m_link, m_indexGroup, buffer);
    return buffer;
}

bool FileClassSelection::OpenSearch(SearchBlock& out) {
    return m_hasSearch && SearchBlock::Open(m_searchBlock, out) == 0;
}

int16_t FileClassSelection::Construct(const VariableReference& classReference,
                                      const VariableReference* indexReference, bool sameKey,
                                      MemoryBlock* search, const SortFieldList* sort) {
    m_classAddress.SetAddress(classReference);
    m_group = classReference.m_group;
    DataContext* context = m_session->Context();
    m_fileClass = context != nullptr ? context->FindFileClassEntry(m_classAddress, m_group) : nullptr;
    if (m_fileClass == nullptr)
        return NoRecordBuffer;
    ListObject* buffer = SelectedBuffer();
    if (buffer == nullptr)
        return NoRecordBuffer;
    if (!IsDataFileBuffer(buffer))
        return NotDataFileMode;

    if (indexReference == nullptr || indexReference->IsUnset() || indexReference->m_field == 0) {
        m_index = CursorOf(
            RecordBuffer(*buffer).FindIndexForColumn(KeyFieldRecordNumber, false, false, false, false));
        if (m_index == nullptr)
            return NoSuchIndex;
        m_usesMainIndex = true;
        m_indexGroup = m_group;
        m_indexFileClass = m_fileClass;
    } else {
        m_indexGroup = indexReference->m_group;
        m_indexFileClass = context->FindFileClassEntry(*indexReference, m_indexGroup);
        if (m_indexFileClass == nullptr)
            return NoRecordBuffer;
        ListObject* indexBuffer = IndexBuffer();
        if (indexBuffer == nullptr)
            return NoRecordBuffer;
        if (!IsDataFileBuffer(indexBuffer))
            return NotDataFileMode;
        m_index = CursorOf(RecordBuffer(*indexBuffer)
                               .FindIndexForColumn(indexReference->m_field, false, false, false, false));
        if (m_index == nullptr)
            return NoSuchIndex;
        if (m_indexGroup != m_group) {
            m_connection = RecordBuffer(*buffer).FindConnectionTo(*indexBuffer);
            if (m_connection == 0)
                return NoSuchIndex;
        }
    }
    m_sameKey = sameKey;

    if (search != nullptr && search->HasMemory()) {
        m_searchBlock = std::move(*search);
        m_hasSearch = true;
        SearchBlock opened;
        if (SearchBlock::Open(m_searchBlock, opened) != 0)
            return ErrorOutOfMemory;
        int16_t code = opened.PrepareForSelection(m_session, m_link, buffer, false);
        if (code != 0)
            return code;
        IndexCursor* index = m_index;
        int16_t connection = 0;
        int32_t group = 0;
        if (opened.ChooseIndex(m_session, m_usesMainIndex, index, connection, group, nullptr, 0) &&
            (group == m_group || connection != 0)) {
            m_index = index;
            m_connection = group == m_group ? 0 : connection;
            m_indexGroup = group;
            m_indexFileClass = context->FindFileClassEntry(m_classAddress, group);
            m_descending = false;
            m_searchUsesIndex = true;
        }
        m_searchDefersParents = SearchReadsSelectedOnly();
    }
    m_walkRunsNoCode = SearchRunsNoCode();
    if (sort != nullptr && sort->count > 0) {
        int16_t code = Sort(*sort);
        if (code != 0 && code != 1)
            return code;
    }
    return 0;
}

int16_t FileClassSelection::Step(int16_t step) {
    if (m_listed)
        return StepListed(step);
    if (m_descending) {
        static const int16_t swapped[] = {StepLast, StepFirst,          StepPrevious,
                                          StepNext, StepLastFromValues, StepFirstFromValues};
        if (step >= 0 && step <= StepLastFromValues)
            step = swapped[step];
    }
    return StepIndex(step);
}

int16_t FileClassSelection::StepListed(int16_t step) {
    if (m_recordCount <= 0)
        return DataNotFound;
    int16_t moved = MoveListedPosition(step, m_recordCount, true, m_listPosition);
    if (moved != 0)
        return moved;
    ListObject* buffer = SelectedBuffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    RecordAddress address;
    const uint8_t* entry = m_recordList.Data() + SortEntrySize * (m_listPosition - 1);
    UnpackBlockAddress(buffer->Slot()->File()->LayoutFlag(), entry, address);
    if (address.segment == 0)
        return DataDamaged;
    KeptRecords::Record kept;
    const uint64_t stamp = buffer->Slot()->KeptRecordStamp();
    int16_t code = 0;
    if (m_listedSequence.At(stamp, static_cast<size_t>(m_listPosition - 1), kept) &&
        SameAddress(kept.address, address))
        code = buffer->Slot()->ReadKeptRecordAt(m_session, *buffer, address, true, kept.bytes, kept.length);
    else
        code = buffer->Slot()->ReadRecordAt(m_session, *buffer, &address, true);
    if (code != 0)
        return code;
    LoadInto(buffer);
    return 0;
}

int16_t FileClassSelection::FindOnIndex(int mode, ListObject* buffer) {
    IndexNode* node = RecordBuffer(*buffer).FindIndexNode(m_index);
    if (node == nullptr || buffer->Slot() == nullptr)
        return NoSuchIndex;
    if (mode == FindByKey || mode == FindLastWithKey) {
        std::vector<uint8_t> key;
        ValuesKey(m_index, *buffer, key);
        return buffer->Slot()->FindWithBufferKey(mode, m_session, *buffer, *node, true, key.data(),
                                                 static_cast<int32_t>(key.size()));
    }
    return buffer->Slot()->FindWithBufferKey(mode, m_session, *buffer, *node, true, nullptr, 0);
}

int16_t FileClassSelection::LoadAndTest(ListObject* selected) {
    ListObject* buffer = selected != nullptr ? selected : SelectedBuffer();
    bool defer = m_connection == 0 && (m_collecting ? m_collectDefersParents : m_searchDefersParents);
    if (!defer) {
        m_parentsPending = false;
        LoadInto(buffer);
    } else {
        if (buffer == nullptr || buffer->Slot() == nullptr) {
            m_parentsPending = false;
            LoadInto(buffer);
        } else {
            buffer->Slot()->EnsureRecordLoaded(m_session, *buffer, false);
            m_parentsPending = true;
            m_pendingAddress = buffer->Record().address;
            ConnectionWords(*buffer, m_pendingWords);
        }
    }
    if (!m_hasSearch)
        return 0;
    SearchBlock search;
    if (!OpenSearch(search))
        return ErrorOutOfMemory;
    WalkedKey walked;
    const bool keyDecides = WalkedKeyOfRecord(buffer, walked);
    int16_t tested = 0;
    if (m_walkRunsNoCode && buffer != nullptr) {
        // No code runs between the tests: the search is made ready for the
        // selected buffer once, and each record is tested on its bytes.
        if (!m_recordTest.MadeFor(search, buffer))
            m_recordTest.Make(m_session, m_link, search, buffer);
        tested = m_recordTest.Test(m_session, m_link, search, keyDecides ? &walked : nullptr);
    } else {
        tested = search.TestRecords(m_session, m_link, keyDecides ? &walked : nullptr);
    }
    if (tested == 0 && m_parentsPending && !m_collecting) {
        m_parentsPending = false;
        // Code the test ran may have changed the buffers.
        LoadInto(m_walkRunsNoCode ? buffer : SelectedBuffer());
    }
    return tested;
}

bool FileClassSelection::WalkedKeyOfRecord(ListObject* buffer, WalkedKey& out) {
    if (m_connection != 0 || !m_walkRunsNoCode)
        return false;
    if (buffer == nullptr || !buffer->IsPresent() || buffer->m_status.changed || buffer->HasCalculatedColumns())
        return false;
    IndexNode* node = RecordBuffer(*buffer).FindIndexNode(m_index);
    if (node == nullptr || node->pending || node->key.size() != static_cast<size_t>(m_index->KeyLength()))
        return false;
    out = WalkedKey{m_index, node->key.data(), static_cast<int32_t>(node->key.size())};
    return true;
}

void FileClassSelection::LoadPendingParents() {
    if (!m_parentsPending)
        return;
    m_parentsPending = false;
    ListObject* buffer = SelectedBuffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return;
    // A buffer that moved on since (a walk that ended on a record it did
    // not test) gets the records the pending one connects to, as it got
    // them when that record was read.
    if (IsLoaded(*buffer) && SameAddress(buffer->Record().address, m_pendingAddress))
        AfterLoad();
    else
        LoadParents(buffer, m_pendingWords);
}

bool FileClassSelection::ParentsLoadApart() {
    ListObject* selected = SelectedBuffer();
    if (selected == nullptr || selected->Slot() == nullptr)
        return false;
    // A class connected to itself loads a parent into the selected buffer.
    DataFileSlot* slot = selected->Slot();
    for (int n = 1; n <= SlotConnectionCount; ++n)
        if (slot->ConnectedSlot(n) == slot)
            return false;
    return true;
}

namespace {

// Whether a leaf compares a field with its value (the others are constant
// or work out a calculation).
bool IsFieldTest(const SearchNode& node) {
    return (node.code >= SearchGreater && node.code <= SearchNotNull) ||
           (node.code >= SearchEqual && node.code <= SearchBeginsWith);
}

} // namespace

bool FileClassSelection::EveryLeaf(const std::function<bool(const SearchNode&)>& holds) {
    SearchBlock search;
    if (!OpenSearch(search))
        return false;
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        const SearchNode* node = search.Node(at);
        if (node->IsLeaf() && !holds(*node))
            return false;
    }
    return true;
}

bool FileClassSelection::SearchRunsNoCode() {
    return !m_hasSearch || EveryLeaf([](const SearchNode& node) {
        bool constant = node.code == SearchAlways || node.code == SearchAlsoAlways;
        return !node.calculation && (IsFieldTest(node) || constant);
    });
}

bool FileClassSelection::SearchReadsSelectedOnly() {
    ListObject* selected = SelectedBuffer();
    if (!m_hasSearch || !ParentsLoadApart() || !SearchRunsNoCode())
        return false;
    return EveryLeaf([&](const SearchNode& node) {
        if (!IsFieldTest(node) || node.reference.m_group == GroupUnset)
            return true;
        ListObject* buffer = nullptr;
        return ClassBuffer(m_session, node.reference, m_link, node.reference.m_group, buffer) &&
               buffer == selected;
    });
}

bool FileClassSelection::FirstChild(ListObject* parent, ListObject* child, bool backward) {
    IndexNode* node = RecordBuffer(*child).FindIndexByNumber(m_connection + 1);
    if (node == nullptr || child->Slot() == nullptr)
        return false;
    child->SetRowHeaderWord(static_cast<int16_t>(-(m_connection + 1)), BufferRecordNumber(*parent));
    std::vector<uint8_t> key;
    BuildRowKey(node->cursor, *child, key, true);
    int16_t code =
        child->Slot()->FindWithBufferKey(backward ? FindLastWithKey : FindByKey, m_session, *child, *node,
                                         true, key.data(), static_cast<int32_t>(key.size()));
    return code == DataFoundEqual;
}

int16_t FileClassSelection::NextChild(ListObject* parent, ListObject* child, bool backward) {
    IndexNode* node = RecordBuffer(*child).FindIndexByNumber(m_connection + 1);
    if (node == nullptr || child->Slot() == nullptr)
        return 1;
    int32_t parentNumber = BufferRecordNumber(*parent);
    for (;;) {
        if (IdleWait())
            return ErrorCancelled;
        int16_t code = child->Slot()->FindWithBufferKey(backward ? FindPrevious : FindNext, m_session, *child,
                                                        *node, true, nullptr, 0);
        if (code != 0 && code != DataFoundEqual)
            return 1;
        if (child->GetRowHeaderWord(static_cast<int16_t>(-(m_connection + 1))) != parentNumber)
            return 1;
        int16_t tested = LoadAndTest();
        if (tested != 1)
            return tested;
    }
}

int16_t FileClassSelection::StepIndex(int16_t step) {
    int16_t code = WalkIndex(step);
    if (!m_collecting)
        LoadPendingParents();
    return code;
}

int16_t FileClassSelection::WalkIndex(int16_t step) {
    ListObject* indexBuffer = IndexBuffer();
    if (indexBuffer == nullptr)
        return NoRecordBuffer;
    ListObject* child = m_connection != 0 ? SelectedBuffer() : indexBuffer;
    if (child == nullptr)
        return NoRecordBuffer;
    // After the last from the current values the walk goes on backward, as
    // after last and previous, so that it does not run forward past the
    // keys equal to the values.
    bool backward = step == StepLast || step == StepPrevious || step == StepLastFromValues;
    // The records the walk passes over get the walked index's key alone;
    // the one it stops on gets every key. Not where code of the search's
    // own runs between reads, nor where the pump's turn comes.
    WalkReadKeys walkKeys(m_connection == 0 && m_walkRunsNoCode ? indexBuffer : nullptr, m_index);
    // Where no code of the search's runs, the selected buffer stays the one
    // looked up here while the walk goes on.
    ListObject* selected = m_walkRunsNoCode ? child : nullptr;

    if ((step == StepNext || step == StepPrevious) && m_connection != 0) {
        int16_t code = NextChild(indexBuffer, child, step == StepPrevious);
        if (code != 1)
            return code;
    }
    if (step == StepFirst || step == StepLast || step == StepFirstFromValues || step == StepLastFromValues) {
        m_keptBound.Forget();
        int16_t code = FindOnIndex(step, indexBuffer);
        if (code != 0 && code != DataFoundEqual)
            return code;
        if (m_sameKey && (step == StepFirstFromValues || step == StepLastFromValues) && code == 0)
            return DataNotFound;
        if (m_sameKey)
            BuildRowKey(m_index, *indexBuffer, m_sameKeyValue, true);
        bool found = m_connection == 0 || FirstChild(indexBuffer, child, step == StepLast);
        if (found) {
            int16_t tested = LoadAndTest(selected);
            if (tested != 1)
                return tested;
            if (m_connection != 0) {
                tested = NextChild(indexBuffer, child, false);
                if (tested != 1)
                    return tested;
            }
        }
    } else if (step != StepNext && step != StepPrevious) {
        return DataNotFound;
    }

    IndexNode* node = RecordBuffer(*indexBuffer).FindIndexNode(m_index);
    for (;;) {
        if (PumpDue())
            walkKeys.Finish();
        if (IdleWait())
            return ErrorCancelled;
        bool jumped = false;
        if (m_hasSearch) {
            SearchBlock search;
            if (OpenSearch(search)) {
                // From the walked index's key of the record, where the read
                // built it and the row holds the record as read.
                int16_t code = search.PositionIndex(m_session, indexBuffer, node, backward, nullptr, m_link,
                                                    KeyAsRead(*indexBuffer, node, m_index->KeyLength()),
                                                    m_connection == 0 ? &m_keptBound : nullptr);
                if (code == 0)
                    jumped = true;
                else if (code != 1)
                    return code;
            }
        }
        if (!jumped) {
            int16_t code = FindOnIndex(backward ? FindPrevious : FindNext, indexBuffer);
            if (code != 0 && code != DataFoundEqual)
                return code;
        }
        if (m_sameKey && !m_sameKeyValue.empty()) {
            std::vector<uint8_t> key;
            BuildRowKey(m_index, *indexBuffer, key, true);
            if (key != m_sameKeyValue)
                return DataNotFound;
        }
        if (m_connection != 0 && !FirstChild(indexBuffer, child, backward))
            continue;
        int16_t tested = LoadAndTest(selected);
        if (tested != 1)
            return tested;
        if (m_connection != 0) {
            tested = NextChild(indexBuffer, child, false);
            if (tested != 1)
                return tested;
        }
    }
}

void FileClassSelection::AfterLoad() {
    LoadInto(SelectedBuffer());
}

void FileClassSelection::LoadInto(ListObject* buffer) {
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return;
    buffer->Slot()->EnsureRecordLoaded(m_session, *buffer, false);
    int32_t words[SelectionConnectionWords];
    ConnectionWords(*buffer, words);
    LoadParents(buffer, words);
}

static_assert(SelectionConnectionWords == SlotConnectionCount);

void FileClassSelection::ConnectionWords(ListObject& buffer, int32_t* words) {
    // A row that is current (or has no slot) loads nothing for a header
    // word: its words are read from the packed row as it stands, once for
    // all twelve.
    if (buffer.Slot() != nullptr && !buffer.m_status.current) {
        for (int n = 1; n <= SlotConnectionCount; ++n)
            words[n - 1] = buffer.GetRowHeaderWord(static_cast<int16_t>(-(n + 1)));
        return;
    }
    // The packed row is looked up once: the header is read as
    // RowHeaderWord reads each word.
    // Word n ends at byte 4 * (n + 1), within the header (its length is the
    // first byte) and before the row's end.
    const uint8_t* data = buffer.RowData();
    const int32_t length = buffer.RowDataLength();
    const int32_t end = data == nullptr || length < 2 ? 0 : std::min<int32_t>(data[0], length - 1);
    int n = 1;
    for (; n <= SlotConnectionCount && 4 * (n + 1) <= end; ++n)
        words[n - 1] = static_cast<int32_t>(ReadBigEndian32(data + 4 * (n + 1) - 3));
    for (; n <= SlotConnectionCount; ++n)
        words[n - 1] = 0;
}

void FileClassSelection::LoadParents(ListObject* buffer, const int32_t* words) {
    DataFileSlot* slot = buffer->Slot();
    if (!slot->ConnectionsResolved() && !slot->ResolveConnections(m_session))
        return;
    DataContext* context = m_session->Context();
    for (int n = 1; n <= slot->ConnectionCount(); ++n) {
        DataFileSlot* connected = slot->ConnectedSlot(n);
        FileClassEntry* entry = nullptr;
        if (connected == nullptr ||
            !connected->FindClassEntry(buffer->Record().openDataFile, context, m_classAddress.m_library,
                                       entry) ||
            entry == nullptr)
            continue;
        ListObject* other = nullptr;
        if (!entry->FindOrMakeRecordBuffer(m_session, buffer->Record().openDataFile, other, false, false,
                                           false, false) ||
            other == nullptr || !IsDataFileBuffer(other) || other->Slot() == nullptr)
            continue;
        int32_t word = words[n - 1];
        int32_t held = BufferRecordNumber(*other);
        // The record this selection loaded last, unchanged in the buffer
        // and in the file since: loading it again gives what the buffer
        // holds.
        const ConnectedLoad& last = m_connectedLoads[n - 1];
        if (held != 0 && held == word && IsLoaded(*other) && !other->IsChanged() &&
            !other->Record().rebuildNeeded && last.buffer == other && last.number == word &&
            last.stamp != 0 && last.stamp == other->Slot()->KeptRecordStamp())
            continue;
        // A kept copy is loaded over the record the buffer holds, as a read
        // loads one; a buffer that is changed, locked or in its other mode
        // is first named by the number.
        if (word != 0 && !other->IsChanged() && !other->IsLocked() && !other->InAlternateMode() &&
            !m_session->IsLockingBuffer(other) && LoadKeptConnected(n, other, word))
            continue;
        NameRecordByNumber(*other, word);
        if (m_session->IsLockingBuffer(other) &&
            !RecordBuffer(*other).CheckRecordNotHeldElsewhere(m_session, true))
            continue;
        if (word != 0)
            LoadConnected(n, other, word);
    }
}

bool FileClassSelection::LoadKeptConnected(int n, ListObject* other, int32_t number) {
    DataFileSlot* slot = other->Slot();
    const std::unique_ptr<KeptRecords>& kept = m_keptConnected[n - 1];
    const uint64_t stamp = slot->KeptRecordStamp();
    KeptRecords::Record record;
    if (kept == nullptr || stamp == 0 || !kept->Find(stamp, static_cast<uint32_t>(number), record))
        return false;
    ConnectedLoad& last = m_connectedLoads[n - 1];
    last = ConnectedLoad();
    // The number index gives this address while the file is unchanged.
    if (slot->ReadKeptRecordAt(m_session, *other, record.address, true, record.bytes, record.length) == 0 &&
        IsLoaded(*other) && BufferRecordNumber(*other) == number)
        last = ConnectedLoad{other, number, stamp};
    return true;
}

void FileClassSelection::LoadConnected(int n, ListObject* other, int32_t number) {
    if (LoadKeptConnected(n, other, number))
        return;
    DataFileSlot* slot = other->Slot();
    ConnectedLoad& last = m_connectedLoads[n - 1];
    last = ConnectedLoad();
    std::unique_ptr<KeptRecords>& kept = m_keptConnected[n - 1];
    if (kept == nullptr && slot->MayKeepRecords())
        kept = std::make_unique<KeptRecords>(KeptConnectedRoom);
    const uint64_t stamp = slot->KeptRecordStamp();
    if (slot->EnsureRecordLoaded(m_session, *other, false) != 0)
        return;
    if (kept != nullptr && stamp != 0 && BufferRecordNumber(*other) == number)
        kept->Keep(stamp, static_cast<uint32_t>(number), *other);
    if (stamp != 0 && IsLoaded(*other) && BufferRecordNumber(*other) == number)
        last = ConnectedLoad{other, number, stamp};
}

// ---------------------------------------------------------------------------
// Sorting a file class selection

namespace {

// How much a record list grows at least when it must.
constexpr int32_t SortListGrowth = 65536;
// Entries rebuilt between two turns of the pump.
constexpr int32_t SortFinishInterval = 16;
constexpr int32_t SortProgressInterval = 20;

} // namespace

int16_t FileClassSelection::Sort(const SortFieldList& fields) {
    ListObject* buffer = SelectedBuffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    auto* context = new SortContext(m_session, fields, SortEntrySize, SortAddressSize, m_link);
    if (context == nullptr)
        return ErrorOutOfMemory;
    int32_t recordCount = buffer->Slot()->m_recordCount;
    ListObject* indexBuffer = nullptr;
    int16_t connection = 0;
    IndexCursor* index = m_index;
    bool descending = false;
    if (!context->FindIndex(buffer, m_sameKey, m_searchUsesIndex, m_index, recordCount, indexBuffer,
                            connection, index, descending)) {
        if (context->m_key.SegmentCount() > 0 && indexBuffer != nullptr) {
            m_index = index;
            m_connection = connection;
            m_indexGroup = context->m_firstGroup;
            m_indexFileClass = indexBuffer->Record().fileClass;
            m_descending = descending;
        }
        delete context;
        return 1;
    }
    m_sortContext = context;
    m_keysGivenUp = 0;
    bool layout = buffer->Slot()->File()->LayoutFlag();
    int32_t keyLength = context->m_keyLength;
    int32_t keyEntry = keyLength + SortAddressSize;

    int32_t size = 0;
    int16_t result = context->SizeBuffer(recordCount, m_recordList, size, true);
    if (result == 0 && UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(MessageCollectingRecords, nullptr);

    // Collecting: front entries from 0 up, kept keys from the end down.
    int32_t front = 0;
    int32_t back = size;
    std::vector<int32_t> kept; // front offsets of the records whose keys are kept, oldest first
    int32_t collected = 0;
    auto grow = [&]() {
        int32_t limit = std::min(CurrentSortMemoryLimits().cap, SortAvailableMemory());
        if (size >= limit)
            return false;
        int64_t wanted =
            std::max<int64_t>(static_cast<int64_t>(size) * 2, static_cast<int64_t>(size) + SortListGrowth);
        int32_t newSize = static_cast<int32_t>(std::min<int64_t>(wanted, limit));
        if (!m_recordList.Resize(newSize))
            return false;
        int32_t delta = newSize - size;
        uint8_t* data = m_recordList.Data();
        std::memmove(data + back + delta, data + back, static_cast<size_t>(size - back));
        for (int32_t at : kept) {
            int32_t offset = ListOffsetOf(layout, data + at);
            PackListOffset(layout, offset + delta, data + at);
        }
        back += delta;
        size = newSize;
        return true;
    };

    // While collecting, the records the selected ones connect to are loaded
    // only when the search or the key reads them; the last record read gets
    // them at the end, as it would have.
    bool keyReadsSelectedOnly = true;
    for (ListObject* keyBuffer : context->m_buffers)
        keyReadsSelectedOnly = keyReadsSelectedOnly && keyBuffer == buffer;
    m_collectDefersParents =
        keyReadsSelectedOnly && (m_hasSearch ? m_searchDefersParents : ParentsLoadApart());
    ScopedValue<bool> collecting(m_collecting, true);
    m_keptListed.reset();
    m_listedSequence.Clear();
    if (buffer->Slot()->MayKeepRecords()) {
        m_keptListed = std::make_unique<KeptRecords>(KeptWalkedRoom);
        m_keptListed->Expect(static_cast<size_t>(std::max<int32_t>(recordCount, 0)));
    }
    int16_t code = 0;
    // The records collected are seen by nobody until the sorted list steps
    // to them (each read again): they get the walked index's key alone.
    // Not where a sort key works out a calculation.
    bool keysPlain = m_walkRunsNoCode && m_connection == 0;
    for (int16_t n = 1; n <= fields.count; ++n)
        keysPlain = keysPlain && fields.fields[n].calculation == nullptr;
    std::optional<WalkReadKeys> walkKeys(std::in_place, keysPlain ? buffer : nullptr, m_index);
    if (result == 0) {
        int16_t first = m_sameKey ? StepFirstFromValues : StepFirst;
        code = Step(first);
        while (code == 0) {
            if (PumpDue() || (collected + 1) % SortProgressInterval == 0)
                walkKeys->Finish();
            if (IdleWait()) {
                code = ErrorCancelled;
                break;
            }
            ListObject* current = SelectedBuffer();
            uint8_t address[4];
            PackBlockAddress(layout, current->Record().address.segment, current->Record().address.offset,
                             current->Record().address.block, address);
            if (m_keptListed != nullptr)
                m_keptListed->Keep(current->Slot()->File()->ContentStamp(), KeptRecords::KeyOfPacked(address),
                                   *current);
            while (back - front - 8 < keyEntry && back - front - 8 >= 0 && grow()) {
            }
            if (back - front - 8 < 0 && !grow()) {
                // Keys given up, the most recent first, until the entry fits.
                while (back - front - 8 < 0 && !kept.empty()) {
                    int32_t at = kept.back();
                    kept.pop_back();
                    uint8_t* data = m_recordList.Data();
                    int32_t offset = ListOffsetOf(layout, data + at);
                    std::memcpy(data + at, data + offset, SortAddressSize);
                    back += keyEntry;
                    ++m_keysGivenUp;
                }
                if (back - front - 8 < 0) {
                    walkKeys->Finish();
                    UserDialogs().messageBox(false, false, MessageBoxOk, false, MessageSortListFull, nullptr);
                    code = ErrorCancelled;
                    break;
                }
            }
            uint8_t* data = m_recordList.Data();
            if (back - front - 8 >= keyEntry) {
                back -= keyEntry;
                std::memcpy(data + back, address, SortAddressSize);
                context->BuildKey(data + back + SortAddressSize);
                PackListOffset(layout, back, data + front);
                kept.push_back(front);
            } else {
                std::memcpy(data + front, address, SortAddressSize);
            }
            front += SortEntrySize;
            ++collected;
            if (collected % SortProgressInterval == 0)
                UserDialogs().setWorkingMessageProgress(0, collected, false);
            code = Step(StepNext);
        }
        if (code == 0 || code == DataNotFound)
            code = 0;
        result = code;
    }
    walkKeys.reset();
    LoadPendingParents();

    if (result == 0) {
        std::memset(m_recordList.Data() + front, 0, SortEntrySize);
        if (UserDialogs().isWorkingMessageShown())
            UserDialogs().setWorkingMessageText(MessageSortingRecords, nullptr);
        auto fetch = [&](int32_t, const uint8_t* entry, uint8_t* scratch) -> const uint8_t* {
            int32_t offset = ListOffsetOf(layout, entry);
            if (offset >= 0)
                return m_recordList.Data() + offset + SortAddressSize;
            RecordAddress address;
            UnpackBlockAddress(layout, entry, address);
            ListObject* current = SelectedBuffer();
            std::memset(scratch, 0, static_cast<size_t>(keyLength));
            if (current != nullptr && current->Slot() != nullptr &&
                current->Slot()->ReadRecordAt(m_session, *current, &address, true) == 0) {
                AfterLoad();
                context->BuildKey(scratch);
            }
            context->m_threshold = static_cast<int16_t>(context->m_threshold - SortReadPenalty);
            return scratch;
        };
        result = QuickSortRecordIds(*context, m_recordList.Data(), collected, SortEntrySize,
                                    fetch, this);
    }
    if (result == 0) {
        uint8_t* data = m_recordList.Data();
        for (int32_t n = 0; n < collected; ++n) {
            if (n % SortFinishInterval == 0 && n > 0 && IdleWait()) {
                result = ErrorCancelled;
                break;
            }
            uint8_t* at = data + static_cast<size_t>(n) * SortEntrySize;
            int32_t offset = ListOffsetOf(layout, at);
            if (offset >= 0)
                std::memcpy(at, data + offset, SortAddressSize);
        }
    }
    if (result == 0) {
        int32_t length = collected * SortEntrySize + SortEntrySize;
        std::memset(m_recordList.Data() + collected * SortEntrySize, 0, SortEntrySize);
        if (!m_recordList.Resize(length))
            result = ErrorOutOfMemory;
        else
            m_recordList.SetLength(length);
    }
    if (result == 0) {
        m_listed = true;
        m_recordCount = collected;
        m_listPosition = 0;
        if (m_keptListed != nullptr) {
            const uint8_t* data = m_recordList.Data();
            m_listedSequence.Arrange(*m_keptListed, static_cast<size_t>(collected), [&](size_t n) {
                return KeptRecords::KeyOfPacked(data + n * SortEntrySize);
            });
        }
        m_keptListed.reset();
    } else {
        m_listed = false;
        m_recordCount = 0;
        m_recordList.Resize(0);
        m_keptListed.reset();
        m_listedSequence.Clear();
    }
    delete m_sortContext;
    m_sortContext = nullptr;
    return result;
}

int16_t CreateSelection(DataSession* session, const VariableReference& classReference,
                        const VariableReference* indexReference, bool sameKey, MemoryBlock* search,
                        const SortFieldList* sort, Selection*& out) {
    out = nullptr;
    if (session != nullptr) {
        SetCurrentDataSession(session);
        session->MakeCurrentForRows();
    }
    auto* selection = new FileClassSelection(session, classReference.m_dataFile);
    if (selection == nullptr)
        return ErrorOutOfMemory;
    int16_t code = selection->Construct(classReference, indexReference, sameKey, search, sort);
    if (code != 0) {
        delete selection;
        return code;
    }
    out = selection;
    return 0;
}
