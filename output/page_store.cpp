#include "output/page_store.h"

#include <cstring>

namespace {

void Put16(uint8_t* out, int32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}
int16_t Get16(const uint8_t* in) {
    return static_cast<int16_t>(in[0] | in[1] << 8);
}
uint32_t Get32(const uint8_t* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}
int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(Get32(in));
}

} // namespace

void EncodePageHeader(const PageHeaderFields& header, uint8_t* out) {
    Put32(out, 0);
    Put32(out + 4, static_cast<uint32_t>(header.capacity));
    Put32(out + 8, static_cast<uint32_t>(header.used));
    Put32(out + 12, static_cast<uint32_t>(header.first));
    Put32(out + 16, static_cast<uint32_t>(header.last));
    Put32(out + 20, static_cast<uint32_t>(header.continuation));
    Put32(out + 24, static_cast<uint32_t>(header.piecesAcross));
    Put16(out + 28, header.headerHeight);
    Put16(out + 30, header.footerHeight);
    Put16(out + 32, header.bodyHeight);
}

PageHeaderFields DecodePageHeader(const uint8_t* in) {
    PageHeaderFields header;
    header.capacity = GetInt32(in + 4);
    header.used = GetInt32(in + 8);
    header.first = GetInt32(in + 12);
    header.last = GetInt32(in + 16);
    header.continuation = GetInt32(in + 20);
    header.piecesAcross = GetInt32(in + 24);
    header.headerHeight = Get16(in + 28);
    header.footerHeight = Get16(in + 30);
    header.bodyHeight = Get16(in + 32);
    return header;
}

void EncodePrintItem(const PrintItemHeader& item, uint8_t* out) {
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

PrintItemHeader DecodePrintItem(const uint8_t* in) {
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

bool ReadPrintItem(const uint8_t* block, int32_t used, int32_t offset, PrintItemHeader& out) {
    if (block == nullptr || offset < 1 || used < PrintItemHeaderSize || offset > used - PrintItemHeaderSize)
        return false;
    out = DecodePrintItem(block + offset);
    return out.dataLength >= 0 && out.dataLength <= used - PrintItemHeaderSize - offset;
}

PrintItemWalk::PrintItemWalk(const uint8_t* block, int32_t used, int32_t first)
    : m_block(block), m_used(used), m_offset(first), m_stepsLeft(used > 0 ? used / PrintItemHeaderSize : 0) {}

bool PrintItemWalk::Next(PrintItemHeader& item, int32_t& offset) {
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

void PageHeader::Clear() {
    block.FreeBlock();
    fields = {};
}
