// ToolbarPart: a place toolbar panels sit in. A part is a window part of a
// top-level window (kind 32647, side 1), one of the main window's dock
// toolbars (sides 1 top, 2 bottom, 3 left, 4 right), the toolbar host's drag
// window (side 5, which also carries a combo's dropped list) or tip window
// (side 6), or a small floating tool window (side 7) that carries one
// panel. Dock, drag, tip and floating parts (kind 32347) own a native
// window of their own; a dock part's is hidden until the host shows it.
//
// The native window owns its content: a part with a window of its own is
// deleted with that window (the host destroys the windows of its dock parts
// at its end, and a floating part's window goes when its panel docks
// again or it is closed).
#pragma once

#include <cstdint>

#include "shell/native_windows/toolbar_host.h"
#include "windows/container_object.h"

class CountedString;
class ToolbarPanel;

// Kind codes of toolbar objects.
constexpr int32_t ToolbarWindowPartKind = 32647;
constexpr int32_t ToolbarPanelKind = 32648;
// The kind word of a floating toolbar's window: a tool window with a small
// caption. Dock parts use the plain toolbar frame (FrameToolbar).
constexpr uint16_t FloatingToolbarKindWord = 2054;
// The panel ident of a window part's toolbar.
constexpr int32_t WindowPartPanelIdent = 31996;

class ToolbarPart : public ContainerObject, public ToolbarDock {
public:
    // A window part of a top-level window.
    ToolbarPart(int32_t ident, VisualObject* owner, Rect rect);
    // A dock part for side 1 to 6, placed against the main rect, with its
    // own hidden native window.
    ToolbarPart(int16_t side, Rect mainRect);
    // A floating part for a panel, its window titled with the panel's name.
    explicit ToolbarPart(ToolbarPanel& panel);
    ~ToolbarPart() override;

    int16_t Side() const { return m_side; }
    bool IsFloatingPart() const { return m_side == 7; }
    bool IsWindowPart() const override { return m_windowPart != 0; }
    bool IsVerticalPart() const { return m_side == DockLeft || m_side == DockRight; }
    bool AcceptsPanels() const { return m_acceptsPanels != 0; }
    bool LargeButtons() const { return m_largeButtons != 0; }
    // Whether its window is visible; and whether it contains the point
    // (main-window coordinates).
    bool IsShown() const;
    bool ContainsPoint(Point point) const;
    int16_t HorizontalThickness() const;
    int16_t VerticalThickness() const;

    ToolbarPanel* FindPanel(int32_t key) const;
    ToolbarPanel* FindPanelByName(const CountedString& name) const;
    int32_t FindPanelIdent(const CountedString& name) const;
    int32_t HasPanel(int32_t ident) const;
    ToolbarPanel* FindChildByHomeIdent(int32_t key) const;
    bool HasPanels() const { return FirstChild() != nullptr; }
    // '*' the first panel, '+' the last, '/' the one after the panel of the
    // ident; the ident becomes the panel's (0 and null when none).
    ToolbarPanel* StepPanel(int32_t& ident, char op) const;
    // The last panel by position along the part (null when empty).
    ToolbarPanel* FarthestPanel() const;

    void SetLargeButtons(bool large);
    void SetAcceptsPanels(bool accepts);
    // Moves its window to the Rect (main-window coordinates); its own Rect
    // becomes the window's size grown by one pixel on each side. With
    // relayout every panel is rebuilt and laid end to end from 0.
    void MoveWindow(Rect rect, bool relayout);
    // Floats a panel that can float, or docks a floating one back into its
    // home part; the caller deletes an emptied floating part.
    void ToggleFloating(ToolbarPanel& panel);
    void RefreshControls(ToolbarPanel& panel, bool fieldsOnly);
    void UpdateWindow();
    void HideRemembering();
    void RestoreVisibility();

    // --- Visual object ---
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void HandleMessage(WindowMessageAction& action, ActionResult& result) override;
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;

    int16_t m_side = 1;
    int32_t m_panelKey = 0;
    uint8_t m_acceptsPanels = 0;
    uint8_t m_shown = 0;
    uint8_t m_windowPart = 0;
    uint8_t m_largeButtons = 0;
    uint8_t m_deferRuns = 0;
    uint8_t m_editFlag = 0;
    // The visibility remembered across a hide-all.
    uint8_t m_wasVisible = 0;
    VisualObject* m_editedInstance = nullptr;
    // With the edit flag a double click asks for the toolbar class editor
    // of the edited instance. The editor is not part of the program yet:
    // the requests are counted.
    int32_t m_editorRequests = 0;

private:
    // The tip window paints the host's tip text.
    void PaintTip();
};

// The floating-window frame measures: the small caption's height.
int16_t SmallCaptionHeight();
