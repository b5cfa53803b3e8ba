/*
 * Keeps the library files the application has open: a linked list in opening order, one current
 * library, and fast copies of chosen settings inside each library object. Opening runs from
 * RequestOpenLibrary, which either stores the request or goes on to OpenLibrary, and then to
 * CacheLibrarySettings, which fills the copies, links the library and may make it current. The
 * accessors check a pointer against the list before they read its copies. CloseLibrary reverses
 * the path: it chooses a successor, writes the copies back, unlinks the library and destroys it
 * last. The list, the current library and the flags live in the one object that LibraryState
 * returns.
 */
#include "library/manage/open_libraries.h"
#include "library/manage/run_time_access.h"

#include <memory>

#include "core/host/action_services.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "data/files/disk_file.h"
#include "library/manage/class_management.h"
#include "library/manage/library_soundness.h"
#include "library/manage/open_data_files.h"
#include "library/store/library.h"
#include "library/store/library_file.h"

namespace {

// How an open library keeps a setting.
enum class Cached { Inverted, Flag, Word };

// One rule drives both directions, CacheOne on opening and WriteBackOne on closing, so an entry
// added to a table is loaded and stored alike.
struct CachedSettingRule {
    int16_t setting;
    Cached form;
};

// The cached settings in the order CloseLibrary writes them back (the year
// base, setting 40, goes between 21 and 31).
constexpr CachedSettingRule CachedRules[] = {
    {2, Cached::Inverted},  {3, Cached::Flag},      {4, Cached::Inverted}, {5, Cached::Flag},
    {6, Cached::Inverted},  {7, Cached::Inverted},  {8, Cached::Flag},     {9, Cached::Flag},
    {10, Cached::Flag},     {11, Cached::Flag},     {12, Cached::Word},    {13, Cached::Word},
    {14, Cached::Inverted}, {15, Cached::Inverted}, {16, Cached::Flag},    {17, Cached::Flag},
    {18, Cached::Word},     {19, Cached::Flag},     {22, Cached::Flag},    {20, Cached::Word},
    {21, Cached::Word},
};
// Kept apart because the year base is a 32-bit value with its own setter and fits none of the
// three forms; both opening and closing handle it between the two tables.
constexpr CachedSettingRule CachedRulesAfterYearBase[] = {{31, Cached::Flag}, {32, Cached::Word}};

// The list variables of group 100 that the current list reference may name.
constexpr int16_t FirstListVariable = 231, LastListVariable = 238;
constexpr int32_t GroupHashVariables = 100;
// The operation of the recent-classes service that drops a closed library.
constexpr int16_t RecentClassesOfLibraryClosed = 5;

// An empty cell counts as 0, so a setting that was never stored caches as 1 in the inverted form
// and as 0 in the flag form.
int32_t SettingInteger(Library* library, int16_t setting) {
    FullValueCell cell;
    library->GetSetting(setting, cell);
    return cell.IsEmpty() ? 0 : cell.GetInteger();
}

// The save flag goes straight to SetSetting. Closing passes false for each value and ends with a
// single saving call, while a new library's two settings pass true at once.
void WriteSetting(Library* library, int16_t setting, int32_t value, bool save) {
    FullValueCell cell;
    cell.SetInteger(value);
    library->SetSetting(setting, cell, save);
}

void CacheOne(Library* library, const CachedSettingRule& rule) {
    int32_t value = SettingInteger(library, rule.setting);
    switch (rule.form) {
    case Cached::Inverted:
        *library->CachedSettingBytePointer(rule.setting) = value == 0 ? 1 : 0;
        break;
    case Cached::Flag:
        *library->CachedSettingBytePointer(rule.setting) = value != 0 ? 1 : 0;
        break;
    // The copy holds 16 bits, so it represents settings from -32768 to 32767.
    case Cached::Word:
        *library->CachedSettingWordPointer(rule.setting) = static_cast<int16_t>(value);
        break;
    }
}

// Undoes CacheOne. The byte forms keep only zero or not zero: a flag setting of 7 is cached as 1
// and written back as 1, and an inverted setting of 5 is cached as 0 and written back as 1.
void WriteBackOne(Library* library, const CachedSettingRule& rule) {
    int32_t value = 0;
    switch (rule.form) {
    case Cached::Inverted:
        value = *library->CachedSettingBytePointer(rule.setting) == 0 ? 1 : 0;
        break;
    case Cached::Flag:
        value = *library->CachedSettingBytePointer(rule.setting);
        break;
    case Cached::Word:
        value = *library->CachedSettingWordPointer(rule.setting);
        break;
    }
    WriteSetting(library, rule.setting, value, false);
}

// Callers get a writable pointer, so the shared byte is set to 0 again on each miss; otherwise a
// value written through an earlier answer would show up here. The library is only compared with
// the list before this point, so a pointer to a closed one gets the shared zero too.
uint8_t* CachedByte(Library* library, int16_t setting) {
    OpenLibraryState& state = LibraryState();
    if (!OpenLibraries::Contains(library)) {
        state.m_sharedZeroByte = 0;
        return &state.m_sharedZeroByte;
    }
    return library->CachedSettingBytePointer(setting);
}

// Works as CachedByte does, with a 16-bit slot of its own so that the pointer has the right width.
int16_t* CachedWord(Library* library, int16_t setting) {
    OpenLibraryState& state = LibraryState();
    if (!OpenLibraries::Contains(library)) {
        state.m_sharedZeroWord = 0;
        return &state.m_sharedZeroWord;
    }
    return library->CachedSettingWordPointer(setting);
}

// These digits can be raised by one in place; 9 is left out because it needs a second character.
bool IsDigitBelowNine(uint8_t c) {
    return c >= '0' && c <= '8';
}

// Appends the action to the application's method queue, when there is one.
void QueueMethod(ApplicationRecord* application, std::unique_ptr<PendingAction> action) {
    ProgramState().application.queueMethod(application, action);
}

// The current list reference, when it names the library, moves to the
// built-in list variables of the new current library, or is cleared.
void MoveCurrentListReference(Library* library, Library* current) {
    VariableReference reference;
    reference.Init();
    GetCurrentListReference(reference);
    // A reference into another library stays as it is; only the local copy is released, as on each
    // way out of this function.
    if (reference.m_library != library) {
        reference.Clear();
        return;
    }
    // With no library left to point into, a reference without a library is stored, so that the
    // current list reference does not keep the address of the one about to be destroyed.
    if (current == nullptr) {
        VariableReference cleared;
        cleared.Init();
        cleared.m_library = nullptr;
        SetCurrentListReference(cleared);
        reference.Clear();
        return;
    }
    // The same list variable is kept in the new library where possible: field 235 stays 235, while
    // a field outside 231 to 238, such as 12, becomes 231.
    int16_t field = reference.m_field >= FirstListVariable && reference.m_field <= LastListVariable
                        ? reference.m_field
                        : FirstListVariable;
    VariableReference moved;
    moved.Init();
    moved.m_library = current;
    moved.m_word1 = 0;
    moved.m_word2 = 0;
    moved.m_group = GroupHashVariables;
    moved.m_field = field;
    SetCurrentListReference(moved);
    reference.Clear();
}

// Whether a list column's source is a variable of the library that goes
// with it: a file class (groups below 100, or from 118 up) but not the
// named constants (123) or the floating "#" variables (124).
bool SourceOfLibrary(const VariableReference& source, Library* library) {
    if (source.m_library != library)
        return false;
    int32_t group = source.m_group;
    // For a source in this library, groups 50 and 118 count, while 100, 117, 123 and 124 do not.
    return group < GroupHashVariables || (group >= 118 && group != 123 && group != 124);
}

// The built-in list variables whose lists have a column from the library
// are emptied.
void EmptyListVariablesOf(Library* library) {
    // The variables looked at are those of the library being closed, so this has to run while that
    // object still exists.
    for (int16_t field = FirstListVariable; field <= LastListVariable; ++field) {
        VariableReference variable;
        variable.Init();
        variable.m_library = library;
        variable.m_group = GroupHashVariables;
        variable.m_field = field;
        ListHandle list(&variable);
        if (list.IsValid()) {
            bool names = false;
            // Columns count from 1, and the search stops at the first one that comes from the
            // library, since one is enough to empty the list.
            for (int16_t column = 1; column <= list.ColumnCount() && !names; ++column) {
                VariableReference source;
                source.Init();
                list.GetColumnSource(column, source);
                names = SourceOfLibrary(source, library);
                source.Clear();
            }
            if (names)
                list.ResetList(1);
        }
        variable.Clear();
    }
}

} // namespace

