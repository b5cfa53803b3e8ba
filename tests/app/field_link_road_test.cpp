// The field link road: the example's library as it is (its start-up method
// opens the window ENTRY), the real program started with it on a private
// Xvfb server and driven by the field link road's probe
// (field_link_road_probe.cpp tells the steps): the ID field's own copy,
// with nothing selected and then with text selected, puts its link on the desktop's
// clipboard, and the probe, another client of the display, reads it back:
// the program's DDE service, the topic its DDE server answers for the
// library ROAD.zv7, and the field's variable. The program ends with exit
// code 0 and nothing on standard error.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace main_road;

class FieldLinkRoad : public MainRoadTest {};

TEST_F(FieldLinkRoad, UnderXvfb) {
    if (std::string(ZERVA_FIELD_LINK_ROAD_PROBE).empty())
        GTEST_SKIP() << "the field link road's probe needs X11 with XTest and cairo";
    Outcome made = MakeLibrary("ROAD.zv7", nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    Outcome run = RunProbe(ZERVA_FIELD_LINK_ROAD_PROBE, "ROAD", {"Zerva7", "ROAD", "ID"});
    if (run.exitCode == 77)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
}

// The second road (field_link_paste_road_probe.cpp tells the steps): the
// link copied in one run of the program on ROAD.zv7 is pasted through the
// Edit menu into the ID field of a second run on a library of its own,
// LINKED.zv7 (its start-up makes an empty data file and opens ENTRY); the
// second run's field shows the first run's value and follows its changes
// over DDE until its links are removed. Both runs end with exit code 0 and
// nothing on standard error.
TEST_F(FieldLinkRoad, PastedIntoASecondRunUnderXvfb) {
    if (std::string(ZERVA_FIELD_LINK_PASTE_ROAD_PROBE).empty())
        GTEST_SKIP() << "the field link road's probe needs X11 with XTest and cairo";
    Outcome made = MakeLibrary("ROAD.zv7", nullptr);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    made = MakeLibrary("LINKED.zv7", "Create data file {linked-data}\r\nOpen window ENTRY\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    ExpectCleanProbeRun(ZERVA_FIELD_LINK_PASTE_ROAD_PROBE, "ROAD", "", {"LINKED"});
}

} // namespace
