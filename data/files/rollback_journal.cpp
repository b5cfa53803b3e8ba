/*
 * Keeps the old bytes of data file blocks in a journal file, so that an interrupted write-back can
 * be undone. Save and NoteMade both go through Store, which writes made-segment records, then
 * block records, then the header, and syncs. Clear zeroes the header, and that ends the journal.
 * On the way back Load reads and checks the whole journal, and only bytes it answers PlayedBack
 * for may go to PlayBack and MadeSegments. The members m_made, m_active and m_pending carry what
 * is journaled from one call to the next, and m_lengths holds the segment lengths to return to.
 */
#include "data/files/rollback_journal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "data/data_errors.h"

namespace {

// CRC-32 (the reflected polynomial EDB88320), eight bytes a step: table k
// gives the remainder of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Each entry pushes the entry of table k - 1 through one more zero byte by way of table 0, so
    // table 0 must be complete and k must rise.
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables Crc = MakeCrcTables();

#if defined(__x86_64__)
// Whether the processor multiplies without carries (PCLMULQDQ, with the
// SSE4.1 extract): the folding below then takes the bulk of the bytes.
bool CanFold() {
    // The static keeps the processor's answer, so it is asked for once and not at every checksum.
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

// Loads without an alignment demand: records and headers start at arbitrary byte addresses, where
// an aligned load could fault.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// A lane carried on by the distance of the constants and the next 16 bytes
// added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLane(__m128i lane, __m128i constants,
                                                                 __m128i next) {
    // Selector 0x00 multiplies the two low halves and 0x11 the two high halves. Addition without
    // carries is XOR, so the products and the next bytes combine in any order.
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, next), low);
}

// The same CRC of count bytes (a multiple of 16, at least 64) by folding:
// four 128-bit lanes are carried 64 bytes on at a step by carry-less
// multiplications with powers of x modulo the polynomial (bit-reflected),
// then folded into one lane, which goes on 16 bytes a step and is reduced
// to 32 bits (Barrett). crc is the register, not inverted.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    // k1k2 carries a lane 64 bytes on, k3k4 carries it 16 bytes on; mixing them up would give a
    // wrong CRC without any other sign.
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    // The running register goes into the first four bytes, which has the same effect as starting
    // the division with it. This is what lets a checksum go on from earlier bytes.
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    // With 160 bytes, 64 fill the lanes, one turn here takes 64 more, and the remaining 32 go
    // through the single lane in two steps below.
    for (; count >= 64; bytes += 64, count -= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), x5), Load(bytes));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), x6), Load(bytes + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), x7), Load(bytes + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), x8), Load(bytes + 48));
    }
    // x1 holds the earliest bytes, so the lanes must be joined in the order x2, x3, x4, each 16
    // bytes further on.
    x1 = FoldLane(x1, k3k4, x2);
    x1 = FoldLane(x1, k3k4, x3);
    x1 = FoldLane(x1, k3k4, x4);
    for (; count >= 16; bytes += 16, count -= 16)
        x1 = FoldLane(x1, k3k4, Load(bytes));
    // 128 bits to 64, then to 32 and the Barrett reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // Selector 0x10 takes the low half of x1 and the high half of k3k4; the shift in the next step
    // then brings the untouched high half down to be added.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00), x2);
    x2 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The remainder ends up in the second 32-bit lane, not the lowest one.
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}
#endif

// The register is inverted on entry and again on return, so calls chain: start with 0, and pass an
// earlier result to go on with the bytes that follow. The three stages below give the same CRC
// whichever of them takes the bytes.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    crc = ~crc;
#if defined(__x86_64__)
    if (count >= 64 && CanFold()) {
        // Rounds down to a multiple of 16, as FoldCrc requires: of 100 bytes 96 are folded, and
        // the last 4 go through the byte loop.
        const size_t folded = count & ~size_t{15};
        crc = FoldCrc(crc, bytes, folded);
        bytes += folded;
        count -= folded;
    }
