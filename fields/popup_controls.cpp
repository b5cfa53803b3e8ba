/*
 * Draws the face of a pop-up control with one label and, on a press, opens a menu anchored to the
 * face's screen rectangle and turns the chosen line into a result. Painting and tracking share the
 * sunken state: RedrawFace stores it and repaints, and the paint methods hand it to DrawFace. The
 * menu control passes on the action its menu returns. The list control builds a short-lived menu
 * from its lines, reads the line number back out of the action and reports a click.
 */
#include "fields/popup_controls.h"

#include <algorithm>
#include <memory>

#include "core/host/action_result.h"
#include "core/memory/scoped_value.h"
#include "fields/button_drawing.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/container_object.h"

namespace {

constexpr int32_t ListStorageKind = 2;
// Reading and toggling a line's selection must use the same flag number, or a toggle would not
// show up in LineSelected.
constexpr int32_t SelectionFlag = 0;
constexpr ColourValue ButtonFaceColour = 0xFF00000F;
constexpr ColourValue ButtonTextColour = 0xFF000012;
// The arrow of a face in the classic look.
constexpr uint8_t FaceArrowSize = 8;

// Both kinds of press open a menu; for every other phase the TrackMouse methods return at once.
bool IsPress(int16_t phase) {
    return phase == TrackPressed || phase == TrackPressedExtending;
}

// The command of a chosen line's action (the line number of a pop-up
// list's temporary menu); 0 for none.
int32_t ChosenCommand(const PendingAction* action) {
    // The kind is tested before the static_cast, since only a command action has a command to
    // read. The action is just looked at here; the caller keeps it.
    if (action == nullptr || action->Kind() != PendingActionCommand)
        return 0;
    return static_cast<const CommandAction*>(action)->Command();
}

} // namespace

// --- The face ---

PopupFaceControl::PopupFaceControl(int32_t kindCode, int16_t identifier, ContainerObject* container,
                                   Rect rect) {
    m_kindCode = kindCode;
    m_fieldId = identifier;
    m_noFocus = 1;
    m_noKeys = 1;
    SetRect(rect);
    // Without a container the control stays unlinked.
    if (container != nullptr)
        container->LinkChild(this, nullptr);
}

// Setting the font and style already in use returns early, so it costs no repaint.
void PopupFaceControl::SetFont(const FontSpec& font, uint8_t style) {
    if (!FontSpec::Differs(font, m_port.m_font) && style == m_port.m_style)
        return;
    VisualObject::SetFont(font, style);
    if (m_realised)
        Invalidate(true, true);
}

void PopupFaceControl::GetMinimumSize(int16_t& width, int16_t& height) {
    // A line height of 13 gives a minimum height of 17.
    height = static_cast<int16_t>(m_port.LineHeight(m_port.m_font) + 4);
    width = 20;
}

void PopupFaceControl::GetMaximumSize(int16_t& width, int16_t& height) {
    VisualObject::GetMaximumSize(width, height);
    // The base fills in both limits and only the width is replaced, so the height limit stays the
    // base's.
    width = MaximumObjectSize;
}

void PopupFaceControl::ApplyEnabled() {
    // The click flag is brought up to date first, then the face is repainted in its enabled or
    // disabled look.
    UpdateScrollFlags();
    Invalidate(true, true);
}

void PopupFaceControl::UpdateScrollFlags() {
    // The base works out its flags first; the ones below are set after it so that they override
    // its result.
    VisualObject::UpdateScrollFlags();
    // The fields on the faces take the focus and the keys.
    m_noFocus = m_noKeys = 1;
    // Only an enterable control ties its click flag to the disabled state; any other keeps what
    // the base set.
    if (m_enterable)
        m_noClick = m_disabled;
}

void PopupFaceControl::DrawFace(Rect piece, const CountedString& label, bool menuForm, bool marked,
                                bool raised) {
    // Without a window or a device context there is nothing to draw on, and the call does nothing.
    if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr ||
        m_nativeWindow->m_deviceState->m_dc == nullptr)
        return;
    // Each call sets up a short-lived port on the window's device context and copies the fill
    // pattern and frame colour from the control's own port; font and colours travel as arguments.
    DrawingPort port(m_nativeWindow->m_deviceState->m_dc);
    port.m_fillPattern = m_port.m_fillPattern;
    port.m_frameColour = m_port.m_frameColour;
    port.m_pen = PenSpec{};
    port.m_pen.width = port.m_pen.height = 1;
    // The text has a colour of its own because the 3-D look sets foreground and background to the
    // same colour.
    ColourValue text = m_plainStyle ? m_port.m_foreColour : m_port.m_textColour;
    DrawPopupFace(port, piece, m_port.m_font, m_port.m_style, m_port.m_foreColour, m_port.m_backColour, text,
                  label, menuForm, m_disabled != 0, marked, raised, FaceArrowSize);
}

