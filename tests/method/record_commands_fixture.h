// Record commands on a real data file: the file class Orders (7) with
// NAME (text, indexed), QTY (integer, indexed) and CITY (text), connected
// to Customers (8) with CNAME (text, indexed); 100 orders "n001" to
// "n100" with QTY 1 to 100, the odd ones of customer "c1", the even ones
// of "c2". Orders is the main file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/context/data_session.h"
#include "library/store/library.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/data_run_state.h"
#include "method/run/record_commands.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/support/record_definition_builder.h"

namespace record_commands_test {

using namespace method_lines_test;

// The field numbers are the positions in the lists that SetUp hands to NewDefinition, counted from
// 1: NAME, QTY, CITY for Orders and CNAME for Customers. Moving a field in those lists means
// changing its number here, since the indexes and the tests address fields by these constants
// alone.
constexpr int32_t CustomersClass = 8;
constexpr int16_t OrderName = 1;
constexpr int16_t OrderQuantity = 2;
constexpr int16_t OrderCity = 3;
constexpr int16_t CustomerName = 1;

// The file-class mode command that sets the mode.
constexpr uint16_t CommandFileClassModeFor(int32_t mode) {
    // The sum is formed in 32 bits and then cut to 16, so the mode must be a small offset from the
    // first mode command.
    return static_cast<uint16_t>(CommandFirstFileClassMode + mode);
}

// SetUp builds the data file and leaves both record buffers empty, with Orders as the main file. A
// test then sends single command lines through Call and reads the outcome from three places: the
// returned code, the command flag and the text of the buffers. SetText and SetInteger change only
// a buffer; a record reaches the file through Write or through the update commands.
class RecordCommandsTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here before its folder and library are used.
        if (HasFatalFailure())
            return;
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("SHOP.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("SHOP.DF1"), &folder, true, false, false, nullptr), 0);
        SetCurrentDataFile(m_link);
        DataContext* context = CurrentDataContext();
        ItemAddress library = LibraryScope();

        RecordDefinition* customers = NewDefinition({{"CNAME", 21, 30}});
        // The last argument is the number of the record-number field, which follows the named
        // fields: one field here gives 2, the three fields of Orders give 4.
        AddIndex(customers, 1, CustomerName, 30, 2);
        context->SetFileClassName(library, CustomersClass, String255("Customers"));
        context->FindFileClassEntry(library, CustomersClass)->SetDefinitions(customers);
        // The test library holds no file classes of its own: the mode of
        // these is set here as a library's definition would give it.
        SetFileClassMode(library.m_library, CustomersClass, StorageModeLocked);
        SetFileClassMode(library.m_library, OrdersClass, StorageModeLocked);
        ASSERT_TRUE(SetFileClassDataFile(library, CustomersClass, m_link, 0));

        RecordDefinition* orders = NewDefinition({{"NAME", 21, 30}, {"QTY", 26, 0}, {"CITY", 21, 30}});
        AddIndex(orders, 1, OrderName, 30, 4);
        AddIndex(orders, 2, OrderQuantity, 0, 4);
        // This connects Orders to Customers by name, which is why the class Customers is set up
        // first.
        orders->AddNameToBlock(String255("Customers"), true, false);
        context->FindFileClassEntry(library, OrdersClass)->SetDefinitions(orders);
        ASSERT_TRUE(SetFileClassDataFile(library, OrdersClass, m_link, 0));

        DataSession* session = MainDataSession();
        // The customers go in before the orders, because the loop below must find one for each
        // order.
        for (const char* name : {"c1", "c2"}) {
            SetText(CustomersClass, CustomerName, name);
            Write(CustomersClass);
        }
        ASSERT_EQ(session->EndUpdate(true, false, false), 0);
        for (int n = 1; n <= m_orders; ++n) {
            VariableReference customer = Field(CustomersClass, CustomerName);
            FullValueCell key;
            std::string wanted = n % 2 == 1 ? "c1" : "c2";
            key.SetData(TypeCharacter, wanted.data(), static_cast<int32_t>(wanted.size()), 0);
            // Finding the customer makes it the current record, and the order written below is
            // connected to it. Order 10 thus belongs to "c2" and order 11 to "c1".
            ASSERT_EQ(session->FindByIndex(customer, true, &key, false), DataFoundEqual);
            // Three digits keep the text order of the index equal to the order of the numbers.
            // Without the zeros "n10" would sort before "n2", and steps by NAME and by QTY would
            // no longer agree.
            char name[16];
            std::snprintf(name, sizeof name, "n%03d", n);
            SetText(OrdersClass, OrderName, name);
            SetInteger(OrdersClass, OrderQuantity, n);
            SetText(OrdersClass, OrderCity, n <= 50 ? "Bern" : "Genf");
            Write(OrdersClass);
        }
        ASSERT_EQ(session->EndUpdate(true, false, false), 0);
        VariableReference orders0 = Orders();
        // The loop leaves the last order and its customer in the buffers. They are cleared so that
        // a test starts without a current record.
        session->ClearRecord(orders0);
        VariableReference customers0 = Field(CustomersClass, 0);
        session->ClearRecord(customers0);
        RunState().lockWait = 1;
        RunState().SetCurrentRecordReference(Orders());
    }
    void TearDown() override {
        RunState().Init();
        // An update that a test left open is ended without keeping it, before the base class takes
        // its own setup down.
        if (DataSession* session = MainDataSession())
            session->EndUpdate(false, false, false);
        MethodLinesTest::TearDown();
    }

