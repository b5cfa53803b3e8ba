// The open libraries: the list of library files the application has open,
// the current library, and the copies of library settings that an open
// library keeps for fast use by the rest of the program.
//
// Libraries are chained through their next-open link in the order they
// were opened. A library is in the list from CacheLibrarySettings until
// CloseLibrary unlinks and deletes it; the current library changes only
// through SetCurrentLibrary.
//
// Cached settings (from Library::GetSetting, taken as integers). Inverted:
// the byte is 1 when the setting is 0, else 0. Flag: 1 when the setting is
// not 0.
//
//   SETTING   CACHED AS
//   2         byte, inverted (file-class names need no prefix while 1)
//   3         byte, flag
//   4         byte, inverted
//   5         byte, flag: variable names compare with letter case
//   6         byte, inverted: 1 while file-class names keep letter case
//   7         byte, inverted
//   8-11      bytes, flags
//   12, 13    16-bit values
//   14, 15    bytes, inverted
//   16, 17    bytes, flags
//   18        16-bit value
//   19        byte, flag
//   20, 21    16-bit values
//   22        byte, flag
//   31        byte, flag
//   32        16-bit value
//   40        32-bit value: the year base
//
// For anything that is not an open library the accessors answer a shared
// zero, except that setting 2 of the document of an SQL query window with
// both its option bytes set answers a shared 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"

class ApplicationRecord;
class Library;

// Results of opening a library.
constexpr int16_t LibraryNameTaken = 25202; // the name is taken, or the file is open and may not reopen
constexpr int16_t LibraryAccessNameRequired = 25203; // an access name was required and none matched
// The class a library runs when it opens (a menu class of that name).
constexpr int32_t TextStartupClassName = 711;
// Settings 17 and 31 are 1 in every new library.
constexpr int16_t SettingNewLibraryOn1 = 17;
constexpr int16_t SettingNewLibraryOn2 = 31;
// At most this many rounds make a library name unique.
constexpr int LibraryNameRounds = 99;
// The built-in command that opens the access window of a library opened
// without access.
constexpr int16_t CommandAccessWindow = 30;
// Window notifications of the open and the close of a library.
constexpr int32_t NotifyLibraryOpened = 29;
constexpr int32_t NotifyLibraryClosed = 28;
// The menu rebuilt when the current library changes.
constexpr int16_t MenuOfLibraries = 116;
// The system event delivered at once when the first library became
// current: the standard menus are built again.
constexpr int32_t SystemEventLibraryOpened = 33;

// A library-open request waiting for the start-up libraries to be taken up.
struct PendingLibraryOpen {
    std::string fileName;
    int16_t folderWord = 0;
    uint8_t closeOthers = 0;
    uint8_t stayOpen = 0;
    uint8_t install = 0;
    uint8_t run = 0;
};

// The library state of the application: the open-library list, the current
// library, the library-opened flag and DesignAllowed.
class OpenLibraryState {
public:
    Library* First() const { return m_first; }
    Library* Current() const { return m_current; }
    bool LibraryOpened() const { return m_libraryOpened; }
    bool DesignAllowed() const { return m_designAllowed; }
    // The access level of a library changed, or the design state ended.
    void SetDesignAllowed(bool on) { m_designAllowed = on; }
    // The pending library-open list, and whether command action 21 took it
    // up (from then on requests open at once).
    std::vector<PendingLibraryOpen>& Pending() { return m_pending; }
    bool PendingTakenUp() const { return m_pendingTakenUp; }
    void SetPendingTakenUp(bool on) { m_pendingTakenUp = on; }

    // Whether a library is the document of an open SQL query window whose
    // two option bytes are both set; the SQL query tool installs it, and
    // without it no such window exists.
    Service<bool(Library*)> isQueryDocumentWithOptions{"OpenLibraryState", "isQueryDocumentWithOptions"};

    // The library the last RequestOpenLibrary opened; none while requests
    // wait, after a failed open, and once it closed.
    Library* m_lastRequested = nullptr;

    // The shared values answered for anything that is not open.
    uint8_t m_sharedZeroByte = 0;
    int16_t m_sharedZeroWord = 0;
    uint8_t m_sharedOne = 1;

private:
    friend void AppendOpenLibrary(Library* library);
    friend void UnlinkOpenLibrary(Library* library);
    friend void SetCurrentLibrary(ApplicationRecord* application, Library* library, bool post);
    friend void CloseLibrary(ApplicationRecord* application, Library* library, bool force);
    friend int16_t CacheLibrarySettings(ApplicationRecord* application, Library* library, int16_t level);

