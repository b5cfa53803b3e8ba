// Names of variables as method text resolves them: the scopes in order,
// automatic "%" locals, declaring variables, their types and validity.
#include <gtest/gtest.h>

#include "data/context/context_services.h"
#include "data/context/context_stand_ins.h"
#include "data/context/data_file_admin.h"
#include "method/method_errors.h"
#include "method/name_resolution.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

class VariableNames : public ParameterTextTest {
protected:
    // Turns a name that is not found into group -1, so a test can check the outcome and the scope
    // with one value. For a "%" name this is more than a lookup, as it can declare a local.
    VariableReference Resolve(const std::string& name, bool asLists = false) {
        VariableReference reference;
        reference.Init();
        bool found = CurrentDataContext()->ResolveNameText(Scope(), String255(name.c_str()), reference,
                                                           asLists, false);
        if (!found)
            reference.m_group = -1;
        return reference;
    }
    // Returns the error, with 0 for success, and hands out the field number only when asked. Each
    // variable is requested with value type 25; where the name alone decides something, the tests
    // look at the result.
    int16_t Define(const std::string& name, int32_t group = GroupMethodLocals, int16_t* field = nullptr) {
        FieldType type;
        type.valueType = 25;
        int16_t number = 0;
        bool changed = false;
        int16_t error = CurrentDataContext()->DefineVariable(Scope(), group, 0, false,
                                                             String255(name.c_str()), type, number, changed);
        if (field != nullptr)
            *field = number;
        return error;
    }
    FieldType LocalType(int16_t field) {
        FieldType type;
        Locals()->FieldType(field, type);
        return type;
    }
};

} // namespace

TEST_F(VariableNames, PercentNamesDeclareLocalsOnFirstUse) {
    // The name's start decides the type: "%" gives value type 25 and "%%" gives 21, while asking
    // for lists gives 29 even for a single "%". The fields are numbered in the order of first use.
    VariableReference number = Resolve("%count");
    EXPECT_EQ(number.m_group, GroupMethodLocals);
    EXPECT_EQ(number.m_field, 1);
    EXPECT_EQ(LocalType(1).valueType, 25);
    EXPECT_EQ(LocalType(1).subtype, 24);
    // Found, not declared again.
    EXPECT_EQ(Resolve("%count").m_field, 1);
    VariableReference text = Resolve("%%name");
    EXPECT_EQ(text.m_field, 2);
    EXPECT_EQ(LocalType(2).valueType, 21);
    EXPECT_EQ(LocalType(2).length, UnlimitedTypeLength);
    EXPECT_EQ(Resolve("%rows", true).m_field, 3);
    EXPECT_EQ(LocalType(3).valueType, 29);
    EXPECT_EQ(Locals()->FieldCount(), 3);
    // The context's general resolver declares them as well.
    VariableReference list;
    list.Init();
    EXPECT_EQ(CurrentDataContext()->ResolveName(Scope(), String255("%more"), list, 1), 1);
    EXPECT_EQ(list.m_field, 4);
    EXPECT_EQ(LocalType(4).valueType, 29);
    EXPECT_EQ(CurrentDataContext()->ResolveName(Scope(), String255("nobody"), list, 0), 0);
    // Without a running method nothing is declared.
    VariableReference outside;
    outside.Init();
    // The library's scope has no method locals to declare into, so the same kind of name fails
    // here instead of creating a variable.
    EXPECT_FALSE(
        CurrentDataContext()->ResolveNameText(LibraryScope(), String255("%x"), outside, false, false));
}

