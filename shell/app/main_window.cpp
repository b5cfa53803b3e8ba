/*
 * Registers the program's window classes and answers the messages of its windows, above all those
 * of the main window. A main window message first passes a prelude that can end it during a DDE
 * call, a printer escape or through an external event handler; then come the wheel message, the
 * help bar's frame handling and the message switch, and what is left goes to DefWindowProc. Menu
 * commands, menu selections and keys become action objects that run before the procedure returns.
 * Class registration comes first, because it also obtains the wheel message number the procedure
 * compares against. The destruction and session flags, the host's background colour and the names
 * of handed-over libraries are kept here and read through the small functions at the end.
 */
#include "shell/app/main_window.h"

#include <unistd.h>

#include "core/host/ui_component_drawing.h"
#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "externals/host/external_events.h"
#include "platform/base/atoms.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/system_version.h"
#include "platform/gui/user_library.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_record.h"
#include "shell/app/document_window.h"
#include "shell/app/field_caret.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_message_box.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup.h"
#include "shell/app/startup_services.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// The program's own icon, the main window's.
constexpr int ProgramIcon = 5;

// Set by WM_DESTROY and cleared by WM_CREATE, so a main window made again in the same process
// starts with the flag down.
bool mainWindowBeingDestroyed = false;
// Raised before ShutDown is called, so a further WM_ENDSESSION cannot start a second shutdown.
// Nothing here lowers it again.
bool sessionEnding = false;
// -1 stands for no colour received; WM_ERASEBKGND then leaves the background to the class brush.
int32_t hostBackground = -1;

// The list is built on first use, so it does not depend on the order in which static objects are
// set up. Names are only appended, in the order they came, and duplicates stay.
std::vector<std::string>& HandedOver() {
    static std::vector<std::string> names;
    return names;
}

