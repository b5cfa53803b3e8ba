// Picture blocks: their natural sizes and the conversions between their
// kinds.
//
// A picture block is a 16-byte header whose byte 1 is the kind, then the
// data (shell/drawing/stored_pictures.h). The program's own portable colour
// bitmap is kind 5; it is stored big-endian so that it reads alike
// everywhere, and device-independent bitmaps (kind 4) and metafiles (kinds
// 3 and 8) are turned into it and it back into a device-independent bitmap
// for drawing and the clipboard.
//
// Kind 5, after the 16-byte header, all numbers big-endian:
//
//   OFFSET SIZE MEANING
//        0    2 offset of the colour table section from here: 40
//        2    1 0xCC (anything else is refused)
//        3    1 0x10
//        4    2 row bytes in the low 15 bits (bit 14 set is refused)
//        6    2 top (0)
//        8    2 left (0)
//       10    2 bottom (the height)
//       12    2 right (the width)
//       14    2 0 (anything else is refused)
//       16    2 bits per pixel: 1, 2, 4, 8, 16, 24 or 32
//       18    2 1 (anything else is refused)
//       20    2 bits per pixel again (a different value is refused)
//       22    2 bytes of the colour table section, 0 for none
//       24    4 bytes of pixel data: rows x row bytes
//       28    4 0 (two 16-bit zeros)
//       32    8 0 (two 32-bit zeros)
//       40    . the colour table section when its size is not 0:
//                 0    4 0
//                 4    2 0
//                 6    2 the number of colours minus 1 (at most 255)
//                 8    . 8 bytes a colour: 16-bit 0, then red, green and
//                        blue as 16-bit values, an 8-bit component c
//                        stored as c x 257
//        .    . the pixel rows, bottom row first, each of the row bytes:
//               width x bits per pixel / 8, rounded up to whole bytes and
//               then to an even number
//
// A picture without a colour table of 8 bits or fewer has two colours,
// white for 0 and black for 1. Every reader is bounded by the length it is
// given: a picture cut short, or whose sizes do not add up, gives false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/draw/gdi_types.h"
#include "shell/drawing/geometry.h"

class MemoryBlock;

constexpr int32_t PortableHeaderSize = 40;
constexpr uint8_t PortableMarker = 0xCC;
constexpr uint8_t PortableVersion = 0x10;
constexpr int32_t PortableTableHeaderSize = 8;
constexpr int32_t PortableTableEntrySize = 8;
constexpr int32_t PortableLargestRowBytes = 0x3FFF;
constexpr int32_t PortableLargestColourCount = 256;

// The messages of a metafile that cannot be converted.
constexpr int32_t MessageMetafileNotRead = 10071;
constexpr int32_t MessageMetafileNotConverted = 10070;

namespace PictureBlock {

// The natural size of the picture as a rectangle at 0, 0 (kind 0: its frame
// as stored); empty when the block holds no picture whose size it can read.
// An object of a UI component has the size its library tells (empty when
// none answers); component is handed to the library.
void GetSize(const uint8_t* block, size_t length, Rect& out, bool component);
void GetSize(const MemoryBlock& block, Rect& out, bool component);
// The frame of kind 5 data (after the block's header): left, top, right and
// bottom from offsets 8, 6, 12 and 10; false (empty) when the header does
// not fit.
bool GetPortableSize(const uint8_t* data, size_t length, Rect& out);

// Turns a kind 4, 3 or 8 picture into kind 5, in place; false with the
// block unchanged for other kinds and on any failure.
bool ConvertToBitmap(MemoryBlock& picture);
// A kind 5 picture as a kind 4 one, in place; false, the picture unchanged,
// when it is not a whole kind 5 picture.
bool FromDeviceIndependentBitmap(MemoryBlock& picture);

// A kind 5 block (header and data) of the packed DIB at dib (length bytes):
// false for a 12-byte core header, compressed bits or sizes the format
// cannot hold, or a DIB cut short. 4-bit bitmaps and 24-bit ones without a
// colour count are taken through an 8-bit bitmap of the default palette.
bool ToPortableBitmap(const uint8_t* dib, size_t length, MemoryBlock& out);
// A packed DIB (40-byte header) in moveable global memory of kind 5 data
// (after the block's header, length bytes); 2-bit pixels are widened to 4.
// False, and out null, when the data is refused or cut short.
bool PortableToDib(const uint8_t* data, size_t length, platform::HGLOBAL& out);
// A kind 5 block of kind 3 or 8 data (after the block's header: the 16-byte
// record of mapping mode, x and y extents, then the bits), played into a
// white bitmap of the screen's depth. Tells the user (10071, 10070) and
// gives false when it fails.
bool MetafileToPortable(const uint8_t* data, size_t length, MemoryBlock& out, bool enhanced);

} // namespace PictureBlock

// The program's 256-entry palette: entry i is red (i mod 8) x 32, green
// ((i / 8) mod 8) x 32, blue (i / 64) x 64. The caller deletes it.
platform::HPALETTE MakeDefaultPalette();
// The colour of entry i of that palette.
platform::PALETTEENTRY DefaultPaletteEntry(int32_t index);
