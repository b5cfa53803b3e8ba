// A dialog with every standard control, an open menu and a message box on
// one screen, saved as a screenshot: headless, and in a real SDL2 window
// when a display server is there (ctest runs that one under Xvfb).
#include <string>

#include "gui_dialog_support.h"
#include "gui_test_support.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/timers.h"

namespace dialog_test {
namespace {

// Builds one crowded scene and photographs it from inside nested modal loops. RunScene puts up the
// modeless dialog and then blocks in MessageBox, whose idle notice reaches ShotMainProc. That
// procedure opens the menu, whose own idle notice comes back to the same procedure and takes the
// picture. Injected keys then unwind the loops from the inside out, Escape for the menu and Return
// for the box. g_shot carries the inputs and the results between the tests and the window
// procedure, so it is reset before the main window is made. The start-up box has no owner to
// notify, and a timer does that work.
constexpr uint16_t ListId = 201;
constexpr uint16_t ComboId = 202;
constexpr uint16_t CheckId = 203;
constexpr uint16_t RadioOneId = 204;
constexpr uint16_t RadioTwoId = 205;
constexpr uint16_t EditId = 206;
constexpr uint16_t ScrollId = 207;

DialogTemplate EveryControl() {
    DialogTemplate form;
    form.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
    form.x = 8;
    form.y = 8;
    form.width = 250;
    form.height = 150;
    form.fontSize = 8;
    form.fontName = "MS Sans Serif";
    form.title = "Standard controls";
    // The order here is also the tab order, and each label stands directly before its control so
    // that its mnemonic hands the focus on: "&Name:" to the edit field. WS_GROUP on the first
    // radio button starts the group that the second one joins. Items no code addresses share the
    // id 0xFFFF.
    form.items = {
        Item(StaticClassName, 0xFFFF, SS_LEFT, 8, 8, 40, 9, "&Name:"),
        Item(EditClassName, EditId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 6, 110, 12, "Zerva 7"),
        Item(ButtonClassName, CheckId, WS_TABSTOP | BS_AUTOCHECKBOX, 8, 24, 100, 10, "&Check box"),
        Item(ButtonClassName, 0xFFFF, BS_GROUPBOX, 8, 38, 100, 40, "Group box"),
        Item(ButtonClassName, RadioOneId, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14, 50, 80, 10,
             "Radio &one"),
        Item(ButtonClassName, RadioTwoId, BS_AUTORADIOBUTTON, 14, 62, 80, 10, "Radio &two"),
        Item(ListBoxClassName, ListId, WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 116, 24, 70, 54),
        Item(StaticClassName, 0xFFFF, SS_LEFT, 8, 86, 40, 9, "C&ombo box:"),
        Item(ComboBoxClassName, ComboId, WS_TABSTOP | CBS_DROPDOWNLIST, 50, 84, 110, 60),
        Item(ScrollBarClassName, ScrollId, SBS_HORZ, 8, 104, 178, 10),
        Item(StaticClassName, 0xFFFF, SS_CENTER | SS_SUNKEN, 8, 122, 178, 20, "A centred static text"),
        Item(ButtonClassName, static_cast<uint16_t>(IDOK), WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 194, 6,
             50, 14, "OK"),
        Item(ButtonClassName, static_cast<uint16_t>(IDCANCEL), WS_TABSTOP | BS_PUSHBUTTON, 194, 24, 50, 14,
             "Cancel"),
    };
    return form;
}

// Returns null when the dialog can't be created; otherwise the caller destroys it. It is modeless,
// so the call returns and the message box can come up beside it.
HWND ShowEveryControl(HWND main) {
    DialogTemplate form = EveryControl();
    HWND dialog = CreateDialogIndirectParam(nullptr, &form, main, nullptr, 0);
    if (!dialog)
        return nullptr;
    for (const char* line : {"Apple", "Banana", "Cherry", "Damson", "Elder", "Fig", "Grape"})
        SendDlgItemMessage(dialog, ListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    // Indexes count from 0, so 1 selects "Banana".
    SendDlgItemMessage(dialog, ListId, LB_SETCURSEL, 1, 0);
    for (const char* line : {"First choice", "Second choice"})
        SendDlgItemMessage(dialog, ComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendDlgItemMessage(dialog, ComboId, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dialog, CheckId, BST_CHECKED);
    CheckDlgButton(dialog, RadioTwoId, BST_CHECKED);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // With a page of 20 the thumb can go no further than 100 - 20 + 1 = 81, so position 30 leaves
    // room on both sides of it.
    info.nMax = 100;
    info.nPage = 20;
    info.nPos = 30;
    SetScrollInfo(GetDlgItem(dialog, ScrollId), SB_CTL, &info, true);
    return dialog;
}

// The main window's part: when the message box waits, a menu opens over
// it; when the menu waits, the screen is saved and both are closed again.
struct Shot {
    // The File popup of the main window's bar, set by MakeShotMain.
    HMENU menu = nullptr;
    std::string path;
    bool sdl = false;
    bool menuOpened = false;
    // Set before the capture is tried, so it tells only that the menu's idle notice came; savedOk
    // holds the outcome.
    bool saved = false;
    bool savedOk = false;
    HWND box = nullptr;
};
Shot g_shot;

LRESULT ShotMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && !g_shot.menuOpened) {
        // Set before the menu opens, because TrackPopupMenu runs a loop of its own and the box may
        // report idle again afterwards; either could otherwise open a second menu.
        g_shot.menuOpened = true;
        g_shot.box = reinterpret_cast<HWND>(lParam);
        // The box goes below the dialog, the menu opens beside it.
        POINT place{260, 280};
        // SetWindowPos takes screen coordinates for a top-level window, so the client point is
        // converted first.
        ClientToScreen(window, &place);
        SetWindowPos(g_shot.box, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        MSG paint; // what the move uncovered is painted before the menu opens
        // The filter takes paint messages alone and leaves input in the queue for the modal loops.
        while (PeekMessage(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
            DispatchMessage(&paint);
        RECT box;
        GetWindowRect(g_shot.box, &box);
        // Blocks until the menu closes; the picture is taken during this call. The Return must
        // therefore follow it, or the menu would receive the key instead of the box.
        TrackPopupMenu(g_shot.menu, TPM_LEFTALIGN | TPM_RETURNCMD, box.left + 20, box.bottom + 4, 0, window,
                       nullptr);
        Key(VK_RETURN); // the message box's default button
        return 0;
    }
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && !g_shot.saved) {
        g_shot.saved = true;
        PresentScreen();
        g_shot.savedOk =
            g_shot.sdl ? SaveMainWindowCapture(g_shot.path.c_str()) : SaveScreenshot(g_shot.path.c_str());
        // Sent even when saving failed, so the menu still closes and the failure shows up in
        // RunScene's checks.
        Key(VK_ESCAPE);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

HWND MakeShotMain() {
    // Both scene tests come through here, and a class name can be registered only once in a
    // process.
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASS info;
        info.lpfnWndProc = ShotMainProc;
        // A class brush may be given as a system colour index plus one, which keeps index 0 apart
        // from a null brush.
        info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(12 + 1));
        info.lpszClassName = "DialogShotMain";
        RegisterClass(&info);
    }
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 1, "&Open...");
    AppendMenu(file, MF_STRING, 2, "&Save as...");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING | MF_GRAYED, 3, "&Print");
    AppendMenu(file, MF_STRING | MF_CHECKED, 4, "&Checked item");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
    AppendMenu(bar, MF_STRING, 5, "&Help");
    g_shot.menu = file;
    return CreateWindowEx(0, "DialogShotMain", "Zerva 7", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 760,
                          560, nullptr, bar, nullptr, nullptr);
}

// Runs the scene: the dialog, then the message box with the menu over it.
void RunScene(HWND main, const std::string& path, bool sdl) {
    HWND dialog = ShowEveryControl(main);
    ASSERT_NE(dialog, nullptr);
    // Path and mode must be in place before MessageBox, since ShotMainProc reads them while that
    // call is still running.
    g_shot.path = path;
    g_shot.sdl = sdl;
    int answer =
        MessageBox(main, "Every standard control, an open menu and a message box.\nSave the picture?",
                   "Zerva 7", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(g_shot.menuOpened);
    EXPECT_TRUE(g_shot.saved);
    EXPECT_TRUE(g_shot.savedOk) << path;
    DestroyWindow(dialog);
}

TEST_F(DialogTest, EveryControlAnOpenMenuAndAMessageBoxAsAHeadlessScreenshot) {
    // Must come before MakeShotMain, which stores the menu handle in g_shot.
    g_shot = Shot{};
    HWND main = MakeShotMain();
    ASSERT_NE(main, nullptr);
    // The fixture's TearDown destroys the listed windows, also after a failed assertion.
    m_windows.push_back(main);
    ShowWindow(main, SW_SHOWNORMAL);
    Pump();
    std::string path = ScreenshotFile("gui_dialogs_headless.png");
    RunScene(main, path, false);
    EXPECT_TRUE(std::filesystem::exists(path));
}

class SdlDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = gui_test::OpenSdlDisplay(); !why.empty())
            GTEST_SKIP() << why;
    }
    // Runs after a skipped SetUp too, so it is also called when the display did not open.
    void TearDown() override { gui_test::CloseSdlDisplay(); }
};

