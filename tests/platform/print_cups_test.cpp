// CUPS destinations as printers: listed beside the "PDF file" printer, and
// a document printed on one arrives at the server as one PDF job at EndDoc;
// an aborted document is never submitted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/text.h"
#include "platform/print/cups_destinations.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "tests/platform/cups_server_fixture.h"
#include "tests/platform/print_tools.h"

using namespace platform;

namespace {

// This name fits a job set-up whole. It also differs from the long name at the sixth character, so
// a shortened long name cannot be taken for it.
constexpr const char* RawQueue = "ZervaRaw";
// Longer than the 31 characters a job set-up keeps of a printer's name.
constexpr const char* LongQueue = "Zerva_raw_queue_with_a_rather_long_name";

// Each test starts its own server with both queues, so jobs counted in one test cannot come from
// another.
class PrintCupsTest : public PrintFolderTest {
protected:
    void SetUp() override {
        PrintFolderTest::SetUp();
#ifndef ZERVA_HAVE_CUPS_TESTS
        // Skipping returns from SetUp at once and the test body does not run, but TearDown still
        // does. Stop therefore has to cope with a server that was never started.
        GTEST_SKIP() << "built without the CUPS client library";
#endif
        // Start answers with an empty string on success and otherwise with the reason, which
        // becomes the skip message.
        std::string why = m_server.Start({RawQueue, LongQueue});
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override {
        m_server.Stop();
        PrintFolderTest::TearDown();
    }
    std::string Profile(const char* section, const char* key) {
        char buffer[1024];
        uint32_t n = GetProfileString(section, key, "", buffer, sizeof buffer);
        // A null key asks for all key names, separated by zero bytes. Building the string from the
        // returned length keeps the names after the first zero; "PDF file" and "ZervaRaw" then
        // read as "PDF file|ZervaRaw|". A single value has no zeros inside and comes back
        // unchanged.
        std::string list(buffer, n);
        for (char& c : list)
            if (c == '\0')
                c = '|';
        return list;
    }
    // A document of pages with a line of text each.
    static int Print(HDC dc, const char* name, const std::vector<std::string>& texts) {
        DOCINFO info{sizeof(DOCINFO), name, nullptr, nullptr, 0};
        // A failed step returns at once without ending the document, so a positive result means
        // that every page and EndDoc itself succeeded.
        if (StartDoc(dc, &info) <= 0)
            return SP_ERROR;
        for (const std::string& text : texts) {
            if (StartPage(dc) <= 0)
                return SP_ERROR;
            TextOut(dc, 600, 600, text.c_str(), static_cast<int>(text.size()));
            Rectangle(dc, 600, 1200, 2400, 2400);
            if (EndPage(dc) <= 0)
                return SP_ERROR;
        }
        return EndDoc(dc);
    }

    CupsServer m_server;
};

TEST_F(PrintCupsTest, DestinationsAreListedAndADocumentArrivesAsOnePdfJob) {
    std::vector<CupsDestination> destinations = ListCupsDestinations();
    ASSERT_EQ(destinations.size(), 2u);
    // The server's order, after the printer that always exists.
    std::string listed = "PDF file|";
    // The expected list is built in the form Profile returns, with a bar after each name,
    // including the last.
    for (const CupsDestination& destination : destinations)
        listed += destination.name + "|";
    EXPECT_NE(listed.find(RawQueue), std::string::npos);
    EXPECT_NE(listed.find(LongQueue), std::string::npos);
    EXPECT_EQ(Profile("PrinterPorts", nullptr), listed);
    EXPECT_EQ(Profile("PrinterPorts", RawQueue), "zervacups,CUPS:,15,45");
    EXPECT_EQ(Profile("devices", RawQueue), "zervacups,CUPS:");
    // CUPS queues do not take over as the default printer.
    EXPECT_EQ(Profile("windows", "device"), "PDF file,zervapdf,FILE:");

    DEVMODE setup{};
    ASSERT_EQ(DocumentProperties(nullptr, nullptr, RawQueue, &setup, nullptr, DM_OUT_BUFFER),
              IDOK_PROPERTIES);
    EXPECT_STREQ(setup.dmDeviceName, RawQueue);

    HDC dc = CreateDC(CupsDriverName, RawQueue, CupsPortName, &setup);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), PrinterDpi);
    ASSERT_GT(Print(dc, "Two pages", {"First page", "Second page"}), 0);
    DeleteDC(dc);
    EXPECT_TRUE(Outputs().empty()) << "nothing goes to the PDF printer's folder";