// The text passes through a counted buffer of at most 255 bytes; the length is handed over
// explicitly, so no terminating zero is relied on.
std::string ResourceString(int32_t number) {
    CountedText<255> text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The low 16 bits of the argument are a global atom. Its name is copied out before the atom is
// deleted, because the deletion may drop the last reference and the name with it. An atom without
// a name gives length 0, and nothing is opened.
LRESULT OpenNamedByAtom(LPARAM argument) {
    ATOM atom = static_cast<ATOM>(argument & 0xFFFF);
    char name[256];
    uint32_t length = GlobalGetAtomName(atom, name, sizeof name);
    GlobalDeleteAtom(atom);
    if (length == 0)
        return 0;
    return OpenHandedOverLibrary(std::string(name, length));
}

// What the argument means depends on the request: the address of a name, a colour or an atom. An
// address is only valid within one address space, which is why a library can also be named by an
// atom, a plain number.
LRESULT HandlePrivateMessage(HWND window, WPARAM request, LPARAM argument) {
    switch (request) {
    case PrivateOpenLibrary:
        return argument != 0 ? OpenHandedOverLibrary(reinterpret_cast<const char*>(argument)) : 0;
    case PrivateCloseLibrary:
        return argument != 0 && CloseLibraryNamed(reinterpret_cast<const char*>(argument)) ? 1 : 0;
    case PrivateHostBackground:
        hostBackground = static_cast<int32_t>(argument);
        // Asking for the background to be erased as well brings WM_ERASEBKGND, and that is where
        // the new colour is painted.
        InvalidateRect(window, nullptr, true);
        return 1;
    case PrivateProcessId:
        return static_cast<LRESULT>(getpid());
    case PrivateAbandonOperation:
        // Abandons the running round of work and goes back to the recovery point that the
        // outermost main loop holds.
        FatalError(0, nullptr);
        return 0;
    case PrivateOpenNamedLibrary:
        return OpenNamedByAtom(argument);
    default:
        // 4, 5, 6 and 10 pass addresses for an embedding host; 8, 9, 11 and
        // 13 are reserved; anything else is no request.
        return 0;
    }
}

// The end of the desktop session: allowed unless the settings refuse it or
// the program is in the middle of something.
LRESULT QueryEndSession() {
    // 0 means no objection. The refusal from the settings is tested first, so its text is the one
    // shown when both reasons hold.
    int32_t refusal = 0;
    if (GetStartupValues().refuseSessionEnd)
        refusal = TextSessionEndRefused;
    else if (RunCycleState() == 1 || IsKeyboardEchoOn())
        refusal = TextSessionEndBusy;
    if (refusal == 0)
        return 1;
    std::string text = ResourceString(refusal);
    // The box has no owner window, so MB_TASKMODAL is what keeps the program's other top-level
    // windows disabled while it shows. The 0 returned afterwards tells the system that the session
    // may not end.
    ShowPlatformMessageBox(nullptr, text.c_str(), "", MB_TASKMODAL | MB_ICONEXCLAMATION);
    return 0;
}

// A key without a target is a system event with the key's code.
void DeliverKeyEvent(uint32_t keyCode) {
    // Without an application record there is nobody to take the key, and it is dropped.
    if (Application() == nullptr)
        return;
    WindowMessageAction key(WindowEventKey, nullptr, NoPoint, keyCode);
    key.Run();
}

// The wheel message, registered once at class registration.
struct WheelState {
    UINT message = 0;
};
WheelState& Wheel() {
    static WheelState wheel;
    return wheel;
}

// The 3-D look switched off for the plain registration of the classes.
class ThreeDLookOff {
public:
    // The old setting is saved before the switch, and the destructor puts it back on every way out
    // of the scope, the early return of a failed registration included.
    ThreeDLookOff() : m_previous(GraphicsSettings().threeDLook) { GraphicsSettings().threeDLook = false; }
    ~ThreeDLookOff() { GraphicsSettings().threeDLook = m_previous; }
    // Not copyable, since a second object would write the saved setting back a second time.
    ThreeDLookOff(const ThreeDLookOff&) = delete;
    ThreeDLookOff& operator=(const ThreeDLookOff&) = delete;

private:
    bool m_previous;
};

// Takes the action over and frees it after the run; null means the message called for no action.
void RunAction(std::unique_ptr<PendingAction> action) {
    if (action)
        action->Run();
}

uint32_t ModifiersKeyCode() {
    KeyCode key{};
    CurrentModifiersKeyCode(key);
    return key.code;
}

// Both halves are read as signed 16-bit numbers, because a position can lie left of or above the
// origin: a low word of 0xFFF6 is -10, not 65526.
Point PointOf(LPARAM lParam) {
    Point point;
    point.Set(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
              static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
    return point;
}

void ClearHelpBar() {
    if (HelpBar* bar = TheHelpBar())
        bar->Clear();
}

// Codes 2 and 3 for the front native window.
void ActivateFrontWindow(bool active) {
    if (NativeWindow* front = NativeWindow::FrontWindow()) {
        WindowMessageAction action(active ? WindowEventActivate : WindowEventDeactivate, front);
        action.Run();
    }
}

// The focus came back to the main window from one of its children: the
// front window, or the next one that shows, is brought to the front again,
// and its owner becomes the current window object.
void RestoreFrontWindowFocus(HWND window, HWND from) {
    // WM_SETFOCUS carries null when no window of the program lost the focus. In that case, and
    // when the focus came from outside the main window's children, the order of the windows stays
    // as it is.
    if (IsSwitchingToolWindow() || from == nullptr || !IsChild(window, from))
        return;
    NativeWindow* taken = nullptr;
    NativeWindow* front = NativeWindow::FrontWindow();
    if (front != nullptr && front->IsVisible() && !front->m_closed) {
        // Only a front window of the editing kind is raised again; one of another kind is merely
        // taken as the front window for the choice of the current object below.
        if (front->m_template == EditingWindowKind)
            front->BringToFront(false);
        taken = front;
    } else {
        // The walk starts from null, and NextWindow moves the variable on itself. It stops at the
        // first window that shows.
        for (NativeWindow* w = nullptr; NativeWindow::NextWindow(w);)
            if (w->IsVisible()) {
                w->BringToFront(false);
                SyncActiveWindow();
                // Raising and syncing may have put another window in front than the one raised. If
                // the front window changed, that one counts; if not, the window found by the walk
                // does.
                taken = NativeWindow::FrontWindow() != front ? NativeWindow::FrontWindow() : w;
                break;
            }
    }
    if (taken == nullptr)
        return;
    // A minimised or closed window leaves no current object. Otherwise the owner is set only when
    // it differs from the present one, and a window without an owner leaves the current object
    // alone.
    if (taken->m_minimised || taken->m_closed)
        SetCurrentWindow(nullptr);
    else if (taken->m_ownerObject != nullptr && taken->m_ownerObject != CurrentWindow())
        SetCurrentWindow(taken->m_ownerObject);
}

} // namespace

// Answers true once all the classes exist, whether registered now or found from an earlier start.
// The first class that cannot be registered ends the work with false, and those before it stay
// registered.
bool RegisterWindowClasses(HINSTANCE instance) {
    // A class may name a system colour in place of a brush, as its index plus one; without the
    // one, colour 0 would read as no brush at all.
    auto colourBrush = [](int colour) {
        return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(colour + 1));
    };
    WNDCLASSEX classes[5] = {};
    // Without CS_DBLCLKS the system sends no double-click messages to the window. The class has no
    // cursor of its own, because WM_SETCURSOR chooses the shape on each move.
    classes[0].style = CS_DBLCLKS;
    classes[0].lpfnWndProc = MainWindowClassProc;
    classes[0].hIcon = LoadIcon(ResourceLibrary(), ProgramIcon);
    classes[0].hbrBackground = colourBrush(COLOR_APPWORKSPACE);
    classes[0].lpszClassName = MainWindowClassName;
    classes[1].lpfnWndProc = ScrollWindowProc;
    classes[1].hCursor = LoadCursor(nullptr, IDC_ARROW);
    classes[1].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[1].lpszClassName = ScrollWindowClassName;
    classes[2].style = CS_DBLCLKS;
    classes[2].lpfnWndProc = DocumentWindowClassProc;
    classes[2].cbWndExtra = sizeof(void*); // the NativeWindow
    classes[2].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[2].lpszClassName = DocumentWindowClassName;
    classes[3].lpfnWndProc = FileDialogWindowProc;
    // The extra bytes have to reach past the pointer slot at DialogObjectOffset, which
    // FileDialogWindowProc clears when the window is created.
    classes[3].cbWndExtra = DialogObjectOffset + sizeof(void*);
    classes[3].hCursor = LoadCursor(nullptr, IDC_ARROW);
    classes[3].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[3].lpszClassName = DialogWindowClassName;
    // CS_SAVEBITS lets the system keep the picture beneath the window and put it back afterwards,
    // which spares the windows below a repaint.
    classes[4].style = CS_DBLCLKS | CS_SAVEBITS;
    classes[4].lpfnWndProc = DocumentWindowClassProc;
    classes[4].cbWndExtra = sizeof(void*);
    classes[4].hCursor = LoadCursor(nullptr, IDC_ARROW);
    classes[4].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[4].lpszClassName = ToolbarWindowClassName;

    // The extended calls are looked up by name at run time, so a system without them still gets
    // the plain registration. Both are needed, since the small icon comes from LoadImage.
    bool extended = GraphicsSettings().threeDLook && FindUserLibraryEntry("RegisterClassEx") != nullptr &&
                    FindUserLibraryEntry("LoadImage") != nullptr;
    if (extended)
        classes[0].hIconSm = static_cast<HICON>(
            LoadImage(static_cast<HINSTANCE>(ResourceLibrary()), ProgramIcon, IMAGE_ICON, 16, 16, 0));
    // Declared outside the condition so that the look stays off until the function returns, not
    // just for the one statement.
    std::unique_ptr<ThreeDLookOff> lookOff;
    if (!extended && GraphicsSettings().threeDLook)
        lookOff = std::make_unique<ThreeDLookOff>();
    for (WNDCLASSEX& windowClass : classes) {
        windowClass.cbSize = WndClassExSize;
        windowClass.hInstance = instance;
        WNDCLASS existing;
        if (GetClassInfo(instance, windowClass.lpszClassName, &existing))
            continue; // a second start in the same process
        // If the extended call fails, the same class is tried once more in the plain form below,
        // which has no field for the small icon.
        if (extended && RegisterClassEx(&windowClass) != 0)
            continue;
        WNDCLASS plain{};
        plain.style = windowClass.style;
        plain.lpfnWndProc = windowClass.lpfnWndProc;
        plain.cbWndExtra = windowClass.cbWndExtra;
        plain.hInstance = windowClass.hInstance;
        plain.hIcon = windowClass.hIcon;
        plain.hCursor = windowClass.hCursor;
        plain.hbrBackground = windowClass.hbrBackground;
        plain.lpszClassName = windowClass.lpszClassName;
        if (RegisterClass(&plain) == 0)
            return false;
    }
    // Only the first systems of the 3-D look lack a wheel message of their
    // own (not the NT line, version 4.0 to 4.9).
    uint32_t version = GetVersion();
    bool ntLine = (version & 0x80000000u) == 0;
    // The low byte holds the major version and the next byte the minor one: a low word of 0x0A04
    // is 4.10 and fails the test, while 0x0004 is 4.0 and passes it.
    uint32_t major = version & 0xFF, minor = (version >> 8) & 0xFF;
    // A registered message has the same number in every program that registers the same string,
    // which is how the sender and this window agree on it. The test for 0 keeps a second start
    // from registering again.
    if (!ntLine && major <= 4 && minor < 10 && Wheel().message == 0)
        Wheel().message = RegisterWindowMessage("MSWHEEL_ROLLMSG");
    return true;
}

