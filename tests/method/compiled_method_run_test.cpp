// Methods compiled from text and run on the method queue with the
// program's own commands: loops, calculations, calls with a parameter and a
// returned value, and texts grown by con().
#include "tests/method/compiled_run_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/host/action_queue.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "method/debugger.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "tests/support/test_clock.h"

namespace {

using namespace method_compiler_test;

class CompiledMethodRunTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
    }
    void ReleaseTables() override { m_table.reset(); }
    void Store(int16_t row, const char* name, const std::string& text) { StoreIn(*m_table, row, name, text); }
    bool Run(int16_t method) {
        bool ran = RunShowing(method);
        for (const std::string& shown : m_shown)
            ADD_FAILURE() << "shown: " << shown;
        return ran;
    }
    // Runs the method; what it shows is left in m_shown.
    bool RunShowing(int16_t method) { return RunShowingIn(m_class, method); }
    double ClassNumber(int16_t field) {
        FullValueCell value;
        ClassValueIn(m_class, field, value);
        return NumberOf(value);
    }
    void ClassValue(int16_t field, FullValueCell& value) { ClassValueIn(m_class, field, value); }
    static std::string Shown(FullValueCell& value) {
        String255 text;
        value.FormatText(text, false);
        return Str(text);
    }
    std::string ClassText(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(ClassScope());
        reference.m_group = GroupClassVariables;
        reference.m_field = field;
        FullValueCell value;
        GetVariableValue(reference, TypeAsStored, 255, value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    ItemAddress ClassScope() const {
        ItemAddress address;
        address.SetFromLibraryItem(m_library, m_class);
        return address;
    }

    void ExpectCallsByNameReachTheMethodOfNow(const std::string& cache);

    std::unique_ptr<ClassMethodTable> m_table;
};

// The lines before "End of parameters" declare the parameters, those after
// it the method's other locals.
TEST_F(CompiledMethodRunTest, ALoopAndACallGiveTheirResults) {
    Store(1, "Sum",
          "Cache this method\r\nClass variable RESULT (Number 0dp)\r\nEnd of parameters\r\n"
          "Local variable I (Long integer)\r\nLocal variable TOTAL (Number 0dp)\r\n"
          "Calculate TOTAL as {0}\r\nFor I from 1 to 1000 step 1\r\n"
          "Calculate TOTAL as {TOTAL+I}\r\nEnd for\r\nCalculate RESULT as {TOTAL}");
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(ClassNumber(1), 500500);
    Store(2, "AddOne", "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+1}");
    Store(3, "Calls",
          "Class variable CALLED (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
          "Local variable X (Number 0dp)\r\nFor I from 1 to 100 step 1\r\n"
          "Call method AddOne (X) returning X\r\nEnd for\r\nCalculate CALLED as {X}");
    ASSERT_TRUE(Run(3));
    EXPECT_EQ(ClassNumber(2), 100);
    Store(4, "Appends",
          "Class variable LENGTH (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
          "Local variable V (Character 10000000)\r\nFor I from 1 to 1000 step 1\r\n"
          "Calculate V as {con(V;'abcde')}\r\nEnd for\r\nCalculate LENGTH as {len(V)}");
    ASSERT_TRUE(Run(4));
    EXPECT_EQ(ClassNumber(3), 5000);
}

// A text grown by con() into itself, cached (grown where it is held) and
// decoded (joined by the evaluator), gives the same text: numbers and
// variables appended as their text, the text itself appended to itself,
// cut to the field's length, short fields as long ones.
TEST_F(CompiledMethodRunTest, ATextGrownIntoItselfIsTheJoinedText) {
    auto repeated = [](const std::string& part, size_t length) {
        std::string text;
        while (text.size() < length)
            text += part;
        return text.substr(0, length);
    };
    std::string counted;
    for (int i = 1; i <= 120; ++i)
        counted += std::to_string(i) + "-";
    struct Case {
        const char* declaration;
        const char* start;
        const char* append;
        int count;
        std::string expected;
    };
    const Case cases[] = {
        {"Character 300", "", "con(V;'abc')", 150, repeated("abc", 300)},
        {"Character 100000", "", "con(V;I;'-')", 120, counted},
        {"Character 1000", "'x'", "con(V;V)", 12, std::string(1000, 'x')},
        {"Character 100", "'y'", "con(V;'ab';W)", 60, "y" + repeated("ab.", 99)},
    };
    int16_t row = 10;
    for (const Case& c : cases) {
        std::string body = std::string("Class variable RESULT (Character 100000)\r\nEnd of parameters\r\n") +
                           "Local variable I (Long integer)\r\nLocal variable V (" + c.declaration +
                           ")\r\nLocal variable W (Character 10)\r\nCalculate W as {'.'}\r\n" +
                           (c.start[0] != 0 ? std::string("Calculate V as {") + c.start + "}\r\n" : "") +
                           "For I from 1 to " + std::to_string(c.count) + " step 1\r\nCalculate V as {" +
                           c.append + "}\r\nEnd for\r\nCalculate RESULT as {V}";
        Store(row, "Decoded", body);
        ASSERT_TRUE(Run(row)) << c.append;
        EXPECT_EQ(ClassText(1), c.expected) << c.append;
        Store(static_cast<int16_t>(row + 1), "Cached", "Cache this method\r\n" + body);
        ASSERT_TRUE(Run(static_cast<int16_t>(row + 1))) << c.append;
        EXPECT_EQ(ClassText(1), c.expected) << c.append;
        row = static_cast<int16_t>(row + 2);
    }
}

// A call's values go to the parameters by their places, those declared
// after the end of the parameters too; a local variable takes none.
TEST_F(CompiledMethodRunTest, CallValuesGoToParametersAndNotToLocalVariables) {
    Store(20, "WithLocal",
          "Parameter X (Number 0dp)\r\nEnd of parameters\r\nLocal variable Y (Number 0dp)\r\n"
          "Set return value {X+Y}");
    Store(21, "WithOptional",
          "Parameter X (Number 0dp)\r\nEnd of parameters\r\nParameter Y (Number 0dp)\r\n"
          "Set return value {X+Y}");
    Store(22, "Caller",
          "Class variable LOCAL (Number 0dp)\r\nClass variable OPTIONAL (Number 0dp)\r\n"
          "End of parameters\r\nCall method WithLocal (1;5) returning LOCAL\r\n"
          "Call method WithOptional (1;5) returning OPTIONAL");
    ASSERT_TRUE(Run(22));
    EXPECT_EQ(ClassNumber(1), 1);
    EXPECT_EQ(ClassNumber(2), 6);
}

// A cached method called again and again (its frame kept between the calls)
// starts each call with its locals as declared, however the call before
// left them: numbers 0, texts empty. The callee adds what it finds to its
// parameter and then changes every local; SUM is the parameters alone.
TEST_F(CompiledMethodRunTest, ACachedMethodCalledAgainStartsWithItsLocalsAsDeclared) {
    Store(30, "Leaves",
          "Cache this method\r\nParameter P (Number 0dp)\r\nEnd of parameters\r\n"
          "Local variable L (Number 0dp)\r\nLocal variable T (Character 20)\r\n"
          "Calculate P as {P+L*100+len(T)*10}\r\nCalculate L as {7}\r\nCalculate T as {'abc'}\r\n"
          "Set return value {P}");
    Store(31, "Caller",
          "Class variable SUM (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
          "Local variable R (Number 0dp)\r\nCalculate SUM as {0}\r\nFor I from 1 to 6 step 1\r\n"
          "Call method Leaves (I) returning R\r\nCalculate SUM as {SUM+R}\r\nEnd for");
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Run(31));
        EXPECT_EQ(ClassNumber(1), 21) << "run " << run;
    }
}

// A method called again and again, decoded as well as cached, starts each
// call with its locals as declared, however the call before left them, and
// the locals left by its earlier code never serve the code stored anew:
// here the same lines with the locals declared in the other order (which
// numbers them otherwise), and then with one more local before them.
TEST_F(CompiledMethodRunTest, AMethodCalledAgainEitherWayStartsWithTheLocalsOfItsCode) {
    const char* declarations[] = {
        "Local variable L (Number 0dp)\r\nLocal variable T (Character 20)",
        "Local variable T (Character 20)\r\nLocal variable L (Number 0dp)",
        "Local variable X (Character 3)\r\nLocal variable T (Character 20)\r\nLocal variable L (Number 0dp)",
    };
    for (const char* cache : {"", "Cache this method\r\n"}) {
        SCOPED_TRACE(cache);
        Store(
            36, "Caller",
            std::string(cache) +
                "Class variable SUM (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
                "Local variable R (Number 0dp)\r\nCalculate SUM as {0}\r\nFor I from 1 to 6 step 1\r\n"
                "Call method Leaves (I) returning R\r\nCalculate SUM as {SUM+R}\r\nEnd for");
        for (const char* declared : declarations) {
            SCOPED_TRACE(declared);
            Store(35, "Leaves",
                  std::string(cache) + "Parameter P (Number 0dp)\r\nEnd of parameters\r\n" + declared +
                      "\r\nCalculate P as {P+L*100+len(T)*10}\r\nCalculate L as {7}\r\n"
                      "Calculate T as {'abc'}\r\nSet return value {P}");
            for (int run = 0; run < 2; ++run) {
                ASSERT_TRUE(Run(36));
                EXPECT_EQ(ClassNumber(1), 21) << "run " << run;
            }
        }
    }
}

// A method that calls itself, cached and decoded: every level has locals
// of its own while the levels below it run, and the frames kept when the
// levels end serve the next run as new ones.
TEST_F(CompiledMethodRunTest, AMethodCallingItselfKeepsALevelsLocalsApart) {
    for (const char* cache : {"Cache this method\r\n", ""}) {
        SCOPED_TRACE(cache);
        Store(32, "Factorial",
              std::string(cache) +
                  "Parameter N (Number 0dp)\r\nEnd of parameters\r\n"
                  "Local variable M (Number 0dp)\r\nLocal variable R (Number 0dp)\r\n"
                  "Calculate R as {R+1}\r\nIf calculation {N>1}\r\nCalculate M as {N-1}\r\n"
                  "Call method Factorial (M) returning R\r\nCalculate R as {R*N}\r\nEnd if\r\n"
                  "Set return value {R}");
        Store(33, "Caller",
              "Class variable RESULT (Number 0dp)\r\nEnd of parameters\r\n"
              "Call method Factorial (6) returning RESULT");
        for (int run = 0; run < 3; ++run) {
            ASSERT_TRUE(Run(33));
            EXPECT_EQ(ClassNumber(1), 720) << "run " << run;
        }
    }
}

// Loops stepped turn by turn, each way: one level serving loops over
// variables of different groups and kinds one after another, and a method
// whose loop calls the method again, so that the same loop line steps the
// locals of every level of the calls. Each loop steps its own variable:
// the sums and the variables' last values are those worked out by hand.
TEST_F(CompiledMethodRunTest, EachLoopStepsItsOwnVariable) {
    const std::string variables = "Class variable A (Long integer)\r\nClass variable T (Number floating dp)\r\n"
                                  "Class variable LAST (Number floating dp)\r\n";
    struct Case {
        const char* name;
        std::string down;
        std::string caller;
        double a, t, last;
    };
    const Case cases[] = {
        {"loops at one level over variables of two groups",
         variables + "End of parameters",
         variables +
             "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable J (Number 2dp)\r\n"
             "Calculate T as {0}\r\nFor A from 1 to 5 step 1\r\nCalculate T as {T+A}\r\nEnd for\r\n"
             "For I from 1 to 4 step 1\r\nCalculate T as {T+I*10}\r\nEnd for\r\n"
             "For J from 0.5 to 2 step 0.5\r\nCalculate T as {T+J*100}\r\nEnd for\r\n"
             "Calculate LAST as {I+J}",
         6, 615, 7.5},
        // Down(n) adds 1 to n, and Down(n-1) at each of its turns: 1, 5, 21,
        // 94 for n of 1 to 4. The outermost call ends last.
        {"a loop that calls its own method",
         variables +
             "Parameter N (Long integer)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "For I from 1 to N step 1\r\nCalculate T as {T+I}\r\nIf calculation {N>1}\r\n"
             "Call method Down (N-1)\r\nEnd if\r\nEnd for\r\nCalculate A as {A+1}\r\n"
             "Calculate LAST as {I*10+N}",
         variables + "End of parameters\r\nCalculate A as {0}\r\nCalculate T as {0}\r\nCall method Down (4)",
         1 + 4 + 12 + 24, 94, 54},
    };
    // Both cases store their methods in the same rows: the call finds the
    // one method of its name.
    const int16_t row = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* cache : {"", "Cache this method\r\n"}) {
            SCOPED_TRACE(*cache != 0 ? "cached" : "ordinary");
            Store(row, "Down", cache + c.down);
            Store(static_cast<int16_t>(row + 1), "Caller", cache + c.caller);
            for (int run = 0; run < 2; ++run) {
                ASSERT_TRUE(Run(static_cast<int16_t>(row + 1)));
                EXPECT_EQ(ClassNumber(1), c.a) << "run " << run;
                EXPECT_EQ(ClassNumber(2), c.t) << "run " << run;
                EXPECT_EQ(ClassNumber(3), c.last) << "run " << run;
            }
        }
    }
}

