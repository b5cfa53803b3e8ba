// The "PDF file" printer: its win.ini entries, its job set-up block, the
// capabilities of its contexts and the documents it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "tests/platform/print_tools.h"

using namespace platform;

namespace {

// Reads profile entries back in a comparable form and prints small documents for the tests below.
// The base class gives each test a fresh settings folder and out folder, so win.ini entries
// written by one test never reach the next and the folder listing shows only that test's files.
// The tests then go from printer lookup and the job set-up block to device contexts, and from
// there to finished, banded and abandoned documents.
class PrintTest : public PrintFolderTest {
protected:
    // A null key asks for the names of the section's keys, each closed by a zero byte. Those bytes
    // become '|' so that a list compares as plain text: two names come back as "Laser|PDF file|".
    std::string Profile(const char* section, const char* key) {
        char buffer[512];
        uint32_t n = GetProfileString(section, key, "", buffer, sizeof buffer);
        if (key)
            return std::string(buffer, n);
        // Built from the returned count, because as a C string the list would end at its first
        // name.
        std::string list(buffer, n);
        for (char& c : list)
            if (c == '\0')
                c = '|';
        return list;
    }

    // Prints one document of pages, each with its text, a box and a hairline.
    int PrintPages(HDC dc, const char* name, const std::vector<std::string>& texts) {
        DOCINFO info{sizeof(DOCINFO), name, nullptr, nullptr, 0};
        if (StartDoc(dc, &info) <= 0)
            return SP_ERROR;
        LOGFONT font{};
        // At 600 dots per inch 12 points give (12 * 600 + 36) / 72 = 100. The minus sign asks for
        // a character height rather than a cell height.
        font.lfHeight = -MulDivForTest(12, PrinterDpi, 72);
        std::strcpy(font.lfFaceName, "Arial");
        HFONT handle = CreateFontIndirect(&font);
        HGDIOBJ old = SelectObject(dc, handle);
        int answer = 1;
        for (const std::string& text : texts) {
            // Assigns the outer variable instead of declaring a new one, so the failing answer is
            // still there after the loop.
            if (answer = StartPage(dc); answer <= 0)
                break;
            TextOut(dc, 600, 600, text.c_str(), static_cast<int>(text.size()));
            Rectangle(dc, 600, 1200, 2400, 2400);
            MoveToEx(dc, 600, 3000, nullptr);
            LineTo(dc, 4000, 3000);
            if (answer = EndPage(dc); answer <= 0)
                break;
        }
        // The font goes however the document ended.
        SelectObject(dc, old);
        // The old font must be selected back first: a font still selected in a context must not be
        // deleted.
        DeleteObject(handle);
        return answer <= 0 ? answer : EndDoc(dc);
    }

