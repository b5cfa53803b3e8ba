// The numbered properties of the fields, reached as the notation reaches
// them: AccessProperty with a call record of evaluated arguments. The
// fixture asks one request and keeps its result.
#pragma once

#include <cstring>

#include "core/values/value_cell.h"
#include "fields/field_properties.h"
#include "notation/core/notation_item.h"
#include "tests/fields/field_data_fixture.h"
#include "tests/support/field_property_request.h"

namespace field_test {

class FieldPropertyTest : public FieldDataTest {
protected:
    // The request with one argument (none when null); whether it was
    // handled, the result in m_result.
    bool Ask(VisualObject& field, int32_t property, int16_t operation, ValueCell* argument = nullptr,
             bool flag = false) {
        return test_support::AskFieldProperty(field, property, operation, argument, flag, m_result);
    }
    bool Assign(VisualObject& field, int32_t property, int32_t value) {
        FullValueCell argument;
        argument.SetInteger(value);
        return Ask(field, property, FieldPropertyAssign, &argument);
    }
    bool AssignConstant(VisualObject& field, int32_t property, int16_t constant) {
        FullValueCell argument;
        argument.SetConstant(constant);
        return Ask(field, property, FieldPropertyAssign, &argument);
    }
    bool AssignText(VisualObject& field, int32_t property, const char* text) {
        FullValueCell argument;
        argument.SetData(TypeCharacter, text, static_cast<int32_t>(std::strlen(text)), 0);
        return Ask(field, property, FieldPropertyAssign, &argument);
    }
    int32_t Result() { return m_result.GetInteger(); }

    FullValueCell m_result;
};

} // namespace field_test