// The object is built on the first call, so code that runs during static initialisation can use it
// as well.
OpenLibraryState& LibraryState() {
    static OpenLibraryState state;
    return state;
}

// ---- Finding ----

namespace OpenLibraries {

// Lengths are compared first, so the byte comparison sees two texts of equal length and "Stock"
// does not match "Stock1". If two libraries matched, the one opened earlier would win.
Library* Find(const CountedString& name) {
    for (Library* library = LibraryState().First(); library != nullptr; library = library->m_nextOpen) {
        const CountedString& own = library->Name();
        if (own.Length() == name.Length() && CompareBytesNoCase(own.Text(), name.Text(), name.Length()) == 0)
            return library;
    }
    return nullptr;
}

// Start with a null pointer and loop while the result is true. A pointer that has left the list
// ends the walk instead of having its link read, so a loop body that closes the library it stands
// on stops there. After false the pointer is null, and another call starts over.
bool Next(Library*& library) {
    if (library == nullptr)
        library = LibraryState().First();
    else if (Contains(library))
        library = library->m_nextOpen;
    else
        library = nullptr;
    return library != nullptr;
}

// Compares addresses and never reads through the argument, which is why callers may ask about a
// library that is already closed. Each call walks the list from the start.
bool Contains(const Library* library) {
    if (library == nullptr)
        return false;
    for (Library* open = LibraryState().First(); open != nullptr; open = open->m_nextOpen)
        if (open == library)
            return true;
    return false;
}

uint8_t* CachedSetting2(Library* library) {
    OpenLibraryState& state = LibraryState();
    // The service is asked only for a non-null pointer that is not in the list, and only once it
    // is installed; otherwise the ordinary lookup below answers. The shared 1 is set again each
    // time because callers may have written to it.
    if (!Contains(library) && library != nullptr && state.isQueryDocumentWithOptions.Installed() &&
        state.isQueryDocumentWithOptions(library)) {
        state.m_sharedOne = 1;
        return &state.m_sharedOne;
    }
    return CachedByte(library, 2);
}
uint8_t* CachedSetting3(Library* library) {
    return CachedByte(library, 3);
}
uint8_t* CachedSetting4(Library* library) {
    return CachedByte(library, 4);
}
uint8_t* CachedSetting5(Library* library) {
    return CachedByte(library, 5);
}
uint8_t* CachedSetting6(Library* library) {
    return CachedByte(library, 6);
}
uint8_t* CachedSetting7(Library* library) {
    return CachedByte(library, 7);
}
uint8_t* CachedSetting8(Library* library) {
    return CachedByte(library, 8);
}
uint8_t* CachedSetting9(Library* library) {
    return CachedByte(library, 9);
}
uint8_t* CachedSetting10(Library* library) {
    return CachedByte(library, 10);
}
uint8_t* CachedSetting11(Library* library) {
    return CachedByte(library, 11);
}
int16_t* CachedSetting12(Library* library) {
    return CachedWord(library, 12);
}
int16_t* CachedSetting13(Library* library) {
    return CachedWord(library, 13);
}
uint8_t* CachedSetting14(Library* library) {
    return CachedByte(library, 14);
}
uint8_t* CachedSetting15(Library* library) {
    return CachedByte(library, 15);
}
uint8_t* CachedSetting16(Library* library) {
    return CachedByte(library, 16);
}
uint8_t* CachedSetting17(Library* library) {
    return CachedByte(library, 17);
}
int16_t* CachedSetting18(Library* library) {
    return CachedWord(library, 18);
}
uint8_t* CachedSetting31(Library* library) {
    return CachedByte(library, 31);
}
int16_t* CachedSetting32(Library* library) {
    return CachedWord(library, 32);
}

// Returns a copy, so unlike the pointer accessors it gives callers no way to change the cached
// byte.
uint8_t CachedSetting19(Library* library) {
    return Contains(library) ? *library->CachedSettingBytePointer(19) : 0;
}

uint8_t CachedSetting22(Library* library) {
    return Contains(library) ? *library->CachedSettingBytePointer(22) : 0;
}

// Both outputs are set on either path, so a caller that ignores the result still reads zeros.
bool CachedSettings20And21(Library* library, int16_t& setting20, int16_t& setting21) {
    if (!Contains(library)) {
        setting20 = 0;
        setting21 = 0;
        return false;
    }
    setting20 = *library->CachedSettingWordPointer(20);
    setting21 = *library->CachedSettingWordPointer(21);
    return true;
}

// A level of -1 is also what an open library without access has, so the result alone does not tell
// the two cases apart; Contains does.
int16_t GetAccessLevel(Library* library, int16_t* word) {
    if (!Contains(library)) {
        if (word != nullptr)
            *word = 0;
        return -1;
    }
    if (word != nullptr)
        *word = library->m_designPermission;
    return library->m_accessLevel;
}

} // namespace OpenLibraries

