/*
 * Keeps a table of menu instances, each pairing a window-system menu handle with its own list of
 * lines, and turns a chosen item or a shortcut key into an action to run. Instance numbers start
 * at 1, and 0 means none. A menu lives while a reference, a line that hangs it or a place on the
 * bar needs it. Each change goes to the table's lines and the window-system menu together.
 * Built-in menus take their lines from resource texts, menu classes from the methods of a library
 * class. Callers elsewhere reach the table through the services installed at the end.
 */
#include "shell/native_windows/installed_menus.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/host/action_result.h"
#include "core/host/command_state.h"
#include "core/host/window_host.h"
#include "core/host/program_menus.h"
#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/method_queue.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/dde/dde_link_frame.h"
#include "shell/dialogs/window_menu_lines.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/deferred_context_action.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "core/text/menu_line_text.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// Rebuilding a menu opens the submenus its lines name, and opening one rebuilds it in turn. The
// limit stops that recursion: a call at depth 8 returns at once and leaves the menu without
// freshly built lines.
constexpr int MaximumRebuildDepth = 8;
// Line numbers are passed around as int16_t, so a longer list could not be numbered.
constexpr int16_t MaximumMenuLines = 32767;
// An item id keeps the shown position in its low byte and the instance in its high byte, so 255 is
// the last position that fits.
constexpr int MaximumShownPosition = 255;
// A menu class shows its title and at most 20 lines.
constexpr int MenuClassLines = 20;
// Bits of a menu class method's number word.
constexpr int16_t MethodNeedsRecordBit = 1 << 9;
constexpr int16_t MethodGreyedBit = 1 << 10;
constexpr int16_t MethodCheckedBit = 1 << 11;

// The line of a built-in menu that shows, by its check mark, whether
// another built-in menu is on the bar.
struct BarCheckLine {
    int32_t menuNumber;
    int32_t command;
};
// Each pair is a menu and the command of the line that shows its mark: when menu 104 goes on or
// off the bar, the line of command 40 is checked or unchecked.
constexpr BarCheckLine BarCheckLines[] = {{104, 40}, {107, 41}, {105, 43}, {106, 45},
                                          {111, 68}, {109, 69}, {116, 73}, {115, 74}};

// The built-in menus: their title texts and toggle characters.
struct BuiltInMenu {
    int32_t menuNumber;
    // The title's text id also locates the lines, which follow it: menu 104 has its title at 31100
    // and its lines from 31101 on.
    int32_t titleTextId;
    // Zero means that no character toggles the menu.
    uint8_t toggle;
};
constexpr BuiltInMenu BuiltInMenus[] = {
    {101, 8, 0},       {102, 100, 0},   {103, 122, 0},     {104, 31100, '('},
    {105, 160, '+'},   {106, 180, '-'}, {107, 8020, ')'},  {108, 20140, 0},
    {109, 20520, 'E'}, {110, 270, 0},   {111, 23000, 'D'}, {112, 20580, 0},
    {113, 16200, 0},   {114, 28000, 0}, {115, 196, 'J'},   {116, 29050, 'I'},
};

// A key that goes to a window instance while the library's key-event
// setting is on: the internal event type that carries it, and the command
// that ends the cycle behind it (8002 when a line's action follows).
constexpr int32_t EventTypeKey = 51;
constexpr int32_t CommandKeyEvent = 8000;
constexpr int32_t CommandKeyEventWithLine = 8002;

// The line of command 10, greyed with the main window's close item while
// the debugger is on.
constexpr int32_t CommandRunApplication = 10;

// Edit-menu commands.
constexpr int32_t EditAvailabilityCommands[9] = {1, 2, 3, 4, 5, 6, 65, 9003, 9100};
constexpr int32_t CommandRemoveLinks = 134;
constexpr int32_t CommandPasteLink = 9000;
constexpr int32_t CommandLinks = 9002;
constexpr int32_t CommandObject = 9100;
constexpr int32_t TextPlainObjectLine = 139;
// The kind code of a picture field.
constexpr int32_t PictureFieldKindCode = 1029;
// The verb line, the menu of the object's verbs hung on it, its lines and
// the text of its last line.
constexpr int32_t CommandVerbLine = 9012;
// The number of an externally filled instance, not a built-in one: it has no entry in the table of
// built-in menus, so its lines are added one by one.
constexpr int32_t VerbsMenuNumber = 9014;
// Verb i gets command 9015 + i, so the third verb (i = 2) is command 9017.
constexpr int32_t FirstVerbCommand = 9015;
constexpr int32_t CommandOtherVerbs = 9019;
constexpr int32_t TextOtherVerbs = 29070;

// A number that is not in the table gives 0, which callers take as "no title text".
int32_t BuiltInTitleTextId(int32_t menuNumber) {
    for (const BuiltInMenu& m : BuiltInMenus)
        if (m.menuNumber == menuNumber)
            return m.titleTextId;
    return 0;
}

bool IsBuiltInNumber(int32_t menuNumber) {
    return menuNumber >= FirstBuiltInMenuNumber && menuNumber <= LastBuiltInMenuNumber;
}

// The text as a C text of the window-system calls.
std::string CText(const CountedString& text) {
    // Counted texts carry a length rather than an end mark, so a copy with a terminating zero is
    // made before the window system sees it. The copy must outlive the call that uses its c_str().
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

void SetUnknownTitle(CountedString& title) {
    title.AssignCText("???");
}

// Text positions start at 1. The loop stops one short of the end, so a '&' in the last place has
// no following character to read and counts as no mnemonic. "&File" gives 'F', and "E&xit" gives
// 'X' because lower-case letters are raised for the later comparison.
uint8_t MnemonicOf(const CountedString& title) {
    for (int i = 1; i < title.Length(); ++i)
        if (title.At(i) == '&') {
            uint8_t c = title.At(i + 1);
            return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
        }
    return 0;
}

// The right and bottom edges lie outside, as usual for window rectangles. If the cursor position
// cannot be read, the cursor counts as outside.
bool CursorInside(const RECT& rect) {
    POINT cursor{};
    return GetCursorPos(&cursor) && cursor.x >= rect.left && cursor.x < rect.right && cursor.y >= rect.top &&
           cursor.y < rect.bottom;
}

// A separator takes no other flag, so its check and grey states never reach the window system. For
// the other lines the caller passes the usability in, because that also depends on whether a
// record is loaded, which the line alone does not know.
uint32_t ItemFlags(const MenuLine& line, bool usable) {
    if (line.separator != 0)
        return MF_SEPARATOR;
    uint32_t flags = MF_STRING;
    if (line.checked != 0)
        flags |= MF_CHECKED;
    if (!usable)
        flags |= MF_GRAYED;
    return flags;
}

} // namespace

// Gives the number of the first line with the command, counted from 1, or 0 if there is none.
// Where two lines share a command, the later one cannot be reached by command, and the methods
// that take a command act on the first.
int16_t InstalledMenu::LineOfCommand(int32_t command) const {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].command == command)
            return static_cast<int16_t>(i + 1);
    return 0;
}

namespace {

// Null when there is no main window or it has no menu. Callers then skip only the window-system
// call and still keep the table's own bar list, from which AttachMenuBar can fill a bar later.
HMENU MainMenu() {
    HWND main = InstalledMenus().MenuBarWindow();
    return main != nullptr ? GetMenu(main) : nullptr;
}

} // namespace

// The table is built on the first call, so there is no start-up order to respect among its users.
InstalledMenuTable& InstalledMenus() {
    static InstalledMenuTable table;
    return table;
}

// Gives null for 0, for a number out of range and for an empty slot, so callers can pass an unset
// or released number and test the result. The pointer stays good only until that instance is
// destroyed.
InstalledMenu* InstalledMenuTable::Instance(uint16_t number) const {
    if (number == 0 || number > MaximumMenuInstances)
        return nullptr;
    return m_instances[number - 1].get();
}

// Three separate uses keep a menu: references held by callers, lines of other menus that hang it,
// and a place on the bar. Whoever drops one of them must ask this afterwards and destroy the menu
// if nothing is left.
bool InstalledMenuTable::Alive(const InstalledMenu& menu) const {
    return menu.references > 0 || menu.submenuUses > 0 || menu.barPosition != 0;
}

void InstalledMenuTable::AddReference(uint16_t instance) {
    if (InstalledMenu* menu = Instance(instance))
        ++menu->references;
}

// The title and its mnemonic are set together here, so that a key is never compared with the
// mnemonic of an earlier title.
void InstalledMenuTable::SetTitleText(InstalledMenu& menu, const CountedString& title) {
    menu.title.Copy(title);
    menu.mnemonic = MnemonicOf(menu.title);
}

// ---- References ----

uint16_t InstalledMenuTable::NewInstance(int32_t menuNumber, const CountedString& title) {
    // The first empty slot is reused before the table grows. The new instance starts with one
    // reference, which belongs to the caller and has to be given back with Release.
    int32_t slot = 0;
    while (slot < m_count && m_instances[slot] != nullptr)
        ++slot;
    if (slot == m_count) {
        if (m_count >= MaximumMenuInstances)
            FatalError(ErrorTooManyMenus, nullptr);
        ++m_count;
    }
    auto menu = std::make_unique<InstalledMenu>();
    menu->instance = static_cast<uint8_t>(slot + 1);
    menu->menuNumber = menuNumber;
    menu->references = 1;
    // Stored as a flag because later steps ask for it often: only built-in menus query the command
    // state for themselves and can show the bar check marks.
    menu->builtIn = IsBuiltInNumber(menuNumber) ? 1 : 0;
    // The menu's own flags (greyed, refused, needs a record) sit in a line record of their own, so
    // LineUsable can judge a whole menu by the same rule as a line.
    menu->self.instance = menu->instance;
    SetTitleText(*menu, title);
    HWND main = MenuBarWindow();
    // The system menu already exists and belongs to the window, so its handle is borrowed. Without
    // a main window an ordinary popup takes its place.
    if (menuNumber == SystemMenuNumber && main != nullptr)
        menu->handle = GetSystemMenu(main, false);
    if (menu->handle == nullptr)
        menu->handle = CreatePopupMenu();
    if (menu->handle == nullptr) {
        // The last counted slot is always filled. If this slot was just added at the end, the
        // count goes back to keep that true; if an empty slot in the middle was being reused, the
        // count never changed.
        if (slot + 1 == m_count)
            --m_count;
        FatalOutOfMemory();
    }
    m_instances[slot] = std::move(menu);
    return static_cast<uint16_t>(slot + 1);
}

