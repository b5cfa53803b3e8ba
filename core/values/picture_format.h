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
//
// The operations are members of the value cell (ValueCell::FormatWithPicture
// and ValueCell::FormatWithPictureToBlock, value_cell.h):
//   - FormatWithPicture writes the value into a counted string; with
//     blankZero a zero number shows as empty text. It answers whether the
//     picture showed the value (false: the plain text is there) and the
//     colour of the picture section that showed it, 0 for none.
//   - FormatWithPictureToBlock writes into a block, for texts longer than a
//     counted string: a character value shown through a text picture is
//     formatted whole (its bytes unchanged when the picture fails); any
//     other value goes through FormatWithPicture. The block's length is the
//     number of bytes written.
#pragma once

#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
