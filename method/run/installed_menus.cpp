/*
 * Keeps the menu bar in step with the run state's lists of replaced standard menus and installed
 * menus, sets the title line, and queues the hook methods of open libraries. UpdateInstalledMenus
 * sorts a menu into one of three kinds, in this order: built-in, standard, installed.
 * SetStandardMenu takes a class off the installed list when it becomes a standard menu, so that it
 * is not held in both. Bar key 0 takes an instance off the bar, and a MenuRef is released once its
 * work is done. The title line and the hooks share no state with the menu lists.
 */
#include "method/run/installed_menus.h"

#include <memory>

#include "core/host/command_state.h"
#include "core/host/program_menus.h"
#include "core/memory/counted_string.h"
#include "core/text/menu_line_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/store/class_method_table.h"

namespace {

// One part set is enough to count as a class; an empty ClassRef stands for none, which for a
// standard menu means the built-in one.
bool IsClass(const ClassRef& ref) {
    return ref.library != nullptr || ref.classItem != 0;
}

bool SameClass(const ClassRef& a, const ClassRef& b) {
    return a.library == b.library && a.classItem == b.classItem;
}

// The last built-in menu has a bar key of its own; the others use their number as the key.
int16_t BuiltInMenuKey(int16_t number) {
    return number == LastBuiltInMenu ? LastBuiltInMenuKey : number;
}

bool CommandAvailable(int32_t command) {
    return GetCommandState(command) == CommandState::Enabled;
}

// Index 0 to 2 of the replaceable standard menu of the command; -1 for none.
int StandardMenuIndex(int32_t command) {
    // The index serves standardMenus, defaultStandardMenus and ReplaceableMenus alike, so the
    // three must keep the same order. UpdateInstalledMenus holds the reverse mapping.
    switch (command) {
    case 67:
        return 0;
    case 69:
        return 1;
    case 467:
        return 2;
    default:
        return -1;
    }
}

// Takes installed entry k (0-based) off the list: its instance off the bar,
// the later entries one place down and re-placed.
void RemoveInstalledEntry(int16_t k) {
    // The index must be that of a listed entry; both callers take it from FindInstalledEntry and
    // test it first.
    MethodRunState& run = RunState();
    MenuRef menu;
    if (menu.FindByClass(run.installedMenus[k].library, run.installedMenus[k].classItem))
        menu.PlaceOnMenuBar(0);
    menu.Release();
    // A key follows from the place in the list: entry i has key i + 1 + InstalledMenuKeyBase. When
    // entry 0 of three goes, the second moves to index 0 with key base + 1 and the third to index
    // 1 with key base + 2. An entry without an instance still moves down.
    for (int16_t i = k; i + 1 < run.installedMenuCount; ++i) {
        run.installedMenus[i] = run.installedMenus[i + 1];
        MenuRef later;
        if (later.FindByClass(run.installedMenus[i].library, run.installedMenus[i].classItem))
            later.PlaceOnMenuBar(static_cast<int16_t>(i + 1 + InstalledMenuKeyBase));
        later.Release();
    }
    --run.installedMenuCount;
    // The place that became free at the end is emptied, so no stale class stays behind the count.
    run.installedMenus[run.installedMenuCount] = ClassRef{};
}

int16_t FindInstalledEntry(const ClassRef& menu) {
    const MethodRunState& run = RunState();
    for (int16_t k = 0; k < run.installedMenuCount; ++k)
        if (SameClass(run.installedMenus[k], menu))
            return k;
    return -1;
}

// The shown instance of standard menu i: the replacement's, or the built-in.
bool FindShownStandardMenu(int i, MenuRef& menu) {
    const ClassRef& current = RunState().standardMenus[i];
    if (IsClass(current))
        return menu.FindByClass(current.library, current.classItem);
    return menu.Find(ReplaceableMenus[i]);
}

void UpdateBuiltInMenu(int32_t number, bool install) {
    // The range is tested on the full 32-bit number, before it is narrowed to 16 bits.
    if (number < FirstBuiltInMenu || number > LastBuiltInMenu)
        return;
    MenuRef menu;
    auto n = static_cast<int16_t>(number);
    if (install) {
        // The menu's number also serves as the command number: a menu whose command is not enabled
        // is not opened. Taking a menu off asks for no command state.
        if (CommandAvailable(number) && menu.OpenBuiltIn(n))
            menu.PlaceOnMenuBar(BuiltInMenuKey(n));
    } else if (menu.Find(n)) {
        menu.PlaceOnMenuBar(0);
    }
    menu.Release();
}

} // namespace

