// The print set-up dialog.
//
// PrintDlg with PD_PRINTSETUP shows a modal dialog over the owner with the
// printers (PrintDialogPrinterId; the names of win.ini's [PrinterPorts],
// which the printers themselves answer for), the orientation
// (PrintDialogPortraitId, PrintDialogLandscapeId) and the paper
// (PrintDialogPaperId). It starts from the request's job set-up and
// DEVNAMES (or the default printer's), and on OK answers true with a new
// job set-up (hDevMode) and DEVNAMES (hDevNames) in global memory, the old
// ones freed, and with PD_RETURNDC a printer context (hDC) the caller
// deletes. Cancel answers false and changes nothing. Requests without
// PD_PRINTSETUP, or of another structure size, answer false.
//
// DEVNAMES: four 16-bit offsets, in bytes from its start, of the driver,
// device and output names, then the default flag; the names follow,
// zero-terminated.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"

namespace platform {

struct PRINTDLG {
    uint32_t lStructSize = 66;
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;  // a DEVMODE; in and out
    HGLOBAL hDevNames = nullptr; // a DEVNAMES; in and out
    HDC hDC = nullptr;           // out with PD_RETURNDC
    uint32_t Flags = 0;
    uint16_t nFromPage = 0;
    uint16_t nToPage = 0;
    uint16_t nMinPage = 0;
    uint16_t nMaxPage = 0;
    uint16_t nCopies = 1;
    HINSTANCE hInstance = nullptr;
    LPARAM lCustData = 0;
};

// The size of the program's 32-bit structure.
constexpr uint32_t PrintDlgSize = 66;

constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
constexpr uint32_t PD_PRINTSETUP = 0x00000040;
constexpr uint32_t PD_RETURNDC = 0x00000100;
constexpr uint32_t PD_SHOWHELP = 0x00000800;
constexpr uint32_t PD_USEDEVMODECOPIES = 0x00040000;

struct DEVNAMES {
    uint16_t wDriverOffset;
    uint16_t wDeviceOffset;
    uint16_t wOutputOffset;
    uint16_t wDefault;
};

constexpr uint16_t PrintDialogPrinterId = 1139;
constexpr uint16_t PrintDialogPortraitId = 1056;
constexpr uint16_t PrintDialogLandscapeId = 1057;
constexpr uint16_t PrintDialogPaperId = 1137;

BOOL PrintDlg(PRINTDLG* request);

} // namespace platform
