// Reading a line's parameters for command handlers, the prepared parameter
// of cached lines, and rewriting lines: external command numbers and the
// renumbering of a method's local variables.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "library/store/integer_map.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_code.h"
#include "method/method_services.h"
#include "method/store/parameter_access.h"
#include "method/store/reference_renumbering.h"
#include "method/stored_method_line.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// Compiles short texts into parameter bytes, puts them into command lines and checks what the
// access functions read back: texts, conditions, numbers, lists of values and values stored in a
// variable. Later tests encode a line and read it through CachedCommandLine, or rewrite the field
// numbers inside the lines of a MethodCode. Compiling a text also declares its local variables in
// the fixture, so the order of compiling decides which field number a local gets. Variable values
// live in the current data session, where they must be set before a line that uses them is
// evaluated.
constexpr int16_t Calculation = 1;
// Stands in lines whose test looks at the parameters and not at the command.
constexpr uint16_t AnyCommand = 1;

class ParameterAccess : public ParameterTextTest {
protected:
    // Compiles the text as the given kind and stores the bytes as parameter n. A failed ASSERT
    // leaves only this helper, so the test is marked as failed but runs on with the parameter
    // unset.
    void SetParameter(EditableCommandLine& line, int16_t n, int16_t kind, const std::string& text) {
        Compiled compiled = Compile(kind, text);
        ASSERT_EQ(compiled.error, 0) << text;
        line.SetParameter(n, static_cast<uint8_t>(kind), compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()));
    }
    // Evaluates parameter 0 and returns the result as text, so "2 > 1" gives "1". It takes the
    // base type CommandLine, which lets editable and cached lines share it.
    std::string Text(CommandLine& line) {
        String255 out;
        GetParameterText(line, Scope(), out, false);
        return std::string(reinterpret_cast<const char*>(out.Text()), static_cast<size_t>(out.Length()));
    }
    // Copies the stored bytes of parameter 0, or returns none when it is absent. The last argument
    // is false so that a prepared form is not asked for.
    Bytes Parameter0(CommandLine& line) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        return bytes == nullptr ? Bytes() : Bytes(bytes, bytes + length);
    }
};

TEST_F(ParameterAccess, ConditionsAndTexts) {
    // A condition goes by the number, not by whether there is any text: 1.5 is true, while 'x' is
    // false although its text is not empty.
    struct Case {
        const char* text;
        bool condition;
        const char* shown;
    } cases[] = {
        {"0", false, "0"}, {"1.5", true, "1.5"}, {"''", false, ""}, {"2 > 1", true, "1"}, {"'x'", false, "x"},
    };
    for (const Case& c : cases) {
        EditableCommandLine line(AnyCommand);
        SetParameter(line, 0, Calculation, c.text);
        EXPECT_EQ(EvaluateParameterAsCondition(line, Scope()), c.condition) << c.text;
        EXPECT_EQ(Text(line), c.shown) << c.text;
    }
    EditableCommandLine absent(AnyCommand);
    EXPECT_FALSE(EvaluateParameterAsCondition(absent, Scope()));
    EXPECT_EQ(Text(absent), "");
    String255 raw;
    GetParameterRawText(absent, false, raw);
    EXPECT_EQ(raw.Length(), 0);
}

TEST_F(ParameterAccess, NumbersFromIntegersOrCalculations) {
    EditableCommandLine line(AnyCommand);
    EXPECT_EQ(line.GetFirstNumber(Scope()), 0);
    line.SetFirstNumber(7);
    EXPECT_EQ(line.GetFirstNumber(Scope()), 7);
    Compiled product = Compile(Calculation, "2*3");
    // A number can be held as a calculation in place of an integer; it is evaluated when read, so
    // 2*3 comes back as 6. The first number was set as a plain 7, which is why its tokens have
    // length 0 below.
    line.SetSecondNumberTokens(Calculation, product.bytes.data(), static_cast<int32_t>(product.bytes.size()));
    EXPECT_EQ(line.GetSecondNumber(Scope()), 6);
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetSecondNumberTokens(kind, bytes, length, false);
    EXPECT_EQ(kind, Calculation);
    EXPECT_EQ(Bytes(bytes, bytes + length), product.bytes);
    line.GetFirstNumberTokens(kind, bytes, length, false);
    EXPECT_EQ(length, 0);
}

TEST_F(ParameterAccess, MultiValueParameters) {
    // A semicolon alone does not make a parameter multi-value, since NAME;CITY of kind 3 gives
    // false. The length must agree with the result: above 0 for true, still 0 for false.
    struct Case {
        int16_t kind;
        const char* text;
        bool multi;
    } cases[] = {
        {4, "x(1;2)", true},
        {4, "x", false},
        {3, "NAME;CITY", false},
        {9, "1;2", true},
    };
    for (const Case& c : cases) {
        EditableCommandLine line(AnyCommand);
        SetParameter(line, 0, c.kind, c.text);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        EXPECT_EQ(GetMultiValueParameter(line, bytes, length, false), c.multi) << c.text;
        EXPECT_EQ(length > 0, c.multi) << c.text;
    }
}

