// The window road: the example's library as it is (its start-up method runs
// the figures method, then opens the window ENTRY), the real program started
// with it on a private Xvfb server and driven by the window road's probe as a
// user drives it (window_road_probe.cpp tells the steps): an amount that is
// not a number refused, an item stored, found again by its ID, the window
// closed, then the main window. The program ends with exit code 0 and
// nothing on standard error within two minutes. The data file then holds
// the road's 9,999 items and the stored one, 10,001, with its name and
// amount, and checks clean; the library's classes are byte for byte as the
// tool made them.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace main_road;

class WindowRoad : public MainRoadTest {};

TEST_F(WindowRoad, UnderXvfb) {
    if (std::string(ZERVA_WINDOW_ROAD_PROBE).empty())
        GTEST_SKIP() << "the window road's probe needs X11 with XTest and cairo";
    const std::string name = "ROAD.zv7";
    Outcome made = MakeLibrary(name, nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    LibraryImage before = Image(name);

    if (!ExpectCleanProbeRun(ZERVA_WINDOW_ROAD_PROBE, "ROAD"))
        return;

    LibraryImage after = Image(name, "road-data");
    EXPECT_EQ(after.dataCheck, 0);
    EXPECT_EQ(after.items, 10000);
    // (Opening the library may add its system tables; the classes it held
    // stay as they were.)
    for (const auto& [className, bytes] : before.classes) {
        auto kept = std::find_if(after.classes.begin(), after.classes.end(),
                                 [&](const auto& entry) { return entry.first == className; });
        ASSERT_NE(kept, after.classes.end()) << className;
        EXPECT_EQ(kept->second, bytes) << className;
    }

    // The stored item, read by a method of a library of the same classes.
    ASSERT_EQ(MakeLibrary("CHECK.zv7", "Set main file {ITEMS}\r\n"
                                       "Open data file {road-data}\r\n"
                                       "Find by index on ITEMS:ID {10001}\r\n"
                                       "Set output file {stored.txt}\r\n"
                                       "Write to file (Line end) {[ITEMS:ID] [ITEMS:NAME] [ITEMS:AMOUNT]}\r\n"
                                       "Close output file\r\n"
                                       "Quit program\r\n")
                  .exitCode,
              0);
    Outcome check = Run("CHECK");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.errors, "");
    EXPECT_EQ(ReadFile(Work() / "stored.txt"), "10001 Widget 12.50\r\n");
}

// A second program, started without a display on a library of its own,
// pokes a name into ITEMS:NAME of the road's library over DDE while ENTRY
// waits for an item: once the first program's next idle has stored it,
// the field NAME shows it (the probe compares the field with
// variable_change_poked.png). Cancel then closes the window as on the road,
// and the program ends cleanly with no item stored.
TEST_F(WindowRoad, ANamePokedByAnotherProgramShowsInItsField) {
    if (std::string(ZERVA_WINDOW_ROAD_PROBE).empty())
        GTEST_SKIP() << "the window road's probe needs X11 with XTest and cairo";
    Outcome made = MakeLibrary("ROAD.zv7", nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    made = MakeLibrary("POKER.zv7", "Calculate #S1 as {'Gadget'}\r\n"
                                    "Open DDE channel {Zerva7|ROAD}\r\n"
                                    "Poke DDE item #S1 {ITEMS:NAME}\r\n"
                                    "Quit program\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    Outcome run = RunProbe(ZERVA_WINDOW_ROAD_PROBE, "ROAD", {"POKER"});
    if (run.exitCode == 77)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Image("ROAD.zv7", "road-data").items, 9999);
}

} // namespace
