// Screen output into a window field: the field a name or number finds in
// the front window, and a report whose field's window has closed since.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "method/text/method_text_compiler.h"
#include "output/commands/report_commands.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "output/screen_report_native_window.h"
#include "output/screen_report_views.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_activation.h"
#include "tests/output/record_section_text.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/front_window.h"
#include "windows/object_descriptor.h"
#include "windows/window_instance.h"

namespace {

using report_class_test::InsertRecordSectionWithText;

// Opens windows with numbered entry fields and sends screen reports into one of them.
// FindReportOutputField turns a name or number into a field pointer and the serial of its window,
// and the tests keep both in the settings that CurrentReportRunSettings shares across the program.
// StartReport then either refuses the run, when the window has gone, or puts the report's own
// window where the field was. Windows are closed through their native window, followed by
// DeleteClosedWindows and a pump of the display, before the outcome is looked at.
class ReportOutputField : public WindowRunTest {
protected:
    void TearDown() override {
        // Comes before the windows are closed, so that the shared settings do not carry a pointer
        // to a field of a closed window into the next test.
        CurrentReportRunSettings().Reset();
        CloseAllWindows();
        m_display.Pump();
        WindowRunTest::TearDown();
    }
    // A window of two entry fields of the height, one below the other, in
    // front.
    WindowInstance* OpenTwoFields(int16_t height = 20) {
        int32_t item = Create(m_library, "Orders", ClassTypeWindow);
        {
            // The builder lives in this block only, so it has saved the class and is gone before a
            // window is made from that class.
            test_support::WindowClassBuilder builder(m_library, item);
            // The tops leave a gap of 10 between the fields: 10 and 40 for the height 20, 10 and
            // 140 for the height 120.
            for (int16_t n = 0; n < 2; ++n)
                builder.Add(0, 10, static_cast<int16_t>(10 + (height + 10) * n), 200, height);
            builder.Iterator().Save(true);
        }
        // The callers do not delete the window they get; it goes when its native window is closed.
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        return window;
    }
    // A report class whose record section is one line of text.
    int32_t OneLineReport() {
        int32_t report = Create(m_library, "Lines", ClassTypeReport);
        ClassObjectIterator it(m_library, report, true);
        // The helper returns a value, so a failure here is reported without stopping the test.
        EXPECT_EQ(InsertRecordSectionWithText(it, "a line"), 0);
        it.Save(true);
        return report;
    }
};

} // namespace

TEST_F(ReportOutputField, ANumberNamesAFieldOfTheFrontWindowWithItsWindowsSerial) {
    WindowInstance* window = OpenTwoFields();
    void* field = nullptr;
    uint32_t serial = 0;
    // The blanks around the number must not keep it from being read as field 2.
    ASSERT_TRUE(FindReportOutputField(String255(" 2 "), field, serial));
    EXPECT_EQ(field, window->FindFieldByNumber(2));
    EXPECT_EQ(serial, static_cast<uint32_t>(window->m_nativeWindow->m_serial));
    // The window has two fields, so 3 is one too many. At the first name the pointer still holds
    // the field found above, so the null check shows that a failed search clears it.
    for (const char* name : {"3", "", "NoSuchName"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindReportOutputField(String255(name), field, serial));
        EXPECT_EQ(field, nullptr);
    }
}

TEST_F(ReportOutputField, TheCommandFindsTheFieldInTheRunningMethodsWindowBehindTheFront) {
    // The method's window has three fields, the window in front two.
    int32_t item = Create(m_library, "Invoices", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        // The third field is what tells the two windows apart: the number 3 can be found in this
        // window and not in the one in front.
        for (int16_t n = 0; n < 3; ++n)
            builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 200, 20);
        builder.Iterator().Save(true);
    }
    auto* own = new WindowInstance(m_library, item, true, nullptr);
    own->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    // Opened last, so it comes to the front and leaves the method's window behind it.
    WindowInstance* front = OpenTwoFields();
    ASSERT_EQ(FrontWindowObject(), front);
    ExecutionContext context(m_library, item, 1);
    // The context is told its window by live id, not by pointer; without this call it has no
    // window of its own, as with the second context below.
    context.SetWindowInstance(own->LiveId());
    EXPECT_EQ(MethodWindowOf(context.Address()), own);

    EditableCommandLine line(CommandSendToWindowField);
    // The inner quotes belong to the text that is tokenised: the parameter is an expression, here
    // the text constant '3', and the command takes it in its compiled form.
    const std::string literal = "'3'";
    MemoryBlock compiled;
    int32_t start = 0, end = 0;
    ItemAddress scope;
    scope.m_library = m_library;
    ASSERT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(literal.data()),
                                 static_cast<int32_t>(literal.size()), compiled, start, end, false),
              0);
    line.SetParameter(0, 1, compiled.Data(), compiled.Length());
    ASSERT_EQ(ExecutePrintCommands(line, context.Address()), 0);
    const ReportRunSettings& settings = CurrentReportRunSettings();
    // The window in front has no field 3, so finding one at all shows that the method's own window
    // was searched, and the serial must be that window's too.
    EXPECT_EQ(settings.outputWindowField, own->FindFieldByNumber(3));
    EXPECT_EQ(settings.outputWindowSerial, static_cast<uint32_t>(own->m_nativeWindow->m_serial));
    // Without a window of its own a method finds the field in the front
    // window, which has no third field.
    ExecutionContext windowless(m_library, item, 1);
    EXPECT_EQ(MethodWindowOf(windowless.Address()), front);
    // The same command line runs again and only the context differs, so the error comes from where
    // the field was looked for.
    EXPECT_EQ(ExecutePrintCommands(line, windowless.Address()), ErrorOutputFieldNotFound);
}

