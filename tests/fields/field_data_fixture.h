// Field tests with data management started: a test window as the fields'
// top-level window and a file class of numbered variables the fields are
// bound to.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "tests/data/data_management_fixture.h"
#include "tests/fields/field_test_window.h"
#include "tests/fields/values_class_fixture.h"

namespace field_test {

// The file class the variables belong to.
constexpr int32_t VariablesGroup = 9;
// Variables 1 to 8 hold numbers, this one a picture.
constexpr int16_t PictureVariable = 9;
// And this one a list.
constexpr int16_t ListVariable = 10;

class FieldDataTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        if (HasFatalFailure())
            return;
        DefineValuesClass(VariablesGroup, ListVariable, PictureVariable);
        window = std::make_unique<TestFieldWindow>();
    }
    void TearDown() override {
        window.reset();
        DataManagementTest::TearDown();
    }

    // Variable n (1 to 8) of the class.
    static VariableReference Variable(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(ItemAddress());
        reference.m_group = VariablesGroup;
        reference.m_field = field;
        return reference;
    }
    static void SetValue(int16_t field, double number) {
        VariableReference reference = Variable(field);
        FullValueCell value;
        value.SetNumber(number, 0);
        SetVariableValue(reference, value, false);
    }
    static int32_t Value(int16_t field) {
        VariableReference reference = Variable(field);
        FullValueCell value;
        GetVariableValue(reference, TypeInteger, 0, value, false);
        return value.GetInteger();
    }

    std::unique_ptr<TestFieldWindow> window;
};

} // namespace field_test
