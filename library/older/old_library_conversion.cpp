/*
 * Rebuilds a library of version 3, 4 or 5 as a library file of this version, and holds the pass
 * that lifts a version-3 file to version 4. ConvertOldLibrary leads into ConvertSteps, where the
 * old file becomes a temporary copy, the copy gets a reader, and settings are copied before
 * classes. For each class InsertClass makes the index record, and the item number it returns tells
 * ConvertClassContent where the content goes. Early returns and exceptions rely on scope objects
 * for closing files, taking down the working message and deleting the unfinished library.
 * ConvertLibraryBlocks works purely through the reader it is given, and its passes must keep their
 * order.
 */
#include "library/older/old_library_conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/host/old_class_conversion.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/disk_file.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/content/old_record_kinds.h"
#include "library/content/old_search_record.h"
#include "library/library_errors.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/class_store.h"
#include "library/store/item_handle.h"
#include "library/store/library_file.h"
#include "platform/base/files.h"
#include "platform/base/last_error.h"

namespace {

// Shared by the whole process: a hook stays installed for later conversions until another is set,
// and null turns it off.
OldConversionStepHook g_stepHook = nullptr;

// The number means different things to a hook: CopyClasses counts classes from 1, while
// ConvertLibraryBlocks passes block numbers and then the block count plus the classes done. As a
// hook may throw, callers must keep their cleanup in destructors.
void Step(int32_t step) {
    if (g_stepHook != nullptr)
        g_stepHook(step);
}

// Setting n of the new library from the older directory header: the
// default data file's name, then flags.
constexpr int16_t SettingDataFileName = 1;
// One header byte turned into a 0 or 1 setting. The offset counts from the start of the directory
// header, and whenZero picks which state of the byte gives 1.
struct FlagSetting {
    int16_t setting;
    int32_t offset;
    bool whenZero;
};
constexpr FlagSetting FlagSettings[] = {
    {2, 37, false}, {3, 36, false}, {4, 38, false}, {5, 40, true}, {6, 41, false}, {7, 39, false},
};
// The longest name the header's counted text can hold.
constexpr int32_t DataFileNameLimit = OldDirectoryHeaderLength - OldDirectoryDataFileOffset - 1;
// File errors that a conversion reports as 1272.
constexpr int16_t FileErrorSharing = 1206, FileErrorCannotReplace = 226;
// The file classes a library may number.
constexpr int32_t FirstFileClassNumber = 1;

// The window and report records of version 3.
constexpr uint8_t WindowKind = 2, ReportKind = 3, FieldKind = 5;
// Elements follow each other without gaps, so element 2 of a window starts at 48 + 2 * 22 = 92.
constexpr int32_t WindowElementsAt = 48, ReportElementsAt = 112, WindowElementSize = 22;
// Window and report records both keep their 16-bit element count here.
constexpr int32_t RecordCountOffset = 24;
constexpr uint8_t FinalFixOldValue = 1, FinalFixNewValue = 12;

// Goes by the counted length, so the text needs no closing zero; the result is a copy that
// outlives the counted string.
std::string PathOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The version-3 font tables take the names of this version: the window and
// report fonts of this machine's order, or of the other one's.
bool NewFontTableName(const CountedString& name, bool otherOrder, String255& out) {
    // The comparison is exact, case included. For other names out is left untouched, so the caller
    // has to fill it.
    std::string text = PathOf(name);
    if (text == "#WFONTS")
        out = String255(otherOrder ? "#MAWFONTS" : "#WIWFONTS");
    else if (text == "#RFONTS")
        out = String255(otherOrder ? "#MARFONTS" : "#WIRFONTS");
    else
        return false;
    return true;
}

// Shows the working message for the length of the conversion.
class WorkingMessageScope {
public:
    WorkingMessageScope() {
        UserDialogs().showWorkingMessage(false, false, false, true, TextConvertingLibrary, nullptr);
    }
    // Runs on errors and on an exception from the step hook too, so the message cannot stay on
    // screen after the conversion.
    ~WorkingMessageScope() { UserDialogs().closeWorkingMessage(); }
    WorkingMessageScope(const WorkingMessageScope&) = delete;
    WorkingMessageScope& operator=(const WorkingMessageScope&) = delete;
};

// A file record that closes its handle when it goes (a record alone only
// forgets it).
class ClosingFile {
public:
    ClosingFile() = default;
    // The test matters because ConvertSteps closes the original early, and nothing may be left to
    // close here.
    ~ClosingFile() {
        if (m_file.IsOpen())
            m_file.Close();
    }
    // Two copies would hold the same handle and close it twice.
    ClosingFile(const ClosingFile&) = delete;
    ClosingFile& operator=(const ClosingFile&) = delete;
    DiskFile& operator*() { return m_file; }
    DiskFile* operator->() { return &m_file; }

private:
    DiskFile m_file;
};

// The new library's file: closed and deleted unless the conversion kept it.
class NewLibraryFile {
public:
    // Creates nothing itself. It is built before the library is opened, so a file left by a failed
    // open is removed as well.
    NewLibraryFile(LibraryFile& library, std::string path) : m_library(library), m_path(std::move(path)) {}
    // The library is closed first so that no handle is open on the file being deleted. After a
    // failed final move this closes a library that ConvertSteps has already closed.
    ~NewLibraryFile() {
        if (m_kept)
            return;
        m_library.Close();
        platform::DeleteFile(m_path.c_str());
    }
    NewLibraryFile(const NewLibraryFile&) = delete;
    NewLibraryFile& operator=(const NewLibraryFile&) = delete;
    // Belongs after the successful move; until then an error must still remove the new file.
    void Keep() { m_kept = true; }
    const std::string& Path() const { return m_path; }

private:
    // A reference, so the caller's library object has to outlive this guard.
    LibraryFile& m_library;
    std::string m_path;
    bool m_kept = false;
};

// The older directory header's settings, access names and settings words,
// and the settings-changed mark when asked, saved in one update.
int16_t CopySettings(OldLibraryReader& reader, LibraryFile& library, bool marked) {
    LibrarySettingsEdit edit(library);
    if (marked)
        edit.MarkSettingsChanged();
    uint8_t header[OldDirectoryHeaderLength];
    // A header that cannot be read is no error: the settings are left out, and the mark, when
    // asked for, is still saved.
    if (reader.DirectoryHeader(header)) {
        FullValueCell cell;
        // The first byte is the text's length and the text follows it. A count larger than the
        // header has room for is cut, so the cell never takes bytes from beyond the array.
        int32_t length = std::min<int32_t>(header[OldDirectoryDataFileOffset], DataFileNameLimit);
        cell.SetData(TypeCharacter, header + OldDirectoryDataFileOffset + 1, length, 0);
        edit.SetSetting(SettingDataFileName, cell);
        for (const FlagSetting& flag : FlagSettings) {
            bool zero = header[flag.offset] == 0;
            FullValueCell value;
            // Setting 5 has whenZero true, so byte 40 at 0 gives 1. Setting 2 has it false, so
            // byte 37 at 0 gives 0 and at 7 gives 1.
            value.SetInteger(zero == flag.whenZero ? 1 : 0);
            edit.SetSetting(flag.setting, value);
        }
        String255 names[OldHeaderNameCount];
        int16_t words[OldHeaderWordCount];
        reader.GetHeaderNamesAndWords(names, words);
        // Access names are numbered from 0 but settings words from 1, hence the n - 1 in the
        // second loop.
        for (int16_t n = 0; n < OldHeaderNameCount; ++n)
            edit.SetAccessName(n, names[n]);
        for (int16_t n = 1; n <= OldHeaderWordCount; ++n)
            edit.SetSettingsWord(n, words[n - 1]);
    }
    return edit.Save();
}

// The class index record of a converted class; its item number comes back.
// A file class keeps its number when it is free.
int16_t InsertClass(LibraryFile& library, const CountedString& name, const CountedString& description,
                    int32_t type, int32_t fileClass, uint32_t flags, int32_t& item) {
    // Stays 0 until the insert has succeeded, which tells CopyClasses whether there is a new item
    // to unload. If the later update fails, the number is still handed back.
    item = 0;
    LibrarySessionScope scope(library);
    ClassIndex index(library);
    int32_t requested = 0;
    // When the old number is out of range or taken, the loop takes the lowest free one: with 1 and
    // 2 in use it requests 3. If none is free, requested stays 0, the value other class types
    // pass.
    if (type == ClassTypeFile) {
        if (fileClass >= FirstFileClassNumber && fileClass <= ItemLastFileClass &&
            index.FindByNumber(fileClass) != DataFoundEqual)
            requested = fileClass;
        for (int32_t n = FirstFileClassNumber; requested == 0 && n <= ItemLastFileClass; ++n)
            if (index.FindByNumber(n) != DataFoundEqual)
                requested = n;
    }
    // The number lookups ran on this same index object, so its fields are emptied before the new
    // record is filled in.
    index.Clear();
    index.SetText(IndexFieldName, name, false);
    index.SetText(IndexFieldDescription, description, false);
    index.SetInteger(IndexFieldType, type);
    // A placeholder: the real flags go in together with their check, which needs the item number
    // that the insert gives.
    index.SetInteger(IndexFieldFlags, 0);
    index.SetNow(IndexFieldCreated);
    index.SetNow(IndexFieldModified);
    ListObject* row = nullptr;
    int16_t error = NewClassContent(type, row);
    if (error != 0)
        return error;
    MemoryBlock* packed = WriteRowToBlock(*row);
    // Freed before the result is tested, so the row is released whether or not packing worked.
    FreeContentRow(row);
    if (packed == nullptr)
        return ErrorOutOfMemory;
    FullValueCell content;
    content.AdoptBlock(TypeBinary, packed, true, 0);
    index.SetField(IndexFieldContent, content);
    // The record is inserted and given its flags and their check in one
    // update.
    error = index.InsertLeavingUpdateOpen(requested, false);
    if (error != 0)
        return error;
    item = index.CurrentItem();
    index.SetInteger(IndexFieldFlags, static_cast<int32_t>(flags));
    // The check covers the library number, the item and the flags, so code that changes the flags
    // has to compute it again.
    index.SetInteger(IndexFieldCheck,
                     static_cast<int32_t>(ClassIndexCheckValue(library.LibraryNumber(), item, flags)));
    return index.Update();
}

int16_t ConvertFileClass(OldLibraryReader& reader, int32_t oldItem, LibraryFile& library, int32_t newItem) {
    int16_t code = 0;
    NamedEntryRecord record(reader, oldItem, &code);
    // Kind and header length are looked at only once the record has opened without error. A record
    // of another kind or with a short header counts as damaged.
    if (code == 0 && (record.Kind() != OldNamedEntryKind || record.HeaderLength() < NamedEntryHeaderLength))
        code = OldRecordDamaged;
    if (code == 0) {
        DefinitionReader definition;
        definition.Open(&library, newItem, &code);
        if (code == 0)
            code = record.ConvertToDefinition(definition);
        // Closed after a failed open or conversion too, and before the old record that feeds it is
        // released.
        definition.Close();
    }
    record.Release();
    return code;
}

// The kind and header length of an older class's record as stored (0 and
// 0 when it cannot be read).
void StoredForm(OldLibraryReader& reader, int32_t oldItem, uint8_t& kind, int16_t& headerLength) {
    kind = 0;
    headerLength = 0;
    MemoryBlock* block = nullptr;
    if (reader.ReadCachedRecord(oldItem, false, block) != 0 || block == nullptr)
        return;
    // A record too short for the common header keeps 0 and 0 like an unreadable one, but it was
    // read and so must still be released below.
    if (block->Length() >= SectionedHeaderMinimum) {
        kind = block->Data()[SectionedKindOffset];
        // The length is taken as a signed 16-bit number, so 0x8000 and above come out negative and
        // pass as the earlier form in ConvertSearchClass.
        headerLength = static_cast<int16_t>(ReadOld16(block->Data() + SectionedHeaderLengthOffset, false));
    }
    reader.ReleaseItem(oldItem);
}

int16_t ConvertSearchClass(OldLibraryReader& reader, int32_t oldItem, LibraryFile& library, int32_t newItem) {
    uint8_t kind = 0;
    int16_t headerLength = 0;
    // An unreadable record leaves kind at 0 and does not end the work here; opening it below then
    // supplies the error code.
    StoredForm(reader, oldItem, kind, headerLength);
    // The earlier form belongs to the window objects.
    if (kind == OldSearchKind && headerLength <= OldSearchEarlierHeaderLimit)
        return OldClassConversion().convertEarlierSearch(reader, oldItem, library, newItem);
    OldSearchRecord record;
    int16_t code = 0;
    record.OpenFromOldLibrary(reader, oldItem, &code);
    if (code != 0)
        return code;
    LineItemReader lines;
    lines.LineItemReaderForItem(&library, newItem, &code);
    if (code == 0)
        code = ConvertOldSearchClass(record, lines);
    lines.Close();
    record.Release();
    return code;
}

// Any other class (system tables and the rest): its record, byte for byte
// as stored, becomes content column 10 of the new class.
int16_t ConvertOtherClass(OldLibraryReader& reader, int32_t oldItem, LibraryFile& library, int32_t newItem) {
    MemoryBlock block;
    int16_t code = reader.ReadRecord(oldItem, block, false, true);
    if (code != 0)
        return code;
    // The reader turned the common header of a record of the other order
    // so that its size could be taken; the stored form has it as written.
    uint8_t* bytes = block.Data();
    // Swapping twice restores the bytes, so the same swaps undo the reader's turn: three 16-bit
    // fields, then the 32-bit fields up to the end of the common header. What follows the common
    // header is not touched.
    if ((bytes[SectionedVersionOffset] & SectionedOtherOrder) != 0) {
        for (int32_t at : {2, 4, SectionedHeaderLengthOffset})
            SwapOld16(bytes + at);
        for (int32_t at = SectionedElementArrayOffset; at < SectionedHeaderMinimum; at += 4)
            SwapOld32(bytes + at);
    }
    ItemHandle handle;
    handle.Open(&library, newItem, &code);
    if (code != 0)
        return code;
    ValueCell* cell = handle.GetCell(ContentSystemTableBlock);
    // The block is a local variable, so the cell may not depend on it after the return; it is made
    // independent before the save.
    cell->AdoptBlock(TypeBinary, &block, false, 0);
    cell->MakeIndependent();
    // The cell was filled directly rather than through the handle, so the column is marked by hand
    // ahead of Save.
    handle.MarkChanged(ContentSystemTableBlock);
    code = handle.Save(true);
    handle.Close();
    return code;
}

int16_t ConvertClassContent(OldLibraryReader& reader, int32_t oldItem, int32_t type, LibraryFile& library,
                            int32_t newItem, std::string& shortened) {
    switch (type) {
    case ClassTypeFile:
        return ConvertFileClass(reader, oldItem, library, newItem);
    case ClassTypeWindow:
    case ClassTypeReport:
        // Their records belong to the window objects.
        return OldClassConversion().convertClass(reader, oldItem, type, library, newItem, shortened);
    case ClassTypeMenu: {
        // The methods, then the lines of a menu whose record holds them.
        int16_t code = OldClassConversion().convertClass(reader, oldItem, type, library, newItem, shortened);
        // Stays 0 when converting the methods failed, so the return below passes that error on
        // instead of going on to the lines.
        uint8_t kind = 0;
        int16_t headerLength = 0;
        if (code == 0)
            StoredForm(reader, oldItem, kind, headerLength);
        return kind == OldSearchKind ? ConvertSearchClass(reader, oldItem, library, newItem) : code;
    }
    case ClassTypeSearch:
        return ConvertSearchClass(reader, oldItem, library, newItem);
    default:
        return ConvertOtherClass(reader, oldItem, library, newItem);
    }
}

int16_t CopyClasses(OldLibraryReader& reader, LibraryFile& library, bool marked, bool fromVersion3) {
    // Item 0 starts the walk; each call of NextItemByName moves on from the item it returned last.
    int32_t oldItem = 0, type = 0;
    String255 name;
    int32_t step = 0;
    // The methods cut to 120 lines, named once the conversion has ended.
    std::string shortened;
    while (reader.NextItemByName(oldItem, &name, type, true, true)) {
        Step(++step);
        UserDialogs().setWorkingMessageProgress(0, 1, true);
        UserDialogs().refreshWorkingMessage();
        String255 description;
        reader.GetDescription(oldItem, description);
        int32_t fileClass = 0;
        reader.GetFileClassNumber(oldItem, fileClass);
        // The conditional binds last, so the whole "or" is its test: a marked library makes each
        // class protected, otherwise the class's own bit decides. Other old flags are not carried
        // over.
        uint32_t flags =
            marked || (reader.GetItemFlags(oldItem) & ItemFlagProtected) != 0 ? ItemFlagProtected : 0;
        String255 newName;
        // Separate variables for the lookup, so that it cannot disturb the item and type the walk
        // is using.
        int32_t existing = 0, existingType = 0;
        // In a version-3 file of this machine's order, "#WFONTS" becomes "#WIWFONTS" unless the
        // old library already has a class of that name. In that case newName has been filled
        // already, and the copy below puts the old name back.
        if (!(fromVersion3 && type == ClassTypeSystemTable &&
              NewFontTableName(name, reader.IsOtherOrder(), newName) &&
              !reader.FindItem(newName, existing, existingType, true, true)))
            newName.Copy(name);
        int32_t newItem = 0;
        int16_t code = InsertClass(library, newName, description, type, fileClass, flags, newItem);
        if (code == 0)
            code = ConvertClassContent(reader, oldItem, type, library, newItem, shortened);
        // Both items are unloaded before the code is tested, so a failed class is let go like a
        // converted one and loaded classes do not pile up.
        reader.UnloadItem(oldItem);
        if (newItem != 0)
            library.UnloadItem(newItem);
        if (code != 0)
            return code;
    }
    // Reached only when all classes converted; an early return drops the collected names without a
    // message.
    if (!shortened.empty())
        OldClassConversion().showShortenedMethods(shortened);
    return 0;
}

// A name for the new library in the old one's folder that no file has: a
// file left there by the user is never replaced, nor deleted.
std::string FreeNameBeside(const std::string& path) {
    // For "old.lib" the names tried are "old.lib~new", "old.lib~new2", "old.lib~new3" and so on.
    // Staying in the same folder lets the final move be a rename within one file system.
    std::string name = path + "~new";
    for (int n = 2; platform::GetFileAttributes(name.c_str()) != platform::INVALID_FILE_ATTRIBUTES; ++n)
        name = path + "~new" + std::to_string(n);
    return name;
}

int16_t ConvertSteps(LibraryFile& library, DiskFile* file, const CountedString& name,
                     const CountedString* folder, uint8_t mode, bool openOption) {
    ConvertingOldLibraryScope converting;
    // The old file is only read: its first block tells what it is.
    ClosingFile original;
    if (file != nullptr && file->IsOpen()) {
        // The handle is copied and then detached from the caller's object, so it has one owner and
        // is closed once. The caller's file stays detached even when the user declines or a step
        // fails.
        original->CopyFrom(*file);
        file->Detach();
    } else {
        int16_t code = original->Open(name, folder, true, false);
        if (code != 0)
            return code;
    }
    uint8_t block0[OldBlockSize];
    if (original->ReadAt(block0, 0, OldBlockSize) != 0 || block0[OldFileKindOffset] != OldDirectoryKind)
        return LibraryNotALibrary;
    // The byte-order bit is masked out before the range test: 0x43 is version 3 of the other
    // order. A file still carrying the converting mark, 0x3F, gives 63 and is refused.
    uint8_t version = block0[OldFileVersionOffset] & static_cast<uint8_t>(~SectionedOtherOrder);
    if (version < 3 || version > 5)
        return LibraryNotALibrary;
    // Taken while the original is open, because both the new file's name and the target of the
    // final move are built from it after the close.
    std::string path = PathOf(original->FullPath());
    if (!AskAboutDataFile(*original, MessageOpenAsLibrary))
        return LibraryUnknownItem;
    // Comes after the question, so a user who declines never sees the working message.
    WorkingMessageScope working;
    // Declared before the reader, which works on this file: destruction runs in reverse, so the
    // reader goes first.
    ClosingFile copy;
    if (copy->CreateTemporary() != 0 || CopyOldLibraryFile(*original, *copy) != 0)
        return LibraryConversionFailed;
    // From here on the copy is the source. An open handle on the original could stand in the way
    // of replacing it at the end.
    original->Close();
    // Held by pointer so that it can be destroyed before the final move rather than at the end of
    // the function.
    auto reader = std::make_unique<OldLibraryReader>();
    // The user has already agreed above; this keeps the reader from asking again.
    reader->SetConversionConfirmed(true);
    // Tells whether the version-3 pass ran on the copy; CopyClasses renames the font tables only
    // then.
    bool convertedInPlace = false;
    int16_t code = reader->OpenOldLibrary(&*copy, name, folder, false, false, &convertedInPlace);
    if (code != 0)
        return code;
    NewLibraryFile target(library, FreeNameBeside(path));
    code = library.Open(nullptr, String255(target.Path().c_str()), nullptr, mode, openOption, true, false,
                        true, nullptr);
    if (code != 0)
        return code;
    // Read out before the mark is cleared, since both copy steps below depend on it.
    bool marked = reader->IsSettingsChanged();
    reader->ClearMark();
    code = CopySettings(*reader, library, marked);
    if (code == 0)
        code = CopyClasses(*reader, library, marked, convertedInPlace);
    if (code != 0)
        return code;
    // Every handle is closed before the new file takes the old one's place.
    reader.reset();
    library.Close();
    struct stat status;
    // The mask keeps the permission bits with set-id and sticky, and drops the file type. If the
    // old file's status cannot be read, the new one keeps the permissions it was created with.
    if (::stat(path.c_str(), &status) == 0)
        ::chmod(target.Path().c_str(), status.st_mode & 07777);
    // The old file still exists under this name, so replacing has to be asked for. On failure the
    // new file is deleted when target goes out of scope.
    if (!platform::MoveFileEx(target.Path().c_str(), path.c_str(), platform::MOVEFILE_REPLACE_EXISTING))
        return MapWindowsFileError(platform::GetLastError(), false);
    target.Keep();
    return 0;
}

// ---- The version-3 pass ----

uint16_t Word(const uint8_t* bytes, int32_t at, bool otherOrder) {
    return ReadOld16(bytes + at, otherOrder);
}

// The entry data of a field record (and of a window record): the reserved
// byte and the first data byte of each entry cleared.
void FixEntryData(uint8_t* bytes, int32_t length) {
    if (!CheckSectionedHeader(bytes, length))
        return;
    // The sections lie one after another: header, elements, entry table, entry data. With a header
    // of 32, elements of 64 and a table of 12, the table starts at 96, the data at 108, and there
    // are three 4-byte entries.
    int32_t header = ReadOld16(bytes + SectionedHeaderLengthOffset, false);
    int32_t tableStart = header + static_cast<int32_t>(ReadOld32(bytes + SectionedElementArrayOffset, false));
    int32_t tableSize = static_cast<int32_t>(ReadOld32(bytes + SectionedEntryTableOffset, false));
    int32_t dataStart = tableStart + tableSize;
    int32_t dataSize = static_cast<int32_t>(ReadOld32(bytes + SectionedEntryDataOffset, false));
    int32_t entries = tableSize / 4;
    if (dataSize <= 0)
        return;
    // Data byte 0 is cleared unless the first table entry is offset 0; in that case it stays as it
    // is.
    if (entries == 0 || ReadOld32(bytes + tableStart, false) != 0)
        bytes[dataStart] = 0;
    for (int32_t n = 0; n < entries; ++n) {
        // Widened to 64 bits so that a huge stored offset fails the range test instead of turning
        // negative.
        int64_t offset = ReadOld32(bytes + tableStart + 4 * n, false);
        if (offset == 0 || offset >= dataSize)
            continue;
        uint8_t* entry = bytes + dataStart + offset;
        // An entry is a length byte, that many bytes, two more, a 16-bit count and then its data.
        // At offset 10 with length 5 the count is at 18 and the byte to clear at 20, which must
        // lie inside the data section.
        int64_t countAt = offset + 1 + entry[0] + 2;
        if (countAt + 2 >= dataSize)
            continue;
        // With a count of 0 the entry has no data byte of its own, so the byte after it is left
        // alone.
        if (ReadOld16(bytes + dataStart + countAt, false) != 0)
            bytes[dataStart + countAt + 2] = 0;
    }
}

void FixWindowRecord(uint8_t* bytes, int32_t length, bool thisOrder) {
    if (length < WindowElementsAt)
        return;
    bool other = !thisOrder;
    // Saved first, because in this machine's order the bytes trade places and the writes below
    // would overwrite values still needed.
    uint8_t old30 = bytes[30], old31 = bytes[31], old42 = bytes[42], old43 = bytes[43];
    // The flags become 0 or 1, with bit 0x08 of byte 30 kept. Old values 0x08 and 0 in bytes 30
    // and 31 become 0x08 and 1 in this machine's order, but 0x09 and 0 in the other.
    bytes[30] = static_cast<uint8_t>((old30 & 0x08) | ((thisOrder ? old31 : old30) != 0 ? 1 : 0));
    bytes[31] = (thisOrder ? old30 : old31) != 0 ? 1 : 0;
    bytes[43] = (thisOrder ? old42 : old43) != 0 ? 1 : 0;
    bytes[42] = 0;
    std::memset(bytes + 44, 0, 4);
    int32_t count = Word(bytes, RecordCountOffset, other);
    for (int32_t n = 0; n < count; ++n) {
        int64_t at = WindowElementsAt + static_cast<int64_t>(n) * WindowElementSize;
        // A count larger than the record holds ends the loop at the last complete element.
        if (at + WindowElementSize > length)
            break;
        uint8_t* element = bytes + at;
        element[13] = 0;
        if (element[10] == 3 && Word(element, 6, other) == 0)
            WriteOld16(element + 6, 0xFFFF, other);
        if (element[10] == 5) {
            uint16_t word = Word(element, 16, other);
            // Bit 0x80 is made to follow bits 0x04 and 0x08: 0x0004 becomes 0x0084, and 0x0081
            // becomes 0x0001. The word is written back in the order it was read in.
            word = static_cast<uint16_t>((word & 0x0C) != 0 ? word | 0x80 : word & ~0x80);
            WriteOld16(element + 16, word, other);
        }
    }
    FixEntryData(bytes, length);
}

void FixVersion3Record(uint8_t* bytes, int32_t length, bool thisOrder) {
    // Shorter records are left as they are. The cases test the length again, since their fixed
    // positions can lie beyond the common header.
    if (length < SectionedHeaderMinimum)
        return;
    int32_t header = static_cast<int16_t>(ReadOld16(bytes + SectionedHeaderLengthOffset, false));
    switch (bytes[SectionedKindOffset]) {
    case OldNamedEntryKind:
        if (length >= 32)
            std::memset(bytes + 28, 0, 4);
        break;
    case WindowKind:
        FixWindowRecord(bytes, length, thisOrder);
        break;
    case ReportKind:
        if (length >= 36)
            bytes[34] = bytes[35] = 0;
        // The twelve bytes just before the report's elements, which start at 112.
        if (length >= 112)
            std::memset(bytes + 100, 0, 12);
        break;
    case FieldKind:
        // Bytes 24 to 31 are the end of a 32-byte header; with another header length they are left
        // alone.
        if (header == 32 && length >= 32)
            std::memset(bytes + 24, 0, 8);
        FixEntryData(bytes, length);
        break;
    default:
        break;
    }
}

// Step 9: the element kind codes of windows and reports.
bool FinalFixOfElements(uint8_t* bytes, int32_t length) {
    int32_t from = 0;
    if (bytes[SectionedKindOffset] == WindowKind)
        from = WindowElementsAt;
    else if (bytes[SectionedKindOffset] == ReportKind)
        from = ReportElementsAt;
    else
        return false;
    if (length < from)
        return false;
    bool changed = false;
    int32_t count = Word(bytes, RecordCountOffset, false);
    for (int32_t n = 0; n < count; ++n) {
        int64_t at = from + static_cast<int64_t>(n) * WindowElementSize;
        if (at + WindowElementSize > length)
            break;
        uint8_t* element = bytes + at;
        uint8_t kind = element[10];
        // Kinds 4, 6 and those above 16 are skipped. A changed word holds 12 and no longer matches
        // 1, so a second run changes nothing.
        bool listed = kind <= 3 || kind == 5 || (kind >= 7 && kind <= 16);
        if (listed && Word(element, 14, false) == FinalFixOldValue) {
            WriteOld16(element + 14, FinalFixNewValue, false);
            changed = true;
        }
    }
    return changed;
}

// The kinds the reader does not convert still move their element data
// from its older place.
void MoveOlderSections(MemoryBlock& block) {
    uint8_t kind = block.Data()[SectionedKindOffset];
    if (kind == OldNamedEntryKind || kind == OldHeaderKind || kind == OldDirectoryKind ||
        (kind == OldSearchKind && static_cast<int16_t>(ReadOld16(block.Data() + SectionedHeaderLengthOffset,
                                                                 false)) > OldSearchEarlierHeaderLimit))
        return;
    SectionedRecord record;
    int16_t error = 0;
    record.Attach(block, nullptr, 2, kind, SectionedHeaderMinimum, &error);
    // A record that cannot be attached stays as it was read, and RewriteRecord writes it back
    // without reporting an error.
    if (error == 0)
        record.MoveSectionToEnd(true);
}

// The sections are moved before the fix runs, so the fix sees the element data in its new place. A
// null fix means moving and writing back only, as for the directory and header records.
int16_t RewriteRecord(OldLibraryReader& reader, int32_t record, bool olderSections,
                      void (*fix)(MemoryBlock&, bool), bool thisOrder) {
    MemoryBlock block;
    int16_t code = reader.ReadRecord(record, block, olderSections, true);
    if (code != 0)
        return code;
    if (olderSections)
        MoveOlderSections(block);
    if (fix != nullptr)
        fix(block, thisOrder);
    return reader.WriteRecord(record, block);
}

} // namespace

