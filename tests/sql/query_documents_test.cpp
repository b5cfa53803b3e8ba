// Query documents and their files: byte copies of every size, the save that
// never leaves the saved query half-written, and the document's life: made,
// saved, opened again, reverted, bound to its session, refused at an access
// level, naming its columns by their headings.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/open_libraries.h"
#include "data/files/disk_file.h"
#include "platform/base/files.h"
#include "sql/query_document.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/sql/saved_query_file.h"
#include "tests/support/road_library.h"

namespace {

// Two fixtures drive query files from the outside: one compares raw bytes in the test's folder,
// the other makes and opens whole documents against a current library. The document fixture points
// the window, save as and message box hooks at lists that the tests fill and read, and sends
// temporary files to a folder where they can be counted. It owns its documents, so clearing
// m_documents is how a test ends their life before it counts leftovers or opens the saved file
// again. The hooks, TMPDIR and the defaults are process-wide, so SetUp replaces them and TearDown
// puts them back.
class QueryDocumentsTest : public LibraryTest {
protected:
    // Reads through a stream of its own, apart from the code under test. A file that cannot be
    // opened reads as an empty string.
    std::string Bytes(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete when the caller opens it. Earlier contents are dropped.
    void WriteBytes(const char* name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Closes the libraries and opens SAVED.QRY again: FIRST is in it, and
    // SECOND is in it when the second save was written.
    void ExpectSavedQueryItems(bool second) {
        // Library pointers taken before this must not be used afterwards, so the tests call this
        // helper last.
        CloseAll();
        LibraryFile* saved = ReopenLibrary("SAVED.QRY");
        int32_t item = 0;
        int32_t type = 0;
        EXPECT_TRUE(saved->FindItem(String255("FIRST"), item, type, true, true));
        EXPECT_EQ(saved->FindItem(String255("SECOND"), item, type, true, true), second);
    }
};

// The file size limit of the process while it lives; writes past it fail
// instead of raising the signal.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered. In the other order a write between the
    // two steps could raise SIGXFSZ, whose default action ends the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes back first, while the signal is still
    // ignored, and only then the old handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, possibly while another limit
    // is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// The sizes sit around a block of 4096 bytes: nothing, one byte short, exactly one, exactly two,
// and 100000, which is 24 blocks and 1696 bytes more.
TEST_F(QueryDocumentsTest, CopiesOfEverySizeAreExact) {
    String255 folder = Folder();
    for (int size : {0, 4095, 4096, 8192, 100000}) {
        std::string source(static_cast<size_t>(size), '\0');
        // The term i * 7 repeats every 256 bytes, so alone it would make all blocks of 4096 alike.
        // Adding i / 4096 shifts each block by one: byte 0 is 0 and byte 4096 is 1. A block copied
        // twice or out of order therefore shows.
        for (int i = 0; i < size; ++i)
            source[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
        WriteBytes("SOURCE.QRY", source);
        // The destination held more than the copy: its end is cut back.
        WriteBytes("COPY.QRY", std::string(120000, 'x'));
        DiskFile in;
        DiskFile out;
        ASSERT_EQ(in.Open(String255("SOURCE.QRY"), &folder, true, false), 0);
        ASSERT_EQ(out.Open(String255("COPY.QRY"), &folder, false, true), 0);
        EXPECT_EQ(CopyFileContents(in, out), 0) << size;
        // Both files are closed before the copy is read back through a separate stream.
        in.Close();
        out.Close();
        EXPECT_EQ(Bytes("COPY.QRY"), source) << size;
    }
}

// The first save creates the file and the second meets an existing one, so both ways into
// WriteQueryFile are taken.
TEST_F(QueryDocumentsTest, ASaveReplacesTheQueryFileWhole) {
    String255 folder = Folder();
    LibraryFile* library = CreateLibrary("DOC.LBS");
    Create(library, "FIRST", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    Create(library, "SECOND", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    // No file of the name with "~new" may remain after a good save; invalid attributes are the
    // answer for a name that does not exist.
    EXPECT_EQ(platform::GetFileAttributes(Path("SAVED.QRY~new").c_str()), platform::INVALID_FILE_ATTRIBUTES);

    ExpectSavedQueryItems(true);
}

TEST_F(QueryDocumentsTest, ASaveThatCannotBeWrittenLeavesTheSavedQueryAsItWas) {
    String255 folder = Folder();
    LibraryFile* library = CreateLibrary("DOC.LBS");
    Create(library, "FIRST", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    std::string before = Bytes("SAVED.QRY");
    // The saved file has to be larger than the limit set below, or the second save might fit under
    // it and succeed.
    ASSERT_GT(before.size(), 1024u);
    Create(library, "SECOND", 1);
    int16_t error = 0;
    {
        // The inner block ends the limit before the checks, so that reading the file and opening
        // the library again run under the normal limit.
        FileSizeLimit limit(1024);
        error = WriteQueryFile(*library, String255("SAVED.QRY"), &folder);
    }
    EXPECT_NE(error, 0);
    // The old file must match byte for byte; an error code alone would not show that the file had
    // been touched.
    EXPECT_EQ(Bytes("SAVED.QRY"), before);
    EXPECT_EQ(platform::GetFileAttributes(Path("SAVED.QRY~new").c_str()), platform::INVALID_FILE_ATTRIBUTES);

    ExpectSavedQueryItems(false);
}

// ---- The document ----

// The query windows as the tests keep them: each "window" is the document
// it shows.
std::vector<QueryDocument*>& ShownDocuments() {
    // A static inside a function, because the window hooks are lambdas without captures and can
    // reach the list only through a global name. The pointers are not owned here.
    static std::vector<QueryDocument*> shown;
    return shown;
}

// The texts of the message boxes shown.
std::vector<std::string>& ShownMessages() {
    static std::vector<std::string> shown;
    return shown;
}

class QueryDocumentTest : public QueryDocumentsTest {
protected:
    void SetUp() override {
        QueryDocumentsTest::SetUp();
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenFirstLibrary(m_first, folder), 0);
        // New documents take the current library as their parent, so it has to be set before the
        // first document is made.
        SetCurrentLibrary(nullptr, m_first, false);
        // The temporary files go to a folder of the test's own, so that what
        // a document leaves behind can be counted.
        m_temporary = Path("tmp");
        std::filesystem::create_directories(m_temporary);
        // The value is copied into a string before setenv runs, since changing the variable may
        // invalidate the pointer from getenv.
        const char* saved = std::getenv("TMPDIR");
        m_savedTemporary = saved != nullptr ? saved : "";
        // Kept apart from the text, because a variable set to nothing and one not set at all both
        // give an empty string but are restored differently.
        m_hadTemporary = saved != nullptr;
        ::setenv("TMPDIR", m_temporary.c_str(), 1);
        // The lists are static and outlive each test; entries left by an earlier one may point to
        // destroyed documents.
        ShownDocuments().clear();
        ShownMessages().clear();
        // Walks the list as a chain. With A and B shown, null gives A, A gives B and B gives null.
        // A window that is not in the list leaves next at 0, so the walk starts again at the
        // first.
        QueryWindows().findNext = [](void* after) -> void* {
            auto& shown = ShownDocuments();
            size_t next = 0;
            for (size_t n = 0; n < shown.size(); ++n)
                if (shown[n] == after)
                    next = n + 1;
            return after == nullptr ? (shown.empty() ? nullptr : shown[0])
                                    : (next < shown.size() ? shown[next] : nullptr);
        };
        // Window and document are the same pointer here, so the cast undoes the conversion made
        // when findNext returned it.
        QueryWindows().documentOf = [](void* window) { return static_cast<QueryDocument*>(window); };
        // The save as of an untitled document answers a cancel.
        QueryWindows().saveAs = [](QueryDocument&) -> int16_t { return 1; };
        m_savedBox = UserDialogs().messageBox.Installation();
        // Records the inserted text alone, not the message number. A box without an insert still
        // adds an empty entry, so the length of the list is the number of boxes.
        UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t, const CountedString* insert) {
            ShownMessages().push_back(insert != nullptr ? LibraryTest::Text(*insert) : std::string());
            return false;
        };
        // A process-wide default; tests that want qualified names set it to 1 before they make a
        // document.
        QueryTool().qualifiedNamesDefault = 0;
    }
    // The order matters: documents go first, while their parent library is open and the hooks
    // still answer, then the hooks and TMPDIR are restored, and last the libraries are closed.
    void TearDown() override {
        for (auto& document : m_documents)
            document.reset();
        UserDialogs().messageBox = m_savedBox;
        // Assigning a fresh set drops the test's lambdas from every slot before the regular
        // services are installed.
        QueryWindows() = QueryWindowServices{};
        InstallQueryDocumentServices();
        QueryTool().qualifiedNamesDefault = 0;
        if (m_hadTemporary)
            ::setenv("TMPDIR", m_savedTemporary.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        CloseLibrary(nullptr, nullptr, true);
        QueryDocumentsTest::TearDown();
    }

    // The pointer is borrowed: it is valid until m_documents is cleared or the test ends.
    QueryDocument* NewDocument() {
        int16_t error = 0;
        m_documents.emplace_back(new QueryDocument(error));
        EXPECT_EQ(error, 0);
        return m_documents.back().get();
    }
    // Null comes back with the reason in error. If the file itself cannot be opened, window is
    // left as the caller set it.
    QueryDocument* OpenSaved(const char* name, int16_t& error, void*& window) {
        String255 folder = Folder();
        DiskFile saved;
        error = saved.Open(String255(name), &folder, false, true);
        if (error != 0)
            return nullptr;
        bool converted = false;
        QueryDocument* document = QueryDocument::OpenSaved(saved, error, window, converted);
        // The open must have closed the file it was handed, whether it succeeded or was refused.
        EXPECT_FALSE(saved.IsOpen());
        if (document != nullptr)
            m_documents.emplace_back(document);
        return document;
    }
    QueryDocument* OpenSaved(const char* name) {
        int16_t error = 0;
        void* window = nullptr;
        QueryDocument* document = OpenSaved(name, error, window);
        EXPECT_EQ(error, 0);
        return document;
    }
    // Saves a document into the file of the test's folder, which binds the
    // document to it.
    int16_t SaveAs(QueryDocument& document, const char* name) {
        return sql_tests::SaveQueryAs(document, Folder(), name);
    }
    // The documents' temporary files (each with the side files of its
    // data file while it is open); once no document is open, every file.
    size_t TemporaryFiles() const {
        // While m_documents has entries, names with a '~' are skipped, so two open documents count
        // as 2 whatever side files they have. Once it is empty, a side file left behind counts
        // too, and a check for 0 catches it.
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_temporary))
            if (m_documents.empty() || entry.path().filename().string().find('~') == std::string::npos)
                ++count;
        return count;
    }
    // The name alone is not enough: the item found must also have the expected class type.
    static bool Holds(Library& library, const char* name, int32_t type) {
        int32_t item = 0;
        int32_t found = 0;
        return library.FindItem(String255(name), item, found, true, true) && found == type;
    }
    // Gives a setting as text whatever its type: an integer 1 becomes "1", a character value is
    // returned with its control characters, and one that is not set gives "(empty)".
    static std::string Setting(Library& library, int16_t n) {
        FullValueCell value;
        library.GetSetting(n, value);
        if (value.IsEmpty())
            return "(empty)";
        std::string text;
        if (value.Type() == TypeCharacter) {
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            // The text is copied out by its length before the cell is released, as the pointer
            // leads into data the cell manages.
            value.GetText(bytes, length, false);
            text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        } else {
            text = std::to_string(value.GetInteger());
        }
        value.Release();
        return text;
    }
    // The query class of the document: one column line for each field given
    // (field, heading), the file class as the class it names.
    int32_t AddQueryClass(QueryDocument& document, int32_t fileClass,
                          const std::vector<std::pair<int16_t, const char*>>& columns) {
        int32_t item = 0;
        EXPECT_EQ(test_support::CreateClass(&document, "Query", ClassTypeSearch, item), 0);
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(&document, item, &error);
        EXPECT_EQ(error, 0);
        for (const auto& [field, heading] : columns) {
            reader.SetCurrentLine(0);
            EXPECT_TRUE(reader.InsertItemLine(LineFieldCondition, LineLimit));
            VariableReference reference = Field(document, fileClass, field);
            reader.SetReference(reference);
            // The reference is cleared in each round once the reader has taken it; whoever calls
            // Field clears the result.
            reference.Clear();
            reader.SetColumn4Text(String255(heading), false);
        }
        reader.SetLineListFlag();
        reader.AddSubReference(fileClass);
        EXPECT_EQ(reader.Save(true), 0);
        return item;
    }
    // The group is the item number of the file class and fields count from 1, so the single field
    // of a title class is field 1.
    static VariableReference Field(QueryDocument& document, int32_t fileClass, int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.m_library = &document;
        reference.m_group = fileClass;
        reference.m_field = field;
        return reference;
    }

    // Not owned: TearDown closes it with the other libraries, after the documents whose parent it
    // is.
    Library* m_first = nullptr;
    std::string m_temporary;
    std::string m_savedTemporary;
    bool m_hadTemporary = false;
    // The only owner of the documents. ShownDocuments and the tests hold plain pointers into it.
    std::vector<std::unique_ptr<QueryDocument>> m_documents;
    decltype(UserDialogs().messageBox.Installation()) m_savedBox = nullptr;
};

TEST_F(QueryDocumentTest, NewDocumentsTakeTheNextFreeUntitledNumber) {
    QueryTool().qualifiedNamesDefault = 1;
    QueryDocument* first = NewDocument();
    ShownDocuments().push_back(first);
    QueryDocument* second = NewDocument();
    ShownDocuments().push_back(second);
    EXPECT_EQ(first->UntitledNumber(), 1);
    EXPECT_EQ(second->UntitledNumber(), 2);
    String255 title;
    second->GetTitle(title);
    EXPECT_EQ(Text(title), "Query 2");
    EXPECT_TRUE(first->IsSmallFile());
    EXPECT_EQ(first->m_alwaysDesignable, 1);
    EXPECT_EQ(first->Parent(), m_first);
    EXPECT_EQ(Setting(*first, QuerySettingQualifiedNames), "1");
    EXPECT_TRUE(first->QualifiedNames());
    EXPECT_EQ(TemporaryFiles(), 2u);

    // Closing the window of the higher number lets the next document take it.
    ShownDocuments().pop_back();
    // The second document still exists and still has number 2; only its window is gone from the
    // list. Free numbers are thus judged by the windows shown, not by the documents alive.
    QueryDocument* third = NewDocument();
    EXPECT_EQ(third->UntitledNumber(), 2);
    m_documents.clear();
    EXPECT_EQ(TemporaryFiles(), 0u) << "each document's file goes with it";
}

TEST_F(QueryDocumentTest, SaveAndOpenGiveTheSameClassesAndSettings) {
    QueryTool().qualifiedNamesDefault = 1;
    FullValueCell off;
    off.SetInteger(0);
    m_first->SetSetting(2, off, true);
    FullValueCell on;
    // The value 5 differs from the 1 that the opened document must show for setting 3, so a value
    // merely taken over from the current library would be noticed.
    on.SetInteger(5);
    m_first->SetSetting(3, on, true);
    QueryDocument* document = NewDocument();
    int32_t items = 0;
    ASSERT_EQ(test_support::AddFileClass(document, "ITEMS", test_support::ItemsFields(), items), 0);
    AddQueryClass(*document, items, {{2, "Item"}});
    Create(document, "QueryReport", ClassTypeReport);
    document->BindSession(true, "SALES");
    // The 1 is the answer of the saveAs hook from SetUp, passed on by Save.
    EXPECT_EQ(document->Save(), 1) << "untitled: the save as is cancelled";
    int32_t titleClass = 0;
    ASSERT_EQ(test_support::AddFileClass(document, "QueryTitle", {{"TITLE", TypeCharacter, 0, 255, false}},
                                         titleClass),
              0);
    EXPECT_EQ(document->TitleFileClass(), titleClass);
    ASSERT_EQ(SaveAs(*document, "SAVED.QRY"), 0);
    EXPECT_FALSE(document->IsUntitled());
    String255 title;
    document->GetTitle(title);
    EXPECT_EQ(Text(title), "SAVED.QRY");
    // The title variable holds the new title.
    VariableReference titleField = Field(*document, titleClass, 1);
    FullValueCell stored;
    GetVariableValue(titleField, TypeCharacter, 0, stored, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    stored.GetText(bytes, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "SAVED.QRY");
    stored.Release();
    titleField.Clear();
    // A later save writes the file again.
    Create(document, "LATER", ClassTypeWindow);
    // The document now has a file, so Save returns 0; had it asked the saveAs hook again, the
    // answer would be 1.
    ASSERT_EQ(document->Save(), 0);
    // Destroying the document first means that what is checked below can only come from the file.
    m_documents.clear();
    EXPECT_EQ(TemporaryFiles(), 0u);

    QueryDocument* opened = OpenSaved("SAVED.QRY");
    ASSERT_NE(opened, nullptr);
    for (auto [name, type] : {std::pair{"ITEMS", ClassTypeFile}, {"Query", ClassTypeSearch},
                              {"QueryReport", ClassTypeReport}, {"LATER", ClassTypeWindow}})
        EXPECT_TRUE(Holds(*opened, name, type)) << name;
    // The tab in front marks the text as a session name; SessionName gives it back without the
    // tab.
    EXPECT_EQ(Setting(*opened, 1), "\tSALES");
    std::string two = Setting(*opened, 2);
    EXPECT_TRUE(two == "0" || two == "(empty)") << two << ": 0, as the current library's";
    EXPECT_EQ(Setting(*opened, 3), "1");
    EXPECT_EQ(Setting(*opened, 23), "1");
    EXPECT_TRUE(opened->IsSql());
    EXPECT_TRUE(opened->ServesSql());
    EXPECT_EQ(opened->SessionName(), "SALES");
    EXPECT_TRUE(opened->QualifiedNames());
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"There is no SQL session named SALES."}))
        << "the open tells of the missing session and goes on";
    EXPECT_EQ(TemporaryFiles(), 1u);

    // The file shown in a window already is not opened twice.
    ShownDocuments().push_back(opened);
    int16_t error = 0;
    void* window = nullptr;
    // The refusal hands back the window that shows the file, which here is the document pointer
    // itself, and leaves no second temporary file.
    EXPECT_EQ(OpenSaved("SAVED.QRY", error, window), nullptr);
    EXPECT_EQ(error, ErrorQueryDocumentOpen);
    EXPECT_EQ(window, opened);
    EXPECT_EQ(TemporaryFiles(), 1u);
}

// Of the three texts only "\tSALES" makes an SQL document, with the session SALES. The same name
// without the tab, and the empty text, leave IsSql false and the session name empty.
TEST_F(QueryDocumentTest, SettingOneNamesASessionOnlyAfterATab) {
    struct Case {
        const char* setting;
        bool sql;
    };
    for (Case c : {Case{"SALES", false}, {"\tSALES", true}, {"", false}}) {
        SCOPED_TRACE(c.setting);
        QueryDocument* document = NewDocument();
        ASSERT_EQ(SaveAs(*document, "ONE.QRY"), 0);
        FullValueCell value;
        value.SetData(TypeCharacter, c.setting, static_cast<int32_t>(std::strlen(c.setting)), 0);
        document->SetSetting(1, value, true);
        value.Release();
        // Copied as it is, the settings untouched by a save.
        String255 folder = Folder();
        ASSERT_EQ(WriteQueryFile(*document, String255("ONE.QRY"), &folder), 0);
        m_documents.clear();
        QueryDocument* opened = OpenSaved("ONE.QRY");
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->IsSql(), c.sql);
        EXPECT_EQ(opened->SessionName(), c.sql ? "SALES" : "");
        m_documents.clear();
    }
}

TEST_F(QueryDocumentTest, RevertBringsBackTheSavedClasses) {
    QueryDocument* document = NewDocument();
    // The refused revert must also leave the document usable: its one temporary file is still
    // there and the test goes on with it.
    EXPECT_EQ(document->Revert(), 1) << "an untitled document has nothing to go back to";
    EXPECT_EQ(TemporaryFiles(), 1u);
    Create(document, "KEPT", ClassTypeReport);
    ASSERT_EQ(SaveAs(*document, "BACK.QRY"), 0);
    Create(document, "DROPPED", ClassTypeReport);
    // The revert works inside the same object, so the pointer stays good. KEPT was there at the
    // save, DROPPED was made after it and disappears.
    ASSERT_EQ(document->Revert(), 0);
    EXPECT_TRUE(Holds(*document, "KEPT", ClassTypeReport));
    EXPECT_FALSE(Holds(*document, "DROPPED", ClassTypeReport));
    EXPECT_FALSE(document->IsUntitled());
    EXPECT_EQ(document->Parent(), m_first);
    EXPECT_TRUE(document->IsSmallFile());
    EXPECT_EQ(TemporaryFiles(), 1u) << "the old copy went when the library closed";
    platform::DeleteFile(Path("BACK.QRY").c_str());
    // With the saved file gone the revert fails, and by then the document's own copy has been
    // given up: the count falls to 0 although the object still exists.
    EXPECT_NE(document->Revert(), 0);
    EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(QueryDocumentTest, AFileClassClosedToTheAccessLevelRefusesTheOpen) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open);
        QueryDocument* document = NewDocument();
        int32_t items = 0;
        ASSERT_EQ(test_support::AddFileClass(document, "ITEMS", test_support::ItemsFields(), items), 0);
        AddQueryClass(*document, items, {{1, "Id"}});
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(document, items, &error);
        ASSERT_EQ(error, 0);
        // Bit n of the class word stands for access level n in this check. The open runs at level
        // 3, so 1 << 3 (8) lets it through and 1 << 2 (4) refuses it.
        reader.SetClassWord(static_cast<int16_t>(open ? (1 << 3) : (1 << 2)));
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
        ASSERT_EQ(SaveAs(*document, "LEVEL.QRY"), 0);
        m_documents.clear();
        // The level is set for the open alone and put back to -1 at once, so building the next
        // round's document is not affected by it.
        m_first->m_accessLevel = 3;
        void* window = nullptr;
        QueryDocument* opened = OpenSaved("LEVEL.QRY", error, window);
        m_first->m_accessLevel = -1;
        EXPECT_EQ(opened != nullptr, open);
        EXPECT_EQ(error, open ? 0 : ErrorQueryAccessRefused);
        m_documents.clear();
        // A refused open has to clean up after itself as fully as a closed document does.
        EXPECT_EQ(TemporaryFiles(), 0u);
    }
}

