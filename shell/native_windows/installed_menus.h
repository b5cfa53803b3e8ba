// Installed menus: every menu the program shows, as an instance that pairs
// a window-system menu with the program's own record of its lines.
//
// The instances live in one process-wide table of at most 199, numbered
// from 1 (a new one takes the first free number; the 200th is the fatal
// error 1209). Windows, fields and tools hold them through MenuRef
// (core/host/program_menus.h), and an instance lives while a reference, a
// line that hangs it as a submenu, or its place on the menu bar remains.
//
// An instance's lines are numbered from 1. A shown line has a position, its
// 1-based place in the window-system menu, and the item id position + 256 x
// instance number, so that the id of a chosen item names the instance and
// the line; a hidden line (position 0) has no item and only carries a
// shortcut. Positions are 8 bits: a line that would be shown past position
// 255 is refused.
//
// Built-in menus (101 to 116) take their title and lines from the resource
// texts (resources/texts/menus.txt): the title text, then the line texts
// that follow it up to the first empty one, in the form of menu_line_text.h.
// Menus of an application's menu class (menu number 6000) take them from
// the class's methods. Menus on the bar are kept in a list sorted by their
// bar position, the sort key: the Window menu (115) always at 499 and menu
// 116 at 500, the last.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "platform/gui/gui_types.h"

class ActionResult;
class Library;
class VisualObject;
class WindowMessageAction;

// The table's limit, and the fatal error past it.
constexpr int32_t MaximumMenuInstances = 199;
constexpr int32_t ErrorTooManyMenus = 1209;

// Menu numbers.
constexpr int32_t SystemMenuNumber = 101;        // the main window's system menu
constexpr int32_t FirstBuiltInMenuNumber = 102;  // 102 to 116: built-in menus
constexpr int32_t EditMenuNumber = 103;          // kept by UpdateEditMenu
constexpr int32_t RecentClassesMenuNumber = 110; // filled with the recent classes
constexpr int32_t QueryMenuNumber = 111;         // the SQL menu: lists the query windows
constexpr int32_t WindowMenuNumber115 = 115;     // the Window menu
constexpr int32_t LastBuiltInMenuNumber = 116;   // always last on the bar
constexpr int32_t RefusedSubmenuNumber = 67;     // hung in place of a submenu that closes a cycle
constexpr int32_t MenuClassMenuNumber = 6000;    // a menu of an application's menu class

// Bar positions.
constexpr int16_t WindowMenuBarPosition = 499;
constexpr int16_t LastMenuBarPosition = 500;

// Resource texts.
constexpr int32_t TextRefusedSubmenuTitle = 260;

// Window-system item ids of the chosen items that name no line.
constexpr uint16_t ItemIdQuit = 0xFFFF;         // runs command 9
constexpr uint16_t FirstSpecialItemId = 0xFF00; // 0xFF00 + n runs command 9100 + n
constexpr int32_t ItemQuitCommand = 9;
constexpr int32_t FirstSpecialItemCommand = 9100;

// One line of a menu (the menu itself has one too, for its own flags).
struct MenuLine {
    uint8_t position = 0;                     // 1-based place in the window-system menu, 0 = not shown
    uint8_t instance = 0;                     // the owning instance
    int32_t command = 0;                      // the command the line runs, 0 for separators
    uint32_t shortcut = 0;                    // KeyCode of the shortcut, 0 when none
    uint16_t submenu = 0;                     // instance hung on the line, 0 when none
    uint8_t unavailable = 0;                  // the hung submenu is greyed as a whole
    std::unique_ptr<PendingAction> ownAction; // cloned when the line is chosen
    uint8_t checked = 0;
    uint8_t greyed = 0;      // greyed by EnableLine (or the menu class)
    uint8_t refused = 0;     // the user's access level may not use the line
    uint8_t needsRecord = 0; // usable only while the current record is loaded
    uint8_t separator = 0;   // the line's text is empty
    uint8_t editGreyed = 0;  // greyed by the Edit menu's state

