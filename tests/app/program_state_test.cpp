// The application's installation reaches the running program's own values:
// the record it builds, its settings record and settings store, the
// measures of its start and the main loop's window.
#include <gtest/gtest.h>

#include "headless_start.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/text/bit_set.h"
#include "platform/gui/focus.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/settings_store.h"

namespace {

namespace fs = std::filesystem;

// The same questions are put to the host before, during and after the life of one application
// record. Null answers on both sides of the inner block show that the host's pointer to the record
// is gone once the block has ended.
TEST(ProgramState, TheApplicationsInstallationReachesTheRunningProgram) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    fs::path folder = fs::temp_directory_path() / ("zerva-programstate-" + std::to_string(getpid()));
    platform::ModuleRecord* library = StartHeadless(folder);
    ASSERT_NE(library, nullptr);
    // With no record yet, the host has to answer null for the record, the main window and the
    // instance.
    EXPECT_EQ(ProgramState().application.record(), nullptr);
    ComponentCallWindows none = ProgramState().application.componentCallWindows();
    EXPECT_EQ(none.mainWindow, nullptr);
    EXPECT_EQ(none.instance, nullptr);
    {
        int16_t status = 0;
        ApplicationRecord record(&status);
        record.m_resourceLibrary = platform::LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        // Only the address of this variable matters: it goes in through the start arguments and
        // must come back unchanged from the host, directly and in the component call's windows.
        static int instance;
        StartArguments arguments{&instance, nullptr, "lib.zv7", 1};
        ASSERT_EQ(record.Start(arguments), 0);
        SetMainLoopWindow(record.m_mainWindow);

        ApplicationRecordServices& application = ProgramState().application;
        EXPECT_EQ(application.record(), &record);
        EXPECT_EQ(application.mainWindow(), record.m_mainWindow);
        EXPECT_EQ(application.instance(), &instance);
        // A component call is handed the same windows and instance, with
        // the window active now.
        ComponentCallWindows windows = application.componentCallWindows();
        EXPECT_EQ(windows.mainWindow, record.m_mainWindow);
        EXPECT_EQ(windows.activeWindow, platform::GetActiveWindow());
        EXPECT_EQ(windows.instance, &instance);
        EXPECT_EQ(application.runState(), &record.m_runState);
        // Comparing addresses proves that the host hands out the record's own queue, not an equal
        // copy.
        EXPECT_EQ(application.actionQueue(&record), record.m_actionQueue.get());
        EXPECT_STREQ(application.commandLine(&record), "lib.zv7");
        EXPECT_EQ(MainLoopValues().window(), record.m_mainWindow);

        // The two settings checks run in opposite directions: the colour is set through the host
        // and read from the record, while the text is written by the application's function and
        // read through the host.
        ProgramState().settings.setCustomColour(3, 0x123456);
        EXPECT_EQ(record.m_settings.Colour(3), 0x123456u);
        ASSERT_TRUE(WriteSettingText(GeneralSection, "ProgramStateTest", "through the host"));
        std::string text;
        EXPECT_TRUE(ProgramState().settings.readSettingText(GeneralSection, "ProgramStateTest", text));
        EXPECT_EQ(text, "through the host");

        EXPECT_EQ(ScreenValues().screenMeasures(), &GetScreenMeasures());
        EXPECT_NE(ScreenValues().screenMeasures()->resolutionX, 0);
        EXPECT_TRUE(ProgramState().files.identifierCharacters()->Test('_'));

        // A command action made through the host is the application's own.
        std::unique_ptr<PendingAction> action = MakeCommandAction(CommandStartSession);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(ProgramState().application.commandOfAction(action.get()), CommandStartSession);
        // Cleared while the record still exists, so the main loop isn't left holding its window
        // after the block.
        SetMainLoopWindow(nullptr);
        ResetMainLoopState();
    }
    EXPECT_EQ(ProgramState().application.record(), nullptr);
    // Emptied before the module is freed, so the setting cannot go on naming an unloaded library.
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(library);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
}

} // namespace