TEST_F(QueryDocumentTest, AQueryColumnIsNamedByItsHeadingFirst) {
    QueryDocument* document = NewDocument();
    int32_t items = 0;
    ASSERT_EQ(test_support::AddFileClass(document, "ITEMS", test_support::ItemsFields(), items), 0);
    // Field 2 gets a heading and field 3 an empty one, to show both the heading and the fallback
    // to the variable's name.
    int32_t query = AddQueryClass(*document, items, {{2, "Item name"}, {3, ""}});
    VariableReference name = Field(*document, items, 2);
    VariableReference amount = Field(*document, items, 3);
    String255 text;
    document->VariableName(name, text);
    String255 plain;
    GetVariableName(name, false, plain, true);
    EXPECT_EQ(Text(text), Text(plain)) << "the query class is not known until the query is read";

    // Set by hand, because this document was made new and not read from a file.
    document->m_queryClass.SetFromLibraryItem(document, query);
    document->VariableName(name, text);
    EXPECT_EQ(Text(text), "Item name");
    document->VariableName(amount, text);
    GetVariableName(amount, false, plain, true);
    EXPECT_EQ(Text(text), Text(plain)) << "an empty heading gives the variable's name";
    // An SQL query with qualified names names the file class too.
    String255 qualified;
    GetVariableName(amount, true, qualified, true);
    FullValueCell on;
    on.SetInteger(1);
    document->SetSetting(QuerySettingQualifiedNames, on, true);
    ASSERT_EQ(SaveAs(*document, "NAMES.QRY"), 0);
    m_documents.clear();
    QueryDocument* opened = OpenSaved("NAMES.QRY");
    ASSERT_NE(opened, nullptr);
    // Qualified names need both halves: the setting saved with the file and a session bound to the
    // document. The field chosen has an empty heading, so the variable's name is used, with its
    // file class.
    opened->BindSession(true, "SALES");
    VariableReference reopened = Field(*opened, items, 3);
    opened->VariableName(reopened, text);
    EXPECT_EQ(Text(text), Text(qualified));
    name.Clear();
    amount.Clear();
    reopened.Clear();
}

