// The data facade: the free operations through which every other part of
// the program uses data management, on the current data context and the
// current data session.
//
// Character conversion. The program stores text in its own character set;
// Windows, the resource library and the user's typing use the Windows set.
// An operation with a convert flag converts only when the flag is set and
// the table it needs is active: names it is given are copied and the copy
// is translated (the caller's text never changes); texts it writes back and
// value cells are translated in place.
//
// Errors. Codes of the engine pass through unchanged; ReportDataError is the
// one place where data errors become what commands return.
#pragma once

#include <cstdint>

#include "data/context/library_access.h" // the libraries' naming settings

class CountedString;
class DataContext;
class DataFile;
class DataFileSlot;
class DataSession;
class DiskFile;
class Library;
class ListObject;
class MemoryBlock;
class OpenDataFile;
class RecordDefinition;
class Selection;
class ValueCell;
class VariableReference;
struct DirectValueSlot;
struct FileClassRuntimeState;
struct ItemAddress;
struct SortFieldList;

// Text 1214: a data error without a text of its own; "$" stands for its
// number.
constexpr int32_t MessageDataErrorNumber = 1214;

// ---- Start and stop ----

// Makes the current context and the main session; 0 or the code of the step
// that failed, after which nothing of it is kept.
int16_t StartDataManagement();
// Installs the session side of the rows' data file operations (the current
// session, errors recorded in a session).
void InstallDataFileOperations();
// Closes the current context; the context and session globals become null.
void StopDataManagement();
// Releases the process-wide data held for the whole run.
void ReleaseDataGlobals();
DataContext* CurrentDataContext();

// ---- Names ----

// Equal lengths, then equal bytes; with ignoreCase two bytes are also equal
// when their case-folded forms are.
bool NamesEqual(const CountedString& first, const CountedString& second, bool ignoreCase);
// The name as the engine is to be given it: the name itself, or, with
// convert set and the input table active, a translated copy made in copy
// (room for 255 characters).
const CountedString& ConvertedName(const CountedString& name, bool convert, CountedString& copy);
// Translates a text for the user in place, when convert is set.
void OutputConvert(CountedString& text, bool convert);
void FoldTextCase(uint8_t* bytes, int32_t count);
uint8_t FoldChar(uint8_t character);
uint8_t LowerCaseStoredChar(uint8_t character);
// The reference's display name, with its file class's name in front when
// asked or when the owner library requires it; output-converted.
void GetVariableName(const VariableReference& reference, bool prefix, CountedString& out, bool convert);
// The display name without prefix, always output-converted.
void GetVariableBareName(const VariableReference& reference, CountedString& out);
// Empty for an unset reference, else the name the owner library gives it
// (every library names its variables as GetVariableName does).
void GetReferenceNameThroughLibrary(const VariableReference& reference, CountedString& out);
// The resolvers of names the method language offers, each after the input
// conversion of a copy of the name.
int16_t ResolveVariableName(const ItemAddress& scope, const CountedString& name, VariableReference& out,
                            int32_t option, bool convert);
bool FindFieldByName(VariableReference& out, const ItemAddress& scope, const CountedString& name, bool convert);
bool ResolveQualifiedVariableName(const VariableReference& reference, const CountedString& name,
                                  VariableReference& out, int32_t option, bool convert);
bool ResolveFieldNameInClass(const ItemAddress& scope, const CountedString& name, VariableReference& reference,
                             int32_t option, bool convert);
bool FindFileClassGroup(const ItemAddress& scope, const CountedString& name, int32_t& group, bool convert);
bool FindUserFileClassGroup(const ItemAddress& scope, const CountedString& name, int32_t& group, bool convert);
bool FindFileClassByNameOrPath(const ItemAddress& scope, const CountedString& name, ItemAddress& out,
                               int32_t& group, bool convert);
void GetFileClassName(const ItemAddress& address, int32_t group, CountedString& out, bool convert);
void GetFileClassNameOfReference(VariableReference& reference, CountedString& out, bool convert);
void SetFileClassName(const ItemAddress& address, int32_t group, const CountedString& name, bool convert);

// ---- Values and code ----

void GetVariableValue(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out, bool convert);
// GetVariableValue as stored (type 127, subtype 255) of a field read again
// and again, through a way kept by the caller (DataSession::GetFieldValue):
// the same value, without the search for its record buffer while the way
// holds.
void GetFieldVariableValue(VariableReference& reference, DirectValueSlot& way, ValueCell& out, bool convert);
void GetVariableValuePointer(VariableReference& reference, ValueCell*& out, bool forChange);
void GetVariableValueOrKey(int16_t indexField, VariableReference& reference, ValueCell& out, bool convert);
// The value is input-converted in place before it is stored.
void SetVariableValue(VariableReference& reference, ValueCell& value, bool convert);
void NotifyVariableChanged(const VariableReference& reference);
// Whether a stored variable is notified (NotifyVariableChanged), as
// SetVariableChangeNotification switched it; off at the start.
class VariableChangeNotices {
    static inline bool s_on = false;
    friend bool VariableChangeNotification();
    friend void SetVariableChangeNotification(bool on);
};
inline bool VariableChangeNotification() {
    return VariableChangeNotices::s_on;
}
void SetVariableChangeNotification(bool on);
int16_t TokeniseMethodText(const ItemAddress& scope, int16_t kind, const uint8_t* text, int32_t length,
                           MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd, bool convert);
