// Listings: lines of cells under the page heading, to the output file byte
// for byte; the method listing of a class with its block errors; a
// combined listing of two classes; and "Print class" run by a method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/store/class_method_table.h"
#include "output/listing_job.h"
#include "output/listings.h"
#include "output/report_settings.h"
#include "tests/method/compiled_run_fixture.h"
#include "tests/output/channel_fixture.h"

namespace {

using namespace channel_test;
using method_compiler_test::Block;
using method_compiler_test::Str;

const std::string Rule(78, '-');
const std::string End = "\r\n";

// A line of the file: the text, then the line end.
std::string L(const std::string& text = std::string()) {
    return text + End;
}

// The title line: the title, then the page number ending at column 78.
std::string TitleLine(const std::string& title, int page) {
    std::string number = "Page " + std::to_string(page);
    return title + std::string(78 - title.size() - number.size(), ' ') + number + End;
}

// The heading of a page: the rule, the title line and the second rule.
std::string Heading(const std::string& title, int page) {
    return L(Rule) + TitleLine(title, page) + L(Rule);
}

// A given title, kept for the job being made.
const CountedString& Title(const char* text) {
    static String255 title;
    title.AssignCText(text);
    return title;
}

// Half an inch of margin at six lines per inch.
const std::string Margin = L() + L() + L();

class ListingTest : public method_compiler_test::CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        m_previous = CurrentReportDestination();
        // The output file, continuous: the lines follow each other.
        CurrentReportDestination().type = OutputToFile;
        CurrentReportDestination().pageSettings = 0;
        ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(m_folder.Path("out.txt").c_str()), nullptr), 0);
    }
    void TearDown() override {
        EndCombinedListing();
        CloseAllChannels();
        CurrentReportDestination() = m_previous;
        CompiledRunTest::TearDown();
    }
    std::string Output() {
        CloseAllChannels();
        Bytes bytes = ReadAll(m_folder.Path("out.txt"));
        return std::string(bytes.begin(), bytes.end());
    }
    void StoreMethod(int32_t classItem, int16_t number, const char* name, const std::string& text) {
        int16_t error = 0;
        ClassMethodTable table(m_library, classItem, error);
        ASSERT_EQ(error, 0);
        StoreIn(table, number, name, text);
    }
    // The date and the time the title of a class listing ends with.
    static std::string Stamp() {
        auto item = [](int16_t number) {
            VariableReference reference;
            reference.Init();
            reference.m_group = GroupHashVariables;
            reference.m_field = number;
            FullValueCell value;
            GetVariableValue(reference, TypeAsStored, 0, value, false);
            String255 text;
            value.FormatText(text, false);
            value.Release();
            return Str(text);
        };
        return item(63) + " (" + item(100) + ")";
    }

    ChannelFolder m_folder;
    ReportDestination m_previous;
};

TEST_F(ListingTest, CellsArePlacedAtTheirColumnsAndAColumnOf255EndsTheLine) {
    std::vector<std::string> lines;
    auto line = [](std::initializer_list<std::pair<int, std::string>> cells, bool right = false) {
        std::string text;
        for (const auto& [column, cell] : cells) {
            if (column < 0)
                text += cell;
            else
                AppendListingCell(text, column, cell, right);
        }
        return text;
    };
    lines.push_back(line({{-1, "first"}, {10, "ten"}, {20, "twenty"}}));
    lines.push_back(line({{-1, "name"}, {12, "right"}, {20, "42"}}, true));
    lines.push_back(line({{-1, "kept"}, {255, "dropped"}, {30, "dropped too"}}));
    lines.push_back(std::string("cut\t"));
    lines.push_back(std::string("short\t\x05"));
    lines.push_back(std::string());
    lines.push_back(std::string(90, 'w'));
    ASSERT_TRUE(PrintTextListing(OutputToFile, "Lines", lines));
    std::string expected = Margin + Heading("Lines", 1) + L("first     ten       twenty") +
                           L("name   right      42") + L("kept") + L("cut") + L("short") + L() +
                           L(std::string(90, 'w')) + Margin;
    EXPECT_EQ(Output(), expected);
}

TEST_F(ListingTest, PagesOfAFileListingEachBeginWithTheHeadingAndTheColumnHeading) {
    // 20 lines a page: 3 of margin at the top and at the bottom, 4 of
    // heading with a column heading, 10 of body.
    CurrentReportDestination().pageSettings = 20;
    int16_t error = 0;
    auto* job = new ListingJob(OutputToFile, nullptr, 0, 0, nullptr, error, &Title("Paged"));
    ASSERT_EQ(error, 0);
    job->SubHeading().AssignCText("Number");
    std::string body;
    for (int n = 1; n <= 13; ++n)
        ASSERT_TRUE(job->PrintLine(std::to_string(n)));
    job->End();
    std::string columnHeading = L(Rule) + TitleLine("Paged", 1) + L() + L("Number") + L(Rule);
    std::string first = Margin + columnHeading;
    for (int n = 1; n <= 9; ++n)
        first += L(std::to_string(n));
    first += Margin;
    std::string second = Margin + L(Rule) + TitleLine("Paged", 2) + L() + L("Number") + L(Rule);
    for (int n = 10; n <= 13; ++n)
        second += L(std::to_string(n));
    for (int n = 14; n <= 18; ++n)
        second += L();
    second += Margin;
    EXPECT_EQ(Output(), first + second);
}

