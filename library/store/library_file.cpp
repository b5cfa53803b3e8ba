/*
 * Keeps a library of classes in a data file, one class index record per class, and serves their
 * contents from a cache shared through ClassStore. Opening creates, opens or converts the file,
 * registers the index and accepts the file only when its settings record holds a valid library
 * number. Loading unpacks a record's content into a cached row; use counts, attached objects and
 * change marks then decide when that row may be discarded, and saving packs it back into the
 * record. A null m_link stands for a closed library. Closing saves changed rows before it drops
 * them and gives up the link.
 */
#include "library/store/library_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/definition_change.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"
#include "data/files/shared_error_text.h"
#include "data/records/slot_definition_change.h"
#include "library/library_errors.h"
#include "library/older/old_library_conversion.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/class_store.h"
#include "library/store/library_hooks.h"
#include "library/store/settings_block.h"

namespace {

ItemCache& Cache() {
    return ClassStore().Cache();
}

// The header of a system table's data block: 16-bit fields at 2, 4 and 6,
// 32-bit fields at 8 to 20; bit 6 of byte 0 marks the other byte order.
constexpr int32_t SystemTableHeaderLength = 24;
constexpr uint8_t OtherByteOrder = 0x40;

// Swaps the header fields of a system table's block in place when it is
// marked as written in the other byte order; true when it did.
bool SwapSystemTableHeader(ListObject& row) {
    // Runs on loading and again on saving. The mark in byte 0 is left set, so the second run swaps
    // the same fields back and the record keeps the byte order it was written in.
    FullValueCell cell;
    row.GetColumnValue(ContentSystemTableBlock, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // The length check also covers the swaps below: the last field starts at 20 and ends at 24,
    // which is the header length. A missing or shorter block is left as it is.
    if (bytes == nullptr || length < SystemTableHeaderLength || (bytes[0] & OtherByteOrder) == 0)
        return false;
    std::vector<uint8_t> copy(bytes, bytes + length);
    for (int offset : {2, 4, 6})
        SwapBytes16(copy.data() + offset);
    for (int offset : {8, 12, 16, 20})
        SwapBytes32(copy.data() + offset);
    FullValueCell swapped;
    swapped.SetData(TypeBinary, copy.data(), length, 0);
    row.SetColumnValue(ContentSystemTableBlock, swapped, false, false);
    return true;
}

// The count must not exceed the length of either string, since neither is checked here. A count of
// 0 gives true.
bool FoldedPrefixEqual(const CountedString& a, const CountedString& b, int32_t count) {
    for (int32_t n = 0; n < count; ++n)
        if (FoldChar(a.Text()[n]) != FoldChar(b.Text()[n]))
            return false;
    return true;
}

} // namespace

// Copies a disk file into another in pieces of at most 4096 bytes, each
// written at the offset it was read from; the first error ends the copy.
int16_t CopyDiskFileInPieces(DiskFile& source, DiskFile& target, std::vector<int32_t>* pieces) {
    int32_t size = source.Size();
    std::vector<uint8_t> buffer(LibraryCopyPiece);
    for (int32_t offset = 0; offset < size; offset += LibraryCopyPiece) {
        // The last piece may be shorter: with pieces of 4096, a source of 10000 bytes is copied as
        // 4096, 4096 and 1808. An empty source writes nothing and returns 0.
        int32_t count = std::min(LibraryCopyPiece, size - offset);
        int16_t code = source.Read(buffer.data(), offset, count);
        if (code == 0)
            code = target.Write(buffer.data(), offset, count);
        if (code != 0)
            return code;
        // A piece is listed only after both its read and its write succeeded, so after an error
        // the list still tells how much was copied.
        if (pieces != nullptr)
            pieces->push_back(count);
    }
    return 0;
}

LibraryFile::LibraryFile() {
    m_sessionHolder.Create();
}

LibraryFile::~LibraryFile() {
    // Even without an open file the cache can hold temporary items under this library. Close drops
    // the cached items itself but returns at once when there is no link, hence the second branch.
    if (m_link != nullptr)
        Close();
    else
        DropCachedItems();
    // The session goes last, after the closing and the cache clean-up above.
    m_sessionHolder.Destroy();
}

// ---- Errors ----

int16_t LibraryFile::MapError(int16_t code) {
    if (code == 0)
        return 0;
    LibrarySessionScope scope(*this);
    // The reported code replaces the one passed in, and the cases below test that new value.
    // Several data file codes fold into one library error; a code without a case is returned
    // unchanged.
    code = ReportDataError(code);
    switch (code) {
    case DataFileRefused:
        return LibraryNotALibrary;
    case NoBlockAllocated:
    case 1206:
        return LibraryDataFileDamaged;
    case SegmentFileClosed:
    case 1029:
    case 1262:
    case ErrorDirectoryIndexDamaged:
    case SlotRecordDamaged:
    case NoRecordNumberIndex:
        return LibraryClassIndexDamaged;
    default:
        return code;
    }
}

// ---- Opening and closing ----

int16_t LibraryFile::Open(DiskFile* file, const CountedString& name, const CountedString* folder,
                          uint8_t mode, bool openOption, bool create, bool loadTables, bool noConvert,
                          int16_t* conversionResult) {
    // An object that is still open is closed first, which saves its changed items before the new
    // file takes its place.
    if (m_link != nullptr)
        Close();
    m_fileMode = mode;
    LibrarySessionScope scope(*this);
    int16_t error =
        OpenSteps(file, name, folder, openOption, create, loadTables, noConvert, conversionResult);
    // The update is ended whether or not the steps succeeded. Its result counts only when they
    // gave no error or just DataPendingError; otherwise the earlier error is the one reported.
    int16_t ended = EndCurrentUpdateWith(true, false, false);
    if (error == 0 || error == DataPendingError)
        error = ended;
    return MapError(error);
}

// Runs inside the session scope that Open holds. Each stage is entered only while error is still
// 0, so a failure falls through to the common clean-up at the end.
int16_t LibraryFile::OpenSteps(DiskFile* file, const CountedString& name, const CountedString* folder,
                               bool openOption, bool create, bool loadTables, bool noConvert,
                               int16_t* conversionResult) {
    int16_t error = 0;
    // A new file is only laid out here; it is then opened by the same call as an existing one.
    if (create)
        error = CreateDataFile(name, folder, IsSmallFile() ? LibraryFileSmallSize : LibraryFileInitialSize,
                               true, true, file);
    if (error == 0) {
        error = OpenDataFileByName(m_link, name, folder, m_fileMode != 0, openOption, true, file);
        // An existing file that does not open may be a library in an older format. Unless
        // noConvert is set, it is converted and opened again by name. If the conversion returns
        // something other than 0 or LibraryConversionFailed, the error of the first attempt
        // stands.
        if (error != 0 && !create) {
            if (noConvert) {
                error = LibraryNotALibrary;
            } else {
                int16_t converted =
                    ConvertOldLibrary(this, file, name, folder, m_fileMode, openOption, conversionResult);
                // The converted library has taken the file's place.
                if (converted == 0)
                    error =
                        OpenDataFileByName(m_link, name, folder, m_fileMode != 0, openOption, true, nullptr);
                else if (converted == LibraryConversionFailed)
                    error = converted;
            }
        }
    }
    // The clean-up and the other methods take a null link as closed, so a failed open must not
    // leave a value in it.
    if (error != 0)
        m_link = nullptr;
    if (error == 0) {
        // The index has to be tied to the data file before a record is read or written, as the
        // slot check and the settings record below both go through it.
        String255 indexName;
        LoadResourceText(TextClassIndexName, indexName);
        RegisterClassIndex(indexName);
        if (!create)
            error = ConvertClassIndexSlot();
    }
    if (error == 0) {
        // The mode asked for is replaced by the one the data file really has, reduced to 0 or 1.
        m_fileMode = IsDataFileMultiUser(m_link) ? 1 : 0;
        if (!BeginWrite(false))
            error = ErrorLocked;
    }
    if (error == 0 && create)
        error = CreateSettingsRecord();
    if (error == 0) {
        int16_t blockError = 0;
        LibraryHeaderBlock header(this, true, blockError);
        // A data file without the settings record is no library (and 1
        // would read as success once mapped).
        error = blockError == LibraryUnknownItem ? LibraryNotALibrary : blockError;
        if (error == 0) {
            const uint8_t* block = header.Block();
            uint32_t number = SettingsLibraryNumber(block);
            uint32_t copy = SettingsLibraryNumberCopy(block);
            // The library number is stored twice. It is accepted only when both copies agree and
            // are not 0: 7 and 7 pass, 7 and 0 or 0 and 0 do not.
            if (copy == 0 || copy != number) {
                error = LibraryNotALibrary;
            } else {
                m_libraryNumber = number;
                m_settingsChanged = block[SettingsChangedOffset];
            }
        }
        // The block is closed before the settings item is unloaded below, so that the header no
        // longer uses the cache entry when it goes.
        header.CloseBlock();
        if (error == 0) {
            UnloadItem(ItemSettingsBlock);
            if (create && !IsSmallFile()) {
                // The first segment of a new file is flushed at once. GetSegmentFile is followed
                // by Detach here and in the other places that use it; keep the two together.
                DiskFile segment;
                GetSegmentFile(m_link, 1, segment);
                segment.Flush();
                segment.Detach();
            }
            // The system tables are loaded last, when the library number is known and the file has
            // been accepted.
            if (loadTables)
                LoadLibrarySystemTables(this);
        }
    }
    EndWrite();
    if (error != 0) {
        // Open already holds the scope, so the inner half of Close is called directly. It does
        // nothing when the link was never made, while the base class is closed in either case.
        CloseInScope();
        Library::Close();
        // A file that this call created by name is removed again after a failure. One handed in by
        // the caller as an open DiskFile is left for the caller to deal with.
        if (create && file == nullptr)
            DeleteDiskFile(name, folder);
    }
    return error;
}

// Enters the class index under this library's own address, first its name and then its data file.
// CloseInScope removes the entry under the same address.
void LibraryFile::RegisterClassIndex(const CountedString& name) {
    ItemAddress address = ClassIndex::Address(this);
    SetFileClassName(address, GroupClassIndex, name, true);
    SetFileClassDataFile(address, GroupClassIndex, m_link, 1);
}

int16_t LibraryFile::ConvertClassIndexSlot() {
    ItemAddress address = ClassIndex::Address(this);
    int32_t slot = GetFileClassSlotNumber(address, GroupClassIndex, m_link);
    const RecordDefinition* definition = ClassIndexDefinition();
    // Without a slot for the index, or without a definition to compare it with, there is nothing
    // to convert and the open goes on.
    if (slot <= 0 || definition == nullptr)
        return 0;
    // A stored definition that the check finds unchanged, or that cannot be
    // compared, is left as it is.
    bool changing = false;
    // The first callback lets a difference at text level count only when textChanged is set, while
    // other levels always count. The second shows the working message.
    int16_t code = CheckAndChangeSlotDefinition(
        m_link, address, slot, *definition, ChangeModeRequired,
        [](const SlotDefinitionCheck& check) { return check.level != ChangeLevelText || check.textChanged; },
        [] { UserDialogs().showWorkingMessage(false, false, false, false, TextUpdatingClassIndex, nullptr); },
        changing);
    // When no change was under way, the code of the check is dropped and the open continues. Only
    // a change that was started can make it fail, and only then is there a message to close.
    if (!changing)
        return 0;
    UserDialogs().closeWorkingMessage();
    return code;
}

int16_t LibraryFile::CreateSettingsRecord() {
    ClassIndex index(*this);
    index.Clear();
    index.SetInteger(IndexFieldType, ClassTypeSettings);
    // Every key part of index 2 holds a value from the start, so that the
    // key the record is filed under is the one its stored fields give.
    index.SetInteger(IndexFieldFlags, 0);
    index.SetText(IndexFieldName, String255(""), false);
    index.SetNow(IndexFieldCreated);
    index.SetNow(IndexFieldModified);
    // The record is inserted under its fixed number before it has content, because the header
    // block below works on the record as an item of this library. Its content follows with Save.
    int16_t error = index.Insert(ItemSettingsBlock, true);
    if (error != 0)
        return error;
    int16_t blockError = 0;
    LibraryHeaderBlock header(this, true, blockError);
    if (blockError != 0)
        return blockError;
    // The new block gets its library number here, and the number is copied to m_libraryNumber
    // before Save writes the item back through the index.
    header.InitNew();
    // The check values of the flags need the library number.
    m_libraryNumber = SettingsLibraryNumber(header.Block());
    error = header.Save(true);
    header.CloseBlock();
    return error;
}

void LibraryFile::Close() {
    // Closing a closed library does nothing, so Close may be called more than once.
    if (m_link == nullptr)
        return;
    {
        // The inner block ends the session scope before the base class is closed.
        LibrarySessionScope scope(*this);
        CloseInScope();
    }
    Library::Close();
}

// The caller must hold a session scope. The order matters: changed items are saved while the link
// still works, then the cache entries go, then the index entry in the context, and the link is
// closed last.
void LibraryFile::CloseInScope() {
    if (m_link == nullptr)
        return;
    m_hasPlaceholder = false;
    SaveChangedItems();
    DropCachedItems();
    if (DataContext* context = CurrentDataContext())
        context->RemoveFileClassEntry(ClassIndex::Address(this), GroupClassIndex);
    CloseDataFileLink(m_link);
    m_link = nullptr;
}

// Grants each request and ignores its argument. Callers still test the result and return
// ErrorLocked when it is refused.
bool LibraryFile::BeginWrite(bool) {
    return true;
}

void LibraryFile::SetFileMode(uint8_t mode) {
    if (m_link == nullptr || mode == m_fileMode)
        return;
    LibrarySessionScope scope(*this);
    SetDataFileMultiUser(m_link, mode != 0);
    // The mode is read back rather than assumed: if 1 is asked for and the data file stays
    // single-user, m_fileMode becomes 0.
    m_fileMode = IsDataFileMultiUser(m_link) ? 1 : 0;
}

// ---- Settings ----

void LibraryFile::GetSetting(int16_t n, ValueCell& out) {
    LibrarySessionScope scope(*this);
    int16_t error = 0;
    LibraryHeaderBlock header(this, false, error);
    ListObject* properties = error == 0 ? header.GetPropertiesRow() : nullptr;
    // A header that does not open and a missing properties row both give an empty character value,
    // so the caller gets no error code.
    if (properties == nullptr)
        out.SetEmptyOfType(TypeCharacter, 0);
    else
        properties->GetColumnValue(n, TypeAsStored, 0, out, false);
    header.CloseBlock();
}

void LibraryFile::SetSetting(int16_t n, ValueCell& value, bool save) {
    LibrarySessionScope scope(*this);
    int16_t error = 0;
    LibraryHeaderBlock header(this, false, error);
    if (error == 0) {
        // With n of 0 no setting is changed, and the call can serve just to save. Without save,
        // the change stays marked in the loaded content until a later save writes it.
        if (n != 0) {
            if (ListObject* properties = header.GetPropertiesRow()) {
                properties->SetColumnValue(n, value, false, false);
                header.MarkChanged(ContentProperties);
            }
        }
        if (save)
            header.Save(true);
    }
    header.CloseBlock();
}

// This and the two setters below make their change through a LibrarySettingsEdit. The edit alters
// only the loaded block; without its Save the change would not reach the file.
void LibraryFile::MarkSettingsChanged() {
    LibrarySettingsEdit edit(*this);
    edit.MarkSettingsChanged();
    edit.Save();
}

void LibraryFile::GetAccessName(int16_t n, CountedString& out) {
    out.SetLength(0);
    // Access names count from 0 to AccessNameCount - 1, whereas the settings words further down
    // count from 1.
    if (n < 0 || n >= AccessNameCount || m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    int16_t error = 0;
    LibraryHeaderBlock header(this, true, error);
    // Names lie in entries of fixed size, each a length byte followed by the text. The stored
    // length is capped at AccessNameLimit, so a larger length byte cannot make the read run on.
    const uint8_t* name = header.Block() + SettingsNameBase + SettingsNameSize * n;
    out.SetBytes(name + 1, std::min<int32_t>(name[0], AccessNameLimit));
    OutputConvert(out, true);
    header.CloseBlock();
}

void LibraryFile::SetAccessName(int16_t n, const CountedString& text) {
    if (n < 0 || n >= AccessNameCount || m_link == nullptr)
        return;
    LibrarySettingsEdit edit(*this);
    edit.SetAccessName(n, text);
    edit.Save();
}

void LibraryFile::GetSettingsWord(int16_t n, int16_t& out) {
    out = 0;
    if (n < 1 || n > SettingsWordCount || m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    int16_t error = 0;
    LibraryHeaderBlock header(this, true, error);
    // Words are stored high byte first whatever the machine's own order. As n starts at 1, the
    // first word lies 2 bytes after SettingsWordBase and the third lies 6 bytes after it.
    out = static_cast<int16_t>(ReadBigEndian16(header.Block() + SettingsWordBase + 2 * n));
    header.CloseBlock();
}

void LibraryFile::SetSettingsWord(int16_t n, int16_t value) {
    if (n < 1 || n > SettingsWordCount || m_link == nullptr)
        return;
    LibrarySettingsEdit edit(*this);
    edit.SetSettingsWord(n, value);
    edit.Save();
}

// ---- LibrarySettingsEdit ----

LibrarySettingsEdit::LibrarySettingsEdit(LibraryFile& library)
    : m_library(library), m_scope(library), m_header(&library, true, m_error) {}

// The block is closed in the destructor's body, while the m_scope member still exists, so the
// session is still in place for it.
LibrarySettingsEdit::~LibrarySettingsEdit() {
    m_header.CloseBlock();
}

void LibrarySettingsEdit::SetSetting(int16_t n, ValueCell& value) {
    // A header that failed to open makes this a silent no-op; the caller learns of the error from
    // Save.
    if (m_error != 0 || n == 0)
        return;
    if (ListObject* properties = m_header.GetPropertiesRow()) {
        properties->SetColumnValue(n, value, false, false);
        m_header.MarkChanged(ContentProperties);
    }
}

void LibrarySettingsEdit::SetAccessName(int16_t n, const CountedString& text) {
    if (n < 0 || n >= AccessNameCount || m_library.m_link == nullptr)
        return;
    // The text is cut before the conversion and the length is limited again after it, because the
    // converted text need not be as long as the one passed in.
    CountedText<AccessNameLimit> cut;
    cut.SetBytes(text.Text(), std::min<int32_t>(text.Length(), AccessNameLimit));
    String255 copy;
    const CountedString& stored = ConvertedName(cut, true, copy);
    uint8_t* name = m_header.Block() + SettingsNameBase + SettingsNameSize * n;
    // The whole entry is cleared first, so nothing of a longer earlier name remains. If "Ann"
    // replaces "Margaret" and conversion leaves it alone, the entry holds 3, the three letters and
    // zeros.
    std::memset(name, 0, SettingsNameSize);
    int32_t length = std::min<int32_t>(stored.Length(), AccessNameLimit);
    name[0] = static_cast<uint8_t>(length);
    std::memcpy(name + 1, stored.Text(), static_cast<size_t>(length));
}

void LibrarySettingsEdit::SetSettingsWord(int16_t n, int16_t value) {
    if (n < 1 || n > SettingsWordCount || m_library.m_link == nullptr)
        return;
    // Must use the same offset and byte order as LibraryFile::GetSettingsWord.
    WriteBigEndian16(value, m_header.Block() + SettingsWordBase + 2 * n);
}

void LibrarySettingsEdit::MarkSettingsChanged() {
    // The mark is kept in two places, the stored block and the library's m_settingsChanged, which
    // opening fills from the same byte. Both are set so that they agree before the next open.
    m_header.Block()[SettingsChangedOffset] = 1;
    m_library.m_settingsChanged = 1;
}

int16_t LibrarySettingsEdit::Save() {
    // The header is asked to save even after an opening error, but that earlier error is the one
    // returned.
    int16_t saved = m_header.Save(true);
    return m_error != 0 ? m_error : saved;
}

// ---- The data file ----

int16_t LibraryFile::CheckClassIndex(int32_t& freeBlocks) {
    // Returns 1 when no file is open or when the file has no slot with the class index name; in
    // both cases the count of free blocks stays 0.
    freeBlocks = 0;
    if (m_link == nullptr)
        return 1;
    LibrarySessionScope scope(*this);
    // The file stays locked from here through the block scan and the rebuild, and the hold is
    // released on both ways out below.
    FileLockHold hold;
    if (hold.LockDataFile(m_link) != 0)
        return LibraryFileNotLockable;
    String255 name;
    LoadResourceText(TextClassIndexName, name);
    int32_t slot = 0;
    if (!FindSlotByName(m_link, name, slot, true)) {
        hold.Release();
        return 1;
    }
    // The scan fills freeBlocks and must succeed before the indexes are rebuilt; a failed scan
    // leaves them untouched.
    int16_t code = ScanDataFileBlocks(m_link, freeBlocks);
    if (code == 0)
        code = RebuildSlotIndexes(m_link, slot, true, false);
    hold.Release();
    return MapError(code);
}

void LibraryFile::GetSpaceFigures(int64_t& total, int32_t& freeBlocks, int64_t& used) {
    total = 0;
    freeBlocks = 0;
    used = 0;
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    int32_t administrative = 0;
    GetDataFileSpaceFigures(m_link, total, freeBlocks, administrative);
    // The used figure starts with the administrative blocks, and each slot's blocks are added to
    // it: 10 administrative blocks and slots of 30 and 5 give 45.
    used = administrative;
    int32_t* shares = nullptr;
    // Without the shares the slots cannot be counted, so the used figure then covers the
    // administrative blocks alone.
    if (GetSlotSpaceShares(m_link, shares) != 0)
        return;
    int32_t slot = 0;
    while (NextSlotNumber(m_link, slot)) {
        String255 name;
        SlotFigures figures;
        GetSlotInfo(m_link, shares, slot, name, figures, false);
        if (figures.blockCount > 0)
            used += figures.blockCount;
    }
    // The shares were allocated by GetSlotSpaceShares and are needed through the whole loop, so
    // they are freed only here.
    FreeSlotSpaceShares(m_link, shares);
}

int16_t LibraryFile::ReserveSpace(int32_t blocks) {
    if (m_link == nullptr)
        return 1;
    LibrarySessionScope scope(*this);
    bool lastAndEmpty = false;
    int32_t size = GetSegmentSize(m_link, 1, lastAndEmpty);
    // A segment that already has the wanted number of blocks is left alone; this call does not
    // shrink it.
    if (size >= blocks)
        return 0;
    int32_t reached = size;
    int16_t code = ExtendSegment(m_link, 1, blocks, reached);
    if (code != 0)
        return code;
    // A return of 0 from ExtendSegment does not prove that the full size was reached, so the
    // segment is measured again.
    reached = GetSegmentSize(m_link, 1, lastAndEmpty);
    if (reached >= blocks)
        return 0;
    String255 text;
    // The message depends on whether anything was gained. From 100 blocks with 500 wanted,
    // reaching 300 reports a partial reservation and still being at 100 reports none; the size
    // reached replaces the dollar sign.
    LoadResourceText(reached <= size ? TextSpaceNotReserved : TextSpacePartlyReserved, text);
    // Sixteen characters hold any 32-bit number, which takes at most 11 with its sign, and the
    // closing zero.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", reached);
    text.SubstituteDollar(String255(digits));
    // ErrorExplained carries no details of its own, so the text has to be set before it is
    // returned.
    SetSharedErrorText(text);
    return ErrorExplained;
}

void LibraryFile::GetFileName(CountedString& out, bool flag) {
    out.SetLength(0);
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    GetSegmentPath(m_link, 1, out, flag, true);
}

bool LibraryFile::IsSameFile(const CountedString& name, const CountedString* folder) {
    if (m_link == nullptr)
        return false;
    LibrarySessionScope scope(*this);
    DiskFile segment;
    GetSegmentFile(m_link, 1, segment);
    // The first segment stands for the library, so the path of a further segment does not count as
    // the same file.
    bool same = segment.IsSameFile(name, folder);
    segment.Detach();
    return same;
}

int16_t LibraryFile::LockFile() {
    if (m_link == nullptr)
        return 1;
    LibrarySessionScope scope(*this);
    DataContext* context = CurrentDataContext();
    return context == nullptr ? 1 : context->LockDataFiles(m_link);
}

void LibraryFile::UnlockFile(bool flag) {
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    if (DataContext* context = CurrentDataContext())
        context->UnlockDataFiles(m_link, flag);
}

// Needs an open link and the caller's session scope, as it checks neither. A segment without an
// open file gives FileNotOpen.
int16_t LibraryFile::CopySegment(int segment, DiskFile& target) {
    DiskFile source;
    GetSegmentFile(m_link, segment, source);
    int16_t code = source.IsOpen() ? CopyDiskFileInPieces(source, target, nullptr) : FileNotOpen;
    source.Detach();
    return code;
}

int16_t LibraryFile::CopyToFile(DiskFile& target) {
    if (m_link == nullptr)
        return 1;
    LibrarySessionScope scope(*this);
    int16_t code = CopySegment(1, target);
    int count = GetSegmentCount(m_link);
    // Further segments go to the target's own segment names beside it.
    const CountedString& path = target.FullPath();
    std::string full(reinterpret_cast<const char*>(path.Text()), path.Length());
    // The folder keeps its closing slash: "/a/b/lib" gives "/a/b/", and a path without a slash
    // gives an empty folder.
    size_t slash = full.find_last_of('/');
    String255 folder(slash == std::string::npos ? "" : full.substr(0, slash + 1).c_str());
    // The first segment is already in the target, so the loop starts at 2. The first error ends
    // it, and segment files created before that stay where they are.
    for (int segment = 2; code == 0 && segment <= count; ++segment) {
        String255 name;
        SegmentFileName(path, segment, 0, false, name);
        DiskFile copy;
        code = copy.Create(name, &folder, false);
        if (code == 0)
            code = CopySegment(segment, copy);
        copy.Close();
    }
    return code;
}

// ---- Finding and listing classes ----

bool LibraryFile::FindItem(const CountedString& name, int32_t& item, int32_t& type, bool listUnprotected,
                           bool listAll) {
    if (m_link == nullptr)
        return false;
    String255 copy;
    const CountedString& wanted = ConvertedName(name, ConvertNames(), copy);
    // The cache is asked first, which spares the index search for a class that is already loaded.
    if (Cache().FindByName(this, wanted, item, type, listUnprotected, listAll))
        return true;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    // Both codes accepted here leave the index on a record from which the walk can start, even if
    // its name is not the wanted one.
    int16_t code = index.FirstByName(wanted);
    if (code != 0 && code != DataFoundEqual)
        return false;
    bool ignoreCase = LibraryFileNamesIgnoreCase(this);
    // The step limit ends the walk even if the index would keep on giving records.
    for (int32_t steps = index.StepLimit(); steps > 0; --steps) {
        int32_t found = index.CurrentItem();
        int32_t foundType = index.GetInteger(IndexFieldType);
        String255 stored;
        index.GetText(IndexFieldName, stored, found);
        bool same = stored.Length() == wanted.Length() &&
                    std::memcmp(stored.Text(), wanted.Text(), wanted.Length()) == 0;
        // The match is exact to the byte, except that file classes may also match without regard
        // to case when the library's file names ignore it.
        if (!same && foundType == ClassTypeFile && ignoreCase)
            same = NamesEqual(stored, wanted, true);
        if (same) {
            // A matching name that the filter refuses ends the search as not found; later records
            // are not tried.
            if (!index.PassesFilter(listUnprotected, listAll))
                return false;
            item = found;
            type = foundType;
            return true;
        }
        // Names that agree in their folded first characters may still hold the match further on,
        // so the walk goes on while they do. Looking for "Customer", "CUSTOMER" is stepped over
        // unless it matches, while "Dog" differs at its first letter and ends the search.
        int32_t prefix = std::min<int32_t>({IndexNameKeyLength, wanted.Length(), stored.Length()});
        if (!FoldedPrefixEqual(stored, wanted, prefix))
            return false;
        if (index.Step(2, 0) != 0)
            return false;
    }
    return false;
}

bool LibraryFile::NextItemByName(int32_t& item, CountedString* name, int32_t& type, bool listUnprotected,
                                 bool listAll) {
    // The item is both input and cursor: 0 starts the list, and the number last returned asks for
    // its successor. At the end it is set to 0, so passing it in again starts over.
    if (m_link == nullptr) {
        item = 0;
        return false;
    }
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    bool positioned = false;
    if (item == 0) {
        int16_t code = index.FirstByName(String255(""));
        positioned = code == 0 || code == DataFoundEqual;
    } else {
        // The last item is found by number and the step is then taken in index 2, the name order.
        // If it has been deleted meanwhile, the list ends here.
        positioned = index.FindByNumber(item) == DataFoundEqual && index.Step(2, 0) == 0;
    }
    for (int32_t steps = index.StepLimit(); positioned && steps > 0; --steps) {
        int32_t found = index.CurrentItem();
        // The settings record shares the index with the classes but is not one, so it is passed
        // over.
        if (found != ItemSettingsBlock && index.PassesFilter(listUnprotected, listAll)) {
            item = found;
            type = index.GetInteger(IndexFieldType);
            if (name != nullptr) {
                index.GetText(IndexFieldName, *name);
                OutputConvert(*name, ConvertNames());
            }
            return true;
        }
        positioned = index.Step(2, 0) == 0;
    }
    item = 0;
    return false;
}

bool LibraryFile::FindItemOfType(int32_t& item, int32_t type, CountedString* name, bool listUnprotected,
                                 bool listAll) {
    if (m_link == nullptr) {
        item = 0;
        return false;
    }
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    bool lookFirst = false;
    bool positioned = false;
    if (item == 0) {
        int16_t code = index.FirstByName(String255(""));
        positioned = lookFirst = code == 0 || code == DataFoundEqual;
    } else {
        // DataFoundEqual means the index stands on the item returned last time, which must be
        // stepped past. A code of 0 also gives a position but not that item, so the record there
        // has not been answered yet and is looked at first.
        int16_t code = index.FindByNumber(item);
        positioned = code == DataFoundEqual || code == 0;
        lookFirst = code == 0;
    }
    auto answer = [&]() {
        item = index.CurrentItem();
        if (name != nullptr) {
            index.GetText(IndexFieldName, *name);
            OutputConvert(*name, ConvertNames());
        }
        return true;
    };
    if (lookFirst && index.GetInteger(IndexFieldType) == type && index.PassesFilter(listUnprotected, listAll))
        return answer();
    // The step is part of the loop condition, so the starting record is not tested here; the
    // lookFirst test above is the one that covers it.
    for (int32_t steps = index.StepLimit(); positioned && steps > 0 && index.Step(2, 0) == 0; --steps) {
        if (index.GetInteger(IndexFieldType) == type && index.PassesFilter(listUnprotected, listAll))
            return answer();
    }
    item = 0;
    return false;
}

// ---- Creating, deleting and describing classes ----

int16_t LibraryFile::CreateItem(const CountedString& name, int32_t type, int32_t& item) {
    if (!BeginWrite(true))
        return ErrorLocked;
    item = 0;
    if (m_link == nullptr)
        return FileNotOpen;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    // A file class is given a chosen number: one more than that of the record next to the settings
    // record in index 1, or 1 if there is none. With 12 as the neighbour, 13 is tried. A number
    // out of range or already taken becomes 0.
    if (type == ClassTypeFile && index.FindByNumber(ItemSettingsBlock) == DataFoundEqual) {
        item = index.Step(1, 1) == 0 ? index.CurrentItem() + 1 : 1;
        if (item > ItemLastFileClass || item < 1)
            item = 0;
        else if (index.FindByNumber(item) == DataFoundEqual)
            item = 0;
    }
    // The search for a number may have left another record's fields in the index object, so they
    // are cleared before the new ones are set.
    index.Clear();
    index.SetText(IndexFieldName, name, ConvertNames());
    index.SetInteger(IndexFieldType, type);
    index.SetInteger(IndexFieldFlags, 0);
    index.SetNow(IndexFieldCreated);
    index.SetNow(IndexFieldModified);
    ListObject* row = nullptr;
    int16_t error = NewClassContent(type, row);
    if (error != 0) {
        EndWrite();
        return error;
    }
    MemoryBlock* packed = WriteRowToBlock(*row);
    // The row served only to build the packed form and is freed before the result is checked, so
    // neither way out leaks it.
    FreeContentRow(row);
    if (packed == nullptr) {
        EndWrite();
        return ErrorOutOfMemory;
    }
    FullValueCell content;
    // The cell takes over the packed block, which is why it is not deleted here.
    content.AdoptBlock(TypeBinary, packed, true, 0);
    index.SetField(IndexFieldContent, content);
    // The number is read back after inserting, because the one passed in can be 0. The check value
    // is calculated from the final number, which is why the new record needs a second write.
    error = index.Insert(item, false);
    if (error == 0) {
        item = index.CurrentItem();
        index.SetInteger(IndexFieldFlags, 0);
        index.SetInteger(IndexFieldCheck,
                         static_cast<int32_t>(ClassIndexCheckValue(m_libraryNumber, item, 0)));
        error = index.Update();
    } else {
        item = 0;
    }
    NoteLibraryClassesChanged();
    EndWrite();
    return error;
}

void LibraryFile::DeleteItem(int32_t item) {
    if (!BeginWrite(true))
        return;
    // The cached copy goes first, so that no later save of changed items can try to write the
    // deleted class back.
    UnloadItem(item);
    if (m_link != nullptr) {
        LibrarySessionScope scope(*this);
        ClassIndex index(*this);
        if (index.FindByNumber(item) == DataFoundEqual) {
            FileLockHold hold;
            bool locked = true;
            // Only a file class needs the lock on the library object. If it is refused, the record
            // stays, and the caller is not told.
            if (index.GetInteger(IndexFieldType) == ClassTypeFile)
                locked = hold.LockObject(this) == 0;
            if (locked) {
                // The lock may have read the file again: stand on the record.
                if (index.FindByNumber(item) == DataFoundEqual)
                    index.Delete();
            }
            hold.Release();
        }
    }
    NoteLibraryClassesChanged();
    EndWrite();
}

bool LibraryFile::ItemExists(int32_t item) {
    if (m_link == nullptr)
        return false;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    return index.FindByNumber(item) == DataFoundEqual;
}

void LibraryFile::GetItemName(int32_t item, CountedString& out) {
    out.SetLength(0);
    // Temporary items have no index record to take a name from, so they share one text from the
    // resources.
    if (item > ItemLastNonTemporary) {
        LoadResourceText(TextTemporaryItemName, out);
        return;
    }
    ReadIndexText(item, IndexFieldName, out);
}

int16_t LibraryFile::RenameItem(int32_t item, const CountedString& name) {
    return WriteIndexText(item, IndexFieldName, name);
}

void LibraryFile::GetDescription(int32_t item, CountedString& out) {
    out.SetLength(0);
    ReadIndexText(item, IndexFieldDescription, out);
}

int16_t LibraryFile::SetDescription(int32_t item, const CountedString& text) {
    return WriteIndexText(item, IndexFieldDescription, text);
}

// Leaves the output untouched when the library is closed or the item is unknown; the callers empty
// it beforehand.
void LibraryFile::ReadIndexText(int32_t item, int16_t field, CountedString& out) {
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) != DataFoundEqual)
        return;
    index.GetText(field, out);
    OutputConvert(out, ConvertNames());
}

int16_t LibraryFile::WriteIndexText(int32_t item, int16_t field, const CountedString& text) {
    if (!BeginWrite(true))
        return ErrorLocked;
    // This error stands unless the record is found, so a closed library and an unknown item give
    // the same answer.
    int16_t error = LibraryUnknownItem;
    if (m_link != nullptr) {
        LibrarySessionScope scope(*this);
        ClassIndex index(*this);
        if (index.FindByNumber(item) == DataFoundEqual) {
            index.SetText(field, text, ConvertNames());
            error = index.Update();
        }
    }
    NoteLibraryClassesChanged();
    EndWrite();
    return error;
}

void LibraryFile::GetItemType(int32_t item, int32_t& type) {
    type = 0;
    // Temporary items exist only in the cache, so their type comes from the loaded content. For
    // other items the index record decides, and 0 means the type is not known.
    if (item >= ItemFirstTemporary) {
        if (CacheItem* entry = Cache().Find(this, item); entry != nullptr && entry->row != nullptr)
            type = ContentInteger(*entry->row, ContentType);
        return;
    }
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) == DataFoundEqual)
        type = index.GetInteger(IndexFieldType);
}

