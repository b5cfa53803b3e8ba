// Record locks: a byte of the slot's lock block per record (records whose
// addresses give the same index share it), or an entry in the data file's
// lock list for slots in lock-list mode. Within one program the locked
// buffers of a slot share a byte: it is taken by the first and given back
// with the last, since taking a lock again through the same handle always
// succeeds and cannot tell.
#include <cstring>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/disk_file.h"
#include "data/files/file_session.h"
#include "data/files/lock_list.h"
#include "data/records/data_file_slot.h"
#include "data/records/record_buffer.h"

int32_t DataFileSlot::LockByteIndex(const RecordAddress& address) {
    return static_cast<int32_t>(
        (static_cast<int64_t>(address.block) + static_cast<int64_t>(address.offset) * 32) %
        LockBytesPerBlock);
}

bool DataFileSlot::TakeLockByte(const RecordAddress& address) {
    RecordAddress byte = m_lockBlock;
    byte.offset = static_cast<int16_t>(LockByteIndex(address));
    return m_file->LockRecordByte(byte);
}

bool DataFileSlot::LockRecord(FileSession* session, const RecordAddress& address, bool keepList) {
    if (m_lockListMode) {
        NumberList* list = m_file->LockList();
        return list != nullptr && list->AddRecordLock({session, address, keepList});
    }
    // The lock block is made on the first lock, even one that is refused.
    if (m_lockBlock.segment == 0 && !AllocateLockBlock(session))
        return false;
    if (m_lockBlock.segment == 0)
        return false;
    int32_t index = LockByteIndex(address);
    for (ListObject* other = m_firstBuffer; other != nullptr; other = other->Record().nextInSlot)
        if (other->IsLocked() && LockByteIndex(other->Record().lockedAddress) == index)
            return true;
    return TakeLockByte(address);
}

void DataFileSlot::UnlockRecord(FileSession* session, const RecordAddress& address, bool keepList) {
    if (m_lockListMode) {
        if (NumberList* list = m_file->LockList())
            list->RemoveRecordLock({session, address, keepList});
        return;
    }
    if (m_lockBlock.segment == 0)
        return;
    int32_t index = LockByteIndex(address);
    int sharing = 0;
    for (ListObject* other = m_firstBuffer; other != nullptr; other = other->Record().nextInSlot)
        if (other->IsLocked() && LockByteIndex(other->Record().lockedAddress) == index)
            ++sharing;
    if (sharing <= 1) {
        RecordAddress byte = m_lockBlock;
        byte.offset = static_cast<int16_t>(index);
        m_file->UnlockRecordByte(byte);
    }
}

bool DataFileSlot::AllocateLockBlock(FileSession* session) {
    FileSession* operation = nullptr;
    int16_t code = m_file->BeginOperation(session, operation);
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    if (m_file->AcquireUpdateLock(operation, true) && Refresh(operation, true, true) &&
        m_lockBlock.segment == 0) {
        RecordAddress address;
        uint8_t* block = nullptr;
        if (m_file->AllocateBlock(operation, address, block)) {
            WriteBigEndian32(m_slotNumber, block);
            block[MarkerOffset] = MarkerLockBlock;
            block[MarkerOffset + 1] = MarkerLockBlock;
            BlockCache::MarkDirty(block);
            address.offset = 0;
            m_lockBlock = address;
            MarkChanged();
        }
    }
    code = m_file->EndOperation(session, operation, operation->PendingError());
    return code == 0 && m_lockBlock.segment != 0;
}

void DataFileSlot::UnlockBuffer(FileSession* session, ListObject& buffer) {
    RecordBuffer(buffer).ReleaseRecordLock(session, false);
}