// ---- The list ----

void AppendOpenLibrary(Library* library) {
    OpenLibraryState& state = LibraryState();
    // The library must not be in the list already: clearing its link would drop the ones after it,
    // and the walk below would then end at the library and link it to itself.
    library->m_nextOpen = nullptr;
    if (state.m_first == nullptr) {
        state.m_first = library;
        return;
    }
    // Adding at the tail keeps the opening order, which CloseLibrary relies on when it looks for a
    // successor.
    Library* last = state.m_first;
    while (last->m_nextOpen != nullptr)
        last = last->m_nextOpen;
    last->m_nextOpen = library;
}

void UnlinkOpenLibrary(Library* library) {
    OpenLibraryState& state = LibraryState();
    // Walking the links rather than the libraries lets the head and the middle be handled alike. A
    // library that is not in the list changes nothing, and the object itself is not freed.
    for (Library** link = &state.m_first; *link != nullptr; link = &(*link)->m_nextOpen)
        if (*link == library) {
            *link = library->m_nextOpen;
            library->m_nextOpen = nullptr;
            return;
        }
}

// ---- Names ----

void MakeUniqueLibraryName(const CountedString& fileName, CountedString& out) {
    // The lambda captures nothing, which it must not do if it is to convert to the plain function
    // pointer that MakeUniqueName takes.
    MakeUniqueName(fileName, out,
                   [](const CountedString& name) { return OpenLibraries::Find(name) != nullptr; });
}

