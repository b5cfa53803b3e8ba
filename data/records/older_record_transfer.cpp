// Records of a slot that still lie in the older storage of an older file:
// read into a record buffer, rewritten in place and removed, in the shared
// blocks of variant 1 or the record chain of variant 0. A record rewritten
// here takes the current row form (marked 255, 255 in a shared block, 192
// or 64 in the chain), and what does not fit its old room goes on in a
// chain of the current layout.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/legacy_record.h"
#include "core/rows/record_definition.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/older_record_layout.h"
#include "data/records/older_records.h"
#include "data/records/record_buffer.h"

namespace {

BlockCache& CacheOf(DataFile* file) {
    return file->Manager()->Cache();
}

// A reader of the file's blocks through the cache; a block that cannot be
// read clears the session's error.
OlderBlockReader CacheReader(FileSession* session, DataFile* file) {
    return [session, file](const RecordAddress& address, uint8_t* block) {
        uint8_t* data = nullptr;
        // Segments count from 1 and blocks from 0; an address taken from damaged bytes is stopped
        // here before it reaches the cache.
        if (address.segment < 1 || address.segment > file->SegmentCount() || address.block < 0 ||
            !CacheOf(file).GetBlock(session, file, address.segment, address.block, data, false)) {
            session->SetError(0, true);
            return false;
        }
        // The caller gets its own copy, so its bytes do not depend on how long the cache keeps
        // this block in place.
        std::memcpy(block, data, BlockSize);
        return true;
    };
}

bool SharedVariant(const DataFileSlot& slot) {
    return slot.m_sharedVariant == OlderDefinitionVariant;
}

// The longest walk over the pieces of one record: 24 for each shared block.
int64_t PieceLimit(DataFile* file) {
    // A count of 0 is taken as 1, so the limit is never 0: no blocks give 24, ten blocks give 240.
    // The product is formed in 64 bits so that a large count cannot overflow.
    return static_cast<int64_t>(MaxSharedPieces) * std::max<int32_t>(file->OlderSharedBlockCount(), 1);
}

} // namespace

// Tells by the block's marker whether the address still lies in older storage. True comes back for
// an unreadable block too, with code set, so a caller must look at code before it acts on the
// result.
bool DataFileSlot::InOlderStorage(FileSession* session, const RecordAddress& address, int16_t& code) {
    code = 0;
    if (!m_shared)
        return false;
    uint8_t* block = nullptr;
    if (address.segment < 1 || address.segment > m_file->SegmentCount() ||
        !CacheOf(m_file).GetBlock(session, m_file, address.segment, address.block, block, false)) {
        session->SetError(0, true);
        // The slot itself is marked damaged, not just this one read, since an address that leads
        // to no readable block puts its storage in doubt.
        MarkDamaged(SlotDamagedA);
        code = DataDamaged;
        return true;
    }
    return block[MarkerOffset] != MarkerRecordBlock;
}

// Reads in three steps: the older storage gives an image of the bytes held there, a continuation
// in the current layout adds the rest, and the whole is attached to the buffer. An image in row
// form is then ready as it is; one in the older form also needs the slot's older layout in
// alternate mode.
int16_t DataFileSlot::ReadOlderRecord(FileSession* session, ListObject& buffer,
                                      const RecordAddress& address) {
    if (session->PendingError() != 0)
        return DataPendingError;
    OlderLayout none;
    // A slot without an older layout reads with an empty one. That can serve only a record already
    // in row form, as the check further down returns DataDamaged for the other kind.
    const OlderLayout& layout = m_olderLayout != nullptr ? m_olderLayout->Layout() : none;
    OlderRecordImage image;
    OlderBlockReader read = CacheReader(session, m_file);
    int16_t code = SharedVariant(*this)
                       ? ReadSharedRecord(read, m_file->LayoutFlag(), m_slotNumber, address,
                                          m_file->OlderSharedBlockCount(), layout, image)
                       : ReadChainRecord(read, m_file->LayoutFlag(), m_slotNumber, address, layout, image);
    if (code != 0)
        return code;
    auto* block = new MemoryBlock();
    // Owns the block until the buffer takes it, so that the returns on damage below free it.
    std::unique_ptr<MemoryBlock> owned(block);
    const int32_t length = static_cast<int32_t>(image.data.size());
    // At least one byte is asked for even when the record is empty; SetLength below then records
    // the true length, which may be 0.
    if (!block->Resize(std::max<int32_t>(length, 1)))
        FatalOutOfMemory();
    if (length > 0)
        std::memcpy(block->Data(), image.data.data(), static_cast<size_t>(length));
    block->SetLength(length);
    if (image.continues) {
        RecordAddress at = image.continuation;
        // The bytes already copied are counted in length, so the chain's bytes go on after them
        // and not over them.
        code = TransferChain(ChainRead, session, *block, at, PieceKindRecord, length, false);
        if (code == ErrorOutOfMemory)
            FatalOutOfMemory();
        if (code != 0)
            return code;
    }
    // An older stored list that cannot be read damages its record.
    if (!image.rowForm && m_olderLayout != nullptr &&
        !m_olderLayout->ListsReadable(block->Data(), block->Length()))
        return DataDamaged;
    // Ownership passes on here, after the last check of the data; a release before those returns
    // would leak the block.
    owned.release();
    if (!buffer.AttachRowData(block, true, false))
        FatalOutOfMemory();
    if (!image.rowForm) {
        if (m_olderLayout == nullptr)
            return DataDamaged;
        InstallLegacyRecordOperations();
        // The buffer gets a plain pointer and the slot keeps ownership of the layout. The
        // operations for older records are installed first because alternate mode relies on them.
        buffer.EnterAlternateMode(m_olderLayout.get());
    }
    SetBufferAddress(buffer, address);
    SetNamesRecord(buffer, true);
    buffer.SetRowPresent(true);
    return 0;
}

