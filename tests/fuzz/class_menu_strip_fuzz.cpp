// Window classes whose menu list (column 24) and strip settings (columns 25
// to 27) are written at random, then read, added to and removed from
// through the class's menus group and its button strip: entries of any
// text, "*" and any number, lists past their limits, pane lists of any
// length with any style words and widths, any current button. Nothing may
// crash or draw a sanitizer report; an add may never take a list past 24
// menus or 20 buttons it was not past already, and removing a button that
// is not in the list leaves the list and the current button as they were.
//
//   fuzz_class_menu_strip [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "fields/items/button_strip_items.h"
#include "fields/items/menu_items.h"
#include "fields/window_class_parts.h"
#include "library/manage/open_libraries.h"
#include "library/store/library_file.h"
#include "notation/core/notation_item.h"
#include "notation/items/class_items.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Drives the menus group and button strip of one window class and compares what calls answer with
// what the class then holds. main builds a library with that class and thirty menus; a round
// scrambles the stored columns, makes the class's typed item and its strip child, and runs 40
// random steps through Ask. MenuCount and ButtonCount open the class anew, so the checks do not
// rest on the answers alone. A list that is not rewritten carries over to the next round. Failures
// add up in g_failures, which can end the main loop and sets the exit code.
int g_failures = 0;

void Fail(const char* what) {
    ++g_failures;
    std::fprintf(stderr, "failure: %s\n", what);
}

constexpr int16_t Assign = 9;
constexpr int16_t Menus = 111, Buttons = 801;

// Half the draws come from the table, the rest from -10 to 49. The remainder is made signed before
// 10 is taken off, so 3 gives -7.
int32_t RandomValue(std::mt19937& random) {
    static const int32_t Extremes[] = {
        0,     1,      -1,         2,          9,
        10,    19,     20,         21,         24,
        25,    60,     72,         73,         170,
        171,   475,    477,        681,        682,
        32767, -32768, 0x40000001, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
    if (random() % 2 == 0)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int32_t>(random() % 60) - 10;
}

// One name in five is 0 to 11 printable characters. In the table, Menu1, Menu7, Menu29 and Menu30
// are menus that main creates, menu12 differs from one only in case, Form names the window class,
// and *99999999999 holds a number too large for 32 bits.
std::string RandomMenuName(std::mt19937& random) {
    static const char* Names[] = {
        "",      "*",     "*0",     "*101",    "*102", "*103",  "*116", "*117",   "*99999999999", "*-1",
        "Menu1", "Menu7", "menu12", "Nothing", "Form", "*Edit", "**",   "Menu29", "Menu30"};
    if (random() % 5 == 0) {
        std::string text;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>(32 + random() % 95));
        return text;
    }
    return Names[random() % std::size(Names)];
}

// Sends one call to an item and keeps its answer until the next call, so an item found in the
// answer has to be cloned before anything else is asked. caller is held by reference and must
// outlive this object.
struct Ask {
    const ItemAddress& caller;
    FullValueCell result;

    int32_t operator()(NotationItem* item, int16_t p, int16_t c, std::vector<ValueCell*> arguments,
                       int16_t d = 0) {
        result.Release();
        // The number of arguments goes in negated: two give -2, none gives 0 with a null pointer.
        item->Invoke(p, c, d, caller, NotationAnyType, NotationAnySubtype,
                     arguments.empty() ? nullptr : arguments.data(), -static_cast<int32_t>(arguments.size()),
                     result, 0);
        return result.GetInteger();
    }
    ~Ask() { result.Release(); }
};