TEST_F(QueryDocumentTest, AClassMadeForAQueryKeepsItsNameAsGiven) {
    QueryDocument* document = NewDocument();
    FullValueCell on;
    on.SetInteger(1);
    document->SetSetting(2, on, true);
    int16_t error = 0;
    // The name contains a space, and it must arrive in the library unchanged.
    int32_t number = CreateClassInQueryDocument(*document, String255("ORDER LINES"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_GT(number, 0);
    EXPECT_TRUE(Holds(*document, "ORDER LINES", ClassTypeFile));
    // The check is a process-wide switch, so leaving it off would change how later calls treat
    // names.
    EXPECT_TRUE(ClassManagement().nameCheck) << "the rule is back on after the call";
    EXPECT_EQ(document->RenameFileClass(String255("ORDER LINES"), String255("LINES")), 0);
    EXPECT_TRUE(Holds(*document, "LINES", ClassTypeFile));
    // A name that is not in the document gives 1 and not 0, so the caller can tell that nothing
    // was renamed.
    EXPECT_EQ(document->RenameFileClass(String255("MISSING"), String255("OTHER")), 1);
    ItemAddress layout;
    EXPECT_EQ(document->FindLayoutTemplate(layout), ErrorQueryLayoutTemplateMissing);
    // The same lookup that just failed succeeds once the document holds a report class of this
    // name.
    Create(document, "QueryTemplate", ClassTypeReport);
    EXPECT_EQ(document->FindLayoutTemplate(layout), 0);
}

} // namespace
