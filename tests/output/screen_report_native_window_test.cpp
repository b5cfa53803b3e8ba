// The screen report window on the headless display: made from its
// template for a screen job, showing the stored pages continuously and a
// page at a time, scrolling over them, selecting with the mouse, closing
// by the closing rules, and its pictures against the references.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/host/action_result.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/report_settings.h"
#include "output/screen_report_events.h"
#include "output/screen_report_menus.h"
#include "output/screen_report_native_window.h"
#include "output/screen_report_views.h"
#include "platform/gui/window_placement.h"
#include "shell/app/screen_report_poll.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/printer/printer_device.h"
#include "tests/output/framed_pages.h"
#include "tests/platform/print_tools.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace native_test;

// Opens real report windows for a job that the test builds, drives them with scrolls, mouse input,
// commands and events, and checks the view, the job and the picture on the screen. The job has to
// be in m_job before Open is called, and TearDown finishes it after the windows have closed. Pump
// stands between an action and its check where queued messages must be worked off first. The
// printing fixture further down adds a configuration folder of its own and a printer that writes
// into a folder.
class ScreenReportNativeWindow : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_resources.Module(), nullptr);
    }
    void TearDown() override {
        // Windows close first and the pump works that off while the job they show still exists.
        CloseAllWindows();
        Pump();
        if (m_job != nullptr) {
            // Finish takes the flag by reference and can change it, so the job is deleted only if
            // the flag is still set afterwards.
            bool deleteJob = true;
            m_job->Finish(deleteJob);
            if (deleteJob)
                delete m_job;
            m_job = nullptr;
        }
        NativeWindowTest::TearDown();
    }
    // A finished screen job of three pages, each a frame and the text
    // "page n" in its header.
    OutputJob* ThreePages() {
        auto* job = new OutputJob();
        output_test::StoreFramedPages(*job, 120, 40, 60);
        job->complete = true;
        job->quiet = false;
        // A page step of 150.
        job->pageHeight = 149;
        // From here TearDown owns the job, so callers can ignore the returned pointer. Tests of a
        // running report set complete back to false before they open the window.
        m_job = job;
        return job;
    }
    // Needs a job in m_job. A function that returns a value cannot use ASSERT, so a failure is
    // only recorded here and null may come back; callers have to check the window themselves.
    ScreenReportWindow* Open(bool pageMode, bool preview = false) {
        ScreenReportRequest request;
        request.pageMode = pageMode;
        request.preview = preview;
        // A fixed place gives the window the same frame each time, which the reference pictures
        // and the mouse points rely on.
        request.placement.explicitCoordinates = true;
        request.placement.coordinates = Rect::Make(40, 30, 360, 361);
        EXPECT_EQ(OpenScreenOutput(*m_job, request), 0);
        Pump();
        ScreenReportWindow* window = FrontScreenReportWindow(*m_job);
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The window's frame on the screen.
    void ExpectScreen(ScreenReportWindow* window, const std::string& name) {
        // The area is the whole outer frame in screen coordinates, borders and title included. It
        // is compared as it stands on the screen, so pending painting has to be pumped first.
        RECT box{};
        GetWindowRect(window->m_nativeWindow->m_window, &box);
        reference_picture::ExpectScreenMatches(name, box.left, box.top, box.right, box.bottom);
    }

    test_support::ResourceLibraryScope m_resources;
    // Owned by the fixture. A test that deletes the job itself must set this to null, or TearDown
    // would delete it a second time.
    OutputJob* m_job = nullptr;
};

// The page height of 149 gives a step of 150, and the range is the last position, not the length:
// 3 * 150 - 1 = 449.
TEST_F(ScreenReportNativeWindow, AScreenJobIsShownInAWindowOfItsOwn) {
    ThreePages();
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_nativeWindow->m_windowKind, ScreenReportWindowKind);
    EXPECT_TRUE(window->m_nativeWindow->IsVisible());
    EXPECT_TRUE(window->View().shown);
    // Three pages of 150: the continuous range, and the page in the middle.
    EXPECT_EQ(window->View().layout.verticalRange, 449);
    EXPECT_EQ(CountScreenReportViews(*m_job), 1);
    ExpectScreen(window, "screen_report_continuous");
}

