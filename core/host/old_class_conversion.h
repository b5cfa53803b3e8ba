// What the conversion of an older library asks of the window objects.
//
// The conversion (library/older/old_library_conversion.h) copies every class
// of an older library into a new one. File classes, searches of the current
// form and system tables it converts itself; the records of window, report
// and menu classes and searches of the earlier form belong to the window
// objects (windows/old_class_definition.h), whose conversion writes the new
// class through its object iterator and rebuilds its methods in the method
// language's form. The application installs these services at start-up
// (InstallOldClassConversion); the headless host's stand-ins refuse such a
// class with 1107, as a program without window objects cannot convert it.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/service.h"

class LibraryFile;
class OldLibraryReader;

struct OldClassConversionServices {
    // The content of older class oldItem of the type (2 window, 3 report, 5
    // menu) into class newItem of the new library: a window's methods and
    // objects, a report's objects, a menu's methods and lines. 0 or the
    // first error; each method cut to 120 lines is named in shortened
    // ("class.method", joined by ", ").
    Service<int16_t(OldLibraryReader& reader, int32_t oldItem, int32_t type, LibraryFile& library,
                    int32_t newItem, std::string& shortened)>
        convertClass{"OldClassConversion()", "convertClass"};
    // A search class of the earlier form into the new class's lines: 0 or
    // the error.
    Service<int16_t(OldLibraryReader& reader, int32_t oldItem, LibraryFile& library, int32_t newItem)>
        convertEarlierSearch{"OldClassConversion()", "convertEarlierSearch"};
    // Tells the user, once the conversion has ended, which methods were cut
    // to 120 lines.
    Service<void(const std::string& shortened)> showShortenedMethods{"OldClassConversion()",
                                                                     "showShortenedMethods"};
};

OldClassConversionServices& OldClassConversion();
