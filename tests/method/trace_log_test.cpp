// The method trace log: the file a run chooses and announces, the record
// slots and their ring, the record's bytes, the log giving up, and the
// records the interpreter writes while tracing is on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/text/resource_text.h"
#include "method/interpreter_loop.h"
#include "method/run/trace_log.h"
#include "method/store/command_templates.h"
#include "shell/app/program_message_box.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

using Texts = std::vector<std::string>;

// Binary mode keeps CR LF as two bytes, on which the offsets in these tests depend. A file that is
// missing reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record as the layout gives it: the number in 8 columns, the text in
// 190, CR LF.
std::string Record(const std::string& number, const std::string& text) {
    // The record has 8 + 190 + 2 = 200 bytes. The number may have at most 8 characters and the
    // text at most 190, since the padding is a difference of unsigned sizes.
    std::string record = number + std::string(8 - number.size(), ' ') + text;
    record += std::string(198 - record.size(), ' ');
    return record + "\r\n";
}

class TraceLogTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        // Collects the messages in place of a box on the screen, so a test can count them and
        // compare their text.
        SetMessageBoxResponder([this](int32_t, const CountedString& text) {
            m_messages.push_back(Text(text));
            return true;
        });
    }
    void TearDown() override {
        // The responder holds a pointer to this fixture, so it is taken out before the fixture
        // goes away.
        SetMessageBoxResponder(nullptr);
        MethodLinesTest::TearDown();
    }
    std::string Folder() const { return m_folder + "/"; }
    std::string Path(const char* name) const { return Folder() + name; }
    static void Write(TraceLog& log, const std::string& text) {
        String255 counted(text.c_str());
        log.WriteRecord(counted);
    }

    Texts m_messages;
};

TEST_F(TraceLogTest, ARunTakesTheFirstFreeNumberAndAnnouncesItOnce) {
    std::ofstream(Path("SEQLOG0.TXT")) << "older run";
    std::ofstream(Path("SEQLOG1.TXT")) << "older run";
    TraceLog log(Folder());
    Write(log, "first");
    Write(log, "second");
    EXPECT_EQ(Text(log.FileName()), "SEQLOG2.TXT");
    EXPECT_EQ(m_messages, Texts{"Please note that your log file for this session is :  SEQLOG2.TXT"});
    EXPECT_EQ(ReadFile(Path("SEQLOG2.TXT")), Record("0", "first") + Record("1", "second"));
    EXPECT_EQ(ReadFile(Path("SEQLOG0.TXT")), "older run");
}

TEST_F(TraceLogTest, TheRecordHoldsTheNumberAndTheTextInFixedColumns) {
    TraceLog log(Folder());
    // Writes records 0 to 122, so the next one has the number 123 and starts at 123 * 200 = 24600.
    for (int n = 0; n < 123; ++n)
        Write(log, "x");
    std::string text(250, 'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    Write(log, text.substr(0, 250));
    std::string file = ReadFile(Path("SEQLOG0.TXT"));
    ASSERT_EQ(file.size(), 124u * 200);
    // Record 123 by hand: "123" and five blanks, the first 190 characters
    // of the text, CR LF.
    std::string expected = "123     " + text.substr(0, 190) + "\r\n";
    EXPECT_EQ(file.substr(123 * 200), expected);
}

TEST_F(TraceLogTest, RecordFiveHundredAndTwoOverwritesSlotZero) {
    TraceLog log(Folder());
    // Records 0 to 500 fill all 501 slots, 501 * 200 = 100200 bytes, and the slot index is back at
    // 0. From here on the file no longer grows.
    for (int n = 0; n < 501; ++n)
        Write(log, "line " + std::to_string(n));
    EXPECT_EQ(log.RecordIndex(), 0);
    std::string path = Path("SEQLOG0.TXT");
    EXPECT_EQ(std::filesystem::file_size(path), 100200u);
    EXPECT_EQ(ReadFile(path).substr(0, 200), Record("0", "line 0"));
    // The slot goes round but the record number goes on counting: 501 lands in slot 0 and 502 in
    // slot 1.
    Write(log, "line 501");
    Write(log, "line 502");
    std::string file = ReadFile(path);
    EXPECT_EQ(file.size(), 100200u);
    EXPECT_EQ(file.substr(0, 400), Record("501", "line 501") + Record("502", "line 502"));
    // Slot 500 starts at byte 100000 and still holds the last record of the first round, so only
    // the two slots written since have changed.
    EXPECT_EQ(file.substr(500 * 200), Record("500", "line 500"));
}

TEST_F(TraceLogTest, TheLogGivesUpWhenItsFileDoesNotOpenOrNoNameIsLeft) {
    TraceLog log(Folder());
    Write(log, "first");
    // The file is replaced by something that does not open for writing.
    std::filesystem::remove(Path("SEQLOG0.TXT"));
    std::filesystem::create_directory(Path("SEQLOG0.TXT"));
    // The log opens its file again by name for this record and meets the directory. It then gives
    // up, and the third write adds no message: two in all, the announcement and the error.
    Write(log, "second");
    Write(log, "third");
    EXPECT_TRUE(log.GivenUp());
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], "Can not open log file");

    // Every number to 997 taken: nothing is written and nothing is shown.
    std::string full = m_folder + "/full";
    std::filesystem::create_directory(full);
    // Takes the 998 names from 0 to 997. The search ends there, so the free name 998 is not used
    // either.
    for (int n = 0; n <= 997; ++n)
        std::ofstream(full + "/SEQLOG" + std::to_string(n) + ".TXT");
    TraceLog none(full + "/");
    m_messages.clear();
    Write(none, "lost");
    EXPECT_TRUE(none.GivenUp());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(std::filesystem::exists(full + "/SEQLOG998.TXT"));
}

