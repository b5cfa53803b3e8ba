// The window parts a window class asks for, kept in its properties row,
// and their installing into an open window's parts.
//
//   COLUMN  CONTENT
//   19      option bits: 1 menu bar; 2 button strip; 3-5 the toolbar's dock
//           side (0 none, 1 top, 2 bottom, 3 left, 4 right); 6 large
//           toolbar buttons; 7 column 24 holds the menu list
//   24      the menu list, a line a menu ("*" and a number: a built-in one)
//   25      the strip's font word (StyleValue kind 11: the library's font
//           set index, size and style packed)
//   26      the strip's help pane; -1 none; 0 the class has no strip
//           settings
//   27      the strip's pane list (windows/button_strip_part.h)
//
// The toolbar value is the side with 0x80 for large buttons; a side of 0
// or 5 and more reads as no toolbar unless the raw value is asked for.
#pragma once

#include <cstdint>

#include "library/store/drawing_specs.h"

class ButtonStripPart;
class ClassObjectIterator;
class ContainerObject;
class ListObject;

// Columns of the properties row.
constexpr int16_t ClassColumnOptions = 19;
constexpr int16_t ClassColumnMenuList = 24;
constexpr int16_t ClassColumnStripFont = 25;
constexpr int16_t ClassColumnHelpPane = 26;
constexpr int16_t ClassColumnPaneList = 27;
// Bits of column 19.
constexpr uint32_t ClassOptionsMenuBar = 1u << 1;
constexpr uint32_t ClassOptionsStrip = 1u << 2;
constexpr int ClassOptionsSideShift = 3;
constexpr uint32_t ClassOptionsSideMask = 7u << ClassOptionsSideShift;
constexpr uint32_t ClassOptionsLargeButtons = 1u << 6;
constexpr uint32_t ClassOptionsMenuList = 1u << 7;
// The largest toolbar side.
constexpr int32_t LastToolbarSide = 4;

bool GetClassOption19Bit1(ClassObjectIterator& iterator);
void SetClassOption19Bit1(ClassObjectIterator& iterator, bool on);
bool GetClassOption19Bit2(ClassObjectIterator& iterator);
void SetClassOption19Bit2(ClassObjectIterator& iterator, bool on);
// The side with 0x80 for large buttons; raw keeps a side of 0 or 5 and
// more as it is stored.
uint8_t GetClassOption19Bits3To5(ClassObjectIterator& iterator, bool raw);
void SetClassOption19Bits3To5(ClassObjectIterator& iterator, uint8_t value);

// The menu list (column 24) when bit 7 of column 19 says it is there; null
// otherwise.
ListObject* GetClassMenuList(ClassObjectIterator& iterator);
// Stores the list's lines (column 1) as the menu list, each as a character
// value, a built-in menu's name ("*" and its title) as "*" and its number,
// and sets bit 7 of column 19.
void SetClassMenuList(ClassObjectIterator& iterator, ListObject& menus);

// The strip settings: the font, the pane count and the help pane. A class
// without strip settings (column 26 of 0) gives one pane, help pane 1 and
// the program's default font.
struct ButtonStripSettings {
    FontSpec font{};
    int32_t paneCount = 0;
    int32_t helpPane = 0;
};
void GetClassButtonStripSettings(ClassObjectIterator& iterator, ButtonStripSettings& out);
// Column 26 takes the help pane (above 0, else -1); the pane list is cut or
// grown to the count (new lines framed, style 1, 60 wide), made first when
// the class had none; column 25 the font's word.
void SetClassButtonStripSettings(ClassObjectIterator& iterator, const ButtonStripSettings& settings);
// The strip height: the strip font's line height plus 11, clamped to a
// byte.
uint8_t GetClassButtonStripHeight(ClassObjectIterator& iterator);

// The strip takes the class's help pane and pane list (a copy outside
// design mode; none without strip settings) and its font.
void InstallClassButtonStrip(ClassObjectIterator& iterator, ButtonStripPart& strip, bool design);
// The container takes the part settings the class asks for: the toolbar
// value, the menu bar (with a menu list) and the strip height.
void CopyClassPartSettings(ClassObjectIterator& iterator, ContainerObject& window);
