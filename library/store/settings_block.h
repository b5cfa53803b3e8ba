// The library settings block: 512 bytes in content column 9 of item 256.
//
// In memory:
//
//   OFFSET   SIZE  DESCRIPTION
//   0        1     0 (the marker's place in the stored form)
//   1        1     settings-changed mark (1 after MarkSettingsChanged)
//   4        4     library number, big-endian, never 0
//   8        16    settings words 1 to 8: word n is 16-bit big-endian at
//                  byte 6 + 2n
//   24       4     a second copy of the library number
//   28       144   access names 0 to 8: name n at 28 + 16n, a length byte
//                  and up to 15 characters in the stored character set
//   172      340   zero
//
// Stored form (scrambled):
//
//   OFFSET   SIZE  DESCRIPTION
//   0        1     marker 0xA7
//   1        511   block byte i (1 to 511) at stored position
//                  P(i) = 1 + ((i - 1) * 200) mod 511, as
//                  S[P(i)] = ((B[i] ^ (i * 37 mod 256)) + R(i)) mod 256,
//                  where the running sum R(i) = (0x5A + B[1] + ... +
//                  B[i - 1]) mod 256
//
// 200 is prime to 511, so P is a permutation of 1 to 511. Reading undoes
// the steps in the order i = 1, 2, ..., 511. A stored form whose first
// byte is not the marker, or that is shorter than 512 bytes after its
// extension with zeros, reads as the zero block (library number 0: not a
// library).
//
// Example: the zero block is stored as A7, then at position P(i) the byte
// (i * 37 + 0x5A) mod 256: stored byte 1 (i = 1) is 7F, stored byte 201
// (i = 2) is A4.
#pragma once

#include <cstdint>

#include "library/store/item_handle.h"

class CountedString;
class Library;

constexpr int32_t SettingsBlockSize = 512;
constexpr uint8_t SettingsBlockMarker = 0xA7;
constexpr int32_t SettingsChangedOffset = 1;
constexpr int32_t SettingsNumberOffset = 4;
constexpr int32_t SettingsNumberCopyOffset = 24;
constexpr int32_t SettingsWordBase = 6;  // word n at 6 + 2n
constexpr int32_t SettingsNameBase = 28; // name n at 28 + 16n
constexpr int32_t SettingsNameSize = 16;
constexpr int16_t SettingsWordCount = 8;
constexpr int16_t AccessNameCount = 9;
constexpr int32_t AccessNameLimit = 15;

// Turns the block into its stored form and back (exact inverses).
void ScrambleSettingsBlock(const uint8_t* block, uint8_t* stored);
void UnscrambleSettingsBlock(const uint8_t* stored, uint8_t* block);

uint32_t SettingsLibraryNumber(const uint8_t* block);
uint32_t SettingsLibraryNumberCopy(const uint8_t* block);

// An ItemHandle on item 256 that owns the 512-byte block.
class LibraryHeaderBlock : public ItemHandle {
public:
    // Opens item 256; with read the block is read from content column 9
    // (a zero block when the item could not be loaded; its error is still
    // given).
    LibraryHeaderBlock(Library* library, bool read, int16_t& error);
    ~LibraryHeaderBlock() override;

    // A fresh zero block with a new library stamp at bytes 4 and 24
    // (InitNewLibrarySettings).
    int16_t InitNew();
    // Writes the stored form into column 9 and saves with the flag; 1109
    // when out of memory. A handle opened without the block saves the
    // content as it stands.
    int16_t Save(bool flag) override;
    // Fills the block with zeros, frees it and closes the handle.
    void CloseBlock();

    uint8_t* Block() { return m_block.Data(); }
    bool HasBlock() const { return m_block.Length() >= SettingsBlockSize; }

private:
    MemoryBlock m_block;
};
