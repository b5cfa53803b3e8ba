// Colours: the program palette, the user colours and the colour map of a
// library, and the conversions between RGB values, the standard colour
// constants and palette indices.
//
// Objects store colours as palette indices 1-271 of their library. The
// library's colour map ("#COLORMAP") says which program palette colour each
// index shows; the first 16 entries come from the library's 15 user colours
// ("#COLORS"), entries 16-271 show the 256 program palette colours in
// order. The program palette is fixed (resource texts 23950-23981), since
// stored libraries depend on its order.
//
// Data of "#COLORS" (behind the common header of system_tables.h, H = 24,
// element array size 62):
//
//   OFFSET  SIZE    FIELD
//   0       2       count, written as 15
//   2       15 x 4  user colours 1-15, 0x00BBGGRR
//
// An older form has element array size 64: two padding bytes follow the
// count. Reading it sets the rewrite flag, and the table is written back in
// the form above.
//
// Data of "#COLORMAP" (H = 24, element array size 546):
//
//   OFFSET  SIZE     FIELD
//   0       2        header word, 0
//   2       272 x 2  entries 0-271, each a program palette index 0-255
//
// Example: a colour map whose entry 1 shows palette colour 8 begins
// 00 00 | 00 00 | 08 00 in little-endian order.
#pragma once

#include <cstdint>
#include <vector>

class Library;

constexpr int ProgramPaletteSize = 256;
constexpr int UserColourCount = 15;
constexpr int ColourMapEntries = 272;
constexpr int32_t ColourRecordSize = 62;
constexpr int32_t OlderColourRecordSize = 64;
constexpr int32_t ColourMapSize = 2 + 2 * ColourMapEntries; // 546
constexpr int32_t LastPaletteIndex = 271;
// The first resource text of the program palette (32 texts, 8 colours each).
constexpr int32_t TextProgramPalette = 23950;
// The standard colour constants 2000-2015, and 2016: no colour.
constexpr int32_t FirstStandardColour = 2000;
constexpr int32_t LastStandardColour = 2015;
constexpr int32_t StandardColourNone = 2016;
constexpr uint32_t NoColour = 0xFFFFFFFF;

// The colour record of "#COLORS".
struct ColourRecord {
    int16_t count = UserColourCount;
    uint32_t colours[UserColourCount] = {};
};

// The colour map: header word and entries 0-271.
using ColourMap = uint16_t[1 + ColourMapEntries];

// ---- The program palette ----

// Palette entry n (0x00BBGGRR), -1 for n outside 0-255.
uint32_t ProgramPaletteColour(int n);
// Reads the palette anew from the resource texts; an empty or short text
// leaves its entries as they were.
void LoadProgramPalette();
// The entry equal to the RGB value, else the nearest one by the sum of the
// bytes of (entry XOR RGB); the first entry wins a tie.
int NearestPaletteIndex(uint32_t rgb);

// Display classes by the screen's bits per pixel: 1 bit class 1, 4 bits
// class 2, else class 3.
int DisplayClassOfBits(int bitsPerPixel);
int ScreenDisplayClass();

// ---- Constants and indices ----

// The colour reference (red in the low byte) of a standard colour constant;
// 2016 gives -1, any other number 0.
uint32_t StandardColourRGB(int32_t constant);
// The program palette colour shown by map entry index of the library
// (1-271), else -1.
uint32_t PaletteColour(Library* library, int32_t index);
// The index under which a standard colour constant is stored: 0 for 2016,
// else the first map entry 1-271 (of the current library's map when there
// is one, else of the map given) holding its nearest palette index p, else
// p itself.
int32_t PaletteIndexOfColour(const uint16_t* map, int32_t constant);
// The highest map entry (271 down to 0) holding the nearest palette index
// of the RGB value, or 0.
int32_t MapPositionOfColour(const uint16_t* map, uint32_t rgb);
// The nearest palette index of the RGB value; when it is 0 or the flag is
// clear and a current library's map entry e holds it, e + 1.
int32_t PaletteIndexForRGB(uint8_t red, uint8_t green, uint8_t blue, bool preferMap);

// ---- Stored forms ----

// Reads a "#COLORS" block of the length. False when nothing was loaded
// (the record then holds the defaults to use); the rewrite flag asks for
// the table to be written back.
bool ReadColourRecord(const uint8_t* block, int32_t length, ColourRecord& out, bool& rewrite);
std::vector<uint8_t> MakeColourRecordBlock(const uint32_t colours[UserColourCount]);
// Reads a "#COLORMAP" block into the map; false when nothing was loaded.
bool ReadColourMap(const uint8_t* block, int32_t length, uint16_t* map);
std::vector<uint8_t> MakeColourMapBlock(const uint16_t* map);
// Swap the data of a block in the other byte order (the header's sizes are
// read in that order).
void SwapColourRecordData(uint8_t* block, int32_t length);
void SwapColourMapData(uint8_t* block, int32_t length);
// Swaps the bytes of the header word and of all 272 entries.
void SwapColourMap(uint16_t* map);

// ---- Maps ----

// Entries 1-15 from the default user colours (class 3: the nearest palette
// index; classes 1 and 2: the highest palette index equal to the colour,
// else 0), entries 16-271 the palette in order, entry 0 and the header 0.
void BuildDefaultColourMap(uint16_t* map, int displayClass);
// Entries 0-15 the nearest palette indices of the library's user colours
// 0-15, entries 16-271 the palette in order.
void BuildColourMapFromLibrary(uint16_t* map, Library* library);

// ---- A library's colours ----

// Reads "#COLORS" of the library; false when nothing was loaded (the record
// then takes the default user colours of the program settings).
bool LoadColours(Library* library, ColourRecord& out, bool& rewrite);
// Writes the library's user colours 1-15 into "#COLORS" and, on success,
// into the default user colours of the program settings.
int16_t SaveColours(Library* library);
// When a library opens or its "#COLORS" changed.
void LoadLibraryColours(Library* library);
void SetLibraryUserColour(Library* library, int n, uint32_t rgb);
// Reads "#COLORMAP" into the map (built from the library when nothing was
// loaded); true when the table was loaded.
bool LoadColourMap(Library* library, uint16_t* map);
int16_t SaveColourMap(const uint16_t* map, Library* library);
// Writes the open library's own map into "#COLORMAP"; 0 on success.
int16_t SaveLibraryColourMap(Library* library);
// Word index + 1 of the map (map entry index, 0-271) takes the program
// palette index nearest the standard colour constant; false, and the map
// unchanged, for a number that names no colour (2016 and above, or an
// index outside the map).
bool SetColourMapEntryFromSystemColour(uint16_t* map, int32_t constant, int32_t index);
// Loads the library's map; when no table was loaded, saves it.
void LoadOrCreateColourMap(Library* library);
