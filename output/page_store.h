// The page store: pages being composed, each a chain of print items in one
// block, and the one codec of their stored form.
//
// A page is a block of bytes holding print items; its PageHeader says how
// much of the block is used and where the chain begins and ends. Screen
// output keeps every finished page in two page files: the index file holds
// one 34-byte header per stored page (page n at 34 * n, in the order pages
// were finished), the item file the page blocks one after another, each
// exactly its used length. All numbers are little-endian.
//
// PageHeader, 34 bytes:
//   OFFSET SIZE DESCRIPTION
//   0      4    in memory the page's block (a reference); in the file 0
//   4      4    capacity requested for the block
//   8      4    used length: the next free byte; 1 for a new page (offset 0
//               is never used, so an item offset of 0 means none)
//   12     4    offset of the first item
//   16     4    offset of the last item
//   20     4    in memory the position at which the body continues (page
//               offset in the high 16 bits, vertical in the low 16); in the
//               index file the offset of the page's block in the item file
//   24     4    pieces across (1, more with horizontal paging)
//   28     2    header height: where the body begins
//   30     2    footer height reserved at the bottom
//   32     2    body height; 0 until the page frame is laid out
//
// PrintItem: a 64-byte header at an offset within the page block, its data
// right behind it:
//   OFFSET SIZE DESCRIPTION
//   0      2    kind, signed: 0 data field, 16 text, 6 picture, 17 to 31 a
//               graphic object of the class; negative: a graphic object
//               whose height is still open
//   2      2    section number; negated for the continuation of a split item
//   4      2    top
//   6      2    left
//   8      2    width
//   10     2    height
//   12     32   FontSpec of a text (library/store/drawing_specs.h)
//   44     1    text style byte
//   45     1    0
//   46     4    text colour
//   50     2    index of the class object shown; the order key of graphics
//   52     4    offset of the previous item, 0 for none
//   56     4    offset of the next item, 0 for none
//   60     4    data length: characters of a text, bytes of a picture
//
// Example: the page holding only the item below (capacity 3 + 564, used
// length 1 + 64 + 3, first and last item at 1), stored at item file offset
// 0, one piece, header height 20, no footer and body height 900 is
//   00 00 00 00 37 02 00 00 44 00 00 00 01 00 00 00 01 00 00 00
//   00 00 00 00 01 00 00 00 14 00 00 00 84 03
// and a text item (kind 16, section 2, top 5, left 7, width 30, height 12,
// font "Courier" 10 points, style 1, colour 0xFF, index 0, no neighbours)
// of the 3 characters "abc" is
//   10 00 02 00 05 00 07 00 1E 00 0C 00 "Courier" 0 ... (28 bytes) 0A 00 00 00
//   01 00 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 61 62 63
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/memory/memory_block.h"
#include "library/store/drawing_specs.h"

constexpr int32_t PageHeaderSize = 34;
constexpr int32_t PrintItemHeaderSize = 64;
// Pages composed at once; a position on a later page is refused.
constexpr int32_t PageStoreCount = 40;
// The room a new or grown page block gets beyond what is asked for.
constexpr int32_t PageBlockSlack = 564;

// Item kinds.
constexpr int16_t PrintItemDataField = 0;
constexpr int16_t PrintItemPicture = 6;
constexpr int16_t PrintItemText = 16;
constexpr int16_t PrintItemFirstGraphic = 17;
// Sections that are never split across pages: page header, report
// heading, page footer.
constexpr int16_t SectionPageHeader = 1;
constexpr int16_t SectionReportHeading = 16;
constexpr int16_t SectionPageFooter = 17;
inline bool IsUnsplitSection(int32_t section) {
    return section == SectionPageHeader || section == SectionReportHeading || section == SectionPageFooter;
}
// Graphic objects (kind above 16 or open, negative) come first in a chain.
inline bool IsGraphicKind(int16_t kind) {
    return kind > PrintItemText || kind < 0;
}

// The 64-byte header of a print item.
struct PrintItemHeader {
    int16_t kind = 0;
    int16_t section = 0;
    int16_t top = 0;
    int16_t left = 0;
    int16_t width = 0;
    int16_t height = 0;
    FontSpec font{};
    uint8_t style = 0;
    uint32_t colour = 0;
    int16_t objectIndex = 0;
    int32_t previous = 0;
    int32_t next = 0;
    int32_t dataLength = 0;
};

// The numbers of a page header, without its block.
struct PageHeaderFields {
    int32_t capacity = 0;
    int32_t used = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t continuation = 0; // in the index file: the block's offset in the item file
    int32_t piecesAcross = 0;
    int16_t headerHeight = 0;
    int16_t footerHeight = 0;
    int16_t bodyHeight = 0;

