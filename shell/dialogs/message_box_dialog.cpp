/*
 * Shows a message in a modal dialog and answers with the number of the button that ended it.
 * RunMessageBoxDialog makes a MessageBoxDialog as a local object, picks the template and runs it;
 * the dialog's messages then come to HandleDialogMessage, which fills in the text, sets the
 * default button and draws the icon. A button press and a break requested by the debugger both
 * finish through End.
 */
#include "shell/dialogs/message_box_dialog.h"

#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"

using namespace platform;

namespace {
constexpr size_t LongestText = 255;
} // namespace

MessageBoxDialog::MessageBoxDialog(const char* text, int32_t buttonSet, int32_t iconKind, bool withoutIcon,
                                   bool nearTop)
    : m_text(text != nullptr ? text : ""), m_buttonSet(buttonSet), m_iconKind(iconKind),
      m_withoutIcon(withoutIcon) {
    // The cut counts bytes: a text of 300 bytes keeps its first 255.
    if (m_text.size() > LongestText)
        m_text.resize(LongestText);
    m_left = MessageBoxLeft;
    m_top = nearTop ? MessageBoxTopNear : MessageBoxTopFar;
}

// Serves two purposes: it names the button that gets the focus and the answer given when the
// debugger breaks in. With the default-No set both are 7.
int32_t MessageBoxDialog::DefaultButton() const {
    if (m_buttonSet == MessageButtonsYesNo)
        return static_cast<int32_t>(IDYES);
    if (m_buttonSet == MessageButtonsYesNoDefaultNo)
        return static_cast<int32_t>(IDNO);
    return static_cast<int32_t>(IDOK);
}

// The flag is set before EndDialog, so messages that still arrive while the dialog closes do not
// ask for a debugger break and end it again.
void MessageBoxDialog::End(HWND dialog, intptr_t button) {
    m_ended = true;
    EndDialog(dialog, button);
}

void MessageBoxDialog::DrawIcon(HWND dialog) const {
    if (m_withoutIcon || m_iconKind == MessageIconNone)
        return;
    HICON icon = LoadStandardIcon(m_iconKind);
    HWND area = GetDlgItem(dialog, MessageItemIcon);
    if (icon == nullptr || area == nullptr)
        return;
    // The icon is painted over the control by hand, so the control's own pending painting has to
    // happen first or it would cover the icon.
    UpdateWindow(area);
    HDC dc = GetDC(area);
    if (dc == nullptr)
        return;
    if (!ProgramState().settings.isRegistryStore()) {
        // The old look without its controls library: the area takes the
        // window colour first.
        RECT client;
        GetClientRect(area, &client);
        HBRUSH brush = CreateSolidBrush(ScreenValues().windowColour());
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    platform::DrawIcon(dc, 0, 0, icon);
    ReleaseDC(area, dc);
}

intptr_t MessageBoxDialog::HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Asked before the message is handled, so a break closes the box with its default answer
    // whatever message is being delivered.
    if (!m_ended && MainLoopValues().debuggerBreakRequested(dialog, message, wParam, lParam)) {
        End(dialog, DefaultButton());
        return 1;
    }
    switch (message) {
    case WM_INITDIALOG:
        TemplateDialog::HandleDialogMessage(dialog, message, wParam, lParam);
        SetDlgItemText(dialog, MessageItemText, m_text.c_str());
        // The set with No as default shares its template with the plain Yes/No set, so the default
        // frame is moved from Yes to No here; the final 1 asks for a redraw.
        if (m_buttonSet == MessageButtonsYesNoDefaultNo) {
            SendMessage(GetDlgItem(dialog, IDNO), BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
            SendMessage(GetDlgItem(dialog, IDYES), BM_SETSTYLE, BS_PUSHBUTTON, 1);
        }
        SetFocus(GetDlgItem(dialog, static_cast<uintptr_t>(DefaultButton())));
        DrawIcon(dialog);
        return 0; // the focus set here stays
    case WM_COMMAND: {
        uint16_t item = LOWORD(wParam);
        // IDCANCEL is accepted although no set has a Cancel button: the dialog manager sends it
        // for Esc and for closing the box, and the answer is then 2.
        if (item == IDOK || item == IDCANCEL || item == IDYES || item == IDNO) {
            End(dialog, item);
            return 1;
        }
        return 0;
    }
    case WM_PAINT:
        DrawIcon(dialog);
        return 0; // the default painting goes on
    default:
        return 0;
    }
}

uint32_t MessageBoxTemplate(bool withoutIcon, int32_t buttonSet) {
    // Only the OK set is told apart; sets 2 and 3 use the same template. With an icon, set 1 gives
    // 29002 and set 3 gives 29001.
    bool ok = buttonSet == MessageButtonsOk;
    if (withoutIcon)
        return ok ? MessageTemplateOk : MessageTemplateYesNo;
    return ok ? MessageTemplateIconOk : MessageTemplateIconYesNo;
}

intptr_t RunMessageBoxDialog(HWND parent, ModuleRecord* titleInstance, bool withoutIcon, bool nearTop,
                             int32_t buttonSet, int32_t iconKind, bool beep, const char* text) {
    MessageBoxDialog box(text, buttonSet, iconKind, withoutIcon, nearTop);
    if (beep)
        MessageBeep(MB_OK);
    // The three-dimensional controls library's templates are never chosen:
    // that library does not exist here.
    return RunTemplateDialog(parent, titleInstance, MessageBoxTemplate(withoutIcon, buttonSet), 0, box);
}

HICON LoadStandardIcon(int32_t kind) {
    static const int icons[] = {IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK, IDI_HAND};
    // Kinds start at 1 and the table at 0, so the range is checked before indexing: kind 1 reads
    // entry 0, kind 4 entry 3, and kind 0 (no icon) gives null.
    if (kind < MessageIconQuestion || kind > MessageIconError)
        return nullptr;
    return LoadIcon(nullptr, icons[kind - 1]);
}
