// The clipboard: data of numbered formats that one window puts there and
// any window reads.
//
// The clipboard is opened by a window (or none), emptied, given data, and
// closed again; reading also happens while it is open. Data handed to
// SetClipboardData belongs to the clipboard from then on: it frees a
// format's data (GlobalFree for memory handles, DeleteObject for bitmaps
// and palettes, DeleteEnhMetaFile for CF_ENHMETAFILE) when the format is
// set again or the clipboard emptied, and
// the program must neither free nor change it. GetClipboardData hands out
// the clipboard's own handle.
//
// Text (CF_TEXT) is shared with the desktop where a display is present:
// on closing, text the program put there goes to the desktop's clipboard
// (in UTF-8, with line ends of the desktop), and text another program put
// on the desktop's clipboard replaces everything the clipboard held, as
// CF_TEXT in Windows-1252 with CR LF line ends. Where the desktop carries
// pictures (the X11 selection), a CF_DIB goes out and comes back the same
// way, as a BMP file, and the registered format "Link" (a field's DDE link)
// the same way, under a target of the program's own, so that another
// instance of the program pastes it. Every other format stays within the
// program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clipboard/desktop_clipboard.h"
#include "platform/gui/gui_types.h"

namespace platform {

// A memory handle (HGLOBAL) or a drawing object (a bitmap, a palette).
using ClipboardHandle = void*;

// The standard formats.
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_METAFILEPICT = 3;
constexpr uint32_t CF_SYLK = 4;
constexpr uint32_t CF_DIF = 5;
constexpr uint32_t CF_TIFF = 6;
constexpr uint32_t CF_OEMTEXT = 7;
constexpr uint32_t CF_DIB = 8;
constexpr uint32_t CF_PALETTE = 9;
constexpr uint32_t CF_UNICODETEXT = 13;
constexpr uint32_t CF_ENHMETAFILE = 14;

// A format number for the name (compared without case), 0xC000 or above;
// the same name always answers the same number. 0 for an empty name.
uint32_t RegisterClipboardFormat(const char* name);
// The name of a registered format, cut to the buffer; 0 for a standard or
// unknown format.
int32_t GetClipboardFormatName(uint32_t format, char* buffer, int32_t size);

// False while another window holds it open.
bool OpenClipboard(HWND window);
bool CloseClipboard();
// Frees all data; the window that opened the clipboard becomes its owner.
// False unless it is open.
bool EmptyClipboard();
// Puts data of the format on the clipboard (open) and answers the handle;
// null, with the handle left to the caller, when the clipboard is not open.
ClipboardHandle SetClipboardData(uint32_t format, ClipboardHandle data);
// The data of the format while the clipboard is open, else null.
ClipboardHandle GetClipboardData(uint32_t format);
bool IsClipboardFormatAvailable(uint32_t format);
int32_t CountClipboardFormats();
// The format after the given one (0: the first), 0 after the last.
uint32_t EnumClipboardFormats(uint32_t format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// The desktop's clipboard (desktop_clipboard.h): the default reaches the
// SDL display's clipboard while it is open; tests install their own.
// Null restores the default.
void SetDesktopClipboard(const DesktopClipboard* desktop);

} // namespace platform
