// The text form of a menu line, as the resource texts of the built-in menus
// and the method names of a menu class write it.
//
//   Text\Shortcut<B *123
//
// From the end: trailing decimal digits (read only where a command number
// is asked for) are the command the line runs; a "*" just before them makes
// the same number the text id of a built-in menu hung on the line as its
// submenu; blanks before them are dropped. A run of more than nine digits
// is no command: it stays in the text, which then has command 0. A trailing
// "<" with one of the letters B, I, O, S or U is a style mark and is
// dropped. The part after the last "\" (when that is neither the first nor
// the last character) is the shortcut: it is read as a key code, and the
// text shows it after a tab with the modifier names written out. A text
// beginning with "-" is a separator, and becomes empty.
#pragma once

#include <cstdint>

#include "core/text/key_code.h"

class CountedString;

// The longest run of digits read as a command.
constexpr int MaximumMenuCommandDigits = 9;

struct MenuLineParts {
    int32_t command = 0;
    int32_t submenuTextId = 0; // 0: no submenu
    KeyCode shortcut;
};

// Splits the text in place (it keeps what the line shows) and answers its
// parts; without withCommand trailing digits stay text.
MenuLineParts ParseMenuLineText(CountedString& text, bool withCommand);
