// Calculations evaluated by their decoded steps (method/eval/calculation_cache.h)
// against the evaluator reading their bytes: the same result cell, bit for
// bit, the same end of the scan and result depth, in both forms; and what
// makes a kept decoded form no longer hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_services.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// Runs calculations along two paths and compares snapshots of the two results, so most tests here
// need no expected value. A text is compiled into bytes, the bytes are evaluated from position 0
// and again from position 1, and both runs fill a Shown that is compared as a whole. ExpectTheSame
// does this for the stored form and, where there is one, for the prepared form. A few tests call
// EvaluateDecodedCalculation directly, to see whether the decoded steps take a calculation or
// leave it. The fixture must have set its four variables first, and the evaluator stack and the
// number separators are shared by the whole program.
constexpr int16_t Calculation = 1;

// What a result cell shows of itself.
struct Shown {
    int32_t type = 0;
    int32_t subtype = 0;
    int32_t kind = 0;
    std::string text;
    // The bits of the number when the cell is of inline kind; it stays 0 for other kinds, whose
    // value is then compared through the text.
    uint64_t payload = 0;
    // Where the scan stopped, counted from the first byte of the calculation and not of the padded
    // buffer.
    int32_t end = 0;
    int16_t error = 0;
    int16_t resultDepth = 0;

    // Compares member by member. As payload is an integer, 0.0 and -0.0 count as different and a
    // not-a-number equals itself when its bits do.
    bool operator==(const Shown&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a Shown
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "type " << shown.type << " subtype " << shown.subtype << " kind " << shown.kind << " text '"
               << shown.text << "' payload " << shown.payload << " end " << shown.end << " error "
               << shown.error << " depth " << shown.resultDepth;
}

class DecodedCalculations : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        // One cell is refilled for the four variables: %a is the integer 6, %b the number 9.25
        // with two decimals, %t the text 'text' and %n a null of character type.
        FullValueCell value;
        value.SetInteger(6);
        SetLocal("%a", value);
        value.SetNumber(9.25, 2);
        SetLocal("%b", value);
        value.SetData(TypeCharacter, "text", 4, 0);
        SetLocal("%t", value);
        value.SetNullOfType(TypeCharacter, 0);
        SetLocal("%n", value);
    }
    // Writes a variable through its own compiled token: the name is compiled as a calculation, the
    // token is decoded into a reference, and the session stores the value there. The tests thus
    // need no knowledge of where a variable lives. A failed assertion leaves this helper but not
    // its caller.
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
    // The calculation evaluated from position 0, where its decoded steps
    // take it, or from position 1 behind a byte that is not read, where the
    // evaluator reads its bytes.
    Shown Evaluate(const std::vector<uint8_t>& bytes, bool prepared, bool byTheEvaluator) {
        std::vector<uint8_t> padded;
        int32_t start = 0;
        if (byTheEvaluator) {
            // The filler shifts the calculation by one byte, which is what makes the evaluator
            // read it; its own value plays no part because the scan starts behind it.
            padded.push_back(CodeEnd);
            start = 1;
        }
        padded.insert(padded.end(), bytes.begin(), bytes.end());
        EvaluationFrame frame;
        ValueCell* result = nullptr;
        Shown shown;
        // Goes in as the length of the buffer and comes back as the position where the scan ended.
        shown.end = static_cast<int32_t>(padded.size());
        EvaluateCalculation(frame, CurrentDataSession(), Scope(), padded.data(), start, shown.end, result,
                            shown.error, prepared);
        // Makes the two runs comparable: three bytes read to their end give 3 from position 0, and
        // 4 - 1 = 3 from position 1.
        shown.end -= start;
        // Read at once, because the stack is shared and the next evaluation sets its depth anew.
        shown.resultDepth = EvaluatorStack::Instance().resultDepth;
        shown.type = result->Type();
        shown.subtype = result->Subtype();
        shown.kind = result->Kind();
        // The inline number is read from cells of this kind alone. Its bits are copied rather than
        // compared as text, since formatting could hide a difference in the last places.
        if (result->Kind() == KindInline) {
            double payload = result->InlineNumber();
            std::memcpy(&shown.payload, &payload, sizeof shown.payload);
        }
        String255 text;
        result->FormatText(text, false);
        shown.text.assign(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
        return shown;
    }
    // Both ways agree for the stored and the prepared form of the text.
    void ExpectTheSame(const std::string& text) {
        Compiled compiled = Compile(Calculation, text);
        // Leaves this helper only, so the loop in the test goes on with its next text.
        ASSERT_EQ(compiled.error, 0) << text;
        std::vector<uint8_t> stored(compiled.bytes.begin(), compiled.bytes.end());
        for (int turn = 0; turn < 2; ++turn) // the second finds the decoded form kept
            EXPECT_EQ(Evaluate(stored, false, false), Evaluate(stored, false, true)) << text;
        MemoryBlock block;
        int16_t kind = 0;
        // A calculation may have no prepared form, as with a single short reference such as %a;
        // the stored form has then been compared and nothing is left to release.
        if (!PrepareParameter(Calculation, compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()),
                              kind, block))
            return;
        // The copied bytes hold the same pointers to literal cells as the block does. The block
        // must therefore stay unreleased until the last evaluation of the copy.
        std::vector<uint8_t> prepared(block.Data(), block.Data() + block.Length());
        for (int turn = 0; turn < 2; ++turn)
            EXPECT_EQ(Evaluate(prepared, true, false), Evaluate(prepared, true, true)) << text;
        ReleasePreparedCalculation(kind, block.Data(), block.Length());
    }
};

