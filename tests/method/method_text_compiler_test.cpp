// The method text compiler: line ends and joined lines, the limit of 120
// lines, declarations used before they are made, lines that do not parse,
// raw mode, and what the temporary class holds and leaves behind; text
// lines recompiled into the lines they were made from; a method's code
// replaced by a text.
#include "tests/method/method_text_compiler_fixture.h"

#include <memory>

#include "core/text/resource_text.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"

namespace {

using namespace method_compiler_test;

// The end follows the last copy too, so Repeat("Beep", 120, "\n") + "Beep" is 121 lines, while
// without the added word it is 120.
std::string Repeat(const std::string& line, int count, const std::string& end) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + end;
    return text;
}

struct TextCase {
    const char* name;
    std::string text;
    // Expected command numbers in line order: 144 is Beep, 41 Quit method, 140 OK message and 0 an
    // empty line.
    std::vector<uint16_t> commands;
};

// Blank text counts differently by place: "Beep\r\n\r\nQuit method" gives 144, 0, 41, since the
// empty line stands between others, while text of blanks alone, or the nothing after a final line
// end, gives no line. CR LF is one end, or "Beep\r\nQuit method" would show an extra 0. A joining
// & at the end of the text has nothing to join and is dropped.
TEST_F(MethodTextCompilerTest, LineEndsJoinsAndBlanksGiveTheLines) {
    const TextCase cases[] = {
        {"empty text", "", {}},
        {"only blanks", " \t ", {}},
        {"CR LF", "Beep\r\nQuit method", {144, 41}},
        {"CR LF at the end", "Beep\r\nQuit method\r\n", {144, 41}},
        {"LF alone", "Beep\nQuit method\n", {144, 41}},
        {"CR alone", "Beep\rQuit method\r", {144, 41}},
        {"mixed ends", "Beep\nBeep\r\nBeep\rQuit method", {144, 144, 144, 41}},
        {"empty line inside", "Beep\r\n\r\nQuit method", {144, 0, 41}},
        {"blanks and tabs around", "  Beep \t\r\n\tQuit method  ", {144, 41}},
        {"joined", "OK message &\r\n{Done}\r\nBeep", {140, 144}},
        {"joined twice", "OK &\r\nmessage &\n{Done}", {140}},
        {"& on the last line", "Beep\r\nQuit method &", {144, 41}},
        {"& on the last line before its end", "Beep\r\nQuit method &\r\n", {144, 41}},
    };
    for (const TextCase& c : cases) {
        TemporaryClass out;
        String255 error;
        EXPECT_EQ(
            CompileMethodText(m_library, Block(c.text), out, error, nullptr, nullptr, nullptr, false, false),
            0)
            << c.name << ": " << Str(error);
        ASSERT_TRUE(out.IsSet()) << c.name;
        EXPECT_TRUE(m_library->IsTemporaryItem(out.Item())) << c.name;
        EXPECT_EQ(Lines(m_library, out.Item(), 0).commands, c.commands) << c.name;
    }
}

// Compares stored bytes, not just commands: the blanks after the & and those before {Done} must
// leave no trace in the line.
TEST_F(MethodTextCompilerTest, AJoinedLineIsStoredAsTheLineTypedInOne) {
    TemporaryClass joined;
    TemporaryClass whole;
    String255 error;
    ASSERT_EQ(CompileMethodText(m_library, Block("OK message &  \r\n  {Done}"), joined, error, nullptr,
                                nullptr, nullptr, false, false),
              0);
    MethodLines a = Lines(m_library, joined.Item(), 0);
    ASSERT_EQ(CompileMethodText(m_library, Block("OK message {Done}"), whole, error, nullptr, nullptr,
                                nullptr, false, false),
              0);
    EXPECT_EQ(a.stored, Lines(m_library, whole.Item(), 0).stored);
}

