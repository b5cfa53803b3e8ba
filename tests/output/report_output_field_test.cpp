// Screen output into a window field: the field a name or number finds in
// the front window, and a report whose field's window has closed since.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory/counted_string.h"
#include "output/commands/report_commands.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/window_instance.h"

namespace {

class ReportOutputField : public WindowRunTest {
protected:
    void TearDown() override {
        CurrentReportRunSettings().Reset();
        CloseAllWindows();
        m_display.Pump();
        WindowRunTest::TearDown();
    }
    // A window of two entry fields, in front.
    WindowInstance* OpenTwoFields() {
        int32_t item = Create(m_library, "Orders", ClassTypeWindow);
        {
            test_support::WindowClassBuilder builder(m_library, item);
            for (int16_t n = 0; n < 2; ++n)
                builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 120, 20);
            builder.Iterator().Save(true);
        }
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        return window;
    }
};

} // namespace

TEST_F(ReportOutputField, ANumberNamesAFieldOfTheFrontWindowWithItsWindowsSerial) {
    WindowInstance* window = OpenTwoFields();
    void* field = nullptr;
    uint32_t serial = 0;
    ASSERT_TRUE(FindReportOutputField(String255(" 2 "), field, serial));
    EXPECT_EQ(field, window->FindFieldByNumber(2));
    EXPECT_EQ(serial, static_cast<uint32_t>(window->m_nativeWindow->m_serial));
    for (const char* name : {"3", "", "NoSuchName"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindReportOutputField(String255(name), field, serial));
        EXPECT_EQ(field, nullptr);
    }
}

TEST_F(ReportOutputField, AReportWhoseFieldsWindowClosedIsRefused) {
    WindowInstance* window = OpenTwoFields();
    int32_t report = Create(m_library, "Listing", ClassTypeReport);
    {
        ClassObjectIterator it(m_library, report, true);
        it.Save(true);
    }
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(m_library, report);
    settings.destination = OutputToScreen;
    ASSERT_TRUE(
        FindReportOutputField(String255("1"), settings.outputWindowField, settings.outputWindowSerial));
    window->m_nativeWindow->Close(false);
    DeleteClosedWindows();
    m_display.Pump();
    int16_t error = 0;
    EXPECT_FALSE(StartReport(nullptr, OutputToScreen, settings, settings.mainFile, nullptr, &error));
    EXPECT_EQ(error, ErrorOutputFieldGone);
    EXPECT_EQ(CurrentOutputJob(), nullptr);
}
