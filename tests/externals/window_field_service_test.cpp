// The service that describes a field of an open window instance for a
// component library: the instance found by its class name (after a library
// name or not), the field by order number or ident, and the count of the
// class's objects; the value slot names the variable's group and list flag,
// or, in the binding form, the binding slot holds an external routine
// field's binding record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "externals/host/external_binding.h"
#include "externals/host/external_routine_field.h"
#include "externals/host/host_callback.h"
#include "fields/field_factory.h"
#include "shell/native_windows/native_window.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace {

int16_t Get16(const uint8_t* record, int32_t at) {
    int16_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}
int32_t Get32(const uint8_t* record, int32_t at) {
    int32_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}
uintptr_t GetPointer(const uint8_t* record, int32_t at) {
    uintptr_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

// The flag of the binding form.
constexpr int32_t BindingForm = 8;

class WindowFieldService : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        ExternalRoutines().Register("TESTLIB/Quiet",
                                    [](VisualObject&, int32_t, ExternalMessageBlock&) { return 0; });
    }
    void TearDown() override {
        for (WindowInstance* open : m_windows)
            CloseWindow(open);
        ExternalRoutines().Unregister("TESTLIB/Quiet");
        WindowRunTest::TearDown();
    }
    WindowInstance* OpenClass(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        m_windows.push_back(window);
        m_display.Pump();
        return window;
    }
    // A class of count entry fields, field n at left 10 and top 10 + 30 n.
    WindowInstance* Open(const char* name, int16_t count) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        test_support::WindowClassBuilder builder(m_library, item);
        for (int16_t n = 0; n < count; ++n)
            builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 140, 20);
        builder.Iterator().Save(true);
        return OpenClass(item);
    }
    // The record of the name, the operation, the field number and the flags.
    static std::vector<uint8_t> Record(const std::string& name, int16_t operation, int16_t field = 0,
                                       int32_t flags = 0) {
        std::vector<uint8_t> record(ComponentVariableRecordSize, 0xEE);
        record[VariableRecordNameLength] = static_cast<uint8_t>(name.size());
        std::memcpy(record.data() + VariableRecordName, name.data(), name.size());
        std::memcpy(record.data() + VariableRecordOperation, &operation, 2);
        std::memcpy(record.data() + VariableRecordField, &field, 2);
        std::memcpy(record.data() + VariableRecordValue, &flags, 4);
        return record;
    }
    static void Describe(std::vector<uint8_t>& record) {
        EXPECT_EQ(HostCallback(ServiceDescribeWindowField, reinterpret_cast<ComponentWord>(record.data()), 0, 0,
                               0, 0),
                  0);
    }

    std::vector<WindowInstance*> m_windows;
};

TEST_F(WindowFieldService, AFieldOfAnOpenWindowIsDescribed) {
    Open("ORDERS", 3);
    WindowInstance* front = Open("CUSTOMERS", 2);
    front->m_nativeWindow->BringToFront(true);
    m_display.Pump();

    // The objects are counted in the instance the name finds; an empty name
    // takes the front one; a class that is not open finds none.
    const struct {
        std::string name;
        int32_t count;
        int16_t status;
    } counts[] = {{"ORDERS", 3, 1}, {"orders", 3, 1}, {"", 2, 1}, {"INVOICES", -1, 0}, {"NOSUCHLIB.ORDERS", -1, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = Record(c.name, 4);
        Describe(record);
        EXPECT_EQ(Get32(record.data(), VariableRecordLength), c.count);
        EXPECT_EQ(Get16(record.data(), VariableRecordStatus), c.status);
    }

    // Field 2 of the front window by order number: its kind, stored place
    // and size, rectangle and window.
    std::vector<uint8_t> record = Record("CUSTOMERS", 2, 2);
    Describe(record);
    EXPECT_EQ(Get16(record.data(), VariableRecordStatus), 1);
    EXPECT_EQ(Get16(record.data(), VariableRecordType), 0);
    EXPECT_EQ(Get16(record.data(), VariableRecordPositions), 10);
    EXPECT_EQ(Get16(record.data(), VariableRecordPositions + 2), 40);
    EXPECT_EQ(Get16(record.data(), VariableRecordPositions + 4), 140);
    EXPECT_EQ(Get16(record.data(), VariableRecordPositions + 6), 20);
    VisualObject* field = front->FindFieldByNumber(2);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Get32(record.data(), VariableRecordRectangle), field->m_rect.left);
    EXPECT_EQ(Get32(record.data(), VariableRecordRectangle + 12), field->m_rect.bottom);
    EXPECT_EQ(static_cast<uint32_t>(Get32(record.data(), VariableRecordWindow)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(front->m_nativeWindow->m_window)));

    // An unknown ident and an order number past the last describe nothing.
    for (int16_t number : {int16_t{4000}, int16_t{9}}) {
        std::vector<uint8_t> none = Record("CUSTOMERS", 2, number);
        Describe(none);
        EXPECT_EQ(Get16(none.data(), VariableRecordStatus), 0) << number;
        EXPECT_EQ(Get16(none.data(), VariableRecordType), -1) << number;
    }
}

// Without the binding form the value slot holds the group of the field's
// variable times 4 plus its list flag and the binding slot is cleared; with
// it the value slot stays 0 and the binding slot holds the binding record of
// an external routine field, or nothing for any other field.
TEST_F(WindowFieldService, TheBindingFormGivesAnExternalRoutineFieldsBinding) {
    VariableReference name;
    OneLibraryVariable(TypeCharacter, 10, name);
    int32_t item = Create(m_library, "ROUTINES", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Variable(name);
        builder.Add(FieldKindExternalRoutine, 10, 40, 140, 60);
        builder.Text(14, "TESTLIB/Quiet");
        builder.Iterator().Save(true);
    }
    WindowInstance* window = OpenClass(item);
    auto* routine = dynamic_cast<ExternalRoutineField*>(window->FindFieldByNumber(2));
    ASSERT_NE(routine, nullptr);
    const uintptr_t bound = reinterpret_cast<uintptr_t>(&routine->Binding().Record());

    const struct {
        int16_t field;
        int32_t flags;
        int32_t value;
        uintptr_t binding;
    } cases[] = {{1, 0, GroupLibraryVariables * 4, 0},
                 {1, BindingForm, 0, 0},
                 {2, BindingForm, 0, bound},
                 {2, 0, 0, 0},
                 {2, BindingForm | 1, 0, bound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " flags " << c.flags);
        std::vector<uint8_t> record = Record("ROUTINES", 2, c.field, c.flags);
        Describe(record);
        EXPECT_EQ(Get16(record.data(), VariableRecordStatus), 1);
        EXPECT_EQ(Get32(record.data(), VariableRecordValue), c.value);
        EXPECT_EQ(GetPointer(record.data(), VariableRecordBinding), c.binding);
    }
}

} // namespace