void LibraryFile::GetFileClassNumber(int32_t item, int32_t& number) {
    int32_t type = 0;
    GetItemType(item, type);
    // A stored file class has its item number as its class number. Other types and temporary items
    // give 0.
    number = type == ClassTypeFile && item < ItemFirstTemporary ? item : 0;
}

uint32_t LibraryFile::GetItemFlags(int32_t item) {
    // The loaded content is asked first, as it may hold flags that are not yet saved. An item that
    // cannot be found counts as protected, the more cautious answer.
    if (CacheItem* entry = Cache().Find(this, item); entry != nullptr && entry->row != nullptr)
        return ContentFlags(*entry->row);
    if (m_link == nullptr)
        return ItemFlagProtected;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) != DataFoundEqual)
        return ItemFlagProtected;
    return index.GetFlags(false, item);
}

int16_t LibraryFile::SetItemFlags(int32_t item, uint32_t flags) {
    NoteLibraryClassesChanged();
    // Flags live both in the loaded content and in the index record. When the content already has
    // the wanted flags, the index is not written; otherwise both are set.
    if (CacheItem* entry = Cache().Find(this, item); entry != nullptr && entry->row != nullptr) {
        if (ContentFlags(*entry->row) == flags)
            return 0;
        SetContentFlags(*entry->row, flags);
        entry->row->MarkColumnChanged(ContentItemFlags);
    }
    if (!BeginWrite(true))
        return ErrorLocked;
    int16_t error = LibraryUnknownItem;
    if (m_link != nullptr) {
        LibrarySessionScope scope(*this);
        ClassIndex index(*this);
        if (index.FindByNumber(item) == DataFoundEqual)
            error = index.SetFlags(flags, true, item);
    }
    EndWrite();
    return error;
}

