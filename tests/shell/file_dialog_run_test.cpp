// The program's file dialogs driven as a user would: what the runner hands
// the platform's dialog, the hooks of the purpose routines, and replacing a
// file so that a failed action loses nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../platform/gui_dialog_support.h"
#include "core/text/cursor_shape.h"
#include "data/files/shared_error_text.h"
#include "library/manage/open_libraries.h"
#include "method/run/run_state.h"
#include "native_window_fixture.h"
#include "platform/gui/caret.h"
#include "shell/app/field_caret.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/headless_main_window.h"

namespace {

using namespace platform;
using dialog_test::Click;
using dialog_test::Key;
using dialog_test::Script;
using dialog_test::TextOf;
using test_files::ReadFile;

// The stream is a temporary, so the file is truncated, written and closed by the end of the
// statement, and a ReadFile on the next line sees the bytes. Binary mode keeps line ends as given.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
// The names in a folder (to see that nothing was left aside).
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order; sorting lets two listings be
    // compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}
// Expected texts are loaded from the same resources the dialogs use, so the tests compare numbers
// of texts instead of wording. The result is a std::string and outlives the local String255.
std::string ResourceText(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return text.CText();
}

// The dialog in front, and the file name field of a file dialog.
HWND Front() {
    // Asked again in each script step, because message boxes and nested dialogs take the front
    // from the file dialog and give it back.
    return GetActiveWindow();
}
// Works on the window in front, so it belongs in a script step that runs while a file dialog, not
// a message box, is there. The Return only presses the default button; a question that follows
// needs a step of its own.
void Choose(const std::string& path) {
    SetDlgItemText(Front(), FileDialogNameEditId, path.c_str());
    Key(VK_RETURN);
}
// An item of a template: in the dialog (old style) or in its child dialog.
HWND TemplateItem(HWND dialog, int id) {
    if (HWND item = GetDlgItem(dialog, static_cast<uintptr_t>(id)))
        return item;
    // The search goes one level down: the direct children of the dialog are tried in turn, and
    // null comes back when none of them holds the item.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND item = GetDlgItem(child, static_cast<uintptr_t>(id)))
            return item;
    return nullptr;
}
// The text of the message box in front.
std::string BoxText() {
    return TextOf(GetDlgItem(Front(), 0xFFFF));
}

// A library whose copy writes a little and then fails, as a full disk would.
class FailingCopyLibrary : public LibraryFile {
public:
    // The seven bytes reach the target before the error is returned. The caller is therefore left
    // with a damaged file under the chosen name, which is the state its recovery has to undo.
    int16_t CopyToFile(DiskFile& target) override {
        target.Write("partial", 0, 7);
        return FileShortWrite;
    }
};

// Data management, the resource library and library files in a temporary
// folder (LibraryTest), and the program's main window on the headless
// display; message boxes of ShowMessageBox are noted, not shown.
class FileDialogRunTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // An ASSERT that fails inside a called function leaves just that function, so SetUp has to
        // ask for itself whether it may go on.
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(main, true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE);
        if (HasFatalFailure())
            return;
        Pump();
    }
    void TearDown() override {
        // The steps capture locals of the test body by reference, and the body has ended here.
        // What a failed test left in the script is dropped before messages are pumped again below.
        SetHeadlessIdleHandler(nullptr);
        dialog_test::Steps().clear();
        if (LibraryState().Current() != nullptr) {
            // The pointer is kept first, since after the next call Current() no longer gives this
            // library, and it still has to be taken off the list of open libraries.
            Library* current = LibraryState().Current();
            SetCurrentLibrary(nullptr, nullptr, false);
            UnlinkOpenLibrary(current);
        }
        // The table is shared by the whole program; a fake installed by one test must not answer
        // in the next.
        FileDialogServicesTable().openDataFile = nullptr;
        CloseAllWindows();
        SetCurrentWindow(nullptr);
        DestroyWindow(main);
        Pump();
        int code;
        // Removes a quit message that the end of the main window may have left, so that it cannot
        // end a message loop of the next test. The code itself is not looked at.
        TakeQuitMessage(code);
        ResetMainLoopState();
        // Tests switch threeDLook in these shared settings; a fresh DrawingSettings puts the
        // defaults back.
        GraphicsSettings() = DrawingSettings();
        CloseAll();
        LibraryTest::TearDown();
    }
    static void Pump() {
        MSG msg;
        // PeekMessage returns false on an empty queue where GetMessage would wait, so the loop
        // ends once the pending messages are handled.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // The library joins the open list before it becomes current. TearDown undoes both in the
    // opposite order for whichever library is current by then.
    void MakeCurrent(Library* library) {
        AppendOpenLibrary(library);
        SetCurrentLibrary(nullptr, library, false);
    }

    HWND main = nullptr;
};

