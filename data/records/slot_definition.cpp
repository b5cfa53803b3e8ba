// The slot's stored definition, its indexes and the key copies of the
// record buffers bound to it.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

// Moves a slot's definition between its fixed-size stored form and the slot's members, and keeps
// the key copies of bound record buffers in line with the slot's indexes. The stored numbers are
// big-endian, and reading and writing share one set of offsets. The buffers form a chain that
// starts at m_firstBuffer, and each holds a list of key nodes in the order of m_cursors. Linking a
// buffer builds its list and deleting a cursor rebuilds the lists of the whole chain, so code that
// adds cursors has to call SyncAllBufferKeys itself.
DataFileSlot::~DataFileSlot() {
    // Unbinding takes each buffer out of the chain.
    while (m_firstBuffer != nullptr)
        BindBuffer(*m_firstBuffer, nullptr, nullptr);
}

void DataFileSlot::ReadDefinition(const uint8_t* bytes, int32_t length) {
    // Missing input reads as zeros: null bytes or a length of 0 give an all-zero definition, a
    // short one is filled up with zeros, and bytes beyond SlotDefinitionSize are ignored.
    uint8_t definition[SlotDefinitionSize] = {};
    if (bytes != nullptr && length > 0)
        std::memcpy(definition, bytes, static_cast<size_t>(std::min(length, SlotDefinitionSize)));
    m_recordCount = ReadBigEndian32(definition + SlotDefinitionRecords);
    m_highestRecordNumber = ReadBigEndian32(definition + SlotDefinitionHighest);
    m_blockCount = ReadBigEndian32(definition + SlotDefinitionBlocks);
    m_dataBytes = ReadBigEndian32(definition + SlotDefinitionDataBytes);
    m_sharedBytes = ReadBigEndian32(definition + SlotDefinitionSharedBytes);
    m_largestRecord = ReadBigEndian32(definition + SlotDefinitionLargest);
    m_shared = definition[SlotDefinitionShared] != 0;
    m_sharedVariant = definition[SlotDefinitionSharedVariant];
    // Two stored bytes become bits of one mask here; WriteDefinitionInto splits them again.
    m_damaged = static_cast<uint8_t>((definition[SlotDefinitionDamagedA] != 0 ? SlotDamagedA : 0) |
                                     (definition[SlotDefinitionDamagedB] != 0 ? SlotDamagedB : 0));
    m_lockListMode = definition[SlotDefinitionLockList] != 0;
    Unpack(definition + SlotDefinitionLockBlock, m_lockBlock);
    m_indexStamp = ReadBigEndian32(definition + SlotDefinitionStamp);
    for (int i = 0; i < FreeSpaceClassCount; ++i)
        Unpack(definition + SlotDefinitionChains + 4 * i, m_freeChains[i]);
    for (int i = 0; i < SlotConnectionCount; ++i)
        m_connections[i] = ReadBigEndian32(definition + SlotDefinitionConnections + 4 * i);
    // The block count just read is the new base, so a change counted against the old one must not
    // be added to it.
    m_pendingBlockChange = 0;
}

// The target must already hold the slot's stored definition: the block count is read from it, and
// the shared flag, its variant and the connections are not written, so they keep their stored
// bytes. StoreNewDefinition writes the connections separately.
void DataFileSlot::WriteDefinitionInto(uint8_t* stored, bool withStamp) {
    WriteBigEndian32(m_recordCount, stored + SlotDefinitionRecords);
    WriteBigEndian32(m_highestRecordNumber, stored + SlotDefinitionHighest);
    // Another program may have changed the block count since this one read
    // it: only this program's change is added to what is stored.
    int32_t blocks = ReadBigEndian32(stored + SlotDefinitionBlocks);
    if (blocks >= 0) {
        // With 40 stored and a pending change of 3 this gives 43; with -50 it stops at 0. The
        // 64-bit sum keeps the addition from overflowing before it is clamped.
        int64_t sum = static_cast<int64_t>(blocks) + m_pendingBlockChange;
        blocks = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
        // Cleared once added, or the next write would count the same change twice. A negative
        // stored count skips this and keeps the change pending.
        m_pendingBlockChange = 0;
    }
    WriteBigEndian32(blocks, stored + SlotDefinitionBlocks);
    m_blockCount = blocks;
    WriteBigEndian32(static_cast<int32_t>(m_dataBytes), stored + SlotDefinitionDataBytes);
    WriteBigEndian32(m_sharedBytes, stored + SlotDefinitionSharedBytes);
    WriteBigEndian32(m_largestRecord, stored + SlotDefinitionLargest);
    stored[SlotDefinitionDamagedB] = (m_damaged & SlotDamagedB) != 0 ? 1 : 0;
    stored[SlotDefinitionDamagedA] = (m_damaged & SlotDamagedA) != 0 ? 1 : 0;
    stored[SlotDefinitionLockList] = m_lockListMode ? 1 : 0;
    // Segment 0 means there is no address; it is stored as four zero bytes, as are empty free
    // chains below.
    if (m_lockBlock.segment != 0)
        Pack(m_lockBlock, stored + SlotDefinitionLockBlock);
    else
        std::memset(stored + SlotDefinitionLockBlock, 0, 4);
    if (withStamp)
        WriteBigEndian32(m_indexStamp, stored + SlotDefinitionStamp);
    for (int i = 0; i < FreeSpaceClassCount; ++i) {
        if (m_freeChains[i].segment != 0)
            Pack(m_freeChains[i], stored + SlotDefinitionChains + 4 * i);
        else
            std::memset(stored + SlotDefinitionChains + 4 * i, 0, 4);
    }
}

