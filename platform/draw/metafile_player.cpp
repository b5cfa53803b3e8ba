/*
 * Keeps Windows metafiles as raw bytes and plays them by turning their records into drawing calls
 * on a device context. SetMetaFileBitsEx checks the header and copies the data; PlayMetaFile saves
 * the context, lets a Player walk the records, and restores the context before the Player deletes
 * the objects the records made. Play checks each record's length against the data, and PlayRecord
 * checks the parameter count before it reads. Records name pens, brushes and fonts by slot number
 * in a table, so the order in which slots are filled and freed must follow the file exactly.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "platform/draw/region.h"
#include "platform/draw/text.h"

namespace platform {

// Holds the whole file, header included, since Player reads the object count and the header length
// from it.
struct MetafileObject {
    std::vector<uint8_t> bits;
};

namespace {

constexpr uint32_t HeaderBytes = 18;

// Record functions.
enum : uint16_t {
    MetaEof = 0x0000,
    MetaSaveDc = 0x001E,
    MetaSetBkMode = 0x0102,
    MetaSetMapMode = 0x0103,
    MetaSetRop2 = 0x0104,
    MetaSetPolyFillMode = 0x0106,
    MetaRestoreDc = 0x0127,
    MetaSelectObject = 0x012D,
    MetaSetTextAlign = 0x012E,
    MetaDeleteObject = 0x01F0,
    MetaSetBkColor = 0x0201,
    MetaSetTextColor = 0x0209,
    MetaSetWindowOrg = 0x020B,
    MetaSetWindowExt = 0x020C,
    MetaSetViewportOrg = 0x020D,
    MetaSetViewportExt = 0x020E,
    MetaLineTo = 0x0213,
    MetaMoveTo = 0x0214,
    MetaCreatePenIndirect = 0x02FA,
    MetaCreateFontIndirect = 0x02FB,
    MetaCreateBrushIndirect = 0x02FC,
    MetaPolygon = 0x0324,
    MetaPolyline = 0x0325,
    MetaExcludeClipRect = 0x0415,
    MetaIntersectClipRect = 0x0416,
    MetaEllipse = 0x0418,
    MetaRectangle = 0x041B,
    MetaTextOut = 0x0521,
    MetaRoundRect = 0x061C,
    MetaPatBlt = 0x061D,
    MetaExtTextOut = 0x0A32,
    MetaDibStretchBlt = 0x0B41,
    MetaStretchDib = 0x0F43,
    // Records that make an object this player does not draw with: they
    // take a slot all the same.
    MetaCreatePalette = 0x00F7,
    MetaDibCreatePatternBrush = 0x0142,
    MetaCreatePatternBrush = 0x01F9,
    MetaCreateRegion = 0x06FF,
};

// Either flag in an ExtTextOut record means that a rectangle of four words stands before the text.
constexpr UINT EtoOpaque = 0x0002, EtoClipped = 0x0004;

class Player {
public:
    // Reads the header without a check, so the data must hold at least HeaderBytes;
    // IsMetafileHeader sees to that before a metafile is made. The metafile is held by reference
    // and must outlive the player.
    Player(HDC dc, const std::vector<uint8_t>& bits) : m_dc(dc), m_bits(bits) {
        uint16_t objects = Word(10);
        m_objects.assign(objects, nullptr);
    }
    // Deletes what the records created and did not delete themselves. None of it may still be
    // selected, which is why PlayMetaFile restores the context first.
    ~Player() {
        for (HGDIOBJ object : m_objects)
            if (object)
                DeleteObject(object);
    }

    void Play() {
        // The header gives its own length in 16-bit words. A smaller value than the fixed header
        // is raised to 18, so that header fields are not taken for records.
        uint32_t at = Word(2) * 2u;
        if (at < HeaderBytes)
            at = HeaderBytes;
        while (at + 6 <= m_bits.size()) {
            uint32_t words = Dword(at);
            uint16_t function = Word(at + 4);
            // A record's length counts words and includes its own three words of length and
            // function, so less than 3 is malformed and 0 would loop forever. Comparing with the
            // words left, rather than adding first, avoids overflow: with 100 bytes and at = 18,
            // at most 41 words are accepted. Playing simply ends at a bad record, and what was
            // drawn stays.
            if (words < 3 || words > (m_bits.size() - at) / 2)
                return;
            m_record = at + 6;
            m_recordEnd = at + words * 2;
            if (function == MetaEof)
                return;
            PlayRecord(function);
            at = m_recordEnd;
        }
    }

private:
    // Values are little-endian and put together from bytes, so neither alignment nor the host's
    // byte order matters. There is no bounds check here or in P and P32; callers must use Has or
    // an equal test first.
    uint16_t Word(uint32_t at) const { return static_cast<uint16_t>(m_bits[at] | m_bits[at + 1] << 8); }
    uint32_t Dword(uint32_t at) const { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }
    // Parameter words of the current record; false when it has fewer.
    bool Has(uint32_t words) const { return m_record + words * 2 <= m_recordEnd; }
    int16_t P(uint32_t index) const { return static_cast<int16_t>(Word(m_record + index * 2)); }
    uint32_t P32(uint32_t index) const { return Dword(m_record + index * 2); }

    void AddObject(HGDIOBJ object) {
        // A new object takes the lowest free slot, because later records refer to it by that
        // number. An object that could not be made still fills a slot with a placeholder;
        // otherwise the numbers of those after it would shift. The table grows if the header
        // announced too few.
        for (HGDIOBJ& slot : m_objects)
            if (!slot) {
                slot = object ? object : Placeholder();
                return;
            }
        m_objects.push_back(object ? object : Placeholder());
    }
    // A slot taken by an object that is not drawn with: an empty region.
    HGDIOBJ Placeholder() { return CreateRectRgn(0, 0, 0, 0); }

    void Select(uint16_t index) {
        if (index >= m_objects.size() || !m_objects[index])
            return;
        int type = GetObjectType(m_objects[index]);
        // Placeholders are regions and fail this test, so selecting one leaves the current pen,
        // brush and font in place.
        if (type == OBJ_PEN || type == OBJ_BRUSH || type == OBJ_FONT)
            SelectObject(m_dc, m_objects[index]);
    }
    void Delete(uint16_t index) {
        if (index >= m_objects.size() || !m_objects[index])
            return;
        HGDIOBJ object = m_objects[index];
        int type = GetObjectType(object);
        // A selected object is replaced by its stock one before it goes.
        if (type == OBJ_PEN && GetCurrentObject(m_dc, OBJ_PEN) == object)
            SelectObject(m_dc, GetStockObject(BLACK_PEN));
        if (type == OBJ_BRUSH && GetCurrentObject(m_dc, OBJ_BRUSH) == object)
            SelectObject(m_dc, GetStockObject(WHITE_BRUSH));
        if (type == OBJ_FONT && GetCurrentObject(m_dc, OBJ_FONT) == object)
            SelectObject(m_dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(object);
        // Emptying the slot lets AddObject hand the number out again, and keeps the destructor
        // from deleting the object twice.
        m_objects[index] = nullptr;
    }

    // Reads a count word followed by x, y pairs: three points need 1 + 6 = 7 words. The result is
    // empty when the count is not positive or the record is too short, never a partial list.
    std::vector<POINT> Points(uint32_t first) {
        std::vector<POINT> points;
        if (!Has(first + 1))
            return points;
        int count = P(first);
        if (count <= 0 || !Has(first + 1 + 2u * static_cast<uint32_t>(count)))
            return points;
        for (int i = 0; i < count; ++i)
            points.push_back({P(first + 1 + 2 * i), P(first + 2 + 2 * i)});
        return points;
    }

    // The offset is in bytes from the first parameter, unlike the word indexes used elsewhere.
    // Text that would run past the record comes back empty.
    std::string Text(uint32_t byteOffset, int count) {
        if (count <= 0 || m_record + byteOffset + static_cast<uint32_t>(count) > m_recordEnd)
            return {};
        return std::string(reinterpret_cast<const char*>(m_bits.data() + m_record + byteOffset),
                           static_cast<size_t>(count));
    }

    // A device-independent bitmap at a parameter word, checked against the
    // record.
    bool Dib(uint32_t word, const BITMAPINFO*& info, const uint8_t*& bits, std::vector<uint32_t>& storage) {
        uint32_t at = m_record + word * 2;
        if (at + 40 > m_recordEnd)
            return false;
        uint32_t available = m_recordEnd - at;
        uint32_t headerSize = Dword(at);
        int32_t width = static_cast<int32_t>(Dword(at + 4)), height = static_cast<int32_t>(Dword(at + 8));
        uint16_t bitCount = Word(at + 14);
        uint32_t compression = Dword(at + 16), used = Dword(at + 32);
        // A negative height marks rows stored from the top down. It is widened before negation
        // because the lowest 32-bit value has no positive counterpart.
        int64_t rows = height < 0 ? -int64_t{height} : height;
        if (headerSize < 40 || headerSize > available || compression != 0 || width <= 0 || width > 32767 ||
            rows <= 0 || rows > 32767)
            return false;
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
            return false;
        // A count of zero means the full table for 8 bits or fewer, such as 256 colours at 8 bits,
        // and no table for deeper images.
        uint64_t colours = used ? used : (bitCount <= 8 ? 1u << bitCount : 0);
        if (colours > 256)
            return false;
        uint64_t table = headerSize + colours * 4;
        // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which rounds up to 16
        // bytes. With the 64-bit sums and the limits above, the size test below cannot overflow.
        uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        if (table + stride * static_cast<uint64_t>(rows) > available)
            return false;
        // Header and colours are rebuilt in 32-bit storage, as a record is only sure to start on
        // an even offset. A longer header is cut to its first 40 bytes and its size field
        // rewritten, so that the colour table follows directly where a BITMAPINFO expects it.
        storage.assign((40 + colours * 4 + 3) / 4, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(bytes, m_bits.data() + at, 40);
        const uint32_t forty = 40;
        std::memcpy(bytes, &forty, 4);
        std::memcpy(bytes + 40, m_bits.data() + at + headerSize, colours * 4);
        reinterpret_cast<BITMAPINFOHEADER*>(bytes)->biClrUsed = static_cast<DWORD>(colours);
        info = reinterpret_cast<const BITMAPINFO*>(bytes);
        bits = m_bits.data() + at + table;
        return true;
    }

    // Parameters mostly stand in reverse order of the call's arguments, last one first: a
    // Rectangle record holds bottom, right, top, left in words 0 to 3, hence P(3), P(2), P(1),
    // P(0). A 32-bit value takes two words, low word first. A drawing or state record that is too
    // short is skipped, and playing goes on with the next.
    void PlayRecord(uint16_t function) {
        switch (function) {
        case MetaSaveDc:
            SaveDC(m_dc);
            break;
        case MetaRestoreDc:
            if (Has(1))
                RestoreDC(m_dc, P(0) < 0 ? -1 : P(0));
            break;
        case MetaSetBkMode:
            if (Has(1))
                SetBkMode(m_dc, P(0));
            break;
        case MetaSetMapMode:
            if (Has(1))
                SetMapMode(m_dc, P(0));
            break;
        case MetaSetRop2:
            if (Has(1))
                SetROP2(m_dc, P(0));
            break;
        case MetaSetPolyFillMode:
            if (Has(1))
                SetPolyFillMode(m_dc, P(0));
            break;
        case MetaSetTextAlign:
            if (Has(1))
                SetTextAlign(m_dc, static_cast<uint16_t>(P(0)));
            break;
        case MetaSetBkColor:
            if (Has(2))
                SetBkColor(m_dc, P32(0));
            break;
        case MetaSetTextColor:
            if (Has(2))
                SetTextColor(m_dc, P32(0));
            break;
        case MetaSetWindowOrg:
            if (Has(2))
                SetWindowOrgEx(m_dc, P(1), P(0), nullptr);
            break;
        case MetaSetWindowExt:
            if (Has(2))
                SetWindowExtEx(m_dc, P(1), P(0), nullptr);
            break;
        case MetaSetViewportOrg:
            if (Has(2))
                SetViewportOrgEx(m_dc, P(1), P(0), nullptr);
            break;
        case MetaSetViewportExt:
            if (Has(2))
                SetViewportExtEx(m_dc, P(1), P(0), nullptr);
            break;
        case MetaMoveTo:
            if (Has(2))
                MoveToEx(m_dc, P(1), P(0), nullptr);
            break;
        case MetaLineTo:
            if (Has(2))
                LineTo(m_dc, P(1), P(0));
            break;
        case MetaRectangle:
            if (Has(4))
                Rectangle(m_dc, P(3), P(2), P(1), P(0));
            break;
        case MetaEllipse:
            if (Has(4))
                Ellipse(m_dc, P(3), P(2), P(1), P(0));
            break;
        case MetaRoundRect:
            if (Has(6))
                RoundRect(m_dc, P(5), P(4), P(3), P(2), P(1), P(0));
            break;
        case MetaIntersectClipRect:
            if (Has(4))
                IntersectClipRect(m_dc, P(3), P(2), P(1), P(0));
            break;
        case MetaExcludeClipRect:
            if (Has(4))
                ExcludeClipRect(m_dc, P(3), P(2), P(1), P(0));
            break;
        case MetaPolygon:
        case MetaPolyline: {
            std::vector<POINT> points = Points(0);
            if (points.size() >= 2) {
                if (function == MetaPolygon)
                    Polygon(m_dc, points.data(), static_cast<int>(points.size()));
                else
                    Polyline(m_dc, points.data(), static_cast<int>(points.size()));
            }
            break;
        }
        case MetaTextOut: {
            if (!Has(1))
                break;
            int count = P(0);
            // The text is padded to whole words and the position follows it, y before x. With 5
            // characters padded is 3, so the text fills words 1 to 3, y is word 4 and x is word 5.
            uint32_t padded = (static_cast<uint32_t>(std::max(count, 0)) + 1) / 2;
            if (count <= 0 || !Has(1 + padded + 2))
                break;
            std::string text = Text(2, count);
            TextOut(m_dc, P(2 + padded), P(1 + padded), text.data(), count);
            break;
        }
        case MetaExtTextOut: {
            if (!Has(4))
                break;
            int count = P(2);
            UINT options = static_cast<uint16_t>(P(3));
            uint32_t word = 4;
            RECT rect{};
            bool hasRect = (options & (EtoOpaque | EtoClipped)) != 0;
            if (hasRect) {
                if (!Has(8))
                    break;
                // Unlike most parameters, the rectangle is stored in natural order: left, top,
                // right, bottom. It moves the start of the text from word 4 to word 8.
                rect = {P(4), P(5), P(6), P(7)};
                word = 8;
            }
            // A count of zero is let through, because the call can still fill the rectangle when
            // there is no text.
            if (count < 0 || !Has(word + (static_cast<uint32_t>(count) + 1) / 2))
                break;
            std::string text = Text(word * 2, count);
            ExtTextOut(m_dc, P(1), P(0), options, hasRect ? &rect : nullptr, text.data(),
                       static_cast<UINT>(count), nullptr);
            break;
        }
        case MetaPatBlt:
            if (Has(6))
                PatBlt(m_dc, P(5), P(4), P(3), P(2), P32(0));
            break;
        case MetaStretchDib: {
            const BITMAPINFO* info = nullptr;
            const uint8_t* bits = nullptr;
            std::vector<uint32_t> storage;
            // Words 0 and 1 hold the raster operation, word 2 the colour usage, then come the
            // source and destination rectangles, each with height, width, y, x. The bitmap starts
            // at word 11.
            if (Has(11) && Dib(11, info, bits, storage))
                StretchDIBits(m_dc, P(10), P(9), P(8), P(7), P(6), P(5), P(4), P(3), bits, info,
                              static_cast<uint16_t>(P(2)), P32(0));
            break;
        }
        case MetaDibStretchBlt: {
            const BITMAPINFO* info = nullptr;
            const uint8_t* bits = nullptr;
            std::vector<uint32_t> storage;
            // Same layout as the record above but without the usage word, so everything after the
            // raster operation sits one word earlier.
            if (Has(10) && Dib(10, info, bits, storage))
                StretchDIBits(m_dc, P(9), P(8), P(7), P(6), P(5), P(4), P(3), P(2), bits, info,
                              DIB_RGB_COLORS, P32(0));
            break;
        }
        case MetaCreatePenIndirect:
            if (Has(5)) {
                // Width is stored as a point; word 2, its y part, is skipped, and the colour
                // starts at word 3.
                AddObject(CreatePen(P(0), P(1), P32(3)));
            } else {
                // Even a record too short to describe its object must take a slot, here and in the
                // brush and font cases.
                AddObject(nullptr);
            }
            break;
        case MetaCreateBrushIndirect:
            if (Has(4)) {
                LOGBRUSH brush{static_cast<UINT>(static_cast<uint16_t>(P(0))), P32(1),
                               static_cast<uintptr_t>(static_cast<uint16_t>(P(3)))};
                if (brush.lbStyle == BS_PATTERN)
                    brush.lbStyle = BS_SOLID; // a pattern needs a bitmap the record does not carry
                AddObject(CreateBrushIndirect(&brush));
            } else {
                AddObject(nullptr);
            }
            break;
        case MetaCreateFontIndirect:
            if (Has(9)) {
                LOGFONT font{};
                font.lfHeight = P(0);
                font.lfWidth = P(1);
                font.lfEscapement = P(2);
                font.lfOrientation = P(3);
                font.lfWeight = P(4);
                // Five words of metrics take 10 bytes, then come eight single-byte fields, so the
                // face name starts at byte 18, exactly where the nine checked words end.
                const uint8_t* bytes = m_bits.data() + m_record + 10;
                font.lfItalic = bytes[0];
                font.lfUnderline = bytes[1];
                font.lfStrikeOut = bytes[2];
                font.lfCharSet = bytes[3];
                font.lfOutPrecision = bytes[4];
                font.lfClipPrecision = bytes[5];
                font.lfQuality = bytes[6];
                font.lfPitchAndFamily = bytes[7];
                uint32_t nameAt = m_record + 18;
                // The name takes whatever the record has left, cut to leave room for the
                // terminator. A record that ends at byte 18 gives an empty name.
                uint32_t room =
                    m_recordEnd > nameAt ? std::min<uint32_t>(m_recordEnd - nameAt, LF_FACESIZE - 1) : 0;
                std::memcpy(font.lfFaceName, m_bits.data() + nameAt, room);
                font.lfFaceName[room] = 0;
                AddObject(CreateFontIndirect(&font));
            } else {
                AddObject(nullptr);
            }
            break;
        case MetaCreatePalette:
        case MetaDibCreatePatternBrush:
        case MetaCreatePatternBrush:
        case MetaCreateRegion:
            AddObject(nullptr);
            break;
        case MetaSelectObject:
            if (Has(1))
                Select(static_cast<uint16_t>(P(0)));
            break;
        case MetaDeleteObject:
            if (Has(1))
                Delete(static_cast<uint16_t>(P(0)));
            break;
        default:
            break; // not played
        }
    }

    HDC m_dc;
    const std::vector<uint8_t>& m_bits;
    std::vector<HGDIOBJ> m_objects;
    uint32_t m_record = 0;
    uint32_t m_recordEnd = 0;
};

} // namespace

// Looks only at the type and version words and the minimum size; the records are checked later,
// while they are played.
bool IsMetafileHeader(const BYTE* data, uint32_t size) {
    if (!data || size < HeaderBytes)
        return false;
    uint16_t type = static_cast<uint16_t>(data[0] | data[1] << 8);
    uint16_t version = static_cast<uint16_t>(data[4] | data[5] << 8);
    return (type == 1 || type == 2) && (version == 0x100 || version == 0x300);
}

// The data is copied, so the caller may free its buffer at once. The metafile returned is released
// with DeleteMetaFile.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (!IsMetafileHeader(data, size))
        return nullptr;
    auto* metafile = new MetafileObject;
    metafile->bits.assign(data, data + size);
    return metafile;
}

// Returns 1 once the context could be saved, even if playing stopped early at a malformed record.
// The inner block fixes the order: RestoreDC runs first, then the player's destructor at the
// closing brace.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
    if (!metafile || !dc)
        return 0;
    int level = SaveDC(dc);
    if (level == 0)
        return 0;
    {
        Player player(dc, metafile->bits);
        player.Play();
        // The records' objects go after the context lets go of them.
        RestoreDC(dc, level);
    }
    return 1;
}

// Call with a null buffer to learn the size, then again with a buffer at least that large. A
// smaller one gets nothing written and the result is 0.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, BYTE* buffer) {
    if (!metafile)
        return 0;
    auto count = static_cast<UINT>(metafile->bits.size());
    if (buffer == nullptr)
        return count;
    if (size < count)
        return 0;
    std::memcpy(buffer, metafile->bits.data(), count);
    return count;
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (!metafile)
        return 0;
    delete metafile;
    return 1;
}

} // namespace platform