// Columns 19 and 24 to 27 of the class written at random.
void ScrambleClass(Library* library, int32_t classItem, std::mt19937& random) {
    ClassObjectIterator it(library, classItem, false);
    ListObject* row = it.PropertiesRow(true);
    if (row == nullptr)
        return;
    row->SetColumnInteger(ClassColumnOptions, static_cast<int32_t>(random()));
    row->SetColumnInteger(ClassColumnStripFont, static_cast<int32_t>(random()));
    row->SetColumnInteger(ClassColumnHelpPane, RandomValue(random));
    // One round in three keeps the menu list as the last round left it, so earlier additions and
    // removals add up.
    if (random() % 3 != 0) {
        ListHandle menus;
        menus.ResetList(1);
        FieldType type{TypeCharacter, 255, 0};
        menus.DefineColumn(1, type);
        // Up to 29 lines, so a list can start past the 24 that Round allows an add to reach.
        const int32_t count = static_cast<int32_t>(random() % 30);
        menus.SetLineCount(count);
        for (int32_t line = 1; line <= count; ++line) {
            const std::string name = RandomMenuName(random);
            FullValueCell text;
            text.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
            menus.SetCellValue(line, 1, text, false);
        }
        if (ValueCell* cell = row->ColumnCell(ClassColumnMenuList, true))
            cell->SetList(menus.List(), true);
        row->MarkColumnChanged(ClassColumnMenuList);
    }
    if (random() % 3 != 0) {
        ListHandle panes;
        panes.ResetList(1);
        FieldType type{TypeInteger, 4, 0};
        const int16_t columns = static_cast<int16_t>(random() % 4);
        for (int16_t column = 1; column <= columns; ++column)
            panes.DefineColumn(column, type);
        // A list without columns has no cell to write, so it gets no lines. Otherwise up to 25
        // lines can take it past 20 buttons.
        const int32_t count = columns == 0 ? 0 : static_cast<int32_t>(random() % 26);
        panes.SetLineCount(count);
        for (int32_t line = 1; line <= count; ++line)
            for (int16_t column = 1; column <= columns; ++column) {
                FullValueCell value;
                value.SetInteger(column == 1 ? static_cast<int32_t>(random()) : RandomValue(random));
                panes.SetCellValue(line, column, value, false);
            }
        if (ValueCell* cell = row->ColumnCell(ClassColumnPaneList, true))
            cell->SetList(panes.List(), true);
        row->MarkColumnChanged(ClassColumnPaneList);
    }
    it.Save(true);
}

// Reads the list through an iterator of its own at each call, so counts taken before and after a
// step show what the step did to the class. A class without a menu list counts as 0.
int32_t MenuCount(Library* library, int32_t classItem) {
    ClassObjectIterator it(library, classItem, false);
    ListObject* list = GetClassMenuList(it);
    return list != nullptr ? list->LineCount() : 0;
}

int32_t ButtonCount(Library* library, int32_t classItem) {
    ClassObjectIterator it(library, classItem, false);
    ListObject* row = it.PropertiesRow(false);
    // A help pane of 0 means no strip: 12 lines in the pane list then still count as 0 buttons.
    if (row == nullptr || row->GetColumnInteger(ClassColumnHelpPane) == 0)
        return 0;
    ValueCell* cell = row->ColumnCell(ClassColumnPaneList, false);
    return cell != nullptr && cell->Type() == TypeList
               ? static_cast<ListObject*>(cell->GetList(false))->LineCount()
               : 0;
}

