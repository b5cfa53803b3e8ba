#include "data/files/data_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/block_checks.h"
#include "data/files/file_session.h"
#include "data/files/lock_list.h"
#include "data/files/national_ordering.h"
#include "data/records/problem_list.h"
#include "platform/base/files.h"
#include "platform/base/last_error.h"

namespace {

// The free count is a counter read from the header that may be wrong (the
// check corrects it); changing it wraps as the stored 32 bits do.
int32_t FreeCountPlus(int32_t count, int32_t change) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(change));
}

bool g_internalOpen = false;

// The longest question text; a longer path keeps only its end.
constexpr int QuestionLimit = 145;

bool IsEmpty(const RecordAddress& address) {
    return address.segment == 0;
}

bool SharedLock(DiskFile& file, uint32_t offset, bool exclusive) {
    uint32_t flags =
        platform::LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? platform::LOCKFILE_EXCLUSIVE_LOCK : 0);
    return platform::LockFileEx(file.Handle(), flags, offset, 0, 1, 0);
}

} // namespace

void SetInternalOpen(bool on) {
    g_internalOpen = on;
}
bool IsInternalOpen() {
    return g_internalOpen;
}

// Asks a Yes/No question about a file: the message with the file's full
// path in place of its first "$", the path cut at its front when the whole
// would pass 145 characters.
bool AskAboutDataFile(const DiskFile& file, int32_t message) {
    String255 text;
    LoadResourceText(message, text);
    std::string question = text.CText();
    std::string path(reinterpret_cast<const char*>(file.FullPath().Text()), file.FullPath().Length());
    int room = QuestionLimit - static_cast<int>(question.size());
    if (static_cast<int>(question.size() + path.size()) > QuestionLimit)
        path = room > 3 ? "..." + path.substr(path.size() - (room - 3)) : std::string("...");
    size_t dollar = question.find('$');
    if (dollar != std::string::npos)
        question.replace(dollar, 1, path);
    else if (question.empty())
        question = path;
    String255 insert(question.substr(0, 255).c_str());
    return UserDialogs().messageBox(false, false, MessageBoxYesNoDefaultNo, false, message, &insert);
}

DataFile::DataFile() = default;

DataFile::~DataFile() = default;

void DataFile::Unpack(const uint8_t* bytes, RecordAddress& out) const {
    UnpackBlockAddress(m_layoutB, bytes, out);
    if (out.segment == 0)
        out = RecordAddress{};
}

void DataFile::Pack(const RecordAddress& address, uint8_t* out) const {
    PackBlockAddress(m_layoutB, address.segment, address.offset, address.block, out);
}

// --- opening and closing -------------------------------------------------------

int16_t DataFile::Open(DataContext* context, StorageManager* manager, BlockCache* cache,
                       const DiskFile& segment1, bool multiUser, bool readOnly, bool forLibrary) {
    for (DiskFile& file : m_segments)
        file.Detach();
    m_segments[1].CopyFrom(segment1);
    m_manager = manager;
    m_cache = cache;
    m_context = context;
    m_multiUser = multiUser;
    m_readOnly = readOnly;
    m_journal.KeepOpen(!multiUser);
    m_cacheGeneration = 1;
    if (multiUser && m_segments[1].SupportsLocking() != 0)
        return LockingNotSupported;

    std::unique_ptr<FileSession> opening = MakeFileSession(manager, context);
    FileSession& session = *opening;
    session.BeginUpdate(true);
    AcquireUpdateLock(&session, true);
    uint8_t* header = nullptr;
    if (session.PendingError() == 0) {
        if (!m_cache->GetBlock(&session, this, 1, 0, header, false)) {
            session.SetError(DataFileRefused, true);
        } else {
            m_changeCounter = static_cast<int32_t>(ReadBigEndian32(header + HeaderChangeCounter));
            session.SetError(DecideStatus(&session, header, readOnly, forLibrary));
        }
    }
    if (session.PendingError() == 0)
        ReadHeader(&session, true, true);
    if (session.PendingError() == 0 && multiUser)
        Register(&session);
    if (session.PendingError() == 0)
        MakeLockList(&session);
    if (session.PendingError() == 0)
        ReadFileInformation(&session);
    if (session.PendingError() == 0)
        OpenDirectories(&session);
    // An older file's slot table moves into the slot directory once it
    // exists (again at each open until it has all been moved).
    if (session.PendingError() == 0 && OlderConversionPending(&session))
        session.SetError(FinishOlderConversion(&session));
    return session.EndUpdate(true, false, true);
}

// The status byte decides whether the file opens, and as what.
int16_t DataFile::DecideStatus(FileSession* session, uint8_t* header, bool readOnly, bool forLibrary) {
    uint8_t status = header[HeaderStatus];
    uint8_t older = status & 0xBF;
    if (older == 3 || older == 4 || older == 5 || header[MarkerOffset] != MarkerHeader)
        return DataFileRefused;
    if (status == StatusLibrary)
        return 0;
    if (status == StatusDataFile && (readOnly || !forLibrary || g_internalOpen))
        return 0;
    if (status == StatusDataOnly && !forLibrary)
        return 0;
    if (readOnly)
        return FileAccessDenied;
    if (status == StatusNeedsConsent || status == StatusDataFile) {
        if (!AskAboutDataFile(m_segments[1], forLibrary ? MessageOpenAsLibrary : MessageOpenAsDataFile))
            return DataFileDeclined;
        header[HeaderStatus] = forLibrary ? StatusLibrary : StatusDataFile;
        uint8_t* block = nullptr;
        if (WriteHeaderBlock(session) && m_cache->GetBlock(session, this, 1, 0, block, false))
            StoreHeader(session, block);
        return 0;
    }
    return ConvertOlderHeader(session, header);
}

