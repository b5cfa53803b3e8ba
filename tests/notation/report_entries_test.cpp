// The reference entries of a report class: added at the lowest free entry,
// inserted before an entry (the later ones move up), refused while the
// ninth is set so that none is lost, removed (the later ones move down),
// and their variable names and flags read and assigned.
#include "tests/notation/class_member_fixture.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "fields/items/report_entry_items.h"
#include "library/store/library.h"
#include "notation/items/class_items.h"

namespace {

// Adds, inserts and removes entries of a report class through its typed class item and checks the
// result by reading all nine entries back. Requests go through Entry, which turns an answer into
// an entry number, while EntryItem makes a separate item for one entry of the same class. Because
// both work on the class in the library, a change made through the group shows in items made
// afterwards. A second test assigns the properties of a single entry.
constexpr int16_t GroupEntries = 532;
constexpr int16_t MemberAdd = 44, MemberInsert = 45, MemberRemove = 49;

struct TextValue : FullValueCell {
    explicit TextValue(const std::string& text) {
        SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    }
    ~TextValue() { Release(); }
};
struct ObjectValue : FullValueCell {
    // The value takes over the item: the tests pass a fresh EntryItem here and never delete it
    // themselves.
    explicit ObjectValue(NotationItem* item) { SetObject(item, true); }
    ~ObjectValue() { Release(); }
};

class ReportEntriesTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // class would be created on a half-built fixture.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("Sales", ClassTypeReport);
        m_typed = MakeTypedClassItem(m_caller, m_library.get(), m_class, ClassTypeReport, nullptr, 0);
    }
    void TearDown() override {
        // The item was made on m_library, so it goes before the base fixture is torn down. It is
        // still null when SetUp stopped early, and deleting null does nothing.
        delete m_typed;
        ClassMemberNotationTest::TearDown();
    }
    // The entry number a group request answers; -1 for none.
    int32_t Entry(int16_t c, std::initializer_list<ValueCell*> arguments) {
        std::vector<ValueCell*> cells(arguments);
        FullValueCell result;
        // The argument count is passed negated, and an empty list is passed as a null pointer with
        // count 0.
        m_typed->Invoke(GroupEntries, c, 0, m_caller, NotationAnyType, NotationAnySubtype,
                        cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result,
                        0);
        NotationItem* held = HeldItem(result);
        int32_t n = -1;
        // The kind is checked before the cast. Only a removal is read as an integer, so a refused
        // add or insertion, which holds no entry item, stays at -1.
        if (held != nullptr && held->Kind() == NotationReportEntryItem)
            n = static_cast<ReportEntryItem*>(held)->Entry();
        else if (c == MemberRemove)
            n = result.GetInteger();
        // The held item is reached through result, so its number has to be taken before this
        // release.
        result.Release();
        return n;
    }
    NotationItem* EntryItem(int16_t n) {
        return MakeReportEntryItem(m_caller, m_library.get(), m_class, n, nullptr, 0);
    }
    // The variable names of entries 1 to 9.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // All nine are read, set or not; an unset entry gives an empty name, which keeps positions
        // comparable.
        for (int16_t n = 1; n <= 9; ++n) {
            NotationItem* entry = EntryItem(n);
            names.push_back(Read(entry, ReportEntryPropertyVariable));
            delete entry;
        }
        return names;
    }

    int32_t m_class = 0;
    NotationItem* m_typed = nullptr;
};

TEST_F(ReportEntriesTest, EntriesMoveOnInsertAndRemoveAndTheNinthIsNeverLost) {
    std::vector<std::string> expected;
    for (int n = 1; n <= 9; ++n) {
        TextValue name("#" + std::to_string(n));
        EXPECT_EQ(Entry(MemberAdd, {&name}), n);
        expected.push_back("#" + std::to_string(n));
    }
    EXPECT_EQ(Names(), expected);
    {
        // All nine set: neither an add nor an insertion takes place.
        TextValue more("#20");
        EXPECT_EQ(Entry(MemberAdd, {&more}), -1);
        ObjectValue third(EntryItem(3));
        // Inserting before entry 3 would push #9 out of entry 9, so it is refused and the names
        // stay as they were.
        EXPECT_EQ(Entry(MemberInsert, {&third, &more}), -1);
        EXPECT_EQ(Names(), expected);
    }
    {
        ObjectValue fifth(EntryItem(5));
        EXPECT_EQ(Entry(MemberRemove, {&fifth}), 1);
    }
    // Entry 5 is gone, #6 to #9 moved down to entries 5 to 8, and entry 9 is free again.
    EXPECT_EQ(Names(), (std::vector<std::string>{"#1", "#2", "#3", "#4", "#6", "#7", "#8", "#9", ""}));
    {
        TextValue more("#20");
        ObjectValue third(EntryItem(3));
        EXPECT_EQ(Entry(MemberInsert, {&third, &more}), 3);
    }
    // #20 takes entry 3 and the old entries 3 to 8 move up by one, so #9 goes from entry 8 to the
    // free ninth.
    EXPECT_EQ(Names(), (std::vector<std::string>{"#1", "#2", "#20", "#3", "#4", "#6", "#7", "#8", "#9"}));
    EXPECT_EQ(Entry(MemberFirst, {}), 1);
}

TEST_F(ReportEntriesTest, AnEntryReadsAndSetsItsVariableAndFlags) {
    NotationItem* entry = EntryItem(2);
    EXPECT_EQ(Read(entry, ReportEntryPropertyVariable), "");
    EXPECT_EQ(Assign(entry, ReportEntryPropertyVariable, "#7"), 1);
    EXPECT_EQ(Read(entry, ReportEntryPropertyVariable), "#7");
    for (int16_t flag = FirstReportEntryFlag; flag <= LastReportEntryFlag; ++flag) {
        EXPECT_EQ(ReadInteger(entry, flag), 0) << flag;
        // A flag is stored as on or off: 5 is accepted but reads back as 1.
        EXPECT_EQ(Assign(entry, flag, 5), 1) << flag;
        EXPECT_EQ(ReadInteger(entry, flag), 1) << flag;
    }
    EXPECT_EQ(Assign(entry, FirstReportEntryFlag, 0), 1);
    EXPECT_EQ(ReadInteger(entry, FirstReportEntryFlag), 0);
    // Clearing the first flag must leave its neighbour set, which shows that the flags do not
    // share one value.
    EXPECT_EQ(ReadInteger(entry, FirstReportEntryFlag + 1), 1);
    // The name of an entry is its number, not the variable #7 assigned above.
    EXPECT_EQ(Read(entry, PropertyName), "2");
    delete entry;
}

} // namespace