#endif
    for (; count >= 8; bytes += 8, count -= 8) {
        // The register is mixed into the first four bytes, put together byte by byte so that
        // neither alignment nor the processor's byte order matters. Byte 0 has seven bytes after
        // it and so uses table 7; byte 7 uses table 0.
        uint32_t low = crc ^ (static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
        crc = Crc[7][low & 0xFF] ^ Crc[6][(low >> 8) & 0xFF] ^ Crc[5][(low >> 16) & 0xFF] ^
              Crc[4][low >> 24] ^ Crc[3][bytes[4]] ^ Crc[2][bytes[5]] ^ Crc[1][bytes[6]] ^ Crc[0][bytes[7]];
    }
    for (; count > 0; ++bytes, --count)
        crc = Crc[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Covers the bytes before the checksum field and the whole data part, but not the field itself. It
// must therefore be computed after the segment, the block number or path length, and the data are
// in place.
uint32_t RecordChecksum(const uint8_t* record) {
    uint32_t crc = Crc32(0, record, JournalRecordChecksum);
    return Crc32(crc, record + JournalRecordData, BlockSize);
}

// High word first, so all eight bytes stand in big-endian order; Get64 reads them back the same
// way.
void Put64(uint64_t value, uint8_t* out) {
    WriteBigEndian32(static_cast<uint32_t>(value >> 32), out);
    WriteBigEndian32(static_cast<uint32_t>(value), out + 4);
}

uint64_t Get64(const uint8_t* in) {
    return (static_cast<uint64_t>(ReadBigEndian32(in)) << 32) | ReadBigEndian32(in + 4);
}

// Takes the length from the counted string and does not look for a terminating zero.
std::string PathOf(const DiskFile& file) {
    const CountedString& full = file.FullPath();
    return std::string(reinterpret_cast<const char*>(full.Text()), full.Length());
}

// The data file's identity: segment 1's device and file number and the hash
// of its name.
struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t nameHash = 0;
};

// The open handle when there is one, else the path. Only the file number is
// asked for (the device comes with any query): a query of the change times
// would make the kernel give the data file's next write a time of its own,
// and the commit's sync would then write its inode as well.
bool IdentityOf(const std::string& path, int handle, Identity& identity) {
    struct statx status {};
    // With an empty path and AT_EMPTY_PATH the query is about the handle itself. The mask is
    // checked too, because a file system may leave the file number unfilled.
    if ((handle >= 0 ? ::statx(handle, "", AT_EMPTY_PATH, STATX_INO, &status)
                     : ::statx(AT_FDCWD, path.c_str(), 0, STATX_INO, &status)) != 0 ||
        (status.stx_mask & STATX_INO) == 0)
        return false;
    identity.device = static_cast<uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = static_cast<uint64_t>(status.stx_ino);
    uint32_t hash = 2166136261u;
    // Hashes only the name after the last slash, in upper case: "/a/Data.x" and "/b/DATA.X" give
    // the same hash. Without a slash, npos + 1 wraps to 0 and the whole path is the name. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    for (size_t i = path.find_last_of('/') + 1; i < path.size(); ++i) {
        hash ^= static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(path[i])));
        hash *= 16777619u;
    }
    identity.nameHash = hash;
    return true;
}

bool WriteAll(int handle, const uint8_t* bytes, size_t count, off_t position) {
    CrashAtNamedWrite();
    // pwrite may take fewer bytes than asked for, so the rest is written from where it stopped. A
    // count of zero succeeds without a write.
    while (count > 0) {
        ssize_t written = ::pwrite(handle, bytes, count, position);
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        position += written;
    }
    return true;
}

