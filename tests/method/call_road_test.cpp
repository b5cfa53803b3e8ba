// Method calls of methods that are not cached, and of cached methods whose
// lines take the ordinary way: the callee a line names, the values it gives
// and the value returned, compared with what the same call gives the first
// time it is made.
#include "tests/method/compiled_run_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"

namespace {

using namespace method_compiler_test;

class CallRoadTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        m_other = Create(m_library, "Items", ClassTypeWindow);
        int16_t error = 0;
        m_tables[0] = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        m_tables[1] = std::make_unique<ClassMethodTable>(m_library, m_other, error);
        ASSERT_EQ(error, 0);
    }
    void ReleaseTables() override {
        m_tables[0].reset();
        m_tables[1].reset();
    }
    int32_t ClassItem(int which) const { return which == 0 ? m_class : m_other; }
    void Store(int which, int16_t row, const char* name, const std::string& text) {
        StoreIn(*m_tables[which], row, name, text);
    }
    void Rename(int which, int16_t row, const char* name) {
        m_tables[which]->SelectMethod(row);
        m_tables[which]->SetMethodName(String255(name));
    }
    // Runs the method of the class; what it shows is left in m_shown.
    bool RunShowing(int which, int16_t method) {
        bool ran = RunShowingIn(ClassItem(which), method);
        m_queue.DeleteAll();
        return ran;
    }
    bool Run(int which, int16_t method) {
        bool ran = RunShowing(which, method);
        for (const std::string& shown : m_shown)
            ADD_FAILURE() << "shown: " << shown;
        m_shown.clear();
        return ran;
    }
    std::string ClassValue(int which, int16_t field) {
        FullValueCell value;
        ClassValueIn(ClassItem(which), field, value);
        String255 text;
        value.FormatText(text, false);
        return Str(text);
    }

    int32_t m_other = 0;
    std::unique_ptr<ClassMethodTable> m_tables[2];
};

// A line that keeps nothing of its own (one of a method that is not cached)
// reaches the method its class has by the name now, whatever happened to
// the class's methods since the name was last looked up, and each class
// its own method of the name. Both classes' callers run decoded, in turn,
// twice at every step; each target adds its own number to what it is
// given. The rows of the two classes differ, so that a method number found
// for the other class reaches a method of another name.
TEST_F(CallRoadTest, ACallByNameOfADecodedLineReachesTheMethodItsClassHasNow) {
    auto target = [](int number) {
        return "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+" +
               std::to_string(number) + "}";
    };
    const std::string caller = "Class variable RESULT (Number 0dp)\r\nEnd of parameters\r\n"
                               "Calculate RESULT as {0}\r\nCall method Target (1000) returning RESULT";
    for (int which = 0; which < 2; ++which)
        Store(which, 1, "Caller", caller);
    Store(0, 10, "Target", target(10));
    Store(1, 3, "Target", target(203));
    Store(1, 10, "Spare", target(210));
    Store(1, 5, "Other", target(205));
    struct Step {
        const char* change;
        std::function<void()> make;
        // The results of the two classes' callers.
        const char* results[2];
    };
    const Step steps[] = {
        {"as stored", [] {}, {"1010", "1203"}},
        {"another method stored", [&] { Store(0, 12, "Spare", target(12)); }, {"1010", "1203"}},
        {"renamed in place",
         [&] {
             Rename(0, 10, "Gone");
             Rename(0, 12, "Target");
         },
         {"1012", "1203"}},
        {"renamed in the other class",
         [&] {
             Rename(1, 3, "Gone");
             Rename(1, 5, "Target");
         },
         {"1012", "1205"}},
        {"one of the name stored before it", [&] { Store(0, 5, "Target", target(5)); }, {"1005", "1205"}},
        // Row 5 goes and the rows after it move up: 12 is row 11 now.
        {"deleted", [&] { m_tables[0]->RemoveMethodRows(5, -1); }, {"1012", "1205"}},
        {"another of the name stored before it", [&] { Store(0, 4, "Target", target(4)); }, {"1004", "1205"}},
        {"its code emptied", [&] { Store(0, 4, "Target", ""); }, {"1012", "1205"}},
        {"stored anew", [&] { Store(1, 5, "Target", target(305)); }, {"1012", "1305"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        for (int run = 0; run < 2; ++run)
            for (int which = 0; which < 2; ++which) {
                ASSERT_TRUE(Run(which, 1));
                EXPECT_EQ(ClassValue(which, 1), step.results[which]) << "class " << which << " run " << run;
            }
    }
    // No method of the name is left: the call fails, naming it, and finds
    // the method again once there is one.
    Rename(0, 11, "Other");
    RunShowing(0, 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].find("Target"), std::string::npos) << m_shown[0];
    m_shown.clear();
    ASSERT_TRUE(Run(1, 1));
    EXPECT_EQ(ClassValue(1, 1), "1305");
    Rename(0, 11, "Target");
    ASSERT_TRUE(Run(0, 1));
    EXPECT_EQ(ClassValue(0, 1), "1012");
}

// A decoded caller that names more methods than are kept for lines that
// keep nothing, names of one length that differ in one letter and names
// that begin others: each call
// reaches the method of its name, turn after turn, also once older names
// have made way for newer ones.
TEST_F(CallRoadTest, EveryNameOfADecodedCallerReachesItsOwnMethod) {
    const char* names[] = {"Add1", "Add2", "Add3", "Add4", "Add5", "Add6",
                           "Add7", "Add8", "Add9", "AddA", "Add",  "Add10"};
    const int count = static_cast<int>(sizeof names / sizeof names[0]);
    std::string calls;
    double expected = 0;
    for (int n = 0; n < count; ++n) {
        int16_t row = static_cast<int16_t>(10 + n);
        Store(0, row, names[n],
              "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+" +
                  std::to_string(1 << n) + "}");
        calls += std::string("Call method ") + names[n] + " (RESULT) returning RESULT\r\n";
        expected += 1 << n;
    }
    Store(0, 1, "Caller",
          "Class variable RESULT (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
          "Calculate RESULT as {0}\r\nFor I from 1 to 3 step 1\r\n" +
              calls + "End for");
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Run(0, 1));
        EXPECT_EQ(ClassValue(0, 1), std::to_string(static_cast<int64_t>(3 * expected))) << "run " << run;
    }
}