// Registers this program as a user of the multi-user file and tells
// whether it is alone. While another program works alone with the file its
// anchor byte is locked: the update lock is given up between attempts, so
// that program can go on, and taken again without waiting.
bool DataFile::Register(FileSession* session) {
    bool cursorSaved = false;
    while (!LockBytes(m_segments[1], UsersAnchorByte, 1)) {
        ReleaseUpdateLock(session, false);
        if (!cursorSaved) {
            SetCursorShape(CursorCode::Save);
            SetCursorShape(CursorCode::Busy);
            cursorSaved = true;
        }
        bool cancelled = !PauseForRetry();
        if (cancelled) {
            SetCursorShape(CursorCode::Restore);
            session->SetError(ErrorLocked);
            return false;
        }
        if (!AcquireUpdateLock(session, false))
            session->SetError(0, true);
    }
    if (cursorSaved)
        SetCursorShape(CursorCode::Restore);
    if (m_updateHolder != session && !AcquireUpdateLock(session, true)) {
        UnlockBytes(m_segments[1], UsersAnchorByte, 1);
        return false;
    }
    m_registered = SharedLock(m_segments[1], UsersRegistrationByte, false);
    UnlockBytes(m_segments[1], UsersAnchorByte, 1);
    return true;
}

bool DataFile::IsAlone() {
    if (!m_multiUser)
        return true;
    if (!m_registered)
        return false;
    if (!SharedLock(m_segments[1], UsersRegistrationByte, true))
        return false;
    SharedLock(m_segments[1], UsersRegistrationByte, false);
    return true;
}

bool DataFile::OnlyReader(const FileSession* session) const {
    return !m_multiUser || m_exclusiveLevel > 0 || m_updateHolder == session;
}

bool DataFile::BeyondFileEnd(const RecordAddress& address) const {
    if (address.segment < 1 || address.segment > MaxSegments || !m_segments[address.segment].IsOpen())
        return true;
    return int64_t{address.block} * BlockSize >= int64_t{m_segments[address.segment].Size()};
}

int16_t DataFile::NewListBlock(FileSession* operation, RecordAddress& block) {
    uint8_t* data = nullptr;
    if (!AllocateBlock(operation, block, data))
        return operation->PendingError();
    data[MarkerOffset] = data[MarkerOffset + 1] = MarkerNumberList;
    int16_t code = m_segments[block.segment].Write(data, block.block * BlockSize, BlockSize);
    BlockCache::MarkClean(data);
    return code;
}

// The lock list: its first block is made by the first open; a program
// alone with a multi-user file empties it, since locks of programs that
// are gone may have stayed in it.
bool DataFile::MakeLockList(FileSession* session) {
    uint8_t* header = nullptr;
    BlockCache& cache = (*m_cache);
    if (!cache.GetBlock(session, this, 1, 0, header, false))
        return false;
    Unpack(header + HeaderLockList, m_lockListBlock);
    if (IsEmpty(m_lockListBlock)) {
        uint8_t* block = nullptr;
        if (!AllocateBlock(session, m_lockListBlock, block))
            return false;
        block[MarkerOffset] = block[MarkerOffset + 1] = MarkerNumberList;
        BlockCache::MarkDirty(block);
        if (!cache.GetBlock(session, this, 1, 0, header, false))
            return false;
        Pack(m_lockListBlock, header + HeaderLockList);
        BlockCache::MarkDirty(header);
    }
    m_lockList = std::make_unique<NumberList>(static_cast<LockListFile*>(this), m_lockListBlock);
    if (m_multiUser && IsAlone()) {
        int16_t code = m_lockList->Reset(session);
        if (code != 0) {
            session->SetError(code);
            return false;
        }
    }
    return true;
}

// The file-information block with the national order: made by the first
// open from the settings of the program that opens the file.
bool DataFile::ReadFileInformation(FileSession* session) {
    uint8_t* header = nullptr;
    BlockCache& cache = (*m_cache);
    if (!cache.GetBlock(session, this, 1, 0, header, false))
        return false;
    RecordAddress address;
    Unpack(header + HeaderFileInformation, address);
    uint8_t* block = nullptr;
    if (IsEmpty(address)) {
        BuildNationalOrdering(m_nationalOrder);
        if (!AllocateBlock(session, address, block))
            return false;
        std::memcpy(block, m_nationalOrder, 256);
        block[MarkerOffset] = block[MarkerOffset + 1] = MarkerFileInformation;
        BlockCache::MarkDirty(block);
        if (!cache.GetBlock(session, this, 1, 0, header, false))
            return false;
        Pack(address, header + HeaderFileInformation);
        BlockCache::MarkDirty(header);
    } else {
        if (!cache.GetBlock(session, this, address.segment, address.block, block, false))
            return false;
        std::memcpy(m_nationalOrder, block, 256);
    }
    BuildOrderingTable(m_nationalOrder, m_orderingTable);
    return true;
}

void DataFile::Close(bool keepHandle) {
    RemoveDataFileProblems(this);
    CloseSlots();
    m_freedBlocks.clear();
    m_freedSessions.clear();
    m_freedEntries.Clear();
    m_lockList.reset();
    // A clear journal goes with the file; in multi-user use only while
    // nobody writes (the update byte had).
    m_journal.CloseHandle();
    if (m_segments[1].IsOpen() && !m_readOnly && m_updateHolder == nullptr &&
        (!m_multiUser || LockUpdateByte())) {
        RollbackJournal::RemoveIfClear(SegmentPath());
        if (m_multiUser)
            UnlockUpdateByte();
    }
    // Commit rule 5: a single-user file's marker lasts while it is open.
    if (m_segments[1].IsOpen() && !m_journal.IsActive() && !m_journal.IsPending())
        RemoveWriterMarker();
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        DiskFile& file = m_segments[segment];
        if (!file.IsOpen())
            continue;
        if (m_cache != nullptr)
            m_cache->EvictFile(file);
        if (segment == 1 && keepHandle)
            file.Detach();
        else
            file.Close();
    }
    m_registered = false;
}