TEST_F(ParameterAccess, EvaluatingIntoAVariable) {
    EditableCommandLine line(AnyCommand);
    // Parameter 1 is a decoy: had the call below for parameter 2 read it, the variable would hold
    // "ab" and not "x1".
    SetParameter(line, 1, Calculation, "'a' + 'b'");
    SetParameter(line, 2, Calculation, "con('x';1)");
    Compiled target = Compile(Calculation, "%%t");
    VariableReference reference;
    reference.Init();
    int32_t end = static_cast<int32_t>(target.bytes.size());
    ASSERT_TRUE(reference.DecodeToken(Scope(), target.bytes.data(), 0, end));
    EXPECT_EQ(EvaluateParameterInto(line, 2, Scope(), reference), 0);
    FullValueCell value;
    CurrentDataSession()->GetValue(reference, TypeAsStored, SubtypeNotGiven, value);
    String255 text;
    value.FormatText(text, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length())),
              "x1");
    // An absent parameter stores the empty text.
    EXPECT_EQ(EvaluateParameterInto(line, 3, Scope(), reference), 0);
    CurrentDataSession()->GetValue(reference, TypeAsStored, SubtypeNotGiven, value);
    value.FormatText(text, false);
    EXPECT_EQ(text.Length(), 0);
    reference.Clear();
}

TEST_F(ParameterAccess, ExternalCommandNumbers) {
    EditableCommandLine line(AnyCommand);
    SetParameter(line, 0, 8, "3(1;2)");
    EXPECT_EQ(GetExternalCommandNumber(line, Scope()), 3);
    // Replaces the number in front and keeps the bracketed values, so 3(1;2) turns into 12(1;2).
    line.SetExternalCommandNumber(Scope(), 12);
    EXPECT_EQ(GetExternalCommandNumber(line, Scope()), 12);
    EXPECT_EQ(Show(8, Parameter0(line)), "(1;2)");
    EXPECT_EQ(GetSubParameterCount(Parameter0(line).data(), static_cast<int32_t>(Parameter0(line).size())),
              3);

    // Setting a number on a line without parameter 0 creates the parameter. The first line is read
    // again afterwards to show that the two do not affect each other.
    EditableCommandLine empty(AnyCommand);
    empty.SetExternalCommandNumber(Scope(), 12);
    EXPECT_EQ(GetExternalCommandNumber(empty, Scope()), 12);
    EXPECT_EQ(GetExternalCommandNumber(line, Scope()), 12);
    // A plain calculation is not an external command, so the result is 0 even though the text is
    // 12.
    EditableCommandLine other(AnyCommand);
    SetParameter(other, 0, Calculation, "12");
    EXPECT_EQ(GetExternalCommandNumber(other, Scope()), 0);
}

TEST_F(ParameterAccess, TextLinesStayAsTheyAre) {
    EditableCommandLine text(145);
    const uint8_t words[] = {'a', 'b'};
    text.SetParameter(0, 16, words, 2);
    // The line already holds raw text, so both calls return 1 and leave its command and bytes as
    // they were.
    EXPECT_EQ(text.ConvertToTextLine(Scope(), Scope()), 1);
    EXPECT_EQ(text.Command(), 145);
    EXPECT_EQ(Parameter0(text), (Bytes{'a', 'b'}));
    EXPECT_EQ(text.RecompileTextLine(Scope(), nullptr, nullptr), 1);
    EXPECT_EQ(Parameter0(text), (Bytes{'a', 'b'}));
}

TEST_F(ParameterAccess, CachedLinesKeepParameterZeroPrepared) {
    // Gives the local %x the value 40 in the data session before any line is evaluated; the
    // results 42 and 40 below depend on it.
    Compiled local = Compile(Calculation, "%x");
    VariableReference reference;
    reference.Init();
    int32_t end = static_cast<int32_t>(local.bytes.size());
    ASSERT_TRUE(reference.DecodeToken(Scope(), local.bytes.data(), 0, end));
    FullValueCell forty;
    forty.SetInteger(40);
    CurrentDataSession()->SetValue(reference, forty);
    reference.Clear();

    EditableCommandLine line(AnyCommand);
    SetParameter(line, 0, Calculation, "%x + 2");
    MemoryBlock code;
    // The block must have its full size and length before Encode writes at offset 0. The cached
    // line is built over this block, so the block has to outlive it.
    code.Resize(line.GetEncodedSize());
    code.SetLength(line.GetEncodedSize());
    line.Encode(code, 0);
    {
        CachedCommandLine cached(BlockPosition{code.Header(), 0}, code.Length());
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cached.GetParameter(0, kind, bytes, length, true);
        EXPECT_EQ(kind, PreparedCalculationKind);
        // The second call must return the same pointer, which shows that the prepared form is made
        // once and then reused.
        const uint8_t* first = bytes;
        cached.GetParameter(0, kind, bytes, length, true);
        EXPECT_EQ(bytes, first);
        EXPECT_EQ(Text(cached), "42");
        EXPECT_TRUE(EvaluateParameterAsCondition(cached, Scope()));
    }
    // A single reference is kept as it is.
    EditableCommandLine single(AnyCommand);
    SetParameter(single, 0, Calculation, "%x");
    MemoryBlock singleCode;
    singleCode.Resize(single.GetEncodedSize());
    singleCode.SetLength(single.GetEncodedSize());
    single.Encode(singleCode, 0);
    CachedCommandLine cached(BlockPosition{singleCode.Header(), 0}, singleCode.Length());
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cached.GetParameter(0, kind, bytes, length, true);
    // Asking for the prepared form changes nothing here: %x alone keeps its kind, and evaluating
    // it still gives 40.
    EXPECT_EQ(kind, Calculation);
    EXPECT_EQ(Text(cached), "40");
}

