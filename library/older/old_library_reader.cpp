/*
 * Opens an older library, gathers its records from their block chains and answers lookups by name,
 * type and item number. Opening checks block 0, converts version 3 when the caller allows it, and
 * then loads the library header and the directory, which the lookups search in memory. Records
 * read through the cache stay there under use counts and attached objects, while WriteRecord puts
 * a record back into the blocks its chain already has. Writes run between BeginWrite and EndWrite,
 * which nest and, for a shared library, hold a lock on one byte of the file.
 */
#include "library/older/old_library_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/text/character_table.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "library/content/old_record_kinds.h"
#include "library/content/old_search_record.h"
#include "library/content/sectioned_record.h"
#include "library/library_errors.h"
#include "library/older/old_library_conversion.h"

namespace {

// The byte that writers lock around a write of a shared library.
constexpr uint32_t OldWriteLockByte = 511;
// Room a read record's block keeps beyond its size, and its least capacity.
constexpr int32_t RecordRoom = 100;
constexpr int32_t RecordLeastCapacity = 200;

// Brings the header words of a record copy stored in the other order to
// this machine's order.
void SwapCommonHeader(uint8_t* bytes) {
    // The words at 2, 4 and 6 and the four sizes at 8, 12, 16 and 20 are turned; bytes 0 and 1
    // stand alone and have no order.
    SwapOld16(bytes + 2);
    SwapOld16(bytes + 4);
    SwapOld16(bytes + 6);
    for (int32_t at = 8; at < 24; at += 4)
        SwapOld32(bytes + at);
}

// The kind-14 and kind-15 records are brought to this machine's order here;
// their numbers are the ones the reader itself uses.
void SwapHeaderRecord(uint8_t* bytes, int32_t length) {
    if (length < OldHeaderLength)
        return;
    SwapOld32(bytes + OldHeaderNumberOffset);
    for (int32_t n = 1; n <= OldHeaderWordCount; ++n)
        SwapOld16(bytes + OldHeaderWordsOffset + 2 * n);
}

// Must run while the common header is still in this machine's order, because the header length and
// the array size are read from it to find the entries. WriteRecord therefore calls
// SwapCommonHeader only afterwards.
void SwapDirectoryRecord(uint8_t* bytes, int32_t length) {
    if (length < OldDirectoryHeaderLength)
        return;
    // Six words, from 24 to 34, with the entry count at 32 among them; the flag bytes from 36 on
    // need no turning.
    for (int32_t at = 24; at < 36; at += 2)
        SwapOld16(bytes + at);
    int32_t header = ReadOld16(bytes + 6, false);
    int32_t arraySize = static_cast<int32_t>(ReadOld32(bytes + 8, false));
    int32_t count = arraySize / OldDirectoryEntrySize;
    for (int32_t i = 0; i < count; ++i) {
        int64_t at = header + static_cast<int64_t>(i) * OldDirectoryEntrySize;
        // An array size that promises more entries than the record holds ends the loop before an
        // entry that would reach past the end.
        if (at + OldDirectoryEntrySize > length)
            break;
        SwapOld16(bytes + at + OldEntryItemOffset);
        SwapOld16(bytes + at + OldEntryCheckOffset);
        SwapOld32(bytes + at + OldEntryDataOffset);
    }
}

} // namespace

OldLibraryReader::OldLibraryReader() = default;

OldLibraryReader::~OldLibraryReader() {
    if (m_file.IsOpen())
        Close();
    // Temporary items can be cached without an open file, so the cache is emptied here even when
    // there was nothing to close.
    DropCachedItems();
}

// Closes the file and the base part in either case; bit 0 of the flags also frees the object,
// which must not be touched after that.
void OldLibraryReader::Destroy(uint32_t flags) {
    if (m_file.IsOpen())
        Close();
    Library::Close();
    if (flags & 1)
        delete this;
}

void OldLibraryReader::Close() {
    if (!m_file.IsOpen())
        return;
    // Saving comes first, as it needs the open file and the cached records; the records can be
    // dropped only once they are written.
    SaveChangedItems();
    DropCachedItems();
    // A nesting count left above zero means the lock byte is still held, so it is given back
    // before the file is closed.
    if (m_writeNesting > 0 && m_multiUser)
        UnlockByte(m_file, OldWriteLockByte);
    m_writeNesting = 0;
    m_file.Close();
    m_directory = MemoryBlock();
    m_directoryLoaded = false;
}

// Byte 0 of block 1 is never scrambled, so it can be tested before the rest is readable. For a
// 16-bit block number the file position stays within 32 bits: 65535 * 512 is 33553920.
int16_t OldLibraryReader::ReadBlock(uint8_t* buffer, int32_t block) {
    int16_t code = m_file.ReadAt(buffer, block * OldBlockSize, OldBlockSize);
    if (code == 0 && block == 1 && (buffer[0] & 0x7F) > 2)
        UnscrambleHeaderBlock(buffer);
    return code;
}

int16_t OldLibraryReader::WriteBlock(const uint8_t* buffer, int32_t block) {
    if (block == 1 && (buffer[0] & 0x7F) > 2) {
        // The scrambling is done in a copy, so the caller's buffer stays plain and can be used
        // again.
        uint8_t copy[OldBlockSize];
        std::memcpy(copy, buffer, OldBlockSize);
        ScrambleHeaderBlock(copy);
        return m_file.WriteAt(copy, block * OldBlockSize, OldBlockSize);
    }
    return m_file.WriteAt(buffer, block * OldBlockSize, OldBlockSize);
}