void DataFile::CloseSegmentsFrom(int first) {
    for (int segment = first; segment <= MaxSegments; ++segment) {
        if (!m_segments[segment].IsOpen())
            continue;
        if (m_cache != nullptr)
            m_cache->EvictFile(m_segments[segment]);
        m_segments[segment].Close();
    }
}

void DataFile::DropUnlistedSegments(int first) {
    for (int segment = first; segment <= MaxSegments; ++segment) {
        if (!m_segmentMade[segment])
            continue;
        m_segmentMade[segment] = false;
        if (!m_segments[segment].IsOpen())
            continue;
        const CountedString& path = m_segments[segment].FullPath();
        std::string name(reinterpret_cast<const char*>(path.Text()), path.Length());
        if (m_cache != nullptr)
            m_cache->EvictFile(m_segments[segment]);
        m_segments[segment].Close();
        ::unlink(name.c_str());
    }
    CloseSegmentsFrom(first);
}

bool DataFile::OpenSegments() {
    if (m_segmentCount < 2)
        return true;
    String255 folder;
    m_segments[1].GetPath(folder, true);
    std::string full = folder.CText();
    size_t cut = full.find_last_of("\\/:");
    folder.SetText(cut == std::string::npos ? "" : full.substr(0, cut + 1).c_str());
    String255 name;
    m_segments[1].GetPath(name, false);
    int variants = SegmentNameVariants(name);
    for (int variant = 0; variant < variants; ++variant) {
        bool complete = true;
        for (int segment = 2; segment <= m_segmentCount && complete; ++segment) {
            if (m_segments[segment].IsOpen())
                continue;
            String255 segmentName;
            SegmentFileName(name, segment, variant, false, segmentName);
            DiskFile& file = m_segments[segment];
            int16_t code = file.Open(segmentName, SearchMarker(), m_readOnly, !m_multiUser);
            if (code != 0)
                code = file.Open(segmentName, &folder, m_readOnly, !m_multiUser);
            if (code == 0 && m_multiUser && file.SupportsLocking() != 0) {
                CloseSegmentsFrom(2);
                return false;
            }
            complete = code == 0;
        }
        if (complete)
            return true;
        CloseSegmentsFrom(2);
    }
    return false;
}

// --- the header ------------------------------------------------------------------

bool DataFile::ReadHeader(FileSession* session, bool force, bool wait) {
    if (!force && !(session->IsUpdating() && m_headerSession != session))
        return true;
    if (session->IsUpdating() && !AcquireUpdateLock(session, wait))
        return false;
    uint8_t* header = nullptr;
    if (!m_cache->GetBlock(session, this, 1, 0, header, false))
        return false;
    // Check rule 1: no field is taken, nor anything written, before every
    // field is in range.
    if (!HeaderFieldsSound(header, (int64_t{m_segments[1].Size()} + BlockSize - 1) / BlockSize)) {
        session->SetError(DataFileRefused);
        return false;
    }
    m_layoutB = header[HeaderLayout] != 0;
    Unpack(header + HeaderFreeChain, m_freeChain);
    Unpack(header + HeaderReservedAddress, m_reserved);
    Unpack(header + HeaderSlotDirectory257, m_slotDirectory257);
    Unpack(header + HeaderSlotDirectory258, m_slotDirectory258);
    Unpack(header + HeaderIndexDirectory, m_indexDirectory);
    m_freeCount = static_cast<int32_t>(ReadBigEndian32(header + HeaderFreeCount));
    m_sharedBlockCount = static_cast<int32_t>(ReadBigEndian32(header + HeaderOlderSharedBlocks));
    m_damaged = header[HeaderDamageFlag] != 0;
    bool missing = false;
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        const uint8_t* entry = header + SegmentEntryOffset(segment);
        int32_t size = static_cast<int32_t>(ReadBigEndian32(entry + SegmentEntryBlocks));
        if (size == 0) {
            // Segments the table no longer lists are closed.
            if (segment > 1)
                DropUnlistedSegments(segment);
            break;
        }
        m_segmentCount = segment;
        SegmentState& state = m_segmentTable[segment];
        state.size = size;
        state.used = static_cast<int32_t>(ReadBigEndian32(entry + SegmentEntryUsed));
        Unpack(entry + SegmentEntryFreeChain, state.freeChain);
        missing = missing || !m_segments[segment].IsOpen();
    }
    if (missing && !OpenSegments()) {
        session->SetError(SegmentFileMissing);
        return false;
    }
    if (session->IsUpdating()) {
        m_headerSession = session;
        m_cache->GetBlock(session, this, 1, 0, header, false);
        BlockCache::SetHeaderOwner(header, this);
    }
    m_headerChanged = m_structureChanged = false;
    return true;
}

