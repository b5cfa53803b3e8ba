// The system values: the hash variables of the current event, the key
// code, the arrival code and the current list, their assignments, and the
// information numbers.
#include <gtest/gtest.h>

#include <string>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/text/key_code.h"
#include "data/context/data_facade.h"
#include "method/run/hash_variables.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

class SystemValue : public MethodLinesTest {
protected:
    // Reads one numbered value as an integer. A number the function doesn't know is reported as a
    // failure, but the test goes on.
    int32_t State(int32_t number) {
        FullValueCell cell;
        EXPECT_TRUE(GetSystemFunctionState(TestLibrary(), number, cell)) << number;
        return cell.GetInteger();
    }
    std::string StateText(int32_t number) {
        FullValueCell cell;
        EXPECT_TRUE(GetSystemFunctionState(TestLibrary(), number, cell)) << number;
        return CellText(cell);
    }
    // These numbers are a separate set from those of State: 84 is an event flag there and the
    // event description here.
    std::string Information(int32_t number) {
        FullValueCell cell;
        EXPECT_TRUE(GetSystemInformation(TestLibrary(), number, cell)) << number;
        return CellText(cell);
    }
    static std::string CellText(ValueCell& cell) {
        String255 text;
        cell.FormatText(text, false);
        // Built from pointer and length, so the text needs no closing zero.
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    void Assign(int32_t number, int32_t value) {
        FullValueCell cell;
        cell.SetInteger(value);
        AssignSystemItem(TestLibrary(), number, cell);
    }
    // The current list: L with five lines.
    void MakeCurrentList() {
        auto* lines = new ListObject();
        int16_t error = 0;
        lines->InitList(1, error);
        // ASSERT leaves only this helper, not the test that called it, which is why the caller
        // checks HasFatalFailure afterwards.
        ASSERT_EQ(error, 0);
        for (int32_t n = 1; n <= 5; ++n) {
            int32_t made = 0;
            lines->InsertLine(n, nullptr, 0, made);
        }
        FullValueCell value;
        value.SetList(lines, true);
        VariableReference reference = Reference("L");
        SetVariableValue(reference, value, false);
        // The run state is given a reference to the variable L, not the list itself, so the list
        // must be stored in L first.
        RunState().currentList.Assign(reference);
        reference.Clear();
    }
    // Asks the library for the name of a hash variable, so that expected texts can be built
    // without spelling the name out.
    std::string HashName(int32_t number) {
        VariableReference reference;
        reference.m_library = TestLibrary();
        reference.m_group = GroupHashVariables;
        reference.m_field = static_cast<int16_t>(number);
        String255 name;
        GetVariableName(reference, false, name, false);
        return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
};

TEST_F(SystemValue, EventKindsArrivalCodesAndKeys) {
    KeyCode shiftControlA;
    MakeCharacterKeyCode(shiftControlA, 'a', true, false, true);
    KeyCode altF5;
    MakeSpecialKeyCode(altF5, 5, false, true, false);
    // Each row sets three event fields and gives pairs of value number and expected result. Kinds
    // 4 and 6 both set 73 and clear 74, kinds 5 and 7 the reverse; arrivals 16005 and 5006 both
    // set 144.
    const struct {
        const char* name;
        int32_t kind, arrival;
        uint32_t key;
        std::vector<std::pair<int32_t, int32_t>> values;
        std::string character;
    } cases[] = {
        {"kind 4", 4, 1, 0, {{73, 1}, {74, 0}, {105, 4}}, ""},
        {"kind 5", 5, 1, 0, {{73, 0}, {74, 1}}, ""},
        {"kind 6", 6, 1, 0, {{73, 1}, {74, 0}}, ""},
        {"kind 7", 7, 1, 0, {{73, 0}, {74, 1}}, ""},
        {"kind 12", 12, 1, 0, {{82, 1}, {83, 0}, {84, 1}}, ""},
        {"Shift+Control character",
         1,
         1,
         shiftControlA.code,
         {{88, 1}, {89, 1}, {90, 1}, {91, 0}, {129, 0}},
         "a"},
        {"Alt special key", 1, 1, altF5.code, {{88, 0}, {89, 0}, {91, 1}, {129, 5}}, ""},
        {"arrival 16005", 1, 16005, 0, {{144, 1}, {143, 0}, {145, 0}}, ""},
        {"arrival 5006", 1, 5006, 0, {{144, 1}, {141, 0}}, ""},
        {"arrival 5", 1, 5, 0, {{76, 1}, {75, 0}}, ""},
        {"arrival 32", 1, 32, 0, {{155, 1}, {151, 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The event is shared run state, so each row overwrites all three fields and nothing
        // carries over from the row before.
        EventInfo& e = RunState().eventInfo;
        e.m_eventKind = c.kind;
        e.m_arrivalCode = c.arrival;
        e.m_keyCode = c.key;
        for (const auto& [number, value] : c.values)
            EXPECT_EQ(State(number), value) << number;
        // Only the character key gives a text here; for the special key and the rows without a key
        // it must be empty.
        EXPECT_EQ(StateText(128), c.character);
    }
    // 150 and unlisted numbers leave the cell as it is.
    FullValueCell cell;
    // 77 is a marker: if it survives, the refused call did not touch the cell.
    cell.SetInteger(77);
    EXPECT_FALSE(GetSystemFunctionState(TestLibrary(), 150, cell));
    EXPECT_EQ(cell.GetInteger(), 77);
}

TEST_F(SystemValue, AssignmentsAndTheCurrentList) {
    EXPECT_EQ(State(104), 0) << "no current list";
    Assign(103, 50); // no list: nothing happens
    MakeCurrentList();
    // Without the list the checks below would only add misleading failures.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(State(104), 5);
    // Value 103 is held between the line count and 1000000000: two thousand million comes back as
    // the upper limit, and 2 comes back as 5, since the list has five lines.
    Assign(103, 2000000000);
    EXPECT_EQ(State(103), 1000000000);
    Assign(103, 2);
    EXPECT_EQ(State(103), 5) << "never below the line count";
    Assign(102, 3);
    EXPECT_EQ(State(102), 3);
    EXPECT_EQ(State(120), 0);
    Assign(120, 1);
    EXPECT_EQ(State(120), 1);
    Assign(101, 0);
    EXPECT_EQ(State(101), 0);
    // Assigning 105 changes the event kind itself, so 73 reads 1 afterwards, just as for kind 6 in
    // the test above.
    Assign(105, 6);
    Assign(106, 44);
    Assign(107, 9);
    EXPECT_EQ(State(73), 1);
    EXPECT_EQ(State(106), 44);
    EXPECT_EQ(State(107), 9);
    FullValueCell name;
    // The length 4 is passed explicitly; the cell gets the four letters without the closing zero.
    name.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>("Save"), 4, SubtypeNotGiven);
    AssignSystemItem(TestLibrary(), 108, name);
    EXPECT_EQ(StateText(108), "Save");
}

TEST_F(SystemValue, MenuNamesTraceAndUnknownNumbers) {
    MethodTestLibrary()->DefineClass(301, "Files");
    MethodTestLibrary()->DefineClass(302, "Tools");
    MethodRunState& run = RunState();
    run.installedMenus[0] = ClassRef{TestLibrary(), 301};
    run.installedMenus[1] = ClassRef{TestLibrary(), 302};
    // The count bounds the lookup: 30 and 31 give the two entries, and 32, one past the end, gives
    // an empty text, not an error.
    run.installedMenuCount = 2;
    EXPECT_EQ(Information(30), "Files");
    EXPECT_EQ(Information(31), "Tools");
    EXPECT_EQ(Information(32), "");
    // A standard menu replaced by a class comes first.
    run.standardMenus[1] = ClassRef{TestLibrary(), 302};
    EXPECT_EQ(Information(30), "Tools");
    EXPECT_EQ(Information(31), "Files");

    FullValueCell cell;
    // Reading these two numbers has an effect: 3000 turns the trace on and 3001 turns it off
    // again, which also leaves it off for later tests.
    EXPECT_TRUE(GetSystemInformation(TestLibrary(), 3000, cell));
    EXPECT_EQ(Interpreter().traceEnabled, 1);
    EXPECT_TRUE(GetSystemInformation(TestLibrary(), 3001, cell));
    EXPECT_EQ(Interpreter().traceEnabled, 0);

    cell.SetInteger(5);
    EXPECT_FALSE(GetSystemInformation(TestLibrary(), 9, cell));
    EXPECT_EQ(cell.GetInteger(), 5) << "cell unchanged";
    EXPECT_EQ(Information(8), "WIN32");
    std::string version = Information(7);
    // Only the dot is checked, so a new version number does not break the test.
    EXPECT_NE(version.find('.'), std::string::npos) << version;
}

TEST_F(SystemValue, EventDescriptionAndRunningMethod) {
    // Nothing is queued yet, so there is no running method to name; the last check repeats this
    // after queuing one.
    EXPECT_EQ(Information(85), "");
    EventInfo& e = RunState().eventInfo;
    e.m_eventKind = 4;
    e.m_name.AssignCText("Click");
    e.m_eventValue = 3;
    e.m_fieldNumber = 12;
    // Kind 4 contributes the name of hash variable 73, then come the event name with its value in
    // brackets, a 0 for a part this test doesn't set, and the field number 12.
    EXPECT_EQ(Information(84), HashName(73) + "; Click(3), 0, 12");
    // All four parts are emptied; the description must then vanish whole, without leftover
    // separators or zeros.
    e.m_name.SetLength(0);
    e.m_eventValue = 0;
    e.m_eventKind = 0;
    e.m_fieldNumber = 0;
    EXPECT_EQ(Information(84), "") << "no part for an empty description";

    Queue(7);
    // The text joins the class name and the method number with a slash.
    EXPECT_EQ(Information(85), "Orders/7");
}

} // namespace
