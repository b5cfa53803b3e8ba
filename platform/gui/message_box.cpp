// The message box: a dialog laid out for its text, made on the standard
// dialog class and run modally.
#include "platform/gui/message_box.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/dialog_template.h"

namespace platform {

namespace {

constexpr int Margin = 12;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonGap = 6;
constexpr int IconSize = 32;
// The text wraps at this width, but the box is sized from the width actually measured, so a short
// text gets a narrow box.
constexpr int TextWidthLimit = 420;
// Neither this id nor the text's is a button id, so HasButton cannot take either control for an
// answer.
constexpr uintptr_t IconId = 20;
constexpr uintptr_t TextId = 0xFFFF;

struct ButtonSpec {
    intptr_t id;
    const char* text;
};

// The list is in display order, which also gives the default button its index. It is never empty:
// an unlisted kind gets a lone OK, and LayOut relies on having at least one button.
std::vector<ButtonSpec> ButtonsOf(uint32_t type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

// Answers 0 for no icon, and LayOut then makes no icon control and leaves no room for one.
int IconOf(uint32_t type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return 0;
    }
}

// Lives on MessageBox's stack while the modal loop runs; the dialog holds only a pointer to it,
// and the text still belongs to the caller.
struct BoxRequest {
    const char* text;
    uint32_t type;
    HWND owner;
    std::vector<ButtonSpec> buttons;
};

// Lays the box out for its text once the dialog (and its font) exists.
void LayOut(HWND dialog, BoxRequest& request) {
    // The text is measured in the font the text control gets below; with another font the lines
    // could break differently and be cut off.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    RECT measure{0, 0, TextWidthLimit, 0};
    // DT_CALCRECT only fills in the rectangle. DT_NOPREFIX goes with SS_NOPREFIX on the control,
    // so an ampersand takes up room here just as it does when drawn.
    DrawText(dc, request.text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // The lower bounds keep the text control from having no size when the text is empty.
    int textWidth = std::max<int>(measure.right, 1);
    int textHeight = std::max<int>(measure.bottom, 8);

    int icon = IconOf(request.type);
    // 12 + 32 + 12 = 56 beside an icon, 12 without one.
    int textLeft = Margin + (icon ? IconSize + Margin : 0);
    int contentHeight = std::max(textHeight, icon ? IconSize : 0);
    // The last button has no gap after it: three buttons take 3 * 81 - 6 = 237.
    int buttonsWidth = static_cast<int>(request.buttons.size()) * (ButtonWidth + ButtonGap) - ButtonGap;
    // The wider of text and button row decides. With an icon, a text 100 wide needs 56 + 100 + 12
    // = 168, but three buttons need 237 + 24 = 261, so the client area is 261 wide.
    int clientWidth = std::max(textLeft + textWidth + Margin, buttonsWidth + 2 * Margin);
    int buttonTop = Margin + contentHeight + Margin;
    int clientHeight = buttonTop + ButtonHeight + Margin;
    HINSTANCE instance = nullptr;
    if (icon) {
        HWND iconControl =
            CreateWindowEx(0, StaticClassName, "", WS_CHILD | WS_VISIBLE | SS_ICON, Margin, Margin, IconSize,
                           IconSize, dialog, reinterpret_cast<HMENU>(IconId), instance, nullptr);
        SendMessage(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, icon)), 0);
    }
    // Centres a short text beside the icon: a height of 13 gives 12 + (32 - 13) / 2 = 21. A text
    // taller than the icon starts at the margin.
    int textTop = Margin + (contentHeight - textHeight) / 2;
    HWND textControl = CreateWindowEx(
        0, StaticClassName, request.text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft, textTop,
        textWidth, textHeight, dialog, reinterpret_cast<HMENU>(TextId), instance, nullptr);
    SendMessage(textControl, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);

    // The default button field counts from 0 in bits 8 to 11, so MB_DEFBUTTON2 gives 1. An index
    // past the last button, such as MB_DEFBUTTON3 with only two buttons, falls back to the first.
    size_t defaultIndex = ((request.type & MB_DEFMASK) >> 8);
    if (defaultIndex >= request.buttons.size())
        defaultIndex = 0;
    int x = (clientWidth - buttonsWidth) / 2;
    HWND defaultButton = nullptr;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                         (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND button = CreateWindowEx(0, ButtonClassName, request.buttons[i].text, style, x, buttonTop,
                                     ButtonWidth, ButtonHeight, dialog,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(request.buttons[i].id)),
                                     instance, nullptr);
        // Sending each button to the bottom in turn leaves them in z-order from left to right, the
        // order in which a dialog tabs through its controls.
        SetWindowPos(button, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (i == defaultIndex)
            defaultButton = button;
        x += ButtonWidth + ButtonGap;
    }