void UpdateInstalledMenus(const ClassRef& menu, bool install) {
    // Without a library the class item is the number of a built-in menu.
    if (menu.library == nullptr) {
        UpdateBuiltInMenu(menu.classItem, install);
        return;
    }
    MethodRunState& run = RunState();
    // The first match ends the search, so index 1 wins over 0 and 2 should a class stand in more
    // than one place.
    for (int i : {1, 0, 2}) {
        if (!SameClass(run.standardMenus[i], menu))
            continue;
        if (install) {
            MenuRef instance;
            if (instance.OpenNamed(menu.library, menu.classItem))
                instance.PlaceOnMenuBar(ReplaceableMenus[i]);
            // A default class has to be cleared here. SetStandardMenu with no library would choose
            // the default again, find it equal to the current menu and change nothing.
            instance.Release();
        } else if (SameClass(run.defaultStandardMenus[i], menu)) {
            MenuRef instance;
            if (instance.FindByClass(menu.library, menu.classItem))
                instance.PlaceOnMenuBar(0);
            instance.Release();
            run.standardMenus[i] = ClassRef{};
        } else {
            // Any other replacement gives way to the default class, or to the built-in menu when
            // there is no default.
            SetStandardMenu(i == 0 ? 67 : i == 1 ? 69 : 467, nullptr, 0, 0);
        }
        return;
    }
    int16_t k = FindInstalledEntry(menu);
    if (k >= 0) {
        // Installing a listed menu again rebuilds its instance; it gets no second entry and keeps
        // its place.
        if (install) {
            MenuRef instance;
            if (instance.FindByClass(menu.library, menu.classItem))
                instance.Rebuild();
            instance.Release();
        } else {
            RemoveInstalledEntry(k);
        }
        return;
    }
    if (!install || run.installedMenuCount >= MaximumInstalledMenus)
        return;
    // The count is raised before the key is computed, so the first entry gets key base + 1, the
    // numbering RemoveInstalledEntry relies on.
    run.installedMenus[run.installedMenuCount++] = menu;
    MenuRef instance;
    if (instance.OpenNamed(menu.library, menu.classItem))
        instance.PlaceOnMenuBar(static_cast<int16_t>(run.installedMenuCount + InstalledMenuKeyBase));
    instance.Release();
}

bool TestMenuInstalled(Library* library, int32_t classItem) {
    MenuRef menu;
    bool found = false;
    if (library != nullptr)
        found = menu.FindByClass(library, classItem);
    else if (classItem >= FirstBuiltInMenu && classItem <= LastBuiltInMenu)
        found = menu.Find(static_cast<int16_t>(classItem));
    // An instance may exist without being on the bar, so finding it is not enough: its bar
    // position must be above 0.
    bool placed = found && menu.BarPosition() > 0;
    menu.Release();
    return placed;
}

// Answers 1 when the menu was changed, and 0 for a command without a replaceable menu or when the
// wanted class is already set.
uint8_t SetStandardMenu(int32_t command, Library* library, int32_t classItem, uint8_t place) {
    int i = StandardMenuIndex(command);
    if (i < 0)
        return 0;
    MethodRunState& run = RunState();
    // Without a library the class item is ignored and the default is wanted; with no default
    // either, the empty class stands for the built-in menu.
    ClassRef wanted = library != nullptr ? ClassRef{library, classItem} : ClassRef{};
    if (!IsClass(wanted))
        wanted = run.defaultStandardMenus[i];
    if (SameClass(wanted, run.standardMenus[i]))
        return 0;
    MenuRef shown;
    bool shownExists = FindShownStandardMenu(i, shown);
    // The bar position must be read before the old instance is taken off below. A class is always
    // placed; a built-in menu only on request or when the old menu was on the bar.
    bool placeNew = place != 0 || IsClass(wanted) || (shownExists && shown.BarPosition() > 0);
    if (shownExists)
        shown.PlaceOnMenuBar(0);
    shown.Release();
    run.standardMenus[i] = wanted;
    if (IsClass(wanted)) {
        // Done before the new menu is placed, because removing the entry takes the class's
        // instance off the bar.
        int16_t k = FindInstalledEntry(wanted);
        if (k >= 0)
            RemoveInstalledEntry(k);
    }
    if (placeNew) {
        MenuRef menu;
        int16_t number = ReplaceableMenus[i];
        if (IsClass(wanted)) {
            if (menu.OpenNamed(wanted.library, wanted.classItem))
                menu.PlaceOnMenuBar(number);
        } else if (CommandAvailable(number) && menu.OpenBuiltIn(number)) {
            menu.PlaceOnMenuBar(number);
        }
        menu.Release();
    }
    return 1;
}

void RebuildStandardMenus() {
    // Empty defaults are skipped, and so is a class without an instance: nothing is opened here.
    for (const ClassRef& ref : RunState().defaultStandardMenus) {
        if (!IsClass(ref))
            continue;
        MenuRef menu;
        if (menu.FindByClass(ref.library, ref.classItem))
            menu.Rebuild();
        menu.Release();
    }
}

