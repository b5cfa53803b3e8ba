// The file dialogs' own message boxes count as message boxes of the
// program: while one is up the main window's timer ticks are dropped.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../platform/gui_dialog_support.h"
#include "platform/gui/file_dialogs.h"
#include "shell/app/main_loop.h"

namespace dialog_test {
namespace {

TEST_F(DialogTest, TheCheckBoxOfAFileDialogMarksAMessageBoxAsShowing) {
    char pattern[] = "/tmp/zerva-file-boxes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    HWND main = MakeMain();
    char name[260] = {};
    OPENFILENAME request;
    request.hwndOwner = main;
    request.lpstrFile = name;
    request.nMaxFile = sizeof name;
    request.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    bool showingInBox = false, showingInDialog = true;
    Script({[&] {
                showingInDialog = IsMessageBoxShowing();
                Type("missing.txt");
                Key(VK_RETURN);
            },
            [&] {
                showingInBox = IsMessageBoxShowing(); // the "File not found." box
                Key(VK_RETURN);
            },
            [] { Key(VK_ESCAPE); }});
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_FALSE(showingInDialog);
    EXPECT_TRUE(showingInBox);
    EXPECT_FALSE(IsMessageBoxShowing());
    EXPECT_EQ(chdir(previous), 0);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace dialog_test