TEST_F(ListingTest, AMethodListingPrintsEachLineAtItsLevelWithItsErrors) {
    StoreMethod(m_class, 1, "Broken", "Break to end of loop\r\nJump to start of loop\r\nRepeat\r\nBeep");
    StoreMethod(m_class, 4, "", "Beep");
    ASSERT_TRUE(PrintMethodListing(OutputToFile, m_library, m_class));
    std::string expected = Margin + Heading("Methods of Orders   " + Stamp(), 1) + L() + L("1  Broken") +
                           L("---------") + L("Break to end of loop") + L("Error:   Break outside a loop.") +
                           L("Jump to start of loop") + L("Error:   Next iteration outside a loop.") +
                           L("Repeat") + L("  Beep") + L("Error:   Repeat is not ended.") + L() + L("4") +
                           L("-") + L("Beep") + L() + L("3 errors found.") + Margin;
    EXPECT_EQ(Output(), expected);
}

TEST_F(ListingTest, AMethodListingOfASetAndOfAClassWithoutErrors) {
    StoreMethod(m_class, 1, "One", "Beep");
    StoreMethod(m_class, 2, "Two", "Repeat\r\nBeep\r\nUntil flag true");
    const std::vector<int16_t> second = {2};
    ASSERT_TRUE(PrintMethodListing(OutputToFile, m_library, m_class, &second));
    std::string expected = Margin + Heading("Selected methods of Orders   " + Stamp(), 1) + L() +
                           L("2  Two") + L("------") + L("Repeat") + L("  Beep") + L("Until flag true") +
                           L() + L("No line has an error.") + Margin;
    EXPECT_EQ(Output(), expected);
}

TEST_F(ListingTest, ACombinedListingPrintsEachClassUnderItsOwnTitleAndEndsOnce) {
    int32_t other = Create(m_library, "Lines", ClassTypeWindow);
    StoreMethod(m_class, 1, "One", "Beep");
    StoreMethod(other, 1, "Two", "Beep");
    ASSERT_TRUE(BeginCombinedListing(OutputToFile, m_library, m_class));
    ListingJob* combined = CombinedListingJob();
    ASSERT_NE(combined, nullptr);
    ASSERT_TRUE(PrintMethodListing(OutputToFile, m_library, m_class));
    ASSERT_TRUE(PrintMethodListing(OutputToFile, m_library, other));
    EXPECT_EQ(CombinedListingJob(), combined);
    EXPECT_FALSE(combined->complete);
    EndCombinedListing();
    EXPECT_EQ(CombinedListingJob(), nullptr);
    std::string method = L() + L("1  One") + L("------") + L("Beep") + L() + L("No line has an error.");
    std::string methodTwo = L() + L("1  Two") + L("------") + L("Beep") + L() + L("No line has an error.");
    // Each listing ends its page: on continuous output, the bottom margin.
    std::string expected = Margin + Heading("Methods of Orders   " + Stamp(), 1) + method + Margin +
                           Heading("Methods of Lines   " + Stamp(), 1) + methodTwo + Margin;
    EXPECT_EQ(Output(), expected);
}

TEST_F(ListingTest, PrintClassInAMethodPrintsTheListingToTheCurrentDestination) {
    int32_t other = Create(m_library, "Listed", ClassTypeWindow);
    StoreMethod(other, 1, "Shown", "Beep");
    StoreMethod(m_class, 1, "Main", "Print class Listed");
    ASSERT_TRUE(RunShowingIn(m_class, 1));
    EXPECT_EQ(Output(), Margin + Heading("Methods of Listed   " + Stamp(), 1) + L() + L("1  Shown") +
                            L("--------") + L("Beep") + L() + L("No line has an error.") + Margin);
}

TEST_F(ListingTest, TheRulesAre200WideOnTheScreenAndAStoppedJobEndsTheListing) {
    int16_t error = 0;
    auto* screen = new ListingJob(OutputToScreen, nullptr, 0, 0, nullptr, error, &Title("Shown"));
    ASSERT_EQ(error, 0);
    EXPECT_EQ(screen->LineCharacters(), 200);
    screen->stopped = true;
    // The stopped job is ended (and, with no window to show it, deleted).
    EXPECT_FALSE(screen->PrintLine(std::string("never")));

    auto* file = new ListingJob(OutputToFile, nullptr, 0, 0, nullptr, error, &Title("Stopped"));
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->LineCharacters(), 78);
    ASSERT_TRUE(file->PrintLine(std::string("printed")));
    file->stopped = true;
    EXPECT_FALSE(file->PrintLine(std::string("not printed")));
    EXPECT_EQ(Output(), Margin + Heading("Stopped", 1) + L("printed"));
}

} // namespace
