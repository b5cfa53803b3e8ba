// A screen report that waits for its window: another whole report that an
// event starts while it waits ends it, and the waiting run lets go of its
// job only once it is done with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/output_job.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "output/screen_report_views.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/window_activation.h"
#include "tests/output/channel_fixture.h"
#include "tests/output/record_section_text.h"
#include "tests/support/empty_list_variable.h"
#include "tests/windows/window_run_fixture.h"

namespace {

using report_class_test::InsertRecordSectionWithText;

// A list variable of the report classes ("#L1").
constexpr int16_t ListVariable = 231;

// What the poll does while the first run waits.
struct WaitPoll {
    LibraryFile* library = nullptr;
    int32_t item = 0;
    ReportRunSettings* settings = nullptr;
    int16_t result = -1;
    int polls = 0;
    int waitingPolls = 0;
    int viewsWhileWaiting = 0;
};
WaitPoll* g_poll = nullptr;

// The first poll of the waiting run runs the second report, as an event
// the poll lets through would; a run that still waits after that is broken
// off, so that the fault shows as a failure and not as a hang.
bool PollOfTheWait(bool) {
    WaitPoll& poll = *g_poll;
    ++poll.polls;
    OutputJob* current = CurrentOutputJob();
    if (current == nullptr || !current->complete)
        return false;
    if (++poll.waitingPolls == 1) {
        poll.viewsWhileWaiting = CountScreenReportViews(*current);
        poll.result = PrintReport(poll.library, poll.item, false, *poll.settings);
        return false;
    }
    return poll.waitingPolls > 50;
}

class ReportWait : public WindowRunTest {
protected:
    void TearDown() override {
        CloseAllChannels();
        CloseAllWindows();
        DeleteClosedWindows();
        m_display.Pump();
        WindowRunTest::TearDown();
    }
    int32_t OneLineReport(const char* name, const std::string& text) {
        int32_t report = Create(m_library, name, ClassTypeReport);
        ClassObjectIterator it(m_library, report, true);
        EXPECT_EQ(InsertRecordSectionWithText(it, text), 0);
        it.Save(true);
        return report;
    }
    // Settings of a run of the class over the lines of the list variable.
    void FromList(ReportRunSettings& settings, int32_t report, int32_t destination) {
        settings.Reset();
        settings.classAddress.SetFromLibraryItem(m_library, report);
        settings.destination = destination;
        settings.printFromList = 1;
        settings.reportList.CopyFrom(ListOf(report));
    }
    VariableReference ListOf(int32_t report) const {
        VariableReference reference;
        reference.Init();
        ItemAddress address;
        address.SetFromLibraryItem(m_library, report);
        reference.SetAddress(address);
        reference.m_group = GroupHashVariables;
        reference.m_field = ListVariable;
        return reference;
    }
    void MakeList(int32_t report, int32_t lines) {
        VariableReference reference = ListOf(report);
        test_support::SetEmptyListLines(reference, lines);
    }
};

} // namespace

TEST_F(ReportWait, AReportStartedWhileAScreenRunWaitsEndsItWithoutPullingTheJobFromUnderIt) {
    int32_t first = OneLineReport("Shown", "on the screen");
    int32_t second = OneLineReport("Filed", "in the file");
    MakeList(first, 2);
    MakeList(second, 2);
    ReportRunSettings& shown = CurrentReportRunSettings();
    FromList(shown, first, OutputToScreen);
    // No continue: the run waits in its end until its window stops it.
    shown.continueOption = 0;
    ReportRunSettings filed;
    FromList(filed, second, OutputToFile);
    std::string path = m_folder + "/second.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);

    WaitPoll poll{m_library, second, &filed};
    g_poll = &poll;
    auto saved = UserDialogs().pollForCancel;
    UserDialogs().pollForCancel = PollOfTheWait;
    int16_t result = PrintReport(m_library, first, false, shown);
    UserDialogs().pollForCancel = saved;
    g_poll = nullptr;

    EXPECT_EQ(result, 0);
    EXPECT_EQ(poll.result, 0);
    // The wait had the window; the second run ended it at once.
    EXPECT_EQ(poll.viewsWhileWaiting, 1);
    EXPECT_EQ(poll.waitingPolls, 1);
    // The second report went whole to its file, and no job is left.
    CloseAllChannels();
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    size_t lines = 0;
    for (size_t at = text.find("in the file"); at != std::string::npos; at = text.find("in the file", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(NewestOutputJob(), nullptr);
    EXPECT_EQ(CurrentOutputJob(), nullptr);
    EXPECT_EQ(PendingOutputJob(), nullptr);
}
