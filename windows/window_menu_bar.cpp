/*
 * Lays out a row of menu titles across a window and turns mouse presses, Alt keys and menu
 * shortcuts into actions. Titles are numbered from 1, their slots in m_titles from 0, and one bit
 * mask holds which titles are disabled. TrackMouse and HandleEvent both lead to OpenTitle, which
 * highlights a title, runs its pop-up and puts the chosen action into the result. While the pop-up
 * runs, HandleEvent still gets idle messages and arrow keys; it closes the menu through
 * CloseOpenMenu, and OpenTitle then moves on to m_targetTitle or answers Cancelled to its caller.
 * Highlight changes repaint the bar through m_highlighted.
 */
#include "windows/window_menu_bar.h"

#include <algorithm>
#include <utility>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/system_parameters.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/container_object.h"
#include "windows/part_editors.h"

namespace {

// The text without its "&" marks.
void StripTitleMarks(const CountedString& text, CountedString& out) {
    // The output is emptied before the text is read, so the two must be different strings. "&File"
    // gives "File", and "A&&B" gives "AB", since a doubled mark is dropped as well.
    out.SetLength(0);
    for (int32_t i = 1; i <= text.Length(); ++i)
        if (text.At(i) != '&')
            out.AppendChar(text.At(i));
}

constexpr int16_t RasterCopy = 0;
// System colours of the bar: its face, its text, a highlighted title, its
// text, the shadow line and greyed text.
constexpr int SystemMenu = 4;
constexpr int SystemMenuText = 7;
constexpr int SystemHighlight = 13;
constexpr int SystemHighlightText = 14;
constexpr int SystemShadow = 16;
constexpr int SystemGreyText = 17;

// Under the 3D look the result is a system colour index tagged with SystemColourBase, not a plain
// colour value; DrawTitle therefore compares it with White in its flat branch alone.
ColourValue Role(int index, ColourValue flat) {
    return ThreeDLook() ? (SystemColourBase | static_cast<ColourValue>(index)) : flat;
}

// Folds a to z only; an accented letter stays as it is, so its two cases count as different keys
// in TitleOfKey.
uint8_t Upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// The press phases of the tracking.
constexpr int16_t PhasePressed = 3;
constexpr int16_t PhasePressedAgain = 5;
// The bar's least and largest widths.
constexpr int16_t MinimumBarWidth = 20;
constexpr int16_t MaximumBarWidth = 15000;
// The detail of the field event a double click on the bar answers with.
constexpr int32_t DoubleClickDetail = 4;
// The pattern raster operations of the dither: the pattern ANDed, ORed.
constexpr uint32_t PatternAnd = 0x00A000C9;
constexpr uint32_t PatternOr = 0x00FA0089;

// One set of fonts shared by every bar, built on the first call.
MenuBarFonts& Fonts() {
    static MenuBarFonts fonts;
    return fonts;
}

} // namespace

const MenuBarFonts& TheMenuBarFonts() {
    return Fonts();
}

void FontFromLogFont(const platform::LOGFONT& font, int32_t pixelsPerInch, FontSpec& out, uint8_t& style) {
    // Guards the division below against a device that reports no resolution.
    if (pixelsPerInch <= 0)
        pixelsPerInch = 96;
    // Zero-filled and one longer than the capacity, so the name stays terminated even when it
    // fills all the places.
    char face[FontSpec::FaceCapacity + 1] = {};
    for (int i = 0; i < FontSpec::FaceCapacity && font.lfFaceName[i] != 0; ++i)
        face[i] = font.lfFaceName[i];
    // The sign of lfHeight tells character height from cell height; both are converted alike here.
    const int32_t height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    // Pixels to points, rounded to the nearest by the added half inch: a height of -14 at 96 per
    // inch gives (48 + 1008) / 96 = 11. The clamp keeps the size within the byte it is cast to,
    // and a height of 0 becomes 1, so the size cannot be the 0 that the constructor reads as "no
    // font".
    const int32_t points = std::clamp((pixelsPerInch / 2 + height * 72) / pixelsPerInch, 1, 255);
    FontSpec::Set(out, face, static_cast<uint8_t>(points), font.lfPitchAndFamily, font.lfCharSet, 0);
    style = 0;
    if (font.lfItalic != 0)
        style |= StyleItalic;
    // Weights from 600 up count as bold, so semi-bold does too.
    if (font.lfWeight > 599)
        style |= StyleBold;
}