bool DataFile::StoreHeader(FileSession* session, uint8_t* block) {
    (void)session;
    if (m_headerChanged || m_structureChanged) {
        Pack(m_freeChain, block + HeaderFreeChain);
        WriteBigEndian32(m_freeCount, block + HeaderFreeCount);
        WriteBigEndian32(m_sharedBlockCount, block + HeaderOlderSharedBlocks);
        block[HeaderDamageFlag] = m_damaged ? 1 : 0;
        for (int segment = 1; segment <= m_segmentCount; ++segment) {
            uint8_t* entry = block + SegmentEntryOffset(segment);
            const SegmentState& state = m_segmentTable[segment];
            WriteBigEndian32(state.used, entry + SegmentEntryUsed);
            Pack(state.freeChain, entry + SegmentEntryFreeChain);
            if (m_structureChanged)
                WriteBigEndian32(state.size, entry + SegmentEntryBlocks);
        }
        if (m_structureChanged) {
            for (int segment = m_segmentCount + 1; segment <= MaxSegments; ++segment)
                std::memset(block + SegmentEntryOffset(segment), 0, SegmentEntrySize);
            Pack(m_reserved, block + HeaderReservedAddress);
            Pack(m_slotDirectory257, block + HeaderSlotDirectory257);
            Pack(m_slotDirectory258, block + HeaderSlotDirectory258);
            Pack(m_indexDirectory, block + HeaderIndexDirectory);
        }
        m_headerChanged = m_structureChanged = false;
    }
    if (m_multiUser)
        WriteBigEndian32(m_changeCounter, block + HeaderChangeCounter);
    return true;
}

bool DataFile::WriteHeaderBlock(FileSession* session) {
    uint8_t* header = nullptr;
    if (!m_cache->GetBlock(session, this, 1, 0, header, false))
        return false;
    header[MarkerOffset] = header[MarkerOffset + 1] = MarkerHeader;
    BlockCache::MarkDirty(header);
    BlockCache::SetHeaderOwner(header, this);
    return true;
}

bool DataFile::CheckChangeCounter() {
    if (!m_multiUser || m_updateHolder != nullptr || m_exclusiveLevel > 0)
        return false;
    uint8_t bytes[4];
    if (m_segments[1].Read(bytes, HeaderChangeCounter, 4) != 0)
        return false;
    int32_t counter = static_cast<int32_t>(ReadBigEndian32(bytes));
    if (counter == m_changeCounter)
        return false;
    m_changeCounter = counter;
    ++m_cacheGeneration;
    return true;
}

bool DataFile::ChangeCounterMoved() {
    if (!m_multiUser || m_updateHolder != nullptr || m_exclusiveLevel > 0)
        return false;
    uint8_t bytes[4];
    if (m_segments[1].Read(bytes, HeaderChangeCounter, 4) != 0)
        return true;
    return static_cast<int32_t>(ReadBigEndian32(bytes)) != m_changeCounter;
}

// Commit rules 4 and 7: the last write of a write-back to a multi-user file;
// other programs start a new cache generation when they see it move.
int16_t DataFile::BumpChangeCounter() {
    NoteWriting();
    ++m_changeCounter;
    uint8_t bytes[4];
    WriteBigEndian32(m_changeCounter, bytes);
    return m_segments[1].Write(bytes, HeaderChangeCounter, 4);
}

// --- the writer's marker (commit rules 5 and 6 in data_file.h) --------------------------

std::string DataFile::WriterMarkerPath() const {
    const CountedString& path = m_segments[1].FullPath();
    return std::string(reinterpret_cast<const char*>(path.Text()), path.Length()) + "~writer";
}

void DataFile::NoteWriting() {
    NoteContentChange();
    if (m_updateHolder == nullptr || m_readOnly)
        return;
    m_wroteUnderLock = true;
    // Commit rule 9: growth written before the commit goes back with it.
    m_journal.NoteLengths(m_segments);
    if (m_markerOwned)
        return;
    // Commit rule 5: made, its folder synced, before the first
    // write; failing to make it (a folder without write access) never fails
    // the write itself.
    m_markerOwned = true;
    std::string path = WriterMarkerPath();
    // The marker is empty: what must last is its folder's entry.
    int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0)
        return;
    ::close(handle);
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

void DataFile::RemoveWriterMarker() {
    // Commit rule 6: a dead writer's marker stays until its check has run.
    if (!m_markerOwned || m_crashCheckPending)
        return;
    ::unlink(WriterMarkerPath().c_str());
    m_markerOwned = false;
}

// --- the rollback journal (commit rule 9 in data_file.h) -------------------------------

std::string DataFile::SegmentPath() const {
    const CountedString& path = m_segments[1].FullPath();
    return std::string(reinterpret_cast<const char*>(path.Text()), path.Length());
}

int DataFile::SegmentOf(const DiskFile& file) const {
    for (int segment = 1; segment <= MaxSegments; ++segment)
        if (m_segments[segment].IsOpen() && m_segments[segment].Handle() == file.Handle() &&
            m_segments[segment].IsPort() == file.IsPort())
            return segment;
    return 0;
}

int16_t DataFile::SaveJournal(const JournalBlockList& blocks) {
    if (m_readOnly || blocks.Empty())
        return 0;
    // Commit rule 5 comes first: a journal is never without its marker.
    NoteWriting();
    return m_journal.Save(m_segments, blocks);
}

RollbackJournal::Outcome DataFile::PlayBackJournal(int& blocks) {
    auto openSegment = [this](int needed) {
        m_segmentCount = std::max(m_segmentCount, needed);
        return OpenSegments();
    };
    // A made segment's file goes only when it is named as that segment of
    // this file and the header, as played back, does not list the segment.
    auto removeSegment = [this](int segment, const std::string& path) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        std::string expected = SegmentFileNameFor(segment);
        auto upper = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            return text;
        };
        uint8_t header[BlockSize];
        if (upper(name) != upper(expected) || m_segments[1].ReadAt(header, 0, BlockSize) != 0 ||
            ReadBigEndian32(header + SegmentEntryOffset(segment) + SegmentEntryBlocks) != 0)
            return true;
        DiskFile& file = m_segments[segment];
        if (file.IsOpen()) {
            if (m_cache != nullptr)
                m_cache->EvictFile(file);
            file.Close();
        }
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    };
    return m_journal.Recover(m_segments, openSegment, removeSegment, blocks);
}

