// The query document (see query_document.h).

#include "sql/query_document.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/files/disk_file.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "library/store/library.h"
#include "platform/base/files.h"
#include "sql/sql_sessions.h"

// The state is a local static, built on the first call, so code that runs during program start can
// use it whatever the order of initialisation. Each call gives the same object.
QueryToolState& QueryTool() {
    static QueryToolState state;
    return state;
}

QueryWindowServices& QueryWindows() {
    static QueryWindowServices services;
    return services;
}

namespace {

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A setting without text comes back as an empty string. The bytes are copied into the string
// before the cell is released, since the pointer GetText gives may lead into the cell's own
// storage.
std::string SettingText(Library& library, int16_t n) {
    FullValueCell value;
    library.GetSetting(n, value);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    std::string text = bytes != nullptr && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length)
                                                      : std::string();
    value.Release();
    return text;
}

// A null library and an empty setting both read as 0, so callers can pass the current library
// without testing it first. A stored 0 cannot be told from an empty setting.
int32_t SettingInteger(Library* library, int16_t n) {
    if (library == nullptr)
        return 0;
    FullValueCell value;
    library->GetSetting(n, value);
    int32_t result = value.IsEmpty() ? 0 : value.GetInteger();
    value.Release();
    return result;
}

void WriteTextSetting(Library& library, int16_t n, const std::string& text) {
    FullValueCell value;
    value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    library.SetSetting(n, value, true);
    value.Release();
}

void WriteIntegerSetting(Library& library, int16_t n, int32_t number) {
    FullValueCell value;
    value.SetInteger(number);
    library.SetSetting(n, value, true);
}

} // namespace

// Answers the item number, with 0 for none. An item that has the name but another type counts as
// not found, so callers need only test for 0. The name is looked up in the text resources, so it
// must match the name stored in the document.
int32_t FindQueryDocumentClass(Library& document, int32_t textNumber, int32_t type) {
    String255 name;
    LoadResourceText(textNumber, name);
    int32_t item = 0;
    int32_t found = 0;
    if (!document.FindItem(name, item, found, true, true) || found != type)
        return 0;
    return item;
}

// ---- Making and opening ----

QueryDocument::QueryDocument(Unopened) {
    ConstructBase();
}

// Both constructors come through here, the public one by delegating, so these values stand before
// a library is opened. Revert constructs nothing and therefore sets the small-file and designable
// marks again itself.
void QueryDocument::ConstructBase() {
    m_queryClass = ItemAddress();
    SetSmallFile(true);
    m_alwaysDesignable = 1;
    Renew();
}

// The parent link: the current library, or the document itself.
void QueryDocument::Renew() {
    Library* current = LibraryState().Current();
    SetParent(current != nullptr ? current : this);
    SetServesSql(m_sql != 0);
}

QueryDocument::QueryDocument(int16_t& error) : QueryDocument(Unopened{}) {
    // The new number is one above the highest among the open windows: with 1 and 3 open it is 4,
    // so gaps are not filled, and with no window it is 1. Documents bound to a file carry 0 and do
    // not raise it.
    int16_t highest = 0;
    for (void* window = FindNextQueryWindow(nullptr); window != nullptr; window = FindNextQueryWindow(window))
        if (QueryDocument* other = QueryWindows().documentOf(window))
            highest = std::max(highest, other->m_untitledNumber);
    m_untitledNumber = static_cast<int16_t>(highest + 1);
    LoadResourceText(TextQueryUntitled, m_title);
    m_title.SubstituteDollar(String255(std::to_string(m_untitledNumber).c_str()));

    DiskFile temporary;
    error = temporary.CreateTemporary();
    if (error != 0)
        return;
    String255 path;
    path.Copy(temporary.FullPath());
    // A constructor has no return value, so the result goes out through error and the caller must
    // test it before using the object. Until Detach below, the temporary file belongs to this
    // function, which has to close it on failure.
    error = Open(&temporary, path, nullptr, 0, false, true, true, false, nullptr);
    if (error != 0) {
        temporary.Close();
        return;
    }
    // The library's data file holds the handle now; closing it deletes the file.
    temporary.Detach();
    error = SaveFontMapping(this, true);
    if (error == 0)
        error = SaveColours(this);
    // From here on the handle belongs to the library, so a failure is cleaned up by closing the
    // library, not the detached temporary file.
    if (error != 0) {
        LibraryFile::Close();
        return;
    }
    RegisterFileClasses(this);
    StoreTitle();
    m_qualifiedNames = QueryTool().qualifiedNamesDefault;
    // The program's default is written into the document at once, so a later OpenSaved or Revert
    // reads back the choice this document started with.
    WriteIntegerSetting(*this, QuerySettingQualifiedNames, m_qualifiedNames);
}

