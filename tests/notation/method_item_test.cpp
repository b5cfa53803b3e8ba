// Method items: the text of a method read line by line and replaced by
// compiling a text, the name, copying, and what a protected class refuses.
#include "tests/notation/class_member_fixture.h"

#include "core/text/resource_text.h"
#include "library/store/library.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "notation/core/notation_errors.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"
#include "shell/app/application_record.h"

namespace {

// Every test works on method 3 of a window class made afresh in SetUp, mostly through the one item
// m_item. Tests that need a second item, an execution context or a value cell dispose of it
// themselves, because the fixture compares the number of live objects at the end.
class MethodItemTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so it has to be
        // asked for here. m_item is then still null, and deleting null in TearDown does nothing.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("Orders", ClassTypeWindow);
        m_item = MakeMethodItem(m_caller, m_library.get(), m_class, 3, nullptr, 0);
    }
    void TearDown() override {
        // The item goes before the base's TearDown, where the live objects are counted against
        // m_liveBefore; in the other order the item itself would count as left alive.
        delete m_item;
        ClassMemberNotationTest::TearDown();
    }

    std::string MethodText() { return Read(m_item, PropertyMethodText); }
    int32_t SetMethodText(const char* text) { return Assign(m_item, PropertyMethodText, text); }
    // Counts the lines in the stored class by opening a method table of its own, not by asking the
    // item, so a test can check what an assignment stored apart from how the item reads it back.
    int16_t LastLine() {
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), m_class, error);
        // An EXPECT, since an ASSERT can only stand in a function that returns void.
        EXPECT_EQ(error, 0);
        table.SelectMethod(3);
        MethodCode code;
        table.LoadMethodWithOffsets(code, false);
        return code.GetLastLineNumber();
    }
    static int32_t ErrorNumber() {
        int32_t number = 0;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        return number;
    }
    static std::string ErrorText() {
        int32_t number = 0;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }

    int32_t m_class = 0;
    NotationItem* m_item = nullptr;
};

// A line break ends a line and does not open another: "Beep", CR LF, "Quit method", CR LF gives 2
// lines, while an empty line in the middle counts and gives 3. A lone LF separates lines too and
// reads back as CR LF.
TEST_F(MethodItemTest, TheTextReadsLineByLineWithCrLfBetween) {
    const struct {
        const char* assigned;
        const char* read;
        int16_t lines;
    } cases[] = {
        {"Beep\r\nBeep\r\nQuit method", "Beep\r\nBeep\r\nQuit method", 3},
        {"Beep\r\n\r\nQuit method", "Beep\r\n\r\nQuit method", 3},
        {"Beep\r\nQuit method\r\n", "Beep\r\nQuit method", 2},
        {"Beep\nQuit method", "Beep\r\nQuit method", 2},
        {"Beep", "Beep", 1},
    };
    // The cases run on the same method one after the other, so each also shows that an assignment
    // replaces the whole text: "Beep" leaves 1 line where the case before it left 2.
    for (const auto& c : cases) {
        EXPECT_EQ(SetMethodText(c.assigned), 1) << c.assigned;
        EXPECT_EQ(LastLine(), c.lines) << c.assigned;
        EXPECT_EQ(MethodText(), c.read) << c.assigned;
    }
    // What a text ending in CR LF compiles to is what the text without it
    // compiles to.
    SetMethodText("Beep\r\nQuit method\r\n");
    std::string withEnd = MethodText();
    SetMethodText("Beep\r\nQuit method");
    EXPECT_EQ(MethodText(), withEnd);
}

// The empty text is a valid assignment that answers 1 and leaves 0 lines, not one empty line. The
// name is stored apart from the lines and survives it.
TEST_F(MethodItemTest, AnEmptyTextEmptiesTheMethodAndKeepsItsName) {
    EXPECT_EQ(Read(m_item, PropertyName), "3") << "a method without name reads as its number";
    EXPECT_EQ(Assign(m_item, PropertyName, "Total"), 1);
    EXPECT_EQ(Read(m_item, PropertyName), "Total");
    ASSERT_EQ(SetMethodText("Beep\r\nBeep"), 1);
    EXPECT_EQ(SetMethodText(""), 1);
    EXPECT_EQ(LastLine(), 0);
    EXPECT_EQ(MethodText(), "");
    EXPECT_EQ(Read(m_item, PropertyName), "Total");
}

