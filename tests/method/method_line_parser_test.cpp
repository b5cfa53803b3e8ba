// The line parser and the line formatter together: every command of the
// language's core typed, stored and shown again, the parser's answers for
// lines that do not parse, and the parts of the line syntax.
#include "tests/method/method_text_fixture.h"

namespace {

using namespace method_text_test;

struct TypedLine {
    const char* text;
    uint16_t command;
};

// Lines as a developer types them and as they are shown again.
const TypedLine CoreLines[] = {
    {"Calculate TOTAL as {1+2}", 1},
    {"Calculate TOTAL as (Indirect,All windows) {TOTAL+1}", 1},
    {"Begin reversible block", 10},
    {"End reversible block", 11},
    {"End repeat", 14},
    {"If flag true", 20},
    {"If flag false", 21},
    {"If calculation {TOTAL>1}", 22},
    {"Else if flag true", 23},
    {"Else if flag false", 24},
    {"Else if calculation {TOTAL=2}", 25},
    {"Else", 26},
    {"End if", 27},
    {"Repeat", 28},
    {"Until flag true", 29},
    {"Until flag false", 30},
    {"Until calculation {TOTAL>3}", 31},
    {"While flag true", 32},
    {"While flag false", 33},
    {"While calculation {TOTAL<10}", 34},
    {"End while", 35},
    {"Break to end of loop", 36},
    {"Jump to start of loop", 37},
    {"If canceled", 38},
    {"Call method Compute", 40},
    {"Quit method", 41},
    {"Quit setting flag", 42},
    {"Quit clearing flag", 43},
    {"Quit all methods", 44},
    {"Quit if canceled", 45},
    {"Open library (Read only) {Stock}", 46},
    {"Quit program", 47},
    {"Clear method queue", 48},
    {"Quit with waiting methods", 49},
    {"Call method Compute returning TOTAL", 76},
    {"Set return value {TOTAL*2}", 77},
    {"OK message {Done}", 140},
    {"Yes or no question (Bell) {Go on?}", 141},
    {"No or yes question {Stop?}", 142},
    {"Working message (Progress,Cancel button) {Counting}", 143},
    {"Beep", 144},
    {"Comment {a note to the reader}", 145},
    {"Close working message", 146},
    {"Match text (Exact) {abc}", 147},
    {"For TOTAL from 1 to 10 step 2", 169},
    {"For each line from 1 to #LN step 1", 171},
    {"For each line (Backwards) from #LN to 1 step -1", 171},
    {"End for", 172},
    {"Switch {TOTAL}", 174},
    {"Case {1;2}", 175},
    {"Default", 176},
    {"End switch", 177},
    {"Break to end of switch", 178},
    {"Refresh working message", 225},
    {"Cache this method", 226},
    {"Quit event methods", 349},
    {"Local variable COUNT (Number 2dp) = 5", 360},
    {"Local variable LABEL (Character   40)", 360},
    {"Parameter FIRST (Long integer)", 361},
    {"Class variable SEEN (Boolean) = 1", 362},
    {"Clear class variables", 365},
    {"Mark class variables changed", 366},
    {"Mark class variables unchanged", 367},
    {"Set TOTAL to 5", 421},
    {"Library variable LAST (Date time)", 452},
    {"Run statement on S1 with TOTAL;Orders:NAME", 379},
    {"Run statement with TOTAL;Orders:NAME", 379},
    {"Run SQL on S1 with TOTAL;Orders:NAME", 1801},
    {"Run SQL with TOTAL", 1801},
    {"Prepare statement on S2 with TOTAL", 1804},
    {"Prepare statement with TOTAL", 1804},
    {"Run prepared statement on S3 with TOTAL;Orders:NAME", 1812},
    {"Run prepared statement with Orders:NAME", 1812},
    {"Calculate TOTAL as {1}     ;; set it", 1},
    {"End if     ;; the end", 27},
};

TEST_F(MethodTextTest, CoreCommandsAreShownAsTypedAndParseBackToTheSameBytes) {
    for (const TypedLine& typed : CoreLines) {
        Parsed first;
        std::string shown = RoundTrip(typed.text, &first);
        EXPECT_EQ(first.command, typed.command) << typed.text << ": " << first.error;
        EXPECT_TRUE(first.error.empty()) << typed.text << ": " << first.error;
        EXPECT_EQ(shown, typed.text);
        Parsed again = Parse(shown);
        EXPECT_EQ(again.stored, first.stored) << typed.text;
    }
}

TEST_F(MethodTextTest, LinesThatDoNotParseBecomeInvalidLinesWithTheirMessage) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {";; only a remark", "No command has this name: ;; only a remark"},
        {"Wander about", "No command has this name: Wander about"},
        {"Quit program now", "This command takes no more words: Quit program now"},
        {"Calculate TOTAL {1}", "The parts do not fit this command: Calculate TOTAL {1}"},
        {"OK message Done", "The parts do not fit this command: OK message Done"},
        // An initial value without a variable to hold it.
        {"Parameter = 5", "The parts do not fit this command: Parameter = 5"},
    };
    for (const auto& c : cases) {
        EditableCommandLine line;
        Parsed parsed = Parse(c.text, line);
        EXPECT_EQ(parsed.result, 0) << c.text;
        EXPECT_EQ(parsed.command, CommandInvalidLine) << c.text;
        EXPECT_EQ(parsed.error, c.message);
        String255 kept;
        GetParameterRawText(line, false, kept);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.Text()), kept.Length()), c.message);
    }
}

