/*
 * Runs the places that toolbar panels sit in: docked strips, the drag and tip windows, and small
 * floating windows, told apart by m_side. Panels are child objects in a sibling list, and layout
 * walks that list, handing the end position returned by one Rebuild to the next. Steps that
 * concern more than one part, such as floating a panel or changing the button size, go through the
 * host object, which may be null. Incoming window messages pass through the floating caption
 * handling, then the tip handling, and then reach the container base class.
 */
#include "windows/toolbar_part.h"

#include "core/host/action_result.h"
#include "core/host/screen_values.h"
#include "platform/gui/focus.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_geometry.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_panel.h"

namespace {

constexpr ColourValue DockGrey = 0x808080;
// The use by which the object under the pointer is found for its tip.
constexpr int16_t ToolbarTipUse = 13;
// System colours of the 3-D lines.
constexpr ColourValue ShadowColour = SystemColourBase | 16;
constexpr ColourValue HighlightColour = SystemColourBase | 20;
constexpr ColourValue DarkShadowColour = SystemColourBase | 21;
// The tip: the tooltip colours in the 3-D look, black on yellow else.
constexpr ColourValue TipBackColour = SystemColourBase | 24;
constexpr ColourValue TipTextColour = SystemColourBase | 23;
constexpr ColourValue TipYellow = 0x00FFFF;
constexpr int16_t TipTextInset = 3;

// Where a dock part of a side starts, against the main rect.
Rect DockRect(int16_t side, Rect main, bool large) {
    int16_t thickness = ToolbarHorizontalThickness(large);
    int16_t width = ToolbarVerticalWidth(large);
    switch (side) {
    case DockTop:
        return Rect::Make(main.left, -1, main.right, thickness - 1);
    case DockBottom:
        return Rect::Make(main.left, main.bottom - thickness, main.right, main.bottom);
    case DockLeft:
        return Rect::Make(main.left, main.top - 1, main.left + width, main.bottom);
    case DockRight:
        return Rect::Make(main.right - width, main.top - 1, main.right, main.bottom);
    default:
        return Rect::Make(0, 0, thickness, thickness);
    }
}

void Line(DrawingPort& port, int x1, int y1, int x2, int y2, ColourValue colour) {
    PenSpec pen{};
    pen.SetSolid(1);
    port.DrawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), colour, pen, 0);
}

} // namespace

int16_t SmallCaptionHeight() {
    return CurrentFrameMeasures().toolCaptionHeight;
}

// Makes no native window here and starts hidden until SetAcceptsPanels turns it on. The side is
// top, so panels are ranked along it horizontally.
ToolbarPart::ToolbarPart(int32_t ident, VisualObject* owner, Rect rect)
    : ContainerObject(ToolbarWindowPartKind, ident, owner, rect) {
    m_side = DockTop;
    m_kind = DockTop;
    m_windowPart = 1;
    m_hidden = true;
    SetBackColour(ThreeDLook() ? SystemButtonFaceColour : LightGrey, PatternSolidFore);
}

ToolbarPart::ToolbarPart(int16_t side, Rect mainRect)
    : ContainerObject(ObjectKindToolbar, side, nullptr, Rect{}) {
    m_side = side;
    m_kind = side;
    m_acceptsPanels = 1;
    m_hidden = false;
    SetBackColour(ThreeDLook() ? SystemButtonFaceColour : DockGrey, PatternSolidFore);
    // The tip window measures and draws its text in the program's font.
    FontSpec font{};
    ScreenValues().defaultFontSpec(font);
    m_port.SetFont(font, 0);
    // The window class of the drag and tip windows follows the style byte
    // of the content at creation.
    uint8_t style = m_port.m_style;
    if (side == ToolbarSideDrag || side == ToolbarSideTip)
        m_port.m_style = static_cast<uint8_t>(side);
    // The false given to DockRect agrees with m_largeButtons, which starts at 0. The new window
    // takes this object as its content.
    m_window = new NativeWindow(this, DockRect(side, mainRect, false), FrameToolbar, false);
    // The side number was just lent to the port for the creation of the window, so the saved style
    // goes back before Realise runs.
    m_port.m_style = style;
    m_window->Show(false);
    Realise();
}

