// The root's groups of variables and constants, variable items and the
// definitions groups, over a library linked into the open libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"
#include "tests/notation/variable_fixture.h"

namespace {

class RootGroupTest : public VariableNotationTest {};
class VariableItemTest : public VariableNotationTest {};

} // namespace

TEST_F(RootGroupTest, AHashVariableIsReadAndAssignedThroughItsGroup) {
    SetInteger(Hash(5), 55);
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$root.$hashvars.#5", chain), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Kind(), NotationVariableReferenceItem);
    EXPECT_EQ(EvaluateChain(chain), "55");

    // The same chain through its stored tokens reads and assigns.
    NotationItem* built = ThroughTokens(chain);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(EvaluateChain(built), "55");
    FullValueCell value;
    value.SetInteger(77);
    EXPECT_TRUE(built->AssignValue(m_caller, value, 0, false));
    EXPECT_EQ(ReadText(Hash(5)), "77");
    EXPECT_EQ(EvaluateChain(chain), "77");
    delete built;
    delete chain;

    // Member by number, and the field number back.
    EXPECT_EQ(Evaluate("$hashvars.$member(5)"), "77");
    EXPECT_EQ(Evaluate("$hashvars.#5.$ident"), "5");
    // The group item itself.
    FullValueCell group;
    NotationItem* root = MakeRootItem();
    root->Invoke(GroupPropertyHashValues, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                 group, 0);
    EXPECT_EQ(group.Type(), TypeObject);
    group.Release();
    delete root;
}

TEST_F(RootGroupTest, ConstantsByNumberGiveNullForNoConstant) {
    NotationItem* root = MakeRootItem();
    FullValueCell result;
    InvokeWith(root, GroupPropertyConstants, MemberByNumber, 31, result);
    NotationItem* item = HeldItem(result);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Kind(), NotationVariableReferenceItem);
    EXPECT_EQ(static_cast<VariableReferenceItem*>(item)->Group(), GroupConstants);
    EXPECT_TRUE(item->m_textByProperty25);
    result.Release();
    // 1 and 37 are numbers without a constant.
    for (int32_t n : {0, 1, 37, 99999}) {
        FullValueCell none;
        InvokeWith(root, GroupPropertyConstants, MemberByNumber, n, none);
        EXPECT_EQ(none.Type(), TypeObject) << n;
        EXPECT_EQ(HeldItem(none), nullptr) << n;
        none.Release();
    }
    delete root;
}

TEST_F(RootGroupTest, ClassVariablesAreReachedThroughTheirGroup) {
    DataContext* context = CurrentDataContext();
    ASSERT_NE(context, nullptr);
    // The method runs in class item 5 of the library.
    m_caller.m_word2 = LibraryItemBias + 5;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType type;
    type.valueType = TypeCharacter;
    definition->SetFieldType(1, type);
    definition->SetFieldName(1, String255("COUNTER"));
    context->FindFileClassEntry(m_caller, GroupClassVariables)->SetDefinitions(definition);
    VariableReference reference;
    reference.Init();
    reference.SetAddress(m_caller);
    reference.m_group = GroupClassVariables;
    reference.m_field = 1;
    SetText(reference, "kept");
    m_liveBefore = LiveObjectCount();

    EXPECT_EQ(Evaluate("$classvars.COUNTER"), "kept");
    EXPECT_EQ(Evaluate("$classvars.COUNTER.$name"), "COUNTER");
    NotationItem* root = MakeRootItem();
    FullValueCell first;
    InvokeWith(root, GroupPropertyClassValues, MemberFirst, 0, first);
    ASSERT_NE(HeldItem(first), nullptr);
    EXPECT_EQ(static_cast<VariableReferenceItem*>(HeldItem(first))->Field(), 1);
    EXPECT_EQ(EvaluateChain(HeldItem(first)), "kept");
    first.Release();
    FullValueCell none;
    InvokeWith(root, GroupPropertyClassValues, MemberByName, "NOSUCH", none);
    EXPECT_EQ(HeldItem(none), nullptr);
    none.Release();
    delete root;
}