// --- variant 0: the record chain ---------------------------------------------------

// Visits the record's L bytes from its address in the slot's chain blocks,
// each block marked dirty when change is set; 23 for a block that cannot be
// read or is not the slot's.
int16_t DataFileSlot::WalkChainRecord(FileSession* session, const RecordAddress& address, int32_t length,
                                      bool change, const std::function<void(int32_t, uint8_t&)>& visit) {
    // Position starts at the record's offset in its first block and done counts the bytes visited
    // over all blocks. With 3 bytes left before ChainBlockDataEnd and a length of 10, visit gets 0
    // to 2 in this block and 3 to 9 from the start of the next.
    RecordAddress at = address;
    int32_t position = address.offset;
    if (position < 0 || position >= ChainBlockDataEnd || length < 1)
        return DataDamaged;
    for (int32_t done = 0; done < length;) {
        uint8_t* block = nullptr;
        if (at.segment < 1 || at.segment > m_file->SegmentCount() ||
            !CacheOf(m_file).GetBlock(session, m_file, at.segment, at.block, block, false)) {
            session->SetError(0, true);
            return DataDamaged;
        }
        // Each block must carry this slot's number before its bytes are visited, so a wrong link
        // cannot lead a rewrite into another slot's records.
        if (block[ChainBlockSlot] != m_slotNumber || block[ChainBlockSlot + 1] != 0)
            return DataDamaged;
        for (; position < ChainBlockDataEnd && done < length; ++position, ++done)
            visit(done, block[position]);
        if (change)
            BlockCache::MarkDirty(block);
        if (done >= length)
            break;
        RecordAddress next;
        UnpackBlockAddress(m_file->LayoutFlag(), block + NextBlockOffset, next);
        // A block that links to itself leads nowhere new, so the record cannot be completed.
        if (next.segment == at.segment && next.block == at.block)
            return DataDamaged;
        at = next;
        // The record's own offset holds for the first block only; in a later block its bytes go on
        // at the very start.
        position = 0;
    }
    return 0;
}

int16_t DataFileSlot::RemoveChainRecord(FileSession* session, const RecordAddress& address) {
    uint8_t first[ChainContinuationHeader] = {};
    int16_t code =
        WalkChainRecord(session, address, ChainContinuationHeader, true, [&](int32_t i, uint8_t& byte) {
            // The old byte is saved before it is overwritten, because the kind and the
            // continuation address are still needed after the walk. The first byte becomes the
            // removed mark, which OlderRecordAddresses later skips, and the other header bytes
            // become 0.
            first[i] = byte;
            byte = i == 0 ? ChainRemoved : 0;
        });
    if (code != 0)
        return code;
    if (first[0] != ChainOlderRecord && first[0] != ChainRowComplete && first[0] != ChainRowContinued)
        return DataDamaged;
    m_dataBytes -= ChainContinuationHeader;
    m_sharedBytes -= ChainContinuationHeader;
    MarkChanged();
    if (first[0] == ChainRowContinued) {
        RecordAddress continuation;
        UnpackBlockAddress(m_file->LayoutFlag(), first + 1, continuation);
        MemoryBlock scratch;
        // Valid segments count from 1, so a continuation with segment 0 has no chain to give back.
        if (continuation.segment != 0)
            TransferChain(ChainRemove, session, scratch, continuation, PieceKindRecord, 0, false);
    }
    return 0;
}

