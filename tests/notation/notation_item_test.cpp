// Items, their links and the property protocol: how codes fold into one
// request, what the base answers, resolution and assignment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "library/store/fixed_array_buffer.h"
#include "method/interpreter_loop.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_resolve.h"
#include "notation/core/separator_tests.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/root_item.h"
#include "shell/app/application_record.h"
#include "tests/notation/notation_fixture.h"

namespace {

constexpr int32_t RecordingKind = 200;

// A kinded item that records the codes it receives; codes 900 and up throw
// or answer fixed values.
class RecordingItem : public NotationItem {
public:
    RecordingItem() : NotationItem(RecordingKind, nullptr, 0) {}
    // A copy starts with fresh codes and counters. The tests read what was recorded from the
    // original item, so they depend on a request running on the chain itself and not on a clone.
    NotationItem* Clone() const override { return new RecordingItem(); }
    // Recording comes before the throw and before the fixed answer, so a request that fails still
    // leaves its codes and the flag it saw. Whatever is not handled here goes on to the base,
    // whose answers several tests check through this class.
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override {
        m_codes[0] = code1;
        m_codes[1] = code2;
        m_codes[2] = code3;
        ++m_calls;
        // Taken while the request is still running, so a test can tell a flag that was set and put
        // back from one that was never set.
        m_skipSeen = Notation().skipNameConversion;
        // Code 900 throws without condition. PropertyIdentText throws just while m_throwOn25 is
        // set.
        if (code1 == 900 || (code1 == PropertyIdentText && m_throwOn25))
            throw std::runtime_error("handler failed");
        // The assignment is handled here and answered with 0, the refusal that
        // AssigningThroughAnOwnerThatRefusesAnswersFalse builds on. The base is not asked.
        if (code1 == 17 && code2 == PropertyAssign) {
            result.SetInteger(0);
            return 0;
        }
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
    // -1 differs from the 0 that fills unused places of a request, so an item that was never
    // called cannot pass for one called with {0, 0, 0}.
    int16_t m_codes[3] = {-1, -1, -1};
    int32_t m_calls = 0;
    uint8_t m_skipSeen = 0;
    bool m_throwOn25 = false;
};

class NotationItemTest : public NotationTest {
protected:
    // Sends one code with the other two zero and accepts a result of whatever type. Code 0 adds
    // nothing of its own: the request then consists of the codes in the chain. The caller releases
    // the result.
    int16_t Request(NotationItem* item, int16_t c1, ValueCell& result) {
        return item->Invoke(c1, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
    }
};

} // namespace

// Codes are gathered from the head of the chain down to the recording item, and the one nearest
// that item comes first. With 641 on top of 640 the handler gets {640, 641, 0}, not {641, 640, 0}.
TEST_F(NotationItemTest, PlainCodesFoldIntoOneRequestOfAtMostThree) {
    auto* k = new RecordingItem();
    // The chain is built upwards: k becomes the parent of p, p of q and so on. The test deletes
    // the head s alone and the rest goes with it, so k must not be deleted separately.
    NotationItem* p = MakePlainItem(640, k);
    FullValueCell result;
    Request(p, 0, result);
    EXPECT_EQ((std::vector<int16_t>{k->m_codes[0], k->m_codes[1], k->m_codes[2]}),
              (std::vector<int16_t>{640, 0, 0}));
    NotationItem* q = MakePlainItem(641, p);
    Request(q, 0, result);
    EXPECT_EQ((std::vector<int16_t>{k->m_codes[0], k->m_codes[1], k->m_codes[2]}),
              (std::vector<int16_t>{640, 641, 0}));
    NotationItem* r = MakePlainItem(642, q);
    Request(r, 0, result);
    EXPECT_EQ((std::vector<int16_t>{k->m_codes[0], k->m_codes[1], k->m_codes[2]}),
              (std::vector<int16_t>{640, 641, 642}));
    // A fourth plain element is not folded in: the request stops at a plain
    // item, which the recording item never sees.
    NotationItem* s = MakePlainItem(643, r);
    // The three requests before this one were counted too. Without the reset, a count of 0 could
    // not show that the fourth request stayed away from k.
    k->m_calls = 0;
    Request(s, 0, result);
    EXPECT_EQ(k->m_calls, 0);
    // The name of a property asked of a plain item.
    NotationItem* name = MakePlainItem(PropertyName, MakePlainItem(53, new RecordingItem()));
    Request(name, 0, result);
    CountedText<255> expected;
    GetPropertyName(53, expected);
    EXPECT_EQ(Text(result), std::string(reinterpret_cast<const char*>(expected.Text()), expected.Length()));
    // The literal keeps the comparison above from passing when both sides are empty.
    EXPECT_EQ(Text(result), "$count");
    result.Release();
    delete name;
    delete s;
}

// The recording item passes these codes on, so the answers come from NotationItem. Its table has
// 38 entries, the number that TablesAndCopies reads from DefaultPropertyTable.
TEST_F(NotationItemTest, TheBaseAnswersTheCommonNumbers) {
    auto* k = new RecordingItem();
    FullValueCell result;
    // Code 14 counts the table of the item it is applied to.
    NotationItem* count = MakePlainItem(PropertyTableCount, k);
    Request(count, 0, result);
    EXPECT_EQ(result.GetInteger(), 38);
    delete count;

    k = new RecordingItem();
    NotationItem* entry = MakePlainItem(PropertyTableEntry, k);
    FullValueCell argument;
    // One past the last of the 38 entries. The answer is still an object cell, but it holds no
    // item, so a caller has to test the pointer and not just the type.
    argument.SetInteger(39);
    entry->InvokeWithValue(0, 0, 0, m_caller, argument, result, 0);
    EXPECT_EQ(result.Type(), TypeObject);
    EXPECT_EQ(HeldItem(result), nullptr);
    // Entries are numbered from 1, which makes 38 the last valid one. It gives an item with code
    // 830, linked to a parent of the recording kind.
    argument.SetInteger(38);
    entry->InvokeWithValue(0, 0, 0, m_caller, argument, result, 0);
    // The item belongs to the result cell and is gone after the Release below, so the checks on it
    // have to come first.
    auto* made = HeldItem(result);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Code(), 830);
    EXPECT_EQ(made->Parent()->Kind(), RecordingKind);
    result.Release();
    argument.Release();
    delete entry;