// An assignment inside a reversible block is taken back when its method
// ends, one after the block is not, and a method the block calls records
// nothing of its own: whether the lines are cached or not, run after run.
TEST_F(CompiledMethodRunTest, AnAssignmentInAReversibleBlockIsTakenBackWhenTheMethodEnds) {
    const std::string variables = "Class variable A (Number 0dp)\r\nClass variable B (Number 0dp)\r\n"
                                  "Class variable C (Number 0dp)\r\nClass variable D (Number 0dp)\r\n";
    const int16_t row = 44;
    for (const char* cache : {"", "Cache this method\r\n"}) {
        SCOPED_TRACE(*cache != 0 ? "cached" : "ordinary");
        Store(row, "Inner", cache + variables + "End of parameters\r\nCalculate D as {D+1}");
        Store(static_cast<int16_t>(row + 1), "Reversed",
              cache + variables +
                  "End of parameters\r\nBegin reversible block\r\nCalculate A as {A+5}\r\n"
                  "Call method Inner\r\nEnd reversible block\r\nCalculate B as {A}");
        Store(static_cast<int16_t>(row + 2), "Outer",
              cache + variables +
                  "End of parameters\r\nCalculate A as {1}\r\nCalculate D as {0}\r\n"
                  "Call method Reversed\r\nCalculate C as {A}");
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(Run(static_cast<int16_t>(row + 2)));
            EXPECT_EQ(ClassNumber(2), 6) << "run " << run;
            EXPECT_EQ(ClassNumber(3), 1) << "run " << run;
            EXPECT_EQ(ClassNumber(1), 1) << "run " << run;
            EXPECT_EQ(ClassNumber(4), 1) << "run " << run;
        }
    }
}

// One return line hands its value to whichever variable each call returns
// into: class variables in turn, and a local of a new context at every
// call of the method that holds it, so a way kept from the call before
// never stores into the variable of another call.
TEST_F(CompiledMethodRunTest, AReturnedValueGoesToTheVariableOfEachCall) {
    const std::string variables =
        "Class variable A (Number 0dp)\r\nClass variable B (Number 0dp)\r\nClass variable S (Number 0dp)\r\n";
    const int16_t row = 40;
    for (const char* cache : {"", "Cache this method\r\n"}) {
        SCOPED_TRACE(*cache != 0 ? "cached" : "ordinary");
        Store(row, "AddOne", cache + variables + "Parameter X (Number 0dp)\r\nEnd of parameters\r\n"
                                                 "Set return value {X+1}");
        Store(static_cast<int16_t>(row + 1), "Middle",
              cache + variables +
                  "Parameter N (Number 0dp)\r\nEnd of parameters\r\nLocal variable Y (Number 0dp)\r\n"
                  "Call method AddOne (N) returning Y\r\nSet return value {Y*10}");
        Store(static_cast<int16_t>(row + 2), "Outer",
              cache + variables +
                  "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable M (Number 0dp)\r\n"
                  "Calculate A as {0}\r\nCalculate B as {0}\r\nCalculate S as {0}\r\n"
                  "For I from 1 to 10 step 1\r\nCall method AddOne (A) returning A\r\n"
                  "Call method AddOne (B*2) returning B\r\nCall method Middle (I) returning M\r\n"
                  "Calculate S as {S+M}\r\nEnd for");
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(Run(static_cast<int16_t>(row + 2)));
            EXPECT_EQ(ClassNumber(1), 10) << "run " << run;
            EXPECT_EQ(ClassNumber(2), 1023) << "run " << run;
            // (I + 1) * 10 for I of 1 to 10.
            EXPECT_EQ(ClassNumber(3), 650) << "run " << run;
        }
    }
}

// A method stored anew with its locals declared otherwise, between runs of
// a caller that calls it again and again: each run gives what the ordinary
// way gives, the locals of the earlier code never serving the new one.
TEST_F(CompiledMethodRunTest, AMethodWhoseLocalsAreRedeclaredGivesWhatTheOrdinaryWayGives) {
    const char* declarations[] = {
        "Parameter P (Number 0dp)\r\nEnd of parameters\r\nLocal variable L (Character 5)",
        "Parameter P (Character 5)\r\nEnd of parameters\r\nLocal variable L (Number 2dp)",
        "Parameter L (Number 2dp)\r\nParameter P (Number 0dp)\r\nEnd of parameters",
        "Parameter P (Long integer)\r\nEnd of parameters\r\nLocal variable M (Number 0dp)\r\n"
        "Local variable L (Character 5)",
    };
    auto run = [this, &declarations](bool cached) {
        std::string cache = cached ? "Cache this method\r\n" : "";
        Store(
            41, "Caller",
            cache +
                "Class variable R (Character 40)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
                "Local variable V (Character 10)\r\nCalculate R as {''}\r\n"
                "For I from 1 to 3 step 1\r\nCall method Callee (I*1.5) returning V\r\n"
                "Calculate R as {con(R;V;'/')}\r\nEnd for");
        std::vector<std::string> results;
        for (const char* declared : declarations) {
            Store(40, "Callee",
                  cache + declared + "\r\nCalculate L as {con(L;P)}\r\nSet return value {con(L;'.')}");
            m_shown.clear();
            RunShowing(41);
            m_queue.DeleteAll();
            results.push_back(ClassText(1));
            for (const std::string& shown : m_shown)
                results.push_back("shown " + shown);
        }
        return results;
    };
    std::vector<std::string> ordinary = run(false);
    EXPECT_EQ(run(true), ordinary);
    // By hand: the values rounded to the parameter's places, the local
    // empty at each call's start.
    EXPECT_EQ(ordinary[0].substr(0, 6), "2./3./");
}

// One line calls a method by its name, run again after each change of the
// class's methods: it reaches the method the class has under that name now
// (the first row that has lines), or fails when there is none, whether the
// line is a cached method's or one whose reading keeps the callee. Renames
// are made in place and not saved; each target adds its own row number to
// the value it is given.
void CompiledMethodRunTest::ExpectCallsByNameReachTheMethodOfNow(const std::string& cache) {
    auto target = [](int16_t row) {
        return "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+" + std::to_string(row) +
               "}";
    };
    auto rename = [this](int16_t row, const char* name) {
        m_table->SelectMethod(row);
        m_table->SetMethodName(String255(name));
    };
    Store(1, "Caller",
          cache + "Class variable RESULT (Number 0dp)\r\nEnd of parameters\r\n"
          "Calculate RESULT as {0}\r\nCall method Target (1000) returning RESULT");
    Store(10, "Target", target(10));
    MemoryBlock* replaced = nullptr;
    struct Step {
        const char* change;
        std::function<void()> make;
        double result;
    };
    const Step steps[] = {
        {"as stored", [] {}, 1010},
        {"another method stored", [&] { Store(12, "Spare", target(12)); }, 1010},
        {"renamed in place",
         [&] {
             rename(10, "Gone");
             rename(12, "Target");
         },
         1012},
        {"one of the name stored before it", [&] { Store(5, "Target", target(5)); }, 1005},
        {"the class's content kept", [&] { replaced = m_table->SaveToBlock(); }, 1005},
        // Row 5 goes and the rows after it move up: 12 is row 11 now.
        {"deleted", [&] { m_table->RemoveMethodRows(5, -1); }, 1012},
        {"the class's content replaced by the kept one",
         [&] {
             m_table.reset();
             m_library->RestoreItemFromBlock(m_class, replaced);
             delete replaced;
             int16_t error = 0;
             m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
             ASSERT_EQ(error, 0);
         },
         1005},
        {"its code emptied", [&] { Store(5, "Target", ""); }, 1012},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(Run(1));
            EXPECT_EQ(ClassNumber(1), step.result) << "run " << run;
        }
    }
    // No method of the name is left: the call fails, naming it.
    rename(12, "Other");
    RunShowing(1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].find("Target"), std::string::npos) << m_shown[0];
    m_shown.clear();
    rename(12, "Target");
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(ClassNumber(1), 1012);
}

TEST_F(CompiledMethodRunTest, ACachedCallByNameReachesTheMethodTheClassHasNow) {
    ExpectCallsByNameReachTheMethodOfNow("Cache this method\r\n");
}

TEST_F(CompiledMethodRunTest, AnOrdinaryCallByNameReachesTheMethodTheClassHasNow) {
    ExpectCallsByNameReachTheMethodOfNow("");
}

// A cached line's calculation is evaluated in its decoded form (the
// figures of numbers worked out directly, anything else on the stack): it
// stores what the evaluator stores, value, type and decimals, whatever the
// target's type, also when the line runs again with the ways it remembered.
TEST_F(CompiledMethodRunTest, ADecodedCalculationStoresWhatTheEvaluatorStores) {
    const char* calculations[] = {
        "A+B", "A-B*2",     "(A+B)*2", "A*B/4",   "B/0",     "B+2147483647", "-B-2147483647",
        "A+F", "F*F-A",     "B+B",     "A>B",     "A=A&B<0", "-A+B",         "B+'7'",
        "A+T", "((A)+(B))", "A-(B-A)", "B*1.005", "A/3+B",   "B-B-B",        "A+B+F+B",
    };
    const char* targets[] = {"Number 0dp", "Number 2dp", "Number floating dp", "Long integer",
                             "Character 10"};
    // Each target type is a class variable of its own: R0 is field 1, D
    // field 2, R1 to R4 fields 3 to 6.
    auto field = [](int k) { return static_cast<int16_t>(k == 0 ? 1 : k + 2); };
    int16_t row = 40;
    for (const char* calculation : calculations) {
        for (int k = 0; k < 5; ++k) {
            const char* target = targets[k];
            SCOPED_TRACE(std::string(calculation) + " into " + target);
            std::string body = "Class variable R" + std::to_string(k) + " (" + target +
                               ")\r\nClass variable D (Number 0dp)\r\nEnd of parameters\r\n"
                               "Local variable I (Long integer)\r\nLocal variable A (Number 2dp)\r\n"
                               "Local variable B (Long integer)\r\nLocal variable F (Number floating dp)\r\n"
                               "Local variable T (Character 10)\r\n"
                               "Calculate A as {1.25}\r\nCalculate B as {3}\r\nCalculate F as {0.1}\r\n"
                               "Calculate T as {'2.5'}\r\nFor I from 1 to 3 step 1\r\nCalculate R" +
                               std::to_string(k) + " as {" + calculation +
                               "}\r\nCalculate D as {D+1}\r\nEnd for";
            Store(row, "Decoded", body);
            ASSERT_TRUE(Run(row));
            FullValueCell expected;
            ClassValue(field(k), expected);
            double count = ClassNumber(2);
            Store(static_cast<int16_t>(row + 1), "Cached", "Cache this method\r\n" + body);
            ASSERT_TRUE(Run(static_cast<int16_t>(row + 1)));
            FullValueCell cached;
            ClassValue(field(k), cached);
            EXPECT_EQ(cached.Type(), expected.Type());
            EXPECT_EQ(cached.Subtype(), expected.Subtype());
            EXPECT_EQ(Shown(cached), Shown(expected));
            EXPECT_EQ(NumberOf(cached), NumberOf(expected));
            EXPECT_EQ(ClassNumber(2), count + 3);
            row = static_cast<int16_t>(row + 2);
        }
    }
    // A few by hand: the rounding to the target's places, an integer sum
    // past the integer range, a division by zero.
    struct Case {
        const char* calculation;
        int k;
        double expected;
    };
    const Case cases[] = {
        {"A+B", 0, 4},     {"A+B", 1, 4.25}, {"B+2147483647", 0, 2147483650.0},
        {"B/0", 2, 1e100}, {"A-B*2", 3, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calculation);
        Store(row, "ByHand",
              "Cache this method\r\nClass variable R" + std::to_string(c.k) + " (" + targets[c.k] +
                  ")\r\nEnd of parameters\r\nLocal variable A (Number 2dp)\r\n"
                  "Local variable B (Long integer)\r\nCalculate A as {1.25}\r\nCalculate B as {3}\r\n"
                  "Calculate R" +
                  std::to_string(c.k) + " as {" + c.calculation + "}");
        ASSERT_TRUE(Run(row));
        EXPECT_DOUBLE_EQ(ClassNumber(field(c.k)), c.expected);
        ++row;
    }
}

// A figure worked out from variables of one group goes straight into a
// target of that group; it must be stored as the target's column stores it
// when reached through its way (a target of another group), bit for bit,
// for every numeric kind of target and for plain and cached lines alike.
TEST_F(CompiledMethodRunTest, AFigureStoredBesideItsOperandsIsStoredAsThroughTheTargetsWay) {
    const char* calculations[] = {"A+B", "A*B/3", "B-A*7", "A/0", "B+2147483647", "A>B", "mod(B;2)-A", "-A",
                                  "B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B*B"};
    const char* targets[] = {"Number 0dp",         "Number 2dp",   "Number 4dp",
                             "Number floating dp", "Long integer", "Short integer (0 to 255)",
                             "Short number 2dp"};
    int16_t row = 300;
    for (const char* target : targets) {
        for (const char* calculation : calculations) {
            for (bool cached : {false, true}) {
                SCOPED_TRACE(std::string(calculation) + " into " + target + (cached ? " cached" : " plain"));
                // R (field 1) is a class variable worked out from the class
                // variables X and Y, C (field 2) one worked out from the
                // locals A and B, which hold the same.
                std::string besides = calculation;
                std::replace(besides.begin(), besides.end(), 'A', 'X');
                std::replace(besides.begin(), besides.end(), 'B', 'Y');
                std::string type = std::string(" (") + target + ")\r\n";
                std::string body = std::string(cached ? "Cache this method\r\n" : "") + "Class variable R" +
                                   type + "Class variable C" + type +
                                   "Class variable X (Number 2dp)\r\nClass variable Y (Long integer)\r\n"
                                   "End of parameters\r\nLocal variable I (Long integer)\r\n"
                                   "Local variable A (Number 2dp)\r\nLocal variable B (Long integer)\r\n"
                                   "Calculate A as {1.25}\r\nCalculate B as {3}\r\n"
                                   "Calculate X as {1.25}\r\nCalculate Y as {3}\r\n"
                                   "For I from 1 to 2 step 1\r\nCalculate R as {" +
                                   besides + "}\r\nCalculate C as {" + calculation + "}\r\nEnd for";
                Store(row, "Beside", body);
                ASSERT_TRUE(Run(row));
                FullValueCell beside, through;
                ClassValue(1, beside);
                ClassValue(2, through);
                EXPECT_EQ(beside.Type(), through.Type());
                EXPECT_EQ(beside.Subtype(), through.Subtype());
                EXPECT_EQ(Shown(beside), Shown(through));
                double a = NumberOf(beside), b = NumberOf(through);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
                ++row;
            }
        }
    }
}

