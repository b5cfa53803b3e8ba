/*
 * Works out where a top-level window's menu bar, toolbar and button strip lie, and makes, paints,
 * feeds and deletes these parts for their container. Placement is computed afresh from the
 * container's settings, rulers and rectangle each time, so painting and mouse hits agree without
 * stored positions. MakeWindowParts builds what the settings ask for, PaintSelf and
 * OfferToWindowParts then use the parts that exist, and DeleteWindowParts removes them and clears
 * the settings. A last function repaints the help pane in the strips of open windows.
 */
#include "windows/window_parts.h"

#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_part.h"
#include "windows/window_menu_bar.h"

namespace {

// Adds in 32 bits and narrows to the 16-bit coordinates of a Rect, so a sum beyond that range does
// not fit and wraps.
int16_t Add(int16_t a, int32_t b) {
    return static_cast<int16_t>(a + b);
}

} // namespace

// The 3-D look makes the bar 4 pixels higher: a system menu height of 20 gives 24.
int16_t WindowMenuBarHeight() {
    int32_t height = platform::GetSystemMetrics(platform::SM_CYMENU);
    if (ThreeDLook())
        height += 4;
    return static_cast<int16_t>(height);
}

// For the toolbar, menu bar and strip, inOut is pure output cut from the container. For the free
// area it is also input: the caller's rectangle is narrowed and the container is not used. An
// unknown part leaves inOut as it was, and a toolbar with no known side yields the whole
// container.
void WindowPartRect(const WindowPartSettings& settings, PartRulers rulers, Rect container, int16_t part,
                    Rect& inOut) {
    const bool menuBar = settings.menuBar != 0;
    const int16_t m = menuBar ? WindowMenuBarHeight() : 0;
    const int16_t s = settings.stripHeight;
    const int16_t t = ToolbarHorizontalThickness(settings.LargeButtons());
    const int16_t w = ToolbarVerticalWidth(settings.LargeButtons());
    const int16_t topRuler = rulers.top ? RulerThickness : 0;
    const int16_t leftRuler = rulers.left ? RulerThickness : 0;
    Rect r = container;
    switch (part) {
    case PartToolbar:
        switch (settings.ToolbarSide()) {
        case DockTop:
            r.top = Add(r.top, m + topRuler);
            // Measured from the top just moved, so the order of these two lines matters.
            r.bottom = Add(r.top, t);
            r.left = Add(r.left, leftRuler);
            // Moves the toolbar up a pixel over the menu bar's lower edge. With a container top of
            // 0, no ruler, a menu bar of 20 and a thickness of 30, it runs from 19 to 49.
            if (menuBar) {
                r.top = Add(r.top, -1);
                r.bottom = Add(r.bottom, -1);
            }
            break;
        case DockBottom:
            r.bottom = Add(r.bottom, -s);
            r.top = Add(r.bottom, -t);
            r.left = Add(r.left, leftRuler);
            // Stretches the toolbar one pixel over the strip, after its top is fixed. With a
            // container bottom of 300, a strip of 20 and a thickness of 30, it runs from 250 to
            // 281.
            if (s != 0)
                r.bottom = Add(r.bottom, 1);
            break;
        case DockLeft:
            r.left = Add(r.left, leftRuler);
            r.right = Add(r.left, w);
            r.top = Add(r.top, m + topRuler);
            r.bottom = Add(r.bottom, -s);
            break;
        case DockRight:
            r.top = Add(r.top, m + topRuler);
            r.left = Add(r.right, -w);
            r.bottom = Add(r.bottom, -s);
            break;
        default:
            break;
        }
        inOut = r;
        return;
    case PartMenuBar:
        r.top = Add(r.top, topRuler);
        r.left = Add(r.left, leftRuler);
        // The height does not depend on the menuBar setting, so callers must check for themselves
        // that a bar exists.
        r.bottom = Add(r.top, WindowMenuBarHeight());
        inOut = r;
        return;
    case PartButtonStrip:
        r.left = Add(r.left, leftRuler);
        r.top = Add(r.bottom, -s);
        inOut = r;
        return;
    // Rulers are not taken off here, just the menu bar, toolbar and strip.
    case PartFreeArea: {
        Rect& given = inOut;
        given.top = Add(given.top, m);
        switch (settings.ToolbarSide()) {
        case DockTop:
            // Takes back the pixel the toolbar was moved up: 20 + 30 - 1 gives 49, exactly the
            // toolbar's bottom in that case.
            given.top = Add(given.top, t - (menuBar ? 1 : 0));
            break;
        case DockBottom:
            given.bottom = Add(given.bottom, -t);
            break;
        case DockLeft:
            given.left = Add(given.left, w);
            break;
        case DockRight:
            given.right = Add(given.right, -w);
            break;
        default:
            break;
        }
        given.bottom = Add(given.bottom, -s);
        return;
    }
    default:
        return;
    }
}

// --- The container's parts ---

