// The main road without windows: the real program started headless with a
// library named on its command line (without its extension, in quotes with
// blanks), which runs the start-up class's method 0. The library is the
// example's, made by the example's tool from examples/road/, with a method 0
// of the road's own that calls the figures method and quits: the first run
// creates the data file, inserts 10,000 records, finds, changes and deletes
// one, sums them and writes the figures; the second run opens the same data
// file and writes the figures again into a second file. Each run ends by
// itself with exit code 0 and nothing on standard error (where a message box
// would show), within two minutes. The library's methods, its file class
// and its settings other than setting 1 come out of both runs as they went
// in.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/print_tools.h"

namespace {

using namespace main_road;

TEST_F(MainRoadTest, TwoRunsOfTheStartMethodOverOneDataFile) {
    const std::string name = "My Road.zv7";
    Outcome made = MakeLibrary(name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    LibraryImage before = Image(name);
    ASSERT_GE(before.classes.size(), 2u);

    // Run 1: the data file is made and filled, the figures written.
    Outcome first = Run("My Road");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.errors, "");
    std::string figures = ReadFile(Work() / "road-figures-1.txt");
    EXPECT_EQ(figures.substr(0, figures.find("\r\n")), "records 9999") << figures;
    size_t total = figures.find("total ");
    ASSERT_NE(total, std::string::npos) << figures;
    EXPECT_DOUBLE_EQ(std::atof(figures.c_str() + total + 6), 12501941.5) << figures;
    EXPECT_NE(figures.find("\r\n1234 found "), std::string::npos) << figures;
    EXPECT_EQ(figures.substr(figures.size() - 2), "\r\n");

    // Run 2: the same data file is opened; the figures are the same.
    Outcome second = Run("My Road");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.errors, "");
    EXPECT_EQ(ReadFile(Work() / "road-figures-2.txt"), figures);

    // The library comes out of both runs as it went in.
    LibraryImage after = Image(name, "road-data");
    EXPECT_EQ(after.dataCheck, 0);
    EXPECT_EQ(after.items, 9999);
    // (Opening the library may add its system tables; the classes it held
    // stay as they were.)
    for (const auto& [className, bytes] : before.classes) {
        auto kept = std::find_if(after.classes.begin(), after.classes.end(),
                                 [&](const auto& entry) { return entry.first == className; });
        ASSERT_NE(kept, after.classes.end()) << className;
        EXPECT_EQ(kept->second, bytes) << className;
    }
    EXPECT_EQ(after.settings, before.settings);
    // Setting 1 alone changed: it names the data file the runs opened.
    EXPECT_NE(after.setting1, before.setting1);
    EXPECT_NE(after.setting1.find("ROAD-DATA"), std::string::npos) << after.setting1;
}