// A cached End for steps its variable through the line's way: the values
// the loop takes and the one it leaves are those of the ordinary way, for
// loop variables of every numeric kind and steps whole or not.
TEST_F(CompiledMethodRunTest, ACachedLoopStepsItsVariableAsTheOrdinaryWayDoes) {
    struct Case {
        const char* declaration;
        const char* range;
    };
    // (A whole variable stepped by less than one, or past what it holds,
    // would loop for ever.)
    const Case cases[] = {
        {"Long integer", "1 to 10 step 3"},         {"Long integer", "2147483630 to 2147483640 step 2"},
        {"Long integer", "1 to 9 step 1.5"},        {"Short integer (0 to 255)", "250 to 254 step 1"},
        {"Number 2dp", "0 to 1 step 0.125"},        {"Number 0dp", "0 to 3 step 1.6"},
        {"Number floating dp", "1 to 2 step 0.25"}, {"Long integer", "10 to 1 step -4"},
    };
    int16_t row = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " " + c.range);
        std::string body = std::string("Class variable LAST (Number floating dp)\r\n") +
                           "Class variable SUM (Number floating dp)\r\nEnd of parameters\r\n"
                           "Local variable I (" +
                           c.declaration + ")\r\nCalculate SUM as {0}\r\nFor I from " + c.range +
                           "\r\nCalculate SUM as {SUM+I}\r\nEnd for\r\nCalculate LAST as {I}";
        Store(row, "Decoded", body);
        ASSERT_TRUE(Run(row));
        double last = ClassNumber(1);
        double sum = ClassNumber(2);
        Store(static_cast<int16_t>(row + 1), "Cached", "Cache this method\r\n" + body);
        ASSERT_TRUE(Run(static_cast<int16_t>(row + 1)));
        EXPECT_EQ(ClassNumber(1), last);
        EXPECT_EQ(ClassNumber(2), sum);
        row = static_cast<int16_t>(row + 2);
    }
}

// A loop whose body is a call steps its variable at End for the way an
// ordinary loop does, cached or not: loop variables of every numeric kind,
// whole and fractional steps, steps at the integers' limit and downwards,
// a callee that changes the loop variable through a reference parameter or
// as a class variable, and one that changes the variables the loop's end
// and step were read from. LAST is the loop variable after the loop, SUM
// what the calls returned, TURNS the calls made.
TEST_F(CompiledMethodRunTest, ALoopWhoseBodyCallsStepsItsVariableAsTheOrdinaryWayDoes) {
    struct Case {
        const char* declaration;
        bool classVariable;
        const char* range;
        const char* parameters;
        const char* values;
        const char* returned;
    };
    const char* plain = "Parameter P (Number floating dp)";
    const char* byReference = "Parameter P (Item reference)";
    const Case cases[] = {
        {"Long integer", false, "1 to 10 step 3", plain, "I", "SUM+P"},
        {"Long integer", false, "2147483630 to 2147483640 step 2", plain, "I", "SUM+P"},
        {"Long integer", false, "1 to 9 step 1.5", plain, "I", "SUM+P"},
        {"Short integer (0 to 255)", false, "250 to 254 step 1", plain, "I", "SUM+P"},
        {"Number 2dp", false, "0 to 1 step 0.125", plain, "I", "SUM+P"},
        {"Number 0dp", false, "0 to 3 step 1.6", plain, "I", "SUM+P"},
        {"Number floating dp", false, "1 to 2 step 0.25", plain, "I", "SUM+P"},
        {"Long integer", false, "10 to 1 step -4", plain, "I", "SUM+P"},
        {"Long integer", false, "1 to 20 step 1",
         "Parameter P (Item reference)\r\nEnd of parameters\r\n"
         "Calculate P as {P+2}",
         "I", "SUM+P"},
        {"Number 2dp", false, "0 to 5 step 0.5",
         "Parameter P (Item reference)\r\nEnd of parameters\r\n"
         "Calculate P as {P+0.25}",
         "I", "SUM+P"},
        {"Short integer (0 to 255)", false, "1 to 200 step 1",
         "Parameter P (Item reference)\r\n"
         "End of parameters\r\nCalculate P as {P+5}",
         "I", "SUM+P"},
        {"Long integer", true, "1 to 12 step 2", "End of parameters\r\nCalculate I as {I+1}", "", "SUM+I"},
        {"Number 2dp", true, "0 to 3 step 0.75", "End of parameters\r\nCalculate I as {I-0.5}", "", "SUM+I"},
        {"Long integer", false, "1 to E step S",
         "Parameter P (Item reference)\r\nParameter Q (Item reference)\r\nEnd of parameters\r\n"
         "Calculate P as {P+1}\r\nCalculate Q as {Q*2}",
         "E;S", "SUM+1"},
        {"Long integer", false, "1 to 5 step 1", byReference, "I", "''"},
        {"Number 2dp", false, "1 to 3 step 1", plain, "I", "'x'"},
    };
    int16_t row = 330;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " " + c.range + " " + c.parameters);
        std::string variable =
            std::string(c.classVariable ? "Class" : "Local") + " variable I (" + c.declaration + ")\r\n";
        std::string classVariables = std::string("Class variable LAST (Number floating dp)\r\n") +
                                     "Class variable SUM (Number floating dp)\r\n"
                                     "Class variable TURNS (Long integer)\r\n" +
                                     (c.classVariable ? variable : std::string());
        std::string parameters = c.parameters;
        if (parameters.find("End of parameters") == std::string::npos)
            parameters += "\r\nEnd of parameters";
        std::string callee = classVariables + parameters + "\r\nCalculate TURNS as {TURNS+1}\r\n" +
                             "Set return value {" + c.returned + "}";
        std::string call = std::string("Call method Add") +
                           (*c.values != 0 ? " (" + std::string(c.values) + ")" : "") + " returning SUM";
        std::string caller = classVariables + "End of parameters\r\n" + (c.classVariable ? "" : variable) +
                             "Local variable E (Long integer)\r\nLocal variable S (Long integer)\r\n"
                             "Calculate E as {9}\r\nCalculate S as {2}\r\n"
                             "Calculate SUM as {0}\r\nCalculate TURNS as {0}\r\nFor I from " +
                             c.range + "\r\n" + call + "\r\nEnd for\r\nCalculate LAST as {I}";
        double expected[3] = {};
        for (int cached = 0; cached < 2; ++cached) {
            SCOPED_TRACE(cached != 0 ? "cached" : "ordinary");
            std::string cache = cached != 0 ? "Cache this method\r\n" : "";
            Store(row, "Add", cache + callee);
            Store(static_cast<int16_t>(row + 1), "Caller", cache + caller);
            ASSERT_TRUE(Run(static_cast<int16_t>(row + 1)));
            double got[3] = {ClassNumber(1), ClassNumber(2), ClassNumber(3)};
            if (cached == 0) {
                std::copy(got, got + 3, expected);
                EXPECT_GT(expected[2], 0);
                continue;
            }
            EXPECT_EQ(got[0], expected[0]);
            EXPECT_EQ(got[1], expected[1]);
            EXPECT_EQ(got[2], expected[2]);
        }
    }
}

// A cached call gives its callee what an ordinary one gives and takes back
// what it returns alike: values read from variables or worked out, converted
// to each parameter's type, optional ones not given left to their initial
// values and required ones refused, extra ones ignored, reference
// parameters given a variable or refused one, the returned value converted
// to the caller's variable: figures of each kind and places, the integer
// limits, texts and empty values given for numbers, a callee that returns
// nothing, a value returned through a reference parameter. Each caller calls three times; RN, RI and RC are
// the return targets, S the caller's I after the calls (a reference
// parameter may change it).
TEST_F(CompiledMethodRunTest, ACachedCallGivesAndReturnsWhatAnOrdinaryCallDoes) {
    struct Case {
        const char* parameters;
        const char* values;
        const char* returned;
        const char* target;
    };
    const Case cases[] = {
        {"Parameter P (Number 0dp)", "A", "P", "RN"},
        {"Parameter P (Long integer)", "A", "P*2", "RN"},
        {"Parameter P (Number 2dp)", "T", "P", "RC"},
        {"Parameter P (Character 3)", "A*1000", "P", "RC"},
        {"Parameter P (Number 2dp)\r\nParameter Q (Character 10)", "A+I;con(T;'x')", "con(Q;P)", "RC"},
        {"Parameter P (Long integer)", "6", "P+1", "RI"},
        {"Parameter P (Number 2dp)", "-A", "P", "RI"},
        {"Parameter P (Number 0dp)\r\nParameter Q (Number 0dp) = 5", "A", "P+Q", "RN"},
        {"Parameter P (Number 0dp)\r\nParameter Q (Character 10) = 'q'", "I", "con(P;Q)", "RC"},
        {"Parameter P (Number 0dp)", "A;I;T", "P", "RN"},
        {"Parameter P (Number 2dp)", "RN", "P+1", "RN"},
        {"Parameter P (Number 2dp)", "A>I", "P", "RC"},
        {"Parameter P (Item reference)\r\nEnd of parameters\r\nCalculate P as {P+1}", "I", "P*10", "RN"},
        {"Parameter P (Item reference)", "I+1", "P", "RN"},
        {"Parameter P (Number 0dp)\r\nEnd of parameters\r\nParameter Q (Number 0dp) = 2", "I;3", "P*Q", "RI"},
        {"Parameter P (Number 0dp)\r\nEnd of parameters\r\nParameter Q (Number 0dp) = 2", "I", "P*Q", "RI"},
        {"End of parameters\r\nLocal variable L (Number 0dp) = 4", "I", "L", "RI"},
        // Figures of each kind and places into parameters and targets.
        {"Parameter P (Number floating dp)", "A/3", "P", "RN"},
        {"Parameter P (Number 4dp)", "A/3", "P*3", "RN"},
        {"Parameter P (Number 0dp)", "A", "P/4", "RI"},
        {"Parameter P (Short integer (0 to 255))", "I*100", "P", "RI"},
        {"Parameter P (Short integer (0 to 255))", "-I", "P-1", "RN"},
        {"Parameter P (Long integer)", "2147483647", "P", "RI"},
        {"Parameter P (Long integer)", "-2147483647-1", "P", "RN"},
        {"Parameter P (Number 2dp)", "2147483647+I", "P", "RI"},
        // Characters into numbers, and empty values.
        {"Parameter P (Number 0dp)", "T", "P", "RN"},
        {"Parameter P (Long integer)", "T", "con(P;'5')", "RI"},
        {"Parameter P (Number 2dp)", "'abc'", "P", "RN"},
        {"Parameter P (Number 2dp)", "''", "''", "RN"},
        {"Parameter P (Long integer)", "''", "P", "RI"},
        {"Parameter P (Number 2dp)\r\nEnd of parameters\r\nQuit method", "A", "P", "RN"},
        {"Parameter P (Long integer)\r\nEnd of parameters\r\nQuit method", "A", "P", "RI"},
        // A return target reached through a reference parameter: the call
        // inside returns into the caller's RN.
        {"Parameter P (Item reference)\r\nParameter Q (Number 0dp)\r\nEnd of parameters\r\n"
         "If calculation {Q<1}\r\nCall method Callee (P;Q+1) returning P\r\nEnd if",
         "RN;0", "Q+0.125", "RI"},
        {"Parameter P (Item reference)\r\nParameter Q (Number 0dp)\r\nEnd of parameters\r\n"
         "If calculation {Q<1}\r\nCall method Callee (P;Q+1) returning P\r\nQuit method\r\nEnd if",
         "RI;0", "Q*2.5", "RN"},
    };
    struct Outcome {
        std::string values[4];
        int32_t types[4] = {};
        uint8_t subtypes[4] = {};
        std::vector<std::string> shown;
    };
    auto run = [this](const Case& c, bool cached) {
        std::string cache = cached ? "Cache this method\r\n" : "";
        std::string parameters = c.parameters;
        if (parameters.find("End of parameters") == std::string::npos)
            parameters += "\r\nEnd of parameters";
        Store(300, "Callee", cache + parameters + "\r\nSet return value {" + c.returned + "}");
        Store(
            301, "Caller",
            cache +
                "Class variable RN (Number 2dp)\r\nClass variable RI (Long integer)\r\n"
                "Class variable RC (Character 20)\r\nClass variable S (Long integer)\r\nEnd of parameters\r\n"
                "Local variable A (Number 2dp)\r\nLocal variable T (Character 10)\r\n"
                "Local variable I (Long integer)\r\nLocal variable K (Long integer)\r\n"
                "Calculate RN as {0}\r\nCalculate RI as {0}\r\nCalculate RC as {''}\r\n"
                "Calculate A as {2.567}\r\nCalculate T as {'12.345'}\r\nCalculate I as {7}\r\n"
                "For K from 1 to 3 step 1\r\nCall method Callee (" +
                c.values + ") returning " + c.target + "\r\nEnd for\r\nCalculate S as {I}");
        m_shown.clear();
        RunShowing(301);
        // A call refused leaves its caller waiting: it goes before the next.
        m_queue.DeleteAll();
        Outcome outcome;
        for (int16_t field = 1; field <= 4; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.values[field - 1] = Shown(value);
            outcome.types[field - 1] = value.Type();
            outcome.subtypes[field - 1] = value.Subtype();
        }
        outcome.shown = m_shown;
        m_shown.clear();
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameters) + " given (" + c.values + ") returning " + c.returned);
        Outcome ordinary = run(c, false);
        Outcome cached = run(c, true);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cached.values[k], ordinary.values[k]) << "class variable " << k + 1;
            EXPECT_EQ(cached.types[k], ordinary.types[k]) << "class variable " << k + 1;
            EXPECT_EQ(cached.subtypes[k], ordinary.subtypes[k]) << "class variable " << k + 1;
        }
        EXPECT_EQ(cached.shown, ordinary.shown);
    }
    // A few by hand, cached: the rounding of the parameter, the initial
    // value of one not given, the variable a reference parameter changes.
    EXPECT_EQ(run(cases[0], true).values[0], "3.00");
    EXPECT_EQ(run(cases[15], true).values[1], "14");
    EXPECT_EQ(run(cases[12], true).values[3], "10");
    // The cut of a short integer, a value returned through a reference
    // parameter.
    EXPECT_EQ(run(cases[20], true).values[1], "255");
    Outcome throughReference = run(cases[32], true);
    EXPECT_EQ(throughReference.values[0], "1.13");
    EXPECT_EQ(throughReference.values[1], "0");
}

