// Telling the user that a library file was refused.
//
// The open of a library answers an error number; for a file error that
// has a text with the file's name, the explained error (101) whose text
// names it. The message tells the error's text, the file's name where the
// text does not hold it already, and, when the system refuses to open the
// file, the system's reason ("Is a directory", "Permission denied").
#pragma once

#include <cstdint>

class CountedString;

// The message of the refusal of the library file by the error.
void ComposeLibraryRefusal(int16_t error, const CountedString& fileName, const CountedString* folder,
                           CountedString& out);
// Shows it in a message box.
void TellLibraryRefused(int16_t error, const CountedString& fileName, const CountedString* folder);