TEST_F(ReportOutputField, AReportWhoseFieldsWindowClosedIsRefused) {
    WindowInstance* window = OpenTwoFields();
    int32_t report = Create(m_library, "Listing", ClassTypeReport);
    {
        ClassObjectIterator it(m_library, report, true);
        // Saved without any objects, which is enough because this run must be refused before it
        // prints.
        it.Save(true);
    }
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(m_library, report);
    settings.destination = OutputToScreen;
    ASSERT_TRUE(
        FindReportOutputField(String255("1"), settings.outputWindowField, settings.outputWindowSerial));
    // The field was found while its window was open. After these steps the pointer in the settings
    // must not be followed any more; the serial stored with it is what can still be compared.
    window->m_nativeWindow->Close(false);
    DeleteClosedWindows();
    m_display.Pump();
    int16_t error = 0;
    EXPECT_FALSE(StartReport(nullptr, OutputToScreen, settings, settings.mainFile, nullptr, &error));
    EXPECT_EQ(error, ErrorOutputFieldGone);
    // A refused start must not leave a half-made job behind as the current one.
    EXPECT_EQ(CurrentOutputJob(), nullptr);
}

TEST_F(ReportOutputField, AReportToAFieldTakesItsPlaceInTheWindow) {
    WindowInstance* window = OpenTwoFields(120);
    VisualObject* second = window->FindFieldByNumber(2);
    ASSERT_NE(second, nullptr);
    Rect place;
    // Taken before the run, because the report's window replaces the field and the pointer to it
    // is of no use afterwards.
    second->GetRect(place);
    int32_t report = Create(m_library, "Listing", ClassTypeReport);
    {
        ClassObjectIterator it(m_library, report, true);
        ASSERT_EQ(InsertRecordSectionWithText(it, "in the field"), 0);
        it.Save(true);
    }
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(m_library, report);
    settings.destination = OutputToScreen;
    settings.continueOption = 1;
    ASSERT_TRUE(
        FindReportOutputField(String255("2"), settings.outputWindowField, settings.outputWindowSerial));
    int16_t error = 0;
    ASSERT_TRUE(StartReport(nullptr, OutputToScreen, settings, settings.mainFile, nullptr, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(PrintRecordCommand());
    EXPECT_TRUE(EndReportCommand(&error));
    m_display.Pump();
    // The field's place holds the report's window, of the field's size; the
    // other field stays.
    ScreenReportWindow* shown = nullptr;
    // Counts the window's children that are not the report. Two fields were built and one gave up
    // its place, so 1 must be left.
    int fields = 0;
    for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
         child = window->NextChild(child)) {
        if (auto* report = dynamic_cast<ScreenReportWindow*>(child))
            shown = report;
        else
            ++fields;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(fields, 1);
    Rect rect;
    shown->GetRect(rect);
    EXPECT_EQ(rect.left, place.left);
    EXPECT_EQ(rect.top, place.top);
    EXPECT_EQ(rect.right, place.right);
    EXPECT_EQ(rect.bottom, place.bottom);
    OutputJob* job = NewestOutputJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(CountScreenReportViews(*job), 1);
    // The field is used once.
    EXPECT_EQ(settings.outputWindowField, nullptr);
    // Closing the window closes the report's view and ends the job.
    window->m_nativeWindow->Close(false);
    DeleteClosedWindows();
    m_display.Pump();
    EXPECT_EQ(NewestOutputJob(), nullptr);
}

TEST_F(ReportOutputField, InPageModeThePagesAreAsHighAsTheViewInTheField) {
    WindowInstance* window = OpenTwoFields(120);
    int32_t report = OneLineReport();
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(m_library, report);
    settings.destination = OutputToScreen;
    settings.continueOption = 1;
    settings.pageMode = 1;
    ASSERT_TRUE(
        FindReportOutputField(String255("2"), settings.outputWindowField, settings.outputWindowSerial));
    int16_t error = 0;
    ASSERT_TRUE(StartReport(nullptr, OutputToScreen, settings, settings.mainFile, nullptr, &error));
    constexpr int Records = 40;
    // The assertion ends the test at the first record refused, so the page count below is known to
    // be that of all forty lines.
    for (int n = 0; n < Records; ++n)
        ASSERT_TRUE(PrintRecordCommand());
    EXPECT_TRUE(EndReportCommand(&error));
    m_display.Pump();
    OutputJob* job = NewestOutputJob();
    ASSERT_NE(job, nullptr);
    ScreenReportWindow* shown = nullptr;
    for (VisualObject* child = window->NextChild(nullptr); child != nullptr; child = window->NextChild(child))
        if (auto* content = dynamic_cast<ScreenReportWindow*>(child))
            shown = content;
    ASSERT_NE(shown, nullptr);
    ScrollView* view = shown->PrimaryScrollView();
    ASSERT_NE(view, nullptr);
    // Measured on the view of the finished report and not worked out from the field's height of
    // 120, since the view need not fill the field.
    const int32_t viewHeight = view->m_rect.Height();
    EXPECT_EQ(job->pageHeight, viewHeight);
    // The pages are laid out within the page the view shows: forty lines
    // take several of them, none running past the view.
    EXPECT_LE(job->topMargin + job->bodyHeight + job->bottomMargin,
              std::max(viewHeight, job->topMargin + job->screenDpiY + job->bottomMargin));
    // With everything on one or two pages, the checks on the page height would say little about
    // where pages break.
    EXPECT_GT(job->storedPages, 2);
    window->m_nativeWindow->Close(false);
    DeleteClosedWindows();
    m_display.Pump();
}
