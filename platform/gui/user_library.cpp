/*
 * Maps names, without regard to case, to the addresses of the platform's own functions. The table
 * is part of the window manager's state and is filled on first use; lookup and registration both
 * reach it through Entries, so the standard entries are in place before either acts.
 */
#include "platform/gui/user_library.h"

#include <map>
#include <string>

#include "platform/base/character_classes.h"
#include "platform/draw/images.h"
#include "platform/gui/cursors.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace {

std::string Folded(const char* name) {
    std::string folded(name);
    CharUpperBuff(reinterpret_cast<uint8_t*>(folded.data()), static_cast<uint32_t>(folded.size()));
    return folded;
}

std::map<std::string, void*>& Entries() {
    std::map<std::string, void*>& entries = gui::WindowManager().program.userLibraryEntries;
    // Emptiness itself is the sign that the table needs filling, so a table that was cleared gets
    // its standard entries back at the next use.
    if (entries.empty()) {
        entries[Folded("RegisterClassEx")] = reinterpret_cast<void*>(&RegisterClassEx);
        entries[Folded("LoadImage")] = reinterpret_cast<void*>(&LoadImage);
        entries[Folded("SetScrollInfo")] = reinterpret_cast<void*>(&SetScrollInfo);
        entries[Folded("GetScrollInfo")] = reinterpret_cast<void*>(&GetScrollInfo);
    }
    return entries;
}

} // namespace

void* FindUserLibraryEntry(const char* name) {
    if (!name)
        return nullptr;
    auto& entries = Entries();
    auto found = entries.find(Folded(name));
    return found == entries.end() ? nullptr : found->second;
}

// Because Entries fills the table before the assignment, a replacement for a standard name is not
// overwritten by a later fill. A null or empty name is ignored.
void RegisterUserLibraryEntry(const char* name, void* entry) {
    if (name && *name)
        Entries()[Folded(name)] = entry;
}

void* LoadImage(HINSTANCE instance, uintptr_t id, UINT type, int, int, UINT) {
    switch (type) {
    case IMAGE_BITMAP:
        return LoadBitmap(instance, static_cast<int>(id));
    case IMAGE_ICON:
        return LoadIcon(instance, static_cast<int>(id));
    case IMAGE_CURSOR:
        return LoadCursor(instance, id);
    default:
        return nullptr;
    }
}

} // namespace platform
