#include "method/eval/decoded_line.h"

#include <cmath>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"

DecodedLine* MakeDecodedLine() {
    return new DecodedLine();
}

void DeleteDecodedLine(DecodedLine* line) {
    delete line;
}

void GetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& out) {
    DataSession* session = CurrentDataSession();
    if (way == nullptr || session == nullptr) {
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
        return;
    }
    session->GetValue(reference, *way, out);
}

void SetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& value) {
    DataSession* session = CurrentDataSession();
    if (way == nullptr || session == nullptr) {
        SetVariableValue(reference, value, false);
        return;
    }
    session->SetValue(reference, *way, value);
}

void SetNumberThrough(VariableReference& reference, DirectValueSlot* way, double value, uint8_t subtype) {
    FullValueCell cell;
    DataSession* session = CurrentDataSession();
    ListObject* buffer =
        way != nullptr && session != nullptr ? session->DirectBuffer(reference, *way) : nullptr;
    int16_t field = reference.m_field;
    if (buffer != nullptr && field >= 1 && field <= buffer->RowColumnCount() &&
        buffer->ColumnDefinitionOf(field).valueType == TypeInteger && value >= -2147483647.0 &&
        value <= 2147483647.0 && std::floor(value) == value) {
        // What ValueCell::ConvertToInteger makes of the number.
        uint8_t declared = buffer->ColumnDefinitionOf(field).subtype;
        cell.SetInteger(static_cast<int32_t>(value));
        if (declared != SubtypeNotGiven)
            cell.SetSubtype(declared);
        session->SetValue(reference, *way, cell);
        return;
    }
    cell.SetNumber(value, subtype);
    SetVariableValueThrough(reference, way, cell);
}