void SyncFolder(const std::string& path) {
    // A new or removed directory entry lasts only once its folder is synced. A path without a
    // slash gives an empty folder, for which the current one is opened.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

// Blocks read at most in one transfer while the journal is saved.
constexpr size_t JournalReadRun = 64;
// Records written at most in one transfer while the journal is saved.
constexpr size_t JournalWriteRun = 128;

// The records of count neighbouring blocks of one segment from the block
// first on, from the blocks' present bytes; a block the segment holds only
// in part keeps zeros after what it has.
int16_t ReadRecords(DiskFile& file, int segment, int32_t first, size_t count, uint8_t* records,
                    std::vector<uint8_t>& run) {
    run.resize(count * BlockSize);
    int16_t code = file.ReadAt(run.data(), first * BlockSize, static_cast<int32_t>(run.size()));
    if (code == FileShortRead) {
        // The buffer is reused between runs, so it is cleared before each block is read again by
        // itself; older bytes could otherwise follow the end of a partly held block.
        std::fill(run.begin(), run.end(), 0);
        for (size_t i = 0; i < count; ++i) {
            int32_t read = 0;
            code = file.ReadAvailable(run.data() + i * BlockSize,
                                      (first + static_cast<int32_t>(i)) * BlockSize, BlockSize, read);
            if (code != 0)
                return code;
        }
    }
    if (code != 0)
        return code;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = records + i * JournalRecordSize;
        std::memcpy(record + JournalRecordData, run.data() + i * BlockSize, BlockSize);
        // The segment takes two bytes, high byte first. Load refuses a record whose first byte is
        // not 0.
        record[JournalRecordSegment] = 0;
        record[JournalRecordSegment + 1] = static_cast<uint8_t>(segment);
        WriteBigEndian32(static_cast<uint32_t>(first + static_cast<int32_t>(i)), record + JournalRecordBlock);
        // Comes last because the checksum covers everything set above.
        WriteBigEndian32(RecordChecksum(record), record + JournalRecordChecksum);
    }
    return 0;
}

} // namespace

void JournalBlockList::Add(const JournalBlock& block) {
    // A block that cannot be listed is remembered as a flag, not just dropped: Store then refuses
    // the whole save, since that block could not be restored.
    if (block.segment < 1 || block.segment > MaxSegments || block.block < 0 ||
        block.block >= MaxSegmentBlocks) {
        m_outside = true;
        return;
    }
    std::vector<std::unique_ptr<Page>>& pages = m_pages[block.segment];
    const size_t page = static_cast<size_t>(block.block / PageBlocks);
    const int32_t within = block.block % PageBlocks;
    // Pages are made on demand, and the entries of skipped ones stay null, which CountBelow passes
    // over.
    if (page >= pages.size())
        pages.resize(page + 1);
    if (!pages[page])
        pages[page] = std::make_unique<Page>();
    // Within a page, block 130 is bit 2 of word 2 (130 / 64 = 2, remainder 2).
    uint64_t& word = pages[page]->words[within / 64];
    const uint64_t bit = uint64_t{1} << (within % 64);
    // Adding a block twice leaves the count alone, so m_count is the number of different blocks.
    if ((word & bit) == 0) {
        word |= bit;
        ++m_count;
    }
}

size_t JournalBlockList::CountBelow(int segment, int64_t end) const {
    const std::vector<std::unique_ptr<Page>>& pages = m_pages[segment];
    size_t count = 0;
    for (size_t page = 0; page < pages.size(); ++page) {
        const int64_t first = static_cast<int64_t>(page) * PageBlocks;
        if (first >= end)
            break;
        if (!pages[page])
            continue;
        // Most words of a page are zero, and a word's count is a call where
        // the processor has no instruction for it.
        for (size_t word = 0; word < PageWords; ++word) {
            // The number of blocks before end, counted from this word's first. With end 70, word 0
            // of page 0 has 70 and counts in full; word 1 has 6, and the mask 63 keeps blocks 64
            // to 69. The mask is made only below 64, as a shift by 64 is undefined.
            const int64_t below = end - (first + static_cast<int64_t>(word) * 64);
            if (below <= 0)
                break;
            uint64_t bits = pages[page]->words[word];
            if (bits != 0 && below < 64)
                bits &= (uint64_t{1} << below) - 1;
            if (bits != 0)
                count += static_cast<size_t>(std::popcount(bits));
        }
    }
    return count;
}

