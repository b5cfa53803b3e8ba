// Toolbar class items: the header properties of a toolbar class, its items
// group (added, found, walked and removed) and the properties of one item,
// all kept in the class's stored toolbar description.
#include "tests/notation/class_member_fixture.h"

#include <vector>

#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "library/store/toolbar_item.h"
#include "windows/items/toolbar_class_items.h"

namespace {

// Works on the toolbar description of a window class through three kinds of access: the toolbar
// item for the header, its items group, and a separate item for each button. Member sends group
// requests, Add and Button build on the same class, and StoredCount reads the count from the
// class's method table instead of asking an item. Buttons are addressed by numbers from 1, and a
// removal renumbers those behind it, so a button item should be made after the change it is meant
// to show.
constexpr int16_t MemberRemove = 49;

struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};
struct TextValue : FullValueCell {
    explicit TextValue(const char* text) {
        SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
    }
    ~TextValue() { Release(); }
};

class ToolbarClassTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // Stops here when the base fixture failed fatally, as its return does not end this
        // function.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("Tools", ClassTypeWindow);
        m_toolbar = MakeToolbarClassItem(m_caller, m_library.get(), m_class, ClassTypeWindow, nullptr, 0);
    }
    void TearDown() override {
        // Deleted before the base fixture, since the item was made on m_library.
        delete m_toolbar;
        ClassMemberNotationTest::TearDown();
    }

    void Member(int16_t member, std::initializer_list<ValueCell*> arguments, FullValueCell& result,
                int16_t code3 = 0) {
        std::vector<ValueCell*> cells(arguments);
        // code3 is 0 for a plain request; with PropertyAvailable the group is asked whether the
        // member can be used, and nothing is carried out. The argument count is passed negated.
        m_toolbar->Invoke(PropertyToolbarItems, member, code3, m_caller, NotationAnyType, NotationAnySubtype,
                          cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result,
                          0);
    }
    // Adds an item of the kind (none: no argument) and answers its number.
    int16_t Add(std::initializer_list<ValueCell*> arguments) {
        FullValueCell result;
        Member(44, arguments, result);
        NotationItem* member = HeldItem(result);
        // The number is read while result still holds the item. 0 means that nothing was added, as
        // the numbers start at 1.
        int16_t n = member != nullptr ? static_cast<ToolbarClassButtonItem*>(member)->Number() : 0;
        result.Release();
        return n;
    }
    NotationItem* Button(int16_t n) {
        return MakeToolbarClassButtonItem(m_caller, m_library.get(), m_class, ClassTypeWindow, n, nullptr, 0);
    }
    int32_t StoredCount() {
        int16_t error = 0;
        // A new table is opened on each call, so the count comes from the library and not from
        // something an item remembers.
        ClassMethodTable table(m_library.get(), m_class, error);
        return GetToolbarClassItemCount(table);
    }

    int32_t m_class = 0;
    NotationItem* m_toolbar = nullptr;
};

TEST_F(ToolbarClassTest, TheHeaderPropertiesAreKeptApart) {
    EXPECT_EQ(m_toolbar->Code(), 230);
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarNumber), 1) << "a stored 0 reads as toolbar 1";
    EXPECT_EQ(Assign(m_toolbar, PropertyToolbarFlagA, 3), 1);
    // The flag is kept as on or off, so the 3 assigned reads back as 1.
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarFlagA), 1);
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarFlagB), 0) << "flag A leaves flag B";
    EXPECT_EQ(Assign(m_toolbar, PropertyToolbarFlagB, 1), 1);
    EXPECT_EQ(Assign(m_toolbar, PropertyToolbarFlagA, 0), 1);
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarFlagA), 0);
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarFlagB), 1) << "flag B leaves flag A";
    EXPECT_EQ(Assign(m_toolbar, PropertyToolbarNumber, 7), 1);
    EXPECT_EQ(ReadInteger(m_toolbar, PropertyToolbarNumber), 7);
    EXPECT_EQ(Assign(m_toolbar, PropertyToolbarName, "Editing"), 1);
    EXPECT_EQ(Read(m_toolbar, PropertyToolbarName), "Editing");

    // Class number 0 stands for no class: the assignment answers 0 and the item's own request
    // gives no object.
    NotationItem* dead = MakeToolbarClassItem(m_caller, m_library.get(), 0, ClassTypeWindow, nullptr, 0);
    EXPECT_EQ(Assign(dead, PropertyToolbarNumber, 7), 0);
    FullValueCell result;
    dead->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
    EXPECT_EQ(HeldItem(result), nullptr);
    result.Release();
    delete dead;
}