    // Argument counts, availability, searched groups and types.
    struct Case {
        // The code asked about. It lies under the attribute in the chain and so arrives as the
        // first code of the request.
        int16_t asked;
        int16_t attribute;
        int32_t answer;
    } cases[] = {
        {40, PropertyMinimumArguments, 1},   {731, PropertyMinimumArguments, 2},
        {44, PropertyMaximumArguments, 999}, {484, PropertyMaximumArguments, 2},
        {1, PropertyMaximumArguments, 0},    {40, PropertyAvailable, 0},
        {70, PropertyAvailable, 1},          {68, PropertySearchedGroup, 1},
        {70, PropertySearchedGroup, 0},      {PropertyName, PropertyLength, 255},
    };
    for (const Case& c : cases) {
        // The attribute is the head. For {40, PropertyMinimumArguments, 1} the request becomes 40
        // followed by PropertyMinimumArguments, which asks about member 40 without calling it.
        NotationItem* chain = MakePlainItem(c.attribute, MakePlainItem(c.asked, new RecordingItem()));
        Request(chain, 0, result);
        EXPECT_EQ(result.GetInteger(), c.answer) << c.asked << " " << c.attribute;
        delete chain;
    }
    result.Release();
}

TEST_F(NotationItemTest, TablesAndCopies) {
    EXPECT_EQ(DefaultPropertyTable().Count(), 38);
    EXPECT_EQ(FullPropertyTable().Count(), 395);
    // This code makes an item answer with the full table of 395 entries in place of the default
    // one of 38.
    NotationItem* full = MakePlainItem(NotationFullTableCode);
    EXPECT_EQ(full->Table().Count(), 395);
    NotationItem* copy = full->Clone();
    // The full table is not carried over by Clone: the copy falls back to the 38 default entries.
    // It also gets an id of its own, different from the original's and not 0.
    EXPECT_EQ(copy->Table().Count(), 38);
    EXPECT_NE(copy->Id(), full->Id());
    EXPECT_NE(copy->Id(), 0u);
    delete copy;
    delete full;
    // A child whose parent went is a root of its own.
    NotationItem* parent = MakeRootItem();
    NotationItem* child = MakePlainItem(68);
    child->SetParent(parent);
    // The parent goes first on purpose. Its end has to clear the link in the child, or the Parent
    // and PathOf calls below would follow a dangling pointer.
    delete parent;
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(PathOf(child), "$libs");
    delete child;
}

TEST_F(NotationItemTest, TheFlagsSetAroundARequestSurviveAFailingHandler) {
    auto* k = new RecordingItem();
    FullValueCell result;
    // The handler throws in the middle of the request. m_skipSeen being 1 proves the flag was up
    // at that moment, so the 0 found afterwards means it was put back during unwinding.
    EXPECT_THROW(Request(k, 900, result), std::runtime_error);
    EXPECT_EQ(k->m_skipSeen, 1);
    EXPECT_EQ(Notation().skipNameConversion, 0);
    // The path-text flag of property 25.
    k->m_textByProperty25 = true;
    // With m_textByProperty25 set, writing the path asks the item itself for its text. That
    // request reaches InvokeProperty as PropertyIdentText and throws there.
    k->m_throwOn25 = true;
    EXPECT_THROW(PathOf(k), std::runtime_error);
    EXPECT_EQ(Notation().pathTextFlag, 0);
    // The current call item.
    {
        // The inner scope replaces k with null and is then left by an exception. Its destructor
        // has to bring back k, the value it found, and not simply null; the check after the throw
        // tells these apart. The end of the outer scope brings back the null from before.
        ScopedCallItem call(k);
        EXPECT_THROW(
            {
                ScopedCallItem inner(nullptr);
                throw std::runtime_error("argument failed");
            },
            std::runtime_error);
        EXPECT_EQ(Notation().currentCallItem, k);
    }
    EXPECT_EQ(Notation().currentCallItem, nullptr);
    result.Release();
    delete k;
}

TEST_F(NotationItemTest, TheCurrentItemResolvesToTheCalledItem) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$cinst", chain), 0);
    NotationItem* resolved = nullptr;
    int16_t error = 0;
    CountedText<255> name;
    // Outside a call: the empty item.
    ASSERT_TRUE(chain->ResolveChain(m_caller, resolved, error, name));
    EXPECT_TRUE(resolved->IsPlainTail());
    // ResolveChain hands the resolved item to the caller. It is deleted before the second call
    // overwrites the pointer.
    delete resolved;
    // Inside one: a copy of the called item.
    auto* called = new RecordingItem();
    {
        // The scope ends before the result is checked, so the resolved item has to stay valid
        // after the call is over.
        ScopedCallItem call(called);
        ASSERT_TRUE(chain->ResolveChain(m_caller, resolved, error, name));
    }
    EXPECT_EQ(resolved->Kind(), RecordingKind);
    // The result is a separate object, which is why both it and the called item are deleted below.
    EXPECT_NE(resolved, called);
    delete resolved;
    delete called;
    delete chain;
}

