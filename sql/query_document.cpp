// The query file of a query document (see query_document.h).

#include "sql/query_document.h"

#include <memory>
#include <new>
#include <string>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "data/files/disk_file.h"
#include "library/store/library.h"
#include "platform/base/files.h"

int16_t CopyFileContents(DiskFile& source, DiskFile& destination) {
    int32_t size = source.Size();
    if (int16_t error = destination.Truncate(size))
        return error;
    int32_t pieceSize = 4096;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[4096]);
    if (buffer == nullptr) {
        pieceSize = 512;
        buffer.reset(new (std::nothrow) uint8_t[512]);
    }
    if (buffer == nullptr)
        return ErrorOutOfMemory;
    for (int32_t at = 0; at < size; at += pieceSize) {
        int32_t count = size - at < pieceSize ? size - at : pieceSize;
        if (int16_t error = source.ReadAt(buffer.get(), at, count))
            return error;
        if (int16_t error = destination.WriteAt(buffer.get(), at, count))
            return error;
    }
    return 0;
}

namespace {

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

int16_t WriteQueryFile(Library& library, const CountedString& name, const CountedString* folder) {
    String255 newName;
    newName.AssignText(255, (TextOf(name) + QueryFileNewSuffix).c_str());
    DiskFile file;
    int16_t error = file.Create(newName, folder, true);
    bool created = error == 0;
    std::string newPath;
    if (created) {
        newPath = TextOf(file.FullPath());
        error = library.CopyToFile(file);
        if (error == 0)
            file.SyncData();
        int16_t closed = file.Close();
        if (error == 0)
            error = closed;
    }
    if (error == 0) {
        std::string path = newPath.substr(0, newPath.size() - std::string(QueryFileNewSuffix).size());
        if (!platform::MoveFileEx(newPath.c_str(), path.c_str(), platform::MOVEFILE_REPLACE_EXISTING))
            error = FileWriteFailed;
    }
    if (error != 0) {
        if (created)
            platform::DeleteFile(newPath.c_str());
        String255 shown;
        shown.AssignText(255, TextOf(name).c_str());
        ExplainFileError(error, shown, !created, created);
    }
    return error;
}