QueryDocument::~QueryDocument() = default;

void QueryDocument::Close() {
    LibraryFile::Close();
}

// Copies the saved file into a new temporary file and opens that as the
// document's library; the saved file is closed in every case, the copy on
// every failure.
int16_t QueryDocument::OpenCopyOf(DiskFile& saved, int16_t* conversion) {
    DiskFile temporary;
    int16_t error = temporary.CreateTemporary();
    if (error == 0) {
        error = CopyFileContents(saved, temporary);
        if (error == FileShortRead)
            error = ErrorQueryFileShort;
    }
    // The saved file is closed before the error is tested, so both outcomes release it. An open
    // document works on its copy and keeps no handle on the saved file, which Save later replaces
    // by name.
    saved.Close();
    if (error != 0) {
        temporary.Close();
        return error;
    }
    String255 path;
    path.Copy(temporary.FullPath());
    error = Open(&temporary, path, nullptr, 0, false, false, true, false, conversion);
    if (error != 0) {
        temporary.Close();
        return error;
    }
    temporary.Detach();
    return 0;
}

QueryDocument* QueryDocument::OpenSaved(DiskFile& saved, int16_t& error, void*& window, bool& converted) {
    window = nullptr;
    converted = false;
    std::unique_ptr<QueryDocument> document(new QueryDocument(Unopened{}));
    // Binding comes before opening because it sets the upper-case path that the loop compares. Two
    // spellings of one path that differ only in case are thus found to be the same document.
    document->BindToFile(saved);
    for (void* open = FindNextQueryWindow(nullptr); open != nullptr; open = FindNextQueryWindow(open)) {
        QueryDocument* other = QueryWindows().documentOf(open);
        if (other != nullptr && other->m_filePath.Compare(document->m_filePath) == 0) {
            // The caller gets the window that already shows the file together with
            // ErrorQueryDocumentOpen and a null document. The new object is destroyed by its
            // unique_ptr.
            window = open;
            saved.Close();
            error = ErrorQueryDocumentOpen;
            return nullptr;
        }
    }
    int16_t conversion = 0;
    error = document->OpenCopyOf(saved, &conversion);
    if (error != 0)
        return nullptr;
    converted = conversion != 0;
    RegisterFileClasses(document.get());
    document->StoreTitle();
    document->m_qualifiedNames = SettingInteger(document.get(), QuerySettingQualifiedNames) != 0 ? 1 : 0;
    // The session setting must be read before IsSql is asked, because reading it is what binds the
    // document to SQL. Only a document that stays unbound goes through the access level check.
    document->ReadSessionSetting(true);
    if (!document->IsSql()) {
        error = document->CheckAccessLevel();
        if (error != 0) {
            document->LibraryFile::Close();
            return nullptr;
        }
    }
    return document.release();
}

// Setting 1: a TAB and a session name binds the session.
void QueryDocument::ReadSessionSetting(bool check) {
    // PrepareForSaving writes either a TAB with the session name or the path of the data file's
    // first segment, and the leading TAB tells them apart. A TAB followed by SALES binds the
    // session SALES; a path or an empty setting changes nothing here.
    std::string source = SettingText(*this, QuerySettingSource);
    if (source.empty() || source[0] != '\t')
        return;
    BindSession(true, source.substr(1));
    if (check)
        CheckSession();
}