TEST_F(VariableNames, ScopesInTheirOrder) {
    DataContext* context = CurrentDataContext();
    context->SetFileClassName(LibraryScope(), 8, String255("Other"));
    // CITY now stands in both file classes and ZIP only in class 8. Finding ZIP therefore makes 8
    // the class tried first, and the next CITY comes from there, unless the name is qualified as
    // in "Orders:CITY".
    context->FindFileClassEntry(LibraryScope(), 8)->SetDefinitions(Fields({"CITY", "ZIP"}));
    EXPECT_EQ(Resolve("CITY").m_group, OrdersClass);
    EXPECT_EQ(Resolve("ZIP").m_group, 8);
    // The file class a field was found in last is tried first.
    EXPECT_EQ(Resolve("CITY").m_group, 8);
    EXPECT_EQ(Resolve("Orders:CITY").m_group, OrdersClass);
    // A local of a field's name hides the field.
    ASSERT_EQ(Define("NAME"), 0);
    EXPECT_EQ(Resolve("NAME").m_group, GroupMethodLocals);
    // A "#" name needs no declaration. "#5D2" leads to group 103, while "#61", a bare "#" and
    // blanks are not names of this kind and resolve to nothing.
    EXPECT_EQ(Resolve("#5D2").m_group, 103);
    EXPECT_EQ(Resolve("#61").m_group, -1);
    EXPECT_EQ(Resolve("#").m_group, -1);
    EXPECT_EQ(Resolve("   ").m_group, -1);
    // The designated library sees only the fields of its file classes.
    SetDesignatedLibrary(TestLibrary());
    EXPECT_EQ(Resolve("TOTAL").m_group, -1);
    EXPECT_EQ(Resolve("ZIP").m_group, 8);
    // Has to be taken back, since the designation stays in force and narrows every later lookup;
    // TOTAL is found again right after it.
    SetDesignatedLibrary(nullptr);
    EXPECT_EQ(Resolve("TOTAL").m_group, GroupLibraryVariables);
}

TEST_F(VariableNames, DeclaringVariables) {
    int16_t field = 0;
    EXPECT_EQ(Define(""), ErrorInvalidVariableName);
    EXPECT_EQ(Define("1abc"), ErrorInvalidVariableName);
    EXPECT_EQ(Define("a-b"), ErrorInvalidVariableName);
    // A "%" name is refused outside the method's locals, though the same form is accepted there.
    EXPECT_EQ(Define("%x", GroupLibraryVariables), ErrorInvalidVariableName);
    // The name is fine here, but group 9 has no definitions to take it, which is an error of its
    // own.
    EXPECT_EQ(Define("x", 9), ErrorNoVariableDefinitions);
    // The blank is no error, unlike the hyphen above: it is replaced, and the name is stored as
    // "two_words".
    ASSERT_EQ(Define("two words", GroupMethodLocals, &field), 0);
    CountedText<255> name;
    Locals()->FieldName(field, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()), "two_words");
    // "%" and a digit are parameters at that position; 0 is position 255.
    struct Case {
        const char* name;
        int16_t position;
    } cases[] = {{"%1", 1}, {"%%3", 3}, {"%0", 255}};
    for (const Case& c : cases) {
        ASSERT_EQ(Define(c.name, GroupMethodLocals, &field), 0) << c.name;
        int16_t high = 0;
        // The position is in the low 15 bits of column 6, so the mask takes off the top bit. That
        // the variable is a parameter shows in bit 2 of the second value.
        EXPECT_EQ(Locals()->FieldColumn6(field, high) & 0x7FFF, c.position) << c.name;
        EXPECT_NE(high & 2, 0) << c.name;
    }
    // At most 400 variables a scope.
    for (int i = Locals()->FieldCount(); i < 400; ++i)
        ASSERT_EQ(Define("v" + std::to_string(i)), 0);
    EXPECT_EQ(Define("oneTooMany"), ErrorTooManyVariables);
    // A name already there is found again, not added.
    EXPECT_EQ(Define("v399", GroupMethodLocals, &field), 0);
    EXPECT_EQ(field, 400);
}

TEST_F(VariableNames, TheDataFacadeDeclaresThroughTheService) {
    FieldType type;
    type.valueType = 21;
    int16_t field = 0;
    bool changed = false;
    DataContextServices().defineVariable = ContextStandIns().defineVariable;
    EXPECT_EQ(DefineVariable(Scope(), GroupMethodLocals, 0, 0, String255("late"), &type, &field, &changed),
              DataNotFound);
    InstallMethodNameServices();
    EXPECT_EQ(DefineVariable(Scope(), GroupMethodLocals, 0, 0, String255("late"), &type, &field, &changed),
              0);
    EXPECT_EQ(field, 1);
    EXPECT_TRUE(changed);
}

