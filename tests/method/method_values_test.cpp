// Values that methods compiled from text see as they run: the flag after
// each command that sets it, the number and the text of an error in the
// message shown and in an error handler, the lines a list search finds and
// selects, the order of a list sorted by the sort fields a method sets, the
// lines read from an input file, and the error of a command whose work is
// not built yet.
#include "tests/method/compiled_run_fixture.h"

#include <fstream>
#include <string>
#include <vector>

#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/files/open_data_file.h"
#include "library/store/library.h"
#include "method/run/handler_list.h"
#include "tests/support/road_library.h"

namespace {

using namespace method_compiler_test;

// The start of every method: the class variables the tests read.
const std::string Variables = "Class variable R (Character 1000)\r\nClass variable S (Character 1000)\r\n"
                              "End of parameters\r\n";

class MethodValuesTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        // ITEMS (ID indexed) kept in a data file of its own, one record of
        // ID 7 in it.
        int32_t items = 0;
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), items), 0);
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("VALUES.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("VALUES.DF1"), &folder, true, false, false, nullptr),
                  0);
        // A second data file that only the methods open.
        ASSERT_EQ(CreateDataFile(String255("OTHER.DF1"), &folder, 0, false, false, nullptr), 0);
        SetCurrentDataFile(m_link);
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, 0);
        SetFileClassMode(m_library, items, StorageModeLocked);
        ASSERT_TRUE(SetFileClassDataFile(scope, items, m_link, 0));
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        Store(1, "Insert",
              "Set main file {ITEMS}\r\nPrepare for insert\r\nCalculate ITEMS:ID as {7}\r\nUpdate files");
        ASSERT_TRUE(Run(1));
    }
    void ReleaseTables() override {
        ClearErrorHandlers();
        m_table.reset();
    }
    void Store(int16_t row, const char* name, const std::string& text) { StoreIn(*m_table, row, name, text); }
    // Runs the method; anything it shows is a failure.
    bool Run(int16_t method) {
        bool ran = RunShowing(method);
        for (const std::string& shown : m_shown)
            ADD_FAILURE() << "shown: " << shown;
        m_shown.clear();
        return ran;
    }
    // Runs the method; what it shows is left in m_shown.
    bool RunShowing(int16_t method) {
        m_shown.clear();
        bool ran = RunShowingIn(m_class, method);
        m_queue.DeleteAll();
        return ran;
    }
    std::string ClassText(int16_t field) {
        FullValueCell value;
        ClassValueIn(m_class, field, value);
        String255 text;
        value.FormatText(text, false);
        return Str(text);
    }
    void ClearErrorHandlers() {
        if (HandlerList* list = ErrorHandlerListFor(m_library))
            list->Remove(static_cast<const Library*>(nullptr));
        GlobalErrorHandlerList().Remove(static_cast<const Library*>(nullptr));
        SetErrorHandlersRegistered(false);
    }
    std::string WriteFile(const char* name, const std::string& bytes) const {
        std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Text(int32_t number) {
        String255 text;
        LoadResourceText(number, text);
        return Str(text);
    }

    std::unique_ptr<ClassMethodTable> m_table;
    OpenDataFile* m_link = nullptr;
};

// #F, the flag that methods test, is the flag the commands set, and it reads
// as "If flag true" tests it; it starts each case as the opposite of what
// the command should leave.
TEST_F(MethodValuesTest, TheFlagIsWhatTheLastCommandThatSetsItLeft) {
    const std::string exists = WriteFile("exists.txt", "x");
    const std::string data = m_folder + "/OTHER.DF1";
    const struct {
        const char* lines;
        bool flag;
    } cases[] = {
        {"Find by index on ITEMS:ID {7}", true},
        {"Find by index on ITEMS:ID {8}", false},
        {"Calculate ITEMS:ID as {8}\r\nTest for unique value on ITEMS:ID", true},
        {"Find by index on ITEMS:ID {7}\r\nTest for unique value on ITEMS:ID", false},
        {"Test file exists {[S]}", true},
        {"Test file exists {[S]-missing}", false},
        {"Open data file {[S]}", true},
        {"Open data file {[S]}\r\nCalculate #F as {0}\r\nOpen data file {[S]}", true},
        {"Open data file {[S]-missing}", false},
    };
    int16_t row = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string path = std::string(c.lines).find("data file") != std::string::npos ? data : exists;
        Store(row, "Flag",
              Variables + "Set main file {ITEMS}\r\nCalculate S as {'" + path + "'}\r\nCalculate #F as {" +
                  (c.flag ? "0" : "1") + "}\r\n" + c.lines +
                  "\r\nCalculate R as {#F}\r\nIf flag true\r\nCalculate R as {con(R;' true')}\r\nEnd if");
        RunShowing(row);
        m_shown.clear();
        EXPECT_EQ(ClassText(1), c.flag ? "1 true" : "0");
        ++row;
    }
    // A method sets the flag through #F, and the commands that test it see it.
    Store(row, "Set",
          Variables + "Calculate #F as {1}\r\nIf flag true\r\nCalculate R as {'set'}\r\nEnd if\r\n"
                      "Calculate #F as {0}\r\nIf flag false\r\nCalculate R as {con(R;' cleared')}\r\n"
                      "End if");
    ASSERT_TRUE(Run(row));
    EXPECT_EQ(ClassText(1), "set cleared");
}

