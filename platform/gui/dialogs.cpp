// The dialog manager: dialogs from templates, their default handling, the
// modal loop and the dialog keyboard.
#include "platform/gui/dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/termination_request.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/child_walk.h"
#include "platform/gui/control_support.h"
#include "platform/gui/controls.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/dialog_template.h"
#include "platform/modules/modules.h"

namespace platform {

namespace {

// What the dialog manager knows of one dialog.
struct DialogInfo {
    // Stays null until the controls of the template have been made; until then DefDlgProc uses the
    // default handling alone.
    DLGPROC procedure = nullptr;
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 8, baseY = 16; // pixels of 4 horizontal and 8 vertical dialog units
    uintptr_t defaultId = 0;   // set by DM_SETDEFID; 0: the button styled as default
    HWND savedFocus = nullptr; // the control to give the focus back to on activation
    bool modal = false;
    bool ended = false;
    // Meaningful once ended is true; the modal loop reads it after EndDialog has set both.
    intptr_t result = 0;
    HWND disabledOwner = nullptr; // the owner the modal loop disabled
};

std::map<HWND, DialogInfo>& Dialogs() {
    return gui::WindowManager().dialogs.dialogs.Get<std::map<HWND, DialogInfo>>();
}

// Null once the dialog has handled WM_NCDESTROY. The map keeps its entries in place, so a pointer
// stays good while others are added, but it dies with its own entry. Code that sends messages or
// calls a procedure therefore has to ask again before it uses the information.
DialogInfo* FindInfo(HWND dialog) {
    auto found = Dialogs().find(dialog);
    return found == Dialogs().end() ? nullptr : &found->second;
}

// Posted to a modal dialog whose loop was left by an unwind: it is
// destroyed when the queue next reaches it.
UINT AbandonedDialogMessage() {
    // Registering the same name again gives the same number, so the sender and the receiver can
    // both call this. 0 means that the registration failed.
    return RegisterWindowMessage("ZervaAbandonedDialog");
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
}

// The base units of a font: the average width of the letters and the
// height of a line.
void BaseUnitsOf(HFONT font, int& baseX, int& baseY) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32(dc, letters, 52, &size);
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The 52 letters give twice the average width after the division by 26; adding 1 before
    // halving rounds it. A width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5. The lower
    // bound of 1 keeps dialog units from collapsing to nothing when a font reports no size.
    baseX = std::max(1, static_cast<int>((size.cx / 26 + 1) / 2));
    baseY = std::max(1, static_cast<int>(metrics.tmHeight));
}

// Converts dialog units to pixels, rounding to the nearest and halves away from zero. Integer
// division cuts towards zero, so the half that is added takes the sign of the units: 7 units at
// base 6 per 4 give (42 + 2) / 4 = 11, and -7 units give -11.
int Scale(int units, int base, int per) {
    return (units * base + (units >= 0 ? per / 2 : -per / 2)) / per;
}

// The controls of a dialog in their order, with the controls of the child
// dialogs it holds (file dialogs hold one) taken in their place.
void CollectControls(HWND dialog, std::vector<HWND>& out) {
    // Recursive: a child dialog is not listed itself, its controls are. Tab order, arrow keys,
    // mnemonics and the search for the default button rest on this list, so they treat nested
    // dialogs as one.
    const gui::Window* window = gui::FindWindow(dialog);
    if (!window)
        return;
    gui::ForEachChild(window, [&](const gui::Window* control) {
        HWND child = control->handle;
        if (FindInfo(child) && (StyleOf(child) & WS_CHILD)) {
            // A hidden child dialog is left out with its controls. While the outer dialog is
            // itself still hidden, as during WM_INITDIALOG, nothing inside counts as visible, so
            // the test is waived and the first tab stop can still be found.
            if (IsWindowVisible(child) || !(StyleOf(dialog) & WS_VISIBLE))
                CollectControls(child, out);
            return;
        }
        out.push_back(child);
    });
}

// Looks at the control's own style and not at its parents, so it gives useful answers while the
// dialog has not been shown yet.
bool CanTakeFocus(HWND control) {
    uint32_t style = StyleOf(control);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Asks the control which keys it wants and what kind it is. With a message, the control can decide
// by the very key; with null, the question is about its kind.
LRESULT DialogCode(HWND control, MSG* message) {
    return SendMessage(control, WM_GETDLGCODE, message ? message->wParam : 0,
                       reinterpret_cast<LPARAM>(message));
}

// Gives the focus to a control the way the dialog keyboard does: an edit
// field gets its whole text selected.
void FocusControl(HWND control) {
    if (!control)
        return;
    // The focus moves first, then the control is asked whether it has a selection to set. The
    // range 0 to -1 selects the whole text.
    SetFocus(control);
    if (DialogCode(control, nullptr) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
}

// The control whose text has the mnemonic character, with where the focus
// goes for it.
HWND FindMnemonic(HWND dialog, char typed) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    int lower = std::tolower(static_cast<unsigned char>(typed));
    for (HWND control : controls) {
        // Hidden controls are passed over. A visible but disabled one can still match, and
        // ActivateMnemonic then decides: a label passes the focus on, another control does
        // nothing.
        if (!CanTakeFocus(control) && !(StyleOf(control) & WS_VISIBLE))
            continue;
        char text[256];
        GetWindowText(control, text, sizeof text);
        for (const char* p = text; *p; ++p) {
            if (*p != '&')
                continue;
            // A doubled ampersand is a literal one and is skipped as a pair. The first single one
            // decides for the whole text: "Save && &Exit" matches e, and nothing after that is
            // looked at.
            if (p[1] == '&') {
                ++p;
                continue;
            }
            if (std::tolower(static_cast<unsigned char>(p[1])) == lower)
                return control;
            break;
        }
    }
    return nullptr;
}

// Expects a control that CollectControls lists for this dialog, as FindMnemonic returns: the label
// branch searches for it and steps past it without testing that it was found.
void ActivateMnemonic(HWND dialog, HWND control) {
    LRESULT code = DialogCode(control, nullptr);
    if (code & DLGC_STATIC) {
        // A label (or a group box) hands the focus to the next control.
        std::vector<HWND> controls;
        CollectControls(dialog, controls);
        auto at = std::find(controls.begin(), controls.end(), control);
        for (++at; at != controls.end(); ++at)
            if (CanTakeFocus(*at) && !(DialogCode(*at, nullptr) & DLGC_STATIC)) {
                FocusControl(*at);
                return;
            }
        return;
    }
    if (!CanTakeFocus(control))
        return;
    // A push button is clicked without a call to FocusControl here. Check boxes and radio buttons,
    // further down, get the focus first and are clicked then; other controls just get the focus.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        SendMessage(control, BM_CLICK, 0, 0);
        return;
    }
    FocusControl(control);
    if (code & DLGC_BUTTON)
        SendMessage(control, BM_CLICK, 0, 0);
}

// The button that Enter presses: the focused push button, else the default.
uintptr_t EnterButton(HWND dialog, HWND& button) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) &&
        (DialogCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        button = focus;
        return GetDlgCtrlID(focus);
    }
    LRESULT defaultId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    // The answer packs two values: the high word says whether there is a default, the low word is
    // its number.
    uintptr_t id = HIWORD(static_cast<uintptr_t>(defaultId)) == DC_HASDEFID
                       ? LOWORD(static_cast<uintptr_t>(defaultId))
                       : static_cast<uintptr_t>(IDOK);
    button = GetDlgItem(dialog, id);
    return id;
}

