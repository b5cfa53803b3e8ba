// One administrative or checking operation on a data file, run as a file
// operation of its own under the update lock: refused with 1593 on a
// read-only file; the work runs once the lock is had (and the header read
// again, when asked); the changed slot definitions are written at the end.
// An error of the work comes first, then the operation's, then the work's
// other answer (a check's 1 for damage found).
#pragma once

#include <cstdint>

#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"

template <typename Work>
int16_t RunFileOperation(DataFile* file, FileSession* session, bool readHeader, Work work) {
    if (file->IsReadOnly())
        return DataFileReadOnly;
    FileSession* operation = nullptr;
    int16_t code = file->BeginOperation(session, operation);
    if (code != 0)
        return code;
    int16_t result = 0;
    if (file->AcquireUpdateLock(operation, true) && (!readHeader || file->ReadHeader(operation, false, true)))
        result = work(operation);
    if (operation->PendingError() == 0)
        file->WriteSlotDefinitions(operation);
    code = file->EndOperation(session, operation, 0);
    if (result != 0 && result != CheckFoundDamage)
        return result;
    return code != 0 ? code : result;
}

// Replaces the pump that the long loops of slot and segment administration
// run every 10 blocks (null restores PollForCancel); answers the previous
// one.
bool (*SetDataAdminPoll(bool (*poll)(bool)))(bool);
