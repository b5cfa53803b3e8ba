// The process's printer: choosing it from win.ini, its job set-up block, and
// reports printed through it into PDF documents, alone or in one print job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory/allocation.h"
#include "core/text/system_values.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/startup_services.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/printer/printer_device.h"
#include "shell/shell_errors.h"
#include "tests/platform/print_tools.h"

namespace {

// Polls answered by the test: a cancel once this many polls were made
// (0: never).
int g_pollsUntilCancel = 0;
int g_polls = 0;
bool AnswerPoll(bool, bool& answer) {
    ++g_polls;
    answer = g_pollsUntilCancel > 0 && g_polls >= g_pollsUntilCancel;
    return true;
}

class PrinterTest : public PrintFolderTest {
protected:
    void SetUp() override {
        PrintFolderTest::SetUp();
        g_polls = g_pollsUntilCancel = 0;
        SetReportOutputPoll(AnswerPoll);
        Device().SetSetupDialog(nullptr);
        Device().Shutdown();
        Device().ResetToDefault();
    }
    void TearDown() override {
        Device().Shutdown();
        Device().ResetToDefault();
        SetReportOutputPoll(nullptr);
        PrintFolderTest::TearDown();
    }

    static PrinterDevice& Device() { return ThePrinterDevice(); }

