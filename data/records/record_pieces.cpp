// Record blocks, their entry tables and free-space chains, and the chains
// of pieces that hold records and long values.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// The most a slot's chain spill keeps between reads.
constexpr int32_t ChainSpillKept = 64 * 1024;

// Keeps a cached block in place while other blocks are read.
class PinnedBlock {
public:
    explicit PinnedBlock(uint8_t* data) : m_data(data) { BlockCache::Pin(m_data); }
    ~PinnedBlock() { BlockCache::Unpin(m_data); }
    PinnedBlock(const PinnedBlock&) = delete;
    PinnedBlock& operator=(const PinnedBlock&) = delete;

private:
    uint8_t* m_data;
};

BlockCache& Cache(FileSession* session) {
    return session->Manager()->Cache();
}

void SetStart(uint8_t* block, int entry, int start) {
    WriteBigEndian16(start, block + RecordBlockWord + 2 * entry);
}

bool SameBlock(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.block == b.block;
}

// Brent's check for a chain of pieces that leads round in a circle: the
// walk is damaged as soon as it stands again on a piece it has passed, found
// within twice the circle's length instead of after the whole walk limit.
class ChainCircleCheck {
public:
    explicit ChainCircleCheck(const RecordAddress& start) : m_mark(start) {}
    // False when the walk, now at the address, has come round to the mark.
    bool Step(const RecordAddress& at) {
        if (at.segment == m_mark.segment && at.block == m_mark.block && at.offset == m_mark.offset)
            return false;
        if (++m_steps == m_span) {
            m_mark = at;
            m_span *= 2;
            m_steps = 0;
        }
        return true;
    }

private:
    RecordAddress m_mark;
    int64_t m_span = 1;
    int64_t m_steps = 0;
};

} // namespace

// One validated piece: where its data lies in its block.
struct DataFileSlot::Piece {
    uint8_t* block = nullptr;
    int start = 0;
    int size = 0;
    uint8_t flags = 0;
    bool last() const { return (flags & PieceLast) != 0; }
    int dataOffset() const { return last() ? 1 : 5; }
    int dataSize() const { return size - dataOffset(); }
};

namespace {

// What the cache keeps with a block it sends to the spill file: for a block
// that passes the checks of CheckRecordBlock but the slot's, one more than
// the number of the slot it names (0, nothing, for any other block). It
// reads no byte of the links, which ChangeRecordBlock puts into a spilled
// block without reading it when the mark names the slot.
uint32_t RecordBlockSpillMark(const uint8_t* block) {
    int lowest = 0, count = 0;
    if (block[MarkerOffset] != MarkerRecordBlock || !DataFileSlot::EntryTableSound(block, lowest, count))
        return 0;
    return ReadBigEndian32(block + RecordBlockSlot) + 1;
}

} // namespace

DataFileSlot::DataFileSlot(DataFile* file, int32_t slotNumber) : m_file(file), m_slotNumber(slotNumber) {
    InstallRecordBufferOperations();
    // The record blocks the file's cache spills from now on carry their
    // mark, so that link changes reach them unread (ChangeRecordBlock).
    if (m_file != nullptr && m_file->Manager() != nullptr)
        m_file->Manager()->Cache().SetSpillMark(&RecordBlockSpillMark);
}

void DataFileSlot::Pack(const RecordAddress& address, uint8_t* out) const {
    PackBlockAddress(m_file->LayoutFlag(), address.segment, address.offset, address.block, out);
}

void DataFileSlot::Unpack(const uint8_t* bytes, RecordAddress& out) const {
    UnpackBlockAddress(m_file->LayoutFlag(), bytes, out);
}

int DataFileSlot::EntryCount(const uint8_t* block) {
    return ReadBigEndian16(block + RecordBlockWord) & 0x7FF;
}

int DataFileSlot::EntryStart(const uint8_t* block, int entry) {
    if (entry == 0)
        return RecordBlockEnd;
    // A damaged count can name table words past the block: they read as 0,
    // a start no entry has, so every check of the table refuses them.
    if (entry < 0 || RecordBlockWord + 2 * entry + 2 > BlockSize)
        return 0;
    return ReadBigEndian16(block + RecordBlockWord + 2 * entry);
}

