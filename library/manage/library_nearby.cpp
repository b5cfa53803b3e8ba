/*
 * Looks for a library file in a list of folders and opens the first one that works. The folders
 * are collected first, in order of preference, from the current data file, the current library,
 * the program and the settings; then the same library object is tried on each.
 */
#include "library/manage/library_nearby.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/files/disk_file.h"
#include "library/manage/open_libraries.h"
#include "library/store/library_file.h"
#include "platform/base/module_file_name.h"
#include "platform/base/paths.h"
#include "platform/settings/settings_files.h"

namespace {

// The folder part of a path, with its separator; empty without one.
void FolderOf(const CountedString& path, String255& out) {
    out.SetLength(0);
    int32_t end = path.Length();
    // Stops at the last separator and keeps it: "/opt/app/main" ends at position 9 and gives
    // "/opt/app/".
    while (end > 0 && !platform::IsFolderSeparator(static_cast<char>(path.At(end))))
        --end;
    out.AssignBytes(255, end, path.Text());
}

void FolderOf(const std::string& path, String255& out) {
    String255 text;
    text.AssignBytes(255, static_cast<int32_t>(std::min<size_t>(path.size(), 255)), path.data());
    FolderOf(text, out);
}

} // namespace

int16_t OpenLibraryNearby(LibraryFile& library, const CountedString& name) {
    std::vector<String255> folders;
    if (OpenDataFile* current = GetCurrentDataFile()) {
        DiskFile segment;
        GetSegmentFile(current, 1, segment);
        String255 folder;
        FolderOf(segment.FullPath(), folder);
        segment.Detach();
        folders.push_back(folder);
    }
    if (Library* current = LibraryState().Current()) {
        String255 path, folder;
        current->GetFileName(path, true);
        FolderOf(path, folder);
        folders.push_back(folder);
    }
    char program[4096];
    uint32_t length = platform::GetModuleFileName(nullptr, program, sizeof program);
    // A length of 0 or one that fills the buffer is not used, since the path may be missing or cut
    // short.
    if (length > 0 && length < sizeof program) {
        String255 folder;
        FolderOf(std::string(program, length), folder);
        folders.push_back(folder);
    }
    String255 settings;
    // The added slash keeps the last folder: without it "/home/settings" would give "/home/".
    FolderOf(platform::SettingsFolder() + "/", settings);
    folders.push_back(settings);
    // This remains the answer when every folder is empty and nothing is tried.
    int16_t error = FileNotFound;
    for (const String255& folder : folders) {
        if (folder.IsEmpty())
            continue;
        error = library.Open(nullptr, name, &folder, 1, false, false, true, true, nullptr);
        if (error == 0)
            return 0;
        // Closes the library after a failed try, before the same object is opened on the next
        // folder.
        library.Close();
    }
    return error;
}