void LibraryFile::GetIndexField(int32_t item, int16_t field, ValueCell& out) {
    if (m_link == nullptr)
        return;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) == DataFoundEqual)
        index.GetField(field, out, item);
}

void LibraryFile::SetIndexField(int32_t item, int16_t field, ValueCell& value) {
    // Field numbers run from 1 to IndexFieldCount, and any other is ignored.
    if (m_link == nullptr || field < 1 || field > IndexFieldCount)
        return;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) == DataFoundEqual) {
        index.SetField(field, value);
        index.Update();
        NoteLibraryClassesChanged();
    }
}

// Returns an error only when the name belongs to a protected system table. A name that is not
// found, or that belongs to another type, gives 0.
int16_t LibraryFile::CheckSystemTable(const CountedString& name) {
    int32_t item = 0;
    int32_t type = 0;
    if (FindItem(name, item, type, true, true) && type == ClassTypeSystemTable &&
        (GetItemFlags(item) & ItemFlagProtected) != 0)
        return FormatClassError(TextProtectedClass, this, item);
    return 0;
}

// ---- The item cache ----

int16_t LibraryFile::LoadItemFromIndex(int32_t item, ListObject*& row, CacheItem*& entry) {
    row = nullptr;
    entry = nullptr;
    if (m_link == nullptr)
        return FileNotOpen;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) != DataFoundEqual)
        return LibraryUnknownItem;
    int32_t type = index.GetInteger(IndexFieldType);
    uint32_t flags = index.GetFlags(false, item);
    int16_t error = 0;
    {
        // The stored content becomes the row's packed data as the index's
        // value holds it: the block the value was read into is the row's
        // (a copy only when the value shares another's).
        FullValueCell stored;
        index.GetField(IndexFieldContent, stored, 0);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        stored.GetBytes(bytes, length);
        if (bytes != nullptr && length > 0) {
            MemoryBlock* block = stored.TakeBlock(true);
            error = block != nullptr ? ContentFromBlock(block, true, false, row) : ErrorOutOfMemory;
        } else {
            error = ContentFromBytes(nullptr, 0, row);
        }
    }
    if (error != 0)
        return error;
    // From here on the header fields are in this machine's order; SaveItemToIndex swaps them back
    // in the copy it stores.
    if (type == ClassTypeSystemTable)
        SwapSystemTableHeader(*row);
    // The flags of the index record replace those in the stored content. The change marks are
    // cleared afterwards, otherwise a freshly loaded item would count as edited.
    SetContentFlags(*row, flags);
    row->ClearChangeMarks();
    String255 name;
    index.GetText(IndexFieldName, name, item);
    // Once inserted, the row belongs to the cache. If the insertion fails it is still owned here
    // and has to be freed.
    error = Cache().Insert(this, item, &name, row, entry);
    if (error != 0) {
        FreeContentRow(row);
        row = nullptr;
        return error;
    }
    // An upgrade error is returned with the entry already set. LoadItem and AttachToItem test the
    // entry rather than the error, so the item remains usable.
    return UpgradeLoadedItem(item, *row);
}

