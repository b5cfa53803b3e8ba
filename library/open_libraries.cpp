/*
 * Answers both cached-setting questions with the same static integer, zeroed again per call, and
 * recognises no library.
 */
#include "library/open_libraries.h"

namespace {
int16_t g_sharedZero = 0;
} // namespace

namespace OpenLibraries {

int16_t* CachedSetting12(Library*) {
    g_sharedZero = 0;
    return &g_sharedZero;
}

int16_t* CachedSetting13(Library*) {
    g_sharedZero = 0;
    return &g_sharedZero;
}

bool IsOpenLibrary(const Library*) { return false; }

} // namespace OpenLibraries