// A cached caller runs its callee at once, inside its call line, where the
// queue would run it next: whatever the callee does, the ways give the same
// outcome. The callee ends or quits (with and without a value), quits every
// method, clears the queue or quits with its callers, fails or has a callee
// of its own fail, reads and changes the caller's class variables, calls a
// callee of its own, or calls itself more deeply than calls nest in place.
// The caller calls it three times and counts the calls that came back in S;
// DONE tells whether the caller ran to its end. Each case runs decoded,
// cached, and with a cached caller of a decoded callee.
TEST_F(CompiledMethodRunTest, ACalleeRunAtOnceGivesWhatTheQueueGives) {
    struct Case {
        const char* name;
        const char* callee;
        const char* inner;
    };
    const Case cases[] = {
        {"ends", "Set return value {P+1}", ""},
        {"quits at the second call", "If calculation {P=2}\r\nQuit method\r\nEnd if\r\nSet return value {P}",
         ""},
        {"quits with a value", "Set return value {P*3}\r\nQuit method\r\nSet return value {0}", ""},
        {"quits every method", "If calculation {P=2}\r\nQuit all methods\r\nEnd if\r\nSet return value {P}",
         ""},
        {"clears the queue", "If calculation {P=2}\r\nClear method queue\r\nEnd if\r\nSet return value {P}",
         ""},
        {"quits with its callers",
         "If calculation {P=2}\r\nQuit with waiting methods\r\nEnd if\r\nSet return value {P}", ""},
        {"fails", "If calculation {P=2}\r\nCall method Missing\r\nEnd if\r\nSet return value {P}", ""},
        {"reads and changes the caller's variables", "Calculate S as {S+100}\r\nSet return value {RN+P}", ""},
        {"calls another", "Call method Inner (P) returning RN\r\nSet return value {RN*2}",
         "Set return value {P+1}"},
        {"has its callee fail", "Call method Inner (P) returning RN\r\nSet return value {RN*2}",
         "If calculation {P=2}\r\nCall method Missing\r\nEnd if\r\nSet return value {P+1}"},
        {"has its callee quit every method", "Call method Inner (P) returning RN\r\nSet return value {RN*2}",
         "If calculation {P=2}\r\nQuit all methods\r\nEnd if\r\nSet return value {P+1}"},
        {"calls itself deeply",
         "If calculation {P<150}\r\nCall method Callee (P+1) returning RN\r\nEnd if\r\nSet return value "
         "{RN+1}",
         ""},
        {"calls itself deeply and fails at the bottom",
         "If calculation {P<150}\r\nCall method Callee (P+1) returning RN\r\nElse\r\nCall method Missing\r\n"
         "End if\r\nSet return value {RN+1}",
         ""},
    };
    struct Outcome {
        std::vector<std::string> values;
        std::vector<std::string> shown;
    };
    auto run = [this](const Case& c, bool callerCached, bool calleeCached) {
        std::string callerCache = callerCached ? "Cache this method\r\n" : "";
        std::string calleeCache = calleeCached ? "Cache this method\r\n" : "";
        Store(310, "Callee", calleeCache + "Parameter P (Number 0dp)\r\nEnd of parameters\r\n" + c.callee);
        Store(311, "Inner", calleeCache + "Parameter P (Number 0dp)\r\nEnd of parameters\r\n" + c.inner);
        Store(
            312, "Caller",
            callerCache +
                "Class variable RN (Number 0dp)\r\nClass variable S (Number 0dp)\r\n"
                "Class variable DONE (Number 0dp)\r\nEnd of parameters\r\nLocal variable K (Long integer)\r\n"
                "Calculate S as {0}\r\nCalculate DONE as {0}\r\nCalculate RN as {-1}\r\n"
                "For K from 1 to 3 step 1\r\nCall method Callee (K) returning RN\r\n"
                "Calculate S as {S*10+RN}\r\nEnd for\r\nCalculate DONE as {1}");
        m_shown.clear();
        RunShowing(312);
        // A failed call leaves its callers waiting: they go before the next.
        m_queue.DeleteAll();
        Outcome outcome;
        for (int16_t field = 1; field <= 3; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.values.push_back(std::to_string(value.Type()) + ":" + Shown(value));
        }
        outcome.shown = m_shown;
        m_shown.clear();
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome queued = run(c, false, false);
        Outcome cached = run(c, true, true);
        Outcome mixed = run(c, true, false);
        EXPECT_EQ(cached.values, queued.values);
        EXPECT_EQ(cached.shown, queued.shown);
        EXPECT_EQ(mixed.values, queued.values);
        EXPECT_EQ(mixed.shown, queued.shown);
    }
    // By hand, cached: three calls that came back, and the levels of the
    // deep calls below the last call of the loop (its return target emptied
    // as each level starts, the deepest level returns 1).
    Outcome ends = run(cases[0], true, true);
    EXPECT_EQ(ends.values[0].substr(ends.values[0].find(':')), ":4");
    EXPECT_EQ(ends.values[1].substr(ends.values[1].find(':')), ":234");
    EXPECT_EQ(ends.values[2].substr(ends.values[2].find(':')), ":1");
    Outcome deep = run(cases[11], true, true);
    EXPECT_EQ(deep.values[0].substr(deep.values[0].find(':')), ":148");
}

// A runner that waits for one context (RunActionQueue) acts on a callee's
// answer as the queue's runner does: run cached, the caller that it waits
// for calls a callee that ends, fails or quits everything, and the runner
// answers and leaves what the ordinary way does.
TEST_F(CompiledMethodRunTest, ARunnerWaitingForACallerActsOnItsCalleesAnswer) {
    const char* callees[] = {
        "Set return value {P+1}",
        "If calculation {P=2}\r\nCall method Missing\r\nEnd if\r\nSet return value {P+1}",
        "If calculation {P=2}\r\nQuit all methods\r\nEnd if\r\nSet return value {P+1}",
    };
    auto run = [this](const char* callee, bool cached) {
        std::string cache = cached ? "Cache this method\r\n" : "";
        Store(320, "Callee", cache + "Parameter P (Number 0dp)\r\nEnd of parameters\r\n" + callee);
        Store(321, "Caller",
              cache +
                  "Class variable RN (Number 0dp)\r\nClass variable S (Number 0dp)\r\nEnd of parameters\r\n"
                  "Local variable K (Long integer)\r\nCalculate S as {0}\r\n"
                  "For K from 1 to 3 step 1\r\nCall method Callee (K) returning RN\r\n"
                  "Calculate S as {S*10+RN}\r\nEnd for");
        auto owned = std::make_unique<ExecutionContext>(m_library, m_class, 321);
        ExecutionContext* caller = owned.get();
        m_queue.ActionQueue::PushFront(std::move(owned));
        std::vector<std::string> outcome{std::to_string(RunActionQueue(&m_queue, caller, nullptr))};
        m_queue.DeleteAll();
        for (int16_t field = 1; field <= 2; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.push_back(Shown(value));
        }
        return outcome;
    };
    for (const char* callee : callees) {
        SCOPED_TRACE(callee);
        EXPECT_EQ(run(callee, true), run(callee, false));
    }
    EXPECT_EQ(run(callees[0], true), (std::vector<std::string>{"0", "4", "234"}));
}

// The context of a callee that ended in place is kept for the next call,
// of the same method or another, standing as a new one: whatever the
// callees did, a caller that calls two methods in turn ends as the
// ordinary way ends. The callees change their
// locals, fail half-way, call themselves, end inside open blocks or a
// switch, call others without values, and show messages; while a message
// shows, every callee context named at an earlier message is gone, and a
// reference to its local finds nothing, as a deleted context's would. One
// case turns the debugger on at its second message. No context is left
// registered once the caller has run.
TEST_F(CompiledMethodRunTest, AContextKeptForTheNextCallStandsAsANewOne) {
    struct Case {
        const char* name;
        const char* callee;
        const char* other;
        int debuggerAt;
    };
    const Case cases[] = {
        {"changes its locals",
         "Calculate L as {L+P}\r\nCalculate T as {con(T;'x')}\r\nOK message {L [L] T [T]}\r\n"
         "Set return value {L*100+len(T)}",
         "Calculate M as {M+len(Q)+1}\r\nSet return value {M}", 0},
        {"fails half-way",
         "Calculate L as {L+P}\r\nIf calculation {P=2}\r\nCall method Missing\r\nEnd if\r\nSet return value "
         "{L}",
         "OK message {Q [Q] M [M]}\r\nCalculate M as {M+1}\r\nSet return value {M}", 0},
        {"calls itself",
         "Calculate L as {L+1}\r\nIf calculation {P<5}\r\nCall method Callee (P+1) returning L\r\nEnd if\r\n"
         "OK message {P [P] L [L]}\r\nSet return value {L+P}",
         "Call method Callee (4) returning M\r\nSet return value {M}", 0},
        {"ends inside open blocks",
         "Set return value {P*10}\r\nFor L from 1 to 3 step 1\r\nIf calculation {L=P}\r\nSet return value "
         "{L}\r\n"
         "Quit method\r\nEnd if\r\nEnd for",
         "While calculation {M<3}\r\nCalculate M as {M+1}\r\nIf calculation {M=2}\r\nSet return value {M}\r\n"
         "Quit method\r\nEnd if\r\nEnd while",
         0},
        {"ends inside a switch",
         "Switch {P}\r\nCase {1}\r\nSet return value {11}\r\nQuit method\r\nCase {2;3}\r\nSet return value "
         "{23}\r\n"
         "Default\r\nSet return value {L}\r\nEnd switch",
         "Calculate M as {M+2}\r\nSet return value {M}", 0},
        {"calls without values",
         "Call method Other returning L\r\nCalculate L as {L+P}\r\nOK message {L [L]}\r\nSet return value "
         "{L}",
         "Calculate M as {M+1}\r\nSet return value {M*10}", 0},
        {"has the debugger turned on", "Calculate L as {L+P}\r\nOK message {L [L]}\r\nSet return value {L}",
         "Call method Callee (Q) returning M\r\nSet return value {M+1}", 2},
    };
    struct Outcome {
        std::vector<std::string> values;
        std::vector<std::string> shown;
    };
    auto run = [this](const Case& c, bool cached) {
        std::string cache = cached ? "Cache this method\r\n" : "";
        Store(330, "Callee",
              cache +
                  "Parameter P (Number 0dp)\r\nEnd of parameters\r\nLocal variable L (Number 0dp)\r\n"
                  "Local variable T (Character 20)\r\n" +
                  c.callee);
        Store(331, "Other",
              cache +
                  "Parameter Q (Character 10)\r\nEnd of parameters\r\nLocal variable M (Long integer)\r\n" +
                  c.other);
        Store(
            332, "Caller",
            cache +
                "Class variable S (Character 200)\r\nClass variable RN (Number 0dp)\r\n"
                "Class variable DONE (Number 0dp)\r\nEnd of parameters\r\nLocal variable K (Long integer)\r\n"
                "Calculate S as {''}\r\nCalculate DONE as {0}\r\nFor K from 1 to 4 step 1\r\n"
                "Call method Callee (K) returning RN\r\nCalculate S as {con(S;RN;'/')}\r\n"
                "Call method Other (K) returning RN\r\nCalculate S as {con(S;RN;';')}\r\nEnd for\r\n"
                "Calculate DONE as {1}");
        const int32_t contextsBefore = LiveObjectCountOfKind(LiveObjectKind::ExecutionContext);
        Outcome outcome;
        std::vector<ItemAddress> earlier;
        // Each message comes from a call of its own: a context kept for a
        // later call takes a serial of its own as well as an id.
        std::set<uint32_t> serials;
        int messages = 0;
        SetMessageBoxResponder([&](int32_t number, const CountedString& text) {
            std::string shown = std::to_string(number) + " " + Str(text);
            for (const ItemAddress& address : earlier) {
                VariableReference reference;
                reference.Init();
                reference.SetAddress(address);
                reference.m_group = GroupMethodLocals;
                reference.m_field = 2;
                FullValueCell value;
                GetVariableValue(reference, TypeAsStored, 255, value, false);
                shown += ExecutionContext::FromAddress(address) == nullptr ? " gone" : " live";
                shown += "(" + Shown(value) + ")";
            }
            ItemAddress current = Interpreter().currentItemAddress;
            if (ExecutionContext* context = ExecutionContext::FromAddress(current)) {
                earlier.push_back(current);
                serials.insert(context->Serial());
            }
            if (++messages == c.debuggerAt)
                SetDebuggerActive(true);
            outcome.shown.push_back(shown);
            return true;
        });
        m_queue.Push(std::make_unique<ExecutionContext>(m_library, m_class, 332));
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
        m_queue.DeleteAll();
        SetDebuggerActive(false);
        EXPECT_EQ(LiveObjectCountOfKind(LiveObjectKind::ExecutionContext), contextsBefore);
        EXPECT_EQ(serials.size(), earlier.size());
        for (int16_t field = 1; field <= 3; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.values.push_back(std::to_string(value.Type()) + ":" + Shown(value));
        }
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome ordinary = run(c, false);
        Outcome cached = run(c, true);
        EXPECT_EQ(cached.values, ordinary.values);
        EXPECT_EQ(cached.shown, ordinary.shown);
    }
    // By hand, cached: each call's locals start empty, the earlier callees
    // are gone, and the methods were called in turn to the end.
    Outcome changed = run(cases[0], true);
    ASSERT_EQ(changed.shown.size(), 4u);
    EXPECT_EQ(changed.shown[0].substr(changed.shown[0].find(' ')), " L 1 T x");
    EXPECT_EQ(changed.shown[2].substr(changed.shown[2].find(' ')), " L 3 T x gone() gone()");
    EXPECT_EQ(changed.values[0].substr(changed.values[0].find(':')), ":101/2;201/2;301/2;401/2;");
    EXPECT_EQ(changed.values[2].substr(changed.values[2].find(':')), ":1");
}

