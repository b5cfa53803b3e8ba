// The debugger's settings and their stored form, the system table "#DEBUG".
//
// Six option bytes and a 32-bit number: the trace option, whether errors,
// the debugger's method commands and a click or break key in the
// application stop in the debugger, two display options of the method
// editor, and the number of lines the trace window keeps.
//
// The table is a class of type 13 whose block is a system table
// (library/manage/system_tables.h) with the common header only:
//
//   OFFSET  SIZE  FIELD
//   0       24    the common header; header length 24, element array
//                 size the data length (10)
//   24      1     option byte 0: trace (stop at every line after a resume)
//   25      1     option byte 1: no stop in the debugger on errors
//   26      1     option byte 2: the debugger's method commands are ignored
//   27      1     option byte 3: no stop on a click or break key
//   28      1     option byte 4: the method editor's first display option
//   29      1     option byte 5: its second, which needs byte 4
//   30      4     the trace window's kept line count, signed, in the order
//                 of the machine that wrote it (bit 0x40 of byte 0: the
//                 other order)
//
// Read, a data length of 12 is the older form: the six option bytes, two
// unused bytes, then the number. A length below 10 takes the defaults for
// what is missing; 11 or more than 12, or a class of another type, gives
// the defaults (every option 0, the number 200).
#pragma once

#include <cstdint>
#include <vector>

class Library;

// The name of the table.
inline constexpr const char* SystemTableDebugSettings = "#DEBUG";

// The option bytes.
constexpr int DebugOptionTrace = 0;
constexpr int DebugOptionNoErrorStop = 1;
constexpr int DebugOptionIgnoreCommands = 2;
constexpr int DebugOptionNoUserBreak = 3;
constexpr int DebugOptionEditorDisplay = 4;
constexpr int DebugOptionEditorDisplayMore = 5;
constexpr int DebugOptionCount = 6;

// The stored data's length, and that of the older form.
constexpr int32_t DebugSettingsLength = 10;
constexpr int32_t OlderDebugSettingsLength = 12;
// The default of the kept trace lines.
constexpr int32_t DefaultTraceLinesKept = 200;

struct DebugSettings {
    uint8_t options[DebugOptionCount] = {};
    int32_t traceLinesKept = DefaultTraceLinesKept;

    bool Option(int n) const { return options[n] != 0; }
    bool operator==(const DebugSettings&) const = default;
};

// The settings of a stored data of the length, in native order unless
// otherOrder (the block's 0x40 bit).
DebugSettings DecodeDebugSettings(const uint8_t* data, int32_t length, bool otherOrder);
// The settings of a whole stored block; the defaults for anything unusable.
DebugSettings DecodeDebugSettingsBlock(const std::vector<uint8_t>& block);
// The block that stores the settings.
std::vector<uint8_t> EncodeDebugSettingsBlock(const DebugSettings& settings);

// The library's settings; the defaults without a usable table.
DebugSettings ReadDebugSettings(Library* library);
// Writes the settings into the library's table, made when missing: 0, 1212
// when the name belongs to a class of another type, else the library's error.
int16_t WriteDebugSettings(Library* library, const DebugSettings& settings);