// Sizes the window for a panel that is still elsewhere: the panel is merely measured and named
// here, and ToggleFloating moves it in afterwards.
ToolbarPart::ToolbarPart(ToolbarPanel& panel) : ContainerObject(ObjectKindToolbar, 0, nullptr, Rect{}) {
    m_side = ToolbarSideFloating;
    m_kind = ToolbarSideFloating;
    m_state = FloatingFrameState;
    m_largeButtons = panel.Items().LargeButtons() ? 1 : 0;
    SetBackColour(ThreeDLook() ? SystemButtonFaceColour : LightGrey, PatternSolidFore);
    Rect extent = panel.Items().GetToolbarExtent(ToolbarSideFloating);
    Rect rect = panel.m_floatingRect;
    // The floating rect gives just the top left corner; the size is measured again. An extent of
    // 200 by 30 with a caption of 16 at 100, 100 gives 100, 100, 300, 145.
    rect.right = static_cast<int16_t>(rect.left + extent.Width());
    rect.bottom = static_cast<int16_t>(rect.top + extent.Height() - 1 + SmallCaptionHeight());
    m_window = new NativeWindow(this, rect, FloatingToolbarKindWord, false);
    m_window->SetTitle(panel.Name());
    Realise();
}

ToolbarPart::~ToolbarPart() {
    // The native window owns this object and deletes it, so the pointer is just dropped; deleting
    // the window from here would come back to this same object.
    m_window = nullptr;
}

bool ToolbarPart::IsShown() const {
    return m_window != nullptr && NativeWindow::Exists(m_window) && m_window->IsVisible();
}

bool ToolbarPart::ContainsPoint(Point point) const {
    if (!IsShown())
        return false;
    Rect bounds;
    m_window->GetWindowBounds(bounds);
    return bounds.ContainsPoint(point);
}

int16_t ToolbarPart::HorizontalThickness() const {
    return ToolbarHorizontalThickness(LargeButtons());
}

int16_t ToolbarPart::VerticalThickness() const {
    return ToolbarVerticalWidth(LargeButtons());
}

ToolbarPanel* ToolbarPart::FindPanel(int32_t key) const {
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling)
        if (child->m_fieldId == key && child->m_kindCode == ToolbarPanelKind)
            return static_cast<ToolbarPanel*>(child);
    return nullptr;
}

ToolbarPanel* ToolbarPart::FindPanelByName(const CountedString& name) const {
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->m_kindCode != ToolbarPanelKind)
            continue;
        auto* panel = static_cast<ToolbarPanel*>(child);
        if (panel->Name().Length() == name.Length() && panel->Name().Compare(name) == 0)
            return panel;
    }
    return nullptr;
}

int32_t ToolbarPart::FindPanelIdent(const CountedString& name) const {
    ToolbarPanel* panel = FindPanelByName(name);
    return panel != nullptr ? panel->m_fieldId : 0;
}

int32_t ToolbarPart::HasPanel(int32_t ident) const {
    return FindPanel(ident) != nullptr ? ident : 0;
}

ToolbarPanel* ToolbarPart::FindChildByHomeIdent(int32_t key) const {
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling)
        if (child->m_kindCode == ToolbarPanelKind && static_cast<ToolbarPanel*>(child)->HomeIdent() == key)
            return static_cast<ToolbarPanel*>(child);
    return nullptr;
}

// The ident is both input and output, so a caller can feed it straight back. With panels 5 and 8,
// '*' gives 5, '/' then gives 8, and the next '/' gives 0 and null. An ident that is no longer
// here, or an unknown op, also ends the walk with 0.
ToolbarPanel* ToolbarPart::StepPanel(int32_t& ident, char op) const {
    VisualObject* found = nullptr;
    if (op == '*')
        found = FirstChild();
    else if (op == '+')
        found = LastChild();
    else if (op == '/')
        if (ToolbarPanel* panel = FindPanel(ident))
            found = panel->m_nextSibling;
    ident = found != nullptr ? found->m_fieldId : 0;
    return static_cast<ToolbarPanel*>(found);
}