int16_t LibraryFile::UpgradeLoadedItem(int32_t item, ListObject& row) {
    if (ContentInteger(row, ContentVersion) >= CurrentContentVersion)
        return 0;
    // While an older library is converted its classes keep their version:
    // the conversion upgrades them, and nothing is written back on a load.
    if (!ClassStore().ConvertedContent())
        return 0;
    // The version is raised before the steps for the type. The item is then saved even if the
    // method conversion failed, and that failure is what the caller gets, not the result of the
    // save.
    SetContentInteger(row, ContentVersion, CurrentContentVersion);
    row.MarkColumnChanged(ContentVersion);
    int32_t type = ContentInteger(row, ContentType);
    int16_t error = 0;
    if (type == ClassTypeWindow || type == ClassTypeMenu)
        error = ConvertOldMethodSyntax(this, item, row);
    else if (type == ClassTypeFile)
        CompleteFileClassProperties(this, item);
    SaveItem(item, nullptr);
    return error;
}

int16_t LibraryFile::SaveItemToIndex(int32_t item, ListObject& row, ValueCell* date) {
    if (m_link == nullptr)
        return FileNotOpen;
    LibrarySessionScope scope(*this);
    ClassIndex index(*this);
    if (index.FindByNumber(item) != DataFoundEqual)
        return LibraryUnknownItem;
    // Packing the row and unpacking it again gives a separate copy. Byte order and flags can then
    // be changed for storing while the live row keeps its header as loaded.
    MemoryBlock* packed = WriteRowToBlock(row);
    if (packed == nullptr)
        return ErrorOutOfMemory;
    ListObject* stored = nullptr;
    int16_t error = ContentFromBytes(packed->Data(), packed->Length(), stored);
    delete packed;
    if (error != 0)
        return error;
    if (ContentInteger(*stored, ContentType) == ClassTypeSystemTable)
        SwapSystemTableHeader(*stored);
    uint32_t indexFlags = index.GetFlags(false, item);
    uint32_t contentFlags = ContentFlags(*stored);
    // If the record is protected and the content is not, the record's flags win and are also put
    // into the live row. If only the content is protected, the record takes over the content's
    // flags.
    if (indexFlags != contentFlags && (indexFlags & ItemFlagProtected) != 0) {
        // A protected class stays protected whatever its content says.
        SetContentFlags(*stored, indexFlags);
        SetContentFlags(row, indexFlags);
    } else {
        index.SetFlags(contentFlags, false, item);
    }
    packed = WriteRowToBlock(*stored);
    FreeContentRow(stored);
    if (packed == nullptr)
        return ErrorOutOfMemory;
    // The length is taken before the cell adopts the block.
    int32_t length = packed->Length();
    FullValueCell content;
    content.AdoptBlock(TypeBinary, packed, true, 0);
    index.SetField(IndexFieldContent, content);
    index.SetInteger(IndexFieldContentSize, length);
    if (date != nullptr) {
        FullValueCell modified;
        // The date is converted in a copy, so the caller's value keeps its type. Without a date,
        // the present time is stored.
        modified.Assign(*date);
        modified.ConvertToDate(SubtypeNotGiven);
        index.SetField(IndexFieldModified, modified);
    } else {
        index.SetNow(IndexFieldModified);
    }
    return index.Update();
}

