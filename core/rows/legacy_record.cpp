/*
 * Serves the columns of a record in an older layout to a row in alternate mode. The installed
 * functions fetch the layout description from the row and forward to its virtual methods, so they
 * must be in the service table before such a row is read. For a LegacyLayout, loading a column
 * first locates its slot bytes, then unpacks them into the row's cell; the record itself is not
 * changed.
 */
#include "core/rows/legacy_record.h"

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"

namespace {

const AlternateLayout* DescriptionOf(const ListObject* row) {
    // The description is held as an untyped pointer, so it must have been stored as an
    // AlternateLayout pointer for this cast to hold.
    return static_cast<const AlternateLayout*>(row->LegacyLayoutDescription());
}

} // namespace

// The bytes of a column's slot within the record; false for a column
// without a slot or a record that ends before it.
bool LegacyLayout::ColumnBytes(ListObject* row, int16_t column, const uint8_t** bytes,
                               int32_t* length) const {
    *bytes = nullptr;
    *length = 0;
    uint8_t* record = row->LegacyPosition().Address();
    if (record == nullptr || column < 1 || column > columnCount ||
        column > static_cast<int16_t>(columns.size()))
        return false;
    const Column& slot = columns[static_cast<size_t>(column - 1)];
    // A record may end inside a slot: with 20 bytes and an 8-byte slot at 16, available is 4 and
    // only those 4 are given.
    int32_t available = row->LegacyLength() - slot.slotOffset;
    if (slot.heldOutside || slot.slotOffset <= 0 || available <= 0)
        return false;
    *bytes = record + slot.slotOffset;
    *length = slot.slotSize < available ? slot.slotSize : available;
    return true;
}

void LegacyLayout::ComputeOffsets(ListObject* row) const {
    int32_t* offsets = row->LegacyLayout();
    if (offsets == nullptr)
        return;
    // Entry 0 of the table is not a column, so filling starts at 1.
    for (int16_t c = 1; c <= columnCount && c <= static_cast<int16_t>(columns.size()); ++c)
        offsets[c] = columns[static_cast<size_t>(c - 1)].slotOffset;
}

void LegacyLayout::LoadColumn(ListObject* row, int16_t column) const {
    if (column < 1 || column > row->RowColumnCount())
        return;
    const ColumnDefinition& definition = row->ColumnDefinitionOf(column);
    ValueCell& cell = row->RawCell(column);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // Also false for a column the row has but the layout lacks, which then reads as empty of its
    // declared type.
    if (!ColumnBytes(row, column, &bytes, &length)) {
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
    cell.UnpackFromField(columns[static_cast<size_t>(column - 1)].fieldType, definition.subtype, false, bytes,
                         length);
}

void InstallLegacyRecordOperations() {
    DataFileOperations& files = RowServices().dataFiles;
    files.computeLegacyOffsets = [](ListObject* row) {
        if (const AlternateLayout* layout = DescriptionOf(row))
            layout->ComputeOffsets(row);
    };
    files.loadLegacyColumn = [](ListObject* row, int16_t column) {
        if (const AlternateLayout* layout = DescriptionOf(row))
            layout->LoadColumn(row, column);
    };
    files.legacyColumnBytes = [](ListObject* row, int16_t column, const uint8_t** bytes, int32_t* length) {
        const AlternateLayout* layout = DescriptionOf(row);
        if (layout == nullptr) {
            *bytes = nullptr;
            *length = 0;
            return false;
        }
        return layout->ColumnBytes(row, column, bytes, length);
    };
    // LegacyLayout keeps the default header length, 0.
    files.legacyHeaderLength = [](const void* layout) {
        return layout == nullptr ? int32_t{0} : static_cast<const AlternateLayout*>(layout)->HeaderLength();
    };
    files.legacyFieldCount = [](const void* layout) {
        return layout == nullptr ? int32_t{0} : static_cast<const AlternateLayout*>(layout)->FieldCount();
    };
}
