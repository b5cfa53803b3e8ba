// Device-independent bitmaps and the picture conversions around them.
//
// The clipboard, the drawing helpers and the component value services move
// pictures between the program's picture blocks (a 16-byte header whose
// byte 1 is the kind, then the data: shell/drawing/stored_pictures.h) and
// the platform's forms: packed device-independent bitmaps (DIBs) in global
// memory, bitmaps, palettes and metafiles.
//
// A packed DIB is one block: a bitmap header, its colour table, the pixel
// bits. Two headers are read: the 12-byte core header (16-bit width and
// height, planes, bit count; colour entries of 3 bytes blue, green, red) and
// the 40-byte information header (colour entries of 4 bytes). Everything
// made here has the 40-byte header and 4-byte entries.
//
//   colour count     core: 2, 16, 256 for 1, 4, 8 bits, else 0;
//                    information: colours used when not 0, else for 24 bits
//                    the important colours, else 2, 16, 256 for 1, 4, 8
//                    bits, else 0
//   table bytes      count x 3 (core), count x 4 (information)
//   row bytes        ((width x bits + 31) / 32) x 4
//   image bytes      row bytes x height, wherever the header says 0
//
// The picture kinds made and read here, after the 16-byte header (its other
// bytes 0 when made here):
//
//   kind 3   METAFILEPICT as stored (32-bit mapping mode, x extent, y
//            extent, 4 bytes zero), then the metafile bits
//   kind 4   a packed DIB; in file format preceded by the 14-byte bitmap file
//            header (type word 0x4D42 "BM" at 0, the bits' offset from the
//            file header's start, 32-bit, at 10)
//   kind 8   16 bytes of zero where kind 3 has its record (the drawing code
//            reads the bits at 32), then the enhanced metafile bits
//
// Every reader is given the length of what it reads and never reads past
// it: a header, table or bits that would run past the block give null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/draw/gdi_types.h"

class MemoryBlock;

constexpr int32_t DibCoreHeaderSize = 12;
constexpr int32_t DibInfoHeaderSize = 40;
constexpr int32_t BitmapFileHeaderSize = 14;
constexpr uint16_t BitmapFileType = 0x4D42;
constexpr int32_t StoredMetafilePictSize = 16;

// The figures of a header at dib (length bytes there); 0 when no header of
// 12 or 40 bytes fits.
int32_t DibColourCount(const uint8_t* dib, size_t length);
int32_t GetDibColourTableBytes(const uint8_t* dib, size_t length);
int64_t DibRowBytes(int32_t width, int32_t bitCount);
int64_t DibImageBytes(int32_t width, int32_t height, int32_t bitCount);

// A kind 4 picture into the holder: the header, then the DIB's bytes (the
// global block's size). 0, or 1 when the DIB is empty or cannot be locked.
int16_t DibToPicture(platform::HGLOBAL dib, MemoryBlock& holder);
// A kind 3 picture from a global METAFILEPICT, or with enhanced a kind 8
// picture from an enhanced metafile (the handle is its HENHMETAFILE). 0, or
// 1109 (ErrorOutOfMemory) when the bits cannot be read.
int16_t MetafileToPicture(void* handle, MemoryBlock& holder, bool enhanced);

// A packed DIB's header (40 bytes) and colour table without bits, from a
// kind 2 or 4 picture (fileFormat: after the file header too); a core header
// is widened. Null for a header neither 12 nor 40 bytes, or one that does
// not fit.
platform::HGLOBAL PictureToDib(const uint8_t* block, size_t length, bool fileFormat);
// The same with the bits: in file format from the file header's offset when
// it is not 0 and inside the block, else after the file header, the DIB
// header and its colour table; null when the bits would run past the block.
platform::HGLOBAL PictureToPackedDib(const uint8_t* block, size_t length, bool fileFormat);
// Whether a kind 4 picture holds a file header.
bool IsFileFormatPicture(const uint8_t* block, size_t length);

// The DIB's header in 40-byte form, with the image size and (when 0) the
// colour count filled in; false for a null handle or no header.
bool ReadDibHeader(platform::HGLOBAL dib, platform::BITMAPINFOHEADER& out);
// A palette of a 40-byte DIB's colour table; for a 24-bit DIB without one
// 256 entries of 8 reds, 8 greens and 4 blues, red changing fastest; null
// otherwise. The caller deletes it.
platform::HPALETTE CreateDibPalette(const uint8_t* dib, size_t length);
platform::HPALETTE GetDibPalette(platform::HGLOBAL dib);
// A bitmap with the DIB's pixels; null when the DIB is not whole.
platform::HBITMAP CreateBitmapFromDib(const uint8_t* dib, size_t length);
// A packed DIB (40-byte header) copied from one in memory; its header and
// colour table alone with DibHeaderFromMemory.
platform::HGLOBAL PackedDibFromMemory(const uint8_t* dib, size_t length);
platform::HGLOBAL DibHeaderFromMemory(const uint8_t* dib, size_t length);
// A packed DIB of the bitmap: the colour count (0: planes x bits of the
// bitmap) gives 1 bit for up to 1, 4 for up to 4, 8 for up to 16 colours,
// else 24 bits without compression; the palette (null: the default one)
// gives the colour table. Null on any failure.
platform::HGLOBAL CreateDibFromBitmap(platform::HBITMAP bitmap, uint32_t compression, int32_t colours,
                                      platform::HPALETTE palette);