// ---- The runner ----

struct SeenRequest {
    // The hook copies the request's fields here because they are checked after the dialog has
    // closed. The starting values differ from the expected ones, so a hook that was never called
    // makes the test fail.
    uint32_t size = 0, flags = 0, maxFile = 0, filterIndex = 0;
    uintptr_t templateNumber = 0;
    bool instanceIsResourceLibrary = false;
    LPARAM customData = 0;
    std::string title, extension, firstFilter, firstPattern;
    bool newFileButton = false;
    int32_t cursor = 0;
    // Starts true because the test expects false: no caret while the dialog is up.
    bool caretMade = true;
};
// A global, because the hook is a plain function without captures and its custom data is itself
// one of the values under test.
SeenRequest g_seen;

// Copies the request when the dialog is initialised, the message whose lParam points to it.
// Returning 0 leaves the handling of each message to the dialog.
intptr_t RecordingHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG)
        return 0;
    const auto* request = reinterpret_cast<const OPENFILENAME*>(lParam);
    g_seen.size = request->lStructSize;
    g_seen.flags = request->Flags;
    g_seen.maxFile = request->nMaxFile;
    g_seen.filterIndex = request->nFilterIndex;
    // The template is named by a number carried in the pointer, not by a string, so it is cast
    // back and never read through.
    g_seen.templateNumber = reinterpret_cast<uintptr_t>(request->lpTemplateName);
    g_seen.instanceIsResourceLibrary = request->hInstance == ResourceLibrary();
    g_seen.customData = request->lCustData;
    g_seen.title = request->lpstrTitle ? request->lpstrTitle : "";
    g_seen.extension = request->lpstrDefExt ? request->lpstrDefExt : "";
    g_seen.firstFilter = request->lpstrFilter;
    // The filter is a run of zero-terminated strings, a description and then its pattern. The
    // first assignment stops at the first zero; with a description of 10 characters the pattern
    // starts at offset 11.
    g_seen.firstPattern = request->lpstrFilter + g_seen.firstFilter.size() + 1;
    // In the old look the hook's window is the dialog itself, in the Explorer style the child
    // dialog made from the template. The button is a direct item of either.
    g_seen.newFileButton = GetDlgItem(window, FileDialogNewFileButton) != nullptr;
    // Cursor and caret are read from inside the hook, since the runner has put both back by the
    // time it returns.
    g_seen.cursor = CurrentCursorShape();
    g_seen.caretMade = CurrentCaret().created != 0;
    return 0;
}

