#include "shell/app/main_window.h"

#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "platform/base/atoms.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_record.h"
#include "shell/app/caret.h"
#include "shell/app/main_loop.h"
#include "shell/app/message_box.h"
#include "shell/app/platform_startup.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup.h"
#include "shell/app/startup_services.h"

using namespace platform;

namespace {

bool mainWindowBeingDestroyed = false;
bool sessionEnding = false;
int32_t hostBackground = -1;

std::vector<std::string>& HandedOver() {
    static std::vector<std::string> names;
    return names;
}

std::string ResourceString(int32_t number) {
    CountedText<255> text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

LRESULT OpenNamedByAtom(LPARAM argument) {
    ATOM atom = static_cast<ATOM>(argument & 0xFFFF);
    char name[256];
    uint32_t length = GlobalGetAtomName(atom, name, sizeof name);
    GlobalDeleteAtom(atom);
    if (length == 0)
        return 0;
    return OpenHandedOverLibrary(std::string(name, length));
}

LRESULT HandlePrivateMessage(HWND window, WPARAM request, LPARAM argument) {
    switch (request) {
    case PrivateOpenLibrary:
        return argument != 0 ? OpenHandedOverLibrary(reinterpret_cast<const char*>(argument)) : 0;
    case PrivateCloseLibrary:
        return argument != 0 && CloseLibraryNamed(reinterpret_cast<const char*>(argument)) ? 1 : 0;
    case PrivateHostBackground:
        hostBackground = static_cast<int32_t>(argument);
        InvalidateRect(window, nullptr, true);
        return 1;
    case PrivateProcessId:
        return static_cast<LRESULT>(getpid());
    case PrivateAbandonOperation:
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
    int32_t refusal = 0;
    if (GetStartupValues().refuseSessionEnd)
        refusal = TextSessionEndRefused;
    else if (RunCycleState() == 1 || IsKeyboardEchoOn())
        refusal = TextSessionEndBusy;
    if (refusal == 0)
        return 1;
    std::string text = ResourceString(refusal);
    ShowPlatformMessageBox(nullptr, text.c_str(), "", MB_TASKMODAL | MB_ICONEXCLAMATION);
    return 0;
}

void DeliverKeyEvent() {
    if (ApplicationRecord* application = Application())
        application->DeliverSystemEvent(WindowEventKey, false);
}

} // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
    auto colourBrush = [](int colour) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(colour + 1)); };
    WNDCLASS classes[5] = {};
    classes[0].style = CS_DBLCLKS;
    classes[0].lpfnWndProc = MainWindowProc;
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
    classes[3].cbWndExtra = DialogObjectOffset + sizeof(void*);
    classes[3].hCursor = LoadCursor(nullptr, IDC_ARROW);
    classes[3].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[3].lpszClassName = DialogWindowClassName;
    classes[4].style = CS_DBLCLKS | CS_SAVEBITS;
    classes[4].lpfnWndProc = DocumentWindowClassProc;
    classes[4].cbWndExtra = sizeof(void*);
    classes[4].hCursor = LoadCursor(nullptr, IDC_ARROW);
    classes[4].hbrBackground = colourBrush(COLOR_WINDOW);
    classes[4].lpszClassName = ToolbarWindowClassName;
    for (WNDCLASS& windowClass : classes) {
        windowClass.hInstance = instance;
        WNDCLASS existing;
        if (GetClassInfo(instance, windowClass.lpszClassName, &existing))
            continue; // a second start in the same process
        if (RegisterClass(&windowClass) == 0)
            return false;
    }
    return true;
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    return RegisterWindowClasses(instance);
}

LRESULT SetFrameCursor(int32_t shape, HWND window, UINT message, WPARAM wParam, int32_t hitCode) {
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
        return DefWindowProc(window, message, wParam, MAKELPARAM(hitCode, 0));
    }
    SetCursor(LoadCursor(nullptr, arrow));
    return 1;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        mainWindowBeingDestroyed = false;
        break;
    case WM_CLOSE:
        // The close request is the menu command that makes the quit
        // command, run at once; it ends in ShutDown.
        if (std::unique_ptr<PendingAction> action = MakeMenuCommandAction(MenuCommandClose)) {
            action->Run();
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        return QueryEndSession();
    case WM_ENDSESSION:
        if (wParam != 0 && !sessionEnding) {
            sessionEnding = true;
            ShutDown();
        }
        break;
    case WM_ERASEBKGND:
        if (Application() != nullptr && Application()->m_embedded && hostBackground != -1) {
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(hostBackground));
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            DeleteObject(brush);
            return 1;
        }
        break;
    case WM_ACTIVATEAPP:
        ClipCursor(nullptr);
        SetApplicationInactive(wParam == 0);
        if (wParam != 0) {
            SetCursorShape(CurrentCursorShape());
            ShowCaretIfOwned(nullptr);
        } else {
            HideCaretIfOwned(nullptr);
        }
        break;
    case WM_SETCURSOR: {
        bool kept = IsCursorLocked();
        SetCursorLock(false);
        LRESULT result = SetFrameCursor(kept ? CurrentCursorShape() : CursorCode::Arrow, window, message, wParam,
                                        static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
        SetCursorLock(kept);
        return result;
    }
    case WM_KEYDOWN:
        // Keys that make no key code get the default handling.
        if (VirtualKeyToKeyNumber(static_cast<uint16_t>(wParam)) == 0)
            break;
        DeliverKeyEvent();
        return 0;
    case WM_CHAR:
        DeliverKeyEvent();
        return 0;
    case WM_COMMAND:
        if (lParam == 0) {
            if (std::unique_ptr<PendingAction> action = MakeMenuCommandAction(LOWORD(wParam))) {
                action->Run();
                return 0;
            }
        }
        break;
    case WM_DESTROY:
        mainWindowBeingDestroyed = true;
        if (Application() != nullptr && Application()->m_embedded)
            SendMessage(Application()->m_hostWindow, MessagePrivate, PrivateNoticeDestroyed,
                        reinterpret_cast<LPARAM>(window));
        ClipCursor(nullptr);
        PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == InstanceChannelTimerId) {
            PollRunningInstanceChannel(window);
            return 0;
        }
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
        return 0; // no event hook is connected
    case MessagePrivate:
        return HandlePrivateMessage(window, wParam, lParam);
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT DocumentWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT ScrollWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL || message == WM_VSCROLL)
        return SendMessage(GetParent(window), message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

LRESULT FileDialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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

int16_t OpenHandedOverLibrary(const std::string& name) {
    HandedOver().push_back(name);
    int16_t result = OpenLibrary(name.c_str(), true);
    if (result == 0 && !IsAltDown())
        RunLibraryStartupItem();
    return result;
}

const std::vector<std::string>& HandedOverLibraries() {
    return HandedOver();
}

int32_t HostBackgroundColour() {
    return hostBackground;
}
