// The host services that get and set single values for a component.
//
// A component names the value by a field number (externals/host/
// field_numbers.h), or by a name or notation path text, and moves it in a
// value type (externals/host/component_values.h). Names resolve like the
// variable names of the calling method; without a running call they name
// nothing. A number or name that names nothing reads as an empty character
// value and is not assigned.
#pragma once

#include <cstdint>

#include "externals/components/common/component_protocol.h"

namespace HostServices {

// 28: the field number of the name (counted text), 0 when no call runs or
// the name does not resolve.
int16_t FieldReferenceByName(const uint8_t* countedName);
// 56: frees a reference table entry; other numbers are ignored.
void ReleaseFieldReference(int16_t field);
// 38 and 29.
void GetValue(int16_t field, int16_t type, int32_t max, void* buffer);
void GetNumber(int16_t field, double* out);
// 51: the function form of 38.
void GetValueAlternate(int16_t field, int16_t type, int32_t max, void* buffer);
// 30 and 31.
void SetValue(int16_t field, int16_t type, ComponentWord value);
void SetNumber(int16_t field, const double* value);
// 57 to 60: option 0 resolves the name in the calling method; another
// option is a field whose object starts the notation path of the name (a
// path not read whole names nothing), or, with an empty name, the field
// itself. A null name does nothing.
void GetNotationValue(int16_t option, int16_t type, int32_t max, const uint8_t* countedName, void* buffer);
void GetNotationNumber(int16_t option, const uint8_t* countedName, double* out);
void SetNotationValue(int16_t option, int16_t type, const uint8_t* countedName, ComponentWord value);
void SetNotationNumber(int16_t option, const uint8_t* countedName, const double* value);
// 61: whether the value is a null value of its type (field 0: false).
bool IsValueNull(int16_t field);
// 62: assigns a null character value, following references; false for 0.
bool SetFieldNull(int16_t field);

} // namespace HostServices