void InitMenuBarFonts() {
    MenuBarFonts& fonts = Fonts();
    platform::NONCLIENTMETRICS metrics;
    // The system's fonts are taken under the 3D look alone; without it, or when the query fails,
    // the default font at the end serves.
    if (ThreeDLook() &&
        platform::SystemParametersInfo(platform::SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        platform::HDC screen = platform::GetDC(nullptr);
        const int32_t perInch =
            screen != nullptr ? platform::GetDeviceCaps(screen, platform::LOGPIXELSY) : 96;
        if (screen != nullptr)
            platform::ReleaseDC(nullptr, screen);
        FontFromLogFont(metrics.lfMenuFont, perInch, fonts.menu, fonts.menuStyle);
        FontFromLogFont(metrics.lfStatusFont, perInch, fonts.status, fonts.statusStyle);
        fonts.scrollBarWidth = metrics.iScrollWidth;
        return;
    }
    // This path sets the menu font and its style; the status font and the scroll bar width keep
    // what they held.
    ScreenValues().defaultFontSpec(fonts.menu);
    fonts.menuStyle = 0;
}

// The bar takes neither focus nor keys as a field does; keys reach it through FindKeyTarget and
// HandleEvent.
WindowMenuBar::WindowMenuBar(int32_t ident, VisualObject* container, Rect rect)
    : VisualObject(ObjectKindMenuBar, ident, container, rect) {
    m_noFocus = 1;
    m_noKeys = 1;
    m_barRect = rect;
    // A size of 0 means the shared font is not set yet, and the port then keeps its own. The font
    // is copied, so a bar built before InitMenuBarFonts does not pick up the later one.
    if (Fonts().menu.size != 0) {
        m_port.m_font = Fonts().menu;
        m_port.m_style = Fonts().menuStyle;
    }
}

WindowMenuBar::~WindowMenuBar() {
    ClearTitles();
}

void WindowMenuBar::AddMenu(MenuRef& menu) {
    AddMenu(menu, nullptr, 0);
}

void WindowMenuBar::AddMenu(MenuRef& menu, Library* owner, int32_t menuNumber) {
    // A full bar or an unset menu is ignored without any sign to the caller.
    if (m_count >= MaxMenuBarTitles || !menu.IsSet())
        return;
    Title& title = m_titles[static_cast<size_t>(m_count)];
    const bool enabled = menu.IsLineEnabled(0);
    title.menu.Assign(menu);
    title.owner = owner;
    title.number = menuNumber;
    title.ownText = false;
    // The count goes up before the flag is set, because SetTitleFlag refuses numbers above it. The
    // flag is written for an enabled title too, which clears a bit left in that place.
    ++m_count;
    SetTitleFlag(m_count, enabled, false);
    LayoutTitles();
}

// Gives the menu references back and forgets the open and highlighted titles. Unlike RemoveTitle
// it asks for no repaint.
void WindowMenuBar::ClearTitles() {
    for (int32_t n = 0; n < m_count; ++n)
        m_titles[static_cast<size_t>(n)].menu.Release();
    m_count = 0;
    m_disabledMask = 0;
    m_openTitle = 0;
    m_highlighted = 0;
}

int32_t WindowMenuBar::FindTitle(uint16_t instance) const {
    for (int32_t n = 0; n < m_count; ++n)
        if (m_titles[static_cast<size_t>(n)].menu.Instance() == instance)
            return n + 1;
    return 0;
}

bool WindowMenuBar::GetTitleIdentity(int32_t n, Library*& owner, int32_t& menuNumber) const {
    // Cleared first, so a wrong number leaves null and 0 in the outputs.
    owner = nullptr;
    menuNumber = 0;
    if (n < 1 || n > m_count)
        return false;
    const Title& title = m_titles[static_cast<size_t>(n - 1)];
    owner = title.owner;
    menuNumber = title.number;
    // False also for a title added without an owner and number, although the title exists.
    return owner != nullptr || menuNumber != 0;
}

bool WindowMenuBar::FindTitleIdentityByText(const CountedString& text, Library*& owner,
                                            int32_t& menuNumber) const {
    String255 wanted;
    StripTitleMarks(text, wanted);
    for (int32_t n = 1; n <= m_count; ++n) {
        String255 shown, plain;
        GetTitleText(n, shown);
        StripTitleMarks(shown, plain);
        // The first title with the same text decides: if it carries no identity the answer is
        // false, and later titles of the same text are not tried.
        if (plain.Length() == wanted.Length() && plain.CompareNoCase(wanted) == 0)
            return GetTitleIdentity(n, owner, menuNumber);
    }
    owner = nullptr;
    menuNumber = 0;
    return false;
}

int32_t WindowMenuBar::FindTitle(Library* owner, int32_t menuNumber) const {
    MenuRef wanted;
    // An owner selects the lookup by class, a null owner the lookup by number. The search then
    // goes by the menu's instance and not by the stored owner and number, so it also finds a title
    // that was added without them.
    if (owner != nullptr ? !wanted.FindByClass(owner, menuNumber) : !wanted.Find(menuNumber))
        return 0;
    int32_t found = FindTitle(wanted.Instance());
    // The reference was needed just for the lookup and is given back before returning.
    wanted.Release();
    return found;
}

void WindowMenuBar::SetTitleText(int32_t n, const CountedString& text, bool relayout) {
    if (n < 1 || n > m_count)
        return;
    Title& title = m_titles[static_cast<size_t>(n - 1)];
    // From here on this text hides the menu's own title line. Without relayout the titles keep
    // their old edges and no repaint is asked for, so several texts can be changed before one
    // layout.
    title.shown.Copy(text);
    title.ownText = true;
    if (relayout)
        LayoutTitles();
}

void WindowMenuBar::GetTitleText(int32_t n, CountedString& out) const {
    out.SetLength(0);
    if (n < 1 || n > m_count)
        return;
    const Title& title = m_titles[static_cast<size_t>(n - 1)];
    if (title.ownText)
        out.Copy(title.shown);
    else
        title.menu.GetLineText(0, out, true);
}

int16_t WindowMenuBar::TitleStart(int32_t n) const {
    return n >= 1 && n <= m_count ? m_titles[static_cast<size_t>(n - 1)].start : 0;
}

int16_t WindowMenuBar::TitleEnd(int32_t n) const {
    return n >= 1 && n <= m_count ? m_titles[static_cast<size_t>(n - 1)].end : 0;
}

// Places the titles side by side from 0, relative to the bar's left edge. Each end is the next
// title's start: text widths of 30 and 40 with a padding of P give 0 to 30+P and 30+P to 70+2P.
// Needed after any change of text, font or order, since hit tests and drawing read these edges.
void WindowMenuBar::LayoutTitles() {
    int32_t x = 0;
    String255 text;
    for (int32_t n = 1; n <= m_count; ++n) {
        Title& title = m_titles[static_cast<size_t>(n - 1)];
        GetTitleText(n, text);
        int32_t width =
            m_port.TextWidth(text.Text(), static_cast<int16_t>(text.Length()), m_port.m_font, m_port.m_style);
        title.start = static_cast<int16_t>(std::min(x, 32767));
        // The cap keeps the edges within 16 bits; a title that starts at 32767 gets an empty range
        // and cannot be hit.
        x = std::min(x + width + MenuTitlePadding, 32767);
        title.end = static_cast<int16_t>(x);
    }
    Invalidate(true, false);
}

void WindowMenuBar::RemoveTitle(int32_t n) {
    if (n < 1 || n > m_count)
        return;
    m_titles[static_cast<size_t>(n - 1)].menu.Release();
    // Runs while m_count still includes the removed title, so the last slot is moved down as well.
    for (int32_t k = n; k < m_count; ++k)
        MoveSlot(k, k + 1);
    // The bits of the later titles move down with them.
    const uint32_t below = n > 1 ? (m_disabledMask & ((1u << (n - 1)) - 1)) : 0;
    // For n = 2 and mask 1010 (titles 2 and 4 disabled), below is 0 and above is (1010 >> 2) << 1
    // = 100, so the old title 4 stays disabled as title 3. The test for 32 avoids a shift by the
    // full width, which is undefined.
    const uint32_t above = n < 32 ? (m_disabledMask >> n) << (n - 1) : 0;
    m_disabledMask = below | above;
    --m_count;
    if (m_openTitle == n)
        m_openTitle = 0;
    if (m_highlighted == n)
        m_highlighted = 0;
    LayoutTitles();
}

bool WindowMenuBar::MoveTitle(int32_t from, int32_t to, bool relayout) {
    if (m_count == 0)
        return false;
    // Out-of-range numbers go to the nearest end, so a target of 0 means the first title. The
    // clamp needs at least one title, hence the test for an empty bar above.
    from = std::clamp(from, 1, m_count);
    to = std::clamp(to, 1, m_count);
    if (from == to)
        return false;
    Title& moved = m_titles[static_cast<size_t>(from - 1)];
    // The moved title is held aside because the first step of the loop overwrites its slot.
    MenuRef kept;
    kept.Assign(moved.menu);
    Library* keptOwner = moved.owner;
    const int32_t keptNumber = moved.number;
    const bool keptOwnText = moved.ownText;
    const String255 keptText = moved.shown;
    bool keptEnabled = IsTitleEnabled(from);
    int32_t step = from < to ? 1 : -1;
    // Shifts the titles between the two places by one towards the gap. Moving 1 to 3 turns A B C
    // into B C C and then, with the kept title put back, into B C A. Each flag is read from its
    // old place before the next step overwrites it.
    for (int32_t k = from; k != to; k += step) {
        MoveSlot(k, k + step);
        SetTitleFlag(k, IsTitleEnabled(k + step), false);
    }
    Title& target = m_titles[static_cast<size_t>(to - 1)];
    target.menu.Assign(kept);
    target.owner = keptOwner;
    target.number = keptNumber;
    target.ownText = keptOwnText;
    target.shown.Copy(keptText);
    SetTitleFlag(to, keptEnabled, false);
    if (relayout)
        LayoutTitles();
    return true;
}

// Copies a title's menu, identity and text but neither its disabled bit nor its edges: callers
// move the bit themselves, and LayoutTitles computes the edges. The source loses its identity and
// is left to be overwritten or dropped.
void WindowMenuBar::MoveSlot(int32_t to, int32_t from) {
    Title& target = m_titles[static_cast<size_t>(to - 1)];
    Title& source = m_titles[static_cast<size_t>(from - 1)];
    target.menu.Assign(source.menu);
    target.owner = source.owner;
    target.number = source.number;
    target.ownText = source.ownText;
    target.shown.Copy(source.shown);
    source.owner = nullptr;
    source.number = 0;
    source.ownText = false;
}

bool WindowMenuBar::SetTitleFlag(int32_t n, bool enabled, bool redraw) {
    if (n < 1 || n > m_count)
        return false;
    // Title n has bit n - 1, so the mask can serve at most 32 titles.
    const uint32_t bit = 1u << (n - 1);
    m_disabledMask = enabled ? (m_disabledMask & ~bit) : (m_disabledMask | bit);
    if (redraw)
        Invalidate(true, false);
    return true;
}

// The range test comes first to keep the shift valid; a number outside the bar counts as disabled.
bool WindowMenuBar::IsTitleEnabled(int32_t n) const {
    return n >= 1 && n <= m_count && (m_disabledMask & (1u << (n - 1))) == 0;
}

// The position is relative to the bar's left edge. A title's right edge belongs to the next one,
// and 0 means no title was hit.
int32_t WindowMenuBar::TitleAt(int16_t x) const {
    for (int32_t n = 1; n <= m_count; ++n)
        if (x >= TitleStart(n) && x < TitleEnd(n))
            return n;
    return 0;
}

// Without a parent every title is allowed. Key searches ask this for title after title, and again
// when the key is handled, so the parent's answer must bear being asked repeatedly for one key.
bool WindowMenuBar::ParentAllows(int32_t n) {
    return m_parent == nullptr || m_parent->PrepareContextMenu(static_cast<int16_t>(n));
}

MenuBarOpening WindowMenuBar::OpenTitle(int32_t n, ActionResult& result) {
    MenuBarOpening outcome = MenuBarOpening::None;
    while (n >= 1 && n <= m_count) {
        // Cleared before the pop-up runs, because StepTarget sets it from inside. With title 2
        // open, the right arrow stores 3 and closes the menu; this round ends as Cancelled, and
        // the loop goes round again with 3.
        m_targetTitle = 0;
        outcome = MenuBarOpening::None;
        std::unique_ptr<PendingAction> chosen;
        if (ParentAllows(n) && m_titles[static_cast<size_t>(n - 1)].menu.IsSet()) {
            if (m_openTitle != 0 && m_openTitle != n)
                DrawTitleNormal(m_openTitle);
            m_openTitle = n;
            DrawTitleHighlighted(n);
            m_menuOpen = true;
            m_cancelled = false;
            // A disabled title is highlighted but opens nothing; it ends as None and is drawn
            // normal again below.
            if (IsTitleEnabled(n) && m_nativeWindow != nullptr) {
                platform::RECT anchor{m_barRect.left + TitleStart(n), m_barRect.top,
                                      m_barRect.left + TitleEnd(n), m_barRect.bottom};
                // Passing two points converts the whole rectangle from window to screen
                // coordinates.
                platform::MapWindowPoints(m_nativeWindow->m_window, nullptr,
                                          reinterpret_cast<platform::POINT*>(&anchor), 2);
                chosen =
                    m_titles[static_cast<size_t>(n - 1)].menu.PopUp(m_nativeWindow->m_window, anchor, 0, 0);
            }
            // m_cancelled is set by CloseOpenMenu, so a menu that ends without a choice in another
            // way counts as None.
            if (chosen == nullptr && m_cancelled)
                outcome = MenuBarOpening::Cancelled;
        }
        // After Cancelled the title stays open and highlighted, so that the next round, or the
        // caller that looks under the pointer again, can turn it off when another title takes
        // over.
        if (outcome != MenuBarOpening::Cancelled) {
            if (m_openTitle != 0)
                DrawTitleNormal(m_openTitle);
            m_openTitle = 0;
            m_menuOpen = false;
            if (chosen != nullptr) {
                EventObject::RetypeAction(EventRelabelledMessage, chosen);
                result.Replace(std::move(chosen));
                outcome = MenuBarOpening::Chosen;
            }
        }
        m_menuOpen = false;
        n = m_targetTitle;
        m_targetTitle = 0;
    }
    // Matters when the first number is outside the bar: the loop then does not run, and a title
    // left open by an earlier cancel is closed here.
    if (outcome != MenuBarOpening::Cancelled && m_openTitle != 0 && IsTitleEnabled(m_openTitle)) {
        DrawTitleNormal(m_openTitle);
        m_openTitle = 0;
    }
    return outcome;
}

bool WindowMenuBar::OpenTitleHasSubmenu(int32_t command) const {
    if (m_openTitle < 1 || m_openTitle > m_count)
        return false;
    const MenuRef& menu = m_titles[static_cast<size_t>(m_openTitle - 1)].menu;
    return menu.IsSet() && InstalledMenus().GetLineSubmenu(menu.Instance(), command) != 0;
}

void WindowMenuBar::CloseOpenMenu() {
    if (!m_menuOpen)
        return;
    // Both flags change before the message is sent: a nested call returns at once, and OpenTitle
    // finds m_cancelled set when the pop-up returns.
    m_menuOpen = false;
    m_cancelled = true;
    if (m_nativeWindow != nullptr)
        platform::SendMessage(m_nativeWindow->m_window, platform::WM_CANCELMODE, 0, 0);
}

void WindowMenuBar::StepTarget(int32_t step) {
    if (m_openTitle == 0 || m_count == 0)
        return;
    int32_t at = m_openTitle;
    // Steps round the bar past disabled titles. Adding m_count keeps the remainder from going
    // negative: of three titles, left from 1 gives (1 - 1 - 1 + 3) % 3 + 1 = 3, and right from 3
    // gives 1.
    do
        at = (at - 1 + step + m_count) % m_count + 1;
    while (at != m_openTitle && !IsTitleEnabled(at));
    // No other title is enabled, so the open menu is left as it is.
    if (at == m_openTitle) {
        m_targetTitle = 0;
        return;
    }
    m_targetTitle = at;
    CloseOpenMenu();
}

// The first enabled and allowed title whose menu knows the key supplies the action; the caller
// owns it.
std::unique_ptr<PendingAction> WindowMenuBar::CommandOfKey(uint32_t key) {
    for (int32_t n = 1; n <= m_count; ++n) {
        if (!IsTitleEnabled(n) || !ParentAllows(n))
            continue;
        if (std::unique_ptr<PendingAction> action =
                m_titles[static_cast<size_t>(n - 1)].menu.HandleCommand(key))
            return action;
    }
    return nullptr;
}

int32_t WindowMenuBar::TitleOfKey(uint32_t key) {
    KeyCode code{key};
    if (!code.IsCharacter())
        return 0;
    const uint8_t wanted = Upper(static_cast<uint8_t>(code.code & 0xFF));
    String255 text;
    for (int32_t n = 1; n <= m_count; ++n) {
        if (!IsTitleEnabled(n) || !ParentAllows(n))
            continue;
        GetTitleText(n, text);
        // The title's first character, past the '&' that marks it.
        int32_t first = text.Length() > 1 && text.Text()[0] == '&' ? 1 : 0;
        // Just the first character counts, wherever the mark stands: "&File" and "Fi&le" both
        // answer to F.
        if (text.Length() > first && Upper(text.Text()[first]) == wanted)
            return n;
    }
    return 0;
}

void WindowMenuBar::HandleEvent(PendingAction& action, ActionResult& result) {
    uint32_t key = 0;
    bool isKey = false;
    if (action.Kind() == PendingActionWindowMessage) {
        auto& message = static_cast<WindowMessageAction&>(action);
        if (message.Code() == WindowEventMenuIdle) {
            // The button as of the mouse message the menu loop took last.
            const bool held = (platform::GetKeyState(platform::VK_LBUTTON) & 0x8000) != 0;
            // Sliding from one menu to another works with the button held down, so a menu opened
            // from the keyboard is not closed by the mouse passing over.
            if (!m_menuOpen || !held)
                return;
            Rect bar;
            GetBarRect(bar);
            Point point = message.GetPoint();
            if (!bar.ContainsPoint(point))
                return;
            const int32_t x = point.x - bar.left;
            // Right of the last title the menu closes and nothing stays open; TrackMouse then
            // finds no title there and stops.
            if (m_count > 0 && x >= TitleEnd(m_count)) {
                CloseOpenMenu();
                if (m_openTitle != 0)
                    DrawTitleNormal(m_openTitle);
                m_openTitle = 0;
                result.SetHandled();
                return;
            }
            // The bar's top and bottom pixel rows do not switch menus.
            if (point.y <= bar.top || point.y >= bar.bottom - 1)
                return;
            // Closes the menu without naming a target: OpenTitle answers Cancelled, and the loop
            // in TrackMouse opens the title under the pointer. The last column is left out, so a
            // title from 40 to 90 reacts at 40 to 88.
            for (int32_t n = 1; n <= m_count; ++n)
                if (n != m_openTitle && x >= TitleStart(n) && x < TitleEnd(n) - 1) {
                    CloseOpenMenu();
                    result.SetHandled();
                    return;
                }
            return;
        }
        if (message.Code() != WindowEventKey)
            return;
        key = message.KeyCodeValue();
        isKey = true;
    } else if (auto* event = dynamic_cast<EventObject*>(&action);
               event != nullptr && event->Type() == EventKey) {
        key = event->EventKeyWord();
        isKey = true;
    }
    // A result that is already set is left alone.
    if (!isKey || result.IsSet())
        return;
    KeyCode code{key};
    // Tested before the disabled state and the shortcuts, so the arrows keep moving between menus
    // while one is open.
    if (code.IsSpecial() && m_openTitle != 0 &&
        (code.KeyNumber() == KeyLeft || code.KeyNumber() == KeyRight)) {
        StepTarget(code.KeyNumber() == KeyLeft ? -1 : 1);
        result.SetHandled();
        return;
    }
    if (m_storedDisabled != 0)
        return;
    if (!code.HasAlt()) {
        // A shortcut of a line of one of the titles' menus.
        if (std::unique_ptr<PendingAction> action = CommandOfKey(key))
            result.Replace(std::move(action));
        return;
    }
    if (int32_t n = TitleOfKey(key)) {
        OpenTitle(n, result);
        // The key counts as used even when the menu closed without a choice.
        if (!result.IsSet())
            result.SetHandled();
    }
}

// --- Visual object ---

void WindowMenuBar::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                               ActionResult& result) {
    // In design mode the menus do not open; a double click counts a request and opens the menu
    // list editor when the parent is a container.
    if (m_design != 0) {
        if (doubleClick) {
            ++m_editorRequests;
            if (auto* window = dynamic_cast<ContainerObject*>(m_parent))
                PartEditors().openMenuListEditor(*window);
        }
        return;
    }
    if (m_storedDisabled != 0)
        return;
    if (phase == PhasePressed || phase == PhasePressedAgain) {
        // The press itself, then the pointer while the button is held: a
        // title whose menu the pointer left for another one opens that one.
        Point at = point;
        for (bool first = true;; first = false) {
            if (!first) {
                if (!MainLoopValues().isMouseButtonStillDown(at, true))
                    break;
                platform::POINT p{at.x, at.y};
                platform::HWND main = MainLoopValues().window();
                // Main-window client coordinates, or the screen's when there
                // is no main window.
                if (m_nativeWindow != nullptr && main != m_nativeWindow->m_window)
                    platform::MapWindowPoints(main, m_nativeWindow->m_window, &p, 1);
                at = Point{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
            }
            // Off the bar the tracking goes on, so the pointer may return to a title with the
            // button still down.
            if (!m_barRect.ContainsPoint(at))
                continue;
            const int32_t n = TitleAt(static_cast<int16_t>(at.x - m_barRect.left));
            // On the bar but past the titles the tracking ends, even with the button held.
            if (n == 0) {
                if (m_openTitle != 0)
                    DrawTitleNormal(m_openTitle);
                m_openTitle = 0;
                break;
            }
            // Over a disabled title the loop waits, so dragging on to an enabled one still opens
            // it.
            if (!IsTitleEnabled(n) || !m_titles[static_cast<size_t>(n - 1)].menu.IsSet())
                continue;
            // Cancelled means the pop-up was closed from inside, and the pointer is looked up
            // again; a choice or a plain close ends the tracking.
            if (OpenTitle(n, result) != MenuBarOpening::Cancelled)
                break;
        }
    }
    // A menu choice takes precedence over the double click event.
    if (!result.IsSet() && doubleClick)
        result.Replace(NewFieldEvent22WithValue(this, DoubleClickDetail, keys));
}

VisualObject* WindowMenuBar::FindKeyTarget(uint32_t key) {
    KeyCode code{key};
    if (m_storedDisabled != 0)
        return nullptr;
    // The action built for this test is discarded; HandleEvent builds it again when the key is
    // delivered.
    if (!code.HasAlt())
        return CommandOfKey(key) != nullptr ? this : nullptr;
    return TitleOfKey(key) != 0 ? this : nullptr;
}

void WindowMenuBar::ShowHelpAtPoint(VisualObject*, Point point) {
    HelpBar* bar = TheHelpBar();
    if (bar == nullptr || !m_barRect.ContainsPoint(point))
        return;
    // In design mode no title is looked up, so the help bar is cleared.
    const int32_t n = m_design != 0 ? 0 : TitleAt(static_cast<int16_t>(point.x - m_barRect.left));
    if (n != 0 && m_titles[static_cast<size_t>(n - 1)].menu.IsSet())
        InstalledMenus().ShowMenuHelp(m_titles[static_cast<size_t>(n - 1)].menu.Instance());
    else
        bar->Clear();
}

// Nothing is drawn here; PaintBar draws the bar and its titles.
void WindowMenuBar::PaintSelf(const ViewCursor&, Rect, bool) {}

// The height equals the one in GetMaximumSize, so just the width can vary.
void WindowMenuBar::GetMinimumSize(int16_t& width, int16_t& height) {
    width = MinimumBarWidth;
    height = static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYMENU) + 2);
}

