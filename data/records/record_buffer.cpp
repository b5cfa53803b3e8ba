// Record buffers: what a row bound to a slot asks of the slot, and the
// slot's side of building, locking and finding indexes for such a row.
#include "data/records/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/cursor_shape.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/disk_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"

namespace {

// Header words 1 to 13: the record number and the connection words.
constexpr int16_t LastHeaderIndexNumber = 13;

} // namespace

// ---------------------------------------------------------------------------
// State of a bound buffer

void RecordBuffer::Bind(DataFileSlot* slot, FileSession* session) {
    // The old slot must let go of the row while the binding still names that slot. The index nodes
    // hold cursors and keys of the old binding, so they are freed before the new slot is set.
    if (Of(m_row).slot != nullptr)
        Of(m_row).slot->UnlinkBuffer(&m_row);
    FreeIndexNodes();
    Of(m_row).slot = slot;
    Of(m_row).session = session;
    if (!m_row.IsConstructed()) {
        int16_t error = 0;
        m_row.InitRow(error);
    }
    // A null slot makes this an unbind: nothing is linked, and the buffer kind and ordering table
    // keep their values. For a real slot the linking comes last, when slot, session and ordering
    // table are already in place.
    if (slot != nullptr) {
        Of(m_row).bufferKind = 0;
        Of(m_row).orderingTable = slot->File()->OrderingTable();
        slot->LinkBuffer(&m_row);
    }
}

void BindBuffer(ListObject& row, DataFileSlot* slot, FileSession* session) {
    RecordBuffer(row).Bind(slot, session);
}

bool NamesRecord(const ListObject& row) {
    return row.Record().flags[0] != 0;
}

void RecordBuffer::SetNamesRecord(bool on) {
    Of(m_row).flags[0] = on ? 1 : 0;
}

void SetNamesRecord(ListObject& row, bool on) {
    RecordBuffer(row).SetNamesRecord(on);
}

// A present row need not be loaded: LockBuffer clears the current mark on a record that has to be
// read again, while the row stays present.
bool IsLoaded(const ListObject& row) {
    return row.IsPresent() && row.IsCurrent();
}

bool AddressKnown(const ListObject& row) {
    return row.Record().hasAddress != 0 && row.Record().address.segment != 0;
}

// Segment 0 stands for no address. Setting the mark from the segment here keeps the two in step,
// so AddressKnown answers false for such an address although its other parts were stored.
void RecordBuffer::SetAddress(const RecordAddress& address) {
    Of(m_row).address = address;
    Of(m_row).hasAddress = address.segment != 0 ? 1 : 0;
}

void SetBufferAddress(ListObject& row, const RecordAddress& address) {
    RecordBuffer(row).SetAddress(address);
}

void RecordBuffer::ForgetAddress() {
    Of(m_row).address = RecordAddress();
    Of(m_row).hasAddress = 0;
}

void ForgetAddress(ListObject& row) {
    RecordBuffer(row).ForgetAddress();
}

// Word n lies in bytes 4n - 3 to 4n, after the header's length byte. Word 2, for example, is bytes
// 5 to 8, so byte 0 must be at least 8 and the row at least 9 bytes long. A word beyond the header
// or the row reads as 0, the same as a stored 0.
int32_t RowHeaderWord(const ListObject& row, int n) {
    const uint8_t* data = row.RowData();
    int32_t length = row.RowDataLength();
    if (data == nullptr || length < 2 || n < 1)
        return 0;
    if (4 * n > data[0] || 4 * n >= length)
        return 0;
    return static_cast<int32_t>(ReadBigEndian32(data + 4 * n - 3));
}

int32_t BufferRecordNumber(const ListObject& row) {
    return RowHeaderWord(row, 1);
}

// Leaves the row naming a record it does not hold: no row content, just the number in the record
// number's header word. The row is emptied before the number is written, so that the number stays,
// and the current mark is cleared because the record's values have still to be read.
void NameRecordByNumber(ListObject& row, int32_t number) {
    row.SetRowPresent(false);
    row.SetRowHeaderWord(-1, number);
    SetNamesRecord(row, true);
    row.m_status.current = 0;
    row.m_status.changed = 0;
}

// Replaces the packed bytes without changing which record the row stands for. Presence and address
// are saved first and put back after SetPresentKeepingKeys, which marks the row present whatever
// it was before. The changed mark is set last, so the new bytes count as an edit still to be
// written.
void RecordBuffer::SetRowBytes(const uint8_t* bytes, int32_t length) {
    bool present = m_row.IsPresent();
    RecordAddress address = Of(m_row).address;
    uint8_t hasAddress = Of(m_row).hasAddress;
    if (!m_row.AppendRowData(bytes, length, false))
        FatalOutOfMemory();
    // The cells read the new bytes again; the index nodes keep the keys of
    // the stored record, which a rewrite replaces.
    SetPresentKeepingKeys();
    m_row.m_status.present = present ? 1 : 0;
    Of(m_row).address = address;
    Of(m_row).hasAddress = hasAddress;
    m_row.m_status.changed = 1;
}

void SetRowBytes(ListObject& row, const uint8_t* bytes, int32_t length) {
    RecordBuffer(row).SetRowBytes(bytes, length);
}

// The pointers collected lead into the row's own bytes. They hold until the row is packed again or
// its bytes are replaced, so addresses needed longer must be copied out.
bool LongValueAddresses(const ListObject& row, std::vector<const uint8_t*>& addresses) {
    addresses.clear();
    return WalkPackedEntries(row.RowData(), row.RowDataLength(),
                             [&addresses](int, uint8_t lead, const uint8_t* data, int32_t) {
                                 if (PackedEntryKind(lead) == PackedKindLongValue)
                                     addresses.push_back(data);
                             });
}

// ---------------------------------------------------------------------------
// Index nodes

IndexNode* FirstKey(const ListObject& row) {
    return row.Record().indexNodes;
}

int KeyCount(const ListObject& row) {
    int n = 0;
    for (IndexNode* node = row.Record().indexNodes; node != nullptr; node = node->next)
        ++n;
    return n;
}

// Cursors are compared by identity, so a second cursor over the same index does not match.
// FindKeyByIndexNumber is the search that goes by the index itself.
IndexNode* FindKey(const ListObject& row, const IndexCursor* cursor) {
    for (IndexNode* node = row.Record().indexNodes; node != nullptr; node = node->next)
        if (node->cursor == cursor)
            return node;
    return nullptr;
}

IndexNode* FindKeyByIndexNumber(const ListObject& row, int32_t indexNumber) {
    for (IndexNode* node = row.Record().indexNodes; node != nullptr; node = node->next)
        if (node->cursor != nullptr && node->cursor->IndexNumber() == indexNumber)
            return node;
    return nullptr;
}

// The first segment decides: an index that has the record number in a later segment is not found
// here.
IndexNode* RecordNumberKey(const ListObject& row) {
    for (IndexNode* node = row.Record().indexNodes; node != nullptr; node = node->next)
        if (node->cursor != nullptr && node->cursor->FirstFieldNumber() == KeyFieldRecordNumber)
            return node;
    return nullptr;
}

// The list is detached from the row before the first delete, so the row does not point at a freed
// node at any moment. The successor is read before its node goes.
void RecordBuffer::FreeIndexNodes() {
    IndexNode* node = TakeIndexNodes();
    while (node != nullptr) {
        IndexNode* next = node->next;
        delete node;
        node = next;
    }
}

