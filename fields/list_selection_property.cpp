/*
 * Answers both ends of the selection with one routine working line by line, while a field limited
 * to one selected line is answered through its current line. Each branch puts its answer into the
 * call and returns true.
 */
#include "fields/list_selection_property.h"

#include <algorithm>
#include <cstdint>

#include "fields/field_properties.h"
#include "fields/list_field_base.h"

bool SelectedLineProperty(ListFieldBase& field, FieldPropertyCall& call, bool first) {
    const int32_t count = field.LineCount();
    switch (call.Operation()) {
    case FieldPropertyRead: {
        if (!field.HasMultipleSelection()) {
            call.AnswerInteger(field.CurrentLine());
            return true;
        }
        // Stays 0 when no line is selected.
        int32_t found = 0;
        for (int32_t line = 1; line <= count; ++line)
            if (field.IsLineSelected(line)) {
                found = line;
                if (first)
                    break;
            }
        call.AnswerInteger(found);
        return true;
    }
    case FieldPropertyAssign: {
        const int32_t value = call.IntegerArgument();
        if (!field.HasMultipleSelection()) {
            field.SetCurrentLine(value, true);
        } else if (first) {
            // A value past the last line, such as 9 in a list of 5, matches no line and so
            // deselects all five.
            for (int32_t line = 1; line <= std::min(value, count); ++line)
                field.SetLineSelected(line, line == value);
        } else {
            int32_t start = value;
            for (int32_t line = 1; line <= std::min(value, count); ++line)
                if (field.IsLineSelected(line)) {
                    start = line;
                    break;
                }
            for (int32_t line = 1; line <= count; ++line)
                field.SetLineSelected(line, line >= start && line <= value);
        }
        call.AnswerInteger(1);
        return true;
    }
    default:
        call.AnswerInteger(1);
        return true;
    }
}