void RebuildInstalledMenus() {
    const MethodRunState& run = RunState();
    for (int16_t k = 0; k < run.installedMenuCount; ++k) {
        MenuRef menu;
        if (menu.FindByClass(run.installedMenus[k].library, run.installedMenus[k].classItem))
            menu.Rebuild();
        menu.Release();
    }
}

namespace {

// The value of the title method's name, a calculation of its class shown
// as text; empty without a class or a method of that number.
void TitleMethodText(Library* library, int32_t classItem, int32_t methodNumber, CountedString& out) {
    out.SetLength(0);
    // The title's library is kept in the run state across calls, so it is looked up among the open
    // libraries before its methods are read.
    if (library == nullptr || classItem == 0 || !OpenLibraries::Contains(library))
        return;
    int16_t error = 0;
    ClassMethodTable methods(library, classItem, error);
    // Method numbers count from 0: with 4 methods, 3 is the last one accepted. The range test also
    // has to come before the number is narrowed to 16 bits.
    if (error != 0 || !methods.IsOpen() || methodNumber < 0 || methodNumber >= methods.GetMethodCount())
        return;
    methods.SelectMethod(static_cast<int16_t>(methodNumber));
    std::vector<uint8_t> name;
    methods.GetMethodNameBytes(name);
    if (name.empty())
        return;
    // The name is a compiled calculation, so it is evaluated with the address of its own class as
    // scope and then formatted as text.
    ItemAddress scope;
    methods.GetAddress(scope);
    FullValueCell value;
    EvaluateCompiledCalculation(scope, MethodNameKind, name.data(), static_cast<int32_t>(name.size()),
                                TypeCharacter, 0, value, true);
    value.FormatText(out, false);
    value.Release();
}

} // namespace

int16_t SetTitleMethod(Library* library, int32_t classItem, int32_t methodNumber, int32_t value,
                       uint8_t flag) {
    MethodRunState& run = RunState();
    // With neither library nor class item the default title comes back whole, and the value and
    // flag passed in are ignored.
    if (library == nullptr && classItem == 0) {
        run.title.method = run.defaultTitle.method;
        run.title.value = run.defaultTitle.value;
        run.title.flag = run.defaultTitle.flag;
    } else {
        run.title.method.library = library;
        run.title.method.classItem = classItem;
        run.title.method.methodNumber = methodNumber;
        run.title.value = value;
        run.title.flag = flag;
    }
    // The title line is command 10's, in the first built-in menu that has
    // one; it shows the title method's name as its value, else text 10.
    MenuRef menu;
    // The new title method is already stored here, so it stays set even when no menu has the line.
    if (!menu.FindBuiltInWithCommand(TitleCommand))
        return 0;
    String255 title;
    TitleMethodText(run.title.method.library, run.title.method.classItem, run.title.method.methodNumber,
                    title);
    // Reached for a missing method as well as for a name that evaluates to nothing.
    if (title.IsEmpty()) {
        LoadResourceText(TextDefaultTitle, title);
        ParseMenuLineText(title, false);
    }
    menu.SetTitle(TitleCommand, title, false);
    menu.Release();
    return 0;
}

namespace {

bool HasHook(const Library* library) {
    return library->m_hookMethod.library != nullptr || library->m_hookMethod.item != 0;
}

// The option test of another open library's hook for an event of library
// (null: application-level).
bool HookRunsFor(const Library* other, const Library* library) {
    if (!HasHook(other))
        return false;
    // Flag 0 admits a hook to events of other libraries, flag 1 to application-level ones. The
    // library itself is left out because both callers treat its own hook separately.
    if (library != nullptr)
        return other->m_hookMethod.flags[0] != 0 && other != library;
    return other->m_hookMethod.flags[1] != 0;
}

void PushHook(const LibraryHookMethod& hook) {
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return;
    // The queue takes ownership of the new context. Without a queue the hook is dropped.
    queue->Push(std::make_unique<ExecutionContext>(hook.library, hook.item, hook.method));
}

} // namespace

// Applies the same tests as QueueLibraryHookMethods without queueing anything, so the two must
// change together.
bool HasLibraryHookMethod(Library* library) {
    if (library != nullptr && OpenLibraries::Contains(library) && HasHook(library))
        return true;
    Library* other = nullptr;
    while (OpenLibraries::Next(other))
        if (HookRunsFor(other, library))
            return true;
    return false;
}

void QueueLibraryHookMethods(Library* library) {
    Library* other = nullptr;
    while (OpenLibraries::Next(other))
        if (HookRunsFor(other, library))
            PushHook(other->m_hookMethod);
    // The library's own hook is pushed last and whatever its flags say. For an event of B, where A
    // has flag 0 set and C has not, the hooks of A and then B are pushed.
    if (library != nullptr && OpenLibraries::Contains(library) && HasHook(library))
        PushHook(library->m_hookMethod);
}
