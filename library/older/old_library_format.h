// The stored form of a library written by an older version of the program:
// a file of 512-byte blocks in which every record is a chain of blocks. Such
// a library is never worked on directly; OldLibraryReader reads it for the
// conversion into a current library.
//
// Block n lies at byte n * 512. Every block of a record chain:
//
//   OFFSET  SIZE  FIELD
//   0       508   record bytes (508 per block)
//   508     2     next block of the chain, big-endian; 0 ends the chain
//   510     1     record kind
//   511     1     bit 0: first block of a record
//
// Records. 0xFFFF is the class directory (kind 15), its chain starting at
// block 0; 0xFFFE the library header (kind 14), starting at block 1; every
// other record is a class whose item number is its first block (2 up to
// 63999). Each record begins with the common header of a sectioned record
// (library/content/sectioned_record.h); in the stored first block the words
// at 2 and 4 hold the chain's block count and its last block.
//
// Block 0 is also the file header, overlaying the directory record:
//
//   OFFSET  SIZE  FIELD
//   0       1     format version 3, 4 or 5; +0x40 written in the other byte
//                 order; 0x3F or 0x7F while a version-3 file is converted
//   1       1     15 (the directory's kind)
//   24      8     file fields, kept when the directory is written (24-25:
//                 the number of blocks of the file)
//
// Byte order. Numbers of a record are in the order of the machine that wrote
// it: this machine's order is little-endian, the other order (bit 0x40 of
// byte 0) big-endian. Chain links are always big-endian.
//
// Block 1, the library header's first block, is stored scrambled when
// (byte 0 & 0x7F) is above 2 (see ScrambleHeaderBlock); byte 0 is plain.
//
// Directory entries carry a check word computed from the library number and
// the entry's item number (see OldCheckWord).
#pragma once

#include <cstdint>

class CharacterTable;

constexpr int32_t OldBlockSize = 512;
constexpr int32_t OldBlockPayload = 508;
constexpr int32_t OldNextBlockOffset = 508;
constexpr int32_t OldBlockKindOffset = 510;
constexpr int32_t OldBlockStartOffset = 511;
constexpr uint8_t OldBlockStartBit = 0x01;

// Record numbers of the two bookkeeping records and the item number range.
constexpr int32_t OldDirectoryRecord = 0xFFFF;
constexpr int32_t OldHeaderRecord = 0xFFFE;
constexpr int32_t OldFirstClassBlock = 2;
constexpr int32_t OldItemLimit = 64000;
// Temporary items of the reader are numbered from here up.
constexpr int32_t OldFirstTemporary = 64001;

// Block 0 as the file header.
constexpr int32_t OldFileVersionOffset = 0;
constexpr int32_t OldFileKindOffset = 1;
constexpr uint8_t OldDirectoryKind = 15;
constexpr uint8_t OldHeaderKind = 14;
constexpr uint8_t OldVersionConverting = 0x3F;
constexpr int32_t OldFileFieldsOffset = 24;
constexpr int32_t OldFileFieldsSize = 8;

// Offsets of the common record header used by the chain code.
constexpr int32_t OldChainCountOffset = 2;
constexpr int32_t OldChainLastOffset = 4;

// The library header record (kind 14): header length 192.
constexpr int16_t OldHeaderLength = 192;
constexpr int32_t OldHeaderMarkOffset = 24;
constexpr int32_t OldHeaderNumberOffset = 26;
constexpr int32_t OldHeaderWordsOffset = 30; // word n (1-8) at 30 + 2n
constexpr int32_t OldHeaderNamesOffset = 48; // name n (0-8) at 48 + 16n
constexpr int32_t OldHeaderNameSize = 16;
constexpr int32_t OldHeaderNameCount = 9;
constexpr int32_t OldHeaderWordCount = 8;

// The class directory record (kind 15): header length 128, elements of 10.
constexpr int16_t OldDirectoryHeaderLength = 128;
constexpr int32_t OldDirectoryCountOffset = 32;
constexpr int32_t OldDirectoryFlagsOffset = 36; // flag bytes 36-41
constexpr int32_t OldDirectoryDataFileOffset = 46;
constexpr int16_t OldDirectoryEntrySize = 10;
constexpr int32_t OldDirectoryEntryLimit = 2000;
// Offsets inside a directory entry.
constexpr int32_t OldEntryTypeOffset = 0;
constexpr int32_t OldEntryFileClassOffset = 1;
constexpr int32_t OldEntryItemOffset = 2;
constexpr int32_t OldEntryCheckOffset = 4;
constexpr int32_t OldEntryDataOffset = 6;

// Results of the older-library code not declared elsewhere.
constexpr int16_t OldRecordDamaged = 1055; // a record's chain or header is damaged

// Numbers in an explicit order: little-endian for this machine's order, big-
// endian for the other.
uint16_t ReadOld16(const uint8_t* at, bool otherOrder);
uint32_t ReadOld32(const uint8_t* at, bool otherOrder);
void WriteOld16(uint8_t* at, uint16_t value, bool otherOrder);
void WriteOld32(uint8_t* at, uint32_t value, bool otherOrder);
// Swaps a 16- or 32-bit number in place.
void SwapOld16(uint8_t* at);
void SwapOld32(uint8_t* at);

// Reads and turns the numbers of a record between the orders: each gives
// the value in this machine's order whichever way the record goes (when
// swap, the number is turned in place; toThisOrder tells that the record
// comes from the other order).
struct OrderTurn {
    bool swap;
    bool toThisOrder;

    uint16_t Word(uint8_t* at) const {
        uint16_t before = ReadOld16(at, false);
        if (!swap)
            return before;
        SwapOld16(at);
        return toThisOrder ? ReadOld16(at, false) : before;
    }
    uint32_t Long(uint8_t* at) const {
        uint32_t before = ReadOld32(at, false);
        if (!swap)
            return before;
        SwapOld32(at);
        return toThisOrder ? ReadOld32(at, false) : before;
    }
};

// Whether a conversion translates texts: a table is given and active.
bool TranslationActive(const CharacterTable* table);

// The scramble of block 1. Byte 0 stays plain; byte i (1 to 511) is stored
// at position 1 + ((i - 1) * 97) mod 511 as i's byte XOR a running key; the
// key starts at 0xA5 and after each byte becomes key * 5 + byte + 0x3B
// (mod 256), the byte taken before scrambling. 97 is prime to 511, so every
// position is used once; the two functions are exact inverses.
void ScrambleHeaderBlock(uint8_t* block);
void UnscrambleHeaderBlock(uint8_t* block);

// The check word of a directory entry: x = libraryNumber XOR (item *
// 0x9E3779B1) (mod 2^32), x = x XOR (x >> 15), x = x * 0x2C1B3C6D (mod
// 2^32), and the word is (x >> 16) XOR (x & 0xFFFF).
uint16_t OldCheckWord(uint32_t libraryNumber, uint16_t item);