// Takes the menu apart in a fixed order: lines first, then the bar place, then the handle, then
// the slot. It does not look at the reference count, so a caller has to decide beforehand that the
// menu may go.
void InstalledMenuTable::Destroy(uint16_t instance) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    // Held from here on so that the submenus it lets go cannot free it
    // twice through a cycle.
    menu->references = 1;
    // The lines have to go before the handle does. DestroyMenu also destroys the popups still hung
    // in a menu, and a submenu may be in use by another menu; removing the lines detaches those
    // popups first.
    ClearLines(instance);
    if (menu->barPosition != 0)
        UnlinkFromBar(*menu);
    menu->defaultAction.reset();
    // The system menu's handle belongs to the window and is left alone. IsMenu guards against a
    // handle that the window system has already destroyed along with a window.
    if (menu->menuNumber != SystemMenuNumber && IsMenu(menu->handle))
        DestroyMenu(menu->handle);
    if (m_lastMenuInstance == instance)
        m_lastMenuInstance = 0;
    m_instances[instance - 1].reset();
    // Empty slots at the end are dropped so that the loops over the table stay short. Slots in the
    // middle stay, since an instance number is a slot position and must not shift.
    while (m_count > 0 && m_instances[m_count - 1] == nullptr)
        --m_count;
}

uint16_t InstalledMenuTable::Create(uint16_t held, int32_t menuNumber, const CountedString& title,
                                    int16_t helpTextId) {
    // Other menus exist once per number, so an existing instance is shared and its title stays as
    // it is. Menu classes all carry the same menu number, which therefore identifies none of them,
    // and each call makes a new instance.
    if (menuNumber != MenuClassMenuNumber) {
        uint16_t found = Find(held, menuNumber);
        if (found != 0)
            return found;
        held = 0;
    } else {
        Release(held, false);
    }
    uint16_t instance = NewInstance(menuNumber, title);
    Instance(instance)->helpTextId = helpTextId;
    return instance;
}

// The caller hands over the reference it holds and gets one on the result. If the held menu
// already matches, that reference is simply kept. Otherwise it is released before the search,
// which may destroy the old menu, so the caller must go on with the returned number and forget the
// old one. A result of 0 means it now holds nothing.
uint16_t InstalledMenuTable::Find(uint16_t held, int32_t menuNumber) {
    if (InstalledMenu* menu = Instance(held); menu != nullptr && menu->menuNumber == menuNumber)
        return held;
    Release(held, false);
    for (int32_t i = 0; i < m_count; ++i)
        if (m_instances[i] != nullptr && m_instances[i]->menuNumber == menuNumber) {
            ++m_instances[i]->references;
            return static_cast<uint16_t>(i + 1);
        }
    return 0;
}

// Works like Find, but a class menu is known by its library and class item together. With no
// library, the item is itself a built-in menu's number.
uint16_t InstalledMenuTable::FindByClass(uint16_t held, Library* library, int32_t classItem) {
    if (library == nullptr)
        return Find(held, classItem);
    if (InstalledMenu* menu = Instance(held); menu != nullptr && menu->menuNumber == MenuClassMenuNumber &&
                                              menu->classLibrary == library && menu->classItem == classItem)
        return held;
    Release(held, false);
    for (int32_t i = 0; i < m_count; ++i) {
        const InstalledMenu* menu = m_instances[i].get();
        if (menu != nullptr && menu->menuNumber == MenuClassMenuNumber && menu->classLibrary == library &&
            menu->classItem == classItem) {
            ++m_instances[i]->references;
            return static_cast<uint16_t>(i + 1);
        }
    }
    return 0;
}

// Reopening an existing menu refills it: the lines are cleared, the title is read again and
// Rebuild adds the lines anew. For a built-in number the passed title text is replaced by the
// table's; for instance 104 is titled with text 31100 whatever the caller gave.
uint16_t InstalledMenuTable::OpenBuiltIn(uint16_t held, int32_t menuNumber, int32_t titleTextId) {
    if (IsBuiltInNumber(menuNumber))
        titleTextId = BuiltInTitleTextId(menuNumber);
    else if (menuNumber == SystemMenuNumber && titleTextId == 0)
        titleTextId = BuiltInTitleTextId(menuNumber);
    String255 title;
    if (titleTextId != 0)
        LoadResourceText(titleTextId, title);
    if (title.IsEmpty())
        SetUnknownTitle(title);
    uint16_t instance = Find(held, menuNumber);
    if (instance != 0) {
        ClearLines(instance);
        SetTitleText(*Instance(instance), title);
    } else {
        instance = NewInstance(menuNumber, title);
    }
    // Must be set before Rebuild, which reads the lines from the texts that follow this one.
    Instance(instance)->titleTextId = titleTextId;
    Rebuild(instance);
    return instance;
}

uint16_t InstalledMenuTable::OpenNamed(uint16_t held, Library* library, int32_t classItem) {
    if (library == nullptr)
        return OpenBuiltIn(held, classItem, 0);
    uint16_t instance = FindByClass(held, library, classItem);
    if (instance != 0)
        return instance;
    String255 title;
    SetUnknownTitle(title);
    instance = NewInstance(MenuClassMenuNumber, title);
    InstalledMenu* menu = Instance(instance);
    menu->classLibrary = library;
    menu->classItem = classItem;
    // One action serves all the lines of the class. Method number -1 is a placeholder:
    // ActionForLine sets the chosen line's number on a copy.
    menu->defaultAction = std::make_unique<DeferredContextAction>(ClassAddress{library, classItem}, -1);
    Rebuild(instance);
    return instance;
}

// Makes an empty menu for the caller to fill. Instances with the same number are destroyed first
// whatever references they have, so two never coexist. The loop tests the count afresh because
// Destroy may lower it.
uint16_t InstalledMenuTable::CreateExternalInstance(uint16_t held, int32_t menuNumber) {
    Release(held, false);
    for (int32_t i = 0; i < m_count; ++i)
        if (m_instances[i] != nullptr && m_instances[i]->menuNumber == menuNumber)
            Destroy(static_cast<uint16_t>(i + 1));
    String255 title;
    SetUnknownTitle(title);
    return NewInstance(menuNumber, title);
}

uint16_t InstalledMenuTable::FindBuiltInWithCommand(uint16_t held, int32_t command) {
    for (int32_t i = 0; i < m_count; ++i) {
        const InstalledMenu* menu = m_instances[i].get();
        if (menu == nullptr || menu->builtIn == 0 || menu->LineOfCommand(command) == 0)
            continue;
        auto instance = static_cast<uint16_t>(i + 1);
        // The new menu is referenced before the held one is released, so letting go of the old one
        // cannot destroy the menu just found. If the held menu is itself the match, its reference
        // is carried on unchanged.
        if (instance != held) {
            ++m_instances[i]->references;
            Release(held, false);
        }
        return instance;
    }
    Release(held, false);
    return 0;
}

// Only the low 16 bits of the handle are compared, since that is all the caller has. Finding a
// menu also shows its help, so this is not a plain lookup. It takes no reference for the caller.
uint16_t InstalledMenuTable::FindByHandle(uint16_t handleWord) {
    for (int32_t i = 0; i < m_count; ++i) {
        const InstalledMenu* menu = m_instances[i].get();
        if (menu != nullptr &&
            static_cast<uint16_t>(reinterpret_cast<uintptr_t>(menu->handle)) == handleWord) {
            ShowLineHelp(static_cast<uint16_t>(i + 1), true);
            return static_cast<uint16_t>(i + 1);
        }
    }
    return 0;
}

// Gives back one reference. A menu still hung on a line or placed on the bar survives with none,
// and only a survivor is rebuilt. After the call the number may stand for an empty slot.
void InstalledMenuTable::Release(uint16_t instance, bool rebuild) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (menu->references > 0)
        --menu->references;
    if (!Alive(*menu))
        Destroy(instance);
    else if (rebuild)
        Rebuild(instance);
}

void InstalledMenuTable::FreeUnusedMenus() {
    // Freeing a menu lets go of the submenus its lines hung, which the next
    // pass frees in turn.
    for (bool freed = true; freed;) {
        freed = false;
        // References and bar places are ignored here; only menus still hung on a line wait for a
        // later pass. A number that someone still holds then finds an empty slot. Each pass that
        // goes on has freed at least one menu, so the loop ends.
        for (int32_t i = 0; i < m_count; ++i)
            if (m_instances[i] != nullptr && m_instances[i]->submenuUses <= 0) {
                Destroy(static_cast<uint16_t>(i + 1));
                freed = true;
            }
    }
}

// ---- Lines ----

void InstalledMenuTable::ModifyItem(InstalledMenu& menu, MenuLine& line, const CountedString* text) {
    // A hidden line has position 0 and no item in the window-system menu, so there is nothing to
    // change.
    if (line.position == 0)
        return;
    uint32_t at = line.position - 1u;
    std::string shown;
    if (text != nullptr) {
        shown = CText(*text);
    } else {
        // ModifyMenu replaces the whole item, text included. When only the id, state or submenu
        // changes, the present text is read back first, or the item would lose it. The line record
        // keeps no text, so the window-system menu is the only place that has it.
        char buffer[256] = {};
        GetMenuString(menu.handle, at, buffer, sizeof buffer, MF_BYPOSITION);
        shown = buffer;
    }
    const InstalledMenu* submenu = Instance(line.submenu);
    if (submenu != nullptr) {
        // For an item that opens a popup, the id argument carries the popup's handle, so such a
        // line cannot be found again by its item id.
        uint32_t flags = MF_BYPOSITION | MF_POPUP | (LineUsable(line) ? 0u : MF_GRAYED);
        ModifyMenu(menu.handle, at, flags, reinterpret_cast<uintptr_t>(submenu->handle), shown.c_str());
    } else {
        ModifyMenu(menu.handle, at, MF_BYPOSITION | ItemFlags(line, LineUsable(line)), line.ItemId(),
                   line.separator != 0 ? nullptr : shown.c_str());
    }
}

