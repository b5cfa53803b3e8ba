/*
 * Wraps the program's child windows in NativeWindow objects and keeps them in two doubly linked
 * lists, a normal and a floating layer, next to the system's own z-order. A wrapper registers
 * itself in the shared Layers() record, its window is made with CreateWindowEx, and AttachHandle
 * then links it into a layer. BringToFront and SendToBack change list and z-order together and
 * maintain the front window, which the walks NextWindow and PreviousWindow start from. Destroy
 * takes the content, the links and the window down in a fixed order, and raises a successor when
 * the front window goes.
 */
#include "shell/native_windows/native_window.h"

#include <cstdlib>

#include "core/host/ui_component_drawing.h"
#include "core/host/main_loop_values.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "platform/draw/images.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// The Window menu, which lists the open windows.
constexpr int16_t WindowMenuNumber = 115;
// Icons of the 3-D look are numbered 1000 above those of the old look.
constexpr int32_t ThreeDIconOffset = 1000;

// Kind codes 0, 400, 700 and 900 refuse the minimize box; a window without content accepts it.
// SetKindWord uses the answer for ordinary frames only.
bool AllowsMinimizeBox(const VisualObject* content) {
    if (content == nullptr)
        return true;
    int16_t kind = content->m_kindCode;
    return kind != 0 && kind != 400 && kind != 700 && kind != 900;
}

// Walks from the given window to the end of its list and looks for a document window other than
// the excepted one. Destroy asks this for both layers to learn whether the last document window is
// going.
bool HasKind700(NativeWindow* first, const NativeWindow* except) {
    for (NativeWindow* w = first; w != nullptr; w = w->m_next)
        if (w != except && w->m_windowKind == DocumentWindowKind)
            return true;
    return false;
}

// One step of a walk through a layer, switching once to the other layer
// when the walk began in the front window's layer.
NativeWindow* StepNext(NativeWindow* cursor) {
    WindowLayers& l = Layers();
    if (cursor->m_next != nullptr)
        return cursor->m_next;
    // A cursor outside the front window's layer has already made the switch, so the walk ends
    // here. This is what keeps it from circling between the two layers.
    if (l.front == nullptr || cursor->m_layerFirst != l.front->m_layerFirst)
        return nullptr;
    // The comparison tells the front window's layer only while the front window is also the first
    // of its list, which BringToFront establishes.
    return l.front == l.floatingFirst ? l.normalFirst : l.floatingFirst;
}

// The backward twin of StepNext: from the first window of the front window's layer it goes on to
// the last window of the other layer, and from the first window there it ends.
NativeWindow* StepPrevious(NativeWindow* cursor) {
    WindowLayers& l = Layers();
    if (cursor->m_previous != nullptr)
        return cursor->m_previous;
    if (l.front == nullptr || cursor->m_layerFirst != l.front->m_layerFirst)
        return nullptr;
    return l.front == l.floatingFirst ? l.normalLast : l.floatingLast;
}

} // namespace

// --- Styles ---

uint32_t WindowStyleForKind(uint16_t kindWord, bool threeDLook) {
    // Starts from a base style for the frame type and adds the optional parts. An ordinary frame
    // with system menu, maximize box and minimize box gives 0x44C00000 + 0x80000 + 0x10000 +
    // 0x20000 = 0x44CB0000. Adding works like setting bits here because none of the three is in
    // the base value.
    uint32_t style;
    switch (FrameTypeOf(kindWord)) {
    case FrameDialog:
        if (kindWord & KindCaption)
            style = (kindWord & KindSystemMenu) ? 0x44C80000 : 0x44C00000;
        else
            style = 0x44400000;
        break;
    case FrameThinBorder:
        style = 0x44800000;
        break;
    case FrameNoBorder:
        style = 0x44000000;
        break;
    case FrameToolWindow:
        style = (kindWord & KindSystemMenu) ? 0x44C80010 : 0x44C00010;
        break;
    case FrameToolbar:
        style = threeDLook ? 0x44000000 : 0x44800000;
        break;
    case FrameToolNoMenu:
        style = 0x44C00010;
        break;
    default:
        style = 0x44C00000;
        if (kindWord & KindSystemMenu)
            style += 0x80000;
        if (kindWord & KindMaximizeBox)
            style += 0x10000;
        if (kindWord & KindMinimizeBox)
            style += 0x20000;
        break;
    }
    // Applied after the switch, so the sizing flag widens the border of whichever frame type was
    // chosen, not just of ordinary windows.
    if (kindWord & KindSizingFrame)
        style |= WS_THICKFRAME;
    return style;
}