UINT WheelRollMessage() {
    return Wheel().message;
}

// True means the message is finished and result holds its answer; on false the caller goes on and
// result has not been touched. During a DDE call or a printer escape the main window loses only
// WM_CLOSE, while the other windows lose nearly everything.
bool RunWindowPrelude(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool mainWindow,
                      LRESULT& result) {
    if (IsInDdeCall() || IsInPrinterEscape()) {
        if (mainWindow && message == WM_CLOSE) {
            result = 0;
            return true;
        }
        // Creation and destruction still pass: refusing them would make a
        // window fail to be created or leave its wrapper behind.
        bool lifecycle = message == WM_NCCREATE || message == WM_CREATE || message == WM_DESTROY ||
                         message == WM_NCDESTROY;
        // Painting has to pass: a WM_PAINT that is swallowed leaves its area invalid, and the
        // system would send it again and again.
        if (!mainWindow && !lifecycle && message != WM_PAINT && message != WM_ERASEBKGND &&
            message != WM_NCPAINT && message != WM_NCLBUTTONUP) {
            result = 0;
            return true;
        }
    }
    // External handlers see a message before the program does, and one they take never reaches the
    // program's own handling.
    if (NotifyExternalEventHandlers(window, message, wParam, lParam)) {
        result = ExternalEventResult();
        return true;
    }
    return false;
}