void FreeIndexNodes(ListObject& row) {
    RecordBuffer(row).FreeIndexNodes();
}

// The walk goes along the links rather than the nodes, so taking the first node needs no case of
// its own: the link changed is then the row's list head. The node passes to the caller, and its
// next still points at its former successor.
IndexNode* RecordBuffer::TakeIndexNode(const IndexCursor* cursor) {
    for (IndexNode** link = &Of(m_row).indexNodes; *link != nullptr; link = &(*link)->next) {
        if ((*link)->cursor == cursor) {
            IndexNode* node = *link;
            *link = node->next;
            return node;
        }
    }
    return nullptr;
}

// The caller becomes the owner of the whole list and has to free it or hang it back on a row.
IndexNode* RecordBuffer::TakeIndexNodes() {
    IndexNode* nodes = Of(m_row).indexNodes;
    Of(m_row).indexNodes = nullptr;
    return nodes;
}

// The row takes over the new list. None of its nodes may still belong to the row's present list,
// since that one is deleted first.
void RecordBuffer::ReplaceIndexNodes(IndexNode* nodes) {
    FreeIndexNodes();
    Of(m_row).indexNodes = nodes;
}

void RecordBuffer::SetPresentKeepingKeys() {
    // A key a walk left unbuilt belongs to a record the row no longer
    // holds: it stays as it stands, as every other key does.
    for (IndexNode* node = Of(m_row).indexNodes; node != nullptr; node = node->next)
        node->pending = false;
    // While the list is detached, whatever SetRowPresent does about the row's keys finds no node
    // to work on. The same nodes are then put back with their keys as they were.
    IndexNode* nodes = TakeIndexNodes();
    m_row.SetRowPresent(true);
    Of(m_row).indexNodes = nodes;
}

namespace {

// Whether a segment reads a field or header word of the row itself from its
// first byte: no calculation, no source of its own, no start, some length.
bool ReadsRowFromStart(const KeySegment& segment) {
    return segment.calculation == nullptr && segment.source == nullptr && segment.start == 0 &&
           segment.length > 0;
}

// The entry of a column as LocateColumnEntry finds it (its kind and field
// type, and the data of a fixed or variable entry; kind -1 and type 0 for a
// column without a typed entry or whose entry is damaged), read where the
// row's offsets put it. A row in fixed layout, whose entries end at their
// slots, is asked of LocateColumnEntry itself.
[[gnu::always_inline]] inline void LocateEntryForKey(ListObject& row, int16_t column, int& kind,
                                                     int16_t& type, const uint8_t*& bytes, int32_t& length) {
    // Packed rows fall into two cases here. In fixed layout the row finds the entry itself;
    // otherwise the offset of the column is worked out and the entry is read at that place.
    if (row.IsFixedLayout()) {
        row.LocateColumnEntry(column, kind, type, bytes, length);
        return;
    }
    // Finding the offsets may mend a damaged or empty row: its bytes are
    // taken after it.
    row.ComputeColumnOffsets(column);
    TakePackedEntry(row.RowData(), row.RowDataLength() - 1, row.ColumnDefinitionOf(column).offset, kind, type,
                    bytes, length);
}

// The bytes of one segment of a key that reads the row alone
// (KeyDescriptor::ReadsRowOnly) of a present row, every byte of its place
// in the key, as KeyDescriptor::BuildKey makes them through RowKeySource.
// The record number or a connection word as an integer, and a column of a
// current row whose packed entry holds its value in the segment's own field
// type, are copied straight from the packed row; an integer stored narrowed
// is widened as
// GetColumnFieldBytes widens it (not in a row with calculated columns);
// any other value is asked of GetColumnFieldBytes, as the general build
// asks it. Either way
// the value is then folded, translated and padded as the general build
// does it.
[[gnu::always_inline]] inline void BuildReadSegment(const KeyDescriptor& key, const KeySegment& segment,
                                                    ListObject& row, uint8_t* out) {
    static constexpr uint8_t NoWord[4] = {0, 0, 0, 0};
    uint8_t word[4];
    const int32_t length = segment.length;
    // The lead byte takes one byte of the segment's length. An integer segment of length 5 thus
    // holds the byte 1 and the four value bytes, while one without a lead byte needs just 4.
    const int32_t lead = segment.noLeadByte ? 0 : 1;
    const int16_t field = segment.fieldNumber;
    const bool integerSegment =
        segment.fieldType == FieldTypeInteger || segment.fieldType == FieldTypeInteger2;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    // No definition is found for header words, whose field numbers are negative, or for a field
    // beyond the row's columns. The latter ends up with GetColumnFieldBytes below.
    const ColumnDefinition* definition =
        field >= 1 && field <= row.RowColumnCount() ? &row.ColumnDefinitionOf(field) : nullptr;
    // A column of the record number's type is the header word of the
    // record number, as GetColumnFieldBytes reads it.
    const bool numberColumn = definition != nullptr && definition->valueType == TypeInteger2;
    if (field < 0 || numberColumn) {
        if (integerSegment) {
            // The word as the row holds it, zeros past its header.
            const uint8_t* data = row.RowData();
            // Field -1 is word 1, the record number, and field -3 is word 3 in bytes 9 to 12. If
            // byte 0 of the row is 8, word 3 lies past the header and the segment gets the four
            // zero bytes instead.
            const int32_t n = numberColumn ? 1 : -static_cast<int32_t>(field);
            bytes = NoWord;
            count = 4;
            if (data != nullptr && row.RowDataLength() >= 1 && 4 * n <= data[0] &&
                4 * n < row.RowDataLength())
                bytes = data + 4 * n - 3;
        }
    } else if (definition != nullptr && row.m_status.current && !row.InAlternateMode() &&
               row.RowData() != nullptr && !(definition->state & ColumnNeedsPacking)) {
        // The tests above keep out the rows and columns that the packed bytes cannot answer for: a
        // row that is not current, one in alternate mode, and a column still marked as needing
        // packing. Those values come from GetColumnFieldBytes.
        int kind = -1;
        int16_t type = 0;
        const uint8_t* located = nullptr;
        int32_t locatedLength = 0;
        LocateEntryForKey(row, field, kind, type, located, locatedLength);
        // The entry's type must be the segment's own for a plain copy. A located entry of length 0
        // still counts as a value here, so it gives the lead byte 1 and no data, unlike a column
        // for which nothing was located.
        if (located != nullptr && type == segment.fieldType) {
            bytes = located;
            count = locatedLength;
        } else if (int32_t value = 0; integerSegment && !row.HasCalculatedColumns() &&
                                      ReadNarrowedPackedInteger(kind, type, located, value)) {
            // An integer stored narrowed (the 1, a byte or 16 bits) as
            // the 32 bits its value packs to.
            WriteBigEndian32(value, word);
            bytes = word;
            count = 4;
        }
    }
    // With length 5 and a lead byte, a 4-byte integer fills the segment exactly. A 10-byte value
    // is cut to its first 4 bytes, and a 2-byte value leaves written at 3, from where
    // FinishSegment completes the segment.
    int32_t written = 0;
    if (bytes != nullptr) {
        if (lead != 0)
            out[written++] = 1;
        const int32_t take = std::max<int32_t>(0, std::min(count, length - written));
        std::memcpy(out + written, bytes, static_cast<size_t>(take));
        written += take;
    } else {
        // The segment is zeroed first, so bytes that GetColumnFieldBytes does not write have a
        // fixed value. The key's buffer may still hold the previous record's key. The count is
        // limited to the segment's length before FinishSegment relies on it.
        std::memset(out, 0, static_cast<size_t>(length));
        written = std::min(row.GetColumnFieldBytes(field, segment.fieldType, lead != 0, length, out), length);
    }
    key.FinishSegment(segment, out, written);
}

// BuildReadKey, for the builds of a row's keys after each read.
[[gnu::always_inline]] inline void BuildReadKeyFrom(const KeyDescriptor& descriptor, ListObject& row,
                                                    std::vector<uint8_t>& key) {
    // Such a key is built a segment at a time by BuildReadSegment, which
    // writes every byte of it.
    if (!descriptor.ReadsRowOnly()) {
        // The general build gets a zeroed key of the full length, so nothing of the key of the
        // previous record can remain in it.
        key.assign(static_cast<size_t>(descriptor.KeyLength()), 0);
        RowKeySource source(row);
        descriptor.BuildKey(&source, key.data(), false, false);
        return;
    }
    // The key a read replaces has the length already; every byte is written.
    key.resize(static_cast<size_t>(descriptor.KeyLength()));
    // The pointer is taken after the resize, which may move the bytes. Each segment then goes to
    // its own offset in the key.
    uint8_t* out = key.data();
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        BuildReadSegment(descriptor, segment, row, out + segment.offset);
    }
}

} // namespace

