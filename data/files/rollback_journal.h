// The rollback journal of a data file (commit rule 9 in data/files/data_file.h).
//
// Before a write-back overwrites a block of the data file, the block as it is
// on the disk goes into the journal, a file beside segment 1 named by
// segment 1's path followed by "~journal" (a name no segment can have),
// together with the length of every segment the write-back touches. The
// journal is synced before the first block of the write-back is written and
// cleared (its header zeroed and synced) after the data file was synced. A
// journal found valid while a dead writer's marker lies beside the file holds
// the blocks of a write-back that never finished: playing it back puts them
// and the segment lengths back as they were before that write-back began.
//
// A segment file an update makes is named in the journal (written and
// synced) before the file is created, and stays named until the commit that
// lists it in the header is done: playing the journal back removes the
// file, so a crash anywhere between its creation and the end of that commit
// leaves no segment file behind that the header does not list.
//
// Header (512 bytes at offset 0), numbers big-endian:
//
//   OFFSET SIZE DESCRIPTION
//   0      8    magic "ZJOURNL1"; all zero: the journal is clear
//   8      8    device number of segment 1 (the data file's identity)
//   16     8    file (inode) number of segment 1
//   24     4    FNV-1a hash of segment 1's name, upper-cased, folder not included
//   28     4    block count N
//   32     60   length in bytes of segments 1 to 15 before the write-back,
//               4 bytes each; FFFFFFFF for a segment it does not touch and
//               for a segment whose file the update made
//   92     4    count M of made segment files; journals written before
//               segment files were recorded hold 0 here and are read alike
//   96     412  0
//   508    4    CRC-32 of bytes 0 to 507
//
// Then M made-segment records of 528 bytes, record j at offset 512 + 528 * j
// (first, so that a journal naming only them stays valid while a write-back
// writes its block records after them):
//
//   OFFSET SIZE DESCRIPTION
//   0      2    segment (2 to 15)
//   2      2    0
//   4      4    length L of the file's full path in bytes (1 to 512)
//   8      4    CRC-32 of bytes 0 to 7 and 16 to 527 of the record
//   12     4    0
//   16     512  the full path, zeros after its L bytes
//
// Then N block records of 528 bytes, record i at offset 512 + 528 * (M + i):
//
//   OFFSET SIZE DESCRIPTION
//   0      2    segment (1 to 15)
//   2      2    0
//   4      4    block number
//   8      4    CRC-32 of bytes 0 to 7 and 16 to 527 of the record
//   12     4    0
//   16     512  the block's bytes before the write-back
//
// A block at or past its segment's length has no record: the length puts it
// back; nor has a block of a made segment, whose file goes. A journal whose
// header or any record fails its checksum was torn while it was written,
// before any block of the data file was: it is ignored. So is one whose
// identity names another file, and one that names a block or a length
// beyond any segment (524288 blocks).
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"

// Offsets of the journal's stored form.
constexpr int32_t JournalHeaderSize = 512;
constexpr int32_t JournalMagicOffset = 0;
constexpr int32_t JournalMagicSize = 8;
constexpr int32_t JournalDeviceOffset = 8;
constexpr int32_t JournalInodeOffset = 16;
constexpr int32_t JournalNameHashOffset = 24;
constexpr int32_t JournalBlockCountOffset = 28;
constexpr int32_t JournalLengthsOffset = 32;
constexpr int32_t JournalMadeCountOffset = 92;
constexpr int32_t JournalHeaderChecksumOffset = 508;
constexpr int32_t JournalRecordSize = 528;
constexpr int32_t JournalRecordSegment = 0;
constexpr int32_t JournalRecordBlock = 4;
constexpr int32_t JournalRecordChecksum = 8;
constexpr int32_t JournalRecordData = 16;
constexpr int32_t JournalRecordPathLength = 4;
constexpr uint32_t JournalUntouchedSegment = 0xFFFFFFFFu;
constexpr char JournalMagic[JournalMagicSize + 1] = "ZJOURNL1";

