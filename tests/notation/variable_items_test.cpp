// The root's groups of variables and constants, variable items and the
// definitions groups, over a library linked into the open libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/data_errors.h"
#include "library/store/library.h"
#include "method/run/execution_context.h"
#include "notation/core/notation_state.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"
#include "shell/app/application_record.h"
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
    // Through the chain's stored tokens.
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$classvars.COUNTER", chain), 0);
    NotationItem* built = ThroughTokens(chain);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(EvaluateChain(built), "kept");
    delete built;
    delete chain;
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
    // Through the chain's stored tokens.
    NotationItem* built = ThroughTokens(chain);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(EvaluateChain(built), "new");
    delete built;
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

namespace {

// Class variables of class item 5 of the library: field 1 of the type.
class ClassVariableTest : public VariableNotationTest {
protected:
    VariableReference ClassVariable(int32_t type) {
        m_caller.m_word2 = LibraryItemBias + 5;
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType fieldType;
        fieldType.valueType = type;
        definition->SetFieldType(1, fieldType);
        definition->SetFieldName(1, String255("cValue"));
        CurrentDataContext()->FindFileClassEntry(m_caller, GroupClassVariables)->SetDefinitions(definition);
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_caller);
        reference.m_group = GroupClassVariables;
        reference.m_field = 1;
        return reference;
    }
    int32_t ErrorNumber() {
        int32_t number = 0;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        return number;
    }
};

} // namespace

// A variable that holds an item for itself is a chain of item references
// without end: the levels stop at 20.
TEST_F(ClassVariableTest, LevelsStopAtTwentyItemReferences) {
    ClassVariable(TypeObject);
    const auto before = LiveObjectCount();
    // Level 0 assigned an item for the variable itself.
    NotationItem* item = MakeVariableReferenceItem(m_caller, GroupClassVariables, 1, nullptr, 0);
    const auto withItem = LiveObjectCount();
    FullValueCell self, taken;
    self.SetObject(item->CloneChain(), true);
    item->InvokeWithValue(17, PropertyAssign, 0, m_caller, self, taken, 0);
    EXPECT_EQ(taken.GetInteger(), 1);
    self.Release();
    // The field keeps a copy of the item.
    m_liveBefore = before + (LiveObjectCount() - withItem);

    FullValueCell levels;
    item->Invoke(16, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, levels, 0);
    EXPECT_EQ(levels.GetInteger(), ItemReferenceLevelLimit);
    FullValueCell holdsItems;
    item->Invoke(16, PropertyAvailable, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                 holdsItems, 0);
    EXPECT_EQ(holdsItems.GetInteger(), 1);
    // Beyond the last level there is no item.
    FullValueCell beyond;
    InvokeWith(item, 17, 0, ItemReferenceLevelLimit + 1, beyond);
    EXPECT_EQ(beyond.Type(), TypeObject);
    EXPECT_EQ(HeldItem(beyond), nullptr);

    FullValueCell level;
    InvokeWith(item, 17, 0, 0, level);
    auto* reached = static_cast<VariableReferenceItem*>(HeldItem(level));
    ASSERT_NE(reached, nullptr);
    EXPECT_TRUE(reached->m_chainLevel);
    EXPECT_EQ(reached->Field(), 1);
    level.Release();
    delete item;
}