// Covers operators, literals and brackets, with the edges of the integer range among them:
// 2147483647 + %a is 2147483653 and no longer fits 32 bits, -2147483647 - 1 is the lowest value
// that fits, and negating that one leaves the range again. The comparisons of %b with 9.249 and
// 9.25 sit next to its two decimals.
TEST_F(DecodedCalculations, GiveWhatTheEvaluatorGives) {
    const char* texts[] = {
        "%a + %b * 2 - %b / 3",
        "%a",
        "%b",
        "%t",
        "%n",
        "%a + %n",
        "%t + 1",
        "-%b",
        "--%a",
        "-(%a + 1)",
        "(%a + 2) * (%b - 1)",
        "%a / 0",
        "%b * 1e99 * 1e99",
        "2147483647 + %a",
        "%a - 2147483647 - 10",
        "%a > %b",
        "%a <= 6",
        "%t = 'text'",
        "%t <> 'other'",
        "%a & %b | 0",
        "1 < 2 = 1",
        "1.5 + 1.25",
        "2e3 + 1",
        ".5 * 4",
        "'a''b'",
        "''",
        "\"x\"\"y\"",
        "'abc' < %t",
        "(((%a)))",
        "max(%a; %b) + 1",
        "%a + len(%t)",
        "%b = 9.249",
        "%b = 9.25",
        "%b > 9.25",
        "%a < %b",
        "%a = 6",
        "0.001 & 1",
        "0.5 & 2",
        "%b | 0",
        "0 | 0.0001",
        "-%b < 0",
        "-(%a > 1)",
        "(%a < 7) + (%b >= 9)",
        "-2147483647 - 1",
        "-(-2147483647 - 1)",
        "%a <> %b * 0",
    };
    for (const char* text : texts)
        ExpectTheSame(text);
}

// The mod cases cross signs, a zero divisor, nulls, and the lowest integer with -1, which a plain
// 32-bit remainder in C++ cannot compute. The long con call holds many operands at once; should it
// end in an error, both ways have to give the same one, as Shown carries it.
TEST_F(DecodedCalculations, PlainFunctionsGiveWhatTheEvaluatorGives) {
    const char* texts[] = {
        "mod(%a; 4) = 2",
        "mod(%b; 2)",
        "mod(-%b; 2) + 1",
        "mod(%a; 0)",
        "mod(-%a; 3)",
        "mod(-%a; 4)",
        "mod(0; -3)",
        "mod(-2147483647 - 1; -1)",
        "mod(%a; -4)",
        "mod(%a; %n)",
        "mod(%n; 3)",
        "mod(mod(%a * 7; 5); 3) * 2",
        "con(%t; '-'; mod(%a; 4))",
        "con(%t)",
        "con(%a; %b; %n)",
        "con(%t; con('x'; %a); 'y') = 'text6.00y'",
        "con(%t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t; %t)",
        "not(%a) + not(0)",
        "abs(-%a) + abs(%b - 10)",
        "abs(-2147483647 - 1)",
        "int(%b) + int(-2.5)",
        "mid(%t; 2; 2)",
        "mid(%t; 0; 9)",
        "mid(%t; 5; 1)",
        "pos('x'; %t) + pos('t'; %t)",
        "pos(%a; 16)",
        "chk(%t; 'a'; 'z')",
        "upp(%t) = 'TEXT'",
        "low(upp(%t))",
        "cap('two words')",
        "pow(2; %a) + sqr(%b) + compound(5; 2)",
        "exp(1) + ln(%b) + log(100)",
        "sin(%a) + cos(%a) + tan(%a)",
        "asin(0.5) + acos(0.5) + atan(%b) + atan2(1; %a)",
        "fact(%a)",
        "rnd(%b; 1)",
        "asc(%t; 2)",
        "isnull(%n) + isnull(%a)",
        "rgb(%a; 2; 3)",
    };
    for (const char* text : texts)
        ExpectTheSame(text);
}

