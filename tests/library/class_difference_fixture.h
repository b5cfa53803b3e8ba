// Class contents made from a short description, for the tests of class
// differences: objects with identifiers in column 4, method lines in column
// 5 (line 1 the class's own, line k + 1 those of object k), class variables
// in column 6, a data block in column 10 and the item flags.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/library.h"

// By default this describes a window class at the current content version with nothing else in it.
// An empty vector makes FillContent leave that column alone and unmarked, while version and flags
// are written for every shape, zero included.
struct ClassShape {
    int32_t type = ClassTypeWindow;
    int32_t version = CurrentContentVersion;
    std::vector<std::pair<int32_t, std::string>> objects;
    std::vector<std::string> methods;
    std::vector<std::string> variables;
    std::vector<uint8_t> blob;
    uint32_t flags = 0;
};

// The columns of a list have to be defined before its first AddLine, and both callers keep that
// order. Only character columns get a length here. The assertion returns from this function alone,
// so a failure is recorded but the caller runs on.
inline void DefineTextColumn(ListObject& list, int16_t column, int32_t valueType) {
    FieldType type;
    type.valueType = valueType;
    if (valueType == TypeCharacter)
        type.length = 1000;
    ASSERT_EQ(list.DefineColumn(column, nullptr, type), 0);
}

inline void SetText(ListObject& list, int32_t line, int16_t column, const std::string& text) {
    FullValueCell cell;
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    list.SetCellValue(line, column, cell, false);
}

// Fills the columns of the row from the description.
inline void FillContent(ListObject& row, const ClassShape& shape) {
    // Each column written in this function is then marked as changed, before MakeContent packs the
    // row.
    SetContentInteger(row, ContentVersion, shape.version);
    row.MarkColumnChanged(ContentVersion);
    if (!shape.objects.empty()) {
        // The list is filled in place through the pointer taken from the row's cell, so nothing is
        // assigned back afterwards.
        auto* objects = static_cast<ListObject*>(row.ColumnCell(ContentItemLines, true)->GetList(false));
        DefineTextColumn(*objects, 1, TypeInteger);
        DefineTextColumn(*objects, 2, TypeCharacter);
        for (const auto& [identifier, name] : shape.objects) {
            // AddLine hands back the number of the new line through this variable, and the cells
            // are then set by that number.
            int32_t line = 0;
            ASSERT_EQ(objects->AddLine(line), 0);
            FullValueCell cell;
            cell.SetInteger(identifier);
            objects->SetCellValue(line, 1, cell, false);
            SetText(*objects, line, 2, name);
        }
        objects->LoadLine(-1, false);
        row.MarkColumnChanged(ContentItemLines);
    }
    if (!shape.methods.empty()) {
        auto* methods = static_cast<ListObject*>(row.ColumnCell(ContentMethods, true)->GetList(false));
        DefineTextColumn(*methods, 1, TypeCharacter);
        for (const std::string& text : shape.methods) {
            int32_t line = 0;
            ASSERT_EQ(methods->AddLine(line), 0);
            SetText(*methods, line, 1, text);
        }
        methods->LoadLine(-1, false);
        row.MarkColumnChanged(ContentMethods);
    }
    if (!shape.variables.empty()) {
        int16_t error = 0;
        // The definition is handed to the cell once its fields are complete and is not deleted
        // here.
        auto* definition = new RecordDefinition(error);
        int16_t n = 0;
        for (const std::string& name : shape.variables) {
            // Fields count from 1 because n is raised before use: "count" and "title" become
            // fields 1 and 2, and the type below goes to the same n.
            definition->SetFieldName(++n, String255(name.c_str()));
            FieldType type;
            type.valueType = TypeInteger;
            definition->SetFieldType(n, type);
        }
        row.ColumnCell(ContentClassVariables, true)->SetDefinition(definition, true);
        row.MarkColumnChanged(ContentClassVariables);
    }
    if (!shape.blob.empty()) {
        FullValueCell cell;
        cell.SetData(TypeBinary, shape.blob.data(), static_cast<int32_t>(shape.blob.size()), 0);
        row.SetColumnValue(ContentSystemTableBlock, cell, false, false);
        row.MarkColumnChanged(ContentSystemTableBlock);
    }
    SetContentFlags(row, shape.flags);
    row.MarkColumnChanged(ContentItemFlags);
}

// A new content row of the description, packed (the caller owns it).
inline ListObject* MakeContent(const ClassShape& shape) {
    ListObject* row = nullptr;
    EXPECT_EQ(NewClassContent(shape.type, row), 0);
    FillContent(*row, shape);
    row->PackRow(true, false);
    return row;
}

// The packed content of a row value.
inline std::vector<uint8_t> PackedContent(ValueCell& cell) {
    EXPECT_EQ(cell.Type(), TypeRow);
    // Packing comes before RowData is read. The bytes are copied out, so a test can keep them as
    // the expected value while the cell goes on to be used or replaced. A null row gives an empty
    // vector.
    auto* row = static_cast<ListObject*>(cell.GetRow(false));
    if (row == nullptr)
        return {};
    row->PackRow(true, false);
    return std::vector<uint8_t>(row->RowData(), row->RowData() + row->RowDataLength());
}
