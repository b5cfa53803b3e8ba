// Message boxes: a small modal dialog with a text, an optional standard
// icon and a set of buttons, answering the button chosen.
//
// With an owner the box is modal to the owner's top-level window; with
// MB_TASKMODAL, or without an owner, every enabled top-level window of the
// program is disabled while it is up, so it also works before the program
// has a main window. MB_SYSTEMMODAL keeps the box above all other windows.
// Escape and the close box answer IDCANCEL where there is a Cancel button,
// and IDOK for a box with only an OK button; otherwise they do nothing.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/gui/message_beep.h"

namespace platform {

// Button sets.
constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_OKCANCEL = 0x0001;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
constexpr uint32_t MB_YESNOCANCEL = 0x0003;
constexpr uint32_t MB_YESNO = 0x0004;
constexpr uint32_t MB_RETRYCANCEL = 0x0005;
constexpr uint32_t MB_TYPEMASK = 0x000F;
// Icons.
constexpr uint32_t MB_ICONHAND = 0x0010;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x0020;
constexpr uint32_t MB_ICONEXCLAMATION = 0x0030;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x0040;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0x00F0;
// The default button.
constexpr uint32_t MB_DEFBUTTON1 = 0x0000;
constexpr uint32_t MB_DEFBUTTON2 = 0x0100;
constexpr uint32_t MB_DEFBUTTON3 = 0x0200;
constexpr uint32_t MB_DEFMASK = 0x0F00;
// Modality.
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_MODEMASK = 0x3000;
constexpr uint32_t MB_SETFOREGROUND = 0x00010000;
constexpr uint32_t MB_TOPMOST = 0x00040000;

// Shows the box and answers IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE,
// IDYES or IDNO; 0 when it could not be shown. A null or empty caption
// shows "Error", as the system always has.
int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t type);

} // namespace platform