    // The window around the client area, centred over the owner (or the
    // screen) and kept on the screen.
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(dialog, GWL_STYLE));
    uint32_t exStyle = static_cast<uint32_t>(GetWindowLongPtr(dialog, GWL_EXSTYLE));
    RECT frame{0, 0, clientWidth, clientHeight};
    // The frame grows outwards from the client area, so left and top can become negative; the size
    // must be taken as a difference.
    AdjustWindowRectEx(&frame, style, false, exStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    // The screen is the fallback, because a hidden or minimized owner has no useful place to
    // centre over.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (request.owner && IsWindowVisible(request.owner) && !IsIconic(request.owner))
        GetWindowRect(request.owner, &around);
    int left = around.left + (around.right - around.left - width) / 2;
    int top = around.top + (around.bottom - around.top - height) / 2;
    // The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow;
    // a box wider than the screen starts at its left edge.
    left = std::clamp(left, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    top = std::clamp(top, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
    HWND order = (request.type & (MB_SYSTEMMODAL | MB_TOPMOST)) ? HWND_TOPMOST : HWND_TOP;
    SetWindowPos(dialog, order, left, top, width, height, SWP_NOACTIVATE);
    // The button style only draws the default border; this tells the dialog which button Enter
    // presses.
    if (defaultButton)
        SendMessage(dialog, DM_SETDEFID, GetDlgCtrlID(defaultButton), 0);
    SetFocus(defaultButton);
}

bool HasButton(const BoxRequest& request, intptr_t id) {
    return std::any_of(request.buttons.begin(), request.buttons.end(),
                       [id](const ButtonSpec& b) { return b.id == id; });
}

// Ends the dialog with the id of the chosen button, which becomes the result of
// DialogBoxIndirectParam in MessageBox.
intptr_t MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it, hence the check under WM_COMMAND.
    auto* request = reinterpret_cast<BoxRequest*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // Stored before LayOut, whose window calls can send messages back to this procedure.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        LayOut(dialog, *reinterpret_cast<BoxRequest*>(lParam));
        return 0; // the focus is on the default button already
    case WM_COMMAND: {
        // BN_CLICKED is 0, so the IDCANCEL command that Escape sends passes as well as real
        // clicks; other button notifications stop here.
        if (!request || HIWORD(wParam) != BN_CLICKED)
            return 0;
        intptr_t id = LOWORD(wParam);
        if (HasButton(*request, id)) {
            EndDialog(dialog, id);
            return 1;
        }
        // Escape and the close box: a lone OK button takes them.
        if (id == IDCANCEL && request->buttons.size() == 1 && request->buttons[0].id == IDOK) {
            EndDialog(dialog, IDOK);
            return 1;
        }
        // A Yes/No box gets here on Escape: IDCANCEL is not among its buttons, so the box stays
        // up.
        return 0;
    }
    default:
        return 0;
    }
}

struct Disabled {
    std::vector<HWND> windows;
};

// Records just the windows it disables itself, so one that was already disabled stays so
// afterwards. With nested boxes, the outer one therefore restores what it stopped. The answer 1
// keeps EnumWindows going.
BOOL DisableTopLevel(HWND window, LPARAM parameter) {
    auto* disabled = reinterpret_cast<Disabled*>(parameter);
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, false);
        disabled->windows.push_back(window);
    }
    return 1;
}

} // namespace

int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t type) {
    // An owner that no longer exists counts as none, so the box then stops all visible top-level
    // windows.
    if (owner && !IsWindow(owner))
        owner = nullptr;
    BoxRequest request{text ? text : "", type, owner, ButtonsOf(type)};
    // Nobody looks at the headless screen: the text goes to standard error
    // as well, where unattended runs and their tests read it.
    if (IsHeadlessDisplay())
        std::fprintf(stderr, "%s\n", request.text);
    DialogTemplate box;
    // Before the program has a main window the box stands in for it, so
    // that the desktop shows it in a window of its own.
    bool standsForMain = gui::MainWindow() == nullptr;
    box.style =
        (standsForMain ? WS_OVERLAPPED : WS_POPUP) | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    box.fontSize = 8;
    box.fontName = "MS Sans Serif";
    box.title = caption && *caption ? caption : "Error";
    // A provisional size; LayOut sets the real size and position during WM_INITDIALOG.
    box.width = 100;
    box.height = 40;
    // Task-modal boxes, and boxes without an owner, stop every window of
    // the program; the others stop only their owner (the dialog does it).
    Disabled disabled;
    // This runs before the dialog is made, so the box cannot disable itself.
    if (!owner || (type & MB_MODEMASK) == MB_TASKMODAL)
        EnumWindows(DisableTopLevel, reinterpret_cast<LPARAM>(&disabled));
    if (type & MB_ICONMASK)
        MessageBeep(type & MB_ICONMASK);
    // However the box ends, the windows it stopped go again; an unwind
    // passing through enables them quietly, without calling a procedure.
    struct Restore {
        Disabled& disabled;
        // Compared with the count in the destructor: a higher count there means an exception is
        // leaving this scope. If the box is opened during another unwind, the count is 1 both
        // times and the windows are enabled normally.
        int exceptions = std::uncaught_exceptions();
        ~Restore() {
            bool unwinding = std::uncaught_exceptions() > exceptions;
            for (HWND window : disabled.windows) {
                // A window destroyed while the box was up fails both lookups and is skipped.
                if (!unwinding && IsWindow(window))
                    EnableWindow(window, true);
                else if (gui::Window* w = gui::FindWindow(window))
                    w->style &= ~WS_DISABLED;
            }
        }
    } restore{disabled};
    // A task-modal box passes no owner, since the enumeration above has already stopped the owner
    // with the rest.
    intptr_t result =
        DialogBoxIndirectParam(nullptr, &box, (type & MB_MODEMASK) == MB_TASKMODAL ? nullptr : owner,
                               MessageBoxProc, reinterpret_cast<LPARAM>(&request));
    // A negative result means the dialog failed, which callers see as 0.
    return result < 0 ? 0 : static_cast<int32_t>(result);
}

} // namespace platform