TEST_F(DecodedCalculations, PlainFunctionsAreDecodedWithEveryArgument) {
    // A plain function of arguments that are all present is decoded; one
    // short of an argument is the evaluator's, as are the functions that
    // read more than their argument cells.
    const std::pair<const char*, bool> cases[] = {
        {"mod(%a; 4) = 2", true},     {"con(%t; '-'; mod(%a; 10))", true},
        {"upp(mid(%t; 2; 2))", true}, {"abs()", false},
        {"nameof(%a)", false},        {"sys(1)", false},
        {"eval('1+2')", false},
    };
    for (const auto& [text, decoded] : cases) {
        Compiled compiled = Compile(Calculation, text);
        // abs() passes this check although its argument is missing, so turning it away is up to
        // the decoder and not to the compiler.
        ASSERT_EQ(compiled.error, 0) << text;
        ValueCell* result = nullptr;
        // The return value says whether the decoded steps took the calculation; false leaves it to
        // the evaluator, and the result cell is not looked at here.
        EXPECT_EQ(EvaluateDecodedCalculation(CurrentDataSession(), Scope(), compiled.bytes.data(),
                                             static_cast<int32_t>(compiled.bytes.size()), false, result),
                  decoded)
            << text;
    }
    // Stored bytes the compiler does not make: a function left open at the
    // end, short of its last argument, or given fewer or more arguments
    // than it takes.
    const std::vector<std::vector<uint8_t>> bytes = {
        {FunctionRemainder, '7', CodeSeparator, '4'},
        {FunctionRemainder, '7', CodeCloseBracket},
        {FunctionRemainder, '7', CodeCloseBracket, CodeEqual, '0'},
        {FunctionRemainder, '7', CodeSeparator, '4', CodeSeparator, '5', CodeCloseBracket, CodeAdd, '1'},
        {FunctionRemainder, '7', CodeSeparator, CodeCloseBracket},
        {FunctionJoin, '1', CodeSeparator, '2', CodeSeparator},
        {FunctionJoin, CodeSeparator, '1', CodeCloseBracket},
        {FunctionJoin, '1', CodeSeparator, '2', CodeCloseBracket, CodeAdd, '3'},
        {FunctionRemainder, '7', CodeSeparator, '4', CodeSeparator, '1', CodeCloseBracket},
    };
    // No value is expected of such bytes, only agreement. The first row, for example, is mod(7;4
    // without its closing bracket.
    for (const auto& calculation : bytes)
        EXPECT_EQ(Evaluate(calculation, false, false), Evaluate(calculation, false, true))
            << calculation.size();
}

TEST_F(DecodedCalculations, StoredBytesBuiltByHand) {
    // "]" ends the calculation of the stored form; a number runs to its
    // code, whatever its characters; a quote left open runs to the end; an
    // operator or a bracket may lack its operand.
    const std::vector<std::vector<uint8_t>> cases = {
        {'1', CodeAdd, '2', ']', CodeAdd, '5'},
        {'1', '2', 'x', CodeAdd, '1'},
        {'1', CodeAdd, CodeQuote, 'a'},
        {CodeOpenBracket, '1', CodeAdd, '2'},
        {'4', CodeMultiply, CodeUnaryMinus, '3'},
        {CodeQuote, 1, 'q', CodeQuote, CodeAdd, '1'},
        {'1', CodeAdd},
        {CodeAdd, '1'},
        {CodeOpenBracket, CodeCloseBracket},
        {CodeOpenBracket, '1', CodeCloseBracket, CodeOpenBracket, CodeCloseBracket},
    };
    // In the first row the scan has to end at the "]" after 1 + 2 on both ways, which the compared
    // end position shows. The byte count stands in for a text in the message.
    for (const auto& bytes : cases)
        EXPECT_EQ(Evaluate(bytes, false, false), Evaluate(bytes, false, true)) << bytes.size();
}