// --- indexes ---------------------------------------------------------------------------

IndexCursor* DataFileSlot::CreateFieldIndex(FileSession* session, int16_t fieldNumber, const FieldType& type,
                                            bool appendRecordNumber, bool unique, bool fold,
                                            int32_t indexNumber) {
    KeyDescriptor key;
    key.Init(m_file->OrderingTable(), false);
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    // A negative field number names a header word instead of a field of the definition; the
    // connection at position 1, for example, is field -2.
    key.AddField(nullptr, fieldNumber, type, 0, 0, fold, false, fieldNumber < 0);
    if (appendRecordNumber) {
        // The record number goes last, so entries with equal field values still differ and sort by
        // value first. The limit is changed before the field is added.
        key.SetMaximumKeyLength(KeyIndexMaximum);
        FieldType recordNumber;
        recordNumber.valueType = 24;
        key.AddField(nullptr, KeyFieldRecordNumber, recordNumber, 0, 0, false, false, true);
    }
    return CreateIndex(session, unique, key, indexNumber);
}

// m_cursors owns the cursors, so erasing one destroys it and leaves other pointers to it invalid.
// A cursor that is not in the list is ignored.
void DataFileSlot::DeleteIndexCursor(IndexCursor* cursor) {
    auto found =
        std::find_if(m_cursors.begin(), m_cursors.end(),
                     [cursor](const std::unique_ptr<IndexCursor>& held) { return held.get() == cursor; });
    if (found == m_cursors.end())
        return;
    m_cursors.erase(found);
    SyncAllBufferKeys();
}

IndexCursor* DataFileSlot::FindCursor(int32_t indexNumber) const {
    for (const auto& cursor : m_cursors)
        if (cursor->IndexNumber() == indexNumber)
            return cursor.get();
    return nullptr;
}

// --- record buffers --------------------------------------------------------------------

void DataFileSlot::LinkBuffer(ListObject* buffer) {
    // A buffer already in the chain is taken out first, so that it cannot appear twice. The old
    // head is then passed on before m_firstBuffer is overwritten.
    UnlinkBuffer(buffer);
    RecordBuffer(*buffer).JoinSlotChain(this, m_firstBuffer);
    m_firstBuffer = buffer;
    SyncBufferKeys(buffer);
}

void DataFileSlot::UnlinkBuffer(ListObject* buffer) {
    // The head has no predecessor, so it is recognised by comparing it with m_firstBuffer.
    bool linked = m_firstBuffer == buffer || buffer->Record().previousInSlot != nullptr;
    if (!linked)
        return;
    // The head moves on while the buffer's nextInSlot still holds its successor.
    if (buffer->Record().previousInSlot == nullptr)
        m_firstBuffer = buffer->Record().nextInSlot;
    RecordBuffer(*buffer).LeaveSlotChain();
}

int16_t DataFileSlot::SyncBufferKeys(ListObject* buffer) {
    // The nodes are rebuilt in cursor order; a node whose cursor is gone,
    // or whose key length changed, is freed.
    IndexNode* head = nullptr;
    // Points at the link to fill next, first head and then the last node's next, so the first node
    // needs no special case.
    IndexNode** tail = &head;
    for (const auto& cursor : m_cursors) {
        // A node taken over keeps its key bytes; only new nodes get a key built below.
        IndexNode* node = RecordBuffer(*buffer).TakeIndexNode(cursor.get());
        if (node != nullptr && node->keyLength != cursor->KeyLength()) {
            delete node;
            node = nullptr;
        }
        if (node == nullptr) {
            node = new (std::nothrow) IndexNode();
            // The nodes not yet taken are hung behind the rebuilt ones, so the buffer gets all of
            // them back and none is lost.
            if (node == nullptr) {
                *tail = RecordBuffer(*buffer).TakeIndexNodes();
                RecordBuffer(*buffer).ReplaceIndexNodes(head);
                return ErrorOutOfMemory;
            }
            node->cursor = cursor.get();
            node->keyLength = cursor->KeyLength();
            // The key starts as zeros and stays so while the buffer holds no record.
            node->key.assign(static_cast<size_t>(node->keyLength), 0);
            if (IsLoaded(*buffer))
                BuildRowKey(cursor.get(), *buffer, node->key, false);
        }
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    RecordBuffer(*buffer).ReplaceIndexNodes(head);
    return 0;
}

// Stops at the first buffer that fails; the buffers after it keep their previous nodes.
int16_t DataFileSlot::SyncAllBufferKeys() {
    for (ListObject* buffer = m_firstBuffer; buffer != nullptr; buffer = buffer->Record().nextInSlot) {
        int16_t code = SyncBufferKeys(buffer);
        if (code != 0)
            return code;
    }
    return 0;
}
