// Dialogs: windows built from a dialog template, with the keyboard
// handling of a dialog (Tab and the arrows move the focus, Enter presses
// the focused or the default push button, Escape and the close box cancel).
//
// A dialog is a window of the template's class (the standard dialog class
// when it names none) whose procedure passes what it does not handle to
// DefDlgProc; DefDlgProc calls the dialog procedure first. The template's
// coordinates are dialog units, a quarter of the font's average character
// width and an eighth of its height. A class the program registers for
// dialogs must have at least DLGWINDOWEXTRA window extra bytes: the first
// of them hold the dialog procedure's message result (DWLP_MSGRESULT) and
// the user word (DWLP_USER); everything else the dialog manager needs
// (procedure, font, default button, modal state) it keeps beside the
// window, so extra bytes beyond DLGWINDOWEXTRA are entirely the program's.
//
// A modal dialog (DialogBox*) disables its owner and runs its own message
// loop until EndDialog; the owner is enabled again before the dialog goes,
// so activation returns to it. Without any input left (the headless
// display with nothing injected and no timer) the loop ends with -1.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/modules/dialog_template.h"

namespace platform {

using DLGPROC = intptr_t (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The standard dialog class, used when a template names no class.
constexpr const char* DialogClassName = "#32770";
// The window extra bytes the dialog manager's words occupy.
constexpr int32_t DLGWINDOWEXTRA = 30;
constexpr int32_t DWLP_MSGRESULT = 0;
constexpr int32_t DWLP_USER = 8;

// Dialog styles.
constexpr uint32_t DS_ABSALIGN = 0x0001;
constexpr uint32_t DS_SYSMODAL = 0x0002;
constexpr uint32_t DS_LOCALEDIT = 0x0020;
constexpr uint32_t DS_SETFONT = 0x0040;
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_NOIDLEMSG = 0x0100;
constexpr uint32_t DS_SETFOREGROUND = 0x0200;
constexpr uint32_t DS_3DLOOK = 0x0004;
constexpr uint32_t DS_CONTROL = 0x0400;
constexpr uint32_t DS_CENTER = 0x0800;

// Dialog messages.
constexpr uint32_t DM_GETDEFID = 0x0400; // answers MAKELONG(id, DC_HASDEFID), or 0
constexpr uint32_t DM_SETDEFID = 0x0401;
constexpr uint32_t DC_HASDEFID = 0x534B;
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;

// The answers of the standard buttons.
constexpr intptr_t IDOK = 1;
constexpr intptr_t IDCANCEL = 2;
constexpr intptr_t IDABORT = 3;
constexpr intptr_t IDRETRY = 4;
constexpr intptr_t IDIGNORE = 5;
constexpr intptr_t IDYES = 6;
constexpr intptr_t IDNO = 7;

// One item of a template made in code: a visible child control.
DialogItem TemplateItem(const char* className, uint16_t id, uint32_t style, int16_t x, int16_t y,
                        int16_t width, int16_t height, const char* text = "");

// Makes a dialog from a decoded template; owner is the parent of a child
// dialog (WS_CHILD) or the owner of a popup. instance is the module whose
// control classes the template's items name (global classes are found
// too). The dialog procedure gets WM_INITDIALOG with parameter; when it
// answers non-zero the focus goes to the first control with WS_TABSTOP.
// The dialog shows only when the template's style has WS_VISIBLE. Null
// when the class or a control's class is unknown.
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* dialog, HWND owner,
                               DLGPROC procedure, LPARAM parameter);
// The same with template number id of the module (a platform::HMODULE;
// null: the program itself).
HWND CreateDialogParam(HINSTANCE instance, uintptr_t id, HWND owner, DLGPROC procedure, LPARAM parameter);

// Runs a modal dialog and answers what EndDialog was given; -1 when it
// could not be made.
intptr_t DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* dialog, HWND owner,
                                DLGPROC procedure, LPARAM parameter);
intptr_t DialogBoxParam(HINSTANCE instance, uintptr_t id, HWND owner, DLGPROC procedure, LPARAM parameter);

// Ends a modal dialog with the result (it is hidden at once and destroyed
// when its loop ends); a modeless dialog is only hidden.
bool EndDialog(HWND dialog, intptr_t result);

// The default handling of a dialog's messages, the dialog procedure first.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the control classes (controls.h) and the standard dialog class
// (once).
void RegisterStandardControls();

// Handles a message of the dialog's keyboard (Tab, arrows, Enter, Escape,
// mnemonics) for the dialog, and dispatches every other message of the
// dialog and its controls; false for a message of another window.
bool IsDialogMessage(HWND dialog, MSG* message);

// Dialog units to pixels with the dialog's font.
bool MapDialogRect(HWND dialog, RECT* rect);
// The base units of the system font: width low, height high.
int32_t GetDialogBaseUnits();

// The next (or previous) control with WS_TABSTOP, and the next control of
// the group (the run of controls up to the next WS_GROUP).
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);

// Item texts, numbers and check marks.
bool SetDlgItemText(HWND dialog, uintptr_t id, const char* text);
uint32_t GetDlgItemText(HWND dialog, uintptr_t id, char* buffer, int32_t size);
bool SetDlgItemInt(HWND dialog, uintptr_t id, uint32_t value, bool isSigned);
uint32_t GetDlgItemInt(HWND dialog, uintptr_t id, bool* translated, bool isSigned);
bool CheckDlgButton(HWND dialog, uintptr_t id, uint32_t check);
uint32_t IsDlgButtonChecked(HWND dialog, uintptr_t id);
bool CheckRadioButton(HWND dialog, uintptr_t first, uintptr_t last, uintptr_t check);
LRESULT SendDlgItemMessage(HWND dialog, uintptr_t id, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
