// Showing a value cell through a display picture.
//
// The picture's kind follows the value type (ValueTypeToFormatKind): number
// pictures for numbers and integers, date formats for dates, boolean and
// text pictures for booleans and texts. The value is converted in place to
// the picture's type before it is formatted (a text that holds a number
// becomes that number), and stays converted even when the picture then
// cannot show it. Whenever a picture fails to parse or cannot show the
// value, the value's plain text is shown instead, so a display never stops
// at a bad picture.
#pragma once

#include <cstdint>

class CountedString;
class MemoryBlock;
class ValueCell;

// Writes the cell's value into out through the picture of the format kind;
// with blankZero a zero number shows as empty text. Answers whether the
// picture showed it (false: out holds the plain text); colour is the
// colour of the picture section that showed it, 0 for none.
bool FormatWithPicture(ValueCell& cell, CountedString& out, const CountedString& picture, int16_t kind,
                       bool blankZero, int32_t& colour);

// The same into a block, for texts longer than a counted string: a
// character value shown through a text picture is formatted whole (the
// text's bytes unchanged when the picture fails); any other value goes
// through FormatWithPicture. The block's length is the number of bytes
// written.
bool FormatWithPictureToBlock(ValueCell& cell, MemoryBlock& out, const CountedString& picture, int16_t kind,
                              int32_t& colour, bool blankZero);