// The old look has no extended styles at all. In the 3-D look the help style is the base, and the
// tool window and sizing styles are added independently of each other.
uint32_t WindowExStyleForKind(uint16_t kindWord, bool threeDLook) {
    if (!threeDLook)
        return 0;
    uint32_t exStyle = WS_EX_CONTEXTHELP;
    uint16_t type = FrameTypeOf(kindWord);
    if (type == FrameToolWindow || type == FrameToolNoMenu)
        exStyle |= WS_EX_TOOLWINDOW;
    if (kindWord & KindSizingFrame)
        exStyle |= WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
    return exStyle;
}

// Returns the number of the old look's icon; SetWindowIcon adds the offset for the 3-D look. The
// object matters for kind 200 alone, where port style 5 selects 2002 instead of 2004. Unlisted
// kinds share 2000.
int32_t IconIdForKind(const VisualObject* object, int32_t windowKind) {
    switch (windowKind) {
    case 200:
        return object != nullptr && object->m_port.m_style == 5 ? 2002 : 2004;
    case 300:
        return 2006;
    case 400:
        return 2008;
    case 500:
        return 2010;
    case 600:
        return 2012;
    case 700:
        return 2014;
    case 7000:
        return 2016;
    default:
        return 2000;
    }
}

// --- Creation and destruction ---

NativeWindow::NativeWindow() {
    Layers().wrappers.insert(this);
    m_destroyed = 1; // no window of its own until AttachHandle
}

// Creates the window at once. The kind word is settled by SetKindWord first, since the styles
// below are derived from m_kindWord and not from the argument. The content is attached last, when
// the window exists and the event hooks have been told of it.
NativeWindow::NativeWindow(VisualObject* content, Rect rect, uint16_t kindWord, bool document) {
    WindowLayers& layers = Layers();
    layers.wrappers.insert(this);
    m_serial = ++layers.serialCounter;
    SetKindWord(kindWord, AllowsMinimizeBox(content));
    m_overlapObject = nullptr;
    m_excludeOverlaps = 0;
    if (document)
        m_windowKind = DocumentWindowKind;
    m_wantsFloatingLayer = (kindWord & FrameFloatingBit) != 0 && document;
    m_content = content;

    ExcludeToolbars(rect);
    uint16_t type = FrameTypeOf(m_kindWord);
    bool threeD = ThreeDLook();
    uint32_t style = WindowStyleForKind(m_kindWord, threeD);
    uint32_t exStyle;
    const char* className = DocumentWindowClassName;
    // A captioned dialog gets the modal frame in both looks, which WindowExStyleForKind would not
    // give it: that function returns 0 for the old look.
    if (type == FrameDialog && (m_kindWord & KindCaption)) {
        exStyle = threeD ? (WS_EX_CONTEXTHELP | WS_EX_DLGMODALFRAME) : WS_EX_DLGMODALFRAME;
    } else {
        exStyle = WindowExStyleForKind(m_kindWord, threeD);
        if (content != nullptr && content->m_kindCode == ObjectKindToolbar) {
            // Toolbar content of port style 6 has its own window class and a border in the old
            // look only; style 5 keeps the document class and gets the border in the 3-D look
            // only.
            if (content->m_port.m_style == 6) {
                className = ToolbarWindowClassName;
                if (!threeD)
                    style |= WS_BORDER;
            } else if (content->m_port.m_style == 5 && threeD) {
                style |= WS_BORDER;
            }
        }
    }
    void* instance = ProgramState().application.instance();
    // The wrapper is passed as the creation parameter so that it can be reached while the window
    // is being created. The returned handle is only tested for null here; m_window is set in
    // AttachHandle.
    HWND created =
        CreateWindowEx(exStyle, className, "", style, rect.left, rect.top, std::abs(rect.right - rect.left),
                       std::abs(rect.bottom - rect.top), ProgramMainWindow(), reinterpret_cast<HMENU>(this),
                       static_cast<HINSTANCE>(instance), this);
    if (created == nullptr) {
        // The fatal exit unwinds out of the constructor: the wrapper is
        // forgotten first, and the caller still owns what could not be shown.
        m_content = nullptr;
        // With this flag set, a later Destroy returns at once and touches neither the content nor
        // the layers.
        m_tornDown = true;
        layers.wrappers.erase(this);
        FatalOutOfMemory();
        return;
    }
    if (EventHookManager* hooks = ActiveEventHookManager())
        hooks->Observer().WindowCreated(this);
    if (threeD)
        SetWindowIcon(content);
    if (content != nullptr)
        content->AttachNativeWindow(this, true);
}

