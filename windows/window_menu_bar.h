// WindowMenuBar: the menu bar part of a top-level window (kind 1032, ident
// 31998), a bar drawn by the program inside the window that shows up to 24
// menu titles side by side and opens a title's menu as a pop-up below it.
// A chosen line's action reaches the window wrapped in an event of type 16
// with sub type 43 (a command: 44), so that the window reports it.
//
// The titles are packed from x 0: each one its text width (as stored, with
// its '&') plus 12 wide. A title can be disabled (greyed, not opened); the
// mask bits move with the titles when one is removed or moved.
//
// While a title's menu is tracked the bar watches the menu loop's idle
// messages (the window's event 50): the pointer moving onto another title,
// or past the last one, closes the menu (WM_CANCELMODE) so that the press
// goes on with that title; Left and Right close it so that the next or
// previous enabled title opens in its place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/host/program_menus.h"
#include "core/memory/counted_string.h"
#include "library/store/drawing_specs.h"
#include "shell/native_windows/visual_object.h"

namespace platform {
struct LOGFONT;
}

constexpr int32_t MaxMenuBarTitles = 24;
// The room a title takes beyond its text, and the text's inset.
constexpr int16_t MenuTitlePadding = 12;
constexpr int16_t MenuTitleTextInset = 6;

// The fonts the menu bars draw in, taken once at start-up (and again when
// the system's settings change): in the 3-D look the system's menu and
// status fonts, else the program's default font; both zero before.
struct MenuBarFonts {
    FontSpec menu{};
    uint8_t menuStyle = 0;
    FontSpec status{};
    uint8_t statusStyle = 0;
    int32_t scrollBarWidth = 0;
};
const MenuBarFonts& TheMenuBarFonts();
void InitMenuBarFonts();
// A system font as a FontSpec at the screen's pixels per inch: the face
// cut to 27 characters, the size in points rounded, the pitch and family;
// the style gets bit 2 for italic and bit 1 for a weight above 599.
void FontFromLogFont(const platform::LOGFONT& font, int32_t pixelsPerInch, FontSpec& out, uint8_t& style);

// What opening a title came to: nothing chosen, a line chosen, or the menu
// closed by the bar for another title (the press goes on).
enum class MenuBarOpening { None, Chosen, Cancelled };

class WindowMenuBar : public VisualObject {
public:
    WindowMenuBar(int32_t ident, VisualObject* container, Rect rect);
    ~WindowMenuBar() override;

    int32_t TitleCount() const { return m_count; }
    // Appends the menu as a title unless 24 are there, the reference moving
    // to the bar (the caller's is empty afterwards; with 24 it stays); its
    // enabled state is the menu's.
    void AddMenu(MenuRef& menu);
    // The same, the title knowing its menu: a library's menu class (owner
    // set) or a built-in menu's number (no owner).
    void AddMenu(MenuRef& menu, Library* owner, int32_t menuNumber);
    void ClearTitles();
    // The title of the menu instance, or 0.
    int32_t FindTitle(uint16_t instance) const;
    // The title of a library's menu class (owner set) or of a built-in menu
    // number (no owner), or 0.
    int32_t FindTitle(Library* owner, int32_t menuNumber) const;
    // The menu title n stands for, as it was added (false when n is no
    // title or the title was added without its menu).
    bool GetTitleIdentity(int32_t n, Library*& owner, int32_t& menuNumber) const;
    // The menu of the first title whose text equals the text ignoring case
    // and the "&" marks.
    bool FindTitleIdentityByText(const CountedString& text, Library*& owner, int32_t& menuNumber) const;
    // Gives title n a text of its own, on this bar only; lays the titles
    // out when asked.
    void SetTitleText(int32_t n, const CountedString& text, bool relayout);
    void GetTitleText(int32_t n, CountedString& out) const;
    // The title's x range on the bar ((0, 0) out of range).
    int16_t TitleStart(int32_t n) const;
    int16_t TitleEnd(int32_t n) const;
    void LayoutTitles();
    void RemoveTitle(int32_t n);
    // Both clamp to 1..count; false when they clamp to the same title or the
    // bar is empty.
    bool MoveTitle(int32_t from, int32_t to, bool relayout);
    bool SetTitleFlag(int32_t n, bool enabled, bool redraw);
    bool IsTitleEnabled(int32_t n) const;
    uint32_t DisabledMask() const { return m_disabledMask; }
    // The title under x (bar coordinates), 0 outside every title.
    int32_t TitleAt(int16_t x) const;

