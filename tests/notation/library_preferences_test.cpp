// The preferences of a library: the cached settings they read and assign,
// the passes three of them start, and the groups of the library's tables.

#include <gtest/gtest.h>

#include "library/manage/library_passes.h"
#include "library/store/library.h"
#include "notation/items/library_item.h"
#include "notation/items/library_preferences_item.h"
#include "notation/items/library_table_items.h"
#include "tests/notation/class_fixture.h"

namespace {

// The tests ask a preferences item for properties by number and compare the answers with the bytes
// and words the open library caches. Writing works in both directions: some tests assign through
// the item and look at the cache, others set the cache and read through the item. Three properties
// start a pass over the library instead of writing the setting, and FakePasses takes the place of
// those passes for as long as it lives. First and Next are the member codes for walking a table
// group.
constexpr int16_t First = 42, Next = 47;

// Passes that count their calls and answer as told; the stand-ins come
// back at the end.
struct FakePasses {
    // These are static because the functions put in place below capture nothing and have no object
    // to reach.
    static inline int calls = 0;
    static inline bool quiet = false;
    static inline bool done = false;
    static inline int16_t toggleAnswer = 0;
    // Initialised before the constructor body runs, so it holds the operations as they were before
    // the replacement.
    LibraryPassOperations saved = LibraryPasses();
    FakePasses() {
        // The counter outlives each object, so it starts again from 0 here.
        calls = 0;
        // The comma runs Count first and then gives done as the answer, so a test can change the
        // answer between two calls.
        LibraryPasses().checkClassNames = [](Library*, bool q) { return Count(q), done; };
        LibraryPasses().batchPass = [](Library*, bool q) { return Count(q), done; };
        // This pass answers a number and not a bool: 0 means success, and a test uses 1109 for a
        // failure.
        LibraryPasses().toggleFileClassNameCase = [](Library*, bool q) { return Count(q), toggleAnswer; };
    }
    // Puts the saved operations back when the object goes out of scope, even if an assertion
    // leaves the test early.
    ~FakePasses() { LibraryPasses() = saved; }
    static void Count(bool q) {
        ++calls;
        quiet = q;
    }
};

class LibraryPreferencesTest : public ClassNotationTest {
protected:
    NotationItem* Preferences(Library* library) {
        return MakeLibraryPreferencesItem(m_caller, library, nullptr, 0);
    }
    // Gives a reference into the library's own cache, so a test can use it to read a setting or to
    // change it behind the item's back.
    uint8_t& Copy(int16_t setting) { return *m_first->CachedSettingBytePointer(setting); }
};

TEST_F(LibraryPreferencesTest, ThePathOfTheCurrentLibraryReachesItsPreferences) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$clib.$prefs", chain), 0);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->Kind(), NotationLibraryPreferencesItem);
    EXPECT_EQ(static_cast<LibraryPreferencesItem*>(chain)->GetLibrary(), m_first);
    EXPECT_EQ(PathOf(chain), Path("$clib.$prefs"));
    // Property 24 leads back from the preferences to an item for their library.
    NotationItem* library = AskItem(chain, 24, 0, 0);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->Kind(), NotationLibraryItem);
    delete library;
    delete chain;

    // An entry read through a whole path.
    chain = nullptr;
    ASSERT_EQ(Parse("$clib.$prefs.$numberformats.2.$valuetext", chain), 0);
    // Property 0 asks the end of the parsed path for its own value, here the text of the second
    // number format.
    EXPECT_EQ(AskText(chain, 0), "0.00");
    delete chain;
}