TEST_F(ScreenReportNativeWindow, PageModeShowsAPageAtATimeAndScrollsByPages) {
    ThreePages();
    ScreenReportWindow* window = Open(true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsPageMode());
    // Pages count from 0, so one page down from the start gives 1.
    EXPECT_EQ(window->CurrentPage(), 0);
    window->Scroll(ScrollPageDown);
    Pump();
    EXPECT_EQ(window->CurrentPage(), 1);
    ExpectScreen(window, "screen_report_page_mode");
    // Back to continuous output on the same page.
    window->SwitchPageMode();
    Pump();
    EXPECT_FALSE(window->IsPageMode());
}

TEST_F(ScreenReportNativeWindow, APreviewShowsAWholePageShrunkIntoItsWindow) {
    ThreePages();
    // The second argument asks for the preview, which has a window template of its own.
    ScreenReportWindow* window = Open(true, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsPreview());
    EXPECT_EQ(window->m_nativeWindow->m_template, ScreenReportPreviewTemplate);
    // A page fills the view: the page step is the view's height.
    EXPECT_EQ(window->View().layout.pageStep, window->PrimaryScrollView()->m_rect.Height());
    window->Scroll(ScrollPageDown);
    Pump();
    EXPECT_EQ(window->CurrentPage(), 1);
    ExpectScreen(window, "screen_report_preview");
}

TEST_F(ScreenReportNativeWindow, APreviewScrollsAcrossThePiecesOfThePageItShows) {
    auto* job = new OutputJob();
    // Handed to the fixture at once, so that a failing ASSERT below still leaves the job to
    // TearDown.
    m_job = job;
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->topMargin = job->leftMargin = 0;
    job->quiet = true;
    // Lets a page spread over more than one piece across; without it the second page could not be
    // two pieces wide.
    job->horizontalPaging = true;
    ASSERT_EQ(job->OpenDestination(false), 0);
    for (int page = 0; page < 2; ++page) {
        // The position decides which page the next item is stored on, so it is set before the item
        // is added.
        job->position = MakePosition(page, 0);
        PrintItemHeader frame;
        frame.kind = PrintItemFirstGraphic;
        frame.section = SectionPageHeader;
        frame.top = 10;
        // Page 1 reaches into a second piece across.
        frame.left = static_cast<int16_t>(page == 0 ? 10 : job->pageWidth + 10);
        frame.width = 40;
        frame.height = 40;
        job->AddPrintItem(frame, nullptr);
    }
    // The position moves past both pages before the flush, so that the second page is stored as
    // well as the first.
    job->position = MakePosition(2, 0);
    job->FlushPages();
    job->complete = true;
    job->quiet = false;
    ScreenReportWindow* window = Open(true, true);
    ASSERT_NE(window, nullptr);
    // The width of one piece, taken from the layout because the preview shrinks the page. With a
    // width of 200 the range would be 199 for one piece and 399 for two.
    const int32_t width = window->View().layout.pageWidth;
    window->Scroll(ScrollPageDown);
    Pump();
    EXPECT_EQ(window->CurrentPage(), 1);
    EXPECT_EQ(window->View().layout.horizontalRange, width * 2 - 1);
    window->Scroll(ScrollPageUp);
    Pump();
    // The range has to shrink again on the way back, as the first page has one piece only.
    EXPECT_EQ(window->View().layout.horizontalRange, width - 1);
}

