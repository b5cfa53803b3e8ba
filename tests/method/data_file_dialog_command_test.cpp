// Command 166: a data file chosen in the open-file dialog, driven as a user
// would on the headless display, opened under the alias of parameter 0.
#include <filesystem>

#include "../platform/gui_dialog_support.h"
#include "data/context/data_facade.h"
#include "library/manage/open_data_files.h"
#include "method/run/data_commands.h"
#include "method/run/run_state.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/window_activation.h"
#include "tests/method/record_commands_fixture.h"
#include "tests/support/headless_main_window.h"

namespace record_commands_test {
namespace {

using namespace platform;

// The record commands' library and data file, and the program's main window
// on the headless display for the dialog.
class DataFileDialogCommandTest : public RecordCommandsTest {
protected:
    void SetUp() override {
        RecordCommandsTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        Pump();
        FileDialogServicesTable().openDataFile = OpenDataFileCommand;
    }
    void TearDown() override {
        FileDialogServicesTable().openDataFile = nullptr;
        dialog_test::Steps().clear();
        CloseAllWindows();
        if (m_main != nullptr)
            DestroyWindow(m_main);
        Pump();
        int code;
        TakeQuitMessage(code);
        ResetMainLoopState();
        GraphicsSettings() = DrawingSettings();
        RecordCommandsTest::TearDown();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    static void Choose(const std::string& path) {
        SetDlgItemText(GetActiveWindow(), FileDialogNameEditId, path.c_str());
        dialog_test::Key(VK_RETURN);
    }

    static int32_t RecordedError() {
        int32_t number = 0;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        return number;
    }

    HWND m_main = nullptr;
};

TEST_F(DataFileDialogCommandTest, TheChosenFileIsOpenedUnderTheAliasOfParameterZero) {
    std::string path = m_folder + "/CHOSEN.DF1";
    ASSERT_EQ(Call({CommandCreateDataFile, "'" + path + ",made'", Calculation, "", {1}}), 0);
    ASSERT_EQ(Call({CommandCloseDataFile, "'made'"}), 0);

    dialog_test::Script({[&] { Choose(path); }});
    RunState().commandFlag = 0;
    ASSERT_EQ(Call({CommandOpenDataFileDialog, "'picked'"}), 0);
    EXPECT_EQ(Flag(), 1);
    OpenDataFile* opened = OpenDataFiles::FindByName(Application(), String255("picked"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetCurrentDataFile(), opened);
    EXPECT_EQ(RecordedError(), 0);

    // Cancelled: nothing opens, the flag is cleared and no error is left.
    dialog_test::Script({[] { dialog_test::Key(VK_ESCAPE); }});
    ASSERT_EQ(Call({CommandOpenDataFileDialog, "'other'"}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(OpenDataFiles::FindByName(Application(), String255("other")), nullptr);
    EXPECT_EQ(RecordedError(), 0);

    // An alias in use by another file is shown and the dialog stays open
    // for another choice; a cancel then leaves the first file as it was.
    std::string second = m_folder + "/SECOND.DF1";
    ASSERT_EQ(Call({CommandCreateDataFile, "'" + second + ",spare'", Calculation, "", {1}}), 0);
    ASSERT_EQ(Call({CommandCloseDataFile, "'spare'"}), 0);
    bool stillOpen = false;
    dialog_test::Script({[&] { Choose(second); },
                         [&] {
                             stillOpen = GetActiveWindow() != m_main;
                             dialog_test::Key(VK_ESCAPE);
                         }});
    ASSERT_EQ(Call({CommandOpenDataFileDialog, "'picked'"}), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(OpenDataFiles::FindByName(Application(), String255("picked")), opened);
    EXPECT_EQ(RecordedError(), 0);
}

} // namespace
} // namespace record_commands_test