int DataFileSlot::EntrySize(const uint8_t* block, int entry) {
    return EntryStart(block, entry - 1) - EntryStart(block, entry);
}

int DataFileSlot::LowestDataOffset(const uint8_t* block) {
    return EntryStart(block, EntryCount(block));
}

int DataFileSlot::FreeSpaceClassOf(int lowest, int count) {
    if (count == 0)
        return -1;
    if (count >= MaxBlockEntries)
        return 0;
    return (lowest - RecordBlockTable - 2 * count) / 32;
}

bool DataFileSlot::GetRecordBlock(FileSession* session, const RecordAddress& address, int& lowest, int& count,
                                  uint8_t*& block) {
    if (address.segment == 0 ||
        !Cache(session).GetBlock(session, m_file, address.segment, address.block, block, false)) {
        session->SetError(0, true);
        return false;
    }
    return CheckRecordBlock(block, lowest, count);
}


bool DataFileSlot::ChangeRecordBlock(FileSession* session, const RecordAddress& address, int offset,
                                     const uint8_t* link) {
    static_assert(HeldBlockSpill::PatchBytes == 4);
    if (address.segment == 0) {
        session->SetError(0, true);
        return false;
    }
    BlockCache& cache = Cache(session);
    if (cache.ChangeSpilledBytes(session, m_file, address.segment, address.block,
                                 static_cast<uint32_t>(m_slotNumber) + 1, offset, link))
        return true;
    bool sound = false;
    if (!cache.ChangeBlock(session, m_file, address.segment, address.block, [&](uint8_t* block) {
            int lowest = 0, count = 0;
            sound = CheckRecordBlock(block, lowest, count);
            if (sound)
                std::memcpy(block + offset, link, 4);
            return sound;
        })) {
        session->SetError(0, true);
        return false;
    }
    return sound;
}

bool DataFileSlot::CheckRecordBlock(const uint8_t* block, int& lowest, int& count) {
    if (block[MarkerOffset] != MarkerRecordBlock) {
        // While the slot keeps records in older storage, a block of another
        // kind may hold them: it is no record block, but no damage either.
        if (!m_shared)
            MarkDamaged(SlotDamagedA);
        return false;
    }
    if (static_cast<int32_t>(ReadBigEndian32(block + RecordBlockSlot)) != m_slotNumber)
        return false;
    return EntryTableSound(block, lowest, count);
}

bool DataFileSlot::EntryTableSound(const uint8_t* block, int& lowest, int& count) {
    count = EntryCount(block);
    if (count > MaxBlockEntries)
        return false;
    lowest = LowestDataOffset(block);
    if (lowest < RecordBlockTable + 2 * count || lowest > RecordBlockEnd)
        return false;
    // Starts never increase with the entry number. The lowest start lies
    // inside the block past the table, so every table word read here does.
    const uint8_t* word = block + RecordBlockWord + 2;
    for (int i = 1, previous = RecordBlockEnd; i <= count; ++i, word += 2) {
        int start = (word[0] << 8) | word[1];
        if (start > previous)
            return false;
        previous = start;
    }
    return true;
}

bool DataFileSlot::AllocateRecordBlock(FileSession* session, RecordAddress& address, uint8_t*& block) {
    if (!m_file->AllocateBlock(session, address, block))
        return false;
    ++m_pendingBlockChange;
    ++m_blockCount;
    MarkChanged();
    block[MarkerOffset] = MarkerRecordBlock;
    block[MarkerOffset + 1] = MarkerRecordBlock;
    BlockCache::MarkDirty(block);
    return true;
}

void DataFileSlot::FreeRecordBlock(FileSession* session, const RecordAddress& address) {
    m_file->FreeRecordBlockWhenWritten(session, address.segment, address.block);
    --m_pendingBlockChange;
    --m_blockCount;
    MarkChanged();
}

void DataFileSlot::LinkBlock(FileSession* session, uint8_t* block, const RecordAddress& address,
                             int freeClass) {
    if (freeClass < 0 || freeClass >= FreeSpaceClassCount)
        return;
    PinnedBlock pin(block);
    RecordAddress self = address; // chains name blocks, not entries
    self.offset = 0;
    RecordAddress head = m_freeChains[freeClass];
    uint8_t selfLink[4];
    Pack(self, selfLink);
    if (head.segment != 0 && !ChangeRecordBlock(session, head, RecordBlockPrevious, selfLink)) {
        MarkDamaged(SlotDamagedA);
        head = RecordAddress();
    }
    Pack(head, block + RecordBlockNext);
    std::memset(block + RecordBlockPrevious, 0, 4);
    m_freeChains[freeClass] = self;
    BlockCache::MarkDirty(block);
    MarkChanged();
}