    bool operator==(const PageHeaderFields&) const = default;
};

// The little-endian numbers of the stored headers, each read or written
// as one word.
namespace page_bytes {
inline void Put16(uint8_t* out, int32_t value) {
    uint16_t word = static_cast<uint16_t>(value);
    if constexpr (std::endian::native == std::endian::big)
        word = static_cast<uint16_t>(word << 8 | word >> 8);
    std::memcpy(out, &word, 2);
}
inline void Put32(uint8_t* out, uint32_t value) {
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    std::memcpy(out, &value, 4);
}
inline int16_t Get16(const uint8_t* in) {
    uint16_t word;
    std::memcpy(&word, in, 2);
    if constexpr (std::endian::native == std::endian::big)
        word = static_cast<uint16_t>(word << 8 | word >> 8);
    return static_cast<int16_t>(word);
}
inline uint32_t Get32(const uint8_t* in) {
    uint32_t value;
    std::memcpy(&value, in, 4);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}
inline int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(Get32(in));
}
} // namespace page_bytes

void EncodePageHeader(const PageHeaderFields& header, uint8_t* out);
PageHeaderFields DecodePageHeader(const uint8_t* in);

// An item's header is written and read where pages are composed and
// rendered, a few times an item: the codec is inline, so that a reader
// that looks at some fields reads only those.
inline void EncodePrintItem(const PrintItemHeader& item, uint8_t* out) {
    using namespace page_bytes;
    Put16(out, item.kind);
    Put16(out + 2, item.section);
    Put16(out + 4, item.top);
    Put16(out + 6, item.left);
    Put16(out + 8, item.width);
    Put16(out + 10, item.height);
    std::memcpy(out + 12, &item.font, sizeof(FontSpec));
    out[44] = item.style;
    out[45] = 0;
    Put32(out + 46, item.colour);
    Put16(out + 50, item.objectIndex);
    Put32(out + 52, static_cast<uint32_t>(item.previous));
    Put32(out + 56, static_cast<uint32_t>(item.next));
    Put32(out + 60, static_cast<uint32_t>(item.dataLength));
}

inline PrintItemHeader DecodePrintItem(const uint8_t* in) {
    using namespace page_bytes;
    PrintItemHeader item;
    item.kind = Get16(in);
    item.section = Get16(in + 2);
    item.top = Get16(in + 4);
    item.left = Get16(in + 6);
    item.width = Get16(in + 8);
    item.height = Get16(in + 10);
    std::memcpy(&item.font, in + 12, sizeof(FontSpec));
    item.style = in[44];
    item.colour = Get32(in + 46);
    item.objectIndex = Get16(in + 50);
    item.previous = GetInt32(in + 52);
    item.next = GetInt32(in + 56);
    item.dataLength = GetInt32(in + 60);
    return item;
}

// Reads the item at offset of a block of used bytes: false when the offset
// is below 1, or its header or data would run past the used length.
inline bool ReadPrintItem(const uint8_t* block, int32_t used, int32_t offset, PrintItemHeader& out) {
    if (block == nullptr || offset < 1 || used < PrintItemHeaderSize || offset > used - PrintItemHeaderSize)
        return false;
    out = DecodePrintItem(block + offset);
    return out.dataLength >= 0 && out.dataLength <= used - PrintItemHeaderSize - offset;
}

// A walk along a page's chain that trusts nothing it reads: every item is
// checked against the used length, and the walk ends after as many steps as
// the block could hold items, so a chain that loops ends too.
class PrintItemWalk {
public:
    PrintItemWalk(const uint8_t* block, int32_t used, int32_t first)
        : m_block(block), m_used(used), m_offset(first),
          m_stepsLeft(used > 0 ? used / PrintItemHeaderSize : 0) {}
    // The next item and its offset; false at the end or at a bad link.
    bool Next(PrintItemHeader& item, int32_t& offset) {
        if (m_offset == 0 || m_stepsLeft <= 0)
            return false;
        --m_stepsLeft;
        if (!ReadPrintItem(m_block, m_used, m_offset, item)) {
            m_offset = 0;
            return false;
        }
        offset = m_offset;
        m_offset = item.next;
        return true;
    }
    const uint8_t* Data(int32_t offset) const { return m_block + offset + PrintItemHeaderSize; }

private:
    const uint8_t* m_block;
    int32_t m_used;
    int32_t m_offset;
    int32_t m_stepsLeft;
};

// One page of the store: its header and its block (no memory when empty).
struct PageHeader {
    MemoryBlock block;
    PageHeaderFields fields;

    bool IsEmpty() const { return !block.HasMemory(); }
    // Frees the block and clears the numbers.
    void Clear();
    // The page as stored, its header and its used bytes.
    const uint8_t* Bytes() const { return block.Data(); }
};
