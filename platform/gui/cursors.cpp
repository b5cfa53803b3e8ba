#include "platform/gui/cursors.h"

#include <cstddef>
#include <map>
#include <utility>

#include "platform/draw/images.h"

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
constexpr size_t StandardCount = sizeof(StandardShapes) / sizeof(StandardShapes[0]);

StandardCursor g_standard[StandardCount] = {{IDC_ARROW},    {IDC_IBEAM},       {IDC_WAIT},   {IDC_CROSS},
                                            {IDC_UPARROW},  {IDC_SIZE},        {IDC_ICON},   {IDC_SIZENWSE},
                                            {IDC_SIZENESW}, {IDC_SIZEWE},      {IDC_SIZENS}, {IDC_SIZEALL},
                                            {IDC_NO},       {IDC_APPSTARTING}, {IDC_HELP}};

HCURSOR g_current = nullptr;
int g_showCount = 0;

std::map<std::pair<HINSTANCE, uintptr_t>, HCURSOR>& ResourceCursors() {
    static std::map<std::pair<HINSTANCE, uintptr_t>, HCURSOR> cursors;
    return cursors;
}

} // namespace

HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id) {
    if (!instance) {
        for (size_t i = 0; i < StandardCount; ++i)
            if (g_standard[i].shape == id)
                return reinterpret_cast<HCURSOR>(&g_standard[i]);
        return nullptr;
    }
    auto key = std::make_pair(instance, id);
    auto& cache = ResourceCursors();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    HCURSOR cursor = LoadCursorImage(instance, static_cast<int>(id));
    if (cursor)
        cache.emplace(key, cursor);
    return cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = g_current;
    g_current = cursor;
    return previous;
}

HCURSOR GetCursor() {
    return g_current;
}

int ShowCursor(bool show) {
    g_showCount += show ? 1 : -1;
    return g_showCount;
}

uintptr_t StandardCursorShape(HCURSOR cursor) {
    auto* address = reinterpret_cast<StandardCursor*>(cursor);
    if (address >= g_standard && address < g_standard + StandardCount)
        return address->shape;
    return 0;
}

} // namespace platform