// Gives callers elsewhere the file-local CRC, with the same chaining from 0 or from an earlier
// result.
uint32_t RollbackJournal::Checksum(uint32_t crc, const uint8_t* bytes, size_t count) {
    return Crc32(crc, bytes, count);
}

void RollbackJournal::NoteLengths(DiskFile* segments) {
    // Only the first call counts until Clear resets the flag. Segments that grow afterwards are
    // thus still journaled with the length they had before, which is the one to go back to.
    if (m_lengthsNoted)
        return;
    m_lengthsNoted = true;
    for (int segment = 1; segment <= MaxSegments; ++segment)
        m_lengths[segment] = segments[segment].IsOpen() ? segments[segment].Size() : -1;
}

bool RollbackJournal::IsMade(int segment) const {
    return std::any_of(m_made.begin(), m_made.end(),
                       [&](const MadeSegment& made) { return made.segment == segment; });
}

int16_t RollbackJournal::Save(DiskFile* segments, const JournalBlockList& blocks) {
    int16_t code = Store(segments, blocks);
    // Set only once the journal is stored. While it is set, NoteMade just extends the list, and
    // Abandon has something to take back.
    if (code == 0)
        m_active = true;
    return code;
}

int16_t RollbackJournal::NoteMade(DiskFile* segments, int segment, const std::string& path) {
    // Segment 1 cannot be a made segment, because the journal is found and identified through it.
    // The path has to fit into the data part of one record.
    if (segment < 2 || segment > MaxSegments || path.empty() || path.size() > static_cast<size_t>(BlockSize))
        return FileWriteFailed;
    // A segment noted again replaces its earlier entry, so each segment has one record at most.
    std::erase_if(m_made, [&](const MadeSegment& made) { return made.segment == segment; });
    m_made.push_back(MadeSegment{segment, path});
    // Inside a write-back the next journal saved names it.
    if (m_active)
        return 0;
    // Outside a write-back a journal without block records is stored at once, so that a crash from
    // here on leaves the new file named. m_pending makes Clear zero it later.
    int16_t code = Store(segments, {});
    if (code == 0)
        m_pending = true;
    return code;
}