// What a loop left: whether the method ran to its end, what it showed, and
// its class variables as shown.
std::string HeldValue(FullValueCell& value);

struct LoopOutcome {
    bool ran = false;
    std::vector<std::string> shown;
    std::vector<std::string> values;
};

// The cached run left what the decoded run left.
void ExpectSameOutcome(const LoopOutcome& cached, const LoopOutcome& decoded) {
    EXPECT_EQ(cached.ran, decoded.ran);
    EXPECT_EQ(cached.shown, decoded.shown);
    EXPECT_EQ(cached.values, decoded.values);
}

// A stand-in clock for the break test: busy, so that every loop line polls,
// and the poll numbered stopAt answers that the user stopped the method.
// Or not busy, with a clock that moves on 20 ms at every reading, so that
// the break test polls by time every few readings.
struct StoppingPolls {
    static inline int polls = 0;
    static inline int stopAt = 0;
    static inline int64_t now = 0;
    static int64_t Milliseconds() { return 0; }
    static int64_t Moving() { return now += 20; }
    static uint32_t DoubleClick() { return 500; }
    static void Silence() {}
    static bool Busy() { return true; }
    static bool Idle() { return false; }
    static bool Poll(bool) { return ++polls == stopAt; }
};
constexpr TestClock StoppingClock = {StoppingPolls::Milliseconds, StoppingPolls::DoubleClick,
                                     StoppingPolls::Silence, StoppingPolls::Busy, StoppingPolls::Poll};
constexpr TestClock MovingClock = {StoppingPolls::Moving, StoppingPolls::DoubleClick, StoppingPolls::Silence,
                                   StoppingPolls::Idle, StoppingPolls::Poll};

class CachedLoopTest : public CompiledMethodRunTest {
protected:
    // The loop method run decoded and cached under the same name: the
    // outcomes of both.
    std::pair<LoopOutcome, LoopOutcome> RunBothWays(const std::string& body) {
        LoopOutcome decoded = RunOneWay(m_row, body);
        LoopOutcome cached = RunOneWay(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + body);
        m_row = static_cast<int16_t>(m_row + 2);
        return {decoded, cached};
    }
    LoopOutcome RunOneWay(int16_t row, const std::string& text) {
        Store(row, "Loop", text);
        m_shown.clear();
        LoopOutcome outcome;
        outcome.ran = RunShowing(row);
        // The messages name the method by its row: both ways by one name.
        for (std::string shown : m_shown) {
            std::string number = "/" + std::to_string(row) + "/";
            if (size_t at = shown.find(number); at != std::string::npos)
                shown.replace(at, number.size(), "/row/");
            outcome.shown.push_back(shown);
        }
        m_shown.clear();
        for (int16_t field = 1; field <= 4; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.values.push_back(std::to_string(value.Type()) + ":" + Shown(value));
        }
        return outcome;
    }

    // RunOneWay with the class variables as they are held (HeldValue).
    LoopOutcome RunExactly(int16_t row, const std::string& text) {
        LoopOutcome outcome = RunOneWay(row, text);
        for (int16_t field = 1; field <= 4; ++field) {
            FullValueCell value;
            ClassValue(field, value);
            outcome.values[static_cast<size_t>(field - 1)] = HeldValue(value);
        }
        return outcome;
    }

    int16_t m_row = 400;
};