void WindowMenuBar::GetMaximumSize(int16_t& width, int16_t& height) {
    width = MaximumBarWidth;
    height = static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYMENU) + 2);
}

void WindowMenuBar::DrawTitle(Rect bar, int32_t n, bool highlighted) {
    Rect range = Rect::Make(bar.left + TitleStart(n), bar.top + 1, bar.left + TitleEnd(n), bar.bottom - 1);
    const bool threeD = ThreeDLook();
    // Keeps the highlight off the shadow line: in a bar from 0 to 20 the range 1 to 19 is cut to
    // 18, and PaintBar's shadow line lies in row 18.
    if (highlighted && threeD)
        range.bottom = static_cast<int16_t>(range.bottom - 1);
    const ColourValue face = highlighted ? Role(SystemHighlight, 0x800000) : Role(SystemMenu, White);
    m_port.FillRect(range, face, face, PatternSolidFore, RasterCopy);
    String255 text;
    GetTitleText(n, text);
    // The '&' marks the underlined character; it is not drawn.
    String255 shown;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text.Text()[i] != '&')
            shown.AppendChar(text.Text()[i]);
    const ColourValue highlightText = Role(SystemHighlightText, White);
    ColourValue colour = highlighted ? highlightText : Role(SystemMenuText, Black);
    // In design mode every title is shown greyed, whatever its own state.
    const bool greyed = m_design != 0 || !IsTitleEnabled(n);
    int16_t y = static_cast<int16_t>(range.top + 1 + (highlighted && threeD ? 2 : 0));
    int16_t x = static_cast<int16_t>(range.left + MenuTitleTextInset);
    const auto length = static_cast<int16_t>(shown.Length());
    if (!greyed) {
        m_port.DrawText(x, y, shown.Text(), length, m_port.m_font, m_port.m_style, colour);
        return;
    }
    if (!threeD) {
        // Greyed through the off-screen text buffer, its grey mask keeping
        // every other pixel of the text; on the highlight a white (or no)
        // highlight text colour reads as light grey.
        const ColourValue onHighlight =
            highlightText == White || highlightText == DefaultColour ? LightGrey : highlightText;
        m_port.DrawGreyedText(x, y, shown.Text(), length, m_port.m_font, m_port.m_style,
                              highlighted ? onHighlight : colour);
        return;
    }
    // Compares the actual colours of the system, since the values from Role are tagged indexes
    // under this look.
    const bool greyIsHighlight =
        platform::GetSysColor(platform::COLOR_GRAYTEXT) == platform::GetSysColor(platform::COLOR_HIGHLIGHT);
    if (!highlighted || !greyIsHighlight) {
        m_port.DrawGreyedText(x, y, shown.Text(), length, m_port.m_font, m_port.m_style,
                              Role(SystemGreyText, 0x808080));
        return;
    }
    // Grey text would vanish on the highlight: the text in the highlight
    // text colour, dithered with the grey pattern.
    m_port.DrawText(x, y, shown.Text(), length, m_port.m_font, m_port.m_style, highlightText);
    // ANDing darkens the text where the pattern is dark. Black text would not change that way, so
    // there the pattern is ORed and lightens it instead.
    DitherRange(range, platform::GetSysColor(platform::COLOR_HIGHLIGHTTEXT) != 0);
}