    // Adding half the divisor rounds to the nearest whole number for values that are not negative;
    // the product has to fit an int.
    static int MulDivForTest(int a, int b, int c) { return (a * b + c / 2) / c; }
};

TEST_F(PrintTest, ProfileAnswersForThePrintersWhereWinIniHasNone) {
    EXPECT_EQ(Profile("PrinterPorts", nullptr), "PDF file|");
    // Key names match whatever their case.
    EXPECT_EQ(Profile("PrinterPorts", "pdf FILE"), "zervapdf,FILE:,15,45");
    EXPECT_EQ(Profile("devices", "PDF file"), "zervapdf,FILE:");
    EXPECT_EQ(Profile("windows", "device"), "PDF file,zervapdf,FILE:");
    // Other keys of those sections are win.ini's alone.
    EXPECT_EQ(Profile("windows", "spooler"), "");

    // A win.ini entry wins; its keys come first in a listing.
    WriteProfileString("windows", "device", "Laser,HPPCL,LPT1:");
    WriteProfileString("PrinterPorts", "Laser", "HPPCL,LPT1:,15,45");
    // This key is the printer's own name, so the listing below also shows that a name found in
    // both places appears once, with win.ini's value.
    WriteProfileString("PrinterPorts", "PDF file", "zervapdf,FILE:,5,5");
    EXPECT_EQ(Profile("windows", "device"), "Laser,HPPCL,LPT1:");
    EXPECT_EQ(Profile("PrinterPorts", nullptr), "Laser|PDF file|");
    EXPECT_EQ(Profile("PrinterPorts", "PDF file"), "zervapdf,FILE:,5,5");
}

// Reads the block by byte offset as well as by member, so a field that moves is noticed even if
// the code still compiles. Two-byte fields have their low byte first.
TEST_F(PrintTest, JobSetupBlockIsTheByteLayoutOfItsFields) {
    HPRINTER printer = nullptr;
    ASSERT_TRUE(OpenPrinter("PDF file", &printer, nullptr));
    HPRINTER unknown = nullptr;
    EXPECT_FALSE(OpenPrinter("Laser", &unknown, nullptr));
    // With no mode flags the call only answers the size of the block a caller has to provide.
    EXPECT_EQ(DocumentProperties(nullptr, printer, "PDF file", nullptr, nullptr, 0), 156);

    DEVMODE defaults;
    ASSERT_EQ(DocumentProperties(nullptr, printer, "PDF file", &defaults, nullptr, DM_OUT_BUFFER), 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&defaults);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "PDF file");
    EXPECT_EQ(bytes[36] | bytes[37] << 8, 156);               // dmSize
    EXPECT_EQ(bytes[44] | bytes[45] << 8, DMORIENT_PORTRAIT); // dmOrientation
    EXPECT_EQ(bytes[46] | bytes[47] << 8, DMPAPER_A4);        // dmPaperSize
    // Paper sizes are in tenths of a millimetre: 2970 is 297 mm.
    EXPECT_EQ(bytes[48] | bytes[49] << 8, 2970);              // dmPaperLength
    EXPECT_EQ(bytes[54] | bytes[55] << 8, 1);                 // dmCopies
    EXPECT_EQ(bytes[58] | bytes[59] << 8, 600);               // dmPrintQuality
    EXPECT_EQ(bytes[60] | bytes[61] << 8, DMCOLOR_COLOR);     // dmColor

