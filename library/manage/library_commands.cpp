/*
 * Carries out the method commands on libraries and classes. Both handlers read the command number
 * from the command line; class commands then pass to ClassCommand, which cuts the text, resolves
 * the class name to a library and item, and leaves most of the work to ManageClass, while the
 * other handler ends in OpenLibrary or CloseLibrary. A result travels in two ways, as the command
 * flag and as the returned code, so a command can turn the flag off and still return 0. Requests
 * to windows, dialogs and printing go through the services in LibraryCommandState.
 */
#include "library/manage/library_commands.h"
#include "library/manage/run_time_access.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/host/program_state.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "data/files/shared_error_text.h"
#include "library/content/line_item_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"

namespace {

// Texts of the class names.
constexpr int32_t TextNoSuchClassName = 8109;
// The queued command action that brings the window layout of a class up
// to date; design commands carry them out first.
constexpr int16_t CommandActionPendingLayout = 701;

void SetFlag(bool on) {
    RunTimeAccess().runState.setCommandFlag(on);
}

void Trim(CountedString& text) {
    text.Trim(true, true);
}

// The separator text of text 712 (its characters 5 onward).
void SeparatorText(CountedString& out) {
    String255 text;
    LoadResourceText(TextNameSeparators, text);
    out.SetLength(0);
    // A text of 4 characters or fewer gives an empty separator; one of 7 characters gives
    // characters 5 to 7, a length of 7 - 4 = 3.
    if (text.Length() > 4)
        out.AssignSubstring(text, 5, text.Length() - 4);
}

// Removes every occurrence of the pattern from the text.
void RemoveAll(CountedString& text, const CountedString& pattern) {
    if (pattern.IsEmpty())
        return;
    // The search starts over after each deletion, so an occurrence that forms when the ends close
    // up goes too: with the pattern "ab", "aabb" becomes "ab" and then empty.
    for (int32_t at = FindSubstring(pattern, text); at > 0; at = FindSubstring(pattern, text))
        text.Delete(at, pattern.Length());
}

// Puts the name into the message and leaves the message in the shared error text; the code
// ErrorExplained tells the receiver to take the text from there instead of loading one by number.
int16_t ExplainNoSuchClass(const CountedString& name) {
    String255 text;
    LoadResourceText(TextNoSuchClassName, text);
    text.SubstituteDollar(name);
    SetSharedErrorText(text);
    return ErrorExplained;
}

// Finds the library and item of the code running for the address, the starting point for resolving
// class names. Without a running context the address's own library is used with item 0; the item
// is cleared again in case the failed call wrote to it.
Library* RunningLibrary(const ItemAddress& address, int32_t& item) {
    item = 0;
    Library* library = nullptr;
    if (RunTimeAccess().contexts.running(address, library, item))
        return library;
    item = 0;
    return address.m_library;
}

// Carries out the queued command actions 701 of the main queue.
void CarryOutPendingLayouts() {
    ActionQueue* actions = ProgramState().application.actionQueue(ProgramState().application.record());
    if (actions == nullptr)
        return;
    ActionQueue& queue = *actions;
    for (;;) {
        // Every round searches from the front again, so no pointer into the queue is kept across
        // Run, which may change the queue.
        PendingAction* found = nullptr;
        for (PendingAction* action = queue.Front(); action != nullptr && found == nullptr;
             action = action->Next())
            if (action->Kind() == PendingActionCommand &&
                ProgramState().application.commandOfAction(action) == CommandActionPendingLayout)
                found = action;
        if (found == nullptr)
            return;
        // Unlinking before Run gives ownership to this round: the action cannot be found a second
        // time and is destroyed when the round ends.
        std::unique_ptr<PendingAction> taken = queue.Unlink(found);
        taken->Run();
    }
}

bool IsFolder(const std::string& path) {
    // With an error code passed in, is_directory reports a failure instead of throwing, and a path
    // that cannot be examined counts as no folder.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// Command 428: the open instance of the window class gives a copy of the
// class with its objects where they are now, and the copy replaces the
// receiver's content.
int16_t WriteWindowLayout(const ClassLocator& window, const ClassLocator& receiver) {
    LibraryCommandStateRecord& state = LibraryCommandState();
    if (!state.windowLayout.Installed())
        return NoOpenWindowInstance;
    MemoryBlock copy;
    if (int16_t error = state.windowLayout(window.library, window.item, copy))
        return error;
    if (int16_t error = ImportClassData(receiver, &copy))
        return error;
    // The windows are told only after the import has succeeded, so they find the new content when
    // they look at the receiver.
    state.notifyWindows(NotifyClassLayoutWritten, receiver.library, receiver.item);
    return 0;
}

// Expects a text that is not empty. Creation comes first, because its left part is a class type
// and not the name of an existing class; for the other commands the left part is resolved to a
// class before the switch. Cases that break share the flag setting at the end, while cases that
// return have set the flag themselves or leave it alone.
int16_t ClassCommand(uint16_t command, CommandLine& line, const ItemAddress& address, Library* runningLibrary,
                     int32_t runningItem, const CountedString& whole) {
    String255 left, right;
    // Commands 380 to 383 and 428 have a second part. For the others a slash is not a separator
    // and the whole text is the class name.
    bool split = command < CommandDeleteClass || command == CommandWriteLayout;
    if (split) {
        SplitClassText(whole, left, right);
        String255 separator;
        SeparatorText(separator);
        // When creating, only the type name on the left is stripped. The right part keeps its
        // separator text, because its position decides below whether a library name comes first.
        RemoveAll(command == CommandCreateClass ? static_cast<CountedString&>(left) : right, separator);
        // For rename and copy this test follows the stripping, so a new name made of nothing but
        // separator text counts as missing. An empty description is passed on.
        if ((command == CommandCreateClass || command == CommandRenameClass || command == CommandCopyClass) &&
            right.IsEmpty())
            return ClassTextWithoutSecondPart;
    } else {
        left.Copy(whole);
        Trim(left);
    }

    if (command == CommandCreateClass) {
        String255 typeName;
        typeName.Copy(left);
        typeName.UpperCase();
        int32_t type = ClassTypeOfName(typeName);
        if (type == 0)
            return ClassTypeNameUnknown;
        Library* library = runningLibrary;
        uint8_t qualifier = RunTimeAccess().commandLines.librarySeparator();
        int32_t at = FindChar(qualifier, right);
        // There must be at least one character before the qualifier. If the qualifier is a dot and
        // the right part is "tools.Invoice", at is 6, the library name is characters 1 to 5, and
        // deleting 6 characters leaves "Invoice".
        if (at > 1) {
            String255 separator;
            SeparatorText(separator);
            int32_t separatorAt = separator.IsEmpty() ? 0 : FindSubstring(separator, right);
            String255 libraryName;
            libraryName.AssignSubstring(right, 1, at - 1);
            Library* named = OpenLibraries::Find(libraryName);
            // The prefix is taken as a library only if a library of that name is open and the
            // separator text is absent or starts after the qualifier. Otherwise the right part
            // stays whole as the class name and the class goes into the running library.
            if ((separatorAt == 0 || separatorAt > at) && named != nullptr) {
                library = named;
                right.Delete(1, at);
            }
        }
        CarryOutPendingLayouts();
        // Item 0 stands for a class that does not exist yet. The type travels inside the action
        // number: type 3 asks for ClassCreate + 3.
        ClassLocator created{library, 0};
        int16_t result = ManageClass(created, static_cast<int16_t>(ClassCreate + type), &right, 0, false);
        SetFlag(result == 0);
        return result;
    }

    Library* resolvedLibrary = nullptr;
    int32_t resolvedItem = 0;
    int16_t found = RunTimeAccess().commandLines.resolveClassName(left, runningLibrary, runningItem, address,
                                                                  resolvedLibrary, resolvedItem);
    // A result of 1, or 0 without a library, means that the name is unknown and gets the explained
    // message; other nonzero codes are passed on unchanged.
    if (found == 1 || (found == 0 && resolvedLibrary == nullptr))
        return ExplainNoSuchClass(left);
    if (found != 0)
        return found;
    ClassLocator target{resolvedLibrary, resolvedItem};
    Library* library = target.library;
    int32_t item = target.item;
    int32_t type = 0;
    library->GetItemType(item, type);
    int16_t result = 0;
    switch (command) {
    case CommandRenameClass:
        result = ManageClass(
            target, RunTimeAccess().commandLines.option(line, 2) ? ClassRenameEverywhere : ClassRename,
            &right, 0, false);
        break;
    case CommandDescribeClass:
        result = ManageClass(target, ClassDescribe, &right, 0, false);
        break;
    case CommandCopyClass:
        result = ManageClass(target, ClassCopy, &right, 0, false);
        break;
    case CommandDeleteClass:
        result = ManageClass(target, ClassDelete, nullptr, 0, false);
        break;
    case CommandDesignClass:
    case CommandDesignMethods: {
        bool methods = command == CommandDesignMethods;
        // A search class may be designed even where design is not allowed, but its methods may
        // not. A refusal shows only in the flag and is not an error.
        bool allowed = LibraryState().DesignAllowed() || (!methods && type == ClassTypeSearch);
        if (!allowed) {
            SetFlag(false);
            return 0;
        }
        CarryOutPendingLayouts();
        // Stored before ManageClass runs, so that a design window opened by it already finds the
        // tick of this command.
        LibraryCommandState().designTick = TickCount();
        result = ManageClass(target, methods ? ClassDesignMethods : ClassDesign, nullptr, 0, false);
        break;
    }
    case CommandCloseClassDesign:
        result = ManageClass(target, ClassCloseDesignWindows, nullptr, 0, false);
        break;
    case CommandSaveClass:
        // A failed save turns the flag off; its error code is not returned.
        SetFlag(library->SaveItem(item, nullptr) == 0);
        return 0;
    case CommandUnloadClass: {
        ClassManagementServices& services = ClassManagement().services;
        // While a design window is open the class is not unloaded here; the window is notified
        // instead, because its editor holds a copy. Without the installed service no window counts
        // as open and the item is unloaded directly.
        if (services.openDesignWindows.Installed() && services.openDesignWindows(library, item) > 0)
            LibraryCommandState().notifyDesignWindow(library, item, NotifyEditorUnload);
        else
            UnloadLibraryItem(library, item);
        SetFlag(true);
        return 0;
    }
    case CommandWriteLayout: {
        ClassLocator receiver = target;
        // Without a second part the window class is its own receiver, so the layout goes back into
        // the class it came from.
        if (!right.IsEmpty()) {
            Library* otherLibrary = nullptr;
            int32_t otherItem = 0;
            int16_t otherFound = RunTimeAccess().commandLines.resolveClassName(
                right, runningLibrary, runningItem, address, otherLibrary, otherItem);
            if (otherFound == 1 || (otherFound == 0 && otherLibrary == nullptr))
                return ExplainNoSuchClass(left);
            if (otherFound != 0)
                return otherFound;
            receiver = {otherLibrary, otherItem};
        }
        result = WriteWindowLayout(target, receiver);
        break;
    }
    case CommandPrintClassListing: {
        if ((library->GetItemFlags(item) & ItemFlagProtected) != 0) {
            SetFlag(false);
            return 0;
        }
        if (type == ClassTypeSearch) {
            LineItemReader reader;
            int16_t error = 0;
            reader.LineItemReaderForItem(library, item, &error);
            VariableReference reference;
            reference.Init();
            if (error == 0)
                reader.GetReference(reference);
            // The group is read out before the reference is cleared, since the decision comes
            // after both the reference and the reader are released. A group other than 0 skips the
            // print and still reports success.
            bool skip = reference.m_group != 0;
            reference.Clear();
            reader.Close();
            if (skip) {
                SetFlag(true);
                return 0;
            }
        }
        SetFlag(LibraryCommandState().printListing(type, library, item));
        return 0;
    }
    case CommandReportWindow:
    case CommandReportWindow2: {
        bool second = command == CommandReportWindow2;
        // The class must be stored before the action is queued, because the action carries only
        // its number. Each of the two slots holds one request, the newest.
        ReportWindowRequests(second ? 1 : 0) = ReportWindowRequest{library, item};
        auto action = MakeCommandAction(second ? CommandActionReportWindow2 : CommandActionReportWindow);
        Library* contextLibrary = nullptr;
        int32_t contextClass = 0;
        // A running context receives the action itself. Otherwise it goes to the front of the
        // application's queue, ahead of the actions already waiting there; if there is no such
        // queue, nothing is queued.
        if (RunTimeAccess().contexts.running(address, contextLibrary, contextClass))
            RunTimeAccess().contexts.post(address, std::move(action));
        else if (ActionQueue* actions =
                     ProgramState().application.actionQueue(ProgramState().application.record()))
            actions->PushFront(std::move(action));
        SetFlag(false);
        return 0;
    }
    default:
        return 0;
    }
    SetFlag(result == 0);
    return result;
}

} // namespace

LibraryCommandStateRecord& LibraryCommandState() {
    static LibraryCommandStateRecord state;
    return state;
}

ReportWindowRequest& ReportWindowRequests(int which) {
    static ReportWindowRequest requests[2];
    // Any number other than 0 selects the second slot, so the index cannot leave the array.
    return requests[which == 0 ? 0 : 1];
}

void SplitClassText(const CountedString& text, CountedString& left, CountedString& right) {
    int32_t separator = 0;
    // Scans from the end for the separator. "a//b/c" is cut at position 5 into "a//b" and "c";
    // "a//b" has only a pair and stays whole; in "a///b" the run has three slashes, so its last
    // one, position 4, separates "a//" from "b".
    for (int32_t position = text.Length(); position >= 1 && separator == 0; --position) {
        if (text.At(position) != '/')
            continue;
        int32_t start = position;
        while (start > 1 && text.At(start - 1) == '/')
            --start;
        if (position - start + 1 == 2) {
            // Moves to the first slash of the pair; the loop's own step then goes in front of it.
            // Otherwise the first slash would be met again as a single one and taken for the
            // separator.
            position = start; // a pair belongs to the name
            continue;
        }
        separator = position;
    }
    if (separator == 0) {
        left.Copy(text);
        right.SetLength(0);
    } else {
        // The right part is cut from the text after the left part has been written, so text and
        // left must be different objects.
        left.AssignSubstring(text, 1, separator - 1);
        right.AssignSubstring(text, separator + 1, text.Length() - separator);
    }
    Trim(left);
    Trim(right);
}

int32_t CutLibraryParameter(const CountedString& text, int32_t parts, CountedString& fileName,
                            CountedString& libraryName, CountedString& accessName) {
    std::vector<int32_t> cuts; // from the end
    std::string whole(reinterpret_cast<const char*>(text.Text()), text.Length());
    // Stops after parts - 1 cuts, and separators further left stay in the file name: with 2 parts,
    // "a,b,c" gives the file name "a,b" and the library name "c".
    for (int32_t position = text.Length(); position >= 1 && static_cast<int32_t>(cuts.size()) < parts - 1;
         --position) {
        uint8_t c = text.At(position);
        if (c == ',') {
            cuts.push_back(position);
        } else if (c == '/' && position > 1) {
            // A folder before the slash keeps it in the path.
            std::string before = whole.substr(0, static_cast<size_t>(position - 1));
            // A slash behind an existing folder ends the whole scan, so everything to its left,
            // commas included, remains in the file name.
            if (!IsFolder(before))
                cuts.push_back(position);
            else
                break;
        }
    }
    fileName.Copy(text);
    libraryName.SetLength(0);
    accessName.SetLength(0);
    if (cuts.empty())
        return 1;
    // The pieces in reading order: file name, library name, access name.
    std::vector<int32_t> order(cuts.rbegin(), cuts.rend());
    // With 3 parts, "apps/main.lbr,Sales,key" has cuts at 14 and 20: the file name is characters 1
    // to 13, the library name has 19 - 14 = 5 characters, the access name 23 - 20 = 3, and the
    // result is 3.
    fileName.AssignSubstring(text, 1, order[0] - 1);
    int32_t end = order.size() > 1 ? order[1] - 1 : text.Length();
    libraryName.AssignSubstring(text, order[0] + 1, end - order[0]);
    Trim(libraryName);
    if (order.size() > 1) {
        accessName.AssignSubstring(text, order[1] + 1, text.Length() - order[1]);
        Trim(accessName);
    }
    return static_cast<int32_t>(order.size()) + 1;
}

int32_t ClassTypeOfName(const CountedString& name) {
    String255 wanted;
    wanted.Copy(name);
    wanted.UpperCase();
    for (int32_t number = TextFirstClassTypeName; number <= TextLastClassTypeName; ++number) {
        String255 typeName;
        LoadResourceText(number, typeName);
        // An empty text ends the list, so names after a gap in the numbers are not reached.
        if (typeName.IsEmpty())
            return 0;
        typeName.UpperCase();
        // The position in the list is the type: a match with text 1513 gives 1513 - 1511 + 1 = 3.
        if (typeName.Compare(wanted) == 0)
            return number - TextFirstClassTypeName + 1;
    }
    return 0;
}

int32_t LongestLibraryNameLength(int32_t minimum) {
    int32_t longest = minimum;
    Library* library = nullptr;
    while (OpenLibraries::Next(library))
        longest = std::max<int32_t>(longest, library->Name().Length());
    return longest;
}

int16_t RestoreCurrentLibrary(const ItemAddress&, int32_t word1, intptr_t word2, const uint8_t*, int32_t) {
    if (word1 != CommandMakeLibraryCurrent)
        return 0;
    auto* library = reinterpret_cast<Library*>(word2);
    // The recorded library may have been closed in the meantime, so its pointer is first looked up
    // among the open libraries. If it is gone, the current library stays as it is.
    if (OpenLibraries::Contains(library) && library != LibraryState().Current())
        SetCurrentLibrary(ProgramState().application.record(), library, true);
    return 0;
}

int16_t ExecuteLibraryClassCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = RunTimeAccess().commandLines.command(line);
    int32_t runningItem = 0;
    Library* runningLibrary = RunningLibrary(address, runningItem);
    // Needs no parameter and is therefore handled before the text is read. It goes through the
    // open libraries and stops at the first error.
    if (command == CommandCloseAllDesign) {
        int16_t result = 0;
        Library* library = nullptr;
        while (result == 0 && OpenLibraries::Next(library)) {
            ClassLocator all{library, 0};
            result = ManageClass(all, ClassCloseAllDesignWindows, nullptr, 0, false);
        }
        SetFlag(result == 0);
        return result;
    }
    String255 text;
    RunTimeAccess().commandLines.parameterText(line, address, text);
    if (command == CommandMakeLibraryCurrent) {
        Trim(text);
        Library* library = OpenLibraries::Find(text);
        if (library == nullptr)
            return LibraryNotOpen;
        Library* current = LibraryState().Current();
        if (library != current) {
            // The reversal is recorded before the switch, so if it cannot be added, the current
            // library has not changed. Choosing the library that is already current records
            // nothing.
            if (int16_t error = RunTimeAccess().contexts.addReversal(address, RestoreCurrentLibrary,
                                                                     CommandMakeLibraryCurrent,
                                                                     reinterpret_cast<intptr_t>(current)))
                return error;
            SetCurrentLibrary(ProgramState().application.record(), library, true);
        }
        return 0;
    }
    if (text.IsEmpty())
        return ClassTextEmpty;
    return ClassCommand(command, line, address, runningLibrary, runningItem, text);
}

int16_t ExecuteLibraryOpenCloseCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = RunTimeAccess().commandLines.command(line);
    ApplicationRecord* application = ProgramState().application.record();
    String255 text;
    RunTimeAccess().commandLines.parameterText(line, address, text);
    if (command == CommandCloseLibraryNamed) {
        Trim(text);
        if (text.IsEmpty()) {
            CloseLibrary(application, nullptr, false);
            SetFlag(true);
            return 0;
        }
        Library* library = OpenLibraries::Find(text);
        if (library == nullptr) {
            // A name that is not open only turns the flag off here, whereas command 429 answers
            // LibraryNotOpen.
            SetFlag(false);
            return 0;
        }
        CloseLibrary(application, library, false);
        SetFlag(true);
        return 0;
    }
    // Both options turn something off, so they are negated when passed on.
    bool keepOthers = RunTimeAccess().commandLines.option(line, 1);
    bool noRun = RunTimeAccess().commandLines.option(line, 3);
    // Turned off before the attempt, so a missing file name or a failed open leaves it off.
    SetFlag(false);
    int16_t error = 0;
    Library* opened = nullptr;
    if (command == CommandOpenLibraryDialog) {
        error = LibraryCommandState().openLibraryDialog(application, text, !keepOthers, opened);
    } else {
        if (text.IsEmpty())
            return LibraryFileNameMissing;
        String255 fileName, libraryName, accessName;
        // Command 46 may have three pieces. With a limit of two the access name stays empty and is
        // passed to OpenLibrary as null.
        CutLibraryParameter(text, command == CommandOpenLibraryFile ? 3 : 2, fileName, libraryName,
                            accessName);
        accessName.UpperCase();
        error = OpenLibrary(application, opened, fileName, nullptr, command == CommandCreateLibrary,
                            !keepOthers, false, libraryName.IsEmpty() ? nullptr : &libraryName,
                            accessName.IsEmpty() ? nullptr : &accessName, false, false);
        if (error == 0)
            SetFlag(true);
    }
    if (error == 0 && opened != nullptr)
        RunStartupItem(application, opened, !keepOthers, !noRun);
    // These two errors are returned to the caller. The others are stored as the application's
    // error code and the handler returns 0, so the method can go on and look at the flag and the
    // code.
    if (error == LibraryNameTaken || error == ErrorOutOfMemory)
        return error;
    if (error != 0)
        ProgramState().application.setErrorCodeAndText(error, nullptr);
    return 0;
}
