// The member groups of a class that notation reaches through its class
// item: the methods of any class (153), the lines of a search class (151)
// and the indexes of a file class (581).
//
// Each handler answers a group request (p the group's code, c the member
// code, d the further code) for the class of (library, class, class type),
// on behalf of the item the request was made on: (p, 0) the group itself,
// the member codes 40 to 49 the group handles, and the attribute questions
// through AnswerGroupAttribute. A member given as an argument counts only
// when it is an object of the group's member kind that names the same
// library and class. Every request opens the class's own accessor and
// closes it before it answers; changes are saved with the class.
#pragma once

#include <cstdint>

#include "notation/core/notation_item.h"

class Library;

// Descriptions of the add members, and of the remove member of the lines.
constexpr int32_t TextAddLineDescription = 911;
constexpr int32_t TextAddIndexDescription = 913;
constexpr int32_t TextAddConnectedFileDescription = 915;
constexpr int32_t TextAddMethodDescription = 921;
constexpr int32_t TextRemoveLineDescription = 908;
// Lines a search class may hold.
constexpr int32_t SearchLineGroupLimit = 2000;

// Group 153: methods 0 to 500 by name and number, added (at most 501
// rows), walked and removed.
int16_t AnswerClassMethods(NotationItem* item, Library* library, int32_t classItem, int32_t classType,
                           int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result);
// Group 151 of a search class: lines by number, added with kind, field and
// value (at most 2000), walked and removed.
int16_t AnswerSearchClassLines(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                               int16_t d, NotationCallRecord& record, ValueCell& result);
// Group 581 of a file class: indexes by name and number, appended on a
// field with their flags and length, walked and removed.
int16_t AnswerFileIndexes(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                          int16_t d, NotationCallRecord& record, ValueCell& result);
// The file classes a file class is connected to (members are class items of
// file classes, each with its own default chain).
int16_t AnswerConnectedFiles(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                             int16_t d, NotationCallRecord& record, ValueCell& result);
