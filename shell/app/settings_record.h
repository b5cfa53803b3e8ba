// The settings record: the program's binary preferences.
//
// 512 bytes, little-endian, kept under one registry value (registry store) or
// in a binary settings file beside the INI file (INI store). Only version 23
// is accepted; a record of any other version is replaced by a fresh one.
// Bytes not listed are reserved: zero in a fresh record and kept as read.
//
//   OFFSET  SIZE     DESCRIPTION
//   0       2        version, 23
//   92      7 x 4    custom colours 1 to 7 (colour values 0x00BBGGRR)
//   120     4        report destination word
//   124     4        second report destination word
//   128     1        preference byte 1 (the running program uses its working copy)
//   129     1        preference byte 2; 1 in a fresh record
//   130     1        preference byte 3
//   132     8 x 4    custom colours 8 to 15
//   164     10       page and printer set-up values (a 16-bit word at 172)
//   174     1        stored characters per inch of text output; 0 reads as 10
//   175     1        stored lines per inch; 0 reads as 6
//   176     1        working characters per inch, copied from 174 at every load
//   177     1        working lines per inch, copied from 175 at every load
//   178     1        option of the system, report and import/export commands
//   180     1        help bar shown
//   181     1        set to 1 at every load
//   184     1        event hooks on
//   185     1        option of the command states
//   186     1        option of mouse tracking and list scrolling
//   190     20 x 2   installed standard menu list; all zero: the default menus
//
// Example: a fresh record is 17 00 at 0, 00 00 80 00 (0x800000) at 92,
// 00 80 00 00 (0x8000) at 96, ..., 01 at 129, 0A 06 0A 06 at 174, 01 at 181.
#pragma once

#include <cstdint>

#include "core/host/program_state.h"
#include "shell/shell_errors.h"

constexpr int32_t SettingsRecordSize = 512;
constexpr uint16_t SettingsRecordVersion = 23;

// Offsets of the record's fields.
constexpr int32_t SettingsVersionOffset = 0;
constexpr int32_t SettingsColours1To7Offset = 92;
constexpr int32_t SettingsReportDestinationOffset = 120;
constexpr int32_t SettingsReportDestination2Offset = 124;
constexpr int32_t SettingsPreference1Offset = 128;
constexpr int32_t SettingsPreference2Offset = 129;
constexpr int32_t SettingsPreference3Offset = 130;
constexpr int32_t SettingsColours8To15Offset = 132;
constexpr int32_t SettingsPageSetupOffset = 164;
constexpr int32_t SettingsStoredCharsPerInchOffset = 174;
constexpr int32_t SettingsStoredLinesPerInchOffset = 175;
constexpr int32_t SettingsHelpBarOffset = 180;
constexpr int32_t SettingsLoadedMarkOffset = 181;
constexpr int32_t SettingsCommandStateOptionOffset = 185;
constexpr int32_t SettingsMenuListOffset = 190;
constexpr int32_t SettingsMenuListCount = 20;

// The offsets 176, 177, 178, 184 and 186, the custom colour count and the fresh
// record's colours (DefaultCustomColours) are in core/host/program_state.h,
// where the lower layers read them.

struct SettingsRecord {
    uint8_t bytes[SettingsRecordSize];

    uint8_t Byte(int32_t offset) const { return bytes[offset]; }
    void SetByte(int32_t offset, uint8_t value) { bytes[offset] = value; }
    uint16_t Word(int32_t offset) const;
    void SetWord(int32_t offset, uint16_t value);
    uint32_t Long(int32_t offset) const;
    void SetLong(int32_t offset, uint32_t value);

    uint16_t Version() const { return Word(SettingsVersionOffset); }
    // Custom colour number 1 to 15.
    uint32_t Colour(int32_t number) const;
    void SetColour(int32_t number, uint32_t colour);
    // Entry 0 to 19 of the installed standard menu list.
    uint16_t MenuListEntry(int32_t index) const;
};
static_assert(sizeof(SettingsRecord) == SettingsRecordSize);

// Clears the record and makes it a fresh one of version 23.
void MakeFreshSettingsRecord(SettingsRecord& record);

// What every load does to the bytes read: the inch defaults and working
// copies, a fresh record in place of another version, the loaded mark.
void CompleteLoadedSettingsRecord(SettingsRecord& record);

// Reads the record from the settings store; 0, ErrorSettingsFile, or 1 when
// the settings file's path could not be kept. On failure the version is 0.
int16_t ReadSettingsRecord(SettingsRecord& record);

// Writes the record back; 0, ErrorFailed for another version,
// or the file error of the INI store.
int16_t WriteSettingsRecord(const SettingsRecord& record);