// Puts a row into the fixed room of an older chain record. The room is the layout's recordLength,
// and the record's address does not change, so whatever does not fit must go into a continuation
// chain.
int16_t DataFileSlot::RewriteChainRecord(FileSession* session, MemoryBlock& row,
                                         const RecordAddress& address) {
    const int32_t length = m_olderLayout != nullptr ? m_olderLayout->Layout().recordLength : 0;
    // The room must hold the kind byte, a continuation address and at least one byte of the row,
    // or the linked form below could not be built.
    if (length <= ChainContinuationHeader)
        return DataDamaged;
    uint8_t first[ChainContinuationHeader] = {};
    // This walk only reads: change is false, so no block is marked dirty while the old header is
    // examined.
    int16_t code = WalkChainRecord(session, address, ChainContinuationHeader, false,
                                   [&](int32_t i, uint8_t& byte) { first[i] = byte; });
    if (code != 0)
        return code;
    if (first[0] != ChainOlderRecord && first[0] != ChainRowComplete && first[0] != ChainRowContinued)
        return DataDamaged;
    // The continuation of the old form is given back; the new one is made
    // when the row does not fit.
    if (first[0] == ChainRowContinued) {
        RecordAddress old;
        UnpackBlockAddress(m_file->LayoutFlag(), first + 1, old);
        MemoryBlock scratch;
        if (old.segment != 0)
            TransferChain(ChainRemove, session, scratch, old, PieceKindRecord, 0, false);
    }
    const int32_t data = row.Length();
    std::vector<uint8_t> image(static_cast<size_t>(length), 0);
    // One byte goes to the kind mark. With a recordLength of 100, a row of 99 bytes fits whole,
    // and one of 100 bytes needs a continuation.
    if (data + 1 > length) {
        RecordAddress continuation;
        // The chain is written before the header because its address belongs in the header. It
        // starts at the first row byte that finds no room here, after the length -
        // ChainContinuationHeader bytes copied below.
        code = TransferChain(ChainWrite, session, row, continuation, PieceKindRecord,
                             length - ChainContinuationHeader, false);
        if (code != 0)
            return code;
        image[0] = ChainRowContinued;
        PackBlockAddress(m_file->LayoutFlag(), continuation.segment, continuation.offset, continuation.block,
                         image.data() + 1);
        std::memcpy(image.data() + ChainContinuationHeader, row.Data(),
                    static_cast<size_t>(length - ChainContinuationHeader));
    } else {
        image[0] = ChainRowComplete;
        if (data > 0)
            std::memcpy(image.data() + 1, row.Data(), static_cast<size_t>(data));
    }
    // The full room is written, not just the row's bytes, so the zeros in image replace what the
    // older record left behind a shorter row.
    return WalkChainRecord(session, address, length, true,
                           [&](int32_t i, uint8_t& byte) { byte = image[i]; });
}

// --- variant 1: shared blocks ------------------------------------------------------

namespace {

struct PieceAt {
    RecordAddress address; // block, and the piece index as entry
    bool last = false;
    RecordAddress next;
};

} // namespace

// Gives back a shared block that has no piece left.
void DataFileSlot::DropEmptySharedBlock(FileSession* session, const RecordAddress& address) {
    m_file->DropOlderSharedBlock(session, address.segment, address.block);
}

