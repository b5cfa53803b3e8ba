// The private temporary file that keeps changed blocks of running updates
// when the block cache may not grow any further (commit rule 2 in
// data/files/data_file.h).
//
// The file is a row of chunks of ChunkBlocks 512-byte slots, each followed
// by the names of the blocks in its slots, and every chunk is written whole
// in one transfer: a spilled block first goes into the
// chunk being filled, in memory, and the chunk goes to the file when all its
// places are taken (into a chunk of the file that no longer holds a spilled
// block, else at the end). A block spilled while its chunk is still in
// memory comes back without a read. A chunk of the file is free again when
// its last block has left it; when the file holds less than half its slots
// in use and no chunk is free, the emptiest chunk is read back whole into
// the chunk being filled, so the file stays within about twice the spilled
// blocks. A block of zeros takes no slot at all.
//
// The file is made when the first chunk is written and deleted when the last
// spilled block leaves it.
//
// An update may spill most of a large file, so what is kept in memory for a
// spilled block is small: each segment file with spilled blocks has a table
// by block number, in pages of PageBlocks that exist only while one of their
// blocks is spilled, of four-byte entries (where the bytes are, whether the
// block is partial, and its owner: its data file, holder, segment record and
// the mark its caller gave for its bytes, as an index into a table of the
// few owners there are, at most MostOwners at a time). The loaded range of a
// partial block is kept apart, for the few blocks that have one. Finding a
// block is a few steps however many an update has spilled. The blocks are
// visited in the order of segment file and block number.
//
// A few bytes of a block in a slot of the file can be changed without the
// block being read (Patch): they wait in a table beside, by slot, in
// changes of PatchBytes bytes at offsets that are multiples of PatchBytes
// (so that two changes are of the same bytes or apart), and are laid over
// the block wherever its bytes are read (Load, LoadRun, the read-back of
// its chunk, which puts them into the chunk being filled) until it is
// stored again or removed. The table holds at most a share of as many
// changes as there are spilled blocks (PatchedShare), eight bytes each, so
// that it stays a few bytes for a spilled block; a change beyond goes into
// the block's slot in one small transfer.
//
// The blocks are those the cache can hold: numbers 0 to MaxSegmentBlocks - 1.
#pragma once

#include <algorithm>
#include <climits>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/files/disk_file.h"

class CachedFile;
class FileSession;

class HeldBlockSpill {
public:
    // Slots of one chunk: the blocks one transfer to the file writes.
    static constexpr int ChunkBlocks = 64;
    // Blocks of one page of a segment file's table.
    static constexpr int PageBlocks = 1024;

    struct Key {
        platform::HANDLE handle;
        bool port;
        int32_t block;
        auto operator<=>(const Key&) const = default;
    };
    // Bytes of one change Patch keeps.
    static constexpr int PatchBytes = 4;
    // The changes kept beside are at most the spilled blocks divided by
    // this, or PatchedLeast.
    static constexpr int PatchedShare = 2;
    static constexpr int PatchedLeast = 1024;

    // What is known of a spilled block besides its bytes. The range is kept
    // for a partial block only (it reads as 0 and 0 for a whole one). The
    // mark is the caller's, for the bytes stored (0: none); it may be lost
    // (read as 0) when the table of owners is full.
    struct Record {
        Key key{};
        CachedFile* dataFile = nullptr;
        FileSession* holder = nullptr;
        DiskFile* file = nullptr; // the segment's record, owned by its data file
        bool partial = false;
        int16_t rangeStart = 0;
        int16_t rangeLength = 0;
        uint32_t mark = 0;
    };

    HeldBlockSpill() { std::fill(std::begin(m_firstByUse), std::end(m_firstByUse), -1); }
    ~HeldBlockSpill() { Close(); }
    HeldBlockSpill(const HeldBlockSpill&) = delete;
    HeldBlockSpill& operator=(const HeldBlockSpill&) = delete;