namespace {

// Three cases: a present row whose cursor has the key length of its descriptor gets the direct
// build, a present row with differing lengths gets the general build sized by the cursor, and a
// row that is not present gets a key of zeros. In all of them the key is up to date afterwards, so
// the pending mark goes.
void RebuildIndexKey(ListObject& row, IndexNode& node) {
    if (row.IsPresent() && node.cursor->KeyLength() == node.cursor->Key().KeyLength())
        BuildReadKeyFrom(node.cursor->Key(), row, node.key);
    else if (row.IsPresent())
        BuildRowKey(node.cursor, row, node.key, false);
    else
        node.key.assign(static_cast<size_t>(node.cursor->KeyLength()), 0);
    node.pending = false;
}

} // namespace

void RebuildIndexKeys(ListObject& row) {
    for (IndexNode* node = row.Record().indexNodes; node != nullptr; node = node->next) {
        if (node->cursor == nullptr)
            continue;
        // During a walk the nodes of the other indexes are just marked, and WalkReadKeys builds
        // their keys later from the record the row holds by then. A row that is not present gets
        // its zero key at once, even for a deferred node.
        if (node->deferred && row.IsPresent())
            node->pending = true;
        else
            RebuildIndexKey(row, *node);
        node->changed = false;
    }
}

// While this object lives, reading a record rebuilds the key of the walked index alone. The keys
// of the other indexes wait, marked pending, until Finish, the destructor or another walk builds
// them. A null row makes the object do nothing.
WalkReadKeys::WalkReadKeys(ListObject* row, const IndexCursor* walked) : m_row(row) {
    if (m_row == nullptr)
        return;
    // A walk within a walk along the same index (a step of a collection)
    // leaves the keys to the outer one.
    bool outer = false;
    // Starts true so that a walk whose cursor has no node on the row is not taken for a repeat of
    // the outer walk.
    bool ownDeferred = true;
    for (IndexNode* node = m_row->Record().indexNodes; node != nullptr; node = node->next) {
        outer = outer || node->deferred;
        if (node->cursor == walked)
            ownDeferred = node->deferred;
    }
    // Take nodes for indexes A, B and C and an outer walk along A, which has B and C deferred. An
    // inner walk along A finds A not deferred and steps aside by dropping the row. An inner walk
    // along B finds B deferred and takes over.
    if (outer && !ownDeferred) {
        m_row = nullptr;
        return;
    }
    // Keys another walk left are built before this one steps from them.
    for (IndexNode* node = m_row->Record().indexNodes; node != nullptr; node = node->next) {
        if (node->pending && node->cursor != nullptr)
            RebuildIndexKey(*m_row, *node);
        // Set anew for each node, so in the case of an inner walk along B the key of A becomes a
        // deferred one and that of B is built at each read.
        node->deferred = node->cursor != walked;
    }
}

// Builds what is still pending before it lifts the deferral, so the row leaves the walk with keys
// that match its record. The row must outlive this object. After an inner walk that took over, no
// node is deferred any more, and the outer walk's further reads build all keys at once.
WalkReadKeys::~WalkReadKeys() {
    if (m_row == nullptr)
        return;
    for (IndexNode* node = m_row->Record().indexNodes; node != nullptr; node = node->next) {
        if (node->pending && node->cursor != nullptr)
            RebuildIndexKey(*m_row, *node);
        node->deferred = false;
    }
}

// Brings the keys up to date in the middle of a walk. The deferral stays on, so the next read
// leaves them pending again.
void WalkReadKeys::Finish() {
    if (m_row == nullptr)
        return;
    for (IndexNode* node = m_row->Record().indexNodes; node != nullptr; node = node->next)
        if (node->pending && node->cursor != nullptr)
            RebuildIndexKey(*m_row, *node);
}

void BuildReadKey(const KeyDescriptor& descriptor, ListObject& row, std::vector<uint8_t>& key) {
    BuildReadKeyFrom(descriptor, row, key);
}

// Key must have room for the descriptor's whole key length: all of it is zeroed, although a single
// segment is then filled. What follows the first segment stays zero.
void BuildReadFirstSegment(const KeyDescriptor& descriptor, ListObject& row, uint8_t* key) {
    std::memset(key, 0, static_cast<size_t>(std::max<int32_t>(0, descriptor.KeyLength())));
    if (descriptor.SegmentCount() == 0)
        return;
    const KeySegment& segment = descriptor.Segment(0);
    // The direct build writes the full length at the segment's offset without checks of its own,
    // so a segment that would not fit in the key goes to the general build, as does one that is
    // calculated, has another source or starts within the value.
    if (!ReadsRowFromStart(segment) || segment.offset < 0 ||
        segment.offset + segment.length > descriptor.KeyLength()) {
        RowKeySource source(row);
        descriptor.BuildKey(&source, key, true, false);
        return;
    }
    BuildReadSegment(descriptor, segment, row, key + segment.offset);
}

// There is no test of the descriptor here, unlike in BuildReadKeyFrom. The caller must pass one
// whose segments read the row's own fields from their start, and a key with room for all of them.
void BuildRowFieldsKey(const KeyDescriptor& descriptor, ListObject& row, uint8_t* key) {
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        BuildReadSegment(descriptor, segment, row, key + segment.offset);
    }
}

// The key is sized by the cursor's key length, not the descriptor's. RebuildIndexKey relies on
// this when the two differ.
void BuildRowKey(IndexCursor* cursor, ListObject& row, std::vector<uint8_t>& key, bool allButLast) {
    key.assign(static_cast<size_t>(cursor->KeyLength()), 0);
    RowKeySource source(row);
    cursor->Key().BuildKey(&source, key.data(), false, allButLast);
}

// ---------------------------------------------------------------------------
// The record buffer's operations

