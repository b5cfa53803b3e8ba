// The pop-up marker: a small marker drawn inside a window object whose press
// opens a menu that the object fills.
//
// The marker keeps its owner (the object whose PrepareContextMenu fills the
// menu), the marker character, the installed menu it opens, which text
// routine draws it, and its rectangle relative to the owner's current
// rectangle; it is one system scroll-bar size tall and stands at the top of
// the owner's vertical bar. The object that carries a marker owns it and
// releases the menu reference with it. The marker is painted after its
// owner, and a press on it pops its menu up below it.
#pragma once

#include <cstdint>

#include "core/host/program_menus.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class DrawingPort;
class VisualObject;

class PopupMenuButton {
public:
    // The menu is opened through m_menu by whoever sets the marker up.
    PopupMenuButton(VisualObject* owner, uint8_t markerCharacter)
        : m_owner(owner), m_markerCharacter(markerCharacter) {}
    ~PopupMenuButton() { m_menu.Release(); }
    PopupMenuButton(const PopupMenuButton&) = delete;
    PopupMenuButton& operator=(const PopupMenuButton&) = delete;

    // Puts the marker at the top of a vertical scroll bar's rectangle (in
    // the owner's window coordinates), one bar width tall, and takes that
    // much off the bar.
    void Place(Rect& barRect, Rect ownerRect) {
        Rect marker = barRect;
        marker.bottom = static_cast<int16_t>(marker.top + barRect.Width());
        if (marker.bottom > barRect.bottom)
            marker.bottom = barRect.bottom;
        barRect.top = marker.bottom;
        marker.Offset(static_cast<int16_t>(-ownerRect.left), static_cast<int16_t>(-ownerRect.top));
        m_rect = marker;
    }

    // Frames the marker where the owner's piece puts it and draws a marker
    // character above 32 in the marker font, centred, 1 pixel below the top.
    void Paint(DrawingPort& port, Rect piece) const;
    // A press at the point (the owner's window coordinates) on the marker,
    // its left edge widened by a pixel: when the owner agrees, the menu pops
    // up below the marker and the chosen line's action becomes the result.
    // False when the press is not on the marker.
    bool HandlePress(Point point, uint32_t keys, ActionResult& result);
    // A help click at the point (the owner's window coordinates): the click
    // the help mode waits for (pending) shows the menu's help at once when
    // there is a menu; otherwise a click on the marker shows it, the owner
    // asked to provide the menu when the marker has none. False when the
    // click is not the marker's.
    bool HandleHelpClick(Point point, bool pending);
    // The marker's rectangle in the owner's window coordinates.
    Rect PlacedRect() const;

    VisualObject* m_owner;
    uint8_t m_markerCharacter;
    MenuRef m_menu; // the installed menu the marker opens
    uint8_t m_textRoutine = 0;
    Rect m_rect{0, 0, 0, 0}; // relative to the owner's current rectangle
};
