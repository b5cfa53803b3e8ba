/*
 * Keeps the registered window classes in one list and answers the class calls from it. Both
 * register calls end in Register, which checks the description and stores a record with its own
 * copy of the name. Windows point straight at these records, which stay valid while other classes
 * come and go because std::list does not move its elements. The class longs are reached through a
 * window but belong to its class, so a change is seen through every window of that class.
 */
#include "platform/gui/window_class.h"

#include <cstring>
#include <list>

#include "platform/base/character_classes.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace gui {

namespace {

std::list<WindowClass>& Classes() {
    return WindowManager().program.classes;
}

constexpr int32_t MaximumExtraBytes = 40000;

// Upper-cases copies of one byte at a time, so neither name is changed; "Scrollbar" matches
// "SCROLLBAR", and names of different lengths fail at once.
bool SameName(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]);
        uint8_t y = static_cast<uint8_t>(b[i]);
        CharUpperBuff(&x, 1);
        CharUpperBuff(&y, 1);
        if (x != y)
            return false;
    }
    return true;
}

// The instance has to match too, so two modules can each register a class of the same name.
WindowClass* FindExact(const char* name, HINSTANCE instance) {
    for (auto& c : Classes())
        if (c.info.hInstance == instance && SameName(c.name, name))
            return &c;
    return nullptr;
}

ATOM Register(const WNDCLASSEX& info) {
    if (!info.lpszClassName || !*info.lpszClassName || !info.lpfnWndProc)
        return 0;
    // A negative size would become a huge count in the cast to size_t below, so it is refused
    // before a record is added.
    if (info.cbClsExtra < 0 || info.cbWndExtra < 0 || info.cbClsExtra > MaximumExtraBytes ||
        info.cbWndExtra > MaximumExtraBytes)
        return 0;
    if (FindExact(info.lpszClassName, info.hInstance))
        return 0;
    WindowClass& c = Classes().emplace_back();
    c.name = info.lpszClassName;
    c.atom = WindowManager().program.nextAtom++;
    c.info = info;
    c.info.cbSize = sizeof(WNDCLASSEX);
    // The record points at its own copy of the name, so the caller's string may go away after the
    // call. This holds only while the name is not changed and the record stays where it is, which
    // is why it is filled in place in the list.
    c.info.lpszClassName = c.name.c_str();
    // The menu name is not kept; the class queries answer null for it.
    c.info.lpszMenuName = nullptr;
    c.extra.assign(static_cast<size_t>(info.cbClsExtra), 0);
    return c.atom;
}

} // namespace

// Searches in falling priority: the instance's own class, a global one, then one of any instance.
// If A owns "Edit" and B registered a global "Edit", A gets its own and C gets B's. Within a pass
// the class registered first wins, since new ones go to the end.
WindowClass* FindClass(const char* name, HINSTANCE instance) {
    if (!name)
        return nullptr;
    if (WindowClass* own = FindExact(name, instance))
        return own;
    for (auto& c : Classes())
        if (SameName(c.name, name) && (c.info.style & CS_GLOBALCLASS))
            return &c;
    // A class is found from any module of the process when the instance does
    // not own one of that name: the program and its components share one
    // process and pass instance handles loosely.
    for (auto& c : Classes())
        if (SameName(c.name, name))
            return &c;
    return nullptr;
}

} // namespace gui

using gui::Window;

ATOM RegisterClass(const WNDCLASS* windowClass) {
    if (!windowClass)
        return 0;
    // The size and the menu name are not carried over, because Register sets both itself.
    WNDCLASSEX info;
    info.style = windowClass->style;
    info.lpfnWndProc = windowClass->lpfnWndProc;
    info.cbClsExtra = windowClass->cbClsExtra;
    info.cbWndExtra = windowClass->cbWndExtra;
    info.hInstance = windowClass->hInstance;
    info.hIcon = windowClass->hIcon;
    info.hCursor = windowClass->hCursor;
    info.hbrBackground = windowClass->hbrBackground;
    info.lpszClassName = windowClass->lpszClassName;
    return gui::Register(info);
}

ATOM RegisterClassEx(const WNDCLASSEX* windowClass) {
    if (!windowClass || (windowClass->cbSize != WndClassExSize && windowClass->cbSize != sizeof(WNDCLASSEX)))
        return 0;
    return gui::Register(*windowClass);
}

// Matches the exact instance, unlike FindClass, so a module cannot remove a class it merely finds
// through the wider search.
bool UnregisterClass(const char* className, HINSTANCE instance) {
    if (!className)
        return false;
    auto& classes = gui::Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->info.hInstance == instance && gui::SameName(it->name, className)) {
            // A class with windows left has to stay, since they point at the record that the erase
            // would destroy.
            if (it->windowCount > 0)
                return false;
            classes.erase(it);
            return true;
        }
    }
    return false;
}