// Under an access level of the current library, every file class the query
// names must be open to that level.
int16_t QueryDocument::CheckAccessLevel() {
    Library* current = LibraryState().Current();
    if (current == nullptr)
        return 0;
    int16_t level = OpenLibraries::GetAccessLevel(current, nullptr);
    if (level <= 0 || level > 15)
        return 0;
    int32_t queryItem = FindQueryDocumentClass(*this, TextQueryClassName, ClassTypeSearch);
    if (queryItem == 0)
        return 0;
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(this, queryItem, &error);
    if (error != 0)
        return 0;
    int32_t position = 0;
    int32_t group = 0;
    while (reader.NextSubReference(position, group)) {
        // Only groups in these two ranges are looked up as file classes; references with other
        // group numbers are passed over without stopping the walk.
        if (!(group >= 1 && group <= 99) && !(group >= 256 && group <= 1073737727))
            continue;
        ClassLocator owner;
        ResolveFileClassOwner(this, group, owner);
        if (owner.library == nullptr)
            continue;
        DefinitionReader definition;
        int16_t readError = 0;
        definition.Open(owner.library, owner.item, &readError);
        if (readError != 0)
            continue;
        uint16_t word = static_cast<uint16_t>(definition.GetClassWord());
        // Each level has its own bit in the 16-bit class word, which is why levels above 15 were
        // let out earlier. Level 3 tests 1 << 3 = 8: a word of 8 passes, a word of 4 refuses. The
        // first class that refuses ends the check.
        if ((word & (1u << level)) == 0)
            return ErrorQueryAccessRefused;
    }
    return 0;
}

// ---- Binding ----

void QueryDocument::BindToFile(const DiskFile& file) {
    m_filePath.Copy(file.FullPath());
    m_filePath.UpperCase();
    std::string path = TextOf(m_filePath);
    // The title is what follows the last slash, backslash or colon: C:\DATA\SALES gives SALES, and
    // a path without separators is taken whole. Being cut from the upper-case path, the title is
    // in upper case too.
    size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_title.AssignText(255, name.c_str());
    m_untitledNumber = 0;
    StoreTitle();
}

void QueryDocument::BindSession(bool sql, const std::string& name) {
    m_sql = sql ? 1 : 0;
    SetServesSql(sql);
    m_session = nullptr;
    if (sql) {
        // The name is cut to 15 characters before the lookup, so a longer name finds the session
        // by its first 15. When sql is false, the session pointer is cleared but the stored name
        // stays as it was.
        m_sessionName = name.substr(0, 15);
        m_session = FindSqlSessionByName(m_sessionName);
    }
    SetSqlSession(m_session);
}

bool QueryDocument::CheckSession() const {
    return CheckSqlDocumentSession(*this);
}

// ---- The document's classes ----

int32_t QueryDocument::TitleFileClass() {
    // Without a data file there is nowhere to keep a title, and 0 makes StoreTitle do nothing.
    // BindToFile calls StoreTitle before the library is opened, so OpenSaved and Revert call it
    // again afterwards.
    if (DataFileLink() == nullptr)
        return 0;
    return FindQueryDocumentClass(*this, TextQueryTitleClassName, ClassTypeFile);
}

void QueryDocument::StoreTitle() {
    int32_t item = TitleFileClass();
    if (item <= 0)
        return;
    int32_t number = 0;
    GetFileClassNumber(item, number);
    VariableReference field;
    field.Init();
    // The title is kept as field 1 of the title class within this library. The reference takes the
    // file class number, not the item number, hence the conversion above.
    field.m_library = this;
    field.m_group = number;
    field.m_field = 1;
    FullValueCell title;
    title.SetData(TypeCharacter, m_title.Text(), m_title.Length(), 0);
    SetVariableValue(field, title, false);
    title.Release();
    field.Clear();
}

int16_t QueryDocument::FindLayoutTemplate(ItemAddress& out) {
    int32_t item = FindQueryDocumentClass(*this, TextQueryLayoutTemplateName, ClassTypeReport);
    if (item == 0)
        return ErrorQueryLayoutTemplateMissing;
    out.SetFromLibraryItem(this, item);
    return 0;
}

int16_t QueryDocument::RenameFileClass(const CountedString& name, const CountedString& newName) {
    int32_t item = 0;
    int32_t type = 0;
    if (!FindItem(name, item, type, true, true) || type != ClassTypeFile)
        return 1;
    ClassLocator address{this, item};
    String255 text;
    text.Copy(newName);
    return ManageClass(address, ClassRename, &text, 0, false);
}

int32_t CreateClassInQueryDocument(QueryDocument& document, const CountedString& name, int16_t* error) {
    // The address starts with item 0 and ManageClass puts the new item into it; the class number
    // answered at the end is looked up from that item. On failure the answer is 0 and the reason
    // goes to error, which may be null.
    ClassLocator address{&document, 0};
    String255 text;
    text.Copy(name);
    int16_t result = 0;
    {
        // The name is used as it is: the rule for new class names is off.
        ScopedValue<bool> unchecked(ClassManagement().nameCheck, false);
        result = ManageClass(address, static_cast<int16_t>(ClassCreate + ClassTypeFile), &text, 0, false);
    }
    if (error != nullptr)
        *error = result;
    if (result != 0)
        return 0;
    int32_t number = 0;
    document.GetFileClassNumber(address.item, number);
    return number;
}

