// The context menus of a screen report window and its commands, with the
// built resource library on the headless display.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/counted_string.h"
#include "output/output_job.h"
#include "output/screen_report_menus.h"
#include "output/screen_report_painting.h"
#include "shell/native_windows/installed_menus.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

class ScreenReportMenus : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        ASSERT_NE(m_texts.Module(), nullptr);
        view.job = &job;
        view.shown = true;
        job.storedPages = 2;
        job.pageHeight = 99;
    }
    void TearDown() override {
        for (uint16_t instance : m_held)
            InstalledMenus().Release(instance, false);
        NativeWindowTest::TearDown();
    }
    uint16_t Prepare() {
        uint16_t instance = PrepareScreenReportMenu(view, 0);
        if (instance != 0)
            m_held.push_back(instance);
        return instance;
    }
    static std::vector<int32_t> Commands(uint16_t instance) {
        std::vector<int32_t> commands;
        for (const MenuLine& line : InstalledMenus().Instance(instance)->lines)
            commands.push_back(line.command);
        return commands;
    }

    test_support::ResourceLibraryScope m_texts;
    std::vector<uint16_t> m_held;
    OutputJob job;
    ScreenReportView view;
};

} // namespace

TEST_F(ScreenReportMenus, TheReportMenuChecksPageModeAndPrintsAllOnceComplete) {
    view.layout = LayOutScreenReport(job, {false, true, false}, 300, 200);
    uint16_t menu = Prepare();
    ASSERT_NE(menu, 0);
    InstalledMenuTable& menus = InstalledMenus();
    EXPECT_EQ(menus.Instance(menu)->menuNumber, ScreenReportMenuNumber);
    EXPECT_STREQ(String255(menus.Instance(menu)->title).CText(), "Report");
    EXPECT_EQ(Commands(menu), (std::vector<int32_t>{2901, 2902, 2903, 2904}));
    EXPECT_TRUE(menus.IsLineChecked(menu, CommandSwitchPageMode));
    EXPECT_FALSE(menus.IsLineEnabled(menu, CommandPrintAllPages));
    EXPECT_TRUE(menus.IsLineEnabled(menu, CommandPrintCurrentPage));

    job.complete = true;
    view.layout = LayOutScreenReport(job, {false, false, false}, 300, 200);
    menu = Prepare();
    EXPECT_FALSE(menus.IsLineChecked(menu, CommandSwitchPageMode));
    EXPECT_TRUE(menus.IsLineEnabled(menu, CommandPrintAllPages));
}

TEST_F(ScreenReportMenus, APreviewHasItsOwnMenuAndAHiddenWindowNone) {
    view.layout = LayOutScreenReport(job, {true, false, false}, 300, 200);
    uint16_t menu = Prepare();
    ASSERT_NE(menu, 0);
    EXPECT_EQ(InstalledMenus().Instance(menu)->menuNumber, ScreenReportPreviewMenuNumber);
    EXPECT_STREQ(String255(InstalledMenus().Instance(menu)->title).CText(), "Preview");
    EXPECT_EQ(Commands(menu), (std::vector<int32_t>{2901, 2902}));

    view.shown = false;
    EXPECT_EQ(Prepare(), 0);
}

TEST(ScreenReportCommands, CommandsAreToldApartByTheirLastTwoDigits) {
    struct Case {
        int32_t command;
        ScreenReportCommand expected;
    } cases[] = {
        {2901, ScreenReportCommand::PrintCurrentPage},
        {2902, ScreenReportCommand::PrintAllPages},
        {2903, ScreenReportCommand::OpenPreview},
        {2904, ScreenReportCommand::SwitchPageMode},
        {6104, ScreenReportCommand::SwitchPageMode},
        {2905, ScreenReportCommand::None},
        {2900, ScreenReportCommand::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeScreenReportCommand(c.command), c.expected) << c.command;
}
