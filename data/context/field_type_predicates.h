// Questions asked of a field's type descriptor: whether it carries a length
// or a display width, how wide it is shown, how much room a value of it
// takes, and what kind of number it holds.
#pragma once

#include <cstdint>

#include "core/rows/field_types.h"

// Characters, binaries and the older length-bearing column codes.
bool TypeHasLength(const FieldType& type);
// A length-bearing type other than binary.
bool TypeHasDisplayLength(const FieldType& type);
// Everything but the container types (lists, rows and their kin).
bool TypeIsScalar(const FieldType& type);
bool TypeIsScalarTest(const FieldType& type);
// The record-number (sequence) type.
bool TypeIs24(const FieldType& type);
bool TypeIsTextOrContainer(const FieldType& type);
// The width cut to the widest the type is shown in.
int32_t ClampToTypeWidth(const FieldType& type, int32_t width);
// True for the numeric types (24, 25, 26), with what kind of number.
bool GetNumericTypeInfo(const FieldType& type, bool& isSigned, bool& hasDecimals, bool& floating);
// The bytes a value of the type takes at most when stored.
int32_t TypeStorageEstimate(const FieldType& type);
// The width a value of the type is shown in, for the packed field type.
int32_t TypeDisplayWidth(const FieldType& type, int32_t packedType);