// Changes the grey and check state in place, without the read-back and replacement that ModifyItem
// does. It leaves the id and text alone, so it is no use after a line's position has changed.
void InstalledMenuTable::ApplyItemState(InstalledMenu& menu, MenuLine& line) {
    if (line.position == 0 || line.separator != 0)
        return;
    uint32_t at = line.position - 1u;
    EnableMenuItem(menu.handle, at, MF_BYPOSITION | (LineUsable(line) ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu.handle, at, MF_BYPOSITION | (line.checked != 0 ? MF_CHECKED : MF_UNCHECKED));
}

// The one place where a line is added; index counts from 0 and is the place the new line takes. It
// returns the line's number counted from 1, or 0 when the line is refused. An empty text makes a
// separator.
int16_t InstalledMenuTable::InsertLineAt(InstalledMenu& menu, int16_t index, int32_t command,
                                         const CountedString& text, uint32_t shortcut, bool enabled,
                                         bool checked, bool hidden) {
    if (menu.LineCount() >= MaximumMenuLines)
        return 0;
    bool separator = text.IsEmpty();
    if (command == 0 && separator)
        enabled = true;
    int position = 0;
    if (!hidden) {
        // A line's number and its shown position differ as soon as a hidden line precedes it. The
        // position is one more than that of the last shown line before the index. With positions
        // 1, 0, 2 and an insert at index 2, the last shown one before it has position 1, so the
        // new line gets 2 and the old 2 moves to 3.
        int before = 0, last = 0;
        for (int16_t i = 0; i < menu.LineCount(); ++i) {
            int p = menu.lines[i].position;
            if (i < index && p != 0)
                before = p;
            last = std::max(last, p);
        }
        position = before + 1;
        // Positions are 8 bits: a line shown past 255, or one that would push
        // a later line past it, would take another instance's item id.
        if (position > MaximumShownPosition || (last >= position && last >= MaximumShownPosition))
            return 0;
    }
    MenuLine line;
    line.position = static_cast<uint8_t>(position);
    line.instance = menu.instance;
    line.command = command;
    line.shortcut = shortcut;
    line.checked = checked ? 1 : 0;
    line.greyed = enabled ? 0 : 1;
    line.separator = separator ? 1 : 0;
    menu.lines.insert(menu.lines.begin() + index, std::move(line));
    if (separator)
        ++menu.separatorCount;
    MenuLine& added = menu.lines[index];
    if (position != 0) {
        std::string shown = CText(text);
        InsertMenu(menu.handle, static_cast<uint32_t>(position - 1),
                   MF_BYPOSITION | ItemFlags(added, LineUsable(added)), added.ItemId(),
                   separator ? nullptr : shown.c_str());
        // The item id contains the position, so each shown line behind the new one needs a new id
        // as well as a new number. Otherwise a click on it would be taken for its neighbour.
        // Hidden lines stay at 0.
        for (int16_t i = index + 1; i < menu.LineCount(); ++i) {
            MenuLine& later = menu.lines[i];
            if (later.position >= position) {
                ++later.position;
                ModifyItem(menu, later, nullptr);
            }
        }
    }
    return static_cast<int16_t>(index + 1);
}

int16_t InstalledMenuTable::AddLine(uint16_t instance, int32_t command, const CountedString& text,
                                    uint32_t shortcut, bool enabled, bool checked, bool hidden) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return 0;
    return InsertLineAt(*menu, menu->LineCount(), command, text, shortcut, enabled, checked, hidden);
}

int16_t InstalledMenuTable::InsertLine(uint16_t instance, int32_t afterCommand, int32_t command,
                                       const CountedString& text, uint32_t shortcut, bool enabled,
                                       bool checked, bool hidden) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return 0;
    int16_t index = 0;
    if (afterCommand != 0) {
        int16_t line = menu->LineOfCommand(afterCommand);
        // The number of a line counted from 1 is also the index just behind it counted from 0.
        // With afterCommand 0 the line goes to the front; with a command that no line has, it goes
        // to the end.
        index = line != 0 ? line : menu->LineCount();
    }
    return InsertLineAt(*menu, index, command, text, shortcut, enabled, checked, hidden);
}

void InstalledMenuTable::DeleteLineAt(InstalledMenu& menu, int16_t index) {
    // The submenu and position are copied out because the record is gone after the erase, and both
    // are still needed.
    uint16_t submenu = menu.lines[index].submenu;
    int position = menu.lines[index].position;
    // RemoveMenu detaches a hung popup without destroying it. Its handle stays good for other
    // lines that hang it, and for Destroy if this was the last use.
    if (position != 0)
        RemoveMenu(menu.handle, static_cast<uint32_t>(position - 1), MF_BYPOSITION);
    if (menu.lines[index].separator != 0)
        --menu.separatorCount;
    menu.lines.erase(menu.lines.begin() + index);
    if (position != 0)
        for (int16_t i = index; i < menu.LineCount(); ++i) {
            MenuLine& later = menu.lines[i];
            if (later.position > position) {
                --later.position;
                ModifyItem(menu, later, nullptr);
            }
        }
    // The submenu is let go last, when this menu's lines and positions are consistent again,
    // because destroying it can run through further menus.
    if (InstalledMenu* hung = Instance(submenu)) {
        --hung->submenuUses;
        if (!Alive(*hung))
            Destroy(submenu);
        RecomputeReachable();
    }
}

void InstalledMenuTable::RemoveLine(uint16_t instance, int32_t command) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (int16_t line = menu->LineOfCommand(command))
        DeleteLineAt(*menu, static_cast<int16_t>(line - 1));
}

void InstalledMenuTable::ClearLines(uint16_t instance) {
    InstalledMenu* menu = Instance(instance);
    while (menu != nullptr && menu->LineCount() > 0) {
        // Deleting from the end means that no later line has to be renumbered. The instance is
        // looked up again each time, since letting go of a submenu can destroy menus.
        DeleteLineAt(*menu, static_cast<int16_t>(menu->LineCount() - 1));
        menu = Instance(instance);
    }
    if (menu != nullptr)
        RecomputeReachable();
}

int16_t InstalledMenuTable::LineCount(uint16_t instance, bool fromWindows) const {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return 0;
    // The two counts differ by the hidden lines, which have no item in the window-system menu. A
    // failed count gives -1 there and is turned into 0.
    return fromWindows ? static_cast<int16_t>(std::max(0, GetMenuItemCount(menu->handle)))
                       : menu->LineCount();
}

int32_t InstalledMenuTable::GetLineCommand(uint16_t instance, int16_t line) const {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return 0;
    if (line == 0)
        return menu->menuNumber;
    const MenuLine* found = menu->Line(line);
    return found != nullptr ? found->command : 0;
}

void InstalledMenuTable::SetLineCommand(uint16_t instance, int32_t command, int32_t newCommand) {
    if (InstalledMenu* menu = Instance(instance))
        if (MenuLine* line = menu->Line(menu->LineOfCommand(command)))
            line->command = newCommand;
}

bool InstalledMenuTable::NextLineCommand(uint16_t instance, int32_t& command) const {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return false;
    int16_t from = command == 0 ? 0 : menu->LineOfCommand(command);
    if (command != 0 && from == 0)
        return false;
    // A command that an earlier line has too is passed over: lines are named
    // by their first line, and a walk through the commands must end.
    for (int16_t i = from; i < menu->LineCount(); ++i) {
        int32_t next = menu->lines[i].command;
        if (next != 0 && menu->LineOfCommand(next) == i + 1) {
            command = next;
            return true;
        }
    }
    return false;
}

void InstalledMenuTable::GetLineText(uint16_t instance, int32_t command, CountedString& out, bool) const {
    out.SetLength(0);
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (command == 0) {
        out.Copy(menu->title);
        return;
    }
    const MenuLine* line = menu->Line(menu->LineOfCommand(command));
    // A hidden line has no item to read from, so its text comes back empty.
    if (line == nullptr || line->position == 0)
        return;
    char buffer[256] = {};
    int32_t length = GetMenuString(menu->handle, line->position - 1u, buffer, sizeof buffer, MF_BYPOSITION);
    out.SetBytes(buffer, std::max(0, length));
}

void InstalledMenuTable::SetTitle(uint16_t instance, int32_t command, const CountedString& text, bool title) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (command == 0 && title) {
        if (menu->title.Compare(text) == 0)
            return;
        SetTitleText(*menu, text);
        if (int16_t position = menu->barPosition) {
            // The bar got a copy of the title when the menu was placed, so a new title shows only
            // after the menu is taken off and put back. UnlinkFromBar sets the place to 0, without
            // which PlaceOnMenuBar would see no change and return.
            UnlinkFromBar(*menu);
            PlaceOnMenuBar(instance, position);
        }
        return;
    }
    MenuLine* line = menu->Line(menu->LineOfCommand(command));
    if (line != nullptr)
        ModifyItem(*menu, *line, &text);
}

// Command 0 means the menu as a whole. On a line only its own greyed flag changes; the line can
// stay grey for other reasons, such as an access refusal, a missing record or a greyed submenu.
void InstalledMenuTable::EnableLine(uint16_t instance, int32_t command, bool enable) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (command == 0) {
        menu->self.greyed = enable ? 0 : 1;
        // The lines that hang the menu follow it.
        for (int32_t i = 0; i < m_count; ++i) {
            InstalledMenu* other = m_instances[i].get();
            if (other == nullptr)
                continue;
            for (MenuLine& line : other->lines)
                if (line.submenu == instance) {
                    // Kept apart from the line's own greyed flag, so that enabling the submenu
                    // again does not undo a greying of the line itself.
                    line.unavailable = menu->self.greyed;
                    ModifyItem(*other, line, nullptr);
                }
        }
        if (menu->barPosition != 0)
            m_barRefresh = true;
        return;
    }
    MenuLine* line = menu->Line(menu->LineOfCommand(command));
    if (line == nullptr)
        return;
    line->greyed = enable ? 0 : 1;
    if (line->submenu != 0)
        ModifyItem(*menu, *line, nullptr);
    else
        ApplyItemState(*menu, *line);
}