TEST_F(MethodItemTest, ALineThatDoesNotCompileKeepsTheOldCode) {
    ASSERT_EQ(SetMethodText("Beep\r\nQuit method"), 1);
    // Clears the error first, so that the number read below can only come from the refused
    // assignment.
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    EXPECT_EQ(SetMethodText("Beep\r\nNo such command at all ((("), 0);
    EXPECT_EQ(ErrorNumber(), NotationErrorMethodTextNotCompiled);
    String255 message;
    LoadResourceText(NotationErrorMethodTextNotCompiled, message);
    std::string lead(reinterpret_cast<const char*>(message.Text()), message.Length());
    // The message has a '$' where the details are filled in, so only the part before it can be
    // compared. Without a '$' find gives npos and the whole message is the lead.
    lead = lead.substr(0, lead.find('$'));
    EXPECT_EQ(ErrorText().substr(0, lead.size()), lead);
    EXPECT_GT(ErrorText().size(), lead.size()) << "the compiler's message follows";
    EXPECT_EQ(MethodText(), "Beep\r\nQuit method");
}

TEST_F(MethodItemTest, CopyingAMethodOntoItselfAnswers1) {
    ASSERT_EQ(SetMethodText("Beep"), 1);
    // A second item that names the same method, so it is the class and number that make it the
    // same, not the pointer. The argument cell takes the item over, which is why Release stands
    // below and no delete.
    NotationItem* same = MakeMethodItem(m_caller, m_library.get(), m_class, 3, nullptr, 0);
    FullValueCell argument;
    argument.SetObject(same, true);
    FullValueCell result;
    m_item->InvokeWithValue(PropertyAssign, 0, 0, m_caller, argument, result, 0);
    EXPECT_EQ(result.GetInteger(), 1);
    argument.Release();
    // Anything but a method item is refused.
    FullValueCell text;
    text.SetData(TypeCharacter, "Beep", 4, 0);
    m_item->InvokeWithValue(PropertyAssign, 0, 0, m_caller, text, result, 0);
    EXPECT_EQ(result.GetInteger(), 0);
    text.Release();
    EXPECT_EQ(MethodText(), "Beep");
}

TEST_F(MethodItemTest, AProtectedClassReadsEmptyAndRefusesEveryAssignment) {
    ASSERT_EQ(SetMethodText("Beep"), 1);
    ASSERT_EQ(Assign(m_item, PropertyName, "Total"), 1);
    // Bit 0 of the class's flags protects it. The text and the name are set before this, as
    // assignments are refused from here on.
    ASSERT_EQ(m_library->SetItemFlags(m_class, m_library->GetItemFlags(m_class) | 1), 0);
    EXPECT_EQ(MethodText(), "");
    EXPECT_EQ(ReadInteger(m_item, PropertyMethodText, PropertyCanAssign), 0);
    EXPECT_EQ(ReadInteger(m_item, PropertyCanAssign), 0);
    EXPECT_EQ(SetMethodText("Quit method"), 0);
    // Method 4 and not 3, so that the 0 below cannot be mistaken for the copy onto itself, which
    // answers 1 in an unprotected class.
    NotationItem* other = MakeMethodItem(m_caller, m_library.get(), m_class, 4, nullptr, 0);
    FullValueCell argument;
    argument.SetObject(other, true);
    FullValueCell result;
    m_item->InvokeWithValue(PropertyAssign, 0, 0, m_caller, argument, result, 0);
    EXPECT_EQ(result.GetInteger(), 0);
    argument.Release();
    // Clears bit 0 and keeps the other flags. That "Beep" reads again shows the text was only
    // withheld and that neither refused assignment touched it.
    ASSERT_EQ(m_library->SetItemFlags(m_class, m_library->GetItemFlags(m_class) & ~1u), 0);
    EXPECT_EQ(MethodText(), "Beep");
}