void RecordBuffer::InitRowForDataContext(DataFileSlot* slot, FileSession* session, int16_t& error,
                                         RecordDefinition* classDefinition) {
    error = 0;
    // A buffer in use is unbound first. That takes it out of its old slot's chain and frees its
    // index nodes before the row's parts are released and made anew.
    if (Of(m_row).slot != nullptr)
        BindBuffer(m_row, nullptr, nullptr);
    m_row.ReleaseRowParts();
    m_row.InitRow(error);
    if (error != 0)
        return;
    // Without a usable slot there is no definition to give the row, so the initialised row is
    // taken apart again and the caller gets ErrorFailed.
    if (slot == nullptr || slot->IsWithdrawn()) {
        m_row.DestroyRow();
        m_row.m_magic = 0;
        error = ErrorFailed;
        return;
    }
    Of(m_row).session = session;
    DataFile* file = slot->File();
    // The slot's stored definition, through the file's directory buffer.
    RecordDefinition* stored = slot->ReadStoredDefinition(session);
    // A definition that cannot be read is reported through the session, while error stays 0. From
    // here on the definition read belongs to this function, and each way out must delete it or
    // pass it on.
    if (stored == nullptr) {
        if (session != nullptr)
            session->SetError(SlotRecordDamaged, true);
        return;
    }
    Of(m_row).orderingTable = file->OrderingTable();
    // The merged definition starts as a copy of the stored one and takes over the class's field
    // list, but the stored fields decide how values are packed. With 5 stored fields and 3 in the
    // class, fields 1 to 3 come from the class and fields 4 and 5 are copied from the stored
    // definition.
    if (classDefinition != nullptr) {
        RecordDefinition* merged = RecordDefinition::RecordDefinitionCopy(*stored, error);
        if (merged == nullptr) {
            delete stored;
            return;
        }
        error = merged->CopyFieldList(*classDefinition);
        for (int16_t n = 1; error == 0 && n <= stored->FieldCount(); ++n) {
            FieldType storedType;
            stored->FieldType(n, storedType);
            if (n > classDefinition->FieldCount()) {
                merged->CopyFieldFrom(n, stored, n);
                continue;
            }
            FieldType classType;
            classDefinition->FieldType(n, classType);
            // The types are compared by the field type they pack to. Two value types with the same
            // packed form count as equal, and the class's choice stands; otherwise the stored type
            // replaces it, so that the slot's records can still be read.
            if (ValueTypeToFieldType(classType.valueType, classType.subtype) !=
                ValueTypeToFieldType(storedType.valueType, storedType.subtype))
                merged->SetFieldType(n, storedType);
        }
        // The stored definition has served its purpose whether the merge worked or not, so it is
        // deleted before the error is looked at.
        delete stored;
        if (error != 0) {
            delete merged;
            return;
        }
        stored = merged;
    }
    error = m_row.SetDefinition(stored, true, false);
    if (error != 0)
        return;
    // The row is tied to the slot after its definition has been accepted. A failure above
    // therefore leaves a row with no slot, which is in no slot's chain.
    Of(m_row).slot = slot;
    Of(m_row).bufferKind = 0;
    slot->LinkBuffer(&m_row);
    m_row.SetRowPresent(false);
    SetNamesRecord(false);
}

int16_t DataFileSlot::LockBuffer(FileSession* session, ListObject& row, bool wait, bool refresh,
                                 bool lockMode) {
    // A lock is taken on an address, so a row that knows its record by number or key has to be
    // loaded first.
    if (!AddressKnown(row) && EnsureRecordLoaded(session, row, true) != 0)
        return DataDamaged;
    const RecordAddress& address = row.Record().address;
    // Another buffer of this slot that holds the record is refused straight away, even when the
    // caller is willing to wait. The test comes before the multi-user one, so it also holds for a
    // file with a single user.
    for (ListObject* other = m_firstBuffer; other != nullptr; other = other->Record().nextInSlot)
        if (other != &row && other->IsLocked() && SameAddress(other->Record().lockedAddress, address))
            return RecordHeldByAnotherBuffer;
    if (!m_file->IsMultiUser()) {
        RecordBuffer(row).MarkLockedAt(address);
        return 0;
    }
    // The buffer already has this lock. Returning here also leaves its current and changed marks
    // alone, so asking again does not cost the row its edits.
    if (row.IsLocked() && SameAddress(row.Record().lockedAddress, address))
        return 0;
    if (wait)
        SetCursorShape(CursorCode::Save);
    // A buffer holds one lock at a time, so the old one goes before the new one is sought. If the
    // new one is then refused, the buffer holds none. Releasing clears the locked address but not
    // the record's address, which the loop below still refers to.
    RecordBuffer(row).ReleaseRecordLock(session, false);
    bool waited = false;
    // Without wait the first refusal ends the attempt. With wait it goes on until the lock is
    // granted, the session has a pending error or PauseForRetry returns false. The saved cursor
    // shape must be restored on each of these ways out.
    while (!LockRecord(session, address, lockMode)) {
        if (!wait || session->PendingError() != 0) {
            if (wait)
                SetCursorShape(CursorCode::Restore);
            return ErrorLocked;
        }
        if (!waited)
            SetCursorShape(CursorCode::Busy);
        waited = true;
        if (!PauseForRetry()) {
            SetCursorShape(CursorCode::Restore);
            return ErrorLocked;
        }
    }
    RecordBuffer(row).MarkLockedAt(address);
    // The change counter is looked at before the row's stamp is compared below, because the check
    // can reveal a newer state of the file. With a stamp of 7 and a cache generation of 8 the row
    // loses its current mark.
    if (refresh)
        m_file->CheckChangeCounter();
    // A record read under an older state of the file, or edited since, is
    // read again before its next value is used.
    bool keep = row.IsCurrent() && row.FileStamp() == m_file->CacheGeneration() && !row.IsChanged();
    row.m_status.current = keep ? 1 : 0;
    row.m_status.changed = 0;
    if (wait)
        SetCursorShape(CursorCode::Restore);
    return 0;
}

bool RecordBuffer::LockRecordForUpdate(FileSession* session, bool interactive, bool refresh, bool lockMode) {
    // A row without a slot has nothing to lock, which counts as success. A lock mark left from
    // before is still cleared.
    if (Of(m_row).slot == nullptr) {
        ReleaseRecordLock(session, false);
        return true;
    }
    if (!AddressKnown(m_row))
        Of(m_row).slot->EnsureRecordLoaded(session, m_row, true);
    // There is still no address after the attempt to load, so the row stands for no stored record.
    // That is success too, and the lock on an earlier record is given up.
    if (Of(m_row).address.segment == 0) {
        ReleaseRecordLock(session, false);
        return true;
    }
    int16_t code = Of(m_row).slot->LockBuffer(session, m_row, interactive, refresh, lockMode);
    if (code != 0) {
        if (session != nullptr)
            session->SetError(code, true);
        return false;
    }
    // The position of a long-value read may date from before the lock, when the value could still
    // be changed elsewhere, so the next read begins at the start.
    m_row.m_longValueCursor.column = 0;
    m_row.m_longValueCursor.bytesRead = 0;
    // The lock may have been taken and the answer still be false, if the session has an error
    // pending. A false answer thus does not prove that the buffer holds no lock.
    return session == nullptr || session->PendingError() == 0;
}

// More than a question: when the answer is true and the row has a stored record, the buffer holds
// that record's lock afterwards and the caller has to release it.
bool RecordBuffer::CheckRecordNotHeldElsewhere(FileSession* session, bool wait) {
    return LockRecordForUpdate(session, wait, true, false);
}