// Each property reads and assigns the open library's copy of its setting
// as that copy is kept.
TEST_F(LibraryPreferencesTest, SettingsReadAndAssignTheLibrarysCopies) {
    NotationItem* preferences = Preferences(m_first);
    struct Case {
        int16_t property;
        int16_t setting;
        int32_t assigned;
        int32_t copy; // the copy after the assignment
        int32_t read; // what the property then reads
    };
    const Case bytes[] = {
        {680, 7, 5, 1, 1},    {680, 7, 0, 0, 0},  {681, 3, -1, 1, 1}, {692, 9, 1, 1, 1},
        {693, 8, 1, 1, 1},    {694, 10, 1, 1, 1}, {695, 11, 1, 1, 1}, {698, 14, 1, 1, 1},
        {699, 15, 1, 1, 1},   {702, 16, 1, 1, 1}, {704, 17, 0, 0, 0}, {713, 31, 1, 1, 1},
        {705, 19, 257, 1, 1}, {705, 19, 2, 0, 0}, {708, 22, 1, 1, 1}, {708, 22, 3, 0, 0},
    };
    // Most of these properties turn a value that is not 0 into 1: 680 keeps 5 as 1, and 681 keeps
    // -1 as 1. 705 and 708 are stricter: 257, whose low byte is 1, is kept as 1, but 2 and 3 are
    // kept as 0.
    for (const Case& c : bytes) {
        EXPECT_EQ(AskInteger(preferences, c.property, PropertyAssign, 0, {c.assigned}), 1) << c.property;
        EXPECT_EQ(Copy(c.setting), c.copy) << c.property << " " << c.assigned;
        EXPECT_EQ(AskInteger(preferences, c.property, 0, 0), c.read) << c.property;
        EXPECT_EQ(AskInteger(preferences, c.property, PropertyCanAssign, 0), 1) << c.property;
    }
    // 16-bit values keep their low 16 bits.
    const Case words[] = {{696, 12, 70000, 4464, 4464}, {697, 13, -3, -3, -3}, {703, 18, 40, 40, 40},
                          {706, 20, 7, 7, 7},           {707, 21, 8, 8, 8},    {714, 32, 65535, -1, -1}};
    // The words are signed: 70000 - 65536 leaves 4464, and 65535 has all 16 bits set and reads as
    // -1.
    for (const Case& c : words) {
        EXPECT_EQ(AskInteger(preferences, c.property, PropertyAssign, 0, {c.assigned}), 1) << c.property;
        EXPECT_EQ(*m_first->CachedSettingWordPointer(c.setting), c.copy) << c.property;
        EXPECT_EQ(AskInteger(preferences, c.property, 0, 0), c.read) << c.property;
    }
    delete preferences;
}

TEST_F(LibraryPreferencesTest, TheYearBaseIsKeptOnlyInItsRange) {
    NotationItem* preferences = Preferences(m_first);
    // A stored 0 means that no year base is set; reading the property then gives 1980, while the
    // cache keeps its 0.
    SetLibraryYearBase(m_first, 0);
    EXPECT_EQ(AskInteger(preferences, 869, 0, 0), 1980) << "no year base stored";
    // These values lie just outside or below the range. With 1 and 9899 accepted further down, the
    // range runs from 1 to 9899.
    for (int32_t refused : {0, -5, 9900}) {
        EXPECT_EQ(AskInteger(preferences, 869, PropertyAssign, 0, {refused}), 0) << refused;
        // The cache is checked itself, as the property would show 1980 for a stored 0.
        EXPECT_EQ(m_first->CachedYearBase(), 0);
    }
    EXPECT_EQ(AskInteger(preferences, 869, PropertyAssign, 0, {1}), 1);
    EXPECT_EQ(AskInteger(preferences, 869, PropertyAssign, 0, {9899}), 1);
    EXPECT_EQ(AskInteger(preferences, 869, 0, 0), 9899);
    delete preferences;
}