    // A stored block asking for Letter, landscape, two copies in
    // monochrome, as a report class keeps it.
    uint8_t stored[156] = {};
    std::memcpy(stored, "PDF file", 8);
    stored[32] = 0x00, stored[33] = 0x04; // dmSpecVersion
    stored[36] = 156;                     // dmSize
    // Low byte first this is 0x0903: 0x0001 orientation, 0x0002 paper size, 0x0100 copies and
    // 0x0800 colour.
    stored[40] = 0x03, stored[41] = 0x09; // dmFields: orientation, paper size, copies, colour
    stored[44] = 2;                       // landscape
    stored[46] = 1;                       // Letter
    stored[54] = 2;                       // copies
    stored[60] = 1;                       // monochrome
    DEVMODE in;
    std::memcpy(&in, stored, sizeof stored);
    DEVMODE merged;
    ASSERT_EQ(DocumentProperties(nullptr, printer, nullptr, &merged, &in, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
    EXPECT_EQ(merged.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(merged.dmPaperSize, DMPAPER_LETTER);
    // 215.9 mm is the short side of Letter; landscape leaves the sheet's own measures unturned.
    EXPECT_EQ(merged.dmPaperWidth, 2159);
    EXPECT_EQ(merged.dmCopies, 2);
    EXPECT_EQ(merged.dmColor, DMCOLOR_MONOCHROME);

    // What the printer gives back reads in again to the same block.
    DEVMODE again;
    DocumentProperties(nullptr, printer, nullptr, &again, &merged, DM_IN_BUFFER | DM_OUT_BUFFER);
    // Compares every byte, so the printer must also fill the parts of the block no field above
    // looks at; both blocks start uninitialised.
    EXPECT_EQ(std::memcmp(&again, &merged, sizeof again), 0);

    // Values it cannot print leave the defaults.
    in.dmPaperSize = 999;
    in.dmOrientation = 7;
    DocumentProperties(nullptr, printer, nullptr, &merged, &in, DM_IN_BUFFER | DM_OUT_BUFFER);
    EXPECT_EQ(merged.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(merged.dmOrientation, DMORIENT_PORTRAIT);
    // Without a handle the printer is found by its name, and an unknown name answers -1.
    EXPECT_EQ(DocumentProperties(nullptr, nullptr, "Laser", &merged, nullptr, DM_OUT_BUFFER), -1);
    ClosePrinter(printer);
}

// Pixels are millimetres times 600 / 25.4, rounded: 210 mm gives 4960.6, so 4961. Letter is 8.5 by
// 11 inches, exactly 5100 by 6600 pixels, while its 215.9 by 279.4 mm round to 216 and 279.
// Landscape swaps both pairs.
TEST_F(PrintTest, CapabilitiesFollowPaperAndOrientation) {
    struct Case {
        int16_t paper;
        int16_t orientation;
        int width, height, widthMm, heightMm;
    } cases[] = {
        {DMPAPER_A4, DMORIENT_PORTRAIT, 4961, 7016, 210, 297},
        {DMPAPER_A4, DMORIENT_LANDSCAPE, 7016, 4961, 297, 210},
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 5100, 6600, 216, 279},
        {DMPAPER_LETTER, DMORIENT_LANDSCAPE, 6600, 5100, 279, 216},
    };
    for (const Case& c : cases) {
        DEVMODE mode;
        DocumentProperties(nullptr, nullptr, "PDF file", &mode, nullptr, DM_OUT_BUFFER);
        mode.dmPaperSize = c.paper;
        mode.dmOrientation = c.orientation;
        HDC dc = CreateDC("zervapdf", "PDF file", "FILE:", &mode);
        ASSERT_NE(dc, nullptr);
        // Paper and orientation in one number: A4 landscape, 9 and 2, shows as 92.
        SCOPED_TRACE(c.paper * 10 + c.orientation);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.widthMm);
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.heightMm);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 256);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        // The bit stays clear although the NEXTBAND escape works, as the band test below shows.
        EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & 0x0002, 0); // RC_BANDING
        RECT clip;
        GetClipBox(dc, &clip);
        EXPECT_EQ(clip.right, c.width);
        EXPECT_EQ(clip.bottom, c.height);
        POINT size{};
        EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
        EXPECT_EQ(size.x, c.width);
        // Starts away from zero so that the zero expected below has to come from the call.
        POINT offset{1, 1};
        EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
        EXPECT_EQ(offset.x, 0);
        DeleteDC(dc);
    }
    DEVMODE mono;
    DocumentProperties(nullptr, nullptr, "PDF file", &mono, nullptr, DM_OUT_BUFFER);
    mono.dmColor = DMCOLOR_MONOCHROME;
    HDC dc = CreateIC("zervapdf", "PDF file", "FILE:", &mono);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    // Fixed mapping modes scale by the printer's resolution.
    SetMapMode(dc, MM_LOENGLISH);
    // This mode counts hundredths of an inch with y upwards, so one inch right and one inch down
    // is (100, -100) and becomes 600 pixels each way on the device.
    POINT inch{100, -100};
    LPtoDP(dc, &inch, 1);
    EXPECT_EQ(inch.x, 600);
    EXPECT_EQ(inch.y, 600);
    // An information context answers but never prints.
    DOCINFO info{sizeof(DOCINFO), "x", nullptr, nullptr, 0};
    EXPECT_EQ(StartDoc(dc, &info), SP_ERROR);
    DeleteDC(dc);
    EXPECT_EQ(CreateDC("HPPCL", "Laser", "LPT1:", nullptr), nullptr);
}

