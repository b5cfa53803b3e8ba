// A whole report to a text file and to the PDF printer: 100 items under a
// report heading and a page header, subtotalled by two sort levels, with
// totals and a footer on every page. The file is compared byte for byte
// with tests/output/reference/report_text.txt, composed by hand from the
// layout: pages of 66 lines, each ended by a form feed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "library/manage/system_tables.h"
#include "platform/settings/profile.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/printer/printer_device.h"
#include "tests/platform/print_tools.h"

#include "output/report_fields.h"
#include "tests/output/report_fixture.h"

using namespace report_test;

namespace {

// One item list is printed through different outputs, and the result is read back from disk.
// ItemList writes the items, sets the sort levels and builds and saves the layout, so it has to
// run before PrintReport; each test then chooses the destination in the shared settings. The text
// file is compared with a reference, while the PDF is examined with command line tools, and those
// tests are skipped where the tools are not installed. The output channel or printer is shut down
// before its file is read.
const char* const Heading = "ID   NAME          AMOUNT";

class ReportText : public ReportTest {
protected:
    void ItemObject(int16_t line, int16_t column, int16_t width, int16_t field,
                    std::initializer_list<int16_t> options = {}, bool right = false) {
        // Column and width come in characters and are scaled by Char to layout units. SetAlignment
        // names no object, so it has to follow the Add it belongs to.
        Add(ObjectTypeEntry, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(width * Char),
            -1, options, [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(field)); });
        if (right)
            SetAlignment(1);
    }
    void ItemList() {
        MakeItemFile();
        // Written out of order: the run sorts them.
        for (int n = 0; n < 100; ++n) {
            // 37 and 100 share no factor, so n from 0 to 99 gives each id from 1 to 100 once: 1,
            // 38, 75, 12 and so on. Id 38 falls in G2 as part2 with the amount 47.50; a group has
            // 25 ids and a part 5 in a row.
            int id = (n * 37) % 100 + 1;
            WriteItem("G" + std::to_string((id - 1) / 25 + 1), "part" + std::to_string(((id - 1) / 5) % 5),
                      id * 1.25, id);
        }
        CommitItems();
        m_settings.mainFile.CopyFrom(ItemField(1));
        m_settings.sortCount = 3;
        // Group and name are the two subtotalled levels. The id comes third without a subtotal,
        // just to put the records of one part in order.
        int16_t fields[] = {ItemGroup, ItemName, ItemId};
        for (int16_t level = 1; level <= 3; ++level) {
            m_settings.sortFields[level].reference.CopyFrom(ItemField(fields[level - 1]));
            m_settings.sortFields[level].subtotal = level < 3 ? 1 : 0;
        }
        Marker(0, SectionReportHeading);
        Label(1, 0, "ITEM LIST");
        Marker(2, SectionPageHeader);
        Label(3, 0, Heading);
        Marker(4, SectionFirstGroupHeading);
        Label(5, 0, "Group");
        ItemObject(5, 6, 10, ItemGroup);
        Marker(6, SectionRecord);
        ItemObject(7, 0, 5, ItemId);
        ItemObject(7, 5, 10, ItemName);
        ItemObject(7, 15, 10, ItemAmount, {ReportOptionTotalled}, true);
        // Subtotal sections count back from the totals: minus 2 belongs to level 2, the name, and
        // minus 1 to level 1, the group. The amount is marked as totalled in the record section
        // alone; the same field in these sections prints the sum.
        Marker(8, SectionTotals - 2);
        Label(9, 2, "subtotal");
        ItemObject(9, 15, 10, ItemAmount, {}, true);
        Marker(10, SectionTotals - 1);
        Label(11, 0, "group total");
        ItemObject(11, 15, 10, ItemAmount, {}, true);
        Marker(12, SectionTotals);
        Label(13, 0, "grand total");
        ItemObject(13, 15, 10, ItemAmount, {}, true);
        Marker(14, SectionPageFooter, 0, 0, 0, 0, {36});
        Label(15, 0, "-- end of page --");
        Marker(16, SectionEndOfLayout);
        SaveClass();
    }
};