// Does nothing while the loaded copy is valid. The texts are kept in the characters of the file,
// as no character conversion is asked for, so names compared with them must be in those characters
// too.
int16_t OldLibraryReader::LoadDirectory() {
    if (m_directoryLoaded)
        return 0;
    int16_t code = ReadRecord(OldDirectoryRecord, m_directory, false, true);
    if (code != 0)
        return code;
    // A header of at least 128 bytes lets DirectoryCount read the word at 32 and DirectoryHeader
    // copy 128 bytes without checks of their own.
    if (!CheckSectionedHeader(m_directory.Data(), m_directory.Length()) ||
        ReadOld16(m_directory.Data() + 6, false) < OldDirectoryHeaderLength)
        return LibraryNotALibrary;
    m_directoryLoaded = true;
    return 0;
}

// A directory that cannot be loaded counts as empty. With a stored count of 9 but only 50 bytes of
// entries the result is 50 / 10 = 5, so positions up to the count always lie inside the record.
int32_t OldLibraryReader::DirectoryCount() {
    if (LoadDirectory() != 0)
        return 0;
    const uint8_t* bytes = m_directory.Data();
    // The stored count, bounded by the entries the element array holds.
    int32_t stored = ReadOld16(bytes + OldDirectoryCountOffset, false);
    int32_t header = ReadOld16(bytes + 6, false);
    int64_t arraySize = ReadOld32(bytes + 8, false);
    int64_t room = std::min<int64_t>(arraySize, m_directory.Length() - header) / OldDirectoryEntrySize;
    return static_cast<int32_t>(std::min<int64_t>(stored, std::max<int64_t>(room, 0)));
}

// Positions count from 1. Position 0, which PositionOfItem gives for an unlisted item, yields
// null, and callers rely on that. The pointer leads into m_directory and must not be kept across a
// call that may load the directory again, such as a write to a shared library.
const uint8_t* OldLibraryReader::DirectoryEntry(int32_t position) {
    if (position < 1 || position > DirectoryCount())
        return nullptr;
    return m_directory.Data() + ReadOld16(m_directory.Data() + 6, false) +
           (position - 1) * OldDirectoryEntrySize;
}

// A plain search from the front, so of two entries with the same item number the first is found.
// The range test keeps out temporary items and the two bookkeeping records, which have no
// directory entry.
int32_t OldLibraryReader::PositionOfItem(int32_t item) {
    if (item <= 0 || item >= OldItemLimit)
        return 0;
    int32_t count = DirectoryCount();
    for (int32_t i = 1; i <= count; ++i)
        if (ReadOld16(DirectoryEntry(i) + OldEntryItemOffset, false) == item)
            return i;
    return 0;
}

// Text 0 (the name) or 1 (the description) of an entry; a text that runs
// past the element data reads as empty.
void OldLibraryReader::EntryText(int32_t position, int which, CountedString& out) {
    out.SetLength(0);
    const uint8_t* entry = DirectoryEntry(position);
    if (entry == nullptr)
        return;
    // Offset 0 means that the entry has no texts; other offsets count from the start of the
    // element data.
    uint32_t offset = ReadOld32(entry + OldEntryDataOffset, false);
    if (offset == 0)
        return;
    const uint8_t* bytes = m_directory.Data();
    // The element data comes after the header, the entries (size at 8) and the two parts whose
    // sizes stand at 16 and 20; its own size is at 12. A header of 128, 50 bytes of entries and no
    // other parts put the start at 178.
    int64_t start = static_cast<int64_t>(ReadOld16(bytes + 6, false)) + ReadOld32(bytes + 8, false) +
                    ReadOld32(bytes + 16, false) + ReadOld32(bytes + 20, false);
    int64_t end = std::min<int64_t>(start + ReadOld32(bytes + 12, false), m_directory.Length());
    int64_t at = start + offset;
    // The texts lie one after the other, each behind its length byte. For the description the name
    // is stepped over first: a name of 3 characters moves on by 4 bytes. The length byte itself is
    // read only when it lies before the end.
    for (int i = 0; i <= which; ++i) {
        if (at >= end || at + 1 + bytes[at] > end)
            return;
        if (i == which)
            out.SetBytes(bytes + at + 1, bytes[at]);
        at += 1 + bytes[at];
    }
}

int16_t OldLibraryReader::FirstBlockOf(int32_t record, int32_t& block) {
    // The two bookkeeping records are answered without the directory. LoadDirectory itself reads
    // the directory through ReadRecord and this method, so looking it up here would never end.
    if (record == OldDirectoryRecord) {
        block = 0;
        return 0;
    }
    if (record == OldHeaderRecord) {
        block = 1;
        return 0;
    }
    int16_t code = LoadDirectory();
    if (code != 0)
        return code;
    int32_t position = PositionOfItem(record);
    if (position == 0)
        return LibraryUnknownItem;
    // An entry's item number is also its first block, so the search above mainly proves that the
    // item is listed. Blocks 0 and 1 belong to the directory and the header, which makes item 1
    // invalid.
    block = ReadOld16(DirectoryEntry(position) + OldEntryItemOffset, false);
    return block < OldFirstClassBlock ? LibraryNotALibrary : 0;
}