void DataFile::AbandonJournal() {
    m_journal.Abandon(m_segments);
}

bool DataFile::FinishWriteBack(bool ok) {
    if (!m_journal.IsActive())
        return ok;
    if (ok) {
        for (int segment = 1; segment <= MaxSegments; ++segment)
            if (m_journal.Touches(segment))
                m_segments[segment].SyncData();
        return m_journal.Clear(SegmentPath()) == 0;
    }
    // A write failed part of the way: what was written goes back now, and
    // what this program keeps of the file is read again.
    int blocks = 0;
    if (PlayBackJournal(blocks) != RollbackJournal::Outcome::Failed)
        m_journal.Clear(SegmentPath());
    ++m_cacheGeneration;
    m_headerChanged = true;
    return false;
}

// Called as the update lock is had: a dead writer's marker with a valid
// journal beside it is a write-back that never finished, put back before
// anything reads. The marker stays for the check of commit rule 6.
void DataFile::RecoverFromJournal() {
    if (m_readOnly || m_markerOwned || m_crashCheckPending || m_journal.IsActive() ||
        ::access(WriterMarkerPath().c_str(), F_OK) != 0)
        return;
    int blocks = 0;
    RollbackJournal::Outcome outcome = PlayBackJournal(blocks);
    if (outcome == RollbackJournal::Outcome::Clear)
        return;
    m_journalOutcome = outcome;
    m_journalBlocks = blocks;
    String255 shown;
    m_segments[1].GetPath(shown, true);
    switch (outcome) {
    case RollbackJournal::Outcome::PlayedBack:
        // Other programs see a change and read their cached blocks again.
        ++m_cacheGeneration;
        if (m_multiUser) {
            uint8_t bytes[4];
            if (m_segments[1].Read(bytes, HeaderChangeCounter, 4) == 0) {
                m_changeCounter = static_cast<int32_t>(ReadBigEndian32(bytes)) + 1;
                WriteBigEndian32(m_changeCounter, bytes);
                m_segments[1].Write(bytes, HeaderChangeCounter, 4);
                m_segments[1].Flush();
            }
        }
        m_journal.Clear(SegmentPath());
        std::fprintf(stderr, "%s: a commit a program left unfinished was rolled back (%d blocks)\n",
                     shown.CText(), blocks);
        break;
    case RollbackJournal::Outcome::Torn:
    case RollbackJournal::Outcome::Foreign:
        m_journal.Clear(SegmentPath());
        std::fprintf(stderr, "%s: a journal %s was ignored\n", shown.CText(),
                     outcome == RollbackJournal::Outcome::Torn ? "torn while it was written"
                                                               : "of another data file");
        break;
    default:
        std::fprintf(stderr, "%s: the journal of an unfinished commit could not be played back\n",
                     shown.CText());
        break;
    }
}

// --- the update lock and file operations --------------------------------------------

bool DataFile::AcquireUpdateLock(FileSession* session, bool wait) {
    if (!session->IsUpdating()) {
        int16_t code = session->BeginUpdate(wait);
        if (code != 0) {
            session->SetError(code);
            return false;
        }
    }
    if (m_updateHolder == session)
        return true;
    if (m_updateHolder == nullptr) {
        bool had = !m_multiUser || LockUpdateByte();
        if (!had && wait) {
            SetCursorShape(CursorCode::Save);
            bool first = true;
            while (!had) {
                if (first)
                    SetCursorShape(CursorCode::Busy);
                first = false;
                if (!PauseForRetry())
                    break;
                had = LockUpdateByte();
            }
            SetCursorShape(CursorCode::Restore);
        }
        if (had) {
            // Commit rule 7: another program may have committed since.
            CheckChangeCounter();
            m_updateHolder = session;
            // Commit rule 9, then 6.
            RecoverFromJournal();
            FindDeadWritersMarker(session);
            return true;
        }
    }
    session->SetError(ErrorLocked);
    return false;
}

void DataFile::ReleaseUpdateLock(FileSession* session, bool flush) {
    if (m_updateHolder != session || session == nullptr)
        return;
    // Commit rule 5: synced when asked, then the marker goes, then the byte.
    // A hold that wrote nothing has nothing of its own to sync.
    if (flush && m_wroteUnderLock)
        for (DiskFile& file : m_segments)
            file.Flush();
    m_wroteUnderLock = false;
    // Commit rule 9: an update that made a segment file and did not commit
    // it has taken the file away; the journal naming it goes before the
    // marker.
    if (m_journal.IsPending())
        m_journal.Clear(SegmentPath());
    // A single-user file keeps its marker until it is closed: no other
    // program can look for it meanwhile.
    if (m_multiUser)
        RemoveWriterMarker();
    m_journal.ForgetLengths();
    std::fill(std::begin(m_segmentMade), std::end(m_segmentMade), false);
    m_zeroFrom = m_zeroTo = 0;
    if (m_multiUser)
        UnlockUpdateByte();
    m_updateHolder = nullptr;
    m_headerSession = nullptr;
}

int16_t DataFile::BeginOperation(FileSession* session, FileSession*& operation) {
    if (session != nullptr && session->IsUpdating()) {
        operation = session;
        return session->PendingError();
    }
    operation = MakeFileSession(m_manager, session != nullptr ? session->Context() : m_context).release();
    if (operation == nullptr)
        return ErrorOutOfMemory;
    int16_t code = operation->BeginUpdate(true);
    if (code != 0) {
        delete operation;
        operation = nullptr;
    }
    return code;
}