ToolbarPanel* ToolbarPart::FarthestPanel() const {
    ToolbarPanel* farthest = nullptr;
    int16_t reach = INT16_MIN;
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->m_kindCode != ToolbarPanelKind)
            continue;
        Rect rect;
        child->GetRect(rect);
        // A vertical part runs downwards, so its panels are ranked by their bottom edge; other
        // parts use the right edge. Equal ends keep the panel found first.
        int16_t end = IsVerticalPart() ? rect.bottom : rect.right;
        if (end > reach) {
            reach = end;
            farthest = static_cast<ToolbarPanel*>(child);
        }
    }
    return farthest;
}

void ToolbarPart::SetLargeButtons(bool large) {
    // Without this test a repeated call would shift the other windows a second time.
    if (LargeButtons() == large)
        return;
    // The flag is set first because the floating parts copy it below and the thickness methods
    // read it. Without a host, it is all that changes.
    m_largeButtons = large ? 1 : 0;
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr)
        return;
    // Every floating panel whose home is this part takes the same size.
    for (int32_t n = 1; n <= host->FloatingCount(); ++n) {
        ToolbarPart* floating = host->FloatingAt(n);
        for (VisualObject* child = floating->FirstChild(); child != nullptr; child = child->m_nextSibling) {
            if (child->m_kindCode != ToolbarPanelKind)
                continue;
            auto* panel = static_cast<ToolbarPanel*>(child);
            if (panel->HomePart() == this) {
                panel->Items().SetLargeButtons(large);
                floating->m_largeButtons = m_largeButtons;
                panel->Rebuild(-1);
            }
        }
    }
    // The panels of the part are built again in the new size, end to end.
    int16_t position = 0;
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->m_kindCode != ToolbarPanelKind)
            continue;
        auto* panel = static_cast<ToolbarPanel*>(child);
        panel->Items().SetLargeButtons(large);
        position = panel->Rebuild(position);
    }
    host->PlaceDockedToolbars(m_side, false, true);
    if (IsShown()) {
        // A top or left part grows towards the middle and pushes the space beside it, so the other
        // windows shift by the difference; bottom and right parts grow back from the far edge. If
        // the two thicknesses were 40 and 28, enlarging would shift them by 12 and shrinking by
        // -12.
        int16_t sign = large ? 1 : -1;
        if (m_side == DockTop)
            host->MoveOtherWindows(
                0, static_cast<int16_t>(sign * (LargeHorizontalThickness - SmallHorizontalThickness)));
        else if (m_side == DockLeft)
            host->MoveOtherWindows(static_cast<int16_t>(sign * (LargeVerticalWidth - SmallVerticalWidth)), 0);
    }
    UpdateAllWindows();
}

void ToolbarPart::SetAcceptsPanels(bool accepts) {
    m_acceptsPanels = accepts ? 1 : 0;
    m_hidden = !accepts;
}

void ToolbarPart::MoveWindow(Rect rect, bool relayout) {
    if (m_window == nullptr)
        return;
    // The window moves first, so the size read back is the one it really has. A window of 100 by
    // 30 gives the bounds 0, 0, 100, 30, and after the inset the rect is -1, -1, 101, 31; with a
    // floating panel inside, the top is 0 instead.
    m_window->MoveTo(rect, true);
    Rect bounds;
    m_window->GetBounds(bounds);
    bounds.Offset(static_cast<int16_t>(-bounds.left), static_cast<int16_t>(-bounds.top));
    bounds.Inset(-1, -1);
    if (IsFloatingPart()) {
        auto* panel = static_cast<ToolbarPanel*>(FirstChild());
        if (panel != nullptr && panel->IsFloating())
            bounds.top = 0;
    }
    SetRect(bounds);
    if (!relayout)
        return;
    int16_t position = 0;
    for (VisualObject* child = FirstChild(); child != nullptr; child = child->m_nextSibling)
        if (child->m_kindCode == ToolbarPanelKind)
            position = static_cast<ToolbarPanel*>(child)->Rebuild(position);
}