    // Opens title n's menu below it; the chosen line's action, wrapped for
    // the window, into the result. Left and Right while it shows open the
    // title they walk to in its place.
    MenuBarOpening OpenTitle(int32_t n, ActionResult& result);
    int32_t OpenedTitle() const { return m_openTitle; }
    int32_t TargetTitle() const { return m_targetTitle; }
    // Whether the line of the command in the open title's menu hangs a
    // submenu (false while no title is open).
    bool OpenTitleHasSubmenu(int32_t command) const;
    // Ends the tracked menu of the bar (WM_CANCELMODE to its window).
    void CloseOpenMenu();
    bool IsInMenuMode() const override { return m_menuOpen; }

    // Draws title n at once, highlighted (open) or normal, greyed on the
    // design surface and when it is disabled.
    void DrawTitleHighlighted(int32_t n);
    void DrawTitleNormal(int32_t n);
    void GetBarRect(Rect& out) const { out = m_barRect; }

    // --- Visual object ---
    // The bar keeps the menu font: a font given to it is ignored.
    void SetFont(const FontSpec&, uint8_t) override {}
    // As wide as it likes from 20 to 15000, as high as a menu bar plus 2.
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void GetMaximumSize(int16_t& width, int16_t& height) override;
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // With Alt, the bar when an enabled title's first character is the key's.
    VisualObject* FindKeyTarget(uint32_t key) override;
    // Outside the design surface the title under the point tells its menu's
    // help (a menu class's through the class, a built-in menu its title
    // text); past every title, and on the design surface, the help bar is
    // cleared.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;
    // The menu loop's idle message (the pointer moved while the menu shows)
    // and the arrow keys it hands on; Alt and a title's first character
    // opens that title.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // The bar of a window of a class shown on the design surface: its
    // titles are greyed and a double click asks for the menu-list editor
    // (not part of the program yet: the requests are counted).
    uint8_t m_design = 0;
    int32_t EditorRequests() const { return m_editorRequests; }

    // Paints the bar into the Rect (window coordinates).
    void PaintBar(Rect rect);

private:
    void DrawTitle(Rect bar, int32_t n, bool highlighted);
    void DrawTitleNow(int32_t n, bool highlighted);
    void DitherRange(Rect range, bool andPattern);
    // The first enabled title, allowed by the parent, whose first character
    // is the key's; 0 for none.
    int32_t TitleOfKey(uint32_t key);
    // The action of the first line, over the titles the parent allows and
    // that are enabled, whose shortcut is the key; null when none.
    std::unique_ptr<PendingAction> CommandOfKey(uint32_t key);
    bool ParentAllows(int32_t n);
    void StepTarget(int32_t step);
    // Title from takes the place of title to, with its menu.
    void MoveSlot(int32_t to, int32_t from);

    struct Title {
        MenuRef menu;
        Library* owner = nullptr;
        int32_t number = 0;
        // A text given to this bar's title in place of the menu's own.
        bool ownText = false;
        String255 shown;
        int16_t start = 0;
        int16_t end = 0;
    };
    std::array<Title, MaxMenuBarTitles> m_titles{};
    int32_t m_count = 0;
    uint32_t m_disabledMask = 0;
    int32_t m_openTitle = 0;
    int32_t m_targetTitle = 0;
    int32_t m_highlighted = 0;
    bool m_menuOpen = false;
    bool m_cancelled = false;
    int32_t m_editorRequests = 0;
    Rect m_barRect{0, 0, 0, 0};
};
