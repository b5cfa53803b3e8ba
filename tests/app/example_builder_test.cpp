// The example's builder told of mistakes in the method and layout texts it
// is given: each is told as the text file, its line and (where it can be told) the
// column, then what is wrong, the way a compiler tells one, and no library
// is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/child_run.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::ChildOutcome;

class ExampleBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root =
            fs::temp_directory_path() / ("zerva-builder-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "texts");
        fs::create_directories(m_root / "config");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Builds a library from the texts (file name, contents), run in the
    // folder of the texts so that they are named as given.
    Outcome Build(const std::vector<std::pair<std::string, std::string>>& texts) {
        std::vector<std::string> command{ZERVA_EXAMPLE_TOOL, ZERVA_BIN_DIR "/zervares.so",
                                         (m_root / "out").string(), "BROKEN.zv7"};
        for (const auto& [file, contents] : texts) {
            fs::create_directories((m_root / "texts" / file).parent_path());
            std::ofstream(m_root / "texts" / file, std::ios::binary) << contents;
            command.push_back(file);
        }
        return test_support::RunChild(std::move(command), 60, [&] {
            if (chdir((m_root / "texts").c_str()) != 0)
                _exit(126);
            setenv("ZERVA_DISPLAY", "headless", 1);
            setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        });
    }

    bool LibraryLeft() const { return fs::exists(m_root / "out" / "BROKEN.zv7"); }

    fs::path m_root;
};

TEST_F(ExampleBuilderTest, AMistakeInAMethodTextIsToldAtItsFileLineAndColumn) {
    const struct {
        const char* text;
        const char* told;
    } cases[] = {
        // No command of the name.
        {"Beep\r\nFrobnicate the widgets\r\n",
         "1-Report.txt:2: No command has this name: Frobnicate the widgets\n"},
        // The compiler's own errors, with the column where they are.
        {"Beep\nBeep\nCalculate #1 as {(1+2}\n",
         "1-Report.txt:3:21: A bracket is not closed: Calculate #1 as {(1+2}\n"},
        {"Calculate #1 as {con('a;b)}\n",
         "1-Report.txt:1:23: A quoted text is not closed: Calculate #1 as {con('a;b)}\n"},
        {"Calculate #1 as {NOSUCH+1}\n",
         "1-Report.txt:1:18: This name does not name anything: Calculate #1 as {NOSUCH+1}\n"},
        {"Calculate #1 as {frob(1)}\n",
         "1-Report.txt:1:18: This name does not name anything: Calculate #1 as {frob(1)}\n"},
        {"Calculate #1 as (Sideways) {1}\n",
         "1-Report.txt:1:18: This option cannot be used here: Calculate #1 as (Sideways) {1}\n"},
        // The column counts in the text line, blanks before the command too,
        // and in the text line of a line that goes on in the next.
        {"  Calculate #1 as {(1+2}\n",
         "1-Report.txt:1:23: A bracket is not closed: Calculate #1 as {(1+2}\n"},
        {"Beep\nCalculate #1 as &\n   {1+NOSUCH}\n",
         "1-Report.txt:3:7: This name does not name anything: Calculate #1 as {1+NOSUCH}\n"},
        // A loop whose range lacks its step.
        {"Local variable I (Long integer)\nFor I from 1 to 10\nEnd for\n",
         "1-Report.txt:2:5: The range does not fit: it is written from START to END step STEP: For I from 1 "
         "to 10\n"},
        // Blocks: one left open is told at the line that opens it, a line
        // that closes none at its own.
        {"Beep\nIf flag true\nBeep\n", "1-Report.txt:2: If is not ended.\n"},
        {"Beep\nEnd if\n", "1-Report.txt:2: Else or end if without if.\n"},
        {"While flag true\nIf flag true\nEnd while\n", "1-Report.txt:3: End while without while.\n"},
    };
    for (const auto& c : cases) {
        Outcome made = Build({{"1-Report.txt", c.text}});
        EXPECT_EQ(made.exitCode, 1) << c.text;
        EXPECT_EQ(made.errors, c.told) << c.text;
        EXPECT_FALSE(LibraryLeft()) << c.text;
    }
}

TEST_F(ExampleBuilderTest, EachTextIsToldByItsOwnName) {
    Outcome made = Build({{"0-Start.txt", "Beep\nQuit program\n"},
                          {"1-Report.txt", "Beep\n\nBeep\nCalculate #1 as {1+}\n"},
                          {"2-Later.txt", "Beep\n"}});
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_EQ(made.errors,
              "1-Report.txt:4:19: An operator or an operand is missing here: Calculate #1 as {1+}\n");
    EXPECT_FALSE(LibraryLeft());
    // Texts without a mistake make the library and tell nothing.
    Outcome good = Build({{"0-Start.txt", "If flag true\nBeep\nEnd if\n"}});
    EXPECT_EQ(good.exitCode, 0) << good.errors;
    EXPECT_EQ(good.errors, "");
    EXPECT_TRUE(LibraryLeft());
}