// A cached loop whose body runs its turns in one go gives what the decoded
// loop gives, line by line: the values its variables take and keep, the
// loop variable after the loop, the turns made, and the errors it reports.
TEST_F(CachedLoopTest, ACachedLoopRunsItsTurnsAsTheDecodedLoop) {
    struct Case {
        const char* name;
        const char* loopType;
        const char* range;
        const char* body;
        const char* resultType;
        const char* resultStart; // null: not set before the loop
    };
    const Case cases[] = {
        {"upwards", "Long integer", "1 to 20 step 1", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"downwards", "Long integer", "20 to 1 step -3", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"negative", "Long integer", "-5 to -40 step -7", "Calculate S as {S+I*2}", "Number 0dp", "0"},
        {"no turn", "Long integer", "5 to 1 step 1", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"one turn", "Long integer", "3 to 3 step 1", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"two turns", "Long integer", "3 to 4 step 1", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"the loop variable changed", "Long integer", "1 to 20 step 1", "Calculate I as {I+2}", "Number 0dp",
         "0"},
        {"its end changed", "Long integer", "1 to E step 1", "Calculate E as {E-2}", "Number 0dp", "0"},
        {"a number loop", "Number 2dp", "0 to 2 step 0.25", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"a number rounded", "Long integer", "1 to 12 step 1", "Calculate R as {R+I/3}", "Number 2dp", "0"},
        {"an integer past its range", "Long integer", "1 to 30 step 1", "Calculate R as {R*7+I}",
         "Long integer", "1"},
        // Sums that are already at the places of the variable they go to.
        {"a sum past the integers", "Long integer", "1 to 30 step 1", "Calculate R as {R+I}", "Number 0dp",
         "2147483000"},
        {"quarters at two places", "Long integer", "1 to 30 step 1", "Calculate R as {R+0.25-I*0.01}",
         "Number 2dp", "0"},
        {"a sign turned", "Long integer", "1 to 9 step 1", "Calculate R as {R*-1-0}", "Number 0dp", "0"},
        {"a short integer cut", "Long integer", "1 to 9 step 1", "Calculate R as {R+I*20}",
         "Short integer (0 to 255)", "0"},
        {"a floating number", "Long integer", "1 to 15 step 1", "Calculate R as {R*1.1+I}",
         "Number floating dp", "0"},
        {"a text appended", "Long integer", "1 to 40 step 1", "Calculate R as {con(R;I;'-')}",
         "Character 1000", "''"},
        {"a short text joined", "Long integer", "1 to 40 step 1", "Calculate R as {con(R;I)}", "Character 30",
         "''"},
        {"a number as text", "Long integer", "1 to 6 step 1", "Calculate R as {I*1.5}", "Character 10", "''"},
        // Bodies of more than arithmetic: the variable is stepped in its
        // cell after each turn, its column looked at again.
        {"a function in a number loop", "Number 2dp", "0 to 2 step 0.25", "Calculate R as {con(R;I)}",
         "Character 100", "''"},
        {"a function in a short integer loop", "Short integer (0 to 255)", "240 to 252 step 4",
         "Calculate R as {con(R;I)}", "Character 100", "''"},
        {"a function in a whole number loop", "Number 0dp", "-3 to 9 step 2", "Calculate R as {con(R;I)}",
         "Character 100", "''"},
        {"a function in a floating number loop", "Number floating dp", "0 to 1 step 0.1",
         "Calculate R as {con(R;I)}", "Character 200", "''"},
        {"the loop variable set from a function", "Long integer", "1 to 20 step 1",
         "Calculate I as {con(I+2)}", "Number 0dp", "0"},
        {"comparisons", "Long integer", "1 to 10 step 1", "Calculate R as {R+(I>5)+(I=3|I=4)}", "Number 0dp",
         "0"},
        {"several lines", "Long integer", "1 to 25 step 2",
         "Calculate S as {S+I}\r\nCalculate R as {S-I*2}\r\nCalculate S as {S+R}", "Number 0dp", "0"},
        {"a blank line", "Long integer", "1 to 8 step 1", "Calculate S as {S+I}\r\n\r\nCalculate R as {R+1}",
         "Number 0dp", "0"},
        {"a later line past its range", "Long integer", "1 to 30 step 1",
         "Calculate S as {S+I}\r\nCalculate R as {R*7+I}\r\nCalculate S as {S+1}", "Long integer", "1"},
        {"a break", "Long integer", "1 to 20 step 1",
         "Calculate S as {S+I}\r\nIf calculation {I=7}\r\nBreak to end of loop\r\nEnd if", "Number 0dp", "0"},
        {"an inner loop", "Long integer", "1 to 5 step 1",
         "For J from 1 to I step 1\r\nCalculate S as {S+I*J}\r\nEnd for\r\nCalculate R as {R+J}",
         "Number 0dp", "0"},
        {"a value refused", "Long integer", "1 to 5 step 1", "Calculate S as {S+I}\r\nCalculate R as {I}",
         "Object", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text =
            std::string("Class variable S (Number floating dp)\r\n") +
            "Class variable LAST (Number floating dp)\r\nClass variable R (" + c.resultType +
            ")\r\nClass variable N (Long integer)\r\nEnd of parameters\r\n"
            "Local variable I (" +
            c.loopType +
            ")\r\nLocal variable J (Long integer)\r\nLocal variable E (Long integer)\r\n"
            "Calculate S as {0}\r\nCalculate N as {0}\r\nCalculate LAST as {0}\r\n"
            "Calculate E as {15}\r\n" +
            (c.resultStart != nullptr ? std::string("Calculate R as {") + c.resultStart + "}\r\n"
                                      : std::string()) +
            "For I from " + c.range + "\r\n" + c.body +
            "\r\nCalculate N as {N+1}\r\nEnd for\r\nCalculate LAST as {I}";
        auto [decoded, cached] = RunBothWays(text);
        ExpectSameOutcome(cached, decoded);
    }
}

// The class variable of the field as it is held: its type, subtype and
// kind, and the bits of an inline number or integer (its shown form for
// any other value).
std::string HeldValue(FullValueCell& value) {
    std::string held = std::to_string(value.Type()) + "/" + std::to_string(value.Subtype()) + "/" +
                       std::to_string(value.Kind()) + ":";
    if (value.Kind() == KindInline && value.Type() == TypeInteger)
        return held + std::to_string(value.InlineInteger());
    if (value.Kind() == KindInline && value.Type() == TypeNumber) {
        double number = value.InlineNumber();
        uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        return held + hex;
    }
    String255 text;
    value.FormatText(text, false);
    return held + Str(text);
}

// A cached loop whose body is only calculations of numbers keeps its
// variables' values outside their cells between its turns; any other
// cached loop steps its variable in its cell at each End for. Both leave
// the values the decoded loop leaves, bit for bit: the rounding of every
// kind of number at each store, integers at and past their limits, whole
// and fractional steps either way, a loop variable changed by the body,
// an end met exactly or missed by the figures, a loop without lines, and
// loops that end by a break, a quit or an error.
TEST_F(CachedLoopTest, ALoopOfCalculationsLeavesTheDecodedLoopsValuesBitForBit) {
    struct Case {
        const char* name;
        const char* loopType;
        const char* range;
        const char* body;
        const char* resultType;
        const char* resultStart;
    };
    const char* const numberTypes[] = {
        "Number 0dp",  "Number 1dp",       "Number 2dp",       "Number 3dp",         "Number 4dp",
        "Number 5dp",  "Number 6dp",       "Number 8dp",       "Number 10dp",        "Number 12dp",
        "Number 14dp", "Short number 0dp", "Short number 2dp", "Number floating dp", "Long integer"};
    std::vector<Case> cases = {
        {"a sum", "Long integer", "1 to 50 step 1", "Calculate S as {S+I}\r\nCalculate R as {R+I}",
         "Number 0dp", "0"},
        {"a local total", "Long integer", "1 to 30 step 1", "Calculate T as {T+I/8}\r\nCalculate R as {T}",
         "Number 2dp", "0"},
        {"past the greatest integer", "Long integer", "1 to 40 step 1", "Calculate R as {R+I}",
         "Long integer", "2147483600"},
        {"past the least integer", "Long integer", "1 to 40 step 1", "Calculate R as {R-I}", "Long integer",
         "-2147483600"},
        {"an integer product", "Long integer", "1 to 20 step 1", "Calculate R as {R*3-I}", "Long integer",
         "1"},
        {"a short integer at both ends", "Long integer", "1 to 30 step 1",
         "Calculate R as {R+I*20}\r\nCalculate S as {S+R}\r\nCalculate R as {R-I*30}",
         "Short integer (0 to 255)", "0"},
        {"a loop variable at the greatest integer", "Long integer", "2147483640 to 2147483647 step 1",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"a loop variable at the least integer", "Long integer", "-2147483640 to -2147483647 step -2",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"a fractional step down", "Number 2dp", "2 to -2 step -0.25", "Calculate S as {S+I}", "Number 0dp",
         "0"},
        {"a step rounded at each turn", "Number 1dp", "0 to 3 step 0.15", "Calculate S as {S+I}",
         "Number 0dp", "0"},
        {"half steps of a whole number", "Number 0dp", "0 to 6 step 0.5", "Calculate S as {S+I}",
         "Number 0dp", "0"},
        {"half steps of an integer", "Long integer", "1 to 6 step 0.5", "Calculate S as {S+I}", "Number 0dp",
         "0"},
        {"tenths that miss their end", "Number floating dp", "0 to 1 step 0.1", "Calculate S as {S+I}",
         "Number 0dp", "0"},
        {"an end met exactly", "Long integer", "3 to 21 step 3", "Calculate S as {S+I}", "Number 0dp", "0"},
        {"the loop variable doubled", "Long integer", "1 to 100 step 1", "Calculate I as {I*2}", "Number 0dp",
         "0"},
        {"the loop variable made a number", "Number 2dp", "1 to 30 step 1",
         "Calculate I as {I+1/3}\r\nCalculate S as {S+I}", "Number 0dp", "0"},
        {"the loop variable made whole", "Number 2dp", "0.5 to 30 step 1.25",
         "Calculate I as {I-0.5+1}\r\nCalculate S as {S+I}", "Number 0dp", "0"},
        {"the loop variable stored elsewhere", "Long integer", "1 to 12 step 2",
         "Calculate R as {I*I}\r\nCalculate I as {I-1}", "Long integer", "0"},
        {"lines that read what the last one wrote", "Long integer", "1 to 25 step 2",
         "Calculate S as {S+I}\r\nCalculate R as {S-I*2.5}\r\nCalculate S as {S+R}\r\nCalculate T as {R/S}",
         "Number 3dp", "0"},
        {"an empty loop", "Long integer", "1 to 10 step 1", "", "Number 0dp", "0"},
        {"a loop of blank lines", "Long integer", "1 to 10 step 1", "\r\n\r\n", "Number 0dp", "0"},
        {"a loop without a turn", "Long integer", "10 to 1 step 1", "Calculate S as {S+I}", "Number 0dp",
         "0"},
        {"a break", "Long integer", "1 to 20 step 1",
         "Calculate S as {S+I}\r\nIf calculation {I=7}\r\nBreak to end of loop\r\nEnd if", "Number 0dp", "0"},
        {"a quit", "Long integer", "1 to 20 step 1",
         "Calculate S as {S+I/3}\r\nIf calculation {I=9}\r\nQuit method\r\nEnd if\r\nCalculate R as {R+S}",
         "Number 2dp", "0"},
        // Whole sums on both sides of where rounding starts to move whole
        // numbers (2^52 once scaled) and of 2^53, either way.
        {"whole sums past 2^52", "Long integer", "1 to 40 step 1",
         "Calculate R as {R+I}\r\nCalculate S as {R}", "Number 0dp", "4503599627370480"},
        {"whole sums down past -2^52", "Long integer", "1 to 40 step 1", "Calculate R as {R-I}", "Number 0dp",
         "-4503599627370480"},
        {"whole sums past 2^53", "Long integer", "1 to 40 step 1", "Calculate R as {R+I}", "Number 0dp",
         "9007199254740980"},
        {"whole sums past 2^52 at two places", "Long integer", "1 to 40 step 1", "Calculate R as {I+R}",
         "Number 2dp", "45035996273690"},
        {"whole sums past 2^52 at three places", "Long integer", "1 to 40 step 1",
         "Calculate R as {R+I}\r\nCalculate T as {R-4503599627300}", "Number 3dp", "4503599627300"},
        // Whole steps: at and past the integers' limits, ends between whole
        // numbers, and loop variables whose whole steps are not an
        // integer's.
        {"a whole step to the greatest integer", "Long integer", "-2147483647 to 2147483647 step 2147483647",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"whole steps past the greatest integer", "Long integer", "1 to 2100000000 step 1000000000",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"whole steps down past the least integer", "Long integer", "-2147483000 to -2147483640 step -100",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"an end between whole numbers", "Long integer", "1 to 20.5 step 2", "Calculate S as {S+I}",
         "Number 0dp", "0"},
        {"an end between whole numbers downwards", "Long integer", "20 to 0.5 step -3",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"an end far below", "Long integer", "5 to -9000000000 step -1",
         "Calculate R as {R+1}\r\n"
         "If calculation {R=30}\r\nBreak to end of loop\r\nEnd if",
         "Number 0dp", "0"},
        {"a step just past a whole number", "Long integer", "1 to 10 step 1.0000001", "Calculate S as {S+I}",
         "Number 0dp", "0"},
        {"whole steps of a number", "Number 0dp", "1 to 30 step 1", "Calculate S as {S+I}", "Number 0dp",
         "0"},
        {"whole steps of a short integer", "Short integer (0 to 255)", "0 to 250 step 100",
         "Calculate S as {S+I}", "Number 0dp", "0"},
        {"the loop variable made a number by the body", "Long integer", "1 to 20 step 1",
         "Calculate S as {S+I}\r\nCalculate I as {I+0.5}", "Number 0dp", "0"},
    };
    for (const char* type : numberTypes) {
        cases.push_back({"rounded at each store", "Long integer", "1 to 40 step 1",
                         "Calculate R as {R*1.01+I/7}\r\nCalculate S as {S+R}", type, "0"});
        // Whole sums and halves in turn, and -0.
        cases.push_back({"halves after whole numbers", "Long integer", "1 to 21 step 1",
                         "Calculate R as {R+I*0.5}\r\nCalculate S as {S-R}\r\nCalculate R as {R-3}", type,
                         "-7"});
        cases.push_back({"minus zero", "Long integer", "1 to 6 step 1",
                         "Calculate R as {R*-1}\r\nCalculate S as {R+S}", type, "0"});
        cases.push_back({"halves at each store", "Long integer", "1 to 40 step 1",
                         "Calculate R as {R+I*0.005-0.0000005}\r\nCalculate S as {S-R}", type, "0"});
    }
    // Bodies of text appends: the loop variable stepped in its cell by the
    // column's rule found once for the run, whole and fractional steps
    // either way, rounded, taken by a column of integers or not, past the
    // integers' range at either end, and cut to a byte.
    const char* const appendLoops[][2] = {{"Long integer", "1 to 40 step 1"},
                                          {"Long integer", "1 to 6 step 0.5"},
                                          {"Number 1dp", "0 to 3 step 0.15"},
                                          {"Number 2dp", "2 to -2 step -0.25"},
                                          {"Number floating dp", "0 to 1 step 0.1"},
                                          {"Number 0dp", "0 to 6 step 0.5"},
                                          {"Short number 2dp", "0 to 2 step 0.125"},
                                          {"Long integer", "2147483640 to 2147483647 step 1"},
                                          {"Long integer", "40 to -40 step -3"},
                                          {"Long integer", "-2147483640 to -2147483647 step -2"},
                                          {"Short integer (0 to 255)", "240 to 255 step 2"}};
    // Each body over each loop: appends with a line passed over, a text
    // cut at its field's length inside a turn, bytes above 127 and an
    // empty literal, and an append to the loop variable, which its column
    // does not take in place.
    const char* const appendBodies[][2] = {
        {"texts appended", "Calculate R as {con(R;'ab')}\r\n\r\nCalculate R as {con(R;'c')}"},
        {"a text cut at its field's length",
         "Calculate R as {con(R;'abcdefghijklmnopqrstuvwxyz0123456789')}"},
        {"bytes above 127 and an empty literal",
         "Calculate R as {con(R;'\xe0\xff\x80')}\r\nCalculate R as {con(R;'')}"},
        {"the loop variable appended to", "Calculate R as {con(R;'ab')}\r\nCalculate I as {con(I;'')}"}};
    for (const auto& body : appendBodies)
        for (const auto& loop : appendLoops)
            cases.push_back({body[0], loop[0], loop[1], body[1], "Character 1000", "''"});
    // Last: the class variable made an object stays one for the next run.
    cases.push_back({"an error", "Long integer", "1 to 5 step 1",
                     "Calculate S as {S+I}\r\nCalculate R as {I}", "Object", nullptr});
    // Two rows for each case: more than the rows above the fixture's first.
    m_row = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.resultType);
        std::string text =
            std::string("Class variable S (Number floating dp)\r\n") +
            "Class variable LAST (Number floating dp)\r\nClass variable R (" + c.resultType +
            ")\r\nClass variable N (Long integer)\r\nEnd of parameters\r\n"
            "Local variable I (" +
            c.loopType +
            ")\r\nLocal variable T (Number 2dp)\r\n"
            "Calculate S as {0}\r\nCalculate N as {0}\r\nCalculate LAST as {0}\r\nCalculate T as {0}\r\n" +
            (c.resultStart != nullptr ? std::string("Calculate R as {") + c.resultStart + "}\r\n"
                                      : std::string()) +
            "For I from " + c.range + "\r\n" + (*c.body != 0 ? std::string(c.body) + "\r\n" : std::string()) +
            "End for\r\nCalculate LAST as {I}\r\nCalculate N as {T*100}";
        LoopOutcome decoded = RunExactly(m_row, text);
        LoopOutcome cached = RunExactly(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + text);
        m_row = static_cast<int16_t>(m_row + 2);
        ExpectSameOutcome(cached, decoded);
    }
}

// A loop of calculations on a parameter that refers to the caller's
// variable, in a cached method and an ordinary one: the caller's variable
// ends as the same value.
TEST_F(CachedLoopTest, ALoopOnAReferenceParameterLeavesTheCallersVariableAsTheOrdinaryLoop) {
    const char* const types[] = {"Number 2dp", "Long integer", "Number floating dp"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        std::vector<std::string> held;
        for (bool cached : {false, true}) {
            std::string cache = cached ? "Cache this method\r\n" : "";
            Store(
                m_row, "Callee",
                cache +
                    "Parameter P (Item reference)\r\nEnd of parameters\r\nLocal variable K (Long integer)\r\n"
                    "For K from 1 to 25 step 1\r\nCalculate P as {P+K/4}\r\nEnd for");
            Store(static_cast<int16_t>(m_row + 1), "Caller",
                  cache + "Class variable S (" + type +
                      ")\r\nEnd of parameters\r\nCalculate S as {1}\r\nCall method Callee (S)");
            ASSERT_TRUE(Run(static_cast<int16_t>(m_row + 1)));
            FullValueCell value;
            ClassValue(1, value);
            held.push_back(HeldValue(value));
            m_row = static_cast<int16_t>(m_row + 2);
        }
        EXPECT_EQ(held[1], held[0]);
    }
}