    static Key KeyOf(const DiskFile& file, int32_t block) { return Key{file.Handle(), file.IsPort(), block}; }

    int Count() const { return m_count; }
    bool Holds(const Key& key) const { return Entry(key) != nullptr; }
    // The record of a spilled block; none when the block is not spilled.
    std::optional<Record> Find(const Key& key) const;
    // Keeps the block's 512 bytes and records them; answers the file error
    // when the chunk they would join could not be written (the block is then
    // not recorded, and every block recorded before is kept), and
    // FileWriteFailed for a block number the cache cannot hold or a block of
    // a new owner when MostOwners others have blocks spilled.
    int16_t Store(const Key& key, const uint8_t* data, const Record& description);
    // Reads a recorded block's bytes back.
    int16_t Load(const Key& key, uint8_t* data);
    // Reads count recorded blocks back, 512 bytes each in the order of the
    // keys, as Load reads each; blocks lying close together in the file in
    // that order (most often blocks spilled one after another) come in one
    // transfer.
    int16_t LoadRun(const Key* keys, size_t count, uint8_t* data);
    // Puts PatchBytes bytes at offset into a recorded block without reading
    // it: into the chunk being filled where the block is there, else beside
    // it until its bytes are read (into its slot when the table of changes
    // holds its most). False, nothing changed, for a block not recorded or
    // of zeros, an offset not a multiple of PatchBytes or past the block,
    // and when the slot could not be written.
    bool Patch(const Key& key, int offset, const uint8_t* bytes);
    // The changes kept beside blocks.
    int PatchedCount() const { return m_patchCount; }
    void Remove(const Key& key);
    // The keys of the spilled blocks whose record passes the test, by
    // segment file and block number.
    template <typename Test> std::vector<Key> KeysWhere(Test test) const {
        std::vector<Key> keys;
        keys.reserve(static_cast<size_t>(m_count));
        ForEach([&](const Record& record) {
            if (test(record))
                keys.push_back(record.key);
        });
        return keys;
    }
    // At most most keys of the spilled blocks whose record passes the test,
    // in the order of the keys, from the first after the key after (from the
    // first of all when it is null): a caller takes a large update's keys a
    // batch at a time, removing blocks between the batches as it likes.
    template <typename Test>
    std::vector<Key> KeysInOrderWhere(Test test, const Key* after, size_t most) const {
        std::vector<Key> keys;
        if (m_count == 0 || most == 0)
            return keys;
        std::vector<size_t> order;
        for (size_t index = 0; index < m_files.size(); ++index)
            if (m_files[index].count > 0)
                order.push_back(index);
        auto keyOf = [&](size_t index, int32_t block) {
            return Key{m_files[index].handle, m_files[index].port, block};
        };
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyOf(a, 0) < keyOf(b, 0); });
        for (size_t index : order) {
            const FileRecords& file = m_files[index];
            int32_t from = 0;
            if (after != nullptr) {
                if (keyOf(index, MaxBlock) <= *after)
                    continue;
                if (file.handle == after->handle && file.port == after->port)
                    from = after->block + 1;
            }
            for (size_t page = static_cast<size_t>(from) / PageBlocks; page < file.pages.size(); ++page) {
                if (!file.pages[page])
                    continue;
                const int start = page == static_cast<size_t>(from) / PageBlocks ? from % PageBlocks : 0;
                for (int at = start; at < PageBlocks; ++at) {
                    const BlockEntry& entry = file.pages[page]->entries[at];
                    if (entry.where == NotSpilled)
                        continue;
                    const Record record =
                        Decode(file, index, static_cast<int32_t>(page * PageBlocks + at), entry);
                    if (!test(record))
                        continue;
                    keys.push_back(record.key);
                    if (keys.size() == most)
                        return keys;
                }
            }
        }
        return keys;
    }
    // Calls visit with the record of every spilled block, by segment file
    // and block number; visit must not store or remove blocks.
    template <typename Visit> void ForEach(Visit visit) const {
        if (m_count == 0)
            return;
        for (size_t index = 0; index < m_files.size(); ++index) {
            const FileRecords& file = m_files[index];
            for (size_t page = 0; page < file.pages.size(); ++page) {
                if (!file.pages[page])
                    continue;
                for (int at = 0; at < PageBlocks; ++at) {
                    const BlockEntry& entry = file.pages[page]->entries[at];
                    if (entry.where != NotSpilled)
                        visit(Decode(file, index, static_cast<int32_t>(page * PageBlocks + at), entry));
                }
            }
        }
    }
    // Forgets every record and deletes the file.
    void Close();

    // Chunks the file holds, and the transfers to and from it since it was
    // made: what the cost of spilling grows with.
    int ChunkCount() const { return static_cast<int>(m_chunkUse.size()); }
    int64_t FileWrites() const { return m_fileWrites; }
    int64_t FileReads() const { return m_fileReads; }
    // Bytes held for the records and the file's tables (not the chunk being
    // filled): what the memory of spilling grows with.
    size_t TableBytes() const;