TEST_F(NotationItemTest, AFailedResolutionSets25207WithThePathAsWritten) {
    NotationItem* chain = nullptr;
    // The error variables are made on their first use.
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    // The call above has already made the lasting error variables. Taking the count anew puts them
    // into the baseline, so they do not look like objects left behind by this test.
    m_liveBefore = LiveObjectCount();
    // Three unknown names parse without error as pending names, so the failure appears in
    // Evaluate. With one or two unknown names Parse itself would fail and this path would not be
    // reached.
    ASSERT_EQ(Parse("no.where.at", chain), 0);
    Interpreter().pendingErrorCode = 0;
    FullValueCell result;
    chain->Evaluate(m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0, false);
    EXPECT_EQ(Interpreter().pendingErrorCode, NotationErrorUnresolved);
    // A failed evaluation does not leave the cell untouched: it gives an empty text, and the error
    // is told through pendingErrorCode.
    EXPECT_EQ(result.Type(), TypeCharacter);
    EXPECT_EQ(Text(result), "");
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    std::string message(reinterpret_cast<const char*>(text.Text()), text.Length());
    EXPECT_NE(message.find(Path("no.where.at")), std::string::npos) << message;
    EXPECT_NE(message.find("no"), std::string::npos);
    // The path holds no '$', so one found here would be a placeholder of the message text that was
    // not filled in.
    EXPECT_EQ(message.find('$'), std::string::npos) << message;
    result.Release();
    delete chain;
    // Puts the shared interpreter state back to its defaults, so that the pending error does not
    // reach the tests that follow.
    Interpreter() = InterpreterState{};
}

