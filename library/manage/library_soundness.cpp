#include "library/manage/library_soundness.h"

#include <string>
#include <sys/stat.h>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "data/context/data_file_admin.h"
#include "data/files/data_file.h"
#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"
#include "library/library_errors.h"
#include "library/store/library_file.h"

namespace {

bool Exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// The header of a library of the current format, read without writing;
// false when the file is of another kind (or cannot be read: the open
// tells why). segmentPath is the file's full path, usedBytes what the
// header's segment table says segment 1 uses.
bool ReadLibraryHeader(const CountedString& fileName, const CountedString* folder, std::string& segmentPath,
                       int64_t& fileBytes, int64_t& usedBytes) {
    DiskFile file;
    if (file.Open(fileName, folder, true, false) != 0)
        return false;
    uint8_t header[BlockSize];
    bool read = file.Size() >= BlockSize && file.Read(header, 0, BlockSize) == 0;
    fileBytes = file.Size();
    const CountedString& path = file.FullPath();
    segmentPath.assign(reinterpret_cast<const char*>(path.Text()), static_cast<size_t>(path.Length()));
    file.Close();
    if (!read || header[MarkerOffset] != MarkerHeader || header[MarkerOffset + 1] != MarkerHeader ||
        header[HeaderStatus] != StatusLibrary)
        return false;
    usedBytes =
        static_cast<int64_t>(ReadBigEndian32(header + SegmentEntryOffset(1) + SegmentEntryUsed)) * BlockSize;
    return true;
}

// The number of records the class index's slot says it holds; -1 when the
// slot is not found.
int32_t ClassIndexRecords(LibraryFile& library) {
    LibrarySessionScope scope(library);
    String255 indexName;
    LoadResourceText(TextClassIndexName, indexName);
    int32_t slot = 0;
    if (!FindSlotByName(library.DataFileLink(), indexName, slot, true))
        return -1;
    String255 name;
    SlotFigures figures;
    GetSlotInfo(library.DataFileLink(), nullptr, slot, name, figures, true);
    return figures.recordCount;
}

// What the look meets is not shown to the user one box at a time (a
// damaged record would show its error with every read): the refusal tells
// it. A question is answered No, which changes nothing.
bool AnswerNothing(bool, bool, int16_t, bool, int32_t, const CountedString*) {
    return false;
}

// Opens the library read-only and reads every class of its class index.
int16_t ReadWithoutWriting(const CountedString& fileName, const CountedString* folder) {
    Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)> silent = UserDialogs().messageBox;
    silent = AnswerNothing;
    ScopedValue quiet(UserDialogs().messageBox, silent);
    LibraryFile trial;
    int16_t error = trial.Open(nullptr, fileName, folder, 1, true, false, false, true, nullptr);
    if (error != 0) {
        // Only damage refuses here; anything else (a lock held, a class
        // index of an older definition that the open converts) is the
        // open's to meet.
        return error == LibraryNotALibrary ? error : 0;
    }
    int32_t item = 0;
    int32_t type = 0;
    int32_t listed = 0;
    String255 name;
    while (error == 0 && trial.NextItemByName(item, &name, type, true, true)) {
        ListObject* row = nullptr;
        if (trial.LoadItem(item, row) != 0 || row == nullptr)
            error = LibraryNotALibrary;
        else
            trial.ReleaseItem(item);
        ++listed;
    }
    // The name index must reach every class the class index holds; the
    // settings record is the one record it does not list.
    if (error == 0 && ClassIndexRecords(trial) != listed + 1)
        error = LibraryNotALibrary;
    trial.Close();
    return error;
}

} // namespace

int16_t CheckLibraryBeforeOpening(const CountedString& fileName, const CountedString* folder) {
    std::string path;
    int64_t fileBytes = 0;
    int64_t usedBytes = 0;
    if (!ReadLibraryHeader(fileName, folder, path, fileBytes, usedBytes))
        return 0;
    if (Exists(path + "~journal") || Exists(path + "~writer"))
        return 0;
    if (fileBytes < usedBytes)
        return LibraryNotALibrary;
    return ReadWithoutWriting(fileName, folder);
}
