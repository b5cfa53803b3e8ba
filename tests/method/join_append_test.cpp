// Calculate V as con(V;...): the join onto its own target, appended in
// place, leaves V, the error and the error recorded exactly as the join
// evaluated whole and stored leaves them, for the text form, the prepared
// form and a cached line's decoded form, turn after turn; also where an
// argument reads V, fails, or is a number, and where V's field is too
// short for the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/eval/decoded_line.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_state.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

constexpr int16_t Calculation = 1;

// A value as it is held: its type and the bytes of its text.
struct Held {
    int32_t type = 0;
    std::string text;
    int16_t error = 0;
    int32_t pending = 0;
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& held) {
    return out << "type " << held.type << " error " << held.error << " pending " << held.pending << " \""
               << held.text << "\"";
}

// How the line is run.
enum class Way { Whole, Text, Prepared, Decoded };

class JoinAppend : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        FullValueCell null;
        null.SetNullOfType(TypeCharacter, 0);
        SetVariable("%n", null);
        FullValueCell seven;
        seven.SetInteger(7);
        SetVariable("%i", seven);
    }
    void TearDown() override {
        Interpreter().pendingErrorCode = 0;
        ParameterTextTest::TearDown();
    }

    bool Reference(const std::string& name, VariableReference& reference) {
        Compiled compiled = Compile(Calculation, name);
        reference.Init();
        int32_t end = static_cast<int32_t>(compiled.bytes.size());
        return compiled.error == 0 && reference.DecodeToken(Scope(), compiled.bytes.data(), 0, end);
    }
    void SetVariable(const std::string& name, ValueCell& value) {
        VariableReference reference;
        ASSERT_TRUE(Reference(name, reference));
        CurrentDataSession()->SetValue(reference, value);
        reference.Clear();
    }
    Held Read(VariableReference& reference, int16_t error) {
        FullValueCell value;
        CurrentDataSession()->GetValue(reference, TypeAsStored, SubtypeNotGiven, value);
        Held held;
        held.type = value.Type();
        const uint8_t* text = nullptr;
        int32_t count = 0;
        value.GetText(text, count, false);
        if (text != nullptr && count > 0)
            held.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(count));
        held.error = error;
        held.pending = Interpreter().pendingErrorCode;
        return held;
    }

    // V after each of turns runs of "Calculate target as {calculation}",
    // target starting as start. Whole is the join evaluated as one
    // calculation and stored, as the evaluator does it.
    std::vector<Held> Run(Way way, const std::string& target, ValueCell& start,
                          const std::string& calculation, int turns) {
        std::vector<Held> seen;
        Compiled compiled = Compile(Calculation, calculation);
        EXPECT_EQ(compiled.error, 0) << calculation;
        SetVariable(target, start);
        VariableReference reference;
        EXPECT_TRUE(Reference(target, reference));
        MemoryBlock prepared;
        int16_t kind = Calculation;
        const uint8_t* bytes = compiled.bytes.data();
        auto length = static_cast<int32_t>(compiled.bytes.size());
        if (way == Way::Prepared || way == Way::Decoded) {
            EXPECT_TRUE(PrepareParameter(Calculation, bytes, length, kind, prepared));
            bytes = prepared.Data();
            length = prepared.Length();
        }
        DecodedLine* decoded = MakeDecodedLine();
        DataSession* session = CurrentDataSession();
        for (int turn = 0; turn < turns; ++turn) {
            Interpreter().pendingErrorCode = 0;
            int16_t error = 0;
            switch (way) {
            case Way::Whole: {
                ValueCell* result = nullptr;
                error = EvaluateParameterToCell(session, Scope(), kind, bytes, length, result);
                session->SetValue(reference, *result);
                break;
            }
            case Way::Text:
            case Way::Prepared:
                error = EvaluateAndAssign(session, Scope(), reference, kind, bytes, length);
                break;
            case Way::Decoded:
                error = EvaluateAndAssignDecoded(session, Scope(), reference, *decoded, kind, bytes, length);
                break;
            }
            EXPECT_EQ(EvaluatorStack::Instance().depth, -1);
            seen.push_back(Read(reference, error));
        }
        DeleteDecodedLine(decoded);
        if (kind == PreparedCalculationKind)
            ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
        reference.Clear();
        return seen;
    }
};

