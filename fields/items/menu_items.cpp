/*
 * Answers notation calls on the menus listed in a window class and on the menus standing on an
 * open window's bar. On the class side AnswerWindowClassMenus opens the class for one call and
 * lets ClassMenusGroup or a MenuItem read the stored list; a change goes through ListForChange and
 * ends with Save. On the window side AnswerWindowMenusGroup lets WindowMenusGroup or a MenuBarItem
 * work directly on the live WindowMenuBar. A MenuItem knows its entry by position, a MenuBarItem
 * knows its title by library and menu and looks the position up again when asked. On both sides a
 * null library with a menu number means a built-in menu.
 */
#include "fields/items/menu_items.h"

#include <memory>
#include <string>

#include "core/host/action_queue.h"
#include "core/host/program_menus.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/items/open_class.h"
#include "fields/items/window_instance_items.h"
#include "fields/window_class_parts.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/text/class_names.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "shell/dialogs/menu_names.h"
#include "shell/native_windows/visual_object.h"
#include "windows/window_instance.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

// An item's InvokeProperty takes these in its second code; the group answers take RequestAvailable
// in their third, where 0 asks for the member itself.
constexpr int16_t RequestRead = 0, RequestAssign = PropertyAssign, RequestMayAssign = 10,
                  RequestAvailable = 11;
constexpr int16_t PropertyClassOf = 20, PropertyLibraryOf = 21, PropertyContainer = 24, PropertyNumber = 25;
constexpr int16_t PropertyEntryText = 444;
// Title text and enabled state can be read and assigned through MenuBarItem; the bar position is
// only read there, with the same answer as PropertyNumber.
constexpr int16_t PropertyTitleShown = 400, PropertyTitleEnabled = 506, PropertyBarPosition = 440;
constexpr int16_t MemberAdd = 44, MemberAddBefore = 45, MemberAddAfter = 46, MemberRemove = 49;
// The install members take the menu and its position, and more.
constexpr int32_t InstallArgumentCounts = 0x7F01;
constexpr int32_t TextInstallMenuDescription = 939, TextRemoveMenuDescription = 940;
constexpr char BuiltInMark = '*';

const int16_t EntryNumbers[] = {444, 0};
const int16_t BarNumbers[] = {400, 506, 440, 0};

// The static table is built at the first call and lives until the program ends, so an item may
// keep the address its constructor passes on.
const PropertyTable& EntryTable() {
    static const PropertyTable table = MakeKindPropertyTable(EntryNumbers);
    return table;
}
const PropertyTable& BarTable() {
    static const PropertyTable table = MakeKindPropertyTable(BarNumbers);
    return table;
}