// Only prepares the wrapper and notes the template; the window itself is made by CreateFromDialog.
// Until then m_destroyed stays 1, so Destroy does not call DestroyWindow.
NativeWindow::NativeWindow(VisualObject* content, int32_t templateNumber) {
    WindowLayers& layers = Layers();
    layers.wrappers.insert(this);
    m_serial = ++layers.serialCounter;
    int16_t kind = content != nullptr ? content->m_kindCode : 0;
    SetKindWord(FrameThinBorder,
                content == nullptr || (kind != 0 && kind != 400 && kind != 700 && kind != 900));
    m_overlapObject = nullptr;
    m_excludeOverlaps = 0;
    m_template = templateNumber;
    m_content = content;
    m_destroyed = 1; // no window of its own until CreateFromDialog
}

// Second half of the template constructor: makes the window with the kind word set there. Unlike
// the other constructor it does not attach the content, and a failure leaves the wrapper
// registered but marked as having no window.
void NativeWindow::CreateFromDialog(Rect rect, const CountedString& caption) {
    bool threeD = GraphicsSettings().threeDLook;
    uint32_t style = WindowStyleForKind(m_kindWord, threeD);
    uint32_t exStyle = WindowExStyleForKind(m_kindWord, threeD);
    String255 title;
    title.Copy(caption);
    void* instance = ProgramState().application.instance();
    // The system sends messages to a new window before CreateWindowEx returns, so the flag is
    // cleared beforehand and put back to 1 if the creation fails.
    m_destroyed = 0;
    HWND created = CreateWindowEx(exStyle, DocumentWindowClassName, title.CText(), style, rect.left, rect.top,
                                  std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top),
                                  ProgramMainWindow(), reinterpret_cast<HMENU>(this),
                                  static_cast<HINSTANCE>(instance), this);
    if (created == nullptr) {
        m_destroyed = 1;
        FatalOutOfMemory();
        return;
    }
    if (EventHookManager* hooks = ActiveEventHookManager())
        hooks->Observer().WindowCreated(this);
    RefreshWindowMenu();
    if (threeD)
        SetWindowIcon(m_content);
}

// The wrapper leaves the set only after Destroy, so Exists still finds it while its content and
// window are being taken down.
NativeWindow::~NativeWindow() {
    Destroy();
    Layers().wrappers.erase(this);
}

// Looks the address up in the set of wrappers without reading through it, so the pointer need not
// refer to an object that still exists.
bool NativeWindow::Exists(const NativeWindow* window) {
    return window != nullptr && Layers().wrappers.count(window) != 0;
}