TEST_F(FileDialogRunTest, TheRequestHasTheStandardFlagsAndTheTemplateOfTheLookAndTheCursorAndCaretComeBack) {
    // A window of the program with a caret in it gives the runner something to take away for the
    // dialog and to bring back afterwards.
    native_test::RecordingContent* owner = new native_test::RecordingContent();
    auto* window = new NativeWindow(owner, Rect::Make(20, 20, 320, 220), native_test::DocumentKind, true);
    window->SetOwner(owner, false);
    window->BringToFront(true);
    owner->AttachNativeWindow(window, true);
    ScrollViewDescription view{};
    view.visible = Rect::Make(0, 0, 200, 100);
    CreateCaretFor(owner, view, 2, 16);
    ShowCaretIfOwned(owner);

    // The caller passes just OFN_FILEMUSTEXIST, and the other flags are the runner's. The looks
    // differ in OFN_EXPLORER and in the template, 30002 against 30007, although the caller names
    // the same template for both.
    struct Case {
        bool threeD;
        uint32_t flags;
        uintptr_t templateNumber;
    } cases[] = {
        {false, OFN_FILEMUSTEXIST | 0x4004 | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK, 30002},
        {true, OFN_FILEMUSTEXIST | 0x4004 | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_EXPLORER, 30007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threeD ? "3-D look" : "old look");
        GraphicsSettings().threeDLook = c.threeD;
        // Cleared for each look, so the second pass cannot succeed on what the first one recorded.
        g_seen = SeenRequest{};
        // The wait cursor differs from the arrow expected inside the dialog, so both the change
        // and the return to it can be seen.
        SetCursorShape(CursorCode::Wait);
        window->Update();
        ASSERT_TRUE(CurrentCaret().created);
        String255 name;
        // RunFileDialog comes back only when the dialog has closed, so the keys are queued before
        // the call. Escape makes it return false.
        Script({[] { Key(VK_ESCAPE); }});
        EXPECT_FALSE(RunFileDialog(FileDialogFunction::Open, RecordingHook, 412, FilterText(462), name, 441,
                                   OFN_FILEMUSTEXIST, FileDialogTemplateDataFile, 77, 2));
        EXPECT_EQ(g_seen.size, OpenFileNameSize400);
        EXPECT_EQ(g_seen.flags, c.flags);
        EXPECT_EQ(g_seen.templateNumber, c.templateNumber);
        EXPECT_TRUE(g_seen.newFileButton); // the template's controls reached the hook's window
        EXPECT_TRUE(g_seen.instanceIsResourceLibrary);
        EXPECT_EQ(g_seen.customData, 77);
        EXPECT_EQ(g_seen.filterIndex, 2u);
        EXPECT_EQ(g_seen.maxFile, 255u);
        EXPECT_EQ(g_seen.title, ResourceText(412));
        EXPECT_EQ(g_seen.extension, ResourceText(441).substr(1)); // without its dot
        // The resource separates the parts with bars where the request has zeros. The two parts
        // are joined with bars again and compared with the start of the text; the 2 counts those
        // bars, so parts of 10 and 5 characters are compared over 17.
        EXPECT_EQ(g_seen.firstFilter + "|" + g_seen.firstPattern + "|",
                  ResourceText(462).substr(0, g_seen.firstFilter.size() + g_seen.firstPattern.size() + 2));
        EXPECT_EQ(g_seen.cursor, CursorCode::Arrow);
        EXPECT_FALSE(g_seen.caretMade);
        EXPECT_EQ(CurrentCursorShape(), CursorCode::Wait);
        EXPECT_TRUE(CurrentCaret().created);
    }
    ReleaseCaret(nullptr);
}

// ---- Replacing a file ----

TEST_F(FileDialogRunTest, AFileMovedAsideIsDeletedAfterSuccessAndPutBackOverWhatAFailureLeft) {
    std::string path = Path("target.txt");
    std::vector<std::string> expected = Names(m_folder);
    // The listing was taken before the file existed. Its name is added and the list sorted again,
    // to match the order Names gives.
    expected.push_back("target.txt");
    std::sort(expected.begin(), expected.end());
    // Ending 0 discards the old file and keeps "half"; ending 1 puts the old bytes back by call;
    // ending 2 leaves that to the destructor.
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        WriteFile(path, "old bytes");
        {
            // The inner block ends the object's life before the checks below, which ending 2
            // depends on.
            ReplacedFile replaced;
            ASSERT_EQ(replaced.MoveAside(path), 0);
            EXPECT_TRUE(replaced.IsHeld());
            EXPECT_FALSE(std::filesystem::exists(path));
            // A half-written new file now stands under the old name, so putting back has to
            // replace it and not merely rename into a free place.
            WriteFile(path, "half");
            if (ending == 0)
                replaced.Discard();
            else if (ending == 1)
                replaced.PutBack();
            // ending 2: the object ends holding it.
        }
        EXPECT_EQ(ReadFile(path), ending == 0 ? "half" : "old bytes");
        EXPECT_EQ(Names(m_folder), expected) << "nothing left aside";
    }
    ReplacedFile none;
    // A target that does not exist yet is no error: the result is 0, with nothing held to put back
    // or delete.
    EXPECT_EQ(none.MoveAside(Path("missing.txt")), 0);
    EXPECT_FALSE(none.IsHeld());
}

