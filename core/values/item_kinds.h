// Kinds of the entries that tool windows and listings show, and their
// names.
//
// Item kinds 10 to 17 are comparisons of a field (10 to 15 with a value,
// 16 and 17 without); kinds 2, 4 and 5 are the special lines of a search.
// Their names are the "$"-separated parts of one resource text.
#pragma once

#include <cstdint>

class CountedString;

// The text whose "$"-separated parts name the item kinds.
constexpr int32_t TextItemKindNames = 6001;

// True for item kinds 10 to 17.
bool IsFunctionItemKind(int16_t kind);
// True for item kinds 2 and 10 to 15.
bool IsNumberedItemKind(int16_t kind);
// The kind's name: parts 1 to 6 for kinds 10 to 15, 11 and 12 for kinds 16
// and 17, 8 to 10 for kinds 2, 4 and 5; "???" when the text lacks the part;
// empty for any other kind.
void ItemKindName(int16_t kind, CountedString& out);