TEST_F(MethodTextCompilerTest, TheMethodHoldsAtMost120Lines) {
    std::vector<std::string> before = CachedNames();
    {
        // 120 lines, each ending in CR LF: the empty piece after the last is no line.
        TemporaryClass out;
        String255 error;
        EXPECT_EQ(CompileMethodText(m_library, Block(Repeat("Beep", 120, "\r\n")), out, error, nullptr,
                                    nullptr, nullptr, false, false),
                  0);
        EXPECT_EQ(Lines(m_library, out.Item(), 0).commands.size(), 120u);
    }
    // Each text goes over the limit in another way: 121 ended lines; 120 ended lines and a last
    // one without an end; 120 lines ended by CR, then an empty line and a Beep, 122 in all; and
    // 200 lines.
    for (const std::string& text : {Repeat("Beep", 121, "\r\n"), Repeat("Beep", 120, "\n") + "Beep",
                                    Repeat("Beep", 120, "\r") + "\r\nBeep", Repeat("Beep", 200, "\n")}) {
        TemporaryClass out;
        String255 error;
        EXPECT_EQ(
            CompileMethodText(m_library, Block(text), out, error, nullptr, nullptr, nullptr, false, false),
            ErrorTooManyMethodLines);
        String255 message;
        LoadResourceText(ErrorTooManyMethodLines, message);
        EXPECT_EQ(Str(error), Str(message));
        // Unlike a line that doesn't parse, too many lines leave no class at all. The owner is
        // still in scope here, so the unchanged cache list can't be the work of its destructor.
        EXPECT_FALSE(out.IsSet());
        EXPECT_EQ(CachedNames(), before);
    }
}

TEST_F(MethodTextCompilerTest, ALineMayUseAVariableALaterLineDeclares) {
    TemporaryClass out;
    String255 error;
    std::string text = "Calculate COUNT as {1+2}\r\nLocal variable COUNT (Number 2dp)\r\nClass variable "
                       "SEEN (Boolean)\r\nCalculate SEEN as {COUNT>1}";
    ASSERT_EQ(CompileMethodText(m_library, Block(text), out, error, nullptr, nullptr, nullptr, false, false),
              0)
        << Str(error);
    EXPECT_EQ(Str(error), "");
    MethodLines lines = Lines(m_library, out.Item(), 0);
    // 1 is Calculate, 361 Local variable and 362 Class variable, in the order of the text.
    EXPECT_EQ(lines.commands, (std::vector<uint16_t>{1, 361, 362, 1}));
    EXPECT_EQ(lines.locals, (std::vector<std::string>{"COUNT"}));
    EXPECT_EQ(ClassVariableNames(m_library, out.Item()), (std::vector<std::string>{"SEEN"}));
    // The same lines in the declaring order store the same bytes.
    TemporaryClass ordered;
    ASSERT_EQ(CompileMethodText(m_library,
                                Block("Local variable COUNT (Number 2dp)\r\nCalculate COUNT as {1+2}"),
                                ordered, error, nullptr, nullptr, nullptr, false, false),
              0);
    // The Calculate line is second in the ordered text and first in the other, hence index 1
    // against index 0.
    EXPECT_EQ(Lines(m_library, ordered.Item(), 0).stored[1], lines.stored[0]);
}

// A line that doesn't parse ends the compilation with 1. The class is still handed over, holding
// the lines before it: here 144 and 140, while the good Beep and Quit method after it are left
// out.
TEST_F(MethodTextCompilerTest, ABadLineGivesOneItsMessageAndTheLinesBeforeIt) {
    TemporaryClass out;
    String255 error;
    std::string text = "Beep\r\nOK message {Hello}\r\nFrobnicate the widgets\r\nBeep\r\nQuit method";
    ASSERT_EQ(CompileMethodText(m_library, Block(text), out, error, nullptr, nullptr, nullptr, false, false),
              1);
    String255 message;
    LoadResourceText(TextNoCommandFits, message);
    EXPECT_EQ(Str(error), Str(message) + ": Frobnicate the widgets");
    ASSERT_TRUE(out.IsSet());
    EXPECT_EQ(Lines(m_library, out.Item(), 0).commands, (std::vector<uint16_t>{144, 140}));
    // The first of two bad lines is the one reported.
    TemporaryClass two;
    EXPECT_EQ(CompileMethodText(m_library, Block("Beep\r\nFoo bar\r\nBaz"), two, error, nullptr, nullptr,
                                nullptr, false, false),
              1);
    EXPECT_EQ(Str(error), Str(message) + ": Foo bar");
}