    uint16_t ItemId() const { return static_cast<uint16_t>(position + 256 * instance); }
    // Nothing greys or refuses it (a line that needs a record is usable
    // only while the current record is loaded, too).
    bool IsUsable() const { return editGreyed == 0 && greyed == 0 && unavailable == 0 && refused == 0; }
};

// One instance: its record and its lines.
struct InstalledMenu {
    uint8_t instance = 0;            // its own number in the table
    int32_t menuNumber = 0;          // see the menu numbers above
    int32_t value = 0;               // 2000 + n for external menus, else 0
    Library* classLibrary = nullptr; // menu 6000: the menu class
    int32_t classItem = 0;
    int32_t titleTextId = 0; // built-in menus: resource text of the title
    String255 title;         // as shown, with "&" before the mnemonic
    platform::HMENU handle = nullptr;
    int16_t barPosition = 0; // sort key on the bar, 0 = not on the bar
    int16_t references = 0;
    int16_t submenuUses = 0; // lines of other menus that hang it
    uint16_t nextOnBar = 0, previousOnBar = 0;
    int16_t separatorCount = 0;
    std::unique_ptr<PendingAction> defaultAction; // cloned for a line without its own
    uint8_t in300Band = 0;                        // once placed at a bar position from 300 to 399
    uint8_t builtIn = 0;                          // menu numbers 102 to 116
    int16_t helpTextId = 0;
    int16_t barState = 0;        // last title state on the bar: 0, 1 greyed, 2 disabled
    std::bitset<256> reachable;  // instances reachable through the submenus
    uint8_t mnemonic = 0;        // upper-cased character after the first "&"
    MenuLine self;               // the menu's own greyed, refused and needs-record flags
    std::vector<MenuLine> lines; // line n is lines[n - 1]

    int16_t LineCount() const { return static_cast<int16_t>(lines.size()); }
    // The 1-based number of the first line of the command, 0 when none.
    int16_t LineOfCommand(int32_t command) const;
    MenuLine* Line(int16_t number) {
        return number >= 1 && number <= LineCount() ? &lines[number - 1] : nullptr;
    }
};

// The table of instances and the menu bar.
class InstalledMenuTable {
public:
    InstalledMenuTable() = default;
    InstalledMenuTable(const InstalledMenuTable&) = delete;
    InstalledMenuTable& operator=(const InstalledMenuTable&) = delete;

    // The instance of the number, null for 0 or a free number.
    InstalledMenu* Instance(uint16_t number) const;
    // The highest number in use.
    int32_t Count() const { return m_count; }

    // --- References (each answers the instance the reference then holds,
    // having released the one it held when that changes) ---
    uint16_t Create(uint16_t held, int32_t menuNumber, const CountedString& title, int16_t helpTextId);
    uint16_t Find(uint16_t held, int32_t menuNumber);
    uint16_t FindByClass(uint16_t held, Library* library, int32_t classItem);
    uint16_t OpenBuiltIn(uint16_t held, int32_t menuNumber, int32_t titleTextId);
    uint16_t OpenNamed(uint16_t held, Library* library, int32_t classItem);
    uint16_t CreateExternalInstance(uint16_t held, int32_t menuNumber);
    uint16_t FindBuiltInWithCommand(uint16_t held, int32_t command);
    // The instance whose window-system menu has the low word (0: none);
    // its help shows on the help bar.
    uint16_t FindByHandle(uint16_t handleWord);
    // The instance of the menu number on the bar (the Edit menu 103, and
    // 102 and 104, whose menus the UI component layer asks for); 0 when
    // none is there.
    uint16_t FindInstalledMenu(int32_t menuNumber) const;
    // The library and class of a menu class's menu; false (null and 0) for
    // any other menu.
    bool GetClassAddress(uint16_t instance, Library*& library, int32_t& classItem) const;
    // Drops one reference; the instance goes when nothing holds it, else
    // with rebuild it is rebuilt.
    void Release(uint16_t instance, bool rebuild);
    // Frees every instance that no line hangs, references and bar place
    // notwithstanding, until a pass frees none (the stop of the menus).
    void FreeUnusedMenus();