TEST_F(DecodedCalculations, LiteralsFollowTheSeparatorsOfNow) {
    // The separators belong to the whole program, so they are kept here and put back below before
    // anything is checked.
    uint8_t decimal = DecimalSeparator(), thousands = ThousandsSeparator();
    Compiled compiled = Compile(Calculation, "1.5 + %a");
    std::vector<uint8_t> stored(compiled.bytes.begin(), compiled.bytes.end());
    Shown point = Evaluate(stored, false, false);
    SetNumberSeparators(',', '.');
    // The bytes are the same as a moment ago and only the separators differ, so a decoded form
    // kept from the first evaluation must not answer with its old literal.
    Shown comma = Evaluate(stored, false, false);
    Shown commaByTheEvaluator = Evaluate(stored, false, true);
    SetNumberSeparators(decimal, thousands);
    // 1.5 + 6 with the point as decimal separator.
    EXPECT_EQ(point.text, "7.5");
    EXPECT_EQ(comma, commaByTheEvaluator);
    // With the old separators back, the first result has to return in full, type and bits
    // included.
    EXPECT_EQ(Evaluate(stored, false, false), point);
}

TEST_F(DecodedCalculations, AReleasedPreparedFormIsNotTakenForANewOne) {
    // The literals of a new prepared form may take the places of those of
    // one released: its bytes are then the same, its values not.
    for (int n = 1; n <= 4; ++n) {
        // For n = 1 the text is "1.5 * 2.25".
        std::string text = std::to_string(n) + ".5 * " + std::to_string(n + 1) + ".25";
        Compiled compiled = Compile(Calculation, text);
        MemoryBlock block;
        int16_t kind = 0;
        ASSERT_TRUE(PrepareParameter(Calculation, compiled.bytes.data(),
                                     static_cast<int32_t>(compiled.bytes.size()), kind, block));
        ValueCell* result = nullptr;
        // Asserted, so that a calculation handed back to the evaluator cannot pass unnoticed.
        ASSERT_TRUE(EvaluateDecodedCalculation(CurrentDataSession(), Scope(), block.Data(), block.Length(),
                                               true, result));
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        result->GetNumber(value, decimals, ok);
        // Halves times quarters are exact in binary, so the doubles may be compared for equality:
        // n = 1 gives 1.5 * 2.25 = 3.375.
        EXPECT_EQ(value, (n + 0.5) * (n + 1.25)) << text;
        // Released within the turn, which frees the literal cells for the next preparation to use
        // again.
        ReleasePreparedCalculation(kind, block.Data(), block.Length());
    }
}

TEST_F(DecodedCalculations, FunctionsAndNotationAreTheEvaluators) {
    for (const char* text : {"max(1; 2)", "len('abc')", "%a + len(%t)"}) {
        Compiled compiled = Compile(Calculation, text);
        ValueCell* result = nullptr;
        // One such function anywhere is enough to leave the whole calculation to the evaluator, as
        // %a + len(%t) shows.
        EXPECT_FALSE(EvaluateDecodedCalculation(CurrentDataSession(), Scope(), compiled.bytes.data(),
                                                static_cast<int32_t>(compiled.bytes.size()), false, result))
            << text;
    }
    Compiled compiled = Compile(Calculation, "%a * 2");
    ValueCell* result = nullptr;
    EXPECT_TRUE(EvaluateDecodedCalculation(CurrentDataSession(), Scope(), compiled.bytes.data(),
                                           static_cast<int32_t>(compiled.bytes.size()), false, result));
    // The result is the bottom cell of the shared stack and not a copy, so it has to be read
    // before the next evaluation.
    EXPECT_EQ(result, &EvaluatorStack::Instance().Cell(0));
}

} // namespace
