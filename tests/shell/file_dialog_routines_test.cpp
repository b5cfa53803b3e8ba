// The file dialog routines of the channels, of the insertion from a file
// and of the query documents, driven as a user would: the output and input
// channels opened on the chosen file (asking again after an error, the
// flag false after a cancel), the report destination window told and
// closed, a text and a bitmap file inserted through the clipboard with the
// paste queued, and the query documents over recording stand-ins.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/gui_dialog_support.h"
#include "core/host/action_queue.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/command_host.h"
#include "core/memory/memory_block.h"
#include "data/files/disk_file.h"
#include "method/run/run_state.h"
#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/clipboard_transfers.h"
#include "output/report_settings.h"
#include "platform/clipboard/clipboard.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/picture_blocks.h"
#include "tests/support/file_bytes.h"
#include "tests/support/headless_main_window.h"

namespace {

using namespace platform;
using dialog_test::ChooseFile;
using dialog_test::Key;
using dialog_test::Script;
using dialog_test::TextOf;
using test_files::ReadFile;

HWND Front() {
    return GetActiveWindow();
}

// What the query document stand-ins were asked and answer.
struct QueryRecord {
    // Answer of the check made before saving; anything but 0 ends the save before a dialog
    // appears.
    int16_t refusal = 0;
    int16_t openAnswer = 0;
    int writes = 0;
    // What was done with an opened document, one text for each call, such as "run 42 flagged".
    std::vector<std::string> done;
};
// A static record gives the service lambdas, which capture nothing, a place to read answers and
// leave notes. It outlives a single test, so the install function resets it.
QueryRecord& Query() {
    static QueryRecord record;
    return record;
}
void InstallRecordingQueryDocuments() {
    Query() = QueryRecord{};
    QueryDocumentServices& q = QueryDocuments();
    q.checkSave = [] { return Query().refusal; };
    q.writeDocument = [](DiskFile& file) -> int16_t {
        ++Query().writes;
        // The bytes go into the file before the answer is chosen, so a failed write leaves content
        // behind that the save routine has to undo.
        file.Write("half", -1, 4);
        return Query().writes == 1 ? int16_t{1208} : int16_t{0};
    };
    q.openDocument = [](const CountedString&, intptr_t& document) {
        // The document number 42 is set whatever the answer is; the tests recognise it in the
        // noted texts.
        document = 42;
        return Query().openAnswer;
    };
    q.frontOpenDocument = [](const CountedString&, int32_t command) {
        Query().done.push_back("front " + std::to_string(command));
    };
    q.runDocument = [](intptr_t document, bool flagged) {
        Query().done.push_back("run " + std::to_string(document) + (flagged ? " flagged" : ""));
    };
    q.openQueryWindow = [](intptr_t document) {
        Query().done.push_back("window " + std::to_string(document));
    };
}

// A window object that notes the notices it is given.
class NotedWindow : public VisualObject {
public:
    void Notify(int16_t code, intptr_t, int32_t) override { notices.push_back(code); }
    std::vector<int16_t> notices;
};

class FileDialogRoutinesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested for here before windows and queues are touched.
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(main);
        // The main queue entry is pointed at the fixture's own queue, so commands queued by a
        // routine stay there to be read instead of going to the program's queue.
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_actions);
        m_savedDestination = CurrentReportDestination();
    }
    // Undoes the setup before members die: the fixture's queue is emptied and unhooked while it
    // still exists. Windows are closed and deleted before the main window goes.
    void TearDown() override {
        CloseChannel(ChannelOutputFile);
        CloseChannel(ChannelInputFile);
        CurrentReportDestination() = m_savedDestination;
        SetFocusObject(nullptr);
        m_actions.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        QueryDocuments() = QueryDocumentServices{};
        CloseAllWindows();
        DeleteClosedWindows();
        dialog_test::CloseHeadlessMainWindow(main);
        LibraryTest::TearDown();
    }
    static bool Flag() { return RunState().commandFlag != 0; }
    // Walks the queue from the front and skips actions that are not commands, so the result keeps
    // the order in which the commands would run.
    std::vector<int32_t> QueuedCommands() {
        std::vector<int32_t> commands;
        for (PendingAction* a = m_actions.Front(); a != nullptr; a = a->Next())
            if (auto* command = dynamic_cast<CommandAction*>(a))
                commands.push_back(command->Command());
        return commands;
    }

    HWND main = nullptr;
    ActionQueue* m_savedMain = nullptr;
    ActionQueue m_actions;
    ReportDestination m_savedDestination;
};

