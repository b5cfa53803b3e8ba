// Window classes: the procedure, styles, cursor, background and the number of
// extra bytes that every window of a class gets.
//
// A class is found by its name, compared without regard to case. A class
// registered by a module is the module's own: the same name may be
// registered once per module instance, and a lookup prefers the caller's
// instance over a global class of the same name.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_class_info.h"

namespace platform {

// Registers a class; answers its atom, or 0 when the name is empty, the
// procedure missing, the extra byte counts negative or above 40000, or the
// name already registered by the same instance. The program's 48-byte
// structure size and our own size are both accepted.
ATOM RegisterClass(const WNDCLASS* windowClass);
ATOM RegisterClassEx(const WNDCLASSEX* windowClass);

// Removes a class of the instance; refused while windows of it exist.
bool UnregisterClass(const char* className, HINSTANCE instance);

// Copies the class's description; false when there is no such class.
bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
bool GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* out);

// The window's class name, zero-terminated and cut to the buffer; answers the
// characters copied (0 for an unknown window).
int32_t GetClassName(HWND window, char* buffer, int32_t size);

// Class longs (GCL_*) and the class extra bytes (non-negative offsets).
uintptr_t GetClassLongPtr(HWND window, int32_t index);
uintptr_t SetClassLongPtr(HWND window, int32_t index, uintptr_t value);

} // namespace platform
