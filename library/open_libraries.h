// The open libraries as the rest of the program asks about them.
//
// So far only the cached settings that drawing reads: the square sizes of
// check boxes and radio buttons of a library. No library is open yet, so
// every question answers the shared zero.
#pragma once

#include <cstdint>

class Library;

namespace OpenLibraries {

// The library's 16-bit square size of check boxes (12) and radio buttons
// (13); a shared zero for anything that is not an open library.
int16_t* CachedSetting12(Library* library);
int16_t* CachedSetting13(Library* library);

// Whether the pointer is one of the open libraries; no library is open yet.
bool IsOpenLibrary(const Library* library);

} // namespace OpenLibraries