// Removes flags the frame type cannot carry before storing the word. A captioned dialog loses only
// the maximize box, while uncaptioned dialogs, thin borders and borderless windows lose the system
// menu too. An ordinary frame with both system menu and maximize box gains the minimize box if
// allowed. The range test relies on the tool and toolbar types being numbered consecutively.
void NativeWindow::SetKindWord(uint16_t kindWord, bool allowMinimizeBox) {
    uint16_t type = FrameTypeOf(kindWord);
    if (type == FrameDialog && (kindWord & KindCaption))
        kindWord &= ~KindMaximizeBox;
    else if (type == FrameDialog || type == FrameThinBorder || type == FrameNoBorder)
        kindWord &= ~(KindSystemMenu | KindMaximizeBox);
    else if (type >= FrameToolWindow && type <= FrameToolNoMenu)
        ; // tool windows and toolbars keep their flags
    else if ((kindWord & KindSystemMenu) && (kindWord & KindMaximizeBox) && allowMinimizeBox)
        kindWord |= KindMinimizeBox;
    m_kindWord = kindWord;
}

// Marks the window as existing and chooses its layer. Toolbars and tool windows without a menu
// stay outside both layers, and the IsInLayer test keeps a repeated call from linking the window
// twice. A new window joins at the back; it comes forward only through BringToFront.
void NativeWindow::AttachHandle(HWND window) {
    m_window = window;
    m_destroyed = 0;
    uint16_t type = FrameTypeOf(m_kindWord);
    if (type == FrameToolbar || type == FrameToolNoMenu || IsInLayer())
        return;
    WindowLayers& l = Layers();
    if (m_wantsFloatingLayer) {
        m_layerFirst = &l.floatingFirst;
        m_layerLast = &l.floatingLast;
    } else {
        m_layerFirst = &l.normalFirst;
        m_layerLast = &l.normalLast;
    }
    LinkLast();
}

// Where a neighbour is missing, the layer's own first or last pointer is corrected instead. The
// layer pointers of this window are kept, so LinkFirst or LinkLast can put it back into the same
// layer.
void NativeWindow::Unlink() {
    if (!IsInLayer())
        return;
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        *m_layerFirst = m_next;
    if (m_next != nullptr)
        m_next->m_previous = m_previous;
    else
        *m_layerLast = m_previous;
    m_next = m_previous = nullptr;
}

// Expects an unlinked window with its layer chosen. In an empty layer the window becomes both
// first and last.
void NativeWindow::LinkFirst() {
    m_previous = nullptr;
    m_next = *m_layerFirst;
    if (m_next != nullptr)
        m_next->m_previous = this;
    else
        *m_layerLast = this;
    *m_layerFirst = this;
}

void NativeWindow::LinkLast() {
    m_next = nullptr;
    m_previous = *m_layerLast;
    if (m_previous != nullptr)
        m_previous->m_next = this;
    else
        *m_layerFirst = this;
    *m_layerLast = this;
}

// Runs once per wrapper. The flag is set before anything is released because deleting the content
// or destroying the window can lead back here.
void NativeWindow::Destroy() {
    if (m_tornDown)
        return;
    m_tornDown = true;
    WindowLayers& l = Layers();
    m_titleCopy.reset();
    if (VisualObject* content = m_content) {
        // Both directions of the link are cut before the delete, so the content's destructor finds
        // no window to reach back to and this wrapper no longer points to the dying content.
        m_content = nullptr;
        content->m_nativeWindow = nullptr;
        delete content;
    }
    bool frontAndFirst = false;
    // Saved for the choice of a successor below. It points at the layer's first pointer in
    // Layers(), not at a window, so after Unlink it yields the new first window.
    NativeWindow** ownFirst = m_layerFirst;
    if (IsInLayer()) {
        // Must be evaluated before Unlink, which changes the first window of the layer.
        frontAndFirst = l.front == this && *m_layerFirst == this;
        Unlink();
        if (l.toolWindow1 == this)
            l.toolWindow1 = nullptr;
        if (l.toolWindow2 == this)
            l.toolWindow2 = nullptr;
    }
    if (l.front == this)
        l.front = nullptr;
    if (!m_destroyed) {
        m_destroyed = 1;
        if (m_window != nullptr) {
            DestroyWindow(m_window);
            if (EventHookManager* hooks = ActiveEventHookManager())
                hooks->Observer().WindowDestroyed(this);
        }
    }
    if (frontAndFirst) {
        l.front = nullptr;
        // The successor comes from the same layer if one is left, otherwise from the normal and
        // then the floating layer. BringToFront(false) raises it without showing it if it is
        // hidden.
        NativeWindow* next = *ownFirst;
        if (next == nullptr)
            next = l.normalFirst != nullptr ? l.normalFirst : l.floatingFirst;
        if (next != nullptr)
            next->BringToFront(false);
    }
    // When the last document window of both layers goes, the interaction mode is set to -2.
    // Excluding this window makes the test independent of whether it was linked.
    if (m_windowKind == DocumentWindowKind && !HasKind700(l.normalFirst, this) &&
        !HasKind700(l.floatingFirst, this))
        SetInteractionMode(-2);
    RefreshWindowMenu();
    FreeContextState();
    m_layerFirst = m_layerLast = nullptr;
    if (m_icon != nullptr) {
        DestroyIcon(m_icon);
        m_icon = nullptr;
    }
}