void DataFileSlot::UnlinkBlock(FileSession* session, uint8_t* block, const RecordAddress& address,
                               int freeClass) {
    if (freeClass < 0 || freeClass >= FreeSpaceClassCount)
        return;
    PinnedBlock pin(block);
    RecordAddress next, previous;
    Unpack(block + RecordBlockNext, next);
    Unpack(block + RecordBlockPrevious, previous);
    if (SameBlock(m_freeChains[freeClass], address)) {
        m_freeChains[freeClass] = next;
        m_freeChains[freeClass].offset = 0;
        previous = RecordAddress();
    } else if (previous.segment != 0 &&
               !ChangeRecordBlock(session, previous, RecordBlockNext, block + RecordBlockNext)) {
        MarkDamaged(SlotDamagedA);
    }
    uint8_t previousLink[4];
    Pack(previous, previousLink);
    if (next.segment != 0 && !ChangeRecordBlock(session, next, RecordBlockPrevious, previousLink))
        MarkDamaged(SlotDamagedA);
    std::memset(block + RecordBlockNext, 0, 8);
    BlockCache::MarkDirty(block);
    MarkChanged();
}

void DataFileSlot::ResizeEntry(FileSession* session, uint8_t* block, const RecordAddress& address, int entry,
                               int newSize, int& newStart, bool newBlock) {
    int count = EntryCount(block);
    int lowest = EntryStart(block, count);
    int oldClass = ReadBigEndian16(block + RecordBlockWord) >> 11;
    if (newBlock)
        oldClass = (block[RecordBlockWord] & 0x80) != 0 ? LongValueClassBase : 0;
    int oldSize = 0;
    if (entry > count) {
        for (int i = count + 1; i <= entry; ++i)
            SetStart(block, i, lowest);
        count = entry;
    } else {
        oldSize = EntrySize(block, entry);
    }
    int change = newSize - oldSize;
    int oldStart = EntryStart(block, entry);
    newStart = oldStart - change;
    int newLowest = lowest - change;

    if (newSize == 0 && oldSize > 0) {
        RecordAddress freed = address;
        freed.offset = static_cast<int16_t>(entry);
        m_file->NoteFreedEntry(session, freed);
    }
    int newCount = count;
    if (entry == count && newSize == 0) {
        SetStart(block, newCount--, 0);
        while (newCount > 0 && EntrySize(block, newCount) == 0)
            SetStart(block, newCount--, 0);
    }
    int newClass = FreeSpaceClassOf(newLowest, newCount);
    if (newClass < 0) {
        if (!newBlock)
            UnlinkBlock(session, block, address, oldClass);
        FreeRecordBlock(session, address);
        return;
    }
    if (oldClass >= LongValueClassBase)
        newClass += LongValueClassBase;
    WriteBigEndian16((newClass << 11) | newCount, block + RecordBlockWord);
    if (entry <= newCount)
        SetStart(block, entry, newStart);
    if (change != 0) {
        for (int i = entry + 1; i <= newCount; ++i)
            SetStart(block, i, EntryStart(block, i) - change);
        std::memmove(block + newLowest, block + lowest, static_cast<size_t>(oldStart - lowest));
        if (change < 0)
            std::memset(block + lowest, 0, static_cast<size_t>(-change));
    }
    BlockCache::MarkDirty(block);
    if (newClass != oldClass || newBlock) {
        if (!newBlock)
            UnlinkBlock(session, block, address, oldClass);
        LinkBlock(session, block, address, newClass);
    }
}

int32_t DataFileSlot::WalkLimit() const {
    int64_t blocks = 0;
    for (int s = 1; s <= m_file->SegmentCount(); ++s)
        blocks += m_file->SegmentInfo(s).size;
    return static_cast<int32_t>(std::min<int64_t>(blocks * MaxEntriesPerBlock, INT32_MAX));
}