TEST_F(NotationItemTest, AResolvableChainIsEvaluatedWithoutACopy) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$root", chain), 0);
    // Counted after parsing, so the items of the chain are already included. The evaluation may
    // then add exactly one object, the root in the result; a copy of the chain would push the
    // count higher.
    int32_t live = LiveObjectCount();
    FullValueCell result;
    chain->Evaluate(m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0, false);
    // The answer is a new root held by the cell.
    EXPECT_EQ(result.Type(), TypeObject);
    EXPECT_EQ(LiveObjectCount(), live + 1);
    auto* root = HeldItem(result);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Kind(), NotationRootItem);
    result.Release();
    delete chain;
}

TEST_F(NotationItemTest, AssigningThroughAnOwnerThatRefusesAnswersFalse) {
    VariableReference target;
    target.Init();
    // The test does not delete the owner itself; it is given to the reference, which is cleared at
    // the end.
    target.AttachOwnerObject(m_caller, new RecordingItem(), true, false);
    FullValueCell value;
    value.SetInteger(5);
    // False comes from the owner's answer of 0 to code 17 with PropertyAssign. The caller's value
    // is changed all the same: it has become an object by then and needs its Release.
    EXPECT_FALSE(AssignThroughNotation(m_caller, target, value));
    // The value was wrapped into a value item.
    EXPECT_EQ(value.Type(), TypeObject);
    auto* held = HeldItem(value);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Kind(), NotationValueItem);
    value.Release();
    target.Clear();
}

TEST_F(NotationItemTest, AValueItemTakesEveryAssignment) {
    FullValueCell value;
    value.SetData(TypeCharacter, "abc", 3, 0);
    NotationItem* item = MakeValueItem(value);
    FullValueCell other, result;
    other.SetInteger(7);
    // A text item takes an integer, so the assignment replaces the type together with the value.
    // The request with code 0 below reads the new value back.
    EXPECT_TRUE(item->AssignValue(m_caller, other, 0, false));
    Request(item, 0, result);
    EXPECT_EQ(result.Type(), TypeInteger);
    EXPECT_EQ(result.GetInteger(), 7);
    Request(item, PropertyCanAssign, result);
    EXPECT_EQ(result.GetInteger(), 1);
    value.Release();
    other.Release();
    result.Release();
    delete item;
}

TEST_F(NotationItemTest, ANumberWithoutItsMemberFailsWith836) {
    auto* number = new NumberItem(7);
    NotationItem* parent = new RecordingItem();
    int16_t error = 0;
    CountedText<255> name;
    // The parent is passed in and not linked to the number, so both are deleted separately. A
    // failure gives null, with the reason in error and the number that was looked for, written as
    // text, in name.
    EXPECT_EQ(number->ResolveChild(m_caller, parent, error, name), nullptr);
    EXPECT_EQ(error, NotationErrorNoMemberNumber);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()), "7");
    delete parent;
    delete number;
}

TEST_F(NotationItemTest, TypeAttributesAndSubtypeConstants) {
    FullValueCell cell;
    // The reverse of the first case below: 1005 is stored as 44, and 44 is described as 5, its
    // distance from 1000.
    DescribeDataTypeAttribute(6, 23, 44, 0, cell);
    EXPECT_EQ(cell.GetInteger(), 5);
    struct Case {
        int32_t given;
        // The cases from 1000 on fit 4 + 8 * (given - 1000): 1000 gives 4, 1005 gives 44 and 1030
        // gives 244. The smaller 200 is kept as it is, while 999 and -1 become 0.
        uint16_t stored;
    } cases[] = {{1005, 44}, {999, 0}, {200, 200}, {1000, 4}, {1030, 244}, {-1, 0}};
    for (const Case& c : cases) {
        cell.SetInteger(c.given);
        EXPECT_EQ(ParseSubtypeConstant(23, cell), c.stored) << c.given;
    }
    // The same number is kept or dropped depending on the type: 3 stays 3 for type 25 and becomes
    // 0 for type 29.
    cell.SetInteger(3);
    EXPECT_EQ(ParseSubtypeConstant(25, cell), 3);
    EXPECT_EQ(ParseSubtypeConstant(29, cell), 0);
    cell.Release();
    // Code 53 of an item whose first member is the empty item.
    NotationItem* count = MakePlainItem(53, new RecordingItem());
    FullValueCell result;
    // Counting stops at once when the first member is the empty item. The answer is still a proper
    // integer 0, not an empty cell.
    Request(count, 0, result);
    EXPECT_EQ(result.Type(), TypeInteger);
    EXPECT_EQ(result.GetInteger(), 0);
    result.Release();
    delete count;
}

