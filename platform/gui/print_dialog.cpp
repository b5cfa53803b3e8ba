/*
 * Runs a modal print setup dialog and hands the result back in two global memory blocks. PrintDlg
 * collects the printer names from the profile and the starting choices from the caller's blocks
 * into one run record. The dialog procedure fills its controls from that record and writes to it
 * only on OK. PrintDlg then builds new device mode and device name blocks, and frees the caller's
 * old ones; any other ending leaves the request as it was.
 */
#include "platform/gui/print_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"

namespace platform {

namespace {

struct Paper {
    int16_t number;
    const char* name;
};
// The row order is also the order of the paper list, so a selection index is an index into this
// table. The combo box must stay unsorted for that to hold.
constexpr Paper Papers[] = {{DMPAPER_A4, "A4"},
                            {DMPAPER_LETTER, "Letter"},
                            {DMPAPER_LEGAL, "Legal"},
                            {DMPAPER_A3, "A3"},
                            {DMPAPER_A5, "A5"}};

// Lives on PrintDlg's stack and reaches the dialog procedure as a pointer, which stays good
// because the dialog is modal and ends before PrintDlg goes on.
struct PrintSetupRun {
    std::vector<std::string> printers;
    std::string printer;
    DEVMODE setup{};
};

// A missing entry comes back as an empty string through the empty default.
std::string Entry(const char* section, const char* key) {
    char buffer[256];
    uint32_t n = GetProfileString(section, key, "", buffer, sizeof buffer);
    return std::string(buffer, n);
}

// The driver and port of a printer from its [PrinterPorts] entry.
void DriverAndPort(const std::string& printer, std::string& driver, std::string& port) {
    std::string entry = Entry("PrinterPorts", printer.c_str());
    // "winspool,LPT1:,15,45" gives driver "winspool" and port "LPT1:". Without a comma the whole
    // entry becomes the driver and the port stays empty.
    size_t comma = entry.find(',');
    driver = entry.substr(0, comma);
    port = comma == std::string::npos ? std::string() : entry.substr(comma + 1);
    port = port.substr(0, port.find(','));
}

PrintSetupRun* RunOf(HWND dialog) {
    return reinterpret_cast<PrintSetupRun*>(GetWindowLongPtr(dialog, DWLP_USER));
}

// Answers 1 for what it handled and 0 to leave a message to the dialog manager; the 1 for
// WM_INITDIALOG also lets that set the first focus.
intptr_t PrintSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Must come before RunOf, which reads the pointer back from this slot, here and in later
        // WM_COMMAND messages.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        PrintSetupRun* run = RunOf(dialog);
        HWND printers = GetDlgItem(dialog, PrintDialogPrinterId);
        for (size_t i = 0; i < run->printers.size(); ++i) {
            SendMessage(printers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(run->printers[i].c_str()));
            // The list is unsorted, so i is both the vector index and the list index. A printer
            // that is not listed leaves nothing selected.
            if (run->printers[i] == run->printer)
                SendMessage(printers, CB_SETCURSEL, i, 0);
        }
        HWND papers = GetDlgItem(dialog, PrintDialogPaperId);
        for (size_t i = 0; i < std::size(Papers); ++i) {
            SendMessage(papers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Papers[i].name));
            if (Papers[i].number == run->setup.dmPaperSize)
                SendMessage(papers, CB_SETCURSEL, i, 0);
        }
        // Any orientation other than landscape shows as portrait, so exactly one of the two
        // buttons starts checked.
        bool landscape = run->setup.dmOrientation == DMORIENT_LANDSCAPE;
        SendMessage(GetDlgItem(dialog, PrintDialogPortraitId), BM_SETCHECK, landscape ? 0 : BST_CHECKED, 0);
        SendMessage(GetDlgItem(dialog, PrintDialogLandscapeId), BM_SETCHECK, landscape ? BST_CHECKED : 0, 0);
        return 1;
    }
    if (message == WM_COMMAND) {
        // The low word holds the control id; the high word, a notification code, is not needed
        // here.
        uint16_t id = static_cast<uint16_t>(wParam & 0xFFFF);
        PrintSetupRun* run = RunOf(dialog);
        if (id == IDOK) {
            LRESULT printer = SendMessage(GetDlgItem(dialog, PrintDialogPrinterId), CB_GETCURSEL, 0, 0);
            // With nothing selected the answer is negative, and the printer the run started with
            // is kept. The paper below follows the same rule, so a size outside the table survives
            // OK.
            if (printer >= 0 && static_cast<size_t>(printer) < run->printers.size())
                run->printer = run->printers[static_cast<size_t>(printer)];
            LRESULT paper = SendMessage(GetDlgItem(dialog, PrintDialogPaperId), CB_GETCURSEL, 0, 0);
            if (paper >= 0 && static_cast<size_t>(paper) < std::size(Papers))
                run->setup.dmPaperSize = Papers[paper].number;
            bool landscape =
                SendMessage(GetDlgItem(dialog, PrintDialogLandscapeId), BM_GETCHECK, 0, 0) == BST_CHECKED;
            run->setup.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            // These bits mark the two members as set; DocumentProperties goes by them when it
            // merges this block for the chosen printer.
            run->setup.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
    }
    (void)lParam;
    return 0;
}

