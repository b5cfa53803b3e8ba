// The colour table of an indexed-colour picture held in a memory handle.
//
// Two small routines: one finds the entry of a colour (the window layer
// looks for the white background of a picture it draws), the other turns
// the table into a mask table, the white entry black and every other entry
// white (the shell makes the mask of a picture with a white background).
// Both act only while the display's colour flag is set.
//
// The picture block (every number big-endian, offsets from its start):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    block header; byte 1 is 5 for a picture these routines take
//   16      40    picture header; its word at offset 22 (absolute 38) is the
//                 length in bytes of the colour table with its 8-byte head,
//                 0 when the picture has none
//   56      4     colour table seed
//   60      2     colour table flags
//   62      2     number of colour entries minus one
//   64      8 n   colour entries: value, red, green, blue, 16 bits each
//
// A block of fewer than 64 bytes is refused. The entry count and the table
// length are the block's own figures and are not trusted: both routines
// read and write only the entries that lie inside the block.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"

// Layout of a picture block.
constexpr int32_t PictureBlockKindOffset = 1;
constexpr uint8_t PictureBlockKind = 5;
constexpr int32_t PictureColourTableLengthOffset = 38;
constexpr int32_t PictureColourCountOffset = 62;
constexpr int32_t PictureColourEntriesOffset = 64;
constexpr int32_t PictureColourTableHeadSize = 8;
constexpr int32_t PictureColourEntrySize = 8;
constexpr int32_t PictureBlockMinimumSize = 64;

// One entry of a colour table.
struct PictureColourEntry {
    uint16_t value = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// The index (from 0) of the first entry whose red, green and blue are the
// colour's, after copying that entry to out; -1 (out unchanged) when the
// handle, the colour or out is missing, the colour flag is clear, the block
// is refused, it has no colour table or no entry matches.
int16_t FindPictureColourEntry(platform::HGLOBAL picture, const PictureColourEntry* colour,
                               PictureColourEntry* out);

// False when the handle is missing, the colour flag is clear or the block is
// refused; true otherwise. When the picture has a colour table and an entry
// of it is white (red, green and blue 65535), the table after its head is
// filled with 255 bytes and that first white entry's red, green and blue
// become 0.
bool MakePictureMaskTable(platform::HGLOBAL picture);
