// The channel commands run in methods: opening, writing and closing the
// output file, the input file's opening and closing, the flag and the errors
// the method sees, and the closing of reversal blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/program_state.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "output/channels.h"
#include "output/commands/channel_commands.h"
#include "output/output_errors.h"
#include "shell/app/application_record.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/output/channel_fixture.h"

using namespace method_lines_test;
using namespace channel_test;

namespace {

using Notes_ = std::vector<std::string>;

// Gives a line that records the value of its calculation. The tests place it after a command to
// see whether the method went on.
Line Note(const std::string& calculation) {
    return {NoteCommand, calculation};
}

class ChannelCommands : public MethodLinesTest {
protected:
    // A quoted text literal of the path of the name in the folder.
    std::string Quoted(const std::string& name) { return "'" + m_folder.Path(name) + "'"; }
    // The path is passed as a calculation, so it has to be a quoted literal.
    Line OpenOutput(const std::string& name) { return {CommandOpenOutputFile, Quoted(name)}; }
    // The trailing {1} asks for a line end after the text; without it the next write continues on
    // the same line.
    Line WriteLine(const std::string& calculation) {
        return {CommandWriteToOutputFile, calculation, Calculation, "", {1}};
    }
    // Reads the file from disk, so text still held in the channel's buffer does not show up.
    std::string File(const std::string& name) {
        Bytes bytes = ReadAll(m_folder.Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // Fetches the error recorded for the application, with its text if the caller wants it. This
    // is where an error shows after a run returns CommandErrorRecorded.
    static int32_t ErrorNumber(std::string* text = nullptr) {
        int32_t number = 0;
        String255 shown;
        ApplicationRecord::GetErrorCodeAndText(number, shown);
        if (text != nullptr)
            *text = Text(shown);
        return number;
    }

    ChannelFolder m_folder;
};

TEST_F(ChannelCommands, OpenWriteAndCloseTheOutputFile) {
    RunState().commandFlag = 0;
    Store(1, {OpenOutput("out.txt")});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    // 'A' ends its line, 'B' leaves its line open, and con('C';1+2) joins C and 3 behind it. The
    // file therefore holds A, then BC3, each line closed by a carriage return and line feed.
    Store(2, {WriteLine("'A'"), {CommandWriteToOutputFile, "'B'"}, WriteLine("con('C';1+2)")});
    RunState().commandFlag = 0;
    EXPECT_EQ(RunAlone(2), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    // Still in the buffer.
    EXPECT_EQ(File("out.txt"), "");
    // Closing writes out the buffer, which is why the text is found on disk only after this
    // method.
    Store(3, {{CommandCloseOutputFile}});
    EXPECT_EQ(RunAlone(3), CommandMethodEnds);
    EXPECT_EQ(File("out.txt"), "A\r\nBC3\r\n");
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
}

TEST_F(ChannelCommands, WithTheOemOptionTheTextGoesInTheOemCodePage) {
    // The settings record that keeps the option.
    int16_t status = 0;
    ApplicationRecord application(&status);
    // Both passes write the same three bytes. With 0 they arrive unchanged, with 1 they are
    // converted, for example E9 to 82. The second pass reuses the file name and expects just its
    // own line, so opening must discard the old content.
    for (uint8_t oem : {0, 1}) {
        SCOPED_TRACE(int(oem));
        ASSERT_TRUE(ProgramState().settings.setSettingsByte(SettingsCommandOptionOffset, oem));
        // é ü Ç in Windows-1252.
        Store(1, {OpenOutput("oem.txt"), WriteLine("'\xE9\xFC\xC7'"), {CommandCloseOutputFile}});
        EXPECT_EQ(RunAlone(1), CommandMethodEnds);
        EXPECT_EQ(File("oem.txt"), oem != 0 ? "\x82\x81\x80\r\n" : "\xE9\xFC\xC7\r\n");
    }
}

TEST_F(ChannelCommands, WritingWithoutAnOpenFileEndsTheMethod) {
    Store(1, {WriteLine("'A'"), Note("'never'")});
    // The run ends with the error number itself, and the empty notes show that the following line
    // was not reached.
    EXPECT_EQ(RunAlone(1), ErrorOutputFileNotOpen);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(ChannelCommands, AFileThatCannotBeOpenedClearsTheFlagAndIsTheMethodsError) {
    Store(1, {OpenOutput("no/such/folder/out.txt"), Note("'after'")});
    // The flag starts at 1 so that its clearing by the failed open can be seen.
    RunState().commandFlag = 1;
    EXPECT_EQ(RunAlone(1), CommandErrorRecorded);
    EXPECT_EQ(RunState().commandFlag, 0);
    std::string text;
    EXPECT_NE(ErrorNumber(&text), 0);
    EXPECT_NE(text.find(m_folder.Path("no/such/folder/out.txt")), std::string::npos) << text;

    Store(2, {{CommandOpenInputFile, Quoted("none.txt")}});
    EXPECT_EQ(RunAlone(2), CommandErrorRecorded);
    EXPECT_EQ(ErrorNumber(), FileNotFound);
    EXPECT_EQ(RunState().commandFlag, 0);
}

TEST_F(ChannelCommands, ALostLastWriteIsReportedWithTheFilesName) {
    // 5,000 characters and the two bytes of the line end fit in the buffer, so the write succeeds
    // and the loss can appear only when the file is closed.
    Bytes long5000 = Pattern(5000, 'W');
    std::string text(long5000.begin(), long5000.end());
    // Opening another output file closes the current one first, so both commands must report the
    // lost write, and with the name of the old file.
    for (uint16_t closing : {CommandCloseOutputFile, CommandOpenOutputFile}) {
        SCOPED_TRACE(closing);
        Store(1, {OpenOutput("out.txt"), WriteLine("'" + text + "'")});
        EXPECT_EQ(RunAlone(1), CommandMethodEnds);
        // The 5,002 bytes still wait in the buffer; the limit stops them.
        Line close = closing == CommandCloseOutputFile ? Line{closing} : OpenOutput("next.txt");
        Store(2, {close, Note("'after'")});
        RunState().commandFlag = 1;
        Notes().clear();
        {
            // The limit lasts for this block only, so it is gone before the next pass opens and
            // writes its file again.
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.IsSet());
            EXPECT_EQ(RunAlone(2), CommandErrorRecorded);
        }
        EXPECT_EQ(RunState().commandFlag, 0);
        std::string shown;
        EXPECT_EQ(ErrorNumber(&shown), ErrorOutputFileWrite);
        EXPECT_NE(shown.find(m_folder.Path("out.txt")), std::string::npos) << shown;
        // A failed close opens no new file.
        EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
        // Actions left in the queue by this pass must not carry over into the next one.
        m_queue.DeleteAll();
    }
}

TEST_F(ChannelCommands, AWriteThatFailsNamesTheFile) {
    // The two halves of 6,000 bytes are joined into one value of 12,000. Unlike the 5,002 bytes of
    // the previous test, this does not wait for the close: the write command itself meets the
    // limit.
    Bytes bytes = Pattern(12000, 'V');
    Store(1, {OpenOutput("out.txt"),
              {CommandWriteToOutputFile, "con('" + std::string(bytes.begin(), bytes.begin() + 6000) + "';'" +
                                             std::string(bytes.begin() + 6000, bytes.end()) + "')"}});
    FileSizeLimit limit(4096);
    // The error comes back with its text made: the file's name in it.
    EXPECT_EQ(RunAlone(1), ErrorExplained);
    // The run returned ErrorExplained, so number and text are taken from the shared file error and
    // not from the application's record.
    EXPECT_EQ(SharedFileErrorNumber(), ErrorOutputFileWrite);
    std::string shown = Text(SharedErrorText());
    EXPECT_NE(shown.find(m_folder.Path("out.txt")), std::string::npos) << shown;
    // Opening had set the flag to 1; the failed write brings it back to 0.
    EXPECT_EQ(RunState().commandFlag, 0);
}

TEST_F(ChannelCommands, AReversalBlockClosesTheFilesItOpened) {
    WriteAll(m_folder.Path("in.txt"), "line\r\n");
    // The write stands after the line that ends the block and still has to succeed, so that line
    // alone does not close the files. They are closed by the time the queue has run.
    Store(1, {{CommandBeginReversal},
              OpenOutput("out.txt"),
              {CommandOpenInputFile, Quoted("in.txt")},
              {CommandEndReversal},
              WriteLine("'kept'")});
    Queue(1);
    // The limit of ten rounds keeps the test from hanging if something goes on queuing actions.
    for (int i = 0; i < 10 && !m_queue.IsEmpty(); ++i)
        m_queue.RunReady();
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
    EXPECT_EQ(CheckChannelOpen(ChannelInputFile, false), ErrorInputFileNotOpen);
    // What was written before the block ended reached the file.
    EXPECT_EQ(File("out.txt"), "kept\r\n");
}

TEST_F(ChannelCommands, TheInputFileOpensAndCloses) {
    WriteAll(m_folder.Path("in.txt"), "A\r\nB");
    RunState().commandFlag = 0;
    Store(1, {{CommandOpenInputFile, Quoted("in.txt")}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    MemoryBlock line;
    // One read gives the first line without its line end: A from the content A, line end, B. The
    // file is then closed with B still unread.
    ASSERT_EQ(ReadChannel(ChannelInputFile, 0, false, false, line), 0);
    EXPECT_EQ(AsText(line), "A");
    Store(2, {{CommandCloseInputFile}});
    EXPECT_EQ(RunAlone(2), CommandMethodEnds);
    EXPECT_EQ(CheckChannelOpen(ChannelInputFile, false), ErrorInputFileNotOpen);
}

TEST_F(ChannelCommands, ChoosingAFileQueuesItsDialog) {
    Store(1, {{CommandChooseOutputFile}, Note("'after'")});
    ExecutionContext* context = Queue(1);
    // The lines are run directly and the queue is left alone, so the dialog's action stays there
    // to be found.
    RunMethodLines(context, nullptr);
    bool queued = false;
    // The kind is checked before the cast, since static_cast does not verify that the action is a
    // CommandAction.
    for (PendingAction* item = m_queue.Front(); item != nullptr; item = item->Next())
        if (item->Kind() == PendingActionCommand &&
            static_cast<CommandAction*>(item)->Command() == ActionChooseOutputFile)
            queued = true;
    EXPECT_TRUE(queued);
}

} // namespace
