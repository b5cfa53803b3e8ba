// Class management: what the operations on classes and libraries tell the
// windows that show them.
//
// A class browser (window kind 1500) shows one class type, or the open
// libraries (type 22), or the open data files (type 23). Opening and
// closing libraries refresh every browser; the data-file operations pass
// 23.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class Library;
class NativeWindow;

constexpr int32_t WindowKindClassBrowser = 1500;
constexpr int32_t ClassBrowserLibraries = 22;
constexpr int32_t ClassBrowserDataFiles = 23;

// The operations of class browsers that class management uses; the
// browsers install them when they come.
struct ClassBrowserOperations {
    // The class type the browser shows.
    Service<int32_t(NativeWindow* browser)> shownType{"ClassBrowsers()", "shownType"};
    // Refreshes the browser's list (with the library and item, or none).
    Service<void(NativeWindow* browser, Library* library, int32_t item)> refresh{"ClassBrowsers()",
                                                                                 "refresh"};
};
ClassBrowserOperations& ClassBrowsers();

// Tells every class browser that shows the type (every browser for 0 and
// 22) to refresh its list, with the library and item when the type is not
// 0. Answers how many were told.
int32_t RefreshClassBrowsers(int32_t classType, Library* library, int32_t item);