// Unlocks at the locked address rather than the record's present one, since the buffer may have
// moved to another record since. For a file with a single user there is just the mark to clear.
// Calling it with no lock held does no harm.
void RecordBuffer::ReleaseRecordLock(FileSession* session, bool mode) {
    if (Of(m_row).slot != nullptr && Of(m_row).locked) {
        if (Of(m_row).slot->File()->IsMultiUser())
            Of(m_row).slot->UnlockRecord(session, Of(m_row).lockedAddress, mode);
    }
    Of(m_row).locked = 0;
    Of(m_row).lockedAddress = {};
    m_row.m_longValueCursor.column = 0;
    m_row.m_longValueCursor.bytesRead = 0;
}

// ---------------------------------------------------------------------------
// Finding the index for a column, a header word or a sort

IndexNode* RecordBuffer::FindIndexNode(const IndexCursor* cursor) const {
    return FindKey(m_row, cursor);
}

// Numbers 1 to 13 name header words, so index number 3 is looked up as field -3. Higher numbers
// are compared with the number of each node's cursor.
IndexNode* RecordBuffer::FindIndexByNumber(int32_t indexNumber) {
    if (indexNumber >= 1 && indexNumber <= LastHeaderIndexNumber)
        return FindIndexForColumn(static_cast<int16_t>(-indexNumber), false, false, false, false);
    return FindKeyByIndexNumber(m_row, indexNumber);
}

// Here n counts the connections, one less than the header word, because word 1 is the record
// number. Connection 1 is therefore looked up as field -2.
IndexNode* RecordBuffer::FindIndexForHeaderWord(int16_t n) {
    if (Of(m_row).slot == nullptr)
        return nullptr;
    return FindIndexForColumn(static_cast<int16_t>(-(n + 1)), false, false, false, false);
}

IndexNode* RecordBuffer::FindIndexForColumn(int16_t column, bool wholeValue, bool singleSegment,
                                            bool ascending, bool descending) {
    // A column of value type 24 has no index under its own number; it is looked up as the record
    // number in the header.
    if (column > 0 && column <= m_row.RowColumnCount() && m_row.ColumnDefinitionOf(column).valueType == 24)
        column = KeyFieldRecordNumber;
    RowKeySource source(m_row);
    IndexNode* firstPassed = nullptr;
    // For a header word the first index that begins with it will do. For a column the best answer
    // is an index of that column alone, ascending; failing that, the first index that met the
    // conditions. With indexes on (2, 5) and then (2), a plain search for column 2 passes over the
    // first one and returns the second.
    for (IndexNode* node = Of(m_row).indexNodes; node != nullptr; node = node->next) {
        if (node->cursor == nullptr)
            continue;
        const KeyDescriptor& key = node->cursor->Key();
        if (key.SegmentCount() == 0 || key.Segment(0).fieldNumber != column)
            continue;
        if (column < 0)
            return node;
        if (singleSegment && key.SegmentCount() != 1)
            continue;
        if (!key.SegmentMatches(0, &source, wholeValue, ascending, descending))
            continue;
        if (key.SegmentCount() == 1 && key.SegmentMatches(0, &source, wholeValue, true, false))
            return node;
        if (firstPassed == nullptr)
            firstPassed = node;
    }
    return firstPassed;
}

// An index serves a sort when its leading segments are the sort's, in the same order and
// directions. A sort by 2 and 5 is served by an index on 2, 5 and 7, but not by one on 2 alone or
// on 5 and 2.
IndexNode* RecordBuffer::FindIndexForSort(const KeyDescriptor& sort, bool& descending) {
    descending = false;
    if (sort.SegmentCount() == 0)
        return nullptr;
    const KeySegment& first = sort.Segment(0);
    RowKeySource source(m_row);
    for (IndexNode* node = Of(m_row).indexNodes; node != nullptr; node = node->next) {
        if (node->cursor == nullptr)
            continue;
        const KeyDescriptor& key = node->cursor->Key();
        if (key.SegmentCount() < sort.SegmentCount() || key.Segment(0).fieldNumber != first.fieldNumber)
            continue;
        if (!key.SegmentMatches(0, &source, true, !first.descending, first.descending))
            continue;
        bool all = true;
        for (int n = 1; all && n < sort.SegmentCount(); ++n) {
            const KeySegment& wanted = sort.Segment(n);
            const KeySegment& held = key.Segment(n);
            // The index must compare at least as many bytes as the sort asks for. If the sort
            // wants 20 and the index holds 10, values that first differ at byte 15 would come out
            // in no certain order. A wanted length of 0 sets no minimum.
            all = held.fieldNumber == wanted.fieldNumber && held.descending == wanted.descending &&
                  held.start == 0 && (wanted.length == 0 || held.length >= wanted.length);
        }
        if (all) {
            descending = first.descending;
            return node;
        }
    }
    return nullptr;
}

int16_t RecordBuffer::FindConnectionTo(ListObject& other) {
    // Connections lead to slots of the same data file; they are resolved
    // by name first when they are not yet.
    if (Of(m_row).slot == nullptr || other.Record().slot == nullptr ||
        other.Record().slot->File() != Of(m_row).slot->File())
        return 0;
    if (!Of(m_row).slot->ConnectionsResolved() &&
        (Of(m_row).session == nullptr || !Of(m_row).slot->ResolveConnections(Of(m_row).session)))
        return 0;
    // Connections are numbered from 1 while the array starts at 0. If several lead to the same
    // slot, the lowest number is returned. The second limit keeps the loop inside the array.
    for (int k = 1; k <= Of(m_row).slot->ConnectionCount() && k <= SlotConnectionCount; ++k)
        if (Of(m_row).slot->m_connections[k - 1] == other.Record().slot->SlotNumber())
            return static_cast<int16_t>(k);
    return 0;
}

void RecordBuffer::RefreshIndexKey(IndexNode* node) {
    if (node == nullptr || node->cursor == nullptr)
        return;
    // Builds the key at once, whether or not a walk has deferred the node. A row that is not
    // current is read first, so that the key comes from the stored record and not from leftover
    // values.
    if (Of(m_row).slot != nullptr && !m_row.m_status.current)
        Of(m_row).slot->EnsureRecordLoaded(Of(m_row).session, m_row, false);
    BuildRowKey(node->cursor, m_row, node->key, false);
}

// ---------------------------------------------------------------------------
// Long values