TEST_F(VariableNames, TypesValidityAndNames) {
    DataContext* context = CurrentDataContext();
    // Builds a reference from a bare group and field without any lookup, which also allows ones
    // that no name would resolve to, such as a field behind the last.
    auto reference = [&](int32_t group, int16_t field) {
        VariableReference r;
        r.Init();
        r.SetAddress(Scope());
        r.m_group = group;
        r.m_field = field;
        return r;
    };
    FieldType type;
    ASSERT_TRUE(context->GetReferenceType(reference(GroupHashFloating, 5), type));
    EXPECT_EQ(type.subtype, 24);
    ASSERT_TRUE(context->GetReferenceType(reference(103, 5), type));
    EXPECT_EQ(type.subtype, 2);
    ASSERT_TRUE(context->GetReferenceType(reference(GroupConstants, 3), type));
    EXPECT_EQ(type.valueType, 26);
    ASSERT_TRUE(context->GetReferenceType(reference(OrdersClass, 2), type));
    EXPECT_EQ(type.valueType, 21);
    // Orders has two fields, so field 3 has no type, and below it makes the reference invalid.
    EXPECT_FALSE(context->GetReferenceType(reference(OrdersClass, 3), type));
    VariableReference city = reference(OrdersClass, 2);
    VariableReference beyond = reference(OrdersClass, 3);
    VariableReference none = reference(OrdersClass, 0);
    VariableReference gone = reference(9, 1);
    EXPECT_TRUE(context->IsReferenceValid(city));
    EXPECT_FALSE(context->IsReferenceValid(beyond));
    EXPECT_TRUE(context->IsReferenceValid(none));
    EXPECT_FALSE(context->IsReferenceValid(gone));
    CountedText<255> name;
    context->GetReferenceName(gone, false, false, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()), "#???");
}

TEST_F(VariableNames, LookingUpAmongTheScopes) {
    DataContext* context = CurrentDataContext();
    ASSERT_EQ(Define("CITY"), 0);
    // The group goes in as a limit and comes out as the place found: 0 searches all the scopes,
    // another value only that one. The result reads as group/field, so "127/1" is the first method
    // local.
    auto find = [&](const char* name, int32_t group) {
        VariableReference reference;
        reference.Init();
        reference.m_group = group;
        bool found = context->FindVariableByName(Scope(), String255(name), reference);
        return found ? std::to_string(reference.m_group) + "/" + std::to_string(reference.m_field) : "-";
    };
    EXPECT_EQ(find("CITY", 0), "127/1");
    // The local CITY hides the field only in the open search; with the group of Orders given, the
    // field is found.
    EXPECT_EQ(find("CITY", OrdersClass), "7/2");
    EXPECT_EQ(find("Orders:CITY", 0), "7/2");
    // The qualified name and the given group contradict each other, and the lookup fails rather
    // than choosing one of them.
    EXPECT_EQ(find("Orders:CITY", GroupLibraryVariables), "-");
    EXPECT_EQ(find("TOTAL", 0), "125/1");
    EXPECT_EQ(find("nobody", 0), "-");
    SetDesignatedLibrary(TestLibrary());
    // With a designated library the local CITY no longer hides the field, and the library variable
    // TOTAL is not seen at all.
    EXPECT_EQ(find("CITY", 0), "7/2");
    EXPECT_EQ(find("TOTAL", 0), "-");
    SetDesignatedLibrary(nullptr);
    // The initial value of a variable is its definition's stored tokens.
    RecordDefinition* locals = Locals();
    const uint8_t tokens[] = {'4', 1, '2'};
    locals->SetFieldColumn8Bytes(1, tokens, 3, 1);
    VariableReference city;
    city.Init();
    city.SetAddress(Scope());
    city.m_group = GroupMethodLocals;
    city.m_field = 1;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    int16_t kind = 0;
    // The stored bytes come back unchanged with their length and the kind 1 they were set with;
    // they are not evaluated on the way.
    ASSERT_TRUE(context->GetVariableInitialValue(city, bytes, length, kind));
    EXPECT_EQ(Bytes(bytes, bytes + length), Bytes(tokens, tokens + 3));
    EXPECT_EQ(kind, 1);
    // Field 0 is no variable, so there is no definition from which an initial value could come.
    city.m_field = 0;
    EXPECT_FALSE(context->GetVariableInitialValue(city, bytes, length, kind));
}
