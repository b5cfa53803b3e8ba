/*
 * Measures the room for the conversion and plans its block changes without writing any block
 * itself. Blocks arrive through the caller's read function; the results leave as a count of
 * missing blocks or in the plan structure. The chain walks are bounded, so a link that leads back
 * into its own chain cannot hold them forever.
 */
#include "data/records/older_conversion.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"

namespace {

// Segment 0 stands for no address and is stored as four zero bytes.
void PackInto(bool layoutB, const RecordAddress& address, uint8_t* out) {
    if (address.segment == 0)
        std::memset(out, 0, 4);
    else
        PackBlockAddress(layoutB, address.segment, address.offset, address.block, out);
}

// The offset is left out, so addresses at different places within one block match.
bool SameBlock(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.block == b.block;
}

// The sum is 64 bits wide so that several large segments cannot overflow it; negative sizes count
// as 0.
int64_t FileBlocks(const OlderHeader& header) {
    int64_t total = 0;
    for (int n = 0; n < header.segmentCount; ++n)
        total += std::max<int32_t>(header.segmentSize[n], 0);
    return total;
}

} // namespace

int32_t OlderConversionRoomMissing(const OlderBlockReader& read, const OlderHeader& header) {
    int32_t missing = OlderConversionBaseRoom;
    for (int slot = 1; slot <= OlderSlotCount; ++slot)
        if (header.SlotUsed(slot))
            ++missing;
    RecordAddress at = header.freeChain;
    uint8_t block[BlockSize];
    // Each step lowers the need by one, which also ends a circular chain.
    while (missing > 0 && at.segment != 0 && read(at, block) && block[MarkerOffset] == MarkerFree) {
        --missing;
        UnpackBlockAddress(header.layoutB, block + NextBlockOffset, at);
    }
    // With 16 blocks missing, a segment of 100 blocks with 90 used leaves 6 missing. Capping at
    // the need keeps the result from going below 0 and makes the narrowing cast fit.
    for (int n = 0; n < header.segmentCount && missing > 0; ++n)
        missing -= static_cast<int32_t>(std::min<int64_t>(
            missing, std::max<int64_t>(int64_t{header.segmentSize[n]} - header.segmentUsed[n], 0)));
    return std::max<int32_t>(missing, 0);
}

int16_t PlanOlderHeaderConversion(const OlderBlockReader& read, const uint8_t* olderBlock,
                                  const OlderHeader& header, OlderHeaderPlan& out) {
    out = OlderHeaderPlan{};
    std::memcpy(out.preserved, olderBlock, OlderHeaderBytes);
    // The markers lie beyond the copied header bytes, so they are set separately.
    out.preserved[MarkerOffset] = MarkerPreservedHeader;
    out.preserved[MarkerOffset + 1] = MarkerPreservedHeader;

    if (header.fileInformation.segment != 0)
        out.marks.push_back({header.fileInformation, MarkerFileInformation});

    // The reserved chain: blocks still marked 255, 253 (or already 253, 253
    // by an earlier run of this step) become reserved blocks.
    uint8_t block[BlockSize];
    RecordAddress at = header.reserved;
    const int64_t limit = FileBlocks(header);
    for (int64_t steps = 0; at.segment != 0; ++steps) {
        bool ours =
            steps < limit && read(at, block) && block[MarkerOffset + 1] == MarkerReserved &&
            (block[MarkerOffset] == OlderReservedFirstMarker || block[MarkerOffset] == MarkerReserved);
        // The marks gathered before the break stay in the plan; only the header's link to the
        // chain is dropped.
        if (!ours) {
            out.reservedCleared = true;
            break;
        }
        out.marks.push_back({at, MarkerReserved});
        RecordAddress next;
        UnpackBlockAddress(header.layoutB, block + OlderReservedNext, next);
        // A block that links to itself is marked once; longer circles run until the step limit.
        if (SameBlock(next, at)) {
            out.reservedCleared = true;
            break;
        }
        at = next;
    }

    // The name table: its two blocks.
    at = header.nameTable;
    for (int n = 0; n < OlderNameTableBlocks && at.segment != 0; ++n) {
        // The plan is only partly filled on this return, so it must not be applied.
        if (!read(at, block))
            return DataFileRefused;
        out.marks.push_back({at, MarkerNameTable});
        UnpackBlockAddress(header.layoutB, block + NextBlockOffset, at);
    }

    // The current header, as the data file stores it from the older counts.
    uint8_t* h = out.header;
    h[HeaderStatus] = StatusDataFile;
    h[HeaderLayout] = header.layoutB ? 1 : 0;
    std::memcpy(h + HeaderFileInformation, olderBlock + OlderHeaderFileInformation, 4);
    // After a broken chain the field keeps its zeros from the reset of the plan.
    if (!out.reservedCleared)
        PackInto(header.layoutB, header.reserved, h + HeaderReservedAddress);
    WriteBigEndian32(header.freeCount, h + HeaderFreeCount);
    PackInto(header.layoutB, header.freeChain, h + HeaderFreeChain);
    WriteBigEndian32(header.sharedBlocks, h + HeaderOlderSharedBlocks);
    for (int n = 0; n < header.segmentCount; ++n) {
        // The arrays count segments from 0 and the stored entries from 1: segmentSize[0] goes into
        // entry 1.
        uint8_t* entry = h + SegmentEntryOffset(n + 1);
        WriteBigEndian32(header.segmentSize[n], entry + SegmentEntryBlocks);
        WriteBigEndian32(header.segmentUsed[n], entry + SegmentEntryUsed);
    }
    h[MarkerOffset] = MarkerHeader;
    h[MarkerOffset + 1] = MarkerHeader;
    return 0;
}