namespace {

WindowPartSettings SettingsOf(const ContainerObject& container) {
    WindowPartSettings settings;
    settings.toolbar = container.m_toolbarSetting;
    settings.menuBar = container.m_menuBarWanted;
    settings.stripHeight = container.m_stripHeight;
    return settings;
}

PartRulers RulersOf(const ContainerObject& container) {
    return PartRulers{container.m_horizontalRuler != 0, container.m_verticalRuler != 0};
}

// Whether the window has a sizing frame (a size grip sits in its corner).
bool WindowIsSizable(NativeWindow* window) {
    // Without a native window or a system handle there is no style to read, and the strip gets no
    // size grip.
    if (window == nullptr || window->m_window == nullptr)
        return false;
    return (platform::GetWindowLong(window->m_window, platform::GWL_STYLE) & platform::WS_THICKFRAME) != 0;
}

// Tests geometry alone; whether the part has been made is the caller's check.
bool PartHolds(const ContainerObject& container, int16_t part, Point point) {
    Rect rect;
    container.GetPartRect(part, rect);
    return rect.ContainsPoint(point);
}

} // namespace

// The result is in the same coordinates as m_rect. For the free area, out must already hold the
// rectangle to narrow.
void ContainerObject::GetPartRect(int16_t part, Rect& out) const {
    WindowPartRect(SettingsOf(*this), RulersOf(*this), m_rect, part, out);
}

bool ContainerObject::HasPartAt(int16_t side) const {
    return m_toolbarPart != nullptr && (m_toolbarSetting & ToolbarSettingSideMask) == side;
}

bool ContainerObject::HasMenuBarPart() const {
    return m_menuBarPart != nullptr;
}

// Does nothing for a container with a parent. Calling it again replaces each part whose setting is
// on; a part whose setting is now off is left in place, so DeleteWindowParts is the way to remove
// parts.
void ContainerObject::MakeWindowParts() {
    if (m_parent != nullptr)
        return;
    bool made = false;
    const WindowPartSettings settings = SettingsOf(*this);
    if (settings.menuBar != 0) {
        delete m_menuBarPart;
        Rect rect;
        GetPartRect(PartMenuBar, rect);
        m_menuBarPart = new WindowMenuBar(MenuBarPartIdent, this, rect);
        made = true;
    }
    if (settings.stripHeight != 0) {
        delete m_stripPart;
        Rect rect;
        GetPartRect(PartButtonStrip, rect);
        auto* strip = new ButtonStripPart(ButtonStripPartIdent, this, rect);
        // Read once, when the strip is made; a later change of the window's frame style does not
        // reach the grip from here.
        strip->m_sizeGrip = WindowIsSizable(m_nativeWindow);
        m_stripPart = strip;
        made = true;
    }
    if (settings.ToolbarSide() != 0) {
        // Goes through the helper and not a plain delete, because the toolbar part must also be
        // unlinked as a child.
        DeleteToolbarPart();
        Rect rect;
        GetPartRect(PartToolbar, rect);
        auto* part = new ToolbarPart(ToolbarPartIdent, this, rect);
        part->m_side = settings.ToolbarSide();
        part->m_kind = part->m_side;
        part->m_largeButtons = settings.LargeButtons() ? 1 : 0;
        // Realised with the other children.
        m_toolbarPart = part;
        made = true;
    }
    // Sent once after the last part is made, so whoever handles it finds them all in place.
    if (made)
        Notify(NotifyWindowPartsMade, 0, 0);
}

// The field is cleared first, so code that runs during the unlinking or the destructor no longer
// finds the part. Unlinking comes before the delete to keep a freed object out of the child list.
void ContainerObject::DeleteToolbarPart() {
    VisualObject* part = m_toolbarPart;
    m_toolbarPart = nullptr;
    if (part == nullptr)
        return;
    UnlinkChild(part);
    delete part;
}

void ContainerObject::EndToolbarDragFor() {
    ToolbarHost* host = ProgramToolbarHost();
    if (host == nullptr || host->m_draggedObject == nullptr || m_parent != nullptr ||
        m_toolbarPart == nullptr)
        return;
    auto* part = static_cast<ContainerObject*>(m_toolbarPart);
    VisualObject* panel = part->FirstChild();
    // The drag concerns this window when the dragged object sits directly in the panel, the first
    // child of its toolbar part. Drags from elsewhere go on undisturbed.
    if (panel == nullptr || host->m_draggedObject->m_parent != panel)
        return;
    host->EndDrag();
    if (m_nativeWindow != nullptr && NativeWindow::Exists(m_nativeWindow))
        m_nativeWindow->Update();
}