TEST_F(TraceLogTest, TheInterpreterWritesARecordBeforeEveryLineWhileTracing) {
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // The interpreter's log goes into the current directory, so the test moves into its own folder
    // and returns to the old one afterwards.
    ASSERT_EQ(::chdir(m_folder.c_str()), 0);
    Store(1, {{NoteCommand, "'one'"}, {NoteCommand, "'two'"}});
    Store(2, {{NoteCommand, "'untraced'"}});
    Interpreter().traceEnabled = 1;
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    // The running interpreter is switched back before method 2, whose line must leave no record:
    // the 400 bytes are the two lines of method 1.
    Interpreter().traceEnabled = 0;
    EXPECT_EQ(RunAlone(2), CommandMethodEnds);
    ASSERT_EQ(::chdir(before), 0);

    std::string file = ReadFile(Path("SEQLOG0.TXT"));
    ASSERT_EQ(file.size(), 400u);
    // The class and method, then the line's text from column 20.
    EXPECT_EQ(file.substr(8, 19), "Orders/1           ");
    // The text begins at byte 8 of a record and its first 19 characters name the class and method,
    // so the line itself starts at 27 and has 190 - 19 = 171 characters. In the second record that
    // is 227.
    EXPECT_NE(file.substr(27, 171).find("'one'"), std::string::npos);
    EXPECT_EQ(file.substr(200, 8), "1       ");
    EXPECT_NE(file.substr(227, 171).find("'two'"), std::string::npos);
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(TraceLogTest, ATraceLineNamesTheClassAndMethod) {
    Store(4, {{NoteCommand, "'x'"}});
    String255 text;
    FormatTraceLine(TestLibrary(), MethodClass, 4, 1, 0, text);
    EXPECT_EQ(Text(text).substr(0, 10), "Orders/4  ");
    FormatTraceLine(TestLibrary(), MethodClass, 4, 1, 1, text);
    EXPECT_EQ(Text(text).substr(0, 19), "Orders/4           ");
    EXPECT_NE(Text(text).find("'x'"), std::string::npos);
    // The line as the method editor shows it: the command's name first.
    CommandTemplate made;
    GetCommandTemplate(made, NoteCommand, 0);
    std::string name = ResourceTextString(made.nameText);
    EXPECT_EQ(Text(text).substr(19, name.size()), name) << Text(text);
    // The text still holds the line from the call before, so the empty result shows that it is
    // cleared when there is no library.
    FormatTraceLine(nullptr, 0, 4, 1, 1, text);
    EXPECT_EQ(Text(text), "");
}

} // namespace