// The method opens the data file the test opened itself: the two links
// share the file, the record is found through the method's link, which the
// file classes now use, and stopping data management frees the file once.
TEST_F(MethodValuesTest, OpeningTheTestsOwnDataFileAgainSharesIt) {
    const std::string data = m_folder + "/VALUES.DF1";
    Store(10, "Again",
          Variables + "Set main file {ITEMS}\r\nCalculate S as {'" + data +
              "'}\r\nOpen data file {[S]}\r\nCalculate R as {#F}\r\nFind by index on ITEMS:ID {7}\r\n"
              "Calculate R as {con(R;' ';#F)}");
    ASSERT_TRUE(Run(10));
    EXPECT_EQ(ClassText(1), "1 1");
    OpenDataFile* opened = GetCurrentDataFile();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, m_link);
    EXPECT_EQ(opened->File(), m_link->File());
}

// Signal error makes its number and text the current error: shown with both
// when no handler takes it, the method ending at it.
TEST_F(MethodValuesTest, SignalErrorShowsItsNumberAndText) {
    Store(20, "Signals",
          Variables + "Calculate R as {'before'}\r\nSignal error {1234;'my own error'}\r\n"
                      "Calculate R as {'after'}");
    RunShowing(20);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].substr(0, 5), "1234 ");
    EXPECT_NE(m_shown[0].find("//my own error"), std::string::npos) << m_shown[0];
    EXPECT_EQ(ClassText(1), "before");
}

// An error handler, named as a method call names its method or by its
// number, receives the error's number and text as its parameters, and
// #ERRCODE and #ERRTEXT give the same pair: for a signalled error and for
// an error a command answered (which carries the offset of a line's own
// error). A handler for a range of numbers takes only those.
TEST_F(MethodValuesTest, AnErrorHandlerSeesTheNumberAndTheTextOfTheError) {
    Store(5, "Handler",
          Variables + "Parameter N (Long integer)\r\nParameter T (Character 200)\r\n"
                      "Calculate S as {con(N;'|';T;'|';#ERRCODE;'|';#ERRTEXT)}\r\nResume after error");
    const std::string signalled = "1234|my own error|1234|my own error";
    const std::string channel = "108159|" + Text(8159) + "|108159|" + Text(8159);
    const struct {
        const char* install;
        const char* error;
        std::string seen; // empty: no handler takes it
    } cases[] = {
        {"Install error handler Handler", "Signal error {1234;'my own error'}", signalled},
        {"Install error handler 5", "Signal error {1234;'my own error'}", signalled},
        {"Install error handler Orders/Handler", "Signal error {1234;'my own error'}", signalled},
        {"Install error handler Handler", "Write to file {x}", channel},
        {"Install error handler 5", "Write to file {x}", channel},
        {"Install error handler Handler (1000;2000)", "Signal error {1234;'my own error'}", signalled},
        {"Install error handler Handler (1000;2000)", "Write to file {x}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.install) + " / " + c.error);
        ClearErrorHandlers();
        Store(21, "Fails",
              Variables + "Calculate S as {''}\r\n" + c.install + "\r\nCalculate R as {'before'}\r\n" +
                  c.error + "\r\nCalculate R as {con(R;' after')}");
        RunShowing(21);
        if (c.seen.empty()) {
            EXPECT_EQ(m_shown.size(), 1u);
            EXPECT_EQ(ClassText(2), "");
            EXPECT_EQ(ClassText(1), "before");
        } else {
            EXPECT_TRUE(m_shown.empty()) << m_shown[0];
            EXPECT_EQ(ClassText(2), c.seen);
            EXPECT_EQ(ClassText(1), "before after");
        }
    }
}

// Search list over the lines A = 1 to 5 with the search A >= 3, lines 2 and
// 4 selected and line 4 current before each search: the line it finds, the
// selection it leaves, the flag, and A after it (99 before: the found
// line's values are loaded unless told not to).
TEST_F(MethodValuesTest, SearchListKeepsEachOfItsOptions) {
    const struct {
        const char* options;
        int found; // the current line after the search
        const char* selection;
        bool flag;
        int a;
    } cases[] = {
        {"", 5, "01010", true, 5},
        {" (From start)", 3, "01010", true, 3},
        {" (From start,Selected lines only)", 4, "01010", true, 4},
        {" (From start,Select matches)", 4, "01111", true, 99},
        {" (Select matches)", 4, "01011", true, 99},
        {" (From start,Deselect others)", 4, "00010", true, 99},
        {" (From start,Select matches,Deselect others)", 4, "00111", true, 99},
        {" (From start,Selected lines only,Select matches,Deselect others)", 4, "00010", true, 99},
        {" (From start,Selected lines only,Select matches)", 4, "01010", false, 99},
        {" (From start,Do not load line)", 3, "01010", true, 99},
    };
    int16_t row = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Store(row, "Search",
              Variables +
                  "Local variable LIST (List)\r\nLocal variable A (Long integer)\r\nLocal variable I (Long "
                  "integer)\r\n"
                  "Local variable C (Long integer)\r\nLocal variable F (Long integer)\r\n"
                  "Set current list LIST\r\nDefine list {A}\r\nFor I from 1 to 5 step 1\r\nCalculate A as "
                  "{I}\r\n"
                  "Add line to list\r\nEnd for\r\nCalculate #L as {2}\r\nCalculate #LSEL as {1}\r\n"
                  "Calculate #L as {4}\r\nCalculate #LSEL as {1}\r\nCalculate A as {99}\r\n"
                  "Search by calculation {A>=3}\r\nSearch list" +
                  std::string(c.options) +
                  "\r\nCalculate F as {#F}\r\nCalculate C as {#L}\r\nCalculate R as {con(C;' ';F;' ';A;' "
                  "')}\r\n"
                  "For I from 1 to 5 step 1\r\nCalculate #L as {I}\r\nCalculate R as {con(R;#LSEL)}\r\nEnd "
                  "for");
        ASSERT_TRUE(Run(row));
        EXPECT_EQ(ClassText(1), std::to_string(c.found) + " " + (c.flag ? "1" : "0") + " " +
                                    std::to_string(c.a) + " " + c.selection);
        ++row;
    }
}

