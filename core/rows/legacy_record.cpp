#include "core/rows/legacy_record.h"

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"

namespace {

const LegacyLayout* LayoutOf(const ListObject* row) {
    return static_cast<const LegacyLayout*>(row->LegacyLayoutDescription());
}

// The bytes of a column's slot within the record; false for a column
// without a slot or a record that ends before it.
bool SlotBytes(ListObject* row, int16_t column, const uint8_t** bytes, int32_t* length) {
    *bytes = nullptr;
    *length = 0;
    const LegacyLayout* layout = LayoutOf(row);
    uint8_t* record = row->LegacyPosition().Address();
    if (layout == nullptr || record == nullptr || column < 1 || column > layout->columnCount ||
        column > static_cast<int16_t>(layout->columns.size()))
        return false;
    const LegacyLayout::Column& slot = layout->columns[static_cast<size_t>(column - 1)];
    int32_t available = row->LegacyLength() - slot.slotOffset;
    if (slot.heldOutside || slot.slotOffset <= 0 || available <= 0)
        return false;
    *bytes = record + slot.slotOffset;
    *length = slot.slotSize < available ? slot.slotSize : available;
    return true;
}

void ComputeFieldOffsets(ListObject* row) {
    const LegacyLayout* layout = LayoutOf(row);
    int32_t* offsets = row->LegacyLayout();
    if (layout == nullptr || offsets == nullptr)
        return;
    for (int16_t c = 1; c <= layout->columnCount && c <= static_cast<int16_t>(layout->columns.size()); ++c)
        offsets[c] = layout->columns[static_cast<size_t>(c - 1)].slotOffset;
}

void LoadColumn(ListObject* row, int16_t column) {
    if (column < 1 || column > row->RowColumnCount())
        return;
    const ColumnDefinition& definition = row->ColumnDefinitionOf(column);
    ValueCell& cell = row->RawCell(column);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!SlotBytes(row, column, &bytes, &length)) {
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
    cell.UnpackFromField(LayoutOf(row)->columns[static_cast<size_t>(column - 1)].fieldType,
                         definition.subtype, false, bytes, length);
}

} // namespace

void InstallLegacyRecordOperations() {
    DataFileOperations& files = RowServices().dataFiles;
    files.computeLegacyOffsets = ComputeFieldOffsets;
    files.loadLegacyColumn = LoadColumn;
    files.legacyColumnBytes = SlotBytes;
    files.legacyHeaderLength = [](const void*) { return int32_t{0}; };
    files.legacyFieldCount = [](const void* layout) {
        return layout == nullptr ? int32_t{0}
                                 : int32_t{static_cast<const LegacyLayout*>(layout)->columnCount};
    };
}