void MakeUniqueName(const CountedString& fileName, CountedString& out, bool (*taken)(const CountedString&)) {
    out.Copy(fileName);
    // A three-character extension after the first full stop (at position 2
    // or later) goes.
    for (int position = 2; position <= out.Length(); ++position)
        if (out.At(position) == '.') {
            // In "Stock.lib" the stop is at 6 and 9 - 6 = 3, so the name becomes "Stock".
            // "A.lib.old" has its first stop at 2 and 7 characters after it, so it stays whole, as
            // does ".lib", whose stop at 1 is not looked at.
            if (out.Length() - position == 3)
                out.SetLength(position - 1);
            break;
        }
    // Ends at the first free name or after 99 rounds, whichever comes first. If "Stock" and the
    // names that follow are taken, the candidates are "Stock1" to "Stock9", then "Stock10",
    // "Stock11" and so on.
    for (int round = 0; round < LibraryNameRounds && taken(out); ++round) {
        if (out.Length() == 0) {
            out.AppendChar('X');
            continue;
        }
        // Shortened so that the digit added below still fits within 255 characters.
        if (out.Length() == 255)
            out.SetLength(253);
        // At counts from 1 and Text from 0, so At(Length()) and Text()[Length() - 1] are the same
        // character.
        uint8_t last = out.At(out.Length());
        if (IsDigitBelowNine(last)) {
            out.Text()[out.Length() - 1] = static_cast<uint8_t>(last + 1);
        } else if (last == '9') {
            // Only the last character takes part, with no carry to the left: "Stock9" becomes
            // "Stock10", but "Stock19" becomes "Stock110".
            out.Text()[out.Length() - 1] = '1';
            out.AppendChar('0');
        } else {
            out.AppendChar('1');
        }
    }
}

// ---- Opening ----