    std::vector<std::string> jobs = m_server.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string bytes = CupsServer::ReadFile(jobs[0]);
    EXPECT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
    // The checks that need no outside tool come first, so they still run where these programs are
    // not installed.
    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext"))
        GTEST_SKIP() << "pdfinfo or pdftotext is not installed";
    EXPECT_EQ(PdfInfoValue(jobs[0], "Pages"), "2");
    // The first 16 characters are the A4 size in points; the unit and paper name that pdfinfo adds
    // are cut off.
    EXPECT_EQ(PdfInfoValue(jobs[0], "Page size").substr(0, 16), "595.276 x 841.89");
    std::string text = RunPrintTool("pdftotext '" + jobs[0] + "' - 2>/dev/null");
    size_t first = text.find("First page"), second = text.find("Second page");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    if (HavePrintTool("qpdf")) {
        EXPECT_EQ(std::system(("qpdf --check '" + jobs[0] + "' >/dev/null 2>&1").c_str()), 0);
    }
}

TEST_F(PrintCupsTest, ANameCutByTheJobSetupStillNamesItsDestination) {
    DEVMODE setup{};
    ASSERT_EQ(DocumentProperties(nullptr, nullptr, LongQueue, &setup, nullptr, DM_OUT_BUFFER),
              IDOK_PROPERTIES);
    // The length is bounded by the array's size, so reading stays inside the field even if no
    // terminator is found.
    std::string kept(setup.dmDeviceName, strnlen(setup.dmDeviceName, sizeof setup.dmDeviceName));
    EXPECT_EQ(kept, std::string(LongQueue).substr(0, 31));
    // Only the cut name "Zerva_raw_queue_with_a_rather_l" is passed, 31 of the 39 characters, and
    // no driver name. The queue has to be found from that beginning.
    HDC dc = CreateDC(nullptr, kept.c_str(), CupsPortName, &setup);
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(Print(dc, "Cut name", {"One page"}), 0);
    DeleteDC(dc);
    ASSERT_EQ(m_server.WaitForJobs(1).size(), 1u);
    // The listings show which queue got the job: the long one has an entry and the other stays
    // empty.
    EXPECT_NE(m_server.QueueListing(LongQueue), "");
    EXPECT_EQ(m_server.QueueListing(RawQueue), "");
}

TEST_F(PrintCupsTest, AnAbortedDocumentIsNeverSubmittedAndAGoneServerFailsItsDocument) {
    HDC dc = CreateDC(CupsDriverName, RawQueue, CupsPortName, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFO info{sizeof(DOCINFO), "Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    TextOut(dc, 600, 600, "never", 5);
    // The document is aborted with its page still open, and the same context must then accept a
    // new StartDoc.
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(m_server.QueueListing(RawQueue), "") << "the server never saw a job";

    // The server goes away while a document is printed: EndDoc reports it.
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    TextOut(dc, 600, 600, "lost", 4);
    ASSERT_GT(EndPage(dc), 0);
    // The server stops after the page has ended but before EndDoc, the step that submits the job,
    // so the failure has to show there. TearDown will call Stop a second time.
    m_server.Stop();
    EXPECT_LE(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_TRUE(Outputs().empty());
    // With no server to ask, the list is empty.
    EXPECT_TRUE(ListCupsDestinations().empty());
}

} // namespace