int16_t LibraryFile::LoadItem(int32_t item, ListObject*& row) {
    row = nullptr;
    // A temporary item can be served from the cache without an open file; other items need the
    // link even if they are cached.
    if (m_link == nullptr && !IsTemporaryItem(item))
        return FileNotOpen;
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr) {
        if (m_link == nullptr)
            return FileNotOpen;
        int16_t error = LoadItemFromIndex(item, row, entry);
        if (entry == nullptr)
            return error != 0 ? error : LibraryUnknownItem;
        // Loading can upgrade and save the item, which also works on the cache, so the entry is
        // looked up afresh instead of relying on the earlier pointer.
        entry = Cache().Find(this, item);
        if (entry == nullptr)
            return LibraryUnknownItem;
    }
    entry->discard = false;
    // Each successful load adds a use that ReleaseItem has to take back: after two loads the entry
    // stays in use until the second release.
    ++entry->uses;
    row = entry->row;
    return 0;
}

void LibraryFile::ReleaseItem(int32_t item) {
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr)
        return;
    if (entry->uses > 0)
        --entry->uses;
    // Only an entry without uses, unsaved changes or attached objects may be discarded. A changed
    // one has to wait for a save, or its edits would be lost.
    if (entry->uses == 0)
        entry->discard = !(entry->row != nullptr && entry->row->IsChanged()) &&
                         entry->attached[0] == nullptr && entry->attached[1] == nullptr;
}