void PopupFaceControl::RedrawFace(bool raised) {
    // Without the 3-D look this stays false, so the face is drawn raised whatever was asked. It is
    // stored even when nothing is repainted now, because later painting reads it.
    m_sunken = !raised && ThreeDLook();
    if (m_realised && IsShowing())
        RepaintArea(m_rect);
}

platform::HWND PopupFaceControl::OwnerWindow() const {
    return m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr;
}

bool PopupFaceControl::PopUpAnchor(platform::RECT& anchor) const {
    ViewCursor cursor;
    Rect piece;
    // A fresh cursor yields the first visible piece. False means there is nothing to anchor a menu
    // to, and a press then ends without effect.
    if (!NextPaintPiece(cursor, piece) || m_nativeWindow == nullptr)
        return false;
    piece.Inset(1, 1);
    // The two corners are converted one by one, because ClientToScreen maps a single point. A
    // piece from 10,20 to 110,40 is inset to 11,21 and 109,39 before the window's position is
    // added.
    platform::POINT corners[2] = {{piece.left, piece.top}, {piece.right, piece.bottom}};
    platform::ClientToScreen(m_nativeWindow->m_window, &corners[0]);
    platform::ClientToScreen(m_nativeWindow->m_window, &corners[1]);
    anchor = platform::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return true;
}

// --- The pop-up menu control ---

PopupMenuControl::PopupMenuControl(int16_t identifier, ContainerObject* container, Rect rect)
    : PopupFaceControl(ObjectKindPopupMenu, identifier, container, rect) {
    if (ThreeDLook()) {
        m_port.m_fillPattern = 0;
        m_port.m_foreColour = m_port.m_backColour = ButtonFaceColour;
        m_port.m_textColour = ButtonTextColour;
    }
}

PopupMenuControl::~PopupMenuControl() {
    m_menu.Release();
}

void PopupMenuControl::SetMenu(MenuRef& menu) {
    // The current item number is kept, so from now on it refers to a line of the new menu.
    m_menu.Assign(menu);
    if (m_realised)
        Invalidate(true, true);
}

void PopupMenuControl::SetCurrentItem(int32_t item) {
    if (item == m_currentItem)
        return;
    m_currentItem = item;
    if (m_showCurrent && m_realised)
        Invalidate(true, true);
}

void PopupMenuControl::PaintContents(const ViewCursor&, int32_t, int32_t, Rect piece, Rect) {
    String255 label;
    if (m_showCurrent && m_currentItem != 0)
        m_menu.GetLineText(m_currentItem, label, false);
    else
        m_menu.GetLineText(0, label, true);
    DrawFace(piece, label, true, false, !m_sunken);
}

void PopupMenuControl::TrackMouse(int16_t phase, Point, int32_t, int32_t, uint32_t keys, bool,
                                  ActionResult& result) {
    if (!IsPress(phase) || m_disabled)
        return;
    platform::RECT anchor{};
    if (!PopUpAnchor(anchor))
        return;
    // The parent fills or checks the menu, and may refuse it.
    if (m_parent != nullptr && !m_parent->PrepareContextMenu(static_cast<int16_t>(m_menu.Instance())))
        return;
    // Tested only after the parent was asked, since the parent may be the one that supplies the
    // menu.
    if (!m_menu.IsSet())
        return;
    RedrawFace(false);
    // The current item is passed only when the face shows it; otherwise 0 is passed and no line is
    // named as current.
    std::unique_ptr<PendingAction> chosen =
        m_menu.PopUp(OwnerWindow(), anchor, m_showCurrent ? m_currentItem : 0, keys);
    RedrawFace(true);
    // With no line chosen the result stays untouched, which PopupMenuField uses to recognise a
    // press without a choice.
    if (chosen != nullptr)
        result.Replace(std::move(chosen));
}

void PopupMenuControl::ShowHelpAtPoint(VisualObject* target, Point point) {
    // A given target answers for itself, and gets a null target so that it doesn't pass the
    // request on again.
    if (target != nullptr) {
        target->ShowHelpAtPoint(nullptr, point);
        return;
    }
    if (!m_menu.IsSet() && m_parent != nullptr)
        m_parent->PrepareContextMenu(0);
    if (!m_menu.IsSet())
        return;
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    if (point.Differs(MouseTracking().lastMousePoint) && !FindPieceAtPoint(point, cursor, column, row))
        return;
    // The help bar tells the menu's help text (its title's), wherever the
    // piece lies.
    InstalledMenus().ShowMenuHelp(m_menu.Instance());
}

