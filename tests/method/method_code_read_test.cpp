// Reading a method's code for a call of a method that is not cached: a load
// of a method read before gives exactly what reading the row anew gives (its
// lines, number, name and locals brought in step with its lines), however
// the class changed between the loads; and calls between decoded methods
// give what their first call gives.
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

// All that a load gives, in a form compared whole: the code bytes, the
// number and name, and the stored form of the locals' definitions.
struct LoadedMethod {
    bool found = false;
    std::vector<uint8_t> code;
    uint16_t number = 0;
    std::string name;
    bool hasLocals = false;
    bool localsChanged = false;
    std::vector<uint8_t> locals;

    bool operator==(const LoadedMethod&) const = default;
};

LoadedMethod Describe(bool found, const MethodCode& holder) {
    LoadedMethod out;
    out.found = found;
    if (holder.CodeLength() > 0)
        out.code.assign(holder.Code().Data(), holder.Code().Data() + holder.CodeLength());
    out.number = holder.MethodNumber();
    out.name = Str(holder.Name());
    if (RecordDefinition* locals = holder.GetLocalVariables(false)) {
        out.hasLocals = true;
        out.localsChanged = locals->IsChanged();
        out.locals.resize(static_cast<size_t>(locals->StoredSize()));
        locals->WriteStored(out.locals.data());
    }
    return out;
}

class MethodCodeReadTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenTable();
    }
    void ReleaseTables() override { m_table.reset(); }
    void OpenTable() {
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
    }
    void Store(int16_t row, const char* name, const std::string& text) { StoreIn(*m_table, row, name, text); }
    // Method n as the load for a call gives it, through a table opened for
    // the load as a call opens it.
    LoadedMethod LoadForCall(int16_t n) {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        EXPECT_EQ(error, 0);
        MethodCode holder;
        bool found = table.LoadMethodCodeOnly(n, holder);
        return Describe(found, holder);
    }
    // Method n read from its row by the editor's load, which keeps nothing:
    // what the load for a call must give.
    LoadedMethod ReadAnew(int16_t n) {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        EXPECT_EQ(error, 0);
        table.SelectMethod(n);
        MethodCode holder;
        table.LoadMethod(holder, true);
        bool found = holder.CodeLength() > 1;
        if (!found)
            holder.Clear();
        return Describe(found, holder);
    }
    // The method's local of the name given the type of another (or, without
    // one, a character type), stored over its row with the same code bytes.
    void RetypeLocal(int16_t n, const char* name, const char* like = nullptr) {
        m_table->SelectMethod(n);
        MethodCode holder;
        m_table->LoadMethod(holder, true);
        RecordDefinition* locals = holder.GetLocalVariables(true);
        ASSERT_NE(locals, nullptr);
        auto field = [&](const char* wanted) {
            for (int16_t f = 1; f <= locals->FieldCount(); ++f) {
                String255 text;
                locals->FieldName(f, text);
                if (Str(text) == wanted)
                    return f;
            }
            ADD_FAILURE() << "no local " << wanted;
            return int16_t{1};
        };
        FieldType type;
        int16_t retyped = field(name);
        locals->FieldType(retyped, type);
        if (like != nullptr) {
            locals->FieldType(field(like), type);
        } else {
            type.valueType = TypeCharacter;
            type.subtype = 0;
        }
        locals->SetFieldType(retyped, type);
        holder.SetLocalVariables(ItemAddress(), locals, true, true);
        ASSERT_EQ(m_table->StoreMethod(holder, true), 0);
    }
    bool Run(int16_t method) {
        bool ran = RunShowingIn(m_class, method);
        m_queue.DeleteAll();
        for (const std::string& shown : m_shown)
            ADD_FAILURE() << "shown: " << shown;
        m_shown.clear();
        return ran;
    }
    double ClassNumber(int16_t field) {
        FullValueCell value;
        ClassValueIn(m_class, field, value);
        return NumberOf(value);
    }

    std::unique_ptr<ClassMethodTable> m_table;
};

