/*
 * Turns the numbers of a page header into the 34 bytes of its stored form and back, and empties a
 * page of the store.
 */
#include "output/page_store.h"

#include <cstring>

using namespace page_bytes;

void EncodePageHeader(const PageHeaderFields& header, uint8_t* out) {
    // The block reference has no meaning in a file, so zero is written in its place and
    // DecodePageHeader skips these four bytes.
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

// The numbers go together with the block, so that no item offset is left that points into freed
// memory.
void PageHeader::Clear() {
    block.FreeBlock();
    fields = {};
}
