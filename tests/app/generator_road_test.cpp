// The generator road: the example's library made twice, first with the
// road's start (the figures method makes the data file road-data, then the
// program quits), then with a start that only opens that data file. The
// real program is started on it on a private Xvfb server and driven by the
// generator road's probe (generator_road_probe.cpp tells the steps): the
// Design menu's chooser, its OK on ITEMS, the window generator's OK, and
// the generated window shown on ITEMS, and its Next button pressed twice
// to show the second item; the menu generator's menu of W_ITEMS, whose line
// opens the window again; then the main window is closed. The
// program ends with exit code 0 and nothing on standard error within two
// minutes, and the library then holds the window class W_ITEMS and the
// menu class MAIN_MENU beside the classes it had, which are as the tool
// made them.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
    made = MakeLibrary(name, "Open data file {road-data}\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    LibraryImage before = Image(name);

    if (!ExpectCleanProbeRun(ZERVA_GENERATOR_ROAD_PROBE, "GEN"))
        return;

    LibraryImage after = Image(name);
    auto held = [&](const std::string& className) {
        return std::find_if(after.classes.begin(), after.classes.end(),
                            [&](const auto& entry) { return entry.first == className; });
    };
    for (const char* made : {"W_ITEMS", "MAIN_MENU"}) {
        ASSERT_NE(held(made), after.classes.end()) << made;
        EXPECT_FALSE(held(made)->second.empty()) << made;
    }
    for (const auto& [className, bytes] : before.classes) {
        auto kept = held(className);
        ASSERT_NE(kept, after.classes.end()) << className;
        EXPECT_EQ(kept->second, bytes) << className;
    }
}

} // namespace
