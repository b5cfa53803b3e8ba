// Opening a library file that comes with the program or an application
// without being named by a path: it is looked for beside the files in use.
#pragma once

#include <cstdint>

class CountedString;
class LibraryFile;

// Opens the library file of the name in the folder of the current data
// file, else of the current library's file, else of the program, else in
// the settings folder (where win.ini lies, in place of the Windows folder):
// 0 when one opened, else the error of the last try.
int16_t OpenLibraryNearby(LibraryFile& library, const CountedString& name);