// Copies by the counted length, so the result does not depend on a terminating zero in the source.
std::string Plain(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// --- A class's menu list ---------------------------------------------------

String255 EntryText(ListObject& list, int32_t line) {
    // The cell is only a carrier: its text is copied into the String255 before the cell is
    // released.
    FullValueCell cell;
    list.GetCellValue(line, 1, TypeAsStored, 0, cell, false);
    String255 text;
    cell.FormatText(text, false);
    cell.Release();
    return text;
}

// Changes the list's cell and nothing else. Saving the class is left to the caller, and a list
// already in the class must come from ListForChange so that its column is marked.
void SetEntryText(ListObject& list, int32_t line, const CountedString& text) {
    FullValueCell cell;
    cell.SetData(TypeCharacter, text.Text(), text.Length(), 0);
    list.SetCellValue(line, 1, cell, false);
    cell.Release();
}

// The built-in menu an entry "*" and a number names; 0 for another entry.
int32_t BuiltInNumberOf(const CountedString& entry) {
    // Counted strings are indexed from 1, so the mark is at 1 and the digits start at 2. A lone
    // "*" carries no number and reads as an ordinary entry.
    if (entry.Length() < 2 || entry.At(1) != BuiltInMark)
        return 0;
    int32_t number = 0;
    for (int32_t i = 2; i <= entry.Length(); ++i) {
        // The bound is tested before the multiplication, so number never passes 100000 * 10 + 9 =
        // 1000009 and cannot overflow. "*12" gives 1, then 12; "*1a" gives 0 at the letter; "*0"
        // also gives 0 and so reads as an ordinary entry.
        if (entry.At(i) < '0' || entry.At(i) > '9' || number > 100000)
            return 0;
        number = number * 10 + (entry.At(i) - '0');
    }
    return number;
}

// An entry as it reads: a built-in menu as "*" and its title.
String255 EntryShown(const CountedString& entry) {
    const int32_t builtIn = BuiltInNumberOf(entry);
    if (builtIn == 0)
        return String255(Plain(entry).c_str());
    // The null library tells GetMenuTitleText that the number belongs to a built-in menu.
    String255 title;
    GetMenuTitleText(nullptr, builtIn, title);
    return title;
}

// The text a class's list keeps for a menu name: "*" and the number of a
// built-in menu, the name itself for a menu class; false when the name
// names no menu.
bool StoredMenuName(ClassObjectIterator& iterator, const CountedString& name, String255& out) {
    Library* library = nullptr;
    int32_t menu = 0;
    // The name is resolved from the class's own address and library, not from those of the
    // notation's caller.
    const ItemAddress& address = iterator.GetClassAddress();
    if (name.Length() == 0 || !ResolveMenuName(address, name, address.m_library, library, menu))
        return false;
    // ResolveMenuName leaves library null for a built-in menu. Menu number 12 is then kept as
    // "*12", the form BuiltInNumberOf reads back; a menu class keeps the name exactly as it was
    // given.
    if (library == nullptr)
        out.AssignCText((std::string(1, BuiltInMark) + std::to_string(menu)).c_str());
    else
        out.Copy(name);
    return true;
}

// Looks for the stored form, so pass what StoredMenuName produced and not the name as typed. A
// null list holds nothing, which lets AddName ask before the class has a list.
bool ListHolds(ListObject* list, const CountedString& text) {
    for (int32_t line = 1; list != nullptr && line <= list->LineCount(); ++line)
        if (EntryText(*list, line).Compare(text) == 0)
            return true;
    return false;
}

// The class's list, for a change (null when the class has none).
ListObject* ListForChange(ClassObjectIterator& iterator) {
    // A class without a list is turned away before its properties row is asked for with a change
    // in mind.
    if (GetClassMenuList(iterator) == nullptr)
        return nullptr;
    ListObject* row = iterator.PropertiesRow(true);
    ValueCell* cell = row != nullptr ? row->ColumnCell(ClassColumnMenuList, true) : nullptr;
    // The type test is what allows the cast below: a cell of another type must not be used as a
    // ListObject.
    if (cell == nullptr || cell->Type() != TypeList)
        return nullptr;
    // The column is marked at this one place, so callers only edit the list and then call Save.
    // Those that read the list earlier replace their pointer with the one returned here before
    // they write.
    row->MarkColumnChanged(ClassColumnMenuList);
    return static_cast<ListObject*>(cell->GetList(false));
}

// Reaches the group through a fresh item of its window class. A missing child is treated as lack
// of memory and ends in FatalOutOfMemory, so callers use the result without a test.
NotationItem* ClassMenusGroupItem(const ItemAddress& caller, Library* library, int32_t classItem) {
    NotationItem* owner = MakeTypedClassItem(caller, library, classItem, ClassTypeWindow, nullptr, 0);
    NotationItem* group = owner->FindChild(caller, PropertyWindowMenus, false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

// Group 111 of a window class: its menu list.
class ClassMenusGroup : public MemberGroup {
public:
    ClassMenusGroup(NotationItem* owner, Library* library, int32_t classItem, OpenClass& open,
                    NotationCallRecord& record)
        : m_owner(owner), m_library(library), m_class(classItem), m_open(open), m_caller(*record.caller) {}

    int32_t MemberKind() const override { return NotationMenuItem; }
    // The adding members 44 to 46 are left out because AnswerWindowClassMenus answers them before
    // the group is asked.
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberNext || member == MemberRemove;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override {
        return ClassMenusGroupItem(m_caller, m_library, m_class);
    }
    // The kind must be tested before the cast. Library and class decide alone; the position is not
    // compared, so a member whose line has since gone still counts as the group's own, and Remove
    // checks its range.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationMenuItem)
            return false;
        const MenuItemState& other = static_cast<MenuItem*>(item)->State();
        return other.m_library == m_library && other.m_class == m_class;
    }
    // An entry of a built-in menu is compared by the menu's title.
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        // Both sides are compared as shown text, not as stored text, and the first line that
        // matches wins.
        String255 wanted;
        name.FormatText(wanted, false);
        ListObject* list = List();
        for (int32_t line = 1; list != nullptr && line <= list->LineCount(); ++line) {
            const String255 shown = EntryShown(EntryText(*list, line));
            if (shown.Length() == wanted.Length() && shown.CompareNoCase(wanted) == 0)
                return Member(line);
        }
        return nullptr;
    }
    // Zero, negative numbers and numbers beyond the last line all give no member, as does a class
    // without a list.
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        ListObject* list = List();
        return list != nullptr && n >= 1 && n <= list->LineCount() ? Member(n) : nullptr;
    }
    // Entry 1, whether or not the class lists menus.
    NotationItem* First(NotationCallRecord&) override { return Member(1); }
    // With three lines, position 2 leads to 3 and position 3 to null, which ends the walk. The
    // line count is read again at each step, so a list that shrank in the meantime ends it early.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int32_t k = static_cast<MenuItem*>(member)->State().m_position;
        ListObject* list = List();
        return list != nullptr && k > 0 && k + 1 <= list->LineCount() ? Member(k + 1) : nullptr;
    }
    bool Remove(NotationItem* member, NotationCallRecord& record) override {
        const int32_t k = static_cast<MenuItem*>(member)->State().m_position;
        // Takes exactly one argument; any other count refuses the removal before the list is
        // touched.
        if (GetCallArgumentCount(record) != 1 || !m_open.IsOpen())
            return false;
        ListObject* list = ListForChange(m_open.Iterator());
        if (list == nullptr || k < 1 || k > list->LineCount())
            return false;
        // The lines after k move up by one, so an item made earlier for position k + 1 now names
        // the entry that followed it.
        list->DeleteLine(k);
        m_open.Save();
        return true;
    }
    // 44: the name argument 1 gives, added at the end when it names a menu
    // the list does not hold yet and the list has room; integer 1 or 0.
    int32_t AddName(NotationCallRecord& record) {
        if (GetCallArgumentCount(record) != 1 || !m_open.IsOpen())
            return 0;
        String255 name, stored;
        EvaluateCallArgumentAsText(m_owner, 1, record, name);
        ClassObjectIterator& iterator = m_open.Iterator();
        // The test for duplicates and the write below both use the stored form. A built-in menu is
        // therefore recognised by its number, whatever text named it.
        if (!StoredMenuName(iterator, name, stored))
            return 0;
        ListObject* list = GetClassMenuList(iterator);
        if (ListHolds(list, stored))
            return 0;
        // The first menu of a class needs a new list: one character column of 255 and one line,
        // filled before SetClassMenuList hands the list to the class. A nonzero answer from
        // ResetList means failure.
        if (list == nullptr) {
            ListHandle made;
            if (made.ResetList(1) != 0)
                return 0;
            FieldType type{TypeCharacter, 255, 0};
            made.DefineColumn(1, type);
            made.SetLineCount(1);
            SetEntryText(*made.List(), 1, stored);
            SetClassMenuList(iterator, *made.List());
        } else {
            // The limit is tested on the list as read, before ListForChange marks the column, so a
            // full list leaves the class unmarked.
            if (list->LineCount() >= ClassMenuLimit)
                return 0;
            list = ListForChange(iterator);
            // AddLine reports the new line's number through this variable, and the text must go to
            // exactly that line.
            int32_t line = 0;
            if (list == nullptr || list->AddLine(line) != 0)
                return 0;
            SetEntryText(*list, line, stored);
        }
        // Both branches meet here, with the entry's text already in place when the class is saved.
        m_open.Save();
        return 1;
    }

