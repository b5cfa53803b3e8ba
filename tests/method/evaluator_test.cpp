// The calculation evaluator, its operators and built-in functions, and the
// parameter entry points: calculations are compiled from text in a
// method's scope and evaluated in their stored and their prepared form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/host/sql_values.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_calculations.h"
#include "library/library_errors.h"
#include "method/eval/calculation_functions.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "shell/app/settings_store.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// Compiles calculation texts and other parameters to bytes, evaluates them through the parameter
// entry points and checks the shown text, the type and the errors left behind. Stored evaluates
// the compiled bytes as they are; Prepared first turns them into the form with direct references
// and literal cells, evaluates that and releases it. Tables of cases run through both helpers,
// while tests of errors, layouts and hand-built bytes call the entry points themselves. The
// evaluator stack, the pending errors of session and interpreter, the settings, the separators and
// the installed services are shared by the program, so tests that change them put them back.
constexpr int16_t Calculation = 1;

struct Outcome {
    // The value as FormatText shows it, so it depends on the decimals of the cell and on the
    // separators in force.
    std::string text;
    int32_t type = 0;
};

class Evaluator : public ParameterTextTest {
protected:
    // Copies text and type out of the cell, so that the outcome outlives the cell and any later
    // evaluation.
    Outcome Show(ValueCell& cell) {
        String255 text;
        cell.FormatText(text, false);
        return {std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length())),
                cell.Type()};
    }
    // The value of the calculation in the stored form.
    Outcome Stored(const std::string& text) {
        Compiled compiled = Compile(Calculation, text);
        // An EXPECT, because the fatal GoogleTest assertions can be used only in functions that
        // return nothing.
        EXPECT_EQ(compiled.error, 0) << text;
        FullValueCell out;
        // TypeAsStored and SubtypeNotGiven ask for no conversion, so the type the operators
        // produced is the one checked.
        EvaluateParameter(CurrentDataSession(), Scope(), Calculation, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
        return Show(out);
    }
    // The value of the calculation in the prepared form.
    Outcome Prepared(const std::string& text) {
        Compiled compiled = Compile(Calculation, text);
        MemoryBlock prepared;
        int16_t kind = 0;
        FullValueCell out;
        // Not every calculation has a prepared form: a single short reference such as %a is
        // refused. The stored bytes are then evaluated instead, so a table may hold such a text
        // without special treatment.
        if (!PrepareParameter(Calculation, compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()),
                              kind, prepared)) {
            EvaluateParameter(CurrentDataSession(), Scope(), Calculation, compiled.bytes.data(),
                              static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven,
                              out);
            return Show(out);
        }
        // The changed kind tells EvaluateParameter that the bytes hold references and cell
        // pointers and are not to be read as stored bytes.
        EXPECT_EQ(kind, PreparedCalculationKind);
        EvaluateParameter(CurrentDataSession(), Scope(), kind, prepared.Data(), prepared.Length(),
                          TypeAsStored, SubtypeNotGiven, out);
        // Comes after the evaluation, which still follows the literal cells, and before the result
        // is shown, so out may not lean on them.
        ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
        return Show(out);
    }
    // Compiles the name and decodes its token to find the variable. This works for the library
    // variable TOTAL as well as for names with % or %%.
    void SetLocal(const std::string& name, ValueCell& value) {
        Compiled compiled = Compile(Calculation, name);
        ASSERT_EQ(compiled.error, 0);
        VariableReference reference;
        reference.Init();
        int32_t end = static_cast<int32_t>(compiled.bytes.size());
        ASSERT_TRUE(reference.DecodeToken(Scope(), compiled.bytes.data(), 0, end));
        CurrentDataSession()->SetValue(reference, value);
        reference.Clear();
    }
    // Shorthand for the many tests that need nothing but a 32-bit integer in a variable.
    void SetLocalInteger(const std::string& name, int32_t n) {
        FullValueCell value;
        value.SetInteger(n);
        SetLocal(name, value);
    }
};

struct Case {
    const char* text;
    // The text expected from Show. It is compared exactly, padding blanks included.
    const char* shown;
    int32_t type;
};

// Operators and precedence; every case gives the same from both forms.
const Case OperatorCases[] = {
    {"2 + 3 * 4", "14", TypeNumber},
    {"(2 + 3) * 4", "20", TypeNumber},
    {"-2 * 3", "-6", TypeNumber},
    {"10 - 4 - 3", "3", TypeInteger},
    {"1 < 2 = 1", "1", TypeInteger},
    {"7 / 0", "1e100", TypeNumber},
    {"2147483647 + 1", "2147483648", TypeNumber},
    {"2147483647 + 0", "2147483647", TypeInteger},
    {"3 > 2", "1", TypeInteger},
    {"3 < 2", "0", TypeInteger},
    {"3 <> 2", "1", TypeInteger},
    {"3 >= 3", "1", TypeInteger},
    {"3 <= 2", "0", TypeInteger},
    {"1 & 0", "0", TypeInteger},
    {"1 | 0", "1", TypeInteger},
    {"0.5 & 2", "1", TypeInteger},
    {"1 + 2 > 2 & 1", "1", TypeInteger},
    {"''", "", TypeCharacter},
    {"'a''b'", "a'b", TypeCharacter},
    {"\"x\"\"y\"", "x\"y", TypeCharacter},
    {"'abc' = 'abc'", "1", TypeInteger},
    {"'a' < 'b'", "1", TypeInteger},
    {"1.5 + 1.25", "2.75", TypeNumber},
    {"--3", "3", TypeInteger},
    {"2e3 + 1", "2001", TypeNumber},
};

// The table fixes order and result types. Equal ranks go from left to right: 10 - 4 - 3 is (10 -
// 4) - 3 = 3, and 1 < 2 = 1 is (1 < 2) = 1, which is 1. A sum of integers stays an integer while
// it fits, so 2147483647 + 0 does and 2147483647 + 1 becomes a number; a product of integers is a
// number even when small, as 2 + 3 * 4 shows.
TEST_F(Evaluator, OperatorsAndPrecedenceInBothForms) {
    for (const Case& c : OperatorCases) {
        Outcome stored = Stored(c.text);
        EXPECT_EQ(stored.text, c.shown) << c.text;
        EXPECT_EQ(stored.type, c.type) << c.text;
        Outcome prepared = Prepared(c.text);
        // The prepared form is measured against the stored outcome, so a wrong stored result is
        // reported once and not twice.
        EXPECT_EQ(prepared.text, stored.text) << c.text;
        EXPECT_EQ(prepared.type, stored.type) << c.text;
    }
}