// A method loaded again and again gives at every load what its row gives
// read anew, whatever changed in the class between two loads: the loads
// after a change are the first (noted), the second (kept) and later ones
// (taken from what was kept).
TEST_F(MethodCodeReadTest, ALoadForACallGivesWhatTheRowGivesReadAnew) {
    const std::string twoParameters = "Parameter A (Number 0dp)\r\nParameter B (Number 0dp)\r\n"
                                      "End of parameters\r\nLocal variable L (Number 0dp)\r\n"
                                      "Set return value {A*10+B+L}";
    Store(2, "Target", twoParameters);
    Store(3, "Other", "Parameter Q (Character 10)\r\nEnd of parameters\r\nSet return value {Q}");
    struct Step {
        const char* change;
        std::function<void()> make;
    };
    const Step steps[] = {
        {"as stored", [] {}},
        {"stored anew with other lines",
         [&] { Store(2, "Target", twoParameters + "\r\nSet return value {A}"); }},
        {"stored anew with its parameters the other way round",
         [&] {
             Store(2, "Target",
                   "Parameter B (Number 0dp)\r\nParameter A (Number 0dp)\r\nEnd of parameters\r\n"
                   "Local variable L (Number 0dp)\r\nSet return value {A*10+B+L}");
         }},
        {"a local's type changed under the same code", [&] { RetypeLocal(2, "A"); }},
        {"renamed",
         [&] {
             m_table->SelectMethod(2);
             m_table->SetMethodName(String255("Renamed"));
         }},
        {"stored without locals", [&] { Store(2, "Target", "Set return value {7}"); }},
        {"stored with locals again", [&] { Store(2, "Target", twoParameters); }},
        {"a class variable added",
         [&] { Store(5, "Declares", "Class variable EXTRA (Number 0dp)\r\nCalculate EXTRA as {1}"); }},
        {"the class variables replaced",
         [&] {
             int16_t error = 0;
             EXPECT_EQ(m_table->StoreClassVariables(new RecordDefinition(error), true, true), 0);
         }},
        {"the name lookups rebuilt", [&] { m_table->RebuildNameIndex(false); }},
        {"the rows moved", [&] { m_table->MoveMethodRow(2, 3); }},
        {"moved back", [&] { m_table->MoveMethodRow(2, 3); }},
        {"a row inserted before it", [&] { m_table->InsertMethodRow(1); }},
        {"emptied",
         [&] {
             m_table->SelectMethod(3);
             MethodCode empty;
             empty.SetMethodNumber(3);
             ASSERT_EQ(m_table->StoreMethod(empty, true), 0);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        for (int16_t n : {2, 3, 4}) {
            LoadedMethod expected = ReadAnew(n);
            for (int load = 0; load < 4; ++load)
                EXPECT_EQ(LoadForCall(n), expected) << "method " << n << ", load " << load;
            // Reading the name alone answers as the load does.
            String255 name("stale");
            EXPECT_EQ(m_table->GetNameOfMethodWithCode(n, name), expected.found) << "method " << n;
            EXPECT_EQ(Str(name), expected.found ? expected.name : "") << "method " << n;
        }
    }
}

// Calls between decoded methods, each run three times after each change (a
// first call, one whose load is kept, and one that takes what was kept):
// every run gives what the ordinary read gives.
TEST_F(MethodCodeReadTest, DecodedCallsGiveWhatTheFirstCallGives) {
    Store(1, "Caller",
          "Class variable RESULT (Number 2dp)\r\nEnd of parameters\r\n"
          "Calculate RESULT as {0}\r\nCall method Target (1000.25;2) returning RESULT");
    const std::string sum = "Parameter X (Number 0dp)\r\nParameter Y (Number 0dp)\r\nEnd of parameters\r\n"
                            "Local variable L (Number 0dp)\r\nCalculate L as {L+X+Y}\r\nSet return value {L}";
    struct Step {
        const char* change;
        std::function<void()> make;
        double result;
    };
    const Step steps[] = {
        {"as stored", [&] { Store(10, "Target", sum); }, 1002},
        {"stored anew with other lines",
         [&] {
             Store(10, "Target",
                   "Parameter X (Number 0dp)\r\nParameter Y (Number 0dp)\r\nEnd of parameters\r\n"
                   "Set return value {X*Y}");
         },
         2000},
        {"stored anew with other locals",
         [&] {
             Store(10, "Target",
                   "Parameter X (Number 2dp)\r\nParameter Y (Number 0dp)\r\nEnd of parameters\r\n"
                   "Set return value {X*Y}");
         },
         2000.5},
        {"its parameters the other way round",
         [&] {
             Store(10, "Target",
                   "Parameter Y (Number 0dp)\r\nParameter X (Number 2dp)\r\nEnd of parameters\r\n"
                   "Set return value {X-Y}");
         },
         -998},
        {"a parameter's type changed under the same code", [&] { RetypeLocal(10, "Y", "X"); }, -998.25},
        {"a class variable added",
         [&] {
             Store(11, "Declares", "Class variable EXTRA (Number 0dp)\r\nCalculate EXTRA as {5}");
             Store(10, "Target",
                   "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+EXTRA}");
             ASSERT_TRUE(Run(11));
         },
         1005},
        {"the class variable's value changed",
         [&] {
             Store(11, "Declares", "Class variable EXTRA (Number 0dp)\r\nCalculate EXTRA as {7}");
             ASSERT_TRUE(Run(11));
         },
         1007},
        {"recursion",
         [&] {
             Store(10, "Target",
                   "Parameter N (Number 0dp)\r\nParameter D (Number 0dp)\r\nEnd of parameters\r\n"
                   "Local variable R (Number 0dp)\r\nLocal variable M (Number 0dp)\r\n"
                   "If calculation {D>0}\r\nCalculate M as {D-1}\r\n"
                   "Call method Target (N;M) returning R\r\nEnd if\r\nSet return value {R+N+D}");
         },
         // 1000 + 2, 1000 + 1, 1000 + 0 added up.
         3003},
        {"two methods calling each other in turn",
         [&] {
             Store(10, "Target",
                   "Parameter N (Number 0dp)\r\nParameter D (Number 0dp)\r\nEnd of parameters\r\n"
                   "Local variable R (Number 0dp)\r\nLocal variable M (Number 0dp)\r\n"
                   "If calculation {D>0}\r\nCalculate M as {D-1}\r\n"
                   "Call method Partner (M;N) returning R\r\nEnd if\r\nSet return value {R*10+D}");
             Store(12, "Partner",
                   "Parameter E (Number 0dp)\r\nParameter N (Number 0dp)\r\nEnd of parameters\r\n"
                   "Local variable S (Number 0dp)\r\nCall method Target (N;E) returning S\r\n"
                   "Set return value {S+100}");
         },
         // Target (1000;2) calls Partner (1;1000), which calls Target (1000;1),
         // which calls Partner (0;1000), which calls Target (1000;0) = 0.
         ((0 + 100) * 10 + 1 + 100) * 10 + 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        for (int run = 0; run < 3; ++run) {
            ASSERT_TRUE(Run(1));
            EXPECT_EQ(ClassNumber(1), step.result) << "run " << run;
        }
    }
}

// The same library object closed and opened again, with the method stored
// anew but not saved before the close: the calls after the opening give the
// method as the library file holds it, not as it was read before.
TEST_F(MethodCodeReadTest, ACallAfterTheLibraryIsOpenedAgainReadsTheMethodAnew) {
    Store(1, "Caller",
          "Class variable RESULT (Number 0dp)\r\nEnd of parameters\r\n"
          "Calculate RESULT as {0}\r\nCall method Target (1000) returning RESULT");
    Store(10, "Target", "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+10}");
    ASSERT_EQ(m_table->Save(true), 0);
    LoadedMethod saved = LoadForCall(10);
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Run(1));
        EXPECT_EQ(ClassNumber(1), 1010) << "run " << run;
    }
    Store(10, "Target", "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+20}");
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Run(1));
        EXPECT_EQ(ClassNumber(1), 1020) << "run " << run;
    }
    LoadedMethod unsaved = LoadForCall(10);
    m_table.reset();
    m_library->Close();
    ASSERT_EQ(OpenLibrary(m_library, "TEST.LBS", false), 0);
    OpenTable();
    LoadedMethod expected = ReadAnew(10);
    // The close either saved the method or dropped it: either way the load
    // gives what the file holds now.
    EXPECT_TRUE(expected == saved || expected == unsaved);
    for (int load = 0; load < 3; ++load)
        EXPECT_EQ(LoadForCall(10), expected) << "load " << load;
    double result = expected == saved ? 1010 : 1020;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(Run(1));
        EXPECT_EQ(ClassNumber(1), result) << "run " << run;
    }
}

} // namespace