// --- The pop-up list control ---

PopupListControl::PopupListControl(int16_t identifier, ContainerObject* container, Rect rect)
    : PopupFaceControl(ObjectKindPopupList, identifier, container, rect) {
    m_lines.ResetList(ListStorageKind);
}

PopupListControl::~PopupListControl() {
    if (m_ownsList)
        m_lines.DestroyList();
}

void PopupListControl::Realise() {
    // The lines are refreshed before the base realises the control, so that a stale list isn't
    // what gets shown.
    Resync();
    VisualObject::Realise();
}

ListHandle& PopupListControl::GetList() {
    Resync();
    return m_lines;
}

int32_t PopupListControl::CurrentLine() const {
    // Unlike GetList and GetLineText, this does not refresh a stale list.
    return m_lines.CurrentLine();
}

bool PopupListControl::LineSelected(int32_t line) {
    return line > 0 && m_lines.LineFlag(line, SelectionFlag);
}

void PopupListControl::GetLineText(int32_t line, CountedString& out) {
    Resync();
    // Emptied first, so a line outside 1 to the line count, such as 0 for no current line, gives
    // an empty text.
    out.SetLength(0);
    if (line > 0 && line <= m_lines.LineCount())
        m_lines.LineText(line, out);
}

void PopupListControl::FillMenu(MenuRef& menu, int32_t& current) {
    InstalledMenuTable& menus = InstalledMenus();
    // The menu is emptied before it is filled, so filling it again does not add the lines twice.
    // The list itself is not refreshed here; TrackMouse has done that beforehand.
    menus.ClearLines(menu.Instance());
    // With 100 lines the menu gets 64; a current line of 70 is then reported as 0.
    int32_t count = std::min(m_lines.LineCount(), PopupListMaximumLines);
    for (int32_t line = 1; line <= count; ++line) {
        String255 text;
        m_lines.LineText(line, text);
        menus.AddLine(menu.Instance(), line, text, 0, true, m_multipleSelection && LineSelected(line), false);
    }
    int32_t currentLine = m_lines.CurrentLine();
    current = currentLine <= PopupListMaximumLines ? currentLine : 0;
}

void PopupListControl::PaintContents(const ViewCursor&, int32_t, int32_t, Rect piece, Rect) {
    int32_t line = CurrentLine();
    String255 label;
    GetLineText(line, label);
    bool marked = m_multipleSelection && LineSelected(line);
    DrawFace(piece, label, false, marked, !m_sunken);
    // What was just drawn is remembered, so that RedrawIfChanged can tell whether a repaint would
    // show anything new.
    m_drawnCurrentLine = line;
    m_drawnSelection = marked ? 1 : 0;
}

void PopupListControl::RedrawIfChanged(bool check) {
    if (!m_realised)
        return;
    int32_t line = CurrentLine();
    bool marked = m_multipleSelection && LineSelected(line);
    if (check && line == m_drawnCurrentLine && (!m_multipleSelection || marked == (m_drawnSelection != 0)))
        return;
    Invalidate(true, true);
}

void PopupListControl::TrackMouse(int16_t phase, Point, int32_t, int32_t, uint32_t keys, bool,
                                  ActionResult& result) {
    if (!IsPress(phase) || m_disabled)
        return;
    Resync();
    platform::RECT anchor{};
    if (!PopUpAnchor(anchor))
        return;
    MenuRef menu;
    menu.Adopt(InstalledMenus().Create(0, static_cast<int32_t>(PopupListMenuNumber), String255(), 0));
    if (!menu.IsSet())
        return;
    int32_t current = 0;
    FillMenu(menu, current);
    RedrawFace(false);
    int32_t chosen = 0;
    {
        // The braces limit the suppression of line help to the time this temporary menu is up.
        ScopedValue<bool> noLineHelp(InstalledMenus().LineHelpSuppressed(), true);
        // The action lives until the end of this statement, long enough for its command number to
        // be copied out.
        chosen = ChosenCommand(menu.PopUp(OwnerWindow(), anchor, current, keys).get());
    }
    menu.Release();
    // In a single-selection list, picking the current line again is no change and raises no click.
    // In a multiple-selection list it still counts, because it toggles that line.
    if (chosen > 0 && (chosen != CurrentLine() || m_multipleSelection)) {
        m_lines.SetCurrentLine(chosen);
        if (m_multipleSelection)
            m_lines.SetLineFlag(chosen, !LineSelected(chosen), SelectionFlag);
        RedrawIfChanged(true);
        result.Replace(NewFieldEvent22(this, FieldEventClick));
        return;
    }
    RedrawFace(true);
}