TEST_F(FileDialogRoutinesTest, CommandNinetyOneOpensTheOutputChannelAndAsksAgainAfterAnError) {
    std::string path = Path("out.txt");
    // A file another handle holds cannot be replaced.
    std::string held = Path("held.txt");
    std::ofstream(held) << "held";
    DiskFile holder;
    ASSERT_EQ(holder.Open(String255(held.c_str()), nullptr, false, true), 0);
    std::string title;
    m_messages.clear();
    // Three steps for two rounds: choose the held file, agree to replace it, then choose a free
    // name when the dialog returns. The error between the rounds takes no step; it is collected in
    // m_messages.
    Script({[&] {
                title = TextOf(Front());
                ChooseFile(held);
            },
            [] { Key(VK_RETURN); }, // yes, replace it
            [&] { ChooseFile(path); }});
    // Cleared beforehand, so that the flag found true afterwards was set by this command. The
    // result starts at -1 for the same reason.
    RunState().commandFlag = 0;
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(91, 0, result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(title, "Choose Output File");
    EXPECT_EQ(m_messages.size(), 1u) << "the error of the first name";
    holder.Close();
    EXPECT_EQ(ReadFile(held), "held");
    ASSERT_EQ(CheckChannelOpen(ChannelOutputFile, true), 0);
    ASSERT_EQ(WriteChannel(ChannelOutputFile, reinterpret_cast<const uint8_t*>("line"), 4, true), 0);
    // Closed before the file is read, so that everything written is on disk. The four bytes "line"
    // come out as six, with a line end added.
    ASSERT_EQ(CloseChannel(ChannelOutputFile), 0);
    EXPECT_EQ(ReadFile(path), "line\r\n");
    // A cancel answers 1 and clears the flag.
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(ChooseOutputFileDefault(), 1);
    EXPECT_FALSE(Flag());
}

TEST_F(FileDialogRoutinesTest, TheDestinationWindowIsToldAndClosed) {
    std::string path = Path("report.txt");
    auto* noted = new NotedWindow();
    auto* window = new NativeWindow(noted, Rect::Make(10, 10, 200, 150), 0, false);
    // Starts at 0, so the later comparison shows that choosing the file switched the destination
    // to the output file.
    CurrentReportDestination().type = 0;
    Script({[&] { ChooseFile(path); }});
    EXPECT_EQ(ChooseOutputFile(noted), 0);
    EXPECT_EQ(CurrentReportDestination().type, ChannelOutputFile);
    EXPECT_EQ(noted->notices, (std::vector<int16_t>{NotifyOutputFileChosen}));
    // The window can still be read because closing marks it; closed windows are deleted in
    // TearDown.
    EXPECT_EQ(window->m_closed, 1);
}

TEST_F(FileDialogRoutinesTest, CommandNinetyTwoOpensTheInputChannel) {
    std::string path = Path("in.txt");
    std::ofstream(path) << "first\r\nsecond\r\n";
    Script({[&] { ChooseFile(path); }});
    RunState().commandFlag = 0;
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(92, 0, result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(CheckChannelOpen(ChannelInputFile, false), 0);
    // The flag is true from the command before, so this cancel has to clear it actively.
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(ChooseInputFile(), 1);
    EXPECT_FALSE(Flag());
}

TEST_F(FileDialogRoutinesTest, InsertingATextOrABitmapFilePutsItOnTheClipboardAndQueuesThePaste) {
    std::string text = Path("note.txt");
    std::ofstream(text) << "inserted text";
    Script({[&] { ChooseFile(text); }});
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(65, 0, result));
    EXPECT_EQ(result, 0);
    std::unique_ptr<MemoryBlock> block;
    ASSERT_EQ(ClipboardGetItems(ClipboardKindText, nullptr, block), 0);
    // Built from the pointer and the length, so surplus bytes at the end of the block would fail
    // the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->Length())),
              "inserted text");
    EXPECT_EQ(QueuedCommands(), (std::vector<int32_t>{CommandActionPaste}));
    m_actions.DeleteAll();

    // A focused picture field offers the bitmaps first.
    std::vector<uint8_t> dib = picture_blocks::Dib(6, 3, 24);
    std::string bitmap = Path("picture.dib");
    // The file gets the block without its first 16 bytes. Pointer and length must move by the same
    // amount, or the write would run past the end of the vector.
    std::ofstream(bitmap, std::ios::binary)
        .write(reinterpret_cast<const char*>(dib.data() + 16), static_cast<std::streamsize>(dib.size() - 16));
    VisualObject picture(ObjectKindSubWindow);
    SetFocusObject(&picture);
    Script({[&] { ChooseFile(bitmap); }});
    EXPECT_EQ(InsertFromFileWithDialog(), 0);
    // The picture is a local object, so the focus must not outlast it.
    SetFocusObject(nullptr);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(QueuedCommands(), (std::vector<int32_t>{CommandActionPaste}));
    // Cancelled: nothing queued.
    m_actions.DeleteAll();
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(InsertFromFileWithDialog(), 1);
    EXPECT_TRUE(QueuedCommands().empty());
    // The results do not follow the order of the arguments, so each of the three is pinned on its
    // own.
    EXPECT_EQ(InsertedPictureKind(1), 4);
    EXPECT_EQ(InsertedPictureKind(2), 3);
    EXPECT_EQ(InsertedPictureKind(3), 8);
}