// Positions and sizes are in dialog units. Each label comes just before its combo box so that its
// mnemonic moves the focus there, and a combo box's height of 80 includes the dropped list.
DialogTemplate SetupTemplate() {
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    dialog.width = 220;
    dialog.height = 104;
    dialog.fontSize = 8;
    dialog.fontName = "MS Sans Serif";
    dialog.title = "Print Setup";
    auto add = [&dialog](const char* className, uint16_t id, uint32_t style, int16_t x, int16_t y, int16_t w,
                         int16_t h, const char* text) {
        dialog.items.push_back(TemplateItem(className, id, style, x, y, w, h, text));
    };
    add(StaticClassName, 0xFFFF, SS_LEFT, 6, 8, 40, 9, "&Printer:");
    add(ComboBoxClassName, PrintDialogPrinterId, WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 50, 6,
        110, 80, "");
    add(StaticClassName, 0xFFFF, SS_LEFT, 6, 28, 40, 9, "Paper si&ze:");
    add(ComboBoxClassName, PrintDialogPaperId, WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 50, 26,
        110, 80, "");
    add(ButtonClassName, PrintDialogPortraitId, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 50, 46, 60, 10,
        "P&ortrait");
    // Has no WS_GROUP, so it shares the group begun by the portrait button and checking one clears
    // the other. The OK button's WS_GROUP ends that group.
    add(ButtonClassName, PrintDialogLandscapeId, BS_AUTORADIOBUTTON, 50, 60, 60, 10, "&Landscape");
    add(ButtonClassName, IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 168, 6, 46, 14, "OK");
    add(ButtonClassName, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 168, 24, 46, 14, "Cancel");
    return dialog;
}

// Answers an unlocked movable block that the receiver must free, or null when the allocation
// fails.
HGLOBAL CopyToGlobal(const void* data, size_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (void* p = handle ? GlobalLock(handle) : nullptr) {
        std::memcpy(p, data, size);
        GlobalUnlock(handle);
    }
    return handle;
}

} // namespace