void WindowMenuBar::DitherRange(Rect range, bool andPattern) {
    platform::HDC dc = m_port.ContextDc();
    platform::HWND window = m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr;
    // While painting, the port's own context is used; outside it one is fetched from the window,
    // and just that one is released at the end.
    const bool own = dc == nullptr;
    if (own) {
        if (window == nullptr)
            return;
        dc = platform::GetDC(window);
    }
    if (platform::HBITMAP bitmap = platform::LoadBitmap(ResourceLibrary(), PatternBitmapGrey)) {
        if (platform::HBRUSH brush = platform::CreatePatternBrush(bitmap)) {
            platform::HGDIOBJ old = platform::SelectObject(dc, reinterpret_cast<platform::HGDIOBJ>(brush));
            platform::PatBlt(dc, range.left, range.top, range.Width(), range.Height(),
                             andPattern ? PatternAnd : PatternOr);
            // The old brush goes back first, because a brush must not be deleted while it is
            // selected into a context.
            platform::SelectObject(dc, old);
            platform::DeleteObject(reinterpret_cast<platform::HGDIOBJ>(brush));
        }
        platform::DeleteObject(reinterpret_cast<platform::HGDIOBJ>(bitmap));
    }
    if (own)
        platform::ReleaseDC(window, dc);
}