// Empties the pieces of a record from the address on; a current record
// block met on the way holds the rest, which is removed in the current
// layout.
int16_t DataFileSlot::RemoveSharedPieces(FileSession* session, RecordAddress at, bool first) {
    for (int64_t pieces = 0; at.segment != 0; ++pieces) {
        uint8_t* block = nullptr;
        // The piece limit ends a walk whose links run in a circle, which would otherwise never
        // reach a last piece.
        if (pieces >= PieceLimit(m_file) || at.segment > m_file->SegmentCount() ||
            !CacheOf(m_file).GetBlock(session, m_file, at.segment, at.block, block, false)) {
            session->SetError(0, true);
            return DataDamaged;
        }
        SharedBlockShape shape;
        if (CheckSharedBlock(block, false, shape) != 0)
            return DataDamaged;
        // A record rewritten earlier can have its first piece in a shared block and the rest in a
        // current chain; from here that chain's own removal does the remaining work.
        if (shape.notShared) {
            MemoryBlock scratch;
            return TransferChain(ChainRemove, session, scratch, at, PieceKindRecord, 0, false);
        }
        int32_t position = SharedPiecePosition(block, at.offset);
        if (position < 0)
            return DataDamaged;
        const uint8_t flags = block[position + 1];
        // The piece must belong to this slot, and a removal that begins at a record's address must
        // begin at its first piece. Without the second test a wrong address could cut a record in
        // the middle.
        if ((flags & PieceSlotMask) != m_slotNumber || (first && (flags & PieceFirst) == 0))
            return DataDamaged;
        const bool last = (flags & PieceLast) != 0;
        RecordAddress next;
        // The link lies inside the piece, so it is read before the piece is emptied.
        if (!last)
            UnpackBlockAddress(m_file->LayoutFlag(), block + position + PieceHeader, next);
        bool empty = false;
        int32_t data = EmptySharedPiece(block, at.offset, empty);
        if (data < 0)
            return DataDamaged;
        // EmptySharedPiece reports how many data bytes the piece gave up, and both totals fall by
        // that amount so that they keep matching the storage.
        m_dataBytes -= data;
        m_sharedBytes -= data;
        MarkChanged();
        BlockCache::MarkDirty(block);
        if (empty)
            DropEmptySharedBlock(session, at);
        if (last)
            return 0;
        at = next;
        // Only the piece at the record's own address must be marked first; those reached through
        // links are continuations.
        first = false;
    }
    // The loop ends here when a piece not marked last links to segment 0, which means the rest of
    // the record is lost.
    return DataDamaged;
}

