// A query document of the SQL query tool: everything that belongs to one
// ad hoc query (the query class, the result report, its layout template and
// the title's file class), kept as a library in a temporary file of the
// program's own format. It reads its data from the program's own data
// files (a native query) or from a named SQL session (an SQL query).
//
// The temporary file is deleted when it is closed, so the saved query file
// is written only by a save: the document's library is copied into a new
// file beside the saved one, which then takes the saved file's place in one
// rename, so a save that fails half-way leaves the saved query as it was.
//
// The library base carries the document's marks for the library layer: the
// small-file flag and the always-designable byte (a document's classes may
// be designed at any access level), the copy of the SQL flag and the bound
// session, which a bound field of the document reads its value from. Its
// parent is the current library (the document itself when none is), so the
// application's file classes are reached through the parent.
//
// Library settings a document keeps:
//   1   SQL: a TAB and the session name; native: the path of segment 1 of
//       the current data file (1 to 3 are written only while one is current)
//   2   1 when the current library's setting 2 is set, else 0
//   3   the same for setting 3
//   23  the qualified-names option, from QueryQualifiedNamesDefault at
//       creation
// Settings 1 to 3 are written just before a save; setting 1 is read back on
// opening and reverting.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "data/context/variable_reference.h"
#include "library/store/library_file.h"
#include "sql/sql_session_services.h"

class DiskFile;
class Selection;

// Names of the document's classes (resource texts).
constexpr int32_t TextQueryClassName = 22006;          // search class: the query
constexpr int32_t TextQueryReportName = 22007;         // report class: the result report
constexpr int32_t TextQueryUntitled = 22008;           // "$" takes the untitled number
constexpr int32_t TextQueryLayoutTemplateName = 22028; // report class: the layout template
constexpr int32_t TextQueryTitleClassName = 22029;     // file class: field 1 holds the title
constexpr int32_t TextQueryWindowPrefix = 22030;       // before 22028: the template's window class

// The document's library settings.
constexpr int16_t QuerySettingSource = 1;
constexpr int16_t QuerySettingTwo = 2;
constexpr int16_t QuerySettingThree = 3;
constexpr int16_t QuerySettingQualifiedNames = 23;

// The saved query file is shorter than its size while it is copied.
constexpr int16_t ErrorQueryFileShort = 22050;
// The query file is shown in a query window already.
constexpr int16_t ErrorQueryDocumentOpen = 22051;
// The layout template is missing, or it is no report class.
constexpr int16_t ErrorQueryLayoutTemplateMissing = 22062;
// The query class has no line list, or it names no file class.
constexpr int16_t ErrorQueryClassUnreadable = 22065;
// A file class of the query is closed to the current access level.
constexpr int16_t ErrorQueryAccessRefused = 22067;

// The name a save writes before it renames: the query file's name with this
// appended.
constexpr const char* QueryFileNewSuffix = "~new";

class QueryDocument;

// The state of the query tool that outlives its documents: the default of
// setting 23 for new documents and the sorted selection of the native run
// in progress (null when none runs).
struct QueryToolState {
    uint8_t qualifiedNamesDefault = 0;
    Selection* selection = nullptr;
};
QueryToolState& QueryTool();

// The window kind of the query windows.
constexpr int32_t QueryWindowKind = 7000;

// The query windows, as the documents see them. The query tool installs
// them; until it does, the stand-in (InstallQueryDocumentServices) finds no
// window.
struct QueryWindowServices {
    // The open query window after the one given (null: the first), null
    // after the last.
    Service<void*(void* after)> findNext{"QueryWindows()", "findNext"};
    // The document a query window shows.
    Service<QueryDocument*(void* window)> documentOf{"QueryWindows()", "documentOf"};
    // Asks for a query file name and saves the document into it through
    // SaveInto: 0, 1 when cancelled, or the error.
    Service<int16_t(QueryDocument& document)> saveAs{"QueryWindows()", "saveAs"};
};
QueryWindowServices& QueryWindows();
inline void* FindNextQueryWindow(void* after) {
    return QueryWindows().findNext(after);
}

