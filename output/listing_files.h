// The listings of a library and of a data file.
//
// A library listing prints the library's classes, file classes first, then
// menus, windows, reports, searches and system tables, one line a class
// (its name, type, file class number, item number and description), then
// the space the library takes. A data file listing prints one line a slot
// (its name, its figures, its lock-list mode and its definition numbers as
// ranges), then the blocks of the file. The lines of space figures are
// aligned on their "=": the text before it is one cell, the "=" and the
// rest another at the column of the "=". Both runners work as those of
// listings.h.
#pragma once

#include <cstdint>
#include <string>

class Library;
class OpenDataFile;

constexpr int32_t TextLibraryListingTitle = 13020; // "$": the library's file name
constexpr int32_t TextLibraryHeading = 13021;
constexpr int32_t TextLibraryColumns = 13022;
constexpr int32_t TextLibraryTotalSpace = 13023;
constexpr int32_t TextLibraryUsedSpace = 13024;
constexpr int32_t TextLibraryFreeSpace = 13025;
constexpr int32_t TextLibrarySpaceTitle = 13026;
constexpr int32_t TextDataFileListingTitle = 14020; // "$": the first segment's path
constexpr int32_t TextDataFileHeading = 14021;
constexpr int32_t TextDataFileColumns = 14022;
constexpr int32_t TextDataFileTotalBlocks = 14023;
constexpr int32_t TextDataFileAdministrativeBlocks = 14024;
constexpr int32_t TextDataFileFreeBlocks = 14025;
constexpr int32_t TextSlotShareUnknown = 14026;
constexpr int32_t TextSlotSharesUnknown = 14027;

// A line of a space figure: the text up to its first "=", then the "=" and
// the rest as a cell at the column of the "=" (the text as it is without
// one).
std::string SpaceFigureLine(const std::string& text);

bool PrintLibraryListing(int32_t destination, Library* library, void* owner = nullptr);
bool PrintDataFileListing(int32_t destination, OpenDataFile* link, void* owner = nullptr);