// Restores what a modal loop changed when an unwind passes through it,
// without calling any procedure: the owner is enabled again quietly and
// the dialog is destroyed later, from the queue.
class ModalGuard {
public:
    explicit ModalGuard(HWND dialog) : m_dialog(dialog), m_exceptions(std::uncaught_exceptions()) {}
    ~ModalGuard() {
        // Compares the number of exceptions in flight with the number at construction, so a normal
        // exit does nothing here, even when the dialog was itself run during an earlier unwind.
        if (std::uncaught_exceptions() <= m_exceptions)
            return;
        DialogInfo* info = FindInfo(m_dialog);
        if (!info)
            return;
        info->ended = true;
        // Clears the style bit directly, because EnableWindow would send messages and so run
        // window procedures in the middle of the unwind.
        if (gui::Window* owner = gui::FindWindow(info->disabledOwner))
            owner->style &= ~WS_DISABLED;
        info->disabledOwner = nullptr;
        PostMessage(m_dialog, AbandonedDialogMessage(), 0, 0);
    }
    // A copy would undo the same changes a second time.
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

private:
    HWND m_dialog;
    int m_exceptions;
};

// Where a dialog of the given size goes: template coordinates from the
// owner's client area (a popup), the parent's client area (a child), or
// the screen (DS_ABSALIGN, or no owner); DS_CENTER centres it.
POINT PlaceDialog(uint32_t style, HWND owner, POINT position, SIZE size) {
    // A child is placed in its parent's client area, so neither centring nor the screen limits
    // apply to it.
    if (style & WS_CHILD)
        return position;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (style & DS_CENTER) {
        RECT around = area;
        if (owner && IsWindowVisible(owner))
            GetWindowRect(owner, &around);
        // Centres on the owner when it is visible, otherwise on the screen. An owner from 100 to
        // 500 and a dialog 200 wide give 100 + (400 - 200) / 2 = 200.
        position.x = around.left + (around.right - around.left - size.cx) / 2;
        position.y = around.top + (around.bottom - around.top - size.cy) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
        ClientToScreen(owner, &position);
    }
    // Keep it on the screen.
    position.x = std::max<LONG>(area.left, std::min<LONG>(position.x, area.right - size.cx));
    position.y = std::max<LONG>(area.top, std::min<LONG>(position.y, area.bottom - size.cy));
    return position;
}

