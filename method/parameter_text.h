// The segment map of a stored method parameter.
//
// A stored parameter mixes literal texts with names, reference tokens and
// length bytes. The map has one class byte for each stored byte: the class of
// a segment at its first byte (only where it differs from the class of the
// segment before) and 0 inside it. Classes: 1 literal text, 2 reference
// token, 3 a name inside a field item, 9 a 16-bit big-endian element length
// of a literal element, 10 a one-byte item length, 11 a 16-bit big-endian
// item length, 20 resets (see method/text/token_output.h). The character tables translate only the literal texts
// it marks.
#pragma once

#include <cstdint>

class DataContext;
class MemoryBlock;

// Fills out (count + 4 bytes, zeroed) with the segment map of count stored
// bytes of a parameter of the kind (BuildRunMap); a null context and item
// stand for the current ones. False when the block cannot be had.
bool ParameterToText(DataContext* context, const void* itemAddress, int16_t parameterKind, const void* bytes,
                     int32_t count, MemoryBlock& out);