// A cached loop that appends to a text gives the text the decoded loop
// gives, where the append of a text literal to its own target is made in
// place and where it is not: the field's length reached in the middle of
// an append and passed, empty literals, bytes above 127, a class variable,
// a variable reached through a reference parameter, joins of other shapes,
// short fields, a body that changes the text between appends, two targets
// in one body and an append to the loop variable. R is the text, N its
// length, C a class variable appended to.
TEST_F(CachedLoopTest, ACachedLoopAppendsTheTextsOfTheDecodedLoop) {
    struct Case {
        const char* name;
        const char* declared; // V's declaration among the locals
        const char* start;    // V's value before the loop
        int turns;
        const char* body;
        const char* callee; // a method Appender the body calls, or null
    };
    const char* appender =
        "Parameter P (Item reference)\r\nEnd of parameters\r\nLocal variable K (Long integer)\r\n"
        "For K from 1 to 40 step 1\r\nCalculate P as {con(P;'abc')}\r\nEnd for";
    const Case cases[] = {
        {"the length reached inside an append and passed", "Character 1000", "''", 200,
         "Calculate V as {con(V;'abcdefg')}", nullptr},
        {"the length reached by the last turn", "Character 1000", "''", 200,
         "Calculate V as {con(V;'abcde')}", nullptr},
        {"the length passed by one at the last turn", "Character 1000", "''", 143,
         "Calculate V as {con(V;'abcdefg')}", nullptr},
        {"a long text from the start", "Character 10000000", "'start'", 3000,
         "Calculate V as {con(V;'abcde')}", nullptr},
        {"an empty literal", "Character 1000", "'ab'", 20, "Calculate V as {con(V;'')}", nullptr},
        {"an empty literal to an empty text", "Character 1000", "''", 20, "Calculate V as {con(V;'')}",
         nullptr},
        {"an empty literal to a long text", "Character 1000", "''", 100,
         "Calculate V as {con(V;'abcdefgh')}\r\nCalculate V as {con(V;'')}", nullptr},
        {"bytes above 127", "Character 100000", "'\xe9'", 120, "Calculate V as {con(V;'\xe0\xfc\x80\xff-')}",
         nullptr},
        {"a class variable", "Character 10", "''", 150, "Calculate C as {con(C;'xyz')}\r\nCalculate V as {C}",
         nullptr},
        {"through a reference parameter", "Character 100000", "'r'", 3, "Call method Appender (V)", appender},
        {"more arguments", "Character 100000", "''", 120, "Calculate V as {con(V;'ab';'cd')}", nullptr},
        {"the target not first", "Character 100000", "''", 120, "Calculate V as {con('ab';V)}", nullptr},
        {"another variable first", "Character 100000", "'v'", 120, "Calculate V as {con(W;'ab')}", nullptr},
        {"a variable appended", "Character 100000", "''", 120, "Calculate V as {con(V;W)}", nullptr},
        {"a number appended", "Character 100000", "''", 120, "Calculate V as {con(V;I)}", nullptr},
        {"a number literal appended", "Character 100000", "''", 120, "Calculate V as {con(V;5)}", nullptr},
        {"a field of 255", "Character 255", "''", 100, "Calculate V as {con(V;'abc')}", nullptr},
        {"a field of 256", "Character 256", "''", 100, "Calculate V as {con(V;'abc')}", nullptr},
        {"two appends a turn", "Character 5000", "''", 400,
         "Calculate V as {con(V;'ab')}\r\nCalculate V as {con(V;'c')}", nullptr},
        {"two targets, one cut at its length", "Character 5000", "'v'", 400,
         "Calculate V as {con(V;'ab')}\r\n\r\nCalculate C as {con(C;'xyz')}", nullptr},
        {"two targets appended to in turn", "Character 5000", "''", 600,
         "Calculate C as {con(C;'\xf0')}\r\nCalculate V as {con(V;'abcdefghij')}\r\nCalculate C as "
         "{con(C;'')}",
         nullptr},
        {"the loop variable appended to", "Character 5000", "''", 300,
         "Calculate V as {con(V;'ab')}\r\nCalculate I as {con(I;'0')}", nullptr},
        {"a long literal cut inside a turn", "Character 1000", "'s'", 30,
         "Calculate V as {con(V;'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz')}", nullptr},
        {"the text stored anew each turn", "Character 5000", "'x'", 300,
         "Calculate V as {con(V;'abcdef')}\r\nCalculate V as {mid(V;3;400)}", nullptr},
        {"the text emptied each turn", "Character 5000", "''", 50,
         "Calculate V as {con(V;'abcdef')}\r\nCalculate W as {V}\r\nCalculate V as {''}", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text =
            std::string("Class variable R (Character 10000000)\r\nClass variable N (Long integer)\r\n") +
            "Class variable C (Character 1000)\r\nEnd of parameters\r\n"
            "Local variable I (Long integer)\r\nLocal variable V (" +
            c.declared +
            ")\r\nLocal variable W (Character 10)\r\nCalculate W as {'w\xe9'}\r\n"
            "Calculate C as {''}\r\nCalculate V as {" +
            c.start + "}\r\nFor I from 1 to " + std::to_string(c.turns) + " step 1\r\n" + c.body +
            "\r\nEnd for\r\nCalculate R as {V}\r\nCalculate N as {len(V)}";
        std::string outcomes[2];
        for (int cached = 0; cached < 2; ++cached) {
            std::string cache = cached != 0 ? "Cache this method\r\n" : "";
            if (c.callee != nullptr)
                Store(static_cast<int16_t>(m_row + 1), "Appender", cache + c.callee);
            LoopOutcome outcome = RunOneWay(m_row, cache + text);
            EXPECT_TRUE(outcome.ran) << cached;
            EXPECT_EQ(outcome.shown, std::vector<std::string>()) << cached;
            outcomes[cached] = ClassText(1) + "|" + std::to_string(static_cast<int64_t>(ClassNumber(2))) +
                               "|" + ClassText(3);
        }
        m_row = static_cast<int16_t>(m_row + 2);
        EXPECT_EQ(outcomes[1], outcomes[0]);
    }
    // By hand: the last append cut to the field's length, the bytes
    // appended as they are, the reference parameter's variable grown.
    auto repeated = [](const std::string& part, size_t length) {
        std::string out;
        while (out.size() < length)
            out += part;
        return out.substr(0, length);
    };
    auto cachedText = [&](const Case& c) {
        std::string text =
            std::string("Cache this method\r\nClass variable R (Character 10000000)\r\n"
                        "Class variable N (Long integer)\r\nClass variable C (Character 1000)\r\n"
                        "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable V (") +
            c.declared + ")\r\nCalculate V as {" + c.start + "}\r\nFor I from 1 to " +
            std::to_string(c.turns) + " step 1\r\n" + c.body + "\r\nEnd for\r\nCalculate R as {V}";
        if (c.callee != nullptr)
            Store(static_cast<int16_t>(m_row + 1), "Appender",
                  std::string("Cache this method\r\n") + c.callee);
        EXPECT_TRUE(RunOneWay(m_row, text).ran);
        m_row = static_cast<int16_t>(m_row + 2);
        return ClassText(1);
    };
    EXPECT_EQ(cachedText(cases[0]), repeated("abcdefg", 1000));
    EXPECT_EQ(cachedText(cases[7]), "\xe9" + repeated("\xe0\xfc\x80\xff-", 600));
    EXPECT_EQ(cachedText(cases[9]), "r" + repeated("abc", 360));
}

// The break key is polled by a cached loop at every turn as by the decoded
// loop: a stop asked at the nth poll ends both after the same turns, and
// polls that stop nothing leave both to run to their end. So for a body of
// calculations and for one of text appends, whose turns may share a test
// with the standard clock but not with these; the appends once more with
// a line passed over and a text cut at its field's length.
TEST_F(CachedLoopTest, ACachedLoopStopsAtTheSamePollAsTheDecodedLoop) {
    const std::string calculations =
        "Class variable S (Number floating dp)\r\nClass variable LAST (Number floating dp)\r\n"
        "Class variable R (Number 0dp)\r\nClass variable N (Long integer)\r\n"
        "End of parameters\r\nLocal variable I (Long integer)\r\n"
        "Calculate S as {0}\r\nCalculate N as {0}\r\nFor I from 1 to 1000 step 1\r\n"
        "Calculate S as {S+I}\r\nCalculate LAST as {I}\r\nCalculate N as {N+1}\r\nEnd for";
    // The same turns counted down by whole steps of two.
    const std::string downwards = [&] {
        std::string text = calculations;
        return text.replace(text.find("1 to 1000 step 1"), 16, "2000 to 1 step -2");
    }();
    // N, set once the loop is over, counts its turns from the text's length.
    const std::string appends =
        "Class variable S (Character 100000)\r\nClass variable LAST (Number floating dp)\r\n"
        "Class variable R (Number 0dp)\r\nClass variable N (Long integer)\r\n"
        "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable V (Character 100000)\r\n"
        "Calculate S as {''}\r\nCalculate N as {0}\r\nFor I from 1 to 1000 step 1\r\n"
        "Calculate S as {con(S;'ab')}\r\nCalculate V as {con(V;'c')}\r\nEnd for\r\n"
        "Calculate N as {len(S)/2}";
    // The same with a line passed over between the appends and a local
    // text cut at its field's length after 150 turns, its length in LAST.
    const std::string cutAppends =
        "Class variable S (Character 100000)\r\nClass variable LAST (Number floating dp)\r\n"
        "Class variable R (Number 0dp)\r\nClass variable N (Long integer)\r\n"
        "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable V (Character 300)\r\n"
        "Calculate S as {''}\r\nCalculate N as {0}\r\nCalculate V as {'v'}\r\n"
        "For I from 1 to 1000 step 1\r\nCalculate V as {con(V;'\xe9\xe8')}\r\n\r\n"
        "Calculate S as {con(S;'ab')}\r\nEnd for\r\nCalculate N as {len(S)/2}\r\nCalculate LAST as {len(V)}";
    // Each run's clock starts well after the last poll of the run before,
    // so that both ways meet the same polls from their starts on.
    // Two rows a case, from the start of the table: the cases outnumber
    // the rows left above the fixture's first.
    m_row = 10;
    int64_t start = 0;
    auto restart = [&] {
        start += 10000000;
        StoppingPolls::now = start;
        StoppingPolls::polls = 0;
    };
    for (const TestClock* clock : {&StoppingClock, &MovingClock}) {
        TimeSourceServices previous = InstallTestClock(*clock);
        if (start == 0)
            start = previous.milliseconds();
        for (const std::string* body : {&calculations, &downwards, &appends, &cutAppends})
            for (int stopAt : {1, 2, 3, 4, 9, 40, 0}) {
                const std::string& text = *body;
                SCOPED_TRACE(std::string(body == &appends      ? "appends "
                                         : body == &cutAppends ? "cut appends "
                                         : body == &downwards  ? "downwards "
                                                               : "calculations ") +
                             (clock == &StoppingClock ? "busy " : "by time ") + std::to_string(stopAt));
                StoppingPolls::stopAt = stopAt;
                restart();
                LoopOutcome decoded = RunOneWay(m_row, text);
                int decodedPolls = StoppingPolls::polls;
                restart();
                LoopOutcome cached =
                    RunOneWay(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + text);
                m_row = static_cast<int16_t>(m_row + 2);
                ExpectSameOutcome(cached, decoded);
                EXPECT_EQ(StoppingPolls::polls, decodedPolls);
                EXPECT_GT(decodedPolls, stopAt == 0 ? 100 : 0);
                // N counted every turn, the thousandth only when nothing stopped.
                const std::string& turns = decoded.values[3];
                EXPECT_EQ(turns.substr(turns.find(':') + 1) == "1000", stopAt == 0) << turns;
            }
        SystemSources().time = previous;
    }
}

// A loop whose body calls a plain method, its turns worked out with the
// callee's lines on figures, leaves what the decoded loop leaves, bit for
// bit, and counts the lines the decoded loop counts: arguments of every
// number type into parameters of every number type, roundings at places,
// -0, integers cut to a byte or given a number, values returned into the
// argument, the loop variable and a variable read by the callee, more
// values than parameters, callees of several lines and locals or storing
// into their parameters; and callees just outside those the turns work
// out (too few values, a local read before it is set, a text, a value
// that is not a variable, a callee that shows a message, one that fails
// half-way, one that is not cached), which the ordinary call runs.
TEST_F(CachedLoopTest, ALoopCallingAPlainMethodLeavesTheDecodedLoopsValuesBitForBit) {
    struct Case {
        const char* name;
        const char* range;
        const char* argumentType;
        const char* argumentStart; // null: not set before the loop
        const char* resultType;
        const char* call;
        const char* callee; // after its cache line
    };
    const char* const numberTypes[] = {"Number 0dp",         "Number 1dp",       "Number 2dp",
                                       "Number 3dp",         "Number 5dp",       "Number 8dp",
                                       "Number 14dp",        "Short number 0dp", "Short number 2dp",
                                       "Number floating dp", "Long integer",     "Short integer (0 to 255)"};
    const std::string plusOne = "Parameter P (Number 0dp)\r\nEnd of parameters\r\nSet return value {P+1}";
    std::vector<Case> cases = {
        {"one added, returned into the argument", "1 to 40 step 1", "Number 0dp", "0", "Number 0dp",
         "Call method Callee (A) returning A", plusOne.c_str()},
        {"one added, returned elsewhere", "1 to 40 step 1", "Number 0dp", "5", "Number 0dp",
         "Call method Callee (A) returning R", plusOne.c_str()},
        {"the loop variable given", "1 to 40 step 3", "Number 0dp", "0", "Number 2dp",
         "Call method Callee (I) returning R",
         "Parameter P (Number 2dp)\r\nEnd of parameters\r\nSet return value {P/3}"},
        {"returned into the loop variable", "1 to 60 step 1", "Number 0dp", "0", "Number 0dp",
         "Call method Callee (I) returning I",
         "Parameter P (Long integer)\r\nEnd of parameters\r\nSet return value {P+2}"},
        {"a number returned into the integer loop variable", "1 to 30 step 1", "Number 0dp", "0",
         "Number 0dp", "Call method Callee (I) returning I",
         "Parameter P (Number 2dp)\r\nEnd of parameters\r\nSet return value {P+1.5}"},
        {"a number rounded into the loop variable", "1 to 60 step 2", "Number 0dp", "0", "Number 0dp",
         "Call method Callee (I) returning I",
         "Parameter P (Number 2dp)\r\nEnd of parameters\r\nSet return value {P+0.5}"},
        {"more values than parameters", "1 to 30 step 1", "Number 2dp", "0.5", "Number 2dp",
         "Call method Callee (A;R;I) returning R",
         "Parameter P (Number 2dp)\r\nParameter Q (Number 1dp)\r\nEnd of parameters\r\n"
         "Set return value {P*Q+0.05}"},
        {"fewer values than parameters", "1 to 30 step 1", "Number 2dp", "0.5", "Number 2dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 2dp)\r\nParameter Q (Number 1dp)\r\nEnd of parameters\r\n"
         "Set return value {P+Q+1}"},
        {"several lines and locals", "1 to 30 step 1", "Number 2dp", "1.25", "Number 3dp",
         "Call method Callee (A;I) returning R",
         "Parameter P (Number 2dp)\r\nParameter Q (Long integer)\r\nEnd of parameters\r\n"
         "Local variable T (Number 3dp)\r\nLocal variable U (Long integer)\r\n"
         "Calculate T as {P*Q/7}\r\nCalculate U as {Q*3-1}\r\nCalculate P as {T+P-U}\r\n\r\n"
         "Set return value {P-T*2+U}"},
        {"a parameter stored into", "1 to 30 step 1", "Number floating dp", "0.1", "Number floating dp",
         "Call method Callee (A) returning A",
         "Parameter P (Number 1dp)\r\nEnd of parameters\r\nCalculate P as {P*1.7}\r\nCalculate P as "
         "{P+0.05}\r\nSet return value {P}"},
        {"a local read before it is set", "1 to 30 step 1", "Number 0dp", "1", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nLocal variable T (Number 0dp)\r\n"
         "Calculate T as {T+P}\r\nSet return value {T*2}"},
        {"the call's target read by the callee", "1 to 30 step 1", "Number 0dp", "1", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nSet return value {R+P}"},
        {"a class variable read by the callee", "1 to 30 step 1", "Number 0dp", "3", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nSet return value {N+P}"},
        {"an argument not set", "1 to 30 step 1", "Number 0dp", nullptr, "Number 0dp",
         "Call method Callee (A) returning R", plusOne.c_str()},
        {"a calculated value", "1 to 30 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Callee (A*2) returning R", plusOne.c_str()},
        {"a text returned", "1 to 30 step 1", "Number 0dp", "2", "Character 100",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nSet return value {con(P;'x')}"},
        {"a text parameter", "1 to 30 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Character 10)\r\nEnd of parameters\r\nSet return value {len(P)+R}"},
        {"a callee that shows a message", "1 to 3 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nOK message {[P]}\r\nSet return value {P+1}"},
        {"a callee that fails half-way", "1 to 5 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Callee (A) returning R",
         "Parameter P (Number 0dp)\r\nEnd of parameters\r\nLocal variable O (Object)\r\n"
         "Calculate P as {P+1}\r\nCalculate O as {P}\r\nSet return value {P}"},
        {"a callee that is not cached", "1 to 30 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Plain (A) returning R", plusOne.c_str()},
        {"a call without a returned value", "1 to 30 step 1", "Number 0dp", "2", "Number 0dp",
         "Call method Callee (A)", plusOne.c_str()},
    };
    // Rounding at the places of the parameter, of a local and of the
    // target, halves, -0, and integers cut or given numbers, for each type.
    std::vector<std::string> callees;
    callees.reserve(3 * std::size(numberTypes) * std::size(numberTypes));
    for (const char* parameterType : numberTypes) {
        callees.push_back(std::string("Parameter P (") + parameterType +
                          ")\r\nEnd of parameters\r\nSet return value {P*1.01+0.005}");
        callees.push_back(std::string("Parameter P (") + parameterType +
                          ")\r\nEnd of parameters\r\nSet return value {P*-1}");
        callees.push_back(std::string("Parameter P (") + parameterType +
                          ")\r\nEnd of parameters\r\nLocal variable T (" + parameterType +
                          ")\r\nCalculate T as {P+2.5}\r\nSet return value {T-P*0.5-1}");
    }
    for (size_t n = 0; n < callees.size(); ++n)
        for (const char* type : {numberTypes[n / 3], "Long integer"}) {
            cases.push_back({"numbers of each type", "1 to 25 step 1", type, n % 3 == 1 ? "0" : "0.5", type,
                             "Call method Callee (A) returning A", callees[n].c_str()});
            if (type == numberTypes[n / 3])
                cases.push_back({"numbers of each type from another", "1 to 25 step 1", "Number floating dp",
                                 "2.718281828", "Number floating dp", "Call method Callee (A) returning R",
                                 callees[n].c_str()});
        }
    // Three rows a case, the callee's of a name of its own: the decoded
    // and the cached loop, and the callee (and a fourth for a callee not
    // cached).
    m_row = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.argumentType + " " + c.resultType + " " + c.callee);
        std::string call = c.call;
        // Names of one length, without digits.
        std::string callee = "Callee";
        for (int place = 100; place > 0; place /= 10)
            callee += static_cast<char>('a' + m_row / place % 10);
        if (size_t at = call.find("Callee"); at != std::string::npos) {
            call.replace(at, 6, callee);
            Store(static_cast<int16_t>(m_row + 2), callee.c_str(),
                  std::string("Cache this method\r\n") + c.callee);
        } else if (size_t plain = call.find("Plain"); plain != std::string::npos) {
            call.replace(plain, 5, callee);
            Store(static_cast<int16_t>(m_row + 2), callee.c_str(), c.callee);
        }
        std::string text =
            std::string("Class variable S (Number floating dp)\r\n") +
            "Class variable LAST (Number floating dp)\r\nClass variable R (" + c.resultType +
            ")\r\nClass variable N (Long integer)\r\nEnd of parameters\r\n"
            "Local variable I (Long integer)\r\nLocal variable A (" +
            c.argumentType +
            ")\r\nCalculate S as {0}\r\nCalculate N as {7}\r\nCalculate LAST as {0}\r\nCalculate R as "
            "{0}\r\n" +
            (c.argumentStart != nullptr ? std::string("Calculate A as {") + c.argumentStart + "}\r\n"
                                        : std::string()) +
            "For I from " + c.range + "\r\n" + call +
            "\r\nEnd for\r\nCalculate LAST as {I}\r\n"
            "Calculate S as {A}";
        // A run that reported an error may leave its contexts queued.
        m_queue.DeleteAll();
        Interpreter().executedLineCount = 0;
        LoopOutcome decoded = RunExactly(m_row, text);
        const int32_t decodedLines = Interpreter().executedLineCount;
        m_queue.DeleteAll();
        Interpreter().executedLineCount = 0;
        LoopOutcome cached = RunExactly(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + text);
        m_row = static_cast<int16_t>(m_row + 3);
        ExpectSameOutcome(cached, decoded);
        // The cached caller counts its cache line as well; an error
        // reported starts the count again.
        EXPECT_EQ(Interpreter().executedLineCount, decodedLines == 0 ? 0 : decodedLines + 1);
    }
}

// A callee stored anew between two runs of a cached loop that calls it is
// the one the next run calls, plain or not, as in the decoded loop.
TEST_F(CachedLoopTest, ACachedLoopCallsTheMethodStoredAnewBetweenItsRuns) {
    const std::string text =
        "Class variable S (Number floating dp)\r\nClass variable LAST (Number floating dp)\r\n"
        "Class variable R (Number 2dp)\r\nClass variable N (Long integer)\r\nEnd of parameters\r\n"
        "Local variable I (Long integer)\r\nCalculate R as {0.5}\r\nCalculate N as {0}\r\n"
        "For I from 1 to 50 step 1\r\nCall method Callee (R) returning R\r\nEnd for\r\nCalculate LAST as {I}";
    const char* const callees[] = {
        "Parameter P (Number 2dp)\r\nEnd of parameters\r\nSet return value {P*1.5+1}",
        "Parameter P (Number 2dp)\r\nEnd of parameters\r\nSet return value {P-0.25}",
        "Parameter P (Number 2dp)\r\nEnd of parameters\r\nCalculate N as {N+1}\r\nSet return value {P+N}",
        "Parameter P (Number 1dp)\r\nEnd of parameters\r\nSet return value {P*1.1}",
    };
    Store(20, "Loop", text);
    Store(21, "CachedLoop", "Cache this method\r\n" + text);
    for (const char* callee : callees) {
        SCOPED_TRACE(callee);
        Store(22, "Callee", std::string("Cache this method\r\n") + callee);
        std::vector<std::string> values[2];
        for (int16_t row : {20, 21}) {
            m_shown.clear();
            EXPECT_TRUE(RunShowing(row));
            EXPECT_TRUE(m_shown.empty());
            for (int16_t field = 1; field <= 4; ++field) {
                FullValueCell value;
                ClassValue(field, value);
                values[row - 20].push_back(HeldValue(value));
            }
        }
        EXPECT_EQ(values[1], values[0]);
    }
}

// Under a clock that is not the standard one, a loop whose body calls a
// plain method stops at the same poll of the break key as the decoded loop.
TEST_F(CachedLoopTest, ACachedLoopCallingAMethodStopsAtTheSamePollAsTheDecodedLoop) {
    const std::string text =
        "Class variable S (Number floating dp)\r\nClass variable LAST (Number floating dp)\r\n"
        "Class variable R (Number 0dp)\r\nClass variable N (Long integer)\r\n"
        "End of parameters\r\nLocal variable I (Long integer)\r\n"
        "Calculate S as {0}\r\nCalculate N as {0}\r\nFor I from 1 to 1000 step 1\r\n"
        "Call method Callee (I) returning N\r\nEnd for\r\nCalculate LAST as {I}";
    Store(2, "Callee",
          "Cache this method\r\nParameter P (Long integer)\r\nEnd of parameters\r\nSet return value {P}");
    m_row = 10;
    int64_t start = 0;
    for (const TestClock* clock : {&StoppingClock, &MovingClock}) {
        TimeSourceServices previous = InstallTestClock(*clock);
        if (start == 0)
            start = previous.milliseconds();
        for (int stopAt : {1, 2, 3, 9, 40, 0}) {
            SCOPED_TRACE(std::string(clock == &StoppingClock ? "busy " : "by time ") +
                         std::to_string(stopAt));
            StoppingPolls::stopAt = stopAt;
            start += 10000000;
            StoppingPolls::now = start;
            StoppingPolls::polls = 0;
            LoopOutcome decoded = RunOneWay(m_row, text);
            int decodedPolls = StoppingPolls::polls;
            start += 10000000;
            StoppingPolls::now = start;
            StoppingPolls::polls = 0;
            LoopOutcome cached = RunOneWay(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + text);
            m_row = static_cast<int16_t>(m_row + 2);
            ExpectSameOutcome(cached, decoded);
            EXPECT_EQ(StoppingPolls::polls, decodedPolls);
            EXPECT_GT(decodedPolls, 0);
        }
        SystemSources().time = previous;
    }
}

// The works of the interpreter benchmark besides the plain loops, at small
// counts, run decoded and cached: a While loop, an If of mod() with an
// Else if in a For loop, calls of two parameters with a returned value, a
// text grown by con(), and list lines added and read back. Each copies its
// locals into the class
// variables at its end; the cached run leaves every one of them as the
// decoded run does, bit for bit, and says the same.
TEST_F(CachedLoopTest, TheBenchmarksWorksLeaveTheDecodedRunsVariablesBitForBit) {
    const std::string variables = "Class variable CI (Long integer)\r\nClass variable CN (Number 0dp)\r\n"
                                  "Class variable CT (Character 100000)\r\nClass variable CF (Number "
                                  "floating dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
                                  "Local variable TOTAL (Number 0dp)\r\nLocal variable C (Long integer)\r\n";
    const std::string callee = "Parameter A (Number 0dp)\r\nParameter B (Number 0dp)\r\nEnd of "
                               "parameters\r\nSet return value {A+B}";
    struct Work {
        const char* name;
        std::string body;
    };
    const Work works[] = {
        {"a while loop", "Calculate I as {1}\r\nCalculate TOTAL as {0}\r\nWhile calculation {I<=300}\r\n"
                         "Calculate TOTAL as {TOTAL+I}\r\nCalculate I as {I+1}\r\nEnd while\r\n"
                         "Calculate CI as {I}\r\nCalculate CN as {TOTAL}"},
        {"a while loop on two tests",
         "Calculate I as {1}\r\nCalculate TOTAL as {0}\r\nWhile calculation {I<=300&TOTAL<4000}\r\n"
         "Calculate TOTAL as {TOTAL+I*1.5}\r\nCalculate I as {I+1}\r\nEnd while\r\n"
         "Calculate CI as {I}\r\nCalculate CN as {TOTAL}"},
        {"an if of mod()",
         "Calculate C as {0}\r\nCalculate TOTAL as {0}\r\nFor I from 1 to 300 step 1\r\n"
         "If calculation {mod(I;3)=0}\r\nCalculate C as {C+1}\r\nElse if calculation {I>250}\r\n"
         "Calculate TOTAL as {TOTAL+I}\r\nEnd if\r\nEnd for\r\nCalculate CI as {C}\r\n"
         "Calculate CN as {TOTAL}\r\nCalculate CF as {I}"},
        {"calls of two parameters",
         "Local variable X (Number 0dp)\r\nCalculate X as {0}\r\nFor I from 1 to 300 step 1\r\n"
         "Call method AddBoth (X;I) returning X\r\nEnd for\r\nCalculate CN as {X}\r\nCalculate CI as {I}"},
        {"a text grown by con()",
         "Local variable V (Character 100000)\r\nFor I from 1 to 300 step 1\r\n"
         "Calculate V as {con(V;'-';mod(I;10))}\r\nEnd for\r\nCalculate CT as {V}\r\n"
         "Calculate CI as {len(V)}"},
        {"a repeat with a decoded until",
         "Calculate I as {0}\r\nCalculate TOTAL as {0}\r\nRepeat\r\nCalculate I as {I+1}\r\n"
         "Calculate TOTAL as {TOTAL+I/4}\r\nUntil calculation {I>=300|TOTAL>5000}\r\n"
         "Calculate CI as {I}\r\nCalculate CN as {TOTAL}"},
        {"list lines added and read",
         "Local variable LIST (List)\r\nLocal variable A (Long integer)\r\nSet current list LIST\r\n"
         "Define list {A}\r\nFor I from 1 to 300 step 1\r\nCalculate A as {I}\r\nAdd line to list\r\n"
         "End for\r\nCalculate TOTAL as {0}\r\nFor I from 1 to 300 step 1\r\nLoad from list {I}\r\n"
         "Calculate TOTAL as {TOTAL+A}\r\nEnd for\r\nCalculate CN as {TOTAL}\r\nCalculate CI as {A}\r\n"
         "Calculate CF as {#L}"},
    };
    m_row = 200;
    for (const Work& work : works) {
        SCOPED_TRACE(work.name);
        // The callee is stored, the same way as its caller, under its name.
        Store(static_cast<int16_t>(m_row + 2), "AddBoth", callee);
        LoopOutcome decoded = RunExactly(m_row, variables + work.body);
        Store(static_cast<int16_t>(m_row + 2), "AddBoth", "Cache this method\r\n" + callee);
        LoopOutcome cached =
            RunExactly(static_cast<int16_t>(m_row + 1), "Cache this method\r\n" + variables + work.body);
        m_row = static_cast<int16_t>(m_row + 3);
        EXPECT_TRUE(decoded.ran);
        EXPECT_TRUE(decoded.shown.empty()) << decoded.shown.front();
        ExpectSameOutcome(cached, decoded);
    }
}

} // namespace
