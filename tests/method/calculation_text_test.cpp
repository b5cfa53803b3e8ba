// The calculation text form: compiled bytes, the canonical text they show
// as, the shape checks and their errors with the text they point at.
#include <gtest/gtest.h>

#include "method/method_errors.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// Compiles calculation texts to bytes, shows the bytes as text again and checks both directions,
// then the errors with the stretch of text they point at. The constant selects the calculation
// form in the calls that compile, show and map a parameter. Locals that a text declares stay for
// later compilations in the same test, so the order of the cases matters where they share a name.
// The last tests cover the separators of the settings and the map made from compiled bytes.
constexpr int16_t Calculation = 1;

class CalculationText : public ParameterTextTest {};

} // namespace

TEST_F(CalculationText, ALineCompilesByteForByteAndShowsCanonically) {
    // The spaces are dropped in the shown text, while the doubled quote inside the string is kept
    // in both the bytes and the text.
    Compiled first = Compile(Calculation, "%x + pow(1;2) * 'a''b'");
    ASSERT_EQ(first.error, 0);
    // %x is declared as the method's first local (group 127, field 1).
    const Bytes expected = {0xFF, 0x01, 1, 30, '1', 19, '2', 6, 3, 39, 'a', 39, 39, 'b', 39};
    EXPECT_EQ(first.bytes, expected);
    std::string shown = Show(Calculation, first.bytes);
    EXPECT_EQ(shown, "%x+pow(1;2)*'a''b'");
    // Compiling the shown text must give the same bytes, or a line would change each time it is
    // displayed and entered again. The second pass also has to find %x instead of declaring it
    // anew, which the field count of 1 confirms.
    Compiled again = Compile(Calculation, shown);
    ASSERT_EQ(again.error, 0);
    EXPECT_EQ(again.bytes, expected);
    ASSERT_NE(Locals(), nullptr);
    EXPECT_EQ(Locals()->FieldCount(), 1);
}