// 682, 683 and 685 run their pass only when the value changes, quietly,
// and answer what the pass answers; the pass switches the setting itself.
TEST_F(LibraryPreferencesTest, ThePassesRunOnlyForAChangeAndTheirAnswerIsTheAssignments) {
    NotationItem* preferences = Preferences(m_first);
    {
        // The inner block limits the life of the replaced passes; the part after it runs with the
        // operations that were there before.
        FakePasses passes;
        struct Case {
            int16_t property;
            int16_t setting;
        };
        for (Case c : {Case{682, 2}, Case{683, 4}, Case{685, 6}}) {
            int32_t now = AskInteger(preferences, c.property, 0, 0);
            uint8_t copy = Copy(c.setting);
            FakePasses::calls = 0;
            // The comparison is by truth and not by number: when the property reads 1, assigning 7
            // is no change. The assignment still answers 1.
            EXPECT_EQ(AskInteger(preferences, c.property, PropertyAssign, 0, {now != 0 ? 7 : 0}), 1);
            EXPECT_EQ(FakePasses::calls, 0) << c.property << ": the same value runs nothing";
            // Both kinds of failure are set, false for the bool passes and a number other than 0
            // for the toggle, so the loop need not know which pass a property runs.
            FakePasses::done = false;
            FakePasses::toggleAnswer = 1109;
            EXPECT_EQ(AskInteger(preferences, c.property, PropertyAssign, 0, {now != 0 ? 0 : 1}), 0);
            EXPECT_EQ(FakePasses::calls, 1) << c.property;
            EXPECT_TRUE(FakePasses::quiet);
            // The replaced pass changes nothing, so a cache byte that moved would have been
            // written by the item itself.
            EXPECT_EQ(Copy(c.setting), copy) << c.property << ": the item leaves the setting to the pass";
            FakePasses::done = true;
            FakePasses::toggleAnswer = 0;
            // Since the failed attempt left the setting alone, the same value is still a change
            // and the pass runs a second time.
            EXPECT_EQ(AskInteger(preferences, c.property, PropertyAssign, 0, {now != 0 ? 0 : 1}), 1);
            EXPECT_EQ(FakePasses::calls, 2) << c.property;
        }
    }
    // Without the development environment's passes nothing runs.
    uint8_t copy = Copy(2);
    int32_t now = AskInteger(preferences, 682, 0, 0);
    // A change is asked for, but with no pass to carry it out the assignment answers 0 and the
    // setting stays.
    EXPECT_EQ(AskInteger(preferences, 682, PropertyAssign, 0, {now != 0 ? 0 : 1}), 0);
    EXPECT_EQ(Copy(2), copy);
    delete preferences;
}

TEST_F(LibraryPreferencesTest, VariableNameCaseIsAssignedOnlyWhileSetting4IsOn) {
    NotationItem* preferences = Preferences(m_first);
    // The byte of setting 4 is held the other way round from what 683 reads: 1 reads as 0, and 0
    // reads as 1.
    Copy(4) = 1; // setting 4 off: 683 reads 0
    Copy(5) = 0;
    EXPECT_EQ(AskInteger(preferences, 683, 0, 0), 0);
    EXPECT_EQ(AskInteger(preferences, 684, PropertyCanAssign, 0), 0);
    // The assignment is refused by itself, not just announced as impossible by PropertyCanAssign,
    // and setting 5 keeps its 0.
    EXPECT_EQ(AskInteger(preferences, 684, PropertyAssign, 0, {1}), 0);
    EXPECT_EQ(Copy(5), 0);
    Copy(4) = 0;
    EXPECT_EQ(AskInteger(preferences, 683, 0, 0), 1);
    EXPECT_EQ(AskInteger(preferences, 684, PropertyCanAssign, 0), 1);
    // Nothing but setting 4 has changed since the refusal, so the same assignment now goes through
    // and reaches setting 5.
    EXPECT_EQ(AskInteger(preferences, 684, PropertyAssign, 0, {1}), 1);
    EXPECT_EQ(Copy(5), 1);
    EXPECT_EQ(AskInteger(preferences, 684, 0, 0), 1);
    delete preferences;
}

