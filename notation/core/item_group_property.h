// The properties of a notation item that name groups of named child items.
//
// A name given without its full path is looked for in an item and, depth
// first, in the child items of every such property, in the order of the
// item's property table; the common property 12 of every item answers the
// same question for a property number.
#pragma once

#include <cstdint>

// True for 60, 64, 68, 69, 71, 72, 106, 108, 146, 149 and 491, and for 109
// to 112 and 153 while a notation path is being resolved to a class.
bool IsItemGroupProperty(int32_t property);
