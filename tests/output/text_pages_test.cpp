// Character destinations: pages written as lines of text to the output
// file byte for byte, lines of channel output into printer and screen
// jobs, and a full disk that stops the job and is answered by Finish.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/screen_values.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "tests/output/channel_fixture.h"

using namespace channel_test;

namespace {

// Each test builds a job with FileJob, feeds it through Text or AppendTextLine, and compares the
// exact bytes that Finish reads back from the file. Item positions count in lines and characters
// here, not in pixels, and the margins are added when a page is written. The last test uses a
// screen job instead, and there inspects the stored items.
class TextPages : public ::testing::Test {
protected:
    // A file job over out.txt with the page settings word.
    std::unique_ptr<OutputJob> FileJob(uint32_t settings, int32_t top = 0, int32_t bottom = 0) {
        // The channel must be open before OpenDestination, and the settings and margins are in
        // place by then too. The checks are EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(m_folder.Path("out.txt").c_str()), nullptr), 0);
        auto job = std::make_unique<OutputJob>();
        int16_t error = 0;
        job->Init(OutputJobReport, OutputToFile, error);
        job->destinationSettings = settings;
        job->topMargin = top;
        job->bottomMargin = bottom;
        EXPECT_EQ(job->OpenDestination(false), 0);
        return job;
    }
    static void Text(OutputJob& job, int16_t top, int16_t left, const std::string& text) {
        PrintItemHeader item;
        item.kind = PrintItemText;
        item.top = top;
        item.left = left;
        item.dataLength = static_cast<int32_t>(text.size());
        EXPECT_EQ(job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data())), 0);
    }
    static void NextPage(OutputJob& job) {
        // Cleared before EndPage so that every call ends a page of its own; FlushPages then writes
        // it out.
        job.pageEnded = false;
        job.EndPage();
        job.FlushPages();
    }
    // Takes the job over, since Finish answers through deleteJob that the caller is to delete it.
    // The file is read only after the job is gone and the channels are closed, so nothing is still
    // held back.
    std::string Finish(std::unique_ptr<OutputJob> job, int16_t expectedError = 0) {
        bool deleteJob = false;
        EXPECT_EQ(job->Finish(deleteJob), expectedError);
        EXPECT_TRUE(deleteJob);
        job.reset();
        CloseAllChannels();
        Bytes bytes = ReadAll(m_folder.Path("out.txt"));
        return std::string(bytes.begin(), bytes.end());
    }
    static std::string Lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "\r\n";
        return text;
    }

    // gtest builds a new fixture object for each test, so each one has its own folder and out.txt.
    ChannelFolder m_folder;
};

} // namespace

TEST_F(TextPages, PagesOf66LinesWithFormFeedsAndLinesCutAt80) {
    // The low bits give 66 lines per page, bit 10 asks for form feeds and the bits from 16 up cut
    // lines at 80.
    auto job = FileJob(66 | 1u << 10 | 80u << 16, 1, 1);
    Text(*job, 0, 0, std::string(100, 'A'));
    Text(*job, 2, 5, "b");
    Text(*job, 70, 0, "past the body: dropped");
    NextPage(*job);
    // This page has no item near its end, so its form feed follows the last text line directly,
    // without the padding of the first page.
    Text(*job, 0, 0, "second");
    NextPage(*job);
    // Lines 4 to 64 are empty: the body ends at line 65 (66 less a line of
    // bottom margin), and the item of line 70 is not written.
    std::string expected =
        "\r\n" + std::string(80, 'A') + "\r\n\r\n     b\r\n" + Lines(61) + "\x0c" + "\r\nsecond\r\n\x0c";
    EXPECT_EQ(Finish(std::move(job)), expected);
}

TEST_F(TextPages, PagesArePaddedToTheirLengthWithoutFormFeed) {
    auto job = FileJob(66);
    Text(*job, 3, 0, "x");
    NextPage(*job);
    EXPECT_EQ(Finish(std::move(job)), Lines(3) + "x" + Lines(63));
}

TEST_F(TextPages, ContinuousOutputIsCutAt301AndFlushedEveryLine) {
    auto job = FileJob(0, 2);
    std::string wide(400, 'w');
    job->AppendTextLine(reinterpret_cast<const uint8_t*>("one"), 3);
    job->AppendTextLine(nullptr, 0);
    job->AppendTextLine(reinterpret_cast<const uint8_t*>(wide.data()), 400);
    // Every line has gone out: the page is empty again, at its top.
    EXPECT_EQ(job->position, 0);
    EXPECT_TRUE(job->Page(0).IsEmpty());
    // The top margin of two lines comes once, at the start; the null line of length 0 still gives
    // a line end.
    EXPECT_EQ(Finish(std::move(job)), "\r\n\r\none\r\n\r\n" + std::string(301, 'w') + "\r\n");
}

