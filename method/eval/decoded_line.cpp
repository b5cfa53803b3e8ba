#include "method/eval/decoded_line.h"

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