// Reads the first block, works out the record's length from the header in it, gathers the chain
// into one piece and then converts the result by its kind. The cache is not involved: each call
// reads the file anew and fills the caller's own block.
int16_t OldLibraryReader::ReadRecord(int32_t record, MemoryBlock& out, bool otherOrder,
                                     bool noCharacterConversion) {
    out.SetLength(0);
    if (!m_file.IsOpen())
        return FileNotOpen;
    int32_t block = 0;
    int16_t code = FirstBlockOf(record, block);
    if (code != 0)
        return code;
    uint8_t buffer[OldBlockSize];
    code = ReadBlock(buffer, block);
    if (code != 0)
        return code;
    // Block 0 is also the file header and carries no start bit.
    if (record != OldDirectoryRecord && (buffer[OldBlockStartOffset] & OldBlockStartBit) == 0)
        return OldRecordDamaged;
    // The header is corrected in a copy of its own, while the buffer keeps the stored bytes for
    // the gathering loop; the copy is laid over the result at the end.
    uint8_t header[24];
    std::memcpy(header, buffer, sizeof header);
    // A record whose own kind byte is 0 takes its kind from the end of its first block, since the
    // conversion below chooses by byte 1.
    if (header[1] == 0)
        header[1] = buffer[OldBlockKindOffset];
    bool stored = (header[0] & SectionedOtherOrder) != 0;
    if (stored) {
        // The mark is cleared because the header copy is now in this machine's order; the stored
        // variable remembers how the body came.
        header[0] &= static_cast<uint8_t>(~SectionedOtherOrder);
        SwapCommonHeader(header);
    }
    // The sizes are summed in 64 bits: a header below 24 bytes, a negative
    // size or a total beyond the file is a damaged record.
    int32_t headerLength = static_cast<int16_t>(ReadOld16(header + 6, false));
    int64_t total = headerLength;
    for (int32_t at = 8; at < 24; at += 4) {
        int32_t size = static_cast<int32_t>(ReadOld32(header + at, false));
        if (size < 0)
            return OldRecordDamaged;
        total += size;
    }
    int64_t fileSize = m_file.Size();
    if (headerLength < SectionedHeaderMinimum || total > fileSize)
        return OldRecordDamaged;
    int32_t length = static_cast<int32_t>(total);
    // A record of 60 bytes gets the least capacity of 200, one of 378 bytes gets 478. SetLength
    // then brings the length down to the record's own.
    if (!out.ResizeZeroed(std::max(length + RecordRoom, RecordLeastCapacity)))
        return ErrorOutOfMemory;
    out.SetLength(length);
    uint8_t* bytes = out.Data();
    int32_t copied = 0;
    // Each block of the file at most once: a chain that comes back to a
    // block of its own is damaged.
    std::vector<bool> visited(static_cast<size_t>(fileSize / OldBlockSize) + 1, false);
    visited[static_cast<size_t>(block)] = true;
    while (true) {
        // A record of 600 bytes takes 508 bytes from its first block and 92 from the second. The
        // link of the block that completes the record is not looked at, so further blocks of a
        // longer chain stay unread.
        int32_t piece = std::min(OldBlockPayload, length - copied);
        std::memcpy(bytes + copied, buffer, static_cast<size_t>(piece));
        copied += piece;
        if (copied >= length)
            break;
        // The link has to be taken before the next read, which fills the same buffer. Links are
        // big-endian whichever order the record has.
        int32_t next = ReadOld16(buffer + OldNextBlockOffset, true);
        // A chain shorter than the total, or one that loops, is damaged.
        if (next == 0 || static_cast<size_t>(next) >= visited.size() || visited[static_cast<size_t>(next)]) {
            out.SetLength(0);
            return OldRecordDamaged;
        }
        visited[static_cast<size_t>(next)] = true;
        code = ReadBlock(buffer, next);
        if (code != 0) {
            out = MemoryBlock();
            return code;
        }
    }
    // The first piece brought the stored header along; the corrected copy replaces it before
    // anything is converted.
    std::memcpy(bytes, header, sizeof header);
    if (bytes[0] == 0)
        return 0;
    // The record's kind brings it to this machine's order and characters;
    // the kinds that are not converted here keep their order mark.
    const CharacterTable* table = noCharacterConversion ? nullptr : &StoredToWindowsTable();
    // Attaches a record of the given type to the gathered bytes, with the kind and header length
    // they state, and converts it only when the attaching succeeded. An error from here reaches
    // the caller as a damaged record.
    auto convert = [&](SectionedRecord& record, int16_t elementSize) {
        int16_t error = 0;
        record.Attach(out, nullptr, elementSize, bytes[1], headerLength, &error);
        if (error == 0)
            record.Convert(table, stored, otherOrder);
        return error;
    };
    switch (bytes[1]) {
    case OldNamedEntryKind: {
        // This kind is attached by its constructor, which reports into code directly, so it does
        // not go through the helper above.
        NamedEntryRecord record(out, nullptr, &code);
        if (code == 0)
            record.Convert(table, stored, otherOrder);
        break;
    }
    case OldHeaderKind: {
        OldLibraryHeaderRecord record;
        code = convert(record, 2);
        break;
    }
    case OldDirectoryKind: {
        OldClassDirectory record;
        code = convert(record, OldDirectoryEntrySize);
        break;
    }
    case OldSearchKind:
        // The earlier form of a search record (a header of at most 26
        // bytes) belongs to the window objects' records and stays as read.
        if (headerLength > OldSearchEarlierHeaderLimit) {
            OldSearchRecord record;
            code = convert(record, OldSearchElementSize);
            break;
        }
        [[fallthrough]];
    default:
        // Only the common header of such a record has been turned. The mark goes back on to say
        // that the rest is still in the other order, and WriteRecord turns the header back when it
        // finds it.
        if (stored)
            bytes[0] |= SectionedOtherOrder;
        break;
    }
    if (code != 0)
        out.SetLength(0);
    return code == 0 ? 0 : OldRecordDamaged;
}

