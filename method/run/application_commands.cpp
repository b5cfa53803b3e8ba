/*
 * Carries out method commands that change application-wide state: the library hook, timer and
 * title methods, single-byte switches and the menus. The Execute functions resolve the class or
 * method the line names, then change the run state or the library. Reversible changes go through
 * Record, which hands the running context an undo function, a word telling what to restore and the
 * old state. UndoApplicationCommand and UndoMenuCommand later read that word and state back, so
 * the words and data layouts written on one side must match those read on the other.
 */
#include "method/run/application_commands.h"

#include <cstring>
#include <memory>

#include "core/host/action_queue.h"
#include "core/host/command_state.h"
#include "core/host/program_menus.h"
#include "core/memory/counted_string.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/run/method_names.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"

namespace {

// The menu line that shows the running application's library option 7.
constexpr int32_t MenuLineLibraryOption = 4005;

// The timer and title methods as their reversal records keep them.
struct SavedMethod {
    // The record holds this struct as raw bytes and the undo copies it back with memcpy, so it has
    // to stay trivially copyable. The value is the interval for the timer and the title's own
    // value for the title.
    MethodAddress method;
    int32_t value = 0;
    uint8_t flag = 0;
};

// Adds the record when the line runs in a context; 0 or 8129.
int16_t Record(ExecutionContext* context, ReversalCallback callback, int32_t word1, intptr_t word2,
               const void* data = nullptr, int32_t length = 0) {
    // Outside a context there is nothing to reverse later, so 0 lets the command go ahead without
    // a record.
    if (context == nullptr)
        return 0;
    return context->AddReversalRecord(callback, word1, word2, data, length, false, nullptr);
}

// Parameter 0 as a class and method: 0 resolved, 1 nothing named, else the
// error.
int16_t ResolveDesignator(CommandLine& line, const ItemAddress& address, bool wildcard, ResolvedClass& out,
                          int16_t& number) {
    // Names are resolved from the class of the running context; without one, from the address's
    // library with class item 0.
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    number = 0;
    return ResolveClassNameParameter(line, true, classLibrary, classItem, address, out, number, true,
                                     wildcard, WindowOrMenuKind, WindowOrMenuKind);
}

// A designator for a hook, timer or title method: 0 with the method (none
// when nothing is named), else the error.
int16_t ResolveMethod(CommandLine& line, const ItemAddress& address, MethodAddress& out) {
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveDesignator(line, address, false, found, number);
    out = MethodAddress{};
    // Naming nothing counts as success with an empty method, which is how a line clears the timer,
    // title or hook method.
    if (answer == 1)
        return 0;
    if (answer != 0)
        return answer;
    // A class without a library, or a class named without a method, cannot supply a method to call
    // later.
    if (number < 0 || found.library == nullptr)
        return ErrorNoSuchMethod;
    out = MethodAddress{found.library, found.classItem, number};
    return 0;
}

// The menu class parameter 0 names: 0 with it, 1 nothing named, else the
// error.
int16_t ResolveMenuClass(CommandLine& line, const ItemAddress& address, ClassRef& out) {
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, found, number,
                                               true, false, MenuClassKind, MenuClassKind);
    // The class is handed out whatever the answer, so callers must test the answer before using
    // it.
    out = ClassRef{found.library, found.classItem};
    // Only a null library together with item 0 means nothing named. A null library with a nonzero
    // item, such as built-in menu 104, is still a menu.
    if (answer == 0 && found.library == nullptr && found.classItem == 0)
        return 1;
    return answer;
}

// Sets a one-byte switch after recording its present value as the second word. Both commands of a
// pair pass the same first word: command 99 with lockWait at 0 records (98, 0) and then stores 1,
// and the undo for 98 puts the 0 back. When the record fails, the field is untouched.
int16_t SetSwitch(ExecutionContext* context, int32_t word1, uint8_t& field, uint8_t value) {
    int16_t answer = Record(context, UndoApplicationCommand, word1, field);
    if (answer != 0)
        return answer;
    field = value;
    return 0;
}

