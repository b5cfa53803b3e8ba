// Values as they cross to and from a component.
//
// A component never sees a value cell: it reads a value in one of the
// value types of the protocol (externals/components/common/
// component_protocol.h: numbers, texts in four forms, lengths, dates and
// times, BinaryBlocks, bitmaps, metafiles, device-independent bitmaps) and
// gives one back the same way. These are the two directions; the field
// numbers say which value is meant (externals/host/field_numbers.h).
#pragma once

#include <cstdint>

#include "externals/components/common/component_protocol.h"

class ValueCell;
class MemoryBlock;

namespace HostServices {

// Writes the value in the type into the component's buffer; max is the get
// service's maximum length (a length is cut to it when it is above 0 and
// below the length). A type the table does not give, or a null buffer,
// writes nothing. Memory the host cannot allocate is fatal.
void ValueToComponentType(ValueCell& value, int16_t type, int32_t max, void* buffer);
// Makes out from the component's value argument in the type: a pointer to
// the value, or the handle itself for the handle types. An unknown type, a
// null pointer or a handle that is not live gives an empty character value.
void ValueFromComponentType(ValueCell& out, int16_t type, ComponentWord value);

// The pictures of types 9 and 13 to 15 (externals/host/component_pictures.cpp).
void PictureToComponentType(ValueCell& value, int16_t type, void* buffer);
void PictureFromComponentType(ValueCell& out, int16_t type, ComponentWord value);

// The bytes of a BinaryBlock in a global handle: the count clamped to 0 to
// 10,000,000 and to what the handle holds after the count. False (nothing
// read) for a handle that is not live.
bool ReadBinaryBlock(ComponentWord handle, MemoryBlock& out);
// A new BinaryBlock of the bytes; the handle, which the component owns.
ComponentWord MakeBinaryBlock(const uint8_t* bytes, int32_t count);

} // namespace HostServices