int32_t RecordBuffer::AccessLongValue(int16_t operation, int16_t column, int32_t offset, int32_t length,
                                      int32_t writeFlags, MemoryBlock* block, int16_t& error) {
    // A value has one of two homes: inside the packed row, or in a long-value record whose address
    // the row holds. The first half deals with the former and moves the value out when it is
    // written; the second half works on the long-value record. The result is a byte count, and 0
    // with no error also answers arguments out of range and operations that are not handled here.
    error = 0;
    if (column < 1 || column > m_row.RowColumnCount() || offset < 0 || length < 0)
        return 0;
    if (operation != LongValueRead && operation != LongValueRewrite && operation != LongValueMeasure)
        return 0;
    // Reading and writing parts is limited to binary columns, but the length of a column of
    // another type may be asked for.
    if (operation != LongValueMeasure && m_row.ColumnDefinitionOf(column).valueType != TypeBinary)
        return 0;
    ColumnDefinition& definition = m_row.ColumnDefinitionOf(column);
    // The bytes a write puts in: the block given, else the column's cell.
    auto writeData = [&](MemoryBlock& into) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        if (block != nullptr) {
            bytes = block->Data();
            count = block->Length();
        } else {
            m_row.RawCell(column).GetBytes(bytes, count);
        }
        // The block grows if needed, and a failure to grow is the one way to return false. With no
        // bytes to write the block just becomes empty, which is a valid write.
        if (count > 0 && (into.Capacity() < count && !into.Resize(count)))
            return false;
        if (count > 0)
            std::memcpy(into.Data(), bytes, static_cast<size_t>(count));
        into.SetLength(count);
        return true;
    };
    auto clearCursor = [&] {
        m_row.m_longValueCursor.column = 0;
        m_row.m_longValueCursor.bytesRead = 0;
    };
    uint8_t address[4] = {0, 0, 0, 0};
    int16_t fieldType = 0;
    if (!m_row.ColumnLongValueAddress(column, address, fieldType)) {
        // The value lies inside the row, or the column has none stored.
        int16_t entryType = 0;
        const uint8_t* stored = nullptr;
        int32_t storedLength = 0;
        m_row.LocateColumnData(column, entryType, stored, storedLength);
        // A copy, because the pointers obtained below lead into rows and cells that change later:
        // the write further down replaces the column's entry while these bytes are still needed.
        std::vector<uint8_t> present;
        auto take = [&present](const uint8_t* bytes, int32_t count) {
            if (bytes != nullptr && count > 0)
                present.assign(bytes, bytes + count);
        };
        // The busy mark stands just while the bytes are fetched. It has to be cleared on the
        // failing return as well as on the normal path.
        definition.state |= ColumnBusy;
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool edited = m_row.IsColumnChanged(column);
        // With a block to fill, a read gives the edited value, as the cell itself is not touched.
        // Without one the cell is about to be overwritten, so an edited column goes on to the
        // stored record's value below.
        if (operation == LongValueRead && block != nullptr && edited) {
            m_row.GetColumnDataBytes(column, bytes, count);
            take(bytes, count);
        } else if (entryType != 0) {
            // In both cases the cell may differ from what is stored: it was edited, or it was
            // filled with part of the value. If the record's address is known, its bytes are read
            // afresh. An entry type of 0 means nothing is stored, and the value counts as empty.
            if ((edited || m_row.IsColumnHeldOutside(column)) && Of(m_row).slot != nullptr &&
                AddressKnown(m_row)) {
                // The value of the stored record, read through a copy of the
                // row so that this row's edits stay.
                if (!ReadStoredColumnBytes(column, present, error)) {
                    definition.state &= static_cast<uint8_t>(~ColumnBusy);
                    return 0;
                }
            } else {
                m_row.GetColumnDataBytes(column, bytes, count);
                take(bytes, count);
            }
        }
        definition.state &= static_cast<uint8_t>(~ColumnBusy);
        count = static_cast<int32_t>(present.size());
        if (operation == LongValueMeasure)
            return count;
        if (operation == LongValueRead) {
            // An offset at or past the end yields 0 bytes. The column's cell is emptied then, but
            // a block given by the caller keeps its old contents, so the caller has to go by the
            // returned count.
            if (offset >= count) {
                if (block == nullptr)
                    m_row.RawCell(column).SetEmptyOfType(definition.valueType, definition.subtype);
                return 0;
            }
            // Length 0 means up to the end. For a value of 100 bytes and offset 30, length 0 gives
            // 70 bytes, length 20 gives 20, and length 90 is cut to 70.
            int32_t part = length == 0 ? count - offset : std::min(length, count - offset);
            if (block != nullptr) {
                if (block->Capacity() < part && !block->Resize(part + 100)) {
                    error = ErrorOutOfMemory;
                    return 0;
                }
                std::memcpy(block->Data(), present.data() + offset, static_cast<size_t>(part));
                block->SetLength(part);
            } else {
                m_row.RawCell(column).SetData(definition.valueType, present.data() + offset, part,
                                              definition.subtype);
                // The cell may now hold a mere part of the value. The held-outside mark sends the
                // next access to the stored record instead of taking the cell for the whole value.
                definition.reload = 0;
                definition.state |= ColumnHeldOutside;
            }
            return part;
        }
        // A write: the value moves to a new long-value record.
        if (Of(m_row).slot == nullptr || Of(m_row).session == nullptr)
            return 0;
        MemoryBlock data;
        int32_t leadingZeros = 0;
        // An empty value can be written in one step, with the offset as a run of leading zeros: 5
        // bytes at offset 10 make a record of 15. A value that exists is first moved out
        // unchanged, and the new bytes are laid over it by the second half of this method.
        if (present.empty()) {
            if (!writeData(data)) {
                error = ErrorOutOfMemory;
                return 0;
            }
            leadingZeros = offset;
        } else {
            if (!data.Resize(static_cast<int32_t>(present.size()))) {
                error = ErrorOutOfMemory;
                return 0;
            }
            std::memcpy(data.Data(), present.data(), present.size());
            data.SetLength(static_cast<int32_t>(present.size()));
        }
        BlockAddress at;
        error = Of(m_row).slot->LongValuePart(LongValueWriteNew, Of(m_row).session, m_row, at, data,
                                              leadingZeros, data.Length(), false, writeFlags);
        if (error != 0) {
            clearCursor();
            return 0;
        }
        // An entry that exists keeps its field type when its value moves out. Otherwise the type
        // follows from the column's definition.
        int16_t type =
            entryType != 0 ? entryType : ValueTypeToFieldType(definition.valueType, definition.subtype);
        // The packed address is needed twice: the row's entry takes it here, and when the value
        // was not empty the code below unpacks it again to find the record to write over.
        PackBlockAddress(Of(m_row).slot->File()->LayoutFlag(), at.segment, at.offset, at.block, address);
        if (!m_row.WriteLongValueAddress(column, type, address)) {
            error = ErrorOutOfMemory;
            return 0;
        }
        // The record refers to the new long value now: it must be written.
        m_row.m_status.changed = 1;
        clearCursor();
        m_row.m_longValueCursor.column = column;
        // The new bytes went in with the new record, so the write is complete. The count returned
        // leaves out the leading zeros.
        if (present.empty()) {
            definition.reload = 1;
            return data.Length();
        }
        // The value was not empty: the new bytes go over it at the offset.
    }
    bool zero = address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
    // An address of zero means that the column has no long-value record, so the value is empty
    // whatever the operation.
    if (Of(m_row).slot == nullptr || zero) {
        m_row.RawCell(column).SetEmptyOfType(definition.valueType, definition.subtype);
        return 0;
    }
    BlockAddress at;
    UnpackBlockAddress(Of(m_row).slot->File()->LayoutFlag(), address, at);
    if (operation == LongValueMeasure) {
        int32_t total = 0;
        error = Of(m_row).slot->LongValueLength(Of(m_row).session, at, total);
        return error == 0 ? total : 0;
    }
    // A step onward in the same column can start from the piece where the last one ended instead
    // of at the head of the chain. After 1000 bytes, offset 1000 or more continues from there;
    // offset 500 lies behind the position and starts from the beginning.
    bool continuing = m_row.m_longValueCursor.column == column && m_row.m_longValueCursor.bytesRead > 0 &&
                      offset >= m_row.m_longValueCursor.bytesRead;
    if (operation == LongValueRewrite) {
        MemoryBlock data;
        if (!writeData(data)) {
            error = ErrorOutOfMemory;
            return 0;
        }
        error = Of(m_row).slot->LongValuePart(LongValueRewrite, Of(m_row).session, m_row, at, data, offset,
                                              data.Length(), continuing, writeFlags);
        definition.state |= ColumnHeldOutside;
        if (error != 0) {
            clearCursor();
            return 0;
        }
        // The lead byte takes the field type of the bytes written.
        int16_t type = ValueTypeToFieldType(m_row.RawCell(column).Type(), m_row.RawCell(column).Subtype());
        m_row.SetLongValueEntryType(column, type);
        m_row.m_longValueCursor.column = column;
        return data.Length();
    }
    MemoryBlock local;
    // Without a block from the caller the bytes are gathered in a local one and put in the
    // column's cell at the end.
    MemoryBlock& into = block != nullptr ? *block : local;
    into.SetLength(0);
    error = Of(m_row).slot->LongValuePart(LongValueRead, Of(m_row).session, m_row, at, into, offset, length,
                                          continuing, writeFlags);
    definition.state |= ColumnHeldOutside;
    // A read that ends with the value counts as a success as well.
    if (error == 1)
        error = 0;
    if (error != 0) {
        // The kept position is dropped after a failure, so the next access walks the chain from
        // its start.
        clearCursor();
        if (block == nullptr)
            m_row.RawCell(column).SetEmptyOfType(definition.valueType, definition.subtype);
        return 0;
    }
    // LongValuePart has already stored the position in the row's cursor. Naming the column here is
    // what lets the next access to it continue from there.
    m_row.m_longValueCursor.column = column;
    if (block == nullptr) {
        m_row.RawCell(column).SetData(definition.valueType, into.Data(), into.Length(), definition.subtype);
        definition.reload = 0;
    }
    return into.Length();
}