// Builds the dialog hidden, makes its controls, sends WM_INITDIALOG, settles the focus and shows
// it last. The parameter reaches the program twice: as the creation parameter and with
// WM_INITDIALOG. The result is null when creation fails or when the dialog destroys itself while
// it initialises.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate* dialog, HWND owner, DLGPROC procedure,
                        LPARAM parameter, bool modal) {
    if (!dialog)
        return nullptr;
    RegisterStandardControls();
    // The font, and with it the dialog units.
    HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    bool ownsFont = false;
    if (dialog->fontSize > 0 && !dialog->fontName.empty()) {
        // Points become pixels at 96 to the inch, rounded to the nearest: 8 points give (768 + 36)
        // / 72 = 11. The negative sign asks for the height of the characters without the line's
        // internal spacing.
        int height = -(dialog->fontSize * 96 + 36) / 72;
        font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                          dialog->fontName.c_str());
        ownsFont = font != nullptr;
        if (!font)
            font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    int baseX, baseY;
    BaseUnitsOf(font, baseX, baseY);

    uint32_t style = dialog->style;
    uint32_t exStyle = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    // The template gives the size of the client area. The frame and caption are added around it,
    // so the window comes out larger than the scaled numbers.
    RECT rect{0, 0, Scale(dialog->width, baseX, 4), Scale(dialog->height, baseY, 8)};
    AdjustWindowRectEx(&rect, style, false, exStyle);
    SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    POINT position =
        PlaceDialog(style, owner, POINT{Scale(dialog->x, baseX, 4), Scale(dialog->y, baseY, 8)}, size);
    const char* className = dialog->className.empty() ? DialogClassName : dialog->className.c_str();
    // The visible style is held back until the controls exist and WM_INITDIALOG has been answered,
    // so a half-built dialog does not appear.
    HWND window =
        CreateWindowEx(exStyle, className, dialog->title.c_str(), style & ~WS_VISIBLE, position.x, position.y,
                       size.cx, size.cy, owner, nullptr, instance, reinterpret_cast<void*>(parameter));
    if (!window) {
        // There is no entry in the table yet, so WM_NCDESTROY could not free the font; it has to
        // be done here.
        if (ownsFont)
            DeleteObject(font);
        return nullptr;
    }
    DialogInfo& info = Dialogs()[window];
    info.font = font;
    info.ownsFont = ownsFont;
    info.baseX = baseX;
    info.baseY = baseY;
    info.modal = modal;

    std::vector<HWND> groupBoxes;
    for (const DialogItem& item : dialog->items) {
        HWND control =
            CreateWindowEx(WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                           item.style | WS_CHILD, Scale(item.x, baseX, 4), Scale(item.y, baseY, 8),
                           Scale(item.width, baseX, 4), Scale(item.height, baseY, 8), window,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, nullptr);
        if (!control) {
            // From here on the entry exists: destroying the window brings WM_NCDESTROY, where
            // DefaultDialogMessage deletes an owned font and removes the entry. Deleting the font
            // here as well would free it twice.
            DestroyWindow(window);
            return nullptr;
        }
        // Template order is the order of the controls, first on top.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // Boxes are gathered and moved in a second pass, once the other controls are in place;
        // moved at once, they would end up above the controls made after them.
        if (NamesEqualIgnoringCase(item.className, ButtonClassName) &&
            (item.style & BS_TYPEMASK) == BS_GROUPBOX)
            groupBoxes.push_back(control);
    }
    // Group boxes lie behind the controls they frame: a window shows only
    // where no sibling above it does.
    for (HWND box : groupBoxes)
        SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Set this late so that the program's procedure is not called for messages that arrive while
    // the window and its controls are being made. When it is called, the template's controls are
    // there to be found.
    if (DialogInfo* made = FindInfo(window))
        made->procedure = procedure;

    HWND first = GetNextDlgTabItem(window, nullptr, false);
    LRESULT wantsFocus = SendMessage(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter);
    // The procedure may have destroyed the dialog during WM_INITDIALOG, so the entry is looked up
    // again.
    DialogInfo* after = FindInfo(window);
    if (!after)
        return nullptr;
    HWND focus = GetFocus();
    // A focus that the procedure itself put into the dialog is kept. Otherwise a nonzero answer
    // asks for the first tab stop, searched for again because the procedure may have hidden or
    // disabled the earlier one.
    if (focus && IsChild(window, focus))
        after->savedFocus = focus;
    else if (wantsFocus)
        after->savedFocus = GetNextDlgTabItem(window, nullptr, false);
    // A dialog ended during its own WM_INITDIALOG is not shown at all. A child is shown without
    // being activated.
    if ((style & WS_VISIBLE) && !after->ended) {
        ShowWindow(window, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOWNORMAL);
        // Showing the dialog can already have moved the focus through WM_ACTIVATE, so it is set
        // only if it is still elsewhere.
        if (!(style & WS_CHILD) && after->savedFocus && IsWindow(after->savedFocus) &&
            GetFocus() != after->savedFocus)
            FocusControl(after->savedFocus);
    }
    return window;
}