bool CommandAvailable(int32_t command) {
    return GetCommandState(command) == CommandState::Enabled;
}

// The availability test of command 253: the command flag.
int16_t TestAvailable(CommandLine& line, const ItemAddress& address) {
    // The result goes into commandFlag; the return value carries only resolution errors, and on an
    // error the flag keeps its earlier value. A line that names nothing counts as available.
    MethodRunState& run = RunState();
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveDesignator(line, address, true, found, number);
    if (answer == 1) {
        run.commandFlag = 1;
        return 0;
    }
    if (answer != 0)
        return answer;
    bool available = false;
    // For a class inside a library, being resolved to a method is enough; no command state is
    // asked for.
    if (found.library != nullptr && found.classItem != 0) {
        available = number >= 0;
    } else if (number > 0) {
        int32_t command = number;
        // Numbers above BuiltInCommandBase already denote a built-in command. Lower ones are
        // translated to their call number first, and a failed translation gives 0, which the range
        // test below turns into not available.
        if (command <= BuiltInCommandBase) {
            String255 name;
            int16_t callNumber = 0;
            command = GetMethodNameForCall(found.library, found.classItem, number, name, callNumber)
                          ? callNumber
                          : 0;
        }
        // The base is subtracted because command states are kept by plain command number:
        // BuiltInCommandBase + 5 asks for the state of command 5.
        available = command > BuiltInCommandBase && CommandAvailable(command - BuiltInCommandBase);
    }
    run.commandFlag = available ? 1 : 0;
    return 0;
}

// The standard menus the class replaces now, as bits.
intptr_t ReplacedMenuBits(const ClassRef& menu) {
    // Bit i stands for standardMenus[i]. A menu that replaces the first and third gives 1 + 4 = 5,
    // and the undo for 181 sets those two again through commands 67 and 467.
    intptr_t bits = 0;
    for (int i = 0; i < 3; ++i) {
        const ClassRef& current = RunState().standardMenus[i];
        if (current.library == menu.library && current.classItem == menu.classItem)
            bits |= intptr_t{1} << i;
    }
    return bits;
}

// Looks only in the list of installed menus; library and class item must both match.
bool IsInstalled(const ClassRef& menu) {
    const MethodRunState& run = RunState();
    for (int16_t k = 0; k < run.installedMenuCount; ++k)
        if (run.installedMenus[k].library == menu.library &&
            run.installedMenus[k].classItem == menu.classItem)
            return true;
    return false;
}

// Removes an installed menu with its reversal record.
int16_t RemoveWithRecord(ExecutionContext* context, const ClassRef& menu) {
    // The bits are read before the removal, so that they describe the standard menus as they stood
    // while the menu was installed.
    intptr_t bits = ReplacedMenuBits(menu);
    UpdateInstalledMenus(menu, false);
    return Record(context, UndoMenuCommand, 181, bits, &menu, sizeof menu);
}

// Method 0 of a menu class, pushed at the front of the running context's
// queue (the method queue outside a context).
void PushMenuMethod(ExecutionContext* context, const ClassRef& menu) {
    // Without a library there is no method to run, as for a built-in menu or the empty ClassRef of
    // a line that names no menu.
    if (menu.library == nullptr)
        return;
    auto made = std::make_unique<ExecutionContext>(menu.library, menu.classItem, 0);
    ActionQueue* queue = context != nullptr ? context->OwningQueue() : nullptr;
    if (queue == nullptr)
        queue = TheMethodQueue();
    // The queue takes ownership of the new context; with no queue at hand it is destroyed here and
    // the method does not run.
    if (queue != nullptr)
        queue->PushFront(std::move(made));
}