int16_t OpenLibrary(ApplicationRecord* application, Library*& out, const CountedString& fileName,
                    const CountedString* folder, bool create, bool closeOthers, bool stayOpen,
                    const CountedString* libraryName, const CountedString* accessName, bool accessRequired,
                    bool refuseIfOpen) {
    // Cleared first, so that each early return leaves the caller with no library.
    out = nullptr;
    SetCursorShape(CursorCode::Wait);
    bool named = libraryName != nullptr && !libraryName->IsEmpty();

    // The same file open already: refused, or closed first.
    for (Library* open = LibraryState().First(); open != nullptr; open = open->m_nextOpen) {
        if (!open->IsSameFile(fileName, folder))
            continue;
        if (refuseIfOpen)
            return LibraryNameTaken;
        // Checked before the old copy is closed, so that a name held by a different library does
        // not cost the caller the copy that is open. When the others are to be closed the holder
        // may go too, so the check waits until after that.
        if (named && !closeOthers) {
            Library* holder = OpenLibraries::Find(*libraryName);
            if (holder != nullptr && holder != open)
                return LibraryNameTaken;
        }
        // For a single library the force argument is not consulted, so a copy marked to stay open
        // is closed as well. The loop must end here because the object it stands on is gone.
        CloseLibrary(application, open, false);
        break;
    }

    std::unique_ptr<LibraryFile> library(new LibraryFile());
    if (!library)
        return ErrorOutOfMemory;
    // A damaged library is refused before the open writes to it.
    int16_t error = create ? 0 : CheckLibraryBeforeOpening(fileName, folder);
    if (error == 0)
        error = library->Open(nullptr, fileName, folder, 1, false, create, true, false, nullptr);
    if (error != 0) {
        // A file error becomes its message with the file's name.
        String255 name;
        name.Copy(fileName);
        PrefixFolder(name, folder);
        ExplainFileError(error, name, create, !create);
    }
    if (error == 0) {
        // Done only after the new file has opened, so a file that cannot be opened leaves the
        // others open. The new library is not in the list yet and so is not closed with them.
        if (closeOthers)
            CloseLibrary(application, nullptr, false);
        library->m_stayOpen = stayOpen;

        if (named) {
            // Libraries marked to stay open survive the closing above and may still hold the name.
            if (OpenLibraries::Find(*libraryName) != nullptr)
                error = LibraryNameTaken;
            else
                library->SetName(*libraryName);
        } else {
            // Derived after the others have closed, so names they held are free again.
            String255 file;
            library->GetFileName(file, false);
            String255 name;
            MakeUniqueLibraryName(file, name);
            library->SetName(name);
        }
    }

    // Stays -1 when no access is gained. Otherwise it is the index, 0 to 8, of the first access
    // name that matches: with "Chief" and "Clerk" stored, asking for "Clerk" gives 1. With no name
    // asked for, level 0 is given only if the first stored name is empty.
    int16_t level = -1;
    if (error == 0) {
        String255 name;
        if (accessName != nullptr && !accessName->IsEmpty()) {
            for (int16_t n = 0; n < 9 && level < 0; ++n) {
                library->GetAccessName(n, name);
                if (name.Compare(*accessName) == 0)
                    level = n;
            }
        } else {
            library->GetAccessName(0, name);
            if (name.IsEmpty())
                level = 0;
        }
        // When access is not required, the library opens with level -1, and RunStartupItem later
        // queues the access window.
        if (accessRequired && level == -1)
            error = LibraryAccessNameRequired;
    }
    // Written before the settings are cached, so that the copies already hold the new values.
    if (error == 0 && create) {
        WriteSetting(library.get(), SettingNewLibraryOn1, 1, true);
        WriteSetting(library.get(), SettingNewLibraryOn2, 1, true);
    }
    if (error == 0)
        error = CacheLibrarySettings(application, library.get(), level);

    Library* opened = nullptr;
    if (error == 0) {
        // From here the list holds the library and CloseLibrary destroys it, so the smart pointer
        // has to let go.
        opened = library.release();
        out = opened;
        RunTimeAccess().windows.openDdeSession(opened);
    } else {
        // The new library object goes; nothing of the list changed.
        library->Destroy(0);
        library.reset();
    }
    // The browsers are refreshed after a failure too, with no library; the windows are told only
    // of a success.
    RefreshClassBrowsers(ClassBrowserLibraries, opened, 0);
    if (error == 0)
        RunTimeAccess().windows.notifyAllWindows(NotifyLibraryOpened, 0);
    return error;
}

