// The application record's start steps run in process on the headless
// display: the main window, the queued start-up commands, ZERVA, and the
// stop steps in reverse.
#include <gtest/gtest.h>

#include "headless_start.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/text/bit_set.h"
#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/command_host_installer.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/settings_store.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Starts one ApplicationRecord in process, checks what the start left behind, then drives it
// through window messages to its shutdown. The order matters: the queue is run before the fatal
// report empties it, and the close comes last because it destroys the main window. The mouse
// buttons and the resource library are process-wide state, so they are put back by hand.
TEST(ApplicationStart, LayersStartInOrderAndQueueCommandElevenBeforeTwentyOne) {
    fs::path folder = fs::temp_directory_path() / ("zerva-appstart-" + std::to_string(getpid()));
    // Set before Start, so that the check below can tell the current folder was put in front:
    // started in /work/a, the value becomes "/work/a;/old/path".
    setenv("ZERVA", "/old/path", 1);
    ModuleRecord* library = StartHeadless(folder);
    ASSERT_NE(library, nullptr);
    static int instance;
    SwapMouseButton(true);
    {
        int16_t status = 0;
        ApplicationRecord record(&status);
        EXPECT_EQ(Application(), &record);
        record.m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so"); // the record frees its own
        StartArguments arguments{&instance, nullptr, "lib.zv7", 1};
        ASSERT_EQ(record.Start(arguments), 0);
        EXPECT_EQ(std::string(std::getenv("ZERVA")), fs::current_path().string() + ";/old/path");

        ASSERT_TRUE(IsWindow(record.m_mainWindow));
        char text[64];
        GetClassName(record.m_mainWindow, text, sizeof text);
        EXPECT_STREQ(text, MainWindowClassName);
        GetWindowText(record.m_mainWindow, text, sizeof text);
        EXPECT_STREQ(text, "ZERVA 7");
        EXPECT_TRUE(IsWindowVisible(record.m_mainWindow));
        EXPECT_EQ(record.m_commandLine, "lib.zv7");
        EXPECT_NE(ClipboardFormats().richText, 0u);
        EXPECT_TRUE(WordSeparators().Test('+'));
        EXPECT_TRUE(IdentifierCharacters().Test('_'));
        EXPECT_FALSE(IdentifierCharacters().Test('+'));

        ASSERT_EQ(record.m_actionQueue->Count(), 2u);
        // The list keeps what ran earlier, so its growth is measured: one RunReady call runs a
        // single command, which leaves the other for the fatal report to drop.
        size_t before = QueuedCommandsRun().size();
        ASSERT_TRUE(record.m_actionQueue->RunReady());
        ASSERT_EQ(QueuedCommandsRun().size(), before + 1);
        EXPECT_EQ(QueuedCommandsRun().back(), CommandStartSession);
        record.DeliverSystemEvent(SystemEventFatalReport, true);
        EXPECT_EQ(record.m_actionQueue->Count(), 0u); // a fatal report abandons them

        // Start-up noted the user's swapped buttons and left them swapped.
        EXPECT_TRUE(AreMouseButtonsSwapped());
        // The call returns the former state, hence true, and undoes the swap made before the
        // start.
        EXPECT_TRUE(SwapMouseButton(false));

        SendMessage(record.m_mainWindow, WM_ACTIVATEAPP, 0, 0);
        EXPECT_TRUE(IsApplicationInactive());
        SendMessage(record.m_mainWindow, WM_ACTIVATEAPP, 1, 0);
        EXPECT_FALSE(IsApplicationInactive());

        // The desktop's close request runs the quit command, which shuts down.
        SendMessage(record.m_mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(QueuedCommandsRun().back(), CommandQuit);
        EXPECT_FALSE(IsWindow(record.m_mainWindow));
        EXPECT_TRUE(IsQuitFlagSet());
        std::string position;
        EXPECT_TRUE(ReadSettingText(GeneralSection, "WindowPos", position));
        EXPECT_FALSE(position.empty());
        // The close left the quit flag set, and the flag is no member of the record, so it is
        // cleared here for whatever runs next in this process.
        ResetMainLoopState();
    }
    // The record was destroyed at the end of the block above and must have withdrawn the global
    // pointer.
    EXPECT_EQ(Application(), nullptr);
    SetResourceLibrary(nullptr);
    FreeLibrary(library);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
}

} // namespace
