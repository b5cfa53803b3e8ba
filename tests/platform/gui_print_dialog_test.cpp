// The print set-up dialog driven by keys and clicks: a paper and an
// orientation chosen come back as the job set-up and the printer's names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui_dialog_support.h"
#include "platform/draw/device_context.h"
#include "platform/gui/print_dialog.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"

using namespace platform;
using namespace dialog_test;

namespace {

// The tests run the modal print set-up dialog with prepared input and check what it writes back
// into a PRINTDLG request. SetUp points the settings at a fresh temporary directory, opens an
// owner window and fills in the request. A test then hands its steps to Script before calling
// PrintDlg, which does not return until a step has pressed OK or Cancel. The handles left in the
// request belong to the caller, and TearDown frees them.
class PrintDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a literal.
        char pattern[] = "/tmp/zerva-print-dialog-XXXXXX";
        home = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Remembered apart from the value, so that a variable that was unset is not restored as an
        // empty one.
        hadOld = old != nullptr;
        previous = hadOld ? old : "";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        main = MakeMain();
        request.hwndOwner = main;
        // PD_RETURNDC is what makes the dialog hand back the device context checked later.
        request.Flags = PD_PRINTSETUP | PD_NOPAGENUMS | PD_RETURNDC | PD_SHOWHELP | PD_USEDEVMODECOPIES;
    }
    void TearDown() override {
        if (request.hDC)
            DeleteDC(request.hDC);
        if (request.hDevMode)
            GlobalFree(request.hDevMode);
        if (request.hDevNames)
            GlobalFree(request.hDevNames);
        DialogTest::TearDown();
        // The environment is put back before the directory is deleted, so the variable does not
        // name a directory that is gone.
        if (hadOld)
            ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(home);
    }
    std::string home, previous;
    bool hadOld = false;
    HWND main = nullptr;
    PRINTDLG request;
};

TEST_F(PrintDialogTest, LetterLandscapeChosenComesBackAsTheJobSetup) {
    // SetUp never fills in the size, so the structure must set it by itself.
    EXPECT_EQ(request.lStructSize, 66u);
    std::string title;
    // Each step looks up the active window when it runs, because the dialog does not exist yet
    // while the list is built.
    Script({[&] {
                title = TextOf(GetActiveWindow());
                KeyWith(VK_MENU, 'Z'); // the paper label hands the focus to the papers
            },
            [] { Key(VK_DOWN); }, // A4 to Letter
            [] { Click(GetDlgItem(GetActiveWindow(), PrintDialogLandscapeId)); },
            [] { Click(GetDlgItem(GetActiveWindow(), IDOK)); }});
    ASSERT_TRUE(PrintDlg(&request));
    EXPECT_EQ(title, "Print Setup");
    ASSERT_NE(request.hDevMode, nullptr);
    ASSERT_EQ(GlobalSize(request.hDevMode), 156u);
    DEVMODE mode;
    std::memcpy(&mode, GlobalLock(request.hDevMode), sizeof mode);
    GlobalUnlock(request.hDevMode);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_STREQ(mode.dmDeviceName, "PDF file");
    const auto* names = static_cast<const char*>(GlobalLock(request.hDevNames));
    DEVNAMES header;
    // The offsets count from the start of the block, so the strings can be read only while it is
    // locked.
    std::memcpy(&header, names, sizeof header);
    EXPECT_STREQ(names + header.wDriverOffset, "zervapdf");
    EXPECT_STREQ(names + header.wDeviceOffset, "PDF file");
    EXPECT_STREQ(names + header.wOutputOffset, "FILE:");
    GlobalUnlock(request.hDevNames);
    ASSERT_NE(request.hDC, nullptr);
    // Letter is 8.5 by 11 inches; at 600 dots per inch, landscape gives 11 * 600 = 6600 across and
    // 8.5 * 600 = 5100 down.
    EXPECT_EQ(GetDeviceCaps(request.hDC, HORZRES), 6600);
    EXPECT_EQ(GetDeviceCaps(request.hDC, VERTRES), 5100);
}

TEST_F(PrintDialogTest, CancelChangesNothing) {
    Script({[] { Click(GetDlgItem(GetActiveWindow(), IDCANCEL)); }});
    EXPECT_FALSE(PrintDlg(&request));
    EXPECT_EQ(request.hDevMode, nullptr);
    EXPECT_EQ(request.hDC, nullptr);
    // Only the set-up dialog is here.
    request.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlg(&request));
}

} // namespace