// One block a write-back will overwrite.
struct JournalBlock {
    int segment = 0;
    int32_t block = 0;
    auto operator<=>(const JournalBlock&) const = default;
};

// The blocks a write-back will overwrite, each listed once however often it
// is added, and visited in the order of segment and block: a bit for each
// block of a segment, in pages of PageBlocks that exist only where a block is
// listed, so that a write-back of most of a large file lists each block in a
// bit rather than in a pair of numbers, and one of a few blocks far apart in
// a large file (a commit of one record) has a few pages to make and walk.
// The blocks are those a segment can have, 0 to MaxSegmentBlocks - 1 of
// segments 1 to MaxSegments; a list given any other block is one no journal
// is saved from.
class JournalBlockList {
public:
    JournalBlockList() = default;
    JournalBlockList(std::initializer_list<JournalBlock> blocks) {
        for (const JournalBlock& block : blocks)
            Add(block);
    }

    void Add(const JournalBlock& block);
    // Whether nothing was added.
    bool Empty() const { return m_count == 0 && !m_outside; }
    // Whether a block no segment can have was added.
    bool HasOutside() const { return m_outside; }
    // Whether a block of the segment (1 to MaxSegments) is listed.
    bool Lists(int segment) const { return !m_pages[segment].empty(); }
    // Calls visit(block) for every listed block of the segment below end,
    // in order, while it answers true.
    template <typename Visit> void ForEachBelow(int segment, int64_t end, Visit visit) const {
        const std::vector<std::unique_ptr<Page>>& pages = m_pages[segment];
        for (size_t page = 0; page < pages.size(); ++page) {
            if (!pages[page])
                continue;
            for (size_t word = 0; word < PageWords; ++word)
                for (uint64_t bits = pages[page]->words[word]; bits != 0; bits &= bits - 1) {
                    const int64_t block = static_cast<int64_t>(page) * PageBlocks +
                                          static_cast<int64_t>(word * 64) + std::countr_zero(bits);
                    if (block >= end || !visit(static_cast<int32_t>(block)))
                        return;
                }
        }
    }
    // Listed blocks of the segment below end.
    size_t CountBelow(int segment, int64_t end) const;

private:
    static constexpr int32_t PageBlocks = 4096;
    static constexpr size_t PageWords = PageBlocks / 64;
    // Bit b of word w of page p is block PageBlocks p + 64 w + b.
    struct Page {
        uint64_t words[PageWords] = {};
    };
    // By segment, by page; null where no block of the page is listed.
    std::vector<std::unique_ptr<Page>> m_pages[MaxSegments + 1];
    size_t m_count = 0; // blocks listed, each once
    bool m_outside = false;
};

class RollbackJournal {
public:
    // What a look at the journal found.
    enum class Outcome { Clear, PlayedBack, Torn, Foreign, Failed };

    RollbackJournal() = default;
    ~RollbackJournal() { CloseHandle(); }
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;

    // With keep, the journal file stays open from one save to the next (for
    // a file no other program opens, whose journal nobody else removes);
    // CloseHandle closes it.
    void KeepOpen(bool keep) {
        if (!keep)
            CloseHandle();
        m_keepOpen = keep;
    }
    void CloseHandle();

    static std::string PathFor(const std::string& segment1Path) { return segment1Path + "~journal"; }
    // The CRC-32 the journal's checksums are, continued from crc over the
    // bytes (0 to begin).
    static uint32_t Checksum(uint32_t crc, const uint8_t* bytes, size_t count);

    // The lengths of the open segments as the update lock's holder first
    // writes (growth written before the commit then goes back too);
    // forgotten when the lock is given up.
    void NoteLengths(DiskFile* segments);
    void ForgetLengths() { m_lengthsNoted = false; }