TEST(NotationSeparators, CommasSplitAndSlashesBelongToPaths) {
    struct Case {
        const char* text;
        // Counted from 1, with 0 for no separator. In "a/b,c" the slash at 2 is passed over and
        // the comma at 4 is reported.
        int32_t position;
    } cases[] = {{"a/b,c", 4}, {"a/b", 0}, {"ab", 0}, {",", 1}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindSeparator(String255(c.text)), c.position) << c.text;
    // Unlike FindSeparator, this one counts from 0: index 2 of "ab,c" is the comma. Index 4 lies
    // just past the end of that text and answers false.
    EXPECT_TRUE(IsSeparatorAt(2, String255("ab,c")));
    EXPECT_FALSE(IsSeparatorAt(1, String255("a/b")));
    EXPECT_FALSE(IsSeparatorAt(4, String255("ab,c")));
    EXPECT_TRUE(ReturnTrue(0));
}

TEST(FixedArrayBufferTest, ChunksHoldZeroedBytesAndAnEmptyOneIsReleased) {
    auto* chunk = new FixedArrayBuffer(4, 8);
    ASSERT_NE(chunk->m_data, nullptr);
    // 4 entries of 8 bytes make the 32 bytes checked here.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(chunk->m_data[i], 0);
    EXPECT_EQ(chunk->m_next, nullptr);
    EXPECT_EQ(chunk->m_previous, nullptr);
    delete chunk;
    // Zero entries are allowed. The step passes when making and deleting the buffer both complete.
    auto* empty = new FixedArrayBuffer(0, 8);
    delete empty;
}

namespace {

// An object with three members, numbered by their codes 1 to 3.
class ThreeMembers : public NotationItem {
public:
    ThreeMembers() : NotationItem(RecordingKind + 1, nullptr, 0) {}
    NotationItem* Clone() const override { return new ThreeMembers(); }
    // Answers the two requests with which a caller walks the members. MemberFirst gives 1;
    // MemberNext takes the current member as its argument and gives the one after it, so the walk
    // is 1, 2, 3 and then the empty item.
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override {
        // Requests with a second or third code ask about a member's attributes, not for the member
        // itself, and are left to the base.
        if (code2 == 0 && code3 == 0 && (code1 == MemberFirst || code1 == MemberNext)) {
            int16_t n = 1;
            if (code1 == MemberNext) {
                FullValueCell argument;
                EvaluateCallArgument(this, 1, record, argument);
                NotationItem* current = HeldItem(argument);
                // The code is read before the argument is released, since the cell holds the item.
                // Without a current member, 99 leads straight to the end of the walk.
                n = current != nullptr ? static_cast<int16_t>(current->Code() + 1) : 99;
                argument.Release();
            }
            // The end is told by a plain item with code 0, not by a null object. A real member
            // gets a copy of this chain as its parent, because the result cell owns the member and
            // releasing it must not delete the item being walked.
            if (n > 3)
                result.SetObject(MakePlainItem(0), true);
            else
                result.SetObject(MakePlainItem(n, CloneChain()), true);
            return 0;
        }
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
};

} // namespace

TEST_F(NotationItemTest, MemberListsCountAndListTheMembers) {
    FullValueCell result;
    NotationItem* count = MakePlainItem(53, new ThreeMembers());
    Request(count, 0, result);
    EXPECT_EQ(result.GetInteger(), 3);
    delete count;
    // A list without calculations has no columns and a line per member.
    NotationItem* make = MakePlainItem(50, new ThreeMembers());
    Request(make, 0, result);
    // The cast below is unchecked, so the test has to stop here if the result is not a list.
    ASSERT_EQ(result.Type(), TypeList);
    auto* list = static_cast<ListObject*>(result.Pointer());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->LineCount(), 3);
    EXPECT_EQ(list->ColumnCount(), 0);
    result.Release();
    delete make;
}