// Answers 1 only after OK. A null request, an unknown structure size or a missing PD_PRINTSETUP
// gives 0 before anything is shown.
BOOL PrintDlg(PRINTDLG* request) {
    if (!request || (request->lStructSize != PrintDlgSize && request->lStructSize != sizeof(PRINTDLG)) ||
        !(request->Flags & PD_PRINTSETUP))
        return 0;
    PrintSetupRun run;
    char names[1024];
    // A null key asks for all key names of the section, each ended by a zero. Names "A" and "BC"
    // start at 0 and 2, so each step is the name's length plus one.
    uint32_t n = GetProfileString("PrinterPorts", nullptr, "", names, sizeof names);
    for (uint32_t at = 0; at < n;) {
        std::string name(names + at);
        if (name.empty())
            break;
        run.printers.push_back(name);
        at += static_cast<uint32_t>(name.size()) + 1;
    }
    // The printer of the DEVNAMES, else the default one.
    if (request->hDevNames && GlobalSize(request->hDevNames) >= sizeof(DEVNAMES)) {
        size_t size = GlobalSize(request->hDevNames);
        const auto* bytes = static_cast<const char*>(GlobalLock(request->hDevNames));
        DEVNAMES header;
        std::memcpy(&header, bytes, sizeof header);
        // The offset counts from the start of the block, header included. The length is bounded by
        // what is left of the block, in case the name has no terminator.
        if (header.wDeviceOffset < size)
            run.printer.assign(bytes + header.wDeviceOffset,
                               strnlen(bytes + header.wDeviceOffset, size - header.wDeviceOffset));
        GlobalUnlock(request->hDevNames);
    }
    if (run.printer.empty()) {
        // The entry reads "name,driver,port", and only the part before the first comma is wanted.
        std::string device = Entry("windows", "device");
        run.printer = device.substr(0, device.find(','));
    }
    // Fills in a complete set of defaults first, so that the caller's settings can be merged over
    // them and the dialog has values even without a usable block.
    DocumentProperties(nullptr, nullptr, PdfPrinterName, &run.setup, nullptr, DM_OUT_BUFFER);
    if (request->hDevMode && GlobalSize(request->hDevMode) >= sizeof(DEVMODE)) {
        DEVMODE in;
        std::memcpy(&in, GlobalLock(request->hDevMode), sizeof in);
        GlobalUnlock(request->hDevMode);
        DocumentProperties(nullptr, nullptr, PdfPrinterName, &run.setup, &in, DM_IN_BUFFER | DM_OUT_BUFFER);
    }
    DialogTemplate dialog = SetupTemplate();
    intptr_t answer = DialogBoxIndirectParam(request->hInstance, &dialog, request->hwndOwner, PrintSetupProc,
                                             reinterpret_cast<LPARAM>(&run));
    // Covers both Cancel and a dialog that could not be created; the caller's handles are still
    // untouched here.
    if (answer != IDOK)
        return 0;
    // The printer's own block for the chosen printer, with the choices.
    DEVMODE chosen{};
    // When the chosen printer gives no block of its own, the settings from the dialog are used as
    // they stand.
    if (DocumentProperties(nullptr, nullptr, run.printer.c_str(), &chosen, &run.setup,
                           DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK_PROPERTIES)
        chosen = run.setup;
    // The name fills at most the 32 bytes, unterminated when it is that long.
    std::memset(chosen.dmDeviceName, 0, sizeof chosen.dmDeviceName);
    std::memcpy(chosen.dmDeviceName, run.printer.data(),
                std::min(run.printer.size(), sizeof chosen.dmDeviceName));
    std::string driver, port;
    DriverAndPort(run.printer, driver, port);
    // Reserves room for the header, which is copied in last, once the offsets are known. With an
    // 8-byte header, driver "winspool" takes 8 to 16, so the printer name starts at 17; a name
    // "PDF" puts the port at 21.
    std::vector<char> devNames(sizeof(DEVNAMES));
    DEVNAMES header{static_cast<uint16_t>(sizeof(DEVNAMES)), 0, 0, 0};
    devNames.insert(devNames.end(), driver.begin(), driver.end());
    devNames.push_back(0);
    header.wDeviceOffset = static_cast<uint16_t>(devNames.size());
    devNames.insert(devNames.end(), run.printer.begin(), run.printer.end());
    devNames.push_back(0);
    header.wOutputOffset = static_cast<uint16_t>(devNames.size());
    devNames.insert(devNames.end(), port.begin(), port.end());
    devNames.push_back(0);
    std::memcpy(devNames.data(), &header, sizeof header);
    // The old blocks can go now, since what was needed from them was copied into the run. From
    // here the caller owns the new ones.
    if (request->hDevMode)
        GlobalFree(request->hDevMode);
    if (request->hDevNames)
        GlobalFree(request->hDevNames);
    request->hDevMode = CopyToGlobal(&chosen, sizeof chosen);
    request->hDevNames = CopyToGlobal(devNames.data(), devNames.size());
    // Made from the same names and settings as the blocks; without PD_RETURNDC any earlier value
    // is overwritten with null.
    request->hDC = (request->Flags & PD_RETURNDC)
                       ? CreateDC(driver.c_str(), run.printer.c_str(), port.c_str(), &chosen)
                       : nullptr;
    return 1;
}

} // namespace platform
