// The application state item's current record, current list and current
// classes, read and assigned by name over a real data file, and its
// stop-on-break switch after the command that sets it.
#include "tests/notation/list_commands_fixture.h"

#include <memory>

#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/application_commands.h"
#include "notation/items/application_state_item.h"

namespace {

using namespace list_commands_test;

// Reads and assigns the state item's properties by name, over the data file and lists that
// FileListTest sets up. Invoke is the common path: it passes the fixture's scope as the caller and
// requires the call itself to succeed, while Read and Assign turn the result cell into a text or
// into the answer 1 or 0. The fixture's library is made the current one before the item is created
// and is cleared again before the base fixture is torn down.
class ApplicationStateNames : public FileListTest {
protected:
    void SetUp() override {
        FileListTest::SetUp();
        if (HasFatalFailure())
            return;
        SetCurrentLibrary(nullptr, LibraryScope().m_library, false);
        m_item.reset(MakeApplicationStateItem(nullptr));
    }
    void TearDown() override {
        m_item.reset();
        SetCurrentLibrary(nullptr, nullptr, false);
        FileListTest::TearDown();
    }
    // The property read as text.
    std::string Read(int16_t property) {
        FullValueCell result;
        Invoke(property, 0, nullptr, result);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        result.GetText(bytes, length, false);
        // The text is copied before the release, because bytes may point into the cell.
        std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        result.Release();
        return text;
    }
    int32_t Assign(int16_t property, const std::string& name) {
        FullValueCell argument, result;
        argument.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        Invoke(property, 9, &argument, result);
        // The answer is taken out first, since Release empties the cell.
        int32_t answer = result.GetInteger();
        result.Release();
        argument.Release();
        return answer;
    }
    void Invoke(int16_t property, int16_t operation, ValueCell* argument, ValueCell& result) {
        ValueCell* arguments[1] = {argument};
        NotationCallRecord record;
        // The caller carries the fixture's scope, unlike the empty address used where no names
        // have to be resolved.
        ItemAddress caller = Scope();
        record.caller = &caller;
        record.head = m_item.get();
        if (argument != nullptr) {
            record.arguments = arguments;
            record.argumentCount = -1;
        }
        EXPECT_EQ(m_item->InvokeProperty(property, operation, 0, record, result), 0) << property;
    }
    std::unique_ptr<NotationItem> m_item;
};

TEST_F(ApplicationStateNames, CurrentRecordRefusesAMemoryOnlyFileClass) {
    EXPECT_EQ(Read(664), "Orders");
    EXPECT_EQ(Assign(664, "Customers"), 1);
    EXPECT_EQ(Read(664), "Customers");
    // Going back to Orders makes the refusal below visible: had Customers stayed current, a
    // refused and an accepted assignment would read the same.
    EXPECT_EQ(Assign(664, "Orders"), 1);
    // A file class kept in memory only (mode 2) cannot be the current record.
    ASSERT_EQ(
        SetFileClassMode(LibraryScope().m_library, record_commands_test::CustomersClass, StorageModeMemory),
        0);
    // The same name was accepted a few lines earlier, so the storage mode alone causes the
    // refusal.
    EXPECT_EQ(Assign(664, "Customers"), 0);
    EXPECT_EQ(Read(664), "Orders");
    EXPECT_EQ(Assign(664, "NoSuchClass"), 0);
    EXPECT_EQ(Read(664), "Orders");
    FullValueCell length;
    Invoke(664, PropertyLength, nullptr, length);
    // The length is a fixed 255, not that of the current name, which is "Orders" with 6
    // characters.
    EXPECT_EQ(length.GetInteger(), 255);
}

TEST_F(ApplicationStateNames, CurrentListTakesOnlyLists) {
    EXPECT_EQ(Read(665), "L");
    // Moves away from the starting list, so that the last read shows M being kept and not a fall
    // back to L.
    EXPECT_EQ(Assign(665, "M"), 1);
    EXPECT_EQ(Read(665), "M");
    EXPECT_EQ(Assign(665, "T"), 0) << "a text variable is no list";
    EXPECT_EQ(Read(665), "M");
}

TEST_F(ApplicationStateNames, CurrentClassesOfTheirTypeOnly) {
    EXPECT_EQ(Read(666), "") << "none set";
    EXPECT_EQ(Read(667), "");
    // Orders is a window class: of neither type.
    EXPECT_EQ(Assign(666, "Orders"), 0);
    EXPECT_EQ(Read(666), "");
}

TEST_F(ApplicationStateNames, StopOnBreakAfterCommand295) {
    EditableCommandLine line(295);
    ItemAddress scope = Scope();
    // Runs the real command instead of setting the field, so the switch is checked against what
    // command 295 leaves in the run state.
    ASSERT_EQ(ExecuteApplicationCommands(line, scope), 0);
    EXPECT_EQ(RunState().stopOnBreak, 1);
    FullValueCell result;
    Invoke(661, 0, nullptr, result);
    // The property is the inverse of the field: stopOnBreak is 1, so it reads 0.
    EXPECT_EQ(result.GetInteger(), 0);
    FullValueCell one;
    one.SetInteger(1);
    Invoke(661, 9, &one, result);
    EXPECT_EQ(RunState().stopOnBreak, 0) << "assigning 1 switches stop-on-break off";
}

TEST_F(ApplicationStateNames, PlainSwitchesAndTheClientArea) {
    for (int16_t property : {668, 669, 670}) {
        SCOPED_TRACE(property);
        FullValueCell result, value;
        Invoke(property, 0, nullptr, result);
        EXPECT_EQ(result.GetInteger(), 0);
        // Any value but 0 would do as "on": 7 is accepted and reads back as 1.
        value.SetInteger(7);
        Invoke(property, 9, &value, result);
        EXPECT_EQ(result.GetInteger(), 1);
        Invoke(property, 0, nullptr, result);
        EXPECT_EQ(result.GetInteger(), 1);
    }
    // The loop leaves its switches on, so the field behind one of them can be checked here.
    EXPECT_EQ(RunState().ddeValueReports, 1);
    // No main window: an empty client area.
    FullValueCell result;
    // Without a main window both properties still answer, with 0, and the call does not fail.
    Invoke(403, 0, nullptr, result);
    EXPECT_EQ(result.GetInteger(), 0);
    Invoke(404, 0, nullptr, result);
    EXPECT_EQ(result.GetInteger(), 0);
}

} // namespace