// Null comes back only for a control's notification. A menu command always yields some action, if
// need be the general menu event at the end that carries the command number.
std::unique_ptr<PendingAction> MenuCommandAction(uint16_t command, LPARAM control) {
    if (control != 0)
        return nullptr; // a control's notification
    // In help mode the command is reported as a help event instead of being carried out, so this
    // test has to come before the command actions are made.
    if (IsContextHelpMode()) {
        if (HelpBar* bar = TheHelpBar())
            bar->SetPending();
        return std::make_unique<WindowMessageAction>(WindowEventHelpMenuCommand,
                                                     static_cast<int16_t>(command), Point{0, 0}, 0);
    }
    // The commands the window objects turn into command actions at once.
    if (std::unique_ptr<PendingAction> action = MakeMenuCommandAction(command))
        return action;
    return std::make_unique<WindowMessageAction>(WindowEventMenuCommand, static_cast<int16_t>(command),
                                                 Point{0, 0}, 0);
}

std::unique_ptr<PendingAction> MenuSelectAction(WPARAM itemAndFlags, LPARAM) {
    uint16_t item = LOWORD(itemAndFlags);
    uint16_t flags = HIWORD(itemAndFlags);
    // For a popup the low word is a position in the menu and not a command, so it is left out;
    // flags of 0xFFFF mean that the menu closed. The high byte has to be below 199, so 50943 (198
    // * 256 + 255) is the last number let through and 50944 is not.
    if ((flags & (MF_POPUP | MF_SYSMENU)) == 0 && (item >> 8) < 199 && flags != 0xFFFF) {
        // A choice by mouse carries the pointer's position in screen coordinates, as GetMessagePos
        // gives it; a choice by key has no point.
        if (flags & MF_MOUSESELECT) {
            uint32_t at = GetMessagePos();
            Point point;
            point.SetPacked(at);
            return std::make_unique<WindowMessageAction>(WindowEventMenuSelectMouse,
                                                         static_cast<int16_t>(item), point, 0);
        }
        return std::make_unique<WindowMessageAction>(WindowEventMenuSelectKey, static_cast<int16_t>(item),
                                                     NoPoint, 0);
    }
    ClearHelpBar();
    return nullptr;
}