bool InstalledMenuTable::IsLineEnabled(uint16_t instance, int32_t command) const {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return false;
    if (command == 0)
        return menu->self.greyed == 0;
    const MenuLine* line = menu->Line(menu->LineOfCommand(command));
    // Looks only at the line's own flag and its submenu's. A line can be enabled here and still be
    // shown grey because a record is missing or access is refused; LineUsable gives the full
    // answer.
    return line != nullptr && line->greyed == 0 && line->unavailable == 0;
}

void InstalledMenuTable::CheckLine(uint16_t instance, int32_t command, bool check) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (MenuLine* line = menu->Line(menu->LineOfCommand(command))) {
        line->checked = check ? 1 : 0;
        if (line->position != 0)
            CheckMenuItem(menu->handle, line->position - 1u,
                          MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
}

bool InstalledMenuTable::IsLineChecked(uint16_t instance, int32_t command) const {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return false;
    const MenuLine* line = menu->Line(menu->LineOfCommand(command));
    return line != nullptr && line->checked != 0;
}

uint32_t InstalledMenuTable::GetLineShortcut(uint16_t instance, int32_t command) const {
    InstalledMenu* menu = Instance(instance);
    const MenuLine* line = menu != nullptr ? menu->Line(menu->LineOfCommand(command)) : nullptr;
    return line != nullptr ? line->shortcut : 0;
}

void InstalledMenuTable::SetLineShortcut(uint16_t instance, int32_t command, uint32_t shortcut) {
    if (InstalledMenu* menu = Instance(instance))
        if (MenuLine* line = menu->Line(menu->LineOfCommand(command)))
            line->shortcut = shortcut;
}

// The action stays the property of the menu or line: the pointer is good until the action is
// replaced or the line or menu goes. Command 0 gives the default action, which serves lines that
// have none of their own.
PendingAction* InstalledMenuTable::GetLineAction(uint16_t instance, int32_t command) const {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return nullptr;
    if (command == 0)
        return menu->defaultAction.get();
    const MenuLine* line = menu->Line(menu->LineOfCommand(command));
    return line != nullptr ? line->ownAction.get() : nullptr;
}

void InstalledMenuTable::SetLineAction(uint16_t instance, int32_t command,
                                       std::unique_ptr<PendingAction> action) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    if (command == 0)
        menu->defaultAction = std::move(action);
    else if (MenuLine* line = menu->Line(menu->LineOfCommand(command)))
        line->ownAction = std::move(action);
}

uint16_t InstalledMenuTable::GetLineSubmenu(uint16_t instance, int32_t command) const {
    InstalledMenu* menu = Instance(instance);
    const MenuLine* line = menu != nullptr ? menu->Line(menu->LineOfCommand(command)) : nullptr;
    return line != nullptr ? line->submenu : 0;
}

void InstalledMenuTable::RecomputeReachable() {
    // A menu reaches what its hung submenus reach, and they what theirs
    // reach: the sets grow from empty until no pass changes one, so that a
    // menu that hangs this one learns of what this one came to hang.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_instances[i] != nullptr)
            m_instances[i]->reachable.reset();
    // With menu 1 hanging 2 and 2 hanging 3, the first pass gives 1 the set {2} and 2 the set {3};
    // the second makes the first {2, 3}; the third changes nothing and ends the loop. The sets
    // only grow within 256 bits, so an end is certain.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < m_count; ++i) {
            InstalledMenu* menu = m_instances[i].get();
            if (menu == nullptr)
                continue;
            std::bitset<256> reachable;
            for (const MenuLine& line : menu->lines)
                if (const InstalledMenu* hung = Instance(line.submenu)) {
                    reachable |= hung->reachable;
                    if (line.submenu <= 255)
                        reachable.set(line.submenu);
                }
            if (reachable != menu->reachable) {
                menu->reachable = reachable;
                changed = true;
            }
        }
    }
}

// Replaces what the line hangs; submenu 0 only detaches. The line adds its own use to the menu, so
// a caller that opened the submenu still has to release its reference. It must hold that reference
// during the call: if the line already hangs this same menu, that use is dropped first and could
// be the last.
void InstalledMenuTable::AttachSubmenu(uint16_t instance, int32_t command, uint16_t submenu) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    int16_t number = menu->LineOfCommand(command);
    if (number == 0)
        return;
    uint16_t refused = 0;
    // A menu that hangs itself, directly or through others, would let the recursive walks go round
    // and keep itself alive. If the candidate already reaches this menu, a built-in substitute is
    // hung in its place.
    if (const InstalledMenu* hung = Instance(submenu);
        hung != nullptr && (submenu == instance || hung->reachable.test(instance))) {
        refused = OpenBuiltIn(0, RefusedSubmenuNumber, TextRefusedSubmenuTitle);
        submenu = refused;
        // Opening the substitute can rebuild menus, so the pointer is fetched again.
        menu = Instance(instance);
    }
    MenuLine& line = *menu->Line(number);
    if (uint16_t before = line.submenu) {
        line.submenu = 0;
        // The item is turned back into a plain one while the old popup still exists; only then may
        // the old menu be destroyed.
        ModifyItem(*menu, line, nullptr);
        if (InstalledMenu* old = Instance(before)) {
            --old->submenuUses;
            if (!Alive(*old))
                Destroy(before);
        }
    }
    if (InstalledMenu* hung = Instance(submenu)) {
        ++hung->submenuUses;
        line.submenu = submenu;
        line.unavailable = hung->self.greyed;
        ModifyItem(*menu, line, nullptr);
    }
    RecomputeReachable();
    // By now the line's use keeps the substitute alive, so the reference from opening it can go.
    if (refused != 0)
        Release(refused, false);
}

// Reads texts with consecutive ids until an empty one ends the menu. The instance is checked on
// each round, because asking for command states and opening submenus reaches code that may free
// menus.
void InstalledMenuTable::AddLinesFromTexts(uint16_t instance, int32_t firstTextId, bool askAvailability) {
    bool pendingSeparator = false;
    for (int32_t id = firstTextId; Instance(instance) != nullptr; ++id) {
        String255 text;
        LoadResourceText(id, text);
        if (text.IsEmpty())
            break;
        MenuLineParts parts = ParseMenuLineText(text, true);
        // Parsing takes the command and shortcut parts out of the text. A command with no words
        // left becomes a hidden line: it has no item, but its shortcut key still works.
        if (parts.command != 0 && text.IsEmpty()) {
            AddLine(instance, parts.command, text, parts.shortcut.code, true, false, true);
            continue;
        }
        bool greyed = false, checked = false;
        if (askAvailability && parts.command != 0) {
            CommandState state = GetCommandState(parts.command);
            if (state == CommandState::Hidden)
                continue;
            greyed = state == CommandState::Disabled;
            for (const BarCheckLine& c : BarCheckLines)
                if (c.command == parts.command) {
                    MenuRef shown;
                    // A line that stands for another menu starts with its check mark if that menu
                    // is on the bar now. Later changes reach it through SetBarCheckMark.
                    checked = shown.Find(c.menuNumber) && shown.BarPosition() != 0;
                    shown.Release();
                }
        }
        if (text.IsEmpty()) {
            // A separator is held back until a line follows it. Several in a row thus become one,
            // and one at the end, or left over after lines that were skipped as hidden, is never
            // shown.
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator) {
            String255 none;
            AddLine(instance, 0, none, 0, true, false, false);
            pendingSeparator = false;
        }
        AddLine(instance, parts.command, text, parts.shortcut.code, !greyed, checked, false);
        if (parts.submenuTextId != 0) {
            // The text id serves as both the number and the title text of the submenu. Opening it
            // comes back to this method for its own lines, with the depth limit in Rebuild as the
            // stop.
            uint16_t submenu = OpenBuiltIn(0, parts.submenuTextId, parts.submenuTextId);
            AttachSubmenu(instance, parts.command, submenu);
            Release(submenu, false);
        }
    }
    RecomputeReachable();
}

// Gives an instance with a reference for the caller to release, or 0. "*104" is read digit by
// digit into 104 and opens that built-in menu; a character that is not a digit, or a number
// outside the built-in range, gives 0. Other names are looked up in the library and must name a
// menu class.
uint16_t InstalledMenuTable::ResolveMenuName(Library* library, const CountedString& name) {
    // "*" and a number: a built-in menu.
    if (name.Length() >= 2 && name.At(1) == '*') {
        int32_t number = 0;
        for (int i = 2; i <= name.Length() && i <= 1 + MaximumMenuCommandDigits; ++i) {
            if (name.At(i) < '0' || name.At(i) > '9')
                return 0;
            number = number * 10 + (name.At(i) - '0');
        }
        return IsBuiltInNumber(number) ? OpenBuiltIn(0, number, 0) : 0;
    }
    int32_t item = 0, type = 0;
    if (library == nullptr || !library->FindItem(name, item, type, true, true) || type != ClassTypeMenu)
        return 0;
    return OpenNamed(0, library, item);
}

// Searches only the menus on the bar and takes no reference, unlike Find.
uint16_t InstalledMenuTable::FindInstalledMenu(int32_t menuNumber) const {
    for (uint16_t i : BarMenus())
        if (Instance(i)->menuNumber == menuNumber)
            return i;
    return 0;
}

bool InstalledMenuTable::GetClassAddress(uint16_t instance, Library*& library, int32_t& classItem) const {
    const InstalledMenu* menu = Instance(instance);
    bool ofClass = menu != nullptr && menu->menuNumber == MenuClassMenuNumber;
    library = ofClass ? menu->classLibrary : nullptr;
    classItem = ofClass ? menu->classItem : 0;
    return ofClass;
}

int32_t BuiltInMenuTextId(int32_t menuNumber) {
    return BuiltInTitleTextId(menuNumber);
}

