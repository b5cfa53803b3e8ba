/*
 * Translates an older slot definition into the forms the current code works with: a slot
 * definition, one index definition at a time, and a record layout for the readers of older
 * records. The two definition builders clear their output buffer first and then store numbers
 * big-endian at fixed offsets, so whatever they do not set stays zero. Both depend on the same
 * test for connection indexes, which differs by variant.
 */
#include "data/records/older_slot_values.h"

#include <cstdint>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/rows/field_types.h"
#include "core/values/stored_types.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"

namespace {

// Index numbers count from 1. In the shared variant the connections follow index 1 directly, so a
// connectionCount of 2 makes indexes 2 and 3 connections; the other variant marks them one by one
// through connectedSlot.
bool IsConnection(const OlderDefinition& definition, int index) {
    return definition.variant == OlderDefinitionVariant
               ? index >= 2 && index <= definition.connectionCount + 1
               : definition.indexes[static_cast<size_t>(index - 1)].connectedSlot >= 1;
}

} // namespace

void BuildOlderSlotDefinition(const OlderDefinition& definition, uint8_t* out) {
    std::memset(out, 0, SlotDefinitionSize);
    bool shared = definition.variant == OlderDefinitionVariant;
    WriteBigEndian32(definition.recordCount, out + SlotDefinitionRecords);
    WriteBigEndian32(definition.highestRecord, out + SlotDefinitionHighest);
    // The blocks of the records: unknown (-1) for the chain variant, and for
    // a damaged definition whose counts give no such number.
    int64_t blocks = shared ? int64_t{definition.blockCount} - definition.definitionBlocks : -1;
    if (blocks < 0 || blocks > INT32_MAX)
        blocks = -1;
    WriteBigEndian32(static_cast<int32_t>(blocks), out + SlotDefinitionBlocks);
    WriteBigEndian32(definition.dataBytes, out + SlotDefinitionDataBytes);
    if (shared)
        WriteBigEndian32(definition.dataBytes, out + SlotDefinitionSharedBytes);
    WriteBigEndian32(definition.largestRecord, out + SlotDefinitionLargest);
    out[SlotDefinitionShared] = 1;
    out[SlotDefinitionSharedVariant] = static_cast<uint8_t>(definition.variant);
    // Counts the connections written, not the indexes seen, so the entries lie without gaps even
    // when other indexes come between them. It also stops the loop before the fixed table
    // overflows.
    int connection = 0;
    for (size_t k = 0; k < definition.indexes.size() && connection < SlotConnectionCount; ++k) {
        if (!IsConnection(definition, static_cast<int>(k) + 1))
            continue;
        WriteBigEndian32(definition.indexes[k].connectedSlot,
                         out + SlotDefinitionConnections + 4 * connection);
        ++connection;
    }
}

OlderLayout BuildOlderLayout(const OlderDefinition& definition, bool layoutB) {
    OlderLayout layout;
    layout.kind = definition.kind;
    layout.recordLength = definition.recordLength;
    // Five bytes plus four for each connection: three connections give 17.
    layout.headerLength = 5 + 4 * definition.connectionCount;
    layout.variableStart = definition.variableStart;
    // The first and end addresses serve the chain walk; a shared slot's records are found by
    // scanning, so its layout keeps the defaults.
    if (definition.variant != OlderDefinitionVariant) {
        UnpackBlockAddress(layoutB, definition.firstRecordBlock, layout.first);
        UnpackBlockAddress(layoutB, definition.endPosition, layout.end);
    }
    for (const OlderField& field : definition.fields) {
        // The older field types are those of the older stored list's column
        // codes, which are the stored type codes (text 32, 33 and 35, the
        // older list 38, the little-endian double 39).
        OlderLayoutField entry;
        entry.type = static_cast<uint8_t>(ValueTypeToFieldType(field.storedType, field.parameter));
        entry.variable = field.variable;
        entry.length = field.length;
        // A variable field has no fixed place in the record, so its offset is not carried over.
        entry.offset = field.variable ? 0 : field.offset;
        layout.fields.push_back(entry);
    }
    return layout;
}

// The index counts from 1, and at() throws when it is out of range.
void BuildOlderIndexDefinition(const OlderDefinition& definition, int index, uint8_t* out) {
    std::memset(out, 0, IndexDefinitionSize);
    const OlderIndex& older = definition.indexes.at(static_cast<size_t>(index - 1));
    // Negative values mark indexes without a field of their own: -1 for the first, and -3 for a
    // connection at index 3. The test for index 1 comes first and so wins over the connection
    // test.
    int32_t field = index == 1 ? -1 : IsConnection(definition, index) ? -index : older.field;
    // Variant 0 names an index's field by its offset in the record.
    if (field > 0 && definition.variant != OlderDefinitionVariant) {
        int32_t offset = field;
        field = 0;
        for (size_t k = 0; k < definition.fields.size() && field == 0; ++k)
            if (definition.fields[k].offset == offset)
                field = static_cast<int32_t>(k) + 1;
    }
    WriteBigEndian16(field, out + IndexDefinitionField);
    out[IndexDefinitionUnique] = index == 1 ? 1 : 0;
    std::memcpy(out + IndexDefinitionRoot, older.root, 4);
    // The page count is stored as -1, the same value that stands for an unknown block count in the
    // slot definition.
    WriteBigEndian32(-1, out + IndexDefinitionPageCount);
    int entrySize = older.keyLength + 4;
    out[IndexDefinitionKeyLength] = static_cast<uint8_t>(older.keyLength);
    out[IndexDefinitionEntrySize] = static_cast<uint8_t>(entrySize);
    int capacity = 0;
    int split = 0;
    // The entry size is the key length plus 4, so an 8-byte key gives 12. A damaged key length
    // could make it zero or negative, and the capacity is then computed for a size of 1.
    IndexCursor::ComputeCapacity(IndexFormFilled, true, entrySize > 0 ? entrySize : 1, capacity, split);
    WriteBigEndian16(capacity, out + IndexDefinitionCapacity);
    WriteBigEndian16(split, out + IndexDefinitionSplit);
    out[IndexDefinitionForm] = IndexFormFilled;
}