// Scrambles the class once, then takes 40 steps on it, so a step meets whatever the earlier ones
// left. The checks look at counts and, for a removal, at the current button, not at the contents
// of the lists.
void Round(Library* library, int32_t classItem, std::mt19937& random) {
    ScrambleClass(library, classItem, random);
    ItemAddress caller;
    caller.m_library = library;
    Ask ask{caller};
    NotationItem* typed = MakeTypedClassItem(caller, library, classItem, ClassTypeWindow, nullptr, 0);
    NotationItem* strip = typed->FindChild(caller, PropertyButtonStrip, false);
    for (int step = 0; step < 40; ++step) {
        FullValueCell argument, second;
        if (random() % 3 == 0) {
            const std::string name = RandomMenuName(random);
            argument.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        } else if (random() % 4 == 0) {
            // The cut to 16 bits turns the large values into small ones: 0x40000001 becomes 1 and
            // 0x7FFFFFFF becomes -1.
            argument.SetConstant(static_cast<int16_t>(RandomValue(random)));
        } else {
            argument.SetInteger(RandomValue(random));
        }
        second.SetInteger(RandomValue(random));
        switch (random() % 8) {
        case 0: { // a menu added
            const int32_t before = MenuCount(library, classItem);
            const int32_t answer = ask(typed, Menus, 44, {&argument});
            const int32_t after = MenuCount(library, classItem);
            // An answer of 1 claims the menu was added, so the count must have changed and be at
            // most 24. A list scrambled to 27 lines must therefore refuse, and by the next test
            // keep its 27.
            if (answer == 1 && (after > 24 || after == before))
                Fail("a menu added past 24, or not added");
            if (answer != 1 && after != before)
                Fail("a refused menu changed the list");
            break;
        }
        case 1: { // a menu found and read, assigned, walked or removed
            static const int16_t Codes[] = {40, 41, 42};
            ask(typed, Menus, Codes[random() % std::size(Codes)], {&argument});
            // The next ask releases the result, so the member is cloned out of it and deleted at
            // the end of the step.
            NotationItem* member =
                HeldItem(ask.result) != nullptr ? HeldItem(ask.result)->CloneChain() : nullptr;
            // This leaves the switch, not the loop body, so argument and second are still released
            // below.
            if (member == nullptr)
                break;
            ask(member, 444, 0, {});
            ask(member, 1, 0, {});
            ask(member, 25, 0, {});
            if (random() % 2)
                ask(member, 444, Assign, {&argument});
            // The cell gets a clone of its own, so releasing it and deleting member do not touch
            // the same chain.
            FullValueCell held;
            held.SetObject(member->CloneChain(), true);
            ask(typed, Menus, random() % 2 ? 47 : 49, {&held});
            held.Release();
            delete member;
            break;
        }
        case 2: { // a button added
            const int32_t before = ButtonCount(library, classItem);
            ask(strip, Buttons, 44,
                random() % 2 ? std::vector<ValueCell*>{&second} : std::vector<ValueCell*>{});
            const int32_t after = ButtonCount(library, classItem);
            // A list already past the limit may stay there but not grow: 25 before and after
            // passes, 20 growing to 21 fails. The answer is not looked at.
            if (after > before && after > 20)
                Fail("a button added past 20");
            break;
        }
        case 3: { // a button removed, perhaps one that is not there
            const int32_t before = ButtonCount(library, classItem);
            const int32_t current = ask(strip, 803, 0, {});
            const auto k = static_cast<int16_t>(RandomValue(random));
            FullValueCell held;
            held.SetObject(MakeButtonStripButtonItem(caller, nullptr, library, classItem, k, nullptr, 0),
                           true);
            const int32_t answer = ask(strip, Buttons, 49, {&held});
            held.Release();
            const int32_t after = ButtonCount(library, classItem);
            // Buttons count from 1. With 5 in the strip, a k of 0 or 6 must answer 0, leave 5 and
            // keep the current button; with a help pane of 0 every k is outside. The current
            // button is asked again only when the first two tests hold.
            if ((k < 1 || k > before) &&
                (answer != 0 || after != before || ask(strip, 803, 0, {}) != current))
                Fail("removing a button that is not there changed the strip");
            if (answer == 1 && after != before - 1)
                Fail("a removed button left the count");
            break;
        }
        case 4: { // a button's properties read and assigned
            ask(strip, Buttons, random() % 2 ? 41 : 40, {&second});
            NotationItem* button =
                HeldItem(ask.result) != nullptr ? HeldItem(ask.result)->CloneChain() : nullptr;
            if (button == nullptr)
                break;
            static const int16_t Properties[] = {449, 494, 802, 810, 404, 444, 250, 416, 806, 809, 1, 25};
            for (int16_t p : Properties) {
                ask(button, p, 0, {});
                ask(button, p, 10, {});
                if (random() % 3 == 0)
                    ask(button, p, Assign, {&argument});
            }
            FullValueCell held;
            held.SetObject(button->CloneChain(), true);
            ask(strip, Buttons, 47, {&held});
            held.Release();
            delete button;
            break;
        }
        case 5: { // the strip's own properties
            static const int16_t Properties[] = {803, 804, 465, 466};
            const int16_t p = Properties[random() % std::size(Properties)];
            ask(strip, p, 0, {});
            ask(strip, p, Assign, {&argument});
            break;
        }
        // The codes 40 to 49 include the add and the removal, here without arguments. Code 44 with
        // a last value of 0 is the same call on the strip as an add without arguments in case 2.
        case 6: // the attribute questions of both groups
            ask(typed, Menus, static_cast<int16_t>(40 + random() % 10), {},
                static_cast<int16_t>(random() % 12));
            ask(strip, Buttons, static_cast<int16_t>(40 + random() % 10), {},
                static_cast<int16_t>(random() % 12));
            break;
        default: // adding before and after, which the menus group refuses
            ask(typed, Menus, random() % 2 ? 45 : 46, {&argument, &second});
            break;
        }
        argument.Release();
        second.Release();
    }
    // The strip's chain holds the class's item.
    delete strip;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    const double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    const unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-class-menu-strip-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    long rounds = 0;
    {
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "MENUS.LBS") != 0)
            return 7;
        // The list is given the address of a local object, so the library is unlinked before it is
        // closed and destroyed.
        AppendOpenLibrary(&library);
        int32_t form = 0;
        library.CreateItem(String255("Form"), ClassTypeWindow, form);
        // These are the names Menu1 to Menu30 that RandomMenuName draws on, more than the 24 a
        // list may grow to.
        for (int n = 1; n <= 30; ++n) {
            int32_t menu = 0;
            library.CreateItem(String255(("Menu" + std::to_string(n)).c_str()), ClassTypeMenu, menu);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Tested only between rounds: a round begun before the deadline takes all its 40 steps,
        // and the failures can pass 20. Time, failures or 100000 rounds end the run, whichever
        // comes first.
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20 && rounds < 100000) {
            ++rounds;
            Round(&library, form, random);
        }
        UnlinkOpenLibrary(&library);
        library.Close();
    }
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
