// The stamp of a new library.
//
// A library file is created with its settings block (item 256) cleared in
// its first 172 bytes and a fresh stamp written twice, big-endian, at 4 and
// at 24; opening a library later keeps bytes 4 to 7 as the open library's
// stamp and refuses the file (1107) when bytes 24 to 27 are zero or differ
// from them (library/store/settings_block.h has the whole block):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    zero
//   4      4    the stamp, big-endian
//   8      16   zero
//   24     4    the stamp again
//   28     144  zero
//   172    340  not touched
//
// The stamp is the tick count (sixtieths of a second) combined with a mask
// whose lowest bit is set, negated when that is negative as a signed 32-bit
// number: always positive and odd, so never 0. Two libraries made within
// the same tick get the same stamp. Libraries made before stamps were odd
// still open: opening asks only for two equal copies that are not 0.
#pragma once

#include <cstdint>

// The bits every stamp has set.
constexpr uint32_t LibraryStampMask = 0x00000001;
// The bytes of the settings block a new library starts with cleared.
constexpr int32_t NewLibrarySettingsCleared = 172;

// The stamp made at the tick count.
int32_t LibraryStampAt(int32_t ticks);
// Clears the first 172 bytes of the settings block and writes the stamp of
// the current tick count at 4 and 24. The block has room for 512 bytes.
void InitNewLibrarySettings(uint8_t* block);
