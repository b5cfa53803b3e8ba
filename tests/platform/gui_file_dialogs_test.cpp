// The open and save dialogs over a temporary folder: choosing a file by
// name, by the lists and by type, the checks a name passes, and hooks that
// refuse names, open message boxes and a nested dialog.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_dialog_support.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/message_box.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace dialog_test {
namespace {

// Pairs of label and pattern, each ended by a zero byte. The literal's own terminator adds the
// second zero that ends the list. Filter indexes count from 1, so 1 is *.txt and 2 is *.*.
const char Filter[] = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";

// Copies a list box's rows in the order shown. LB_GETTEXT is told no buffer size, so a row must
// fit in 299 characters plus its zero. A count of zero or an error (negative) gives an empty
// vector.
std::vector<std::string> Lines(HWND list) {
    std::vector<std::string> lines;
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[300] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

// The file dialog that is up: the active window, or the owner of the
// message box that is.
HWND FileDialog() {
    return GetActiveWindow();
}

// Runs a test inside its own temporary folder, made the current directory, with a request ready
// for a dialog owned by the main window. Tests add flags and fields to that request before they
// open a dialog.
class FileDialogsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // mkdtemp writes the unique name over the X's, so this has to be a writable array, and it
        // holds the real path afterwards.
        char pattern[] = "/tmp/zerva-file-dialogs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The mixed case shows whether names match regardless of case, gamma.dat falls outside the
        // first filter, and inner.txt brings the sub folder into being.
        for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.dat", "sub/inner.txt"}) {
            std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before the next one is made.
            std::ofstream(folder + "/" + name) << "x";
        }
        // Must be read before the chdir below, because TearDown returns to it.
        char current[4096];
        ASSERT_NE(getcwd(current, sizeof current), nullptr);
        previousFolder = current;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        main = MakeMain();
        request.hwndOwner = main;
        request.lpstrFilter = Filter;
        request.nFilterIndex = 1;
        // The loop's own name is out of scope here, so this is the member array, and sizeof on the
        // next line gives 260 rather than the size of a pointer.
        request.lpstrFile = name;
        request.nMaxFile = sizeof name;
        request.Flags = OFN_HIDEREADONLY | OFN_SHAREAWARE;
    }
    void TearDown() override {
        DialogTest::TearDown();
        // Leaves the temporary folder before deleting it, so the process isn't left in a directory
        // that no longer exists.
        if (chdir(previousFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << previousFolder;
        // With an error code remove_all reports failure instead of throwing, and a failed clean-up
        // doesn't fail the test.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string folder, previousFolder;
    HWND main = nullptr;
    char name[260] = {};
    OPENFILENAME request;
};

TEST_F(FileDialogsTest, ANameTypedInTheCurrentFolderIsChosenInTheCaseOnDisk) {
    request.Flags |= OFN_FILEMUSTEXIST;
    std::vector<std::string> files, folders;
    std::string shownFolder, title;
    // GetOpenFileName blocks until the dialog closes, so the steps are handed over first and run
    // during the call. They copy what they see into locals, since the dialog's controls are gone
    // once it returns.
    Script({[&] {
        HWND dialog = FileDialog();
        title = TextOf(dialog);
        files = Lines(GetDlgItem(dialog, FileDialogFileListId));
        folders = Lines(GetDlgItem(dialog, FileDialogFolderListId));
        shownFolder = TextOf(GetDlgItem(dialog, FileDialogFolderTextId));
        Type("alpha.txt");
        Key(VK_RETURN);
    }});
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(shownFolder, folder);
    // gamma.dat is filtered out, while beta.TXT stays because the pattern ignores case.
    EXPECT_EQ(files, (std::vector<std::string>{"Alpha.txt", "beta.TXT"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"[..]", "[sub]"}));
    EXPECT_EQ(std::string(name), folder + "/Alpha.txt");
    // The offset counts from the start of the path. The folder's path has 30 characters, the slash
    // is at 30 and the name starts at 31; "Alpha." takes six more, so the extension starts at 37.
    EXPECT_EQ(request.nFileOffset, folder.size() + 1);
    EXPECT_STREQ(name + request.nFileExtension, "txt");
    EXPECT_EQ(request.nFilterIndex, 1u);
    // A modal dialog disables its owner while it is up, so the owner has to be enabled again by
    // the time the call returns.
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(FileDialogsTest, AMissingFileIsRefusedAndTheListsLeadIntoFolders) {
    request.Flags |= OFN_FILEMUSTEXIST;
    std::string warning;
    std::vector<std::string> inner;
    Script({[] {
                Type("missing.txt");
                Key(VK_RETURN);
            },
            [&] {
                // 0xFFFF is the id of the control that holds the message box's text.
                warning = TextOf(GetDlgItem(GetActiveWindow(), 0xFFFF)); // the message box
                Key(VK_RETURN);
            },
            [] {
                // Back in the file dialog: into the folder by its name.
                HWND dialog = FileDialog();
                // Replaces the whole field, so the refused name left in it doesn't matter. Naming
                // a folder opens it and keeps the dialog up.
                SetDlgItemText(dialog, FileDialogNameEditId, "sub");
                Key(VK_RETURN);
            },
            [&] {
                HWND list = GetDlgItem(FileDialog(), FileDialogFileListId);
                inner = Lines(list);
                RECT line;
                // The rectangle comes back in the list's client coordinates, while the click needs
                // screen coordinates, hence the conversion below. Row 0 is inner.txt, the only
                // entry.
                SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line));
                POINT p{line.left + 10, (line.top + line.bottom) / 2};
                ClientToScreen(list, &p);
                ClickAt(p, true); // a double click chooses the file
            }});
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(warning, "missing.txt\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(inner, (std::vector<std::string>{"inner.txt"}));
    EXPECT_EQ(std::string(name), folder + "/sub/inner.txt");
}

TEST_F(FileDialogsTest, TheTypeChosenFiltersTheListAndComesBackAsTheFilterIndex) {
    std::vector<std::string> all;
    Script({[] { KeyWith(VK_MENU, 'T'); }, // the type label hands the focus to the types
            [] { Key(VK_DOWN); },
            [&] {
                all = Lines(GetDlgItem(FileDialog(), FileDialogFileListId));
                SetDlgItemText(FileDialog(), FileDialogNameEditId, "gamma.dat");
                Key(VK_RETURN); // Enter on the closed types presses OK
            }});
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(all, (std::vector<std::string>{"Alpha.txt", "beta.TXT", "gamma.dat"}));
    EXPECT_EQ(request.nFilterIndex, 2u);
    EXPECT_EQ(std::string(name), folder + "/gamma.dat");
}

TEST_F(FileDialogsTest, SavingAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    request.Flags |= OFN_OVERWRITEPROMPT;
    // Given without a dot: "alpha" becomes "alpha.txt", which matches Alpha.txt on disk and so
    // brings up the question.
    request.lpstrDefExt = "txt";
    std::string question;
    // Answering No returns to the dialog with the name still in place, so Enter alone asks again
    // and Yes then accepts it.
    Script({[] {
                Type("alpha");
                Key(VK_RETURN);
            },
            [&] {
                question = TextOf(GetDlgItem(GetActiveWindow(), 0xFFFF));
                Key('N');
            },
            [] { Key(VK_RETURN); }, // asked again
            [] { Key('Y'); }});
    ASSERT_TRUE(GetSaveFileName(&request));
    // The question shows the name as typed plus the extension, while the returned path below takes
    // the case on disk.
    EXPECT_EQ(question, "alpha.txt already exists.\nDo you want to replace it?");
    EXPECT_EQ(std::string(name), folder + "/Alpha.txt");

    // The buffer still holds the first path and would otherwise be the second dialog's starting
    // name.
    name[0] = '\0';
    // No new.txt exists, so no question comes up and one step is enough.
    Script({[] {
        Type("new");
        Key(VK_RETURN);
    }});
    ASSERT_TRUE(GetSaveFileName(&request));
    EXPECT_EQ(std::string(name), folder + "/new.txt");
}

TEST_F(FileDialogsTest, CancelAndATooSmallBuffer) {
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_FALSE(GetOpenFileName(&request));
    // Zero tells a cancelled dialog from a failed one, as both return false.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    // The full path needs 40 bytes here: 30 for the folder, 1 for the slash, 8 for beta.TXT and 1
    // for the zero.
    request.nMaxFile = 8;
    Script({[] {
        Type("beta.txt");
        Key(VK_RETURN);
    }});
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

    // The size is checked before a dialog comes up, so this call needs no script.
    request.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

// What the hooks saw.
struct HookLog {
    LPARAM customData = 0;
    // The old style looks in the hook's own window, the Explorer style in that window's parent.
    bool parentHoldsNameField = false;
    bool templateControlThere = false;
    std::vector<std::string> offered; // the names at each FILEOKSTRING
    // Counted down at each offered name: 1 refuses the first, then 0 accepts the second and leaves
    // -1.
    int refusals = 1;                 // how many names to refuse
    std::string nested;               // the name chosen in the nested dialog
};
// Global because a hook is a plain function with no captures. Tests that use a hook reset it
// first, or they would see an earlier test's entries.
HookLog g_hook;

// The old style's hook: refuses the first name offered.
intptr_t OldStyleHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hook.customData = reinterpret_cast<OPENFILENAME*>(lParam)->lCustData;
        g_hook.parentHoldsNameField = GetDlgItem(window, FileDialogNameEditId) != nullptr;
        g_hook.templateControlThere = GetDlgItem(window, 31003) != nullptr;
        return 1;
    }
    // The message number is assigned at run time, so it has to be looked up by its string and
    // can't be a case label.
    if (message == RegisterWindowMessage(FILEOKSTRING)) {
        // The path is already complete and in the case on disk. The vector keeps a copy, as the
        // next name overwrites the buffer.
        g_hook.offered.push_back(reinterpret_cast<OPENFILENAME*>(lParam)->lpstrFile);
        return g_hook.refusals-- > 0 ? 1 : 0;
    }
    return 0;
}

TEST_F(FileDialogsTest, AnOldStyleHookRefusesANameAndTheDialogStaysOpen) {
    g_hook = HookLog{};
    int customData = 0;
    request.Flags |= OFN_ENABLEHOOK;
    request.lpfnHook = OldStyleHook;
    // A local's address serves as a value that can only match if the hook received this very
    // request's data.
    request.lCustData = reinterpret_cast<LPARAM>(&customData);
    bool stillOpen = false;
    Script({[] {
                Type("beta.txt");
                Key(VK_RETURN);
            },
            [&] {
                stillOpen = GetDlgItem(FileDialog(), FileDialogNameEditId) != nullptr;
                SetDlgItemText(FileDialog(), FileDialogNameEditId, "Alpha.txt");
                Key(VK_RETURN);
            }});
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(g_hook.customData, reinterpret_cast<LPARAM>(&customData));
    EXPECT_TRUE(g_hook.parentHoldsNameField);
    EXPECT_EQ(g_hook.offered, (std::vector<std::string>{folder + "/beta.TXT", folder + "/Alpha.txt"}));
    EXPECT_EQ(std::string(name), folder + "/Alpha.txt");
}

std::string ResourceLibrary();

TEST_F(FileDialogsTest, AnOldStyleTemplateJoinsTheDialogBelowTheStandardControls) {
    g_hook = HookLog{};
    g_hook.refusals = 0;
    HMODULE module = LoadLibrary(ResourceLibrary().c_str());
    ASSERT_NE(module, nullptr);
    request.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    request.hInstance = module;
    request.lpTemplateName = MAKEINTRESOURCE(30003); // with check box 31003
    request.lpfnHook = OldStyleHook;
    RECT check{}, edit{};
    Script({[&] {
        // Both rectangles are read while the dialog is up and in screen coordinates, so they can
        // be compared after it has closed.
        GetWindowRect(GetDlgItem(FileDialog(), 31003), &check);
        GetWindowRect(GetDlgItem(FileDialog(), FileDialogNameEditId), &edit);
        SetDlgItemText(FileDialog(), FileDialogNameEditId, "beta.txt");
        Key(VK_RETURN);
    }});
    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_TRUE(g_hook.templateControlThere);
    EXPECT_GT(check.top, edit.bottom);
    EXPECT_EQ(std::string(name), folder + "/beta.TXT");
    FreeLibrary(module);

    // A template the module does not have fails the dialog.
    request.lpTemplateName = MAKEINTRESOURCE(29999);
    // The handle in the request went stale with FreeLibrary above, so the library is loaded again
    // and both variables are renewed.
    request.hInstance = module = LoadLibrary(ResourceLibrary().c_str());
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
    FreeLibrary(module);
}

std::string ResourceLibrary() {
    return test_support::ResourceLibraryPath();
}

// The Explorer style's hook on template 30007 (with the new-file button):
// refuses a name with a message box, and opens a nested save dialog from
// the button.
intptr_t ExplorerHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hook.customData = reinterpret_cast<OPENFILENAME*>(lParam)->lCustData;
        // In the Explorer style the hook's window is a child of the file dialog: the standard
        // controls are in the parent, the template's controls in the child itself.
        g_hook.parentHoldsNameField = GetDlgItem(GetParent(window), FileDialogNameEditId) != nullptr;
        g_hook.templateControlThere = GetDlgItem(window, 31002) != nullptr;
        return 1;
    }
    if (message == RegisterWindowMessage(FILEOKSTRING)) {
        g_hook.offered.push_back(reinterpret_cast<OPENFILENAME*>(lParam)->lpstrFile);
        if (g_hook.refusals-- > 0) {
            // Runs its own modal loop inside the hook, so the script's next step answers this box
            // before the refusal is returned.
            MessageBox(window, "Not this one.", "", MB_OK | MB_ICONWARNING);
            return 1;
        }
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 31002) {
        char nested[260] = {};
        OPENFILENAME save;
        // Owned by the file dialog, not the hook's child window, so the whole open dialog is
        // disabled while the save dialog is up. No hook flag is set, so names chosen there don't
        // reach this function.
        save.hwndOwner = GetParent(window);
        save.lpstrFilter = Filter;
        save.lpstrFile = nested;
        save.nMaxFile = sizeof nested;
        save.lpstrDefExt = "txt";
        save.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
        if (GetSaveFileName(&save)) {
            g_hook.nested = nested;
            // Closes the open dialog as if accepted, without offering a name to the hook. If the
            // save dialog is cancelled, the open dialog stays up.
            EndDialog(GetParent(window), IDOK);
        }
        return 1;
    }
    return 0;
}