// Maps 67, 69 and 467 to slots 0, 1 and 2 of standardMenus. UndoMenuCommand holds the reverse
// mapping, so the two must change together.
int StandardMenuIndex(int32_t command) {
    return command == 67 ? 0 : command == 69 ? 1 : 2;
}

} // namespace

// Commands not handled here return 0, the same as success. Those that keep a reversal record make
// it before the change, so a failed record returns its error with the old state still in place.
int16_t ExecuteApplicationCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    MethodRunState& run = RunState();
    const int32_t command = line.Command();
    switch (command) {
    case 39: {
        // The running application's copy of library option 7 takes option 1
        // of the line; a menu line showing the option shows it too.
        const bool on = line.TestOption(1);
        *OpenLibraries::CachedSetting7(run.currentApplication) = on ? 1 : 0;
        MenuRef menu;
        if (menu.FindBuiltInWithCommand(MenuLineLibraryOption))
            menu.CheckLine(MenuLineLibraryOption, on);
        return 0;
    }
    case 57:
    case 58: {
        auto action = std::make_unique<CommandAction>(command == 57 ? 30 : 10, 0, 0);
        if (context != nullptr)
            return context->PostAction(std::move(action), false);
        // Without a context the action goes to the front of the main queue, and is dropped when
        // there is no such queue.
        if (ActionQueue* queue = QueueEntry(QueueEntryMain))
            queue->PushFront(std::move(action));
        return 0;
    }
    case 72:
    case 73: {
        Library* library = address.m_library;
        if (library == nullptr)
            return 0;
        // Command 73 skips the resolution and so stores this empty method, which removes the hook.
        // Both commands still take the two flags from the line's options.
        MethodAddress method;
        if (command == 72) {
            int16_t answer = ResolveMethod(line, address, method);
            if (answer != 0)
                return answer;
        }
        LibraryHookMethod& hook = library->m_hookMethod;
        // The old flags are packed beside the copied hook: both set give 3, only the second gives
        // 2.
        intptr_t bits = (hook.flags[0] != 0 ? 1 : 0) | (hook.flags[1] != 0 ? 2 : 0);
        int16_t answer = Record(context, UndoApplicationCommand, 72, bits, &hook, sizeof hook);
        if (answer != 0)
            return answer;
        hook.library = method.library;
        hook.item = method.classItem;
        hook.method = static_cast<int16_t>(method.methodNumber);
        hook.flags[0] = line.TestOption(1) ? 1 : 0;
        hook.flags[1] = line.TestOption(2) ? 1 : 0;
        return 0;
    }
    case 92:
    case 93: {
        // For command 93 the method stays empty and the interval 0, so the same path that sets the
        // timer also clears it.
        MethodAddress method;
        int32_t interval = 0;
        if (command == 92) {
            int16_t answer = ResolveMethod(line, address, method);
            if (answer != 0)
                return answer;
            interval = line.GetFirstNumber(address);
        }
        SavedMethod saved{run.timer.method, run.timer.interval, run.timer.flag};
        int16_t answer = Record(context, UndoApplicationCommand, 92, 0, &saved, sizeof saved);
        if (answer != 0)
            return answer;
        run.SetTimerMethod(method, interval, 0);
        return 0;
    }
    case 98:
    case 99:
        return SetSwitch(context, 98, run.lockWait, command == 99 ? 1 : 0);
    case 253:
        return TestAvailable(line, address);
    case 288:
    case 289:
        return SetSwitch(context, 288, run.keyHandling, command == 289 ? 1 : 0);
    case 290: {
        MethodAddress method;
        int16_t answer = ResolveMethod(line, address, method);
        if (answer != 0)
            return answer;
        // The title has no separate clearing command: a line that names nothing arrives here with
        // an empty method, and the undo brings back the saved one.
        SavedMethod saved{run.title.method, run.title.value, run.title.flag};
        answer = Record(context, UndoApplicationCommand, 290, 0, &saved, sizeof saved);
        if (answer != 0)
            return answer;
        return SetTitleMethod(method.library, method.classItem, method.methodNumber, 0, 0);
    }
    case 294:
    case 295:
        return SetSwitch(context, 294, run.stopOnBreak, command == 295 ? 1 : 0);
    default:
        return 0;
    }
}

