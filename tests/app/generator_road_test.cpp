// The generator road: the example's library made twice, first with the
// road's start (the figures method makes the data file road-data, then the
// program quits), then with a start that opens that data file and sends
// reports to the printer. The real program is started on it on a private
// Xvfb server and driven by the generator road's probe
// (generator_road_probe.cpp tells the steps): the Design menu's chooser,
// its OK on ITEMS, the window generator's OK, and the generated window
// shown on ITEMS, and its Next button pressed twice to show the second
// item; with that window in front, the columnar report C_ITEMS made through
// the report generator, then the menu generator's menu of W_ITEMS and
// C_ITEMS, whose title shows on the bar at once, whose line opens the
// window again and whose other line prints the report to the "PDF file"
// printer; then the main window is closed. The program ends with exit code
// 0 and nothing on standard error within two minutes, the library then
// holds the classes W_ITEMS, C_ITEMS and MAIN_MENU beside the classes it
// had, which are as the tool made them, and the document lists every item
// the road leaves.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/print_tools.h"

namespace {

using namespace main_road;

class GeneratorRoad : public MainRoadTest {};

TEST_F(GeneratorRoad, UnderXvfb) {
    if (std::string(ZERVA_GENERATOR_ROAD_PROBE).empty())
        GTEST_SKIP() << "the generator road's probe needs X11 with XTest and cairo";
    const std::string name = "GEN.zv7";
    Outcome made = MakeLibrary(name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    Outcome figures = Run("GEN");
    ASSERT_EQ(figures.exitCode, 0) << figures.errors;
    made = MakeLibrary(name, "Open data file {road-data}\r\nSend to printer\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    LibraryImage before = Image(name);
    // The figures run printed its own list: the folder is left to the road.
    for (const auto& entry : std::filesystem::directory_iterator(Pdf()))
        std::filesystem::remove(entry.path());

    if (!ExpectCleanProbeRun(ZERVA_GENERATOR_ROAD_PROBE, "GEN", "", {Pdf().string()}))
        return;

    LibraryImage after = Image(name);
    auto held = [&](const std::string& className) {
        return std::find_if(after.classes.begin(), after.classes.end(),
                            [&](const auto& entry) { return entry.first == className; });
    };
    for (const char* made : {"W_ITEMS", "C_ITEMS", "MAIN_MENU"}) {
        ASSERT_NE(held(made), after.classes.end()) << made;
        EXPECT_FALSE(held(made)->second.empty()) << made;
    }
    for (const auto& [className, bytes] : before.classes) {
        auto kept = held(className);
        ASSERT_NE(kept, after.classes.end()) << className;
        EXPECT_EQ(kept->second, bytes) << className;
    }

    // The columnar report: its heading, then a line a record (ID, name and
    // amount, in ID order) for the 9,999 items the road leaves.
    if (!HavePrintTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed to read the printed document";
    std::vector<std::string> documents;
    for (const auto& entry : std::filesystem::directory_iterator(Pdf()))
        documents.push_back(entry.path().string());
    ASSERT_EQ(documents.size(), 1u);
    std::istringstream text(RunPrintTool("pdftotext -layout '" + documents[0] + "' -"));
    std::string line;
    int rows = 0, lastId = 0;
    bool heading = false, ordered = true;
    while (std::getline(text, line)) {
        heading = heading || line.find("Column report") != std::string::npos;
        int id = 0;
        char name[32] = {};
        double amount = 0;
        if (std::sscanf(line.c_str(), " %d Item %31s %lf", &id, name, &amount) != 3)
            continue;
        ++rows;
        ordered = ordered && id > lastId && std::to_string(id) == name &&
                  amount == id / 4.0 + (id == 5000 ? 1000 : 0);
        lastId = id;
    }
    EXPECT_TRUE(heading);
    EXPECT_EQ(rows, 9999);
    EXPECT_EQ(lastId, 10000);
    EXPECT_TRUE(ordered);
}

} // namespace