    // --- Lines ---
    // Appends a line and answers its number; 0 when it is refused (a shown
    // line past position 255, or no instance). A command 0 with an empty
    // text is a separator.
    int16_t AddLine(uint16_t instance, int32_t command, const CountedString& text, uint32_t shortcut,
                    bool enabled, bool checked, bool hidden);
    // Inserts after the line of the command (first for 0, last when none).
    int16_t InsertLine(uint16_t instance, int32_t afterCommand, int32_t command, const CountedString& text,
                       uint32_t shortcut, bool enabled, bool checked, bool hidden);
    void RemoveLine(uint16_t instance, int32_t command);
    void ClearLines(uint16_t instance);
    // The line count, or the window-system menu's item count.
    int16_t LineCount(uint16_t instance, bool fromWindows) const;
    // Line 0: the menu's own number.
    int32_t GetLineCommand(uint16_t instance, int16_t line) const;
    void SetLineCommand(uint16_t instance, int32_t command, int32_t newCommand);
    // The command of the next line after the command's line (the first for
    // 0), skipping command 0 and commands an earlier line has; false at the
    // end.
    bool NextLineCommand(uint16_t instance, int32_t& command) const;
    void GetLineText(uint16_t instance, int32_t command, CountedString& out, bool title) const;
    void SetTitle(uint16_t instance, int32_t command, const CountedString& text, bool title);
    void EnableLine(uint16_t instance, int32_t command, bool enable);
    bool IsLineEnabled(uint16_t instance, int32_t command) const;
    void CheckLine(uint16_t instance, int32_t command, bool check);
    bool IsLineChecked(uint16_t instance, int32_t command) const;
    uint32_t GetLineShortcut(uint16_t instance, int32_t command) const;
    void SetLineShortcut(uint16_t instance, int32_t command, uint32_t shortcut);
    PendingAction* GetLineAction(uint16_t instance, int32_t command) const;
    void SetLineAction(uint16_t instance, int32_t command, std::unique_ptr<PendingAction> action);
    uint16_t GetLineSubmenu(uint16_t instance, int32_t command) const;
    // Hangs the submenu on the line (0: none); one that would close a cycle
    // is replaced by the refused-submenu menu 67.
    void AttachSubmenu(uint16_t instance, int32_t command, uint16_t submenu);
    // The lines of resource texts from the first id to the first empty one.
    void AddLinesFromTexts(uint16_t instance, int32_t firstTextId, bool askAvailability);
    void Rebuild(uint16_t instance);

    // --- Menu bar ---
    // The window whose menu bar shows the menus placed on the bar (the
    // program's main window when none is given); the menus already placed
    // are put on its bar.
    void AttachMenuBar(platform::HWND window);
    platform::HWND MenuBarWindow() const;
    void PlaceOnMenuBar(uint16_t instance, int16_t position);
    int16_t BarPosition(uint16_t instance) const;
    // The instances on the bar, first to last.
    std::vector<uint16_t> BarMenus() const;
    // Whether the key's character is the menu's mnemonic (upper-cased), or
    // without a "&" in the title its first character; a blank always is.
    bool HasMnemonic(uint16_t instance, uint32_t keyCode) const;
    // The same asked of every menu on the bar.
    bool BarHasMnemonic(uint32_t keyCode) const;
    // The title state of a menu on the bar: 0 enabled, 1 greyed (while the
    // debugger is on, but the Edit and system menus; or when the menu's
    // own record is not usable), 2 disabled (while a long operation polls
    // for cancel, unless the caller ignores that, but the system and Window
    // menus).
    int16_t BarEnableState(uint16_t instance, bool ignoreCancelPoll = false) const;
    // Brings the titles' states up to date and draws the bar when forced or
    // when something changed.
    void RedrawMenuBar(bool force);
    // The idle upkeep: the lines that need a record follow whether one is
    // loaded, and a bar that changed since it was last drawn (a title
    // placed or taken off, a title's state) is drawn again.
    void FollowIdle();
    // Takes the built-in menu of the toggle character off the bar, or
    // opens and places it.
    void ToggleBuiltInMenu(uint8_t character);