TEST_F(PrintTest, DocumentBecomesOnePdfFileNeverOverAnother) {
    HDC dc = CreateDC("zervapdf", "PDF file", "FILE:", nullptr);
    ASSERT_GT(PrintPages(dc, "Sales", {"First page", "Second page"}), 0);
    ASSERT_GT(PrintPages(dc, "Sales", {"Again"}), 0);
    DeleteDC(dc);
    // The listing is sorted and a blank comes before a full stop, so the second document stands
    // first.
    ASSERT_EQ(Outputs(), (std::vector<std::string>{"Sales (2).pdf", "Sales.pdf"}));
    std::string file = m_out + "/Sales.pdf";
    // What needs no tool has been checked by now; the rest is skipped where the tool is missing.
    if (!HavePrintTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(PdfInfoValue(file, "Pages"), "2");
    // The exact paper size, 210 / 25.4 * 72 = 595.276 points; counted back from 4961 whole pixels
    // it would be 595.32.
    EXPECT_EQ(PdfInfoValue(file, "Page size"), "595.276 x 841.89 pts (A4)");
    std::string text = RunPrintTool("pdftotext '" + file + "' -");
    EXPECT_LT(text.find("First page"), text.find("Second page")) << text;
    // The comparison above also holds when the second text is missing, since npos is the largest
    // value, so its presence is checked separately.
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
    if (HavePrintTool("qpdf")) {
        EXPECT_NE(
            RunPrintTool("qpdf --check '" + file + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
    }
}

// A banding program calls neither StartPage nor EndPage. The first NEXTBAND of a page answers the
// whole page, the second an empty rectangle that ends it, and the next call begins another page.
TEST_F(PrintTest, BandsAreTheWholePageThenAnEmptyOne) {
    HDC dc = CreateDC("zervapdf", "PDF file", "FILE:", nullptr);
    DOCINFO info{sizeof(DOCINFO), "Bands", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    int supported = NEXTBAND;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof supported, &supported, nullptr), 1);
    for (int page = 0; page < 2; ++page) {
        RECT band{};
        EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
        EXPECT_EQ(band.right, 4961);
        EXPECT_EQ(band.bottom, 7016);
        EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
        EXPECT_EQ(band.right, 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    if (HavePrintTool("pdfinfo")) {
        EXPECT_EQ(PdfInfoValue(m_out + "/Bands.pdf", "Pages"), "2");
    }
}

// The count lives as long as the process and is never reset, so from the fourth call on the answer
// is always to stop.
BOOL StopAtSecondPage(HDC, int) {
    static int calls = 0;
    return ++calls < 4; // StartDoc, StartPage, EndPage of page 1, then stop
}

TEST_F(PrintTest, AbortsAndFailuresLeaveNothing) {
    HDC dc = CreateDC("zervapdf", "PDF file", "FILE:", nullptr);
    DOCINFO info{sizeof(DOCINFO), "Gone", nullptr, nullptr, 0};
    // An abandoned document.
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    EXPECT_EQ(AbortDoc(dc), 1);
    // The abort procedure stopping at page 2.
    SetAbortProc(dc, StopAtSecondPage);
    EXPECT_EQ(PrintPages(dc, "Gone", {"one", "two", "three"}), SP_APPABORT);
    // The stop has already ended the document, so there is none left to finish.
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    // Left in place, the procedure would also stop the next document, as its count is already past
    // the limit.
    SetAbortProc(dc, nullptr);
    // A folder that cannot be written: EndDoc fails.
    ::chmod(m_out.c_str(), 0555);
    // A user such as root can write despite the mode bits, and then there is no failure to test.
    if (::access(m_out.c_str(), W_OK) != 0) {
        EXPECT_EQ(PrintPages(dc, "Gone", {"one"}), SP_ERROR);
    }
    ::chmod(m_out.c_str(), 0755);
    // A context deleted with its document open.
    ASSERT_GT(StartDoc(dc, &info), 0);
    DeleteDC(dc);
    // One look at the folder covers all the cases above, since none of them may leave a file.
    EXPECT_TRUE(Outputs().empty());
}

} // namespace
