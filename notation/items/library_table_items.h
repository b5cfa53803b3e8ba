// The entries of a library's small tables as notation items: the members of
// the table groups of the library's preferences. Each entry is the library
// and its entry number n (from 1), and the font entries also say which of
// the two font sets they belong to:
//
//   ITEM                  KIND    TABLE                              ENTRIES  OWN PROPERTY
//   FontMappingItem       33      "#WIWFONTS" (686), "#WIRFONTS"     1-16     690 the installed face
//                                 (687)
//   ColourTableItem       34      "#COLORS" (688)                    1-16     691 the RGB value
//   DateFormatTableItem   35      "#DFORMS" (689)                    1-30     444 the format text
//   PaletteEntryItem      37      "#COLORMAP" (700)                  1-272    701 the map word
//   FormatTableItem       44-47   "#NFORMS", "#BFORMS", "#TFORMS",   1-30     444 the picture
//                                 "#MASKS" (735-738)
//
// Reading an entry reads the open library's loaded table; assigning it
// changes the entry and writes the whole table back into its system table
// at once. An entry number outside its table, or a library that is no
// longer open, leaves every request to the base answers.
#pragma once

#include <cstdint>

class Library;
class NotationItem;
struct ItemAddress;

constexpr int32_t NotationFontMappingItem = 33;
constexpr int32_t NotationColourTableItem = 34;
constexpr int32_t NotationDateFormatTableItem = 35;
constexpr int32_t NotationPaletteEntryItem = 37;
constexpr int32_t NotationFormatTableItem = 44; // of table 1; tables 2-4 are kinds 45-47
constexpr int32_t NotationLastFormatTableItem = 47;

// The table groups of the preferences.
constexpr int16_t GroupPropertyWindowFonts = 686;
constexpr int16_t GroupPropertyReportFonts = 687;
constexpr int16_t GroupPropertyColours = 688;
constexpr int16_t GroupPropertyDateFormats = 689;
constexpr int16_t GroupPropertyColourMap = 700;
constexpr int16_t GroupPropertyNumberFormats = 735;
constexpr int16_t GroupPropertyInputMasks = 738;

// New entry items (out of memory is fatal); without a parent each makes a
// new preferences item of the library and takes its child of the table's
// group code.
NotationItem* MakeFontMappingItem(const ItemAddress& caller, Library* library, int16_t n, bool report,
                                  NotationItem* parent, int16_t code);
NotationItem* MakeColourTableItem(const ItemAddress& caller, Library* library, int16_t n,
                                  NotationItem* parent, int16_t code);
NotationItem* MakeDateFormatTableItem(const ItemAddress& caller, Library* library, int16_t n,
                                      NotationItem* parent, int16_t code);
NotationItem* MakePaletteEntryItem(const ItemAddress& caller, Library* library, int16_t n,
                                   NotationItem* parent, int16_t code);
NotationItem* MakeFormatTableItem(const ItemAddress& caller, Library* library, int16_t n, int32_t kind,
                                  NotationItem* parent, int16_t code);

// ---- The groups' side ----

// Whether the code is one of the table groups of the preferences.
bool IsTableGroup(int16_t groupCode);
// The member kind and the number of entries of a table group.
int32_t TableEntryKind(int16_t groupCode);
int16_t TableEntryCount(int16_t groupCode);
// A new entry n of the group's table, without parent, code 0.
NotationItem* NewTableEntry(Library* library, int16_t groupCode, int16_t n);
// Whether the item is an entry of the group's table of the library (for the
// font groups of the same set); its entry number into n.
bool IsEntryOfTable(const NotationItem* item, int16_t groupCode, Library* library, int16_t& n);