TEST_F(ScreenReportNativeWindow, TheMouseSelectsAnAreaShownInverted) {
    ThreePages();
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    // Scrolled before selecting, so that a selection kept in window coordinates would fail the
    // checks below.
    window->Scroll(ScrollLineDown);
    Pump();
    // A line is 16 pixels.
    EXPECT_EQ(window->PrimaryScrollView()->Offset(true), 16);
    // Points in the window's client area, 120 apart across and 70 down.
    POINT from{30, 40}, to{150, 110};
    // Injected mouse input takes screen coordinates, so both points are converted first.
    ClientToScreen(window->m_nativeWindow->m_window, &from);
    ClientToScreen(window->m_nativeWindow->m_window, &to);
    InjectMouseMove(from.x, from.y);
    InjectMouseButton(MouseLeft, true, from.x, from.y);
    // A stop on the way: the selection must end at the last point and not at this one.
    InjectMouseMove(from.x + 50, from.y + 30);
    InjectMouseMove(to.x, to.y);
    InjectMouseButton(MouseLeft, false, to.x, to.y);
    Pump();
    const Rect& selection = window->View().selection;
    EXPECT_TRUE(window->View().HasSelection());
    // In content coordinates: the scroll of one line is added.
    const Rect& view = window->PrimaryScrollView()->m_rect;
    EXPECT_EQ(selection.top, 40 - view.top + 16);
    EXPECT_EQ(selection.left, 30 - view.left);
    // The scroll offset is in both edges and cancels out. With a view that starts at 0, the edges
    // are 40 + 16 = 56 and 110 + 16 = 126, which is 70 apart.
    EXPECT_EQ(selection.bottom - selection.top, 70);
    EXPECT_EQ(selection.right - selection.left, 120);
    ExpectScreen(window, "screen_report_selection");
}

TEST_F(ScreenReportNativeWindow, ClosingTheOnlyWindowOfTheRunningJobStopsIt) {
    ThreePages();
    // Closing depends on this: a window of a complete job may simply close, while the last window
    // of a running one stops the run.
    m_job->complete = false;
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    EventObject close(ReportEventClose);
    ActionResult result;
    // The event goes straight to the report window, so the answer can be read from the result.
    // Handled here means that the close was dealt with without closing the window.
    window->HandleEvent(close, result);
    EXPECT_TRUE(result.IsHandled());
    EXPECT_TRUE(m_job->stopped);
    // The window stays until the run ends.
    Pump();
    EXPECT_EQ(FrontScreenReportWindow(*m_job), window);
}

TEST_F(ScreenReportNativeWindow, TheRunningReportAnswersPollsWhileItsWindowIsInFront) {
    ThreePages();
    m_job->complete = false;
    // Two results are told apart: the return value says whether the report answered the poll, and
    // answer says whether the run is to end. Setting answer to true first shows that the later
    // false was really written.
    bool answer = true;
    // No window shows the job yet: the ordinary pump answers.
    EXPECT_FALSE(PollScreenReport(false, answer));
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    answer = true;
    EXPECT_TRUE(PollScreenReport(false, answer));
    EXPECT_FALSE(answer);
    // A job stopped meanwhile (its window's close) ends the run.
    m_job->stopped = true;
    // The poll is still answered by the report, but now it tells the run to end.
    EXPECT_TRUE(PollScreenReport(false, answer));
    EXPECT_TRUE(answer);
}

TEST_F(ScreenReportNativeWindow, AReportOpensItsWindowWithTheTitleAndPlaceOfTheSettings) {
    // These are the shared settings that the job reads when it opens its destination, so they are
    // reset before and after the test to leave nothing to the next one.
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    settings.title.SetText("Sales figures");
    settings.placed = 1;
    settings.placement[0] = 50;
    settings.placement[1] = 40;
    // Only the corner is given: the first two entries are 50 across and 40 down, and the other two
    // stay at the default.
    settings.placement[2] = settings.placement[3] = PlacementDefault;
    auto* job = new OutputJob();
    m_job = job;
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    ASSERT_EQ(job->OpenDestination(true), 0);
    Pump();
    ScreenReportWindow* window = nullptr;
    NativeWindow* cursor = nullptr;
    // Walks over the native windows and picks the one whose content is a report window. The cursor
    // starts at null and is moved on by each call.
    while (NativeWindow::NextWindow(cursor))
        if (auto* content = dynamic_cast<ScreenReportWindow*>(cursor->m_content); content != nullptr)
            window = content;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->View().job, job);
    String255 title;
    window->m_nativeWindow->GetTitle(title);
    EXPECT_EQ(std::string(title.CText()), "Sales figures");
    RECT box{};
    GetWindowRect(window->m_nativeWindow->m_window, &box);
    POINT corner{box.left, box.top};
    // The placement counts from the client area of the main window, while GetWindowRect gives
    // screen coordinates.
    ScreenToClient(main, &corner);
    EXPECT_EQ(corner.x, 50);
    EXPECT_EQ(corner.y, 40);
    // Without pages it waits to be shown.
    EXPECT_FALSE(window->View().shown);
    settings.Reset();
}