TEST_F(NotationItemTest, AssigningThroughAnObjectVariableReplacesItsValue) {
    DataContext* context = CurrentDataContext();
    ASSERT_NE(context, nullptr);
    ItemAddress library;
    // No Library object stands behind this address. It serves to identify the scope, so code that
    // reads through the pointer cannot be used in this test.
    library.m_library = reinterpret_cast<Library*>(0x1000);
    int16_t error = 0;
    // The pointer is kept because the field type is changed later through it, after the definition
    // has been given to the entry.
    auto* definition = new RecordDefinition(error);
    FieldType type;
    type.valueType = TypeObject;
    definition->SetFieldType(1, type);
    definition->SetFieldName(1, String255("HOLDER"));
    context->FindFileClassEntry(library, GroupLibraryVariables)->SetDefinitions(definition);

    VariableReference target;
    target.Init();
    target.SetAddress(library);
    // Group and field select HOLDER, the single field defined above, which holds objects.
    target.m_group = GroupLibraryVariables;
    target.m_field = 1;
    // The values of the scope are made on their first use.
    ValueCell* first = nullptr;
    GetVariableValuePointer(target, first, true);
    // The value cells made by the call above stay with the scope, so they belong in the baseline
    // count.
    m_liveBefore = LiveObjectCount();
    FullValueCell value;
    value.SetData(TypeCharacter, "abc", 3, 0);
    // A text does not fit an object variable as it is. It is wrapped into a value item first, and
    // asking that item with code 0 gives "abc" again.
    EXPECT_TRUE(AssignThroughNotation(library, target, value));
    ValueCell* stored = nullptr;
    GetVariableValuePointer(target, stored, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Type(), TypeObject);
    NotationItem* held = HeldItem(*stored);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Kind(), NotationValueItem);
    FullValueCell read;
    Request(held, 0, read);
    EXPECT_EQ(Text(read), "abc");
    read.Release();
    value.Release();
    // Takes the item out of the variable. It would otherwise outlive the test, and it would sit in
    // a field that is about to be declared an integer.
    stored->SetEmpty();
    // A variable of another type takes nothing.
    type.valueType = TypeInteger;
    definition->SetFieldType(1, type);
    FullValueCell number;
    number.SetInteger(3);
    // Refused although the integer would fit the integer variable: assignment by this way is for
    // object variables.
    EXPECT_FALSE(AssignThroughNotation(library, target, number));
    number.Release();
}

TEST_F(NotationItemTest, ObjectValuesCompareByTheirHeads) {
    FullValueCell first, second;
    first.SetObject(MakePlainItem(640), true);
    second.SetObject(MakePlainItem(641), true);
    // Which of the two codes sorts first is left open. What has to hold is that they differ and
    // that swapping the sides reverses the sign.
    int forward = first.Compare(second);
    int backward = second.Compare(first);
    EXPECT_NE(forward, 0);
    EXPECT_EQ(forward > 0, backward < 0);
    FullValueCell same;
    // Shares the item of the first cell, and an item compared with itself gives 0.
    same.AssignShared(first);
    EXPECT_EQ(first.Compare(same), 0);
    same.Release();
    first.Release();
    second.Release();
}

TEST_F(NotationItemTest, TheConstantsGroupGivesConstantsByNumber) {
    NotationItem* group = MakePlainItem(71, MakeRootItem());
    FullValueCell argument, result;
    // A number beyond the constants gives an object cell without an item, as an entry past the end
    // of the property table does.
    argument.SetInteger(9999);
    group->InvokeWithValue(MemberByNumber, 0, 0, m_caller, argument, result, 0);
    EXPECT_EQ(result.Type(), TypeObject);
    EXPECT_EQ(HeldItem(result), nullptr);
    argument.SetInteger(30);
    group->InvokeWithValue(MemberByNumber, 0, 0, m_caller, argument, result, 0);
    NotationItem* constant = HeldItem(result);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->Kind(), NotationVariableReferenceItem);
    EXPECT_TRUE(constant->m_textByProperty25);
    // Its path is root, group, member.
    ASSERT_NE(constant->Parent(), nullptr);
    EXPECT_EQ(constant->Parent()->Code(), 71);
    EXPECT_EQ(constant->Parent()->Parent()->Kind(), NotationRootItem);
    // The type of its members.
    NotationItem* type =
        MakePlainItem(PropertySubtype, MakePlainItem(MemberByNumber, MakePlainItem(71, MakeRootItem())));
    // The three codes 71, MemberByNumber and PropertySubtype fill one request. No number is given,
    // so the answer is the kind of the group's members in general.
    Request(type, 0, result);
    EXPECT_EQ(result.GetInteger(), NotationVariableReferenceItem);
    argument.Release();
    result.Release();
    delete type;
    delete group;
}

