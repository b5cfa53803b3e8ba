// A started application record on the headless display: the standard menus
// it installs and saves, the system events its layers answer, the end of
// the desktop session, the frame cursors and the private requests of the
// main window.
#include <gtest/gtest.h>

#include "headless_start.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/files/storage_manager.h"
#include "library/manage/open_libraries.h"
#include "method/text/command_group_list.h"
#include "platform/base/atoms.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/cursors.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/settings_store.h"
#include "shell/app/standard_menus.h"
#include "shell/app/startup.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_part.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

int programInstance;

std::vector<int16_t> SavedMenuList(const SettingsRecord& record) {
    std::vector<int16_t> list;
    for (int32_t i = 0; i < SettingsMenuListCount; ++i)
        list.push_back(static_cast<int16_t>(record.MenuListEntry(i)));
    return list;
}

class StartedApplication : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("zerva-appevents-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        ASSERT_NE(StartHeadless(folder), nullptr);
        RemoveStandardMenus();
    }
    void TearDown() override {
        // Without a shutdown the main window outlives the record: it goes
        // first, and what it leaves is taken.
        if (IsWindow(mainWindow))
            DestroyWindow(mainWindow);
        record.reset();
        ResetMainLoopState();
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        int code = 0;
        TakeQuitMessage(code);
        RemoveStandardMenus();
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }
    // Starts the record; the saved settings record is written first when
    // given.
    void Start(const SettingsRecord* saved = nullptr) {
        if (saved != nullptr) {
            SettingsRecord copy = *saved;
            ASSERT_EQ(WriteSettingsRecord(copy), 0);
        }
        record = std::make_unique<ApplicationRecord>(&status);
        record->m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        StartArguments arguments{&programInstance, nullptr, "", 1};
        ASSERT_EQ(record->Start(arguments), 0);
        mainWindow = record->m_mainWindow;
    }
    bool Handled(int16_t code) { return record->DeliverSystemEvent(code, true); }

    fs::path folder;
    int16_t status = 0;
    std::unique_ptr<ApplicationRecord> record;
    HWND mainWindow = nullptr;
};

TEST_F(StartedApplication, AFreshStartInstallsTheDefaultMenusWithTheLastTwoKeptLast) {
    Start();
    EXPECT_EQ(InstalledStandardMenus(), (std::vector<int16_t>{102, 103, 104, 106, 107, 111, 115, 116}));
    EXPECT_EQ(StandardMenuOrderKey(115), 499);
    EXPECT_EQ(StandardMenuOrderKey(116), 500);
    EXPECT_EQ(StandardMenuOrderKey(104), 104);
    // The placeholder item of the 3-D look went once the menus were in; the
    // bar shows the eight menus' titles in their order.
    EXPECT_EQ(GetMenuState(record->m_mainMenu, PlaceholderMenuCommand, MF_BYCOMMAND), MenuItemMissing);
    ASSERT_EQ(GetMenuItemCount(record->m_mainMenu), 8);
    const char* titles[] = {"&Library",  "&Edit", "&Tools",  "&Design",
                            "&Instance", "&SQL",  "&Window", "&Help"};
    for (int i = 0; i < 8; ++i) {
        char title[64] = {};
        GetMenuString(record->m_mainMenu, static_cast<uint32_t>(i), title, sizeof title, MF_BYPOSITION);
        EXPECT_STREQ(title, titles[i]) << i;
    }
}

TEST_F(StartedApplication, ASavedListBeginningWith102InstallsExactlyItsMenusAndShutdownSavesThem) {
    SettingsRecord saved;
    MakeFreshSettingsRecord(saved);
    const uint16_t list[] = {102, 116, 110, 105};
    for (int i = 0; i < 4; ++i)
        saved.SetWord(SettingsMenuListOffset + 2 * i, list[i]);
    Start(&saved);
    EXPECT_EQ(InstalledStandardMenus(), (std::vector<int16_t>{102, 105, 110, 116}));

    // The shutdown event writes the menus on the bar in rising order.
    record->DeliverSystemEvent(SystemEventShutdown, false);
    SettingsRecord written;
    ASSERT_EQ(ReadSettingsRecord(written), 0);
    std::vector<int16_t> expected{102, 105, 110, 116};
    expected.resize(SettingsMenuListCount, 0);
    EXPECT_EQ(SavedMenuList(written), expected);
}