int16_t DataFile::EndOperation(FileSession* session, FileSession* operation, int16_t code) {
    int16_t found = 0;
    if (operation == session && session != nullptr) {
        found = session->PendingError();
        session->SetError(0, true);
    } else if (operation != nullptr) {
        found = operation->EndUpdate(true, false, false);
        delete operation;
    }
    return code != 0 && code != DataPendingError ? code : found;
}

bool DataFile::LockRecordByte(const RecordAddress& address) {
    return LockByte(m_segments[address.segment],
                    static_cast<uint32_t>(address.block) * BlockSize + static_cast<uint16_t>(address.offset));
}

bool DataFile::UnlockRecordByte(const RecordAddress& address) {
    return UnlockByte(m_segments[address.segment], static_cast<uint32_t>(address.block) * BlockSize +
                                                       static_cast<uint16_t>(address.offset));
}

bool DataFile::LockUpdateByte() {
    return LockByte(m_segments[1], 0);
}
bool DataFile::UnlockUpdateByte() {
    return UnlockByte(m_segments[1], 0);
}

// --- blocks ---------------------------------------------------------------------------

// Takes the head of a free chain; a head that is not a free block drops the
// chain and sets the damage flag.
bool DataFile::TakeFromChain(FileSession* session, RecordAddress& head, RecordAddress& result) {
    uint8_t* data = nullptr;
    if (m_cache->GetBlock(session, this, head.segment, head.block, data, false) &&
        data[MarkerOffset] == MarkerFree) {
        result = head;
        result.offset = 0;
        Unpack(data + NextBlockOffset, head);
        // The head goes into the header, which takes only the address of a
        // block its segments hold (check rule 1 of block_checks.h): a link
        // that names none ends the chain there.
        if (!IsEmpty(head) && !HoldsChainBlock(head)) {
            head = RecordAddress{};
            SetDamageFlag(session);
        }
        m_freeCount = FreeCountPlus(m_freeCount, -1);
        m_headerChanged = true;
        WriteHeaderBlock(session);
        return true;
    }
    session->SetError(0, true);
    head = RecordAddress{};
    m_headerChanged = true;
    WriteHeaderBlock(session);
    SetDamageFlag(session);
    return false;
}

bool DataFile::HoldsChainBlock(const RecordAddress& address) const {
    return address.segment >= 1 && address.segment <= m_segmentCount && address.block >= 0 &&
           address.block < HeldBlocks(address.segment) && !(address.segment == 1 && address.block == 0);
}

int32_t DataFile::HeldBlocks(int segment) const {
    const SegmentState& state = m_segmentTable[segment];
    int64_t length = m_segments[segment].Size();
    return static_cast<int32_t>(
        std::min<int64_t>({state.size, MaxSegmentBlocks, (length + BlockSize - 1) / BlockSize}));
}

// The blocks past a segment's use, taken in turn. A damaged table may give
// a use below zero or a size past the file's end: the walk starts at the
// first block and ends at the last the file holds.
bool DataFile::TakeNeverUsed(FileSession* session, RecordAddress& result) {
    for (int segment = 1; segment <= m_segmentCount; ++segment) {
        SegmentState& state = m_segmentTable[segment];
        if (state.used >= state.size)
            continue;
        if (state.used < 0) {
            state.used = 0;
            m_headerChanged = true;
            WriteHeaderBlock(session);
            SetDamageFlag(session);
        }
        // Blocks this holder grew segment 1 by are in the file: no need to
        // ask the file for its length.
        auto grown = [&](int32_t candidate) {
            return segment == 1 && candidate >= m_zeroFrom && candidate < m_zeroTo &&
                   m_zeroGeneration == m_cacheGeneration && m_updateHolder == session;
        };
        const int32_t held = grown(state.used) && state.size <= m_zeroTo ? state.size : HeldBlocks(segment);
        while (state.used < held) {
            int32_t candidate = state.used;
            uint8_t* data = nullptr;
            bool zeroed = grown(candidate);
            bool free = zeroed ? (*m_cache).GetZeroedBlock(session, this, segment, candidate, data)
                               : m_cache->GetBlock(session, this, segment, candidate, data, false);
            free = free && data[MarkerOffset] == MarkerFree;
            if (!free) {
                session->SetError(0, true);
                SetDamageFlag(session);
            }
            ++state.used;
            m_freeCount = FreeCountPlus(m_freeCount, -1);
            m_headerChanged = true;
            WriteHeaderBlock(session);
            if (free) {
                result = RecordAddress{static_cast<int16_t>(segment), 0, candidate};
                return true;
            }
        }
    }
    return false;
}

// Segment 1 grows by 40 blocks (fewer at its limit), written directly and
// flushed, never through the cache. The zeros are a constant, so a growth
// asks for no memory.
bool DataFile::GrowSegment1(FileSession* session, RecordAddress& result) {
    static constexpr uint8_t Zeros[GrowthBlocks * BlockSize] = {};
    SegmentState& state = m_segmentTable[1];
    // Check rule 1 keeps a negative size out of the table; the growth
    // writes only where a segment can have blocks.
    if (state.size < 0)
        return false;
    int32_t added = std::min(GrowthBlocks, MaxSegmentBlocks - state.size);
    if (added <= 0)
        return false;
    // Commit rule 5.
    NoteWriting();
    while (added > 0 && m_segments[1].WriteAt(Zeros, state.size * BlockSize, added * BlockSize) != 0)
        --added;
    if (added == 0)
        return false;
    if (m_multiUser)
        m_segments[1].Flush();
    m_zeroFrom = state.size + 1;
    m_zeroTo = state.size + added;
    m_zeroGeneration = m_cacheGeneration;
    result = RecordAddress{1, 0, state.size};
    state.used = state.size + 1;
    state.size += added;
    m_freeCount = FreeCountPlus(m_freeCount, added - 1);
    m_headerChanged = m_structureChanged = true;
    WriteHeaderBlock(session);
    return true;
}

