// System tables: the classes of type 13 whose data block carries a table of
// the library (fonts, colours, formats). This file holds what every table
// shares: reading the stored block of a table by name, the common header of
// that block made native, and writing a new block back.
//
// A table's block is a sectioned record (library/content/sectioned_record.h)
// in the byte order of the machine that wrote it; bit 0x40 of byte 0 marks
// the other order. Reading swaps only the common header into a copy; each
// table swaps its own data, since only it knows the data's layout.
//
// Every table written here has this header:
//
//   OFFSET  SIZE  FIELD
//   0       1     version 3
//   1       1     kind (13 for the date formats, else 0)
//   2       4     0
//   6       2     header length H
//   8       4     element array size (the table's data, at H)
//   12      4     element data size, 1 (its reserved byte, last)
//   16      4     entry table size, 0
//   20      4     entry data size, 1 (its reserved byte, after the data)
//   24      H-24  kind-specific header fields
#pragma once

#include <cstdint>
#include <vector>

class CountedString;
class Library;

// The version every table is written with.
constexpr uint8_t SystemTableVersion = 3;

// The names of the system tables.
inline constexpr const char* SystemTableColours = "#COLORS";
inline constexpr const char* SystemTableColourMap = "#COLORMAP";
inline constexpr const char* SystemTableWindowFonts = "#WIWFONTS";
inline constexpr const char* SystemTableReportFonts = "#WIRFONTS";
inline constexpr const char* SystemTableNumberFormats = "#NFORMS";
inline constexpr const char* SystemTableBooleanFormats = "#BFORMS";
inline constexpr const char* SystemTableTextFormats = "#TFORMS";
inline constexpr const char* SystemTableMasks = "#MASKS";
inline constexpr const char* SystemTableDateFormats = "#DFORMS";
inline constexpr const char* SystemTableWindowPositions = "#WIWINDPOS";

// The common header of a stored block, in native order.
struct SystemTableHeader {
    uint8_t version = 0; // byte 0 without 0x40
    bool otherOrder = false;
    uint8_t kind = 0;
    int16_t headerLength = 0;
    int32_t elementArraySize = 0;
    int32_t elementDataSize = 0;
    int32_t entryTableSize = 0;
    int32_t entryDataSize = 0;
};

// The header of a block of the length; false when the block is shorter
// than the common header.
bool ReadSystemTableHeader(const uint8_t* bytes, int32_t length, SystemTableHeader& out);

// The stored block of the library's system table of the name: false when
// there is no class of the name, it is not a system table, it does not load
// or it holds no block.
bool ReadSystemTable(Library* library, const char* name, std::vector<uint8_t>& out);

// A new block: the header above with the given kind, header length H and
// data, the kind-specific header fields (H - 24 bytes) from the second
// argument, then the two reserved bytes.
std::vector<uint8_t> MakeSystemTableBlock(uint8_t kind, int16_t headerLength, const uint8_t* headerFields,
                                          const uint8_t* data, int32_t dataSize);

// Writes the block into the library's system table of the name, made when
// missing; a block of the other order is stored made native (as
// NativeOrderSystemTable makes it). LibraryRecordDamaged when the block's
// header does not describe its length, 1212 when the name belongs to a class
// of another type, else the error of creating or saving the class, or 0. The
// class leaves the cache.
int16_t WriteSystemTable(Library* library, const char* name, const std::vector<uint8_t>& block);

// Byte swaps in place.
void SwapWord16(uint8_t* at);
void SwapWord32(uint8_t* at);

// Makes a system table's block native before it is stored into a class:
// the date formats, colours and colour map swap their data when bit 0x40
// is set; for every name the common header is made native and the bit
// cleared.
void NativeOrderSystemTable(std::vector<uint8_t>& block, const CountedString& name);

// Reloads what depends on the library's changed system table of the name.
void RefreshSystemTable(Library* library, const CountedString& name);
// Loads the system tables of a library file that opens: the window font
// set, the report font set, the colours, the date formats, the colour map
// and the four format tables, in that order.
void LoadLibrarySystemTables(Library* library);
