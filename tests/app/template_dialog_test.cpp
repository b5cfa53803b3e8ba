// Dialogs from the resource library's templates, the message box dialog,
// and the measuring of the dialog units at start-up.
#include <gtest/gtest.h>

#include <string>

#include "../platform/gui_dialog_support.h"

#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/draw/images.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/window_class.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/dialogs/template_dialog.h"

namespace {

using namespace platform;

// Gives each test a newly opened headless display, the resource library loaded and set as the
// program's own, and the window classes registered. MessageBoxDialogTest builds on the same steps
// and adds a frame window.
class TemplateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        // A display left open by an earlier test is closed first, so that OpenDisplay opens one
        // anew with the variable set above.
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        ASSERT_NE(library, nullptr);
        SetResourceLibrary(library);
        // Only the address matters, as the instance the classes are registered for; being static,
        // it stays valid after SetUp returns.
        static int instance;
        ASSERT_TRUE(RegisterWindowClasses(&instance));
    }
    void TearDown() override {
        // The handler and the steps still waiting go first, so that a script a test did not use up
        // cannot run on into the next test. The resource library is unset before it is freed, so
        // that no pointer to a freed module stays behind.
        SetHeadlessIdleHandler(nullptr);
        dialog_test::Steps().clear();
        SetResourceLibrary(nullptr);
        FreeLibrary(library);
    }
    ModuleRecord* library = nullptr;
};

// Notes the messages it gets and ends with 7 on WM_INITDIALOG.
class EndingDialog : public TemplateDialog {
public:
    // The base class handles each message first, but its answer is dropped. Ending the dialog
    // while it is still being initialised lets the run return 7 without any input.
    intptr_t HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
        TemplateDialog::HandleDialogMessage(dialog, message, wParam, lParam);
        if (message == WM_INITDIALOG) {
            initialised = true;
            EndDialog(dialog, 7);
            return 1;
        }
        return 0;
    }
    // Stays false when no dialog was created, which tells a refused template from a dialog that
    // ran and ended.
    bool initialised = false;
};

TEST_F(TemplateDialogTest, RunsTheTemplateWithItsObjectAndAnswersTheEndResult) {
    EndingDialog dialog;
    // The fourth argument selects the title: 1 gives "ZERVA 7" here, while the 0 used further down
    // leaves the title empty.
    EXPECT_EQ(RunTemplateDialog(nullptr, library, MeasuringDialogTemplate, 1, dialog), 7);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.m_title, "ZERVA 7");
    EXPECT_EQ(dialog.m_instance, library);

    // The template comes from the resource library whatever the title's
    // module; without a resource library there is none.
    EndingDialog untitled;
    EXPECT_EQ(RunTemplateDialog(nullptr, nullptr, MeasuringDialogTemplate, 0, untitled), 7);
    EXPECT_EQ(untitled.m_title, "");

    EndingDialog missing;
    // The library has no template 1, so the run answers -1 and the object never gets
    // WM_INITDIALOG.
    EXPECT_EQ(RunTemplateDialog(nullptr, library, 1, 0, missing), -1);
    EXPECT_FALSE(missing.initialised);
    // The module is still loaded and still passed as an argument; only the setting is gone, and
    // that alone makes the run fail.
    SetResourceLibrary(nullptr);
    EXPECT_EQ(RunTemplateDialog(nullptr, library, MeasuringDialogTemplate, 0, missing), -1);
    EXPECT_FALSE(missing.initialised);
}

// The caption of a dialog whose object has a title is that title.
TEST_F(TemplateDialogTest, TheTitleOfTheObjectBecomesTheCaption) {
    class CaptionReader : public TemplateDialog {
    public:
        // Reads the caption during WM_INITDIALOG, so the title must already be set by then. It
        // cannot be read after the run, when the dialog is gone.
        intptr_t HandleDialogMessage(HWND dialog, UINT message, WPARAM, LPARAM) override {
            if (message == WM_INITDIALOG) {
                char text[64] = {};
                GetWindowText(dialog, text, sizeof text);
                caption = text;
                EndDialog(dialog, 1);
            }
            return 0;
        }
        std::string caption;
    };
    CaptionReader titled;
    RunTemplateDialog(nullptr, library, MessageTemplateOk, 1, titled);
    EXPECT_EQ(titled.caption, "ZERVA 7");
    CaptionReader plain;
    RunTemplateDialog(nullptr, library, MessageTemplateOk, 0, plain);
    EXPECT_EQ(plain.caption, "Zerva 7"); // the template's own
}

using dialog_test::Key;
using dialog_test::Script;

class MessageBoxDialogTest : public TemplateDialogTest {
protected:
    void SetUp() override {
        TemplateDialogTest::SetUp();
        // A frame of its own: the program's main window would end the
        // loops when it is destroyed.
        static bool registered = false;
        // The flag is static because the class stays registered for later tests in the same
        // process.
        if (!registered) {
            WNDCLASS frame;
            frame.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); };
            frame.lpszClassName = "MessageBoxTestFrame";
            registered = RegisterClass(&frame) != 0;
        }
        main = CreateWindowEx(0, "MessageBoxTestFrame", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                              nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main, nullptr);
        SetMainLoopWindow(main);
    }
    void TearDown() override {
        // The main loop lets go of the frame before it is destroyed; the base class comes last,
        // since it frees the library.
        SetMainLoopWindow(nullptr);
        DestroyWindow(main);
        TemplateDialogTest::TearDown();
    }
    HWND main = nullptr;
};