// Writes a record over the blocks of its present chain. The source is not altered, since the
// turning of the order, the chain words and the file fields are all applied to a copy.
int16_t OldLibraryReader::WriteRecord(int32_t record, const MemoryBlock& source) {
    if (!m_file.IsOpen())
        return FileNotOpen;
    if (source.Length() < SectionedHeaderMinimum)
        return OldRecordDamaged;
    std::vector<uint8_t> copy(source.Data(), source.Data() + source.Length());
    // The sizes must be added up before the header is turned, as they are read in this machine's
    // order here.
    int32_t length = SectionedTotalSize(copy.data());
    if (length < SectionedHeaderMinimum || length > static_cast<int32_t>(copy.size()))
        return OldRecordDamaged;
    // Back to the record's stored order: the reader's own two kinds were
    // turned whole, the others only in their common header.
    uint8_t kind = copy[1];
    // Three cases arise. An unmarked header or directory record of an other-order library is
    // turned whole and marked; a marked record has only its common header turned back; a record
    // without the mark otherwise goes out as it is.
    if (m_otherOrder && (kind == OldHeaderKind || kind == OldDirectoryKind) &&
        (copy[0] & SectionedOtherOrder) == 0) {
        if (kind == OldHeaderKind)
            SwapHeaderRecord(copy.data(), length);
        else
            SwapDirectoryRecord(copy.data(), length);
        copy[0] |= SectionedOtherOrder;
        SwapCommonHeader(copy.data());
    } else if ((copy[0] & SectionedOtherOrder) != 0)
        SwapCommonHeader(copy.data());
    bool otherOrder = (copy[0] & SectionedOtherOrder) != 0;
    if (!BeginWrite(true))
        return ErrorLocked;
    // From here on the lock is held, and the guard's destructor gives it back on every return,
    // early ones included.
    struct EndGuard {
        OldLibraryReader* reader;
        ~EndGuard() { reader->EndWrite(); }
    } guard{this};
    int32_t first = 0;
    int16_t code = FirstBlockOf(record, first);
    if (code != 0)
        return code;
    uint8_t buffer[OldBlockSize];
    code = ReadBlock(buffer, first);
    if (code != 0)
        return code;
    // Rounds up to whole blocks: 508 bytes need one block, 509 need two, and 1016 still fit in
    // two.
    int32_t needed = (length + OldBlockPayload - 1) / OldBlockPayload;
    if (needed < 1)
        needed = 1;
    // The chain is walked first: the record must fit the blocks it has, as
    // no block can be allocated in an older library.
    std::vector<int32_t> chain{first};
    // The walk stops as soon as enough blocks are known. A record that has become shorter
    // therefore ends its chain earlier, because the last block written below gets link 0.
    while (static_cast<int32_t>(chain.size()) < needed) {
        int32_t next = ReadOld16(buffer + OldNextBlockOffset, true);
        if (next == 0)
            return LibraryDataFileDamaged;
        if (std::find(chain.begin(), chain.end(), next) != chain.end())
            return OldRecordDamaged;
        chain.push_back(next);
        code = ReadBlock(buffer, next);
        if (code != 0)
            return code;
    }
    int32_t last = chain.back();
    // The copy is already in its stored order, so these two words must be written in that order
    // too, unlike the links, which are always big-endian.
    WriteOld16(copy.data() + OldChainCountOffset, static_cast<uint16_t>(needed), otherOrder);
    WriteOld16(copy.data() + OldChainLastOffset, static_cast<uint16_t>(last), otherOrder);
    // Bytes 24 to 31 of block 0 describe the file, not the directory, so they are taken from the
    // file as it now stands. They are copied as raw bytes, which is right only after the record
    // has been turned to its stored order.
    if (record == OldDirectoryRecord) {
        uint8_t block0[OldBlockSize];
        code = ReadBlock(block0, 0);
        if (code != 0)
            return code;
        if (length < OldFileFieldsOffset + OldFileFieldsSize)
            copy.resize(OldFileFieldsOffset + OldFileFieldsSize, 0);
        std::memcpy(copy.data() + OldFileFieldsOffset, block0 + OldFileFieldsOffset, OldFileFieldsSize);
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        uint8_t out[OldBlockSize] = {};
        int32_t from = static_cast<int32_t>(i) * OldBlockPayload;
        // A last piece shorter than 508 bytes leaves the rest of the payload at zero, since each
        // block is built in a cleared buffer.
        int32_t piece = std::min(OldBlockPayload, static_cast<int32_t>(copy.size()) - from);
        std::memcpy(out, copy.data() + from, static_cast<size_t>(std::max(piece, 0)));
        uint16_t next = i + 1 < chain.size() ? static_cast<uint16_t>(chain[i + 1]) : 0;
        WriteOld16(out + OldNextBlockOffset, next, true);
        out[OldBlockKindOffset] = kind;
        // Block 0 is the file header and is not marked as a record's start.
        out[OldBlockStartOffset] = i == 0 && chain[0] != 0 ? OldBlockStartBit : 0;
        code = WriteBlock(out, chain[i]);
        if (code != 0)
            return code;
    }
    if (!IsSmallFile())
        m_file.Flush();
    return 0;
}

// Returns whether writing may begin. A single-user library, or a call inside another write, only
// raises the count. A result of false leaves the count alone and must not be followed by EndWrite.
bool OldLibraryReader::BeginWrite(bool wait) {
    if (!m_multiUser || m_writeNesting > 0) {
        ++m_writeNesting;
        return true;
    }
    // Another program may change the directory while the lock is not held.
    m_directoryLoaded = false;
    bool cursorSaved = false;
    bool locked = LockByte(m_file, OldWriteLockByte);
    // Without wait there is just the one attempt above. With it, attempts go on until the lock is
    // obtained or PauseForRetry returns false.
    while (!locked && wait) {
        // The busy cursor appears only when the first attempt has failed, and the shape is saved
        // once, however many attempts follow, to match the single restore below.
        if (!cursorSaved) {
            SetCursorShape(CursorCode::Save);
            SetCursorShape(CursorCode::Busy);
            cursorSaved = true;
        }
        if (!PauseForRetry())
            break;
        locked = LockByte(m_file, OldWriteLockByte);
    }
    if (cursorSaved)
        SetCursorShape(CursorCode::Restore);
    if (locked)
        m_writeNesting = 1;
    return locked;
}