void QueryDocument::VariableName(const VariableReference& reference, CountedString& out) {
    out.SetLength(0);
    // A heading in the query class itself comes first: the first line whose reference equals the
    // one asked for gives its column 4 text. This is possible only while the query class lies in
    // this library.
    if (m_queryClass.m_library == this) {
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(this, static_cast<int32_t>(m_queryClass.m_word2 - LibraryItemBias), &error);
        if (error == 0) {
            reader.SetCurrentLine(0);
            while (reader.NextLine()) {
                if (!reader.IsKind1())
                    continue;
                VariableReference line;
                line.Init();
                reader.GetReference(line);
                bool same = line.Equals(reference, false);
                line.Clear();
                if (!same)
                    continue;
                reader.GetColumn4Text(out, true);
                break;
            }
        }
        // An empty column text counts as no heading, so the general variable name is used then as
        // well as when no line matched.
        if (!out.IsEmpty())
            return;
    }
    VariableReference copy;
    copy.Init();
    copy.Assign(reference);
    GetVariableName(copy, IsSql() && QualifiedNames(), out, true);
    copy.Clear();
}

// ---- Saving and reverting ----

int16_t QueryDocument::PrepareForSaving() {
    std::set<int32_t> seen;
    // The set of seen items ends the walk as soon as the search gives an item a second time, so it
    // cannot go round for ever.
    for (int32_t item = 0; FindItemOfType(item, ClassTypeFile, nullptr, true, true) && seen.insert(item).second;) {
        int32_t number = 0;
        GetFileClassNumber(item, number);
        ClassLocator owner;
        ResolveFileClassOwner(this, number, owner);
        if (owner.library == nullptr)
            continue;
        if (IsSql()) {
            if (owner.library->ItemExists(owner.item))
                owner.library->SaveItem(owner.item, nullptr);
        } else if (owner.library != this) {
            // A class owned by another library has its content copied into the document's own
            // item, so the saved file carries the definition with it. With an SQL session the
            // classes are instead saved in the library that owns them.
            if (int16_t error = CopyClassContent(owner, ClassLocator{this, item}))
                return error;
        }
    }
    std::string source;
    if (IsSql()) {
        source = "\t" + m_sessionName;
    } else {
        // Without an open data file there is no source to record, so the three settings below keep
        // the values they had and saving goes on.
        OpenDataFile* current = GetCurrentDataFile();
        if (current == nullptr)
            return 0;
        DiskFile segment;
        GetSegmentFile(current, 1, segment);
        source = TextOf(segment.FullPath());
        // The segment's handle belongs to the open data file. It is let go here so that the local
        // object does not close it.
        segment.Detach();
    }
    Library* current = LibraryState().Current();
    WriteTextSetting(*this, QuerySettingSource, source);
    WriteIntegerSetting(*this, QuerySettingTwo, SettingInteger(current, QuerySettingTwo) != 0 ? 1 : 0);
    WriteIntegerSetting(*this, QuerySettingThree, SettingInteger(current, QuerySettingThree) != 0 ? 1 : 0);
    return 0;
}

int16_t QueryDocument::Save() {
    if (IsUntitled())
        return QueryWindows().saveAs(*this);
    // Preparation must come first, since the file is written as a copy of the library and would
    // otherwise hold the old definitions and settings.
    if (int16_t error = PrepareForSaving())
        return error;
    return WriteQueryFile(*this, m_filePath, nullptr);
}

int16_t QueryDocument::SaveInto(DiskFile& file) {
    int16_t error = PrepareForSaving();
    if (error == 0)
        error = CopyToFile(file);
    if (error != 0) {
        // The path is copied while the file is still open, as it is needed for the deletion after
        // Close. The function takes charge of the file: it is closed in either case and a partly
        // written one is removed.
        String255 path;
        path.Copy(file.FullPath());
        file.Close();
        DeleteDiskFile(path, nullptr);
        return error;
    }
    BindToFile(file);
    file.Close();
    return 0;
}