int64_t DataFileSlot::LongestValue() const {
    const int64_t fileBytes = (static_cast<int64_t>(WalkLimit()) / MaxEntriesPerBlock + 1) * BlockSize;
    return std::min<int64_t>(fileBytes, MaxLongValueBytes);
}

bool DataFileSlot::FindRoom(FileSession* session, uint8_t kind, int room, const RecordAddress* skip,
                            RecordAddress& address, int& entry, uint8_t*& block) {
    int base = kind == PieceKindLongValue ? LongValueClassBase : 0;
    int32_t limit = WalkLimit() / MaxEntriesPerBlock + 1;
    for (int freeClass = (room + 31) / 32; freeClass <= 15; ++freeClass) {
        RecordAddress current = m_freeChains[base + freeClass];
        // A chain visits each block once; a longer walk is a cycle.
        for (int32_t steps = 0; current.segment != 0 && steps < limit; ++steps) {
            int lowest = 0, count = 0;
            if (!GetRecordBlock(session, current, lowest, count, block) ||
                (ReadBigEndian16(block + RecordBlockWord) >> 11) != base + freeClass) {
                MarkDamaged(SlotDamagedA);
                break;
            }
            bool skipped = skip != nullptr && skip->segment != 0 && SameBlock(*skip, current);
            if (!skipped && lowest - RecordBlockTable - 2 * count >= room) {
                // An entry this update emptied may still be named by an old
                // record on the disk: it stays empty until the update is
                // written.
                auto usable = [&](int candidate) {
                    RecordAddress at = current;
                    at.offset = static_cast<int16_t>(candidate);
                    return !m_file->EntryFreedInUpdate(at);
                };
                for (int i = 1; i <= count; ++i)
                    if (EntrySize(block, i) == 0 && usable(i)) {
                        address = current;
                        entry = i;
                        return true;
                    }
                if (count < MaxBlockEntries && usable(count + 1)) {
                    address = current;
                    entry = count + 1;
                    return true;
                }
            }
            Unpack(block + RecordBlockNext, current);
        }
    }
    return false;
}

int16_t DataFileSlot::WritePieces(FileSession* session, const uint8_t* source, int32_t length, bool first,
                                  RecordAddress& address, uint8_t kind, const RecordAddress* previousPiece,
                                  int32_t leadingZeros, const CountedString* leadingText,
                                  PiecePosition* cache) {
    int32_t total = leadingZeros + length;
    int32_t textLength = leadingText != nullptr ? std::min<int32_t>(leadingText->Length(), leadingZeros) : 0;
    // Bytes from position on of the leading text, the leading zeros, the
    // source and zeros past its end, in stretches of each.
    auto copyFrom = [&](int32_t position, uint8_t* out, int32_t count) {
        while (count > 0) {
            int32_t stretch;
            if (position < textLength) {
                stretch = std::min(count, textLength - position);
                std::memcpy(out, leadingText->Text() + position, static_cast<size_t>(stretch));
            } else if (position < leadingZeros) {
                stretch = std::min(count, leadingZeros - position);
                std::memset(out, 0, static_cast<size_t>(stretch));
            } else if (position - leadingZeros < length) {
                stretch = std::min(count, length - (position - leadingZeros));
                std::memcpy(out, source + (position - leadingZeros), static_cast<size_t>(stretch));
            } else {
                stretch = count;
                std::memset(out, 0, static_cast<size_t>(stretch));
            }
            position += stretch;
            out += stretch;
            count -= stretch;
        }
    };
    RecordAddress previous; // the piece written before, waiting for the address of this one
    int32_t placed = 0;
    address = RecordAddress();
    do {
        int32_t remainder = total - placed;
        bool last = remainder <= MaxLastPieceData;
        int32_t dataSize = last ? std::max(remainder, MinLastPieceData) : FullPieceData;
        int entrySize = dataSize + (last ? 1 : 5);
        int room = entrySize + 2;
        const RecordAddress* skip = previous.segment != 0 ? &previous : previousPiece;
        RecordAddress where;
        int entry = 0;
        bool fresh = false;
        uint8_t* block = nullptr;
        int lowest = 0, count = 0;
        // The block FindRoom found and checked is taken as it gave it:
        // nothing reaches the cache in between.
        if (!last || !FindRoom(session, kind, room, skip, where, entry, block)) {
            if (!AllocateRecordBlock(session, where, block)) {
                int16_t code = session->PendingError();
                session->SetError(0, true);
                return code != 0 ? code : NoBlockAllocated;
            }
            WriteBigEndian32(m_slotNumber, block + RecordBlockSlot);
            if (kind == PieceKindLongValue)
                WriteBigEndian16(0x8000, block + RecordBlockWord);
            PinnedBlock pin(block);
            m_file->WriteHeaderBlock(session);
            entry = 1;
            fresh = true;
        }
        int start = 0;
        {
            PinnedBlock pin(block);
            ResizeEntry(session, block, where, entry, entrySize, start, fresh);
        }
        uint8_t* piece = block + start;
        piece[0] =
            static_cast<uint8_t>(kind | (first && placed == 0 ? PieceFirst : 0) | (last ? PieceLast : 0));
        int dataOffset = last ? 1 : 5;
        if (!last)
            std::memset(piece + 1, 0, 4);
        copyFrom(placed, piece + dataOffset, dataSize);
        BlockCache::MarkDirty(block);
        where.offset = static_cast<int16_t>(entry);
        if (cache != nullptr) {
            cache->piece = where;
            cache->offset = placed;
        }
        if (previous.segment == 0) {
            address = where;
        } else {
            uint8_t* before = nullptr;
            if (GetRecordBlock(session, previous, lowest, count, before)) {
                Pack(where, before + EntryStart(before, previous.offset) + 1);
                BlockCache::MarkDirty(before);
            }
        }
        m_dataBytes += dataSize;
        placed += std::min(dataSize, remainder);
        previous = where;
    } while (placed < total);
    return 0;
}