TEST_F(MethodItemTest, TheItemAnswersItsIdentityAndNothingWhenInvalid) {
    EXPECT_EQ(ReadInteger(m_item, PropertyIdentText), 3);
    EXPECT_EQ(ReadInteger(m_item, PropertyType), TypeObject);
    EXPECT_EQ(ReadInteger(m_item, PropertySubtype), NotationMethodItem);
    EXPECT_EQ(ReadInteger(m_item, PropertyMethodText, PropertyLength), MethodTextLengthLimit);
    EXPECT_EQ(PathOf(m_item), Path("$root.$libs.$windowclasses.Orders.$methods.3"));

    const struct {
        int32_t classItem;
        int16_t method;
    } invalid[] = {{0, 3}, {m_class, 501}, {m_class, -1}};
    for (const auto& c : invalid) {
        NotationItem* item = MakeMethodItem(m_caller, m_library.get(), c.classItem, c.method, nullptr, 0);
        EXPECT_EQ(Read(item, PropertyMethodText), "") << c.classItem << " " << c.method;
        EXPECT_EQ(Assign(item, PropertyMethodText, "Beep"), 0);
        FullValueCell result;
        // Property 0 asks for the item itself; a valid item answers with a copy, as shown after
        // the loop, an invalid one with no item.
        item->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        EXPECT_EQ(HeldItem(result), nullptr);
        result.Release();
        delete item;
    }
    FullValueCell result;
    m_item->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
    NotationItem* copy = HeldItem(result);
    ASSERT_NE(copy, nullptr);
    // The copy belongs to the result cell, so it must be compared before Release.
    EXPECT_TRUE(copy->Equals(nullptr, m_item));
    result.Release();
}

} // namespace

namespace {

TEST_F(MethodItemTest, TheRootsMember61IsTheRunningMethod) {
    ASSERT_EQ(SetMethodText("Beep\r\nQuit method"), 1);
    // No line of the method is executed: the context is there for its address, which tells the
    // root which method is running.
    ExecutionContext* running = new ExecutionContext(m_library.get(), m_class, 3);
    ItemAddress inMethod = running->Address();
    NotationItem* root = MakeRootItem();
    NotationItem* member = root->MakeChild(inMethod, RootMemberRunningMethod);
    ASSERT_EQ(member->Kind(), NotationMethodItem);
    EXPECT_TRUE(member->Equals(nullptr, m_item));
    FullValueCell result;
    member->Invoke(PropertyMethodText, 0, 0, inMethod, NotationAnyType, NotationAnySubtype, nullptr, 0,
                   result, 0);
    EXPECT_EQ(Text(result), "Beep\r\nQuit method");
    result.Release();
    delete member;

    // Without a running method the member names none: it answers nothing.
    NotationItem* none = MakeRootItem()->MakeChild(m_caller, RootMemberRunningMethod);
    EXPECT_EQ(Read(none, PropertyMethodText), "");
    delete none;
    delete running;
}

} // namespace

namespace {

TEST_F(MethodItemTest, TheLocalVariablesOfTheMethodAreItsGroups) {
    ASSERT_EQ(SetMethodText("Local variable COUNT (Number 2dp)\r\nCalculate COUNT as {1+2}"), 1);
    EXPECT_EQ(MethodText(), "Local variable COUNT (Number 2dp)\r\nCalculate COUNT as {1+2}")
        << "the lines read back as they were typed";
    FullValueCell name;
    name.SetData(TypeCharacter, "COUNT", 5, 0);
    FullValueCell result;
    m_item->InvokeWithValue(PropertyMethodVariableDefinitions, MemberByName, 0, m_caller, name, result, 0);
    NotationItem* definition = HeldItem(result);
    ASSERT_NE(definition, nullptr) << "492 holds the definitions of the method's locals";
    EXPECT_EQ(definition->Kind(), NotationFieldDefinitionItem);
    EXPECT_EQ(Read(definition, PropertyName), "COUNT");
    result.Release();

    // 491 answers only for the running method itself.
    m_item->InvokeWithValue(PropertyMethodVariables, MemberByName, 0, m_caller, name, result, 0);
    EXPECT_EQ(HeldItem(result), nullptr);
    result.Release();
    ExecutionContext* running = new ExecutionContext(m_library.get(), m_class, 3);
    // The same request as the one refused above, with only the caller's address changed to that of
    // the running method.
    m_item->InvokeWithValue(PropertyMethodVariables, MemberByName, 0, running->Address(), name, result, 0);
    NotationItem* variable = HeldItem(result);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->Kind(), NotationVariableReferenceItem);
    result.Release();
    name.Release();
    delete running;
    // What the data context and the class cache kept of the locals stays;
    // besides that only the test's item and its chain are left.
    UnloadLibraryItem(m_library.get(), m_class);
    int32_t chainItems = 0;
    for (NotationItem* at = m_item; at != nullptr; at = at->Parent())
        ++chainItems;
    // Sets the base for TearDown's count anew. With 50 objects alive and a chain of 3, it becomes
    // 47, which is what remains once deleting m_item has taken its parents along. The context and
    // the cells must be gone before this, or they would be counted into the base.
    m_liveBefore = LiveObjectCount() - chainItems;
}

} // namespace