// Sort list sorts by the sort fields a method sets with Set sort field (the
// first the outermost; Backwards descending), and without sort fields it is
// an error shown to the user, the list as it was and the method ended.
TEST_F(MethodValuesTest, SortListSortsByTheSortFieldsTheMethodSets) {
    const struct {
        const char* fields;
        const char* order;
    } cases[] = {
        {"Set sort field B", "2a 3b 2x 1y"},
        {"Set sort field B (Backwards)", "1y 2x 3b 2a"},
        {"Set sort field A\r\nSet sort field B (Backwards)", "1y 2x 2a 3b"},
        {"Set sort field A (Backwards)\r\nSet sort field B", "3b 2a 2x 1y"},
        {"Set sort field A\r\nClear sort fields\r\nSet sort field B", "2a 3b 2x 1y"},
    };
    const std::string fill = "Local variable LIST (List)\r\nLocal variable A (Long integer)\r\n"
                             "Local variable B (Character 10)\r\nLocal variable I (Long integer)\r\n"
                             "Set current list LIST\r\nDefine list {A;B}\r\n"
                             "Calculate A as {2}\r\nCalculate B as {'x'}\r\nAdd line to list\r\n"
                             "Calculate A as {1}\r\nCalculate B as {'y'}\r\nAdd line to list\r\n"
                             "Calculate A as {2}\r\nCalculate B as {'a'}\r\nAdd line to list\r\n"
                             "Calculate A as {3}\r\nCalculate B as {'b'}\r\nAdd line to list\r\n"
                             "Clear sort fields\r\n";
    const std::string show = "\r\nCalculate S as {#F}\r\nFor I from 1 to 4 step 1\r\nLoad from list {I}\r\n"
                             "Calculate R as {con(R;A;B;' ')}\r\nEnd for";
    int16_t row = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        Store(row, "Sort", Variables + "Calculate R as {''}\r\n" + fill + c.fields + "\r\nSort list" + show);
        ASSERT_TRUE(Run(row));
        EXPECT_EQ(ClassText(1), std::string(c.order) + " ");
        EXPECT_EQ(ClassText(2), "1");
        ++row;
    }
    Store(row, "Unsorted",
          Variables + "Calculate R as {''}\r\nCalculate S as {''}\r\n" + fill + "Sort list" + show);
    RunShowing(row);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].find(Text(8241)), std::string::npos) << m_shown[0];
    EXPECT_EQ(ClassText(1), "");
    EXPECT_EQ(ClassText(2), "");
}