TEST_F(SdlDialogsTest, EveryControlAnOpenMenuAndAMessageBoxInARealWindow) {
    g_shot = Shot{};
    HWND main = MakeShotMain();
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
    // Let the desktop place and show the window, painting as it asks.
    for (int round = 0; round < 20; ++round) {
        MSG message;
        // Empties the queue first, then waits for one display event; what that event posts is
        // handled in the next round, or by the message box's loop after the last.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        DisplayEvent event;
        if (WaitDisplayEvent(event, 25))
            InjectDisplayEvent(event);
    }
    RunScene(main, ScreenshotFile("gui_dialogs_sdl.png"), true);
    // This fixture keeps no window list. A failed ASSERT in RunScene leaves only RunScene, so this
    // line is still reached.
    DestroyWindow(main);
}

// A start-up message box, before any main window: the desktop shows it in a
// window of its own.
bool g_startupSaved = false;
void SaveStartupBox(HWND, UINT, uintptr_t id, uint32_t) {
    // Timers repeat until killed, so this one is stopped before the slow capture.
    KillTimer(nullptr, id);
    PresentScreen();
    g_startupSaved = SaveMainWindowCapture(ScreenshotFile("gui_message_box_startup_sdl.png").c_str());
    Key(VK_RETURN);
}

TEST_F(SdlDialogsTest, AStartUpMessageBoxInAWindowOfItsOwn) {
    g_startupSaved = false;
    // Set before MessageBox, which returns only once answered; its message loop dispatches the
    // timer after about 300 ms, when the box is up.
    SetTimer(nullptr, 0, 300, SaveStartupBox);
    EXPECT_EQ(MessageBox(nullptr, "Could not find DLL:\nzervares.so", "Zerva 7",
                         MB_OK | MB_ICONHAND | MB_SYSTEMMODAL),
              IDOK);
    EXPECT_TRUE(g_startupSaved);
}

} // namespace
} // namespace dialog_test
