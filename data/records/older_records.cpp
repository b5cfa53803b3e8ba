/*
 * Turns records kept in two older block layouts into contiguous byte images, steps from one record
 * to the next, and empties or resizes pieces inside a shared block. Blocks arrive through the
 * caller's read function into a local buffer: the shared variant follows links of block and piece
 * index, the chain variant links from block to block while carrying a byte position.
 * CheckSharedBlock comes before the walks over pieces and supplies the used length and count that
 * bound them. The editing functions change just the buffer they are given, so writing the block
 * back is left to their caller.
 */
#include "data/records/older_records.h"

#include <algorithm>
#include <cstring>

#include "data/data_errors.h"

namespace {

// The offset is left out on purpose: two addresses at different positions of one block must still
// compare equal when a chain is tested for coming back to itself.
bool SameBlock(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.block == b.block;
}

} // namespace

// A current record block also gives 0, with a used length and count of zero, so a caller has to
// test notShared before it walks pieces. For a shared block with used byte 100 and count 3, the
// result is 200 bytes and 3 pieces, since 200 + 3 stays within the block size.
int16_t CheckSharedBlock(const uint8_t* block, bool strict, SharedBlockShape& out) {
    out = SharedBlockShape{};
    if (block[MarkerOffset] == MarkerRecordBlock) {
        out.notShared = true;
        return 0;
    }
    if (block[MarkerOffset] != MarkerOlderSharedRecords)
        return DataDamaged;
    int32_t used = block[SharedBlockUsed] * 2;
    int count = block[SharedBlockPieceCount];
    // A used byte of 1 would cover the two header bytes alone, so a block that still holds a piece
    // has at least 2 here. The used byte cannot express more than 510 bytes, which keeps the
    // pieces below the marker.
    if (block[SharedBlockUsed] <= 1 || count + used > BlockSize || count > MaxSharedPieces ||
        (strict && used > SharedStrictUsedLimit))
        return DataDamaged;
    out.usedLength = used;
    out.pieceCount = count;
    return 0;
}

// Gathers the pieces by following each link until one carries the last flag. The block buffer is
// reused for each step, so a piece's data is copied to the image before the next read overwrites
// it.
int16_t ReadSharedRecord(const OlderBlockReader& read, bool layoutB, int slot, const RecordAddress& start,
                         int32_t sharedBlocks, const OlderLayout& layout, OlderRecordImage& out) {
    out = OlderRecordImage{};
    // Every piece of a record lies in a shared block, each block holding at
    // most 24: a longer walk goes round a loop.
    const int64_t pieceLimit = static_cast<int64_t>(MaxSharedPieces) * std::max<int32_t>(sharedBlocks, 1);
    RecordAddress address = start;
    uint8_t block[BlockSize];
    bool first = true;
    for (int64_t pieces = 0;; ++pieces) {
        if (pieces >= pieceLimit || address.segment == 0 || !read(address, block))
            return DataDamaged;
        SharedBlockShape shape;
        if (CheckSharedBlock(block, false, shape) != 0)
            return DataDamaged;
        // This return comes before the length and kind check at the end, because the image holds
        // just what was gathered up to here and the caller still has to append the rest.
        if (shape.notShared) {
            // The rest was rewritten in the current layout.
            out.continues = true;
            out.continuation = address;
            return 0;
        }
        int index = address.offset;
        if (index < 0 || index >= shape.pieceCount)
            return DataDamaged;
        // Pieces have no table of positions, so the start is found by adding up the lengths before
        // it. With lengths of 5 and 3 units in front, piece 2 begins at 2 + 10 + 6 = 18. A length
        // of 0 does not move the position, but the loop still ends with k.
        int32_t position = SharedBlockPieces;
        for (int k = 0; k < index && position < shape.usedLength; ++k)
            position += block[position] * 2;
        if (position + PieceHeader > shape.usedLength)
            return DataDamaged;
        int32_t length = block[position] * 2;
        uint8_t flags = block[position + 1];
        bool last = (flags & PieceLast) != 0;
        int header = last ? PieceHeader : PieceLinkedHeader;
        // The slot must match on each piece, so a link that leads into another slot's record is
        // caught. The first flag is demanded on the starting piece alone, and the length must
        // cover the header, or dataLength below would be negative.
        if (position + length > shape.usedLength || (flags & PieceSlotMask) != slot ||
            (first && (flags & PieceFirst) == 0) || length < header)
            return DataDamaged;
        const uint8_t* data = block + position + header;
        int32_t dataLength = length - header;
        // The mark is looked for in the first piece alone; the same two bytes at the start of a
        // later piece are ordinary data. It is stripped here, so the image begins with the row
        // itself.
        if (first && dataLength >= 2 && data[0] == RowFormMark && data[1] == RowFormMark) {
            out.rowForm = true;
            data += 2;
            dataLength -= 2;
        }
        out.data.insert(out.data.end(), data, data + dataLength);
        first = false;
        if (last)
            break;
        // The link sits in the four bytes after the two-byte header, which is why a piece that is
        // not the last has a six-byte header.
        UnpackBlockAddress(layoutB, block + position + PieceHeader, address);
    }
    // Row form data has its own shape and is exempt. An older record may be longer than
    // recordLength, as variable data can follow the fixed part, but not shorter.
    if (!out.rowForm && (static_cast<int32_t>(out.data.size()) < layout.recordLength || out.data.empty() ||
                         out.data[0] != layout.kind))
        return DataDamaged;
    return 0;
}