// Where the line that did not parse stands in the text: its text line
// (counting the lines a joined line took), the columns of that text line
// that do not fit, and the message's text; the line starts of the method
// lines follow the same joins.
TEST_F(MethodTextCompilerTest, ABadLineIsPlacedAtItsTextLineAndColumns) {
    // Columns count from 1 and include both ends; 0, 0 means that no part is singled out. In "
    // {'abc}" the brace is column 5 and the quote 6, so 7 to 9 is abc; in the last case 20 to 27
    // is Sideways, without its brackets. In the second case column 21 is the 2, the last character
    // before the closing brace.
    const struct {
        const char* text;
        MethodTextFailure where;
    } cases[] = {
        {"Beep\r\nFrobnicate the widgets", {2, 0, 0, TextNoCommandFits}},
        {"Beep\n\nOK message &\n  {Hello}\nCalculate #1 as {(1+2}", {5, 21, 21, ErrorUnclosedBracket}},
        // In a line joined from two, the column of the text line it is in.
        {"Local variable COUNT (Number 2dp)\nCalculate COUNT as &\n    {'abc}",
         {3, 7, 9, ErrorUnclosedString}},
        {"  Calculate #1 as (Sideways) {1}", {1, 20, 27, ErrorOptionNotAllowed}},
    };
    for (const auto& c : cases) {
        TemporaryClass out;
        String255 error;
        MethodTextFailure where;
        EXPECT_EQ(CompileMethodText(m_library, Block(c.text), out, error, nullptr, nullptr, nullptr, false,
                                    false, &where),
                  1)
            << c.text;
        EXPECT_EQ(where.textLine, c.where.textLine) << c.text;
        EXPECT_EQ(where.firstColumn, c.where.firstColumn) << c.text;
        EXPECT_EQ(where.lastColumn, c.where.lastColumn) << c.text;
        EXPECT_EQ(where.text, c.where.text) << c.text;
    }
    EXPECT_EQ(MethodTextLineStarts(Block("Beep\n\nBeep &\n  Beep\nQuit method\n")),
              (std::vector<int32_t>{1, 2, 3, 5}));
}

// RawParseMode can be read outside a compilation, so the mode is shared state that the compiler
// has to put back on each way out; it is checked before the first call, after success and after
// failure.
TEST_F(MethodTextCompilerTest, RawModeKeepsBadLinesAsTextAndEndsWithTheCompilation) {
    ASSERT_FALSE(RawParseMode());
    TemporaryClass out;
    String255 error;
    EXPECT_EQ(CompileMethodText(m_library, Block("Beep\r\nFrobnicate the widgets\r\nBeep"), out, error,
                                nullptr, nullptr, nullptr, true, false),
              0);
    EXPECT_FALSE(RawParseMode());
    EXPECT_EQ(Lines(m_library, out.Item(), 0).commands, (std::vector<uint16_t>{144, CommandCommentB, 144}));
    // A raw compilation that fails puts the mode back too.
    TemporaryClass many;
    EXPECT_EQ(CompileMethodText(m_library, Block(Repeat("Beep", 121, "\r")), many, error, nullptr, nullptr,
                                nullptr, true, false),
              ErrorTooManyMethodLines);
    EXPECT_FALSE(RawParseMode());
}