bool RecordBuffer::ReadStoredColumnBytes(int16_t column, std::vector<uint8_t>& out, int16_t& error) {
    out.clear();
    error = 0;
    // The record is read into a second row over the same definition and slot, so the edits in this
    // one stay. The caller must have made sure that the slot is set and the address known.
    ListObject copy;
    copy.InitRowWithDefinition(m_row.Definition(), false, false, error);
    if (error != 0)
        return false;
    BindBuffer(copy, Of(m_row).slot, Of(m_row).session);
    error = Of(m_row).slot->ReadRecord(Of(m_row).session, copy, Of(m_row).address);
    if (error == 0) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        copy.GetColumnDataBytes(column, bytes, count);
        if (bytes != nullptr && count > 0)
            out.assign(bytes, bytes + count);
    }
    // The copy is in the slot's chain of buffers since it was bound. It has to leave the chain
    // before it is destroyed, or the slot would keep a pointer to a row that is gone.
    BindBuffer(copy, nullptr, nullptr);
    copy.DestroyRow();
    return error == 0;
}

int32_t RecordBuffer::ReadLongValuePart(int16_t column, int32_t offset, int32_t length, int16_t& error) {
    if (Of(m_row).session == nullptr || !Of(m_row).session->IsActive()) {
        error = ErrorNoActiveSession;
        return 0;
    }
    // With no block given, the bytes read end up in the column's cell.
    return AccessLongValue(LongValueRead, column, offset, length, 0, nullptr, error);
}

int32_t RecordBuffer::WriteLongValuePart(int16_t column, int32_t offset, int32_t writeFlags, int16_t& error) {
    error = 0;
    if (Of(m_row).session == nullptr || !Of(m_row).session->IsActive()) {
        error = ErrorNoActiveSession;
        return 0;
    }
    FileSession* session = Of(m_row).session;
    bool begun = false;
    // An update already running is used and left open for whoever began it. Otherwise this call
    // begins one of its own and ends it below, also when the write failed.
    if (!session->IsUpdating()) {
        error = session->BeginUpdate(true);
        if (error != 0)
            return 0;
        begun = true;
    }
    int32_t written = AccessLongValue(LongValueRewrite, column, offset, 0, writeFlags, nullptr, error);
    if (begun) {
        int16_t ended = session->EndUpdate(true, false, true);
        // The error of the write comes first; the result of ending the update counts when the
        // write itself went well. Either one makes the method return 0.
        if (error == 0)
            error = ended;
    }
    return error == 0 ? written : 0;
}

int32_t RecordBuffer::LoadColumnRange(int16_t column, int32_t offset, int32_t length, int16_t& error) {
    error = 0;
    if (offset < 0 || length < 0)
        return 0;
    return ReadLongValuePart(column, offset, length, error);
}

// The length is not a byte count here: the bytes written are those in the column's cell. Length 0
// leaves what lies beyond them in place, and another length cuts it off.
int32_t RecordBuffer::StoreColumnRange(int16_t column, int32_t offset, int32_t length, int16_t& error) {
    error = 0;
    if (offset < 0)
        return 0;
    // Write flag 1 cuts the value where the written bytes end.
    return WriteLongValuePart(column, offset, length != 0 ? 1 : 0, error);
}

// ---------------------------------------------------------------------------
// The slot's part of a long-value read

int16_t DataFileSlot::LongValuePart(int16_t operation, FileSession* session, ListObject& row,
                                    RecordAddress& address, MemoryBlock& block, int32_t offset,
                                    int32_t length, bool continuing, int32_t flags) {
    if (session == nullptr)
        return ErrorNoActiveSession;
    // The cursor in the row is the memory between calls: the packed address of the next piece and
    // the bytes passed so far. The column it belongs to is kept by the caller, who also decides
    // whether the call continues.
    LongValueCursor& cursor = row.m_longValueCursor;
    PiecePosition position;
    if (continuing) {
        uint8_t packed[4];
        WriteBigEndian32(cursor.nextPosition, packed);
        Unpack(packed, position.piece);
        position.offset = cursor.bytesRead;
    }
    // A read of length 0 is turned into the rest of the value. For 5000 bytes in all, offset 4000
    // gives 1000, and offset 6000 gives 0 rather than a negative length.
    if (length == 0 && operation == LongValueRead) {
        int16_t code = LongValueLength(session, address, length);
        if (code != 0)
            return code;
        length = std::max(0, length - offset);
    }
    int16_t code = AccessLongValue(operation, session, position, address, block, offset, length, continuing,
                                   (flags & 1) != 0);
    // Code 1, a read that ended with the value, leaves a usable position just as 0 does. After
    // other codes the cursor stays as it was, and RecordBuffer::AccessLongValue clears it.
    if (code == 0 || code == 1) {
        uint8_t packed[4] = {0, 0, 0, 0};
        // With no further piece the packed address remains zero, which then stands for the end of
        // the chain.
        if (position.piece.segment != 0)
            Pack(position.piece, packed);
        cursor.nextPosition = static_cast<int32_t>(ReadBigEndian32(packed));
        cursor.bytesRead = position.offset;
    }
    return code;
}

// ---------------------------------------------------------------------------
// The service table