TEST_F(LibraryPreferencesTest, TheTableGroupsHoldTheirEntriesAndNoMore) {
    NotationItem* preferences = Preferences(m_first);
    struct Case {
        int16_t group;
        int32_t kind;
        int16_t count;
    };
    const Case groups[] = {{686, 33, 16}, {687, 33, 16}, {688, 34, 16}, {689, 35, 30}, {700, 37, 272},
                           {735, 44, 30}, {736, 45, 30}, {737, 46, 30}, {738, 47, 30}};
    for (const Case& c : groups) {
        // Entries are numbered from 1, so the count is also the number of the last one: in group
        // 686 entry 16 exists, while 17 and 0 do not.
        NotationItem* last = AskItem(preferences, c.group, MemberByNumber, 0, {c.count});
        ASSERT_NE(last, nullptr) << c.group;
        EXPECT_EQ(last->Kind(), c.kind);
        // Property 25 gives the entry's number within its group.
        EXPECT_EQ(AskInteger(last, 25, 0, 0), c.count);
        EXPECT_EQ(AskItem(preferences, c.group, Next, 0, {last}), nullptr)
            << c.group << ": none after the last";
        EXPECT_EQ(AskItem(preferences, c.group, MemberByNumber, 0, {c.count + 1}), nullptr) << c.group;
        EXPECT_EQ(AskItem(preferences, c.group, MemberByNumber, 0, {0}), nullptr) << c.group;
        NotationItem* first = AskItem(preferences, c.group, First, 0);
        ASSERT_NE(first, nullptr);
        // The name of an entry is its number as text.
        EXPECT_EQ(AskText(first, PropertyName), "1");
        NotationItem* second = AskItem(preferences, c.group, Next, 0, {first});
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(AskInteger(second, 25, 0, 0), 2);
        EXPECT_EQ(AskInteger(preferences, c.group, Next, PropertyAvailable), 1);
        delete second;
        delete first;
        delete last;
    }
    // A window font is no member of the report fonts, nor an entry of
    // another library of its own library's group.
    NotationItem* windowFont = AskItem(preferences, 686, MemberByNumber, 0, {3});
    ASSERT_NE(windowFont, nullptr);
    // An item made without a path before it gives the full path from the root, through its
    // library's name.
    EXPECT_EQ(PathOf(windowFont), Path("$root.$libs.FIRST.$prefs.$windowfonts.3"));
    // Both groups hold entries of kind 33, so Next has to check which group the entry belongs to
    // and not just its kind.
    EXPECT_EQ(AskItem(preferences, 687, Next, 0, {windowFont}), nullptr);
    NotationItem* other = Preferences(m_second);
    // The group is the same here but the library is not, which is enough to refuse the entry.
    EXPECT_EQ(AskItem(other, 686, Next, 0, {windowFont}), nullptr);
    delete other;
    delete windowFont;
    delete preferences;
}

TEST_F(LibraryPreferencesTest, AClosedLibrarysPreferencesAnswerNothing) {
    Library* third = OpenLib("THIRD.LBS");
    ASSERT_NE(third, nullptr);
    // Both items are made while the library is open and are kept past its closing, which is the
    // state under test.
    NotationItem* preferences = Preferences(third);
    NotationItem* library = MakeLibraryItem(m_caller, third, nullptr, 0);
    *third->CachedSettingBytePointer(3) = 1;
    // Reading 1 first proves that the 0 after closing comes from the closing and not from an unset
    // value.
    EXPECT_EQ(AskInteger(preferences, 681, 0, 0), 1);
    CloseLibrary(nullptr, third, true);
    EXPECT_EQ(AskInteger(preferences, 681, 0, 0), 0);
    EXPECT_EQ(AskInteger(preferences, 681, PropertyAssign, 0, {1}), 0);
    // The answer is 0 and not 1980: the default for a missing year base is given for an open
    // library.
    EXPECT_EQ(AskInteger(preferences, 869, 0, 0), 0);
    EXPECT_EQ(AskItem(preferences, 0, 0, 0), nullptr);
    EXPECT_EQ(AskInteger(preferences, 684, PropertyCanAssign, 0), 0);
    // A closed library has no preferences child.
    NotationItem* child = library->FindChild(m_caller, PropertyLibraryPreferences, false);
    // FindChild still gives an item here, of another kind, and the test has to delete it.
    EXPECT_NE(child->Kind(), NotationLibraryPreferencesItem);
    delete child;
    delete preferences;
}

} // namespace