TEST_F(FileDialogRunTest, APresetNameOverAReadOnlyFileIsRefusedWith226AndTheDialogStaysOpen) {
    std::string path = Path("locked.txt");
    WriteFile(path, "keep me");
    ::chmod(path.c_str(), 0444);
    String255 name(path.c_str());
    // The hook receives this structure through the custom data. It points to the same name the
    // dialog fills, so both must live until RunFileDialog returns.
    SaveDialogTarget target;
    target.fileName = &name;
    std::string warning;
    bool stillOpen = false;
    Script({[] { Key(VK_RETURN); }, // the preset name
            [] { Key(VK_RETURN); }, // yes, replace it
            [&] {
                // The text is read before the Return, which closes the box.
                warning = BoxText();
                Key(VK_RETURN);
            },
            [&] {
                // With the refusal closed, a window with a file name field must be in front again;
                // Escape then ends the dialog, hence the false below.
                stillOpen = GetDlgItem(Front(), FileDialogNameEditId) != nullptr;
                Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, 13087, FilterText(474),
                               name, 450, OFN_OVERWRITEPROMPT, FileDialogTemplatePlain,
                               reinterpret_cast<LPARAM>(&target), 0));
    String255 expected;
    LoadResourceText(TextCannotReplaceFile, expected);
    expected.SubstituteDollar(String255(path.c_str()));
    EXPECT_EQ(warning, expected.CText());
    EXPECT_TRUE(stillOpen);
    // The refused file was not left moved aside: nothing is held, and the bytes are still under
    // their own name.
    EXPECT_FALSE(target.replaced.IsHeld());
    EXPECT_EQ(ReadFile(path), "keep me");
}

// The copy of a library onto an existing file, failing and succeeding; with
// and without a preset name (the hook or the routine moves the old file).
TEST_F(FileDialogRunTest, SaveLibraryCopyAsKeepsTheOldBytesWhenTheCopyFails) {
    auto* failing = new FailingCopyLibrary();
    // Given to the fixture's list before the ASSERT below can leave the test early.
    m_libraries.emplace_back(failing);
    ASSERT_EQ(OpenLibrary(failing, "FAILING.ZV7", true), 0);
    std::string target = Path("copy.zv7");
    WriteFile(target, "old bytes");
    std::vector<std::string> before = Names(m_folder);
    Script({[&] { Choose(target); },
            [] { Key(VK_RETURN); }, // yes, replace it; the copy fails and the dialog comes again
            [] { Key(VK_ESCAPE); }});
    // The failed copy does not end the routine; it offers the dialog again, and the 1 comes from
    // the Escape in the third step.
    EXPECT_EQ(SaveLibraryCopyAs(failing), 1);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{101}));
    String255 written;
    LoadResourceText(222, written);
    written.SubstituteDollar(String255(target.c_str()));
    String255 shared;
    // The message shown is 101, while the cause, text 222 with the target's path filled in, is
    // left in the shared error text.
    shared.Copy(SharedErrorText());
    EXPECT_EQ(std::string(shared.CText()), written.CText());
    EXPECT_EQ(ReadFile(target), "old bytes");
    // The same names as before the attempt: neither the \"partial\" file nor the one moved aside
    // added an entry.
    EXPECT_EQ(Names(m_folder), before);

    LibraryFile* good = CreateLibrary("GOOD.ZV7");
    // Listed again because GOOD.ZV7 has joined the folder since the first listing.
    before = Names(m_folder);
    Script({[&] { Choose(target); }, [] { Key(VK_RETURN); }});
    EXPECT_EQ(SaveLibraryCopyAs(good), 0);
    EXPECT_EQ(ReadFile(target), ReadFile(Path("GOOD.ZV7")));
    EXPECT_EQ(Names(m_folder), before) << "nothing left aside";
}