TEST_F(NotationItemTest, AnArgumentCompiledOnceForARequestIsGivenAgainOnlyForWhatItWasCompiledFor) {
    // Two texts and an empty one, compiled as names (0) and calculations (1)
    // in two scopes, with and without empty texts compiled: under one
    // kept compilation each gives what it gives alone, in any order.
    FullValueCell texts[3];
    texts[0].SetData(TypeCharacter, "left+1", 6, 0);
    texts[1].SetData(TypeCharacter, "Second", 6, 0);
    ValueCell* cells[] = {&texts[0], &texts[1], &texts[2]};
    NotationCallRecord record;
    record.caller = &m_caller;
    record.arguments = cells;
    // Arguments handed over as value cells are counted with a negative number, here -3 for three.
    record.argumentCount = -3;
    RecordingItem item;
    ItemAddress other;
    other.SetFromLibraryItem(nullptr, 7);
    struct Case {
        // Arguments are numbered from 1, so 3 is the empty text.
        int32_t n;
        int16_t kind;
        bool allowEmpty;
        const ItemAddress* scope;
    };
    // Several pairs differ in one point alone: the first two in the kind, the second and the last
    // in the scope, the third and fourth in allowEmpty. A kept compilation matched on too little
    // would return the wrong bytes for one of them.
    const Case cases[] = {{1, 0, false, &m_caller}, {1, 1, false, &m_caller}, {2, 0, true, &m_caller},
                          {2, 0, false, &m_caller}, {2, 1, true, &other},     {3, 0, true, &m_caller},
                          {3, 0, false, &m_caller}, {1, 1, false, &other}};
    // The bytes are copied out because the block ends with the lambda. They are taken after an
    // error as well, so failures are compared in full.
    auto compile = [&](const Case& c, std::string& bytes) {
        MemoryBlock out;
        const int16_t error = CompileCallArgument(&item, c.n, record, *c.scope, c.kind, out, c.allowEmpty);
        bytes.assign(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Length()));
        return error;
    };
    std::vector<std::pair<int16_t, std::string>> alone;
    for (const Case& c : cases) {
        std::string bytes;
        const int16_t error = compile(c, bytes);
        alone.emplace_back(error, bytes);
    }
    {
        // While this object lives, the record may keep a compilation. The results in alone were
        // made before it and serve as the reference.
        ScopedArgumentCompilation once(record);
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < std::size(cases); ++i) {
                // The second round runs backwards, from case 7 to case 0, so that the cases also
                // meet in the opposite order.
                const size_t at = round == 0 ? i : std::size(cases) - 1 - i;
                // Asking twice in a row covers the repeat, where what was kept for the same case
                // can be given again.
                for (int again = 0; again < 2; ++again) {
                    std::string bytes;
                    const int16_t error = compile(cases[at], bytes);
                    EXPECT_EQ(error, alone[at].first) << at;
                    EXPECT_EQ(bytes, alone[at].second) << at;
                }
            }
    }
    // The end of the scope has to detach what was kept, or the record would point to something
    // that is gone.
    EXPECT_EQ(record.compiled, nullptr);
    for (FullValueCell& text : texts)
        text.Release();
}