    // A report of pages, each with its text, a box and a hairline; the
    // answer of Close (or of Open when it fails).
    int16_t PrintReport(const std::string& name, int pages) {
        PrinterJobState job;
        job.drawPage = [name](PrinterJobState&, DrawingPort&, int32_t, Rect, int32_t page) {
            platform::HDC dc = ThePrinterDevice().GetPrinterDc();
            platform::LOGFONT font{};
            font.lfHeight = -100;
            std::strcpy(font.lfFaceName, "Arial");
            platform::HFONT handle = platform::CreateFontIndirect(&font);
            platform::HGDIOBJ old = platform::SelectObject(dc, handle);
            std::string text = name + " page " + std::to_string(page);
            platform::TextOut(dc, 600, 600, text.c_str(), static_cast<int>(text.size()));
            platform::Rectangle(dc, 600, 1200, 2400, 2400);
            platform::MoveToEx(dc, 600, 3000, nullptr);
            platform::LineTo(dc, 4000, 3000);
            platform::SelectObject(dc, old);
            platform::DeleteObject(handle);
        };
        if (int16_t error = PrinterOutput::Open(job, true))
            return error;
        EXPECT_EQ(job.dpiX, 600);
        EXPECT_GT(job.usableHeight, 0);
        EXPECT_EQ(Device().GetPrinterDc(), GraphicsSettings().printerDc);
        PrinterOutput::PrintPages(job, pages);
        return PrinterOutput::Close(job);
    }
};

TEST_F(PrinterTest, PrinterChosenFromWinIni) {
    platform::WriteProfileString("PrinterPorts", "Laser", "HPPCL,LPT1:,LPT2:,15,45");
    platform::WriteProfileString("PrinterPorts", "Bare", "HPPCL");
    struct Case {
        const char* text;
        bool known;
        const char* deviceName;
        const char* printerText;
    } cases[] = {
        {"Laser,LPT1:", true, "Laser", "Laser,LPT1:"},
        {"Laser", true, "Laser", "Laser,LPT1:"}, // a port list gives its first port
        {"Bare", false, "Bare", "Bare"},         // an entry without a port
        {"PDF file", true, "PDF file", "PDF file,FILE:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Device().SelectPrinter(c.text, false, false), c.known);
        EXPECT_EQ(Device().Device(), c.deviceName);
        if (c.known)
            EXPECT_EQ(Device().DeviceNameText(), c.printerText);
        else
            EXPECT_TRUE(Device().Driver().empty());
    }
    // Without a choice the win.ini default printer is taken; one without
    // a port is no printer.
    Device().ResetToDefault();
    EXPECT_EQ(Device().DeviceNameText(), "PDF file,FILE:");
    platform::WriteProfileString("windows", "device", "Laser,HPPCL");
    Device().ResetToDefault();
    EXPECT_FALSE(Device().IsKnown());
    EXPECT_EQ(Device().DeviceNameText(), "");
    EXPECT_NE(Device().ListPrinters().find("PDF file"), std::string::npos);
}

// System value 101 answers the printer's name and port once start-up set
// up the printer device, and nothing after it was released.
TEST_F(PrinterTest, SystemValue101IsThePrintersName) {
    auto name = [] {
        SystemValue value;
        EXPECT_TRUE(ReadSystemValue(101, value));
        EXPECT_TRUE(value.isText);
        return std::string(reinterpret_cast<const char*>(value.text.Text()), value.text.Length());
    };
    SetUpPrinterDevice();
    Device().SetSetupDialog(nullptr);
    EXPECT_EQ(name(), "PDF file,FILE:"); // the device and its port
    platform::WriteProfileString("PrinterPorts", "Laser", "HPPCL,LPT1:,15,45");
    ASSERT_TRUE(Device().SelectPrinter("Laser", false, false));
    EXPECT_EQ(name(), "Laser,LPT1:");
    ReleasePrinterDevice();
    EXPECT_EQ(name(), "");
}

TEST_F(PrinterTest, JobSetupBlocks) {
    ASSERT_TRUE(Device().IsKnown());
    ASSERT_EQ(Device().JobSetup().size(), 156u);
    uint8_t block[156] = {};
    struct Case {
        int16_t sizeField;
        int32_t length;
        int16_t answer;
    } cases[] = {{156, 156, 0}, {148, 156, ErrorPrinter}, {148, 148, ErrorPrinter}, {156, 150, ErrorPrinter}};
    for (const Case& c : cases) {
        std::memcpy(block + 36, &c.sizeField, 2);
        EXPECT_EQ(PrinterDevice::CheckJobSetupSize(block, c.length), c.answer)
            << c.sizeField << " " << c.length;
    }

    // A copy, changed to landscape, set back: the printer takes it.
    void* copy = nullptr;
    int32_t length = 0;
    ASSERT_EQ(Device().GetJobSetup(copy, length), 0);
    ASSERT_EQ(length, 156);
    auto* mode = static_cast<platform::DEVMODE*>(copy);
    mode->dmOrientation = platform::DMORIENT_LANDSCAPE;
    EXPECT_EQ(Device().SetJobSetup(copy, length, true), 0);
    EXPECT_EQ(Device().DeviceNameText(), "PDF file,FILE:");
    ASSERT_TRUE(Device().CreateDC());
    EXPECT_EQ(platform::GetDeviceCaps(Device().GetPrinterDc(), platform::HORZRES), 7016);
    Device().ReleaseDC();
    EXPECT_EQ(GraphicsSettings().printerDc, nullptr);

    // A block naming a printer that is not here brings the previous one
    // back; a name filling all 32 bytes is read no further.
    std::memset(mode->dmDeviceName, 'X', sizeof mode->dmDeviceName);
    EXPECT_EQ(Device().SetJobSetup(copy, length, true), 0);
    EXPECT_EQ(Device().DeviceNameText(), "PDF file,FILE:");
    std::strcpy(mode->dmDeviceName, "Laser");
    EXPECT_EQ(Device().SetJobSetup(copy, length, true), 0);
    EXPECT_EQ(Device().DeviceNameText(), "PDF file,FILE:");
    EXPECT_EQ(Device().SetJobSetup(copy, 100, false), 1);
    Release(copy);
}

TEST_F(PrinterTest, PageMetricsAndBands) {
    PrinterJobState job;
    ASSERT_EQ(Device().ReadPageMetrics(job, false, false), 0);
    EXPECT_EQ(job.dpiX, 600);
    EXPECT_EQ(job.widthInsideOffsets, 4961);
    EXPECT_EQ(Device().GetPrinterDc(), nullptr);
    // The page in bands: one band of the whole page, then none.
    ASSERT_EQ(Device().StartPrintJob(), 0);
    Rect page = Rect::Make(0, 0, 4961, 7016), band{};
    bool empty = false;
    ASSERT_TRUE(Device().NextBand(empty, page, band));
    EXPECT_FALSE(empty);
    EXPECT_TRUE(band.Equals(page));
    EXPECT_FALSE(Device().NextBand(empty, page, band));
    EXPECT_EQ(Device().EndPrintJob(), 0);
    EXPECT_EQ(Outputs().size(), 1u);
}

TEST_F(PrinterTest, PrintJobsOpenOnce) {
    EXPECT_EQ(Device().EndPrintJob(), ErrorNoPrintJob);
    ASSERT_EQ(Device().StartPrintJob(), 0);
    EXPECT_EQ(Device().StartPrintJob(), ErrorPrintJobOpen);
    EXPECT_NE(GraphicsSettings().printerDc, nullptr);
    EXPECT_EQ(GraphicsSettings().printerPalette, Device().GetPrinterPalette());
    EXPECT_NE(GraphicsSettings().printerPalette, nullptr);
    EXPECT_EQ(Device().EndPrintJob(), 0);
    EXPECT_EQ(GraphicsSettings().printerDc, nullptr);
    EXPECT_EQ(GraphicsSettings().printerPalette, nullptr);
    // An output holding the printer keeps a job from starting.
    ASSERT_EQ(Device().Acquire(false, true), 0);
    EXPECT_EQ(Device().StartPrintJob(), ErrorPrinterInUse);
    Device().ReleaseDC();
    // The set-up dialog: none here, so it counts as cancelled.
    EXPECT_EQ(Device().RunSetupDialog(), 1);
    EXPECT_EQ(Device().GetPrinterDc(), nullptr);
    // A confirmed one gives the job set-up and the printer it names.
    Device().SetSetupDialog([](std::vector<uint8_t>& setup, std::string& text) {
        reinterpret_cast<platform::DEVMODE*>(setup.data())->dmOrientation = platform::DMORIENT_LANDSCAPE;
        text = "PDF file,FILE:";
        return true;
    });
    EXPECT_EQ(Device().RunSetupDialog(), 0);
    EXPECT_EQ(reinterpret_cast<const platform::DEVMODE*>(Device().JobSetup().data())->dmOrientation,
              platform::DMORIENT_LANDSCAPE);
    EXPECT_EQ(Device().GetPrinterDc(), nullptr);
    Device().SetSetupDialog(nullptr);
}

TEST_F(PrinterTest, ReportsInOneJobMakeOneDocument) {
    ASSERT_EQ(Device().StartPrintJob(), 0);
    EXPECT_EQ(PrintReport("Alpha", 3), 0);
    EXPECT_EQ(PrintReport("Beta", 2), 0);
    EXPECT_TRUE(Outputs().empty()); // nothing is written before the job ends
    ASSERT_EQ(Device().EndPrintJob(), 0);
    ASSERT_EQ(Outputs().size(), 1u);
    std::string file = m_out + "/" + Outputs()[0];
    if (!HavePrintTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(PdfInfoValue(file, "Pages"), "5");
    EXPECT_EQ(PdfInfoValue(file, "Page size"), "595.276 x 841.89 pts (A4)");
    std::string text = RunPrintTool("pdftotext '" + file + "' -");
    size_t at = 0;
    for (const char* page : {"Alpha page 1", "Alpha page 2", "Alpha page 3", "Beta page 1", "Beta page 2"}) {
        size_t found = text.find(page, at);
        ASSERT_NE(found, std::string::npos) << page << " in " << text;
        at = found;
    }
    if (HavePrintTool("qpdf")) {
        EXPECT_NE(
            RunPrintTool("qpdf --check '" + file + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
    }
}

TEST_F(PrinterTest, ReportsWithoutAJobAreDocumentsOfTheirOwn) {
    // Letter landscape from the job set-up.
    void* copy = nullptr;
    int32_t length = 0;
    ASSERT_EQ(Device().GetJobSetup(copy, length), 0);
    auto* mode = static_cast<platform::DEVMODE*>(copy);
    mode->dmPaperSize = platform::DMPAPER_LETTER;
    mode->dmOrientation = platform::DMORIENT_LANDSCAPE;
    ASSERT_EQ(Device().SetJobSetup(copy, length, false), 0);
    Release(copy);
    EXPECT_EQ(PrintReport("Alpha", 3), 0);
    EXPECT_EQ(PrintReport("Beta", 2), 0);
    ASSERT_EQ(Outputs().size(), 2u);
    EXPECT_EQ(GraphicsSettings().printerDc, nullptr);
    if (HavePrintTool("pdfinfo")) {
        EXPECT_EQ(PdfInfoValue(m_out + "/" + Outputs()[0], "Page size"), "792 x 612 pts (letter)");
    }
}

TEST_F(PrinterTest, CancelledOrUnwrittenDocumentsAreNotPrinted) {
    // A cancel at page 2 of a job leaves nothing, and the job says so.
    ASSERT_EQ(Device().StartPrintJob(), 0);
    g_pollsUntilCancel = 4;
    PrintReport("Alpha", 3);
    EXPECT_EQ(Device().EndPrintJob(), ErrorPrinter);
    // Alone, likewise.
    g_polls = 0;
    PrintReport("Beta", 3);
    g_pollsUntilCancel = 0;
    EXPECT_TRUE(Outputs().empty());
    // A folder that cannot be written: the output is not printed.
    ::chmod(m_out.c_str(), 0555);
    if (::access(m_out.c_str(), W_OK) != 0) {
        EXPECT_EQ(PrintReport("Gamma", 1), ErrorPrinter);
    }
    ::chmod(m_out.c_str(), 0755);
    EXPECT_TRUE(Outputs().empty());
}

} // namespace
