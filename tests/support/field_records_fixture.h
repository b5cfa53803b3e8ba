// Field tests on real data, on the headless display: a data file with the
// file classes Orders (7: NAME, text of 30, indexed; QTY, integer, indexed;
// CITY, text of 30) and Customers (8: CNAME, text of 30, indexed), each
// holding 10,000 records ("n00001" with QTY 1 to "n10000", customers
// "c00001" to "c10000"); Orders is the main file. The library's variables
// are the number N, the integer K, the texts T (of 10) and W (of 300), the
// date D and the list L. Calculations are compiled in the library's scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"
#include "library/store/library.h"
#include "method/run/run_state.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/record_definition_builder.h"

namespace field_records {

using namespace parameter_text_test;

constexpr int32_t CustomersClass = 8;
constexpr int16_t OrderName = 1;
constexpr int16_t OrderQuantity = 2;
constexpr int16_t OrderCity = 3;
constexpr int16_t CustomerName = 1;
// The number of records of each file class.
constexpr int RecordCount = 10000;

// The headless display of the native window tests, opened and closed by a
// fixture that is no native window test itself.
class HeadlessDisplay : public native_test::NativeWindowTest {
public:
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    using NativeWindowTest::Pump;
    void TestBody() override {}
};

inline std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The text of line n of the list tests fill ("Name00001" and so on).
inline std::string LineName(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "Name%05d", n);
    return text;
}

class FieldRecordsTest : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_display.Open();
        if (HasFatalFailure())
            return;
        RunState().Init();
        DataContext* context = CurrentDataContext();
        ItemAddress library = LibraryScope();
        context->FindFileClassEntry(library, GroupLibraryVariables)
            ->SetDefinitions(Definition({{"N", TypeNumber, 8, 2},
                                         {"K", TypeInteger, 4, 0},
                                         {"T", TypeCharacter, 10, 0},
                                         {"W", TypeCharacter, 300, 0},
                                         {"D", TypeDateTime, 12, 0},
                                         {"L", TypeList, 8, 0}},
                                        false));

        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("SHOP.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("SHOP.DF1"), &folder, true, false, false, nullptr), 0);
        SetCurrentDataFile(m_link);

        RecordDefinition* customers = Definition({{"CNAME", TypeCharacter, 30, 0}}, true);
        AddIndex(customers, 1, CustomerName, 30, 2);
        context->SetFileClassName(library, CustomersClass, String255("Customers"));
        context->FindFileClassEntry(library, CustomersClass)->SetDefinitions(customers);
        // The test library holds no file classes of its own: the mode of
        // these is set here as a library's definition would give it.
        SetFileClassMode(library.m_library, CustomersClass, StorageModeLocked);
        SetFileClassMode(library.m_library, OrdersClass, StorageModeLocked);
        ASSERT_TRUE(SetFileClassDataFile(library, CustomersClass, m_link, 0));

        RecordDefinition* orders = Definition(
            {{"NAME", TypeCharacter, 30, 0}, {"QTY", TypeInteger, 4, 0}, {"CITY", TypeCharacter, 30, 0}},
            true);
        AddIndex(orders, 1, OrderName, 30, 4);
        AddIndex(orders, 2, OrderQuantity, 0, 4);
        context->FindFileClassEntry(library, OrdersClass)->SetDefinitions(orders);
        ASSERT_TRUE(SetFileClassDataFile(library, OrdersClass, m_link, 0));

        DataSession* session = MainDataSession();
        for (int n = 1; n <= RecordCount; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "c%05d", n);
            SetText(Field(CustomersClass, CustomerName), name);
            Write(CustomersClass);
            std::snprintf(name, sizeof name, "n%05d", n);
            SetText(Field(OrdersClass, OrderName), name);
            SetInteger(Field(OrdersClass, OrderQuantity), n);
            SetText(Field(OrdersClass, OrderCity), n % 2 == 1 ? "Bern" : "Genf");
            Write(OrdersClass);
            if (n % 1000 == 0) {
                ASSERT_EQ(session->EndUpdate(true, false, false), 0);
            }
        }
        ASSERT_EQ(session->EndUpdate(true, false, false), 0);
        VariableReference orders0 = Field(OrdersClass, 0);
        session->ClearRecord(orders0);
        VariableReference customers0 = Field(CustomersClass, 0);
        session->ClearRecord(customers0);
        RunState().SetCurrentRecordReference(orders0);
    }
    void TearDown() override {
        RunState().Init();
        MainFileReference().Clear();
        if (DataSession* session = MainDataSession())
            session->EndUpdate(false, false, false);
        m_display.Close();
        ParameterTextTest::TearDown();
    }

    using FieldSpec = test_records::FieldSpec;
    // The fields, and for a file class a record-number field after them.
    static RecordDefinition* Definition(std::initializer_list<FieldSpec> fields, bool fileClass) {
        return test_records::NewDefinition(fields, fileClass);
    }
    static void AddIndex(RecordDefinition* definition, int16_t n, int16_t field, uint8_t length,
                         int16_t numberField) {
        test_records::AddIndex(definition, n, field, length, numberField);
    }
    static VariableReference Field(int32_t group, int16_t field) {
        return test_records::FieldReference(LibraryScope(), group, field);
    }
    // A library variable by its name.
    VariableReference Variable(const std::string& name) {
        Compiled compiled = Compile(1, name);
        EXPECT_EQ(compiled.error, 0) << name;
        VariableReference reference;
        reference.Init();
        int32_t end = static_cast<int32_t>(compiled.bytes.size());
        EXPECT_TRUE(reference.DecodeToken(Scope(), compiled.bytes.data(), 0, end)) << name;
        return reference;
    }
    static void SetText(VariableReference reference, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, false);
    }
    static void SetInteger(VariableReference reference, int32_t number) {
        FullValueCell value;
        value.SetInteger(number);
        SetVariableValue(reference, value, false);
    }
    static std::string GetText(VariableReference reference) {
        FullValueCell value;
        GetVariableValue(reference, TypeCharacter, 0, value, false);
        String255 text;
        value.FormatText(text, false);
        return Text(text);
    }
    static void Write(int32_t group) {
        VariableReference reference = Field(group, 1);
        ASSERT_EQ(MainDataSession()->WriteRecords(true, &reference, true), 0);
    }
    // L becomes a list of one column, made from T, of the texts.
    void FillList(int count, const std::function<std::string(int)>& text) {
        ListHandle list;
        ASSERT_EQ(list.ResetList(0), 0);
        VariableReference column = Variable("T");
        ASSERT_EQ(list.AddColumnFromReference(1, &column, 30), 1);
        ASSERT_EQ(list.SetLineCount(count), 0);
        for (int n = 1; n <= count; ++n) {
            std::string line = text(n);
            FullValueCell value;
            value.SetData(TypeCharacter, line.data(), static_cast<int32_t>(line.size()), 0);
            list.SetCellValue(n, 1, value, false);
        }
        FullValueCell held;
        held.SetList(list.List(), true);
        VariableReference variable = Variable("L");
        SetVariableValue(variable, held, false);
    }

    HeadlessDisplay m_display;
    OpenDataFile* m_link = nullptr;
};

} // namespace field_records
