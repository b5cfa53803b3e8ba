// The parts of a query document made line by line, for tests, harnesses and
// benchmarks: references to the fields of a document's file class, the query
// class (column lines with headings, sort lines, conditions "at least") and
// a plain result report (sections and fields at text columns).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "library/content/line_item_reader.h"
#include "library/store/library.h"
#include "output/report_instance.h"
#include "shell/native_windows/class_objects.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "tests/support/road_library.h"
#include "windows/object_descriptor.h"

namespace query_builder {

inline VariableReference ItemsField(QueryDocument& document, int32_t items, int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.m_library = &document;
    reference.m_group = items;
    reference.m_field = field;
    return reference;
}

// One line of the query class: the field's column with its heading, placed
// at a sort position (0: none; the subtotal flag with it) and holding a
// condition "at least" the text.
struct QueryLine {
    int16_t field;
    const char* heading;
    uint8_t position = 0;
    bool subtotal = false;
    const char* atLeast = nullptr;
};

// The query class (text 22006's name) of the lines over the file class;
// false when it cannot be made. out receives its address.
inline bool MakeQueryClass(QueryDocument& document, int32_t items, const std::vector<QueryLine>& lines,
                           int32_t maximumRows, ItemAddress& out) {
    int32_t item = 0;
    if (test_support::CreateClass(&document, "Query", ClassTypeSearch, item) != 0)
        return false;
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(&document, item, &error);
    if (error != 0)
        return false;
    for (const QueryLine& line : lines) {
        reader.SetCurrentLine(0);
        if (!reader.InsertItemLine(LineFieldCondition, LineLimit))
            return false;
        VariableReference reference = ItemsField(document, items, line.field);
        if (line.atLeast != nullptr) {
            LineItem condition;
            condition.kind = ItemAtLeast;
            condition.reference.Assign(reference);
            condition.text.AssignText(255, line.atLeast);
            reader.StoreItem(condition);
        } else {
            reader.SetReference(reference);
        }
        reader.SetColumn4Text(String255(line.heading), false);
        if (line.position != 0) {
            bool flags[4] = {false, false, false, line.subtotal};
            reader.SetColumn6Bits(line.position, flags);
        }
    }
    reader.SetLineListFlag();
    reader.SetLineOptions(false, true, maximumRows);
    reader.AddSubReference(items);
    if (reader.Save(true) != 0)
        return false;
    out.SetFromLibraryItem(&document, item);
    return true;
}

// A result report (text 22007's name) of one record line: a field of the
// file class at each (column, width) in tenths of an inch.
struct ReportColumn {
    int16_t field;
    int16_t column;
    int16_t width;
};
inline bool MakeRecordReport(QueryDocument& document, int32_t items, const std::vector<ReportColumn>& columns) {
    int32_t report = 0;
    if (test_support::CreateClass(&document, "QueryReport", ClassTypeReport, report) != 0)
        return false;
    ClassObjectIterator it(&document, report, true);
    auto add = [&](int16_t type, int16_t line, int16_t left, int16_t width, int16_t section, int16_t field) {
        if (it.InsertObject(type, true, line, left, -1, width, true) != 0)
            return false;
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        if (type == ObjectTypeSection)
            descriptor.section[0] = section;
        else
            descriptor.variable.CopyFrom(ItemsField(document, items, field));
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
        return true;
    };
    bool made = add(ObjectTypeSection, 0, 0, 0, SectionRecord, 0);
    for (const ReportColumn& column : columns)
        made = made && add(ObjectTypeEntry, 1, static_cast<int16_t>(column.column * 100),
                           static_cast<int16_t>(column.width * 100), 0, column.field);
    made = made && add(ObjectTypeSection, 2, 0, 0, SectionEndOfLayout, 0);
    it.Save(true);
    return made;
}

// A layout template (text 22028's name) whose samples lie side by side: the
// heading samples "#1" and "#2" on line 1 under a heading section, the value
// samples of columns 1 and 2 on line 3 in the record section, the end on
// line 4.
inline bool MakeLayoutTemplate(QueryDocument& document) {
    int32_t item = 0;
    if (test_support::CreateClass(&document, "QueryTemplate", ClassTypeReport, item) != 0)
        return false;
    ClassObjectIterator it(&document, item, true);
    auto add = [&](int16_t type, int16_t line, int16_t left, int16_t width, int16_t section,
                   int16_t hashField, const char* text) {
        if (it.InsertObject(type, true, line, left, -1, width, true) != 0)
            return false;
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        if (type == ObjectTypeSection) {
            descriptor.section[0] = section;
        } else if (hashField != 0) {
            descriptor.variable.Init();
            descriptor.variable.m_group = GroupHashVariables;
            descriptor.variable.m_field = hashField;
        }
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        if (text != nullptr)
            it.SetObjectText(ObjectTypeText, reinterpret_cast<const uint8_t*>(text),
                             static_cast<int32_t>(std::char_traits<char>::length(text)));
        return true;
    };
    bool made = add(ObjectTypeSection, 0, 0, 0, SectionRecordHeading, 0, nullptr) &&
                add(ObjectTypeText, 1, 500, 800, 0, 0, "#1") &&
                add(ObjectTypeText, 1, 1500, 800, 0, 0, "#2") &&
                add(ObjectTypeSection, 2, 0, 0, SectionRecord, 0, nullptr) &&
                add(ObjectTypeEntry, 3, 500, 800, 0, 1, nullptr) &&
                add(ObjectTypeEntry, 3, 1500, 800, 0, 2, nullptr) &&
                add(ObjectTypeSection, 4, 0, 0, SectionEndOfLayout, 0, nullptr);
    return it.Save(true) == 0 && made;
}

} // namespace query_builder