private:
    // Where a block's bytes are: nowhere (not spilled), nowhere because
    // they are zeros, a place of the chunk being filled, or a slot of the
    // file.
    static constexpr uint32_t NotSpilled = 0;
    static constexpr uint32_t ZerosWhere = 1;
    static constexpr uint32_t PlaceWhere = 2;
    static constexpr uint32_t SlotWhere = PlaceWhere + ChunkBlocks;
    // A block as the tables of places and slots name it: its segment file's
    // index above its block number; NoBlock for none.
    static constexpr int BlockBits = 19;
    static constexpr uint32_t NoBlock = 0xFFFFFFFF;
    static constexpr size_t MostFiles = (size_t{1} << (32 - BlockBits)) - 1;
    static constexpr int32_t MaxBlock = INT32_MAX;

    struct BlockEntry {
        uint32_t where : 23 = NotSpilled;
        uint32_t partial : 1 = 0;
        uint32_t owner : 8 = 0; // the owner's index
    };
    static constexpr size_t MostOwners = 256;
    struct Page {
        BlockEntry entries[PageBlocks];
        int used = 0;
    };
    // The pages of one segment file's spilled blocks, by block number; a
    // file with none left keeps its place for the next (handle then
    // INVALID_HANDLE_VALUE).
    struct FileRecords {
        platform::HANDLE handle = platform::INVALID_HANDLE_VALUE;
        bool port = false;
        int count = 0;
        std::vector<std::unique_ptr<Page>> pages;
    };
    struct Owner {
        CachedFile* dataFile = nullptr;
        FileSession* holder = nullptr;
        DiskFile* file = nullptr;
        uint32_t mark = 0;
        int32_t uses = 0; // 0: the place is free
    };
    // A change kept for a block in a slot of the file: the slot above the
    // offset's multiple of PatchBytes (NoPatch: the place of the table is
    // empty), and the bytes.
    static constexpr int PatchOffsetBits = 7;
    static constexpr uint32_t NoPatch = 0xFFFFFFFF;
    struct Patched {
        uint32_t place = NoPatch;
        uint8_t bytes[PatchBytes] = {};
    };
    // The table is in parts, by the slot's hash, each an open table that
    // grows on its own: growing copies one part, never the whole table, so
    // a large update's changes never stand beside a copy of them all.
    static constexpr int PatchPartBits = 4;
    struct PatchPart {
        std::vector<Patched> places; // none, or PatchLoad of them in use at most
        int count = 0;
    };
    struct Range {
        int16_t start;
        int16_t length;
    };

    int FileIndexOf(const Key& key) const;
    // The entry of a spilled block and its segment file's index; null when
    // the block is not spilled.
    const BlockEntry* Locate(const Key& key, int& fileIndex) const;
    const BlockEntry* Entry(const Key& key) const {
        int fileIndex;
        return Locate(key, fileIndex);
    }
    BlockEntry* Entry(const Key& key) { return const_cast<BlockEntry*>(std::as_const(*this).Entry(key)); }
    BlockEntry* MakeEntry(const Key& key, uint32_t& reference);
    BlockEntry& EntryOf(uint32_t reference);
    // The entry of a block still spilled; null when it is not.
    BlockEntry* EntryIfAny(uint32_t reference);
    static uint32_t ReferenceOf(int file, int32_t block) {
        return static_cast<uint32_t>(file) << BlockBits | static_cast<uint32_t>(block);
    }
    Record Decode(const FileRecords& file, size_t fileIndex, int32_t block, const BlockEntry& entry) const;
    uint32_t OwnerOf(const Record& description);
    uint32_t OwnerOf(const Record& description, uint32_t mark);
    bool MergeMarkedOwners();
    void DropOwner(uint32_t owner);
    // Frees what holds an entry's bytes (a place or a slot).
    void Release(BlockEntry& entry);
    // Lays the changes of the block in a slot over its bytes, and forgets
    // them with forget.
    void LayPatches(uint32_t slot, uint8_t* data, bool forget);
    void ForgetPatches(uint32_t slot);
    void RemovePatchAt(PatchPart& part, size_t at);
    static void GrowPatchPart(PatchPart& part);
    // Every change of a slot is in its part, in the run of places from its
    // home there.
    PatchPart& PatchPartOf(uint32_t slot) {
        return m_patchParts[(slot * 0x9E3779B1u) >> (32 - PatchPartBits)];
    }
    static size_t PatchHome(const PatchPart& part, uint32_t slot) {
        return static_cast<size_t>(
            (static_cast<uint64_t>((slot * 0x9E3779B1u) << PatchPartBits) * part.places.size()) >> 32);
    }
    static size_t NextPatchPlace(const PatchPart& part, size_t at) {
        return at + 1 == part.places.size() ? 0 : at + 1;
    }
    int16_t WriteChunk();
    void ReadBackEmptiestChunk();
    // Moves a chunk of the file to the list of its new use count.
    void SetChunkUse(size_t chunk, int16_t use);
    void LinkChunk(size_t chunk, int16_t use);

    DiskFile m_file;
    std::vector<FileRecords> m_files;
    std::vector<Owner> m_owners;
    uint32_t m_lastOwner = 0;                     // the owner the last store took, as an index
    std::unordered_map<uint32_t, Range> m_ranges; // of partial blocks, by reference
    int m_count = 0;
    // Changes kept beside blocks of the file, and how many in all.
    PatchPart m_patchParts[1 << PatchPartBits];
    int m_patchCount = 0;
    static constexpr double PatchLoad = 0.8;

    // The chunk being filled: its bytes, the block at each place, the places
    // never used and those emptied since.
    std::vector<uint8_t> m_chunk;
    uint32_t m_placeBlock[ChunkBlocks] = {};
    int m_placesUsed = 0;
    std::vector<int16_t> m_freePlaces;

    // The file: the slots in use in each chunk, the chunks with none, and
    // the chunks by the slots they have in use (a list for each count,
    // linked through each chunk's neighbours, -1 ending it), so that the
    // emptiest is found in a few steps however long the file grows. Each
    // chunk of the file names the block in each of its slots itself.
    std::vector<int16_t> m_chunkUse;
    std::vector<int32_t> m_freeChunks;
    int32_t m_firstByUse[ChunkBlocks + 1];
    std::vector<int32_t> m_chunkNext;
    std::vector<int32_t> m_chunkPrevious;
    int64_t m_slotsInUse = 0;
    int64_t m_fileWrites = 0;
    int64_t m_fileReads = 0;
    std::vector<uint8_t> m_span; // the slots one transfer of LoadRun reads
};