TEST_F(FileDialogRoutinesTest, AQueryDocumentIsSavedAgainAfterAFailedWriteAndTheReplacedFileComesBack) {
    std::string path = Path("query.qry");
    std::ofstream(path) << "old document";
    InstallRecordingQueryDocuments();
    Query().refusal = 22060;
    // No script is set for this call: a dialog would have nobody to answer it.
    EXPECT_EQ(SaveQueryDocumentAs(), 22060) << "refused before any dialog";
    Query().refusal = 0;
    std::string afterFailure;
    m_messages.clear();
    Script({[&] { ChooseFile(path); }, [] { Key(VK_RETURN); }, // replace it
            [&] {
                // Read while the second dialog is up, which shows that the old file is put back
                // before the user is asked again, not when the save is given up.
                afterFailure = ReadFile(path);
                Key(VK_ESCAPE);
            }});
    EXPECT_EQ(SaveQueryDocumentAs(), 1);
    EXPECT_EQ(Query().writes, 1);
    EXPECT_EQ(m_messages.size(), 1u) << "the write's error";
    EXPECT_EQ(afterFailure, "old document") << "the half-written file gave way to the old one";
    EXPECT_EQ(ReadFile(path), "old document");
    // The write count stands at 1, so this write is the second and succeeds; its content now stays
    // in place of the old document.
    Script({[&] { ChooseFile(path); }, [] { Key(VK_RETURN); }});
    EXPECT_EQ(SaveQueryDocumentAs(), 0);
    EXPECT_EQ(ReadFile(path), "half");
}

// The save dialog gives a query document the type the open dialog lists,
// which is the type of the query files beside the example library.
TEST_F(FileDialogRoutinesTest, TheOpenDialogListsTheQueryDocumentsTheSaveDialogWrites) {
    std::string folder = std::filesystem::path(Path("ITEMS.QRY")).parent_path().string();
    std::ofstream(Path("ITEMS.QRY")) << "example";
    std::ofstream(Path("notes.txt")) << "not a query";
    InstallRecordingQueryDocuments();
    Query().writes = 1; // the stand-in's first write fails; this is its second
    // The name is typed without an extension, and the file is expected as made.qry: the dialog
    // adds the type.
    Script({[&] { ChooseFile(folder + "/made"); }});
    ASSERT_EQ(SaveQueryDocumentAs(), 0);
    EXPECT_TRUE(std::filesystem::exists(Path("made.qry")));
    std::vector<std::string> listed;
    Script({[&] {
                // Entering a folder as the name moves the dialog there without closing it, so the
                // next step finds the list filled from that folder.
                SetDlgItemText(Front(), FileDialogNameEditId, folder.c_str());
                Key(VK_RETURN);
            },
            [&] {
                HWND list = GetDlgItem(Front(), FileDialogFileListId);
                LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < count; ++i) {
                    char text[300] = {};
                    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                    listed.push_back(text);
                }
                Key(VK_ESCAPE);
            }});
    EXPECT_EQ(OpenQueryDocumentWithDialog(0), 1);
    // The type filter ignores case, letting in both .QRY and .qry, and leaves notes.txt out.
    EXPECT_EQ(listed, (std::vector<std::string>{"ITEMS.QRY", "made.qry"}));
}

TEST_F(FileDialogRoutinesTest, AnOpenedQueryDocumentIsShownOrRunByTheCallersCode) {
    std::string path = Path("query.qry");
    std::ofstream(path) << "document";
    InstallRecordingQueryDocuments();
    struct Case {
        int16_t answer;
        int32_t caller;
        const char* done;
    };
    // Two things decide the outcome. If the document opens, the caller's code chooses between a
    // window, a run and a flagged run. If the answer is ErrorQueryDocumentOpen, the document
    // already open is brought forward with command 0, 7112 or 7113 for the same three codes.
    for (Case c : {Case{0, 0, "window 42"},
                   {0, QueryCallerRun, "run 42"},
                   {0, QueryCallerRunFlagged, "run 42 flagged"},
                   {ErrorQueryDocumentOpen, 0, "front 0"},
                   {ErrorQueryDocumentOpen, QueryCallerRun, "front 7112"},
                   {ErrorQueryDocumentOpen, QueryCallerRunFlagged, "front 7113"}}) {
        SCOPED_TRACE(c.done);
        Query().openAnswer = c.answer;
        Query().done.clear();
        Script({[&] { ChooseFile(path); }});
        // The answer is 0 in the three error cases too, since bringing the open document forward
        // settles the request.
        EXPECT_EQ(OpenQueryDocumentWithDialog(c.caller), 0);
        EXPECT_EQ(Query().done, (std::vector<std::string>{c.done}));
    }
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(OpenQueryDocumentWithDialog(0), 1);
}

} // namespace