    using FieldSpec = test_records::FieldSpec;
    // The fields, then a record-number field after them.
    static RecordDefinition* NewDefinition(std::initializer_list<FieldSpec> fields) {
        return test_records::NewDefinition(fields);
    }
    static void AddIndex(RecordDefinition* definition, int16_t n, int16_t field, uint8_t length,
                         int16_t numberField) {
        test_records::AddIndex(definition, n, field, length, numberField);
    }
    static VariableReference Field(int32_t group, int16_t field) {
        // Field 0 stands for the file class as a whole, as Orders() uses it; the named fields
        // start at 1.
        return test_records::FieldReference(LibraryScope(), group, field);
    }
    static VariableReference Orders() { return Field(OrdersClass, 0); }
    void SetText(int32_t group, int16_t field, const std::string& text) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        MainDataSession()->SetValue(reference, value);
    }
    void SetInteger(int32_t group, int16_t field, int32_t number) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetInteger(number);
        MainDataSession()->SetValue(reference, value);
    }
    std::string FieldText(int32_t group, int16_t field) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        // The value is asked for as characters, so a number can be compared as text too: quantity
        // 100 reads "100". A cleared text field reads "", which the tests use as the sign of an
        // empty buffer.
        CurrentDataSession()->GetValue(reference, TypeCharacter, 0, value);
        String255 text;
        value.FormatText(text, false);
        return Text(text);
    }
    void Write(int32_t group) {
        VariableReference reference = Field(group, 1);
        // A failed ASSERT leaves only this helper; the caller goes on, with the failure recorded
        // for the test.
        ASSERT_EQ(MainDataSession()->WriteRecords(true, &reference, true), 0);
    }
    // The main file's current order and its customer.
    std::string Order() { return FieldText(OrdersClass, OrderName); }
    std::string Customer() { return FieldText(CustomersClass, CustomerName); }

    // Runs one line in the scope of the test's context.
    int16_t Call(const Line& spec) {
        EditableCommandLine line;
        Build(spec, line);
        // The handler is called directly, without a queue or a running method. A search that finds
        // nothing still returns 0 here and shows itself in the flag, so tests check both.
        return CommandTable::Instance().HandlerOf(spec.command)(line, Scope());
    }
    int Flag() const { return RunState().commandFlag; }

    // SetUp reads this count, so a derived fixture has to change it before SetUp runs. The tests
    // on this fixture count on 100.
    int m_orders = 100;
    OpenDataFile* m_link = nullptr;
};

} // namespace record_commands_test
