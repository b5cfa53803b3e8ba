// The stand-ins of the running program's values answer as a program whose
// record is not built yet and whose screen is not measured: no record, no
// window, no queues, the fresh settings record's colours, buttons up.
#include <gtest/gtest.h>

#include "core/host/headless_host.h"
#include "core/host/host.h"
#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/bit_set.h"
#include "tests/support/host_snapshot.h"

namespace {

// The test binary runs with the application's parts installed: the stand-ins
// are put in for one test and the application's parts put back after it.
class ProgramStateStandInsTest : public testing::Test {
protected:
    void SetUp() override { InstallHeadlessHost(); }

private:
    HostSnapshot m_host;
};

TEST_F(ProgramStateStandInsTest, AnswerAsAProgramNotYetStarted) {
    EXPECT_EQ(FirstMissingHostService(), nullptr);

    ApplicationRecordServices& application = ProgramState().application;
    EXPECT_EQ(application.record(), nullptr);
    EXPECT_EQ(application.mainWindow(), nullptr);
    EXPECT_EQ(application.runState(), nullptr);
    EXPECT_EQ(application.actionQueue(nullptr), nullptr);
    EXPECT_STREQ(application.commandLine(nullptr), "");
    EXPECT_FALSE(application.deliverSystemEvent(31, true));

    ProgramSettingsServices& settings = ProgramState().settings;
    for (int32_t n = 1; n <= CustomColourCount; ++n)
        EXPECT_EQ(settings.customColour(n), DefaultCustomColours[n - 1]) << "colour " << n;
    uint8_t byte = 7;
    EXPECT_FALSE(settings.settingsByte(SettingsEventHooksOffset, &byte));
    EXPECT_EQ(byte, 7);
    std::string text = "kept";
    EXPECT_FALSE(settings.readSettingText(GeneralSection, "WindowPos", text));
    EXPECT_EQ(text, "kept");
    settings.shellFlags()->metricOption = 1;
    EXPECT_EQ(settings.shellFlags()->metricOption, 1);

    String255 name;
    EXPECT_FALSE(ProgramState().files.commandLineFileName("lib.zv7 /X", name, nullptr));
    EXPECT_FALSE(ProgramState().files.identifierCharacters()->Test('_'));

    EXPECT_EQ(ScreenValues().screenMeasures()->resolutionX, 0);
    EXPECT_EQ(ScreenValues().nationalCharacters()->decimalSeparator, '.');
    EXPECT_EQ(ScreenValues().threeDPen(0), nullptr);
    EXPECT_EQ(ScreenValues().windowColour(), 0xFFFFFFu);
    EXPECT_FALSE(MainLoopValues().isMouseButtonDown(true));
    EXPECT_FALSE(MainLoopValues().areMouseButtonsSwapped());
}

} // namespace
