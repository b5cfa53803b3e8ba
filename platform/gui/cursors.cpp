/*
 * Hands out cursor handles of two kinds and keeps the current cursor and its show count in the
 * window manager's state. A standard handle is the address of an entry in a constant table, so it
 * needs no image and its shape can be read back from the address. A resource cursor is loaded on
 * first request and cached by module and number; the cache owns it, and callers must not destroy
 * it.
 */
#include "platform/gui/cursors.h"

#include <cstddef>
#include <map>
#include <utility>

#include "platform/draw/images.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace {

// A standard cursor is a handle of its own that names its shape; it is not
// an image of the drawing layer.
struct StandardCursor {
    uintptr_t shape;
};

constexpr uintptr_t StandardShapes[] = {IDC_ARROW,  IDC_IBEAM,   IDC_WAIT,     IDC_CROSS,       IDC_UPARROW,
                                        IDC_SIZE,   IDC_ICON,    IDC_SIZENWSE, IDC_SIZENESW,    IDC_SIZEWE,
                                        IDC_SIZENS, IDC_SIZEALL, IDC_NO,       IDC_APPSTARTING, IDC_HELP};
// Sizes the table below, which must list the same shapes: one entry too many there does not
// compile, one too few leaves an entry with shape 0.
constexpr size_t StandardCount = sizeof(StandardShapes) / sizeof(StandardShapes[0]);

const StandardCursor StandardCursors[StandardCount] = {
    {IDC_ARROW},  {IDC_IBEAM},   {IDC_WAIT},     {IDC_CROSS},       {IDC_UPARROW},
    {IDC_SIZE},   {IDC_ICON},    {IDC_SIZENWSE}, {IDC_SIZENESW},    {IDC_SIZEWE},
    {IDC_SIZENS}, {IDC_SIZEALL}, {IDC_NO},       {IDC_APPSTARTING}, {IDC_HELP}};

gui::CursorsState& Cursors() {
    return gui::WindowManager().cursors;
}

std::map<std::pair<HINSTANCE, uintptr_t>, gui::OwnedCursor>& ResourceCursors() {
    return Cursors().fromResources;
}

} // namespace

// Runs when the cache drops an entry.
void gui::ResourceCursorDeleter::operator()(HCURSOR cursor) const {
    DestroyIcon(cursor);
}

HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id) {
    if (!instance) {
        for (size_t i = 0; i < StandardCount; ++i)
            if (StandardCursors[i].shape == id)
                return reinterpret_cast<HCURSOR>(const_cast<StandardCursor*>(&StandardCursors[i]));
        return nullptr;
    }
    auto key = std::make_pair(instance, id);
    auto& cache = ResourceCursors();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    // A failed load is not cached, so the next request tries again.
    HCURSOR cursor = LoadCursorImage(instance, static_cast<int>(id));
    if (cursor)
        cache.emplace(key, gui::OwnedCursor(cursor));
    return cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = Cursors().current;
    Cursors().current = cursor;
    return previous;
}

HCURSOR GetCursor() {
    return Cursors().current;
}

// Calls add up: after two hides it takes two shows to get back to the old count.
int ShowCursor(bool show) {
    Cursors().showCount += show ? 1 : -1;
    return Cursors().showCount;
}

// Tells the kinds apart by address alone; the handle is read only once it is known to point into
// the table.
uintptr_t StandardCursorShape(HCURSOR cursor) {
    auto* address = reinterpret_cast<const StandardCursor*>(cursor);
    if (address >= StandardCursors && address < StandardCursors + StandardCount)
        return address->shape;
    return 0;
}

} // namespace platform
