/*
 * One process-wide PrinterDevice keeps the chosen printer, its job set-up block and a single
 * printer context, and the PrinterOutput functions print a job's pages through it. The names come
 * from the Windows profile, the set-up block from the driver or the dialog. Open acquires the
 * context and starts a document, PrintPages draws the pages, and Close ends the document and
 * releases the context. A print job opened with StartPrintJob spans several outputs: while
 * m_printJobOpen is set, StartDocument, EndDocument and ReleaseDC do nothing, so each output can
 * call them without ending the shared document.
 */
#include "shell/printer/printer_device.h"

#include <algorithm>
#include <cstring>

#include "core/host/main_loop_values.h"
#include "core/host/user_dialogs.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "platform/base/global_memory.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/print_dialog.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/font_cache.h"
#include "shell/native_windows/window_services.h"
#include "shell/shell_errors.h"

namespace {

constexpr size_t NameLimit = 127;  // device name and printer text
constexpr size_t EntryLimit = 160; // a win.ini device entry
constexpr size_t DocumentNameLimit = 80;
constexpr int32_t TextDocumentName = 1;
constexpr int RcBanding = 0x0002;

std::string Cut(const std::string& text, size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

std::string ProfileText(const char* section, const char* key, size_t limit) {
    std::vector<char> buffer(limit + 1);
    // The count returned leaves out the terminator, hence the one extra byte in the buffer.
    uint32_t n =
        platform::GetProfileString(section, key, "", buffer.data(), static_cast<uint32_t>(buffer.size()));
    return std::string(buffer.data(), n);
}

// GDI calls this while it prints, and an answer of 0 cancels the document. The job is marked as
// ended as well, which is how PrintPages and Close learn of it. With no current output the
// printing goes on.
platform::BOOL AbortProc(platform::HDC, int) {
    PrinterDevice& device = ThePrinterDevice();
    PrinterJobState* output = device.CurrentOutput();
    if (output && UserDialogs().pollForCancel(false)) {
        PrinterOutput::SetDocumentEnded(*output);
        return 0;
    }
    return 1;
}

} // namespace

PrinterDevice& ThePrinterDevice() {
    static PrinterDevice device;
    return device;
}

// --- Printer choice and set-up ---

bool PrinterDevice::ReadDeviceProfile() {
    // Both branches build an entry of the form device,driver,port. For a device "Laser" whose
    // PrinterPorts value is "winspool,Ne00:,15,45", the entry becomes
    // "Laser,winspool,Ne00:,15,45".
    std::string entry;
    std::string rememberedPort;
    if (!m_deviceName.empty()) {
        entry = Cut(m_deviceName + "," + ProfileText("PrinterPorts", m_deviceName.c_str(), NameLimit),
                    EntryLimit);
        // A port chosen together with the printer wins over the one in the profile.
        if (size_t comma = m_printerText.find(','); comma != std::string::npos)
            rememberedPort = m_printerText.substr(comma + 1);
    } else {
        entry = ProfileText("windows", "device", EntryLimit);
    }
    size_t first = entry.find(',');
    size_t second = first == std::string::npos ? std::string::npos : entry.find(',', first + 1);
    std::string device = entry.substr(0, first);
    std::string driver, port;
    if (first != std::string::npos)
        driver =
            entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        port = entry.substr(second + 1);
    if (!rememberedPort.empty()) {
        port = rememberedPort;
    } else {
        // What follows the port is dropped: "Ne00:,15,45" becomes "Ne00:", and a port without a
        // colon, as in "nul,15,45", becomes "nul".
        size_t colon = port.find(':');
        size_t comma = port.find(',');
        if (colon != std::string::npos && (comma == std::string::npos || colon < comma))
            port.erase(colon + 1);
        else if (comma != std::string::npos)
            port.erase(comma);
    }
    // An incomplete entry clears driver and port but leaves the device name as it was, so IsKnown
    // can be true while m_driver is empty. That is why the functions that create a context test
    // the driver too.
    if (device.empty() || driver.empty() || port.empty()) {
        m_driver.clear();
        m_port.clear();
        return false;
    }
    m_driver = driver;
    m_port = port;
    m_deviceName = Cut(device, NameLimit);
    m_printerText = Cut(device + "," + port, NameLimit);
    return true;
}

bool PrinterDevice::IsKnown() {
    return !m_deviceName.empty() || ReadDeviceProfile();
}

std::string PrinterDevice::DeviceNameText() {
    if (m_printerText.empty())
        ReadDeviceProfile();
    return IsKnown() ? m_printerText : std::string();
}

// The text is the device and its port together, such as "Laser,LPT1:", not the bare device name.
void PrinterDevice::GetDeviceName(CountedString& out) {
    out.SetText(Cut(DeviceNameText(), 255).c_str());
}

std::string PrinterDevice::ListPrinters() {
    char buffer[513];
    // A null key asks for the names of all keys in the section, each ended by a zero byte.
    // Building the string from the count keeps those inner zeros, so the result must not be read
    // as one C string.
    uint32_t n = platform::GetProfileString("PrinterPorts", nullptr, "", buffer, sizeof buffer);
    return std::string(buffer, n);
}

bool PrinterDevice::SelectPrinter(const std::string& text, bool updateSetup, bool reset) {
    m_printerText = Cut(text, NameLimit);
    // "Laser,LPT1:" gives the device "Laser", and ReadDeviceProfile takes "LPT1:" back out of
    // m_printerText. Without a comma the port comes from the profile.
    size_t comma = m_printerText.rfind(',');
    m_deviceName = comma == std::string::npos ? m_printerText : m_printerText.substr(0, comma);
    bool ok = ReadDeviceProfile();
    // A current library would reload its report font table here; the
    // library code asks for it when it opens one.
    if (ok && updateSetup)
        SetupOrUpdate(true, reset);
    return ok;
}

// Without update, the set-up dialog is run; with it, the driver is asked to complete or create the
// set-up block. In update mode the answer tells whether a block is held afterwards, not whether
// the driver changed it.
bool PrinterDevice::SetupOrUpdate(bool update, bool reset) {
    if (!IsKnown())
        return false;
    if (!update) {
        if (!m_setupDialog)
            return false;
        // The dialog works on copies, so a cancelled one changes nothing here.
        std::vector<uint8_t> setup = m_jobSetup;
        std::string text = m_printerText;
        if (!m_setupDialog(setup, text))
            return false;
        m_jobSetup = std::move(setup);
        // The set-up isn't updated again, so the block the dialog gave is kept as it is.
        SelectPrinter(text, false, false);
        return true;
    }
    platform::HPRINTER printer = nullptr;
    // When the printer can't be opened, a block from earlier still counts as a set-up.
    if (!platform::OpenPrinter(m_deviceName.c_str(), &printer, nullptr))
        return !m_jobSetup.empty();
    // A call with mode 0 only returns the number of bytes the driver needs, its private data
    // included.
    long size = platform::DocumentProperties(nullptr, printer, m_deviceName.c_str(), nullptr, nullptr, 0);
    if (size >= MinimumJobSetupSize) {
        std::vector<uint8_t> block(static_cast<size_t>(size));
        if (reset)
            m_jobSetup.clear();
        // An existing block goes in as input and the driver merges it into one of its own;
        // otherwise the driver fills in its defaults. The member is replaced only on success, so a
        // refused merge leaves the earlier block.
        if (!m_jobSetup.empty() && m_jobSetup.size() >= sizeof(platform::DEVMODE)) {
            if (platform::DocumentProperties(nullptr, printer, m_deviceName.c_str(),
                                             reinterpret_cast<platform::DEVMODE*>(block.data()), SetupBlock(),
                                             platform::DM_IN_BUFFER | platform::DM_OUT_BUFFER) ==
                platform::IDOK_PROPERTIES)
                m_jobSetup = std::move(block);
        } else if (platform::DocumentProperties(nullptr, printer, m_deviceName.c_str(),
                                                reinterpret_cast<platform::DEVMODE*>(block.data()), nullptr,
                                                platform::DM_OUT_BUFFER) == platform::IDOK_PROPERTIES) {
            m_jobSetup = std::move(block);
        }
    }
    platform::ClosePrinter(printer);
    return !m_jobSetup.empty();
}

int16_t PrinterDevice::RunSetupDialog() {
    // The windows are redrawn by the caller's next paint; nothing here
    // depends on the printer.
    return Acquire(true, false);
}

// With the device name empty, IsKnown reads the default printer from the profile, and with no
// block held the driver supplies its defaults.
void PrinterDevice::ResetToDefault() {
    m_jobSetup.clear();
    m_deviceName.clear();
    m_printerText.clear();
    SetupOrUpdate(true, false);
}

platform::HDC PrinterDevice::CreateInformationContext() {
    if (!IsKnown() || (m_driver.empty() && !ReadDeviceProfile()))
        return nullptr;
    // This context isn't recorded in m_dc, so ReleaseDC doesn't end it; the caller must delete it.
    return platform::CreateIC(m_driver.c_str(), m_deviceName.c_str(), m_port.c_str(), nullptr);
}

// --- Job set-up block ---

const platform::DEVMODE* PrinterDevice::SetupBlock() const {
    return m_jobSetup.size() >= sizeof(platform::DEVMODE)
               ? reinterpret_cast<const platform::DEVMODE*>(m_jobSetup.data())
               : nullptr;
}

int16_t PrinterDevice::CheckJobSetupSize(const void* block, int32_t length) {
    // 38 bytes are the least that hold the size field at bytes 36 and 37, the DEVMODE's dmSize.
    if (!block || length < 38)
        return ErrorPrinter;
    int16_t size = 0;
    std::memcpy(&size, static_cast<const uint8_t*>(block) + 36, sizeof size);
    // The block must be at least as long as it says it is: a dmSize of 220 in 200 bytes is
    // refused.
    return size < MinimumJobSetupSize || length < size ? ErrorPrinter : 0;
}

int16_t PrinterDevice::GetJobSetup(void*& block, int32_t& length) {
    block = nullptr;
    length = 0;
    if (!IsKnown())
        return ErrorPrinter;
    // Having no set-up is no error: the answer is 0 with a null block and length 0.
    if (m_jobSetup.empty())
        return 0;
    // The caller gets a copy of its own, which later changes to the set-up don't touch.
    void* copy = Allocate(static_cast<int32_t>(m_jobSetup.size()));
    if (!copy)
        return 1;
    std::memcpy(copy, m_jobSetup.data(), m_jobSetup.size());
    block = copy;
    length = static_cast<int32_t>(m_jobSetup.size());
    return 0;
}

int16_t PrinterDevice::SetJobSetup(const void* block, int32_t length, bool switchPrinter) {
    if (!block || length < MinimumJobSetupSize || CheckJobSetupSize(block, length) != 0)
        return 1;
    m_jobSetup.clear();
    if (!IsKnown())
        return ErrorPrinter;
    if (switchPrinter) {
        // The name is at most the block's 32 bytes, terminated or not.
        const char* name = static_cast<const char*>(block);
        std::string device(name, strnlen(name, sizeof(platform::DEVMODE::dmDeviceName)));
        std::string previous = m_printerText;
        // The printer named in the block is looked up without a port, so the profile supplies it.
        // If it isn't found there, the previous printer is selected again and the block is used
        // with that one.
        if (!SelectPrinter(device, false, false))
            SelectPrinter(previous, false, false);
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    // The block is stored only after the printer is settled, so that the update below has the
    // right driver merge it.
    m_jobSetup.assign(bytes, bytes + length);
    return SetupOrUpdate(true, false) && !m_jobSetup.empty() ? 0 : ErrorPrinter;
}

// --- Device context, palette and document ---

void PrinterDevice::SetDc(platform::HDC dc) {
    // The handle is mirrored in the graphics settings; changing m_dc directly would leave them
    // with a stale one.
    m_dc = dc;
    GraphicsSettings().printerDc = dc;
}

void PrinterDevice::SetPalette(platform::HPALETTE palette) {
    m_palette = palette;
    GraphicsSettings().printerPalette = palette;
}

bool PrinterDevice::CreateDC() {
    if (!IsKnown() || (m_driver.empty() && !ReadDeviceProfile()))
        return false;
    // The new context is made before the old one is released, so a failure leaves the old one in
    // place.
    platform::HDC dc =
        platform::CreateDC(m_driver.c_str(), m_deviceName.c_str(), m_port.c_str(), SetupBlock());
    if (!dc)
        return false;
    if (m_dc)
        ReleaseDC();
    SetDc(dc);
    m_contextState = 2;
    return true;
}

// Answers 0 on success, ErrorPrinter without a context, and 1 when the dialog wasn't confirmed.
// The context outlives the call only when keep is set or a print job is open.
int16_t PrinterDevice::Acquire(bool dialog, bool keep) {
    if (!m_printJobOpen && !m_dc && !CreateDC())
        return ErrorPrinter;
    bool keepContext = keep || m_printJobOpen;
    if (dialog) {
        // Save and Restore bracket the dialog, so the cursor comes back on the cancelled path too.
        SetCursorShape(CursorCode::Save);
        SetCursorShape(CursorCode::Arrow);
        bool confirmed = m_contextState == 2 && SetupOrUpdate(false, false);
        SetCursorShape(CursorCode::Restore);
        if (!confirmed) {
            if (!keepContext)
                ReleaseDC();
            return 1;
        }
    }
    if (!keepContext)
        ReleaseDC();
    return 0;
}

void PrinterDevice::ReleaseDC() {
    // During a print job the context belongs to the job, so callers may release without asking;
    // EndPrintJob clears the flag before it calls this.
    if (m_printJobOpen || !m_dc)
        return;
    // The font cache must drop what it holds for the context while the handle still exists.
    TheFontCache().ForgetDeviceContext(m_dc);
    platform::DeleteDC(m_dc);
    SetDc(nullptr);
    m_contextState = 0;
}

void PrinterDevice::CopyPalette(platform::HDC dc) {
    // A palette already held is kept, so a second call makes no new one and loses none.
    if (m_palette || !dc || platform::GetDeviceCaps(dc, platform::NUMCOLORS) <= 2)
        return;
    constexpr int Entries = 256;
    // LOGPALETTE already contains one entry, so this holds all 256 with one to spare. The zeroed
    // storage leaves the entries black when the program has no palette.
    std::vector<uint8_t> storage(sizeof(platform::LOGPALETTE) + Entries * sizeof(platform::PALETTEENTRY));
    auto* palette = reinterpret_cast<platform::LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = Entries;
    if (GraphicsSettings().programPalette)
        platform::GetPaletteEntries(GraphicsSettings().programPalette, 0, Entries, palette->palPalEntry);
    SetPalette(platform::CreatePalette(palette));
}

void PrinterDevice::DeletePalette() {
    if (m_palette)
        platform::DeleteObject(m_palette);
    SetPalette(nullptr);
}

bool PrinterDevice::StartDocument() {
    // The print job's document is already running, and this output adds its pages to it.
    if (m_printJobOpen)
        return true;
    if (!m_dc)
        return false;
    CountedText<255> name;
    LoadResourceText(TextDocumentName, name);
    std::string documentName = Cut(name.CText(), DocumentNameLimit);
    if (m_bandingAllowed)
        m_banding = (platform::GetDeviceCaps(m_dc, platform::RASTERCAPS) & RcBanding) != 0;
    // The abort procedure has to be in place before StartDoc.
    if (platform::SetAbortProc(m_dc, AbortProc) <= 0)
        return false;
    // The structure only points into documentName, which therefore has to live until StartDoc
    // returns.
    platform::DOCINFO info{sizeof(platform::DOCINFO), documentName.c_str(), nullptr, nullptr, 0};
    return platform::StartDoc(m_dc, &info) > 0;
}

bool PrinterDevice::EndDocument() {
    // The document belongs to the print job and ends with it, so an output that closes reports
    // success here.
    if (m_printJobOpen)
        return true;
    bool ok = m_dc && platform::EndDoc(m_dc) > 0;
    m_banding = false;
    return ok;
}

int16_t PrinterDevice::ReadPageMetrics(PrinterJobState& job, bool dialog, bool keep) {
    // The context is kept whatever the caller asked, because the readings below need it; the
    // caller's keep is applied at the end.
    int16_t answer = Acquire(dialog, true);
    if (answer != 0 || !m_dc)
        return answer;
    job.dpiX = platform::GetDeviceCaps(m_dc, platform::LOGPIXELSX);
    job.dpiY = platform::GetDeviceCaps(m_dc, platform::LOGPIXELSY);
    platform::POINT offset{};
    if (platform::Escape(m_dc, platform::GETPRINTINGOFFSET, 0, nullptr, &offset) > 0) {
        if (dialog) {
            job.printingOffsetX = offset.x;
            job.printingOffsetY = offset.y;
        }
        platform::POINT size{};
        // The offset is taken off both sides: a sheet 5100 wide with an offset of 150 leaves 4800.
        job.widthInsideOffsets = platform::Escape(m_dc, platform::GETPHYSPAGESIZE, 0, nullptr, &size) > 0
                                     ? size.x - 2 * offset.x
                                     : 0;
    }
    if (!keep && !m_printJobOpen)
        ReleaseDC();
    return 0;
}

// False ends the page's bands, on a failed escape or an empty rectangle. True with empty set means
// that this band misses the page: there is nothing to draw, but the caller must ask for the next
// one.
bool PrinterDevice::NextBand(bool& empty, Rect page, Rect& band) {
    empty = true;
    platform::RECT rect{};
    int answer;
    {
        InPrinterEscapeGuard escape;
        answer = platform::Escape(m_dc, platform::NEXTBAND, 0, nullptr, &rect);
    }
    if (answer <= 0)
        return false;
    // The driver gives the band in device units; its two corners are converted in place before
    // they are compared with the page.
    platform::DPtoLP(m_dc, reinterpret_cast<platform::POINT*>(&rect), 2);
    Rect logical = Rect::Make(rect.left, rect.top, rect.right, rect.bottom);
    if (logical.IsEmpty())
        return false;
    band = page;
    empty = !band.Intersect(logical);
    return true;
}

void PrinterDevice::Shutdown() {
    // The print job must end first, since ReleaseDC does nothing while one is open.
    EndPrintJob();
    ReleaseDC();
    m_jobSetup.clear();
}

// --- Print jobs ---

int16_t PrinterDevice::StartPrintJob() {
    if (m_printJobOpen)
        return ErrorPrintJobOpen;
    if (m_dc)
        return ErrorPrinterInUse;
    if (!CreateDC())
        return ErrorPrintJobContext;
    CopyPalette(m_dc);
    bool started = StartDocument();
    // The flag is set after StartDocument, which would otherwise answer true without starting
    // anything. It is set even when the start failed, so that EndPrintJob takes down the context
    // and the palette.
    m_printJobOpen = true;
    if (!started) {
        EndPrintJob();
        return ErrorPrintJobDocument;
    }
    return 0;
}

int16_t PrinterDevice::EndPrintJob() {
    if (!m_printJobOpen)
        return ErrorNoPrintJob;
    // The flag has to go first: with it set, EndDocument would report success without ending the
    // document and ReleaseDC would keep the context.
    m_printJobOpen = false;
    int16_t result = 0;
    if (m_dc) {
        // An unwritten document is not a printed one.
        if (!EndDocument())
            result = ErrorPrinter;
        ReleaseDC();
        DeletePalette();
    }
    return result;
}

// --- Printer output ---

namespace PrinterOutput {

int16_t Open(PrinterJobState& job, bool pageSize) {
    PrinterDevice& device = ThePrinterDevice();
    if (device.IsPrinting())
        return ErrorOtherOutputPrinting;
    if (int16_t error = device.Acquire(false, true))
        return error;
    platform::HDC dc = device.GetPrinterDc();
    job.dpiX = platform::GetDeviceCaps(dc, platform::LOGPIXELSX);
    job.dpiY = platform::GetDeviceCaps(dc, platform::LOGPIXELSY);
    if (pageSize) {
        // Without a clip region the clip box is the whole printable page.
        platform::SelectClipRgn(dc, nullptr);
        platform::RECT box{};
        platform::GetClipBox(dc, &box);
        job.pageWidth = box.right - box.left;
        job.pageHeight = box.bottom - box.top;
        // A height of 6600 with an offset of 100 and a reserve of 200 leaves 6300. However large
        // the margins are, at least one inch, dpiY pixels, remains usable.
        job.usableHeight = std::max(job.pageHeight - job.printingOffsetY - job.bottomReserve, job.dpiY);
        job.usableWidth = std::max(job.pageWidth - job.printingOffsetX, job.dpiX);
    }
    job.colour = platform::GetDeviceCaps(dc, platform::NUMCOLORS) > 2;
    job.pageCounter = 0;
    // Inside a print job this succeeds at once and ReleaseDC below does nothing, so the shared
    // document and context carry on.
    if (!device.StartDocument()) {
        device.ReleaseDC();
        return ErrorPrinter;
    }
    job.pagePort = new DrawingPort(dc);
    if (!job.colour) {
        job.pagePort->SetForeColour(0x000000, PatternSolidFore);
        job.pagePort->SetBackground(0xFFFFFF, PatternSolidFore);
    }
    // For this kind secondPort is a second pointer to the same port; Close sets it to null and
    // deletes the port once, through pagePort.
    if (job.outputKind == 0)
        job.secondPort = job.pagePort;
    job.documentOpen = true;
    job.documentEnded = false;
    // From here on AbortProc can mark this job as ended, so the job must stay alive until Close
    // takes it out again.
    device.SetCurrentOutput(&job);
    // In a print job StartPrintJob has already made the palette, and EndPrintJob deletes it.
    if (!device.IsPrintJobOpen())
        device.CopyPalette(dc);
    return 0;
}

int16_t Close(PrinterJobState& job) {
    PrinterDevice& device = ThePrinterDevice();
    int16_t result = 0;
    if (job.documentOpen) {
        if (job.documentEnded) {
            // Stopped: the abort left nothing to end, and nothing printed.
        } else if (!device.EndDocument()) {
            result = ErrorPrinter;
        }
        if (job.outputKind == 0)
            job.secondPort = nullptr;
        if (job.pagePort) {
            // The port lets go of the context before ReleaseDC deletes it below.
            job.pagePort->ReleaseContext();
            delete job.pagePort;
            job.pagePort = nullptr;
        }
        job.documentOpen = false;
        device.SetCurrentOutput(nullptr);
        if (!device.IsPrintJobOpen())
            device.DeletePalette();
    }
    device.ReleaseDC();
    return result;
}

void SetDocumentEnded(PrinterJobState& job) {
    job.documentEnded = true;
    job.running = false;
}

void ReadPrintableArea(PrinterJobState& job, int32_t& width, int32_t& height) {
    PrinterDevice& device = ThePrinterDevice();
    bool opened = false;
    if (!device.GetPrinterDc())
        opened = device.CreateDC();
    platform::HDC dc = device.GetPrinterDc();
    if (dc) {
        int dpiX = platform::GetDeviceCaps(dc, platform::LOGPIXELSX);
        int dpiY = platform::GetDeviceCaps(dc, platform::LOGPIXELSY);
        platform::RECT box{};
        platform::GetClipBox(dc, &box);
        width = box.right - box.left;
        height = box.bottom - box.top;
        if (job.outputKind == 1 && dpiX > 0 && dpiY > 0) {
            // Printer pixels are converted to the target's resolution, rounded to the nearest:
            // 4800 pixels at 600 dpi with a targetX of 96 give (460800 + 300) / 600 = 768.
            width = (job.targetX * width + dpiX / 2) / dpiX;
            height = (job.targetY * height + dpiY / 2) / dpiY;
        }
        // Only a context opened here is released; one that was there before stays with its user.
        if (opened)
            device.ReleaseDC();
        return;
    }
    if (job.outputKind == 1) {
        width = 10 * job.targetY;
        height = job.targetX * 17 / 2;
    } else {
        width = 10 * job.dpiY;
        height = job.dpiX * 17 / 2;
    }
}

// Answers true only when all count pages were ended; pageCounter then has grown by count, and on a
// failure by the pages ended before it.
bool PrintPages(PrinterJobState& job, int32_t count) {
    PrinterDevice& device = ThePrinterDevice();
    platform::HDC dc = device.GetPrinterDc();
    if (!dc || !job.pagePort)
        return false;
    for (int32_t page = 1; page <= count; ++page) {
        Rect rect;
        if (job.outputKind == 1) {
            platform::RECT box{};
            platform::GetClipBox(dc, &box);
            rect = Rect::Make(0, 0, box.right, box.bottom);
        } else {
            rect = Rect::Make(0, 0, job.pageWidth, job.pageHeight);
        }
        job.pagePort->SetClipRectOnDc(dc, rect);
        // AbortProc may set documentEnded during any printing call, so it is tested after
        // StartPage and again after EndPage.
        if (platform::StartPage(dc) <= 0 || job.documentEnded) {
            job.pagePort->ReleaseContext();
            return false;
        }
        if (job.drawPage)
            job.drawPage(job, *job.pagePort, job.leftOffset, rect, page);
        bool ended = platform::EndPage(dc) > 0 && !job.documentEnded;
        job.pagePort->ReleaseContext();
        if (!ended)
            return false;
        // The page's clip goes with its context, but the port stays on the
        // printer: the report measures the texts of the pages still to come
        // on it, and without a context it would measure them on the screen.
        job.pagePort->SetClipRectOnDc(dc, Rect::Make(0, 0, job.pageWidth, job.pageHeight));
        ++job.pageCounter;
    }
    return true;
}

} // namespace PrinterOutput

bool RunPrintSetupDialog(std::vector<uint8_t>& setup, std::string& printerText) {
    // A DEVNAMES of 255 zeroed bytes naming the current printer.
    constexpr size_t DevNamesSize = 255;
    constexpr uint32_t SetupFlags = platform::PD_PRINTSETUP | platform::PD_NOPAGENUMS |
                                    platform::PD_RETURNDC | platform::PD_SHOWHELP |
                                    platform::PD_USEDEVMODECOPIES;
    PrinterDevice& device = ThePrinterDevice();
    platform::PRINTDLG request;
    request.lStructSize = platform::PrintDlgSize;
    request.hwndOwner = MainLoopValues().window();
    request.Flags = SetupFlags;
    if (!setup.empty()) {
        request.hDevMode = platform::GlobalAlloc(platform::GMEM_MOVEABLE, setup.size());
        std::memcpy(platform::GlobalLock(request.hDevMode), setup.data(), setup.size());
        platform::GlobalUnlock(request.hDevMode);
    }
    if (!device.Device().empty()) {
        request.hDevNames =
            platform::GlobalAlloc(platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT, DevNamesSize);
        auto* bytes = static_cast<char*>(platform::GlobalLock(request.hDevNames));
        // The header is four 16-bit offsets, 8 bytes, so the driver name starts at 8. With
        // "winspool" and "Laser" the device name lies at 17 and the port at 23, where the zeroed
        // memory reads as an empty string. Names cut to 100 characters reach offset 210 at most,
        // within the 255 bytes.
        platform::DEVNAMES header{8, 0, 0, 0};
        std::string driver = Cut(device.Driver(), 100), name = Cut(device.Device(), 100);
        std::memcpy(bytes + 8, driver.c_str(), driver.size() + 1);
        header.wDeviceOffset = static_cast<uint16_t>(8 + driver.size() + 1);
        std::memcpy(bytes + header.wDeviceOffset, name.c_str(), name.size() + 1);
        header.wOutputOffset = static_cast<uint16_t>(header.wDeviceOffset + name.size() + 1);
        std::memcpy(bytes, &header, sizeof header);
        platform::GlobalUnlock(request.hDevNames);
    }
    bool confirmed = platform::PrintDlg(&request) != 0;
    // This is noted before the context is deleted. PD_RETURNDC asks for one, and it serves only as
    // a sign that the printer can be used.
    bool gotContext = confirmed && request.hDC != nullptr;
    if (confirmed) {
        if (request.hDC)
            platform::DeleteDC(request.hDC);
        // The handles are read from the request again, since the dialog may have replaced or
        // reallocated them.
        size_t size = platform::GlobalSize(request.hDevMode);
        const auto* mode = static_cast<const uint8_t*>(platform::GlobalLock(request.hDevMode));
        setup.assign(mode, mode + size);
        platform::GlobalUnlock(request.hDevMode);
        size_t namesSize = platform::GlobalSize(request.hDevNames);
        const auto* names = static_cast<const char*>(platform::GlobalLock(request.hDevNames));
        platform::DEVNAMES header;
        std::memcpy(&header, names, sizeof header);
        // Offsets outside the block leave printerText as it was, and strnlen keeps an unterminated
        // name from being read past the end.
        if (header.wDeviceOffset < namesSize && header.wOutputOffset < namesSize)
            printerText =
                std::string(names + header.wDeviceOffset,
                            strnlen(names + header.wDeviceOffset, namesSize - header.wDeviceOffset)) +
                "," +
                std::string(names + header.wOutputOffset,
                            strnlen(names + header.wOutputOffset, namesSize - header.wOutputOffset));
        platform::GlobalUnlock(request.hDevNames);
    }
    if (request.hDevMode)
        platform::GlobalFree(request.hDevMode);
    if (request.hDevNames)
        platform::GlobalFree(request.hDevNames);
    // A confirmed dialog without a context answers false although setup and perhaps printerText
    // are already overwritten, so a caller should use them only on true.
    return gotContext;
}

// The buffer needs room for two bytes; no terminator is written.
void LineEndBytes(uint8_t* buffer, int32_t& length) {
    buffer[0] = '\r';
    buffer[1] = '\n';
    length = 2;
}

void PrinterNameForSystemValue(CountedString& out) {
    ThePrinterDevice().GetDeviceName(out);
}
