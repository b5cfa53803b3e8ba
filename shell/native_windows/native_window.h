// The wrapper of one window of the program inside its main window.
//
// Every window the program shows inside its main window (document windows,
// tool windows, palettes, modeless dialogs, floating toolbars) is a child
// window of the main window wrapped in a NativeWindow. The wrapper owns the
// window and the window object shown in it, and keeps every wrapped window
// in one of two ordered layer lists, the normal layer and the floating
// layer (window_layers.h). The lists mirror the z-order the program gives
// the windows, so the front window, the next window and sending a window to
// the back are answered from the lists, not by asking the window manager.
//
// A window is created unlinked and is appended at the back of its layer
// when its procedure delivers the new handle (AttachHandle). Closing takes
// two steps: Close marks it, every search and walk skips it at once, and
// DeleteClosedWindows frees it at the next turn of the main loop.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/counted_string.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class VisualObject;
class WindowMessageAction;

// Window kind of an application's document windows.
constexpr int32_t DocumentWindowKind = 700;
// Other window kinds the native windows treat specially.
constexpr int32_t DialogWindowKind = 400;
constexpr int32_t ToolFrameWindowKind = 670; // the frame of a built-in tool window
constexpr int32_t ToolbarWindowKind = 32347;
// The window kind and template 200: its front window comes to front again
// when the focus returns to the main window, and F10 reaches its content.
constexpr int32_t EditingWindowKind = 200;
// Templates 670 to 674: the frames of the built-in tool windows, which
// Ctrl+F4 and the system menu do not close.
constexpr int32_t FirstToolFrameTemplate = 670;
constexpr int32_t LastToolFrameTemplate = 674;
// Templates whose windows keep their background when the system colours
// change, and the window kind 28998 that is only validated on erasing.
constexpr int32_t OwnBackgroundTemplate1 = 500;
constexpr int32_t OwnBackgroundTemplate2 = 900;
constexpr int32_t ValidatedOnlyWindowKind = 28998;

// The kind word: frame type in the low byte, flags in the high byte.
constexpr uint16_t FrameTypeMask = 0x00FF;
constexpr uint16_t FrameOrdinary = 0;
constexpr uint16_t FrameDialog = 1;
constexpr uint16_t FrameThinBorder = 2;
constexpr uint16_t FrameNoBorder = 3;
constexpr uint16_t FrameToolWindow = 4;
constexpr uint16_t FrameToolbar = 5;
constexpr uint16_t FrameToolNoMenu = 6;
// The type byte's bit that asks for the floating layer (with the document
// flag of the constructor).
constexpr uint16_t FrameFloatingBit = 0x0004;
constexpr uint16_t KindSystemMenu = 0x0100;
constexpr uint16_t KindSizingFrame = 0x0200;
constexpr uint16_t KindMaximizeBox = 0x0400;
constexpr uint16_t KindCaption = 0x0800; // caption (type 1), private title (types 4 and 6)
constexpr uint16_t KindNotFloatingDocument = 0x1000;
constexpr uint16_t KindMinimizeBox = 0x4000;

// The frame type of a kind word.
inline uint16_t FrameTypeOf(uint16_t kindWord) {
    return kindWord & FrameTypeMask;
}
// The window style and extended style of a kind word, in the look that is
// on (threeDLook) or the classic one.
uint32_t WindowStyleForKind(uint16_t kindWord, bool threeDLook);
uint32_t WindowExStyleForKind(uint16_t kindWord, bool threeDLook);
// The icon number of an object's window kind (before the 3-D look's 1000).
int32_t IconIdForKind(const VisualObject* object, int32_t windowKind);

class NativeWindow : public DrawingPort {
public:
    // A bare wrapper with no window (tests and windows made elsewhere).
    NativeWindow();
    // Creates the window inside the main window; the content (owned) is
    // attached to it. The window is linked into its layer when its handle
    // arrives.
    NativeWindow(VisualObject* content, Rect rect, uint16_t kindWord, bool document);
    // A wrapper that a dialog template lays out (template_layout.cpp): kind
    // word 2 until the dialog's frame gives its own; CreateFromDialog makes
    // its window.
    NativeWindow(VisualObject* content, int32_t templateNumber);
    void CreateFromDialog(Rect rect, const CountedString& caption);
    // Destroys the window if that has not happened.
    ~NativeWindow() override;

    // Whether the pointer is a wrapper that exists (made and not yet freed).
    static bool Exists(const NativeWindow* window);

    // --- Creation and destruction ---
    void SetKindWord(uint16_t kindWord, bool allowMinimizeBox);
    uint16_t GetKindWord() const { return m_kindWord; }
    // Stores the handle of the wrapped window and appends the wrapper at the
    // back of its layer (types 5 and 6 are not linked).
    void AttachHandle(platform::HWND window);
    // Destroys the window and the content; the caller frees the wrapper.
    void Destroy();
    void SetWindowIcon(const VisualObject* object);