TEST_F(ScreenReportNativeWindow, TheContextMenuCommandsSwitchTheModeAndOpenAPreview) {
    ThreePages();
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->PrepareContextMenu(0));
    // Told apart by their number modulo 100, as an application's own menu
    // class may give them.
    window->ExecuteCommand(CommandSwitchPageMode, 0, 0);
    EXPECT_TRUE(window->IsPageMode());
    // 7704 leaves 4 modulo 100, the same as the built-in switch command, so it turns page mode off
    // again.
    window->ExecuteCommand(7704, 0, 0);
    EXPECT_FALSE(window->IsPageMode());
    window->ExecuteCommand(CommandOpenPreview, 0, 0);
    Pump();
    // The first window and its preview both count as views of the job.
    EXPECT_EQ(CountScreenReportViews(*m_job), 2);
    ScreenReportWindow* front = FrontScreenReportWindow(*m_job);
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->IsPreview());
    // A second preview of the job is the same window.
    window->ExecuteCommand(CommandOpenPreview, 0, 0);
    Pump();
    EXPECT_EQ(CountScreenReportViews(*m_job), 2);
}

TEST_F(ScreenReportNativeWindow, ADeletedJobClosesItsWindows) {
    ThreePages();
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    // Kept from before the job is deleted, to look at the native window afterwards.
    NativeWindow* native = window->m_nativeWindow;
    bool deleteJob = true;
    m_job->Finish(deleteJob);
    delete m_job;
    // The job is gone, so TearDown must not finish it again.
    m_job = nullptr;
    // Both checks come before the pump, while the closing has not been worked off yet. Deleting
    // the job has already cleared the view's pointer to it.
    EXPECT_EQ(window->View().job, nullptr);
    EXPECT_TRUE(native->m_closed != 0);
    Pump();
}

TEST_F(ScreenReportNativeWindow, OutputIntoAWindowFieldThatIsGoneIsRefused) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    RecordingContent* field = nullptr;
    NativeWindow* holder = Make(Rect::Make(20, 20, 200, 200), DocumentKind, true, &field);
    ASSERT_NE(field, nullptr);
    settings.outputWindowField = field;
    // The field itself still exists, but the serial is one more than its window's. The mismatch
    // alone makes the field count as gone.
    settings.outputWindowSerial = static_cast<uint32_t>(holder->m_serial) + 1;
    auto* job = new OutputJob();
    m_job = job;
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    EXPECT_EQ(job->OpenDestination(true), ErrorOutputFieldGone);
    // Also drops the pointer to the field, which lasts no longer than its window.
    settings.Reset();
}

TEST_F(ScreenReportNativeWindow, AClosedWindowLeavesAFinishedJob) {
    ThreePages();
    ScreenReportWindow* window = Open(false);
    ASSERT_NE(window, nullptr);
    // The job is complete, so nothing has to be stopped and the window really goes. The job stays
    // in m_job for TearDown.
    window->m_nativeWindow->Close(true);
    Pump();
    EXPECT_EQ(FrontScreenReportWindow(*m_job), nullptr);
    EXPECT_EQ(CountScreenReportViews(*m_job), 0);
}

