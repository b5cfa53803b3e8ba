// The repeating-row road: the example's library as it is, the real program
// started with it on a private Xvfb server and driven by the window road's
// probe through the window LINES (window_road_probe.cpp --lines): ENTRY's
// button Lines opens it while ENTRY enters data, the field shows the items
// of the list its method 0 built, line by line under its headings
// (reference/lines_open.png); four pages down (lines_paged.png) the amount
// of line 45 is typed anew (lines_typed.png), and OK closes it after its
// method has compared every line with its record and written back the one
// that changed; then ENTRY is cancelled and the main window closed. The
// program ends with exit code 0 and nothing on standard error, and the data
// file holds every item as the start-up method made it but item 45.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace main_road;

class RepeatingRowRoad : public MainRoadTest {
protected:
    // The items' count, the sum of their amounts and the amounts of items
    // 44 to 46, read by a method of a library of the same classes.
    std::string Figures(const std::string& library) {
        EXPECT_EQ(MakeLibrary(library + ".zv7", "Local variable COUNT (Long integer)\r\n"
                                                "Local variable TOTAL (Number 2dp)\r\n"
                                                "Set main file {ITEMS}\r\n"
                                                "Open data file {road-data}\r\n"
                                                "Calculate COUNT as {0}\r\n"
                                                "Calculate TOTAL as {0}\r\n"
                                                "Find first on ITEMS:ID\r\n"
                                                "While flag true\r\n"
                                                "Calculate COUNT as {COUNT+1}\r\n"
                                                "Calculate TOTAL as {TOTAL+ITEMS:AMOUNT}\r\n"
                                                "Next record on ITEMS:ID\r\n"
                                                "End while\r\n"
                                                "Set output file {lines.txt}\r\n"
                                                "Write to file (Line end) {[COUNT] [TOTAL]}\r\n"
                                                "Find by index on ITEMS:ID {44}\r\n"
                                                "Write to file (Line end) {[ITEMS:AMOUNT]}\r\n"
                                                "Find by index on ITEMS:ID {45}\r\n"
                                                "Write to file (Line end) {[ITEMS:AMOUNT]}\r\n"
                                                "Find by index on ITEMS:ID {46}\r\n"
                                                "Write to file (Line end) {[ITEMS:AMOUNT]}\r\n"
                                                "Close output file\r\n"
                                                "Quit program\r\n")
                      .exitCode,
                  0);
        Outcome check = Run(library);
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.errors, "");
        return ReadFile(Work() / "lines.txt");
    }
};

TEST_F(RepeatingRowRoad, UnderXvfb) {
    if (std::string(ZERVA_WINDOW_ROAD_PROBE).empty())
        GTEST_SKIP() << "the window road's probe needs X11 with XTest and cairo";
    Outcome made = MakeLibrary("ROAD.zv7", nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    Outcome run = RunProbe(ZERVA_WINDOW_ROAD_PROBE, "ROAD", {"--lines"}, 240);
    if (run.exitCode == 77)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Image("ROAD.zv7", "road-data").dataCheck, 0);

    // The start-up method made items 1 to 10,000 with amounts of a
    // quarter of their IDs, raised 5000's by 1,000 and deleted 1234; item
    // 45's amount, typed anew as 7.5 on its line, is the one written back.
    EXPECT_EQ(Figures("CHECK"), "9999 12501937.75\r\n11.00\r\n7.50\r\n11.50\r\n");
}

} // namespace