int16_t RollbackJournal::Store(DiskFile* segments, const JournalBlockList& blocks) {
    std::string path = PathOf(segments[1]);
    Identity identity;
    if (!IdentityOf(path, segments[1].Handle(), identity))
        return FileWriteFailed;

    const size_t made = m_made.size();
    uint8_t header[JournalHeaderSize] = {};
    std::memcpy(header + JournalMagicOffset, JournalMagic, JournalMagicSize);
    Put64(identity.device, header + JournalDeviceOffset);
    Put64(identity.inode, header + JournalInodeOffset);
    WriteBigEndian32(identity.nameHash, header + JournalNameHashOffset);
    std::fill(std::begin(m_touched), std::end(m_touched), false);
    int64_t lengths[MaxSegments + 1];
    for (int segment = 1; segment <= MaxSegments; ++segment)
        lengths[segment] = -1;
    // A made segment's file goes as a whole: no length, no records.
    for (const MadeSegment& made : m_made)
        m_touched[made.segment] = segments[made.segment].IsOpen();
    if (blocks.HasOutside())
        return FileWriteFailed;
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        if (!blocks.Lists(segment))
            continue;
        if (!segments[segment].IsOpen())
            return FileWriteFailed;
        // An open made segment is already marked, so its length stays -1: it gets no block records
        // and is written as untouched in the header.
        if (!m_touched[segment]) {
            m_touched[segment] = true;
            // The noted length wins over the present size, because the segment may have grown
            // since it was noted.
            int64_t noted = m_lengthsNoted ? m_lengths[segment] : -1;
            lengths[segment] = noted >= 0 ? noted : segments[segment].Size();
        }
    }
    // The blocks that have a record, in segment and block order: those
    // before the length (a block past it needs no record: the length
    // restores it).
    int64_t ends[MaxSegments + 1] = {};
    size_t count = 0;
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        // Rounds up: a length of two and a half blocks gives 3, so the partly filled last block
        // has a record too.
        ends[segment] = lengths[segment] >= 0 ? (lengths[segment] + BlockSize - 1) / BlockSize : 0;
        count += blocks.CountBelow(segment, ends[segment]);
    }
    WriteBigEndian32(static_cast<uint32_t>(count), header + JournalBlockCountOffset);
    for (int segment = 1; segment <= MaxSegments; ++segment)
        WriteBigEndian32(lengths[segment] >= 0 ? static_cast<uint32_t>(lengths[segment])
                                               : JournalUntouchedSegment,
                         header + JournalLengthsOffset + 4 * (segment - 1));
    WriteBigEndian32(static_cast<uint32_t>(made), header + JournalMadeCountOffset);
    // Covers all header fields before it, so it must be written after the last of them.
    WriteBigEndian32(Crc32(0, header, JournalHeaderChecksumOffset), header + JournalHeaderChecksumOffset);

    std::string journal = PathFor(path);
    bool existed = true;
    int handle = m_handle;
    // Opening first without O_CREAT tells whether the journal was there already; only a new one
    // needs its folder synced at the end. A handle kept from an earlier save implies that it
    // exists.
    if (handle < 0)
        handle = ::open(journal.c_str(), O_WRONLY | O_CLOEXEC);
    if (handle < 0) {
        existed = false;
        handle = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    }
    if (handle < 0)
        return FileWriteFailed;
    // Records come first and the header last, so that a header a crash let
    // through names only records that were there (a header still there from
    // before names made-segment records only, which come first). The
    // records go out a batch at a time; each run of neighbouring blocks is
    // read in one transfer.
    // The batch and the run read are kept from one save to the next. A
    // block's record writes all of its bytes but the padding, which is
    // zeros from the start and stays so; a made segment's record is
    // cleared whole first.
    std::vector<uint8_t>& batch = m_batch;
    // Room for 128 records, or fewer when there are fewer, but for all made records in any case: 2
    // made and 500 blocks give 128, 0 made and 10 blocks give 10. A run of at most 64 blocks
    // therefore fits into an emptied batch.
    const size_t batchRecords = std::max(made, std::min(JournalWriteRun, made + count));
    if (batch.size() < batchRecords * JournalRecordSize)
        batch.resize(batchRecords * JournalRecordSize, 0);
    size_t batchFirst = 0; // the record the batch starts with
    size_t batchCount = 0;
    auto writeBatch = [&] {
        bool written = WriteAll(handle, batch.data(), batchCount * JournalRecordSize,
                                JournalHeaderSize + static_cast<off_t>(batchFirst) * JournalRecordSize);
        // Moves the file position on: after a first batch of 128 records the next one starts at
        // record 128.
        batchFirst += batchCount;
        batchCount = 0;
        return written;
    };
    int16_t code = 0;
    bool ok = true;
    for (size_t j = 0; j < made; ++j) {
        uint8_t* record = batch.data() + j * JournalRecordSize;
        // The reused batch may hold an old block's bytes here, and the checksum covers the whole
        // data part, including what follows the path.
        std::memset(record, 0, JournalRecordSize);
        record[JournalRecordSegment + 1] = static_cast<uint8_t>(m_made[j].segment);
        WriteBigEndian32(static_cast<uint32_t>(m_made[j].path.size()), record + JournalRecordPathLength);
        std::memcpy(record + JournalRecordData, m_made[j].path.data(), m_made[j].path.size());
        WriteBigEndian32(RecordChecksum(record), record + JournalRecordChecksum);
    }
    batchCount = made;
    std::vector<uint8_t>& run = m_run;
    // The run of neighbouring blocks gathered: its segment, first block and
    // length.
    int runSegment = 0;
    int32_t runFirst = 0;
    size_t runCount = 0;
    auto readRun = [&] {
        // A run that does not fit sends the batch out first: with 100 of 128 records filled and a
        // run of 40, the 100 are written and the run starts at the front.
        if (batchCount + runCount > batchRecords)
            ok = writeBatch();
        if (ok)
            code = ReadRecords(segments[runSegment], runSegment, runFirst, runCount,
                               batch.data() + batchCount * JournalRecordSize, run);
        batchCount += runCount;
        runCount = 0;
        return ok && code == 0;
    };
    for (int segment = 1; ok && code == 0 && segment <= MaxSegments; ++segment)
        blocks.ForEachBelow(segment, ends[segment], [&](int32_t block) {
            // A run ends at a new segment, at a gap or at 64 blocks. For blocks 5, 6, 7 and 9, the
            // 9 differs from 5 + 3, so 5 to 7 are read and 9 starts a new run.
            if (runCount > 0 &&
                (runSegment != segment || block != runFirst + static_cast<int32_t>(runCount) ||
                 runCount == JournalReadRun) &&
                !readRun())
                return false;
            if (runCount == 0) {
                runSegment = segment;
                runFirst = block;
            }
            ++runCount;
            return true;
        });
    // The loop reads a run only when the next block breaks it, so the last one is still waiting
    // here.
    if (ok && code == 0 && runCount > 0)
        readRun();
    if (ok && code == 0 && batchCount > 0)
        ok = writeBatch();
    // The data sync takes the length along.
    ok = ok && code == 0 && WriteAll(handle, header, JournalHeaderSize, 0) && ::fdatasync(handle) == 0;
    // The handle is kept only after a complete save; after a failure it is closed and the next
    // save opens the journal anew.
    m_handle = ok && m_keepOpen ? handle : -1;
    if (m_handle < 0)
        ::close(handle);
    // A read error is reported by its own code, ahead of the general write failure.
    if (code != 0)
        return code;
    if (!ok)
        return FileWriteFailed;
    if (!existed)
        SyncFolder(journal);
    return 0;
}

