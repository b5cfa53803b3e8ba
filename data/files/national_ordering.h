// The national sort order of data files and the ordering table derived
// from it.
//
// A national order is 256 bytes: byte 0 is 0 and bytes 1 to 255 list the
// character codes 1 to 255 in the order in which keys sort. It is built from
// the settings section "<program name> National Ordering": values "NATORD1",
// "NATORD2", ... each name a group of characters that sort together, placed
// where the first of them stands. When "NATORD1" is missing the groups of
// the resource texts 760, 761, ... are used and written to the settings.
#pragma once

#include <cstdint>

constexpr int32_t TextProgramName = 1;
constexpr int32_t TextFirstOrderingGroup = 760;

void BuildNationalOrdering(uint8_t order[256]);

// Entry c of the table is the position (0 to 254) of the first byte equal
// to c among bytes 0 to 254 of the order, or 255 when there is none.
void BuildOrderingTable(const uint8_t order[256], uint8_t table[256]);

// Moves the characters of a group out of their places and in again, in
// the group's order, at the place of the first of them.
void ApplyOrderingGroup(uint8_t order[256], const uint8_t* group, int length);

// Where the ordering groups are kept: the settings key of the program,
// written through the registry. Until the settings store of the shell
// exists, the key is built here the same way, without the installation's
// folder part.
bool ReadOrderingValue(const char* name, char* out, uint32_t size);
bool WriteOrderingValue(const char* name, const char* value);