// Copies exactly recordLength bytes, crossing block links where needed, and then lets the first
// byte decide what the image means.
int16_t ReadChainRecord(const OlderBlockReader& read, bool layoutB, int slot, const RecordAddress& start,
                        const OlderLayout& layout, OlderRecordImage& out) {
    out = OlderRecordImage{};
    const int32_t length = layout.recordLength;
    if (length < 1 || start.offset < 0 || start.offset >= ChainBlockDataEnd)
        return DataDamaged;
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(length));
    RecordAddress address = start;
    int32_t position = start.offset;
    uint8_t block[BlockSize];
    RecordAddress previous;
    // Each block gives at least one byte, so the walk ends within length
    // blocks; a block that links to itself is damage all the same.
    while (static_cast<int32_t>(image.size()) < length) {
        // Ownership is tested on each block before its bytes are used, since a stale link can lead
        // to a block that now belongs to another slot or is free.
        if (address.segment == 0 || !read(address, block) || block[ChainBlockSlot] != slot ||
            block[ChainBlockSlot + 1] != 0)
            return DataDamaged;
        // A record of 200 bytes at position 400 takes 106 bytes here and the other 94 from the
        // start of the next block.
        int32_t take =
            std::min<int32_t>(ChainBlockDataEnd - position, length - static_cast<int32_t>(image.size()));
        image.insert(image.end(), block + position, block + position + take);
        if (static_cast<int32_t>(image.size()) >= length)
            break;
        previous = address;
        // The link is read only when bytes are still wanted, so a record that ends in the chain's
        // last block never needs a valid one.
        UnpackBlockAddress(layoutB, block + NextBlockOffset, address);
        if (SameBlock(previous, address))
            return DataDamaged;
        position = 0;
    }
    switch (image[0]) {
    case ChainOlderRecord:
        out.data = std::move(image);
        return 0;
    case ChainRowComplete:
        out.rowForm = true;
        // The state byte is dropped, so the data begins with the row itself, as it does for a
        // marked record from a shared block.
        out.data.assign(image.begin() + 1, image.end());
        return 0;
    case ChainRowContinued:
        // The state byte and the four-byte link must fit, with at least one row byte after them.
        // With a record length of 50, 45 row bytes are kept here and the continuation supplies
        // those from 45 on.
        if (length <= ChainContinuationHeader)
            return DataDamaged;
        out.rowForm = true;
        out.continues = true;
        UnpackBlockAddress(layoutB, image.data() + 1, out.continuation);
        out.data.assign(image.begin() + ChainContinuationHeader, image.end());
        return out.continuation.segment == 0 ? DataDamaged : 0;
    default: // removed, or damaged
        return DataDamaged;
    }
}

double OlderNumberValue(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length != 8)
        return 0;
    uint64_t bits = 0;
    // Going from byte 7 down puts byte 0 in the lowest place. Six zero bytes followed by 0xF0,
    // 0x3F give 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The first call yields the layout's first address without reading a block; later calls move on by