int16_t RollbackJournal::Clear(const std::string& segment1Path) {
    // Without a stored journal there is nothing to end, and the disk is not touched.
    if (!m_active && !m_pending)
        return 0;
    m_active = m_pending = false;
    std::fill(std::begin(m_touched), std::end(m_touched), false);
    // A made file's entry (or its removal) lasts before the journal that
    // names it goes.
    for (const MadeSegment& made : m_made)
        SyncFolder(made.path);
    m_made.clear();
    // Lets the next NoteLengths measure the segments afresh.
    m_lengthsNoted = false;
    return ZeroHeader(segment1Path);
}

int16_t RollbackJournal::ZeroHeader(const std::string& segment1Path) {
    int handle = m_handle >= 0 ? m_handle : ::open(PathFor(segment1Path).c_str(), O_WRONLY | O_CLOEXEC);
    if (handle < 0)
        return FileWriteFailed;
    // Load takes an all-zero header for no journal, so overwriting the header alone is enough; the
    // records stay where they are and the next save writes over them.
    uint8_t zeros[JournalHeaderSize] = {};
    bool ok = WriteAll(handle, zeros, sizeof zeros, 0) && ::fdatasync(handle) == 0;
    // Closes only a handle opened here; the kept one stays with the journal.
    if (handle != m_handle)
        ::close(handle);
    return ok ? 0 : FileWriteFailed;
}

