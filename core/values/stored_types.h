// Stored type codes and decimal rescaling.
//
// Stored definitions of older data files, older stored lists and the type
// codes exchanged with SQL access and external components name a field's
// type by a stored type code (0 to 19) with a 16-bit parameter; in memory a
// value carries a value type (20 and up) and a subtype. The two conversions
// below are not inverse everywhere: an integer whose subtype lacks bit 0x20
// is stored as 10 and comes back as a number with bit 0x20 set, a date
// subtype other than 0, 1, 2 and 6 is stored as 17 and comes back from the
// parameter, and codes 8, 9, 13 and 19 are read but never written.
#pragma once

#include <cstdint>

// The value type and subtype of a stored code and its parameter; codes of
// 20 and above are value types and pass through with the parameter as the
// subtype.
void FromStoredTypeCode(int32_t code, uint16_t parameter, int32_t& valueType, uint8_t& subtype);

// The stored code of a value type, in place; the subtype becomes the
// stored parameter. Types other than 21 to 29 and 32 stay as they are.
void ToStoredTypeCode(int32_t& type, uint8_t& subtype);

// Families of stored codes: 0 character, 1 numeric, 3 date; every other
// code is its own family.
int32_t StoredTypeFamily(int32_t code);

// The base type of a packed field type 32 to 79; others unchanged.
int32_t BaseFieldType(int32_t fieldType);

// Multiplies the value by 10^(from - to); nothing for 0 or equal scales.
void RescaleNumber(double& value, int32_t fromDecimals, int32_t toDecimals);