void LibraryFile::UnloadItem(int32_t item) {
    Cache().Unload(this, item);
}

int16_t LibraryFile::SaveItem(int32_t item, ValueCell* date) {
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr || entry->row == nullptr)
        return 0;
    LibrarySessionScope scope(*this);
    // The entry must not count as discardable while its row is being written.
    entry->discard = false;
    int16_t error = SaveItemToIndex(item, *entry->row, date);
    // The entry is looked up again because it may have left the cache during the save.
    entry = Cache().Find(this, item);
    if (entry == nullptr)
        return error;
    // After a failed save the change marks stay, which keeps a changed entry from being discarded
    // and leaves it for a later attempt.
    if (error == 0)
        entry->row->ClearChangeMarks();
    entry->discard = entry->uses == 0 && !entry->row->IsChanged() && entry->attached[0] == nullptr &&
                     entry->attached[1] == nullptr;
    return error;
}

void LibraryFile::RestoreItemFromBlock(int32_t item, MemoryBlock*& block) {
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr || entry->row == nullptr)
        return;
    // The block is passed by reference and swapped with the row's data, so the caller's pointer
    // may hold another block afterwards. Column 0 is then marked, the one IsItemChanged looks at.
    entry->row->SwapRowData(block);
    entry->row->MarkColumnChanged(0);
    NoteLibraryClassesChanged();
}