bool DataFileSlot::ReadPiece(FileSession* session, const RecordAddress& address, uint8_t kind,
                             bool mustBeFirst, Piece& piece) {
    int lowest = 0, count = 0;
    if (!GetRecordBlock(session, address, lowest, count, piece.block))
        return false;
    int entry = address.offset;
    if (entry < 1 || entry > count)
        return false;
    piece.start = EntryStart(piece.block, entry);
    piece.size = EntrySize(piece.block, entry);
    if (piece.start < lowest || piece.start + piece.size > RecordBlockEnd || piece.size <= 0)
        return false;
    piece.flags = piece.block[piece.start];
    if ((piece.flags & PieceKindMask) != kind || ((piece.flags & PieceFirst) != 0) != mustBeFirst)
        return false;
    return piece.size >= piece.dataOffset();
}

int16_t DataFileSlot::RemoveFrom(FileSession* session, RecordAddress address, uint8_t kind, bool first) {
    int32_t limit = WalkLimit();
    for (int32_t visited = 0;; ++visited) {
        Piece piece;
        if (visited >= limit || !ReadPiece(session, address, kind, first && visited == 0, piece))
            return DataDamaged;
        bool last = piece.last();
        RecordAddress next;
        if (!last)
            Unpack(piece.block + piece.start + 1, next);
        m_dataBytes -= piece.dataSize();
        int start = 0;
        ResizeEntry(session, piece.block, address, address.offset, 0, start, false);
        if (last)
            return 0;
        address = next;
    }
}