bool DataFile::AllocateBlock(FileSession* session, RecordAddress& address, uint8_t*& data) {
    data = nullptr;
    if (session->PendingError() != 0 || !ReadHeader(session, false, true))
        return false;
    RecordAddress result;
    bool found = false;
    if (!IsEmpty(m_freeChain))
        found = TakeFromChain(session, m_freeChain, result);
    for (int segment = 1; segment <= m_segmentCount && !found; ++segment)
        if (!IsEmpty(m_segmentTable[segment].freeChain))
            found = TakeFromChain(session, m_segmentTable[segment].freeChain, result);
    if (!found)
        found = TakeNeverUsed(session, result);
    if (!found)
        found = GrowSegment1(session, result);
    if (!found) {
        session->SetError(NoBlockAllocated);
        return false;
    }
    if (!m_cache->GetBlock(session, this, result.segment, result.block, data, false))
        return false;
    std::memset(data, 0, BlockSize);
    address = result;
    return true;
}

bool DataFile::AllocateBlockAddress(FileSession* session, RecordAddress& address) {
    uint8_t* data = nullptr;
    return AllocateBlock(session, address, data);
}

void DataFile::FreeBlock(FileSession* session, int segment, int32_t block) {
    uint8_t* data = nullptr;
    if (TakeBackBlock(session, segment, block, data))
        PutOnFreeChain(session, segment, block, data);
}

// Commit rule 3: zeroed now, chained at the write-back.
void DataFile::FreeRecordBlockWhenWritten(FileSession* session, int segment, int32_t block) {
    uint8_t* data = nullptr;
    if (!TakeBackBlock(session, segment, block, data))
        return;
    if (session->IsUpdating())
        m_freedBlocks.push_back(FreedBlock{static_cast<uint32_t>(block), static_cast<uint32_t>(segment),
                                           FreedSessionIndex(session)});
    else
        PutOnFreeChain(session, segment, block, data);
}

// Zeroes a used block that is given back; false (and nothing changed) for
// the header, a block past the segment's use or one that is free already.
bool DataFile::TakeBackBlock(FileSession* session, int segment, int32_t block, uint8_t*& data) {
    if (session->PendingError() != 0 || !ReadHeader(session, false, true))
        return false;
    if (segment >= 1 && segment <= m_segmentCount && block < m_segmentTable[segment].used &&
        m_cache->GetBlock(session, this, segment, block, data, false) && data[MarkerOffset] != 0 &&
        !(segment == 1 && block == 0)) {
        std::memset(data, 0, BlockSize);
        BlockCache::ClearHeaderOwner(data);
        BlockCache::MarkDirty(data);
        return true;
    }
    session->SetError(0, true);
    return false;
}

// The block is free (zeroed) already: it ends the segment's use or heads
// its free chain.
void DataFile::PutOnFreeChain(FileSession* session, int segment, int32_t block, uint8_t* data) {
    LinkFreeBlock(segment, block, data);
    BlockCache::MarkDirty(data);
    CountFreeBlock(session);
}

// The segment's use or free chain taking a free block, and the block's
// bytes the link to the chain's next block.
void DataFile::LinkFreeBlock(int segment, int32_t block, uint8_t* data) {
    SegmentState& state = m_segmentTable[segment];
    if (block == state.used - 1) {
        state.used = block;
    } else {
        Pack(state.freeChain, data + NextBlockOffset);
        state.freeChain = RecordAddress{static_cast<int16_t>(segment), 0, block};
    }
}

void DataFile::CountFreeBlock(FileSession* session) {
    m_freeCount = FreeCountPlus(m_freeCount, 1);
    m_headerChanged = true;
    WriteHeaderBlock(session);
}

// Commit rule 3: the blocks an update kept back join their free chains as
// its write-back begins (commit rule 4).
void DataFile::ChainFreedBlocks(FileSession* session) {
    std::deque<FreedBlock> freed;
    std::vector<FileSession*> sessions = m_freedSessions;
    // Nearly always every block waiting is the session's: the list is taken
    // whole rather than copied.
    auto others = [&](const FreedBlock& item) { return m_freedSessions[item.session] != session; };
    if (session == nullptr || std::none_of(m_freedBlocks.begin(), m_freedBlocks.end(), others)) {
        freed.swap(m_freedBlocks);
    } else {
        std::deque<FreedBlock> kept;
        for (const FreedBlock& item : m_freedBlocks)
            (others(item) ? kept : freed).push_back(item);
        m_freedBlocks.swap(kept);
    }
    if (session == nullptr) {
        m_freedSessions.clear();
        m_freedEntries.Clear();
    } else {
        DropFreedSession(session);
        ForgetFreedEntries(session);
    }
    for (const FreedBlock& item : freed) {
        FileSession* owner = sessions[item.session];
        if (item.block >= m_segmentTable[item.segment].used)
            continue;
        // Still free: nothing takes a block of this list while it waits.
        // Most of a large update's freed blocks wait in the spill file, and
        // take their link there.
        bool linked = false;
        (*m_cache).ChangeBlock(owner, this, item.segment, item.block, [&](uint8_t* data) {
            if (data[MarkerOffset] != MarkerFree)
                return false;
            LinkFreeBlock(item.segment, item.block, data);
            linked = true;
            return true;
        });
        if (linked)
            CountFreeBlock(owner);
    }
}

void DataFile::ForgetFreedBlocks(FileSession* session) {
    std::erase_if(m_freedBlocks,
                  [&](const FreedBlock& item) { return m_freedSessions[item.session] == session; });
    DropFreedSession(session);
    ForgetFreedEntries(session);
}