// Works in two stages: a first text only declares COUNT and SEEN, and its variables are brought
// into table and method; a second text then uses both without declaring them, which works only if
// the compiler looks in the two sources passed to it.
TEST_F(MethodTextCompilerTest, TheSourcesGiveTheirVariablesAndTheCopyTargetGetsTheLines) {
    // The class's variable and a method's local are known to the text.
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        TemporaryClass declared;
        String255 message;
        ASSERT_EQ(CompileMethodText(
                      m_library, Block("Class variable SEEN (Boolean)\r\nLocal variable COUNT (Number 2dp)"),
                      declared, message, nullptr, nullptr, nullptr, false, false),
                  0);
        ClassMethodTable temporary(m_library, declared.Item(), error);
        ASSERT_EQ(table.MergeClassVariables(temporary, false, false), 0);
        temporary.SelectMethod(0);
        MethodCode method;
        temporary.LoadMethod(method, true);

        TemporaryClass out;
        EditableCommandLine copy;
        ASSERT_EQ(CompileMethodText(m_library, Block("Calculate COUNT as {1}\r\nCalculate SEEN as {COUNT}"),
                                    out, message, &table, &method, &copy, false, false),
                  0)
            << Str(message);
        MethodLines lines = Lines(m_library, out.Item(), 0);
        EXPECT_EQ(lines.locals, (std::vector<std::string>{"COUNT"}));
        EXPECT_EQ(ClassVariableNames(m_library, out.Item()), (std::vector<std::string>{"SEEN"}));
        MemoryBlock bytes;
        int32_t size = copy.GetEncodedSize();
        bytes.Resize(size);
        copy.Encode(bytes, 0);
        // The copy target holds a single line, so of the two lines compiled it is the last,
        // stored[1], that is found in it.
        EXPECT_EQ(std::vector<uint8_t>(bytes.Data(), bytes.Data() + size), lines.stored[1]);
    }
    // Without them the same text does not parse.
    TemporaryClass bare;
    String255 message;
    EXPECT_EQ(CompileMethodText(m_library, Block("Calculate COUNT as {1}"), bare, message, nullptr, nullptr,
                                nullptr, false, false),
              1);
}

// TemporaryClass owns the cached item: its end, or a new compilation into it, unloads the class.
// Release ends that ownership.
TEST_F(MethodTextCompilerTest, TheTemporaryClassGoesWithItsOwner) {
    std::vector<std::string> before = CachedNames();
    String255 error;
    {
        TemporaryClass out;
        ASSERT_EQ(
            CompileMethodText(m_library, Block("Beep"), out, error, nullptr, nullptr, nullptr, false, false),
            0);
        EXPECT_NE(CachedNames(), before);
        String255 name;
        m_library->GetItemName(out.Item(), name);
        // A second compilation into the same owner replaces the first class.
        ASSERT_EQ(
            CompileMethodText(m_library, Block("Frob"), out, error, nullptr, nullptr, nullptr, false, false),
            1);
        // One class more than before, not two: the first was dropped, and the failed compilation
        // of Frob still leaves its own class in the owner.
        EXPECT_EQ(CachedNames().size(), before.size() + 1);
    }
    EXPECT_EQ(CachedNames(), before);
    // A released class is the caller's to unload.
    TemporaryClass kept;
    ASSERT_EQ(
        CompileMethodText(m_library, Block("Beep"), kept, error, nullptr, nullptr, nullptr, false, false), 0);
    int32_t item = kept.Item();
    kept.Release();
    EXPECT_EQ(CachedNames().size(), before.size() + 1);
    UnloadLibraryItem(m_library, item);
    EXPECT_EQ(CachedNames(), before);
}

// ---- Replacing a method's code by a text ----