void RollbackJournal::CloseHandle() {
    // May be called repeatedly: -1 marks that no handle is held.
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

int16_t RollbackJournal::Abandon(DiskFile* segments) {
    if (!m_active)
        return 0;
    m_active = false;
    std::fill(std::begin(m_touched), std::end(m_touched), false);
    // Made segments outlive the abandoned write-back, so their journal is written again without
    // blocks and stays pending until Clear. With none, the header is simply zeroed.
    if (m_made.empty())
        return ZeroHeader(PathOf(segments[1]));
    int16_t code = Store(segments, {});
    m_pending = code == 0;
    return code;
}

RollbackJournal::Outcome RollbackJournal::Load(const std::string& segment1Path, std::vector<uint8_t>& bytes,
                                               int& needed) {
    // Only reads, and changes no file: PlayedBack here means that the bytes passed every check and
    // can be played back. needed is only ever raised, to the highest segment with a block record
    // or a length, so the caller sets its starting value.
    int handle = ::open(PathFor(segment1Path).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return Outcome::Clear;
    struct stat status {};
    bool ok = ::fstat(handle, &status) == 0;
    bytes.assign(ok ? static_cast<size_t>(status.st_size) : 0, 0);
    size_t have = 0;
    while (ok && have < bytes.size()) {
        ssize_t got = ::pread(handle, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (got <= 0)
            break;
        have += static_cast<size_t>(got);
    }
    ::close(handle);
    // Keeps just what was really read, so the checks below measure against bytes that exist.
    bytes.resize(have);
    // An empty or all-zero stub counts as no journal, as when a crash came right after the file
    // was created; other short contents are torn.
    if (bytes.size() < JournalHeaderSize)
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }) ? Outcome::Clear
                                                                                         : Outcome::Torn;
    const uint8_t* header = bytes.data();
    if (std::all_of(header, header + JournalHeaderSize, [](uint8_t b) { return b == 0; }))
        return Outcome::Clear;
    if (std::memcmp(header + JournalMagicOffset, JournalMagic, JournalMagicSize) != 0 ||
        ReadBigEndian32(header + JournalHeaderChecksumOffset) !=
            Crc32(0, header, JournalHeaderChecksumOffset))
        return Outcome::Torn;
    Identity identity;
    // Asked by path, with no handle. A journal copied along with its data file is foreign, for
    // instance, since the copy has a file number of its own.
    if (!IdentityOf(segment1Path, -1, identity) || Get64(header + JournalDeviceOffset) != identity.device ||
        Get64(header + JournalInodeOffset) != identity.inode ||
        ReadBigEndian32(header + JournalNameHashOffset) != identity.nameHash)
        return Outcome::Foreign;
    uint64_t count = ReadBigEndian32(header + JournalBlockCountOffset);
    uint64_t made = ReadBigEndian32(header + JournalMadeCountOffset);
    // The sum is taken in 64 bits, so two large 32-bit counts cannot wrap. More records than
    // counted are allowed, because an earlier, longer journal may have left its tail.
    if (count + made > (bytes.size() - JournalHeaderSize) / JournalRecordSize)
        return Outcome::Torn;
    for (uint64_t i = 0; i < count + made; ++i) {
        const uint8_t* record = header + JournalHeaderSize + static_cast<size_t>(i) * JournalRecordSize;
        int segment = record[JournalRecordSegment + 1];
        if (record[JournalRecordSegment] != 0 || segment < 1 || segment > MaxSegments ||
            ReadBigEndian32(record + JournalRecordChecksum) != RecordChecksum(record))
            return Outcome::Torn;
        if (i >= made) {
            // The unsigned comparison also refuses numbers that would turn negative in PlayBack's
            // int32_t.
            if (ReadBigEndian32(record + JournalRecordBlock) >= static_cast<uint32_t>(MaxSegmentBlocks))
                return Outcome::Torn;
            needed = std::max(needed, segment);
            continue;
        }
        uint32_t length = ReadBigEndian32(record + JournalRecordPathLength);
        // Holds a path to the limits NoteMade sets. Made segments do not raise needed, since no
        // block is written back into them.
        if (segment < 2 || length == 0 || length > static_cast<uint32_t>(BlockSize) ||
            std::memchr(record + JournalRecordData, 0, length) != nullptr)
            return Outcome::Torn;
    }
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        uint32_t length = ReadBigEndian32(header + JournalLengthsOffset + 4 * (segment - 1));
        if (length == JournalUntouchedSegment)
            continue;
        if (length > static_cast<uint32_t>(MaxSegmentBlocks) * BlockSize)
            return Outcome::Torn;
        needed = std::max(needed, segment);
    }
    return Outcome::PlayedBack;
}