uint16_t DataFile::FreedSessionIndex(FileSession* session) {
    size_t free = m_freedSessions.size();
    for (size_t place = 0; place < m_freedSessions.size(); ++place) {
        if (m_freedSessions[place] == session)
            return static_cast<uint16_t>(place);
        if (m_freedSessions[place] == nullptr && free == m_freedSessions.size())
            free = place;
    }
    // Only the holder of the update lock gives back blocks (commit rule 1),
    // and its update ends by chaining or forgetting them: the places never
    // come near the index's limit, 1 << FreedSessionBits.
    if (free == m_freedSessions.size())
        m_freedSessions.push_back(session);
    else
        m_freedSessions[free] = session;
    return static_cast<uint16_t>(free);
}

void DataFile::DropFreedSession(FileSession* session) {
    if (m_freedBlocks.empty()) {
        m_freedSessions.clear();
        return;
    }
    std::replace(m_freedSessions.begin(), m_freedSessions.end(), session, static_cast<FileSession*>(nullptr));
}

void DataFile::ForgetFreedEntries(FileSession* session) {
    m_freedEntries.ForgetSession(session);
}

// Commit rule 3: an entry emptied inside an update is not taken again
// before its write-back.
void DataFile::NoteFreedEntry(FileSession* session, const RecordAddress& address) {
    if (session->IsUpdating())
        m_freedEntries.Add(address, session);
}

bool DataFile::EntryFreedInUpdate(const RecordAddress& address) const {
    return m_freedEntries.Contains(address);
}

void DataFile::SetDamageFlag(FileSession* session) {
    if (m_damaged)
        return;
    if (session != nullptr && session->IsUpdating()) {
        m_damaged = true;
        m_headerChanged = true;
        WriteHeaderBlock(session);
        return;
    }
    std::unique_ptr<FileSession> marking = MakeFileSession(m_manager, m_context);
    FileSession& repair = *marking;
    repair.BeginUpdate(true);
    uint8_t* header = nullptr;
    if (AcquireUpdateLock(&repair, true) && m_cache->GetBlock(&repair, this, 1, 0, header, m_multiUser)) {
        header[HeaderDamageFlag] = 1;
        m_damaged = true;
        BlockCache::MarkDirty(header);
    }
    repair.EndUpdate(true, false, true);
}

// --- exclusive use and modes ------------------------------------------------------------

int16_t DataFile::BeginExclusiveUse(DataContext* context, OpenDataFile* link) {
    (void)context;
    if (!m_multiUser)
        return 0;
    if (m_exclusiveLevel > 0) {
        if (link != m_exclusiveOwner)
            return 1;
        ++m_exclusiveLevel;
        return 0;
    }
    if (!LockBytes(m_segments[1], UsersAnchorByte, 1))
        return 1;
    if (!IsAlone()) {
        UnlockBytes(m_segments[1], UsersAnchorByte, 1);
        return 1;
    }
    CheckChangeCounter();
    m_exclusiveLevel = 1;
    m_exclusiveOwner = link;
    return 0;
}

int16_t DataFile::EndExclusiveUse(OpenDataFile* link, bool all) {
    if (link != m_exclusiveOwner || m_exclusiveLevel == 0)
        return m_exclusiveLevel;
    m_exclusiveLevel = all ? 0 : m_exclusiveLevel - 1;
    if (m_exclusiveLevel > 0)
        return m_exclusiveLevel;
    m_exclusiveOwner = nullptr;
    return UnlockBytes(m_segments[1], UsersAnchorByte, 1) ? 1 : 0;
}

int16_t DataFile::SwitchMode(bool multiUser) {
    if (multiUser == m_multiUser)
        return 0;
    BlockCache& cache = (*m_cache);
    // Closing a handle drops every lock on it, and the cache knows blocks
    // by handle: nothing of this program may be in the middle of an update.
    for (int segment = 1; segment <= m_segmentCount; ++segment)
        if (m_segments[segment].IsOpen() && cache.HoldsBlocksOf(m_segments[segment]))
            return ErrorLocked;
    if (m_updateHolder != nullptr)
        return ErrorLocked;
    // Commit rule 5: in multi-user use the marker lasts only while the
    // update lock is held.
    RemoveWriterMarker();
    bool mode = multiUser;
    bool retried = false;
    int16_t result = 0;
    for (int segment = 1; segment <= m_segmentCount; ++segment) {
        DiskFile& file = m_segments[segment];
        if (!file.IsOpen())
            continue;
        String255 path;
        path.Copy(file.FullPath());
        cache.EvictFile(file);
        file.Close();
        m_exclusiveLevel = 0;
        m_exclusiveOwner = nullptr;
        int16_t code = file.Open(path, nullptr, m_readOnly, !mode);
        if (code == 0 && mode && file.SupportsLocking() != 0)
            code = LockingNotSupported;
        if (code == 0)
            continue;
        if (retried)
            FatalError(SegmentReopenFailed, nullptr);
        file.Close();
        mode = m_multiUser;
        retried = true;
        result = code;
        file.Open(path, nullptr, m_readOnly, !mode);
        segment = 0; // start again from segment 1 in the old mode
    }
    m_multiUser = mode;
    m_journal.KeepOpen(!m_multiUser);
    m_registered = false;
    if (m_multiUser) {
        std::unique_ptr<FileSession> registering = MakeFileSession(m_manager, m_context);
        FileSession& session = *registering;
        session.BeginUpdate(true);
        if (AcquireUpdateLock(&session, true))
            Register(&session);
        session.EndUpdate(false, false, false);
    }
    return result;
}
