/*
 * Fetches the list of reference tokens kept in a property column, creating it with its one column
 * on request, and reads the group code of a line by resolving its token in the context of an
 * address.
 */
#include "library/content/reference_lists.h"

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"

ListObject* ReferenceListOfColumn(ListObject* properties, int16_t column, bool make) {
    if (properties == nullptr)
        return nullptr;
    ValueCell* cell = properties->ColumnCell(column, make);
    if (cell == nullptr || (!make && cell->Type() != TypeList))
        return nullptr;
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    // A list without columns counts as new and gets its token column here; a list that already has
    // columns is left as it is.
    if (list != nullptr && make && list->ColumnCount() == 0) {
        FieldType type;
        type.valueType = TypeReferenceToken;
        int16_t first = 1;
        if (list->DefineColumn(first, nullptr, type) != 0)
            FatalOutOfMemory();
    }
    return list;
}

int32_t ReferenceGroupOfLine(ListObject& list, int32_t line, const ItemAddress& context) {
    FullValueCell cell;
    list.GetCellValue(line, 1, TypeAsStored, 0, cell, false);
    VariableReference reference;
    reference.Init();
    cell.GetReferenceFromToken(context, reference);
    int32_t code = reference.m_group;
    reference.Clear();
    return code;
}