TEST_F(TextPages, ALaterItemOverwritesAndCutsTheLine) {
    auto job = FileJob(0);
    Text(*job, 0, 0, "HELLO WORLD");
    // Writing at column 3 drops all that stood from there on, leaving HELabc; the z at column 9
    // then fills columns 6 to 8 with spaces.
    Text(*job, 0, 3, "abc");
    Text(*job, 0, 9, "z");
    // Only 301 - 298 = 3 characters fit, so 123 remains; the item at column 320 begins past the
    // width and adds nothing.
    Text(*job, 1, 298, "12345");
    Text(*job, 1, 320, "beyond the body width");
    job->position = MakePosition(0, 2);
    job->FlushPages();
    EXPECT_EQ(Finish(std::move(job)), "HELabc   z\r\n" + std::string(298, ' ') + "123\r\n");
}

TEST_F(TextPages, OemLinesAreCodePage850) {
    auto job = FileJob(0);
    job->oemOutput = true;
    // é ü Ç in Windows-1252.
    job->AppendTextLine(reinterpret_cast<const uint8_t*>("\xE9\xFC\xC7"), 3);
    EXPECT_EQ(Finish(std::move(job)), "\x82\x81\x80\r\n");
}

TEST_F(TextPages, AFullDiskStopsTheJobAndFinishAnswersIt) {
    auto job = FileJob(0);
    std::string line(99, 'L');
    {
        // A line takes 99 + 2 = 101 bytes, so 247 whole lines (24947 bytes) fit and the next is
        // cut. The bound of 1000 lines only keeps the loop from running forever.
        FileSizeLimit limit(25000);
        ASSERT_TRUE(limit.IsSet());
        int lines = 0;
        while (!job->stopped && lines < 1000) {
            job->AppendTextLine(reinterpret_cast<const uint8_t*>(line.data()), 99);
            ++lines;
        }
        EXPECT_TRUE(job->stopped);
        EXPECT_FALSE(job->complete);
        EXPECT_LT(lines, 1000);
        // A stopped job takes no more lines from the channel.
        EXPECT_EQ(WriteChannel(ChannelOutputFile, nullptr, 0, false), ErrorOutputFileNotOpen);
        EXPECT_EQ(WriteChannel(ChannelScreen, reinterpret_cast<const uint8_t*>("x"), 1, true), 3);
        size_t before = ReadAll(m_folder.Path("out.txt")).size();
        job->AppendTextLine(reinterpret_cast<const uint8_t*>(line.data()), 99);
        EXPECT_EQ(ReadAll(m_folder.Path("out.txt")).size(), before);
        EXPECT_LE(before, 25000u);
    }
    // The write failed while lines were being appended, and Finish must still answer that error.
    std::string written = Finish(std::move(job), ErrorOutputFileWrite);
    // What reached the file is the lines in order, up to the limit.
    std::string lines;
    // The last line may be cut anywhere, so whole lines are built to at least the written size and
    // then trimmed to it.
    while (lines.size() < written.size())
        lines += line + "\r\n";
    EXPECT_EQ(written, lines.substr(0, written.size()));
    EXPECT_GT(written.size(), 0u);
}

TEST_F(TextPages, ChannelLinesGoIntoAScreenJob) {
    // With no screen job open the channel answers 3; the same call answers 0 once the job below is
    // open.
    EXPECT_EQ(WriteChannel(ChannelScreen, reinterpret_cast<const uint8_t*>("x"), 1, true), 3);
    for (int32_t type : {OutputToScreen}) {
        SCOPED_TRACE(type);
        auto job = std::make_unique<OutputJob>();
        int16_t error = 0;
        job->Init(OutputJobReport, type, error);
        ASSERT_EQ(job->OpenDestination(false), 0);
        const int16_t kind = static_cast<int16_t>(type);
        for (const char* text : {"first", "", "third"})
            EXPECT_EQ(WriteChannel(kind, reinterpret_cast<const uint8_t*>(text),
                                   static_cast<int32_t>(std::string(text).size()), true),
                      0);
        FontSpec font{};
        ScreenValues().defaultFontSpec(font);
        int32_t height = job->LineHeight(font, 0);
        // A height above 1 shows that positions here are not the one-unit lines of the file jobs.
        ASSERT_GT(height, 1);
        EXPECT_EQ(job->position, 3 * height);
        const PageHeader& page = job->Page(0);
        ASSERT_FALSE(page.IsEmpty());
        PrintItemWalk walk(page.block.Data(), page.fields.used, page.fields.first);
        PrintItemHeader item;
        int32_t offset = 0;
        std::vector<std::pair<int, std::string>> seen;
        while (walk.Next(item, offset)) {
            EXPECT_EQ(item.kind, PrintItemText);
            seen.emplace_back(item.top, std::string(reinterpret_cast<const char*>(walk.Data(offset)),
                                                    static_cast<size_t>(item.dataLength)));
        }
        // The empty second line moved the position down by one height but left no item, so third
        // stands at twice the height.
        EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, "first"}, {2 * height, "third"}}));
        bool deleteJob = true;
        job->Finish(deleteJob);
    }
}