// The last piece at the address takes count bytes: in place when its block
// has room, else it grows by what room there is, stops being last, and the
// rest goes into a continuation chain.
int16_t DataFileSlot::PlaceLastPiece(FileSession* session, const RecordAddress& address, uint8_t kind,
                                     uint8_t flags, const uint8_t* data, int32_t count) {
    Piece piece;
    if (!ReadPiece(session, address, kind, (flags & PieceFirst) != 0, piece))
        return DataDamaged;
    int room = LowestDataOffset(piece.block) - 2 * EntryCount(piece.block) - RecordBlockTable;
    int32_t wanted = std::max(count, MinLastPieceData) + 1;
    int start = 0;
    if (wanted <= piece.size || wanted - piece.size <= room) {
        PinnedBlock pin(piece.block);
        ResizeEntry(session, piece.block, address, address.offset, wanted, start, false);
        uint8_t* bytes = piece.block + start;
        bytes[0] = static_cast<uint8_t>((flags & ~PieceLast) | PieceLast);
        std::memset(bytes + 1, 0, static_cast<size_t>(wanted - 1));
        std::memcpy(bytes + 1, data, static_cast<size_t>(count));
        BlockCache::MarkDirty(piece.block);
        m_dataBytes += wanted - 1;
        return 0;
    }
    int newSize = piece.size + room;
    int32_t here = newSize - 5;
    {
        PinnedBlock pin(piece.block);
        ResizeEntry(session, piece.block, address, address.offset, newSize, start, false);
        uint8_t* bytes = piece.block + start;
        bytes[0] = static_cast<uint8_t>(flags & ~PieceLast);
        std::memset(bytes + 1, 0, 4);
        std::memcpy(bytes + 5, data, static_cast<size_t>(here));
        BlockCache::MarkDirty(piece.block);
        m_dataBytes += here;
    }
    RecordAddress continuation;
    int16_t code = WritePieces(session, data + here, count - here, false, continuation, kind, &address, 0,
                               nullptr, nullptr);
    if (code != 0)
        return code;
    if (!ReadPiece(session, address, kind, (flags & PieceFirst) != 0, piece))
        return DataDamaged;
    Pack(continuation, piece.block + piece.start + 1);
    BlockCache::MarkDirty(piece.block);
    return 0;
}

// Rewrites a chain over its own pieces: full pieces in the middle keep
// their size and their next piece; the piece that takes the end becomes
// the last.
int16_t DataFileSlot::RewriteInPlace(FileSession* session, MemoryBlock& data, RecordAddress& address,
                                     uint8_t kind, int32_t startOffset, bool first) {
    const int32_t sourceLength = std::max(0, data.Length() - startOffset);
    const uint8_t* source = data.Data() + startOffset;
    int32_t placed = 0;
    int32_t limit = WalkLimit();
    RecordAddress current = address;
    for (int32_t visited = 0;; ++visited) {
        Piece piece;
        if (visited >= limit || !ReadPiece(session, current, kind, first && visited == 0, piece))
            return DataDamaged;
        int32_t remaining = sourceLength - placed;
        m_dataBytes -= piece.dataSize();
        if (piece.size - 1 >= std::max(remaining, MinLastPieceData) || piece.last()) {
            RecordAddress next;
            bool wasLast = piece.last();
            if (!wasLast)
                Unpack(piece.block + piece.start + 1, next);
            uint8_t flags = static_cast<uint8_t>(piece.flags | PieceLast);
            if (!wasLast && piece.size - 1 >= std::max(remaining, MinLastPieceData)) {
                // The rest of the old chain goes; this piece ends it.
                int16_t code = RemoveFrom(session, next, kind, false);
                if (code != 0)
                    return code;
            }
            return PlaceLastPiece(session, current, kind, flags, source + placed, remaining);
        }
        // A full piece in the middle keeps its size and its next piece.
        int32_t size = piece.dataSize();
        uint8_t* bytes = piece.block + piece.start;
        std::memset(bytes + 5, 0, static_cast<size_t>(size));
        std::memcpy(bytes + 5, source + placed, static_cast<size_t>(std::min(size, remaining)));
        BlockCache::MarkDirty(piece.block);
        m_dataBytes += size;
        placed += size;
        Unpack(bytes + 1, current);
    }
}