    Library* m_first = nullptr;
    Library* m_current = nullptr;
    bool m_libraryOpened = false;
    bool m_designAllowed = false;
    bool m_pendingTakenUp = false;
    std::vector<PendingLibraryOpen> m_pending;
};

// The one library state of the process.
OpenLibraryState& LibraryState();

namespace OpenLibraries {

// The open library whose name has the same length and equals the text
// ignoring letter case.
Library* Find(const CountedString& name);
// None gives the first open library, otherwise the next; false (and none)
// at the end.
bool Next(Library*& library);
// Whether the pointer is one of the open libraries (none never is).
bool Contains(const Library* library);
inline bool IsOpenLibrary(const Library* library) {
    return Contains(library);
}

// Pointers to the cached copies (callers may change them).
uint8_t* CachedSetting2(Library* library);
uint8_t* CachedSetting3(Library* library);
uint8_t* CachedSetting4(Library* library);
uint8_t* CachedSetting5(Library* library);
uint8_t* CachedSetting6(Library* library);
uint8_t* CachedSetting7(Library* library);
uint8_t* CachedSetting8(Library* library);
uint8_t* CachedSetting9(Library* library);
uint8_t* CachedSetting10(Library* library);
uint8_t* CachedSetting11(Library* library);
int16_t* CachedSetting12(Library* library);
int16_t* CachedSetting13(Library* library);
uint8_t* CachedSetting14(Library* library);
uint8_t* CachedSetting15(Library* library);
uint8_t* CachedSetting16(Library* library);
uint8_t* CachedSetting17(Library* library);
int16_t* CachedSetting18(Library* library);
uint8_t* CachedSetting31(Library* library);
int16_t* CachedSetting32(Library* library);
// Values (0 when not open).
uint8_t CachedSetting19(Library* library);
uint8_t CachedSetting22(Library* library);
// Both values and true; false when not open.
bool CachedSettings20And21(Library* library, int16_t& setting20, int16_t& setting21);
// The access level and (when asked) the design permission word; -1 and 0
// when not open.
int16_t GetAccessLevel(Library* library, int16_t* word);

} // namespace OpenLibraries

// Links a library at the end of the open-library list, and out of it
// (CacheLibrarySettings and CloseLibrary do; so may code that keeps a
// library open by other means).
void AppendOpenLibrary(Library* library);
void UnlinkOpenLibrary(Library* library);

// Opens a library file into the open-library list (see the source for the
// steps); 0 and the library, or an error and none.
int16_t OpenLibrary(ApplicationRecord* application, Library*& out, const CountedString& fileName,
                    const CountedString* folder, bool create, bool closeOthers, bool stayOpen,
                    const CountedString* libraryName, const CountedString* accessName, bool accessRequired,
                    bool refuseIfOpen);
// Reads and caches the settings, keeps the access level, registers the file
// classes, appends the library and makes it current when it should be.
int16_t CacheLibrarySettings(ApplicationRecord* application, Library* library, int16_t level);
// Closes one library, or with none every open one (those marked to stay
// open only with force).
void CloseLibrary(ApplicationRecord* application, Library* library, bool force);
void SetCurrentLibrary(ApplicationRecord* application, Library* library, bool post);
// Installs or runs the library's start-up class (a menu class named by text
// 711), then asks for the access window when the library was opened
// without access.
void RunStartupItem(ApplicationRecord* application, Library* library, bool install, bool run);
// Opens at once once the pending list was taken up, else appends the
// request to it; the library opened, or none.
int16_t RequestOpenLibrary(ApplicationRecord* application, const CountedString& fileName, int16_t folderWord,
                           uint8_t closeOthers, uint8_t stayOpen, uint8_t install, uint8_t run,
                           Library** opened = nullptr);

// The name a library of the file name gets when the names of the open
// libraries are taken: the file name without a three-character extension,
// made unique in at most 99 rounds.
void MakeUniqueLibraryName(const CountedString& fileName, CountedString& out);
// The same rule over any set of names: taken answers whether a name is in
// use (data file aliases follow it too).
void MakeUniqueName(const CountedString& fileName, CountedString& out, bool (*taken)(const CountedString&));