struct JoinCase {
    const char* target;
    const char* calculation;
    // The target's value at the start: a text, or with number a number.
    const char* start;
    bool number;
    int turns;
};

const JoinCase JoinCases[] = {
    // Literals, variables and calculated arguments.
    {"%%v", "con(%%v;'abcde')", "", false, 4},
    {"%%v", "con(%%v;'-';mod(%i;10))", "x", false, 4},
    {"%%v", "con(%%v;(1+2)*3;'|';%i*%i;-%i)", "", false, 3},
    {"%%v", "con(%%v;pick(%i>5;'no';'yes');upp('ab');mid('abcdef';2;3))", "", false, 3},
    {"%%v", "con(%%v;'';%n;'.')", "a", false, 3},
    {"%%v", "con(%%v)", "a", false, 2},
    // Numbers become text as con() makes them.
    {"%%v", "con(%%v;1.5;2e3;7/2;0.1+0.2;2147483647+1)", "", false, 2},
    // Arguments that read V itself see it whole.
    {"%%v", "con(%%v;%%v)", "ab", false, 4},
    {"%%v", "con(%%v;len(%%v);'|';mid(%%v;1;3))", "abc", false, 4},
    {"%%v", "con(%%v;con(%%v;'-'))", "q", false, 3},
    // An argument that fails: V is stored empty and the error recorded.
    {"%%v", "con(%%v;'a';valueof('nothing here'))", "kept", false, 2},
    {"%%v", "con(%%v;valueof('nothing here');len(%%v))", "kept", false, 1},
    // Left to the evaluator: a text evaluated.
    {"%%v", "con(%%v;eval('1+2'))", "", false, 3},
    // A target that is a number.
    {"%%w", "con(%%w;'x';mod(7;4))", "5", true, 3},
    // A field of 100 characters fills and then holds.
    {"TOTAL", "con(TOTAL;'0123456789';mod(%i;10))", "", false, 12},
    {"TOTAL", "con(TOTAL;TOTAL)", "abc", false, 7},
};

TEST_F(JoinAppend, EveryWayLeavesWhatTheWholeJoinLeaves) {
    for (const JoinCase& c : JoinCases) {
        SCOPED_TRACE(c.calculation);
        FullValueCell start;
        if (c.number)
            start.SetInteger(std::stoi(c.start));
        else
            start.SetData(TypeCharacter, c.start, static_cast<int32_t>(std::string(c.start).size()), 0);
        std::vector<Held> whole = Run(Way::Whole, c.target, start, c.calculation, c.turns);
        ASSERT_EQ(static_cast<int>(whole.size()), c.turns);
        for (Way way : {Way::Text, Way::Prepared, Way::Decoded}) {
            SCOPED_TRACE(static_cast<int>(way));
            std::vector<Held> seen = Run(way, c.target, start, c.calculation, c.turns);
            for (int turn = 0; turn < c.turns; ++turn)
                EXPECT_EQ(seen[turn], whole[turn]) << "turn " << turn;
        }
    }
}

// What the table's whole joins give, so that the comparison above compares
// the values meant.
TEST_F(JoinAppend, TheWholeJoinsGiveTheValuesMeant) {
    FullValueCell start;
    start.SetData(TypeCharacter, "ab", 2, 0);
    EXPECT_EQ(Run(Way::Decoded, "%%v", start, "con(%%v;%%v)", 3).back().text, "abababababababab");
    EXPECT_EQ(Run(Way::Decoded, "%%v", start, "con(%%v;len(%%v);'|')", 2).back().text, "ab2|4|");
    EXPECT_EQ(Run(Way::Decoded, "%%v", start, "con(%%v;1.5;7/2)", 1).back().text, "ab1.53.5");
    std::vector<Held> failed = Run(Way::Decoded, "%%v", start, "con(%%v;'a';valueof('nothing here'))", 1);
    EXPECT_EQ(failed.back().text, "");
    EXPECT_NE(failed.back().error, 0);
    EXPECT_EQ(failed.back().pending, failed.back().error);
    std::vector<Held> filled = Run(Way::Decoded, "TOTAL", start, "con(TOTAL;'0123456789')", 11);
    EXPECT_EQ(filled.back().text.size(), 100u);
    EXPECT_EQ(filled.back().text.substr(0, 12), "ab0123456789");
}

} // namespace