// The window's print commands into a folder of the test's own: the "PDF
// file" printer writes there, and the set-up dialog answers as confirmed.
class ScreenReportPrinting : public ScreenReportNativeWindow {
protected:
    // The configuration folder and the printer are prepared before the base SetUp, so they are in
    // place before a window can open.
    void SetUp() override {
        char pattern[] = "/tmp/zerva-report-print-XXXXXX";
        m_home = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied, because the pointer from getenv may no longer hold once the variable is changed.
        // The separate flag tells an unset variable from an empty one.
        m_oldHome = old != nullptr ? old : "";
        m_hadHome = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        m_out = m_home + "/out";
        std::filesystem::create_directories(m_out);
        // Written after XDG_CONFIG_HOME has been redirected, so that the entry goes to the test's
        // own folder.
        platform::WriteProfileString("zervapdf", "Folder", m_out.c_str());
        // Shut down and reset after the change, so that the printer does not go on with what it
        // had before.
        ThePrinterDevice().Shutdown();
        ThePrinterDevice().ResetToDefault();
        ThePrinterDevice().SetSetupDialog([](std::vector<uint8_t>&, std::string&) { return true; });
        ScreenReportNativeWindow::SetUp();
    }
    void TearDown() override {
        // Windows and job go first, while the printer and its folder are still there. The folder
        // is removed last.
        ScreenReportNativeWindow::TearDown();
        ThePrinterDevice().Shutdown();
        ThePrinterDevice().ResetToDefault();
        if (m_hadHome)
            ::setenv("XDG_CONFIG_HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_home);
    }
    // The order of directory entries is not defined, so callers must not rely on it.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_out))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string m_home, m_out, m_oldHome;
    bool m_hadHome = false;
};

TEST_F(ScreenReportPrinting, TheWindowPrintsThePageInViewOrEveryStoredPage) {
    ThreePages();
    ScreenReportWindow* window = Open(true);
    ASSERT_NE(window, nullptr);
    window->Scroll(ScrollPageDown);
    // False prints the page in view and true prints every stored page, each into a document of its
    // own.
    ASSERT_EQ(window->PrintPages(false), 0);
    ASSERT_EQ(window->PrintPages(true), 0);
    std::vector<std::string> outputs = Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    // The job is as it was: complete, not stopped.
    EXPECT_TRUE(m_job->complete);
    EXPECT_FALSE(m_job->stopped);
    // Asked only here, so that the checks above still count where the tools are missing.
    if (!HavePrintTool("pdfinfo") || !HavePrintTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are needed to read the documents";
    std::vector<std::string> pages;
    for (const std::string& name : outputs)
        pages.push_back(PdfInfoValue(m_out + "/" + name, "Pages"));
    // Sorted because the folder gives no order: one document has the single page, the other all
    // three.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "3"}));
    // The single page is found by its page count. After one page down the window was on page 1,
    // counted from 0, and that page's header reads "page 1".
    std::string all;
    for (const std::string& name : outputs)
        if (PdfInfoValue(m_out + "/" + name, "Pages") == "1")
            all = RunPrintTool("pdftotext '" + m_out + "/" + name + "' -");
    EXPECT_NE(all.find("page 1"), std::string::npos) << all;
}

TEST_F(ScreenReportPrinting, APrinterThatPrintsAnotherOutputRefuses) {
    ThreePages();
    ScreenReportWindow* window = Open(true);
    ASSERT_NE(window, nullptr);
    // A second job takes the printer first, and its Init also makes it the current job.
    auto other = std::make_unique<OutputJob>();
    int16_t error = 0;
    other->Init(OutputJobListing, OutputToPrinter, error);
    ASSERT_EQ(other->OpenDestination(false), 0);
    ASSERT_TRUE(ThePrinterDevice().IsPrinting());
    // Refused with an error number and not queued, because the printer is in the middle of the
    // other output.
    EXPECT_EQ(window->PrintPages(true), 9117);
    // The unique_ptr owns this job, so Finish is told not to have it deleted.
    bool deleteJob = false;
    other->Finish(deleteJob);
    other.reset();
    // The report's job is the current one again, for its window's end.
    SetCurrentOutputJob(m_job);
}

} // namespace