TEST_F(ExampleBuilderTest, AMistakeInAMethodOfTheWindowClassIsToldAtItsOwnText) {
    const struct {
        const char* text;
        const char* told;
    } cases[] = {
        {"Beep\r\nFrobnicate the widgets\r\n",
         "ENTRY/6-Find.txt:2: No command has this name: Frobnicate the widgets\n"},
        {"Beep\r\nRepeat\r\n", "ENTRY/6-Find.txt:2: Repeat is not ended.\n"},
    };
    for (const auto& c : cases) {
        Outcome made = Build({{"0-Start.txt", "Open window ENTRY\n"},
                              {"ENTRY/0-Enter.txt", "Beep\n"},
                              {"ENTRY/6-Find.txt", c.text}});
        EXPECT_EQ(made.exitCode, 1) << c.text;
        EXPECT_EQ(made.errors, c.told) << c.text;
        EXPECT_FALSE(LibraryLeft()) << c.text;
    }
    Outcome good = Build({{"0-Start.txt", "Open window ENTRY\n"},
                          {"ENTRY/0-Enter.txt", "Beep\n"},
                          {"ENTRY/6-Find.txt", "Find by index on ITEMS:ID {ITEMS:ID}\n"}});
    EXPECT_EQ(good.exitCode, 0) << good.errors;
    EXPECT_EQ(good.errors, "");
    EXPECT_TRUE(LibraryLeft());
}

// A notation path is read with the program's own separator (the fourth of
// its national characters, ':'), as the program reads it when it compiles
// the same text: the window's parts by their names compile, and a name that
// is no property is told at the path.
TEST_F(ExampleBuilderTest, ANotationPathIsReadWithTheProgramsSeparator) {
    const struct {
        const char* line;
        int exitCode;
        const char* told;
    } cases[] = {
        {"Calculate #1 as $cwind:$hasmenubar:$assign(1)\n", 0, ""},
        {"Calculate #1 as $cwind:$buttonstrip:$stripshown\n", 0, ""},
        {"Calculate #1 as $cwind:$nosuch\n", 1,
         "ENTRY/0-Enter.txt:2:24: The object has no member or property of this name: Calculate #1 as "
         "$cwind:$nosuch\n"},
    };
    for (const auto& c : cases) {
        Outcome made = Build({{"0-Start.txt", "Open window ENTRY\n"},
                              {"ENTRY/0-Enter.txt", std::string("Beep\n") + c.line}});
        EXPECT_EQ(made.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(made.errors, c.told) << c.line;
        EXPECT_EQ(LibraryLeft(), c.exitCode == 0) << c.line;
    }
}

TEST_F(ExampleBuilderTest, AMistakeInALayoutTextIsToldAtItsFileAndLine) {
    const std::string good = "# a list\nmain ITEMS:ID\nsort ITEMS:ID subtotal\nmarker 1 record\n"
                             "field 2 0 10 ITEMS:ID right totalled\n"
                             "calculated 2 10 10 #10 = ITEMS:AMOUNT*2\nmarker 3 end\n";
    const struct {
        const char* line;
        const char* told;
    } cases[] = {
        {"frame 4 0 10", "LIST.report:8: \"frame\" is not a kind of layout line\n"},
        {"marker 4 middle", "LIST.report:8: \"middle\" is not a section\n"},
        {"marker 4 subtotal-0", "LIST.report:8: \"subtotal-0\" is not a section\n"},
        {"marker x record", "LIST.report:8: \"x\" is not a line (a number from 0 to 9999)\n"},
        {"field 4 0", "LIST.report:8: the line ends where it needs a width\n"},
        {"field 4 0 10 ITEMS:NOSUCH", "LIST.report:8: \"ITEMS:NOSUCH\" names no variable\n"},
        {"field 4 0 10 ITEMS:ID hidden", "LIST.report:8: \"hidden\" is not an option of a field object\n"},
        {"text 4 0 10", "LIST.report:8: a text object without its text\n"},
        {"calculated 4 0 10 #10 right", "LIST.report:8: a calculated field without \"= <calculation>\"\n"},
        {"calculated 4 0 10 #10 = (1+", "LIST.report:8: the calculation does not compile: A bracket is not "
                                        "closed.\n"},
        {"sort #10 descending", "LIST.report:8: \"descending\" is not a sort level's option\n"},
    };
    for (const auto& c : cases) {
        Outcome made = Build({{"0-Start.txt", "Beep\n"}, {"LIST.report", good + c.line + "\n"}});
        EXPECT_EQ(made.exitCode, 1) << c.line;
        EXPECT_EQ(made.errors, c.told) << c.line;
        EXPECT_FALSE(LibraryLeft()) << c.line;
    }
    Outcome made = Build({{"0-Start.txt", "Beep\n"}, {"LIST.report", good}});
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(made.errors, "");
    EXPECT_TRUE(LibraryLeft());
}

} // namespace
