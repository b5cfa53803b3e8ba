// The modal menu loop: the pop-up windows of open menus, the highlight on
// the bar and in the pop-ups, and the mouse and keys that move it.
//
// One loop runs at a time. It holds the capture for the owner, takes every
// message itself, acts on the mouse and the keys and dispatches the rest
// (paint, timers, posted messages), so windows keep painting while a menu
// shows. Each open pop-up is a top-most window of the menu class, drawn
// from the loop's state.
#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menu_internal.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/non_client.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/system_menu_state.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"

namespace platform::gui {

namespace {

constexpr const char* PopupClassName = "#32768";
// Also the overlap between a submenu and its parent, see OpenSubmenu.
constexpr int Border = 3;  // raised edge and one pixel of menu colour
constexpr int Gutter = 17; // the check mark's column, and the arrow's on the right
constexpr int ShortcutGap = 16;

int ItemHeight() {
    return GetSystemMetrics(SM_CYMENUCHECK) + 5;
}
int SeparatorHeight() {
    return 8;
}

// One level of the open menus. The rectangles are taken when the pop-up opens and are not laid out
// again, so code that pairs them with the menu's items must allow for the program having changed
// the menu since.
struct OpenPopup {
    HMENU menu = nullptr;
    HWND window = nullptr;
    int selected = -1;
    std::vector<RECT> items; // client coordinates
};

class MenuLoop;

// The single running loop, or null. Painting and the bar's highlight read their state through it,
// and the entry points refuse to start a second loop while it is set.
MenuLoop* RunningLoop() {
    return static_cast<MenuLoop*>(WindowManager().menus.loop);
}
void SetRunningLoop(MenuLoop* loop) {
    WindowManager().menus.loop = loop;
}

LRESULT PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterPopupClass() {
    bool& done = WindowManager().program.popupClassRegistered;
    WNDCLASSEX existing;
    // The flag alone is not enough: the class must also still be found, otherwise it is registered
    // again.
    if (done && GetClassInfoEx(nullptr, PopupClassName, &existing))
        return;
    WNDCLASS info;
    info.style = CS_GLOBALCLASS | CS_SAVEBITS;
    info.lpfnWndProc = PopupProc;
    info.hCursor = LoadCursor(nullptr, IDC_ARROW);
    info.lpszClassName = PopupClassName;
    RegisterClass(&info);
    done = true;
}

// LeftPart and RightPart split an item's text at its first tab. Text without a tab is all left
// part, and its right part is empty.
std::string LeftPart(const std::string& text) {
    size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}
std::string RightPart(const std::string& text) {
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Lays a pop-up's items out; answers its window size.
SIZE LayoutPopup(const Menu& menu, std::vector<RECT>& items) {
    // The widest label and the widest shortcut are found separately, so that the shortcuts of all
    // items line up in one column.
    int left = 0, right = 0;
    for (const MenuItem& item : menu.items) {
        left = std::max(left, MenuTextWidth(LeftPart(item.text)));
        right = std::max(right, MenuTextWidth(RightPart(item.text)));
    }
    // Labels up to 60 wide and shortcuts up to 40 give 17 + 60 + 16 + 40 + 17 = 150, and a window
    // 156 wide with its borders. Without shortcuts their gap goes too, which leaves 94.
    int width = Gutter + left + (right ? ShortcutGap + right : 0) + Gutter;
    int y = Border;
    items.clear();
    for (const MenuItem& item : menu.items) {
        int height = (item.flags & MF_SEPARATOR) ? SeparatorHeight() : ItemHeight();
        items.push_back(RECT{Border, y, Border + width, y + height});
        y += height;
    }
    return SIZE{width + 2 * Border, y + Border};
}

// Where pop-ups may show: the screen, and of it only what the display's
// framebuffer covers.
RECT WorkArea() {
    const Framebuffer& fb = ScreenFramebuffer();
    RECT area{fb.originX, fb.originY, fb.originX + fb.width, fb.originY + fb.height};
    // A framebuffer without any area falls back to the whole screen, so that Place still has a
    // rectangle to work with.
    if (area.right <= area.left || area.bottom <= area.top)
        area = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return area;
}

// Keeps a pop-up of the size on the work area: when it would pass the
// right or bottom edge it goes to the other side of the anchor.
POINT Place(POINT at, SIZE size, int flipX, int flipY) {
    RECT area = WorkArea();
    // On a screen ending at 800, a pop-up 100 wide at 780 with flipX 780 moves to 680, so its
    // right edge meets the anchor.
    if (at.x + size.cx > area.right)
        at.x = flipX - size.cx;
    if (at.y + size.cy > area.bottom)
        at.y = flipY - size.cy;
    // The flipped place may pass the left or top edge, so it is clamped last. The inner max keeps
    // the upper bound from falling below the lower one when the pop-up is larger than the area;
    // its top left corner then stays visible.
    at.x = std::clamp<int>(at.x, area.left, std::max<int>(area.left, area.right - size.cx));
    at.y = std::clamp<int>(at.y, area.top, std::max<int>(area.top, area.bottom - size.cy));
    return at;
}

// The state of one menu session. The caller constructs it, calls Begin, opens a title or a pop-up
// and then calls Run. Run feeds mouse, key and character messages to the handlers, which change
// m_popups and m_barTitle until something ends the loop. The result must be read before the object
// goes, and the destructor takes down whatever is still open.
class MenuLoop {
public:
    MenuLoop(HWND owner, HMENU bar, uint32_t flags)
        : m_owner(owner), m_bar(bar), m_flags(flags), m_exceptions(std::uncaught_exceptions()) {
        // Registered before a pop-up can exist, since painting finds its data through RunningLoop.
        SetRunningLoop(this);
        RegisterPopupClass();
        SetCapture(owner);
    }
    ~MenuLoop() {
        // More exceptions in flight than at construction means that this destructor runs because
        // of an unwind. Comparing counts also works when the loop was itself started during
        // another unwind.
        bool unwinding = std::uncaught_exceptions() > m_exceptions;
        // Cleared first, so the DrawMenuBar below finds no loop and paints the bar without its
        // highlight.
        SetRunningLoop(nullptr);
        // The pop-ups are the loop's own windows, so they go even while an
        // unwind passes; the owner's procedure is not called then.
        for (auto it = m_popups.rbegin(); it != m_popups.rend(); ++it)
            if (IsWindow(it->window))
                DestroyWindow(it->window);
        // Released only while the owner still holds it; when another window has taken the capture,
        // it keeps it.
        if (GetCapture() == m_owner) {
            if (unwinding)
                DropCapture();
            else
                ReleaseCapture();
        }
        if (m_barTitle >= 0)
            DrawMenuBar(m_owner);
    }
    MenuLoop(const MenuLoop&) = delete;
    MenuLoop& operator=(const MenuLoop&) = delete;

    // Runs until the menu closes; answers whether an item was chosen.
    bool Run();
    uint32_t Chosen() const { return m_chosen; }
    bool ChosenFromSystemMenu() const { return m_chosenSystem; }

    // Starting states.
    void Begin(HMENU initMenu) { SendMessage(m_owner, WM_INITMENU, reinterpret_cast<WPARAM>(initMenu), 0); }
    void OpenPopupAt(HMENU menu, POINT at, bool fromKeyboard) {
        // The point is its own flip anchor: a pop-up that does not fit to the right of or below it
        // ends at it instead.
        OpenAt(menu, at, at.x, at.y);
        if (fromKeyboard)
            SelectFirst(0);
    }
    // Highlights the item of the id in the first open pop-up.
    void HighlightItem(uint32_t id) {
        Menu* m = m_popups.empty() ? nullptr : MenuOf(0);
        if (!m)
            return;
        for (size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].id == id && IsSelectable(m->items[i])) {
                Select(0, static_cast<int>(i), false);
                return;
            }
    }
    void SelectTitle(int title, bool mouse, bool open, bool fromKeyboard);
    int FirstTitle() const;
    int TitleWithMnemonic(uint8_t character) const;

    // Null for a window that is not in the list, as during creation in OpenAt, where the window
    // exists before its record is added. PaintPopup then draws only the empty frame.
    const OpenPopup* PopupOf(HWND window) const {
        for (const OpenPopup& p : m_popups)
            if (p.window == window)
                return &p;
        return nullptr;
    }
    // A press on the system-menu box opened the menu: a second one soon
    // after is a double click.
    void NoteSystemBox(const RECT& screenBox, uint32_t time) {
        m_systemBox = screenBox;
        m_openTime = time;
    }
    bool IsBarOf(const Window* window) const { return m_bar && window && window->handle == m_owner; }
    int BarTitle() const { return m_barTitle; }

private:
    Menu* MenuOf(size_t level) const { return FindMenu(m_popups[level].menu); }
    // An item of an open pop-up; null when the program took it away meanwhile.
    const MenuItem* ItemOf(size_t level, int index) const {
        Menu* m = level < m_popups.size() ? MenuOf(level) : nullptr;
        if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
            return nullptr;
        return &m->items[static_cast<size_t>(index)];
    }
    bool IsSystem(HMENU menu) const {
        Menu* m = FindMenu(menu);
        return m && m->systemOwner;
    }
    void Notify(HMENU menu, int index, bool mouse);
    // Tells the owner that the menu is waiting for input. Run sends it at the start and again
    // after mouse and key messages.
    void Idle() { SendMessage(m_owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(m_owner)); }
    void OpenAt(HMENU menu, POINT at, int flipX, int flipY);
    void OpenSubmenu(size_t level);
    void CloseFrom(size_t level);
    void Select(size_t level, int index, bool mouse);
    void SelectFirst(size_t level);
    void Step(size_t level, int by);
    void Choose(size_t level, int index);
    void Redraw(size_t level);
    void End() { m_done = true; }

    void OnMouse(const MSG& message);
    void OnKey(WPARAM key);
    void OnCharacter(uint8_t character);
    int LevelAt(POINT screen) const;
    int ItemAt(size_t level, POINT screen) const;
    int TitleAt(POINT screen) const;
    // The left button chooses by being released. The right one does so only when the caller passed
    // TPM_RIGHTBUTTON.
    bool ChoosingButton(UINT message) const {
        return message == WM_LBUTTONUP || ((m_flags & TPM_RIGHTBUTTON) && message == WM_RBUTTONUP);
    }

    HWND m_owner;
    // Null for a system menu or a free pop-up. The bar's keys, titles and highlight then do
    // nothing, and Escape at the first level ends the loop.
    HMENU m_bar;
    uint32_t m_flags;
    int m_exceptions;
    // Ordered from the first menu to the deepest submenu. The index is the level, and closing a
    // level closes those after it.
    std::vector<OpenPopup> m_popups;
    // Index of the highlighted title, or -1. It can be set with no pop-up open, as after F10.
    int m_barTitle = -1;
    bool m_done = false;
    // Kept apart from m_chosen, because 0 is also the value of an id that was never set.
    bool m_chose = false;
    uint32_t m_chosen = 0;
    bool m_chosenSystem = false;
    RECT m_systemBox{0, 0, 0, 0};
    uint32_t m_openTime = 0;
};

// Sends WM_MENUSELECT for a highlighted item. An index outside the menu sends nothing.
void MenuLoop::Notify(HMENU menu, int index, bool mouse) {
    Menu* m = FindMenu(menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return;
    const MenuItem& item = m->items[static_cast<size_t>(index)];
    uint32_t flags =
        (item.flags & 0xFFFF) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0) | (m->systemOwner ? MF_SYSMENU : 0);
    // An item that opens a pop-up is reported by its position and a command by its id, as
    // WM_MENUSELECT defines it.
    uint32_t id = item.popup ? static_cast<uint32_t>(index) : static_cast<uint32_t>(item.id);
    SendMessage(m_owner, WM_MENUSELECT, MAKEWPARAM(static_cast<int32_t>(id), static_cast<int32_t>(flags)),
                reinterpret_cast<LPARAM>(menu));
}

void MenuLoop::OpenAt(HMENU menu, POINT at, int flipX, int flipY) {
    Menu* m = FindMenu(menu);
    if (!m)
        return;
    // The owner may add, grey or remove items while it handles this message, so it is sent before
    // the layout. The low word carries the level the pop-up will have, 0 for the first.
    SendMessage(m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(static_cast<int32_t>(m_popups.size()), m->systemOwner ? 1 : 0));
    // Looked up again because the owner may have destroyed the menu during the message.
    if (!(m = FindMenu(menu)))
        return;
    OpenPopup popup;
    popup.menu = menu;
    SIZE size = LayoutPopup(*m, popup.items);
    at = Place(at, size, flipX, flipY);
    popup.window = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, PopupClassName, "", WS_POPUP, at.x, at.y,
                                  size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    if (!popup.window)
        return;
    m_popups.push_back(popup);
    // Shown only after its record is in m_popups, so the first paint finds the items.
    // SWP_NOACTIVATE leaves the active window as it was.
    SetWindowPos(popup.window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(popup.window);
}

// Opens the pop-up of the level's selected item, if it has one and is neither greyed nor disabled.
void MenuLoop::OpenSubmenu(size_t level) {
    OpenPopup& p = m_popups[level];
    const MenuItem* found = ItemOf(level, p.selected);
    if (!found || !found->popup || (found->flags & (MF_GRAYED | MF_DISABLED)))
        return;
    const MenuItem& item = *found;
    // The submenu is already open. Mouse moves over its parent item come here again and again, and
    // without this test each would close and reopen it.
    if (m_popups.size() > level + 1 && m_popups[level + 1].menu == item.popup)
        return;
    CloseFrom(level + 1);
    RECT box = m_popups[level].items[static_cast<size_t>(p.selected)];
    RECT window;
    GetWindowRect(m_popups[level].window, &window);
    OffsetRect(&box, window.left, window.top);
    // Starting one border above the item puts the submenu's first item level with it. When flipped
    // upwards, it ends one border below the item, so its last item is level instead. Sideways it
    // overlaps the parent by one border.
    OpenAt(item.popup, POINT{window.right - Border, box.top - Border}, window.left + Border,
           box.bottom + Border);
}

void MenuLoop::CloseFrom(size_t level) {
    while (m_popups.size() > level) {
        HWND window = m_popups.back().window;
        // The record goes before the window, so nothing that runs during the destruction finds a
        // level whose window is dying.
        m_popups.pop_back();
        DestroyWindow(window);
    }
}

void MenuLoop::Redraw(size_t level) {
    if (level < m_popups.size()) {
        // UpdateWindow paints at once instead of waiting for WM_PAINT to come through the queue,
        // so the highlight keeps up with the mouse.
        InvalidateRect(m_popups[level].window, nullptr, false);
        UpdateWindow(m_popups[level].window);
    }
}

void MenuLoop::Select(size_t level, int index, bool mouse) {
    OpenPopup& p = m_popups[level];
    // Without a change there is neither a repaint nor a WM_MENUSELECT, so moving within one item
    // is quiet.
    if (p.selected == index)
        return;
    p.selected = index;
    Redraw(level);
    Notify(p.menu, index, mouse);
}

void MenuLoop::SelectFirst(size_t level) {
    Menu* m = level < m_popups.size() ? MenuOf(level) : nullptr;
    if (!m)
        return;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (IsSelectable(m->items[i])) {
            Select(level, static_cast<int>(i), false);
            return;
        }
}

// Moves the highlight up or down, past items that cannot be selected and round the ends. It gives
// up after one full round when nothing is selectable.
void MenuLoop::Step(size_t level, int by) {
    Menu* m = MenuOf(level);
    int count = m ? static_cast<int>(m->items.size()) : 0;
    if (count == 0)
        return;
    int at = m_popups[level].selected;
    for (int tries = 0; tries < count; ++tries) {
        // With nothing selected, down starts at the first item and up at the last. Adding count
        // keeps the remainder positive: with five items, up from 0 gives (0 - 1 + 5) % 5 = 4.
        at = at < 0 ? (by > 0 ? 0 : count - 1) : (at + by + count) % count;
        if (IsSelectable(m->items[static_cast<size_t>(at)])) {
            Select(level, at, false);
            return;
        }
    }
}

// Acts on an item as Return, a mnemonic or a button release does: it opens a submenu, or records
// the command and ends the loop.
void MenuLoop::Choose(size_t level, int index) {
    const MenuItem* found = ItemOf(level, index);
    if (!found)
        return;
    const MenuItem& item = *found;
    bool system = MenuOf(level)->systemOwner != nullptr;
    if (item.popup) {
        // OpenSubmenu goes by the level's selected item, not by index, so the two must agree here.
        // If nothing opens, SelectFirst finds no such level and does nothing.
        OpenSubmenu(level);
        SelectFirst(level + 1);
        return;
    }
    // A greyed or disabled command leaves the menu open and nothing chosen.
    if (!IsSelectable(item) || (item.flags & (MF_GRAYED | MF_DISABLED)))
        return;
    m_chose = true;
    m_chosen = static_cast<uint32_t>(item.id);
    m_chosenSystem = system;
    End();
}

int MenuLoop::FirstTitle() const {
    Menu* bar = FindMenu(m_bar);
    if (!bar)
        return -1;
    for (size_t i = 0; i < bar->items.size(); ++i)
        if (IsSelectable(bar->items[i]))
            return static_cast<int>(i);
    return -1;
}

int MenuLoop::TitleWithMnemonic(uint8_t character) const {
    Menu* bar = FindMenu(m_bar);
    uint8_t wanted = static_cast<uint8_t>(std::toupper(character));
    // MnemonicOf answers 0 for a text without a mnemonic, so a wanted 0 has to be refused or it
    // would match such titles.
    if (!bar || !wanted)
        return -1;
    for (size_t i = 0; i < bar->items.size(); ++i)
        if (IsSelectable(bar->items[i]) && MnemonicOf(bar->items[i].text) == wanted)
            return static_cast<int>(i);
    return -1;
}

// Highlights a title and, when open is set, drops its pop-up. Open pop-ups close first in either
// case, so a title without a pop-up leaves only the highlight.
void MenuLoop::SelectTitle(int title, bool mouse, bool open, bool fromKeyboard) {
    Menu* bar = FindMenu(m_bar);
    if (!bar || title < 0 || static_cast<size_t>(title) >= bar->items.size())
        return;
    CloseFrom(0);
    // The same title again skips the repaint and the message, but its pop-up is still opened
    // below. Down and Return use this when only the title is highlighted.
    if (title != m_barTitle) {
        m_barTitle = title;
        DrawMenuBar(m_owner);
        Notify(m_bar, title, mouse);
    }
    const MenuItem& item = bar->items[static_cast<size_t>(title)];
    if (!open || !item.popup || (item.flags & (MF_GRAYED | MF_DISABLED)))
        return;
    Window* owner = FindWindow(m_owner);
    if (!owner)
        return;
    std::vector<RECT> titles = MenuBarTitleRects(owner);
    RECT box = titles[static_cast<size_t>(title)];
    POINT origin = WindowOrigin(owner);
    // The title rectangles are relative to the window's top left, while pop-ups are placed in
    // screen coordinates.
    OffsetRect(&box, origin.x, origin.y);
    // The pop-up hangs from the title's lower left corner. Flipped upwards it ends at the title's
    // top, and flipped sideways its right edge meets the title's right edge.
    OpenAt(item.popup, POINT{box.left, box.bottom}, box.right, box.top);
    if (fromKeyboard)
        SelectFirst(0);
}

int MenuLoop::LevelAt(POINT screen) const {
    // Searched from the deepest level up, because a submenu overlaps its parent and lies over it.
    for (size_t i = m_popups.size(); i-- > 0;) {
        RECT r;
        GetWindowRect(m_popups[i].window, &r);
        if (PtInRect(&r, screen))
            return static_cast<int>(i);
    }
    return -1;
}

int MenuLoop::ItemAt(size_t level, POINT screen) const {
    POINT p = screen;
    ScreenToClient(m_popups[level].window, &p);
    const std::vector<RECT>& items = m_popups[level].items;
    for (size_t i = 0; i < items.size(); ++i)
        if (PtInRect(&items[i], p))
            return static_cast<int>(i);
    return -1;
}

// The index of a selectable title under the point, otherwise -1. Separators in the bar count as no
// title.
int MenuLoop::TitleAt(POINT screen) const {
    Window* owner = FindWindow(m_owner);
    if (!m_bar || !owner)
        return -1;
    POINT origin = WindowOrigin(owner);
    POINT p{screen.x - origin.x, screen.y - origin.y};
    std::vector<RECT> titles = MenuBarTitleRects(owner);
    Menu* bar = FindMenu(m_bar);
    for (size_t i = 0; i < titles.size(); ++i)
        if (PtInRect(&titles[i], p) && bar && IsSelectable(bar->items[i]))
            return static_cast<int>(i);
    return -1;
}

// Handles one mouse message by where it falls: an open pop-up first, then the bar, then anywhere
// else. It goes by the message's screen point, which means the same for client and non-client
// messages.
void MenuLoop::OnMouse(const MSG& message) {
    POINT at = message.pt;
    int level = LevelAt(at);
    int item = level >= 0 ? ItemAt(static_cast<size_t>(level), at) : -1;
    int title = level < 0 ? TitleAt(at) : -1;
    UINT m = message.message;
    bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
                m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
    if (level >= 0) {
        auto l = static_cast<size_t>(level);
        if (m == WM_MOUSEMOVE || down) {
            // Over a border, a separator or another unselectable place nothing changes, so the
            // highlight and any open submenu stay.
            if (const MenuItem* it = ItemOf(l, item); it && IsSelectable(*it)) {
                // Moving to another item closes the submenu of the old one before the new
                // highlight is drawn.
                if (m_popups.size() > l + 1 && m_popups[l].selected != item)
                    CloseFrom(l + 1);
                Select(l, item, true);
                OpenSubmenu(l);
            }
        } else if (ChoosingButton(m) && item >= 0) {
            Choose(l, item);
        }
        return;
    }
    if (title >= 0) {
        // With the left button held, dragging along the bar opens titles even when no pop-up is
        // open. Without it, mere movement switches titles only while one is open.
        bool held = GetKeyState(VK_LBUTTON) < 0;
        if (down && title == m_barTitle && !m_popups.empty())
            End(); // a second click on the open title closes the menu
        else if (down || (m == WM_MOUSEMOVE && title != m_barTitle && (!m_popups.empty() || held)))
            SelectTitle(title, true, true, false);
        return;
    }
    // The subtraction is unsigned, so it stays right when the clock wraps round. Loops that never
    // called NoteSystemBox have an empty box, which contains no point.
    if (down && PtInRect(&m_systemBox, at) && message.time - m_openTime <= GetDoubleClickTime() &&
        IsSystemCommandEnabled(m_owner, SC_CLOSE)) {
        // The second click of a double click on the system-menu box closes
        // the window.
        m_chose = true;
        m_chosen = SC_CLOSE;
        m_chosenSystem = true;
    }
    // Only a press ends the loop here. Moves and releases outside are ignored, so letting go of
    // the button that opened the menu does not close it.
    if (down)
        End(); // a click outside the menus
}

void MenuLoop::OnKey(WPARAM key) {
    size_t deepest = m_popups.size();
    switch (key) {
    case VK_ESCAPE:
        // In a bar's menu Escape first closes the pop-up and leaves the title highlighted; a
        // second Escape ends the loop. Without a bar the first level ends it directly.
        if (deepest == 0 || (deepest == 1 && !m_bar))
            End();
        else
            CloseFrom(deepest - 1);
        return;
    case VK_MENU:
    case VK_F10:
        End();
        return;
    case VK_UP:
    case VK_DOWN:
        if (deepest > 0)
            Step(deepest - 1, key == VK_DOWN ? 1 : -1);
        else if (m_barTitle >= 0)
            SelectTitle(m_barTitle, false, true, true);
        return;
    case VK_LEFT:
        // From a submenu Left goes back one level. From the first level or the bare bar it moves
        // to the title before.
        if (deepest > 1) {
            CloseFrom(deepest - 1);
        } else if (m_bar && m_barTitle >= 0) {
            Menu* bar = FindMenu(m_bar);
            int count = static_cast<int>(bar->items.size());
            int at = m_barTitle;
            // Wraps from the first title to the last: with four titles, (0 - 1 + 4) % 4 = 3. The
            // walk stops at the current title when no other is selectable.
            do
                at = (at - 1 + count) % count;
            while (at != m_barTitle && !IsSelectable(bar->items[static_cast<size_t>(at)]));
            // The new title opens only if a pop-up was open before, so browsing a bar that is
            // merely highlighted opens nothing.
            SelectTitle(at, false, deepest > 0, true);
        }
        return;
    case VK_RIGHT: {
        if (deepest > 0) {
            const MenuItem* it = ItemOf(deepest - 1, m_popups[deepest - 1].selected);
            // On an item with a pop-up, Right goes into it; the new level's index equals the old
            // number of levels. On other items it moves on along the bar.
            if (it && it->popup) {
                OpenSubmenu(deepest - 1);
                SelectFirst(deepest);
                return;
            }
        }
        if (m_bar && m_barTitle >= 0) {
            Menu* bar = FindMenu(m_bar);
            int count = static_cast<int>(bar->items.size());
            int at = m_barTitle;
            do
                at = (at + 1) % count;
            while (at != m_barTitle && !IsSelectable(bar->items[static_cast<size_t>(at)]));
            SelectTitle(at, false, deepest > 0, true);
        }
        return;
    }
    case VK_RETURN:
        if (deepest > 0)
            Choose(deepest - 1, m_popups[deepest - 1].selected);
        else if (m_barTitle >= 0)
            SelectTitle(m_barTitle, false, true, true);
        return;
    default:
        return;
    }
}

void MenuLoop::OnCharacter(uint8_t character) {
    // Return, Escape, Tab and Backspace also arrive as characters after their key-down. OnKey has
    // already had its chance at them, so they are dropped here.
    if (character < ' ')
        return;
    uint8_t wanted = static_cast<uint8_t>(std::toupper(character));
    if (m_popups.empty()) {
        int title = TitleWithMnemonic(character);
        if (title >= 0)
            SelectTitle(title, false, true, true);
        return;
    }
    size_t level = m_popups.size() - 1;
    Menu* m = MenuOf(level);
    if (!m)
        return;
    std::vector<int> matches;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (IsSelectable(m->items[i]) && MnemonicOf(m->items[i].text) == wanted)
            matches.push_back(static_cast<int>(i));
    if (matches.empty())
        return;
    // A mnemonic that fits just one item chooses it at once. It is selected first, since Choose
    // opens the submenu of the selected item.
    if (matches.size() == 1) {
        Select(level, matches[0], false);
        Choose(level, matches[0]);
        return;
    }
    // Several items share the mnemonic: each press moves to the next.
    int current = m_popups[level].selected;
    // The matches are in rising order, so this finds the first one after the highlight. With
    // matches 1 and 4, a highlight at 1 goes to 4, and one at 4 finds none and wraps to 1. With no
    // highlight (-1) it takes 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), current);
    Select(level, next == matches.end() ? matches[0] : *next, false);
}

// Takes messages for every window of the thread until the menu is done. Mouse and keyboard
// messages stay in the loop and the rest are dispatched.
bool MenuLoop::Run() {
    Idle();
    while (!m_done) {
        // Checked before each message, because any earlier one may have destroyed the owner or
        // moved the capture. Leaving this way chooses nothing.
        if (!IsWindow(m_owner) || GetCapture() != m_owner)
            break; // WM_CANCELMODE, or another window took the mouse
        MSG message;
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage())
                break; // no more input can come
            continue;
        }
        UINT m = message.message;
        if (m == WM_QUIT) {
            // Posted again, since this loop has taken the message that the program's own loop
            // needs in order to end.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)) {
            // Non-client mouse messages stand in the same order as the client ones, so a fixed
            // offset turns WM_NCLBUTTONDOWN into WM_LBUTTONDOWN and OnMouse needs only one set of
            // names.
            if (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)
                message.message = m + (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
            OnMouse(message);
            if (!m_done)
                Idle();
            continue;
        }
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
            // Posts the character for a later turn, where OnCharacter looks for a mnemonic. The
            // key itself is handled now.
            TranslateMessage(&message);
            Idle();
            // The owner may take further messages while it handles WM_ENTERIDLE. If the key's
            // release was among them, the key is not acted on.
            if (GetKeyState(static_cast<int>(message.wParam)) < 0)
                OnKey(message.wParam);
            continue;
        }
        if (m == WM_CHAR || m == WM_SYSCHAR) {
            OnCharacter(static_cast<uint8_t>(message.wParam));
            continue;
        }
        // Releases are swallowed, so the owner does not see the end of a key whose press the menu
        // used.
        if (m == WM_KEYUP || m == WM_SYSKEYUP)
            continue;
        DispatchMessage(&message);
    }
    return m_chose;
}

// Draws one pop-up from the loop's state.
void PaintPopup(HWND window, HDC dc) {
    const OpenPopup* popup = RunningLoop() ? RunningLoop()->PopupOf(window) : nullptr;
    Menu* menu = popup ? FindMenu(popup->menu) : nullptr;
    RECT client;
    GetClientRect(window, &client);
    FillSystemColour(dc, client, COLOR_MENU);
    DrawRaisedEdge(dc, client);
    if (!menu)
        return;
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(MenuFont()));
    SetBkMode(dc, TRANSPARENT);
    // Bounded by both lists, since the program may have added or removed items after the layout
    // was made.
    for (size_t i = 0; i < menu->items.size() && i < popup->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        RECT box = popup->items[i];
        if (item.flags & MF_SEPARATOR) {
            // Two lines, dark over light, make the groove: a separator from 20 to 28 has them at
            // 23 and 24.
            int y = (box.top + box.bottom) / 2 - 1;
            FillSystemColour(dc, RECT{box.left + 1, y, box.right - 1, y + 1}, COLOR_BTNSHADOW);
            FillSystemColour(dc, RECT{box.left + 1, y + 1, box.right - 1, y + 2}, COLOR_BTNHIGHLIGHT);
            continue;
        }
        bool lit = static_cast<int>(i) == popup->selected;
        bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (lit)
            FillSystemColour(dc, box, COLOR_HIGHLIGHT);
        int colour = grey ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        COLORREF ink = GetSysColor(colour);
        // The embossed look is for greyed text on the plain menu colour, not on the highlight.
        bool embossed = grey && !lit;
        if (item.flags & MF_CHECKED)
            DrawCheckGlyph(dc, RECT{box.left, box.top, box.left + Gutter, box.bottom}, ink);
        RECT text{box.left + Gutter, box.top, box.right - Gutter, box.bottom};
        DrawItemText(dc, LeftPart(item.text).c_str(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, colour,
                     embossed);
        std::string right = RightPart(item.text);
        if (!right.empty())
            DrawItemText(dc, right.c_str(), text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, colour, embossed);
        if (item.popup)
            DrawArrowGlyph(dc, RECT{box.right - Gutter, box.top, box.right, box.bottom},
                           ArrowDirection::Right, 4, ink);
    }
    SelectObject(dc, oldFont);
}

LRESULT PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Answers that the background is done, because PaintPopup fills the whole client area itself.
    // Erasing first would make the menu flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc)
            PaintPopup(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    // A click in the menu must not take activation away from the owner's window.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

// The end of every loop, whatever ended it.
void AnnounceClose(HWND owner) {
    // Flags of 0xFFFF with no menu handle are how WM_MENUSELECT says that the menu has closed.
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// Opens the window's system menu below its system-menu box (or at the
// window's top left when it has none).
void OpenSystemMenu(MenuLoop& loop, HWND window, bool fromKeyboard) {
    Window* w = FindWindow(window);
    // Asking without the revert flag gives the window's own copy of the system menu, including
    // what the program changed in it.
    HMENU system = GetSystemMenu(window, false);
    if (!w || !system)
        return;
    CaptionLayout layout = LayoutCaption(w);
    POINT origin = WindowOrigin(w);
    RECT box = IsRectEmpty(&layout.systemMenu) ? layout.caption : layout.systemMenu;
    loop.OpenPopupAt(system, POINT{origin.x + box.left, origin.y + box.bottom}, fromKeyboard);
}

// Whether the last key-down was Alt itself; only AltReleasedAlone reads and writes it.
bool& AltAlone() {
    return WindowManager().menus.altAlone;
}

} // namespace

bool MenuLoopRunning() {
    return RunningLoop() != nullptr;
}

int HighlightedBarTitle(const Window* window) {
    return RunningLoop() && RunningLoop()->IsBarOf(window) ? RunningLoop()->BarTitle() : -1;
}

namespace {

// Runs the loop of a menu bar (or, without a bar, of the system menu) that
// start opens; start answers false when nothing opens. Once the menus are
// gone the close is announced and the choice posted.
template <typename Start> void RunOwnedLoop(HWND window, HMENU bar, Start start) {
    bool chose = false;
    uint32_t chosen = 0;
    bool system = false;
    {
        // The inner block ends the loop's life before the owner hears of the result. By then the
        // pop-ups are gone and a handler may start a menu of its own.
        MenuLoop loop(window, bar, TPM_LEFTBUTTON);
        // Nothing was opened, so neither the close nor a choice is announced.
        if (!start(loop))
            return;
        chose = loop.Run();
        chosen = loop.Chosen();
        system = loop.ChosenFromSystemMenu();
    }
    AnnounceClose(window);
    if (!chose)
        return;
    if (system) {
        POINT cursor;
        GetCursorPos(&cursor);
        // Posted rather than sent, so the command runs from the owner's message loop after this
        // call has returned.
        PostMessage(window, WM_SYSCOMMAND, chosen, MAKELPARAM(cursor.x, cursor.y));
    } else {
        // Only the low word carries the id; a high word of zero marks a command that comes from a
        // menu.
        PostMessage(window, WM_COMMAND, chosen & 0xFFFF, 0);
    }
}

void RunSystemMenu(HWND window, bool fromKeyboard) {
    RunOwnedLoop(window, nullptr, [&](MenuLoop& loop) {
        loop.Begin(GetSystemMenu(window, false));
        // Looked up after WM_INITMENU, since the owner may have destroyed the window while
        // handling it.
        Window* w = FindWindow(window);
        if (!w)
            return false;
        if (!fromKeyboard) {
            RECT box = LayoutCaption(w).systemMenu;
            POINT origin = WindowOrigin(w);
            OffsetRect(&box, origin.x, origin.y);
            // Only a menu opened by the mouse can be closed by a double click, which is timed from
            // the press that opened it.
            loop.NoteSystemBox(box, static_cast<uint32_t>(GetMessageTime()));
        }
        OpenSystemMenu(loop, window, fromKeyboard);
        return true;
    });
}

} // namespace

void RunMouseMenu(HWND window, int hitCode, POINT screen) {
    Window* w = FindWindow(window);
    // Menus do not nest: a press that arrives while a loop runs starts no second one.
    if (!w || RunningLoop())
        return;
    if (hitCode == HTSYSMENU) {
        if (w->style & WS_SYSMENU)
            RunSystemMenu(window, false);
        return;
    }
    HMENU bar = GetMenu(window);
    if (!bar)
        return;
    RunOwnedLoop(window, bar, [&](MenuLoop& loop) {
        loop.Begin(bar);
        Window* current = FindWindow(window);
        if (!current)
            return false;
        POINT origin = WindowOrigin(current);
        std::vector<RECT> titles = MenuBarTitleRects(current);
        // Finds the pressed title in window coordinates. The loop runs even when the press was on
        // an empty part of the bar, with no title highlighted yet.
        for (size_t i = 0; i < titles.size(); ++i)
            if (PtInRect(&titles[i], POINT{screen.x - origin.x, screen.y - origin.y}))
                loop.SelectTitle(static_cast<int>(i), true, true, false);
        return true;
    });
}

void RunKeyboardMenu(HWND window, uint8_t character) {
    Window* w = FindWindow(window);
    if (!w || RunningLoop())
        return;
    HMENU bar = GetMenu(window);
    if (character == ' ' || !bar) {
        // Without a bar only Alt+Space opens a menu: the system menu.
        if ((w->style & WS_SYSMENU) && character == ' ')
            RunSystemMenu(window, true);
        return;
    }
    RunOwnedLoop(window, bar, [&](MenuLoop& loop) {
        int title = character ? loop.TitleWithMnemonic(character) : loop.FirstTitle();
        if (title < 0)
            return false; // no title answers the mnemonic: nothing opens
        // Sent only once a title is known, so an Alt key that matches no title causes no
        // WM_INITMENU.
        loop.Begin(bar);
        // With a mnemonic the title's pop-up opens at once. For Alt alone or F10 the character is
        // 0 and the first title is only highlighted.
        loop.SelectTitle(title, false, character != 0, true);
        return true;
    });
}

bool AltReleasedAlone(UINT message, WPARAM key) {
    if (message == WM_SYSKEYDOWN || message == WM_KEYDOWN) {
        // Each key-down overwrites the flag. Alt down sets it, and F pressed while Alt is held
        // clears it, so letting Alt go afterwards answers false.
        AltAlone() = message == WM_SYSKEYDOWN && key == VK_MENU;
        return false;
    }
    if (message == WM_SYSKEYUP && key == VK_MENU) {
        bool alone = AltAlone();
        // Cleared on release, so a second Alt-up without a new press is not reported.
        AltAlone() = false;
        return alone;
    }
    return false;
}

} // namespace platform::gui

namespace platform {

bool IsMenuLoopRunning() {
    return gui::MenuLoopRunning();
}

uint32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, HWND owner, const RECT*) {
    return TrackPopupMenuHighlighting(menu, flags, x, y, owner, 0);
}

// Runs a free pop-up menu and returns when it has closed. It answers 0 at once when the menu or
// owner is not valid or another menu loop is running.
uint32_t TrackPopupMenuHighlighting(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner,
                                    uint32_t highlightedId) {
    gui::Menu* m = gui::FindMenu(menu);
    if (!m || !IsWindow(owner) || gui::RunningLoop())
        return 0;
    bool chose;
    uint32_t chosen;
    bool system;
    {
        gui::MenuLoop loop(owner, nullptr, flags);
        loop.Begin(menu);
        std::vector<RECT> items;
        SIZE size = gui::LayoutPopup(*m, items);
        POINT at{x, y};
        // The point names the edge or middle that the flags ask for. With a width of 100 and x at
        // 300, right alignment starts the menu at 200 and centring at 250.
        if (flags & TPM_RIGHTALIGN)
            at.x -= size.cx;
        else if (flags & TPM_CENTERALIGN)
            at.x -= size.cx / 2;
        if (flags & TPM_BOTTOMALIGN)
            at.y -= size.cy;
        else if (flags & TPM_VCENTERALIGN)
            at.y -= size.cy / 2;
        loop.OpenPopupAt(menu, at, false);
        // An id of 0 means no highlight. This comes after opening, since HighlightItem works on
        // the first open pop-up.
        if (highlightedId != 0)
            loop.HighlightItem(highlightedId);
        chose = loop.Run();
        chosen = loop.Chosen();
        system = loop.ChosenFromSystemMenu();
    }
    gui::AnnounceClose(owner);
    // With this flag the caller gets the id itself and the owner gets no command; 0 then means
    // that nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return chose ? chosen : 0;
    // Sent, not posted, so the owner has handled the command before this call returns. The menus
    // of the bar post theirs instead.
    if (chose && !(flags & TPM_NONOTIFY))
        SendMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, system ? chosen : (chosen & 0xFFFF), 0);
    return chose ? 1 : 0;
}

} // namespace platform