int16_t DataFileSlot::TransferChain(int operation, FileSession* session, MemoryBlock& data,
                                    RecordAddress& address, uint8_t kind, int32_t startOffset, bool first) {
    if (session->PendingError() != 0)
        return DataPendingError;
    const int32_t sourceLength = std::max(0, data.Length() - startOffset);
    switch (operation) {
    case ChainWrite:
        return WritePieces(session, data.Data() + startOffset, sourceLength, first, address, kind, nullptr, 0,
                           nullptr, nullptr);
    case ChainRemove:
        return RemoveFrom(session, address, kind, first);
    case ChainRead: {
        int32_t limit = WalkLimit();
        // No value is longer than the blocks of the file, nor than memory
        // holds: a chain that leads round in a circle is damaged long before.
        const int64_t fileBytes = LongestValue();
        int32_t at = startOffset;
        // What does not fit the block's memory gathers in the spill, so that
        // a long chain sizes the block once instead of growing it piece by
        // piece; the block then holds every byte read, also when the chain
        // breaks.
        int32_t fitted = at;
        MemoryBlock own;
        MemoryBlock& spill = m_chainSpillBusy ? own : m_chainSpill;
        ScopedValue<bool> busy(m_chainSpillBusy, true);
        auto finish = [&](int16_t code) -> int16_t {
            const int32_t spilled = at - fitted;
            if (spilled > 0) {
                // fileBytes + 100 stays well inside int32_t (LongestValue).
                if (!data.Resize(static_cast<int32_t>(std::min<int64_t>(int64_t{at} + 100, fileBytes + 100))))
                    code = ErrorOutOfMemory;
                else
                    std::memcpy(data.Data() + fitted, spill.Data(), static_cast<size_t>(spilled));
            }
            if (spilled > 0 && code != ErrorOutOfMemory)
                data.SetLength(at);
            if (spill.Capacity() > ChainSpillKept)
                spill.FreeBlock();
            return code;
        };
        RecordAddress current = address;
        ChainCircleCheck circle(address);
        for (int32_t visited = 0;; ++visited) {
            Piece piece;
            if (visited >= limit || !ReadPiece(session, current, kind, first && visited == 0, piece))
                return finish(DataDamaged);
            int32_t size = piece.dataSize();
            if (at + static_cast<int64_t>(size) > fileBytes)
                return finish(DataDamaged);
            const uint8_t* bytes = piece.block + piece.start + piece.dataOffset();
            if (at == fitted && data.Capacity() >= at + size) {
                std::memcpy(data.Data() + at, bytes, static_cast<size_t>(size));
                at += size;
                fitted = at;
                data.SetLength(at);
            } else if (at == fitted && piece.last()) {
                // The last piece alone is past the block's room.
                if (!data.Resize(static_cast<int32_t>(std::min<int64_t>(
                        std::max<int64_t>(static_cast<int64_t>(at) + size + 100, 2 * int64_t{data.Capacity()}),
                        fileBytes + 100))))
                    return ErrorOutOfMemory;
                std::memcpy(data.Data() + at, bytes, static_cast<size_t>(size));
                at += size;
                fitted = at;
                data.SetLength(at);
            } else {
                const int32_t spilled = at - fitted;
                if (spill.Capacity() < spilled + size &&
                    !spill.Resize(static_cast<int32_t>(std::min<int64_t>(
                        std::max<int64_t>(spilled + size, 2 * int64_t{spill.Capacity()}), fileBytes + 100))))
                    return finish(ErrorOutOfMemory);
                std::memcpy(spill.Data() + spilled, bytes, static_cast<size_t>(size));
                at += size;
            }
            if (piece.last())
                return finish(0);
            Unpack(piece.block + piece.start + 1, current);
            if (!circle.Step(current))
                return finish(DataDamaged);
        }
    }
    case ChainRewrite: {
        // The first piece is rewritten where it stands (the record keeps its
        // address); the rest goes to new pieces before the old ones are
        // freed. Blocks reach the disk one by one, so a crash between them
        // then leaves the old chain whole, the new one whole, or a chain the
        // check finds broken: never the old first piece naming pieces that
        // already hold new bytes, since no entry or block the update frees
        // is taken again before the update is written (see FindRoom). The
        // directories' records are rewritten in place: a check rewrites
        // them while it counts the blocks, and must not take new ones then.
        if (m_system)
            return RewriteInPlace(session, data, address, kind, startOffset, first);
        Piece piece;
        if (!ReadPiece(session, address, kind, first, piece))
            return DataDamaged;
        RecordAddress rest;
        const bool wasLast = piece.last();
        if (!wasLast)
            Unpack(piece.block + piece.start + 1, rest);
        m_dataBytes -= piece.dataSize();
        int16_t code = PlaceLastPiece(session, address, kind, static_cast<uint8_t>(piece.flags | PieceLast),
                                      data.Data() + startOffset, sourceLength);
        if (code != 0 || wasLast)
            return code;
        return RemoveFrom(session, rest, kind, false);
    }
    default:
        return DataDamaged;
    }
}