// Keeps the record's first piece at its address and gives it the new row. Later pieces are
// removed, the first is resized within its block, and row bytes that still do not fit go to a
// chain in the current layout, linked from the piece.
int16_t DataFileSlot::RewriteSharedRecord(FileSession* session, MemoryBlock& row,
                                          const RecordAddress& address) {
    uint8_t* block = nullptr;
    if (!CacheOf(m_file).GetBlock(session, m_file, address.segment, address.block, block, false)) {
        session->SetError(0, true);
        return DataDamaged;
    }
    int32_t position = SharedPiecePosition(block, address.offset);
    if (position < 0)
        return DataDamaged;
    uint8_t flags = block[position + 1];
    if ((flags & PieceSlotMask) != m_slotNumber || (flags & PieceFirst) == 0)
        return DataDamaged;
    // The rest of the old record goes first; the first piece takes the new.
    if ((flags & PieceLast) == 0) {
        RecordAddress next;
        UnpackBlockAddress(m_file->LayoutFlag(), block + position + PieceHeader, next);
        int16_t code = RemoveSharedPieces(session, next, false);
        if (code != 0)
            return code;
        // Removing the other pieces went through the cache and may have changed this very block,
        // so both the block pointer and the piece's position are looked up again.
        if (!CacheOf(m_file).GetBlock(session, m_file, address.segment, address.block, block, false) ||
            (position = SharedPiecePosition(block, address.offset)) < 0)
            return DataDamaged;
    }
    // The first byte of a piece holds its length in units of two bytes: 20 stands for 40 bytes.
    const int32_t length = block[position] * 2;
    const int32_t oldData = length - ((flags & PieceLast) != 0 ? PieceHeader : PieceLinkedHeader);
    // The old data leaves the totals here and the new data is added after the resize; both amounts
    // leave out the header, so the totals count data alone.
    m_dataBytes -= std::max<int32_t>(oldData, 0);
    m_sharedBytes -= std::max<int32_t>(oldData, 0);

    const int32_t data = row.Length();
    // The bytes to write: the row (at least 4) after the two marks.
    const int32_t wanted = std::max<int32_t>(data, MinLastPieceData) + 2;
    // Lengths are stored in halves, so the sum is rounded up to an even number: 11 bytes become
    // 12.
    const int32_t whole = (PieceHeader + wanted + 1) / 2 * 2;
    // The length byte can express no more than 255 times 2, or 510 bytes, however much free room
    // the block has.
    const int32_t reachable = std::min<int32_t>(length + SharedFreeRoom(block), 510);
    int32_t newLength = 0;
    bool linked = false;
    if (whole <= reachable) {
        newLength = whole;
    } else {
        // The piece takes what the block can give and links to the rest.
        newLength = reachable / 2 * 2;
        linked = true;
        // A linked piece needs its longer header and the two row marks; with less room the record
        // could not be recognised as a row.
        if (newLength < PieceLinkedHeader + 2)
            return DataDamaged;
    }
    if (!ResizeSharedPiece(block, address.offset, newLength))
        return DataDamaged;
    // The position is looked up anew because resizing can move pieces within the block.
    position = SharedPiecePosition(block, address.offset);
    uint8_t* piece = block + position;
    const int header = linked ? PieceLinkedHeader : PieceHeader;
    // What remains after the header and the two marks is for row bytes. A linked piece of 60 bytes
    // has 58 - PieceLinkedHeader of them.
    const int32_t room = newLength - header - 2;
    const int32_t inPiece = std::min<int32_t>(data, room);
    // Clearing everything after the short header pads a small row with zeros and keeps the link
    // field at zero until the continuation's address is known.
    std::memset(piece + PieceHeader, 0, static_cast<size_t>(newLength - PieceHeader));
    // The piece is always a first one; it is marked last only when the whole row is in it, which
    // is how readers know whether a link follows.
    piece[1] = static_cast<uint8_t>((m_slotNumber & PieceSlotMask) | PieceFirst | (linked ? 0 : PieceLast));
    piece[header] = RowFormMark;
    piece[header + 1] = RowFormMark;
    if (inPiece > 0)
        std::memcpy(piece + header + 2, row.Data(), static_cast<size_t>(inPiece));
    BlockCache::MarkDirty(block);
    m_dataBytes += newLength - header;
    m_sharedBytes += newLength - header;
    MarkChanged();
    if (!linked)
        return 0;
    RecordAddress continuation;
    // Writing starts at the row byte after those in the piece: with 50 of 120 bytes placed, the
    // chain gets bytes 50 to 119.
    int16_t code = TransferChain(ChainWrite, session, row, continuation, PieceKindRecord, inPiece, false);
    if (code != 0)
        return code;
    // The chain was written through the same cache, so the block is fetched again before the link
    // is stored in it.
    if (!CacheOf(m_file).GetBlock(session, m_file, address.segment, address.block, block, false) ||
        (position = SharedPiecePosition(block, address.offset)) < 0)
        return DataDamaged;
    PackBlockAddress(m_file->LayoutFlag(), continuation.segment, continuation.offset, continuation.block,
                     block + position + PieceHeader);
    BlockCache::MarkDirty(block);
    return 0;
}

// --- the record layer's entry --------------------------------------------------------

int16_t DataFileSlot::OlderRecordTransfer(int operation, FileSession* session, MemoryBlock* row,
                                          const RecordAddress& address) {
    if (session->PendingError() != 0)
        return DataPendingError;
    const bool shared = SharedVariant(*this);
    switch (operation) {
    case ChainRemove:
        return shared ? RemoveSharedPieces(session, address, true) : RemoveChainRecord(session, address);
    case ChainRewrite:
        // Only a rewrite needs a row; a removal ignores the pointer, so it may be null there.
        if (row == nullptr)
            return DataDamaged;
        return shared ? RewriteSharedRecord(session, *row, address)
                      : RewriteChainRecord(session, *row, address);
    default:
        return DataDamaged;
    }
}

// --- converting the records of a slot -----------------------------------------------

namespace {

// The list is indexed from 0 while segments count from 1: used[0] belongs to segment 1.
std::vector<int32_t> UsedCounts(DataFile* file) {
    std::vector<int32_t> used;
    for (int n = 1; n <= file->SegmentCount(); ++n)
        used.push_back(file->SegmentInfo(n).used);
    return used;
}

// Gives the chain routines the number of blocks in use over the whole file. A negative count adds
// nothing, so 10, -1 and 5 make 15.
int64_t FileBlocks(DataFile* file) {
    int64_t blocks = 0;
    for (int n = 1; n <= file->SegmentCount(); ++n)
        blocks += std::max<int32_t>(file->SegmentInfo(n).used, 0);
    return blocks;
}

} // namespace