std::unique_ptr<PendingAction> MenuIdleAction(HWND window, WPARAM reason, LPARAM) {
    // The system also sends WM_ENTERIDLE for dialog boxes; only the waiting of a menu is of
    // interest here.
    if (reason != MSGF_MENU)
        return nullptr;
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    Point point;
    point.Set(static_cast<int16_t>(cursor.x), static_cast<int16_t>(cursor.y));
    KeyCode key{};
    MakeSpecialKeyCode(key, IsKeyNumberDown(1) ? 1 : 0, false, false, false);
    // A program window tracking a menu of its own (its menu bar part) is
    // told, so that the bar follows the pointer and the arrow keys.
    if (NativeWindow* own = NativeWindowFromHandle(window, true); own != nullptr && own->m_content != nullptr &&
                                                                  own->m_content->MenuBarPartObject() != nullptr)
        return std::make_unique<WindowMessageAction>(WindowEventMenuIdle, own, point, key.code);
    return std::make_unique<WindowMessageAction>(WindowEventMenuIdle, static_cast<int16_t>(0), point,
                                                 key.code);
}

int32_t UiComponentCallbackEntry(int32_t, void*) {
    return 0; // no UI component library is loaded
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    return RegisterWindowClasses(instance);
}

// Answers 1 when the cursor has been set, which stops further handling of WM_SETCURSOR. The given
// shape applies to the client area alone; the sizing borders get the system's arrows, and other
// places the default handling.
LRESULT SetFrameCursor(int32_t shape, HWND window, UINT message, WPARAM wParam, int32_t hitCode) {
    // A waiting cursor wins over the place of the pointer: it is applied again, borders included,
    // until someone changes the shape.
    int32_t current = CurrentCursorShape();
    if (current == CursorCode::Wait || current == CursorCode::Busy) {
        SetCursorShape(CursorCode::Reapply);
        return 1;
    }
    uintptr_t arrow = 0;
    switch (hitCode) {
    case HTCLIENT:
        SetCursorShape(shape);
        return 1;
    case HTLEFT:
    case HTRIGHT:
        arrow = IDC_SIZEWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        arrow = IDC_SIZENS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        arrow = IDC_SIZENWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        arrow = IDC_SIZENESW;
        break;
    default:
        // Only the hit code was passed in, so lParam is put together again from it.
        return DefWindowProc(window, message, wParam, MAKELPARAM(hitCode, 0));
    }
    SetCursor(LoadCursor(nullptr, arrow));
    return 1;
}