// one record length. The end test runs after either, so a slot whose first and end addresses are
// equal gives no record at all.
int16_t NextOlderChainRecord(const OlderBlockReader& read, bool layoutB, int slot, const OlderLayout& layout,
                             int64_t fileBlocks, OlderRecordPosition& position) {
    const int32_t length = layout.recordLength;
    if (length < 1)
        return DataDamaged;
    if (!position.started) {
        position.started = true;
        position.steps = 0;
        position.address = layout.first;
    } else {
        // The bound is generous: at 100 bytes a record, 506 / 100 + 1 allows 6 starts per block,
        // so an intact chain does not reach it.
        const int64_t limit = std::max<int64_t>(fileBlocks, 1) * (ChainBlockDataEnd / length + 1);
        if (++position.steps > limit)
            return DataDamaged;
        int64_t offset = static_cast<int64_t>(position.address.offset) + length;
        uint8_t block[BlockSize];
        // A record longer than a block's data area can pass several links in one step. From offset
        // 400 with length 200, the sum 600 becomes offset 94 in the next block.
        while (offset >= ChainBlockDataEnd) {
            if (position.address.segment == 0 || !read(position.address, block) ||
                block[ChainBlockSlot] != slot || block[ChainBlockSlot + 1] != 0)
                return DataDamaged;
            RecordAddress next;
            UnpackBlockAddress(layoutB, block + NextBlockOffset, next);
            offset -= ChainBlockDataEnd;
            position.address.segment = next.segment;
            position.address.block = next.block;
        }
        position.address.offset = static_cast<int16_t>(offset);
    }
    const RecordAddress& here = position.address;
    const RecordAddress& end = layout.end;
    if (here.segment == 0 ||
        (here.segment == end.segment && here.block == end.block && here.offset == end.offset))
        return DataNotFound;
    return 0;
}

// Resumes one piece after the last one given, so the caller must not alter the position between
// calls. Removing pieces during a walk is a hazard too, because the piece index is part of that
// position.
int16_t NextOlderSharedRecord(const OlderBlockReader& read, int slot, const std::vector<int32_t>& used,
                              OlderRecordPosition& position) {
    RecordAddress at = position.address;
    int piece = 0;
    if (!position.started) {
        position.started = true;
        at = RecordAddress{1, 0, 1};
    } else {
        piece = at.offset + 1;
    }
    uint8_t block[BlockSize];
    for (int segment = at.segment; segment >= 1 && segment <= static_cast<int>(used.size()); ++segment) {
        int32_t first = segment == at.segment ? at.block : 1;
        // The used count is an exclusive bound: with a count of 5, blocks 1 to 4 are scanned. The
        // piece index is reset with each new block, since the resume point applies to the block
        // left off in.
        for (int32_t number = std::max<int32_t>(first, 1); number < used[segment - 1]; ++number, piece = 0) {
            RecordAddress address{static_cast<int16_t>(segment), 0, number};
            SharedBlockShape shape;
            // Blocks that cannot be read or are not valid shared blocks are passed over rather
            // than reported, unlike in the chain walk.
            if (!read(address, block) || CheckSharedBlock(block, false, shape) != 0 || shape.notShared)
                continue;
            int32_t offset = SharedBlockPieces;
            for (int k = 0; k < shape.pieceCount && offset + PieceHeader <= shape.usedLength; ++k) {
                int32_t length = block[offset] * 2;
                uint8_t flags = block[offset + 1];
                if (length < PieceHeader)
                    break;
                // Empty pieces carry the first flag too, but their slot bits are 0 (192 & 63), so
                // they do not match a slot numbered from 1.
                if (k >= piece && (flags & PieceFirst) && (flags & PieceSlotMask) == slot &&
                    offset + length <= shape.usedLength) {
                    position.address =
                        RecordAddress{static_cast<int16_t>(segment), static_cast<int16_t>(k), number};
                    return 0;
                }
                offset += length;
            }
        }
    }
    position.address = RecordAddress{};
    return DataNotFound;
}