// Collects the addresses of the slot's records in older storage. The list is complete before a
// caller changes anything, so rewriting one record cannot disturb the search for the next.
bool DataFileSlot::OlderRecordAddresses(FileSession* session, std::vector<RecordAddress>& out) {
    out.clear();
    if (!m_shared)
        return true;
    OlderBlockReader read = CacheReader(session, m_file);
    // Carries the place of the search from one call to the next, so the same object must be used
    // through the whole loop.
    OlderRecordPosition position;
    if (SharedVariant(*this)) {
        while (NextOlderSharedRecord(read, m_slotNumber, UsedCounts(m_file), position) == 0)
            out.push_back(position.address);
        return true;
    }
    if (m_olderLayout == nullptr)
        return false;
    const OlderLayout& layout = m_olderLayout->Layout();
    int16_t code = 0;
    uint8_t block[BlockSize];
    while ((code = NextOlderChainRecord(read, m_file->LayoutFlag(), m_slotNumber, layout, FileBlocks(m_file),
                                        position)) == 0) {
        // A removed record still takes up its room in the chain, so the search stops at it; it is
        // left out of the list here.
        if (read(position.address, block) && block[position.address.offset] == ChainRemoved)
            continue;
        out.push_back(position.address);
    }
    // DataNotFound is the normal end of the chain. Any other code means the search broke off, and
    // out then holds only the addresses found so far.
    return code == DataNotFound;
}

// Ends the slot's use of older storage. It must run only when no record is left there, because it
// frees the chain's blocks and clears the older layout from the directory row;
// ConvertOldLayoutRecords makes sure of that first.
int16_t DataFileSlot::DropOlderStorage(FileSession* session) {
    // Only the record chain is freed here; in the shared variant RemoveSharedPieces drops a block
    // when its last piece goes.
    if (!SharedVariant(*this) && m_olderLayout != nullptr) {
        OlderBlockReader read = CacheReader(session, m_file);
        for (const RecordAddress& block : OlderChainBlocks(read, m_file->LayoutFlag(), m_slotNumber,
                                                           m_olderLayout->Layout(), FileBlocks(m_file)))
            FreeRecordBlock(session, block);
    }
    // The flag, the variant and the shared bytes are kept in the stored
    // definition alone: they are cleared there.
    DataFileSlot* directory = m_file->SlotDirectory();
    ListObject* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr)
        return SlotRecordDamaged;
    int16_t code = directory->ReadRecord(session, *buffer, m_directoryAddress);
    DirectoryRow row;
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    // Damage found while reading the directory's record concerns this slot's own definition, so it
    // is reported as SlotRecordDamaged; other codes pass through unchanged.
    if (code != 0)
        return code == DataDamaged ? SlotRecordDamaged : code;
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    // The slot's present definition is written first and the older storage fields are zeroed after
    // it, so that the zeros are what is stored.
    WriteDefinitionInto(definition.data(), false);
    std::memset(definition.data() + SlotDefinitionSharedBytes, 0, 4);
    definition[SlotDefinitionShared] = 0;
    definition[SlotDefinitionSharedVariant] = 0;
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.Clear(SlotColumnOlderLayout);
    row.Write(*buffer);
    code = directory->UpdateRecord(session, *buffer, false);
    if (code != 0)
        return code;
    // The fields in memory change only after the directory row is stored; if the update fails, the
    // slot still counts as shared, as its stored row does.
    m_shared = false;
    m_sharedVariant = 0;
    m_sharedBytes = 0;
    MarkChanged();
    return 0;
}

namespace {

// A buffer over the slot's stored record definition, bound to the slot with
// its key copies; null when the definition cannot be read.
std::unique_ptr<ListObject> DefinedBuffer(FileSession* session, DataFileSlot* slot) {
    std::unique_ptr<RecordDefinition> definition(slot->ReadStoredDefinition(session));
    if (definition == nullptr)
        return nullptr;
    std::unique_ptr<ListObject> buffer(new ListObject());
    int16_t error = 0;
    // The buffer takes over the definition here, so the unique_ptr must give it up.
    buffer->InitRowWithDefinition(definition.release(), true, false, error);
    if (error != 0)
        return nullptr;
    // Binding comes before the key copies are synchronised, since those belong to the slot the
    // buffer is bound to.
    BindBuffer(*buffer, slot, nullptr);
    if (slot->SyncBufferKeys(buffer.get()) != 0)
        return nullptr;
    return buffer;
}

} // namespace