void ToolbarPart::ToggleFloating(ToolbarPanel& panel) {
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr || !panel.CanFloat())
        return;
    if (!panel.IsFloating()) {
        if (host->FloatingCount() >= MaxFloatingToolbars)
            return; // the list is full: the panel stays docked
        auto* floating = new ToolbarPart(panel);
        panel.MoveTo(floating, this, panel.m_floatingRect, false);
        host->AddFloating(floating);
        return;
    }
    ToolbarPart* home = panel.HomePart();
    if (home == nullptr)
        return;
    // The panel leaves before the host drops this part; RemoveFloating is handed this object and
    // so stays the last step. A panel without a home part stays floating.
    panel.MoveTo(home, this, panel.m_dockedRect, false);
    host->RemoveFloating(this);
}

void ToolbarPart::RefreshControls(ToolbarPanel& panel, bool fieldsOnly) {
    for (VisualObject* control = panel.FirstChild(); control != nullptr; control = control->m_nextSibling) {
        if (fieldsOnly && control->m_kindCode == ObjectKindButtonControl)
            continue;
        control->OnDataChanged(true);
        control->Invalidate(true, true);
    }
}

void ToolbarPart::UpdateWindow() {
    if (m_window != nullptr && NativeWindow::Exists(m_window))
        m_window->Update();
}

void ToolbarPart::HideRemembering() {
    // Each hide overwrites the memory, so hides and restores must come in pairs: a second hide in
    // a row finds the part hidden, stores 0, and RestoreVisibility then leaves it hidden.
    m_wasVisible = IsShown() ? 1 : 0;
    if (m_window != nullptr)
        m_window->Show(false);
}

void ToolbarPart::RestoreVisibility() {
    if (m_window == nullptr || m_wasVisible == 0)
        return;
    m_window->Show(true);
    BringWindowToTopOf(m_window);
}

void ToolbarPart::PaintTip() {
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr)
        return;
    const CountedString& text = host->TipText();
    Rect r = m_rect;
    // MoveWindow left the rect one pixel larger than the window on each side; the inset brings it
    // back to the window's edge.
    r.Inset(1, 1);
    PenSpec pen{};
    pen.SetSolid(1);
    int16_t lineHeight = m_port.LineHeight(m_port.m_font);
    if (ThreeDLook()) {
        m_port.FillRect(r, TipBackColour, TipBackColour, PatternSolidFore, 0);
        Line(m_port, r.left, r.top, r.right, r.top, SystemColourBase | 22);
        Line(m_port, r.left, r.top, r.left, r.bottom, SystemColourBase | 22);
        Line(m_port, r.left, r.bottom - 1, r.right, r.bottom - 1, DarkShadowColour);
        Line(m_port, r.right - 1, r.top, r.right - 1, r.bottom, DarkShadowColour);
        int16_t width = m_port.TextWidth(text.Text(), text.Length(), m_port.m_font, 0);
        m_port.DrawText(static_cast<int16_t>(r.left + (r.Width() - width) / 2),
                        static_cast<int16_t>(r.top + (r.Height() - lineHeight) / 2), text.Text(),
                        text.Length(), m_port.m_font, 0, TipTextColour);
        return;
    }
    m_port.FillRect(r, TipYellow, TipYellow, PatternSolidFore, 0);
    m_port.FrameRect(r, Black, pen, 0);
    m_port.DrawText(static_cast<int16_t>(r.left + TipTextInset),
                    static_cast<int16_t>(r.top + (r.Height() - lineHeight) / 2), text.Text(), text.Length(),
                    m_port.m_font, 0, Black);
}