// Builds the title from method 0 and the lines from methods 1 to 20. A line's command is its
// method number, which is how ActionForLine knows what to run. Runs both for a new menu and for
// one already shown.
void InstalledMenuTable::RebuildMenuClass(InstalledMenu& menu) {
    uint16_t instance = menu.instance;
    // The flags the user's changes gave the lines survive the rebuild.
    uint8_t savedChecked[MenuClassLines + 1] = {}, savedGreyed[MenuClassLines + 1] = {};
    int saved = std::min<int>(menu.LineCount(), MenuClassLines);
    savedGreyed[0] = menu.self.greyed;
    for (int i = 1; i <= saved; ++i) {
        savedChecked[i] = menu.lines[i - 1].checked;
        savedGreyed[i] = menu.lines[i - 1].greyed;
    }
    ClearLines(instance);
    menu.self.greyed = 0;
    // The class is read only while its library is open. Otherwise the menu stays without lines.
    if (menu.classLibrary == nullptr || !OpenLibraries::Contains(menu.classLibrary))
        return;
    // The user's access level refuses the lines whose flag word has its
    // bit (level n: bit n); a negative level refuses every line, level 0
    // none.
    int16_t level = OpenLibraries::GetAccessLevel(menu.classLibrary, nullptr);
    int16_t error = 0;
    ClassMethodTable methods(menu.classLibrary, menu.classItem, error);
    if (error != 0 || !methods.IsOpen())
        return;
    int16_t count = methods.GetMethodCount();
    bool pendingSeparator = false;
    for (int16_t position = 0; position <= MenuClassLines; ++position) {
        String255 text;
        int16_t flags = 0, refusals = 0;
        if (position < count) {
            methods.SelectMethod(position);
            methods.GetMethodName(text);
            flags = methods.GetMethodNumber();
            refusals = methods.GetMethodFlag();
        }
        // With level 3, a flag word of 8 refuses the line, since 8 >> 3 is 1. Levels of 16 and
        // above have no bit in the word and refuse nothing.
        bool refused = level < 0 || (level > 0 && level < 16 && ((refusals >> level) & 1) != 0);
        // Lines that existed before keep their saved state; lines beyond them take the state the
        // method declares. On a first build no lines are saved, so all of them start from the
        // declared bits.
        bool greyed = position <= saved ? savedGreyed[position] != 0 : (flags & MethodGreyedBit) != 0;
        bool checked =
            position <= saved && position > 0 ? savedChecked[position] != 0 : (flags & MethodCheckedBit) != 0;
        if (InstalledMenu* current = Instance(instance); current == nullptr)
            return;
        if (position == 0) {
            if (text.IsEmpty())
                SetUnknownTitle(text);
            SetTitleText(menu, text);
            menu.self.needsRecord = (flags & MethodNeedsRecordBit) != 0 ? 1 : 0;
            menu.self.refused = refused ? 1 : 0;
            menu.self.greyed = greyed ? 1 : 0;
            continue;
        }
        if (text.IsEmpty()) {
            if (pendingSeparator)
                break;
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator) {
            String255 none;
            AddLine(instance, 0, none, 0, true, false, false);
            pendingSeparator = false;
        }
        MenuLineParts parts = ParseMenuLineText(text, false);
        // The command is the method's position, not the returned line number, so the right method
        // is still called if an earlier line could not be added.
        int16_t line = AddLine(instance, position, text, parts.shortcut.code, !greyed, checked, false);
        // The method's leading declaration may name a menu to hang on the
        // line.
        String255 submenuName;
        if (line != 0 && methods.GetLeadingCommand79Text(submenuName) && !submenuName.IsEmpty()) {
            uint16_t submenu = ResolveMenuName(menu.classLibrary, submenuName);
            if (submenu != 0) {
                AttachSubmenu(instance, position, submenu);
                Release(submenu, false);
            }
        }
        // The line is looked up again, since hanging a submenu works on the list in between. These
        // two flags were not known when the item was inserted, so its grey state is applied once
        // more.
        if (MenuLine* added = menu.Line(line)) {
            added->needsRecord = (flags & MethodNeedsRecordBit) != 0 ? 1 : 0;
            added->refused = refused ? 1 : 0;
            ApplyItemState(menu, *added);
        }
    }
    RecomputeReachable();
}

// Fills a menu anew from its source. Menus with neither a class nor a title text only lose their
// lines, and the system menu is left untouched because the window owns its items.
void InstalledMenuTable::Rebuild(uint16_t instance) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr || m_rebuildDepth >= MaximumRebuildDepth)
        return;
    ScopedValue<int> depth(m_rebuildDepth, m_rebuildDepth + 1);
    if (menu->menuNumber == MenuClassMenuNumber) {
        RebuildMenuClass(*menu);
        return;
    }
    if (menu->menuNumber == SystemMenuNumber)
        return;
    ClearLines(instance);
    // The lines start at the text after the title. Command states are asked only for built-in
    // menus, and the menu of recent classes takes no lines from texts.
    if (menu->menuNumber != RecentClassesMenuNumber && menu->titleTextId != 0)
        AddLinesFromTexts(instance, menu->titleTextId + 1, menu->builtIn != 0);
    menu = Instance(instance);
    if (menu == nullptr || menu->builtIn == 0)
        return;
    if (menu->menuNumber == QueryMenuNumber) {
        AppendQueryWindowList(instance);
        menu = Instance(instance);
        if (menu == nullptr)
            return;
    }
    bool usable = GetCommandState(menu->menuNumber) == CommandState::Enabled;
    if (usable && menu->menuNumber == WindowMenuNumber115) {
        // The window lines stand apart from the menu's own lines.
        if (menu->LineCount() > 0 && !ListedWindows().empty()) {
            String255 none;
            AddLine(instance, 0, none, 0, true, false, false);
        }
        // The built-in menu as a whole follows the state of the command with its own number. For
        // the window menu, a true result from FillWindowMenu leaves it greyed.
        usable = !FillWindowMenu(instance);
    }
    EnableLine(instance, 0, usable);
}

// ---- Menu bar ----

void InstalledMenuTable::AttachMenuBar(HWND window) {
    // Must be set first, because MainMenu looks up the bar through this window.
    m_barWindow = window;
    HMENU bar = MainMenu();
    if (bar == nullptr)
        return;
    int index = 0;
    for (uint16_t i : BarMenus()) {
        const InstalledMenu* menu = Instance(i);
        std::string title = CText(menu->title);
        // Menus placed before the window had a bar are inserted now in their list order. They take
        // indexes from 0, so other items on the bar move to the right and the list index stays
        // equal to the bar index.
        InsertMenu(bar, static_cast<uint32_t>(index++), MF_BYPOSITION | MF_POPUP,
                   reinterpret_cast<uintptr_t>(menu->handle), title.c_str());
    }
    m_barChanged = true;
}

HWND InstalledMenuTable::MenuBarWindow() const {
    // A destroyed window is passed over in favour of the program's main window, so a stale handle
    // is not used.
    if (m_barWindow != nullptr && IsWindow(m_barWindow))
        return m_barWindow;
    return ProgramMainWindow();
}

// A copy of the list, so that callers can take menus off the bar or destroy them while they walk
// through it.
std::vector<uint16_t> InstalledMenuTable::BarMenus() const {
    std::vector<uint16_t> menus;
    for (uint16_t i = m_firstOnBar; i != 0; i = Instance(i)->nextOnBar)
        menus.push_back(i);
    return menus;
}

int16_t InstalledMenuTable::BarPosition(uint16_t instance) const {
    const InstalledMenu* menu = Instance(instance);
    return menu != nullptr ? menu->barPosition : 0;
}

// The menu must be on the bar. The bar item is found by counting the menus before it, so this has
// to happen before the links change. The caller sees to the check mark and to destroying a menu
// that has no use left.
void InstalledMenuTable::UnlinkFromBar(InstalledMenu& menu) {
    int index = 0;
    for (uint16_t i = m_firstOnBar; i != 0 && i != menu.instance; i = Instance(i)->nextOnBar)
        ++index;
    if (HMENU bar = MainMenu())
        RemoveMenu(bar, static_cast<uint32_t>(index), MF_BYPOSITION);
    if (InstalledMenu* previous = Instance(menu.previousOnBar))
        previous->nextOnBar = menu.nextOnBar;
    else
        m_firstOnBar = menu.nextOnBar;
    if (InstalledMenu* next = Instance(menu.nextOnBar))
        next->previousOnBar = menu.previousOnBar;
    else
        m_lastOnBar = menu.previousOnBar;
    menu.nextOnBar = menu.previousOnBar = 0;
    menu.barPosition = 0;
    if (menu.menuNumber == LastBuiltInMenuNumber && m_lastMenuInstance == menu.instance)
        m_lastMenuInstance = 0;
    m_barChanged = true;
}

void InstalledMenuTable::SetBarCheckMark(int32_t menuNumber, bool on) {
    for (const BarCheckLine& c : BarCheckLines) {
        if (c.menuNumber != menuNumber)
            continue;
        // Only the first built-in menu that has the line is marked.
        for (int32_t i = 0; i < m_count; ++i) {
            const InstalledMenu* menu = m_instances[i].get();
            if (menu != nullptr && menu->builtIn != 0 && menu->LineOfCommand(c.command) != 0) {
                CheckLine(static_cast<uint16_t>(i + 1), c.command, on);
                break;
            }
        }
    }
}

