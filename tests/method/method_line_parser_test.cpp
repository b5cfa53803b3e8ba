// The line parser and the line formatter together: every command of the
// language's core typed, stored and shown again, the parser's answers for
// lines that do not parse, and the parts of the line syntax.
#include <algorithm>
#include <cstring>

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
    {"Local variable COUNT (Number 2dp) = 5", 361},
    {"Local variable LABEL (Character   40)", 361},
    {"Parameter FIRST (Long integer)", 360},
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

// The names of the commands in the order of the command groups: each one
// named, no two the same, and no name the first words of a later one but
// where the parser tells them apart by the word that follows.
TEST_F(MethodTextTest, EveryListedCommandHasItsOwnName) {
    const CommandGroupList* list = CommandGroupList::Instance();
    ASSERT_NE(list, nullptr);
    std::vector<std::pair<int16_t, std::vector<std::string>>> names;
    for (int32_t i = 1; i + 1 < list->WordCount(); ++i) {
        int16_t word = list->Word(i);
        if (word == -42)
            break;
        if (word <= 0 || list->Word(i + 1) == -1)
            continue;
        CommandTemplate made;
        GetCommandTemplate(made, word, 0);
        String255 text;
        LoadTemplateText(made.nameText, text, true);
        std::vector<std::string> words;
        std::string name(reinterpret_cast<const char*>(text.Text()), text.Length());
        size_t at = 0;
        while (at < name.size()) {
            size_t end = name.find(' ', at);
            if (end == std::string::npos)
                end = name.size();
            std::string piece = name.substr(at, end - at);
            if (!piece.empty() && piece != "$") {
                for (char& c : piece)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                words.push_back(piece);
            }
            at = end + 1;
        }
        EXPECT_FALSE(words.empty()) << "command " << word;
        EXPECT_LE(words.size(), 5u) << name;
        names.push_back({word, words});
    }
    EXPECT_EQ(names.size(), 460u);
    // Pairs the parser separates: a line of the second has more words than
    // the first takes, or the word after the name picks the second.
    const std::vector<std::pair<int16_t, int16_t>> told = {{26, 23}, {26, 24},    {26, 25},    {169, 171},
                                                           {40, 76}, {184, 1822}, {184, 1823}, {490, 491}};
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const auto& earlier = names[j].second;
            const auto& later = names[i].second;
            EXPECT_NE(earlier, later) << names[j].first << " and " << names[i].first;
            bool prefix =
                earlier.size() < later.size() && std::equal(earlier.begin(), earlier.end(), later.begin());
            if (prefix) {
                bool known = std::find(told.begin(), told.end(),
                                       std::make_pair(names[j].first, names[i].first)) != told.end();
                EXPECT_TRUE(known) << names[j].first << " is the beginning of " << names[i].first;
            }
        }
    }
}

TEST_F(MethodTextTest, TheWordAfterTheNamePicksTheCommand) {
    EXPECT_EQ(Parse("Open window Orders").command, 184);
    EXPECT_EQ(Parse("Open window minimized Orders").command, 1822);
    EXPECT_EQ(Parse("Open window maximized Orders").command, 1823);
    EXPECT_EQ(Parse("Clear list").command, 262);
    EXPECT_EQ(Parse("Sort list").command, 277);
    EXPECT_EQ(Parse("Trace off").command, 390);
}

// Lines of other commands, with their options as they are typed and shown.
const TypedLine OtherLines[] = {
    {"Find first on Orders:NAME (Use search,Skip connected)", 60},
    {"Next record on Orders:NAME (Exact match)", 65},
    {"Clear list (All lists)", 262},
    {"Sort list", 277},
    {"Trace on (Clear trace)", 389},
    {"Trace off", 390},
    {"Close other windows", 15},
    {"Update files", 85},
    {"Update if flag set", 87},
    {"Prepare for insert", 81},
    {"Close import source", 96},
    {"Close import file", 199},
};