void OldLibraryReader::EndWrite() {
    if (!m_multiUser) {
        if (m_writeNesting > 0)
            --m_writeNesting;
        return;
    }
    if (m_writeNesting <= 0)
        return;
    // Only the outermost call ends the lock. The flush comes before the unlocking, so that the
    // next program to take the lock finds the written data in the file.
    if (--m_writeNesting == 0) {
        m_file.Flush();
        UnlockByte(m_file, OldWriteLockByte);
    }
}

// Opens the library by name, or takes over a file that is already open, and leaves the reader with
// the header values and the directory loaded. A failure closes only a file that was opened here;
// one taken over from the caller stays with the reader.
int16_t OldLibraryReader::OpenOldLibrary(DiskFile* file, const CountedString& name,
                                         const CountedString* folder, bool multiUser, bool readOnly,
                                         bool* convertedInPlace) {
    if (convertedInPlace != nullptr)
        *convertedInPlace = false;
    if (m_file.IsOpen())
        Close();
    bool openedHere = false;
    if (file != nullptr && file->IsOpen()) {
        m_file.CopyFrom(*file);
        file->Detach();
    } else {
        int16_t code = m_file.Open(name, folder, readOnly, !(multiUser || readOnly));
        if (code != 0)
            return code;
        openedHere = true;
    }
    DropCachedItems();
    // BeginWrite looks at the sharing mode and the nesting count, so both are set before it is
    // called.
    m_multiUser = multiUser;
    m_writeNesting = 0;
    m_directoryLoaded = false;
    // The lock covers the whole opening, so a conversion and the first reading of the directory do
    // not mix with another program's write.
    if (!BeginWrite(true)) {
        if (openedHere)
            m_file.Close();
        return ErrorLocked;
    }
    int16_t code = 0;
    uint8_t block0[OldBlockSize];
    if (ReadBlock(block0, 0) != 0 || block0[OldFileKindOffset] != OldDirectoryKind)
        code = LibraryNotALibrary;
    // Without the order mark 0x44 becomes version 4 in the other order. The converting marks 0x3F
    // and 0x7F both become 0x3F, which is no accepted version, so a file left in that state is
    // refused.
    uint8_t version = block0[OldFileVersionOffset] & static_cast<uint8_t>(~SectionedOtherOrder);
    if (code == 0 && version != 3 && version != 4 && version != 5)
        code = LibraryNotALibrary;
    if (code == 0) {
        // Both fields are set already here because the conversion below is handed this reader;
        // they are set once more after it, when the version may have changed.
        m_version = version;
        m_otherOrder = (block0[OldFileVersionOffset] & SectionedOtherOrder) != 0;
    }
    // Version 3 is converted block by block before it can be read, which
    // only a caller that takes the converted file asks for.
    if (code == 0 && version == 3) {
        if (convertedInPlace == nullptr || readOnly)
            code = LibraryNotALibrary;
        else if (!m_confirmed && !AskAboutDataFile(m_file, MessageOpenAsLibrary))
            code = LibraryUnknownItem;
        else {
            // The conversion around this open may show its message already.
            bool shown = UserDialogs().isWorkingMessageShown();
            if (!shown)
                UserDialogs().showWorkingMessage(false, false, false, true, TextConvertingLibrary, nullptr);
            code = ConvertLibraryBlocks(*this);
            if (!shown)
                UserDialogs().closeWorkingMessage();
            if (code == 0) {
                *convertedInPlace = true;
                version = 4;
            }
        }
    }
    if (code == 0) {
        m_version = version;
        // block0 dates from before a conversion, so just its order mark is used here, while the
        // version comes from the variable.
        m_otherOrder = (block0[OldFileVersionOffset] & SectionedOtherOrder) != 0;
        MemoryBlock header;
        code = ReadRecord(OldHeaderRecord, header, false, true);
        // The header length must be exactly 192, because names and words are read at fixed
        // offsets; the last name ends at byte 191.
        if (code == 0 && (header.Length() < OldHeaderLength ||
                          static_cast<int16_t>(ReadOld16(header.Data() + 6, false)) != OldHeaderLength))
            code = LibraryNotALibrary;
        else if (code == 0) {
            m_libraryNumber = ReadOld32(header.Data() + OldHeaderNumberOffset, false);
            m_mark = header.Data()[OldHeaderMarkOffset] != 0;
        } else if (code != ErrorOutOfMemory)
            code = LibraryNotALibrary;
        if (code == 0)
            code = LoadDirectory();
    }
    EndWrite();
    if (code != 0 && openedHere)
        m_file.Close();
    return code;
}

// The caller's buffer must hold 128 bytes, and it receives the directory header in this machine's
// order.
bool OldLibraryReader::DirectoryHeader(uint8_t* out) {
    if (LoadDirectory() != 0)
        return false;
    std::memcpy(out, m_directory.Data(), OldDirectoryHeaderLength);
    return true;
}

// Sets the mark byte in the stored header record. The record is read without character conversion,
// so that writing it back leaves the names as they were.
void OldLibraryReader::MarkSettingsChanged() {
    MemoryBlock header;
    if (ReadRecord(OldHeaderRecord, header, false, true) == 0 && header.Length() > OldHeaderMarkOffset) {
        header.Data()[OldHeaderMarkOffset] = 1;
        WriteRecord(OldHeaderRecord, header);
    }
    // The write went past the cache, so a cached header record would still show the old mark;
    // dropping it makes the next use read it again.
    UnloadItem(OldHeaderRecord);
    m_mark = true;
}