// The shown text may differ from the one typed: POS becomes pos, 1.5E3 becomes 1.5e3, x012 loses
// its leading zero and NAME gains its class. A minus is read by its place: in 2--1 the first
// becomes byte 2, as in 1 - 2, and the second byte 25, as in -1. Eight nested brackets are the
// deepest accepted; the error table below has the ninth.
TEST_F(CalculationText, EveryOperatorAndNesting) {
    struct Case {
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        {"1+2", {'1', 1, '2'}, "1+2"},
        {"1 - 2", {'1', 2, '2'}, "1-2"},
        {"1*2", {'1', 3, '2'}, "1*2"},
        {"1/2", {'1', 4, '2'}, "1/2"},
        {"(1)", {5, '1', 6}, "(1)"},
        {"1>2", {'1', 7, '2'}, "1>2"},
        {"1<2", {'1', 8, '2'}, "1<2"},
        {"1<>2", {'1', 9, '2'}, "1<>2"},
        {"1=2", {'1', 10, '2'}, "1=2"},
        {"1>=2", {'1', 11, '2'}, "1>=2"},
        {"1<=2", {'1', 12, '2'}, "1<=2"},
        {"1&2", {'1', 13, '2'}, "1&2"},
        {"1|2", {'1', 14, '2'}, "1|2"},
        {"-1", {25, '1'}, "-1"},
        {"2--1", {'2', 2, 25, '1'}, "2--1"},
        {"1 + (2 * (3 - 4))", {'1', 1, 5, '2', 3, 5, '3', 2, '4', 6, 6}, "1+(2*(3-4))"},
        {"((((((((1))))))))", {5, 5, 5, 5, 5, 5, 5, 5, '1', 6, 6, 6, 6, 6, 6, 6, 6}, "((((((((1))))))))"},
        {"1.5E3", B("1.5e3"), "1.5e3"},
        {"2e-3", B("2e-3"), "2e-3"},
        {"\"a'b\"\"c\"", {39, 1, 'a', 39, 39, 'b', '"', 'c', 39}, "\"a'b\"\"c\""},
        {"''", {39, 39}, "''"},
        {"pos('a';'b')", {18, 39, 'a', 39, 19, 39, 'b', 39, 6}, "pos('a';'b')"},
        {"POS('a';'b')", {18, 39, 'a', 39, 19, 39, 'b', 39, 6}, "pos('a';'b')"},
        {"dat(1)", {20, '1', 6}, "dat(1)"},
        {"dat(1;2)", {20, '1', 19, '2', 6}, "dat(1;2)"},
        {"tvm(1;2;3;4;5)", {77, '1', 19, '2', 19, '3', 19, '4', 19, '5', 6}, "tvm(1;2;3;4;5)"},
        {"tvm(1;2;3;4;5;6)", {77, '1', 19, '2', 19, '3', 19, '4', 19, '5', 19, '6', 6}, "tvm(1;2;3;4;5;6)"},
        {"con(1;2;3;4)", {21, '1', 19, '2', 19, '3', 19, '4', 6}, "con(1;2;3;4)"},
        {"jst(1;2)", {38, '1', 19, '2', 6}, "jst(1;2)"},
        {"lookup(1)", {80, '1', 6}, "lookup(1)"},
        {"wherelist(NAME;CITY/q)",
         {100, 2, 12, 3, 2, 0x87, 1, 12, 5, 36, 31, 2, 0x87, 2, 6},
         "wherelist(Orders:NAME;Orders:CITY/Q)"},
        {"columnlist()", {87, 0, 6}, "columnlist()"},
        {"X12()", {84, '1', '2', 6}, "X12()"},
        {"mouseup()", {96, 6}, "mouseup()"},
        {"x012(1;2)", {84, '1', '2', 19, '1', 19, '2', 6}, "X12(1;2)"},
        {"#5 * TOTAL", {0xE4, 5, 3, 0xFD, 1}, "#5*TOTAL"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(Calculation, c.text);
        // Stops at the first text that fails, since a failed compilation leaves no bytes to
        // compare or show.
        ASSERT_EQ(compiled.error, 0) << c.text;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.text;
        EXPECT_EQ(Show(Calculation, compiled.bytes), c.shown) << c.text;
    }
}

// Start and end count characters from 0, with the end just past the text meant: in "1=>2" the
// range 1 to 3 covers "=>". Missing arguments point at the closing bracket, so tvm(1;2;3;4) gives
// 11 to 12. An unclosed bracket has nothing to mark and gives an empty range at the end, 2 to 2
// for "(1". A call counts towards the nesting: after eight brackets, pos( is the ninth level and
// is marked with its bracket, 8 to 12.
TEST_F(CalculationText, ErrorsPointAtTheirText) {
    struct Case {
        const char* text;
        int16_t error;
        int32_t start, end;
    } cases[] = {
        {"1=>2", ErrorBadComparison, 1, 3},
        {"1;2", ErrorSeparatorOutOfPlace, 1, 2},
        {"pos(1;2;3)", ErrorSeparatorOutOfPlace, 7, 8},
        {"+1", ErrorOperandOrOperator, 0, 1},
        // Brackets hold an operand; only a call may be empty.
        {"()", ErrorOperandOrOperator, 1, 2},
        {"(1+)", ErrorOperandOrOperator, 3, 4},
        {"pos(1;)", ErrorOperandOrOperator, 6, 7},
        // A trailing operator wants its operand.
        {"1*", ErrorOperandOrOperator, 1, 2},
        {"1 + -", ErrorOperandOrOperator, 4, 5},
        {"1 2", ErrorOperandOrOperator, 2, 3},
        {"1(2)", ErrorOperandOrOperator, 1, 2},
        {"(;1)", ErrorOperandOrOperator, 1, 2},
        {"(((((((((1)))))))))", ErrorNestedTooDeep, 8, 9},
        {"((((((((pos(1;2)))))))))", ErrorNestedTooDeep, 8, 12},
        {"1.2.3", ErrorBadNumber, 0, 5},
        {"1)", ErrorNoOpenBracket, 1, 2},
        {"pos(1)", ErrorMissingArguments, 5, 6},
        {"tvm(1;2;3;4)", ErrorMissingArguments, 11, 12},
        {"(1", ErrorUnclosedBracket, 2, 2},
        {"'abc", ErrorUnclosedString, 1, 4},
        {"listcell(1;2)", ErrorListColumnExpected, 12, 13},
        {"jst(1)", ErrorArgumentPairs, 5, 6},
        {"jst(1;2;3)", ErrorArgumentPairs, 9, 10},
        {"nameof(1)", ErrorNameArgumentExpected, 8, 9},
        {"nosuchname", ErrorNameNotFound, 0, 10},
        {"1 + nosuch(2)", ErrorNameNotFound, 4, 10},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(Calculation, c.text);
        // These checks do not stop the loop, so one run reports every text whose error or range is
        // off.
        EXPECT_EQ(compiled.error, c.error) << c.text;
        EXPECT_EQ(compiled.errorStart, c.start) << c.text;
        EXPECT_EQ(compiled.errorEnd, c.end) << c.text;
        // A failed parameter keeps nothing.
        EXPECT_TRUE(compiled.bytes.empty()) << c.text;
    }
}

// The last two cases belong together: %%s is declared by the first and must be found again by the
// second, so both of its uses there refer to field 1.
TEST_F(CalculationText, NamesThatNameVariablesOfEveryScope) {
    struct Case {
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        // A local wins over a field of the same name once it exists.
        {"NAME", {0x87, 1}, "Orders:NAME"},
        {"Orders:CITY", {0x87, 2}, "Orders:CITY"},
        {"#5F+#5D2", {0xFC, 5, 1, 0xE7, 5}, "#5F+#5D2"},
        {"%%s", {0xFF, 1}, "%%s"},
        {"%%s+%%s", {0xFF, 1, 1, 0xFF, 1}, "%%s+%%s"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(Calculation, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.text;
        EXPECT_EQ(Show(Calculation, compiled.bytes), c.shown) << c.text;
    }
    FieldType type;
    // Reads the local that the loop declared, so it must come after the cases. The name alone,
    // without a declaration line, has to yield this type with no length limit.
    Locals()->FieldType(1, type);
    EXPECT_EQ(type.valueType, 21);
    EXPECT_EQ(type.length, UnlimitedTypeLength);
}

TEST_F(CalculationText, DecimalSeparatorOfTheSettings) {
    // The settings make the comma the decimal separator, with the semicolon still parting
    // arguments.
    MethodWords::Get().SetSeparators(',', '.', ';', ':');
    Compiled compiled = Compile(Calculation, "1,5+2");
    ASSERT_EQ(compiled.error, 0);
    // The bytes hold a point whatever the settings say, so the same compiled line can be shown
    // under other separators; only the shown text uses the comma.
    EXPECT_EQ(compiled.bytes, Join({B("1.5"), {1}, B("2")}));
    EXPECT_EQ(Show(Calculation, compiled.bytes), "1,5+2");
}

TEST_F(CalculationText, RunMapOfACalculation) {
    // Mixes a field, an operator, a call, a string and a two-digit number, so the bytes fall into
    // pieces of 2, 1, 1, 4, 1, 2 and 1. The expected map has sixteen entries for these twelve
    // bytes, so it cannot be read as one entry per byte.
    Compiled compiled = Compile(Calculation, "NAME+pos('ab';12)");
    ASSERT_EQ(compiled.error, 0);
    // 87 01 | 01 | 12 | 27 61 62 27 | 13 | 31 32 | 06
    const Bytes expected = {2, 0, 5, 4, 5, 1, 0, 5, 0, 1, 0, 5, 21, 0, 0, 0};
    EXPECT_EQ(Map(Calculation, compiled.bytes), expected);
}