void WindowMenuBar::DrawTitleNow(int32_t n, bool highlighted) {
    // Recorded before the repaint, since PaintBar reads it to choose the highlighted title.
    // Turning off one title leaves another's highlight alone.
    if (highlighted)
        m_highlighted = n;
    else if (m_highlighted == n)
        m_highlighted = 0;
    if (n < 1 || n > m_count || m_nativeWindow == nullptr || !NativeWindow::Exists(m_nativeWindow))
        return;
    platform::RECT area{m_barRect.left + TitleStart(n), m_barRect.top, m_barRect.left + TitleEnd(n),
                        m_barRect.bottom};
    platform::InvalidateRect(m_nativeWindow->m_window, &area, false);
    // Paints at once instead of waiting for the message queue, so the highlight is visible before
    // OpenTitle starts the pop-up.
    platform::UpdateWindow(m_nativeWindow->m_window);
}

void WindowMenuBar::DrawTitleHighlighted(int32_t n) {
    DrawTitleNow(n, true);
}

void WindowMenuBar::DrawTitleNormal(int32_t n) {
    DrawTitleNow(n, false);
}

void WindowMenuBar::PaintBar(Rect rect) {
    // Mouse tests, pop-up anchors and partial repaints use this rectangle, so they follow the
    // place where the bar was last painted.
    m_barRect = rect;
    const ColourValue face = Role(SystemMenu, White);
    m_port.FillRect(rect, face, face, PatternSolidFore, RasterCopy);
    PenSpec pen{};
    pen.SetSolid(1);
    m_port.DrawLine(rect.left, rect.top, rect.right, rect.top, Black, pen, RasterCopy);
    // The bottom edge is exclusive, so the last row of the bar is bottom - 1.
    m_port.DrawLine(rect.left, static_cast<int16_t>(rect.bottom - 1), rect.right,
                    static_cast<int16_t>(rect.bottom - 1), Black, pen, RasterCopy);
    if (ThreeDLook())
        m_port.DrawLine(rect.left, static_cast<int16_t>(rect.bottom - 2), rect.right,
                        static_cast<int16_t>(rect.bottom - 2), Role(SystemShadow, 0x808080), pen, RasterCopy);
    // The titles come after the face, whose fill would otherwise cover them.
    for (int32_t n = 1; n <= m_count; ++n)
        DrawTitle(rect, n, n == m_highlighted);
}
