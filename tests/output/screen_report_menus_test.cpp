// The context menus of a screen report window, its commands and events, with the
// built resource library on the headless display.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/counted_string.h"
#include "output/output_job.h"
#include "output/screen_report_events.h"
#include "output/screen_report_menus.h"
#include "output/screen_report_painting.h"
#include "output/screen_report_views.h"
#include "platform/gui/menus.h"
#include "shell/native_windows/installed_menus.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Builds a view and its job by hand, with no report window open, and puts the menu, command and
// event code to work on them directly. The fixture's view points at a job with two stored pages; a
// test lays the view out in the mode it wants and only then asks for a menu. What Prepare makes
// stays held until TearDown releases it. The two tests without the fixture decode bare command
// numbers, and send drops and closes to views of a job that has its destination open.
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
        // The held instances are released before the base class takes down the window environment.
        for (uint16_t instance : m_held)
            InstalledMenus().Release(instance, false);
        NativeWindowTest::TearDown();
    }
    uint16_t Prepare() {
        // Zero stands for no menu and is not held, so TearDown releases only real instances. A
        // test may prepare several; the earlier ones stay held too.
        uint16_t instance = PrepareScreenReportMenu(view, 0);
        if (instance != 0)
            m_held.push_back(instance);
        return instance;
    }
    // The instance must be a live one, as the result of the lookup is used at once. The commands
    // come in line order, so a comparison also checks the order of the menu.
    static std::vector<int32_t> Commands(uint16_t instance) {
        std::vector<int32_t> commands;
        for (const MenuLine& line : InstalledMenus().Instance(instance)->lines)
            commands.push_back(line.command);
        return commands;
    }

    test_support::ResourceLibraryScope m_texts;
    std::vector<uint16_t> m_held;
    // Declared before the view that points at it, so the view is destroyed first.
    OutputJob job;
    ScreenReportView view;
};

} // namespace

TEST_F(ScreenReportMenus, TheReportMenuChecksPageModeAndPrintsAllOnceComplete) {
    // The second flag is page mode, which the check mark follows.
    view.layout = LayOutScreenReport(job, {false, true, false}, 300, 200);
    uint16_t menu = Prepare();
    ASSERT_NE(menu, 0);
    InstalledMenuTable& menus = InstalledMenus();
    EXPECT_EQ(menus.Instance(menu)->menuNumber, ScreenReportMenuNumber);
    EXPECT_STREQ(String255(menus.Instance(menu)->title).CText(), "Report");
    EXPECT_EQ(Commands(menu), (std::vector<int32_t>{2901, 2902, 2903, 2904}));
    EXPECT_TRUE(menus.IsLineChecked(menu, CommandSwitchPageMode));
    // The job is not complete yet, so only the page in view can be printed.
    EXPECT_FALSE(menus.IsLineEnabled(menu, CommandPrintAllPages));
    EXPECT_TRUE(menus.IsLineEnabled(menu, CommandPrintCurrentPage));

    job.complete = true;
    view.layout = LayOutScreenReport(job, {false, false, false}, 300, 200);
    // Prepared again after both changes; the checks read this new instance.
    menu = Prepare();
    EXPECT_FALSE(menus.IsLineChecked(menu, CommandSwitchPageMode));
    EXPECT_TRUE(menus.IsLineEnabled(menu, CommandPrintAllPages));
}

TEST_F(ScreenReportMenus, APreviewHasItsOwnMenuAndAHiddenWindowNone) {
    // The first flag makes the view a preview, whose menu has neither the preview command nor the
    // page mode switch.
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
    // The hundreds do not count: 6104 leaves 4, just as 2904 does. A remainder of 0 or 5 lies
    // outside the commands 1 to 4 and gives None.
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

TEST_F(ScreenReportMenus, TheEditMenuOffersCopyForASelectionAndSelectAllWhenShown) {
    InstalledMenuTable& menus = InstalledMenus();
    platform::SetMenu(main, platform::CreateMenu());
    menus.AttachMenuBar(main);
    uint16_t edit = menus.OpenBuiltIn(0, EditMenuNumber, 0);
    // Held like the prepared menus, so TearDown releases it.
    m_held.push_back(edit);
    menus.PlaceOnMenuBar(edit, EditMenuNumber);
    job.bodyWidth = 2880;
    view.layout = LayOutScreenReport(job, {false, false, false}, 300, 200);
    // Finds the line anew on each call, so it reads the present state. The command must be in the
    // menu, since the line found is used unchecked.
    auto usable = [&](int32_t command) {
        InstalledMenu* menu = menus.Instance(edit);
        return menu->Line(menu->LineOfCommand(command))->IsUsable();
    };
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventEditMenu, nullptr, nullptr),
              ScreenReportEventAnswer::Handled);
    // Nothing is selected yet, so Copy (3) is off, while Select All (6) needs only a shown view.
    EXPECT_FALSE(usable(3));
    EXPECT_TRUE(usable(6));
    EXPECT_FALSE(usable(4));
    // Select All gives a selection, and Copy follows.
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventSelectAll, nullptr, nullptr),
              ScreenReportEventAnswer::Handled);
    // Sent again so that the lines are set from the new selection before they are read.
    HandleScreenReportEvent(view, ReportEventEditMenu, nullptr, nullptr);
    EXPECT_TRUE(usable(3));
    // The bar is emptied and detached here, before TearDown releases the edit menu.
    menus.TakeOffBar(false);
    menus.TakeOffBar(true);
    menus.AttachMenuBar(nullptr);
}

TEST(ScreenReportEvents, DropsComeOnlyFromAWindowOfTheSameRunningJob) {
    auto* job = new OutputJob();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->quiet = true;
    ASSERT_EQ(job->OpenDestination(false), 0);
    OutputJob other;
    ScreenReportView view, sameJob, otherJob;
    // Two views are attached to the one job, which the closing steps below depend on; otherJob
    // only gets its pointer set.
    SetScreenReportJob(view, job);
    SetScreenReportJob(sameJob, job);
    otherJob.job = &other;
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventFirstDrop, &sameJob, nullptr),
              ScreenReportEventAnswer::Handled);
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventLastDrop, &otherJob, nullptr),
              ScreenReportEventAnswer::Refused);
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventFirstDrop, nullptr, nullptr),
              ScreenReportEventAnswer::Refused);
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventScroll, nullptr, nullptr),
              ScreenReportEventAnswer::Scroll);
    // A number that is none of the report events is left to others.
    EXPECT_EQ(HandleScreenReportEvent(view, 2, nullptr, nullptr), ScreenReportEventAnswer::NotHandled);
    // Closing: one of two windows closes, the last one of the run stops it.
    EXPECT_EQ(HandleScreenReportEvent(sameJob, ReportEventClose, nullptr, nullptr),
              ScreenReportEventAnswer::CloseWindow);
    // Now view is the last window of the run: the answer is Handled instead of CloseWindow, and
    // the job is marked stopped.
    EXPECT_EQ(HandleScreenReportEvent(view, ReportEventClose, nullptr, nullptr),
              ScreenReportEventAnswer::Handled);
    EXPECT_TRUE(job->stopped);
    otherJob.job = nullptr;
    delete job;
}