TEST_F(VariableItemTest, ConstantsAloneRefuseAssignment) {
    SetInteger(Hash(3), 3);
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$hashvars.#3", chain), 0);
    FullValueCell result;
    chain->Invoke(PropertyCanAssign, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result,
                  0);
    EXPECT_EQ(result.GetInteger(), 1);
    delete chain;

    // A constant (its buffer is not looked for without an open owner).
    NotationItem* constant = MakeVariableReferenceItem(ItemAddress(), GroupConstants, 31, nullptr, 0);
    FullValueCell answer;
    constant->Invoke(PropertyCanAssign, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                     answer, 0);
    EXPECT_EQ(answer.GetInteger(), 0);
    delete constant;
}

TEST_F(VariableItemTest, ThreeTokenFormsOfAVariableItem) {
    ItemAddress address = m_caller;
    // Under a chain that is not a plain reference: a member-number element.
    NotationItem* item = MakeVariableReferenceItem(address, GroupHashVariables, 7, nullptr, 0);
    uint8_t buffer[64];
    int32_t position = 0;
    ASSERT_TRUE(item->WriteToken(m_caller, sizeof buffer, buffer, position));
    uint8_t expected[64];
    int32_t expectedLength = 0;
    ASSERT_TRUE(WriteNotationCodeElement(sizeof expected, expected, expectedLength, NotationElementNumber, 7,
                                         false, false));
    EXPECT_EQ(Bytes(buffer, buffer + position), Bytes(expected, expected + expectedLength));
    // With a code of its own: a code element.
    item->SetCode(25);
    position = 0;
    ASSERT_TRUE(item->WriteToken(m_caller, sizeof buffer, buffer, position));
    expectedLength = 0;
    ASSERT_TRUE(WriteNotationCodeElement(sizeof expected, expected, expectedLength, NotationElementCode, 25,
                                         false, false));
    EXPECT_EQ(Bytes(buffer, buffer + position), Bytes(expected, expected + expectedLength));
    item->SetCode(0);
    // At the top of a chain that stands for a plain reference: a reference
    // token.
    int32_t length = 0;
    ASSERT_TRUE(item->WriteChainTokens(m_caller, sizeof buffer, buffer, length, true));
    EXPECT_GE(buffer[0], TokenShortReference);
    delete item;
}

TEST_F(VariableItemTest, LevelsOfAPlainVariableAndTheChainLevelItem) {
    SetInteger(Hash(4), 4);
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$hashvars.#4", chain), 0);
    FullValueCell levels;
    chain->Invoke(16, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, levels, 0);
    EXPECT_EQ(levels.GetInteger(), 0);
    FullValueCell zero;
    zero.SetInteger(0);
    FullValueCell level;
    chain->InvokeWithValue(17, 0, 0, m_caller, zero, level, 0);
    NotationItem* reached = HeldItem(level);
    ASSERT_NE(reached, nullptr);
    ASSERT_EQ(reached->Kind(), NotationVariableReferenceItem);
    EXPECT_TRUE(static_cast<VariableReferenceItem*>(reached)->m_chainLevel);
    EXPECT_EQ(static_cast<VariableReferenceItem*>(reached)->Field(), 4);
    level.Release();
    delete chain;
}

TEST_F(RootGroupTest, LocalsOfTheRunningMethodAreReachedThroughTheirGroup) {
    // Word 1 of the caller's address names the running method's context.
    m_caller.m_word1 = 77;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType type;
    type.valueType = TypeCharacter;
    definition->SetFieldType(2, type);
    definition->SetFieldName(2, String255("lTotal"));
    CurrentDataContext()->FindFileClassEntry(m_caller, GroupMethodLocals)->SetDefinitions(definition);
    VariableReference local;
    local.Init();
    local.SetAddress(m_caller);
    local.m_group = GroupMethodLocals;
    local.m_field = 2;
    SetText(local, "sum");
    m_liveBefore = LiveObjectCount();

    EXPECT_EQ(Evaluate("$methodvars.lTotal"), "sum");
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$methodvars.lTotal", chain), 0);
    FullValueCell value;
    value.SetData(TypeCharacter, "new", 3, 0);
    EXPECT_TRUE(chain->AssignValue(m_caller, value, 0, false));
    value.Release();
    EXPECT_EQ(ReadText(local), "new");
    delete chain;
    // Another method's locals are not these.
    m_caller.m_word1 = 78;
    NotationItem* root = MakeRootItem();
    FullValueCell none;
    InvokeWith(root, GroupPropertyMethodValues, MemberByName, "lTotal", none);
    EXPECT_EQ(HeldItem(none), nullptr);
    none.Release();
    delete root;
}