bool UpdateSharedBlock(uint8_t* block, int32_t oldUsed, int oldCount, int32_t newUsed, int newCount) {
    (void)oldCount;
    block[SharedBlockPieceCount] = static_cast<uint8_t>(newCount);
    block[SharedBlockUsed] = static_cast<uint8_t>(newUsed / 2);
    // The clamp to MarkerOffset keeps the marker and the byte after it from being zeroed.
    if (oldUsed > newUsed)
        std::memset(block + newUsed, 0,
                    static_cast<size_t>(std::min<int32_t>(oldUsed, MarkerOffset) - newUsed));
    return newCount == 0;
}

namespace {

// Drops the trailing empty pieces of a block whose shape is given, and
// stores the result.
bool DropTrailingEmpty(uint8_t* block, int32_t oldUsed, int oldCount, int32_t used, int count) {
    // Only trailing empties can go, because links name pieces by index and an empty one in the
    // middle holds the place of those after it. Pieces of 5, 1 and 1 units use 16 bytes; dropping
    // both empties leaves a count of 1 and 12 bytes.
    while (count > 0) {
        int32_t position = SharedBlockPieces;
        for (int k = 0; k < count - 1; ++k)
            position += block[position] * 2;
        if (block[position] != 1 || block[position + 1] != EmptyPieceFlags)
            break;
        --count;
        used -= 2;
    }
    if (count == 0)
        used = SharedBlockPieces;
    return UpdateSharedBlock(block, oldUsed, oldCount, used, count);
}

// Empties the piece at position (length in bytes): the rest moves down.
int32_t EmptyPieceAt(uint8_t* block, int32_t position, int32_t& used) {
    int32_t length = block[position] * 2;
    int header = (block[position + 1] & PieceLast) ? PieceHeader : PieceLinkedHeader;
    int32_t data = std::max<int32_t>(length - header, 0);
    if (length > 2)
        std::memmove(block + position + 2, block + position + length,
                     static_cast<size_t>(used - position - length));
    used -= length - 2;
    block[position] = 1;
    block[position + 1] = EmptyPieceFlags;
    return data;
}

} // namespace

int32_t EmptySharedPiece(uint8_t* block, int index, bool& blockEmpty) {
    blockEmpty = false;
    SharedBlockShape shape;
    if (CheckSharedBlock(block, false, shape) != 0 || shape.notShared || index < 0 ||
        index >= shape.pieceCount)
        return -1;
    int32_t position = SharedBlockPieces;
    for (int k = 0; k < index && position < shape.usedLength; ++k)
        position += block[position] * 2;
    if (position + PieceHeader > shape.usedLength || block[position] < 1 ||
        position + block[position] * 2 > shape.usedLength)
        return -1;
    int32_t used = shape.usedLength;
    int32_t data = EmptyPieceAt(block, position, used);
    // The original used length is passed along with the reduced one, so that the bytes vacated by
    // the move are zeroed as well.
    blockEmpty = DropTrailingEmpty(block, shape.usedLength, shape.pieceCount, used, shape.pieceCount);
    return data;
}

bool RemoveSlotPieces(uint8_t* block, const std::vector<bool>& marked, bool& blockEmpty) {
    blockEmpty = false;
    SharedBlockShape shape;
    if (CheckSharedBlock(block, false, shape) != 0 || shape.notShared)
        return false;
    int32_t used = shape.usedLength;
    bool changed = false;
    int32_t position = SharedBlockPieces;
    for (int k = 0; k < shape.pieceCount && position + PieceHeader <= used; ++k) {
        int32_t length = block[position] * 2;
        if (length < PieceHeader || position + length > used)
            break;
        // The slot number comes from the block and can exceed the vector, so it is compared with
        // the size before indexing.
        size_t slot = block[position + 1] & PieceSlotMask;
        bool empty = length == 2 && block[position + 1] == EmptyPieceFlags;
        if (!empty && slot < marked.size() && marked[slot]) {
            EmptyPieceAt(block, position, used);
            changed = true;
        }
        // For a piece just emptied the length byte is now 1, so this step of 2 lands on the
        // following piece at its new place.
        position += block[position] * 2;
    }
    if (!changed)
        return false;
    blockEmpty = DropTrailingEmpty(block, shape.usedLength, shape.pieceCount, used, shape.pieceCount);
    return true;
}