    // --- Choosing ---
    // The action of a line: its own, the menu's default or a command
    // action of its command, with the modifiers as value; null for command 0.
    std::unique_ptr<PendingAction> ActionForLine(uint16_t instance, int16_t line, uint32_t modifiers) const;
    // The action of a chosen window-system item id.
    std::unique_ptr<PendingAction> ActionForChosenItem(uint16_t itemId, uint32_t modifiers) const;
    // The action of the line whose shortcut is the key: this menu's and its
    // submenus', or over the bar from its last menu to its first.
    std::unique_ptr<PendingAction> HandleCommand(uint16_t instance, uint32_t keyCode) const;
    std::unique_ptr<PendingAction> FindShortcut(uint32_t keyCode) const;
    // The menus' step of a window message: keys, idle, the debugger state,
    // chosen and highlighted items.
    void HandleMenuMessage(WindowMessageAction& message, ActionResult& result);
    // Shows the instance as a pop-up menu for the window below the anchor
    // rectangle (above it when it would reach past the bottom of the
    // screen), the line of the highlighted command lit as it opens (0:
    // none), and answers the chosen action, null when none.
    std::unique_ptr<PendingAction> PopUp(uint16_t instance, platform::HWND window,
                                         const platform::RECT& anchor, uint32_t modifiers,
                                         int32_t highlighted = 0);
    // PopUp with the arrow cursor; when nothing was chosen and the cursor is
    // inside the anchor, the program's empty action, so that a click on the
    // anchor is told from a dismissal.
    std::unique_ptr<PendingAction> PopUpAt(uint16_t instance, platform::HWND window,
                                           const platform::RECT& anchor, uint32_t modifiers, bool& onAnchor);
    // The help of a menu on the help bar, as when its title is highlighted.
    void ShowMenuHelp(uint16_t instance) { ShowLineHelp(instance, true); }
    // Set while a pop-up list's lines are up: the help bar shows no help
    // for the highlighted lines.
    bool& LineHelpSuppressed() { return m_lineHelpSuppressed; }
    // The top left corner PopUp opens the menu at.
    platform::POINT PopUpOrigin(uint16_t instance, const platform::RECT& anchor) const;

    // The instances of a kind, for tests and the stop of the menus: every
    // built-in menu, or every menu-class menu, taken off the bar.
    void TakeOffBar(bool menuClassMenus);
    // How many times callers asked for a rebuild.
    int32_t Rebuilds() const { return m_rebuilds; }
    void CountRebuild() { ++m_rebuilds; }

private:
    uint16_t NewInstance(int32_t menuNumber, const CountedString& title);
    void Destroy(uint16_t instance);
    void AddReference(uint16_t instance);
    bool Alive(const InstalledMenu& menu) const;
    int16_t InsertLineAt(InstalledMenu& menu, int16_t index, int32_t command, const CountedString& text,
                         uint32_t shortcut, bool enabled, bool checked, bool hidden);
    void DeleteLineAt(InstalledMenu& menu, int16_t index);
    void ModifyItem(InstalledMenu& menu, MenuLine& line, const CountedString* text);
    void ApplyItemState(InstalledMenu& menu, MenuLine& line);
    void UnlinkFromBar(InstalledMenu& menu);
    void SetBarCheckMark(int32_t menuNumber, bool on);
    void RecomputeReachable();
    void RebuildMenuClass(InstalledMenu& menu);
    // A menu named in a menu class's method: "*" and a number is a built-in
    // menu, else a menu class of the library; opened with a reference, 0
    // when the name names none.
    uint16_t ResolveMenuName(Library* library, const CountedString& name);
    void SetTitleText(InstalledMenu& menu, const CountedString& title);
    std::unique_ptr<PendingAction> ShortcutIn(const InstalledMenu& menu, uint32_t keyCode,
                                              std::bitset<256>& seen) const;
    void ShowLineHelp(uint16_t itemOrMenu, bool isMenu);
    void GreyDebuggerLines();
    // Usable: as MenuLine::IsUsable, and a line that needs a record only
    // while the current record is loaded.
    bool LineUsable(const MenuLine& line) const;
    // Greys or enables anew the lines that need a record when the current
    // record came or went.
    void FollowRecordLoaded();
    // Whether a key message goes to a window instance while the current
    // library's key-event setting is on.
    bool KeyGoesToTheLibrary(const WindowMessageAction& message) const;