// The field operations of a record buffer: its state bit and length; the
// range and stored-type operations refuse a buffer kept in memory (8150),
// and a variable without a buffer sets 1232.
TEST_F(ClassVariableTest, RecordBufferFieldOperations) {
    VariableReference reference = ClassVariable(TypeCharacter);
    SetText(reference, "kept");
    m_liveBefore = LiveObjectCount();
    NotationItem* item = MakeVariableReferenceItem(m_caller, GroupClassVariables, 1, nullptr, 0);
    auto ask = [&](int16_t p, int16_t op) {
        FullValueCell result;
        ApplicationRecord::SetErrorCodeAndText(0, nullptr);
        item->Invoke(p, op, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        int32_t n = result.GetInteger();
        result.Release();
        return n;
    };
    EXPECT_EQ(ask(730, 0), 0);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_EQ(ask(734, 0), 4);
    EXPECT_EQ(ErrorNumber(), 0);
    for (int16_t p : {731, 732, 733}) {
        EXPECT_EQ(ask(p, 0), 0) << p;
        EXPECT_EQ(ErrorNumber(), NotDataFileMode) << p;
    }
    for (int16_t p : {730, 731, 732, 733, 734})
        EXPECT_EQ(ask(p, PropertyAvailable), 1) << p;
    delete item;

    // File class 8 of the library is not known to the data context.
    NotationItem* field = MakeVariableReferenceItem(m_caller, 8, 1, MakeRootItem(), 0);
    FullValueCell result;
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    field->Invoke(730, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
    EXPECT_EQ(ErrorNumber(), NoRecordBuffer);
    field->Invoke(731, PropertyAvailable, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                  result, 0);
    EXPECT_EQ(result.GetInteger(), 0);
    result.Release();
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    delete field;
}

namespace {

// What the owner makers were asked for.
struct OwnerRequest {
    Library* library = nullptr;
    int32_t item = -1;
    int32_t extra = -1;
};
OwnerRequest& LastOwnerRequest() {
    static OwnerRequest request;
    return request;
}

} // namespace

// The method, class and library that hold a variable come from the makers
// the owner kinds install; without them the request goes to the base.
TEST_F(VariableItemTest, OwnersOfVariablesAreMadeByTheirKinds) {
    int32_t menu = 0;
    ASSERT_EQ(m_library->CreateItem(String255("Main"), ClassTypeMenu, menu), 0);
    // The makers the program installed come back when the test ends.
    ScopedValue<VariableOwnerMakers> installed(VariableOwners(), VariableOwners());
    VariableOwnerMakers& makers = VariableOwners();
    makers.library = [](Library* library) {
        LastOwnerRequest() = {library, 0, 0};
        return MakePlainItem(PropertyLength);
    };
    makers.classItem = [](Library* library, int32_t item, int32_t type) {
        LastOwnerRequest() = {library, item, type};
        return MakePlainItem(PropertyType);
    };
    makers.method = [](Library* library, int32_t item, int32_t method) {
        LastOwnerRequest() = {library, item, method};
        return MakePlainItem(PropertySubtype);
    };
    auto owner = [&](NotationItem* item, int16_t p) {
        FullValueCell result;
        item->Invoke(p, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        NotationItem* made = HeldItem(result);
        int16_t code = made != nullptr ? made->Code() : -1;
        result.Release();
        return code;
    };

    ItemAddress classAddress = m_caller;
    classAddress.m_word2 = LibraryItemBias + static_cast<uint32_t>(menu);
    NotationItem* classVariable = MakeVariableReferenceItem(classAddress, GroupClassVariables, 1, nullptr, 0);
    EXPECT_EQ(owner(classVariable, 20), PropertyType);
    EXPECT_EQ(LastOwnerRequest().library, m_library.get());
    EXPECT_EQ(LastOwnerRequest().item, menu);
    EXPECT_EQ(LastOwnerRequest().extra, ClassTypeMenu);
    EXPECT_EQ(owner(classVariable, 21), PropertyLength);
    EXPECT_EQ(LastOwnerRequest().library, m_library.get());
    // Only locals have a method.
    EXPECT_EQ(owner(classVariable, 18), -1);
    delete classVariable;

    // A local of a running method: its context names library, class and
    // method.
    m_liveBefore = LiveObjectCount();
    {
        ExecutionContext context(m_library.get(), menu, 3);
        NotationItem* local = MakeVariableReferenceItem(context.Address(), GroupMethodLocals, 2, nullptr, 0);
        EXPECT_EQ(owner(local, 18), PropertySubtype);
        EXPECT_EQ(LastOwnerRequest().item, menu);
        EXPECT_EQ(LastOwnerRequest().extra, 3);
        // Its definition is that of the method's locals.
        FullValueCell definition;
        local->Invoke(19, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, definition, 0);
        auto* held = static_cast<FieldDefinitionItem*>(HeldItem(definition));
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->Method(), 3);
        EXPECT_EQ(held->Field(), 2);
        definition.Release();
        delete local;
    }

    // Without makers the base answers (under a chain that holds no class).
    makers.library = nullptr;
    makers.classItem = nullptr;
    makers.method = nullptr;
    NotationItem* again = MakeVariableReferenceItem(classAddress, GroupClassVariables, 1, MakeRootItem(), 0);
    EXPECT_EQ(owner(again, 20), -1);
    delete again;
}

// While names are written as text, a variable under a library named by
// name writes its name; under no such library, or without the flag, its
// number.
TEST_F(VariableItemTest, UnderALibraryNamedByNameNamesAreWrittenAsText) {
    auto* library = new NotationItem(9, nullptr, 0);
    NotationItem* item = MakeVariableReferenceItem(m_caller, GroupHashVariables, 7, library, 0);
    FullValueCell name;
    item->Invoke(PropertyName, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, name, 0);
    std::string text = Text(name);
    name.Release();
    ASSERT_FALSE(text.empty());
    auto written = [&]() {
        uint8_t buffer[64];
        int32_t position = 0;
        EXPECT_TRUE(item->WriteToken(m_caller, sizeof buffer, buffer, position));
        return Bytes(buffer, buffer + position);
    };
    uint8_t number[64], asText[64];
    int32_t numberLength = 0, textLength = 0;
    ASSERT_TRUE(WriteNotationCodeElement(sizeof number, number, numberLength, NotationElementNumber, 7, false,
                                         false));
    ASSERT_TRUE(WriteNotationElement(sizeof asText, asText, textLength, NotationElementText,
                                     reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size()), false, false));
    EXPECT_EQ(written(), Bytes(number, number + numberLength));
    {
        ScopedNotationByte names(Notation().namesAsTextFlag, 1);
        EXPECT_EQ(written(), Bytes(asText, asText + textLength));
        // A library reached by a code is not one named by name.
        library->SetCode(MemberByNumber);
        EXPECT_EQ(written(), Bytes(number, number + numberLength));
        library->SetCode(0);
    }
    EXPECT_EQ(written(), Bytes(number, number + numberLength));
    delete item;
}

// The installed owner makers give the real library, class and method items,
// and a variable made without a parent hangs from its owner's group: a
// class variable's chain reads library, class group, class, values group.
TEST_F(VariableItemTest, OwnersAreTheLibraryClassAndMethodItems) {
    int32_t menu = 0;
    ASSERT_EQ(m_library->CreateItem(String255("Main"), ClassTypeMenu, menu), 0);
    auto owner = [&](NotationItem* item, int16_t p, int32_t& kind) {
        FullValueCell result;
        item->Invoke(p, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        NotationItem* made = HeldItem(result);
        kind = made != nullptr ? made->Kind() : -1;
        bool live = made != nullptr;
        if (made != nullptr && kind == NotationClassItem) {
            EXPECT_EQ(static_cast<ClassItem*>(made)->ClassNumber(), menu);
            EXPECT_EQ(static_cast<ClassItem*>(made)->GetLibrary(), m_library.get());
        }
        if (made != nullptr && kind == NotationMethodItem) {
            EXPECT_EQ(static_cast<MethodItem*>(made)->ClassItem(), menu);
            EXPECT_EQ(static_cast<MethodItem*>(made)->MethodNumber(), 3);
        }
        if (made != nullptr && kind == NotationLibraryItem) {
            EXPECT_EQ(static_cast<LibraryItem*>(made)->GetLibrary(), m_library.get());
        }
        result.Release();
        return live;
    };
    ItemAddress classAddress = m_caller;
    classAddress.m_word2 = LibraryItemBias + static_cast<uint32_t>(menu);
    NotationItem* classVariable = MakeVariableReferenceItem(classAddress, GroupClassVariables, 1, nullptr, 0);
    std::vector<int32_t> kinds;
    for (NotationItem* at = classVariable; at != nullptr; at = at->Parent())
        kinds.push_back(at->Kind() == 0 ? -at->Code() : at->Kind());
    // The variable, its hidden values group 146, the class, the menu
    // classes' group, the library and the open libraries' group of the root.
    ASSERT_GE(kinds.size(), 5u);
    EXPECT_EQ(kinds[0], NotationVariableReferenceItem);
    EXPECT_EQ(classVariable->Parent()->Code(), GroupPropertyClassValues);
    EXPECT_TRUE(classVariable->Parent()->m_hidden);
    EXPECT_EQ(kinds[2], NotationClassItem);
    EXPECT_EQ(classVariable->Parent()->Parent()->Parent()->Code(), GroupPropertyMenuClasses);
    EXPECT_EQ(kinds[4], NotationLibraryItem);
    int32_t kind = 0;
    EXPECT_TRUE(owner(classVariable, 20, kind));
    EXPECT_EQ(kind, NotationClassItem);
    EXPECT_TRUE(owner(classVariable, 21, kind));
    EXPECT_EQ(kind, NotationLibraryItem);
    delete classVariable;

    // A library variable hangs from its library.
    NotationItem* libraryVariable = MakeVariableReferenceItem(m_caller, GroupLibraryVariables, 1, nullptr, 0);
    EXPECT_EQ(libraryVariable->Parent()->Code(), GroupPropertyLibraryValues);
    EXPECT_EQ(libraryVariable->Parent()->Parent()->Kind(), NotationLibraryItem);
    delete libraryVariable;

    m_liveBefore = LiveObjectCount();
    {
        ExecutionContext context(m_library.get(), menu, 3);
        NotationItem* local = MakeVariableReferenceItem(context.Address(), GroupMethodLocals, 2, nullptr, 0);
        EXPECT_EQ(local->Parent()->Code(), GroupPropertyMethodValues);
        EXPECT_EQ(local->Parent()->Parent()->Kind(), NotationMethodItem);
        EXPECT_TRUE(owner(local, 18, kind));
        EXPECT_EQ(kind, NotationMethodItem);
        EXPECT_TRUE(owner(local, 20, kind));
        EXPECT_EQ(kind, NotationClassItem);
        EXPECT_TRUE(owner(local, 21, kind));
        EXPECT_EQ(kind, NotationLibraryItem);
        // Its definition's group hangs from the method too.
        FullValueCell definition;
        local->Invoke(19, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, definition, 0);
        NotationItem* held = HeldItem(definition);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->Parent()->Code(), GroupPropertyMethodDefinitions);
        EXPECT_EQ(held->Parent()->Parent()->Kind(), NotationMethodItem);
        definition.Release();
        delete local;
    }
}