// Errs towards reporting records as left in the chain variant: a block that fails to read at a
// record's position counts as a record, and a walk that ends in damage adds one.
int32_t OlderRecordsLeft(const OlderBlockReader& read, bool layoutB, int slot, int variant,
                         const OlderLayout& layout, const std::vector<int32_t>& used) {
    int32_t left = 0;
    OlderRecordPosition position;
    if (variant == OlderDefinitionVariant) {
        while (NextOlderSharedRecord(read, slot, used, position) == 0)
            ++left;
        return left;
    }
    int64_t fileBlocks = 0;
    for (int32_t count : used)
        fileBlocks += std::max<int32_t>(count, 0);
    uint8_t block[BlockSize];
    int16_t code = 0;
    while ((code = NextOlderChainRecord(read, layoutB, slot, layout, fileBlocks, position)) == 0) {
        if (!read(position.address, block) || block[position.address.offset] != ChainRemoved)
            ++left;
    }
    return code == DataNotFound ? left : left + 1;
}

std::vector<RecordAddress> OlderChainBlocks(const OlderBlockReader& read, bool layoutB, int slot,
                                            const OlderLayout& layout, int64_t fileBlocks) {
    std::vector<RecordAddress> blocks;
    RecordAddress at = layout.first;
    at.offset = 0;
    uint8_t block[BlockSize];
    while (at.segment != 0 && static_cast<int64_t>(blocks.size()) < fileBlocks) {
        // The search through the blocks already gathered catches loops of any size and keeps a
        // block from being listed twice; fileBlocks caps the list besides.
        bool seen = false;
        for (const RecordAddress& earlier : blocks)
            seen = seen || SameBlock(earlier, at);
        if (seen || !read(at, block) || block[ChainBlockSlot] != slot || block[ChainBlockSlot + 1] != 0)
            break;
        blocks.push_back(at);
        UnpackBlockAddress(layoutB, block + NextBlockOffset, at);
        at.offset = 0;
    }
    return blocks;
}

// Checks each length on the way, so a result other than -1 means the whole piece lies within the
// used length.
int32_t SharedPiecePosition(const uint8_t* block, int index) {
    SharedBlockShape shape;
    if (CheckSharedBlock(block, false, shape) != 0 || shape.notShared || index < 0 ||
        index >= shape.pieceCount)
        return -1;
    int32_t position = SharedBlockPieces;
    for (int k = 0; k < index; ++k) {
        if (position + PieceHeader > shape.usedLength || block[position] < 1)
            return -1;
        position += block[position] * 2;
    }
    if (position + PieceHeader > shape.usedLength || block[position] < 1 ||
        position + block[position] * 2 > shape.usedLength)
        return -1;
    return position;
}

int32_t SharedFreeRoom(const uint8_t* block) {
    int32_t room = BlockSize - block[SharedBlockUsed] * 2 - block[SharedBlockPieceCount];
    // Rounds down to whole units: 500 bytes used by 3 pieces leave 9, given as 8.
    return room < 0 ? 0 : room / 2 * 2;
}

// All checks come before the first write, so a refusal leaves the block untouched. The upper limit
// of 255 units is what the length byte can hold.
bool ResizeSharedPiece(uint8_t* block, int index, int32_t newLength) {
    int32_t position = SharedPiecePosition(block, index);
    if (position < 0 || newLength < PieceHeader || newLength % 2 != 0 || newLength / 2 > 255)
        return false;
    const int32_t used = block[SharedBlockUsed] * 2;
    const int32_t length = block[position] * 2;
    const int32_t delta = newLength - length;
    if (delta > SharedFreeRoom(block))
        return false;
    const int32_t tail = used - position - length;
    // Growing a 20-byte piece at position 10 to 26 with 60 bytes used moves bytes 30 to 59 up to
    // 36, zeroes 30 to 35 and makes used 66. The ranges may overlap, hence memmove.
    std::memmove(block + position + newLength, block + position + length, static_cast<size_t>(tail));
    if (delta < 0)
        std::memset(block + used + delta, 0, static_cast<size_t>(-delta));
    else if (delta > 0)
        std::memset(block + position + length, 0, static_cast<size_t>(delta));
    block[position] = static_cast<uint8_t>(newLength / 2);
    block[SharedBlockUsed] = static_cast<uint8_t>((used + delta) / 2);
    return true;
}