int16_t DataFileSlot::LongValueLength(FileSession* session, const RecordAddress& address, int32_t& length) {
    if (session->PendingError() != 0)
        return DataPendingError;
    length = 0;
    int32_t limit = WalkLimit();
    RecordAddress current = address;
    ChainCircleCheck circle(address);
    for (int32_t visited = 0;; ++visited) {
        Piece piece;
        if (visited >= limit || !ReadPiece(session, current, PieceKindLongValue, visited == 0, piece))
            return DataDamaged;
        if (static_cast<int64_t>(length) + piece.dataSize() > LongestValue())
            return DataDamaged;
        length += piece.dataSize();
        if (piece.last())
            return 0;
        Unpack(piece.block + piece.start + 1, current);
        if (!circle.Step(current))
            return DataDamaged;
    }
}

int16_t DataFileSlot::AccessLongValue(int operation, FileSession* session, PiecePosition& cache,
                                      RecordAddress& address, MemoryBlock& data, int32_t offset,
                                      int32_t length, bool continuing, bool truncate) {
    if (session->PendingError() != 0)
        return DataPendingError;
    if (operation == ChainWrite)
        return WritePieces(session, data.Data(), data.Length(), !continuing, address, PieceKindLongValue,
                           nullptr, offset, nullptr, nullptr);
    if (!continuing || cache.piece.segment == 0 || cache.offset > offset) {
        cache.piece = address;
        cache.offset = 0;
    }
    if (operation == ChainRemove)
        return RemoveFrom(session, address, PieceKindLongValue, true);
    int32_t limit = WalkLimit();
    int32_t delivered = 0;
    const int32_t writeLength = data.Length();
    for (int32_t visited = 0;; ++visited) {
        Piece piece;
        bool firstPiece = cache.piece.segment == address.segment && cache.piece.block == address.block &&
                          cache.piece.offset == address.offset;
        if (visited >= limit || !ReadPiece(session, cache.piece, PieceKindLongValue, firstPiece, piece))
            return DataDamaged;
        int32_t size = piece.dataSize();
        int32_t begin = cache.offset;
        uint8_t* bytes = piece.block + piece.start + piece.dataOffset();
        RecordAddress next;
        if (!piece.last())
            Unpack(piece.block + piece.start + 1, next);
        if (operation == ChainRead) {
            if (begin + size > offset + delivered) {
                int32_t from = offset + delivered - begin;
                int32_t take = std::min(size - from, length - delivered);
                if (data.Capacity() < delivered + take && !data.Resize(delivered + take + 100))
                    return ErrorOutOfMemory;
                std::memcpy(data.Data() + delivered, bytes + from, static_cast<size_t>(take));
                delivered += take;
                data.SetLength(delivered);
            }
            if (delivered == length)
                return 1;
        } else { // ChainRewrite: overwrite from offset
            int32_t end = offset + writeLength;
            if (begin + size > offset + delivered && delivered < writeLength) {
                int32_t from = offset + delivered - begin;
                int32_t take = std::min(size - from, writeLength - delivered);
                std::memcpy(bytes + from, data.Data() + delivered, static_cast<size_t>(take));
                BlockCache::MarkDirty(piece.block);
                delivered += take;
            }
            bool endsHere = end <= begin + size;
            if (truncate && endsHere) {
                // Cut the value where the written bytes end.
                int32_t keep = end - begin;
                std::vector<uint8_t> kept(bytes, bytes + keep);
                if (!piece.last()) {
                    int16_t code = RemoveFrom(session, next, PieceKindLongValue, false);
                    if (code != 0)
                        return code;
                }
                m_dataBytes -= size;
                return PlaceLastPiece(session, cache.piece, PieceKindLongValue, piece.flags, kept.data(),
                                      keep);
            }
            if (delivered == writeLength && !truncate)
                return 0;
            if (piece.last()) {
                // The value grows past its end.
                std::vector<uint8_t> content(bytes, bytes + size);
                int32_t gap = offset > begin + size ? offset - (begin + size) : 0;
                content.insert(content.end(), static_cast<size_t>(gap), 0);
                content.insert(content.end(), data.Data() + delivered, data.Data() + writeLength);
                m_dataBytes -= size;
                return PlaceLastPiece(session, cache.piece, PieceKindLongValue, piece.flags, content.data(),
                                      static_cast<int32_t>(content.size()));
            }
        }
        if (piece.last())
            return 0;
        cache.piece = next;
        cache.offset = begin + size;
    }
}