int16_t CacheLibrarySettings(ApplicationRecord* application, Library* library, int16_t level) {
    OpenLibraryState& state = LibraryState();
    // The copies are filled before the library is linked, because the accessors start to read them
    // as soon as Contains finds it.
    for (const CachedSettingRule& rule : CachedRules)
        CacheOne(library, rule);
    int32_t yearBase = SettingInteger(library, SettingYearBase);
    library->SetCachedYearBase(yearBase);
    for (const CachedSettingRule& rule : CachedRulesAfterYearBase)
        CacheOne(library, rule);

    // Looked at again here because a caller may pass -1 for a library whose first access name is
    // empty, for example after an access name was given that matched nothing. Such a library gets
    // level 0.
    if (level < 0) {
        String255 name;
        library->GetAccessName(0, name);
        if (name.IsEmpty())
            level = 0;
    }
    library->m_accessLevel = level;
    if (level < 0) {
        // In -1 each bit is set, including bit 0, which SetCurrentLibrary takes as design not
        // allowed; the 0 given to level 0 has it clear.
        library->m_designPermission = -1;
    } else if (level == 0) {
        library->m_designPermission = 0;
    } else {
        int16_t word = 0;
        library->GetSettingsWord(level, word);
        library->m_designPermission = word;
    }

    RegisterFileClasses(library);
    AppendOpenLibrary(library);

    // The flag marks that an ordinary library is open. If A is marked to stay open and opens
    // first, it becomes current with the flag still off. An ordinary B then takes over as current
    // and sets the flag, and a later C is only added to the list.
    if (state.m_libraryOpened || library->m_stayOpen) {
        if (state.m_current == nullptr)
            SetCurrentLibrary(application, library, true);
    } else {
        // Set before the call below, which reads it to work out whether design is allowed.
        state.m_libraryOpened = true;
        SetCurrentLibrary(application, library, false);
        // The first library is current: the standard menus are built again,
        // so that the commands it makes available show so.
        ActionServices().runSystemEvent(SystemEventLibraryOpened);
    }
    return 0;
}

void SetCurrentLibrary(ApplicationRecord*, Library* library, bool) {
    OpenLibraryState& state = LibraryState();
    // A library has to be linked before it can become current, so CacheLibrarySettings appends it
    // first. Naming the current one again does nothing, not even a menu rebuild; null always goes
    // through.
    if (library != nullptr && (library == state.m_current || !OpenLibraries::Contains(library)))
        return;
    state.m_current = library;
    if (library == nullptr)
        return;
    // Bit 0 of the permission word forbids design: a word of 6 allows it and 7 does not. The level
    // is tested as well, so a library opened without access never allows it.
    state.m_designAllowed =
        state.m_libraryOpened && library->m_accessLevel >= 0 && (library->m_designPermission & 1) == 0;
    MenuRef menu;
    if (menu.Find(MenuOfLibraries))
        menu.Rebuild();
    menu.Release();
    RefreshClassBrowsers(ClassBrowserLibraries, library, 0);
}

// ---- Closing ----

void CloseLibrary(ApplicationRecord* application, Library* library, bool force) {
    OpenLibraryState& state = LibraryState();
    if (library == nullptr) {
        Library* next = state.m_first;
        while (next != nullptr) {
            Library* open = next;
            // The link is read before the call because closing destroys the object that holds it.
            next = open->m_nextOpen;
            if (force || !open->m_stayOpen)
                CloseLibrary(application, open, force);
        }
        return;
    }
    // Makes a second close of the same pointer harmless, since the first one took it out of the
    // list.
    if (!OpenLibraries::Contains(library))
        return;

    // Remembered so that the test further down can tell whether this close moved the current
    // library.
    Library* before = state.m_current;
    // The successor is chosen while the library is still linked, hence the tests that skip it. The
    // first ordinary library in opening order is preferred.
    if (library == state.m_current) {
        Library* successor = nullptr;
        for (Library* open = state.m_first; open != nullptr; open = open->m_nextOpen)
            if (open != library && !open->m_stayOpen) {
                successor = open;
                break;
            }
        // This loop has no break, so among the libraries marked to stay open the one opened last
        // is taken.
        if (successor == nullptr)
            for (Library* open = state.m_first; open != nullptr; open = open->m_nextOpen)
                if (open != library)
                    successor = open;
        if (successor != nullptr) {
            SetCurrentLibrary(application, successor, true);
        } else {
            state.m_current = nullptr;
        }
    }

    // Methods of the library waiting to run cannot run once it is gone.
    ProgramState().application.dropMethodsOfLibrary(application, library);
    // The lookup tables its lines defined go with their links.
    ProgramState().application.removeLookupTablesOfLibrary(library);

    Library* current = state.m_current;
    // The flag also goes off when the current place has just passed to a library marked to stay
    // open, since no ordinary one is left; the next ordinary library then counts as the first
    // again. Closing a library that is not current leaves the flag alone.
    if (current == nullptr || (current->m_stayOpen && current != before)) {
        state.m_libraryOpened = false;
        if (current == nullptr) {
            RunTimeAccess().windows.releaseExternalLibraries();
            CloseDataFile(application, nullptr);
        }
    }

    // Callers can change the copies through the accessor pointers, so this is where such changes
    // reach the library's settings.
    for (const CachedSettingRule& rule : CachedRules)
        WriteBackOne(library, rule);
    WriteSetting(library, SettingYearBase, library->CachedYearBase(), false);
    for (const CachedSettingRule& rule : CachedRulesAfterYearBase)
        WriteBackOne(library, rule);
    FullValueCell none;
    // The writes above pass false for saving; this last call, with an empty value for setting 0,
    // is the one that passes true.
    library->SetSetting(0, none, true);

    MoveCurrentListReference(library, current);
    EmptyListVariablesOf(library);

    // From here the accessors answer the shared zero for this library, but the object lives until
    // Destroy, so the calls in between can still be given its pointer.
    UnlinkOpenLibrary(library);
    if (state.m_lastRequested == library)
        state.m_lastRequested = nullptr;
    RunTimeAccess().windows.closeDdeSession(library);
    RunTimeAccess().windows.removeLibraryToolbars(library);
    // The recently used classes of the library go with it.
    if (ClassManagement().services.recentClasses.Installed())
        ClassManagement().services.recentClasses(RecentClassesOfLibraryClosed, library, 0);
    // Comes after the calls that take the library; what follows passes no pointer to it.
    library->Destroy(1);
    RefreshClassBrowsers(ClassBrowserLibraries, nullptr, 0);
    RunTimeAccess().windows.notifyAllWindows(NotifyLibraryClosed, 0);
}