TEST_F(StartedApplication, LayersAnswerTheirSystemEvents) {
    Start();
    for (int16_t code : {21, 22, 23})
        EXPECT_TRUE(Handled(code)) << code;
    SetCursorShape(CursorCode::Wait);
    EXPECT_TRUE(Handled(24));
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
    EXPECT_FALSE(Handled(20));
    EXPECT_FALSE(Handled(44));
    // The help events of the platform layer are marked handled.
    EXPECT_TRUE(Handled(55));
    EXPECT_TRUE(Handled(59));

    int32_t rebuilds = StandardMenuRebuilds();
    EXPECT_FALSE(Handled(33));
    // Every installed standard menu, and the classes menu (103) once more by
    // the design layer.
    EXPECT_EQ(StandardMenuRebuilds(), rebuilds + 9);
    Handled(36);
    EXPECT_EQ(StandardMenuRebuilds(), rebuilds + 9);
}

TEST_F(StartedApplication, DataManagementLivesFromStartUntilTheShutdownEvent) {
    Start();
    EXPECT_NE(CurrentDataContext(), nullptr);
    EXPECT_NE(TheStorageManager(), nullptr);
    record->m_preferences[0] = 9;
    record->m_helpBar->SetEnabled(true);
    record->DeliverSystemEvent(SystemEventShutdown, false);
    EXPECT_EQ(CurrentDataContext(), nullptr);
    EXPECT_EQ(TheStorageManager(), nullptr);
    EXPECT_EQ(record->m_helpBar, nullptr);
    SettingsRecord written;
    ASSERT_EQ(ReadSettingsRecord(written), 0);
    EXPECT_EQ(written.Byte(SettingsPreference1Offset), 9);
    EXPECT_EQ(written.Byte(SettingsHelpBarOffset), 1);
}

TEST_F(StartedApplication, TheToolbarHostIsMadeAtStartWithItsDocksAndGoesWithTheMainWindow) {
    Start();
    ToolbarHost* host = ProgramToolbarHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(TheToolbarHost(), host);
    for (int16_t side = 1; side <= DockPartCount; ++side) {
        ASSERT_NE(host->ToolbarAt(side), nullptr) << side;
        EXPECT_FALSE(host->ToolbarAt(side)->IsShown()) << side;
        EXPECT_EQ(GetParent(host->ToolbarAt(side)->m_window->m_window), mainWindow);
    }
    RECT client{};
    GetClientRect(mainWindow, &client);
    EXPECT_EQ(host->MainRect().right, client.right + 1);
    DestroyWindow(mainWindow);
    EXPECT_EQ(ProgramToolbarHost(), nullptr);
    EXPECT_EQ(TheToolbarHost(), nullptr);
}

TEST_F(StartedApplication, TheEndOfTheSessionIsRefusedWhileBusyOrWhenTheSettingsSaySo) {
    Start();
    EXPECT_EQ(SendMessage(record->m_mainWindow, WM_QUERYENDSESSION, 0, 0), 1);

    ::testing::internal::CaptureStderr();
    SetKeyboardEcho(true); // a long operation is typing ahead
    EXPECT_EQ(SendMessage(record->m_mainWindow, WM_QUERYENDSESSION, 0, 0), 0);
    SetKeyboardEcho(false);
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("The program is busy and cannot end now."), std::string::npos) << shown;

    std::string name;
    {
        CountedText<255> text;
        LoadResourceText(TextRefuseSessionEnd, text);
        name = text.CText();
    }
    ASSERT_TRUE(WriteSettingText(GeneralSection, name.c_str(), "1"));
    ReadStartupValues();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SendMessage(record->m_mainWindow, WM_QUERYENDSESSION, 0, 0), 0);
    shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("does not let the desktop session end"), std::string::npos) << shown;
}

