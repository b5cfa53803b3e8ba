/*
 * Keeps enhanced metafiles in memory as raw bytes and plays them onto a device context by walking
 * their records and calling the matching drawing functions. SetEnhMetaFileBits checks the header
 * and copies the data; PlayEnhMetaFile saves the context, resets it, and lets a Player run over
 * the bytes before restoring it. Each coordinate goes from the record's logical units to
 * reference-device pixels and on to the target rectangle, so the context itself stays in MM_TEXT
 * throughout. The Player holds the metafile's object table and its own stack of mappings, which
 * must stay in step with the context's save levels.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/draw/text.h"

namespace platform {

// What an HENHMETAFILE points to. SetEnhMetaFileBits fills bits with at least HeaderBytes bytes,
// and the header reads at fixed offsets elsewhere rely on that.
struct EnhancedMetafileObject {
    std::vector<uint8_t> bits;
};

namespace {

// The last header field used, the device height in millimetres, starts at byte 84 and is four
// bytes long, so 88 bytes cover every fixed-offset read of the header.
constexpr uint32_t HeaderBytes = 88;
constexpr uint32_t Signature = 0x464D4520; // " EMF"
// Set in a slot number to mean a stock object; the remaining bits are then the index for
// GetStockObject rather than a place in the object table.
constexpr uint32_t StockObjectFlag = 0x80000000;
// Coordinates handed to the drawing calls stay well inside their range.
constexpr double CoordinateLimit = 1 << 28;

// Record types.
enum : uint32_t {
    EmrHeader = 1,
    EmrPolygon = 3,
    EmrPolyline = 4,
    EmrSetWindowExt = 9,
    EmrSetWindowOrg = 10,
    EmrSetViewportExt = 11,
    EmrSetViewportOrg = 12,
    EmrEof = 14,
    EmrSetMapMode = 17,
    EmrSetBkMode = 18,
    EmrSetPolyFillMode = 19,
    EmrSetRop2 = 20,
    EmrSetTextAlign = 22,
    EmrSetTextColor = 24,
    EmrSetBkColor = 25,
    EmrMoveTo = 27,
    EmrExcludeClipRect = 29,
    EmrIntersectClipRect = 30,
    EmrSaveDc = 33,
    EmrRestoreDc = 34,
    EmrSelectObject = 37,
    EmrCreatePen = 38,
    EmrCreateBrushIndirect = 39,
    EmrDeleteObject = 40,
    EmrEllipse = 42,
    EmrRectangle = 43,
    EmrRoundRect = 44,
    EmrCreatePalette = 49,
    EmrLineTo = 54,
    EmrStretchDiBits = 81,
    EmrExtCreateFontIndirectW = 82,
    EmrExtTextOutW = 84,
    EmrPolygon16 = 86,
    EmrPolyline16 = 87,
    EmrPolylineTo16 = 89,
    EmrCreateMonoBrush = 93,
    EmrCreateDibPatternBrushPt = 94,
    EmrExtCreatePen = 95,
};

// The two text options that need a rectangle; the record's other option bits are masked off before
// the call.
constexpr UINT EtoOpaque = 0x0002, EtoClipped = 0x0004;
// The low four bits of a pen style hold the dash pattern, which is all CreatePen gets; the
// geometric bit decides whether the width is scaled.
constexpr uint32_t PenTypeGeometric = 0x00010000, PenStyleMask = 0x0000000F;

// Copies the bytes out because a vector offset need not suit a uint32_t pointer. It does no range
// check: callers must first know that at + 4 lies within bits.
uint32_t Read32(const std::vector<uint8_t>& bits, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, bits.data() + at, 4);
    return v;
}

// The metafile's own mapping from its logical units to reference-device
// pixels.
struct Mapping {
    // The extents start at 1 and the set-extent records refuse zero, so the divisions by windowW
    // and windowH have a usable divisor. Saving and restoring copies the whole struct.
    int mode = MM_TEXT;
    double windowX = 0, windowY = 0, windowW = 1, windowH = 1;
    double viewX = 0, viewY = 0, viewW = 1, viewH = 1;
};

// Lives for one playback. It borrows the context and the bytes, so both must outlast it, but owns
// the objects in its table. m_baseLevel has to be set before Play, since relative restores are
// computed from it.
class Player {
public:
    Player(HDC dc, const std::vector<uint8_t>& bits, const RECT& target) : m_dc(dc), m_bits(bits) {
        EnhancedMetafileFrame figures;
        ReadFigures(bits, figures);
        // The low 16 bits at offset 56 give the number of object slots. Slot 0 is never filled,
        // and the minimum of 1 keeps the table from being empty.
        m_objects.assign(std::max<uint32_t>(Read32(bits, 56) & 0xFFFF, 1), nullptr);
        // Reference-device resolution. A device 1920 pixels and 480 mm wide gives 4 pixels per mm;
        // a device with no size in millimetres gives 0, which empties the frame below and brings
        // in the bounds.
        m_pixelsPerMmX = figures.millimetres.cx > 0 ? double(figures.device.cx) / figures.millimetres.cx : 0;
        m_pixelsPerMmY = figures.millimetres.cy > 0 ? double(figures.device.cy) / figures.millimetres.cy : 0;
        // The frame in reference pixels; the bounds where it gives none.
        double left = figures.frame.left * m_pixelsPerMmX / 100,
               top = figures.frame.top * m_pixelsPerMmY / 100;
        // The frame is in hundredths of a millimetre, hence the division by 100: at 4 pixels per
        // mm a right edge of 5000 is 50 mm, or 200 reference pixels.
        double right = figures.frame.right * m_pixelsPerMmX / 100,
               bottom = figures.frame.bottom * m_pixelsPerMmY / 100;
        if (right - left <= 0 || bottom - top <= 0) {
            left = figures.bounds.left, top = figures.bounds.top;
            // The bounds include their last pixel, so one is added to get an exclusive edge:
            // bounds of 0 to 99 are 100 pixels wide.
            right = figures.bounds.right + 1.0, bottom = figures.bounds.bottom + 1.0;
        }
        m_frameX = left;
        m_frameY = top;
        // Target pixels per reference pixel; a 200-pixel frame in a 100-pixel target gives 0.5. A
        // target whose right is less than its left gives a negative scale and a mirrored picture.
        // Zero marks a side with no extent.
        m_scaleX = right - left > 0 ? (target.right - target.left) / (right - left) : 0;
        m_scaleY = bottom - top > 0 ? (target.bottom - target.top) / (bottom - top) : 0;
        m_targetX = target.left;
        m_targetY = target.top;
    }
    // Frees what the records created and did not delete. The context must have been restored by
    // then, or it could still have one of these objects selected.
    ~Player() {
        for (HGDIOBJ object : m_objects)
            if (object)
                DeleteObject(object);
    }

    // False when the target or the picture has no width or height, in which case there is nothing
    // to draw.
    bool CanPlay() const { return m_scaleX != 0 && m_scaleY != 0; }

    // Walks the records from the header on, which PlayRecord ignores like any type it does not
    // handle. Playback ends at the end-of-file record, at the end of the data or at the first
    // record with a bad size; whatever was drawn before that stays.
    void Play() {
        // The smaller of the bytes held and the length the header states, since a metafile may
        // have been stored from truncated data.
        uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(m_bits.size()), Read32(m_bits, 48));
        uint32_t at = 0;
        while (at + 8 <= end) {
            uint32_t type = Read32(m_bits, at), size = Read32(m_bits, at + 4);
            // A record needs its type and size fields, a length in multiples of four and room
            // before end. The minimum of 8 also guarantees that the loop advances, and comparing
            // with end - at avoids overflowing at + size.
            if (size < 8 || size % 4 != 0 || size > end - at)
                return;
            m_record = at;
            m_recordSize = size;
            if (type == EmrEof)
                return;
            PlayRecord(type);
            at += size;
        }
    }

    // Static so that GetEnhancedMetafileFrame can read the header without a Player. It leaves out
    // untouched when it returns false.
    static bool ReadFigures(const std::vector<uint8_t>& bits, EnhancedMetafileFrame& out) {
        if (bits.size() < HeaderBytes)
            return false;
        auto value = [&bits](uint32_t at) { return static_cast<int32_t>(Read32(bits, at)); };
        out.bounds = {value(8), value(12), value(16), value(20)};
        out.frame = {value(24), value(28), value(32), value(36)};
        out.device = {value(72), value(76)};
        out.millimetres = {value(80), value(84)};
        return true;
    }

private:
    // Parameters of the current record, read only inside it.
    bool Has(uint32_t bytes) const { return bytes <= m_recordSize; }
    // Offsets count from the start of the record, whose type and size take the first 8 bytes, so
    // parameters begin at 8. None of these readers checks the range; call Has, or an equivalent
    // check, first.
    uint32_t U(uint32_t offset) const { return Read32(m_bits, m_record + offset); }
    int32_t I(uint32_t offset) const { return static_cast<int32_t>(U(offset)); }
    int16_t I16(uint32_t offset) const {
        int16_t v;
        std::memcpy(&v, m_bits.data() + m_record + offset, 2);
        return v;
    }

    // ---- Coordinates ----

    // The size of one logical unit in reference pixels.
    double UnitX() const {
        // In MM_ISOTROPIC both axes take the smaller of the two ratios while each keeps its own
        // sign. A 100 by 100 window on a 200 by 50 viewport gives 2 and 0.5, so both units become
        // 0.5.
        switch (m_map.mode) {
        case MM_TEXT:
            return 1;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC: {
            double x = m_map.windowW != 0 ? m_map.viewW / m_map.windowW : 1;
            if (m_map.mode == MM_ISOTROPIC) {
                double y = m_map.windowH != 0 ? m_map.viewH / m_map.windowH : 1;
                return std::copysign(std::min(std::fabs(x), std::fabs(y)), x);
            }
            return x;
        }
        // The metric modes depend on the reference device's resolution, not the target's: at 4
        // pixels per mm, an MM_LOMETRIC unit is 0.1 * 4 = 0.4 pixels.
        default:
            return MillimetresPerUnit() * m_pixelsPerMmX;
        }
    }
    // The vertical counterpart of UnitX. A negative viewport or window height makes the result
    // negative, which flips the picture on this axis only.
    double UnitY() const {
        switch (m_map.mode) {
        case MM_TEXT:
            return 1;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC: {
            double y = m_map.windowH != 0 ? m_map.viewH / m_map.windowH : 1;
            if (m_map.mode == MM_ISOTROPIC) {
                double x = m_map.windowW != 0 ? m_map.viewW / m_map.windowW : 1;
                return std::copysign(std::min(std::fabs(x), std::fabs(y)), y);
            }
            return y;
        }
        default:
            return -MillimetresPerUnit() * m_pixelsPerMmY; // y grows upwards
        }
    }
    double MillimetresPerUnit() const {
        switch (m_map.mode) {
        case MM_LOMETRIC:
            return 0.1;
        case MM_HIMETRIC:
            return 0.01;
        case MM_LOENGLISH:
            return 0.254;
        case MM_HIENGLISH:
            return 0.0254;
        case MM_TWIPS:
            // A twip is 1/1440 of an inch, and an inch is 25.4 mm.
            return 25.4 / 1440;
        default:
            return 1;
        }
    }
    // Limits before rounding, because converting a double outside the range of int is undefined.
    // It also keeps the difference of two mapped coordinates within an int.
    static int Clamp(double v) {
        return static_cast<int>(std::lround(std::clamp(v, -CoordinateLimit, CoordinateLimit)));
    }
    // Two steps: logical units to reference pixels through the metafile's mapping, then reference
    // pixels to the target relative to the frame's corner. With 0.4 pixels per unit, a frame at 0,
    // a scale of 0.5 and a target at 10, x = 500 becomes 200, then 10 + 100 = 110.
    POINT Map(double x, double y) const {
        double referenceX = (x - m_map.windowX) * UnitX() + m_map.viewX;
        double referenceY = (y - m_map.windowY) * UnitY() + m_map.viewY;
        return {Clamp(m_targetX + (referenceX - m_frameX) * m_scaleX),
                Clamp(m_targetY + (referenceY - m_frameY) * m_scaleY)};
    }
    // Lengths ignore the origins and drop the sign, so a flipped axis still gives a usable pen
    // width, font size or corner size.
    int LengthX(double v) const { return Clamp(std::fabs(v * UnitX() * m_scaleX)); }
    int LengthY(double v) const { return Clamp(std::fabs(v * UnitY() * m_scaleY)); }
    // Reads four 32-bit values at offset. The corners are sorted after mapping, because an upward
    // y axis or a mirrored target swaps them.
    RECT MapRect(uint32_t offset) const {
        POINT a = Map(I(offset), I(offset + 4)), b = Map(I(offset + 8), I(offset + 12));
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    // ---- Objects ----

    void Store(uint32_t slot, HGDIOBJ object) {
        if (slot == 0 || slot >= m_objects.size()) {
            if (object)
                DeleteObject(object);
            return;
        }
        if (m_objects[slot])
            Delete(slot);
        // The empty region marks the slot as taken for kinds that are not drawn, such as palettes.
        // Select passes over it by type, and Delete frees it like any other object.
        m_objects[slot] = object ? object : CreateRectRgn(0, 0, 0, 0); // a slot with nothing to draw
    }
    void Select(uint32_t slot) {
        HGDIOBJ object = nullptr;
        if (slot & StockObjectFlag)
            object = GetStockObject(static_cast<int>(slot & ~StockObjectFlag));
        else if (slot < m_objects.size())
            object = m_objects[slot];
        if (!object)
            return;
        // Only these three kinds are selected. The check matters for the placeholder regions in
        // the table, since selecting a region would change the context's clipping.
        int type = GetObjectType(object);
        if (type == OBJ_PEN || type == OBJ_BRUSH || type == OBJ_FONT)
            SelectObject(m_dc, object);
    }
    // Empties a slot; slot 0, slots outside the table and empty ones are ignored, so a repeated
    // delete does nothing. Stock objects are never reached, as their flag puts the number past the
    // end of the table.
    void Delete(uint32_t slot) {
        if (slot == 0 || slot >= m_objects.size() || !m_objects[slot])
            return;
        HGDIOBJ object = m_objects[slot];
        int type = GetObjectType(object);
        // A selected object is replaced by its stock one before it goes.
        if (type == OBJ_PEN && GetCurrentObject(m_dc, OBJ_PEN) == object)
            SelectObject(m_dc, GetStockObject(BLACK_PEN));
        if (type == OBJ_BRUSH && GetCurrentObject(m_dc, OBJ_BRUSH) == object)
            SelectObject(m_dc, GetStockObject(WHITE_BRUSH));
        if (type == OBJ_FONT && GetCurrentObject(m_dc, OBJ_FONT) == object)
            SelectObject(m_dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(object);
        m_objects[slot] = nullptr;
    }

    HPEN MakePen(uint32_t style, int32_t width, COLORREF colour, bool cosmetic) {
        // Width 0 asks for the thinnest pen, one pixel whatever the scale. Other widths scale with
        // the picture but stay at least 1: a width of 3 at 0.1 pixels per unit would otherwise
        // round to 0.
        int drawn = cosmetic || width <= 0 ? 0 : std::max(1, LengthX(width));
        return CreatePen(static_cast<int>(style & PenStyleMask), drawn, colour);
    }
    // Solid, null and hatched brushes are made as asked; any other style becomes a solid brush of
    // the record's colour.
    HBRUSH MakeBrush(uint32_t style, COLORREF colour, uint32_t hatch) {
        LOGBRUSH brush{style, colour, hatch};
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
            brush.lbStyle = BS_SOLID; // patterns need bitmaps this record does not carry
        return CreateBrushIndirect(&brush);
    }
    // Reads the font description that starts at offset 12, so the caller must have checked for 104
    // bytes: the face name begins at 40 and takes 32 two-byte characters.
    HFONT MakeFont() {
        LOGFONT font{};
        // LengthY returns a magnitude, so the sign is put back by hand. It carries meaning: a
        // negative height measures the characters, a positive one the whole cell.
        font.lfHeight = I(12) < 0 ? -LengthY(-I(12)) : LengthY(I(12));
        font.lfWidth = LengthX(I(16));
        font.lfEscapement = I(20);
        font.lfOrientation = I(24);
        font.lfWeight = I(28);
        const uint8_t* bytes = m_bits.data() + m_record + 32;
        font.lfItalic = bytes[0];
        font.lfUnderline = bytes[1];
        font.lfStrikeOut = bytes[2];
        font.lfCharSet = bytes[3];
        font.lfOutPrecision = bytes[4];
        font.lfClipPrecision = bytes[5];
        font.lfQuality = bytes[6];
        font.lfPitchAndFamily = bytes[7];
        std::string face = Narrow(m_record + 40, 32);
        // Copies at most LF_FACESIZE - 1 characters; font was zeroed above, so the last byte
        // remains as the terminator.
        std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        return CreateFontIndirect(&font);
    }

    // UTF-16 text in the record as the single-byte text of the drawing
    // calls (Windows-1252 for what it has, "?" for the rest), up to a NUL.
    std::string Narrow(uint32_t at, uint32_t count) const {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            // Joins the two bytes low first, which needs no alignment. The caller must have
            // checked that 2 * count bytes from at are inside the record.
            uint16_t c = static_cast<uint16_t>(m_bits[at + 2 * i] | m_bits[at + 2 * i + 1] << 8);
            if (c == 0)
                break;
            text.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        }
        return text;
    }

    // ---- Shapes ----

    std::vector<POINT> Points(bool sixteen, uint32_t countAt) const {
        std::vector<POINT> points;
        if (!Has(countAt + 4))
            return points;
        uint32_t count = U(countAt);
        uint32_t each = sixteen ? 4 : 8;
        // Dividing the space left, rather than multiplying the count, keeps a huge count from
        // overflowing past the check. A 44-byte record with its count at 24 has 16 bytes left:
        // four 16-bit points or two 32-bit ones.
        if (count == 0 || count > (m_recordSize - countAt - 4) / each)
            return points;
        points.reserve(count);
        for (uint32_t i = 0, at = countAt + 4; i < count; ++i, at += each)
            points.push_back(sixteen ? Map(I16(at), I16(at + 2)) : Map(I(at), I(at + 4)));
        return points;
    }

    void ExtTextOutRecord() {
        if (!Has(76))
            return;
        uint32_t count = U(44), offset = U(48), options = U(52);
        // The offset counts from the start of the record and must lie past the 76 bytes of fixed
        // fields. The count is in two-byte characters, hence the division by 2.
        if (offset < 76 || offset > m_recordSize || count > (m_recordSize - offset) / 2)
            return;
        std::string text = Narrow(m_record + offset, count);
        POINT at = Map(I(36), I(40));
        RECT clip = MapRect(56);
        bool withRect = (options & (EtoOpaque | EtoClipped)) != 0;
        // The length comes from text, not count, because Narrow stops at a NUL. The null last
        // argument leaves the character spacing to the selected font.
        ExtTextOut(m_dc, at.x, at.y, options & (EtoOpaque | EtoClipped), withRect ? &clip : nullptr,
                   text.data(), static_cast<UINT>(text.size()), nullptr);
    }

    // A device-independent bitmap of the record, checked against it.
    void StretchDibRecord() {
        if (!Has(80))
            return;
        uint32_t infoAt = U(48), infoSize = U(52), bitsAt = U(56), bitsSize = U(60);
        // Header and pixels must each lie wholly inside the record and past its 80 fixed bytes.
        // Sizes are compared with the space left after the offset, so that large values cannot
        // wrap around. The 40-byte minimum covers the header reads that follow.
        if (infoSize < 40 || infoAt < 80 || infoAt > m_recordSize || infoSize > m_recordSize - infoAt ||
            bitsAt < 80 || bitsAt > m_recordSize || bitsSize > m_recordSize - bitsAt)
            return;
        uint32_t header = U(infoAt);
        int32_t width = I(infoAt + 4), height = I(infoAt + 8);
        // The four bytes read here are the bit count and the low half of the compression field;
        // the cast keeps the bit count.
        uint16_t bitCount = static_cast<uint16_t>(U(infoAt + 14));
        uint32_t compression = U(infoAt + 16), used = U(infoAt + 32);
        // Negative heights mean rows stored top down. The count is widened before negation, as the
        // lowest 32-bit value has no positive counterpart.
        int64_t rows = height < 0 ? -int64_t{height} : height;
        if (header < 40 || header > infoSize || compression != 0 || width <= 0 || width > 32767 ||
            rows <= 0 || rows > 32767)
            return;
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
            return;
        // A zero colour count means a full table for bitmaps of up to 8 bits, so 4 bits gives 16
        // entries, and no table for deeper ones.
        uint64_t colours = used ? used : (bitCount <= 8 ? 1u << bitCount : 0);
        if (colours > 256 || header + colours * 4 > infoSize)
            return;
        // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which (120 +
        // 31) / 32 * 4 makes 16 bytes.
        uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        if (stride * static_cast<uint64_t>(rows) > bitsSize)
            return;
        // Rebuilds the header as a plain 40-byte one followed directly by the colour table,
        // whatever longer header the record carried. The uint32_t storage gives it the alignment
        // BITMAPINFOHEADER needs, which an offset in the record does not promise.
        std::vector<uint32_t> storage((40 + colours * 4 + 3) / 4, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(bytes, m_bits.data() + m_record + infoAt, 40);
        const uint32_t forty = 40;
        std::memcpy(bytes, &forty, 4);
        std::memcpy(bytes + 40, m_bits.data() + m_record + infoAt + header, colours * 4);
        reinterpret_cast<BITMAPINFOHEADER*>(bytes)->biClrUsed = static_cast<DWORD>(colours);
        // The far corner is added up as doubles because position plus size could overflow an
        // int32_t. Both corners are mapped and then subtracted, so a flipped axis gives a negative
        // width or height, which mirrors the bitmap.
        POINT a = Map(I(24), I(28)), b = Map(double(I(24)) + I(72), double(I(28)) + I(76));
        StretchDIBits(m_dc, a.x, a.y, b.x - a.x, b.y - a.y, I(32), I(36), I(40), I(44),
                      m_bits.data() + m_record + bitsAt, reinterpret_cast<const BITMAPINFO*>(bytes), U(64),
                      U(68));
    }

    // Carries out one record. Mapping records change only m_map, never the context; the others set
    // context state, manage objects or draw. A record too short for its fields is skipped, and
    // playback goes on with the next.
    void PlayRecord(uint32_t type) {
        switch (type) {
        case EmrSetMapMode:
            if (Has(12))
                m_map.mode = I(8) >= MM_TEXT && I(8) <= MM_ANISOTROPIC ? I(8) : m_map.mode;
            break;
        case EmrSetWindowExt:
            // Extents count only in the two modes with free scaling, as in Windows; in the others
            // the record is ignored. Zero is refused because UnitX and UnitY divide by the window
            // extent.
            if (Has(16) && I(8) != 0 && I(12) != 0 &&
                (m_map.mode == MM_ISOTROPIC || m_map.mode == MM_ANISOTROPIC))
                m_map.windowW = I(8), m_map.windowH = I(12);
            break;
        case EmrSetViewportExt:
            if (Has(16) && I(8) != 0 && I(12) != 0 &&
                (m_map.mode == MM_ISOTROPIC || m_map.mode == MM_ANISOTROPIC))
                m_map.viewW = I(8), m_map.viewH = I(12);
            break;
        case EmrSetWindowOrg:
            if (Has(16))
                m_map.windowX = I(8), m_map.windowY = I(12);
            break;
        case EmrSetViewportOrg:
            if (Has(16))
                m_map.viewX = I(8), m_map.viewY = I(12);
            break;
        case EmrSetBkMode:
            if (Has(12))
                SetBkMode(m_dc, I(8));
            break;
        case EmrSetPolyFillMode:
            if (Has(12))
                SetPolyFillMode(m_dc, I(8));
            break;
        case EmrSetRop2:
            if (Has(12))
                SetROP2(m_dc, I(8));
            break;
        case EmrSetTextAlign:
            if (Has(12))
                SetTextAlign(m_dc, U(8));
            break;
        case EmrSetTextColor:
            if (Has(12))
                SetTextColor(m_dc, U(8));
            break;
        case EmrSetBkColor:
            if (Has(12))
                SetBkColor(m_dc, U(8));
            break;
        case EmrSaveDc:
            // The mapping is pushed only if the context was saved too, so that m_saved has one
            // entry for each level the records opened.
            if (SaveDC(m_dc) != 0)
                m_saved.push_back(m_map);
            break;
        case EmrRestoreDc:
            // Only relative restores are played. Going back further than the records themselves
            // saved is refused, which protects the level PlayEnhMetaFile saved for the caller.
            if (Has(12) && I(8) < 0) {
                size_t back = static_cast<size_t>(-static_cast<int64_t>(I(8)));
                // With base level 1 and three saves, the records hold levels 2, 3 and 4. A value
                // of -2 gives back = 2 and level 4 - 2 + 1 = 3, the second save; m_saved[1] is the
                // mapping that belongs to it, and one entry remains.
                if (back <= m_saved.size() &&
                    RestoreDC(m_dc, I(8) == -1 ? -1 : SaveLevel() - int(back) + 1)) {
                    m_map = m_saved[m_saved.size() - back];
                    m_saved.resize(m_saved.size() - back);
                }
            }
            break;
        case EmrMoveTo:
            if (Has(16)) {
                POINT p = Map(I(8), I(12));
                MoveToEx(m_dc, p.x, p.y, nullptr);
            }
            break;
        case EmrLineTo:
            if (Has(16)) {
                POINT p = Map(I(8), I(12));
                LineTo(m_dc, p.x, p.y);
            }
            break;
        case EmrRectangle:
        case EmrEllipse:
            if (Has(24)) {
                RECT r = MapRect(8);
                if (type == EmrRectangle)
                    Rectangle(m_dc, r.left, r.top, r.right, r.bottom);
                else
                    Ellipse(m_dc, r.left, r.top, r.right, r.bottom);
            }
            break;
        case EmrRoundRect:
            if (Has(32)) {
                RECT r = MapRect(8);
                RoundRect(m_dc, r.left, r.top, r.right, r.bottom, LengthX(I(24)), LengthY(I(28)));
            }
            break;
        case EmrIntersectClipRect:
        case EmrExcludeClipRect:
            if (Has(24)) {
                RECT r = MapRect(8);
                if (type == EmrIntersectClipRect)
                    IntersectClipRect(m_dc, r.left, r.top, r.right, r.bottom);
                else
                    ExcludeClipRect(m_dc, r.left, r.top, r.right, r.bottom);
            }
            break;
        case EmrPolygon:
        case EmrPolyline:
        case EmrPolygon16:
        case EmrPolyline16:
        case EmrPolylineTo16: {
            bool sixteen = type == EmrPolygon16 || type == EmrPolyline16 || type == EmrPolylineTo16;
            std::vector<POINT> points = Points(sixteen, 24);
            // This type continues from the current position and moves it along, so it is drawn as
            // a chain of LineTo calls. Polyline and Polygon take all their points from the record
            // and need at least two.
            if (type == EmrPolylineTo16) {
                for (const POINT& p : points)
                    LineTo(m_dc, p.x, p.y);
            } else if (points.size() >= 2) {
                if (type == EmrPolygon || type == EmrPolygon16)
                    Polygon(m_dc, points.data(), static_cast<int>(points.size()));
                else
                    Polyline(m_dc, points.data(), static_cast<int>(points.size()));
            }
            break;
        }
        case EmrExtTextOutW:
            ExtTextOutRecord();
            break;
        case EmrStretchDiBits:
            StretchDibRecord();
            break;
        case EmrCreatePen:
            if (Has(28))
                Store(U(8), MakePen(U(12), I(16), U(24), false));
            break;
        case EmrExtCreatePen:
            if (Has(52)) {
                uint32_t style = U(28);
                // A pen whose brush is null draws nothing, so its dash pattern is replaced by
                // PS_NULL and the other style bits are kept.
                if (U(36) == BS_NULL)
                    style = (style & ~PenStyleMask) | PS_NULL;
                // Without the geometric bit the pen is cosmetic, and MakePen leaves its width
                // unscaled.
                Store(U(8), MakePen(style, I(32), U(40), (style & PenTypeGeometric) == 0));
            }
            break;
        case EmrCreateBrushIndirect:
            if (Has(24))
                Store(U(8), MakeBrush(U(12), U(16), U(20)));
            break;
        case EmrExtCreateFontIndirectW:
            if (Has(104))
                Store(U(8), MakeFont());
            break;
        case EmrCreatePalette:
        case EmrCreateMonoBrush:
        case EmrCreateDibPatternBrushPt:
            // These kinds are not drawn, but their slot is filled all the same, replacing whatever
            // object was there, so that a later select does not pick up the old one.
            if (Has(12))
                Store(U(8), nullptr);
            break;
        case EmrSelectObject:
            if (Has(12))
                Select(U(8));
            break;
        case EmrDeleteObject:
            if (Has(12))
                Delete(U(8));
            break;
        default:
            break; // not played
        }
    }

    // The context's save level now (its levels count from the playback's
    // own).
    int SaveLevel() const { return m_baseLevel + static_cast<int>(m_saved.size()); }

public:
    // The level SaveDC returned to PlayEnhMetaFile; the records' own saves come after it.
    int m_baseLevel = 0;

private:
    HDC m_dc;
    const std::vector<uint8_t>& m_bits;
    std::vector<HGDIOBJ> m_objects;
    Mapping m_map;
    // Mappings saved by the records, oldest first. The context's save does not cover them, because
    // m_map exists only here.
    std::vector<Mapping> m_saved;
    double m_pixelsPerMmX = 0, m_pixelsPerMmY = 0;
    double m_frameX = 0, m_frameY = 0, m_scaleX = 0, m_scaleY = 0, m_targetX = 0, m_targetY = 0;
    // Start and size of the record being played, set by Play before each PlayRecord; Has and the
    // parameter readers work relative to them.
    uint32_t m_record = 0;
    uint32_t m_recordSize = 0;
};

} // namespace

// Besides the type and signature, the stated total length must be no less than the header record,
// itself at least HeaderBytes. That is what lets SetEnhMetaFileBits cut the data to this total and
// still hold a full header.
bool IsEnhancedMetafileHeader(const BYTE* data, uint32_t size) {
    if (!data || size < HeaderBytes)
        return false;
    auto value = [data](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    return value(0) == EmrHeader && value(4) >= HeaderBytes && value(4) % 4 == 0 && value(40) == Signature &&
           value(48) >= value(4);
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!IsEnhancedMetafileHeader(data, size))
        return nullptr;
    uint32_t total;
    std::memcpy(&total, data + 48, 4);
    auto* metafile = new EnhancedMetafileObject;
    // Bytes beyond the stated total are dropped, and data shorter than it is accepted as it is.
    // The copy makes the metafile independent of the caller's buffer; the handle is released with
    // DeleteEnhMetaFile.
    metafile->bits.assign(data, data + std::min<uint32_t>(size, total));
    return metafile;
}

bool GetEnhancedMetafileFrame(HENHMETAFILE metafile, EnhancedMetafileFrame& out) {
    return metafile && Player::ReadFigures(metafile->bits, out);
}

// Draws the picture to fill rect, given in the context's logical units, and leaves the context's
// state as it found it. A result of 1 means playback was set up, not that every record was drawn:
// an empty target or a malformed record also ends in 1.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    if (!metafile || !dc || !rect)
        return 0;
    // The rectangle in device pixels; the records are drawn there directly.
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    // Must come before the mapping is reset below, while the context still has the mapping that
    // rect is expressed in.
    if (!LPtoDP(dc, corners, 2))
        return 0;
    RECT target{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    int level = SaveDC(dc);
    if (level == 0)
        return 0;
    // With text mode and zero origins, logical units equal device pixels, so the points the Player
    // has already mapped are not transformed a second time.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // The records start from a context of default state, wherever the
    // picture is drawn.
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    SetROP2(dc, R2_COPYPEN);
    SetPolyFillMode(dc, ALTERNATE);
    SetTextAlign(dc, TA_LEFT);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    {
        // The inner block sets the order of the ending: RestoreDC first puts back the caller's
        // pen, brush and font, and only then does the destructor delete the records' objects.
        // Restoring to level also discards saves the records left open.
        Player player(dc, metafile->bits, target);
        player.m_baseLevel = level;
        if (player.CanPlay())
            player.Play();
        // The records' objects go after the context lets go of them.
        RestoreDC(dc, level);
    }
    return 1;
}

// Call it with a null buffer to learn the size, then again with a buffer that large. A buffer that
// is too small gets nothing written and gives 0, not a partial copy.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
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

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!metafile)
        return 0;
    delete metafile;
    return 1;
}

} // namespace platform