// ---- The start-up item ----

void RunStartupItem(ApplicationRecord* application, Library* library, bool install, bool run) {
    if (!OpenLibraries::Contains(library))
        return;
    // Without a method queue, neither the start-up action nor the access window is requested.
    bool hasQueue = ProgramState().application.methodQueue(application) != nullptr;
    if (install || run) {
        String255 name;
        LoadResourceText(TextStartupClassName, name);
        int32_t item = 0;
        int32_t type = 0;
        if (!name.IsEmpty() && library->FindItem(name, item, type, true, true) && type == ClassTypeMenu) {
            // Installing menus belongs to the window objects, which keep no
            // installed menus yet.
            if (run && hasQueue)
                QueueMethod(application, RunTimeAccess().contexts.make(library, item, 0));
        }
    }
    // Does not depend on install or run, and is queued after the start-up action.
    if (library->m_accessLevel < 0 && hasQueue)
        QueueMethod(application, MakeCommandAction(CommandAccessWindow));
}

int16_t RequestOpenLibrary(ApplicationRecord* application, const CountedString& fileName, int16_t folderWord,
                           uint8_t closeOthers, uint8_t stayOpen, uint8_t install, uint8_t run,
                           Library** opened) {
    OpenLibraryState& state = LibraryState();
    if (opened != nullptr)
        *opened = nullptr;
    // A result of 0 here means the request was stored, not that a library is open; callers tell
    // the two apart by the opened pointer, which stays null.
    if (!state.PendingTakenUp()) {
        PendingLibraryOpen request;
        // Copies the counted bytes, so the request does not depend on the caller's string lasting
        // until the list is taken up.
        request.fileName.assign(reinterpret_cast<const char*>(fileName.Text()), fileName.Length());
        request.folderWord = folderWord;
        request.closeOthers = closeOthers;
        request.stayOpen = stayOpen;
        request.install = install;
        request.run = run;
        state.Pending().push_back(request);
        return 0;
    }
    Library* library = nullptr;
    // Cleared before the attempt, so that a failed open does not leave the library of an earlier
    // request here.
    state.m_lastRequested = nullptr;
    // Access is not required and no access name is given, so a library whose first access name is
    // not empty still opens, with level -1.
    int16_t error = OpenLibrary(application, library, fileName, nullptr, false, closeOthers != 0,
                                stayOpen != 0, nullptr, nullptr, false, false);
    if (library != nullptr) {
        state.m_lastRequested = library;
        RunStartupItem(application, library, install != 0, run != 0);
        if (opened != nullptr)
            *opened = library;
    }
    return error;
}
