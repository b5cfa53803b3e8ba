// Listings: lines of cells under the page heading, to the output file byte
// for byte; the method listing of a class with its block errors; a
// combined listing of two classes; and "Print class" run by a method.
#include "tests/output/listing_fixture.h"

#include <algorithm>
#include <filesystem>

#include "tests/output/pdf_printer_run.h"
#include "tests/platform/print_tools.h"
#include "tests/support/road_library.h"

namespace {

using namespace listing_test;
using namespace pdf_printer_test;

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
    int32_t other = Create(m_library, "Listed", ClassTypeMenu);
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

// A method listing on the "PDF file" printer: a line too wide for the page
// with no blank after its 41st character is broken where it stops fitting,
// and every character of it is printed once.
TEST_F(ListingTest, AMethodListingOnThePrinterBreaksAWideLineKeepingEveryCharacter) {
    const std::string wide(220, 'Z');
    PdfPrinterRun run = PrintToPdfFolder("/tmp/zerva-listing-print-XXXXXX", [&] {
        StoreMethod(m_class, 1, "Wide", "Calculate #1 as {con('" + wide + "')}");
        return PrintMethodListing(OutputToPrinter, m_library, m_class);
    });
    const std::string& home = run.home;
    const std::vector<std::string>& printed = run.documents;
    EXPECT_TRUE(run.printed);
    ASSERT_EQ(printed.size(), 1u);
    if (!HavePrintTool("pdftotext")) {
        std::filesystem::remove_all(home);
        GTEST_SKIP() << "pdftotext is needed to read the document";
    }
    std::string text = RunPrintTool("pdftotext -layout '" + printed[0] + "' -");
    std::filesystem::remove_all(home);
    EXPECT_NE(text.find("Methods of Orders"), std::string::npos) << text;
    EXPECT_NE(text.find("No line has an error."), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), 'Z'), 220) << text;
    // The line went on over more than one line of the page.
    size_t first = text.find('Z');
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find('\n', first), std::string::npos);
    EXPECT_LT(text.find('\n', first), text.rfind('Z'));
}

// The ITEMS file class of the road library: its fields with their types,
// index and flags, its index with its part, and its size estimates.
TEST_F(ListingTest, TheItemsFileClassListing) {
    int32_t items = 0;
    ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), items), 0);
    ASSERT_TRUE(PrintFileClassListing(OutputToFile, m_library, items));
    // The name column is fifteen zeros and two digit widths wide, and two
    // more to the type: the type at 24, every later column moved with it.
    std::string expected =
        Margin + L(Rule) + TitleLine("File class ITEMS   " + Stamp(), 1) + L() +
        L("No.  Name               Type        Subtype     Index  Flags      Description") + L(Rule) +
        L("1    ID                 Long integer            1      Yes/Plain") +
        L("2    NAME               Character   40          -      Yes/Plain") +
        L("3    AMOUNT             Number 2dp              -      Yes/Plain") + L() + L() + L() +
        L("No.  Name               Size    Kind    Order   Fields") + L(Rule) +
        L("1                       Parts   No      Yes     ID") + L() + L("Record size: 18 to 62 bytes") +
        L("1000 records need 52000 to 127000 bytes") + Margin;
    EXPECT_EQ(Output(), expected);
    // "Print class" prints a file class's own listing.
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(m_folder.Path("class.txt").c_str()), nullptr), 0);
    EXPECT_TRUE(PrintClassListing(ClassTypeFile, m_library, items));
    CloseAllChannels();
    Bytes bytes = ReadAll(m_folder.Path("class.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST_F(ListingTest, ANameColumnIsWidenedToTheWidestNameAndTheLaterColumnsKeepTheirDistances) {
    int16_t error = 0;
    auto* job = new ListingJob(OutputToFile, nullptr, 0, 0, nullptr, error, &Title("Fitted"));
    ASSERT_EQ(error, 0);
    struct Case {
        std::vector<std::string> names;
        std::vector<int16_t> after;
    };
    const Case cases[] = {
        // At least fifteen zeros: 17 characters, and 2 more.
        {{}, {0, 5, 24, 36, 40}},
        {{"ID", "NAME"}, {0, 5, 24, 36, 40}},
        {{"A_VERY_LONG_FIELD_NAME_X", "ID"}, {0, 5, 33, 45, 49}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> columns = {0, 5, 22, 34, 38};
        FitNameColumn(*job, c.names, columns.data(), 2, 4);
        EXPECT_EQ(columns, c.after) << c.names.size();
    }
    job->End();
}

} // namespace