// A case that ends in break falls through to DefWindowProc at the end; one that returns has
// finished the message. Cases that call DefWindowProc themselves do so because their own work has
// to follow the default handling.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (RunWindowPrelude(window, message, wParam, lParam, true, answer))
        return answer;
    // The number is 0 while no wheel message is registered, and 0 is also a valid message
    // (WM_NULL), hence the first test.
    if (message != 0 && message == WheelRollMessage()) {
        if (VisualObject* current = CurrentWindow()) {
            KeyCode key{};
            // Only the sign of the high word counts: 0x0000 reads as 0 and gives 17, 0xFFFF reads
            // as -1 and gives 18.
            MakeSpecialKeyCode(key, static_cast<int16_t>(HIWORD(wParam)) >= 0 ? 17 : 18, false, false, false);
            // A scroll by the key, made for the current window object and
            // run at once. The wheel gives no count of steps; one turn
            // scrolls once.
            EventObject wheel(EventSimulatedScroll, 0, key.code, nullptr, current->m_nativeWindow);
            wheel.SetTarget(current, true);
            wheel.SetDirect(true);
            wheel.SetExtra(1);
            wheel.Run();
        }
        return 1;
    }
    // The help bar is asked first about the window's frame; answer is used only when it says it
    // handled the message.
    if (message == WM_NCCALCSIZE || message == WM_NCHITTEST || message == WM_NCPAINT)
        if (HelpBar* bar = TheHelpBar(); bar != nullptr && bar->FrameProc(window, message, wParam, lParam, answer))
            return answer;
    switch (message) {
    case WM_CREATE:
        mainWindowBeingDestroyed = false;
        break;
    case WM_SIZE:
        if (ToolbarHostBase* host = TheToolbarHost())
            host->MainWindowSized(wParam == SIZE_MINIMIZED);
        break;
    case WM_ACTIVATE: {
        // The default handling gives the window the keyboard focus, so it runs before the front
        // window is told of the change.
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        ActivateFrontWindow(LOWORD(wParam) != WA_INACTIVE);
        return result;
    }
    case WM_SETFOCUS: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        RestoreFrontWindowFocus(window, reinterpret_cast<HWND>(wParam));
        return result;
    }
    case WM_CLOSE:
        // Inside the cancel poll of a long operation (a report printing,
        // a sort) the shutdown would free the data under it: the operation
        // is stopped first and the outermost loop brings the close back.
        if (IsPollRunning()) {
            DeferMainWindowClose();
            return 0;
        }
        // The close is now being carried out. A deferral left standing would make each later
        // cancel poll stop its operation, and its posted mark would keep the outermost loop from
        // bringing back another deferred close.
        ClearDeferredMainWindowClose();
        // The close request is the menu command that makes the quit
        // command, run at once; it ends in ShutDown.
        if (std::unique_ptr<PendingAction> action = MenuCommandAction(MenuCommandClose, 0)) {
            action->Run();
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        return QueryEndSession();
    case WM_ENDSESSION:
        // wParam is 0 when the session goes on after all, because some program refused to end it.
        if (wParam != 0 && !sessionEnding) {
            sessionEnding = true;
            ShutDown();
        }
        break;
    case WM_ERASEBKGND:
        if (Application() != nullptr && Application()->m_embedded && hostBackground != -1) {
            RECT client;
            GetClientRect(window, &client);
            // The brush is made for this one fill and deleted right after it, since every erase
            // would otherwise leave a drawing object behind. The answer 1 tells the system that
            // the background is done.
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(hostBackground));
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            DeleteObject(brush);
            return 1;
        }
        break;
    case WM_ACTIVATEAPP: {
        // The clipping of the pointer is shared by the whole desktop, so it is lifted in both
        // directions; left in force, it would confine the pointer in the other application too.
        ClipCursor(nullptr);
        SetApplicationInactive(wParam == 0);
        if (wParam != 0) {
            // Another program may have changed the cursor in the meantime, so the current shape is
            // set once more.
            SetCursorShape(CurrentCursorShape());
            ShowCaretIfOwned(nullptr);
        } else {
            HideCaretIfOwned(nullptr);
        }
        UiComponentDrawing().notifyActivation(wParam != 0);
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        ActivateFrontWindow(wParam != 0);
        return result;
    }
    case WM_SETCURSOR: {
        if (IsContextHelpMode()) {
            SetCursorShape(CursorCode::Help);
            return 1;
        }
        // The lock is taken off for the call and put back as it was. While it is on, the client
        // area keeps the current shape instead of going back to the arrow.
        bool kept = IsCursorLocked();
        SetCursorLock(false);
        // The hit code is signed: HTERROR arrives as 0xFFFE and has to read as -2.
        LRESULT result = SetFrameCursor(kept ? CurrentCursorShape() : CursorCode::Arrow, window, message,
                                        wParam, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
        SetCursorLock(kept);
        return result;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
        ClearHelpBar();
        break;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
        // Clicks on the menu bar pass even in help mode, so that a menu can open and
        // MenuCommandAction can turn the chosen command into a help event.
        if (IsContextHelpMode() && !(message == WM_NCLBUTTONDOWN && wParam == HTMENU)) {
            Point point = PointOf(lParam);
            // Messages from the frame carry screen coordinates, those from the client area client
            // ones. Converting the former gives the action client coordinates in both cases.
            if (message == WM_NCLBUTTONDOWN) {
                POINT p{point.x, point.y};
                ScreenToClient(window, &p);
                point.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
            }
            WindowMessageAction action(WindowEventHelpMainClick, nullptr, point, ModifiersKeyCode());
            action.Run();
            return 0;
        }
        break;
    case WM_KEYDOWN: {
        // Keys that make no key code get the default handling.
        uint8_t keyNumber = VirtualKeyToKeyNumber(static_cast<uint16_t>(wParam));
        if (keyNumber == 0)
            break;
        NativeWindow* front = NativeWindow::FrontWindow();
        // Ctrl+F4 without Shift or Alt belongs to a minimised front window. The message is posted
        // to it unchanged and makes no key event here.
        if (wParam == VK_F4 && IsControlDown() && !IsShiftDown() && !IsAltDown() && front != nullptr &&
            front->m_minimised) {
            PostMessage(front->m_window, message, wParam, lParam);
            return 0;
        }
        KeyCode key{};
        key.FromKeyNumber(keyNumber);
        DeliverKeyEvent(key.code);
        return 0;
    }
    case WM_CHAR: {
        KeyCode key{};
        key.FromCharacterMessage(static_cast<uint8_t>(wParam), static_cast<uint32_t>(lParam));
        DeliverKeyEvent(key.code);
        return 0;
    }
    case WM_COMMAND:
        // No action means a control's notification, which goes on to the default handling.
        if (std::unique_ptr<PendingAction> action = MenuCommandAction(LOWORD(wParam), lParam)) {
            action->Run();
            return 0;
        }
        break;
    case WM_INITMENU: {
        // The Edit menu by what the program holds, then by the current
        // field's own state.
        UpdateEditMenu(nullptr);
        EventObject opening(EventMenuOpening);
        opening.Run();
        return 0;
    }
    case WM_MENUSELECT: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        RunAction(MenuSelectAction(wParam, lParam));
        return result;
    }
    case WM_ENTERIDLE: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        RunAction(MenuIdleAction(window, wParam, lParam));
        return result;
    }
    case WM_DESTROY:
        // Raised before anything is taken down, so code that runs during the destruction can
        // already ask for it.
        mainWindowBeingDestroyed = true;
        // The toolbar host's windows are the main window's children: the
        // host goes with them while they still stand.
        DestroyToolbarHost();
        // Sent and not posted, so the host has dealt with the notice before the destruction goes
        // on.
        if (Application() != nullptr && Application()->m_embedded)
            SendMessage(Application()->m_hostWindow, MessagePrivate, PrivateNoticeDestroyed,
                        reinterpret_cast<LPARAM>(window));
        ClipCursor(nullptr);
        // The quit message ends the program: taking it sets the main loop's quit flag.
        PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == InstanceChannelTimerId) {
            PollRunningInstanceChannel(window);
            return 0;
        }
        // True even when the tick was dropped because a message box shows, so such a tick does not
        // reach the default handling either.
        if (HandleMainWindowTimer(wParam))
            return 0;
        break;
    case WM_SYSCOLORCHANGE:
    case WM_WININICHANGE:
    case WM_DISPLAYCHANGE:
        // The screen's measures and colours are taken again; a change of the
        // settings may also have swapped the mouse buttons.
        if (ApplicationRecord* application = Application())
            CreateStartupGraphics(*application, message);
        if (message == WM_WININICHANGE)
            DetectSwappedMouseButtons();
        break;
    case MessageEventHookQuery:
        if (EventHookManager* hooks = CurrentEventHookManager())
            return hooks->QueryWindowMessage(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        return QueryHookWindowMessage(wParam, lParam);
    case MessagePrivate:
        return HandlePrivateMessage(window, wParam, lParam);
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MainWindowProc(window, message, wParam, lParam);
}