namespace {

// Gives null for a null row as well, so the services below can test the slot alone before they use
// the row.
DataFileSlot* SlotOf(const ListObject* row) {
    return row != nullptr ? row->Slot() : nullptr;
}

// The address goes in and out: for a new long value ReadLongValue stores the address of the record
// it wrote in it.
int16_t LongValueService(int16_t operation, FileSession* session, ListObject* row, uint8_t address[4],
                         MemoryBlock* block) {
    DataFileSlot* slot = SlotOf(row);
    if (slot == nullptr || session == nullptr)
        return ErrorNoActiveSession;
    return slot->ReadLongValue(operation, session, *row, address, block);
}

int16_t LongValuePartService(FileSession* session, ListObject* row, const uint8_t address[4],
                             MemoryBlock* block, int32_t offset, int32_t length) {
    DataFileSlot* slot = SlotOf(row);
    if (slot == nullptr || session == nullptr || block == nullptr)
        return ErrorNoActiveSession;
    RecordAddress at;
    UnpackBlockAddress(slot->File()->LayoutFlag(), address, at);
    // The block is emptied first, and the read starts at the head of the chain since it does not
    // continue an earlier one. Code 1, for a read that ended with the value, is passed on to the
    // caller as it is.
    block->SetLength(0);
    return slot->LongValuePart(LongValueRead, session, *row, at, *block, offset, length, false, 0);
}

// The length must point to a variable, as it is written without a test.
int16_t LongValueLengthService(FileSession* session, ListObject* row, const uint8_t address[4],
                               int32_t* length) {
    DataFileSlot* slot = SlotOf(row);
    if (slot == nullptr || session == nullptr)
        return ErrorNoActiveSession;
    RecordAddress at;
    UnpackBlockAddress(slot->File()->LayoutFlag(), address, at);
    return slot->LongValueLength(session, at, *length);
}

} // namespace

void InstallRecordBindingOperations() {
    DataFileOperations& files = RowServices().dataFiles;
    files.copyBinding = [](ListObject* row, const ListObject* source) {
        RecordBuffer(*row).CopyBindingFrom(*source);
    };
    files.releaseBinding = [](ListObject* row) { RecordBuffer(*row).ReleaseBinding(); };
}

void InstallRecordBufferOperations() {
    DataFileOperations& files = RowServices().dataFiles;
    InstallRecordBindingOperations();
    if (InstalledByItsPart(files.linkBuffer, RowStandIns().dataFiles.linkBuffer))
        return;
    // Record buffers are rows over definitions.
    InstallRowOperations();
    files.ensureRecordLoaded = [](FileSession* session, ListObject* row) {
        if (row->Slot() != nullptr)
            row->Slot()->EnsureRecordLoaded(session, *row, false);
    };
    files.longValue = LongValueService;
    files.longValuePart = LongValuePartService;
    files.longValueLength = LongValueLengthService;
    files.addressLayout = [](const DataFileSlot* slot) {
        return slot != nullptr && slot->File()->LayoutFlag();
    };
    files.fileStamp = [](const DataFileSlot* slot) {
        return slot != nullptr ? slot->File()->CacheGeneration() : 0;
    };
    files.linkBuffer = [](DataFileSlot* slot, ListObject* row) { slot->LinkBuffer(row); };
    files.unlinkBuffer = [](DataFileSlot* slot, ListObject* row) { slot->UnlinkBuffer(row); };
    files.syncBufferKeys = [](DataFileSlot* slot, ListObject* row) { return slot->SyncBufferKeys(row); };
    files.rebuildIndexKeys = [](ListObject* row) { RebuildIndexKeys(*row); };
    files.freeIndexNodes = [](ListObject* row) { FreeIndexNodes(*row); };
    files.releaseRecordLock = [](ListObject* row, FileSession* session) {
        // A null session falls back on the one the row is bound to, so that the record is unlocked
        // through the session it is in use with.
        RecordBuffer(*row).ReleaseRecordLock(session != nullptr ? session : row->Session(), false);
    };
    files.setError = [](FileSession* session, int16_t code) {
        if (session != nullptr)
            session->SetError(code, true);
    };
}

// Serves writing, rewriting and deleting as well as reading; the operation picks the chain
// transfer. A session with a pending error is turned away before the file is touched.
int16_t DataFileSlot::ReadLongValue(int16_t operation, FileSession* session, ListObject& row,
                                    uint8_t address[4], MemoryBlock* block) {
    (void)row;
    if (session->PendingError() != 0)
        return DataPendingError;
    RecordAddress at;
    Unpack(address, at);
    // Takes the place of a missing block, for example in a delete, which has no bytes to pass.
    MemoryBlock none;
    MemoryBlock& data = block != nullptr ? *block : none;
    // An operation that the switch does not know falls through with this code.
    int16_t code = DataDamaged;
    switch (operation) {
    case LongValueWriteNew:
        code = TransferChain(ChainWrite, session, data, at, PieceKindLongValue, 0, true);
        // Just a new value gets a new address, and it is handed back when the write succeeded. The
        // other operations leave the caller's address alone.
        if (code == 0)
            Pack(at, address);
        break;
    case LongValueRewrite:
        code = TransferChain(ChainRewrite, session, data, at, PieceKindLongValue, 0, true);
        break;
    case LongValueDelete:
        code = TransferChain(ChainRemove, session, data, at, PieceKindLongValue, 0, true);
        break;
    case LongValueRead:
        data.SetLength(0);
        code = TransferChain(ChainRead, session, data, at, PieceKindLongValue, 0, true);
        break;
    default:
        break;
    }
    // Damage is returned but not set as the session's error, which leaves it to the caller how to
    // report it.
    if (code != 0 && code != DataDamaged)
        session->SetError(code);
    return code;
}

// ---------------------------------------------------------------------------
// Rebuilding a record buffer over a new definition

void RecordBuffer::SwapRowHalves(ListObject& other) {
    if (&other == &m_row)
        return;
    // Both rows leave their slots' chains before anything is exchanged, because the links of a
    // chain lie inside the bindings that are about to change sides. Swapping linked rows would
    // leave neighbours pointing at the wrong row.
    DataFileSlot* mine = Of(m_row).slot;
    DataFileSlot* theirs = Of(other).slot;
    if (mine != nullptr)
        mine->UnlinkBuffer(&m_row);
    if (theirs != nullptr)
        theirs->UnlinkBuffer(&other);
    // Each row keeps its place in its file class's chain; everything else
    // of the row half changes sides.
    ListObject* nextInClass = Of(m_row).nextInClass;
    ListObject* previousInClass = Of(m_row).previousInClass;
    ListObject* otherNextInClass = Of(other).nextInClass;
    ListObject* otherPreviousInClass = Of(other).previousInClass;
    m_row.ExchangeRowHalves(other);
    Of(m_row).nextInClass = nextInClass;
    Of(m_row).previousInClass = previousInClass;
    Of(other).nextInClass = otherNextInClass;
    Of(other).previousInClass = otherPreviousInClass;
    // These links came over from the other row and mean nothing here, so they are cleared before
    // LinkBuffer sets them again.
    Of(m_row).nextInSlot = Of(m_row).previousInSlot = nullptr;
    Of(other).nextInSlot = Of(other).previousInSlot = nullptr;
    // The slot is read after the exchange, so each row joins the chain of the slot it has just
    // received: if this row was on slot 3 and the other on slot 8, this one is now linked to 8.
    if (Of(m_row).slot != nullptr)
        Of(m_row).slot->LinkBuffer(&m_row);
    if (Of(other).slot != nullptr)
        Of(other).slot->LinkBuffer(&other);
}

// Packing comes first, so that edited cells are in the bytes handed out. If the row's bytes lie in
// a block that is not its own, they are set again as a block of its own before the block is asked
// for; running out of memory there is fatal.
MemoryBlock* PackedRowBlock(ListObject& row) {
    row.PackRow(true, false);
    if (!row.DataInOwnBlock()) {
        BlockPosition position;
        int32_t length = 0;
        row.GetRowData(position, length);
        if (!row.SetRowData(position, length, true))
            FatalOutOfMemory();
    }
    MemoryBlock* block = nullptr;
    row.CopyRowData(block, false);
    return block;
}
