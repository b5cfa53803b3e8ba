// WindowMenuBar: the menu bar part of a top-level window (kind 1032, ident
// 31998), a bar drawn by the program inside the window that shows up to 24
// menu titles side by side and opens a title's menu as a pop-up below it.
// A chosen line's action reaches the window wrapped in an event of type 16
// with sub type 43 (a command: 44), so that the window reports it.
//
// The titles are packed from x 0: each one its text width (as stored, with
// its '&') plus 12 wide. A title can be disabled (greyed, not opened); the
// mask bits move with the titles when one is removed or moved.
#pragma once

#include <array>
#include <cstdint>

#include "core/host/program_menus.h"
#include "shell/native_windows/visual_object.h"

class CountedString;

constexpr int32_t MaxMenuBarTitles = 24;
// The room a title takes beyond its text, and the text's inset.
constexpr int16_t MenuTitlePadding = 12;
constexpr int16_t MenuTitleTextInset = 6;

class WindowMenuBar : public VisualObject {
public:
    WindowMenuBar(int32_t ident, VisualObject* container, Rect rect);
    ~WindowMenuBar() override;

    int32_t TitleCount() const { return m_count; }
    // Appends the menu as a title unless 24 are there, the reference moving
    // to the bar (the caller's is empty afterwards; with 24 it stays); its
    // enabled state is the menu's.
    void AddMenu(MenuRef& menu);
    void ClearTitles();
    // The title of the menu instance, or 0.
    int32_t FindTitle(uint16_t instance) const;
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
    // the window, into the result.
    void OpenTitle(int32_t n, ActionResult& result);
    int32_t OpenedTitle() const { return m_openTitle; }

    // --- Visual object ---
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // With Alt, the bar when an enabled title's first character is the key's.
    VisualObject* FindKeyTarget(uint32_t key) override;
    // The bar of a window of a class shown on the design surface: its
    // titles are greyed and a double click asks for the menu-list editor
    // (not part of the program yet: the requests are counted).
    uint8_t m_design = 0;
    int32_t EditorRequests() const { return m_editorRequests; }

    // Paints the bar into the Rect (window coordinates).
    void PaintBar(Rect rect);

private:
    void DrawTitle(Rect bar, int32_t n, bool highlighted);

    struct Title {
        MenuRef menu;
        int16_t start = 0;
        int16_t end = 0;
    };
    std::array<Title, MaxMenuBarTitles> m_titles{};
    int32_t m_count = 0;
    uint32_t m_disabledMask = 0;
    int32_t m_openTitle = 0;
    int32_t m_editorRequests = 0;
    Rect m_barRect{0, 0, 0, 0};
};
