/*
 * Decides from the header's bytes alone whether its fields are in range, first gathering the size
 * of each listed segment and then testing each stored address against those sizes, with nothing
 * changed on the way.
 */
#include "data/files/block_checks.h"

#include <algorithm>

#include "core/memory/byte_order.h"
#include "data/files/data_file_format.h"

namespace {

// The header addresses that name a block of the file.
constexpr int HeaderAddresses[] = {HeaderReservedAddress,  HeaderFileInformation,     HeaderSlotDirectory257,
                                   HeaderSlotDirectory258, HeaderIndexDirectory,      HeaderLockList,
                                   HeaderFreeChain,        HeaderPreservedOlderHeader};

} // namespace

bool HeaderFieldsSound(const uint8_t* header, int64_t segment1Blocks) {
    const uint8_t layout = header[HeaderLayout];
    if (layout > 1)
        return false;
    int32_t sizes[MaxSegments + 1] = {};
    int count = 0;
    // The first zero size ends the table, so entries after it are not looked at and addresses into
    // them fail.
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        const uint8_t* entry = header + SegmentEntryOffset(segment);
        const int32_t size = static_cast<int32_t>(ReadBigEndian32(entry + SegmentEntryBlocks));
        if (size == 0)
            break;
        if (size < 0 || static_cast<int32_t>(ReadBigEndian32(entry + SegmentEntryUsed)) > size)
            return false;
        // Segment 1 is cut to what its file holds: with a size of 100 and 60 blocks in the file,
        // block 59 passes and block 60 fails.
        sizes[segment] = segment == 1 ? static_cast<int32_t>(std::min<int64_t>(size, segment1Blocks)) : size;
        count = segment;
    }
    // Check rule 1: an address names a block after the header of a listed
    // segment, within what the segment holds.
    auto named = [&](const uint8_t* packed) {
        BlockAddress address;
        UnpackBlockAddress(layout != 0, packed, address);
        if (address.segment == 0)
            return true;
        // Comparing with count first keeps a segment number past the table from indexing sizes.
        return address.segment <= count && address.block < sizes[address.segment] &&
               (address.segment != 1 || address.block > 0);
    };
    for (int offset : HeaderAddresses)
        if (!named(header + offset))
            return false;
    for (int segment = 1; segment <= count; ++segment)
        if (!named(header + SegmentEntryOffset(segment) + SegmentEntryFreeChain))
            return false;
    return true;
}