TEST_F(MethodTextTest, RawModeKeepsTheTextAsATextLine) {
    RawParseModeScope raw(true);
    EditableCommandLine line;
    Parsed parsed = Parse("Wander [about]", line);
    EXPECT_EQ(parsed.command, CommandCommentB);
    String255 kept;
    GetParameterRawText(line, false, kept);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.Text()), kept.Length()), "Wander [about]");
    EXPECT_EQ(Show(line), "Comment {Wander [about]}");
}

TEST_F(MethodTextTest, EmptyLinesStayEmptyAndCaseDoesNotMatter) {
    EXPECT_EQ(Parse("").command, BlankLineCommand);
    EXPECT_EQ(Parse("   ").command, BlankLineCommand);
    EXPECT_EQ(RoundTrip("end IF"), "End if");
    EXPECT_EQ(RoundTrip("calculate total AS {1}"), "Calculate TOTAL as {1}");
    // A name of several words needs every word in order.
    EXPECT_EQ(Parse("Quit all the methods").command, CommandInvalidLine);
    EXPECT_EQ(Parse("Quit methods all").command, CommandInvalidLine);
}

TEST_F(MethodTextTest, TheLoopCommandsTakeTheirRangeAsWords) {
    EditableCommandLine line;
    ASSERT_EQ(Parse("For TOTAL from 1 to 10 step 2", line).command, CommandForNumber);
    MemoryBlock parameter;
    GetParameterAsText(line, 0, Address(), false, parameter, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parameter.Data()), parameter.Length()), "1;10;2");
    // A missing word of the range, or the range too far from the name.
    EXPECT_EQ(Parse("For TOTAL from 1 to 10").command, CommandInvalidLine);
    EXPECT_EQ(Parse("For TOTAL and more from 1 to 10 step 1").command, CommandInvalidLine);
}

TEST_F(MethodTextTest, WhenSeveralSplitsFitTheOneThatFillsEveryPlaceWins) {
    // The braces may be left out: the calculation then scores lower than
    // with them, but the line still parses.
    Parsed bare;
    EXPECT_EQ(RoundTrip("Calculate TOTAL as 1+2", &bare), "Calculate TOTAL as {1+2}");
    EXPECT_EQ(bare.command, 1);
    Parsed braced = Parse("Calculate TOTAL as {1+2}");
    EXPECT_EQ(bare.stored, braced.stored);
    // An option text is matched without case and without its "&".
    EXPECT_EQ(RoundTrip("Calculate TOTAL as (redraw FIELDS) {1}"), "Calculate TOTAL as (Redraw fields) {1}");
    EXPECT_EQ(Parse("Calculate TOTAL as (Sideways) {1}").command, CommandInvalidLine);
}

TEST_F(MethodTextTest, ADeclarationKeepsItsTypeAndInitialValue) {
    EditableCommandLine line;
    ASSERT_EQ(Parse("Local variable COUNT (Number 2dp) = 5", line).command, CommandDeclareLocal);
    VariableReference reference;
    reference.Init();
    line.GetFirstReference(Address(), reference);
    EXPECT_EQ(reference.m_group, GroupMethodLocals);
    FieldType type;
    ASSERT_TRUE(CurrentDataContext()->GetReferenceType(reference, type));
    EXPECT_EQ(type.valueType, TypeNumber);
    reference.Clear();
    // Declared again without a value: the value goes.
    EXPECT_EQ(RoundTrip("Local variable COUNT (Number 2dp)"), "Local variable COUNT (Number 2dp)");
}

TEST_F(MethodTextTest, LongCommentsAreCutInTheShortFormAndKeptInTheValue) {
    std::string comment(300, 'x');
    EditableCommandLine line;
    ASSERT_EQ(Parse("Beep ;; " + comment, line).command, 144);
    std::string shown = Show(line);
    EXPECT_EQ(shown.size(), 255u);
    FullValueCell value;
    FormatMethodLineToValue(line, Owner(), Address(), value, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetBytes(bytes, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
              "Beep     ;; " + comment);
}

TEST_F(MethodTextTest, ALineBecomesATextLineOfItsText) {
    EditableCommandLine line;
    ASSERT_EQ(Parse("Calculate TOTAL as {1+2}", line).command, 1);
    EXPECT_EQ(line.ConvertToTextLine(Address(), Address()), 0);
    EXPECT_EQ(line.Command(), CommandCommentB);
    EXPECT_EQ(Show(line), "Comment {Calculate TOTAL as {1+2}}");
    // A text line stays as it is.
    EXPECT_EQ(line.ConvertToTextLine(Address(), Address()), 1);
    EXPECT_EQ(line.Command(), CommandCommentB);
}

TEST_F(MethodTextTest, ACommandWithoutNameShowsTheNamelessText) {
    // Command 510 without an external entry names itself by its number.
    EditableCommandLine line(CommandExternal);
    EXPECT_EQ(Show(line).substr(0, 2), "X0");
}

} // namespace