// Accepts null. The destructor calls Destroy again, which then returns at once because of
// m_tornDown.
void DestroyAndRelease(NativeWindow* window) {
    if (window == nullptr)
        return;
    window->Destroy();
    delete window;
}

// Loads an icon once, for ordinary frames only. In the 3-D look the offset number is tried first
// and the plain one is the fallback: kind 200 with port style 5 tries 3002, then 2002. Only the
// 3-D look sends the icon to the window.
void NativeWindow::SetWindowIcon(const VisualObject* object) {
    if (FrameTypeOf(m_kindWord) != FrameOrdinary || m_icon != nullptr)
        return;
    int32_t number = object != nullptr ? IconIdForKind(object, m_windowKind) : 2000;
    bool threeD = ThreeDLook();
    if (threeD)
        m_icon = LoadIcon(ResourceLibrary(), number + ThreeDIconOffset);
    if (m_icon == nullptr)
        m_icon = LoadIcon(ResourceLibrary(), number);
    if (threeD && m_icon != nullptr && m_window != nullptr)
        SendMessage(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
}

// --- Layer order ---

NativeWindow* NativeWindow::FrontWindow() {
    return Layers().front;
}
NativeWindow* NativeWindow::FirstNormalWindow() {
    return Layers().normalFirst;
}
NativeWindow* NativeWindow::FirstFloatingWindow() {
    return Layers().floatingFirst;
}

NativeWindow* NativeWindow::FirstOfOwnLayer() const {
    return IsInLayer() ? *m_layerFirst : nullptr;
}

bool NativeWindow::IsInFloatingLayer() const {
    return IsInLayer() && *m_layerFirst != nullptr && *m_layerFirst == Layers().floatingFirst;
}

// Compares the address of the layer's first pointer, so the answer does not depend on the window's
// position within the normal layer.
bool NativeWindow::IsNormalLayerDocument() const {
    return m_layerFirst == &Layers().normalFirst && m_windowKind == DocumentWindowKind &&
           (m_kindWord & KindNotFloatingDocument) == 0;
}

// Moves the window to the head of its layer, then brings the system's z-order into line and makes
// it the front window. Windows outside both layers are ignored.
void NativeWindow::BringToFront(bool show) {
    WindowLayers& l = Layers();
    if (!IsInLayer())
        return;
    bool docked = IsDockedWindow(m_window);
    if (this != l.normalFirst && this != l.floatingFirst && !docked) {
        Unlink();
        LinkFirst();
    }
    // Read after the relinking but before SetWindowPos, so it still names the window on top in the
    // system's order. A hidden one counts as none, since TopProgramWindow can return a hidden
    // window when no visible one is found.
    NativeWindow* previousTop = TopProgramWindow();
    if (previousTop != nullptr && !previousTop->IsVisible())
        previousTop = nullptr;
    if (AnyDockedWindowShown() && docked)
        return; // the toolbar host raises its own windows
    HWND after = HWND_TOP;
    // A normal-layer document must stay below the floating windows: these are raised first, and
    // the document is then inserted behind the last of them rather than at the very top.
    if (l.floatingFirst != nullptr && IsNormalLayerDocument() && !IsInFloatingLayer()) {
        RaiseFloatingLayer();
        after = l.floatingLast->m_window;
    }
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
    if (show && !IsWindowVisible(m_window))
        flags |= SWP_SHOWWINDOW;
    SetWindowPos(m_window, after, 0, 0, 0, 0, flags);
    l.front = *m_layerFirst;
    SendNcActivate(true);
    // The active window is synchronized only if a different window was on top before.
    if (previousTop != this)
        SyncActiveWindow();
    // The call above moved just this one window, so the remaining floating windows are now lined
    // up behind it.
    if (this == l.floatingFirst)
        RaiseFloatingLayer();
}

// Puts the floating windows on top in list order. It does nothing if either layer is empty, or if
// the top window is not the first floating one and the first normal window is not a normal-layer
// document.
void RaiseFloatingLayer() {
    WindowLayers& l = Layers();
    if (l.normalFirst == nullptr || l.floatingFirst == nullptr)
        return;
    if (TopProgramWindow() != l.floatingFirst && !l.normalFirst->IsNormalLayerDocument())
        return;
    HWND after = HWND_TOP;
    // Each window is inserted behind the one placed before it. With the list A, B, C, A goes to
    // the top, B below A and C below B; inserting each at the top would reverse them.
    for (NativeWindow* w = l.floatingFirst; w != nullptr; w = w->m_next) {
        SetWindowPos(w->m_window, after, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        after = w->m_window;
    }
}

void NativeWindow::SendToBack() {
    WindowLayers& l = Layers();
    // A window that already is the back of a layer of several stays; one
    // alone in its layer goes on to the z-order rules below.
    if (!IsInLayer() || IsDockedWindow(m_window) || (m_next == nullptr && m_previous != nullptr))
        return;
    bool wasFront = l.front == this;
    Unlink();
    LinkLast();
    const UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    // A floating window goes just behind the previous last floating window, not to the bottom,
    // where normal windows would cover it. Only one alone in its layer goes to the bottom.
    if (m_layerFirst == &l.floatingFirst) {
        if (m_previous != nullptr)
            SetWindowPos(m_window, m_previous->m_window, 0, 0, 0, 0, flags);
        else
            SetWindowPos(m_window, HWND_BOTTOM, 0, 0, 0, 0, flags);
    } else if (m_previous != nullptr) {
        SetWindowPos(m_window, HWND_BOTTOM, 0, 0, 0, 0, flags);
    }
    // The layer's new first window takes over as front window. For a window alone in its layer
    // that is the window itself, which is raised again.
    if (wasFront)
        (*m_layerFirst)->BringToFront(true);
}

// Call with a null cursor to start; the cursor is null again when false is returned. Closed
// windows are skipped. Without floating windows only the normal layer is walked. With floating F1,
// F2, normal N1, N2 and F1 in front, the order is F1, F2, N1, N2.
bool NativeWindow::NextWindow(NativeWindow*& cursor) {
    WindowLayers& l = Layers();
    NativeWindow* w;
    if (l.floatingFirst == nullptr) {
        w = cursor == nullptr ? l.normalFirst : cursor->m_next;
        while (w != nullptr && w->m_closed)
            w = w->m_next;
    } else {
        if (cursor == nullptr)
            w = l.front != nullptr ? l.front : l.floatingFirst;
        else
            w = StepNext(cursor);
        while (w != nullptr && w->m_closed)
            w = StepNext(w);
    }
    cursor = w;
    return w != nullptr;
}

// Walks each layer back to front but still takes the front window's layer first, so it is not the
// exact reverse of NextWindow: with F1 in front of F2 and normal N1, N2 the order is F2, F1, N2,
// N1.
bool NativeWindow::PreviousWindow(NativeWindow*& cursor) {
    WindowLayers& l = Layers();
    NativeWindow* w;
    if (l.floatingFirst == nullptr) {
        w = cursor == nullptr ? l.normalLast : cursor->m_previous;
        while (w != nullptr && w->m_closed)
            w = w->m_previous;
    } else {
        // With no front window the walk mirrors NextWindow: the floating
        // layer only, back to front.
        if (cursor == nullptr)
            w = l.front != nullptr ? *l.front->m_layerLast : l.floatingLast;
        else
            w = StepPrevious(cursor);
        while (w != nullptr && w->m_closed)
            w = StepPrevious(w);
    }
    cursor = w;
    return w != nullptr;
}

// Searches the normal layer before the floating one, each from front to back, so among several
// windows of a kind the foremost normal one wins. Null if no open window matches.
NativeWindow* NativeWindow::FindByKind(int32_t windowKind) {
    WindowLayers& l = Layers();
    for (NativeWindow* first : {l.normalFirst, l.floatingFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next)
            if (!w->m_closed && w->m_windowKind == windowKind)
                return w;
    return nullptr;
}

// Exists must come first, because the members may be read only once the pointer is known to be a
// wrapper. A docked window counts as live, even outside the layers, while any docked window is
// shown.
bool NativeWindow::IsLive(const void* pointer) {
    const auto* window = static_cast<const NativeWindow*>(pointer);
    if (!Exists(window))
        return false;
    if (window->IsInLayer() && !window->m_closed)
        return true;
    return AnyDockedWindowShown() && IsDockedWindow(window->m_window);
}

// --- Simple operations ---

void NativeWindow::Show(bool show) {
    if (IsWindowVisible(m_window) == show)
        return;
    ShowWindow(m_window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    RefreshWindowMenu();
}

bool NativeWindow::IsVisible() const {
    return IsWindowVisible(m_window);
}

bool NativeWindow::IsMaximized() const {
    return IsZoomed(m_window);
}

void NativeWindow::SendNcActivate(bool active) {
    SendMessage(m_window, WM_NCACTIVATE, active ? 1 : 0, 0);
}

// Tool windows show their text only with the caption flag and then also keep a copy in
// m_titleCopy; without the flag the window text becomes empty. The Window menu is rebuilt because
// its entries follow the open windows.
void NativeWindow::SetTitle(const CountedString& text) {
    uint16_t type = FrameTypeOf(m_kindWord);
    CountedText<255> caption;
    caption.AssignSubstring(text, 1, text.Length());
    if (type == FrameToolWindow || type == FrameToolNoMenu) {
        if (m_kindWord & KindCaption) {
            if (!m_titleCopy)
                m_titleCopy = std::make_unique<CountedText<255>>();
            m_titleCopy->AssignSubstring(text, 1, text.Length());
        } else {
            caption.SetLength(0);
        }
    }
    SetWindowText(m_window, caption.CText());
    RefreshWindowMenu();
}

void NativeWindow::GetTitle(CountedString& out) const {
    char buffer[256];
    int32_t length = GetWindowText(m_window, buffer, out.Capacity() + 1);
    buffer[length > 0 ? length : 0] = 0;
    out.AssignCText(buffer);
}

void NativeWindow::SetOwner(VisualObject* owner, bool transient) {
    m_ownerObject = owner;
    m_transient = transient ? 1 : 0;
}

// If the old field was also the program's current field, that moves along with it. The comparison
// has to precede the assignment, which overwrites the old field. Null never replaces a field.
void NativeWindow::ReplaceCurrentField(VisualObject* field) {
    if (field == nullptr || field == m_currentField)
        return;
    if (m_currentField == CurrentField())
        SetCurrentField(field);
    m_currentField = field;
}

void NativeWindow::SetFocus() {
    // A component's object active in place keeps the focus.
    if (UiComponentDrawing().passFocus())
        return;
    // The qualifier is needed: inside this method the plain name would find the member itself and
    // recurse.
    platform::SetFocus(m_window);
}

// Ownership is judged by the owner object, so the focus in another window with the same owner
// counts as well. The focused window must be a direct child of the main window and have a known
// wrapper.
bool NativeWindow::OwnsFocus() const {
    if (m_focusHeld)
        return true;
    HWND focus = GetFocus();
    if (focus == nullptr || GetParent(focus) != ProgramMainWindow())
        return false;
    NativeWindow* holder = NativeWindowFromHandle(focus, true);
    return holder != nullptr && holder->m_ownerObject == m_ownerObject;
}

// UpdateWindow has the system deliver a pending paint at once; the caret and then the content's
// own pending redraw follow it.
void NativeWindow::Update() {
    UpdateWindow(m_window);
    ScreenValues().resumeCaretOfWindow(this);
    if (m_content != nullptr)
        m_content->FlushPendingRedraw();
}

void UpdateAllWindows() {
    WindowLayers& l = Layers();
    for (NativeWindow* first : {l.floatingFirst, l.normalFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next)
            if (!w->m_closed)
                w->Update();
}

void DoUpdateWindow(VisualObject* object) {
    if (object != nullptr && object->m_nativeWindow != nullptr)
        UpdateWindow(object->m_nativeWindow->m_window);
}

void BringWindowToTopOf(NativeWindow* window) {
    BringWindowToTop(window->m_window);
}

void ShowAndRaise(NativeWindow* window) {
    ShowWindow(window->m_window, SW_SHOWNOACTIVATE);
    BringWindowToTop(window->m_window);
}

HWND ProgramMainWindow() {
    return MainLoopValues().window();
}

// An embedded program reports its main window as active whatever the system says, so
// IsOtherWindowActive is false there.
HWND GetActiveProgramWindow() {
    if (ProgramState().application.embedded())
        return ProgramMainWindow();
    return GetActiveWindow();
}

bool IsOtherWindowActive() {
    return GetActiveProgramWindow() != ProgramMainWindow();
}

NativeWindow* NativeWindowFromHandle(HWND window, bool checked) {
    if (window == nullptr)
        return nullptr;
    if (checked) {
        // Window data at offset 0 is a wrapper pointer only for the program's own windows. The
        // checked form therefore compares the window procedure and the parent before reading it;
        // callers with handles from a z-order walk or the focus use this form.
        auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWL_WNDPROC));
        if (procedure != ScreenValues().documentWindowProcedure() || GetParent(window) != ProgramMainWindow())
            return nullptr;
    }
    auto* wrapper = reinterpret_cast<NativeWindow*>(GetWindowLongPtr(window, 0));
    return NativeWindow::Exists(wrapper) ? wrapper : nullptr;
}

// Looks from the given window downwards in the z-order for the first visible one that is not
// docked. If there is none it returns the last program window met, possibly hidden, so callers
// that need a visible window must test it.
NativeWindow* TopVisibleProgramWindow(NativeWindow* window) {
    if (window == nullptr)
        return nullptr;
    bool dockedShown = AnyDockedWindowShown();
    if (window->IsVisible() && !(dockedShown && IsDockedWindow(window->m_window)))
        return window;
    NativeWindow* last = window;
    for (HWND h = GetWindow(window->m_window, GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        NativeWindow* w = NativeWindowFromHandle(h, true);
        if (w == nullptr)
            continue;
        last = w;
        if (!(dockedShown && IsDockedWindow(h)) && w->IsVisible())
            return w;
    }
    return last;
}

// The first child of the main window with a wrapper is only the starting point;
// TopVisibleProgramWindow then passes over hidden and docked ones. Null if no child has a wrapper.
NativeWindow* TopProgramWindow() {
    for (HWND h = GetTopWindow(ProgramMainWindow()); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (NativeWindow* w = NativeWindowFromHandle(h, true))
            return TopVisibleProgramWindow(w);
    return nullptr;
}

// Does nothing to the menu if it is not found, but releases the reference in both cases.
void RefreshWindowMenu() {
    MenuRef menu;
    if (menu.Find(WindowMenuNumber))
        menu.Rebuild();
    menu.Release();
}

// Built on the first call and kept at one address until the program ends. The windows'
// m_layerFirst and m_layerLast point into this object and depend on that.
WindowLayers& Layers() {
    static WindowLayers layers;
    return layers;
}