int16_t LibraryFile::AttachToItem(int32_t item, int which, void* object) {
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr) {
        ListObject* row = nullptr;
        int16_t error = LoadItemFromIndex(item, row, entry);
        if (entry == nullptr)
            return error != 0 ? error : LibraryUnknownItem;
        entry = Cache().Find(this, item);
        if (entry == nullptr)
            return LibraryUnknownItem;
    }
    // An attached object keeps the entry in the cache without counting as a use. There are two
    // places, 0 and 1, and any other value of which means place 1; an object already there is
    // replaced.
    entry->attached[which != 0 ? 1 : 0] = object;
    entry->discard = false;
    return 0;
}

void LibraryFile::DetachEverywhere(void* object) {
    Cache().DetachEverywhere(object);
}

void LibraryFile::DetachFromItem(int32_t item, int which, void* object) {
    CacheItem* entry = Cache().Find(this, item);
    int place = which != 0 ? 1 : 0;
    // An object can clear only its own attachment; if another has taken the place meanwhile,
    // nothing happens.
    if (entry == nullptr || entry->attached[place] != object)
        return;
    entry->attached[place] = nullptr;
    // While a use or the other attachment remains, the content stays as it is. When the last hold
    // goes, it is written to the index whether or not it is marked as changed.
    if (entry->uses != 0 || entry->attached[0] != nullptr || entry->attached[1] != nullptr)
        return;
    SaveItemToIndex(item, *entry->row, nullptr);
    entry = Cache().Find(this, item);
    if (entry == nullptr)
        return;
    entry->row->ClearChangeMarks();
    entry->discard = !entry->row->IsChanged();
}