// The default handling of a dialog's messages.
LRESULT DefaultDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogInfo* info = FindInfo(dialog);
    // The number is known only at run time, so it cannot be a case of the switch. The test for 0
    // matters: had the registration failed, an ordinary message 0 would otherwise destroy the
    // dialog.
    if (message == AbandonedDialogMessage() && message != 0) {
        DestroyWindow(dialog);
        return 0;
    }
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself for its brush, which gives its own procedure the chance to supply
        // one. Without an answer the button face colour is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (!brush)
            brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT client;
        GetClientRect(dialog, &client);
        FillRect(dc, &client, brush);
        return 1;
    }
    // Closing does not destroy the dialog: it becomes the Cancel command, posted to the dialog,
    // and the procedure decides. With a disabled Cancel button nothing happens; with none, the
    // command still goes out with a null control.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(IDCANCEL), BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!info)
            break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(dialog, focus))
                info->savedFocus = focus;
        } else {
            // The saved control may have been destroyed or moved elsewhere since, so it is used
            // only if it is still inside the dialog. SetFocus is called directly, so coming back
            // to the dialog does not select an edit field's text anew.
            HWND target = info->savedFocus && IsChild(dialog, info->savedFocus)
                              ? info->savedFocus
                              : GetNextDlgTabItem(dialog, nullptr, false);
            if (target && GetFocus() != target)
                SetFocus(target);
        }
        return 0;
    case WM_SETFOCUS: {
        if (!info)
            break;
        HWND target = info->savedFocus && IsChild(dialog, info->savedFocus)
                          ? info->savedFocus
                          : GetNextDlgTabItem(dialog, nullptr, false);
        if (target)
            FocusControl(target);
        return 0;
    }
    case WM_GETFONT:
        return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    // An owned font is deleted with the dialog, while a stock font stays. The entry goes too, and
    // pointers to it end here; the message then continues to DefWindowProc.
    case WM_NCDESTROY:
        if (info) {
            if (info->ownsFont)
                DeleteObject(info->font);
            Dialogs().erase(dialog);
        }
        break;
    case DM_GETDEFID: {
        // A number set by DM_SETDEFID comes first, then the first control that reports itself as
        // the default push button. With neither the answer is 0, whose high word lacks the mark
        // that EnterButton tests.
        if (info && info->defaultId)
            return MAKELPARAM(static_cast<int32_t>(info->defaultId), DC_HASDEFID);
        std::vector<HWND> controls;
        CollectControls(dialog, controls);
        for (HWND control : controls)
            if (DialogCode(control, nullptr) & DLGC_DEFPUSHBUTTON)
                return MAKELPARAM(static_cast<int32_t>(GetDlgCtrlID(control)), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID: {
        if (!info)
            return 0;
        // The old default loses its look, the new one gets it.
        std::vector<HWND> controls;
        CollectControls(dialog, controls);
        for (HWND control : controls) {
            LRESULT code = DialogCode(control, nullptr);
            if ((code & DLGC_DEFPUSHBUTTON) && GetDlgCtrlID(control) != wParam)
                SendMessage(control, BM_SETSTYLE, BS_PUSHBUTTON, 1);
            else if ((code & DLGC_UNDEFPUSHBUTTON) && GetDlgCtrlID(control) == wParam)
                SendMessage(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
        }
        info->defaultId = wParam;
        return 1;
    }
    // With lParam set, wParam is the control itself; otherwise it gives the direction, nonzero for
    // the previous tab stop.
    case WM_NEXTDLGCTL: {
        HWND target =
            lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        FocusControl(target);
        return 0;
    }
    // Reached when the procedure is missing or answers 0. The 0 tells CreateDialogWindow not to
    // choose a control for the focus itself.
    case WM_INITDIALOG:
        return 0;
    default:
        break;
    }
    return DefWindowProc(dialog, message, wParam, lParam);
}

// Messages whose answer is the dialog procedure's own result rather than
// its DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    return message == WM_INITDIALOG || message == WM_QUERYDRAGICON ||
           (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == 0x0039 ||
           message == 0x002E || message == 0x002F;
}

} // namespace