private:
    // The list is fetched anew for each member call, so no list pointer is kept across a change.
    ListObject* List() { return m_open.IsOpen() ? GetClassMenuList(m_open.Iterator()) : nullptr; }
    NotationItem* Member(int32_t position) {
        return NewItem<MenuItem>(MenuItemState{m_library, m_class, position});
    }

    NotationItem* m_owner;
    Library* m_library;
    int32_t m_class;
    // The group only borrows the open class and the caller's address. It must not outlive them,
    // which holds because AnswerWindowClassMenus makes it as a local after opening the class.
    OpenClass& m_open;
    const ItemAddress& m_caller;
};

// An empty optional means the call was not answered: the class is of another type or could not be
// opened. Otherwise adding is answered directly and the other members go through the group.
std::optional<int16_t> AnswerWindowClassMenus(NotationItem* item, Library* library, int32_t classItem,
                                              int32_t classType, int16_t p, int16_t c, int16_t d,
                                              NotationCallRecord& record, ValueCell& result) {
    if (classType != ClassTypeWindow)
        return std::nullopt;
    OpenClass open(library, classItem, false);
    if (!open.IsOpen())
        return std::nullopt;
    ClassMenusGroup group(item, library, classItem, open, record);
    // Asking for availability answers 1 without evaluating the argument; only d == 0 runs the
    // addition, so asking never changes the class.
    if (c == MemberAdd && (d == 0 || d == RequestAvailable))
        return SetIntegerAnswer(result, d == RequestAvailable ? 1 : group.AddName(record));
    // The stored list keeps no place for a name before or after another:
    // 45 and 46 add nothing.
    if ((c == MemberAddBefore || c == MemberAddAfter) && (d == 0 || d == RequestAvailable))
        return SetIntegerAnswer(result, 0);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

// --- The menus of a window's bar --------------------------------------------

WindowInstance* LiveWindow(const MenuBarItemState& state) {
    // An item can outlast its window. The pointer is checked together with the serial before the
    // window is used, so another object at the same address is not taken for the window the item
    // was made for.
    WindowInstance* window = state.m_window;
    if (window == nullptr || !VisualObject::IsVisualObject(window, state.m_serial))
        return nullptr;
    return AsWindowInstance(window);
}

// Passes a null window on as a null bar, so callers of BarOf(LiveWindow(...)) need one test for
// both a closed window and a window without a bar.
WindowMenuBar* BarOf(WindowInstance* window) {
    return window != nullptr ? static_cast<WindowMenuBar*>(window->m_menuBarPart) : nullptr;
}

// Works like ClassMenusGroupItem, by way of the window's own item, and likewise never returns
// null.
NotationItem* WindowMenusGroupItem(const ItemAddress& caller, WindowInstance* window) {
    NotationItem* owner = MakeWindowInstanceItem(caller, window, nullptr, 0);
    NotationItem* group = owner->FindChild(caller, PropertyWindowMenus, false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

// The menu an install names: a class item of a menu class, "*" and a
// built-in menu's title, or a menu class's name.
bool MenuOfArgument(NotationItem* owner, WindowInstance& window, int32_t n, NotationCallRecord& record,
                    Library*& library, int32_t& menu) {
    library = nullptr;
    menu = 0;
    FullValueCell argument;
    if (!EvaluateCallArgument(owner, n, record, argument))
        return false;
    // An argument that holds an item is decided in this block alone. An item of another kind, a
    // class that is not a menu class or one no longer live fails; it is not tried as a name
    // afterwards.
    if (NotationItem* held = HeldItem(argument)) {
        bool found = false;
        if (held->Kind() == NotationClassItem) {
            auto* cls = static_cast<ClassItem*>(held);
            found = cls->ClassType() == ClassTypeMenu && IsLiveClass(cls->GetLibrary(), cls->ClassNumber());
            if (found) {
                library = cls->GetLibrary();
                menu = cls->ClassNumber();
            }
        }
        // Library and class number are taken from the held item before the release, because the
        // argument is what holds the item.
        argument.Release();
        return found;
    }
    String255 name;
    argument.FormatText(name, false);
    argument.Release();
    const ItemAddress address = window.ClassItemAddress();
    // A leading "*" restricts the name to built-in menus: should the resolver come back with a
    // library, the install is refused.
    if (name.Length() > 0 && name.At(1) == BuiltInMark) {
        Library* found = nullptr;
        return ResolveMenuName(address, name, window.ClassLibrary(), found, menu) && found == nullptr;
    }
    ResolvedClass found;
    int16_t number = 0;
    // A return of 0 is success, but the library and class are checked as well, so that library and
    // menu are only set to a class that was really found.
    if (ResolveClassName(name, window.ClassLibrary(), 0, address, found, number, false, false, MenuClassKind,
                         MenuClassKind) != 0 ||
        found.library == nullptr || found.classItem == 0)
        return false;
    library = found.library;
    menu = found.classItem;
    return true;
}

// Works on the bar of one window and makes that bar when the first menu is installed. Members
// carry library and menu instead of a position, so they still name the right menu after titles
// have moved.
class WindowMenusGroup : public MemberGroup {
public:
    WindowMenusGroup(NotationItem* owner, WindowInstance* window, NotationCallRecord& record)
        : m_owner(owner), m_window(window), m_caller(*record.caller) {}

    int32_t MemberKind() const override { return NotationMenuBarItem; }
    // A range test that depends on the order of the member numbers. It also lets 45 and 46 in,
    // which CanAdd then turns down, since only 44 installs a menu.
    bool Handles(int16_t member) const override { return member >= MemberByName && member <= MemberRemove; }
    int32_t AddArgumentCounts() const override { return InstallArgumentCounts; }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberRemove                            ? TextRemoveMenuDescription
               : member >= MemberAdd && member <= MemberAddAfter ? TextInstallMenuDescription
                                                                 : 0;
    }
    bool AddNeedsPosition() const override { return false; }
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    bool IsOwnMember(NotationItem* item) const override {
        return item != nullptr && item->Kind() == NotationMenuBarItem &&
               static_cast<MenuBarItem*>(item)->State().m_window == m_window;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override {
        return WindowMenusGroupItem(m_caller, m_window);
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        WindowMenuBar* bar = BarOf(m_window);
        String255 text;
        name.FormatText(text, false);
        Library* library = nullptr;
        int32_t menu = 0;
        return bar != nullptr && bar->FindTitleIdentityByText(text, library, menu) ? Member(library, menu)
                                                                                   : nullptr;
    }
    NotationItem* FindByNumber(int32_t h, NotationCallRecord&) override { return At(h); }
    NotationItem* First(NotationCallRecord&) override { return At(1); }
    // Position answers 0 once the title or the window has gone, and that ends the walk. After the
    // last title it ends because GetTitleIdentity refuses the next position.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int32_t c = static_cast<MenuBarItem*>(member)->Position();
        return c != 0 ? At(c + 1) : nullptr;
    }
    // Installs the menu that argument "first" names, at the position in the argument after it. A
    // menu already on the bar is only moved. Otherwise the bar is made if there is none, the
    // number of titles is checked, the menu is opened and added, its method is queued if the menu
    // was not installed before, and the title is moved to its place.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        if (m_window == nullptr)
            return nullptr;
        Library* library = nullptr;
        int32_t menu = 0;
        if (!MenuOfArgument(m_owner, *m_window, first, record, library, menu))
            return nullptr;
        // The position may be left out; t is then 0, which for a new menu means staying at the
        // end.
        const int32_t t = GetCallArgumentCount(record) > first
                              ? EvaluateCallArgumentAsInteger(m_owner, first + 1, record)
                              : 0;
        WindowMenuBar* bar = BarOf(m_window);
        if (const int32_t c = bar != nullptr ? bar->FindTitle(library, menu) : 0) {
            // A menu stands on a bar once, so a second install moves the existing title. The
            // position is raised to at least 1: without a position argument t is 0 and the title
            // goes to the front, unlike a new one.
            bar->MoveTitle(c, std::max(t, 1), true);
            return Member(library, menu);
        }
        if (bar == nullptr) {
            Rect rect;
            m_window->GetPartRect(PartMenuBar, rect);
            bar = new WindowMenuBar(MenuBarPartIdent, m_window, rect);
            // The part is stored before the window is notified, so code that runs on the
            // notification already finds the bar.
            m_window->m_menuBarPart = bar;
            m_window->Notify(NotifyWindowPartsMade, PartMenuBar, 0);
        }
        // The flag lets AnswerWindowMenusGroup tell a full bar from the other failures, which also
        // return null, and answer 0 for it.
        if (bar->TitleCount() >= MaxMenuBarTitles) {
            m_refused = true;
            return nullptr;
        }
        // Must be settled before OpenNamed below, since opening the menu could itself make it look
        // installed. A built-in menu counts as installed, which keeps a null library out of the
        // method queue.
        bool installed = library == nullptr || TestMenuInstalled(library, menu);
        if (!installed) {
            MenuRef existing;
            existing.FindByClass(library, menu);
            installed = existing.IsSet();
            existing.Release();
        }
        MenuRef opened;
        if (!opened.OpenNamed(library, menu))
            return nullptr;
        // The bar receives the menu through this reference, so the reference is released only
        // after AddMenu.
        bar->AddMenu(opened, library, menu);
        opened.Release();
        // The menu's method is queued only when the menu was not installed anywhere before this
        // call, so putting it on a second bar does not run it again. It goes to the front, ahead
        // of methods already waiting; without a queue it is skipped.
        if (!installed)
            if (ActionQueue* methods = QueueEntry(QueueEntryMethods))
                methods->PushFront(std::make_unique<ExecutionContext>(library, menu, 0));
        // The new title is the last one, so its present position equals the title count. On a bar
        // that now has 4 titles, t = 2 moves title 4 to 2.
        if (t != 0)
            bar->MoveTitle(bar->TitleCount(), t, false);
        bar->LayoutTitles();
        return Member(library, menu);
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        WindowMenuBar* bar = BarOf(m_window);
        const MenuBarItemState& state = static_cast<MenuBarItem*>(member)->State();
        // A null library alone is valid, as built-in menus have none; only together with menu 0
        // does the state name no menu.
        if (bar == nullptr || (state.m_library == nullptr && state.m_menu == 0))
            return false;
        // The position is looked up at the moment of removal, as titles may have moved since the
        // member was made.
        const int32_t c = bar->FindTitle(state.m_library, state.m_menu);
        if (c == 0)
            return false;
        bar->RemoveTitle(c);
        return true;
    }
    // The 25th menu of a bar was refused.
    bool Refused() const { return m_refused; }

private:
    NotationItem* At(int32_t h) {
        WindowMenuBar* bar = BarOf(m_window);
        Library* library = nullptr;
        int32_t menu = 0;
        return h != 0 && bar != nullptr && bar->GetTitleIdentity(h, library, menu) ? Member(library, menu)
                                                                                   : nullptr;
    }
    // Reads the window's serial, so it needs a window. FindByName and At call it only after
    // finding a bar, and Add returns early when the window is null.
    NotationItem* Member(Library* library, int32_t menu) {
        return NewItem<MenuBarItem>(MenuBarItemState{m_window, m_window->Serial(), library, menu});
    }

    NotationItem* m_owner;
    WindowInstance* m_window;
    const ItemAddress& m_caller;
    bool m_refused = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Entries of a class's menu list

MenuItem::MenuItem(const MenuItemState& state) : KindedItem(NotationMenuItem, &EntryTable(), state) {}

// Without a parent the item is placed under its class's menu group, which is made for it.
NotationItem* MakeMenuItem(const ItemAddress& caller, Library* library, int32_t classItem, int32_t position,
                           NotationItem* parent, int16_t code) {
    auto* item = NewItem<MenuItem>(MenuItemState{library, classItem, position});
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : ClassMenusGroupItem(caller, library, classItem));
    return item;
}

int16_t MenuItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                 ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    const int16_t p = code1, op = code2;
    OpenClass open(m_library, m_class, false);
    ListObject* list = open.IsOpen() ? GetClassMenuList(open.Iterator()) : nullptr;
    // The position is checked against the list as it is now. An item whose line no longer exists
    // falls back to the base answers, as does a call with a third code.
    if (list == nullptr || m_position < 1 || m_position > list->LineCount() || code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (p == 0) {
        // Property 0 answers the item itself, as a new item with the group for its parent.
        result.SetObject(MakeMenuItem(caller, m_library, m_class, m_position, nullptr, 0), true);
        return 0;
    }
    if (p == PropertyName || p == PropertyEntryText) {
        if (op == RequestRead) {
            SetTextResult(result, EntryShown(EntryText(*list, m_position)));
            return 0;
        }
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 1);
        if (op == RequestAssign) {
            String255 name, stored;
            EvaluateCallArgumentAsText(this, 1, record, name);
            // A name no entry holds yet, this one included.
            if (!StoredMenuName(open.Iterator(), name, stored) || ListHolds(list, stored))
                return SetIntegerAnswer(result, 0);
            // The list is fetched for change only after the name has passed both tests, so a
            // refused name leaves the column unmarked.
            list = ListForChange(open.Iterator());
            if (list == nullptr)
                return SetIntegerAnswer(result, 0);
            SetEntryText(*list, m_position, stored);
            open.Save();
            return SetIntegerAnswer(result, 1);
        }
    }
    if (p == PropertyContainer && op == RequestRead) {
        result.SetObject(ClassMenusGroupItem(caller, m_library, m_class), true);
        return 0;
    }
    if ((p == PropertyContainer || p == PropertyNumber) && op == RequestAvailable)
        return SetIntegerAnswer(result, 1);
    if (p == PropertyNumber && op == RequestRead)
        return SetIntegerAnswer(result, m_position);
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Menus on a window's bar

MenuBarItem::MenuBarItem(const MenuBarItemState& state)
    : KindedItem(NotationMenuBarItem, &BarTable(), state) {}

NotationItem* MakeMenuBarItem(WindowInstance* window, const ItemAddress& caller, Library* library,
                              int32_t menu, NotationItem* parent, int16_t code) {
    auto* item = NewItem<MenuBarItem>(
        MenuBarItemState{window, window != nullptr ? window->Serial() : 0, library, menu});
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : WindowMenusGroupItem(caller, window));
    return item;
}

