// Built-in values of the data context.
//
// The hash variables (group codes 100 to 117 and 124) with field numbers 1
// to 60 are the columns of the hash-variable row. Other field numbers of
// those groups name built-in values: the present date and time, the data
// context's date format texts and numeric settings, constants, and what the
// method language's run-time services answer. The data session hands such
// numbers to ListObject::GetContextValue and ListObject::SetContextValue
// together with the data context's settings below.
//
//   number          reading gives                  assigning does
//   63              now, date subtype 1             system item
//   100             now, date subtype 6             system item
//   109, 110, 121   format text 1, 2, 3 in words    the value's text becomes it
//   113             pi, 15 decimals                 system item
//   114             the number setting              integer clamped to -20..20
//   115             the flag as a boolean           1 when true, else 0
//   116             the floating setting, 15 dec.   stored when -1 < value < 100
//   118             the tick count                  system item
//   122, 123, 150   nothing                         refused
//   124             0 while a method runs           run counter to 0, refused
//   125             empty text while a method runs  run counter to 0, refused
//   126             a null character value          accepted, no effect
//   any other       the method language's system    system item
//                   value, translated for Windows
//
// Built-in numbers are 61 to 63, 69 to 230 and 239 and above.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

// The data context's record of settings that built-in values read and set.
struct DataContextSettings {
    // Date format texts: date subtypes 0 to 2, subtype 6, other subtypes.
    CountedText<80> formats[3];
    int16_t number = 12;
    int16_t flag = 0;
    double floating = 0;
};

// Hash-variable numbers of built-in values.
constexpr int16_t ContextValueNowDate = 63;
constexpr int16_t ContextValueNowTime = 100;
constexpr int16_t ContextValueFormat1 = 109;
constexpr int16_t ContextValueFormat2 = 110;
constexpr int16_t ContextValuePi = 113;
constexpr int16_t ContextValueNumber = 114;
constexpr int16_t ContextValueFlag = 115;
constexpr int16_t ContextValueFloating = 116;
constexpr int16_t ContextValueTicks = 118;
constexpr int16_t ContextValueFormat3 = 121;
constexpr int16_t ContextValueRunZero = 124;
constexpr int16_t ContextValueRunEmpty = 125;
constexpr int16_t ContextValueNull = 126;

// Whether a hash-variable number names a built-in value.
bool IsContextValueNumber(int32_t number);