void DetokeniseMethodText(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                          MemoryBlock& out, bool convert);
void EvaluateCompiledCalculation(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                                 int32_t type, uint8_t subtype, ValueCell& out, bool convert);
// Adds a token to a search condition in the current session
// (data/search/search_facade.cpp); with convert a character value given
// with any code but 26 to 29 has its text runs translated from the Windows
// set first.
int16_t AppendSearchToken(MemoryBlock& block, int32_t code, const VariableReference* reference, ValueCell* value,
                          bool split, int16_t valueKind, bool convert);
// A selection of the reference's class in the current session: a sorted
// selection over the main file's search classes when asked and the main
// file has some, else a file class selection (data/search/search_facade.cpp).
int16_t CreateSelectionForReference(bool useSearchClasses, const VariableReference& reference,
                                    const VariableReference* indexReference, bool sameKey, MemoryBlock* search,
                                    const SortFieldList* sort, Selection*& out);
void GetSystemVariableValue(Library* library, int32_t number, ValueCell& out);
int16_t SetSystemVariableValue(Library* library, int32_t number, ValueCell& value);
// The application's answer to an information request; input-converted
// when it answers.
bool GetSystemInformationValue(Library* library, int32_t number, ValueCell& out);

// The reference to the current list, kept here until the method language
// keeps its own; set copies the reference.
void SetCurrentListReference(const VariableReference& reference);
void GetCurrentListReference(VariableReference& out);
// The value of a field of the record found by the key in a file class
// defined at run time; false (and an empty value) while the evaluator
// defines no such classes.
bool LookupDefinedClassValue(const CountedString& className, ValueCell& keyValue, const VariableReference& field,
                             ValueCell& out);
// The library's date format entry (the current library's for no owner, the
// file list of an SQL connection or an owner token); true when the text is
// not empty.
bool GetLibraryDateFormat(Library* library, int32_t entry, CountedString& out);
// Fills the list held by the current list reference with the memory the
// data of the open libraries takes: a line per library, per class and per
// file class whose buffer in the current session holds at least 100 bytes.
void ListDataMemoryUse();

// ---- Sessions and updates ----

// Whether EndCurrentUpdate flushes the files (set by method commands).
extern uint8_t FlushAfterUpdate;
DataSession* CurrentSession();
int16_t EndCurrentUpdate(bool commit, bool keepLocks);
int16_t EndCurrentUpdateWith(bool commit, bool keepLocks, bool flush);
int16_t SwitchToSecondarySession();
void SwitchToMainSession();
void ResetDataSessions();

// A session of its own, child of the main session, for an object that
// keeps its own data state.
class SessionHolder {
public:
    void Create();
    void Destroy();
    DataSession* Session() const { return m_session; }

private:
    DataSession* m_session = nullptr;
};

// Makes a session current for a stretch of work and restores what was
// current before; a pending error of the session is reported on leaving.
class CurrentSessionScope {
public:
    void Enter(DataSession* session);
    void Leave();

private:
    DataSession* m_savedCurrent = nullptr;
    DataSession* m_savedRowCode = nullptr;
};

// Holds the exclusive use of one data file link, or the file lock of one
// library, until released.
class FileLockHold {
public:
    int16_t LockObject(Library* library);
    int16_t LockDataFile(OpenDataFile* link);
    void Release();

private:
    OpenDataFile* m_link = nullptr;
    Library* m_library = nullptr;
};

// ---- Data files ----

int16_t CreateDataFile(const CountedString& name, const CountedString* folder, int64_t length, bool replace,
                       bool library, DiskFile* existing);
int16_t OpenDataFileByName(OpenDataFile*& out, const CountedString& name, const CountedString* folder,
                           bool multiUser, bool readOnly, bool forLibrary, const DiskFile* existing);
int16_t CloseDataFileLink(OpenDataFile* link);
int16_t SetDataFileMultiUser(OpenDataFile* link, bool multiUser);
bool IsDataFileMultiUser(const OpenDataFile* link);
OpenDataFile* NextOpenDataFile(OpenDataFile* link, bool listedOnly);
bool IsOpenDataFile(const void* pointer);
void GetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile*& link, uint8_t& flag);
bool SetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile* link, uint8_t flag);
void ReplaceDefaultDataFile(Library* owner, OpenDataFile* oldLink, OpenDataFile* newLink, bool alsoFlagged,
                            bool setFlag, uint8_t flagValue, bool everyClass);
void DetachDataFileLink(OpenDataFile* link);
void DropClassRecordBuffers(const ItemAddress& address, int32_t group, OpenDataFile* link);
void DropRecordBuffersForDataFile(int32_t slotNumber, OpenDataFile* link);
int32_t GetFileClassSlotNumber(const ItemAddress& address, int32_t group, OpenDataFile* link);
FileClassRuntimeState* GetFileClassRuntimeState(VariableReference& reference);
// A slot of the name (input-converted) in the link's data file, made from
// the definitions with the next free number, or the one that has the name;
// null when it cannot be made (the error is the current session's).
DataFileSlot* CreateDataFileSlot(OpenDataFile* link, const CountedString& name, const RecordDefinition* definitions,
                                 bool convert);
// The application's current data file: the one file classes use by
// default.
OpenDataFile* GetCurrentDataFile();
void SetCurrentDataFile(OpenDataFile* link);

// ---- Errors ----

// What a command gives back for a data error: 0 for 1, 21, 22 and 23; 3
// for 3; 0 with the application's error number set for 1028, 1231, 1279
// and 1280; 101 with text 1214 for any other code below 100; every other
// code unchanged. 27 stands for the current session's pending error, which
// is cleared (unless the code was 0).
int16_t ReportDataError(int16_t code);