TEST_F(MainRoadTest, TheExampleLibraryIsMadeFromItsTexts) {
    Outcome made = MakeLibrary("ROAD.zv7", nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(made.errors, "");
    LibraryImage image = Image("ROAD.zv7");
    std::vector<std::string> names;
    for (const auto& [className, bytes] : image.classes)
        names.push_back(className);
    EXPECT_NE(std::find(names.begin(), names.end(), "ITEMS"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "STARTUP"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ENTRY"), names.end());
    // A text that does not compile stops the tool with its message and
    // leaves no library.
    fs::create_directories(m_root / "bad");
    std::ofstream(m_root / "bad/0-Start.txt", std::ios::binary) << "Beep\r\nFrobnicate the widgets\r\n";
    Outcome bad = RunProgram(Work(),
                             {ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(), Work().string(),
                              "BAD.zv7", (m_root / "bad/0-Start.txt").string()},
                             m_root / "config", m_root / "runtime", 60);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.errors.find("Frobnicate the widgets"), std::string::npos) << bad.errors;
    EXPECT_FALSE(fs::exists(Work() / "BAD.zv7"));
}

} // namespace

// The report road: each run prints the library's report class ITEMLIST to
// the "PDF file" printer and then to a text file of pages of 66 lines. The
// items are listed in ID order in groups of a thousand IDs, each group ended
// by its count and the sum of its amounts, the totals at the end and the
// page number at the foot of every page. The figures are checked against
// the data the road leaves: items 1 to 10,000 of amount ID/4, 5000 raised by
// 1000, 1234 deleted.
class ReportRoad : public MainRoadTest {
protected:
    struct Group {
        int count = 0;
        double sum = 0;
    };
    static std::vector<Group> Expected() {
        std::vector<Group> groups(11);
        for (int id = 1; id <= 10000; ++id) {
            if (id == 1234)
                continue;
            Group& group = groups[static_cast<size_t>((id - 1) / 1000 + 1)];
            ++group.count;
            group.sum += id / 4.0 + (id == 5000 ? 1000 : 0);
        }
        for (size_t n = 1; n <= 10; ++n) {
            groups[0].count += groups[n].count;
            groups[0].sum += groups[n].sum;
        }
        return groups;
    }
    // The words of a line, blanks between them taken out.
    static std::vector<std::string> Words(const std::string& line) {
        std::vector<std::string> words;
        std::string word;
        for (char c : line + " ") {
            if (c == ' ' || c == '\r' || c == '\f') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word.push_back(c);
            }
        }
        return words;
    }
    // The text's lines that open with "Group" and hold "count", then the
    // one that opens "Totals": each against its expected figures; the
    // items' lines in ID order; the last page number.
    static void CheckListing(const std::string& text, const std::string& what, int& lastPage) {
        SCOPED_TRACE(what);
        std::vector<Group> groups = Expected();
        size_t group = 1;
        int items = 0;
        int previousId = 0;
        bool totals = false;
        lastPage = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::vector<std::string> words = Words(text.substr(start, end - start));
            start = end + 1;
            if (words.empty())
                continue;
            if (words[0] == "Page" && words.size() == 2) {
                EXPECT_EQ(std::atoi(words[1].c_str()), lastPage + 1);
                lastPage = std::atoi(words[1].c_str());
            } else if (words[0] == "Group" && words.size() == 5 && words[2] == "count") {
                ASSERT_LE(group, 10u);
                EXPECT_EQ(words[1], std::to_string(group));
                EXPECT_EQ(std::atoi(words[3].c_str()), groups[group].count) << "group " << group;
                EXPECT_DOUBLE_EQ(std::atof(words[4].c_str()), groups[group].sum) << "group " << group;
                ++group;
            } else if (words[0] == "Totals" && words.size() == 4) {
                totals = true;
                EXPECT_EQ(std::atoi(words[2].c_str()), groups[0].count);
                EXPECT_DOUBLE_EQ(std::atof(words[3].c_str()), groups[0].sum);
            } else if (words.size() == 4 && words[1] == "Item") {
                int id = std::atoi(words[0].c_str());
                EXPECT_GT(id, previousId);
                EXPECT_EQ(words[2], words[0]);
                EXPECT_EQ((id - 1) / 1000 + 1, static_cast<int>(group)) << "item " << id;
                previousId = id;
                ++items;
            }
        }
        EXPECT_EQ(group, 11u);
        EXPECT_TRUE(totals);
        EXPECT_EQ(items, groups[0].count);
        EXPECT_GT(lastPage, 1);
    }
};

TEST_F(ReportRoad, TheItemListToThePrinterAndToAFileInBothRuns) {
    const std::string name = "My Road.zv7";
    Outcome made = MakeLibrary(name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    Outcome first = Run("My Road");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.errors, "");
    Outcome second = Run("My Road");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.errors, "");

    std::string report = ReadFile(Work() / "road-report.txt");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(ReadFile(Work() / "road-report-2.txt"), report);
    EXPECT_EQ(report.compare(0, 11, "ITEM LIST\r\n"), 0) << report.substr(0, 80);
    int filePages = 0;
    CheckListing(report, "road-report.txt", filePages);
    // The method's own count and sum over the data file agree.
    std::string figures = ReadFile(Work() / "road-figures-1.txt");
    Group all = Expected()[0];
    EXPECT_EQ(figures.substr(0, figures.find("\r\n")), "records " + std::to_string(all.count)) << figures;
    size_t total = figures.find("total ");
    ASSERT_NE(total, std::string::npos) << figures;
    EXPECT_DOUBLE_EQ(std::atof(figures.c_str() + total + 6), all.sum) << figures;

    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed to read the printed document";
    std::vector<std::string> documents;
    for (const auto& entry : fs::directory_iterator(Pdf()))
        documents.push_back(entry.path().string());
    // One document a run.
    ASSERT_EQ(documents.size(), 2u);
    for (const std::string& document : documents) {
        std::string text = RunPrintTool("pdftotext -layout '" + document + "' -");
        int pages = 0;
        CheckListing(text, document, pages);
        EXPECT_EQ(std::to_string(pages), PdfInfoValue(document, "Pages"));
        // The report's objects take the library's report font, 10 points:
        // the first word stands at least 8 points high on the page.
        std::string box = RunPrintTool("pdftotext -bbox -f 1 -l 1 '" + document + "' -");
        size_t word = box.find("<word");
        ASSERT_NE(word, std::string::npos) << box.substr(0, 400);
        double top = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(box.c_str() + box.find("yMin=", word), "yMin=\"%lf\" xMax=\"%*f\" yMax=\"%lf\"",
                              &top, &bottom),
                  2)
            << box.substr(word, 200);
        EXPECT_GE(bottom - top, 8.0) << box.substr(word, 200);
    }
}
