// Notation path text: how a path typed in a method line becomes a chain of
// items, and how a chain is written back as text.
//
// A path is a sequence of elements joined by the path separator (the fourth
// character of resource text 712): names, quoted names (between the quote
// text; a strict quote is the quote text followed by character 31 and ends
// only at the same pair), numbers, names with bracketed calculations, and
// argument lists in parentheses. A first element that is the name of
// property 13 is the item of the current call, one that is the name of
// property 60 the visible root, any other is looked up under a hidden root.
#pragma once

#include <cstdint>
#include <string>

// The marks of stored path elements: a strict quote follows the quote text,
// a bracketed calculation of a built name starts after the calculation
// mark; argument lists are item lists of their own kind.
constexpr uint8_t StrictQuoteMark = 31;
constexpr uint8_t CalculationMark = 1;
constexpr int16_t ArgumentListKind = 9;

class CountedString;
class NotationItem;
class ValueCell;
struct ItemAddress;

// Parses text from start up to end (or a terminator, whose position end
// then receives) into a chain built on top of the start item. 0, or an
// error with the range of text at fault and no chain.
int16_t ParseNotationPath(NotationItem* startItem, NotationItem*& chain, const ItemAddress& caller,
                          const uint8_t* text, int32_t start, int32_t& end, const std::string* terminators,
                          int32_t& errorStart, int32_t& errorEnd, bool refuseSingleName,
                          bool inputConversion);

// A child of the chain's head by name. When the result came from a member
// lookup, the old chain has been deleted and chain is null.
NotationItem* FindChildByName(NotationItem*& chain, const ItemAddress& caller, ValueCell& name,
                              bool searchGroups, bool memberLookupForDollarNames, uint8_t flag);

// The first number of the full table whose name a '$' text is; else 0.
int16_t PropertyCodeOfName(ValueCell& name);
bool IsNameOfPropertyCode60(ValueCell& name);
bool IsNameOfPropertyCode13(ValueCell& name);

// Whether a text is a plain name (written without quotes).
bool IsPlainName(const uint8_t* text, int32_t length);
// Puts the quote text around a value's text when it is not a plain name.
void QuoteNameIfNeeded(ValueCell& value);