void DataFileSlot::InsertOlderRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes,
                                         bool renumber) {
    std::vector<RecordAddress> addresses;
    OlderRecordAddresses(session, addresses);
    std::unique_ptr<ListObject> buffer = DefinedBuffer(session, this);
    if (buffer == nullptr) {
        session->SetError(SlotRecordDamaged);
        return;
    }
    for (const RecordAddress& address : addresses) {
        // The error pending before the read is put back when a record cannot be read. The failure
        // then does not stay on the session, where it would make ReadOlderRecord refuse each
        // record that follows.
        int16_t pending = session->PendingError();
        if (ReadRecord(session, *buffer, address) != 0) {
            session->SetError(pending, true);
            continue;
        }
        int16_t code = InsertRecordKeys(session, *buffer, indexes, renumber);
        // Unlike an unreadable record, a key that cannot be inserted ends the work and leaves its
        // code on the session.
        if (code != 0) {
            session->SetError(code);
            return;
        }
    }
}

void DataFileSlot::CheckOlderRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes,
                                        bool report, int limit, int& reports) {
    std::vector<RecordAddress> addresses;
    OlderRecordAddresses(session, addresses);
    std::unique_ptr<ListObject> buffer = DefinedBuffer(session, this);
    if (buffer == nullptr)
        return;
    for (const RecordAddress& address : addresses) {
        int16_t pending = session->PendingError();
        if (ReadRecord(session, *buffer, address) != 0) {
            session->SetError(pending, true);
            continue;
        }
        reports += CheckRecordKeys(session, *buffer, indexes, report);
        // The test comes after a record's reports are added, so the count can pass the limit: with
        // a limit of 10 and 9 so far, a record with 3 reports gives 12 and then stops the check.
        if (reports > limit || session->PendingError() != 0)
            return;
    }
}

// Moves the slot's records out of older storage one at a time, confirms that none is left, and
// only then drops that storage. Indexes that are not maintained are rebuilt at the end, when the
// records are in their final places.
int16_t DataFileSlot::ConvertOldLayoutRecords(FileSession* session) {
    if (!m_shared)
        return CheckFoundDamage; // 1: nothing in the older layout
    // This is checked before the first rewrite, so a slot without a record number index is left
    // untouched.
    if (RecordNumberCursor() == nullptr)
        return NoRecordNumberIndex;
    std::vector<RecordAddress> addresses;
    OlderRecordAddresses(session, addresses);
    // The buffer reads the older records through the slot's definition, so
    // that each of their fields is carried into the row.
    std::unique_ptr<ListObject> buffer = DefinedBuffer(session, this);
    if (buffer == nullptr)
        return SlotRecordDamaged;
    for (const RecordAddress& address : addresses) {
        int16_t pending = session->PendingError();
        // A record that cannot be read is passed over; it stays where it is.
        if (ReadRecord(session, *buffer, address) != 0) {
            session->SetError(pending, true);
            continue;
        }
        int16_t code = RewriteRecord(session, *buffer, true);
        if (code != 0)
            return code;
    }
    std::vector<RecordAddress> left;
    // A second search proves the result. A record passed over above is found again here, so the
    // conversion ends with an error and its storage is not dropped.
    if (!OlderRecordAddresses(session, left) || !left.empty())
        return RecordRewriteDamaged;
    int16_t code = DropOlderStorage(session);
    if (code != 0)
        return code;
    std::vector<int32_t> marked;
    // The numbers are gathered into a list first, so that the rebuild does not run while m_cursors
    // is being walked.
    for (const auto& cursor : m_cursors)
        if (!cursor->IsMaintained())
            marked.push_back(cursor->IndexNumber());
    return marked.empty() ? int16_t(0) : RebuildIndexes(session, marked, false, true);
}

int16_t DataFile::ConvertOldLayoutRecords(FileSession* session, int32_t slotNumber) {
    // The work inside uses the session handed in by RunFileOperation, not the caller's, so errors
    // are taken from that one too.
    return RunFileOperation(this, session, true, [&](FileSession* operation) -> int16_t {
        DataFileSlot* slot = FindSlot(operation, slotNumber, true);
        if (slot == nullptr)
            return UnknownSlot;
        // The slot is refreshed before conversion, which relies on its shared flag, older layout
        // and cursors being current.
        if (!slot->Refresh(operation, false, true))
            return operation->PendingError();
        return slot->ConvertOldLayoutRecords(operation);
    });
}
