// The query file of a query document: the document's library is written
// into a new file beside the saved one, which then takes the saved file's
// place in one rename, so a save that fails half-way leaves the saved query
// as it was.
#pragma once

#include <cstdint>

class CountedString;
class DiskFile;
class Library;

// The name a save writes before it renames: the query file's name with this
// appended.
constexpr const char* QueryFileNewSuffix = "~new";

// Makes the destination a byte copy of the source: its end set at the
// source's size, then pieces of the copy buffer's size (4096 bytes, or 512
// when that cannot be had) read exactly and written at the same offset.
// The first error ends the copy; 1109 when no buffer can be had.
int16_t CopyFileContents(DiskFile& source, DiskFile& destination);

// Writes the library into the query file of the name (in the folder, when
// it has none of its own). On failure the new file is deleted, the saved
// file is left untouched and the error, explained with the file's name, is
// the result.
int16_t WriteQueryFile(Library& library, const CountedString& name, const CountedString* folder);