int16_t QueryDocument::Revert() {
    if (IsUntitled())
        return 1;
    LibraryFile::Close();
    DiskFile saved;
    int16_t error = saved.Open(m_filePath, nullptr, false, true);
    if (error != 0)
        return error;
    m_untitledNumber = 0;
    m_alwaysDesignable = 1;
    SetSmallFile(true);
    // The path and title are taken from the file before OpenCopyOf, which closes it.
    BindToFile(saved);
    Renew();
    error = OpenCopyOf(saved, nullptr);
    if (error != 0)
        return error;
    RegisterFileClasses(this);
    StoreTitle();
    m_qualifiedNames = SettingInteger(this, QuerySettingQualifiedNames) != 0 ? 1 : 0;
    ReadSessionSetting(false);
    return 0;
}

void QueryDocument::DeleteIfMarked(QueryDocument* document) {
    // A running document is left alone even when marked. The caller is not told whether the object
    // was deleted, so it must not use the pointer afterwards.
    if (document == nullptr || document->m_markedForDeletion == 0 || document->m_running != 0)
        return;
    document->Close();
    delete document;
}

void InstallQueryDocumentServices() {
    // Only empty services are filled, so those installed earlier stay. With these defaults no
    // windows are found, the first untitled document gets number 1, and saving an untitled
    // document answers 1.
    QueryWindowServices& windows = QueryWindows();
    if (!windows.findNext.Installed())
        windows.findNext = [](void*) -> void* { return nullptr; };
    if (!windows.documentOf.Installed())
        windows.documentOf = [](void*) -> QueryDocument* { return nullptr; };
    if (!windows.saveAs.Installed())
        windows.saveAs = [](QueryDocument&) -> int16_t { return 1; };
}

// ---- The query file ----

int16_t CopyFileContents(DiskFile& source, DiskFile& destination) {
    int32_t size = source.Size();
    // The destination gets its final size before any data is written. An empty source then copies
    // nothing and succeeds.
    if (int16_t error = destination.Truncate(size))
        return error;
    int32_t pieceSize = 4096;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[4096]);
    if (buffer == nullptr) {
        // If 4096 bytes cannot be had, the copy goes on in pieces of 512, and only a second
        // refusal is an error.
        pieceSize = 512;
        buffer.reset(new (std::nothrow) uint8_t[512]);
    }
    if (buffer == nullptr)
        return ErrorOutOfMemory;
    for (int32_t at = 0; at < size; at += pieceSize) {
        // The last piece may be shorter: 10000 bytes are copied as 4096, 4096 and 1808.
        int32_t count = size - at < pieceSize ? size - at : pieceSize;
        if (int16_t error = source.ReadAt(buffer.get(), at, count))
            return error;
        if (int16_t error = destination.WriteAt(buffer.get(), at, count))
            return error;
    }
    return 0;
}

int16_t WriteQueryFile(Library& library, const CountedString& name, const CountedString* folder) {
    String255 newName;
    // The library is first written under a name with a suffix and moved over the old file only
    // when complete, so a failed write leaves the old file as it was.
    newName.AssignText(255, (TextOf(name) + QueryFileNewSuffix).c_str());
    DiskFile file;
    int16_t error = file.Create(newName, folder, true);
    bool created = error == 0;
    std::string newPath;
    if (created) {
        newPath = TextOf(file.FullPath());
        error = library.CopyToFile(file);
        if (error == 0)
            file.SyncData();
        // The file must be closed before it can be moved. An error from closing counts only if
        // nothing failed earlier, so the first cause is the one reported.
        int16_t closed = file.Close();
        if (error == 0)
            error = closed;
    }
    if (error == 0) {
        // The final path is the created file's full path without the suffix, not the name given,
        // because that name may be relative to the folder.
        std::string path = newPath.substr(0, newPath.size() - std::string(QueryFileNewSuffix).size());
        if (!platform::MoveFileEx(newPath.c_str(), path.c_str(), platform::MOVEFILE_REPLACE_EXISTING))
            error = FileWriteFailed;
    }
    if (error != 0) {
        // Only a file this call created is deleted; when Create failed, whatever stands under that
        // name is not touched.
        if (created)
            platform::DeleteFile(newPath.c_str());
        String255 shown;
        shown.AssignText(255, TextOf(name).c_str());
        ExplainFileError(error, shown, !created, created);
    }
    return error;
}
