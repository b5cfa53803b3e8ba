#include "data/context/record_buffer_binding.h"

#include "core/rows/list_object.h"
#include "data/context/data_session.h"
#include "data/files/data_errors.h"

// Rows are not yet record buffers of slots: until they are, a class has no
// slot in any data file, so its buffers are made in memory.

DataFileSlot* FindClassSlot(DataSession* session, DataFile* file, const CountedString& name, bool ignoreCase) {
    (void)session;
    (void)file;
    (void)name;
    (void)ignoreCase;
    return nullptr;
}

DataFileSlot* CreateClassSlot(DataSession* session, DataFile* file, const CountedString& name,
                              RecordDefinition* definitions) {
    (void)session;
    (void)file;
    (void)name;
    (void)definitions;
    return nullptr;
}

int16_t BindBufferToSlot(DataSession* session, ListObject& row, DataFileSlot* slot, RecordDefinition* definitions) {
    (void)session;
    (void)row;
    (void)slot;
    (void)definitions;
    return 1;
}

int16_t EnsureBufferRecordLoaded(DataSession* session, ListObject& row) {
    (void)session;
    (void)row;
    return 0;
}

int16_t LockBufferRecord(DataSession* session, ListObject& row, bool wait) {
    (void)session;
    (void)wait;
    row.m_locked = 1;
    return 0;
}

void ReleaseBufferRecordLock(DataSession* session, ListObject& row, bool keepList) {
    (void)session;
    (void)keepList;
    row.m_locked = 0;
}