namespace {

// Access name n (0 to 8) of a header record read with its characters
// converted.
void HeaderAccessName(const MemoryBlock& header, int16_t n, CountedString& out) {
    // A name takes 16 bytes: its length and up to 15 characters. A larger length byte is cut to
    // 15, so that the copy does not run into the next name.
    const uint8_t* name = header.Data() + OldHeaderNamesOffset + OldHeaderNameSize * n;
    out.SetBytes(name + 1, std::min<int>(name[0], OldHeaderNameSize - 1));
}

// Settings word n (1 to 8) of a header record read as stored.
int16_t HeaderSettingsWord(const MemoryBlock& header, int16_t n) {
    return static_cast<int16_t>(ReadOld16(header.Data() + OldHeaderWordsOffset + 2 * n, false));
}

} // namespace

bool OldLibraryReader::ReadHeaderRecord(MemoryBlock& header, bool noCharacterConversion) {
    return ReadRecord(OldHeaderRecord, header, false, noCharacterConversion) == 0 &&
           header.Length() >= OldHeaderLength;
}

void OldLibraryReader::GetAccessName(int16_t n, CountedString& out) {
    out.SetLength(0);
    MemoryBlock header;
    if (n < 0 || n >= OldHeaderNameCount || !ReadHeaderRecord(header, false))
        return;
    HeaderAccessName(header, n, out);
}

void OldLibraryReader::GetSettingsWord(int16_t n, int16_t& out) {
    out = 0;
    MemoryBlock header;
    if (n < 1 || n > OldHeaderWordCount || !ReadHeaderRecord(header, true))
        return;
    out = HeaderSettingsWord(header, n);
}

// The record is read twice, once with its characters converted for the names and once as stored
// for the words. A failed reading gives empty names or zero words, each part independently of the
// other.
void OldLibraryReader::GetHeaderNamesAndWords(String255 (&names)[OldHeaderNameCount],
                                              int16_t (&words)[OldHeaderWordCount]) {
    MemoryBlock named;
    bool read = ReadHeaderRecord(named, false);
    for (int16_t n = 0; n < OldHeaderNameCount; ++n) {
        names[n].SetLength(0);
        if (read)
            HeaderAccessName(named, n, names[n]);
    }
    MemoryBlock stored;
    read = ReadHeaderRecord(stored, true);
    for (int16_t n = 1; n <= OldHeaderWordCount; ++n)
        words[n - 1] = read ? HeaderSettingsWord(stored, n) : 0;
}