// A topmost child with a control number other than 0 is the answer itself. One with number 0
// stands for its owner, which is answered only while it is minimised. Null comes back when there
// is no child or no such owner.
HWND TopChildOrIconicOwner(HWND window) {
    HWND top = GetTopWindow(window);
    if (top == nullptr || GetDlgCtrlID(top) != 0)
        return top;
    HWND owner = GetWindow(top, GW_OWNER);
    return owner != nullptr && IsIconic(owner) ? owner : nullptr;
}

LRESULT DocumentWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DocumentWindowProc(Application(), window, message, wParam, lParam);
}

LRESULT ScrollWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Scroll messages are sent on to the parent, and its answer becomes this window's own.
    if (message == WM_HSCROLL || message == WM_VSCROLL)
        return SendMessage(GetParent(window), message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT FileDialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The slot starts as null, so a message that comes before an object is stored there finds
    // none.
    if (message == WM_CREATE)
        SetWindowLongPtr(window, DialogObjectOffset, 0);
    return DefDlgProc(window, message, wParam, lParam);
}

bool IsMainWindowBeingDestroyed() {
    return mainWindowBeingDestroyed;
}

bool IsSessionEnding() {
    return sessionEnding;
}

// The name is recorded before the library is opened, so the list also holds names whose opening
// failed. The startup item runs only after a result of 0, and holding Alt down skips it.
int16_t OpenHandedOverLibrary(const std::string& name) {
    HandedOver().push_back(name);
    int16_t result = OpenLibrary(name.c_str(), true);
    if (result == 0 && !IsAltDown())
        RunLibraryStartupItem();
    return result;
}

// This is the live list and not a copy: it grows with the next library handed over, which may
// invalidate iterators and references into it.
const std::vector<std::string>& HandedOverLibraries() {
    return HandedOver();
}

// Answers -1 until a host has sent a colour.
int32_t HostBackgroundColour() {
    return hostBackground;
}