int16_t UndoApplicationCommand(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                               int32_t length) {
    MethodRunState& run = RunState();
    switch (word1) {
    case 72: {
        // The library may have been closed since the command ran, so it must still be among the
        // open ones before its hook is written. Data of another size is ignored.
        Library* library = address.m_library;
        if (library == nullptr || !OpenLibraries::Contains(library) ||
            length != static_cast<int32_t>(sizeof(LibraryHookMethod)))
            return 0;
        std::memcpy(&library->m_hookMethod, data, sizeof(LibraryHookMethod));
        // The flags come from the packed bits, whatever the copied struct held.
        library->m_hookMethod.flags[0] = (word2 & 1) != 0 ? 1 : 0;
        library->m_hookMethod.flags[1] = (word2 & 2) != 0 ? 1 : 0;
        return 0;
    }
    case 92:
    case 290: {
        if (length != static_cast<int32_t>(sizeof(SavedMethod)))
            return 0;
        // Copied into a local first, since the record's bytes need not be aligned for the struct.
        SavedMethod saved;
        std::memcpy(&saved, data, sizeof saved);
        if (word1 == 92)
            run.SetTimerMethod(saved.method, saved.value, saved.flag);
        else
            SetTitleMethod(saved.method.library, saved.method.classItem, saved.method.methodNumber,
                           saved.value, saved.flag);
        return 0;
    }
    // One case serves both commands of a pair, because SetSwitch recorded the old value under the
    // lower number.
    case 98:
        run.lockWait = word2 != 0 ? 1 : 0;
        return 0;
    case 288:
        run.keyHandling = word2 != 0 ? 1 : 0;
        return 0;
    case 294:
        run.stopOnBreak = word2 != 0 ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

int16_t ExecuteMethodAndMenuCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    MethodRunState& run = RunState();
    const int32_t command = line.Command();
    switch (command) {
    case 67:
    case 69:
    case 467: {
        ClassRef menu;
        int16_t answer = ResolveMenuClass(line, address, menu);
        if (answer != 0 && answer != 1)
            return answer;
        if (answer == 1)
            menu = ClassRef{};
        // Taken by value, since it becomes the record's data and must show the replacement before
        // SetStandardMenu changes it. If the same class is already set, nothing is pushed,
        // recorded or changed.
        ClassRef current = run.standardMenus[StandardMenuIndex(command)];
        if (current.library == menu.library && current.classItem == menu.classItem)
            return 0;
        PushMenuMethod(context, menu);
        answer = Record(context, UndoMenuCommand, command, 0, &current, sizeof current);
        if (answer != 0)
            return answer;
        SetStandardMenu(command, menu.library, menu.classItem, 1);
        return 0;
    }
    case 180:
    case 181:
    case 248: {
        ClassRef menu;
        int16_t answer = ResolveMenuClass(line, address, menu);
        if (answer == 1)
            return ErrorNoMenuClass;
        if (answer != 0)
            return answer;
        if (command == 248) {
            run.commandFlag = TestMenuInstalled(menu.library, menu.classItem) ? 1 : 0;
            return 0;
        }
        // Read before the update for the same reason as in RemoveWithRecord. They matter only for
        // 181, as the undo of 180 does not look at them.
        intptr_t bits = ReplacedMenuBits(menu);
        bool before = IsInstalled(menu) || TestMenuInstalled(menu.library, menu.classItem);
        UpdateInstalledMenus(menu, command == 180);
        bool after = IsInstalled(menu) || TestMenuInstalled(menu.library, menu.classItem);
        // Comparing the state before and after, rather than trusting the request, keeps a repeated
        // install out of the records. Installing a menu already there gives true and true, so the
        // flag is 0 and no undo will later remove it.
        bool changed = before != after;
        run.commandFlag = changed ? 1 : 0;
        if (!changed)
            return 0;
        if (command == 180)
            PushMenuMethod(context, menu);
        return Record(context, UndoMenuCommand, command, bits, &menu, sizeof menu);
    }
    case 182:
    case 183:
        // Removes from the end, one menu for 182 and all for 183. The loop ends only because each
        // removal lowers installedMenuCount. The entry is copied first, as the update changes the
        // list it came from. Every removal has its own record, under 181.
        while (run.installedMenuCount > 0) {
            ClassRef last = run.installedMenus[run.installedMenuCount - 1];
            int16_t answer = RemoveWithRecord(context, last);
            if (answer != 0)
                return answer;
            if (command == 182)
                break;
        }
        return 0;
    case 224:
        // Rebuilds the installed menus that can be found, then those standing in for the standard
        // menus; no reversal record is made.
        for (int16_t k = run.installedMenuCount - 1; k >= 0; --k) {
            MenuRef menu;
            if (menu.FindByClass(run.installedMenus[k].library, run.installedMenus[k].classItem))
                menu.Rebuild();
            menu.Release();
        }
        for (const ClassRef& replacement : run.standardMenus) {
            MenuRef menu;
            if (menu.FindByClass(replacement.library, replacement.classItem))
                menu.Rebuild();
            menu.Release();
        }
        return 0;
    case 284:
    case 285: {
        uint8_t value = command == 284 ? 1 : 0;
        // A record is made only when the byte differs from the new value, so it needs no old
        // value: the undo of 284 sets 0 and that of 285 sets 1.
        if (run.notificationByte == value)
            return 0;
        int16_t answer = Record(context, UndoMenuCommand, command, 0);
        if (answer != 0)
            return answer;
        run.SetNotificationByte(value);
        return 0;
    }
    case 292:
        for (int16_t number : {104, 107}) {
            // Built-in menus have no library and are known by class item alone. A menu not
            // installed is skipped, so the undo cannot add one that was absent. The record uses
            // 181 with no bits, which reinstalls the menu without touching the standard ones.
            ClassRef builtIn{nullptr, number};
            if (!TestMenuInstalled(nullptr, number))
                continue;
            UpdateInstalledMenus(builtIn, false);
            int16_t answer = Record(context, UndoMenuCommand, 181, 0, &builtIn, sizeof builtIn);
            if (answer != 0)
                return answer;
        }
        return 0;
    default:
        return 0;
    }
}

int16_t UndoMenuCommand(const ItemAddress&, int32_t word1, intptr_t word2, const uint8_t* data,
                        int32_t length) {
    MethodRunState& run = RunState();
    // Stays empty when the record carries no data, as for 284 and 285, or data of another size.
    ClassRef menu;
    if (data != nullptr && length == static_cast<int32_t>(sizeof menu))
        std::memcpy(&menu, data, sizeof menu);
    switch (word1) {
    case 67:
    case 69:
    case 467:
        SetStandardMenu(word1, menu.library, menu.classItem, 0);
        return 0;
    case 180:
        UpdateInstalledMenus(menu, false);
        return 0;
    case 181:
        // The standard menus this menu had replaced are set again before it is reinstalled. With
        // bits 5, slots 0 and 2 are set and slot 1 is left as it is.
        for (int i = 0; i < 3; ++i)
            if ((word2 & (intptr_t{1} << i)) != 0)
                SetStandardMenu(i == 0 ? 67 : i == 1 ? 69 : 467, menu.library, menu.classItem, 0);
        UpdateInstalledMenus(menu, true);
        return 0;
    case 284:
        run.SetNotificationByte(0);
        return 0;
    case 285:
        run.SetNotificationByte(1);
        return 0;
    default:
        return 0;
    }
}
