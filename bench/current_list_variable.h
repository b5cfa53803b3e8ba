// The current list of the SQL benchmarks' statements: the one library
// variable "L" of a scope of its own, a list variable holding an empty list
// of one column, made the run's current list.
#pragma once

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/run/run_state.h"

// Gives the scope a library of its own, declares its library variable 1 as
// "L", a list, sets it to a new list and makes it the current list.
inline void MakeCurrentListVariable(ItemAddress& scope) {
    scope.m_library = reinterpret_cast<Library*>(0x1000);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType listType;
    listType.valueType = TypeList;
    definition->SetFieldType(1, listType);
    definition->SetFieldName(1, String255("L"));
    CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    auto* list = new ListObject();
    list->InitList(1, error);
    FullValueCell value;
    value.SetList(list, true);
    VariableReference l;
    l.Init();
    l.SetAddress(scope);
    l.m_group = GroupLibraryVariables;
    l.m_field = 1;
    SetVariableValue(l, value, false);
    RunState().currentList.Assign(l);
    l.Clear();
}