DialogItem TemplateItem(const char* className, uint16_t id, uint32_t style, int16_t x, int16_t y,
                        int16_t width, int16_t height, const char* text) {
    DialogItem item;
    item.className = className;
    item.id = id;
    // Items made in code are visible children even if the caller gives no style. A null text
    // becomes an empty one further down.
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    item.text = text ? text : "";
    return item;
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* dialog, HWND owner,
                               DLGPROC procedure, LPARAM parameter) {
    return CreateDialogWindow(instance, dialog, owner, procedure, parameter, false);
}

HWND CreateDialogParam(HINSTANCE instance, uintptr_t id, HWND owner, DLGPROC procedure, LPARAM parameter) {
    DialogTemplate dialog;
    if (!LoadDialogTemplate(static_cast<HMODULE>(instance), static_cast<uint32_t>(id), dialog))
        return nullptr;
    return CreateDialogIndirectParam(instance, &dialog, owner, procedure, parameter);
}

// Runs the dialog until EndDialog marks it, the program quits or the window is gone. The owner is
// disabled meanwhile and enabled again before the dialog is destroyed. The answer is EndDialog's
// result; it is -1 if the dialog could not be made or was destroyed directly, and 0 if a quit
// message cut it short.
intptr_t DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* dialog, HWND owner,
                                DLGPROC procedure, LPARAM parameter) {
    if (!dialog)
        return -1;
    // The owner is the top-level window of the one given.
    HWND top = owner;
    while (top && (StyleOf(top) & WS_CHILD))
        top = GetParent(top);
    // The caller's template is constant, so the style is changed on a copy. A modal dialog has to
    // be a visible popup: hidden, it would leave the user with a disabled owner and nothing to
    // answer.
    DialogTemplate shown = *dialog;
    shown.style |= WS_VISIBLE;
    shown.style &= ~WS_CHILD;
    HWND window = CreateDialogWindow(instance, &shown, top, procedure, parameter, true);
    if (!window)
        return -1;
    ModalGuard guard(window);
    DialogInfo* info = FindInfo(window);
    // An owner that is already disabled is not recorded, so it stays disabled afterwards.
    // Disabling sends messages, hence the second look-up before the owner is noted.
    if (info && !info->ended && top && IsWindowEnabled(top)) {
        EnableWindow(top, false);
        if ((info = FindInfo(window)))
            info->disabledOwner = top;
    }
    bool idleSent = false;
    // The entry is looked up on every turn, because a message handled below may have ended or
    // destroyed the dialog.
    while ((info = FindInfo(window)) && !info->ended) {
        // The system asks the program to end (the wait for messages wakes
        // for it): nobody will answer, so the dialog ends as cancelled and
        // the program goes on to its end.
        if (TerminationRequested()) {
            EndDialog(window, IDCANCEL);
            break;
        }
        MSG message;
        // The owner hears once that the dialog is idle, when the queue runs empty, and again only
        // after another message has been taken. The loop then starts over instead of waiting,
        // since the owner's handler may have ended the dialog.
        if (!idleSent && top && !(shown.style & DS_NOIDLEMSG) &&
            !PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            idleSent = true;
            SendMessage(top, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(window));
            continue;
        }
        int got = GetMessage(&message, nullptr, 0, 0);
        idleSent = false;
        if (got == 0) {
            // The program is quitting: the quit is left for the outer loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0) {
            if ((info = FindInfo(window)) && !info->ended)
                EndDialog(window, -1);
            break;
        }
        // Messages for the dialog and its controls are dispatched inside IsDialogMessage. Those
        // for other windows of the program are dispatched here, so these go on working while the
        // dialog is up.
        if (!IsDialogMessage(window, &message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    intptr_t result = -1;
    if ((info = FindInfo(window))) {
        result = info->ended ? info->result : 0;
        // Still set only if EndDialog did not run, as after a quit. The owner has to be enabled
        // before the dialog is destroyed, or activation could not return to it.
        if (HWND disabled = info->disabledOwner) {
            info->disabledOwner = nullptr;
            EnableWindow(disabled, true);
        }
        DestroyWindow(window);
    }
    return result;
}

intptr_t DialogBoxParam(HINSTANCE instance, uintptr_t id, HWND owner, DLGPROC procedure, LPARAM parameter) {
    DialogTemplate dialog;
    if (!LoadDialogTemplate(static_cast<HMODULE>(instance), static_cast<uint32_t>(id), dialog))
        return -1;
    return DialogBoxIndirectParam(instance, &dialog, owner, procedure, parameter);
}

// Does not destroy the window: it records the result, gives the owner back and hides the dialog. A
// modal loop then sees the mark and destroys it; a dialog made without that loop stays, hidden,
// until someone destroys it. False means that the handle is not a known dialog.
bool EndDialog(HWND dialog, intptr_t result) {
    DialogInfo* info = FindInfo(dialog);
    if (!info)
        return false;
    info->result = result;
    info->ended = true;
    // The owner comes back before the dialog goes, so that activation
    // returns to it.
    if (HWND disabled = info->disabledOwner) {
        info->disabledOwner = nullptr;
        EnableWindow(disabled, true);
    }
    ShowWindow(dialog, SW_HIDE);
    return true;
}

// The program's procedure gets the message first and answers nonzero when it has dealt with it.
// The real result is then what it stored under DWLP_MSGRESULT, except for the messages listed in
// AnswersDirectly. An answer of 0 leads to the default handling.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogInfo* info = FindInfo(dialog);
    if (info && info->procedure) {
        intptr_t answer = info->procedure(dialog, message, wParam, lParam);
        if (answer) {
            if (AnswersDirectly(message))
                return answer;
            return IsWindow(dialog) ? GetWindowLongPtr(dialog, DWLP_MSGRESULT) : 0;
        }
        // The procedure may have destroyed the dialog, for instance on a command, so the handle is
        // tested before it is used again.
        if (!IsWindow(dialog))
            return 0;
    }
    return DefaultDialogMessage(dialog, message, wParam, lParam);
}

// True means that the message is finished, dispatched or swallowed, and the caller must not
// dispatch it again. False means that it belongs to another window and was left alone.
bool IsDialogMessage(HWND dialog, MSG* message) {
    if (!dialog || !message || !IsWindow(dialog))
        return false;
    if (message->hwnd != dialog && !IsChild(dialog, message->hwnd))
        return false;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (message->message) {
    case WM_KEYDOWN: {
        // The focused control has the first say: if it wants the key, the break leads past the
        // dialog keys to the normal dispatch at the end.
        LRESULT code = DialogCode(message->hwnd, message);
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (message->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            FocusControl(GetNextDlgTabItem(dialog, GetFocus(), shift));
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            bool back = message->wParam == VK_LEFT || message->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
            // GetNextDlgGroupItem answers the same control when its group has no other to offer;
            // then nothing moves, but the key is still used up.
            if (next && next != GetFocus()) {
                FocusControl(next);
                LRESULT nextCode = DialogCode(next, nullptr);
                uint32_t kind = StyleOf(next) & BS_TYPEMASK;
                // The arrows check an automatic radio button as they reach it. A plain radio
                // button just gets the focus, and its program decides.
                if ((nextCode & DLGC_RADIOBUTTON) && kind == BS_AUTORADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return true;
        }
        // A disabled button beeps and sends no command. With no button at all the command still
        // goes out with a null control, so a dialog without an OK button can react to Enter.
        case VK_RETURN: {
            HWND button = nullptr;
            uintptr_t id = EnterButton(dialog, button);
            if (button && !IsWindowEnabled(button)) {
                MessageBeep(0);
                return true;
            }
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
            return true;
        }
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return true;
            }
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(IDCANCEL), BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return true;
        }
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        LRESULT code = DialogCode(message->hwnd, message);
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
            break;
        char typed = static_cast<char>(message->wParam);
        // Tab, Enter and Escape are dealt with as key presses; their characters must not be taken
        // for mnemonics.
        if (typed == '\t' || typed == '\r' || typed == 0x1B)
            return true;
        if (HWND control = FindMnemonic(dialog, typed))
            ActivateMnemonic(dialog, control);
        // Used up even without a match: the control did not ask for characters, so there is nobody
        // to pass it to.
        return true;
    }
    case WM_SYSCHAR:
        if (HWND control = FindMnemonic(dialog, static_cast<char>(message->wParam))) {
            ActivateMnemonic(dialog, control);
            return true;
        }
        // Without a match the message is dispatched, so that DefWindowProc can offer the letter to
        // the menu bar.
        break;
    default:
        break;
    }
    TranslateMessage(message);
    DispatchMessage(message);
    return true;
}

// Uses the units of this dialog's own font, the same ones its controls were placed with. With
// bases 6 and 13, a left edge of 10 becomes 15 and a top of 10 becomes 16.
bool MapDialogRect(HWND dialog, RECT* rect) {
    DialogInfo* info = FindInfo(dialog);
    if (!info || !rect)
        return false;
    rect->left = Scale(rect->left, info->baseX, 4);
    rect->right = Scale(rect->right, info->baseX, 4);
    rect->top = Scale(rect->top, info->baseY, 8);
    rect->bottom = Scale(rect->bottom, info->baseY, 8);
    return true;
}

// The units of the system font, the horizontal one in the low word and the vertical one in the
// high word. A dialog with a font of its own has different units: use MapDialogRect there.
int32_t GetDialogBaseUnits() {
    int baseX, baseY;
    BaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), baseX, baseY);
    return static_cast<int32_t>(MAKELPARAM(baseX, baseY));
}