TEST_F(MethodTextCompilerTest, StoreMethodTextReplacesTheCodeAndKeepsTheName) {
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    table.SelectMethod(2);
    table.SetMethodName(String255("Count"));
    String255 message;
    ASSERT_EQ(StoreMethodText(table, 2,
                              Block("Local variable COUNT (Number 2dp)\r\nClass variable SEEN (Boolean)\r\n"
                                    "Calculate COUNT as {1}\r\nCalculate SEEN as {COUNT}\r\n"),
                              &message),
              0)
        << Str(message);
    ASSERT_EQ(table.Save(true), 0);
    MethodLines lines = Lines(m_library, m_class, 2);
    EXPECT_EQ(lines.commands, (std::vector<uint16_t>{361, 362, 1, 1}));
    EXPECT_EQ(lines.locals, (std::vector<std::string>{"COUNT"}));
    EXPECT_EQ(ClassVariableNames(m_library, m_class), (std::vector<std::string>{"SEEN"}));
    table.SelectMethod(2);
    String255 name;
    table.GetMethodName(name);
    EXPECT_EQ(Str(name), "Count");

    // A text with a bad line changes nothing and says why.
    EXPECT_EQ(StoreMethodText(table, 2, Block("Beep\r\nFrobnicate"), &message), 1);
    EXPECT_NE(Str(message).find("Frobnicate"), std::string::npos);
    // StoreMethodText is all or nothing: the good Beep before Frobnicate isn't stored either,
    // although CompileMethodText on the same text would keep it in its temporary class.
    EXPECT_EQ(Lines(m_library, m_class, 2).stored, lines.stored);

    // Another method uses the class variable the first declared.
    ASSERT_EQ(StoreMethodText(table, 0, Block("Calculate SEEN as {0}"), &message), 0) << Str(message);
    EXPECT_EQ(ClassVariableNames(m_library, m_class), (std::vector<std::string>{"SEEN"}));

    // An empty text leaves a method without lines or locals, its name kept.
    ASSERT_EQ(StoreMethodText(table, 2, Block(""), &message), 0);
    MethodLines emptied = Lines(m_library, m_class, 2);
    EXPECT_TRUE(emptied.commands.empty());
    EXPECT_TRUE(emptied.locals.empty());
    table.SelectMethod(2);
    table.GetMethodName(name);
    EXPECT_EQ(Str(name), "Count");
}

TEST_F(MethodTextCompilerTest, RepeatedStoresLeaveNoTemporaryClass) {
    std::vector<std::string> before = CachedNames();
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    // Taken again with the table open, so that what opening the class does to the cache list is
    // part of the baseline and only the stores are measured.
    before = CachedNames();
    // Each round takes three ways out: stored (0), a line that doesn't parse (1) and more than 120
    // lines. A class left behind by one of them would show up in the list.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(StoreMethodText(table, 1, Block("Beep\r\nQuit method")), 0);
        EXPECT_EQ(StoreMethodText(table, 1, Block("Frobnicate")), 1);
        EXPECT_EQ(StoreMethodText(table, 1, Block(Repeat("Beep", 130, "\n"))), ErrorTooManyMethodLines);
    }
    EXPECT_EQ(CachedNames(), before);
}

// ---- Text lines recompiled ----

class RecompileTextLineTest : public MethodTextCompilerTest {
protected:
    // Prepares what recompiling a text line needs: a table on Orders, and in m_holder a method
    // with the locals COUNT and LABEL, which the context is given as the code being edited. The
    // temporary class that declared them goes when SetUp returns; m_holder stays.
    void SetUp() override {
        MethodTextCompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        // The method's locals, as the method editor holds them.
        String255 message;
        TemporaryClass declared;
        ASSERT_EQ(CompileMethodText(
                      m_library,
                      Block("Local variable COUNT (Number 2dp)\r\nLocal variable LABEL (Character 40)"),
                      declared, message, nullptr, nullptr, nullptr, false, false),
                  0);
        ClassMethodTable temporary(m_library, declared.Item(), error);
        temporary.SelectMethod(0);
        temporary.LoadMethod(m_holder, true);
        m_holder.SetMethodNumber(0);
        m_context = std::make_unique<ExecutionContext>(m_library, m_class, 0);
        m_context->SetEditingCode(&m_holder);
    }
    // The context was given the address of m_holder and made on the library, so it goes first,
    // then the table, and only then what the base set up.
    void TearDown() override {
        m_context.reset();
        m_table.reset();
        MethodTextCompilerTest::TearDown();
    }

    ItemAddress ClassAddress() const {
        ItemAddress address;
        address.SetFromLibraryItem(m_library, m_class);
        return address;
    }
    std::vector<uint8_t> Stored(EditableCommandLine& line) {
        MemoryBlock bytes;
        int32_t size = line.GetEncodedSize();
        bytes.Resize(size);
        line.Encode(bytes, 0);
        return std::vector<uint8_t>(bytes.Data(), bytes.Data() + size);
    }
    int16_t Parse(const std::string& text, EditableCommandLine& line) {
        String255 error;
        int16_t result = ParseMethodLine(m_table.get(), m_context->Address(),
                                         reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), line, error);
        EXPECT_EQ(Str(error), "") << text;
        return result;
    }

    std::unique_ptr<ClassMethodTable> m_table;
    MethodCode m_holder;
    std::unique_ptr<ExecutionContext> m_context;
};