TEST_F(FileDialogRunTest, SaveLibraryCopyAsRefusesTheLibrarysOwnFileUnderAnotherName) {
    LibraryFile* library = CreateLibrary("OWN.ZV7");
    // The two paths differ though they lead to one file, so a comparison of names would let the
    // copy through; the refusal has to recognise the file itself.
    std::string own = Path("OWN.ZV7");
    std::string alias = Path("alias.zv7");
    ASSERT_EQ(::link(own.c_str(), alias.c_str()), 0); // another name, the same file
    std::string bytes = ReadFile(own);
    std::string refusal;
    Script({[&] { Choose(alias); }, [] { Key(VK_RETURN); }, // yes, replace it
            [&] {
                refusal = BoxText();
                Key(VK_RETURN);
            },
            [] { Key(VK_ESCAPE); }});
    EXPECT_EQ(SaveLibraryCopyAs(library), 1);
    EXPECT_EQ(refusal, ResourceText(TextLibraryOwnFile));
    // Both names share their bytes, so anything written through the alias would show up here.
    EXPECT_EQ(ReadFile(own), bytes);
}

// ---- The open-data-file dialog and its new-file button ----

struct OpenedDataFile {
    int calls = 0;
    std::string name;
    bool create = false;
};
OpenedDataFile g_opened;

// Reports success without making a data file: the call is counted, the name and the create flag
// are kept, and out is null. The tests thus see what the dialog asked for without needing a real
// file.
int16_t FakeOpenDataFile(ApplicationRecord*, OpenDataFile*& out, const CountedString& name,
                         const CountedString*, bool create, bool, const CountedString*) {
    out = nullptr;
    ++g_opened.calls;
    g_opened.name = reinterpret_cast<const char*>(name.Text());
    // The counted length decides where the name ends, so the copy is set to it.
    g_opened.name.resize(name.Length());
    g_opened.create = create;
    return 0;
}

TEST_F(FileDialogRunTest, TheNewFileButtonOpensTheNestedSaveDialogAndACancelLeavesTheOpenDialogInPlace) {
    FileDialogServicesTable().openDataFile = FakeOpenDataFile;
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D look" : "old look");
        GraphicsSettings().threeDLook = threeD;
        g_opened = OpenedDataFile{};
        HWND open = nullptr;
        RECT before{}, after{};
        std::string nestedTitle, nestedName = "unset";
        bool openHidden = false, backInFront = false;
        Script({[&] {
                    // Kept for the later steps, because after the click Front() is the nested save
                    // dialog.
                    open = Front();
                    GetWindowRect(open, &before);
                    Click(TemplateItem(open, FileDialogNewFileButton));
                },
                [&] {
                    nestedTitle = TextOf(Front());
                    nestedName = TextOf(GetDlgItem(Front(), FileDialogNameEditId));
                    RECT hidden;
                    GetWindowRect(open, &hidden);
                    // The open dialog is hidden by moving it away, not by closing it. Its
                    // rectangle is therefore the thing to check, and it must be back to the old
                    // one after the cancel.
                    openHidden = hidden.left == HiddenDialogPosition;
                    Key(VK_ESCAPE);
                },
                [&] {
                    GetWindowRect(open, &after);
                    backInFront = Front() == open;
                    Key(VK_ESCAPE);
                }});
        OpenDataFile* file = nullptr;
        // Set to 1 beforehand so that the cancel has to clear it; the 0 it leaves is in turn the
        // starting point for the success further down, which must set it.
        RunState().commandFlag = 1;
        EXPECT_EQ(OpenFileWithDialog(file, false, nullptr), 1);
        EXPECT_EQ(RunState().commandFlag, 0);
        EXPECT_EQ(nestedTitle, ResourceText(414));
        EXPECT_EQ(nestedName, "");
        EXPECT_TRUE(openHidden);
        // RECT has no comparison of its own, so the four edges are compared as tuples.
        EXPECT_EQ(std::make_tuple(after.left, after.top, after.right, after.bottom),
                  std::make_tuple(before.left, before.top, before.right, before.bottom));
        EXPECT_TRUE(backInFront);
        EXPECT_EQ(g_opened.calls, 0);

        // A name chosen in the nested dialog is created in place of opening.
        Script({[] { Click(TemplateItem(Front(), FileDialogNewFileButton)); },
                [] {
                    SetDlgItemText(Front(), FileDialogNameEditId, "fresh");
                    Key(VK_RETURN);
                }});
        // The bare name \"fresh\" is resolved against the current folder, so the test folder is
        // made current just for the call. The expected name is the full path plus the extension of
        // text 441, which keeps its dot here.
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        EXPECT_EQ(OpenFileWithDialog(file, false, nullptr), 0);
        std::filesystem::current_path(previous);
        EXPECT_EQ(RunState().commandFlag, 1);
        EXPECT_EQ(g_opened.calls, 1);
        EXPECT_TRUE(g_opened.create);
        EXPECT_EQ(g_opened.name, Path("fresh") + ResourceText(441));
    }
}