// Wraps round at both ends and answers null when the dialog has no usable tab stop. Callers here
// pass a null control to get the first one.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    std::vector<HWND> stops;
    for (HWND c : controls)
        if (CanTakeFocus(c) && (StyleOf(c) & WS_TABSTOP))
            stops.push_back(c);
    if (stops.empty())
        return nullptr;
    // A control inside a stop (the edit field of a combo box) counts as it.
    auto at = std::find_if(stops.begin(), stops.end(),
                           [control](HWND stop) { return stop == control || IsChild(stop, control); });
    if (at == stops.end()) {
        // Not a stop itself: start from its place among all controls.
        auto place = std::find(controls.begin(), controls.end(), control);
        if (place == controls.end())
            return previous ? stops.back() : stops.front();
        if (previous) {
            // The reverse iterator starts at the control just before the given one, so that
            // control is not looked at again.
            for (auto i = std::make_reverse_iterator(place); i != controls.rend(); ++i)
                if (std::find(stops.begin(), stops.end(), *i) != stops.end())
                    return *i;
            return stops.back();
        }
        for (auto i = place + 1; i != controls.end(); ++i)
            if (std::find(stops.begin(), stops.end(), *i) != stops.end())
                return *i;
        return stops.front();
    }
    size_t index = static_cast<size_t>(at - stops.begin());
    size_t n = stops.size();
    // Adding n before subtracting keeps the unsigned index from going below zero: from stop 0 of 3
    // backwards, (0 + 3 - 1) % 3 = 2, the last one.
    return stops[previous ? (index + n - 1) % n : (index + 1) % n];
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end())
        return GetNextDlgTabItem(dialog, control, previous);
    // The group: from the nearest control at or before it with WS_GROUP to
    // the one before the next control with WS_GROUP.
    size_t index = static_cast<size_t>(at - controls.begin());
    // With groups starting at controls 1 and 4, control 3 belongs to the range from 1 up to but
    // not including 4. Controls before the first WS_GROUP form a group from 0.
    size_t first = index;
    while (first > 0 && !(StyleOf(controls[first]) & WS_GROUP))
        --first;
    size_t last = index + 1;
    while (last < controls.size() && !(StyleOf(controls[last]) & WS_GROUP))
        ++last;
    size_t n = last - first;
    // Walks round the group once without coming back to the start. From control 3 in the group 1
    // to 3, the next is (2 + 1) % 3 = 0, control 1; backwards it is (2 + 3 - 1) % 3 = 1, control
    // 2. Labels and controls that cannot take the focus are stepped over.
    for (size_t step = 1; step < n; ++step) {
        size_t offset = previous ? (index - first + n - step) % n : (index - first + step) % n;
        HWND candidate = controls[first + offset];
        if (CanTakeFocus(candidate) && !(DialogCode(candidate, nullptr) & DLGC_STATIC))
            return candidate;
    }
    return control;
}