// Each line goes from typed text to parsed line, to text line and back to parsed line, and must
// end with the bytes it had after the first parse. Lines are taken one at a time, so If
// calculation or For needs no matching end.
TEST_F(RecompileTextLineTest, LinesKeepTheirBytesThroughTextAndBack) {
    const char* typed[] = {
        "Beep",
        "Calculate COUNT as {COUNT+1}",
        "Calculate LABEL as {con(LABEL;'abcde')}",
        "If calculation {COUNT>=10000}",
        "End if",
        "For COUNT from 1 to 10 step 2",
        "End for",
        "OK message {Done}",
        "Set return value {COUNT*2}",
        "Quit program",
        "Yes or no question (Bell) {Go on?}",
    };
    for (const char* text : typed) {
        EditableCommandLine line;
        ASSERT_EQ(Parse(text, line), 0) << text;
        std::vector<uint8_t> before = Stored(line);
        ASSERT_EQ(line.ConvertToTextLine(ClassAddress(), m_context->Address()), 0) << text;
        EXPECT_EQ(line.Command(), CommandCommentB) << text;
        EXPECT_EQ(line.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 0) << text;
        EXPECT_EQ(Stored(line), before) << text;
    }
}

// A result of 1 means that no command came of the line. The unknown text is tried 200 times, so a
// temporary class left by a failed try would be seen in the cache list.
TEST_F(RecompileTextLineTest, WhatCannotBeRecompiledStaysAndLeavesNoClass) {
    std::vector<std::string> before = CachedNames();
    EditableCommandLine text;
    // Comment {...} makes a text line, whose text is what stands in the braces; that is what
    // RecompileTextLine compiles.
    ASSERT_EQ(Parse("Comment {Frobnicate the widgets}", text), 0);
    std::vector<uint8_t> stored = Stored(text);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(text.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 1);
    EXPECT_EQ(Stored(text), stored);
    EXPECT_EQ(CachedNames(), before);

    // Not a text line: unchanged.
    EditableCommandLine beep;
    ASSERT_EQ(Parse("Beep", beep), 0);
    EXPECT_EQ(beep.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 1);
    EXPECT_EQ(beep.Command(), 144);
    // An empty text line is emptied.
    EditableCommandLine empty(CommandCommentB);
    EXPECT_EQ(empty.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 1);
    // This line does change although the result is 1, so 1 alone doesn't mean that a line is
    // untouched.
    EXPECT_EQ(empty.Command(), BlankLineCommand);
}

// A declaration that is recompiled reaches past its own line: a local goes to the method code
// passed in, a class variable to the class.
TEST_F(RecompileTextLineTest, NewVariablesOfTheLineJoinTheClassAndTheMethod) {
    EditableCommandLine line;
    ASSERT_EQ(Parse("Comment {Local variable TALLY (Long integer)}", line), 0);
    ASSERT_EQ(line.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 0);
    EXPECT_EQ(line.Command(), CommandDeclareLocal);
    RecordDefinition* locals = m_holder.GetLocalVariables(false);
    ASSERT_NE(locals, nullptr);
    // COUNT and LABEL from SetUp and then TALLY: the new field is added at the end, as number 3.
    ASSERT_EQ(locals->FieldCount(), 3);
    String255 name;
    locals->FieldName(3, name);
    EXPECT_EQ(Str(name), "TALLY");

    ASSERT_EQ(Parse("Comment {Class variable SEEN (Boolean)}", line), 0);
    ASSERT_EQ(line.RecompileTextLine(m_context->Address(), m_table.get(), &m_holder), 0);
    // Read through a newly opened table, so SEEN is visible outside m_table, with no Save called
    // in the test.
    EXPECT_EQ(ClassVariableNames(m_library, m_class), (std::vector<std::string>{"SEEN"}));
}

} // namespace
