/*
 * Builds and fills the 14-column row that holds a loaded class. One record definition and its
 * decoded columns are made on first use and shared, so the ways of making a row, from a class
 * type, a block or stored bytes, go through NewContentRow and differ just in how the data gets in.
 * Packing goes the other way: WriteRowToBlock turns a row into a new block. Rows are made over the
 * shared definition, so it must be freed after the last of them.
 */
#include "library/store/class_content.h"

#include <cstring>
#include <memory>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_store.h"

namespace {

struct ContentColumn {
    int32_t valueType;
    uint8_t subtype;
};

// The value types of columns 1 to 14.
constexpr ContentColumn ContentColumns[ContentColumnCount] = {
    {TypeInteger, SubtypeStoredSmall},
    {TypeInteger, SubtypeStoredSmall},
    {TypeRow, 0},
    {TypeList, 0},
    {TypeList, 0},
    {TypeDefinition, 0},
    {TypeDefinition, 0},
    {TypeList, 0},
    {TypeBinary, 0},
    {TypeBinary, 0},
    {TypeBinary, 0},
    {TypeBinary, 0},
    {TypeBinary, 0},
    {TypeList, 0},
};

// The shared definition lives as long as the class store's state, with its
// columns as a row builds them, decoded once for every content row made
// over it (the definition never changes).
struct SharedContentDefinition {
    RecordDefinition* definition = nullptr;
    // Indexed by column number, so entry 0 stays unused and column 14 is the last entry.
    ColumnDefinition columns[ContentColumnCount + 1] = {};
    ~SharedContentDefinition() { delete definition; }
};

// A function-local static is built at the first call, and its destructor deletes whatever
// definition is still held at program end.
SharedContentDefinition& Shared() {
    static SharedContentDefinition shared;
    return shared;
}

} // namespace

// The pointer is stored last, after the columns have been decoded, so a failed build leaves it
// null and the next call tries again.
RecordDefinition* ClassContentDefinition() {
    SharedContentDefinition& shared = Shared();
    if (shared.definition != nullptr)
        return shared.definition;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    if (error != 0) {
        delete definition;
        return nullptr;
    }
    for (int16_t n = 1; n <= ContentColumnCount; ++n) {
        FieldType type;
        type.valueType = ContentColumns[n - 1].valueType;
        type.subtype = ContentColumns[n - 1].subtype;
        definition->SetFieldType(n, type);
    }
    definition->ClearChanged();
    // A throwaway row decodes the columns once; NewContentRow hands the results to each new row
    // instead of decoding them again.
    ListObject model;
    model.InitRowWithDefinition(definition, false, false, error);
    if (error != 0 || model.RowColumnCount() != ContentColumnCount) {
        delete definition;
        return nullptr;
    }
    for (int16_t c = 1; c <= ContentColumnCount; ++c)
        shared.columns[c] = model.ColumnDefinitionOf(c);
    shared.definition = definition;
    return definition;
}

void FreeClassContentDefinition() {
    delete Shared().definition;
    // Null makes the later static destructor's delete harmless and lets a new request build the
    // definition again.
    Shared().definition = nullptr;
}

namespace {

// A new row over the shared definition; null with 1109.
ListObject* NewContentRow(int16_t& error) {
    RecordDefinition* definition = ClassContentDefinition();
    if (definition == nullptr) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    auto* row = new ListObject();
    error = 0;
    row->InitRowWithColumns(definition, Shared().columns, ContentColumnCount, error);
    if (error != 0) {
        delete row;
        return nullptr;
    }
    return row;
}

} // namespace

int16_t NewClassContent(int32_t type, ListObject*& row) {
    int16_t error = 0;
    row = NewContentRow(error);
    if (row == nullptr)
        return error;
    row->SetRowPresent(false);
    SetContentInteger(*row, ContentType, type);
    row->MarkColumnChanged(ContentType);
    // Without the flag column 2 stays as the new row has it, so a reader must not expect a version
    // there.
    if (ClassStore().ConvertedContent()) {
        SetContentInteger(*row, ContentVersion, CurrentContentVersion);
        row->MarkColumnChanged(ContentVersion);
    }
    return 0;
}

int16_t ContentFromBlock(MemoryBlock*& block, bool own, bool useOwn, ListObject*& row) {
    int16_t error = 0;
    row = NewContentRow(error);
    if (row == nullptr) {
        // An owned block goes as it would have gone with the row.
        if (own) {
            delete block;
            block = nullptr;
        }
        return error;
    }
    if (!row->AttachRowData(block, own, useOwn)) {
        delete row;
        row = nullptr;
        return ErrorOutOfMemory;
    }
    row->SetRowPresent(true);
    return 0;
}

int16_t ContentFromBytes(const uint8_t* bytes, int32_t length, ListObject*& row) {
    int16_t error = 0;
    row = NewContentRow(error);
    if (row == nullptr)
        return error;
    // No stored bytes is no error: the caller gets an empty row that is not marked present.
    if (length <= 0) {
        row->SetRowPresent(false);
        return 0;
    }
    if (!row->AppendRowData(bytes, length, false)) {
        delete row;
        row = nullptr;
        return ErrorOutOfMemory;
    }
    row->SetRowPresent(true);
    return 0;
}

MemoryBlock* WriteRowToBlock(ListObject& row) {
    // CopyRowData hands out the packed form, so values set since the last packing must be packed
    // first.
    row.PackRow(true, false);
    MemoryBlock* block = nullptr;
    if (!row.CopyRowData(block, true))
        return nullptr;
    return block;
}

void FreeContentRow(ListObject* row) {
    delete row;
}

uint32_t ContentFlags(ListObject& row) {
    FullValueCell cell;
    row.GetColumnValue(ContentItemFlags, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // Fewer than four bytes count as no flags; the bytes 00 00 01 02 give 0x102, or 258.
    if (bytes == nullptr || length < 4)
        return 0;
    return ReadBigEndian32(bytes);
}

void SetContentFlags(ListObject& row, uint32_t flags) {
    uint8_t bytes[4];
    WriteBigEndian32(static_cast<int32_t>(flags), bytes);
    FullValueCell cell;
    cell.SetData(TypeBinary, bytes, 4, 0);
    row.SetColumnValue(ContentItemFlags, cell, false, false);
}

int32_t ContentInteger(ListObject& row, int16_t column) {
    return row.GetColumnInteger(column);
}

void SetContentInteger(ListObject& row, int16_t column, int32_t value) {
    row.SetColumnInteger(column, value);
}