RollbackJournal::Outcome RollbackJournal::PlayBack(DiskFile* segments, const std::vector<uint8_t>& bytes,
                                                   int& blocks) {
    const uint8_t* header = bytes.data();
    size_t count = ReadBigEndian32(header + JournalBlockCountOffset);
    size_t made = ReadBigEndian32(header + JournalMadeCountOffset);
    for (size_t i = 0; i < count; ++i) {
        // Made-segment records come first, so block record i is record made + i.
        const uint8_t* record = header + JournalHeaderSize + (made + i) * JournalRecordSize;
        int segment = record[JournalRecordSegment + 1];
        int32_t block = static_cast<int32_t>(ReadBigEndian32(record + JournalRecordBlock));
        // Writes whole blocks of old bytes and leaves the journal alone, so a playback that
        // stopped halfway can be run again with the same result.
        if (segments[segment].Write(record + JournalRecordData, block * BlockSize, BlockSize) != 0)
            return Outcome::Failed;
        ++blocks;
    }
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        uint32_t length = ReadBigEndian32(header + JournalLengthsOffset + 4 * (segment - 1));
        if (length == JournalUntouchedSegment)
            continue;
        DiskFile& file = segments[segment];
        // Must follow the block writes: with a length of two and a half blocks, writing block 2
        // back whole makes the segment three blocks long, and this cuts it to size again. A
        // shorter segment is not extended here.
        if (file.Size() > static_cast<int32_t>(length) && file.Truncate(static_cast<int32_t>(length)) != 0)
            return Outcome::Failed;
        // Store gives a length to each segment it writes block records for, so the flush reaches
        // those segments as well.
        file.Flush();
    }
    return Outcome::PlayedBack;
}

std::vector<RollbackJournal::MadeSegment> RollbackJournal::MadeSegments(const std::vector<uint8_t>& bytes) {
    const uint8_t* header = bytes.data();
    // Count and path lengths are used as they stand, so the bytes must have passed Load.
    size_t made = ReadBigEndian32(header + JournalMadeCountOffset);
    std::vector<MadeSegment> out;
    for (size_t j = 0; j < made; ++j) {
        const uint8_t* record = header + JournalHeaderSize + j * JournalRecordSize;
        const char* path = reinterpret_cast<const char*>(record + JournalRecordData);
        out.push_back(MadeSegment{record[JournalRecordSegment + 1],
                                  std::string(path, ReadBigEndian32(record + JournalRecordPathLength))});
    }
    return out;
}

void RollbackJournal::RemoveIfClear(const std::string& segment1Path) {
    std::string journal = PathFor(segment1Path);
    int handle = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return;
    uint8_t header[JournalHeaderSize] = {};
    ssize_t got = ::pread(handle, header, sizeof header, 0);
    ::close(handle);
    // An empty journal also goes, as all_of holds for no bytes. A failed read or any nonzero
    // header byte keeps the file, because it may still be needed for playback.
    if (got >= 0 && std::all_of(header, header + got, [](uint8_t b) { return b == 0; }))
        ::unlink(journal.c_str());
}
