#include "shell/app/main_window.h"

#include "platform/base/atoms.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup.h"

using namespace platform;

namespace {

bool mainWindowBeingDestroyed = false;

std::vector<std::string>& HandedOver() {
    static std::vector<std::string> names;
    return names;
}

LRESULT HandlePrivateMessage(WPARAM request, LPARAM argument) {
    if (request != PrivateOpenNamedLibrary)
        return 0;
    ATOM atom = static_cast<ATOM>(argument & 0xFFFF);
    char name[256];
    uint32_t length = GlobalGetAtomName(atom, name, sizeof name);
    GlobalDeleteAtom(atom);
    if (length == 0)
        return 0;
    OpenHandedOverLibrary(std::string(name, length));
    return 1;
}

} // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASS windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    windowClass.lpszClassName = MainWindowClassName;
    return RegisterClass(&windowClass) != 0;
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
    case WM_ACTIVATEAPP:
        SetApplicationInactive(wParam == 0);
        break;
    case WM_DESTROY:
        mainWindowBeingDestroyed = true;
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
    case MessagePrivate:
        return HandlePrivateMessage(wParam, lParam);
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

bool IsMainWindowBeingDestroyed() {
    return mainWindowBeingDestroyed;
}

void OpenHandedOverLibrary(const std::string& name) {
    HandedOver().push_back(name);
}

const std::vector<std::string>& HandedOverLibraries() {
    return HandedOver();
}