// The search is the wide one of FindClass, so hInstance in the answer can differ from the instance
// asked for. The class name in the answer points into the record and is valid only until the class
// is unregistered.
bool GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* out) {
    gui::WindowClass* c = gui::FindClass(className, instance);
    if (!c || !out)
        return false;
    *out = c->info;
    return true;
}

bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out) {
    WNDCLASSEX info;
    if (!out || !GetClassInfoEx(instance, className, &info))
        return false;
    out->style = info.style;
    out->lpfnWndProc = info.lpfnWndProc;
    out->cbClsExtra = info.cbClsExtra;
    out->cbWndExtra = info.cbWndExtra;
    out->hInstance = info.hInstance;
    out->hIcon = info.hIcon;
    out->hCursor = info.hCursor;
    out->hbrBackground = info.hbrBackground;
    out->lpszMenuName = nullptr;
    out->lpszClassName = info.lpszClassName;
    return true;
}

int32_t GetClassName(HWND window, char* buffer, int32_t size) {
    Window* w = gui::FindWindow(window);
    if (!w || !w->windowClass || !buffer || size <= 0)
        return 0;
    int32_t length = static_cast<int32_t>(w->windowClass->name.size());
    // One byte is reserved for the terminator: "Scrollbar" in a buffer of 5 becomes "Scro", and
    // the answer is 4.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, w->windowClass->name.data(), static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}

namespace {

// Gives the address of a field, so that reading and writing share one mapping from index to field.
// The style and the two extra sizes are plain numbers, not handles or pointers, and are left to
// the callers.
uintptr_t* ClassLongSlot(gui::WindowClass* c, int32_t index) {
    auto& i = c->info;
    switch (index) {
    case GCL_HBRBACKGROUND:
        return reinterpret_cast<uintptr_t*>(&i.hbrBackground);
    case GCL_HCURSOR:
        return reinterpret_cast<uintptr_t*>(&i.hCursor);
    case GCL_HICON:
        return reinterpret_cast<uintptr_t*>(&i.hIcon);
    case GCL_HICONSM:
        return reinterpret_cast<uintptr_t*>(&i.hIconSm);
    // Writing this field changes the instance by which FindExact and UnregisterClass match the
    // class.
    case GCL_HMODULE:
        return reinterpret_cast<uintptr_t*>(&i.hInstance);
    // CallProcedure uses the procedure stored in the window, so writing this field does not by
    // itself redirect a live window.
    case GCL_WNDPROC:
        return reinterpret_cast<uintptr_t*>(&i.lpfnWndProc);
    default:
        return nullptr;
    }
}

} // namespace

uintptr_t GetClassLongPtr(HWND window, int32_t index) {
    Window* w = gui::FindWindow(window);
    if (!w || !w->windowClass)
        return 0;
    gui::WindowClass* c = w->windowClass;
    if (index >= 0) {
        // The whole value has to fit: with 16 extra bytes and an 8-byte uintptr_t, index 8 passes
        // (8 + 8 = 16) and index 9 does not.
        if (static_cast<size_t>(index) + sizeof(uintptr_t) > c->extra.size())
            return 0;
        uintptr_t value;
        // Copied as bytes because the index need not be a multiple of the value's size.
        std::memcpy(&value, c->extra.data() + index, sizeof value);
        return value;
    }
    switch (index) {
    case GCL_STYLE:
        return c->info.style;
    case GCL_CBWNDEXTRA:
        return static_cast<uintptr_t>(c->info.cbWndExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<uintptr_t>(c->info.cbClsExtra);
    default:
        if (uintptr_t* slot = ClassLongSlot(c, index))
            return *slot;
        return 0;
    }
}

uintptr_t SetClassLongPtr(HWND window, int32_t index, uintptr_t value) {
    Window* w = gui::FindWindow(window);
    if (!w || !w->windowClass)
        return 0;
    gui::WindowClass* c = w->windowClass;
    // Read before anything is written. An answer of 0 can mean a previous value of 0 as well as a
    // failure.
    uintptr_t previous = GetClassLongPtr(window, index);
    if (index >= 0) {
        if (static_cast<size_t>(index) + sizeof(uintptr_t) > c->extra.size())
            return 0;
        std::memcpy(c->extra.data() + index, &value, sizeof value);
        return previous;
    }
    if (index == GCL_STYLE) {
        c->info.style = static_cast<uint32_t>(value);
        return previous;
    }
    // The two extra sizes have no slot, so setting them changes nothing and answers the current
    // size; the extra bytes thus keep the length given at registration.
    if (uintptr_t* slot = ClassLongSlot(c, index))
        *slot = value;
    return previous;
}

} // namespace platform