TEST_F(Evaluator, ProductsAreClampedAndNullPropagates) {
    // The product would be 1e198; results stop at 1e100 in either direction, the value that a
    // division by zero gives as well.
    EXPECT_EQ(Stored("1e99 * 1e99").text, "1e100");
    EXPECT_EQ(Stored("-1e99 * 1e99").text, "-1e100");
    // isnull of a calculation on a null value.
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    // The null is of character type, yet it makes the arithmetic below null on either side of an
    // operator.
    SetLocal("%n", null);
    SetLocalInteger("%i", 4);
    EXPECT_EQ(Stored("isnull(%n + 1)").text, "1");
    EXPECT_EQ(Stored("isnull(%i * %n)").text, "1");
    // The counterpart without a null, which shows that isnull does not simply answer 1 for a
    // calculation.
    EXPECT_EQ(Stored("isnull(%i * 2)").text, "0");
}

// 6 + 9 * 2 - 9 / 3 is 6 + 18 - 3 = 21. The choice of pick counts from 0, so pick(1; %a; %b) is
// the second value, 9. The lone %a has no prepared form and is read from its stored bytes both
// times.
TEST_F(Evaluator, VariablesReadInBothForms) {
    SetLocalInteger("%a", 6);
    SetLocalInteger("%b", 9);
    const char* texts[] = {"%a + %b * 2 - %b / 3", "%a", "max(%a; %b)", "pick(1; %a; %b)"};
    const char* shown[] = {"21", "6", "9", "9"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(Stored(texts[i]).text, shown[i]) << texts[i];
        EXPECT_EQ(Prepared(texts[i]).text, shown[i]) << texts[i];
    }
}