// The position is a sort key, not an index, and 0 takes the menu off. It does not destroy a menu
// without further use, so the caller should hold a reference and release it afterwards.
void InstalledMenuTable::PlaceOnMenuBar(uint16_t instance, int16_t position) {
    InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return;
    // These two menus keep fixed places whatever key is asked for.
    if (position != 0 && menu->menuNumber == LastBuiltInMenuNumber)
        position = LastMenuBarPosition;
    else if (position != 0 && menu->menuNumber == WindowMenuNumber115)
        position = WindowMenuBarPosition;
    if (position == menu->barPosition)
        return;
    if (menu->barPosition != 0)
        UnlinkFromBar(*menu);
    if (position != 0) {
        uint16_t before = m_firstOnBar;
        int index = 0;
        // Equal keys stay in the order of placing, because the search passes them. With keys 101,
        // 102 and 105 on the bar, 104 stops at 105 and is inserted at index 2.
        while (before != 0 && Instance(before)->barPosition <= position) {
            before = Instance(before)->nextOnBar;
            ++index;
        }
        uint16_t after = before != 0 ? Instance(before)->previousOnBar : m_lastOnBar;
        menu->previousOnBar = after;
        menu->nextOnBar = before;
        if (InstalledMenu* previous = Instance(after))
            previous->nextOnBar = instance;
        else
            m_firstOnBar = instance;
        if (InstalledMenu* next = Instance(before))
            next->previousOnBar = instance;
        else
            m_lastOnBar = instance;
        menu->barPosition = position;
        // The new bar item starts enabled, and this records it; RedrawMenuBar compares against it
        // to see whether the state must change.
        menu->barState = 0;
        if (position >= 300 && position <= 399)
            menu->in300Band = 1;
        if (menu->menuNumber == LastBuiltInMenuNumber)
            m_lastMenuInstance = instance;
        if (HMENU bar = MainMenu()) {
            std::string title = CText(menu->title);
            InsertMenu(bar, static_cast<uint32_t>(index), MF_BYPOSITION | MF_POPUP,
                       reinterpret_cast<uintptr_t>(menu->handle), title.c_str());
        }
        m_barChanged = true;
    }
    SetBarCheckMark(menu->menuNumber, position != 0);
}

// Letters are compared in upper case. A title without '&' answers to its first character, so
// "File" matches 'f' as well as "&File" does. A space matches any existing menu.
bool InstalledMenuTable::HasMnemonic(uint16_t instance, uint32_t keyCode) const {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return false;
    uint8_t key = keyCode & 0xFF;
    if (key >= 'a' && key <= 'z')
        key = static_cast<uint8_t>(key - 'a' + 'A');
    if (key == ' ')
        return true;
    uint8_t mnemonic = menu->mnemonic;
    if (mnemonic == 0 && menu->title.Length() > 0) {
        mnemonic = menu->title.At(1);
        if (mnemonic >= 'a' && mnemonic <= 'z')
            mnemonic = static_cast<uint8_t>(mnemonic - 'a' + 'A');
    }
    return mnemonic != 0 && mnemonic == key;
}

bool InstalledMenuTable::BarHasMnemonic(uint32_t keyCode) const {
    for (uint16_t i : BarMenus())
        if (HasMnemonic(i, keyCode))
            return true;
    return false;
}

// Gives 0 for a usable menu, 1 for a greyed one and 2 for one that is disabled but does not look
// grey. The pause is tested first, so during a pause a menu is grey even while a poll runs. The
// edit and system menus stay open to a pause, the window and system menus to a poll.
int16_t InstalledMenuTable::BarEnableState(uint16_t instance, bool ignoreCancelPoll) const {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return 0;
    if (WindowHost().pauseState() && menu->menuNumber != EditMenuNumber &&
        menu->menuNumber != SystemMenuNumber)
        return 1;
    if (!ignoreCancelPoll && UserDialogs().pollRunning() && menu->menuNumber != SystemMenuNumber &&
        menu->menuNumber != WindowMenuNumber115)
        return 2;
    return LineUsable(menu->self) ? 0 : 1;
}

// Adds the one condition a line cannot judge by itself, whether a record is loaded. It uses the
// remembered state, which FollowRecordLoaded keeps up to date.
bool InstalledMenuTable::LineUsable(const MenuLine& line) const {
    return line.IsUsable() && (line.needsRecord == 0 || m_recordLoaded);
}

void InstalledMenuTable::FollowRecordLoaded() {
    bool loaded = IsCurrentRecordLoaded();
    if (loaded == m_recordLoaded)
        return;
    // Set before the lines are redone, because LineUsable reads it. Lines with a submenu are
    // replaced whole, the others only change their state.
    m_recordLoaded = loaded;
    for (int32_t i = 0; i < m_count; ++i)
        if (InstalledMenu* menu = m_instances[i].get())
            for (MenuLine& line : menu->lines)
                if (line.needsRecord != 0) {
                    if (line.submenu != 0)
                        ModifyItem(*menu, line, nullptr);
                    else
                        ApplyItemState(*menu, line);
                }
}

void InstalledMenuTable::RedrawMenuBar(bool force) {
    HMENU bar = MainMenu();
    int index = 0;
    for (uint16_t i : BarMenus()) {
        InstalledMenu* menu = Instance(i);
        int16_t state = BarEnableState(i);
        if (state != menu->barState) {
            // Both marks lead to a redraw; going to or from grey counts as a change of the bar,
            // and any other change of state as a refresh. The states are set on every call, but
            // DrawMenuBar runs only when something is marked or the caller forces it.
            if ((state == 1) != (menu->barState == 1))
                m_barChanged = true;
            else
                m_barRefresh = true;
            menu->barState = state;
        }
        if (bar != nullptr)
            EnableMenuItem(bar, static_cast<uint32_t>(index),
                           MF_BYPOSITION | (state == 0   ? MF_ENABLED
                                            : state == 1 ? MF_GRAYED
                                                         : MF_DISABLED));
        ++index;
    }
    if (!force && !m_barChanged && !m_barRefresh)
        return;
    m_barChanged = m_barRefresh = false;
    if (HWND main = MenuBarWindow())
        DrawMenuBar(main);
}

void InstalledMenuTable::FollowIdle() {
    // The record state comes first, because the bar states computed in the redraw depend on it.
    FollowRecordLoaded();
    RedrawMenuBar(false);
}

void InstalledMenuTable::ToggleBuiltInMenu(uint8_t character) {
    for (const BuiltInMenu& m : BuiltInMenus) {
        if (m.toggle == 0 || m.toggle != character)
            continue;
        MenuRef menu;
        // 'E', for example, takes menu 109 off the bar if it is there, and otherwise opens it and
        // places it with 109 as its sort key. The reference is released only after placing, when
        // the bar keeps the menu alive; a menu taken off may be destroyed by that release.
        if (menu.Find(m.menuNumber) && menu.BarPosition() != 0)
            menu.PlaceOnMenuBar(0);
        else if (GetCommandState(m.menuNumber) == CommandState::Enabled && menu.OpenBuiltIn(m.menuNumber))
            menu.PlaceOnMenuBar(static_cast<int16_t>(m.menuNumber));
        menu.Release();
        return;
    }
}

// Takes off either the menu classes or all the others, and destroys those without a further use.
// The copy from BarMenus stays good meanwhile, since a menu still on the bar counts as alive and
// is not destroyed along with another.
void InstalledMenuTable::TakeOffBar(bool menuClassMenus) {
    for (uint16_t i : BarMenus()) {
        InstalledMenu* menu = Instance(i);
        if ((menu->menuNumber == MenuClassMenuNumber) != menuClassMenus)
            continue;
        UnlinkFromBar(*menu);
        SetBarCheckMark(menu->menuNumber, false);
        if (!Alive(*menu))
            Destroy(i);
    }
    if (menuClassMenus)
        for (int32_t i = 0; i < m_count; ++i)
            if (m_instances[i] != nullptr && m_instances[i]->menuNumber == MenuClassMenuNumber &&
                !Alive(*m_instances[i]))
                Destroy(static_cast<uint16_t>(i + 1));
}

// ---- Choosing ----

std::unique_ptr<PendingAction> InstalledMenuTable::ActionForLine(uint16_t instance, int16_t number,
                                                                 uint32_t modifiers) const {
    // A line's own action comes before the menu's default, and without either the command itself
    // runs. The stored action is cloned because the caller takes ownership of the result and the
    // line must be usable again. Separators and other lines without a command give null.
    InstalledMenu* menu = Instance(instance);
    const MenuLine* line = menu != nullptr ? menu->Line(number) : nullptr;
    if (line == nullptr || line->command == 0)
        return nullptr;
    std::unique_ptr<PendingAction> action;
    if (line->ownAction != nullptr) {
        action = line->ownAction->Clone();
    } else if (menu->defaultAction != nullptr) {
        action = menu->defaultAction->Clone();
        // A menu class's line n runs method n of the class.
        if (action->Kind() == PendingActionDeferredCall)
            static_cast<DeferredContextAction&>(*action).SetMethodNumber(static_cast<int16_t>(line->command));
    } else {
        return std::make_unique<CommandAction>(line->command, static_cast<int32_t>(modifiers));
    }
    if (action->Kind() == PendingActionDeferredCall) {
        auto& call = static_cast<DeferredContextAction&>(*action);
        call.SetKeyCode(modifiers);
        // A method that is one built-in command runs as that command.
        int32_t command = 0;
        if (call.GetDirectCommand(command))
            return std::make_unique<CommandAction>(command, static_cast<int32_t>(modifiers));
    }
    return action;
}

std::unique_ptr<PendingAction> InstalledMenuTable::ActionForChosenItem(uint16_t itemId,
                                                                       uint32_t modifiers) const {
    if (itemId == ItemIdQuit)
        return std::make_unique<CommandAction>(ItemQuitCommand, static_cast<int32_t>(modifiers));
    if (itemId >= FirstSpecialItemId)
        return std::make_unique<CommandAction>(FirstSpecialItemCommand + (itemId - FirstSpecialItemId),
                                               static_cast<int32_t>(modifiers));
    // The high byte is the instance and the low byte the shown position: id 773 is 3 * 256 + 5, so
    // position 5 of instance 3. The quit id and the special range have been dealt with before, as
    // they are not split this way.
    uint16_t instance = itemId >> 8;
    uint8_t position = itemId & 0xFF;
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr || position == 0)
        return nullptr;
    // Hidden lines make line numbers run ahead of positions, so the line is searched for by its
    // position.
    for (int16_t i = 0; i < menu->LineCount(); ++i)
        if (menu->lines[i].position == position)
            return ActionForLine(instance, static_cast<int16_t>(i + 1), modifiers);
    return nullptr;
}