    // --- Layer order ---
    void BringToFront(bool show);
    void SendToBack();
    static NativeWindow* FrontWindow();
    static NativeWindow* FirstNormalWindow();
    static NativeWindow* FirstFloatingWindow();
    NativeWindow* FirstOfOwnLayer() const;
    bool IsInLayer() const { return m_layerFirst != nullptr; }
    bool IsInFloatingLayer() const;
    bool IsNormalLayerDocument() const;
    // Iterators; a null cursor starts; false at the end.
    static bool NextWindow(NativeWindow*& cursor);
    static bool PreviousWindow(NativeWindow*& cursor);
    static NativeWindow* FindByKind(int32_t windowKind);
    static bool IsLive(const void* pointer);

    // --- Simple operations ---
    void Show(bool show);
    bool IsVisible() const;
    bool IsMaximized() const;
    void SendNcActivate(bool active);
    void SetTitle(const CountedString& text);
    void GetTitle(CountedString& out) const;
    void SetOwner(VisualObject* owner, bool transient);
    void ReplaceCurrentField(VisualObject* field);
    void SetFocus();
    bool OwnsFocus() const;
    void Update();

    // --- Activation and closing (window_activation.cpp) ---
    void Minimize(bool bySystemCommand);
    void Maximize();
    void Restore(bool bySystemCommand, bool post);
    void Close(bool deleteNow);
    void HandleEvent(WindowMessageAction& action, ActionResult& result);

    // --- Geometry (window_geometry.cpp) ---
    void MoveTo(Rect rect, bool repaint);
    void SetBounds(Rect rect) { MoveTo(rect, false); }
    void SetBoundsIfChanged(Rect contentRect);
    void GetWindowBounds(Rect& out) const;
    void GetBounds(Rect& out) const;
    void GetNormalPlacement(Rect& out) const;
    void GetRestoredBounds(Rect& out) const;
    void MaximumWindowSize(Rect& inOut) const;
    void MinimumWindowSize(Rect& out) const;
    void PlaceAtKindPosition(int16_t placementKind);
    static void FindCascadeSlot(Rect area, Rect& out);

    // Fields, in the order the system keeps them after the port.
    NativeWindow* m_next = nullptr;        // towards the back of the layer
    NativeWindow* m_previous = nullptr;    // towards the front
    NativeWindow** m_layerFirst = nullptr; // the layer's first-window slot; null: in no layer
    NativeWindow** m_layerLast = nullptr;  // the layer's last-window slot
    uint16_t m_kindWord = 0;
    VisualObject* m_content = nullptr;      // owned
    VisualObject* m_currentField = nullptr; // not owned
    VisualObject* m_droppedList = nullptr;  // not owned: the combo list dropped open in the window
    VisualObject* m_ownerObject = nullptr;  // the window object the window belongs to
    int32_t m_windowKind = 0;
    uint8_t m_closed = 0;
    uint8_t m_transient = 0;
    uint8_t m_reserved1 = 0;
    uint8_t m_activated = 0;
    uint8_t m_state = 1;
    uint8_t m_reserved2 = 0;
    uint8_t m_classOption = 0;
    int32_t m_serial = 0;
    uint8_t m_destroyed = 0;
    int32_t m_template = 0;
    uint8_t m_focusHeld = 0;
    uint8_t m_minimised = 0;
    uint16_t m_pendingSystemCommand = 0;
    platform::HICON m_icon = nullptr;
    std::unique_ptr<CountedText<255>> m_titleCopy;
    uint8_t m_restoredBySend = 0;
    uint8_t m_systemMenuPending = 0;
    // Whether the layer is to be chosen floating when the handle arrives.
    bool m_wantsFloatingLayer = false;

private:
    void Unlink();
    void LinkFirst();
    void LinkLast();
    bool m_tornDown = false;
};

// Destroys a window and frees its wrapper.
void DestroyAndRelease(NativeWindow* window);
// The wrapper stored in window long 0 of a window; checked: only for
// windows of the document window procedure whose parent is the main window.
NativeWindow* NativeWindowFromHandle(platform::HWND window, bool checked);
// The window resolved to its wrapper, or the next visible program window
// below it that is not docked.
NativeWindow* TopVisibleProgramWindow(NativeWindow* window);
// The wrapper of the main window's top child, through TopVisibleProgramWindow.
NativeWindow* TopProgramWindow();
// The Window menu (115) is rebuilt when it is installed.
void RefreshWindowMenu();
void RaiseFloatingLayer();
void UpdateAllWindows();
void DoUpdateWindow(VisualObject* object);
void BringWindowToTopOf(NativeWindow* window);
void ShowAndRaise(NativeWindow* window);
platform::HWND GetActiveProgramWindow();
bool IsOtherWindowActive();
// The main window that the native windows live in.
platform::HWND ProgramMainWindow();