// Halves the range at each step, so it relies on the entries being sorted by name in the order
// that Compare uses. With 7 entries it looks at position 4, then 2 or 6, then an odd one. When the
// name is not found, item and type keep their values.
bool OldLibraryReader::FindItem(const CountedString& name, int32_t& item, int32_t& type, bool, bool) {
    int32_t low = 1, high = DirectoryCount();
    String255 entryName;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        EntryText(middle, 0, entryName);
        int order = entryName.Compare(name);
        if (order == 0) {
            const uint8_t* entry = DirectoryEntry(middle);
            item = ReadOld16(entry + OldEntryItemOffset, false);
            type = entry[OldEntryTypeOffset];
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

int32_t OldLibraryReader::PositionAfter(int32_t item) {
    if (item == 0)
        return 1;
    // The position listed last, when it still holds the item: a damaged
    // directory may give two entries one item number, and a walk must not
    // come back to the first of them for ever.
    const uint8_t* last = DirectoryEntry(m_listedPosition);
    if (last != nullptr && ReadOld16(last + OldEntryItemOffset, false) == item)
        return m_listedPosition + 1;
    int32_t position = PositionOfItem(item);
    // An item that is no longer listed gives a position past the last entry, which ends the
    // caller's walk at once.
    return position == 0 ? DirectoryCount() + 1 : position + 1;
}

// Steps through the items of one type: start with item 0 and pass each result back in. For entries
// of types 3, 5 and 3, a walk for type 3 gives positions 1 and 3, then false with item set back to
// 0.
bool OldLibraryReader::FindItemOfType(int32_t& item, int32_t type, CountedString* name, bool, bool) {
    int32_t count = DirectoryCount();
    int32_t start = PositionAfter(item);
    for (int32_t i = start; i <= count; ++i) {
        const uint8_t* entry = DirectoryEntry(i);
        if (entry[OldEntryTypeOffset] == type) {
            m_listedPosition = i;
            item = ReadOld16(entry + OldEntryItemOffset, false);
            if (name != nullptr)
                EntryText(i, 0, *name);
            return true;
        }
    }
    item = 0;
    return false;
}

// Walks all entries in directory order in the same way, passing over those whose name is empty or
// unreadable. It shares m_listedPosition with the walk by type; when the two are mixed,
// PositionAfter falls back to searching for the item.
bool OldLibraryReader::NextItemByName(int32_t& item, CountedString* name, int32_t& type, bool, bool) {
    int32_t count = DirectoryCount();
    int32_t start = PositionAfter(item);
    String255 entryName;
    for (int32_t i = start; i <= count; ++i) {
        EntryText(i, 0, entryName);
        if (entryName.IsEmpty())
            continue;
        const uint8_t* entry = DirectoryEntry(i);
        m_listedPosition = i;
        item = ReadOld16(entry + OldEntryItemOffset, false);
        type = entry[OldEntryTypeOffset];
        if (name != nullptr)
            name->Copy(entryName);
        return true;
    }
    item = 0;
    return false;
}

void OldLibraryReader::GetFileName(CountedString& out, bool) {
    m_file.GetPath(out, true);
}

bool OldLibraryReader::IsSameFile(const CountedString& name, const CountedString* folder) {
    return m_file.IsSameFile(name, folder);
}

// Speaks of the stored directory only, so a temporary item does not exist by this test.
bool OldLibraryReader::ItemExists(int32_t item) {
    return item != 0 && PositionOfItem(item) != 0;
}

// Temporary items all get the same name from the resources; an item that is not listed gives an
// empty name.
void OldLibraryReader::GetItemName(int32_t item, CountedString& out) {
    if (IsTemporaryItem(item)) {
        LoadResourceText(TextTemporaryItemName, out);
        return;
    }
    EntryText(PositionOfItem(item), 0, out);
}

void OldLibraryReader::GetDescription(int32_t item, CountedString& out) {
    EntryText(PositionOfItem(item), 1, out);
}

void OldLibraryReader::GetItemType(int32_t item, int32_t& type) {
    type = 0;
    if (IsTemporaryItem(item)) {
        CacheEntry* entry = FindCached(item);
        // A temporary item has no directory entry, so its type is the kind byte of its cached
        // record, without the order mark. An item that is not cached keeps type 0.
        if (entry != nullptr && entry->block->Length() > 1)
            type = entry->block->Data()[1] & static_cast<uint8_t>(~SectionedOtherOrder);
        return;
    }
    const uint8_t* entry = DirectoryEntry(PositionOfItem(item));
    if (entry != nullptr)
        type = entry[OldEntryTypeOffset];
}

void OldLibraryReader::GetFileClassNumber(int32_t item, int32_t& number) {
    const uint8_t* entry = DirectoryEntry(PositionOfItem(item));
    number = entry == nullptr ? 0 : entry[OldEntryFileClassOffset];
}

// Gives 0 only while the header's mark is clear and the item is either temporary or listed with a
// check word that matches the library number and its item number. In other cases it gives 1.
uint32_t OldLibraryReader::GetItemFlags(int32_t item) {
    if (m_mark)
        return 1;
    if (IsTemporaryItem(item))
        return 0;
    const uint8_t* entry = DirectoryEntry(PositionOfItem(item));
    if (entry == nullptr)
        return 1;
    uint16_t stored = ReadOld16(entry + OldEntryCheckOffset, false);
    return stored == OldCheckWord(m_libraryNumber, static_cast<uint16_t>(item)) ? 0 : 1;
}

// ---- The record cache ----

OldLibraryReader::CacheEntry* OldLibraryReader::FindCached(int32_t record) {
    // Slot 0 is never handed out, so the search starts at 1; m_cacheUsed is one more than the
    // highest slot to look at. A hit renews the serial, so even a mere query makes the record
    // count as recently used.
    for (int i = 1; i < m_cacheUsed; ++i) {
        CacheEntry& entry = m_cache[i];
        if (entry.record == record && entry.block != nullptr) {
            entry.serial = ++m_serial;
            return &entry;
        }
    }
    return nullptr;
}

OldLibraryReader::CacheEntry* OldLibraryReader::NewCacheEntry(int32_t record, int16_t& code) {
    code = 0;
    CacheEntry* chosen = nullptr;
    // A free slot is taken first, record 0 being the sign of one. Only a full cache leads to the
    // search for a record to replace.
    for (int i = 1; i < CacheSize && chosen == nullptr; ++i)
        if (m_cache[i].record == 0)
            chosen = &m_cache[i];
    if (chosen == nullptr) {
        for (int i = 1; i < CacheSize; ++i) {
            CacheEntry& entry = m_cache[i];
            // Records in use or with an attached object must stay, as others hold pointers to
            // them. Of the rest the lowest serial goes: among 12, 7 and 9 it is the record with 7.
            if (entry.attached[0] == nullptr && entry.attached[1] == nullptr && entry.uses == 0 &&
                (chosen == nullptr || entry.serial < chosen->serial))
                chosen = &entry;
        }
        if (chosen == nullptr) {
            code = CacheFull;
            return nullptr;
        }
        FreeEntry(*chosen);
    }
    int index = static_cast<int>(chosen - m_cache.data());
    // Using slot 5, for example, raises the limit to 6, so that the loops over the cache reach it.
    m_cacheUsed = std::max(m_cacheUsed, index + 1);
    chosen->record = record;
    chosen->block = std::make_unique<MemoryBlock>();
    chosen->serial = ++m_serial;
    return chosen;
}

// Destroys the record's block, so a pointer handed out by ReadCachedRecord is no longer valid
// after this. Nothing is written to the file.
void OldLibraryReader::FreeEntry(CacheEntry& entry) {
    entry.record = 0;
    entry.block.reset();
    entry.attached[0] = entry.attached[1] = nullptr;
    entry.uses = 0;
    entry.changed = false;
    entry.serial = 0;
}

// Lowers the limit past free slots at the end only; free slots between used ones remain and are
// filled by NewCacheEntry.
void OldLibraryReader::TrimCache() {
    while (m_cacheUsed > 1 && m_cache[m_cacheUsed - 1].record == 0)
        --m_cacheUsed;
}

// Each success counts as one use, which the caller ends with ReleaseItem; until then the record
// cannot be replaced. The character choice matters only for the first reading, as a cached record
// is returned in the form in which it was read.
int16_t OldLibraryReader::ReadCachedRecord(int32_t record, bool noCharacterConversion, MemoryBlock*& out) {
    out = nullptr;
    if (!m_file.IsOpen())
        return FileNotOpen;
    CacheEntry* entry = FindCached(record);
    if (entry == nullptr) {
        int16_t code = 0;
        entry = NewCacheEntry(record, code);
        if (entry == nullptr)
            return code;
        code = ReadRecord(record, *entry->block, false, noCharacterConversion);
        if (code != 0) {
            // The slot was already entered under this record number, so it is freed again;
            // otherwise a later call would find the empty block as if it were the record.
            FreeEntry(*entry);
            TrimCache();
            return code;
        }
    }
    ++entry->uses;
    out = entry->block.get();
    return 0;
}

// Only the count goes down. The record stays cached for the next reader until its slot is needed.
void OldLibraryReader::ReleaseItem(int32_t item) {
    CacheEntry* entry = FindCached(item);
    if (entry != nullptr && entry->uses > 0)
        --entry->uses;
}

// Drops the record whatever its use count or attached objects, and without writing it, so pointers
// to its block must be given up before. For the directory, the separately kept copy is also marked
// for loading again.
void OldLibraryReader::UnloadItem(int32_t item) {
    if (item == OldDirectoryRecord)
        m_directoryLoaded = false;
    CacheEntry* entry = FindCached(item);
    if (entry != nullptr)
        FreeEntry(*entry);
    TrimCache();
}

int16_t OldLibraryReader::SaveItem(int32_t item, ValueCell*) {
    CacheEntry* entry = FindCached(item);
    if (entry == nullptr)
        return LibraryUnknownItem;
    int16_t code = WriteRecord(item, *entry->block);
    if (code == 0)
        entry->changed = false;
    return code;
}

// The contents are exchanged, so the caller's block holds the replaced record afterwards; the file
// itself is not changed.
void OldLibraryReader::RestoreItemFromBlock(int32_t item, MemoryBlock*& block) {
    CacheEntry* entry = FindCached(item);
    if (entry == nullptr || block == nullptr)
        return;
    std::swap(*entry->block, *block);
}

int16_t OldLibraryReader::AttachToItem(int32_t item, int which, void* object) {
    if (which < 0 || which > 1)
        return LibraryUnknownItem;
    MemoryBlock* block = nullptr;
    int16_t code = ReadCachedRecord(item, false, block);
    if (code != 0)
        return code;
    CacheEntry* entry = FindCached(item);
    // The use was needed only to bring the record in. From here the attached object keeps it in
    // the cache, so the count is given back at once.
    --entry->uses;
    entry->attached[which] = object;
    return 0;
}

// Clears every reference to the object without writing any record, unlike DetachFromItem.
void OldLibraryReader::DetachEverywhere(void* object) {
    for (int i = 1; i < m_cacheUsed; ++i)
        for (void*& attached : m_cache[i].attached)
            if (attached == object)
                attached = nullptr;
}

void OldLibraryReader::DetachFromItem(int32_t item, int which, void* object) {
    CacheEntry* entry = FindCached(item);
    if (entry == nullptr || which < 0 || which > 1)
        return;
    if (entry->attached[which] == object)
        entry->attached[which] = nullptr;
    // When nothing holds the record any more it is written back, as its slot may be given to
    // another record from now on.
    if (entry->attached[0] == nullptr && entry->attached[1] == nullptr && entry->uses == 0) {
        WriteRecord(item, *entry->block);
        entry->changed = false;
    }
}

void OldLibraryReader::GetAttached(int32_t item, int which, void*& object) {
    CacheEntry* entry = FindCached(item);
    object = entry == nullptr || which < 0 || which > 1 ? nullptr : entry->attached[which];
}

void OldLibraryReader::MarkItemChanged(int32_t item, bool changed) {
    CacheEntry* entry = FindCached(item);
    if (entry != nullptr)
        entry->changed = changed;
}

bool OldLibraryReader::IsItemChanged(int32_t item) {
    CacheEntry* entry = FindCached(item);
    return entry != nullptr && entry->changed;
}

void OldLibraryReader::SaveChangedItems() {
    // No attached object of this reader keeps changes of its own apart from
    // its record, so storing an attached record is writing it back.
    for (int i = 1; i < m_cacheUsed; ++i) {
        CacheEntry& entry = m_cache[i];
        // Temporary items have no blocks in the file, so they are left out. The changed mark is
        // not consulted here; an attached object is what decides.
        if (entry.record != 0 && (entry.attached[0] != nullptr || entry.attached[1] != nullptr) &&
            !IsTemporaryItem(entry.record))
            WriteRecord(entry.record, *entry.block);
    }
}

// Frees every slot without writing, which is why Close saves first.
void OldLibraryReader::DropCachedItems() {
    for (CacheEntry& entry : m_cache)
        FreeEntry(entry);
    m_cacheUsed = 0;
}

int16_t OldLibraryReader::CreateTemporaryItem(MemoryBlock*& block, int32_t& item) {
    item = 0;
    int32_t number = OldFirstTemporary;
    // Takes the lowest number not in the cache: with 64001 and 64003 present, the new item is
    // 64002.
    while (FindCached(number) != nullptr)
        ++number;
    int16_t code = 0;
    CacheEntry* entry = NewCacheEntry(number, code);
    if (entry == nullptr)
        return code;
    // The contents are exchanged, not copied, so the caller's block is left with the new entry's
    // empty contents.
    if (block != nullptr)
        std::swap(*entry->block, *block);
    // The item exists only in the cache, so it starts with one use; without it the next record to
    // need a slot could push it out.
    entry->uses = 1;
    item = number;
    return 0;
}

int16_t OldLibraryReader::CopyToFile(DiskFile& target) {
    return CopyOldLibraryFile(m_file, target);
}

// Copies the bytes as stored, so block 1 stays scrambled and the byte order is kept. A file of
// 10000 bytes goes in pieces of 4096, 4096 and 1808. The first error ends the copying and leaves
// the target with the pieces written so far.
int16_t CopyOldLibraryFile(DiskFile& source, DiskFile& target) {
    constexpr int32_t Piece = 4096;
    std::vector<uint8_t> buffer(Piece);
    int32_t size = source.Size();
    for (int32_t at = 0; at < size; at += Piece) {
        int32_t count = std::min(Piece, size - at);
        int16_t code = source.ReadAt(buffer.data(), at, count);
        if (code == 0)
            code = target.WriteAt(buffer.data(), at, count);
        if (code != 0)
            return code;
    }
    return 0;
}