TEST_F(Evaluator, TooManyCellsOrOperatorsGive1026) {
    // A call of twenty-one arguments holds twenty-one operands at once.
    std::string deep = "max(1";
    // One argument is there already; twenty more make twenty-one.
    for (int i = 0; i < 20; ++i)
        deep += ";1";
    deep += ")";
    Compiled compiled = Compile(Calculation, deep);
    ASSERT_EQ(compiled.error, 0);
    DataSession* session = CurrentDataSession();
    // Clears what an earlier evaluation may have left, so that the error read below belongs to
    // this one.
    session->SetError(0, true);
    FullValueCell out;
    EvaluateParameter(session, Scope(), Calculation, compiled.bytes.data(),
                      static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(session->PendingError(), ErrorEvaluatorFull);
    // A calculation that runs out of room still leaves a defined result cell, of character type.
    EXPECT_EQ(out.Type(), TypeCharacter);
    // A depth of -1 is the empty stack. Cells left behind by the failure would shrink the room of
    // later evaluations.
    EXPECT_EQ(EvaluatorStack::Instance().depth, -1);
    session->SetError(0, true);

    // Fifteen pending operators in a stored form built by hand.
    std::vector<uint8_t> bytes;
    // Each turn appends 1+( and the open bracket keeps the plus from being applied, so fifteen of
    // them wait at once. No bracket is closed, as the limit is met on the way in.
    for (int i = 0; i < 15; ++i)
        bytes.insert(bytes.end(), {'1', CodeAdd, CodeOpenBracket});
    bytes.push_back('1');
    EvaluateParameter(session, Scope(), Calculation, bytes.data(), static_cast<int32_t>(bytes.size()),
                      TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(session->PendingError(), ErrorEvaluatorFull);
    session->SetError(0, true);
}

// The value of a time of this kind counts minutes. 1430 + 20 = 1450 passes the 1440 minutes of a
// day and leaves 10; taking the time 5 from the time 10 gives 5 as a plain number and no longer a
// time.
TEST_F(Evaluator, TimeArithmeticWrapsAtADay) {
    FullValueCell time, twenty, other;
    time.SetNumber(1430, 0);
    // Turns the plain number into a time, which is what makes the operator wrap it.
    time.ConvertToDate(6);
    twenty.SetInteger(20);
    // The left operand receives the result, so time is both input and output here and in the
    // subtraction.
    ApplyBinaryOperator(CodeAdd, time, twenty);
    EXPECT_EQ(time.Type(), TypeDateTime);
    double value;
    int16_t decimals;
    bool ok;
    time.GetNumber(value, decimals, ok);
    EXPECT_EQ(value, 10);
    other.SetNumber(5, 0);
    other.ConvertToDate(6);
    ApplyBinaryOperator(CodeSubtract, time, other);
    EXPECT_EQ(time.Type(), TypeNumber);
    time.GetNumber(value, decimals, ok);
    EXPECT_EQ(value, 5);
}

// Both byte rows stop before a closing bracket, the first in a group and the second in a function
// call. The length given ends the scan, the pending addition is still carried out, and 1 + 2 gives
// 3.
TEST_F(Evaluator, AnUnclosedBracketIsTolerated) {
    const uint8_t bytes[] = {CodeOpenBracket, '1', CodeAdd, '2'};
    FullValueCell out;
    // The length is passed as it is and no CodeEnd follows, so the scan has to stop by count.
    EvaluateParameter(CurrentDataSession(), Scope(), Calculation, bytes, 4, TypeAsStored, SubtypeNotGiven,
                      out);
    EXPECT_EQ(Show(out).text, "3");
    const uint8_t call[] = {16, 25, '3'};
    EvaluateParameter(CurrentDataSession(), Scope(), Calculation, call, 3, TypeAsStored, SubtypeNotGiven,
                      out);
    EXPECT_EQ(Show(out).text, "3");
}

const Case FunctionCases[] = {
    {"not(0)", "1", TypeInteger},
    {"not(2.5)", "0", TypeInteger},
    {"abs(-3)", "3", TypeInteger},
    {"abs(-2.5)", "2.5", TypeNumber},
    {"len('abcd')", "4", TypeInteger},
    {"pos('b';'abc')", "2", TypeInteger},
    {"pos('';'abc')", "0", TypeInteger},
    {"con(12;'ab';3)", "12ab3", TypeCharacter},
    {"chk('b';'a';'c')", "1", TypeInteger},
    {"chk('d';'a';'c')", "0", TypeInteger},
    {"chk('';'a';'c')", "0", TypeInteger},
    {"int(-3.7)", "-3", TypeNumber},
    {"mid('abcdef';0;2)", "ab", TypeCharacter},
    {"mid('abcdef';3;2)", "cd", TypeCharacter},
    {"mid('abc';5;2)", "", TypeCharacter},
    {"upp('aBc')", "ABC", TypeCharacter},
    {"low('AbC')", "abc", TypeCharacter},
    {"cap('hello wORLD')", "Hello World", TypeCharacter},
    {"pow(2;10)", "1024", TypeNumber},
    {"pow(-8;0.5)", "0", TypeNumber},
    {"sqr(-16)", "4", TypeNumber},
    {"compound(10;2)", "1.21", TypeNumber},
    {"rnd(2.345;2)", "2.35", TypeCharacter},
    {"chr(65;66;300)", "AB", TypeCharacter},
    {"asc('A';1)", "65", TypeInteger},
    {"asc('';1)", "-1", TypeInteger},
    {"asc('AB';2)", "66", TypeInteger},
    {"exp(0)", "1", TypeNumber},
    {"ln(0)", "-1e100", TypeNumber},
    {"log(100)", "2", TypeNumber},
    {"sin(90)", "1", TypeNumber},
    {"cos(0)", "1", TypeNumber},
    {"tan(45)", "1", TypeNumber},
    {"asin(1)", "90", TypeNumber},
    {"acos(2)", "0", TypeNumber},
    {"atan(1)", "45", TypeNumber},
    {"atan2(1;1)", "45", TypeNumber},
    {"atan2(1;0)", "0", TypeNumber},
    {"mod(-7;3)", "-1", TypeNumber},
    {"mod(7;0)", "0", TypeNumber},
    {"pick(0;'a';'b')", "a", TypeCharacter},
    {"pick(1;'a';'b')", "b", TypeCharacter},
    {"pick(5;'a';'b')", "", TypeCharacter},
    {"min('b';'a')", "a", TypeCharacter},
    {"max(3;7;5)", "7", TypeInteger},
    {"fact(5)", "120", TypeNumber},
    {"fact(0)", "1", TypeNumber},
    {"fact(200)", "1e100", TypeNumber},
    {"rmouseup()", "1", TypeInteger},
    {"rmousedown()", "0", TypeInteger},
    {"isnull(1)", "0", TypeInteger},
    {"rgb(1;2;3)", "197121", TypeInteger},
    {"mouseover(1)", "", TypeCharacter},
    {"classapply(1;2)", "", TypeCharacter},
    {"columnlist(NAME)", "", TypeCharacter},
    {"insertlist(NAME)", "", TypeCharacter},
    {"updatelist(NAME)", "", TypeCharacter},
    {"outputlist(NAME)", "", TypeCharacter},
    {"wherelist(NAME;CITY)", "", TypeCharacter},
    {"mouseup()", "1", TypeInteger},
    {"mousedown()", "0", TypeInteger},
    {"scramble('')", "", TypeCharacter},
    {"unscramble('abc')", "", TypeCharacter},
    {"jst('ab';4)", "ab  ", TypeCharacter},
    {"jst('ab';-4)", "  ab", TypeCharacter},
    {"jst('abcdef';3)", "abcdef", TypeCharacter},
    {"jst(1234567;'NK')", "1,234,567", TypeCharacter},
    {"jst(-1234;'NK')", "-1,234", TypeCharacter},
    {"jst(-5;'A')", "(5)", TypeCharacter},
    {"jst(5;'A')", "5 ", TypeCharacter},
    {"jst('ab';'5R')", "   ab", TypeCharacter},
    {"jst('ab';'5')", "ab   ", TypeCharacter},
    {"jst(0;'4Z')", "    ", TypeCharacter},
    {"jst('ab';'UO')", "AB", TypeCharacter},
    {"jst('ab';'6CP*')", "**ab**", TypeCharacter},
    {"jst('ab';'3H')", "ab ", TypeCharacter},
    {"jst('abcd';'2H')", "ab", TypeCharacter},
    {"jst('x';'X<X>')", "<x>", TypeCharacter},
    {"jst(5;'N2$')", "$5.00", TypeCharacter},
    {"jst(5;'S')", "+5", TypeCharacter},
    {"jst(-5;'G')", "5-", TypeCharacter},
    {"jst('ab';'U';'cd';3)", "ABcd ", TypeCharacter},
    {"tvm(0.1;2;'?';-100;0)", "57.619047619", TypeNumber},
    {"tvm(0.1;2;0;-100;'?')", "121", TypeNumber},
    {"tvm(0;4;-25;'?';0)", "100", TypeNumber},
    {"rnd(tvm('?';2;57.619047619;-100;0);4)", "0.1000", TypeCharacter},
    {"tvm(0.1;'?';57.619047619;-100;0)", "2", TypeNumber},
    {"tvmdue(0;4;-25;'?';0)", "100", TypeNumber},
};

// Some rules the table fixes: a start of 0 in mid means the first character, chr leaves out 300
// because it is no byte, sqr takes the root of the absolute value, and rnd answers with text to
// keep its decimals. rgb(1;2;3) is 1 + 2 * 256 + 3 * 65536 = 197121. compound(10;2) is 1.1 * 1.1 =
// 1.21, and tvm finds the argument given as '?': 100 at 10 percent over two periods grows to 121.
TEST_F(Evaluator, EveryFunctionWithItsRules) {
    // The name-list functions hand their argument to the SQL layer; here the
    // answer of a program without it stands in.
    struct NameListStandIn {
        NameListStandIn() : installed(SqlValues().nameListText.Installation()) {
            SqlValues().nameListText = [](int16_t, const ItemAddress&, ValueCell& value) {
                // Gives an empty text of character type, which is what the table expects of
                // columnlist, wherelist and their relatives.
                value.SetEmptyOfType(TypeCharacter, 0);
            };
        }
        // Runs when the test is left in any way, so later tests find the service as it was.
        ~NameListStandIn() { SqlValues().nameListText = installed; }
        decltype(SqlValues().nameListText.Installation()) installed;
    } standIn;
    for (const Case& c : FunctionCases) {
        Outcome stored = Stored(c.text);
        EXPECT_EQ(stored.text, c.shown) << c.text;
        EXPECT_EQ(stored.type, c.type) << c.text;
        Outcome prepared = Prepared(c.text);
        // The type is checked for the stored form alone; the prepared form has to agree in its
        // text.
        EXPECT_EQ(prepared.text, stored.text) << c.text;
    }
}

TEST_F(Evaluator, ScrambleRoundTripsWithTheSameKey) {
    Outcome scrambled = Stored("scramble('Hello';'key')");
    // Five characters become ten, two for each one scrambled.
    EXPECT_EQ(scrambled.text.size(), 10u);
    EXPECT_EQ(Stored("unscramble('" + scrambled.text + "';'key')").text, "Hello");
    // A key that differs in one letter must not bring the text back.
    EXPECT_NE(Stored("unscramble('" + scrambled.text + "';'kex')").text, "Hello");
    // Without a second argument the default key is used in both directions. The result is kept, to
    // be compared once the setting has changed.
    Outcome defaultKey = Stored("scramble('abc')");
    EXPECT_EQ(Stored("unscramble('" + defaultKey.text + "')").text, "abc");
    // The default key is a setting.
    ASSERT_TRUE(WriteSettingText(GeneralSection, "ScrambleKey", "mine"));
    // Leaving the key out must now do the same as naming the one in the setting.
    EXPECT_EQ(Stored("scramble('abc')").text, Stored("scramble('abc';'mine')").text);
    EXPECT_NE(Stored("scramble('abc')").text, defaultKey.text);
    // The setting outlives the test, so the key written above is not left in it.
    WriteSettingText(GeneralSection, "ScrambleKey", "");
}

TEST_F(Evaluator, ValueOfNameAndNameOf) {
    SetLocalInteger("%a", 12);
    // The arguments are joined to the name %a, which is resolved during the evaluation and not by
    // the compiler.
    EXPECT_EQ(Stored("valueof('%'; 'a')").text, "12");
    EXPECT_EQ(Stored("valueof('')").text, "0");
    // The name function of the library variable TOTAL, built by hand.
    const uint8_t nameOf[] = {75, 0xFD, 1, CodeCloseBracket};
    FullValueCell out;
    EvaluateParameter(CurrentDataSession(), Scope(), Calculation, nameOf, 4, TypeAsStored, SubtypeNotGiven,
                      out);
    EXPECT_EQ(Show(out).text, "TOTAL");
    // A number has no name, so the function gives empty text instead of an error.
    const uint8_t nameOfNumber[] = {75, '1', CodeCloseBracket};
    EvaluateParameter(CurrentDataSession(), Scope(), Calculation, nameOfNumber, 3, TypeAsStored,
                      SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "");
}

TEST_F(Evaluator, EvaluateFunctionsCompileTheirText) {
    // The text is compiled while the calculation runs, with the usual ranks: 1 + 2 * 3 = 7.
    EXPECT_EQ(Stored("eval('1+2*3')").text, "7");
    EXPECT_EQ(Stored("eval('')").text, "");
    DataSession* session = CurrentDataSession();
    session->SetError(0, true);
    FullValueCell out;
    // The outer calculation compiles, since '1+' is just a text to it. The failure comes when eval
    // compiles that text, so it is found as a pending error of the session.
    Compiled compiled = Compile(Calculation, "eval('1+')");
    EvaluateParameter(session, Scope(), Calculation, compiled.bytes.data(),
                      static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(session->PendingError(), ErrorCalculationNotCompiled);
    session->SetError(0, true);
    // The kept form is stored back into the variable and read again.
    FullValueCell text;
    // 4 is the length of "2*21" in bytes, without the terminating zero.
    text.SetData(TypeCharacter, "2*21", 4, 0);
    SetLocal("TOTAL", text);
    // The first call compiles the text, gives 2 * 21 = 42 and writes the compiled form over the
    // variable.
    EXPECT_EQ(Stored("evalkeep(TOTAL)").text, "42");
    Outcome kept = Stored("TOTAL");
    ASSERT_FALSE(kept.text.empty());
    // The byte 1 in front distinguishes the kept form from a calculation still written as text.
    EXPECT_EQ(kept.text[0], '\1');
    // The variable no longer holds its text, so this 42 comes from the kept form.
    EXPECT_EQ(Stored("evalkeep(TOTAL)").text, "42");
}

const Case DateCases[] = {
    {"day(dat('2000-01-03';'Y-M-D'))", "3rd", TypeInteger},
    {"month(dat('2000-01-03';'Y-M-D'))", "January", TypeInteger},
    {"year(dat('2007-01-03';'Y-M-D'))", "07", TypeInteger},
    {"fullyear(dat('0207-01-03';'Y-M-D'))", "0207", TypeInteger},
    {"weekday(dat('2000-01-03';'Y-M-D'))", "Monday", TypeInteger},
    {"weekday(dat('2000-01-02';'Y-M-D'))", "Sunday", TypeInteger},
    {"jst(addmonths(dat('2004-01-31';'Y-M-D');1);'DXY-M-D')", "2004-02-29", TypeCharacter},
    {"fullyear(addmonths(dat('0100-05-10';'Y-M-D');-12000))", "0000", TypeInteger},
    {"day(addmonths(dat('0100-05-10';'Y-M-D');-12000))", "1st", TypeInteger},
    {"day('')", "", TypeInteger},
    {"jst(datetime('10:30';'H:N');'TXH.N')", "10.30", TypeCharacter},
    {"jst(datetime('10:30:15';'H:N:S');'TXH:N:S')", "10:30:15", TypeCharacter},
    {"jst(datetime('10:30:15';'H:N');'TXH:N:S')", "10:30:00", TypeCharacter},
    {"year('')", "00", TypeInteger},
};

// The functions return integers that carry a way to be shown, hence a text such as 3rd or Monday
// with an integer type. A month added to 31 January 2004 gives 29 February, the last day there is.
// Taking 12000 months, a thousand years, from the year 100 stops at year 0000 and the 1st.
TEST_F(Evaluator, DateFunctions) {
    for (const Case& c : DateCases) {
        Outcome stored = Stored(c.text);
        EXPECT_EQ(stored.text, c.shown) << c.text;
        EXPECT_EQ(stored.type, c.type) << c.text;
    }
    // Adding 0 strips the display and leaves the bare number: the week runs from Monday = 1 to
    // Sunday = 7.
    EXPECT_EQ(Stored("weekday(dat('2000-01-03';'Y-M-D'))+0").text, "1");
    EXPECT_EQ(Stored("weekday(dat('2000-01-02';'Y-M-D'))+0").text, "7");
}

TEST_F(Evaluator, FormatWidthOverTheLimitGives844) {
    DataSession* session = CurrentDataSession();
    session->SetError(0, true);
    FullValueCell out;
    Compiled compiled = Compile(Calculation, "jst('a';'1000001')");
    // The entry point reports no error to the test directly, so the session is read after it;
    // clearing before and after keeps the error of one evaluation apart from the next.
    EvaluateParameter(session, Scope(), Calculation, compiled.bytes.data(),
                      static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(session->PendingError(), ErrorFormatTooWide);
    session->SetError(0, true);
}

// The number of the kind decides how the same sort of bytes is read. One out cell serves for the
// whole test, as each evaluation replaces what it held.
TEST_F(Evaluator, ParameterKindsByTheirTreatment) {
    Compiled name = Compile(0, "a[1+1]b");
    ASSERT_EQ(name.error, 0);
    FullValueCell out;
    EvaluateParameter(CurrentDataSession(), Scope(), 0, name.bytes.data(),
                      static_cast<int32_t>(name.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    // The part in brackets is calculated and put into the text around it: a, then 1 + 1, then b.
    EXPECT_EQ(Show(out).text, "a2b");
    Compiled literal = Compile(0, "a[[b");
    EvaluateParameter(CurrentDataSession(), Scope(), 0, literal.bytes.data(),
                      static_cast<int32_t>(literal.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    // A doubled bracket stands for one bracket of the text and starts no calculation.
    EXPECT_EQ(Show(out).text, "a[b");
    const uint8_t raw[] = {'x', 'y'};
    // Bytes of this kind are the value itself and are passed through unread, so they need no
    // compiling.
    EvaluateParameter(CurrentDataSession(), Scope(), 16, raw, 2, TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "xy");
    // A compound parameter gives its first sub-parameter; 127 its count.
    Compiled list = Compile(9, "1+2;5");
    ASSERT_EQ(list.error, 0);
    EvaluateParameter(CurrentDataSession(), Scope(), 9, list.bytes.data(),
                      static_cast<int32_t>(list.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "3");
    // From 128 on the kind chooses an item of the list, counted from 128: 129 is the second one,
    // 5.
    EvaluateParameter(CurrentDataSession(), Scope(), 129, list.bytes.data(),
                      static_cast<int32_t>(list.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "5");
    EvaluateParameter(CurrentDataSession(), Scope(), 127, list.bytes.data(),
                      static_cast<int32_t>(list.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "2");
    // The third item of a list of two: a missing one gives an empty text of character type and not
    // a leftover of the previous result.
    EvaluateParameter(CurrentDataSession(), Scope(), 130, list.bytes.data(),
                      static_cast<int32_t>(list.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(out.Type(), TypeCharacter);
    EXPECT_EQ(Show(out).text, "");
    // Conversion to the type asked.
    Compiled number = Compile(Calculation, "'12'");
    // Asking for a type converts the result, here the text '12' to the integer 12.
    EvaluateParameter(CurrentDataSession(), Scope(), Calculation, number.bytes.data(),
                      static_cast<int32_t>(number.bytes.size()), TypeInteger, 0, out);
    EXPECT_EQ(out.Type(), TypeInteger);
    EXPECT_EQ(out.GetInteger(), 12);
}

// Fixes the layout of a prepared calculation: the reference, one byte for the operator, the
// literal and one closing byte. Code that writes these bytes and code that walks them have to
// change together.
TEST_F(Evaluator, PreparingAVariablePlusOne) {
    SetLocalInteger("%x", 41);
    Compiled compiled = Compile(Calculation, "%x + 1");
    ASSERT_EQ(compiled.error, 0);
    MemoryBlock prepared;
    int16_t kind = 0;
    ASSERT_TRUE(PrepareParameter(Calculation, compiled.bytes.data(),
                                 static_cast<int32_t>(compiled.bytes.size()), kind, prepared));
    ASSERT_EQ(prepared.Length(), PreparedReferenceSize + 1 + PreparedLiteralSize + 1);
    const uint8_t* p = prepared.Data();
    EXPECT_EQ(p[0], PreparedReference);
    int32_t group = 0;
    // The number starts one byte behind the marker and so may be unaligned; copying it avoids
    // reading through a misaligned pointer.
    std::memcpy(&group, p + 1, 4);
    EXPECT_EQ(group, 127);
    EXPECT_EQ(p[PreparedReferenceSize], CodeAdd);
    EXPECT_EQ(p[PreparedReferenceSize + 1], PreparedLiteral);
    ValueCell* literal = nullptr;
    // Behind the reference come the operator and the literal marker, one byte each, and then the
    // address of the cell that holds the 1. It is copied out for the same reason of alignment.
    std::memcpy(&literal, p + PreparedReferenceSize + 2, sizeof(literal));
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->Type(), TypeInteger);
    // The end mark is part of the prepared length, so a walk over the bytes meets it inside the
    // block.
    EXPECT_EQ(p[prepared.Length() - 1], CodeEnd);
    FullValueCell out;
    EvaluateParameter(CurrentDataSession(), Scope(), kind, prepared.Data(), prepared.Length(), TypeAsStored,
                      SubtypeNotGiven, out);
    // 41 from the variable plus the literal 1. The literal keeps its integer type, so the sum is
    // an integer too.
    EXPECT_EQ(out.GetInteger(), 42);
    // The literal cell is followed by the evaluation above, so it is given back only now.
    ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
    // A single short reference is read directly and not prepared.
    Compiled single = Compile(Calculation, "%x");
    // The return value is false, and the caller goes on with the stored bytes, as Prepared does.
    EXPECT_FALSE(PrepareParameter(Calculation, single.bytes.data(), static_cast<int32_t>(single.bytes.size()),
                                  kind, prepared));
}

TEST_F(Evaluator, AFailedAssignmentLeavesTheTargetEmptyWithTheError) {
    // A value to lose: if the assignment left its target alone, the 5 would still be there at the
    // end.
    SetLocalInteger("%%t", 5);
    Compiled target = Compile(Calculation, "%%t");
    VariableReference reference;
    reference.Init();
    int32_t end = static_cast<int32_t>(target.bytes.size());
    ASSERT_TRUE(reference.DecodeToken(Scope(), target.bytes.data(), 0, end));
    // The name is plain text to the compiler, so this compiles and fails only when it is
    // evaluated.
    Compiled failing = Compile(Calculation, "valueof('nothing here')");
    ASSERT_EQ(failing.error, 0);
    // Cleared, so that the code found afterwards must come from the assignment.
    Interpreter().pendingErrorCode = 0;
    // The error is reported twice, as the return value and as the pending error of the
    // interpreter.
    int16_t error = EvaluateAndAssign(CurrentDataSession(), Scope(), reference, Calculation,
                                      failing.bytes.data(), static_cast<int32_t>(failing.bytes.size()));
    EXPECT_EQ(error, ErrorNameNotResolved);
    EXPECT_EQ(Interpreter().pendingErrorCode, ErrorNameNotResolved);
    Outcome value = Stored("%%t");
    // The old 5 is gone: after a failure the target holds an empty character value.
    EXPECT_EQ(value.text, "");
    EXPECT_EQ(value.type, TypeCharacter);
    // The failed evaluation has to give back its stack cells like a successful one.
    EXPECT_EQ(EvaluatorStack::Instance().depth, -1);
    reference.Clear();
    Interpreter().pendingErrorCode = 0;
}

TEST_F(Evaluator, ResultCellOfToCellIsTheStackCell) {
    Compiled compiled = Compile(Calculation, "1+2");
    ValueCell* result = nullptr;
    // The return value is the error, 0 here, while the value itself is reached through the
    // pointer.
    EXPECT_EQ(EvaluateParameterToCell(CurrentDataSession(), Scope(), Calculation, compiled.bytes.data(),
                                      static_cast<int32_t>(compiled.bytes.size()), result),
              0);
    ASSERT_NE(result, nullptr);
    // No copy is made, so the pointer is good for reading until the stack is used again.
    EXPECT_EQ(result, &EvaluatorStack::Instance().Cell(0));
    EXPECT_EQ(result->GetInteger(), 3);
}

} // namespace

namespace {

// The list #L1 of three lines over the local %v (2, 5 and 11), made the
// current list.
class ListFunctions : public Evaluator {
protected:
    void SetUp() override {
        Evaluator::SetUp();
        if (HasFatalFailure())
            return;
        // The column of the list is defined over this variable, so it has to exist before its
        // token is decoded below.
        SetLocalInteger("%v", 0);
        Compiled local = Compile(Calculation, "%v");
        VariableReference column;
        column.Init();
        int32_t end = static_cast<int32_t>(local.bytes.size());
        ASSERT_TRUE(column.DecodeToken(Scope(), local.bytes.data(), 0, end));
        int16_t error = 0;
        ListObject* list = ListObject::NewList(error, nullptr);
        ASSERT_NE(list, nullptr);
        int16_t n = 0;
        FieldType type;
        type.valueType = TypeInteger;
        ASSERT_EQ(list->DefineColumn(n, &column, type), 0);
        // DefineColumn has read the reference by now; the list is filled by line and column number
        // from here on.
        column.Clear();
        list->SetLineCount(3);
        const int32_t values[] = {2, 5, 11};
        for (int32_t line = 1; line <= 3; ++line) {
            FullValueCell value;
            value.SetInteger(values[line - 1]);
            // Lines and columns count from 1 and the array from 0, hence line - 1.
            list->SetCellValue(line, 1, value, false);
        }
        list->SetCurrentLine(2);
        m_list.Init();
        m_list.SetAddress(Scope());
        m_list.m_group = 100;
        m_list.m_field = 231;
        ValueCell* cell = nullptr;
        // Gives the cell of the list variable itself, so the list is put in place without running
        // an assignment.
        CurrentDataSession()->GetValuePointer(m_list, cell, true);
        ASSERT_NE(cell, nullptr);
        cell->SetList(list, true);
        // Functions that name no list work on the current one; without this they would not find
        // the three lines.
        SetCurrentListReference(m_list);
    }
    void TearDown() override {
        // The reference is cleared while the base fixture still stands.
        m_list.Clear();
        Evaluator::TearDown();
    }
    VariableReference m_list;
};

// The lines add up to 2 + 5 + 11 = 18. listsum evaluates its argument on each line, so %v * 2
// gives 4 + 10 + 22 = 36 and %v + 1 gives 3 + 6 + 12 = 21. The types follow the operators: the sum
// of products is a number, the sum of integers an integer. listtotal(5;%v) finds nothing to add
// and gives the integer 0.
TEST_F(ListFunctions, CellsTotalsAndSums) {
    const Case cases[] = {
        {"listtotal(%v)", "18", TypeNumber},      {"listtotal(1;%v)", "18", TypeNumber},
        {"listtotal(5;%v)", "0", TypeInteger},    {"listcell(3;%v)", "11", TypeInteger},
        {"listcell(1;1;%v)", "2", TypeInteger},   {"listcell(0;%v)", "5", TypeInteger},
        {"listsum(%v)", "18", TypeInteger},       {"listsum(%v * 2)", "36", TypeNumber},
        {"listsum(1;%v + 1)", "21", TypeInteger}, {"listsum(%v) + 1", "19", TypeInteger},
    };
    for (const Case& c : cases) {
        Outcome stored = Stored(c.text);
        EXPECT_EQ(stored.text, c.shown) << c.text;
        EXPECT_EQ(stored.type, c.type) << c.text;
        // Walking the lines has to work from prepared references as well, not just from stored
        // tokens.
        EXPECT_EQ(Prepared(c.text).text, c.shown) << c.text;
    }
    // The functions visit lines while they run; afterwards the session must not be left pointing
    // at one.
    EXPECT_EQ(CurrentDataSession()->LastListLine(), nullptr);
}

// The list stays the current one and only loses its lines, so the functions run over nothing and
// give 0 instead of an empty text.
TEST_F(ListFunctions, AnEmptyListSumsToZero) {
    ValueCell* cell = nullptr;
    CurrentDataSession()->GetValuePointer(m_list, cell, true);
    static_cast<ListObject*>(cell->GetList(false))->SetLineCount(0);
    EXPECT_EQ(Stored("listsum(%v)").text, "0");
    EXPECT_EQ(Stored("listsum(1;%v)").text, "0");
    EXPECT_EQ(Stored("listtotal(%v)").text, "0");
}

// Functions whose table, row or number is not there either give empty text or leave an error.
// lookup leaves its error in the session, classdiff in the interpreter, so the test clears and
// reads both places.
TEST_F(Evaluator, FunctionsOfNeighboursNotYetThere) {
    DataSession* session = CurrentDataSession();
    session->SetError(0, true);
    FullValueCell out;
    Compiled lookup = Compile(Calculation, "lookup('x';1)");
    ASSERT_EQ(lookup.error, 0);
    EvaluateParameter(session, Scope(), Calculation, lookup.bytes.data(),
                      static_cast<int32_t>(lookup.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(session->PendingError(), ErrorNoLookupTable);
    session->SetError(0, true);
    EXPECT_EQ(Stored("con(1.5;'a')").text, "1.5a");
    // With three texts the result keeps the character type and is not turned into a number.
    EXPECT_EQ(Stored("min('b';'a';'c')").type, TypeCharacter);
    EXPECT_EQ(Stored("sqlinfo('x')").text, "");
    EXPECT_EQ(Stored("sys(99999)").text, "");
    EXPECT_EQ(Stored("sys(99999)").type, TypeCharacter);
    Interpreter().pendingErrorCode = 0;
    EXPECT_EQ(Stored("classdiff(1;2)").text, "");
    EXPECT_EQ(Interpreter().pendingErrorCode, ErrorClassDifferenceRow);
    Interpreter().pendingErrorCode = 0;
}
} // namespace

namespace {

TEST_F(Evaluator, APreparedKindInStoredBytesFollowsNoPointer) {
    // Kind 37 with a literal marker and a pointer that no preparation made.
    uint8_t forged[1 + sizeof(void*) + 1] = {PreparedLiteral};
    const uintptr_t bogus = 0x12345678;
    // Copied in, because the pointer starts at offset 1 and may not be aligned.
    std::memcpy(forged + 1, &bogus, sizeof bogus);
    forged[sizeof forged - 1] = CodeEnd;
    FullValueCell out;
    EvaluateParameter(CurrentDataSession(), Scope(), PreparedCalculationKind, forged, sizeof forged,
                      TypeAsStored, SubtypeNotGiven, out);
    // An empty kind of answer is expected; reading at that address would most likely end the test
    // program.
    EXPECT_EQ(out.Type(), TypeCharacter);
    // Releasing has to leave the unknown pointer alone too, as it belongs to no literal cell.
    ReleasePreparedCalculation(PreparedCalculationKind, forged, sizeof forged);

    // A copy made for an owner evaluates as its source and is given back.
    Compiled compiled = Compile(Calculation, "2 * (3 + 4)");
    int16_t kind = 0;
    uint8_t* copy = nullptr;
    int32_t length = 0;
    // With true the copy is prepared and its kind changes accordingly; copy and length come back
    // to the caller, who has to hand them to ReleasePreparedCopy together with the kind.
    ExtractPreparedOperands(true, Calculation, compiled.bytes.data(),
                            static_cast<int32_t>(compiled.bytes.size()), kind, copy, length);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kind, PreparedCalculationKind);
    EvaluateParameter(CurrentDataSession(), Scope(), kind, copy, length, TypeAsStored, SubtypeNotGiven, out);
    // 2 * (3 + 4), evaluated from the copy alone.
    EXPECT_EQ(Show(out).text, "14");
    ReleasePreparedCopy(kind, copy, length);
    // With false the bytes are copied as they are and the kind stays, so the copy equals the
    // compiled bytes. The variables are reused, which is why the first copy has been given back
    // before.
    ExtractPreparedOperands(false, Calculation, compiled.bytes.data(),
                            static_cast<int32_t>(compiled.bytes.size()), kind, copy, length);
    EXPECT_EQ(kind, Calculation);
    EXPECT_EQ(Bytes(copy, copy + length), compiled.bytes);
    ReleasePreparedCopy(kind, copy, length);
}

// A list keeps its kind when it is prepared, as its items are prepared inside it: here a
// calculation, a text and a plain reference.
TEST_F(Evaluator, PreparedItemListsReleaseTheirCells) {
    Compiled list = Compile(9, "1+2;'a';%q");
    ASSERT_EQ(list.error, 0);
    MemoryBlock prepared;
    int16_t kind = 0;
    ASSERT_TRUE(
        PrepareParameter(9, list.bytes.data(), static_cast<int32_t>(list.bytes.size()), kind, prepared));
    EXPECT_EQ(kind, 9);
    FullValueCell out;
    // The kinds 128 and 129 pick the first and second item from the prepared list as they do from
    // a stored one: 1 + 2 = 3 and the text a.
    EvaluateParameter(CurrentDataSession(), Scope(), 128, prepared.Data(), prepared.Length(), TypeAsStored,
                      SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "3");
    EvaluateParameter(CurrentDataSession(), Scope(), 129, prepared.Data(), prepared.Length(), TypeAsStored,
                      SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "a");
    ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
    // Released cells are not followed any more.
    EvaluateParameter(CurrentDataSession(), Scope(), 129, prepared.Data(), prepared.Length(), TypeAsStored,
                      SubtypeNotGiven, out);
    // The block still has its bytes here, but the item whose cell was released gives empty text
    // instead of the old a.
    EXPECT_EQ(Show(out).text, "");
}

} // namespace

namespace {

// Searches and rows call the evaluator through functions installed at run time and not directly.
// The test finds both slots filled and gets 6 * 7 = 42 through each of them.
TEST_F(Evaluator, SearchesAndRowsReachTheEvaluator) {
    ASSERT_TRUE(SearchCalculationsInstalled());
    Compiled compiled = Compile(Calculation, "6*7");
    FullValueCell out;
    InstalledSearchCalculations().EvaluateParameter(
        CurrentDataSession(), Scope(), Calculation, compiled.bytes.data(),
        static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    EXPECT_EQ(Show(out).text, "42");
    ASSERT_TRUE(RowServices().evaluator.evaluateToCell.Installed());
    FullValueCell row;
    // This way in takes no scope and no kind, and gives its answer in the cell passed last.
    RowServices().evaluator.evaluateToCell(CurrentDataSession(), compiled.bytes.data(),
                                           static_cast<int32_t>(compiled.bytes.size()), row);
    EXPECT_EQ(Show(row).text, "42");
}

} // namespace

namespace {

// The text writes its literal with a point while the comma is the decimal separator. It is still
// read as 1.5, and only the result is shown with the comma: 1.5 + 1 is 2,5 in both forms.
TEST_F(Evaluator, NumbersReadWithTheDecimalSeparatorOfTheSettings) {
    uint8_t decimal = DecimalSeparator(), thousands = ThousandsSeparator();
    SetNumberSeparators(',', '.');
    Outcome sum = Stored("1.5 + 1");
    Outcome prepared = Prepared("1.5 + 1");
    // Put back before the checks; the outcomes are copies and do not change with the separators.
    SetNumberSeparators(decimal, thousands);
    EXPECT_EQ(sum.text, "2,5");
    EXPECT_EQ(prepared.text, "2,5");
}

// The O in the format makes a null visible as a word. With 6R the four letters are set to the
// right in six places, which gives two blanks in front.
TEST_F(Evaluator, NullShownAsItsText) {
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    SetLocal("%%n", null);
    EXPECT_EQ(Stored("jst(%%n;'O')").text, "NULL");
    EXPECT_EQ(Stored("jst(%%n;'6RO')").text, "  NULL");
}

} // namespace

namespace {

TEST_F(Evaluator, BracketTextsHeadOptionsAndShortcuts) {
    FullValueCell out;
    Compiled bracket = Compile(14, "x[2*2]y[[z");
    ASSERT_EQ(bracket.error, 0);
    EvaluateParameter(CurrentDataSession(), Scope(), 14, bracket.bytes.data(),
                      static_cast<int32_t>(bracket.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    // Kind 14 treats brackets as kind 0 does: [2*2] becomes 4 and [[ becomes one bracket.
    EXPECT_EQ(Show(out).text, "x4y[z");
    Compiled head = Compile(63, "abc /all (1;2)");
    ASSERT_EQ(head.error, 0);
    EvaluateParameter(CurrentDataSession(), Scope(), 63, head.bytes.data(),
                      static_cast<int32_t>(head.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    // The text and its option are put together without the blank between them, and the part in
    // parentheses is not in the value.
    EXPECT_EQ(Show(out).text, "abc/all");
    Compiled shortcut = Compile(21, "con('F';'1')");
    ASSERT_EQ(shortcut.error, 0);
    // Makes sure of the second byte before it is read in the next check.
    ASSERT_GE(shortcut.bytes.size(), 2u);
    EXPECT_EQ(shortcut.bytes[1], 1);
    Compiled direct = Compile(21, "F1");
    ASSERT_EQ(direct.error, 0);
    // The key is worked out by joining F and 1, and has to end up as the same bytes as the key
    // written directly.
    EvaluateParameter(CurrentDataSession(), Scope(), 21, shortcut.bytes.data(),
                      static_cast<int32_t>(shortcut.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    out.GetText(bytes, length, false);
    // The direct form has two bytes in front of the key, which the evaluated value does not carry.
    EXPECT_EQ(Bytes(bytes, bytes + length), Bytes(direct.bytes.begin() + 2, direct.bytes.end()));
}

} // namespace

namespace {

TEST_F(Evaluator, ExternalCallArgumentsWhileOneRuns) {
    FullValueCell out;
    VariableReference* reference = nullptr;
    // No external call is running yet, so even the count is answered by a character value and not
    // by a number.
    GetExternalCallArgument(210, 0, out, reference);
    EXPECT_EQ(out.Type(), TypeCharacter);
    // As function 84 sets it around its call: two arguments in cells 3, 4.
    EvaluatorStack& stack = EvaluatorStack::Instance();
    EvaluationFrame frame;
    // The arguments lie in neighbouring stack cells, and the call record names the first of them.
    stack.Cell(3).SetInteger(5);
    stack.Cell(4).SetData(TypeCharacter, "x", 1, 0);
    // The record keeps the address of the local frame, so it has to be emptied again before the
    // test ends.
    stack.ExternalCall() = {3, 2, &frame, 2};
    GetExternalCallArgument(210, 0, out, reference);
    // 210 asks for the number of arguments; from 211 on the arguments follow in order, so 211 is
    // the 5 and 212 the x.
    EXPECT_EQ(out.GetInteger(), 2);
    GetExternalCallArgument(201, 0, out, reference);
    EXPECT_EQ(out.GetInteger(), 0);
    GetExternalCallArgument(211, 0, out, reference);
    EXPECT_EQ(out.GetInteger(), 5);
    GetExternalCallArgument(212, 0, out, reference);
    EXPECT_EQ(Show(out).text, "x");
    GetExternalCallArgument(213, 0, out, reference);
    // An argument past the count gives empty text; cells beyond the call are not shown.
    EXPECT_EQ(Show(out).text, "");
    GetExternalCallArgument(200, 0, out, reference);
    EXPECT_EQ(out.Type(), TypeCharacter);
    GetExternalCallArgument(211, 240, out, reference);
    // The first argument is a plain number in a cell, so there is no variable to hand back.
    EXPECT_EQ(reference, nullptr);
    // Without this, later queries would still see the call and follow its frame.
    stack.ExternalCall() = {};
    // Without the component registry an external function gives empty text.
    EXPECT_EQ(Stored("X12(1;2)").text, "");
}

// What the host is given at each external call: the id, the arguments it
// reads, and its result put in the call's result cell.
std::string g_externalCalls;

// Stands in for the host. It asks for the count and the arguments in the way a real external
// would, writes them to the log, and answers with id * 100 plus their sum, so a result tells both
// who was called and with what: X12(7;2) gives 1200 + 9 = 1209.
int16_t RecordExternalCall(const ItemAddress&, uint32_t entryId) {
    g_externalCalls += "X" + std::to_string(entryId) + "(";
    FullValueCell out;
    VariableReference* reference = nullptr;
    GetExternalCallArgument(210, 0, out, reference);
    int32_t count = out.GetInteger();
    int32_t sum = 0;
    for (int32_t k = 0; k < count; ++k) {
        // Arguments are numbered from 211, so k counts from 0.
        GetExternalCallArgument(211 + k, 0, out, reference);
        g_externalCalls += (k > 0 ? ";" : "") + std::to_string(out.GetInteger());
        sum += out.GetInteger();
    }
    g_externalCalls += ") ";
    EvaluatorStack& stack = EvaluatorStack::Instance();
    // The answer goes straight into the stack cell that the call record names; the return value 0
    // says only that no error occurred.
    stack.Cell(stack.ExternalCall().resultCell).SetInteger(static_cast<int32_t>(entryId) * 100 + sum);
    return 0;
}

TEST_F(Evaluator, ExternalFunctionsGetTheirIdArgumentsAndResultCellInBothForms) {
    auto& service = ProgramState().externals.callFunction;
    // Puts the service back at the end of the test. The present one is read into it before the
    // recorder is installed.
    struct Restore {
        decltype(service.Installation()) installed;
        ~Restore() { ProgramState().externals.callFunction = installed; }
    } restore{service.Installation()};
    service = RecordExternalCall;
    const struct {
        const char* text;
        const char* calls;
        const char* shown;
    } cases[] = {
        {"X12()", "X12() ", "1200"},
        {"X12(7;2)", "X12(7;2) ", "1209"},
        // A call in an argument, and calls on both sides of an operator.
        {"X12(7;X13(5)+1)", "X13(5) X12(7;1306) ", "2513"},
        {"X3(1)+X4(X5())", "X3(1) X5() X4(500) ", "1201"},
        {"2*X12(3)", "X12(3) ", "2406"},
    };
    // The calls must come inside out and from left to right. For X12(7;X13(5)+1) the inner call
    // gives 1300 + 5 = 1305, the argument becomes 1306, and the outer one gives 1200 + 7 + 1306 =
    // 2513. An inner call runs while the outer one already holds its 7, which must survive it.
    for (const auto& c : cases) {
        for (bool prepared : {false, true}) {
            // The recorder appends, so the log is emptied for each form; otherwise the second run
            // would show the calls of both.
            g_externalCalls.clear();
            Outcome outcome = prepared ? Prepared(c.text) : Stored(c.text);
            EXPECT_EQ(g_externalCalls, c.calls) << c.text << (prepared ? " prepared" : " stored");
            EXPECT_EQ(outcome.text, c.shown) << c.text << (prepared ? " prepared" : " stored");
        }
    }
}

} // namespace

namespace {

// asc gives the code in the Windows table and chr takes one. With a and b tied together by the
// tables, asc('a') is 98 instead of 97, and chr(98) leads back to a.
TEST_F(Evaluator, CharacterCodesCrossTheCharacterTables) {
    // Stored 'a' is Windows 'b', and back.
    uint8_t toWindows[256], toStored[256];
    // Starts with tables that map each byte to itself, so the pair changed below is the only
    // difference.
    for (int i = 0; i < 256; ++i)
        toWindows[i] = toStored[i] = static_cast<uint8_t>(i);
    toWindows['a'] = 'b';
    toStored['b'] = 'a';
    CharacterTable savedToWindows, savedToStored;
    // The tables serve the whole program, so their contents are copied before they are replaced.
    savedToWindows.CopyFrom(StoredToWindowsTable());
    savedToStored.CopyFrom(WindowsToStoredTable());
    StoredToWindowsTable().SetTable(1, toWindows);
    WindowsToStoredTable().SetTable(2, toStored);
    Outcome code = Stored("asc('a';1)");
    Outcome text = Stored("chr(98)");
    // The evaluations are done and their outcomes copied, so the old tables return before the
    // checks.
    StoredToWindowsTable().CopyFrom(savedToWindows);
    WindowsToStoredTable().CopyFrom(savedToStored);
    EXPECT_EQ(code.text, "98");
    EXPECT_EQ(text.text, "a");
}

} // namespace
