// Key descriptors for sorting the lines of a list.
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "data/context/stored_calculation.h"
#include "data/records/record_binding.h"
#include "data/search/sort_fields.h"

namespace {

constexpr int16_t LastCellColumn = 400;

// The column of the list (1 to 400) that the reference names, else 0.
int16_t ColumnNamed(const ListObject& list, const VariableReference& reference) {
    int16_t column = list.AttributeForReference(&reference);
    return column >= 1 && column <= LastCellColumn ? column : 0;
}

// The column named by the variable that the referenced field refers to,
// dereferenced once; 0 when it names none.
int16_t ColumnOfTarget(const ListObject& list, const VariableReference& reference) {
    const VariableReferenceOperations& references = RowServices().references;
    VariableReference target;
    int16_t column = 0;
    if (references.dereference(CurrentRowSession(), &reference, &target, false))
        column = ColumnNamed(list, target);
    references.clear(&target);
    return column;
}

} // namespace

void KeyDescriptor::BuildFromSortFields(ListObject& list, const SortFieldList& fields) {
    Init(list.Record().orderingTable, false);
    SetMaximumKeyLength(KeySortMaximum);
    for (int16_t n = 1; n <= fields.count && n <= SortFieldLimit; ++n) {
        const SortField& field = fields.fields[n];
        if (field.calculation != nullptr) {
            AddCalculation(field.calculation, false, field.foldCase != 0, field.descending != 0, true);
            continue;
        }
        int16_t column = ColumnNamed(list, field.reference);
        if (column == 0)
            column = ColumnOfTarget(list, field.reference);
        if (column == 0)
            continue;
        FieldType type;
        list.ColumnType(column, type);
        AddField(nullptr, column, type, 0, 0, field.foldCase != 0, field.descending != 0, true);
    }
}