// Gives 0 when the window has closed, has no bar or no longer carries this menu. Callers treat all
// three alike.
int32_t MenuBarItem::Position() {
    WindowMenuBar* bar = BarOf(LiveWindow(*this));
    return bar != nullptr ? bar->FindTitle(m_library, m_menu) : 0;
}

int16_t MenuBarItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                    ValueCell& result) {
    // A nonzero position proves that the window is live and has a bar, so the cases below use bar
    // without testing it.
    const int32_t c = code3 == 0 ? Position() : 0;
    if (c == 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const ItemAddress& caller = *record.caller;
    WindowMenuBar* bar = BarOf(LiveWindow(*this));
    const int16_t p = code1, op = code2;
    switch (p) {
    case 0:
        result.SetObject(MakeMenuBarItem(m_window, caller, m_library, m_menu, nullptr, 0), true);
        return 0;
    // This is the menu's own title, asked for by library and menu, and it cannot be assigned. The
    // text standing on the bar is PropertyTitleShown, which can.
    case PropertyName:
        if (op == RequestRead) {
            String255 title;
            GetMenuTitleText(m_library, m_menu, title);
            SetTextResult(result, title);
            return 0;
        }
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 0);
        break;
    case PropertyClassOf:
    case PropertyLibraryOf:
        // A built-in menu has neither class nor library, and a menu's library may have been closed
        // while the item was held. Both cases go to the base answers before the library is used.
        if (op == RequestRead && m_library != nullptr && OpenLibraries::IsOpenLibrary(m_library)) {
            int32_t type = 0;
            m_library->GetItemType(m_menu, type);
            result.SetObject(p == PropertyLibraryOf
                                 ? MakeLibraryItem(caller, m_library, nullptr, 0)
                                 : MakeClassItem(caller, m_library, m_menu, type, nullptr, 0),
                             true);
            result.MakeIndependent();
            return 0;
        }
        break;
    case PropertyContainer:
        if (op == RequestRead) {
            result.SetObject(WindowMenusGroupItem(caller, m_window), true);
            return 0;
        }
        if (op == RequestAvailable)
            return SetIntegerAnswer(result, 1);
        break;
    case PropertyNumber:
    case PropertyBarPosition:
        if (op == RequestRead || op == RequestAvailable)
            return SetIntegerAnswer(result, op == RequestRead ? c : 1);
        break;
    case PropertyTitleShown:
    case PropertyTitleEnabled:
        if (op == RequestMayAssign)
            return SetIntegerAnswer(result, 1);
        if (op == RequestRead) {
            if (p == PropertyTitleEnabled)
                return SetIntegerAnswer(result, bar->IsTitleEnabled(c) ? 1 : 0);
            String255 text;
            bar->GetTitleText(c, text);
            SetTextResult(result, text);
            return 0;
        }
        if (op == RequestAssign) {
            if (p == PropertyTitleEnabled) {
                // Any nonzero integer enables the title and 0 disables it.
                bar->SetTitleFlag(c, EvaluateCallArgumentAsInteger(this, 1, record) != 0, true);
                return SetIntegerAnswer(result, 1);
            }
            String255 text;
            EvaluateCallArgumentAsText(this, 1, record, text);
            bar->SetTitleText(c, text, true);
            return SetIntegerAnswer(result, 1);
        }
        break;
    default:
        break;
    }
    // Requests that a case does not take, such as assigning a position, break out of the switch
    // and end here.
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

int16_t AnswerWindowMenusGroup(NotationItem* item, WindowInstance* window, int16_t p, int16_t c, int16_t d,
                               NotationCallRecord& record, ValueCell& result) {
    WindowMenusGroup group(item, window, record);
    // Without a window only c == 0 goes on to the group; member requests are answered from the
    // kind and argument counts alone, so Add and its like never run on a null window.
    if (window == nullptr && c != 0)
        return AnswerGroupAttribute(item, NotationMenuBarItem, InstallArgumentCounts, 0, 0, p, c, d, record,
                                    result);
    const int16_t answer = AnswerMemberGroup(group, item, p, c, d, record, result);
    // A full bar gives integer 0 in place of what the group answer left in the result, which is
    // released first. The returned answer code stays as it was.
    if (group.Refused()) {
        result.Release();
        result.SetInteger(0);
    }
    return answer;
}

// Makes AnswerWindowClassMenus the handler of PropertyWindowMenus for classes; it sorts out the
// class type itself.
void RegisterMenuItems() {
    ItemKinds().RegisterTypedClassGroup(PropertyWindowMenus, &AnswerWindowClassMenus);
}
