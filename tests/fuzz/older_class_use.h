// What the harnesses over older class records do with one record: the
// record kind chosen by the input (0 a window record, 1 a report record, 2
// an earlier search record, 3 a method record), its byte order converted
// both ways, a refused record checked to be unchanged, and then everything
// the conversion reads: the walk, Describe, the appearance values, the
// pixel rectangles and texts, and the conversion into a scratch class (an
// unsaved content of the library) and into its methods. Nothing may crash,
// hang or draw a sanitizer report; a refused record that was changed ends
// the run through abort.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/content/class_definition_record.h"
#include "library/content/line_item_reader.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"
#include "windows/old_class_definition.h"

namespace older_class_use {

enum RecordKind : uint8_t { WindowRecord = 0, ReportRecord = 1, EarlierSearchRecord = 2, MethodRecord = 3 };
constexpr int RecordKinds = 4;

struct Figures {
    long records = 0;
    long refused = 0;
    long objects = 0;
    long converted = 0;
    long methods = 0;
};

// The byte order turned twice: a refusal leaves the bytes as they were, a
// success the second time too; then the record in this machine's order.
template <typename Record>
bool TurnBothWays(Record& record, MemoryBlock& block, bool otherOrder, Figures& figures) {
    std::vector<uint8_t> before(block.Data(), block.Data() + block.Length());
    if (record.ConvertByteOrder(nullptr, true) != 0) {
        if (std::memcmp(before.data(), block.Data(), before.size()) != 0)
            std::abort();
        ++figures.refused;
        return false;
    }
    if (record.ConvertByteOrder(nullptr, true) != 0)
        std::abort();
    return !otherOrder || record.ConvertByteOrder(nullptr, true) == 0;
}

inline void UseClassRecord(OldClassDefinition& record, Library* library, Figures& figures) {
    ItemAddress address;
    address.m_library = library;
    int guard = 0;
    while (record.NextObject() && ++guard < 5000) {
        ++figures.objects;
        ObjectDescriptor descriptor;
        record.Describe(descriptor, address);
        Rect rect;
        record.GetPixelRect(rect);
        for (int16_t kind = 1; kind <= 14; ++kind)
            if (record.HasAppearance(kind)) {
                StyleValue value;
                record.GetAppearance(kind, value);
            }
        const uint8_t* text = nullptr;
        int32_t length = 0;
        record.GetObjectText(record.CurrentObject(), text, length);
        record.SetMarked(guard % 2 == 0);
    }
    while (record.PreviousObject(true) && ++guard < 10000) {
    }
    if (record.IsReport()) {
        ReportClassSettings settings;
        record.ReadReportSettings(settings, address);
    }
    MemoryBlock* none = nullptr;
    int16_t error = 0;
    ClassObjectIterator scratch(none, library, record.IsReport(), &error);
    if (error != 0)
        return;
    if (!record.IsReport() && record.ConvertToMethods(scratch, &record, nullptr) == 0)
        ++figures.methods;
    if (record.ConvertToClass(scratch) == 0)
        ++figures.converted;
}

// One record of the kind from the bytes.
inline void UseRecord(uint8_t kind, const uint8_t* bytes, size_t size, Library* library, Figures& figures) {
    if (size < 24 || size > (1u << 22))
        return;
    ++figures.records;
    MemoryBlock block;
    if (!block.ResizeZeroed(static_cast<int32_t>(size)))
        return;
    std::memcpy(block.Data(), bytes, size);
    block.SetLength(static_cast<int32_t>(size));
    bool otherOrder = (bytes[0] & 0x40) != 0;
    switch (kind % RecordKinds) {
    case WindowRecord:
    case ReportRecord: {
        OldClassDefinition record(kind % RecordKinds == ReportRecord);
        if (record.AttachBlock(block, library) != 0 || !TurnBothWays(record, block, otherOrder, figures))
            return;
        UseClassRecord(record, library, figures);
        break;
    }
    case EarlierSearchRecord: {
        OldSearchDefinition record;
        if (record.AttachBlock(block, library) != 0 || !TurnBothWays(record, block, otherOrder, figures))
            return;
        for (int32_t n = 0; n <= record.Count() + 1; ++n) {
            const uint8_t* text = nullptr;
            int32_t length = 0;
            record.GetText(n, text, length);
        }
        MemoryBlock* none = nullptr;
        int16_t error = 0;
        LineItemReader lines;
        lines.LineItemReaderFromBlock(none, library, &error);
        if (error == 0 && record.ConvertToClass(lines) == 0)
            ++figures.converted;
        break;
    }
    default: {
        ClassDefinitionRecord record;
        if (record.AttachBlock(block, library) != 0 || !TurnBothWays(record, block, otherOrder, figures))
            return;
        for (int32_t n = -1; n <= record.EntryCount(); ++n) {
            record.SelectEntry(n);
            OldMethodEntry entry;
            record.ReadEntry(entry);
        }
        MemoryBlock variables;
        record.ReadVariableRecord(variables);
        ClassMethodTable table;
        MemoryBlock* none = nullptr;
        if (table.OpenForClass(none, library, ClassTypeMenu) != 0)
            return;
        std::string shortened;
        if (record.ConvertToMethods(table, nullptr, &shortened) == 0)
            ++figures.methods;
        break;
    }
    }
}

} // namespace older_class_use
