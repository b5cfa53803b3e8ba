// Windows metafiles: a recorded sequence of drawing calls, played back on
// a device context as the same calls of this drawing layer, so a picture
// looks alike on the screen and on a printer.
//
// A metafile is an 18-byte header and records, all little-endian 16-bit
// words:
//
//   OFFSET SIZE FIELD
//        0    2 type: 1 in memory, 2 on disk
//        2    2 header size in words: 9
//        4    2 version: 0x0100 or 0x0300
//        6    4 size of the whole metafile in words
//       10    2 number of objects the records create at most
//       12    4 largest record in words
//       16    2 not used
//
//   a record: 4 bytes its size in words (at least 3), 2 bytes its function,
//   then its parameters as 16-bit words (points y before x, rectangles
//   bottom, right, top, left)
//
// Played: the state calls (colours, modes, mapping, window and viewport
// origins and extents, saving and restoring), the objects (pens, brushes,
// fonts; every other object that takes a slot of the object table keeps
// its slot with nothing in it), lines, shapes, text, clipping rectangles,
// pattern fills and device-independent bitmap blits. Other records are
// skipped; a record whose size runs past the end, or below 3 words, ends
// the playback.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

namespace platform {

struct MetafileObject;
using HMETAFILE = MetafileObject*;

// A metafile picture as the clipboard holds one: the mapping mode, the
// extents and the metafile.
struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

// A metafile from its bits (copied); null when the header is not one.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
// Plays the records on the context; the context's state and selections are
// as before afterwards, and the objects the records made are deleted.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
BOOL DeleteMetaFile(HMETAFILE metafile);
// The metafile's bits: with a null buffer their size; otherwise the bytes
// copied when size has room for all of them, else 0. 0 for a null metafile.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, BYTE* buffer);

// Whether bytes begin a metafile header (type 1 or 2, version 0x100 or
// 0x300); size is how many bytes are there.
bool IsMetafileHeader(const BYTE* data, uint32_t size);

} // namespace platform