void ToolbarPart::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (m_side == ToolbarSideTip && !frameOnly) {
        PaintTip();
        return;
    }
    // The colour is stored in the port before the base class paints and stays there afterwards. A
    // window part picks it anew on each such paint, since m_deferRuns may have changed; the others
    // keep the colour they were given.
    ColourValue fill = m_port.m_backColour;
    if (m_windowPart != 0)
        fill = ThreeDLook() && m_deferRuns != 0 ? SystemButtonFaceColour : DockGrey;
    m_port.m_backColour = fill;
    VisualObject::PaintSelf(cursor, piece, frameOnly);
    if (frameOnly || !ThreeDLook() || IsFloatingPart() || m_side == ToolbarSideTip ||
        m_side == ToolbarSideDrag)
        return;
    // Draws the raised edge of docked parts, and of window parts, whose side is top. For an 800 by
    // 30 window the rect is -1, -1, 801, 31, so the inset gives 1, 1, 799, 29 and the two lower
    // lines fall at 27 and 28. A left or right part is lined just on the edge facing the main
    // area.
    Rect r = m_rect;
    r.Inset(2, 2);
    switch (m_side) {
    case DockTop:
    case DockBottom:
        Line(m_port, r.left, r.top, r.right, r.top, HighlightColour);
        Line(m_port, r.left, r.bottom - 2, r.right, r.bottom - 2, ShadowColour);
        Line(m_port, r.left, r.bottom - 1, r.right, r.bottom - 1, DarkShadowColour);
        break;
    case DockLeft:
        Line(m_port, r.right - 2, r.top, r.right - 2, r.bottom, ShadowColour);
        Line(m_port, r.right - 1, r.top, r.right - 1, r.bottom, DarkShadowColour);
        break;
    case DockRight:
        Line(m_port, r.left, r.top, r.left, r.bottom, ShadowColour);
        Line(m_port, r.left + 1, r.top, r.left + 1, r.bottom, HighlightColour);
        break;
    default:
        break;
    }
}

void ToolbarPart::HandleEvent(PendingAction& action, ActionResult& result) {
    if (m_editFlag != 0 && action.Kind() == PendingActionWindowMessage &&
        static_cast<WindowMessageAction&>(action).Code() == WindowEventDoubleClick) {
        ++m_editorRequests;
        result.SetHandled();
        return;
    }
    ContainerObject::HandleEvent(action, result);
}

void ToolbarPart::HandleMessage(WindowMessageAction& action, ActionResult& result) {
    ToolbarHost* host = ProgramToolbarHost();
    if (host != nullptr && IsFloatingPart()) {
        auto* panel = static_cast<ToolbarPanel*>(FirstChild());
        // A press outside the client area is taken over: the host's drag is ended, the program's
        // own rubber band follows the panel, and marking the message handled and returning keeps
        // it from the base class.
        if (action.Code() == WindowEventNcButtonDown && panel != nullptr) {
            host->EndDrag();
            TrackRubberBand(panel);
            result.SetHandled();
            return;
        }
        if (action.Code() == WindowEventClose) {
            // The result is marked first because DeleteFloatingPart gets this very part; no member
            // is used after the call.
            result.SetHandled();
            host->DeleteFloatingPart(this);
            return;
        }
    }
    // The pointer moving onto another object takes the tip away, and the
    // panel under it shows the help of the control there.
    if (host != nullptr && action.Code() == WindowEventMouseMove &&
        platform::GetForegroundWindow() != nullptr) {
        // A null result differs from the tip control too, so leaving the controls altogether also
        // hides the tip. Messages that arrive while no window is in the foreground skip this.
        VisualObject* under = FindTargetByUse(action.GetPoint(), ToolbarTipUse);
        if (host->TipControl() != nullptr && under != host->TipControl())
            host->HideTip();
        if (under != nullptr && under->m_parent != nullptr && under->m_parent->m_kindCode == ToolbarPanelKind)
            under->m_parent->ShowHelpAtPoint(under, action.GetPoint());
    }
    ContainerObject::HandleMessage(action, result);
}

void ToolbarPart::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    ToolbarHost* host = ProgramToolbarHost();
    // What the object shown in the drag window passes on (a dropped list's
    // events, keys and presses it does not take), and every field event,
    // goes to its home (the list's combo).
    if (m_side == ToolbarSideDrag && host != nullptr && host->m_dragHome != nullptr &&
        ((source != nullptr && source == host->m_draggedObject) ||
         (action.Kind() == PendingActionEvent && static_cast<EventObject&>(action).Type() == EventField))) {
        host->m_dragHome->HandleNavigation(source, action, result);
        return;
    }
    ContainerObject::HandleNavigation(source, action, result);
}
