// The conversion of a library of an older version (old_library_format.h)
// into a library file of this version.
//
// The old file is never changed. After the user agreed (message 508, asked
// once, before anything is copied), the old file is copied into a
// temporary file, which the reader works on (a version-3 file is first
// brought to version 4 there, ConvertLibraryBlocks), and the new library is
// built in a new file beside the old one: the settings, access names and
// settings words, then every class in name order, its content converted by
// class type. Only when every class converted are the files closed and the
// new one renamed over the old one (keeping its permissions); the caller
// then opens it under the old name. On any error, or when the work is cut
// short, the new file is deleted and the old one stays as it was.
//
// Window, report and menu classes, and search classes of the earlier form,
// are converted by the window objects (core/host/old_class_conversion.h);
// the methods cut to 120 lines on the way are named in one message at the
// end.
#pragma once

#include <cstdint>

class CountedString;
class DiskFile;
class LibraryFile;
class OldLibraryReader;

// Converts the older library file (an open DiskFile is taken over, else
// name and folder are opened) into the library object, which is left
// closed: 0 converted (the file now holds the new library), 1 the user
// declined, 512 the old file could not be copied aside, 1107 no older
// library or one that cannot be converted, 1272 for the file errors 1206
// and 226, 1109 memory, otherwise the error of the step that failed. The
// result also goes to the out code when one is given.
int16_t ConvertOldLibrary(LibraryFile* library, DiskFile* file, const CountedString& name,
                          const CountedString* folder, uint8_t mode, bool openOption, int16_t* result);

// Brings the version-3 file the reader has open to version 4 in place: 0
// or a read or write error. While it runs, block 0's byte 0 is 0x3F (0x7F
// for the other byte order), which no open accepts.
int16_t ConvertLibraryBlocks(OldLibraryReader& reader);

// Called at every step of a conversion (each 10 blocks of the version-3
// pass, each class), when installed: tests stop a conversion halfway by
// throwing from it.
using OldConversionStepHook = void (*)(int32_t step);
void SetOldConversionStepHook(OldConversionStepHook hook);