class QueryDocument : public LibraryFile, public SqlSessionDocument {
public:
    // A new untitled document in a temporary file; on error the object
    // exists without a file and the caller deletes it.
    explicit QueryDocument(int16_t& error);
    // A document over a copy of the saved query file (opened by the caller
    // for exclusive reading and writing, closed here in every case). 22051
    // gives the window that shows the file already, and no document; the
    // converted flag tells that an older library form was converted.
    static QueryDocument* OpenSaved(DiskFile& saved, int16_t& error, void*& window, bool& converted);
    ~QueryDocument() override;

    void Close() override;
    // The heading text of a query column first, else the variable's name
    // (qualified by its file class for an SQL query with qualified names).
    void VariableName(const VariableReference& reference, CountedString& out) override;

    bool IsUntitled() const { return m_untitledNumber > 0; }
    int16_t UntitledNumber() const { return m_untitledNumber; }
    void GetTitle(CountedString& out) const { out.Copy(m_title); }
    const CountedString& FilePath() const { return m_filePath; }
    // Takes the open file's path and name as the document's; the default
    // folder and the untitled number are cleared, the title stored.
    void BindToFile(const DiskFile& file);

    int16_t Save();
    int16_t SaveInto(DiskFile& file);
    int16_t Revert();

    // The SQL flag (with the library's copy); with it set, the session name
    // and the live session of that name (null when there is none).
    void BindSession(bool sql, const std::string& name);
    bool IsSql() const { return m_sql != 0; }
    SqlSession* Session() const { return m_session; }
    std::string SessionName() const override { return m_sessionName; }
    // True when the bound session is connected; else message 24500 or 24501.
    bool CheckSession() const;
    bool QualifiedNames() const { return m_qualifiedNames != 0; }

    void StoreTitle();
    int32_t TitleFileClass();
    int16_t FindLayoutTemplate(ItemAddress& out);
    // Renames the document's file class of the name: the result of the
    // rename, or 1 when it holds none.
    int16_t RenameFileClass(const CountedString& name, const CountedString& newName);

    void MarkForDeletion() { m_markedForDeletion = 1; }
    bool IsMarkedForDeletion() const { return m_markedForDeletion != 0; }
    // Closes and deletes the document when it is marked and not running.
    static void DeleteIfMarked(QueryDocument* document);

    // The run's flags (query_run.h).
    uint8_t m_running = 0;
    uint8_t m_closeAfterRun = 0;
    // Set when the run that waited for its destination ended (nothing
    // chosen) while the document was still running: the run's end then
    // deletes a marked document.
    uint8_t m_waitEnded = 0;
    // The query class, filled when the query is read.
    ItemAddress m_queryClass;

private:
    struct Unopened {};
    explicit QueryDocument(Unopened);
    void ConstructBase();
    void Renew();
    int16_t OpenCopyOf(DiskFile& saved, int16_t* conversion);
    void ReadSessionSetting(bool check);
    int16_t CheckAccessLevel();
    int16_t PrepareForSaving();

    int16_t m_untitledNumber = 0;
    String255 m_filePath;
    String255 m_title;
    uint8_t m_markedForDeletion = 0;
    uint8_t m_sql = 0;
    std::string m_sessionName;
    SqlSession* m_session = nullptr;
    uint8_t m_qualifiedNames = 0;
};

// The item of the document's class named by the resource text when it has
// the type, else 0.
int32_t FindQueryDocumentClass(Library& document, int32_t textNumber, int32_t type);

// Creates a file class of the name (as it is: the name rule is off for the
// call) in the document; its file-class number, or 0 on failure with the
// error in error.
int32_t CreateClassInQueryDocument(QueryDocument& document, const CountedString& name, int16_t* error = nullptr);

// Installs the stand-ins of the query windows (none is open; a save as is
// refused) where nothing is installed.
void InstallQueryDocumentServices();

// Makes the destination a byte copy of the source: its end set at the
// source's size, then pieces of the copy buffer's size (4096 bytes, or 512
// when that cannot be had) read exactly and written at the same offset.
// The first error ends the copy; 1109 when no buffer can be had.
int16_t CopyFileContents(DiskFile& source, DiskFile& destination);

// Writes the library into the query file of the name (in the folder, when
// it has none of its own). On failure the new file is deleted, the saved
// file is left untouched and the error, explained with the file's name, is
// the result.
int16_t WriteQueryFile(Library& library, const CountedString& name, const CountedString* folder);
