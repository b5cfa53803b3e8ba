// Font tables: the two font sets of an open library (windows and reports)
// and their stored tables "#WIWFONTS" and "#WIRFONTS".
//
// Objects name their font by a number 0-15 in the library's set, so that a
// design shows with the fonts a machine has. Each set holds 32 FontSpecs:
// entries 0-15 from the table, and the set's template font in every entry
// without a name and in entries 16-31.
//
// A table is a sectioned record whose header holds the 16 entries
// (system_tables.h; H = 504, no data):
//
//   OFFSET  SIZE     FIELD
//   0       24       common header: version 3, H 504, element data size 1,
//                    entry data size 1, the other sizes 0
//   24      16 x 30  entries 0-15: face name (28 bytes, zero-filled), point
//                    size, pitch-and-family, character set; an unused
//                    entry is 30 zero bytes
//   504     2        the reserved bytes
//
// A table counts as valid when its header length reads 504 in either byte
// order and the block holds the 480 entry bytes; entries are single bytes
// and need no swapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/store/drawing_specs.h"

class CountedString;
class Library;

constexpr int FontTableEntries = 16;
constexpr int FontSetEntries = 32;
constexpr int FontTableEntrySize = 30;
constexpr int16_t FontTableHeaderLength = 24 + FontTableEntries * FontTableEntrySize; // 504
// Pitch-and-family bytes: variable-pitch swiss, fixed-pitch modern.
constexpr uint8_t PitchVariableSwiss = 34;
constexpr uint8_t PitchFixedModern = 49;
// Default sizes of the two sets.
constexpr uint8_t WindowFontSize = 12;
constexpr uint8_t ReportFontSize = 10;
// The list-line codes FillFontList puts before a face name.
constexpr const char* FontListTrueType = "164";
constexpr const char* FontListDevice = "165";

// ---- Stored form ----

// Reads the 16 entries of a table block; false when it is not valid.
bool ReadFontTable(const uint8_t* block, int32_t length, FontSpec out[FontTableEntries]);
// The block of the entries; entries marked unused are written as zeros.
std::vector<uint8_t> MakeFontTableBlock(const FontSpec entries[FontTableEntries],
                                        const uint8_t used[FontTableEntries]);

// ---- Mappings ----

// The template font of the window or report set.
void FontSetTemplate(bool report, FontSpec& out);
// The default mapping: "Arial", "Courier", "Helv", "MS Sans Serif", then
// "Times" for reports or "System" for windows, completed against the
// installed fonts; the other entries are cleared.
void DefaultFontTable(bool report, FontSpec out[FontTableEntries]);
// With the installed flag every named entry takes the set's size and the
// pitch-and-family byte and character set of the installed face of its
// name (49 for "System Fixed" when no such face is installed); without it
// every named entry takes size 10 and pitch-and-family 49.
void CompleteFontTableEntries(FontSpec* entries, int count, bool report, bool installed);
// The installed face of the name: its pitch-and-family and character set.
bool FindInstalledFont(const char* face, uint8_t& pitchAndFamily, uint8_t& charSet);

// Reads the library's table into the 16 entries, or the default mapping
// when it is missing, not a system table or not valid; with the check flag
// the named entries are completed against the installed fonts. True when
// the table was read.
bool LoadFontMapping(Library* library, bool report, FontSpec out[FontTableEntries], bool check);
// Writes the used entries 0-15 of the library's set into its table.
int16_t SaveFontMapping(Library* library, bool report);
// Fills the library's set from its table (writing the default mapping when
// there is no table), with the default index and size.
void LoadLibraryFontSet(Library* library, bool report);
// For 0 <= n <= 15 and an installed face of the name: entry n takes the
// name, its pitch-and-family byte and the set's default size.
bool SetFontEntryFromInstalled(Library* library, bool report, int n, const char* face);

// Appends an enabled menu line for every named entry n of the library's
// mapping (the current library's when it has none): command first + n, the
// face name as its text.
void ListLibraryFonts(void* menu, Library* library, bool report, int32_t firstCommand);

namespace FontMapping {
// The face of entry n when 0 <= n <= 15 and the entry is used, else empty.
void GetPlatformFontName(Library* library, bool report, int n, CountedString& out);
// Maps font n (0-15) of the set to the installed face of the name: the
// entry takes the face, its pitch-and-family byte and the set's size (12 for
// windows, 10 for reports); false, and the entry unchanged, when no face of
// the name is installed.
bool SetPlatformFontName(Library* library, bool report, int n, const CountedString& face);
} // namespace FontMapping

// The lines of a font list: "System Fixed" and every installed face, each
// as character 4 and "164" for a TrueType face or "165" for a device face
// (nothing for others), a tab, character 2 and the face name.
void FillFontList(std::vector<std::string>& lines, bool printer);

// The maximum character width and height of the fixed-pitch "System" face
// at 12 points on the screen; the second and fourth values are always 8
// and 12. Without a font: 8 and 15.
void SystemFontMetrics(int16_t& width, int16_t& second, int16_t& height, int16_t& fourth);
