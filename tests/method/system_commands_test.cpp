// System commands run as method lines: programs started as a program with
// arguments and never through a shell, the process walk of the program
// test, the file test, the commands that only clear the flag, and the stop
// commands.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/run_state.h"
#include "method/run/system_commands.h"
#include "platform/base/processes.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

using Words = std::vector<std::string>;

// Resolves the link Linux keeps for the running process, giving the full path of the test binary
// itself: a program certain to be running while a test asks for it.
std::string OwnProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Waits (a while at most) for a file that another process writes.
bool WaitForFile(const std::string& path) {
    // 500 rounds of 20 ms bound the wait at about ten seconds. The check comes before the sleep,
    // so a file already there costs no wait.
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class SystemCommandTest : public MethodLinesTest {
protected:
    void TearDown() override {
        // Started programs run on their own and can outlast the test, as the 30 second sleep
        // would, so the noted ones are killed before the base fixture takes itself down.
        for (int32_t id : m_started)
            ::kill(id, SIGKILL);
        MethodLinesTest::TearDown();
    }

    // Runs one line of the command with a text parameter; the handler's
    // answer (the interpreter's 11 becomes 0).
    int16_t RunCommand(uint16_t command, const std::string& text, bool flagBefore = false) {
        std::string quoted;
        // The text is stored as a quoted literal, so each apostrophe inside it is doubled: it's
        // becomes 'it''s'. Without this the literal would end early.
        for (char c : text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // An empty text gives a line with no parameter at all, not an empty literal; the file test
        // relies on this to reach its error for a missing name.
        Store(1, {text.empty() ? Line{command} : Line{command, "'" + quoted + "'"}});
        // The flag is preset to the opposite of what the caller expects: true before a command
        // that should clear it, false before one that should set it. Otherwise a command that left
        // the flag alone would pass.
        RunState().commandFlag = flagBefore ? 1 : 0;
        int16_t answer = RunAlone(1);
        // Leaves nothing queued, so a test can call this many times and each run starts alone.
        m_queue.DeleteAll();
        return answer == CommandMethodEnds ? 0 : answer;
    }
    static bool Flag() { return RunState().commandFlag != 0; }

    // A copy of a program under another name in the test's folder.
    std::string CopyProgram(const char* from, const char* name) {
        std::string path = m_folder + "/" + name;
        // Without an overwrite option this throws if the target exists, so a name can be used once
        // per test folder.
        std::filesystem::copy_file(from, path);
        ::chmod(path.c_str(), 0700);
        return path;
    }
    // Notes the processes of the program so that they end with the test.
    void NoteStarted(const std::string& path) {
        // Compares full paths, so only processes of this very copy are noted and later killed, not
        // another program that shares its file name.
        platform::ForEachProcess([&](int32_t id, const std::string& program) {
            if (program == path)
                m_started.push_back(id);
            return false;
        });
    }

    // Ids of processes to kill in TearDown; NoteStarted fills it, and a program that was not noted
    // runs on until it ends by itself.
    std::vector<int32_t> m_started;
};

TEST(SystemCommandNames, AProgramMatchesByItsPathItsNameOrItsNameWithoutExtension) {
    struct Case {
        const char* path;
        const char* name;
        bool matches;
    };
    // Case is ignored, both kinds of slash end a folder, and the short form is cut at the first
    // dot, not the last. So archive.tar.gz answers to ARCHIVE, while ARCHIVE.TAR is neither the
    // whole name nor the cut one.
    const Case cases[] = {
        {"/usr/bin/sleep", "/USR/BIN/SLEEP", true},
        {"/usr/bin/sleep", "SLEEP", true},
        {"C:\\APPS\\Edit.exe", "EDIT.EXE", true},
        {"C:\\APPS\\Edit.exe", "EDIT", true},
        {"/srv/archive.tar.gz", "ARCHIVE", true},
        {"/srv/archive.tar.gz", "ARCHIVE.TAR", false},
        // The folders go before the name is cut at its first dot.
        {"/opt/tool.d/run", "/OPT/TOOL", false},
        {"/opt/tool.d/run", "RUN", true},
        {"/usr/bin/sleep", "SLEEPER", false},
        {"/usr/bin/sleep", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchProcessName(c.path, c.name), c.matches) << c.path << " / " << c.name;
}

TEST(SystemCommandNames, ACommandLineSplitsAtBlanksWithQuotesGrouping) {
    struct Case {
        const char* line;
        Words words;
    };
    // Quotes group and vanish, even in mid-word: a"b c"d is the single word ab cd. An empty pair
    // still yields an empty word, an unclosed quote runs to the end, and shell marks are ordinary
    // characters.
    const Case cases[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"my prog\" \"x y\" z", {"my prog", "x y", "z"}},
        {"a\"b c\"d", {"ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog ;rm -rf x $(id) `id` | cat > f",
         {"prog", ";rm", "-rf", "x", "$(id)", "`id`", "|", "cat", ">", "f"}},
        {"   ", {}},
        {"prog \"unclosed quote", {"prog", "unclosed quote"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(SystemCommandTest, TheProgramTestFindsARunningProgramByNamePathOrNameWithoutExtension) {
    std::string own = OwnProgram();
    std::string base = std::filesystem::path(own).filename().string();
    for (const std::string& text : {base, own, std::string("TESTS_METHOD")}) {
        // The fixed name is tried only when the binary really bears it, so a renamed test binary
        // does not fail here.
        if (text == "TESTS_METHOD" && base != "tests_method")
            continue;
        EXPECT_EQ(RunCommand(CommandProgramRunning, text), 0);
        EXPECT_TRUE(Flag()) << text;
    }
    // A program with an extension, found without it.
    std::string napper = CopyProgram("/bin/sleep", "Napper.bin");
    // Thirty seconds keep the copy alive through the checks below; TearDown ends it sooner.
    EXPECT_EQ(RunCommand(CommandRunProgramMinimised, napper + " 30"), 0);
    ASSERT_TRUE(Flag());
    NoteStarted(napper);
    // With no id noted, TearDown could not end the copy, so the test stops here.
    ASSERT_FALSE(m_started.empty());
    for (const char* text : {"napper", "NAPPER.BIN", "napper.bin"}) {
        EXPECT_EQ(RunCommand(CommandProgramRunning, text), 0);
        EXPECT_TRUE(Flag()) << text;
    }
    EXPECT_EQ(RunCommand(CommandProgramRunning, "no-such-program-runs", true), 0);
    EXPECT_FALSE(Flag());
}

TEST_F(SystemCommandTest, ANameThatIsNoProgramClearsTheFlagAndAnswersZero) {
    // A failed start is no method error: the answer stays 0 and only the cleared flag reports it.
    // Both a path with folders and a bare name are tried.
    for (uint16_t command : {CommandRunProgram, CommandRunProgramNormal, CommandRunProgramMaximised}) {
        EXPECT_EQ(RunCommand(command, m_folder + "/no-such-program one two", true), 0);
        EXPECT_FALSE(Flag());
        EXPECT_EQ(RunCommand(command, "no-such-program-on-the-path", true), 0);
        EXPECT_FALSE(Flag());
    }
    // A file that is not a program.
    std::ofstream(m_folder + "/plain.txt") << "text\n";
    ::chmod((m_folder + "/plain.txt").c_str(), 0600);
    // The file exists but mode 0600 lacks the execute bit, so being present is not enough to count
    // as a program.
    EXPECT_EQ(RunCommand(CommandRunProgramNormal, m_folder + "/plain.txt", true), 0);
    EXPECT_FALSE(Flag());
}

TEST_F(SystemCommandTest, ShellSyntaxInTheTextReachesTheProgramAsPlainArguments) {
    // The program records the arguments it got, one a line.
    std::string recorder = m_folder + "/recorder";
    // The script writes to a .tmp file and renames it to .args only when complete, so WaitForFile
    // can't see a half-written list.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";
    ::chmod(recorder.c_str(), 0700);
    std::string pwned = m_folder + "/pwned";
    // Four touch commands are hidden in the text, behind a semicolon, a command substitution,
    // backticks and a pipe. If a shell read the line, files ending in 1 to 4 would appear.
    std::string text = recorder + " a;touch " + pwned + "1 \"$(touch " + pwned + "2)\" `touch " + pwned +
                       "3` \"two words\" | touch " + pwned + "4";
    EXPECT_EQ(RunCommand(CommandRunProgram, text), 0);
    EXPECT_TRUE(Flag());
    ASSERT_TRUE(WaitForFile(recorder + ".args"));
    std::ifstream in(recorder + ".args");
    Words got;
    for (std::string word; std::getline(in, word);)
        got.push_back(word);
    // The quoted substitution stays one word, while the unquoted backticks split at the blank into
    // two.
    EXPECT_EQ(got, (Words{"a;touch", pwned + "1", "$(touch " + pwned + "2)", "`touch", pwned + "3`",
                          "two words", "|", "touch", pwned + "4"}));
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(std::filesystem::exists(pwned + std::to_string(n))) << n;
}

TEST_F(SystemCommandTest, TheFileTestNeedsANameAndLooksAlongTheSearchPath) {
    EXPECT_EQ(RunCommand(CommandFileExists, ""), ErrorFileExistsNoName);
    std::ofstream(m_folder + "/THERE.TXT") << "x";
    EXPECT_EQ(RunCommand(CommandFileExists, m_folder + "/THERE.TXT"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(RunCommand(CommandFileExists, m_folder + "/ABSENT.TXT", true), 0);
    EXPECT_FALSE(Flag());
    const char* before = std::getenv("ZERVA");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::string saved = before != nullptr ? before : "";
    ::setenv("ZERVA", m_folder.c_str(), 1);
    // A bare name, found only through the folder just put in the variable; the file is not given
    // by path as above.
    EXPECT_EQ(RunCommand(CommandFileExists, "THERE.TXT"), 0);
    EXPECT_TRUE(Flag());
    // The environment belongs to the whole process, so it is put back for later tests, and a
    // variable that was unset is removed, not left empty.
    if (before != nullptr)
        ::setenv("ZERVA", saved.c_str(), 1);
    else
        ::unsetenv("ZERVA");
}

TEST_F(SystemCommandTest, TwoCommandsOnlyClearTheFlagAndTheStopCommandsStopTheLine) {
    for (uint16_t command : {CommandSystemNothing, CommandSystemNothingAlso}) {
        EXPECT_EQ(RunCommand(command, "", true), 0);
        EXPECT_FALSE(Flag());
    }
    // Uses RunAlone directly because two lines are needed: the second would leave a note, so empty
    // notes prove that the line after the stop never ran.
    for (uint16_t command : {152, 153, 154, 155, 157, 158, 159, 170}) {
        Store(1, {Line{command}, Line{NoteCommand, "'after'"}});
        Notes().clear();
        EXPECT_EQ(RunAlone(1), CommandStop) << command;
        EXPECT_TRUE(Notes().empty());
        m_queue.DeleteAll();
    }
}

} // namespace