void SetOldConversionStepHook(OldConversionStepHook hook) {
    g_stepHook = hook;
}

int16_t ConvertOldLibrary(LibraryFile* library, DiskFile* file, const CountedString& name,
                          const CountedString* folder, uint8_t mode, bool openOption, int16_t* result) {
    int16_t code = library == nullptr ? LibraryNotALibrary
                                      : ConvertSteps(*library, file, name, folder, mode, openOption);
    // Done before the result is stored, so the out code and the return value agree.
    if (code == FileErrorSharing || code == FileErrorCannotReplace)
        code = LibraryConversionFileError;
    if (result != nullptr)
        *result = code;
    return code;
}

// Block 0 carries the converting mark from step 1 to step 6, when the records have been rewritten;
// sorting and the last fix run on a file already marked version 4. The first error ends the pass
// with earlier writes left in place, which ConvertSteps can afford because it works on a copy.
int16_t ConvertLibraryBlocks(OldLibraryReader& reader) {
    // 1. Block by block: the record-start blocks take the order mark, the
    // links of this machine's order become big-endian, and block 0 is
    // marked as being converted.
    uint8_t buffer[OldBlockSize];
    int16_t code = reader.ReadBlock(buffer, 0);
    if (code != 0)
        return code;
    bool otherOrder = (buffer[OldFileVersionOffset] & SectionedOtherOrder) != 0;
    bool thisOrder = !otherOrder;
    // The count is in the file's own byte order: a version byte of exactly 3 means this machine's,
    // while 0x43 has the bytes swapped.
    int32_t count = ReadOld16(buffer + OldFileFieldsOffset, buffer[OldFileVersionOffset] != 3);
    // Limited to the blocks really present. A file of 10 blocks gives at most 9, the number of its
    // last block, which the loop includes.
    count = std::min<int32_t>(count, reader.File().Size() / OldBlockSize - 1);
    for (int32_t block = 0; block <= count; ++block) {
        if (block % 10 == 0)
            Step(block);
        code = reader.ReadBlock(buffer, block);
        if (code != 0)
            return code;
        bool changed = false;
        if ((buffer[OldBlockStartOffset] & OldBlockStartBit) != 0) {
            uint8_t marked = otherOrder ? static_cast<uint8_t>(buffer[0] | SectionedOtherOrder)
                                        : static_cast<uint8_t>(buffer[0] & ~SectionedOtherOrder);
            changed = marked != buffer[0];
            buffer[0] = marked;
        }
        // A link of 0 reads the same in both orders and needs no write. Files of the other order
        // already have big-endian links.
        if (thisOrder && (buffer[OldNextBlockOffset] != 0 || buffer[OldNextBlockOffset + 1] != 0)) {
            SwapOld16(buffer + OldNextBlockOffset);
            changed = true;
        }
        // Must follow the order mark above, which can change the same byte. As block 0 is handled
        // first, the converting mark is on file before any other block changes.
        if (block == 0) {
            buffer[OldFileVersionOffset] =
                static_cast<uint8_t>(OldVersionConverting | (otherOrder ? SectionedOtherOrder : 0));
            changed = true;
        }
        if (changed && (code = reader.WriteBlock(buffer, block)) != 0)
            return code;
    }
    // 2-4. The directory, the header and every class read (a file of this
    // machine's order keeps its element data in the older place) and
    // written back with the fixes of their kind.
    reader.UnloadItem(OldDirectoryRecord);
    for (int32_t record : {OldDirectoryRecord, OldHeaderRecord})
        if ((code = RewriteRecord(reader, record, thisOrder, nullptr, thisOrder)) != 0)
            return code;
    reader.UnloadItem(OldDirectoryRecord);
    auto fix = [](MemoryBlock& block, bool order) { FixVersion3Record(block.Data(), block.Length(), order); };
    int32_t item = 0, type = 0, step = 0;
    while (reader.NextItemByName(item, nullptr, type, true, true)) {
        // Step numbers carry on from the block count, so they keep rising across the two loops.
        if (++step % 10 == 0)
            Step(count + step);
        if ((code = RewriteRecord(reader, item, thisOrder, fix, thisOrder)) != 0)
            return code;
    }
    // 6. Version 4 in block 0.
    if ((code = reader.ReadBlock(buffer, 0)) != 0)
        return code;
    buffer[OldFileVersionOffset] = static_cast<uint8_t>(4 | (otherOrder ? SectionedOtherOrder : 0));
    if ((code = reader.WriteBlock(buffer, 0)) != 0)
        return code;
    reader.UnloadItem(OldDirectoryRecord);
    // 7. The directory sorted by name.
    MemoryBlock directory;
    if ((code = reader.ReadRecord(OldDirectoryRecord, directory, false, true)) != 0)
        return code;
    OldClassDirectory sorted;
    // Attached to the block rather than a copy, so Sort reorders the bytes that WriteRecord then
    // stores.
    sorted.Attach(directory, nullptr, OldDirectoryEntrySize, OldDirectoryKind, OldDirectoryHeaderLength,
                  &code);
    if (code != 0)
        return code;
    sorted.Sort();
    if ((code = reader.WriteRecord(OldDirectoryRecord, directory)) != 0)
        return code;
    reader.UnloadItem(OldDirectoryRecord);
    // 9. The last fix of windows and reports of this machine's order.
    if (thisOrder) {
        auto final = [](MemoryBlock& block, bool) { FinalFixOfElements(block.Data(), block.Length()); };
        // Starts the walk over, now through the sorted directory.
        item = 0;
        while (reader.NextItemByName(item, nullptr, type, true, true))
            if ((code = RewriteRecord(reader, item, false, final, thisOrder)) != 0)
                return code;
    }
    return 0;
}
