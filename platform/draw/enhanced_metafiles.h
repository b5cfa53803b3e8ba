// Enhanced metafiles: a recorded sequence of drawing calls in 32-bit
// records, played back into a rectangle as the same calls of this drawing
// layer, so that a picture looks alike on the screen and on a printer.
//
// All values are little-endian. The file begins with the header record:
//
//   OFFSET SIZE FIELD
//        0    4 type: 1
//        4    4 size of the header record in bytes (at least 88)
//        8   16 bounds: left, top, right, bottom in reference-device pixels
//       24   16 frame: the same in hundredths of a millimetre
//       40    4 signature " EMF" (0x464D4520)
//       44    4 version
//       48    4 size of the whole metafile in bytes
//       52    4 number of records
//       56    2 number of object slots (slot 0 is the metafile's own)
//       58    2 reserved
//       60   12 description and palette (not read)
//       72    8 reference device in pixels: width, height
//       80    8 reference device in millimetres: width, height
//
//   a record: 4 bytes its type, 4 bytes its size in bytes (a multiple of
//   4, at least 8, the record included), then its parameters; points are
//   x before y, rectangles left, top, right, bottom; 16-bit point lists
//   (types 86, 87, 89) hold pairs of 16-bit values.
//
// The records' coordinates are logical units of the metafile's own mapping
// (its mapping mode, window and viewport, starting as MM_TEXT on the
// reference device); the frame, taken to reference-device pixels, is what
// fills the rectangle. Played: the state calls (colours, modes, mapping,
// saving and restoring), the objects (pens, brushes, fonts, stock objects;
// other objects keep their slot with nothing in it), lines, rectangles,
// ellipses, rounded rectangles, polygons and polylines, text, clipping
// rectangles and device-independent bitmap blits. Other records are
// skipped; every record is read only within its own size, and a record
// whose size is below 8, not a multiple of 4 or past the end ends the
// playback.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

namespace platform {

struct EnhancedMetafileObject;
using HENHMETAFILE = EnhancedMetafileObject*;

// The header's figures that place a picture.
struct EnhancedMetafileFrame {
    RECT bounds{};      // reference-device pixels
    RECT frame{};       // hundredths of a millimetre
    SIZE device{};      // reference device in pixels
    SIZE millimetres{}; // and in millimetres
};

// Whether bytes begin an enhanced metafile header; size is how many bytes
// are there.
bool IsEnhancedMetafileHeader(const BYTE* data, uint32_t size);
// An enhanced metafile from its bits (copied, as many as the header says
// when fewer are given); null when they do not begin with a header.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// The header's figures; false for no metafile.
bool GetEnhancedMetafileFrame(HENHMETAFILE metafile, EnhancedMetafileFrame& out);
// Plays the records into the rectangle (logical units of the context),
// starting from the default colours, modes and stock objects; the
// context's state and selections are as before afterwards, and the objects
// the records made are deleted.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// The enhanced metafile's bits, as GetMetaFileBitsEx gives a metafile's.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);

} // namespace platform
