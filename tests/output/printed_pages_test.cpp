// Output jobs printed: pages of texts, a picture and two pieces across go
// to the "PDF file" printer as one document, and to a CUPS destination as
// one job.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/channels.h"
#include "output/output_job.h"
#include "shell/app/poll_for_cancel.h"
#include "tests/platform/cups_server_fixture.h"
#include "tests/platform/print_tools.h"

namespace {

// The return value says that the poll was answered, and the answer false lets the output go on.
bool NeverCancel(bool, bool& answer) {
    answer = false;
    return true;
}

// The printer device is shared by the whole program, so it is shut down and reset on both sides of
// a test. Otherwise the printer chosen by the CUPS test would still be selected in the next one.
class PrintedPages : public PrintFolderTest {
protected:
    void SetUp() override {
        PrintFolderTest::SetUp();
        SetReportOutputPoll(NeverCancel);
        // The base class is set up first, so the device goes back to its default with the test's
        // own folder already in place.
        ThePrinterDevice().Shutdown();
        ThePrinterDevice().ResetToDefault();
    }
    // The set-up is undone in reverse: the device lets go of its printer before the base class
    // takes the folder down.
    void TearDown() override {
        ThePrinterDevice().Shutdown();
        ThePrinterDevice().ResetToDefault();
        SetReportOutputPoll(nullptr);
        PrintFolderTest::TearDown();
    }

    // A failed assertion here leaves just this helper; the calling test runs on and is reported as
    // failed.
    static void Text(OutputJob& job, int16_t top, int16_t left, const std::string& text) {
        PrintItemHeader item;
        item.kind = PrintItemText;
        item.section = 2;
        item.top = top;
        item.left = left;
        item.height = 100;
        FontSpec::Set(item.font, "Arial", 12, 0, 0, 0);
        item.dataLength = static_cast<int32_t>(text.size());
        ASSERT_EQ(job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data())), 0);
    }
    // A black 8 x 8 monochrome picture block.
    static std::vector<uint8_t> Picture() {
        // The 16 bytes left at 0xFF are the pixels, 8 rows of 2 bytes. The 30 bytes before them
        // are cleared, and the numbers set below go into the low byte of pairs stored high byte
        // first.
        std::vector<uint8_t> block(16 + 14 + 16, 0xFF);
        std::fill(block.begin(), block.begin() + 30, 0);
        block[1] = 0;  // monochrome
        block[21] = 2; // bytes per row
        block[27] = 8; // bottom
        block[29] = 8; // right
        return block;
    }

    // Prints three pages, each wider than the paper; Finish's answer.
    int16_t PrintJob() {
        auto job = std::make_unique<OutputJob>();
        int16_t error = 0;
        job->Init(OutputJobReport, OutputToPrinter, error);
        job->horizontalPaging = true;
        job->topMargin = 300;
        job->bottomMargin = 300;
        job->leftMargin = 300;
        EXPECT_EQ(job->OpenDestination(false), 0);
        EXPECT_EQ(job->dpiX, 600);
        // This is the width one piece has for items. A text at across + 300 lies past the first
        // piece and makes the page two pieces wide. The sum has to stay below 32768 to fit the
        // 16-bit left position.
        int16_t across = static_cast<int16_t>(job->pageWidth - job->leftMargin);
        for (int page = 0; page < 3; ++page) {
            job->OpenPageFrame(page, 0, 0);
            std::string n = std::to_string(page + 1);
            Text(*job, 200, 300, "Alpha " + n);
            Text(*job, 600, 300, "Beta " + n);
            // Gamma's top of 400 lies between Alpha's 200 and Beta's 600, yet it prints after
            // both, because the first piece is printed whole before the second.
            Text(*job, 400, static_cast<int16_t>(across + 300), "Gamma " + n);
            // The picture goes on the second page alone, so the test can look for it on one known
            // page of the document.
            if (page == 1) {
                PrintItemHeader picture;
                picture.kind = PrintItemPicture;
                picture.section = 2;
                picture.top = 900;
                picture.left = 300;
                picture.width = 600;
                picture.height = 600;
                std::vector<uint8_t> block = Picture();
                picture.dataLength = static_cast<int32_t>(block.size());
                EXPECT_EQ(job->AddPrintItem(picture, block.data()), 0);
            }
            EXPECT_EQ(job->Page(page).fields.piecesAcross, 2);
            job->pageEnded = false;
            job->EndPage();
        }
        job->FlushPages();
        EXPECT_FALSE(job->stopped);
        // Pages are counted here, not pieces: three, although the document gets six sheets.
        EXPECT_EQ(job->pagesPrinted, 3);
        bool deleteJob = false;
        // The wish to delete the job, given back in deleteJob, is not acted on, as the unique_ptr
        // frees the job on return.
        return job->Finish(deleteJob);
    }
};

} // namespace

