// The user library as the program looks it up by name.
//
// The program asks "USER32.DLL" for a few entries by name ("RegisterClassEx",
// "LoadImage", "SetScrollInfo", "GetScrollInfo") and turns on the newer
// window look when they are there. The platform answers those lookups
// itself: LoadLibrary of that name gives a module without a file whose
// GetProcAddress is FindUserLibraryEntry, the entry of a name or null.
// RegisterUserLibraryEntry adds or replaces an entry.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"

namespace platform {

// The name the program loads the user library by.
constexpr const char* UserLibraryName = "USER32.DLL";

void* FindUserLibraryEntry(const char* name);
void RegisterUserLibraryEntry(const char* name, void* entry);

// Image kinds and options of LoadImage.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// Loads a bitmap, icon or cursor resource of the module by number (the
// program passes numbers, never names). Icons and cursors come at their own
// size; the requested size is kept for drawing them. Null when the module
// has no such resource.
void* LoadImage(HINSTANCE instance, uintptr_t id, UINT type, int width, int height, UINT options);

} // namespace platform