TEST_F(NotationItemTest, AnEvaluatedArgumentCompilesAsItsTextAndStaysAsItWas) {
    // Arguments given as values, text or not: each compiles (as a name and
    // as a calculation) to what its text alone compiles to, and is left as
    // it was given.
    FullValueCell values[4];
    values[0].SetData(TypeCharacter, "left+1", 6, 0);
    values[1].SetInteger(42);
    values[2].SetData(TypeCharacter, "Second", 6, 0);
    values[3].SetData(TypeCharacter, "", 0, 0);
    const char* texts[] = {"left+1", "42", "Second", ""};
    ValueCell* cells[] = {&values[0], &values[1], &values[2], &values[3]};
    NotationCallRecord record;
    record.caller = &m_caller;
    record.arguments = cells;
    record.argumentCount = -4;
    RecordingItem item;
    auto bytesOf = [](const MemoryBlock& block) {
        return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
    };
    for (int32_t n = 1; n <= 4; ++n)
        for (int16_t kind : {int16_t{0}, int16_t{1}}) {
            FullValueCell text;
            text.SetData(TypeCharacter, texts[n - 1], static_cast<int32_t>(std::strlen(texts[n - 1])), 0);
            ValueCell* alone[] = {&text};
            // The expected bytes come from a record of its own with the text as its single
            // argument. For the second value, the integer 42 is held against the text "42".
            NotationCallRecord single;
            single.caller = &m_caller;
            single.arguments = alone;
            single.argumentCount = -1;
            MemoryBlock expected, compiled;
            const int16_t expectedError = CompileCallArgument(&item, 1, single, m_caller, kind, expected, true);
            EXPECT_EQ(CompileCallArgument(&item, n, record, m_caller, kind, compiled, true), expectedError)
                << n << " " << kind;
            EXPECT_EQ(bytesOf(compiled), bytesOf(expected)) << n << " " << kind;
            text.Release();
        }
    // Compiling needs the value as text, but the conversion must not happen in the caller's cell:
    // it is still an integer.
    EXPECT_EQ(values[1].Type(), TypeInteger);
    EXPECT_EQ(values[1].GetInteger(), 42);
    for (int n : {0, 2, 3}) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        EXPECT_EQ(values[n].Type(), TypeCharacter);
        values[n].GetText(bytes, length, false);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), texts[n]);
    }
    for (FullValueCell& value : values)
        value.Release();
}

TEST_F(NotationItemTest, AnEvaluatedArgumentReadsAsIntegerAndTextAsItsCopyReadsAndStaysAsItWas) {
    // Each argument given as a value, and one past the last, reads as an
    // integer and as text what a copy of it reads; the values given are
    // left as they were.
    FullValueCell values[7];
    values[0].SetInteger(42);
    values[1].SetInteger(-7);
    values[2].SetNumber(7.75, 2);
    values[3].SetData(TypeCharacter, "C2R3", 4, 0);
    values[4].SetData(TypeCharacter, "12", 2, 0);
    values[5].SetData(TypeCharacter, "", 0, 0);
    values[6].SetData(TypeCharacter, "shown", 5, 0);
    CountedText<255> cached;
    cached.SetBytes(reinterpret_cast<const uint8_t*>("cached"), 6);
    // The cached text differs from the value's own text on purpose. If one way of reading used it
    // and another did not, the results would not match.
    values[6].SetCachedText(cached);
    constexpr int32_t Count = 7;
    ValueCell* cells[Count];
    for (int32_t i = 0; i < Count; ++i)
        cells[i] = &values[i];
    NotationCallRecord record;
    record.caller = &m_caller;
    record.arguments = cells;
    record.argumentCount = -Count;
    RecordingItem item;
    auto textOf = [](const CountedString& text) {
        return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
    };
    // Type and text of the values before anything reads them as arguments, for the comparison at
    // the end.
    std::vector<std::pair<int32_t, std::string>> before;
    for (FullValueCell& value : values) {
        CountedText<255> text;
        value.FormatText(text, false);
        before.emplace_back(value.Type(), textOf(text));
    }
    // Runs to 8 with seven arguments. The last round asks for one that was not given:
    // EvaluateCallArgument answers false, and the expected readings are 0 and an empty text.
    for (int32_t n = 1; n <= Count + 1; ++n) {
        FullValueCell copy;
        const bool given = EvaluateCallArgument(&item, n, record, copy);
        EXPECT_EQ(given, n <= Count) << n;
        CountedText<255> expected;
        if (given)
            copy.FormatText(expected, false);
        const int32_t expectedInteger = given ? copy.GetInteger() : 0;
        // Both expected readings are taken from the copy by now, so the direct readings below work
        // from the record alone.
        copy.Release();
        EXPECT_EQ(EvaluateCallArgumentAsInteger(&item, n, record), expectedInteger) << n;
        CountedText<255> text;
        EXPECT_EQ(EvaluateCallArgumentAsText(&item, n, record, text), given) << n;
        EXPECT_EQ(textOf(text), textOf(expected)) << n;
    }
    for (int32_t i = 0; i < Count; ++i) {
        CountedText<255> text;
        values[i].FormatText(text, false);
        EXPECT_EQ(values[i].Type(), before[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(textOf(text), before[static_cast<size_t>(i)].second) << i;
    }
    for (FullValueCell& value : values)
        value.Release();
}
