// Drawing stored pictures.
//
// A picture block is a 16-byte header and the picture's data in one of
// several kinds. This file reads the fields it needs (the block format as a
// whole belongs to the picture code of the window objects):
//
//   OFFSET SIZE MEANING
//        0    1 not read here
//        1    1 kind: 0 monochrome bitmap, 2 device-dependent bitmap,
//               3 Windows metafile, 4 device-independent bitmap, 5 colour
//               pixel map, 8 enhanced metafile; other values are the library
//               identifier of an external picture component
//        2    4 external pictures: component identifier (little-endian)
//        6   10 not read here
//       16    . the data, by kind:
//
//   kind 0, at 16, big-endian: 4 bytes unused, 16-bit bytes per row, then
//           the bounds top, left, bottom, right (16-bit each); the rows of
//           bits follow at 30, a set bit meaning black
//   kind 2, at 16, the 24-byte BITMAP (little-endian): type, width, height,
//           bytes per row (32-bit each), planes, bits per pixel (16-bit
//           each), 4 bytes unused; the bits follow at 40, planes x height x
//           bytes-per-row bytes
//   kind 4, at 16, a packed device-independent bitmap (header, colour
//           table, bits)
//   kind 5, at 16, the portable colour bitmap (shell/drawing/picture_block.h),
//           drawn as the device-independent bitmap it converts to
//
// DrawPicture draws a block into a rectangle of a port, stretched or at its
// natural size (aligned, and cropped where the picture is larger), and
// converts sizes between the screen's resolution and the device's when the
// port draws on a printer. Every block is checked against its length before
// it is read: a block that is too short, whose sizes do not add up, or whose
// picture is empty or more than 32767 pixels across or down draws nothing.
#pragma once

#include <cstdint>

#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_types.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class DrawingPort;

constexpr uint8_t PictureKindMonochrome = 0;
constexpr uint8_t PictureKindBitmap = 2;
constexpr uint8_t PictureKindMetafile = 3;
constexpr uint8_t PictureKindDib = 4;
constexpr uint8_t PictureKindPixelMap = 5;
constexpr uint8_t PictureKindEnhancedMetafile = 8;
constexpr int32_t PictureHeaderSize = 16;
constexpr int32_t LargestPictureSide = 32767;

// Alignments of a picture in its rectangle.
constexpr int32_t PictureAlignStart = 0; // left and top (any other value)
constexpr int32_t PictureAlignEnd = 1;   // right and bottom
constexpr int32_t PictureAlignCentre = 2;

struct PictureDrawRequest {
    Point topLeft;
    Point bottomRight;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ColourValue foreground = DefaultColour; // -1: the context's own
    ColourValue background = 0xFFFFFF;
    int32_t alignment = 0;
    bool naturalSize = false;
    bool spare = false;
    bool realisePalette = false;
};

// The kind-0 record, in the machine's order, bounds as left, top, right,
// bottom.
struct MonochromeBounds {
    int16_t bytesPerRow = 0;
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};
// Reads the 14-byte record at record (big-endian, bounds top, left,
// bottom, right).
MonochromeBounds ReadMonochromeBounds(const uint8_t* record);

// A source or destination rectangle as origin and extent.
struct PictureBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Fits the source into the destination: stretched, the destination is the
// whole rectangle and the source stays whole; at natural size the source is
// taken from screen pixels to the device's, each axis aligned (the larger
// side cropped: the destination when the source is smaller, the source when
// it is larger) and the source taken back to screen pixels. False only when
// a resolution is not known (0).
bool FitPictureRect(PictureBox& source, PictureBox& destination, int32_t dpiX, int32_t dpiY,
                    int32_t alignment, bool naturalSize);

// A monochrome bitmap from a kind-0 block (set bits black), with its
// record; null when the block is refused or the bitmap cannot be made. The
// caller deletes it.
platform::HBITMAP CreateMonochromeBitmap(MonochromeBounds& bounds, const uint8_t* block, uint32_t length);

// The picture header of a metafile block (kind 3 and 8): mapping mode and
// extents; the bits follow it. See ReadMetafileBlock in the source for
// where it lies.
struct MetafilePictureHeader {
    int32_t mappingMode = 0;
    int32_t xExtent = 0;
    int32_t yExtent = 0;
};

// The viewport extent a metafile of the isotropic or anisotropic mapping
// mode is played into, with the destination aligned and cropped for a size
// in hundredths of a millimetre (x extent > 0) or fitted to an aspect ratio
// (x extent < 0). Without the device's size or a y extent it fills the
// rectangle as when stretched. Always true.
bool MetafileViewport(int32_t mappingMode, int32_t xExtent, int32_t yExtent, bool naturalSize,
                      int32_t alignment, int32_t pixelsX, int32_t pixelsY, int32_t millimetresX,
                      int32_t millimetresY, PictureBox& destination, int32_t& viewportX, int32_t& viewportY);

// The metafile of a metafile block (the whole block, header included),
// with its picture header; null when the block holds none (or, enhanced,
// holds an enhanced metafile: EnhancedMetafileFromPictureData gives that).
// The caller deletes it (DeleteMetaFile).
platform::HMETAFILE MetafileFromPictureData(const uint8_t* block, MetafilePictureHeader& header,
                                            uint32_t length, bool enhanced);
// The enhanced metafile of a kind-8 block; null when it holds none. The
// caller deletes it (DeleteEnhMetaFile).
platform::HENHMETAFILE EnhancedMetafileFromPictureData(const uint8_t* block, MetafilePictureHeader& header,
                                                       uint32_t length);

// Plays a metafile block (the whole block, header included) into the
// rectangle. An enhanced metafile (kind 8) fills the rectangle when
// stretched; at natural size its frame (hundredths of a millimetre) is
// taken to the device's resolution, aligned in the rectangle and cropped
// to it.
void DrawMetafilePicture(platform::HDC dc, const uint8_t* block, uint32_t length, Point topLeft,
                         Point bottomRight, bool naturalSize, int32_t alignment, bool enhanced);

// Draws a kind-4 picture: data is the packed bitmap (after the block
// header) of length bytes.
void DrawDibPicture(platform::HDC dc, Point topLeft, Point bottomRight, const uint8_t* data, uint32_t length,
                    ColourValue foreground, ColourValue background, int32_t alignment, bool naturalSize,
                    bool realisePalette);

// Draws the block on the port's current device context.
void DrawPicture(DrawingPort& port, const PictureDrawRequest& request);
// The same on a device context.
void DrawPictureOnDc(platform::HDC dc, const PictureDrawRequest& request);