void ContainerObject::DeleteWindowParts() {
    // Must come first: it finds the drag through m_toolbarPart and gives up once that is null.
    EndToolbarDragFor();
    // The height is also reset when no strip was ever made. With the settings cleared, a later
    // MakeWindowParts builds nothing until they are set again.
    if (m_stripPart != nullptr || m_stripHeight != 0) {
        delete m_stripPart;
        m_stripPart = nullptr;
        m_stripHeight = 0;
    }
    if (m_menuBarPart != nullptr || m_menuBarWanted != 0) {
        delete m_menuBarPart;
        m_menuBarPart = nullptr;
        m_menuBarWanted = 0;
    }
    DeleteToolbarPart();
    m_toolbarSetting = 0;
}

void ContainerObject::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    VisualObject::PaintSelf(cursor, piece, frameOnly);
    if (frameOnly || m_parent != nullptr)
        return;
    if (m_toolbarPart != nullptr && m_toolbarPart->IsVisible()) {
        // The toolbar part lies on the frame: painted here, not with the
        // contents.
        m_toolbarPart->m_nativeWindow = m_nativeWindow;
        ViewCursor partCursor;
        m_toolbarPart->ResetPieceCursor(partCursor);
        Rect partPiece, partClip;
        if (m_toolbarPart->NextPaintClip(partCursor, partPiece, partClip))
            m_toolbarPart->PaintClipped(partCursor, partPiece, partClip, false, false);
    }
    // Part rectangles are relative to m_rect, while painting happens at piece. With m_rect.top 40
    // and piece.top 0, a bar at 40 to 60 is painted at 0 to 20.
    auto offset = [&](Rect& rect) {
        rect.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                    static_cast<int16_t>(piece.top - m_rect.top));
    };
    if (m_menuBarPart != nullptr) {
        Rect bar;
        GetPartRect(PartMenuBar, bar);
        offset(bar);
        auto* menuBar = static_cast<WindowMenuBar*>(m_menuBarPart);
        menuBar->m_nativeWindow = m_nativeWindow;
        menuBar->PaintBar(bar);
    }
    if (m_stripPart == nullptr)
        return;
    Rect strip;
    GetPartRect(PartButtonStrip, strip);
    strip.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                 static_cast<int16_t>(piece.top - m_rect.top));
    auto* part = static_cast<ButtonStripPart*>(m_stripPart);
    part->m_nativeWindow = m_nativeWindow;
    part->PaintStrip(strip);
}

// The order settles the pixel where parts overlap: with a top toolbar from 19 and a menu bar down
// to 20, a press at 19 goes to the menu bar, and over a bottom toolbar's extra pixel the toolbar
// wins over the strip. True means a part lay under the point, whatever it did with the press.
bool ContainerObject::OfferToWindowParts(Rect piece, Point point, uint32_t keys, bool doubleClick,
                                         ActionResult& result) {
    if (m_menuBarPart != nullptr && PartHolds(*this, PartMenuBar, point)) {
        m_menuBarPart->TrackMouse(TrackPressed, point, 0, 0, keys, doubleClick, result);
        return true;
    }
    if (m_toolbarPart != nullptr && PartHolds(*this, PartToolbar, point)) {
        m_toolbarPart->RouteToWindowParts(piece, point, keys, doubleClick, result);
        return true;
    }
    if (m_stripPart != nullptr && PartHolds(*this, PartButtonStrip, point)) {
        m_stripPart->TrackMouse(TrackPressed, point, 0, 0, keys, doubleClick, result);
        return true;
    }
    return false;
}

// Answers for the menu bar alone; over the toolbar or strip it returns false and leaves the help
// to the caller.
bool ContainerObject::ShowPartHelpAtPoint(Point point) {
    if (m_parent != nullptr || m_menuBarPart == nullptr || !PartHolds(*this, PartMenuBar, point))
        return false;
    m_menuBarPart->ShowHelpAtPoint(nullptr, point);
    return true;
}

void UpdateFrontWindowButtonStrip() {
    auto repaint = [](VisualObject* owner) {
        ContainerObject* container = AsContainer(owner);
        if (container == nullptr || container->m_stripPart == nullptr)
            return false;
        static_cast<ButtonStripPart*>(container->m_stripPart)->RepaintHelpPane();
        return true;
    };
    platform::POINT cursor{};
    platform::GetCursorPos(&cursor);
    platform::HWND under = platform::WindowFromPoint(cursor);
    NativeWindow* native = under != nullptr ? NativeWindowFromHandle(under, false) : nullptr;
    // A visible window instance under the pointer is the one repainted, and the search ends there
    // even if it has no strip.
    if (native != nullptr && NativeWindow::Exists(native) && native->IsVisible() &&
        native->m_ownerObject != nullptr && native->m_ownerObject->m_kindCode == ObjectKindWindowInstance) {
        repaint(native->m_ownerObject);
        return;
    }
    // With no such window under the pointer, the walk starts from null and repaints the strip of
    // each visible window that is not closed.
    NativeWindow* walk = nullptr;
    while (NativeWindow::NextWindow(walk))
        if (walk->m_closed == 0 && walk->IsVisible())
            repaint(walk->m_ownerObject);
}