void LibraryFile::GetAttached(int32_t item, int which, void*& object) {
    CacheItem* entry = Cache().Find(this, item);
    // An item that is not cached gives null, the same as an empty place; nothing is loaded to find
    // out.
    object = entry != nullptr ? entry->attached[which != 0 ? 1 : 0] : nullptr;
}

void LibraryFile::MarkItemChanged(int32_t item, bool changed) {
    CacheItem* entry = Cache().Find(this, item);
    if (entry == nullptr || entry->row == nullptr)
        return;
    // Works on the mark of column 0 alone, so clearing it leaves the marks of other columns in
    // place.
    if (changed)
        entry->row->MarkColumnChanged(0);
    else
        entry->row->ClearColumnChanged(0);
}

bool LibraryFile::IsItemChanged(int32_t item) {
    CacheItem* entry = Cache().Find(this, item);
    return entry != nullptr && entry->row != nullptr && entry->row->IsColumnChanged(0);
}

void LibraryFile::SaveChangedItems() {
    Cache().SaveChanged(this);
}

void LibraryFile::DropCachedItems() {
    Cache().DropLibrary(this);
}

int16_t LibraryFile::CreateTemporaryItem(MemoryBlock*& block, int32_t& item) {
    item = 0;
    int32_t number = ItemFirstTemporary;
    // Looks for the first free temporary number. An occupied one is first offered for deletion: if
    // that empties it, the loop ends and the number is used again, otherwise the next one is
    // tried.
    while (Cache().Find(this, number) != nullptr) {
        DeleteClassIfUnused(this, number);
        if (Cache().Find(this, number) != nullptr)
            ++number;
    }
    ListObject* row = nullptr;
    int16_t error = ContentFromBlock(block, true, false, row);
    // The block is the content's now (or freed with it).
    block = nullptr;
    if (error != 0)
        return error;
    CacheItem* entry = nullptr;
    error = Cache().Insert(this, number, nullptr, row, entry);
    if (error != 0) {
        FreeContentRow(row);
        return error;
    }
    // The new item starts with one use, held for the caller, who gives it back with ReleaseItem.
    entry->uses = 1;
    item = number;
    return 0;
}