TEST_F(StartedApplication, TheSessionsEndShutsTheProgramDown) {
    Start();
    HWND main = record->m_mainWindow;
    SendMessage(main, WM_ENDSESSION, 0, 0); // not ending after all
    EXPECT_TRUE(IsWindow(main));
    SendMessage(main, WM_ENDSESSION, 1, 0);
    EXPECT_TRUE(IsSessionEnding());
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(IsQuitFlagSet());
}

// The desktop's close button while a long operation (a report printing its
// records) polls: the shutdown must not free the data under the operation.
// The operation is told to stop, and every later poll of the run says so
// too; the outermost loop then closes the program in order. A close with
// nothing running still ends the program at once.
TEST_F(StartedApplication, AClosePolledDuringALongOperationStopsItAndEndsTheProgramAfterwards) {
    Start();
    SetMainLoopWindow(mainWindow); // as the program's start does
    DataContext* data = CurrentDataContext();
    ASSERT_NE(data, nullptr);
    PostMessage(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    bool stopped = false;
    for (int poll = 0; poll < 64 && !stopped; ++poll) {
        stopped = PollForCancel(true);
        ASSERT_TRUE(IsWindow(mainWindow)) << "shut down inside poll " << poll;
        ASSERT_EQ(CurrentDataContext(), data) << "data freed inside poll " << poll;
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(PollForCancel(false));
    EXPECT_TRUE(PollForCancel(true));
    EXPECT_NE(TheStorageManager(), nullptr);
    EXPECT_FALSE(IsQuitFlagSet());

    // The loop also takes up the library opens that the start left waiting,
    // which stays for the tests after this one unless put back.
    struct PendingOpensGuard {
        bool before = LibraryState().PendingTakenUp();
        ~PendingOpensGuard() { LibraryState().SetPendingTakenUp(before); }
    } pendingOpens;
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_EQ(CurrentDataContext(), nullptr);
    EXPECT_EQ(TheStorageManager(), nullptr);
    EXPECT_FALSE(IsMainWindowCloseDeferred());
}

TEST_F(StartedApplication, ACloseWithNothingRunningEndsTheProgramAtOnce) {
    Start();
    SendMessage(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_EQ(CurrentDataContext(), nullptr);
    EXPECT_FALSE(IsMainWindowCloseDeferred());
}

TEST_F(StartedApplication, PrivateRequestsOfTheMainWindow) {
    Start();
    HWND main = record->m_mainWindow;
    size_t opened = LibrariesAskedToOpen().size();
    EXPECT_EQ(SendMessage(main, MessagePrivate, 0, 0), 0);
    EXPECT_EQ(SendMessage(main, MessagePrivate, 15, 0), 0);
    EXPECT_EQ(SendMessage(main, MessagePrivate, PrivateProcessId, 0), getpid());
    const char* name = "/libraries/Orders.zv7";
    EXPECT_EQ(SendMessage(main, MessagePrivate, PrivateOpenLibrary, reinterpret_cast<LPARAM>(name)), 0);
    ASSERT_EQ(LibrariesAskedToOpen().size(), opened + 1);
    EXPECT_EQ(LibrariesAskedToOpen().back(), name);
    EXPECT_EQ(SendMessage(main, MessagePrivate, PrivateCloseLibrary, reinterpret_cast<LPARAM>(name)), 0);
    EXPECT_EQ(SendMessage(main, MessagePrivate, PrivateHostBackground, 0x123456), 1);
    EXPECT_EQ(HostBackgroundColour(), 0x123456);
    // Requests that pass addresses are for an embedding host: none here.
    for (WPARAM request : {4, 5, 6, 10})
        EXPECT_EQ(SendMessage(main, MessagePrivate, request, 64), 0) << request;
    EXPECT_EQ(LibrariesAskedToOpen().size(), opened + 1);
}

TEST_F(StartedApplication, FrameCursorsFollowTheHitCode) {
    Start();
    HWND main = record->m_mainWindow;
    struct Case {
        int32_t hit;
        uintptr_t cursor;
    } cases[] = {{HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},       {HTTOP, IDC_SIZENS},
                 {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},   {HTBOTTOMRIGHT, IDC_SIZENWSE},
                 {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}};
    SetCursorShape(CursorCode::Arrow);
    for (const Case& c : cases) {
        EXPECT_EQ(SetFrameCursor(CursorCode::Arrow, main, WM_SETCURSOR, 0, c.hit), 1) << c.hit;
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, c.cursor)) << c.hit;
    }
    EXPECT_EQ(SetFrameCursor(CursorCode::Cross, main, WM_SETCURSOR, 0, HTCLIENT), 1);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Cross);
    // While busy the busy cursor is only shown again.
    SetCursorShape(CursorCode::Wait);
    EXPECT_EQ(SetFrameCursor(CursorCode::Arrow, main, WM_SETCURSOR, 0, HTCLIENT), 1);
    EXPECT_NE(CurrentCursorShape(), CursorCode::Arrow);
}