std::unique_ptr<PendingAction> InstalledMenuTable::ShortcutIn(const InstalledMenu& menu, uint32_t keyCode,
                                                              std::bitset<256>& seen) const {
    // A submenu can hang on several lines. The set makes sure it is searched once per key, and it
    // also ends the recursion.
    if (seen.test(menu.instance))
        return nullptr;
    seen.set(menu.instance);
    for (int16_t i = 0; i < menu.LineCount(); ++i) {
        const MenuLine& line = menu.lines[i];
        // An unusable line blocks its whole submenu, so the shortcuts below a greyed line do not
        // work from here.
        if (!LineUsable(line))
            continue;
        if (line.shortcut != 0 && line.shortcut == keyCode)
            if (auto action = ActionForLine(menu.instance, static_cast<int16_t>(i + 1), 0))
                return action;
        if (const InstalledMenu* hung = Instance(line.submenu))
            if (auto action = ShortcutIn(*hung, keyCode, seen))
                return action;
    }
    return nullptr;
}

// Searches one menu and its submenus whether or not it is on the bar, and without asking for its
// bar state. The queued bit is taken off because the stored shortcuts are compared as whole key
// codes.
std::unique_ptr<PendingAction> InstalledMenuTable::HandleCommand(uint16_t instance, uint32_t keyCode) const {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr)
        return nullptr;
    std::bitset<256> seen;
    return ShortcutIn(*menu, keyCode & ~KeyQueuedBit, seen);
}

std::unique_ptr<PendingAction> InstalledMenuTable::FindShortcut(uint32_t keyCode) const {
    std::bitset<256> seen;
    // Searches from the last menu on the bar to the first, so on a duplicate shortcut the later
    // menu wins. Menus that are greyed or disabled on the bar are skipped. One set serves all the
    // menus, so a submenu hung in two of them is searched once.
    for (uint16_t i = m_lastOnBar; i != 0; i = Instance(i)->previousOnBar) {
        if (BarEnableState(i) != 0)
            continue;
        if (auto action = ShortcutIn(*Instance(i), keyCode & ~KeyQueuedBit, seen))
            return action;
    }
    return nullptr;
}

// Takes an instance number when isMenu is set, and an item id otherwise. Without a help bar it
// does nothing. Only lines that run a class method show help here; other lines leave the bar as it
// is.
void InstalledMenuTable::ShowLineHelp(uint16_t itemOrMenu, bool isMenu) {
    HelpBar* bar = TheHelpBar();
    if (bar == nullptr)
        return;
    const InstalledMenu* menu = isMenu ? Instance(itemOrMenu) : Instance(itemOrMenu >> 8);
    if (menu == nullptr)
        return;
    if (isMenu) {
        if (menu->defaultAction != nullptr && menu->defaultAction->Kind() == PendingActionDeferredCall) {
            static_cast<DeferredContextAction&>(*menu->defaultAction).ShowHelp(0, 0, 0);
            return;
        }
        int32_t text = menu->titleTextId != 0 ? menu->titleTextId : menu->helpTextId;
        if (text != 0)
            bar->ShowObjectReference(2, text, 0, 0, 0, 0);
        else
            bar->Clear();
        return;
    }
    uint8_t position = itemOrMenu & 0xFF;
    for (int16_t i = 0; i < menu->LineCount(); ++i) {
        const MenuLine& line = menu->lines[i];
        if (line.position != position || position == 0)
            continue;
        std::unique_ptr<PendingAction> action = ActionForLine(menu->instance, static_cast<int16_t>(i + 1), 0);
        if (action == nullptr || action->Kind() != PendingActionDeferredCall)
            return;
        uint32_t flags = 0;
        if (BarEnableState(menu->instance) != 0 || !LineUsable(line))
            flags |= 1u << 1;
        if (line.checked != 0)
            flags |= 1u << 2;
        static_cast<DeferredContextAction&>(*action).ShowHelp(flags, 0, 0);
        return;
    }
}

void InstalledMenuTable::GreyDebuggerLines() {
    // A pause or a running poll greys both the line and the window's close item. The bar is
    // redrawn at once only then; otherwise the mark waits for the next redraw, such as the one at
    // idle.
    bool off = WindowHost().pauseState() || UserDialogs().pollRunning();
    MenuRef menu;
    if (menu.FindBuiltInWithCommand(CommandRunApplication))
        EnableLine(menu.Instance(), CommandRunApplication, !off);
    menu.Release();
    if (HWND main = MenuBarWindow())
        if (HMENU system = GetSystemMenu(main, false))
            EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
    m_barRefresh = true;
    if (off)
        RedrawMenuBar(false);
}

// True only for a key aimed at an existing document window while the current library is open and
// its setting is on. The window and library are checked for existence first, since either may have
// gone before the message is handled.
bool InstalledMenuTable::KeyGoesToTheLibrary(const WindowMessageAction& message) const {
    NativeWindow* window = message.Target();
    if (window == nullptr || !NativeWindow::Exists(window) || window->m_windowKind != DocumentWindowKind)
        return false;
    Library* library = LibraryState().Current();
    if (library == nullptr || !OpenLibraries::Contains(library))
        return false;
    const uint8_t* setting = OpenLibraries::CachedSetting9(library);
    return setting != nullptr && *setting != 0;
}

// A result that another handler has already set is left alone. In the switch, break takes the
// message, while return either has set the result already or leaves the message to others.
void InstalledMenuTable::HandleMenuMessage(WindowMessageAction& message, ActionResult& result) {
    if (result.IsSet())
        return;
    switch (message.Code()) {
    case 4: {
        uint32_t key = message.KeyCodeValue();
        std::unique_ptr<PendingAction> action = FindShortcut(key);
        MethodQueue* queue = TheMethodQueue();
        if (KeyGoesToTheLibrary(message) && queue != nullptr) {
            // The library sees the key as an event first: it runs as the key
            // event, then the end of the cycle, then the line's action.
            bool found = action != nullptr;
            // Each push goes to the front, so the last one pushed runs first. With a matching line
            // the queue begins with the key event, then command 8002, then the line's action;
            // without one, with the key event and command 8000, and the message stays open to
            // others.
            if (found)
                queue->PushFront(std::move(action));
            queue->PushFront(
                std::make_unique<CommandAction>(found ? CommandKeyEventWithLine : CommandKeyEvent));
            queue->PushFront(std::make_unique<EventObject>(EventTypeKey, static_cast<int32_t>(key), key,
                                                           nullptr, message.Target()));
            if (found)
                result.SetHandled();
            return;
        }
        if (action == nullptr)
            return;
        // A key that came from the queue has its action put back at the front of the queue; any
        // other key hands its action over as the result.
        if ((key & KeyQueuedBit) != 0 && queue != nullptr) {
            queue->PushFront(std::move(action));
            result.SetHandled();
        } else {
            result.Replace(std::move(action));
        }
        return;
    }
    case 20:
        SetCursorShape(CursorCode::Arrow);
        return;
    case 44:
        FollowIdle();
        break;
    case 45:
    case 46:
        GreyDebuggerLines();
        break;
    case 48: {
        // An item that leads to no action falls through to the end, so the message is still taken.
        auto action = ActionForChosenItem(static_cast<uint16_t>(message.Value()), message.KeyCodeValue());
        if (action != nullptr) {
            result.Replace(std::move(action));
            return;
        }
        break;
    }
    case 51:
    case 52:
    case 57:
        // The line's help; the application's help layer sees the message
        // too (context help asked in a menu), so it is not taken. A pop-up
        // list's lines have no help.
        if (!m_lineHelpSuppressed)
            ShowLineHelp(static_cast<uint16_t>(message.Value()), false);
        return;
    default:
        return;
    }
    result.SetHandled();
}

POINT InstalledMenuTable::PopUpOrigin(uint16_t instance, const RECT& anchor) const {
    const InstalledMenu* menu = Instance(instance);
    POINT origin{anchor.left, anchor.bottom};
    if (menu == nullptr)
        return origin;
    int32_t shown = 0;
    for (const MenuLine& line : menu->lines)
        if (line.position != 0 && line.separator == 0)
            ++shown;
    int32_t separators = menu->LineCount() - shown;
    // An estimate of the menu's height before it is shown. With a check-mark height of 15, five
    // lines and one separator need 5 * 20 + 4 + 1 = 105 pixels. If the anchor's bottom is at 1000
    // on a screen 1080 high, 1105 does not fit, and the menu goes above the anchor, at its top
    // minus 105.
    int32_t height = shown * (GetSystemMetrics(SM_CYMENUCHECK) + 5) + separators * 4 + 1;
    if (anchor.bottom + height > GetSystemMetrics(SM_CYSCREEN))
        origin.y = anchor.top - height;
    return origin;
}

std::unique_ptr<PendingAction> InstalledMenuTable::PopUp(uint16_t instance, HWND window, const RECT& anchor,
                                                         uint32_t modifiers, int32_t highlighted) {
    const InstalledMenu* menu = Instance(instance);
    if (menu == nullptr || m_popUpTracking)
        return nullptr;
    // A menu being tracked lets messages through, which could ask for another pop-up. The flag
    // makes such a call return null, and it is reset on every way out.
    ScopedValue<bool> tracking(m_popUpTracking, true);
    POINT origin = PopUpOrigin(instance, anchor);
    // A dismissal by a click on the anchor itself tracks the menu once more.
    for (int round = 0; round < 2; ++round) {
        int16_t line = highlighted != 0 ? menu->LineOfCommand(highlighted) : 0;
        const MenuLine* lit = line != 0 ? &menu->lines[line - 1] : nullptr;
        // A highlighted command that is missing or hidden gives id 0, so no item is lit.
        uint32_t litId = lit != nullptr && lit->position != 0 ? lit->ItemId() : 0;
        // The chosen item comes back as the return value instead of a command message, so the
        // action can be returned straight to the caller.
        uint32_t chosen = TrackPopupMenuHighlighting(menu->handle, TPM_LEFTBUTTON | TPM_RETURNCMD, origin.x,
                                                     origin.y, window, litId);
        if (chosen != 0)
            return ActionForChosenItem(static_cast<uint16_t>(chosen), modifiers);
        if (!CursorInside(anchor))
            break;
        // Tracking runs a message loop in which the menu may have been destroyed, so it is looked
        // up again before the second round.
        menu = Instance(instance);
        if (menu == nullptr)
            break;
    }
    return nullptr;
}