class ExplorerFileDialogsTest : public FileDialogsTest {
protected:
    void SetUp() override {
        // Has to run first, because it assigns the flags that are extended below.
        FileDialogsTest::SetUp();
        module = LoadLibrary(ResourceLibrary().c_str());
        ASSERT_NE(module, nullptr);
        g_hook = HookLog{};
        request.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST;
        request.hInstance = module;
        request.lpTemplateName = MAKEINTRESOURCE(30007);
        request.lpfnHook = ExplorerHook;
        request.lCustData = 77;
    }
    void TearDown() override {
        FileDialogsTest::TearDown();
        // TearDown also runs when loading failed in SetUp, and then there is nothing to free.
        if (module)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(ExplorerFileDialogsTest, TheHookOfAChildDialogRefusesANameWithAMessageBox) {
    std::string warning;
    // beta.txt uses up the one refusal and Enter closes the hook's box. "gamma" has no extension
    // and matches no file, so the dialog warns by itself and Enter closes that too. alpha.txt is
    // then the second name offered, and is accepted.
    Script({[] {
                Type("beta.txt");
                Key(VK_RETURN);
            },
            [&] {
                warning = TextOf(GetDlgItem(GetActiveWindow(), 0xFFFF));
                Key(VK_RETURN);
            },
            [] {
                SetDlgItemText(FileDialog(), FileDialogNameEditId, "gamma");
                Key(VK_RETURN); // missing: refused by the dialog itself, before the hook
            },
            [] { Key(VK_RETURN); },
            [] {
                SetDlgItemText(FileDialog(), FileDialogNameEditId, "alpha.txt");
                Key(VK_RETURN);
            }});
    ASSERT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(g_hook.customData, 77);
    EXPECT_TRUE(g_hook.parentHoldsNameField);
    EXPECT_TRUE(g_hook.templateControlThere);
    EXPECT_EQ(warning, "Not this one.");
    EXPECT_EQ(g_hook.offered, (std::vector<std::string>{folder + "/beta.TXT", folder + "/Alpha.txt"}));
    EXPECT_EQ(std::string(name), folder + "/Alpha.txt");
}

TEST_F(ExplorerFileDialogsTest, AHookOpensANestedSaveDialogAndEndsTheOpenDialog) {
    Script({[] {
                HWND dialog = FileDialog();
                // The new-file button lives in the hook's child dialog.
                HWND button = nullptr;
                // GetDlgItem looks only at direct children, so the dialog's children are asked in
                // turn until one holds the button.
                for (HWND c = GetWindow(dialog, GW_CHILD); c && !button; c = GetWindow(c, GW_HWNDNEXT))
                    button = GetDlgItem(c, 31002);
                ASSERT_NE(button, nullptr);
                Click(button);
            },
            [] {
                Type("created");
                Key(VK_RETURN);
            }});
    // True because the hook ended the dialog with IDOK, though no file was picked in it; the
    // chosen name is in g_hook.nested.
    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_EQ(g_hook.nested, folder + "/created.txt");
    EXPECT_TRUE(IsWindowEnabled(main));
}

} // namespace
} // namespace dialog_test