    std::unique_ptr<InstalledMenu> m_instances[MaximumMenuInstances];
    int32_t m_count = 0;
    platform::HWND m_barWindow = nullptr;
    uint16_t m_firstOnBar = 0, m_lastOnBar = 0;
    uint16_t m_lastMenuInstance = 0; // the instance of menu 116
    int m_rebuildDepth = 0;
    int32_t m_rebuilds = 0;
    bool m_barChanged = false, m_barRefresh = false;
    bool m_popUpTracking = false;
    bool m_lineHelpSuppressed = false;
    bool m_recordLoaded = false; // the current record was loaded at the last idle
};

// The process's table.
InstalledMenuTable& InstalledMenus();

// The title text of a built-in menu (101 to 116); 0 for another number.
int32_t BuiltInMenuTextId(int32_t menuNumber);

// The availability bytes of the Edit menu's commands 1 to 6 and 65 in an
// EditMenuState.
constexpr int EditUndo = 0;
constexpr int EditCut = 1;
constexpr int EditCopy = 2;
constexpr int EditPaste = 3;
constexpr int EditClear = 4;
constexpr int EditSelectAll = 5;
constexpr int EditFurther = 6;

// The state of the Edit menu the object with the focus gives: the verbs of
// the object and the availability of each Edit-menu command.
struct EditMenuState {
    static constexpr int VerbCount = 4;
    CountedText<39> verbTitle; // the text of the verb line
    CountedText<20> verbs[VerbCount];
    uint8_t verbPresent[VerbCount] = {};
    uint8_t objectVerbs = 0;
    uint8_t verbsSubmenu = 0;
    // Availability of commands 1, 2, 3, 4, 5, 6, 65, 9003 and 9100.
    uint8_t availability[9] = {};

    void Init(uint8_t value);
    // The availability byte of an Edit-menu command; -1 for another command.
    int Availability(int32_t command) const;
};

// Greys and enables the lines of the Edit menu (103) on the bar by the
// state. Without a state every command is available. A state with object
// verbs changes only the verb line (9012): with the verbs submenu flag it
// is put back at the end with the verb title, its submenu (menu 9014)
// made afresh with a line for each present verb (9015 to 9018) and one for
// the other verbs (9019); without it the line and its submenu go.
void UpdateEditMenu(const EditMenuState* state);

// Whether the clipboard holds text (rich: the rich-text format), a picture,
// a field or a sequence the program can paste.
bool CanPasteText(bool rich);
bool CanPastePicture();
bool CanPasteField();
bool CanPasteSequence();
// Whether a link can be pasted into the field (null: none): the clipboard
// holds one ("Link"), and the field is no picture field, which would take
// it from the OLE client library.
bool CanPasteLink(const VisualObject* field = nullptr);

// Installs the installed menus behind MenuRef (ProgramMenus()).
void InstallInstalledMenus();