std::unique_ptr<PendingAction> InstalledMenuTable::PopUpAt(uint16_t instance, HWND window, const RECT& anchor,
                                                           uint32_t modifiers, bool& onAnchor) {
    SetCursorShape(CursorCode::Arrow);
    std::unique_ptr<PendingAction> chosen = PopUp(instance, window, anchor, modifiers);
    // Tells a caller whose anchor is a button that the menu was dismissed by pointing at it.
    onAnchor = chosen == nullptr && CursorInside(anchor);
    return chosen;
}

// ---- The Edit menu ----

void EditMenuState::Init(uint8_t value) {
    // Sets all nine availabilities to one value and clears the verb flags, so that a caller only
    // has to fill in what differs.
    for (uint8_t& a : availability)
        a = value;
    for (uint8_t& p : verbPresent)
        p = 0;
    objectVerbs = verbsSubmenu = 0;
}

// The array runs parallel to the list of nine commands: command 3, the third there, is answered by
// availability[2]. For a command that is not listed the result is -1, which is neither available
// nor unavailable, and the caller keeps its own state.
int EditMenuState::Availability(int32_t command) const {
    for (int i = 0; i < 9; ++i)
        if (EditAvailabilityCommands[i] == command)
            return availability[i];
    return -1;
}

namespace {

// The verb line of the Edit menu with its submenu of the object's verbs.
void AddVerbLine(uint16_t edit, const EditMenuState& state) {
    InstalledMenuTable& table = InstalledMenus();
    // Removing the old line first also drops the last use of its verbs menu, so a repeated update
    // does not pile up lines or menus.
    table.RemoveLine(edit, CommandVerbLine);
    table.AddLine(edit, CommandVerbLine, state.verbTitle, 0, true, false, false);
    uint16_t verbs = table.CreateExternalInstance(0, VerbsMenuNumber);
    for (int i = 0; i < EditMenuState::VerbCount; ++i)
        if (state.verbPresent[i] != 0)
            table.AddLine(verbs, FirstVerbCommand + i, state.verbs[i], 0, true, false, false);
    String255 others;
    LoadResourceText(TextOtherVerbs, others);
    table.AddLine(verbs, CommandOtherVerbs, others, 0, true, false, false);
    // Attaching gives the verbs menu its lasting use. The reference from its creation is released
    // only after that, or the menu would be destroyed before it is hung.
    table.AttachSubmenu(edit, CommandVerbLine, verbs);
    table.Release(verbs, false);
}

} // namespace

// Brings the Edit menu's lines in line with the given state; null stands for everything available.
// It does nothing while the menu is off the bar. The reference taken by Find keeps the menu alive
// throughout and is given back on each way out.
void UpdateEditMenu(const EditMenuState* state) {
    InstalledMenuTable& table = InstalledMenus();
    MenuRef edit;
    if (!edit.Find(EditMenuNumber) || edit.BarPosition() == 0) {
        edit.Release();
        return;
    }
    EditMenuState all;
    InstalledMenu* menu = table.Instance(edit.Instance());
    if (state == nullptr) {
        all.Init(1);
        state = &all;
        // A link is pasted into the current field's variable; links are
        // removed from a variable that follows an item of another program.
        VisualObject* field = CurrentField();
        // Link state is worked out only for a null state, and needs an open library and a field
        // that has a variable. Neither link command is in the availability list, so the flags set
        // below are not overruled later.
        VariableReference variable;
        bool named = LibraryState().Current() != nullptr && field != nullptr && field->GetDataReference(variable);
        bool linkable = named && CanPasteLink(field);
        bool hot = false;
        bool linked = named && IsReferenceDdeLinked(hot, variable) && hot;
        variable.ClearIfSet();
        for (MenuLine& line : menu->lines) {
            if (line.command == CommandPasteLink)
                line.editGreyed = linkable ? 0 : 1;
            else if (line.command == CommandRemoveLinks)
                line.editGreyed = linked ? 0 : 1;
        }
    }
    if (state->objectVerbs != 0) {
        if (state->verbsSubmenu != 0)
            AddVerbLine(edit.Instance(), *state);
        else
            // The verbs menu goes with its last use, the line.
            table.RemoveLine(edit.Instance(), CommandVerbLine);
    }
    // A state about the object's verbs concerns the verb line only, and the other lines keep their
    // present state.
    if (state->objectVerbs != 0 || state->verbsSubmenu != 0) {
        edit.Release();
        return;
    }
    for (int16_t n = 1; n <= menu->LineCount(); ++n) {
        MenuLine& line = *menu->Line(n);
        int availability = state->Availability(line.command);
        bool greyed = line.editGreyed != 0;
        if (availability >= 0)
            greyed = availability == 0;
        // Links are edited only in the interaction mode of design, which
        // nothing here sets.
        if (line.command == CommandLinks)
            greyed = true;
        // Kept apart from the line's greyed flag. The EnableLine call below passes a line's own
        // greyed state back unchanged; its purpose is to make the item follow this flag.
        line.editGreyed = greyed ? 1 : 0;
        if (line.command == CommandObject && availability == 0 && line.submenu != 0) {
            // With no object available, the verbs hung on the line are let go and its text goes
            // back to the plain one. Detaching comes first, so that the new text is set on an
            // ordinary item.
            table.AttachSubmenu(edit.Instance(), CommandObject, 0);
            String255 plain;
            LoadResourceText(TextPlainObjectLine, plain);
            table.SetTitle(edit.Instance(), CommandObject, plain, false);
        }
        table.EnableLine(edit.Instance(), line.command, line.greyed == 0);
    }
    edit.Release();
}

// ---- Clipboard ----

bool CanPasteText(bool rich) {
    // Registering a format name again gives the same number as before, so this can be asked on
    // every call without storing it. Availability is only tested here; the clipboard is not
    // opened.
    return IsClipboardFormatAvailable(rich ? RegisterClipboardFormat("CF_J2RichText") : CF_TEXT);
}

bool CanPastePicture() {
    // One of the three forms is enough: a device-independent bitmap, a device bitmap or a metafile
    // picture.
    return IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP) ||
           IsClipboardFormatAvailable(CF_METAFILEPICT);
}

bool CanPasteField() {
    return IsClipboardFormatAvailable(RegisterClipboardFormat("CF_J2Field"));
}

bool CanPasteSequence() {
    return IsClipboardFormatAvailable(RegisterClipboardFormat("CF_J2Sequence"));
}

// An enabled picture field never takes a link here. With a null field, or a disabled picture
// field, only the clipboard decides.
bool CanPasteLink(const VisualObject* field) {
    // A picture field takes a link from the OLE client library, which the
    // program does not have.
    if (field != nullptr && field->m_kindCode == PictureFieldKindCode && !field->IsDisabled())
        return false;
    return IsClipboardFormatAvailable(RegisterClipboardFormat("Link"));
}

// ---- The services behind MenuRef ----

void InstallInstalledMenus() {
    // Fills the table of functions through which MenuRef works, so this has to run before the
    // first MenuRef is used; parts of the code above use it too. The functions hold no state and
    // look up the one menu table on each call.
    ProgramMenuServices& s = ProgramMenus();
    s.find = [](uint16_t held, int32_t number) { return InstalledMenus().Find(held, number); };
    s.findByClass = [](uint16_t held, Library* library, int32_t item) {
        return InstalledMenus().FindByClass(held, library, item);
    };
    s.openBuiltIn = [](uint16_t held, int32_t number, int32_t title) {
        return InstalledMenus().OpenBuiltIn(held, number, title);
    };
    s.openNamed = [](uint16_t held, Library* library, int32_t item) {
        return InstalledMenus().OpenNamed(held, library, item);
    };
    s.findBuiltInWithCommand = [](uint16_t held, int32_t command) {
        return InstalledMenus().FindBuiltInWithCommand(held, command);
    };
    s.release = [](uint16_t instance, bool rebuild) { InstalledMenus().Release(instance, rebuild); };
    s.placeOnMenuBar = [](uint16_t instance, int16_t position) {
        InstalledMenus().PlaceOnMenuBar(instance, position);
    };
    s.barPosition = [](uint16_t instance) { return InstalledMenus().BarPosition(instance); };
    s.rebuild = [](uint16_t instance) {
        // Only rebuilds asked for through the services are counted. The rebuilds that the table
        // starts itself, for example on opening a menu, are not.
        InstalledMenus().CountRebuild();
        InstalledMenus().Rebuild(instance);
    };
    s.lineText = [](uint16_t instance, int32_t command, CountedString& out, bool title) {
        InstalledMenus().GetLineText(instance, command, out, title);
    };
    s.setTitle = [](uint16_t instance, int32_t command, const CountedString& text, bool title) {
        InstalledMenus().SetTitle(instance, command, text, title);
    };
    s.checkLine = [](uint16_t instance, int32_t command, bool check) {
        InstalledMenus().CheckLine(instance, command, check);
    };
    s.isLineChecked = [](uint16_t instance, int32_t command) {
        return InstalledMenus().IsLineChecked(instance, command);
    };
    s.enableLine = [](uint16_t instance, int32_t command, bool enable) {
        InstalledMenus().EnableLine(instance, command, enable);
    };
    s.isLineEnabled = [](uint16_t instance, int32_t command) {
        return InstalledMenus().IsLineEnabled(instance, command);
    };
    s.popUp = [](uint16_t instance, HWND window, const RECT& anchor, int32_t highlighted,
                 uint32_t modifiers) {
        // The service takes the highlighted command before the modifiers, while PopUp takes them
        // the other way round, so the two are swapped here. Both are integers, and the compiler
        // would not notice a mix-up.
        return InstalledMenus().PopUp(instance, window, anchor, modifiers, highlighted);
    };
    s.handleCommand = [](uint16_t instance, uint32_t key) { return InstalledMenus().HandleCommand(instance, key); };
    s.installedStandardMenus = [] {
        std::vector<int16_t> numbers;
        InstalledMenuTable& table = InstalledMenus();
        // Lists the numbers of the built-in menus in their order on the bar; menu classes and
        // other menus are left out.
        for (uint16_t i : table.BarMenus())
            if (table.Instance(i)->builtIn != 0)
                numbers.push_back(static_cast<int16_t>(table.Instance(i)->menuNumber));
        return numbers;
    };
}
