/*
 * Fills the two row services that copy and release a row's binding, so that row code reaches the
 * data engine through RecordBuffer.
 */
#include "data/records/record_binding.h"

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "data/records/record_buffer.h"

void InstallRecordBindingOperations() {
    DataFileOperations& files = RowServices().dataFiles;
    files.copyBinding = [](ListObject* row, const ListObject* source) {
        RecordBuffer(*row).CopyBindingFrom(*source);
    };
    files.releaseBinding = [](ListObject* row) { RecordBuffer(*row).ReleaseBinding(); };
}