// A method whose lines use some of its locals.
class LocalRenumbering : public ParameterAccess {
protected:
    void SetUp() override {
        ParameterAccess::SetUp();
        if (HasFatalFailure())
            return;
        // Declares %a, %b and %c as fields 1, 2 and 3.
        ASSERT_EQ(Compile(Calculation, "%a+%b+%c").error, 0);
        EditableCommandLine first(AnyCommand);
        SetParameter(first, 0, Calculation, "%a+1");
        m_code.ReplaceLine(1, first);
        EditableCommandLine second(AnyCommand);
        SetParameter(second, 0, 9, "%c;2");
        m_code.ReplaceLine(2, second);
        // The method gets a copy of the fixture's locals, so removing or renumbering fields in
        // m_code is not done on the fixture's own definition. %b is declared but used by neither
        // line.
        int16_t error = 0;
        m_code.SetLocalVariables(Scope(), RecordDefinition::RecordDefinitionCopy(*Locals(), error), true,
                                 true);
        m_code.BuildLineOffsets();
    }
    // Decodes the line afresh from m_code, so it shows the code as rewritten and not the line that
    // was put in.
    Bytes LineParameter(int16_t n) {
        EditableCommandLine line;
        m_code.DecodeLineEditable(n, line);
        return Parameter0(line);
    }
    MethodCode m_code;
};

TEST_F(LocalRenumbering, AMapRenumbersTheFieldsOfItsGroup) {
    IntegerMap map(IntegerMapRenumberFields, GroupMethodLocals);
    // Moves %a from field 1 to 2 and %c from 3 to 300. In the long token the number is in the last
    // two bytes, 1 * 256 + 44 = 300; seven bytes replace two, so the length before it goes from 2
    // to 7.
    map.Set(1, 2);
    map.Set(3, 300);
    bool changed = false;
    EXPECT_EQ(m_code.RenumberReferences(Scope(), map, changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(LineParameter(1), (Bytes{0xFF, 0x02, 1, '1'}));
    // The long token form of field 300 grows the item and its length.
    EXPECT_EQ(LineParameter(2), (Bytes{2, 2, 7, 127, 0, 0, 0, 127, 1, 44, 1, 1, '2'}));
    // A map of another group changes nothing.
    IntegerMap other(IntegerMapRenumberFields, 125);
    // The first line now uses field 2, so this entry would match it if the group were ignored. The
    // flag is still true from the call before, so the call has to clear it itself.
    other.Set(2, 1);
    m_code.RenumberReferences(Scope(), other, changed);
    EXPECT_FALSE(changed);
}

TEST_F(LocalRenumbering, UnusedLocalsAreRemovedAndTheRestCloseUp) {
    m_code.RemoveUnusedLocalVariables(Scope());
    RecordDefinition* locals = m_code.GetLocalVariables(false);
    ASSERT_NE(locals, nullptr);
    int16_t n = 0;
    EXPECT_FALSE(locals->FindField(String255("%b"), n, false));
    // With %b gone, %c moves from field 3 to 2, and the token in the second line must follow. %a
    // stays field 1, so the first line keeps its bytes.
    ASSERT_TRUE(locals->FindField(String255("%c"), n, false));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(LineParameter(1), (Bytes{0xFF, 0x01, 1, '1'}));
    EXPECT_EQ(LineParameter(2), (Bytes{2, 2, 2, 0xFF, 0x02, 1, 1, '2'}));
}

TEST_F(LocalRenumbering, MergingMatchesLocalsByName) {
    MethodCode other;
    EditableCommandLine line(AnyCommand);
    // The other method's only local, field 1, is named %c.
    RecordDefinition* definitions = Fields({"%c"});
    // The token is written by hand as field 1, because compiling %c in this fixture would already
    // give field 3.
    const uint8_t token[] = {0xFF, 0x01, 1, '5'};
    line.SetParameter(0, Calculation, token, 4);
    other.ReplaceLine(1, line);
    other.SetLocalVariables(Scope(), definitions, true, true);
    m_code.MergeLocalVariablesFrom(Scope(), other, false, true);
    // The offsets are built after the merge has rewritten the line from field 1 to 3, the place of
    // %c in m_code, and before the line is decoded.
    other.BuildLineOffsets();
    EditableCommandLine merged;
    other.DecodeLineEditable(1, merged);
    EXPECT_EQ(Parameter0(merged), (Bytes{0xFF, 0x03, 1, '5'}));
}

} // namespace