TEST_F(MessageBoxDialogTest, NoIsTheDefaultAndFocusedButtonOfSetThreeAndEnterAnswersIt) {
    std::string text(255, 'x');
    HWND focused = nullptr, noButton = nullptr;
    std::string shown;
    // The steps are handed over before the box is run, because that call returns only once the box
    // has ended. The first step reads the open box, the second presses Enter on whatever button
    // has the focus.
    Script({[&] {
                focused = GetFocus();
                HWND box = GetParent(focused);
                noButton = GetDlgItem(box, IDNO);
                char buffer[300] = {};
                GetWindowText(GetDlgItem(box, MessageItemText), buffer, sizeof buffer);
                shown = buffer;
            },
            [] { Key(VK_RETURN); }});
    // The text passed has 258 characters, 255 times x and "cut", and the box keeps the first 255.
    // The buffer of 300 is large enough not to shorten it itself.
    EXPECT_EQ(RunMessageBoxDialog(main, library, false, true, MessageButtonsYesNoDefaultNo, MessageIconQuestion,
                                  false, (text + "cut").c_str()),
              IDNO);
    EXPECT_EQ(focused, noButton);
    EXPECT_EQ(shown, text); // 255 characters, whole
}

TEST_F(MessageBoxDialogTest, EscapeOrTheCloseCommandGivesTwo) {
    // This box has only Yes and No, yet Escape still answers IDCANCEL.
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(RunMessageBoxDialog(main, library, true, true, MessageButtonsYesNo, MessageIconNone, false, "Go?"),
              IDCANCEL);
    // The count runs on across boxes, so it is compared with its value before the box that is
    // asked to beep.
    uint32_t beeps = MessageBeepCount();
    HWND box = nullptr;
    Script({[&] {
        box = GetParent(GetFocus());
        PostMessage(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    }});
    EXPECT_EQ(RunMessageBoxDialog(main, library, false, false, MessageButtonsOk, MessageIconError, true, "Done."),
              IDCANCEL);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(MessageBoxDialogTest, PlacedNearTheTopOrTwentyFivePixelsAboveTheBottom) {
    RECT client;
    GetClientRect(main, &client);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    RECT nearTop{}, nearBottom{};
    // The rectangle is taken while the box is open; Enter then ends it.
    Script({[&] {
                GetWindowRect(GetParent(GetFocus()), &nearTop);
                Key(VK_RETURN);
            }});
    RunMessageBoxDialog(main, library, false, true, MessageButtonsOk, MessageIconInformation, false, "Top");
    Script({[&] {
                GetWindowRect(GetParent(GetFocus()), &nearBottom);
                Key(VK_RETURN);
            }});
    EXPECT_EQ(RunMessageBoxDialog(main, library, false, false, MessageButtonsOk, 0, false, "Bottom"), IDOK);
    EXPECT_EQ(nearTop.left, origin.x + MessageBoxLeft);
    EXPECT_EQ(nearTop.top, origin.y + MessageBoxTopNear);
    // Both values are in screen coordinates. With a client area 570 high whose origin is at 20,
    // the box would end at 20 + 570 - 25 = 565.
    EXPECT_EQ(nearBottom.bottom, origin.y + client.bottom - 25);
}

// The numbers start at 29001; an OK box adds 1 and a box without icon adds 2, so OK without icon
// is 29001 + 1 + 2 = 29004. Making No the default does not change the template.
TEST(MessageBoxTemplates, ChosenByIconAreaAndButtons) {
    struct Case {
        bool withoutIcon;
        int32_t buttons;
        uint32_t expected;
    } cases[] = {{false, MessageButtonsYesNo, 29001},     {false, MessageButtonsYesNoDefaultNo, 29001},
                 {false, MessageButtonsOk, 29002},        {true, MessageButtonsYesNo, 29003},
                 {true, MessageButtonsYesNoDefaultNo, 29003}, {true, MessageButtonsOk, 29004}};
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxTemplate(c.withoutIcon, c.buttons), c.expected) << c.withoutIcon << c.buttons;
    EXPECT_EQ(LoadStandardIcon(0), nullptr);
    EXPECT_EQ(LoadStandardIcon(5), nullptr);
    EXPECT_EQ(LoadStandardIcon(MessageIconError), LoadIcon(nullptr, IDI_HAND));
    EXPECT_EQ(LoadStandardIcon(MessageIconQuestion), LoadIcon(nullptr, IDI_QUESTION));
}

TEST_F(TemplateDialogTest, StartUpMeasuresFourByEightDialogUnits) {
    int16_t status = 0;
    PlatformLayer layer(&status);
    // Loaded once more rather than shared with the fixture, whose TearDown frees its own load.
    layer.m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so"); // the layer frees its own
    CreateStartupGraphics(layer, 0);
    const DialogCharacterSize& size = MeasuredCharacterSize();
    EXPECT_GT(size.width, 2);
    EXPECT_GT(size.height, size.width);
    // The sixteenfold values must agree with the plain ones: a width of 6 goes with a width16 of
    // 96.
    EXPECT_EQ(size.width16, size.width * 16);
    EXPECT_EQ(size.height16, size.height * 16);
}

} // namespace