    // Commit rule 9: the blocks' present bytes and the segments' lengths
    // written and synced, with the segment files made since the last
    // commit. segments is indexed 1 to MaxSegments; a file code on failure
    // (nothing of the data file may then be written).
    int16_t Save(DiskFile* segments, const JournalBlockList& blocks);
    // Names the file of a segment about to be made (its full path) in a
    // journal of no blocks, written and synced before the file exists; a
    // file code on failure (the file must then not be made).
    int16_t NoteMade(DiskFile* segments, int segment, const std::string& path);
    // Whether a saved journal waits to be cleared.
    bool IsActive() const { return m_active; }
    // Whether a journal names made segment files outside a write-back.
    bool IsPending() const { return m_pending && !m_active; }
    // Which segments the saved journal touches (made ones included).
    bool Touches(int segment) const { return m_active && m_touched[segment]; }
    // The header zeroed and synced, the folders of the made segment files
    // synced first; the made files and the noted lengths are forgotten.
    int16_t Clear(const std::string& segment1Path);
    // A saved journal given up before any block was written: cleared, or
    // when segment files were made, back to naming only them.
    int16_t Abandon(DiskFile* segments);

    // Plays a valid journal back into the segments (already open as far as
    // the journal needs them; openSegment opens one that is not) and
    // removes the made segment files (removeSegment(segment, path), true
    // when the file is gone). A torn or foreign one is not played back.
    // Unless clear or failed, the journal is left active for the caller to
    // clear.
    template <typename OpenSegment, typename RemoveSegment>
    Outcome Recover(DiskFile* segments, OpenSegment openSegment, RemoveSegment removeSegment, int& blocks);
    // Removes the journal file when it is clear.
    static void RemoveIfClear(const std::string& segment1Path);

private:
    struct MadeSegment {
        int segment = 0;
        std::string path;
    };
    int16_t Store(DiskFile* segments, const JournalBlockList& blocks);
    int16_t ZeroHeader(const std::string& segment1Path);
    bool IsMade(int segment) const;
    Outcome Load(const std::string& segment1Path, std::vector<uint8_t>& bytes, int& needed);
    Outcome PlayBack(DiskFile* segments, const std::vector<uint8_t>& bytes, int& blocks);
    // The made-segment records of a loaded journal.
    static std::vector<MadeSegment> MadeSegments(const std::vector<uint8_t>& bytes);

    bool m_keepOpen = false;
    int m_handle = -1;
    bool m_lengthsNoted = false;
    int64_t m_lengths[MaxSegments + 1] = {};
    bool m_active = false;
    bool m_pending = false;
    bool m_touched[MaxSegments + 1] = {};
    // Segment files made since the last commit, named by the journal.
    std::vector<MadeSegment> m_made;
    // The records a save writes at a time, and the blocks of a run it reads.
    std::vector<uint8_t> m_batch;
    std::vector<uint8_t> m_run;
};

template <typename OpenSegment, typename RemoveSegment>
RollbackJournal::Outcome RollbackJournal::Recover(DiskFile* segments, OpenSegment openSegment,
                                                  RemoveSegment removeSegment, int& blocks) {
    blocks = 0;
    const CountedString& full = segments[1].FullPath();
    std::string path(reinterpret_cast<const char*>(full.Text()), full.Length());
    std::vector<uint8_t> bytes;
    int needed = 1;
    Outcome outcome = Load(path, bytes, needed);
    if (outcome == Outcome::Clear)
        return outcome;
    if (outcome == Outcome::PlayedBack) {
        for (int segment = 2; segment <= needed; ++segment)
            if (!segments[segment].IsOpen() && !openSegment(needed))
                return Outcome::Failed;
        outcome = PlayBack(segments, bytes, blocks);
        if (outcome == Outcome::Failed)
            return outcome;
        // Their folders are synced as the journal is cleared.
        m_made = MadeSegments(bytes);
        for (const MadeSegment& made : m_made)
            if (!removeSegment(made.segment, made.path))
                return Outcome::Failed;
    }
    m_active = true;
    return outcome;
}