std::string ReadFile(const std::string& path) {
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(ReportText, AHundredItemsToAFileOfPagesOf66Lines) {
    ItemList();
    std::string path = m_folder + "/items.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    // The shift binds tighter than the or, so the value is 66 + 1024 = 1090: the page length with
    // bit 10 set beside it.
    m_settings.destinationSettings = 66 | 1u << 10;
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    CloseAllChannels();
    std::string expected = ReadFile(std::string(ZERVA_REFERENCE_DIR) + "/report_text.txt");
    // An empty reference would match an empty report, so it is ruled out before the comparison.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(path), expected);
}

namespace {

// Gives the answer false whatever it is asked, so the print run goes on without a user.
bool NeverCancel(bool, bool& answer) {
    answer = false;
    return true;
}

} // namespace

TEST_F(ReportText, TheSameReportToThePdfPrinter) {
    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext") || !HavePrintTool("qpdf"))
        GTEST_SKIP() << "poppler-utils and qpdf are needed to read the document";
    std::string out = m_folder + "/pdf";
    std::filesystem::create_directories(out);
    platform::WriteProfileString("zervapdf", "Folder", out.c_str());
    SetReportOutputPoll(NeverCancel);
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    ItemList();
    m_settings.destination = OutputToPrinter;
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    // The poll function is taken out again so that it does not stay in place for later tests.
    SetReportOutputPoll(nullptr);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    std::string text = RunPrintTool("pdftotext -layout '" + files[0] + "' -");
    std::vector<std::string> order = {
        "ITEM LIST", "Group", "G1", "part0", "1.25", "subtotal",    "18.75",   "group total",
        "406.25",    "G2",    "G3", "G4",    "100",  "grand total", "6312.50", "-- end of page --"};
    // Each search starts behind the previous match, so the texts must appear in this order. The
    // first subtotal is (1+2+3+4+5) * 1.25 = 18.75, group G1 is 325 * 1.25 = 406.25, and all items
    // are 5050 * 1.25 = 6312.50.
    size_t at = 0;
    for (const std::string& want : order) {
        size_t found = text.find(want, at);
        ASSERT_NE(found, std::string::npos) << want << " in\n" << text;
        at = found + want.size();
    }
    // A footer on every page.
    int footers = 0;
    for (size_t n = text.find("-- end of page --"); n != std::string::npos;
         n = text.find("-- end of page --", n + 1))
        ++footers;
    EXPECT_EQ(std::to_string(footers), PdfInfoValue(files[0], "Pages"));
    // Error output is merged in so that the messages of a failed check show up in the test log.
    std::string check = RunPrintTool("qpdf --check '" + files[0] + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

// Texts are measured on the printer on every page, not only on the first:
// the right-aligned amounts end at one edge on both pages of the document.
TEST_F(ReportText, TheAmountsEndAtOneEdgeOnEveryPrintedPage) {
    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed to read the document";
    std::string out = m_folder + "/pdf";
    std::filesystem::create_directories(out);
    platform::WriteProfileString("zervapdf", "Folder", out.c_str());
    SetReportOutputPoll(NeverCancel);
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    // The library's report font, 10 points, so that the items fill two pages.
    LoadLibrarySystemTables(m_library);
    ItemList();
    m_settings.destination = OutputToPrinter;
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    SetReportOutputPoll(nullptr);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    // With a single page the comparison across pages would prove nothing.
    ASSERT_GE(std::atoi(PdfInfoValue(files[0], "Pages").c_str()), 2);
    std::string boxes = RunPrintTool("pdftotext -bbox '" + files[0] + "' -");
    // The right edge of every amount (a word with two decimals), by page.
    std::vector<std::vector<double>> edges;
    // Page tags and amounts are matched in one scan, so a page tag tells where the amounts after
    // it belong. Ids and names lack the two decimals and do not match; group 1 is the right edge.
    std::regex word(
        R"re(<page |<word xMin="[0-9.]+" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>([0-9]+\.[0-9][0-9])</word>)re");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator();
         ++it) {
        if (it->str(0) == "<page ")
            edges.emplace_back();
        else if (!edges.empty())
            edges.back().push_back(std::atof(it->str(1).c_str()));
    }
    ASSERT_GE(edges.size(), 2u);
    ASSERT_FALSE(edges[0].empty());
    // Subtotals and totals stand in the same column as the item amounts, so all of them are held
    // to the edge of the first amount on page one.
    for (size_t page = 0; page < edges.size(); ++page)
        for (double edge : edges[page])
            EXPECT_NEAR(edge, edges[0][0], 0.5) << "page " << page + 1;
}
