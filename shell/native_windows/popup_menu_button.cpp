/*
 * Draws the pop-up marker and answers presses and help clicks on it by opening its menu or that
 * menu's help. The stored rectangle is relative to the owner, so painting adds the corner of the
 * piece being painted, while hit tests and the menu's anchor add the corner of the owner's
 * rectangle. The menu may still be unset when a click comes, so both click paths ask the owner to
 * prepare it before they look at it.
 */
#include "shell/native_windows/popup_menu_button.h"

#include <memory>

#include "core/host/action_result.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The program's marker font.
FontSpec MarkerFont() {
    FontSpec font{};
    FontSpec::Set(font, "System", 10, 0, 0, 0);
    return font;
}

} // namespace

Rect PopupMenuButton::PlacedRect() const {
    Rect placed = m_rect;
    if (m_owner != nullptr)
        placed.Offset(m_owner->m_rect.left, m_owner->m_rect.top);
    return placed;
}

void PopupMenuButton::Paint(DrawingPort& port, Rect piece) const {
    Rect box = m_rect;
    box.Offset(piece.left, piece.top);
    PenSpec pen{};
    pen.width = pen.height = 1;
    port.FrameRect(box, Black, pen, 0);
    // A space or a control code leaves the marker as an empty frame.
    if (m_markerCharacter <= ' ')
        return;
    FontSpec font = MarkerFont();
    int16_t width = port.TextWidth(&m_markerCharacter, 1, font, 0);
    // A box 16 wide and a character 8 wide give an indent of 4.
    auto x = static_cast<int16_t>(box.left + (box.Width() - width) / 2);
    auto y = static_cast<int16_t>(box.top + 1);
    if (m_textRoutine != 0)
        port.DrawTextWithMnemonic(x, y, &m_markerCharacter, 1, font, 0, Black, 0);
    else
        port.DrawText(x, y, &m_markerCharacter, 1, font, 0, Black);
}

bool PopupMenuButton::HandlePress(Point point, uint32_t keys, ActionResult& result) {
    Rect hit = PlacedRect();
    hit.left = static_cast<int16_t>(hit.left - 1);
    if (!hit.ContainsPoint(point))
        return false;
    // The owner is asked before the menu is looked at, because it may set the menu up here. Its
    // refusal still uses up the press.
    if (m_owner != nullptr && !m_owner->PrepareContextMenu(static_cast<int16_t>(m_menu.Instance())))
        return true;
    NativeWindow* window = m_owner != nullptr ? m_owner->m_nativeWindow : nullptr;
    if (window == nullptr || !m_menu.IsSet())
        return true;
    // The menu is anchored to the marker itself, without the extra pixel of the hit test.
    Rect placed = PlacedRect();
    platform::POINT corners[2] = {{placed.left, placed.top}, {placed.right, placed.bottom}};
    platform::ClientToScreen(window->m_window, &corners[0]);
    platform::ClientToScreen(window->m_window, &corners[1]);
    platform::RECT anchor{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // Without a chosen line the caller's result stays as it was.
    if (std::unique_ptr<PendingAction> chosen = m_menu.PopUp(window->m_window, anchor, 0, keys))
        result.Replace(std::move(chosen));
    return true;
}

bool PopupMenuButton::HandleHelpClick(Point point, bool pending) {
    // A pending click is taken wherever it falls, since the point is not looked at.
    if (pending && m_menu.IsSet()) {
        InstalledMenus().ShowMenuHelp(m_menu.Instance());
        return true;
    }
    if (m_owner == nullptr || !PlacedRect().ContainsPoint(point))
        return false;
    Rect own;
    m_owner->GetRect(own);
    if (!own.ContainsPoint(point))
        return false;
    if (!m_menu.IsSet())
        m_owner->PrepareContextMenu(0);
    // The owner may have provided no menu; the click on the marker is used up all the same.
    if (m_menu.IsSet())
        InstalledMenus().ShowMenuHelp(m_menu.Instance());
    return true;
}