TEST_F(ToolbarClassTest, ItemsAreAddedFoundWalkedAndRemoved) {
    IntegerValue seven(7), two(2), five(5);
    EXPECT_EQ(Add({&seven}), 1);
    NotationItem* first = Button(1);
    EXPECT_EQ(ReadInteger(first, PropertyToolbarItemKind), 1) << "a kind outside 1 to 5 adds kind 1";
    // The starting width depends on the kind: 5 for kind 1 here, and 24 for kind 2 and 70 for kind
    // 5 in the last test.
    EXPECT_EQ(ReadInteger(first, PropertyToolbarItemWidth), 5);
    delete first;
    EXPECT_EQ(Add({&two}), 2);
    // Without an argument an item is still added, as number 3.
    EXPECT_EQ(Add({}), 3);
    EXPECT_EQ(Add({&five}), 4);
    EXPECT_EQ(StoredCount(), 4);
    const char* names[] = {"Cut", "Copy", "Paste", "Find"};
    for (int16_t n = 1; n <= 4; ++n) {
        NotationItem* button = Button(n);
        EXPECT_EQ(Assign(button, PropertyName, names[n - 1]), 1);
        delete button;
    }

    TextValue paste("Paste"), paste2("paste");
    FullValueCell result;
    Member(MemberByName, {&paste}, result);
    ASSERT_NE(HeldItem(result), nullptr);
    EXPECT_EQ(static_cast<ToolbarClassButtonItem*>(HeldItem(result))->Number(), 3);
    Member(MemberByName, {&paste2}, result);
    EXPECT_EQ(HeldItem(result), nullptr) << "names are compared byte for byte";

    std::string walked;
    Member(MemberFirst, {}, result);
    while (NotationItem* member = HeldItem(result)) {
        walked += Read(member, PropertyName) + ",";
        FullValueCell given;
        // The chain is cloned because the release below ends the result's hold on member, while
        // the next request needs the item as its argument. The walk ends when a request answers no
        // item.
        given.SetObject(member->CloneChain(), true);
        result.Release();
        Member(MemberNext, {&given}, result);
        given.Release();
    }
    EXPECT_EQ(walked, "Cut,Copy,Paste,Find,");

    FullValueCell given;
    // Removes "Copy". "Paste" moves from 3 to 2 and "Find" from 4 to 3, so numbers 1 to 3 have no
    // gap.
    given.SetObject(Button(2), true);
    Member(MemberRemove, {&given}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    given.Release();
    EXPECT_EQ(StoredCount(), 3);
    std::string left;
    for (int16_t n = 1; n <= 3; ++n) {
        NotationItem* button = Button(n);
        left += Read(button, PropertyName) + ",";
        delete button;
    }
    EXPECT_EQ(left, "Cut,Paste,Find,");

    // Asks only about availability, so no insertion is tried.
    Member(45, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 0) << "items are only appended";
    result.Release();
}

TEST_F(ToolbarClassTest, AnItemStoresItsPropertiesAndOnlyAWideItemItsWidth) {
    IntegerValue two(2), five(5);
    ASSERT_EQ(Add({&two}), 1);
    ASSERT_EQ(Add({&five}), 2);
    NotationItem* narrow = Button(1);
    NotationItem* wide = Button(2);
    EXPECT_EQ(ReadInteger(wide, PropertyToolbarItemWidth), 70);
    // Widths are brought into the range 40 to 450 instead of being refused: 1000 becomes 450 and 3
    // becomes 40, and both assignments answer 1.
    EXPECT_EQ(Assign(wide, PropertyToolbarItemWidth, 1000), 1);
    EXPECT_EQ(ReadInteger(wide, PropertyToolbarItemWidth), 450);
    EXPECT_EQ(Assign(wide, PropertyToolbarItemWidth, 3), 1);
    EXPECT_EQ(ReadInteger(wide, PropertyToolbarItemWidth), 40);
    // An item of kind 2 has a fixed width. The assignment answers 0, the width stays 24, and the
    // can-assign request says the same beforehand.
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemWidth, 100), 0);
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemWidth), 24);
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemWidth, PropertyCanAssign), 0);

    EXPECT_EQ(Assign(narrow, PropertyToolbarItemKind, 9), 0) << "a kind outside 1 to 5 stores nothing";
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemKind), 2);
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemValue, 31), 1);
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemText1, "one"), 1);
    // The assignment succeeds although the text is cut from 100 characters to 80, so its answer
    // does not tell that something was dropped.
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemText4, std::string(100, 'x').c_str()), 1);
    // The answer is 1 here too, yet the flag stays off. This differs from the header's flag A,
    // which takes 3 as on.
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemFlag2, 2), 1);
    EXPECT_EQ(Assign(narrow, PropertyToolbarItemFlag3, 1), 1);
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemValue), 31);
    EXPECT_EQ(Read(narrow, PropertyToolbarItemText1), "one");
    EXPECT_EQ(Read(narrow, PropertyToolbarItemText4).size(), 80u) << "text 4 keeps 80 characters";
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemFlag2), 0) << "only 1 sets a flag";
    EXPECT_EQ(ReadInteger(narrow, PropertyToolbarItemFlag3), 1);
    EXPECT_EQ(Read(narrow, PropertyName), "1") << "an item without name reads as its number";
    // Both items live in one stored description, so this checks that writing the texts of item 1
    // leaves item 2 alone.
    EXPECT_EQ(Read(wide, PropertyToolbarItemText1), "") << "the other item is untouched";
    delete narrow;
    delete wide;
}

} // namespace
