// The one printer of the process.
//
// Which printer is current (from win.ini, or chosen by the user), its job
// set-up block (the printer's DEVMODE), its device context and palette, the
// document around each printed output, and explicit print jobs that keep
// one document open across several outputs. Report output (an OutputJob)
// opens the printer through PrinterOutput, draws each page into a
// DrawingPort on the printer's context and closes it again.
//
// The printer context and its palette are mirrored into GraphicsSettings()
// (printerDc, printerPalette) whenever they change, since colour matching
// and the drawing tools read them there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/print/print_types.h"
#include "shell/drawing/geometry.h"

class CountedString;
class DrawingPort;

// The fields of an output job (output/output_job.h derives from this) that
// the printer reads and writes, with the hook that draws one page.
struct PrinterJobState {
    int32_t dpiX = 0;
    int32_t dpiY = 0;
    int32_t printingOffsetX = 0;
    int32_t printingOffsetY = 0;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t usableWidth = 0;
    int32_t usableHeight = 0;
    int32_t widthInsideOffsets = 0; // the width left after twice the printing offset
    bool colour = false;            // more than 2 colours
    int32_t pageCounter = 0;
    int16_t outputKind = 0; // 0, 1
    bool documentOpen = false;
    bool documentEnded = false;
    bool running = false;
    DrawingPort* pagePort = nullptr;
    DrawingPort* secondPort = nullptr; // output kind 0
    int32_t targetX = 0;               // resolution of output kind 1
    int32_t targetY = 0;
    int32_t bottomReserve = 0;
    int32_t leftOffset = 0;
    // Draws page number pageNumber into the port (printer flag set).
    std::function<void(PrinterJobState& job, DrawingPort& port, int32_t leftOffset, Rect page,
                       int32_t pageNumber)>
        drawPage;
};

// The size in bytes below which a job set-up block is refused.
constexpr int32_t MinimumJobSetupSize = platform::DevModeSize;

class PrinterDevice {
public:
    // --- Printer choice and set-up ---

    // Reads the current printer's win.ini entry; true when device, driver
    // and port are all known.
    bool ReadDeviceProfile();
    bool IsKnown();
    // The printer text (device, a comma and the port); empty when none.
    void GetDeviceName(CountedString& out);
    std::string DeviceNameText();
    // The printers' names, zero-separated (at most 512 characters).
    std::string ListPrinters();
    bool SelectPrinter(const std::string& text, bool updateSetup, bool reset);
    bool SetupOrUpdate(bool update, bool reset);
    int16_t RunSetupDialog();
    void ResetToDefault();
    platform::HDC CreateInformationContext();
    int16_t CheckReady() const { return 0; }

    // --- Job set-up block ---

    static int16_t CheckJobSetupSize(const void* block, int32_t length);
    // A copy of the job set-up in new memory (Allocate; the caller
    // releases it), or null and 0 when there is none.
    int16_t GetJobSetup(void*& block, int32_t& length);
    int16_t SetJobSetup(const void* block, int32_t length, bool switchPrinter);
    const std::vector<uint8_t>& JobSetup() const { return m_jobSetup; }

    // --- Device context, palette and document ---

    bool CreateDC();
    int16_t Acquire(bool dialog, bool keep);
    void ReleaseDC();
    void CopyPalette(platform::HDC dc);
    void DeletePalette();
    platform::HDC GetPrinterDc() const { return m_dc; }
    platform::HPALETTE GetPrinterPalette() const { return m_palette; }
    bool StartDocument();
    // False when the document could not be finished (nothing was printed).
    bool EndDocument();
    // The job's dots per inch, printing offset (with the dialog flag) and
    // the width inside twice the offset, from the printer context; the
    // answer of Acquire.
    int16_t ReadPageMetrics(PrinterJobState& job, bool dialog, bool keep);
    bool IsPrinting() const { return m_currentOutput != nullptr; }
    PrinterJobState* CurrentOutput() const { return m_currentOutput; }
    void SetCurrentOutput(PrinterJobState* job) { m_currentOutput = job; }
    bool NextBand(bool& empty, Rect page, Rect& band);
    void Shutdown();
    int ContextState() const { return m_contextState; }
    bool IsBanding() const { return m_banding; }
    void SetBandingAllowed(bool allowed) { m_bandingAllowed = allowed; }

    // --- Print jobs ---

    bool IsPrintJobOpen() const { return m_printJobOpen; }
    int16_t StartPrintJob();
    int16_t EndPrintJob();

    // The set-up dialog; null runs none (answers cancelled). It gets the
    // job set-up and the printer text and answers whether the user
    // confirmed, with the chosen ones.
    using SetupDialog = std::function<bool(std::vector<uint8_t>& setup, std::string& printerText)>;
    void SetSetupDialog(SetupDialog dialog) { m_setupDialog = std::move(dialog); }

    // The device entry's parts, as the last ReadDeviceProfile found them.
    const std::string& Driver() const { return m_driver; }
    const std::string& Port() const { return m_port; }
    const std::string& Device() const { return m_deviceName; }

private:
    void SetDc(platform::HDC dc);
    void SetPalette(platform::HPALETTE palette);
    const platform::DEVMODE* SetupBlock() const;

    std::string m_deviceName;  // at most 127 characters
    std::string m_printerText; // at most 127 characters
    std::string m_driver;
    std::string m_port;
    std::vector<uint8_t> m_jobSetup;
    platform::HDC m_dc = nullptr;
    int m_contextState = 0;
    platform::HPALETTE m_palette = nullptr;
    bool m_printJobOpen = false;
    bool m_bandingAllowed = true;
    bool m_banding = false;
    PrinterJobState* m_currentOutput = nullptr;
    SetupDialog m_setupDialog;
};

// The process's printer.
PrinterDevice& ThePrinterDevice();

// Printer output of an OutputJob.
namespace PrinterOutput {
int16_t Open(PrinterJobState& job, bool pageSize);
// 0; the printer's error when the document could not be finished.
int16_t Close(PrinterJobState& job);
void SetDocumentEnded(PrinterJobState& job);
void ReadPrintableArea(PrinterJobState& job, int32_t& width, int32_t& height);
// Draws pages 1 to count; false when the output was stopped.
bool PrintPages(PrinterJobState& job, int32_t count);
inline void PageHook(int32_t, int32_t, int32_t) {}
} // namespace PrinterOutput

// The print set-up dialog of the platform (PrintDlg with PD_PRINTSETUP)
// as the printer's set-up dialog: true when the user confirmed and a
// context came back, with the chosen job set-up and printer text.
bool RunPrintSetupDialog(std::vector<uint8_t>& setup, std::string& printerText);

// Writes CR, LF and the length 2.
void LineEndBytes(uint8_t* buffer, int32_t& length);

// The printer text for the system value of the printer's name.
void PrinterNameForSystemValue(CountedString& out);