TEST_F(StartedApplication, IdleSetsTheFrameCursorUnderTheMouse) {
    Start();
    RECT client;
    GetClientRect(record->m_mainWindow, &client);
    POINT inside{client.right / 2, client.bottom / 2};
    ClientToScreen(record->m_mainWindow, &inside);
    InjectMouseMove(inside.x, inside.y);
    SetCursorShape(CursorCode::Cross);
    record->DeliverSystemEvent(SystemEventIdle, false);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow); // the client area's shape

    // Off the program's windows a busy cursor becomes the arrow again.
    RECT frame;
    GetWindowRect(record->m_mainWindow, &frame);
    InjectMouseMove(frame.right + 20, frame.bottom + 20);
    SetCursorShape(CursorCode::Wait);
    record->DeliverSystemEvent(SystemEventIdle, false);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
}

// A menu placed on the bar by a method (a menu class run, a menu made by
// the menu generator) shows its title when the program next idles, without
// waiting for something else to draw the bar.
TEST_F(StartedApplication, IdleDrawsABarThatATitleWasPlacedOn) {
    Start();
    HDC dc = GetWindowDC(record->m_mainWindow);
    ASSERT_NE(dc, nullptr);
    RECT frame;
    GetWindowRect(record->m_mainWindow, &frame);
    auto bar = [&] {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < GetSystemMetrics(SM_CYMENU) + 40; ++y)
            for (int x = 0; x < frame.right - frame.left; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        return pixels;
    };
    record->DeliverSystemEvent(SystemEventIdle, false);
    std::vector<COLORREF> before = bar();
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance = menus.Create(0, 0, String255("Zebra"), 0);
    menus.AddLine(instance, 1, String255("Line"), 0, true, false, false);
    menus.PlaceOnMenuBar(instance, 300);
    record->DeliverSystemEvent(SystemEventIdle, false);
    EXPECT_NE(bar(), before);
    menus.PlaceOnMenuBar(instance, 0);
    menus.Release(instance, false);
    ReleaseDC(record->m_mainWindow, dc);
}

TEST_F(StartedApplication, StartUpMadeThePlatformObjects) {
    Start();
    ASSERT_NE(CommandGroupList::Instance(), nullptr); // the program's "PLIST"
    EXPECT_TRUE(CommandGroupList::Instance()->IsLoaded());
    ASSERT_NE(TheExternalManager(), nullptr);
    EXPECT_TRUE(TheExternalManager()->Scanned());
    EXPECT_NE(StandardPalette(), nullptr);
    EXPECT_NE(ThreeDPen(0), nullptr);
    EXPECT_EQ(WindowLayoutWidth(), MeasuredCharacterSize().width16 * 344 / 64);
    EXPECT_NE(record->m_hostCallback, nullptr);
    WNDCLASS info;
    for (const char* name : {MainWindowClassName, ScrollWindowClassName, DocumentWindowClassName,
                             DialogWindowClassName, ToolbarWindowClassName})
        EXPECT_TRUE(GetClassInfo(&programInstance, name, &info)) << name;
    record.reset();
    EXPECT_EQ(TheExternalManager(), nullptr);
    EXPECT_EQ(CommandGroupList::Instance(), nullptr);
}

} // namespace