// ---- The class transfer's choice of a library ----

TEST_F(FileDialogRunTest, TheLibraryChoiceRefusesTheCurrentLibrarysOwnFileAndKeepsTheRadioChoice) {
    LibraryFile* current = CreateLibrary("CURRENT.ZV7");
    CreateLibrary("OTHER.ZV7");
    MakeCurrent(current);
    // The hook writes the radio choice through this pointer: 0 stands for keeping, 1 for
    // replacing.
    uint8_t replace = 0;
    bool keepChecked = false;
    std::string refusal;
    // The preset button is read before the click changes it. Choosing the current library brings
    // the refusal and leaves the dialog open, so the fourth step can choose another file, and the
    // earlier click must still count.
    Script({[&] {
                keepChecked = SendMessage(TemplateItem(Front(), FileDialogKeepButton), BM_GETCHECK, 0, 0) ==
                              BST_CHECKED;
                Click(TemplateItem(Front(), FileDialogReplaceButton));
            },
            [&] { Choose(Path("CURRENT.ZV7")); },
            [&] {
                refusal = BoxText();
                Key(VK_RETURN);
            },
            [&] { Choose(Path("OTHER.ZV7")); }});
    String255 name;
    EXPECT_TRUE(RunFileDialog(FileDialogFunction::Open, LibraryChoiceHook, 13080, FilterText(460), name, 440,
                              OFN_FILEMUSTEXIST, FileDialogTemplateLibraryChoice,
                              reinterpret_cast<LPARAM>(&replace), 0));
    EXPECT_TRUE(keepChecked);
    EXPECT_EQ(replace, 1);
    EXPECT_EQ(refusal, ResourceText(TextLibraryOwnFile));
    EXPECT_EQ(std::string(name.CText()), Path("OTHER.ZV7"));
}

// ---- Inserting a picture ----

TEST_F(FileDialogRunTest, APictureInsertionOffersTheTypesOfText472AndAnyComponentByItsFullName) {
    std::string types = ResourceText(TextPictureFileTypes);
    std::string expected = types;
    // The resource separates descriptions and patterns with bars, the dialog wants zeros and one
    // more zero as the end of the list. \"A|*.a|\" becomes A, zero, *.a, zero, zero.
    std::replace(expected.begin(), expected.end(), '|', '\0');
    expected.push_back('\0');
    EXPECT_EQ(BuildPictureFileFilter(), expected); // no components are registered

    std::string longName(100, 'N');
    std::string filter = BuildPictureFileFilter({{longName, "pqr"}, {"Chart", "cht"}});
    // The closing zero of the plain list is cut off, the components are added as further pairs,
    // and the end is written anew. The zeros are added as single characters, since a string
    // literal would stop at its first one.
    EXPECT_EQ(filter, expected.substr(0, expected.size() - 1) + longName + " (*.pqr)" + '\0' + "*.pqr" +
                          '\0' + "Chart (*.cht)" + '\0' + "*.cht" + '\0' + '\0');

    // The chosen type comes back as a 0-based index, in both looks.
    WriteFile(Path("shape.emf"), "x");
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D look" : "old look");
        GraphicsSettings().threeDLook = threeD;
        // No type has the index 99, so a hook that fails to write its result is noticed.
        uint16_t index = 99;
        String255 name;
        Script({[&] { Choose(Path("shape.emf")); }});
        // The filter is passed as a pointer to ready text instead of a resource number, so the
        // string must outlive the call. The dialog counts its types from 1: the 4 given here comes
        // back as 3.
        EXPECT_TRUE(RunFileDialog(FileDialogFunction::Open, PictureFilterHook, 13086,
                                  FileFilterSpec{FilterReady, reinterpret_cast<uintptr_t>(filter.data())},
                                  name, 0, OFN_FILEMUSTEXIST, FileDialogTemplatePlain,
                                  reinterpret_cast<LPARAM>(&index), 4));
        EXPECT_EQ(index, 3);
    }
}

} // namespace