bool SetDlgItemText(HWND dialog, uintptr_t id, const char* text) {
    HWND item = GetDlgItem(dialog, id);
    return item && SetWindowText(item, text);
}

uint32_t GetDlgItemText(HWND dialog, uintptr_t id, char* buffer, int32_t size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing control leaves an empty text in the buffer. GetDlgItemInt depends on this, as
        // it reads its buffer without looking at the count.
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(GetWindowText(item, buffer, size));
}

bool SetDlgItemInt(HWND dialog, uintptr_t id, uint32_t value, bool isSigned) {
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemText(dialog, id, text);
}

// Accepts one decimal number with spaces around it: " 42 " gives 42, while "42px" and an empty
// text fail. A failure answers 0, the same as a real 0, so the translated flag is needed to tell
// them apart. A signed -1 comes back as its 32-bit pattern, to be cast by the caller.
uint32_t GetDlgItemInt(HWND dialog, uintptr_t id, bool* translated, bool isSigned) {
    char text[64];
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    long long value = std::strtoll(p, &end, 10);
    while (end && *end == ' ')
        ++end;
    // A number too long for strtoll is cut to the 64-bit limit, which lies outside both ranges and
    // so fails too. The separate test for a minus sign also turns down "-0" for an unsigned field.
    bool ok = end && end != p && *end == '\0' && (isSigned || *p != '-') &&
              (isSigned ? (value >= INT32_MIN && value <= INT32_MAX) : (value >= 0 && value <= UINT32_MAX));
    if (translated)
        *translated = ok;
    return ok ? static_cast<uint32_t>(value) : 0;
}

