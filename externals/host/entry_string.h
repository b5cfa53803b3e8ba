// The entry strings of a component library.
//
// Each text of a library's string table from its first string id upward is
// one entry: "[~][group~][=]name(parameter text):entry id", for example
// "Date and Time~dadd():259670018". A text that begins with "*" is no entry:
// the rest of it, up to 80 characters, names the export that serves every
// entry of the library. The first missing or empty text ends the table.
#pragma once

#include <cstdint>
#include <string>

// The length of the texts an entry keeps.
constexpr int EntryNameCapacity = 80;
constexpr int ExportNameCapacity = 80;
// The buffer a library's text is read into.
constexpr int EntryStringBufferSize = 256;

// Whether the text names the library's export ("*name").
bool IsExportNameString(const std::string& text);
// The export name of such a text: after the "*", cut to 80 characters.
std::string ExportNameOfString(const std::string& text);
// The entry id: the decimal digits right after the first ":" (reading stops
// at the first other character); 0 without ":".
uint32_t EntryIdOfString(const std::string& text);
// The entry name: with a ":", everything from the first "(" on removed (none
// without a "("), then a leading "=" removed; without a ":" the whole text.
// Cut to 80 characters.
std::string EntryNameOfString(const std::string& text);
