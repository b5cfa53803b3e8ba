/*
 * Connects rows to the slots of a data file: a slot is found or created by name, a row is built
 * over it, and its record is then loaded, locked or released through it. A row without a slot has
 * no record in a file, so its loading is a no-op and its lock is just a flag on the row.
 */
#include "data/context/record_buffer_binding.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/record_buffer.h"

namespace {

std::string NameText(const CountedString& name) {
    // The explicit length keeps the copy independent of a terminating zero.
    return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
}

} // namespace

DataFileSlot* FindClassSlot(FileSession* session, DataFile* file, const CountedString& name, bool ignoreCase) {
    if (file == nullptr || name.IsEmpty())
        return nullptr;
    return file->FindSlotByName(session, NameText(name), true, ignoreCase);
}

DataFileSlot* CreateClassSlot(FileSession* session, DataFile* file, const CountedString& name,
                              RecordDefinition* definitions) {
    if (file == nullptr || name.IsEmpty())
        return nullptr;
    return file->CreateSlot(session, NameText(name), definitions, false, 0);
}

int16_t BindBufferToSlot(FileSession* session, ListObject& row, DataFileSlot* slot, RecordDefinition* definitions) {
    int16_t error = 0;
    RecordBuffer(row).InitRowForDataContext(slot, session, error, definitions);
    return error;
}

int16_t EnsureBufferRecordLoaded(FileSession* session, ListObject& row) {
    // Nothing to read counts as success: no slot, a record already loaded, or a row that names
    // none.
    if (row.Slot() == nullptr || IsLoaded(row) || !NamesRecord(row))
        return 0;
    return row.Slot()->EnsureRecordLoaded(session, row, false);
}

int16_t LockBufferRecord(FileSession* session, ListObject& row, bool wait) {
    if (row.Slot() == nullptr) {
        RecordBuffer(row).SetLockedWithoutSlot(true);
        return 0;
    }
    if (RecordBuffer(row).CheckRecordNotHeldElsewhere(session, wait))
        return 0;
    int16_t code = session->PendingError();
    return code != 0 ? code : ErrorLocked;
}

void ReleaseBufferRecordLock(FileSession* session, ListObject& row, bool keepList) {
    if (row.Slot() == nullptr) {
        RecordBuffer(row).SetLockedWithoutSlot(false);
        return;
    }
    RecordBuffer(row).ReleaseRecordLock(session, keepList);
}