// A decoded caller's calls of one callee, cached or not, made again and
// again while the callee's parameter list is stored anew between the
// runs: each call gives its values to the parameters the callee declares
// now (their order, their places among the locals, their count), and each
// value returned goes to the variable its own line names, though one
// callee returns into two variables in turn.
TEST_F(CallRoadTest, ACalleeStoredAnewTakesItsValuesByItsParametersOfNow) {
    Store(0, 1, "Caller",
          "Class variable R (Number 0dp)\r\nClass variable S (Number 0dp)\r\nEnd of parameters\r\n"
          "Local variable I (Long integer)\r\nFor I from 1 to 3 step 1\r\n"
          "Call method Pair (1;2) returning R\r\nCall method Pair (I;0) returning S\r\nEnd for");
    struct Form {
        const char* change;
        const char* callee;
        // R (the call of 1 and 2) and S (the last call, of 3 and 0).
        const char* results[2];
    };
    // Kept loads are a few, the oldest replaced: forms two apart meet the
    // same one, so that what one form's calls read of its parameters must
    // not serve the next but one.
    const Form forms[] = {
        {"two parameters",
         "Parameter A (Number 0dp)\r\nParameter B (Number 0dp)\r\nEnd of parameters\r\n"
         "Set return value {A*10+B}",
         {"12", "30"}},
        {"one parameter left",
         "Parameter A (Number 0dp)\r\nEnd of parameters\r\nSet return value {A*100}", {"100", "300"}},
        {"a local before the parameter",
         "Local variable L (Number 0dp)\r\nParameter A (Number 0dp)\r\nEnd of parameters\r\n"
         "Set return value {A*10+L}",
         {"10", "30"}},
        {"the parameters swapped",
         "Parameter B (Number 0dp)\r\nParameter A (Number 0dp)\r\nEnd of parameters\r\n"
         "Set return value {A*10+B}",
         {"21", "3"}},
        {"a text parameter",
         "Parameter A (Character 10)\r\nParameter B (Number 0dp)\r\nEnd of parameters\r\n"
         "Set return value {con(B;A)}",
         {"21", "3"}},
        {"a local before them",
         "Local variable L (Number 0dp)\r\nParameter A (Number 0dp)\r\nParameter B (Number 0dp)\r\n"
         "End of parameters\r\nCalculate L as {L+1}\r\nSet return value {A*10+B+L}",
         {"13", "31"}},
    };
    for (const char* cache : {"", "Cache this method\r\n"})
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(form.change) + (*cache != 0 ? ", cached" : ""));
            Store(0, 10, "Pair", cache + std::string(form.callee));
            for (int run = 0; run < 2; ++run) {
                ASSERT_TRUE(Run(0, 1));
                EXPECT_EQ(ClassValue(0, 1), form.results[0]) << "run " << run;
                EXPECT_EQ(ClassValue(0, 2), form.results[1]) << "run " << run;
            }
        }
}

} // namespace