bool CheckDlgButton(HWND dialog, uintptr_t id, uint32_t check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return false;
    SendMessage(item, BM_SETCHECK, check, 0);
    return true;
}

uint32_t IsDlgButtonChecked(HWND dialog, uintptr_t id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<uint32_t>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Numbers without a control are skipped. A check value outside the range clears the whole group.
// The answer says whether the range held at least one control.
bool CheckRadioButton(HWND dialog, uintptr_t first, uintptr_t last, uintptr_t check) {
    bool found = false;
    for (uintptr_t id = first; id <= last; ++id) {
        HWND item = GetDlgItem(dialog, id);
        if (!item)
            continue;
        found = true;
        SendMessage(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return found;
}

LRESULT SendDlgItemMessage(HWND dialog, uintptr_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

// The standard control classes and the standard dialog class.

namespace {

// Registers one control class of the window manager (global, arrow cursor).
void RegisterControlClass(const char* name, WNDPROC procedure, uint32_t style, int background) {
    WNDCLASS info;
    info.style = style | CS_GLOBALCLASS;
    info.lpfnWndProc = procedure;
    // A negative background marks the dialog class: it asks for the extra bytes in which
    // DWLP_MSGRESULT is kept, and for the button face colour.
    info.cbWndExtra = background < 0 ? DLGWINDOWEXTRA : 0;
    info.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Stored as the index plus one, the form that BackgroundBrush in the default window procedure
    // takes apart again.
    info.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<uintptr_t>((background < 0 ? COLOR_BTNFACE : background) + 1));
    info.lpszClassName = name;
    RegisterClass(&info);
}

} // namespace

void RegisterStandardControls() {
    WNDCLASS existing;
    // The button class is registered first and stands for the whole set, so the call costs little
    // on each new dialog and registers nothing twice.
    if (GetClassInfo(nullptr, ButtonClassName, &existing))
        return;
    using namespace controls;
    // Classes with CS_DBLCLKS receive double-click messages. The list of a combo box shares its
    // procedure with the list box and differs in name and style.
    RegisterControlClass(ButtonClassName, ButtonProc, CS_DBLCLKS, COLOR_BTNFACE);
    RegisterControlClass(StaticClassName, StaticProc, 0, COLOR_BTNFACE);
    RegisterControlClass(EditClassName, EditProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControlClass(ListBoxClassName, ListBoxProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControlClass(ComboListClassName, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, COLOR_WINDOW);
    RegisterControlClass(ComboBoxClassName, ComboBoxProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterScrollBarClass();
    // The dialog class: background -1 asks for the dialog's extra bytes.
    RegisterControlClass(DialogClassName, DefDlgProc, CS_SAVEBITS | CS_DBLCLKS, -1);
}

} // namespace platform