// Read from file on the import file: line by line while the flag is true,
// one character at a time (a number variable takes its code), or the same
// data again when the position is kept; a closed import file is an error.
TEST_F(MethodValuesTest, ReadFromFileReadsTheImportFileLineByLine) {
    const std::string lines = WriteFile("lines.txt", "one\r\ntwo\r\n\r\nlast");
    const std::string letters = WriteFile("letters.txt", "AB");
    const struct {
        std::string path;
        const char* read;
        const char* variable;
        const char* expected;
    } cases[] = {
        {lines, "Read from file using L", "Character 20", "one|two||last|"},
        {letters, "Read from file using L (One character)", "Character 20", "A|B|"},
        {letters, "Read from file using L (One character)", "Number 0dp", "65|66|"},
        {letters, "Read from file using L (One character,Keep position)", "Character 20", "A|A|A|A|A|"},
    };
    int16_t row = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        Store(row, "Read",
              Variables + "Local variable L (" + c.variable + ")\r\nLocal variable I (Long integer)\r\n" +
                  "Calculate R as {''}\r\nSet import file {" + c.path + "}\r\n" + c.read +
                  "\r\nWhile flag true\r\nCalculate R as {con(R;L;'|')}\r\nCalculate I as {I+1}\r\n"
                  "If calculation {I=5}\r\nBreak to end of loop\r\nEnd if\r\n" +
                  c.read + "\r\nEnd while\r\nClose import file");
        ASSERT_TRUE(Run(row));
        EXPECT_EQ(ClassText(1), c.expected);
        ++row;
    }
    Store(row, "Closed", Variables + "Local variable L (Character 20)\r\nRead from file using L");
    RunShowing(row);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].substr(0, 5), "8164 ") << m_shown[0];
}

// A command whose work is not built yet ends the method with the error that
// names it, on the ordinary way and on the cached one.
TEST_F(MethodValuesTest, ACommandNotBuiltEndsTheMethodWithItsError) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"Build externals list", "Build externals list"},
        {"Restore field move", "Restore field move"},
    };
    int16_t row = 90;
    for (const char* cache : {"", "Cache this method\r\n"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(cache) + c.line);
            Store(row, "NotBuilt",
                  cache + Variables + "Calculate R as {'before'}\r\n" + c.line +
                      "\r\nCalculate R as {'after'}");
            RunShowing(row);
            ASSERT_EQ(m_shown.size(), 1u);
            EXPECT_EQ(m_shown[0].substr(0, 5), "8240 ") << m_shown[0];
            EXPECT_NE(m_shown[0].find(std::string(c.name) + " is not built yet"), std::string::npos)
                << m_shown[0];
            EXPECT_EQ(ClassText(1), "before");
            ++row;
        }
}

// The interpreter benchmark's Repeat/Until over a search of records, at a
// small count, run decoded and cached: both find the same records in the
// same order and leave the same values (the records of even ID among 7 and
// 101 to 300: a hundred, whose amounts, half their ID less 100, sum to
// 5050).
TEST_F(MethodValuesTest, ARepeatOverASearchLeavesTheSameValuesDecodedAndCached) {
    Store(70, "Fill",
          Variables +
              "Local variable I (Long integer)\r\nSet main file {ITEMS}\r\nFor I from 1 to 200 step 1\r\n"
              "Prepare for insert\r\nCalculate ITEMS:ID as {I+100}\r\nCalculate ITEMS:AMOUNT as {I*0.5}\r\n"
              "Update files\r\nEnd for");
    ASSERT_TRUE(Run(70));
    const std::string search =
        Variables +
        "Local variable C (Long integer)\r\nLocal variable F (Number 2dp)\r\nCalculate F as {0}\r\n"
        "Calculate C as {0}\r\nCalculate S as {''}\r\nSearch by calculation {mod(ITEMS:ID;2)=0}\r\n"
        "Find first on ITEMS:ID (Use search)\r\nRepeat\r\nCalculate F as {F+ITEMS:AMOUNT}\r\n"
        "Calculate C as {C+1}\r\nIf calculation {C<=3|C>=98}\r\nCalculate S as {con(S;ITEMS:ID;' ')}\r\n"
        "End if\r\nNext record on ITEMS:ID (Use search)\r\nUntil flag false\r\n"
        "Calculate R as {con(C;' ';F;' ';ITEMS:ID;' ';#F)}";
    std::vector<std::string> ways;
    int16_t row = 71;
    for (const char* cache : {"", "Cache this method\r\n"}) {
        Store(row, "Search", cache + search);
        ASSERT_TRUE(Run(row));
        ways.push_back(ClassText(1) + " / " + ClassText(2));
        ++row;
    }
    EXPECT_EQ(ways[1], ways[0]);
    EXPECT_EQ(ways[0].substr(0, 12), "100 5050.00 ") << ways[0];
    EXPECT_NE(ways[0].find("/ 102 104 106 296 298 300 "), std::string::npos) << ways[0];
}

} // namespace
