// The pop-up menu control and the pop-up list control: owner-drawn faces
// whose press pops a menu up below them.
//
// PopupMenuControl shows the text of its menu's current item (or the
// menu's title) and hands back the action of the line chosen from the
// menu. PopupListControl shows the current line of a line list; its press
// pops the first 64 lines up as a temporary menu (number 256), the current
// line lit when it is one of them, and the chosen line becomes current (a
// multiple-selection list toggles its selection), reported as the
// control's click. Both take neither the focus nor keys: the fields built
// on them do.
#pragma once

#include <cstdint>

#include "core/host/program_menus.h"
#include "core/lists/list_handle.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

constexpr int16_t ObjectKindPopupMenu = 1031;
constexpr int16_t ObjectKindPopupList = 1033;
// The number of the temporary menu a pop-up list pops up, and the most
// lines it shows.
constexpr int32_t PopupListMenuNumber = 256;
constexpr int32_t PopupListMaximumLines = 64;

// What the faces share: size limits, the font and the disabled state.
class PopupFaceControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    void SetFont(const FontSpec& font, uint8_t style) override;
    // Height: the line height + 4; width 20.
    void GetMinimumSize(int16_t& width, int16_t& height) override;
    void GetMaximumSize(int16_t& width, int16_t& height) override;
    void PaintSelf(const ViewCursor&, Rect, bool) override {}
    void ApplyEnabled() override;
    void UpdateScrollFlags() override;

protected:
    PopupFaceControl(int32_t kindCode, int16_t identifier, ContainerObject* container, Rect rect);
    // Draws the face with the label in the piece.
    void DrawFace(Rect piece, const CountedString& label, bool menuForm, bool marked, bool raised);
    // Redraws the face on every visible piece, sunken (3-D look) while
    // its menu is up.
    void RedrawFace(bool raised);
    // The visible piece inset by one pixel, in screen coordinates.
    bool PopUpAnchor(platform::RECT& anchor) const;
    platform::HWND OwnerWindow() const;

    bool m_sunken = false;
};

class PopupMenuControl : public PopupFaceControl {
public:
    PopupMenuControl(int16_t identifier, ContainerObject* container, Rect rect);
    ~PopupMenuControl() override;

    // Takes the menu the reference names (the reference moves in).
    void SetMenu(MenuRef& menu);
    MenuRef& Menu() { return m_menu; }
    // Stores the item; redraws when it changed and the face shows it.
    void SetCurrentItem(int32_t item);
    int32_t CurrentItem() const { return m_currentItem; }
    void SetShowCurrent(bool on) { m_showCurrent = on ? 1 : 0; }

    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // A press pops the menu up; the chosen line's action is the result.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // A help click (the one the help mode waits for, or one on a visible
    // piece) shows the help of the menu, which the parent provides when the
    // control has none.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;

private:
    MenuRef m_menu;
    int32_t m_currentItem = 0;
    uint8_t m_showCurrent = 0;
};

class PopupListControl : public PopupFaceControl {
public:
    PopupListControl(int16_t identifier, ContainerObject* container, Rect rect);
    ~PopupListControl() override;

    void Realise() override;
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // A press pops the lines up; a new choice is the control's click.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    int32_t CurrentLine() const override;

    // --- Its own operations ---
    virtual void GetLineText(int32_t line, CountedString& out);
    // Fills the menu with the first 64 lines (command = line number); the
    // current line when it is one of them, else 0.
    virtual void FillMenu(MenuRef& menu, int32_t& current);
    // Refills a stale list; nothing here.
    virtual void ResyncContents() {}

    // The list, refreshed first when stale.
    ListHandle& GetList();
    // Redraws the face when realised; with check only when the current
    // line (or its selection) differs from what the face shows.
    void RedrawIfChanged(bool check);
    void SetMultipleSelection(bool on) { m_multipleSelection = on ? 1 : 0; }
    bool HasMultipleSelection() const { return m_multipleSelection != 0; }
    void SetStale(bool on) { m_stale = on ? 1 : 0; }
    int32_t DrawnCurrentLine() const { return m_drawnCurrentLine; }

private:
    void Resync() {
        if (m_stale)
            ResyncContents();
    }
    bool LineSelected(int32_t line);

    uint8_t m_multipleSelection = 0;
    ListHandle m_lines;
    uint8_t m_ownsList = 1;
    uint8_t m_stale = 0;
    int32_t m_drawnCurrentLine = 0;
    uint8_t m_drawnSelection = 0;
};