TEST_F(MethodTextTest, OtherCommandsAreShownAsTypedAndParseBackToTheSameBytes) {
    for (const TypedLine& typed : OtherLines) {
        Parsed first;
        std::string shown = RoundTrip(typed.text, &first);
        EXPECT_EQ(first.command, typed.command) << typed.text << ": " << first.error;
        EXPECT_EQ(shown, typed.text);
        Parsed again = Parse(shown);
        EXPECT_EQ(again.stored, first.stored) << typed.text;
    }
}

TEST_F(MethodTextTest, TheFormatterFillsMissingRangePiecesAndBracketsNumberCalculations) {
    // A stored range of one piece gives the start; the end and step stay 1.
    EditableCommandLine loop;
    ASSERT_EQ(Parse("For TOTAL from 1 to 10 step 2", loop).command, CommandForNumber);
    const std::string start = "5";
    loop.SetParameter(0, KindRawText, reinterpret_cast<const uint8_t*>(start.data()),
                      static_cast<int32_t>(start.size()));
    EXPECT_EQ(Show(loop), "For TOTAL from 5 to 1 step 1");
    // A field number given as a calculation is shown in square brackets,
    // and the shown line parses back to the same bytes.
    Parsed first;
    EXPECT_EQ(RoundTrip("Redraw field range [TOTAL+1] to 5", &first), "Redraw field range [TOTAL+1] to 5");
    EXPECT_EQ(first.command, 221);
    EXPECT_EQ(Parse("Redraw field range [TOTAL+1] to 5").stored, first.stored);
    EXPECT_EQ(RoundTrip("Redraw field range 2 to 5"), "Redraw field range 2 to 5");
}

// A line whose command name fits but one of whose parts does not is told by
// what does not fit in that part: the compiler's own error for a
// calculation, the option that is none of the command's, the loop range
// that is not written as the command needs; with the columns of the line
// that it covers, where they can be told.
TEST_F(MethodTextTest, APartThatDoesNotFitIsToldByItsOwnErrorAndColumns) {
    const struct {
        const char* text;
        const char* message;
        int32_t firstColumn;
        int32_t lastColumn;
    } cases[] = {
        // The text ends inside the bracket: told at its last character.
        {"Calculate TOTAL as {(1+2}", "A bracket is not closed: Calculate TOTAL as {(1+2}", 24, 24},
        {"Calculate TOTAL as {'abc}", "A quoted text is not closed: Calculate TOTAL as {'abc}", 22, 24},
        {"Calculate TOTAL as {TOTAL+NOSUCH}",
         "This name does not name anything: Calculate TOTAL as {TOTAL+NOSUCH}", 27, 32},
        // No function of that name.
        {"Calculate TOTAL as {frobnicate(1)}",
         "This name does not name anything: Calculate TOTAL as {frobnicate(1)}", 21, 30},
        {"Calculate TOTAL as {1)}",
         "There is a closing bracket without an opening one: Calculate TOTAL as {1)}", 22, 22},
        {"Calculate TOTAL as (Sideways) {1}",
         "This option cannot be used here: Calculate TOTAL as (Sideways) {1}", 21, 28},
        {"If calculation {TOTAL>(1}", "A bracket is not closed: If calculation {TOTAL>(1}", 24, 24},
        {"For TOTAL from 1 to 10",
         "The range does not fit: it is written from START to END step STEP: For TOTAL from 1 to 10", 5, 22},
        // Columns count in the line as given, blanks before the command too.
        {"  Calculate TOTAL as {(1+2}", "A bracket is not closed: Calculate TOTAL as {(1+2}", 26, 26},
    };
    for (const auto& c : cases) {
        EditableCommandLine line;
        String255 error;
        LineParseFailure failure;
        EXPECT_EQ(ParseMethodLine(nullptr, Address(), reinterpret_cast<const uint8_t*>(c.text),
                                  static_cast<int32_t>(std::strlen(c.text)), line, error, &failure),
                  0)
            << c.text;
        EXPECT_EQ(line.Command(), CommandInvalidLine) << c.text;
        EXPECT_EQ(std::string(error.CText()), c.message) << c.text;
        EXPECT_EQ(failure.firstColumn, c.firstColumn) << c.text;
        EXPECT_EQ(failure.lastColumn, c.lastColumn) << c.text;
    }
}

} // namespace