TEST_F(PrintedPages, ThreePagesInTwoPiecesMakeSixPdfPages) {
    ASSERT_EQ(PrintJob(), 0);
    std::vector<std::string> outputs = Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    std::string file = m_out + "/" + outputs[0];
    // The tools are asked for after the print and the count of documents, so those are checked
    // even where the tools are not installed.
    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext") || !HavePrintTool("qpdf"))
        GTEST_SKIP() << "poppler-utils and qpdf are needed to read the document";
    EXPECT_EQ(PdfInfoValue(file, "Pages"), "6");
    std::string text = RunPrintTool("pdftotext -layout '" + file + "' -");
    std::vector<std::string> order = {"Alpha 1", "Beta 1",  "Gamma 1", "Alpha 2", "Beta 2",
                                      "Gamma 2", "Alpha 3", "Beta 3",  "Gamma 3"};
    // The search goes on behind the last text found, so the texts must appear in this order and
    // not merely somewhere in the document.
    size_t at = 0;
    for (const std::string& want : order) {
        size_t found = text.find(want, at);
        ASSERT_NE(found, std::string::npos) << want << " in\n" << text;
        at = found + want.size();
    }
    // Each piece holds its own texts: the second piece of a page only Gamma.
    std::string second = RunPrintTool("pdftotext -f 2 -l 2 '" + file + "' -");
    EXPECT_NE(second.find("Gamma 1"), std::string::npos);
    EXPECT_EQ(second.find("Alpha"), std::string::npos);
    std::string check = RunPrintTool("qpdf --check '" + file + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    if (HavePrintTool("pdfimages")) {
        // With two pieces to a page, document pages 1 and 2 come from the first page and 3 and 4
        // from the second. The picture, at left 300, is in the first of these, page 3.
        std::string images = RunPrintTool("pdfimages -list -f 3 -l 3 '" + file + "' 2>/dev/null");
        EXPECT_NE(images.find("image"), std::string::npos) << images;
    }
}

TEST_F(PrintedPages, ChannelLinesIntoAPrinterJob) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToPrinter, error);
    ASSERT_EQ(job->OpenDestination(false), 0);
    // The lines are given to the printer channel without naming the job, and have to turn up in
    // the document of the job opened above.
    for (const char* text : {"first line", "second line"})
        EXPECT_EQ(WriteChannel(ChannelPrinter, reinterpret_cast<const uint8_t*>(text),
                               static_cast<int32_t>(std::string(text).size()), true),
                  0);
    job->pageEnded = false;
    job->EndPage();
    job->FlushPages();
    bool deleteJob = false;
    EXPECT_EQ(job->Finish(deleteJob), 0);
    ASSERT_EQ(Outputs().size(), 1u);
    if (!HavePrintTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed to read the document";
    std::string text = RunPrintTool("pdftotext '" + m_out + "/" + Outputs()[0] + "' -");
    size_t first = text.find("first line");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from the first line on makes the order of the two lines part of the check.
    EXPECT_NE(text.find("second line", first), std::string::npos) << text;
}

TEST_F(PrintedPages, TheSameJobReachesACupsDestinationAsOneJob) {
#ifndef ZERVA_HAVE_CUPS_TESTS
    GTEST_SKIP() << "built without the CUPS client library";
#else
    CupsServer server;
    // Start gives an empty text when the server runs, otherwise the reason, which becomes the skip
    // message.
    std::string why = server.Start({"ZervaReport"});
    if (!why.empty())
        GTEST_SKIP() << why;
    ThePrinterDevice().Shutdown();
    ASSERT_TRUE(ThePrinterDevice().SelectPrinter("ZervaReport", false, false));
    ASSERT_EQ(PrintJob(), 0);
    // The job reaches the server's side in its own time, so the test waits for it before counting.
    // What comes back names files that the PDF tools can read.
    std::vector<std::string> jobs = server.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PdfInfoValue(jobs[0], "Pages"), "6");
    std::string text = RunPrintTool("pdftotext '" + jobs[0] + "' -");
    EXPECT_NE(text.find("Gamma 3"), std::string::npos) << text;
    // The device leaves the CUPS printer while the server still runs; TearDown would do so only
    // after the server has stopped.
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    server.Stop();
#endif
}
