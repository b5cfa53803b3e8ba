/*
 * Draws picture blocks on a device context, choosing the path by the kind in the block's second
 * byte. DrawPicture passes the port's context to DrawPictureOnDc, which resolves the system
 * colours and calls the routine for the kind. The bitmap paths check the sizes a block claims
 * against its length before they read pixels, and a block that fails is left undrawn without a
 * report. Natural-size drawing goes through AlignAxis, which either shrinks the destination or
 * crops the source, one axis at a time. GDI objects made for a picture are freed by the routine
 * that draws it, and a pixel map is first converted to a device-independent bitmap.
 */
#include "shell/drawing/stored_pictures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/host/ui_component_drawing.h"
#include "core/memory/byte_order.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/picture_block.h"

namespace {

constexpr int32_t MonochromeRecordSize = 14;
// Counted from the start of the block: the 16-byte picture header and the 14-byte record.
constexpr int32_t MonochromeRowsOffset = 30;
constexpr int32_t BitmapRecordSize = 24;
// Likewise from the start of the block: 16 bytes of header and 24 of record.
constexpr int32_t BitmapBitsOffset = 40;
constexpr int32_t DibHeaderSize = 40;

int32_t Little32(const uint8_t* p) {
    // Read byte by byte, so p needs no alignment. The top byte is widened to unsigned first,
    // because shifting it as an int could run into the sign bit.
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int32_t Little16(const uint8_t* p) {
    // Gives 0 to 65535, never a negative number; callers that want a signed field cast the result
    // to int16_t.
    return p[0] | p[1] << 8;
}

// Takes 64 bits so that callers can pass a negated or multiplied side without overflow.
bool SideFits(int64_t side) {
    return side > 0 && side <= LargestPictureSide;
}

// The screen's resolution: fixed for the run.
int32_t ScreenDpiX() {
    return platform::ScreenDpi;
}
int32_t ScreenDpiY() {
    return platform::ScreenDpi;
}

// One axis of the natural-size fit: D the destination's extent, S the
// source's.
void AlignAxis(int32_t& destOrigin, int32_t& destExtent, int32_t& srcOrigin, int32_t& srcExtent,
               int32_t alignment) {
    // Worked in 64 bits: extents read from a block may be anything.
    auto keep = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    int64_t d = destExtent, s = srcExtent;
    // The destination has room to spare: it shrinks to the source and moves by the alignment. With
    // 100 for a source of 60, the extent becomes 60 and the origin moves by 40 for the end or 20
    // for the centre.
    if (d > s) {
        destExtent = keep(s);
        if (alignment == PictureAlignEnd)
            destOrigin = keep(destOrigin + (d - s));
        else if (alignment == PictureAlignCentre)
            destOrigin = keep(destOrigin + (d - s) / 2); // rounds toward zero
    } else {
        // The source is at least as large, so it is cropped instead. A source of 100 in a
        // destination of 60 keeps 60, starting 20 in when centred. In both branches the two
        // extents end up equal.
        srcExtent = keep(d);
        if (alignment == PictureAlignEnd)
            srcOrigin = keep(srcOrigin + (s - d));
        else if (alignment == PictureAlignCentre)
            srcOrigin = keep(srcOrigin + (s - d) / 2);
    }
}

// The bottom right corner is exclusive. Corners in reverse order give negative extents, which are
// passed on as they are.
PictureBox BoxOf(Point topLeft, Point bottomRight) {
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

// Blits a bitmap of the source size into the rectangle (kinds 0 and 2).
void BlitBitmap(platform::HDC dc, Point topLeft, Point bottomRight, bool naturalSize, int32_t width,
                int32_t height, ColourValue background, int32_t alignment, platform::HBITMAP bitmap) {
    PictureBox source{0, 0, width, height};
    PictureBox destination = BoxOf(topLeft, bottomRight);
    // Tested before the context is touched, so an early return has nothing to restore.
    if (!FitPictureRect(source, destination, platform::GetDeviceCaps(dc, platform::LOGPIXELSX),
                        platform::GetDeviceCaps(dc, platform::LOGPIXELSY), alignment, naturalSize))
        return;
    // When a one-bit bitmap is blitted to a colour device, its 0 bits take the text colour and its
    // 1 bits the background colour. Black and the caller's background therefore colour kind 0
    // pictures.
    platform::COLORREF oldText = platform::SetTextColor(dc, 0);
    platform::COLORREF oldBack = platform::SetBkColor(dc, background);
    platform::HDC memory = platform::CreateCompatibleDC(dc);
    platform::HGDIOBJ old = platform::SelectObject(memory, bitmap);
    platform::StretchBlt(dc, destination.x, destination.y, destination.width, destination.height, memory,
                         source.x, source.y, source.width, source.height, platform::SRCCOPY);
    // The bitmap has to leave the memory context before the caller deletes it, since GDI does not
    // delete a bitmap that is still selected.
    platform::SelectObject(memory, old);
    platform::DeleteDC(memory);
    platform::SetTextColor(dc, oldText);
    platform::SetBkColor(dc, oldBack);
}

void DrawStoredBitmap(platform::HDC dc, const PictureDrawRequest& request) {
    // Guarantees that the whole record can be read below; the pixels are checked separately once
    // their size is known.
    if (request.length < static_cast<uint32_t>(BitmapBitsOffset))
        return;
    const uint8_t* record = request.data + PictureHeaderSize;
    int32_t width = Little32(record + 4), height = Little32(record + 8), bytesPerRow = Little32(record + 12);
    int32_t planes = Little16(record + 16), bitsPerPixel = Little16(record + 18);
    if (!SideFits(width) || !SideFits(height) || planes != 1)
        return;
    if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return;
    // The least a row can take, rounded up to 16 bits: 5 pixels of 24 bits are 120 bits, so 135 /
    // 16 * 2 = 16 bytes.
    int64_t rowNeeded = (static_cast<int64_t>(width) * bitsPerPixel + 15) / 16 * 2;
    // Stored rows may be longer than needed, up to the size of the widest 32-bit row; the limit
    // also keeps the product below small enough for 64 bits.
    if (bytesPerRow < rowNeeded || bytesPerRow > 4 * LargestPictureSide)
        return;
    int64_t bits = static_cast<int64_t>(planes) * height * bytesPerRow;
    // The offset is subtracted in 64 bits, and the first test has made sure that the difference is
    // not negative.
    if (static_cast<int64_t>(request.length) - BitmapBitsOffset < bits)
        return;
    // The rows as the bitmap call wants them: word-aligned rows of bits for
    // one bit per pixel, else 32-bit pixels (blue, green, red, unused).
    int64_t outRow = bitsPerPixel == 1 ? rowNeeded : int64_t{width} * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(outRow * height));
    for (int32_t row = 0; row < height; ++row) {
        // Steps by the stored row size, while the copy below takes only the needed bytes, so extra
        // padding at the end of a row is dropped.
        const uint8_t* from = request.data + BitmapBitsOffset + int64_t{row} * bytesPerRow;
        uint8_t* to = rows.data() + row * outRow;
        if (bitsPerPixel == 24) {
            for (int32_t x = 0; x < width; ++x) {
                // The three colour bytes keep their order and the fourth is cleared: a 24-bit row
                // of 5 pixels grows from 15 bytes of colour to 20.
                std::memcpy(to + x * 4, from + x * 3, 3);
                to[x * 4 + 3] = 0;
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(outRow));
        }
    }
    // CreateBitmap copies the rows, so the buffer need not outlive the call.
    platform::HBITMAP bitmap =
        platform::CreateBitmap(width, height, 1, bitsPerPixel == 1 ? 1 : 32, rows.data());
    if (!bitmap)
        return;
    BlitBitmap(dc, request.topLeft, request.bottomRight, request.naturalSize, width, height,
               request.background, request.alignment, bitmap);
    platform::DeleteObject(bitmap);
}

// The checked parts of a packed device-independent bitmap.
struct PackedDib {
    // Held as 32-bit words so that the start is aligned for a BITMAPINFOHEADER; the block's own
    // bytes may lie anywhere.
    std::vector<uint32_t> info; // header and colour table, aligned
    // Points into the data given to ReadPackedDib and is not owned, so that data must stay in
    // place until the bitmap is drawn.
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0; // rows, whatever the order
    // True when the first stored row is the lowest one, which DIBs mark with a positive height.
    bool bottomUp = true;
    int32_t bitCount = 0;
};

// Fills dib only after all checks have passed; on false it is left as it came.
bool ReadPackedDib(const uint8_t* data, uint32_t length, PackedDib& dib) {
    if (length < static_cast<uint32_t>(DibHeaderSize))
        return false;
    uint32_t headerSize = static_cast<uint32_t>(Little32(data));
    int32_t width = Little32(data + 4), height = Little32(data + 8);
    int32_t planes = Little16(data + 12), bitCount = Little16(data + 14);
    uint32_t compression = static_cast<uint32_t>(Little32(data + 16));
    uint32_t coloursUsed = static_cast<uint32_t>(Little32(data + 32));
    // Headers longer than 40 bytes are accepted, and their extra fields are stepped over to find
    // the colour table. The shorter core header and compressed bits are refused.
    if (headerSize < static_cast<uint32_t>(DibHeaderSize) || headerSize > length || planes != 1 ||
        compression != 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart; SideFits
    // then refuses it.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (!SideFits(width) || !SideFits(rows))
        return false;
    // A count of 0 means a full table at 8 bits or fewer, such as 256 entries for 8 bits, and no
    // table above that.
    uint32_t colours = coloursUsed ? coloursUsed : (bitCount <= 8 ? 1u << bitCount : 0);
    if (bitCount <= 8 && colours > (1u << bitCount))
        return false;
    // Deeper bitmaps may still carry a table of colours; it has to be counted, as the pixels begin
    // after it.
    if (bitCount > 8 && colours > 256)
        return false;
    // Where the pixels start: a 40-byte header and 256 colours of 4 bytes put them at 1064.
    uint64_t tableEnd = uint64_t{headerSize} + uint64_t{colours} * 4;
    // DIB rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, so 151 / 32 * 4 = 16
    // bytes.
    uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    if (tableEnd + stride * static_cast<uint64_t>(rows) > length)
        return false;
    // Room for the common header and the table alone, in whole words: 16 colours need 10 + 16 =
    // 26.
    dib.info.assign((tableEnd - headerSize + DibHeaderSize + 3) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(dib.info.data());
    std::memcpy(bytes, data, DibHeaderSize);
    // The size field must say 40, as the table is moved up to follow directly behind the shortened
    // header.
    std::memcpy(bytes, &DibHeaderSize, 4); // the fields past the common header are not read
    std::memcpy(bytes + DibHeaderSize, data + headerSize, tableEnd - headerSize);
    auto* header = reinterpret_cast<platform::BITMAPINFOHEADER*>(bytes);
    // Written out even where the data said 0, so that the count matches the table just copied.
    header->biClrUsed = colours;
    if (bitCount == 24)
        header->biClrUsed = header->biClrImportant = 0;
    // The pixels are not copied; StretchDIBits reads them from the caller's data.
    dib.bits = data + tableEnd;
    dib.width = width;
    dib.height = static_cast<int32_t>(rows);
    dib.bottomUp = height > 0;
    dib.bitCount = bitCount;
    return true;
}

// Where the picture header and the bits of a metafile block lie: a header
// of four 32-bit values with the bits at 32 when a metafile header begins
// there; else four 16-bit values with the bits at 24 when one begins there;
// else four 32-bit values and the bits at 32.
bool ReadMetafileBlock(const uint8_t* block, uint32_t length, MetafilePictureHeader& header,
                       uint32_t& bitsOffset) {
    // Also keeps length - 24 below from wrapping round.
    if (length < 24)
        return false;
    const uint8_t* values = block + PictureHeaderSize;
    // The 32-bit layout is tried first and wins if a metafile header is recognised in both places.
    if (length >= 32 + 18 && platform::IsMetafileHeader(block + 32, length - 32)) {
        bitsOffset = 32;
    } else if (platform::IsMetafileHeader(block + 24, length - 24)) {
        header.mappingMode = Little16(values);
        // Little16 gives unsigned values, so the cast restores the sign: 0xFFFF is an extent of
        // -1. MetafileViewport depends on that sign.
        header.xExtent = static_cast<int16_t>(Little16(values + 2));
        header.yExtent = static_cast<int16_t>(Little16(values + 4));
        bitsOffset = 24;
        return true;
    } else {
        // Recognised in neither place: the 32-bit layout is assumed, and the platform call that
        // receives the bits decides whether they form a metafile.
        bitsOffset = 32;
    }
    // Callers subtract bitsOffset from the length, so a block that passes must reach at least to
    // byte 32.
    if (length < 32)
        return false;
    header.mappingMode = Little32(values);
    header.xExtent = Little32(values + 4);
    header.yExtent = Little32(values + 8);
    return true;
}

} // namespace

bool MetafileViewport(int32_t /*mappingMode*/, int32_t xExtent, int32_t yExtent, bool naturalSize,
                      int32_t alignment, int32_t pixelsX, int32_t pixelsY, int32_t millimetresX,
                      int32_t millimetresY, PictureBox& destination, int32_t& viewportX, int32_t& viewportY) {
    // The result of every early return below: the picture is stretched over the whole destination.
    viewportX = destination.width;
    viewportY = destination.height;
    if (!naturalSize || xExtent == 0)
        return true;
    // Sizes in hundredths of a millimetre, or an aspect ratio, need the
    // device's size; without one (or with no y extent) the picture fills
    // the rectangle, as when stretched.
    if (pixelsX <= 0 || pixelsY <= 0 || millimetresX <= 0 || millimetresY <= 0 || yExtent == 0)
        return true;
    // Only the low 16 bits of an extent count, so 65536 becomes 0 and the picture fills the
    // rectangle.
    auto x16 = static_cast<int16_t>(xExtent);
    auto y16 = static_cast<int16_t>(yExtent);
    if (x16 == 0 || y16 == 0)
        return true;
    if (x16 > 0) {
        // A positive extent is in hundredths of a millimetre. On a device with 1920 pixels over
        // 508 millimetres, 2540 becomes 1920 * 2540 / 508 / 100 = 96 pixels.
        int32_t width = static_cast<int32_t>(int64_t{pixelsX} * x16 / millimetresX / 100);
        int32_t height = static_cast<int32_t>(int64_t{pixelsY} * y16 / millimetresY / 100);
        int32_t sourceX = 0, sourceY = 0;
        // Moves the destination for the alignment. The source origin is discarded, so a picture
        // larger than the rectangle starts at the rectangle's origin.
        AlignAxis(destination.x, destination.width, sourceX, width, alignment);
        AlignAxis(destination.y, destination.height, sourceY, height, alignment);
        // Worked out again because AlignAxis may have cropped width and height; the viewport has
        // to keep the full size, or the picture would shrink instead of running over.
        viewportX = static_cast<int32_t>(int64_t{pixelsX} * x16 / millimetresX / 100);
        viewportY = static_cast<int32_t>(int64_t{pixelsY} * y16 / millimetresY / 100);
        return true;
    }
    // A negative x extent makes the two extents a mere ratio, so only their magnitudes are used.
    // The destination stays where it is in this case, and the alignment has no effect.
    int64_t ax = -int64_t{x16}, ay = y16 < 0 ? -int64_t{y16} : y16;
    int64_t sx = int64_t{millimetresX} * destination.width * 100 / pixelsX / ax;
    int64_t sy = int64_t{millimetresY} * destination.height * 100 / pixelsY / ay;
    // The smaller scale fits both axes. With 1920 by 960 pixels on 508 by 254 millimetres, a ratio
    // of 4 to 2 in a rectangle of 192 by 192 gives 1270 and 2540; taking 1270 makes the viewport
    // 192 by 96.
    int64_t scale = std::min(sx, sy);
    viewportX = static_cast<int32_t>(ax * pixelsX * scale / millimetresX / 100);
    viewportY = static_cast<int32_t>(ay * pixelsY * scale / millimetresY / 100);
    return true;
}

// The caller owns the handle and must delete it. The header may already be filled in when the
// result is null, as the bits are handed over last.
platform::HMETAFILE MetafileFromPictureData(const uint8_t* block, MetafilePictureHeader& header,
                                            uint32_t length, bool enhanced) {
    uint32_t bitsOffset = 0;
    if (!block || enhanced || !ReadMetafileBlock(block, length, header, bitsOffset))
        return nullptr; // enhanced metafiles have their own handle
    return platform::SetMetaFileBitsEx(length - bitsOffset, block + bitsOffset);
}

platform::HENHMETAFILE EnhancedMetafileFromPictureData(const uint8_t* block, MetafilePictureHeader& header,
                                                       uint32_t length) {
    uint32_t bitsOffset = 0;
    if (!block || !ReadMetafileBlock(block, length, header, bitsOffset))
        return nullptr;
    // The caller deletes this handle with DeleteEnhMetaFile, not with the call for the older kind.
    return platform::SetEnhMetaFileBits(length - bitsOffset, block + bitsOffset);
}

namespace {

void DrawEnhancedMetafilePicture(platform::HDC dc, const uint8_t* block, uint32_t length, Point topLeft,
                                 Point bottomRight, bool naturalSize, int32_t alignment) {
    MetafilePictureHeader header;
    platform::HENHMETAFILE metafile = EnhancedMetafileFromPictureData(block, header, length);
    if (!metafile)
        return;
    PictureBox destination = BoxOf(topLeft, bottomRight);
    // The whole rectangle, used as it stands when stretching or when the natural size cannot be
    // worked out.
    platform::RECT into{destination.x, destination.y, destination.x + destination.width,
                        destination.y + destination.height};
    platform::EnhancedMetafileFrame figures;
    int32_t pixelsX = platform::GetDeviceCaps(dc, platform::HORZRES);
    int32_t pixelsY = platform::GetDeviceCaps(dc, platform::VERTRES);
    int32_t millimetresX = platform::GetDeviceCaps(dc, platform::HORZSIZE);
    int32_t millimetresY = platform::GetDeviceCaps(dc, platform::VERTSIZE);
    if (naturalSize && platform::GetEnhancedMetafileFrame(metafile, figures) && millimetresX > 0 &&
        millimetresY > 0) {
        // The frame is in hundredths of a millimetre, so it converts as in MetafileViewport: 2540
        // across becomes 96 pixels at 1920 pixels over 508 millimetres.
        int64_t width =
            int64_t{pixelsX} * (int64_t{figures.frame.right} - figures.frame.left) / millimetresX / 100;
        int64_t height =
            int64_t{pixelsY} * (int64_t{figures.frame.bottom} - figures.frame.top) / millimetresY / 100;
        // Sizes outside 1 to 32767 pixels leave the picture stretched over the rectangle.
        if (width > 0 && height > 0 && width <= 32767 && height <= 32767) {
            int32_t sourceX = 0, sourceY = 0, w = static_cast<int32_t>(width),
                    h = static_cast<int32_t>(height);
            // Crops the copies w and h, while width and height keep the full size for the
            // rectangle below. A picture of 100 centred in 60 gives sourceX 20, so it is played
            // from 20 pixels left of the destination.
            AlignAxis(destination.x, destination.width, sourceX, w, alignment);
            AlignAxis(destination.y, destination.height, sourceY, h, alignment);
            // The picture at its size, placed so that its aligned part
            // shows in the destination.
            into = {destination.x - sourceX, destination.y - sourceY,
                    destination.x - sourceX + int32_t(width), destination.y - sourceY + int32_t(height)};
        }
    }
    // Saved before the clip is narrowed, so that RestoreDC takes the clip away again along with
    // whatever the metafile changed.
    int level = platform::SaveDC(dc);
    // A picture larger than the destination is played at full size, and this clip is what crops
    // it.
    platform::IntersectClipRect(dc, destination.x, destination.y, destination.x + destination.width,
                                destination.y + destination.height);
    platform::PlayEnhMetaFile(dc, metafile, &into);
    platform::RestoreDC(dc, level);
    platform::DeleteEnhMetaFile(metafile);
}

} // namespace

void DrawMetafilePicture(platform::HDC dc, const uint8_t* block, uint32_t length, Point topLeft,
                         Point bottomRight, bool naturalSize, int32_t alignment, bool enhanced) {
    if (enhanced) {
        DrawEnhancedMetafilePicture(dc, block, length, topLeft, bottomRight, naturalSize, alignment);
        return;
    }
    MetafilePictureHeader header;
    platform::HMETAFILE metafile = MetafileFromPictureData(block, header, length, enhanced);
    if (!metafile)
        return;
    // The mapping mode and viewport changed below, and the state the metafile itself changes, are
    // all undone by the matching RestoreDC.
    int level = platform::SaveDC(dc);
    PictureBox destination = BoxOf(topLeft, bottomRight);
    int32_t mode = header.mappingMode;
    platform::SetMapMode(dc, mode);
    int32_t pixelsX = platform::GetDeviceCaps(dc, platform::HORZRES);
    int32_t pixelsY = platform::GetDeviceCaps(dc, platform::VERTRES);
    // These two modes let the program choose the viewport's size, which MetafileViewport computes;
    // it may also move the destination.
    if (mode == platform::MM_ISOTROPIC || mode == platform::MM_ANISOTROPIC) {
        int32_t vx = 0, vy = 0;
        MetafileViewport(mode, header.xExtent, header.yExtent, naturalSize, alignment, pixelsX, pixelsY,
                         platform::GetDeviceCaps(dc, platform::HORZSIZE),
                         platform::GetDeviceCaps(dc, platform::VERTSIZE), destination, vx, vy);
        platform::SetViewportExtEx(dc, vx, vy, nullptr);
    } else if (!naturalSize) {
        // Fixed-scale modes ignore viewport extents, so the mode has to be replaced before the
        // rectangle's size can take effect.
        platform::SetMapMode(dc, platform::MM_ISOTROPIC);
        platform::SetViewportExtEx(dc, destination.width, destination.height, nullptr);
    } else if (mode == platform::MM_TWIPS) {
        platform::SetMapMode(dc, platform::MM_ISOTROPIC);
        platform::SIZE current{};
        // Called for the previous extents it hands back; the next call restores them with the y
        // direction reversed.
        platform::SetViewportExtEx(dc, 1, 1, &current);
        platform::SetViewportExtEx(dc, current.cx, -current.cy, nullptr);
    } else if (header.xExtent > 0) {
        // Only the destination's origin is used after this, since no viewport extent is set here
        // and the mapping mode keeps its own scale.
        int32_t sourceX = 0, sourceY = 0, width = header.xExtent, height = header.yExtent;
        AlignAxis(destination.x, destination.width, sourceX, width, alignment);
        AlignAxis(destination.y, destination.height, sourceY, height, alignment);
    } else if (mode == platform::MM_TEXT) {
        platform::SetMapMode(dc, platform::MM_ISOTROPIC);
        // Without a stored extent the picture counts as being as large as the device, so the
        // alignment moves the origin only where the rectangle is larger than that.
        int32_t sourceX = 0, sourceY = 0, width = pixelsX, height = pixelsY;
        AlignAxis(destination.x, destination.width, sourceX, width, alignment);
        AlignAxis(destination.y, destination.height, sourceY, height, alignment);
        // Both axes get the same extent, for example 1920 on a device of 1920 by 1080.
        int32_t most = std::max(pixelsX, pixelsY);
        platform::SetViewportExtEx(dc, most, most, nullptr);
    }
    // Has to follow the branches above, because aligning may have moved the destination.
    platform::SetViewportOrgEx(dc, destination.x, destination.y, nullptr);
    platform::PlayMetaFile(dc, metafile);
    platform::RestoreDC(dc, level);
    platform::DeleteMetaFile(metafile);
}

// Takes the record after the picture header and reads up to its byte 13 without a length of its
// own, so the caller must have checked for 14 bytes. Unlike the other records here, the fields are
// big-endian, and they are signed.
MonochromeBounds ReadMonochromeBounds(const uint8_t* record) {
    MonochromeBounds bounds;
    bounds.bytesPerRow = static_cast<int16_t>(ReadBigEndian16(record + 4));
    bounds.top = static_cast<int16_t>(ReadBigEndian16(record + 6));
    bounds.left = static_cast<int16_t>(ReadBigEndian16(record + 8));
    bounds.bottom = static_cast<int16_t>(ReadBigEndian16(record + 10));
    bounds.right = static_cast<int16_t>(ReadBigEndian16(record + 12));
    return bounds;
}

// Turns the source into device pixels, aligns it there and turns it back. With a screen of 96 and
// a device of 600 dots an inch, a source of 96 becomes 600; a destination of 300 crops it to 300,
// which is 48 source pixels. Stretching leaves both rectangles alone.
bool FitPictureRect(PictureBox& source, PictureBox& destination, int32_t dpiX, int32_t dpiY,
                    int32_t alignment, bool naturalSize) {
    if (!naturalSize)
        return true;
    int32_t screenX = ScreenDpiX(), screenY = ScreenDpiY();
    // False when a resolution is unknown; both rectangles are then unchanged and the callers draw
    // nothing.
    if (screenX <= 0 || screenY <= 0 || dpiX <= 0 || dpiY <= 0)
        return false;
    auto toDevice = [](int32_t& v, int32_t device, int32_t screen) {
        if (v != 0)
            v = static_cast<int32_t>(int64_t{v} * device / screen);
    };
    toDevice(source.x, dpiX, screenX);
    toDevice(source.width, dpiX, screenX);
    toDevice(source.y, dpiY, screenY);
    toDevice(source.height, dpiY, screenY);
    AlignAxis(destination.x, destination.width, source.x, source.width, alignment);
    AlignAxis(destination.y, destination.height, source.y, source.height, alignment);
    // The blit takes its source in the bitmap's own pixels, so the cropped part is scaled back.
    // Each conversion rounds toward zero.
    toDevice(source.x, screenX, dpiX);
    toDevice(source.width, screenX, dpiX);
    toDevice(source.y, screenY, dpiY);
    toDevice(source.height, screenY, dpiY);
    return true;
}

// The bitmap is as wide as the stored rows, which may be more than the picture; bounds is handed
// back so that the caller can limit the drawing to right minus left. The caller deletes the
// bitmap.
platform::HBITMAP CreateMonochromeBitmap(MonochromeBounds& bounds, const uint8_t* block, uint32_t length) {
    if (!block || length < static_cast<uint32_t>(MonochromeRowsOffset))
        return nullptr;
    bounds = ReadMonochromeBounds(block + PictureHeaderSize);
    // A negative row size gives a negative width, which SideFits refuses before the size is used
    // for reading.
    int32_t width = int32_t{bounds.bytesPerRow} * 8;
    int32_t height = bounds.bottom - bounds.top;
    if (!SideFits(width) || !SideFits(height) || bounds.right <= bounds.left)
        return nullptr;
    if (int64_t{length} - MonochromeRowsOffset < int64_t{bounds.bytesPerRow} * height)
        return nullptr;
    // Rows as the bitmap call wants them (word-aligned), inverted on the
    // way: a set bit is white in a bitmap and black in the picture.
    int32_t rowBytes = (bounds.bytesPerRow + 1) / 2 * 2;
    // Zero-filled because rows of an odd size get a padding byte that the loop does not write: 5
    // stored bytes become 6.
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height, 0);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = block + MonochromeRowsOffset + row * bounds.bytesPerRow;
        uint8_t* to = rows.data() + row * rowBytes;
        for (int32_t b = 0; b < bounds.bytesPerRow; ++b)
            to[b] = static_cast<uint8_t>(~from[b]);
    }
    platform::HBITMAP bitmap = platform::CreateBitmap(width, height, 1, 1, rows.data());
    if (!bitmap)
        return nullptr;
    return bitmap;
}

// Works from the packed DIB without the picture header, so that stored DIBs and converted pixel
// maps can share it.
void DrawDibPicture(platform::HDC dc, Point topLeft, Point bottomRight, const uint8_t* data, uint32_t length,
                    ColourValue foreground, ColourValue background, int32_t alignment, bool naturalSize,
                    bool /*realisePalette: colours are drawn as true colour*/) {
    PackedDib dib;
    if (!ReadPackedDib(data, length, dib))
        return;
    int oldMode = platform::SetBkMode(dc, platform::TRANSPARENT);
    PictureBox source{0, 0, dib.width, dib.height};
    PictureBox destination = BoxOf(topLeft, bottomRight);
    bool drawn = true;
    if (platform::GetDeviceCaps(dc, platform::TECHNOLOGY) == platform::DT_RASDISPLAY) {
        // The display draws the whole picture, never cropped: a larger
        // picture starts at the rectangle's origin.
        if (naturalSize) {
            // With room to spare the destination shrinks to the bitmap's width: 120 pixels centred
            // in 200 start 40 in. The source is a throwaway, as nothing is cropped here.
            if (destination.width >= dib.width) {
                int32_t unused = 0, extent = dib.width;
                AlignAxis(destination.x, destination.width, unused, extent, alignment);
            } else {
                // The destination grows past the rectangle instead, so the drawing can extend
                // beyond bottomRight.
                destination.width = dib.width;
            }
            if (destination.height >= dib.height) {
                int32_t unused = 0, extent = dib.height;
                AlignAxis(destination.y, destination.height, unused, extent, alignment);
            } else {
                destination.height = dib.height;
            }
        }
    } else {
        // Other devices, such as printers, scale by resolution, and here a picture that is too
        // large is cropped.
        drawn = FitPictureRect(source, destination, platform::GetDeviceCaps(dc, platform::LOGPIXELSX),
                               platform::GetDeviceCaps(dc, platform::LOGPIXELSY), alignment, naturalSize);
    }
    // The source rectangle is given with its top row counted from the top;
    // StretchDIBits takes the origin of a bottom-up bitmap from its last
    // stored row, so a crop from the top at row y of h rows is the origin
    // height - y - h.
    int32_t sourceY = dib.bottomUp ? dib.height - source.y - source.height : source.y;
    if (drawn) {
        // DefaultColour leaves the context's own colour in force.
        if (foreground != DefaultColour)
            platform::SetTextColor(dc, foreground);
        if (background != DefaultColour)
            platform::SetBkColor(dc, background);
        // For a bottom-up bitmap of 100 rows, a crop of 30 rows from row 20 gets the origin 100 -
        // 20 - 30 = 50.
        platform::StretchDIBits(dc, destination.x, destination.y, destination.width, destination.height,
                                source.x, sourceY, source.width, source.height, dib.bits,
                                reinterpret_cast<const platform::BITMAPINFO*>(dib.info.data()),
                                platform::DIB_RGB_COLORS, platform::SRCCOPY);
    }
    platform::SetBkMode(dc, oldMode);
}

void DrawPictureOnDc(platform::HDC dc, const PictureDrawRequest& request) {
    // A whole picture header is needed before the kind can be read, and the subtractions of its
    // size below rely on this as well.
    if (!dc || !request.data || request.length < static_cast<uint32_t>(PictureHeaderSize))
        return;
    ColourValue foreground = request.foreground, background = request.background;
    ResolveSystemColour(foreground);
    ResolveSystemColour(background);
    // The request is const, so the resolved colours go into a copy, which DrawStoredBitmap takes
    // whole; the other cases pass on what they need.
    PictureDrawRequest resolved = request;
    resolved.foreground = foreground;
    resolved.background = background;
    switch (request.data[1]) {
    case PictureKindMonochrome: {
        MonochromeBounds bounds;
        platform::HBITMAP bitmap = CreateMonochromeBitmap(bounds, request.data, request.length);
        if (!bitmap)
            return;
        // The source is the width of the bounds, not of the rows: a picture 10 pixels wide in
        // 2-byte rows has a 16-pixel bitmap, and the last 6 columns stay out.
        BlitBitmap(dc, request.topLeft, request.bottomRight, request.naturalSize, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, background, request.alignment, bitmap);
        platform::DeleteObject(bitmap);
        return;
    }
    case PictureKindBitmap:
        DrawStoredBitmap(dc, resolved);
        return;
    // The two subtractions step over the picture header, because DrawDibPicture expects the DIB to
    // come first.
    case PictureKindDib:
        DrawDibPicture(dc, request.topLeft, request.bottomRight, request.data + PictureHeaderSize,
                       request.length - PictureHeaderSize, foreground, background, request.alignment,
                       request.naturalSize, false);
        return;
    case PictureKindMetafile:
    case PictureKindEnhancedMetafile:
        DrawMetafilePicture(dc, request.data, request.length, request.topLeft, request.bottomRight,
                            request.naturalSize, request.alignment,
                            request.data[1] == PictureKindEnhancedMetafile);
        return;
    case PictureKindPixelMap: {
        // Drawn as the device-independent bitmap it converts to.
        platform::HGLOBAL dib = nullptr;
        // On success the global memory belongs to this case, which frees it after drawing.
        if (!PictureBlock::PortableToDib(request.data + PictureHeaderSize, request.length - PictureHeaderSize,
                                         dib))
            return;
        // The memory is moveable, so its address holds only while it is locked; drawing has to
        // finish before the unlock.
        const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(dib));
        DrawDibPicture(dc, request.topLeft, request.bottomRight, bytes,
                       static_cast<uint32_t>(platform::GlobalSize(dib)), foreground, background,
                       request.alignment, request.naturalSize, false);
        platform::GlobalUnlock(dib);
        platform::GlobalFree(dib);
        return;
    }
    default:
        // The object of a UI component: its library draws it.
        UiComponentDrawing().drawObject(
            dc, nullptr, request.topLeft.Packed(), request.bottomRight.Packed(), request.data, request.length,
            static_cast<uint32_t>(request.alignment), request.naturalSize ? 1 : 0, request.spare ? 1 : 0);
        return;
    }
}

void DrawPicture(DrawingPort& port, const PictureDrawRequest& request) {
    DrawPictureOnDc(port.ContextDc(), request);
}
