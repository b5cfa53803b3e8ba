// The first and the last selected line of a list field, as a property: read,
// the line itself (the current line where the field takes one selected line
// only); assigned, the selection that line bounds. The list box and the
// repeating row field answer their own two properties with it, and their
// multiple-selection switch.
#pragma once

#include "fields/field_properties.h"

class ListFieldBase;

// Answers the call on the field's first selected line (first) or its last.
// Assigned line v: with one selected line, v becomes the current line;
// as the first, v is selected and every line before it deselected (the lines
// after it keep their state); as the last, the lines from the first selected
// line at or before v up to v are selected and every other line deselected.
// Every other operation answers 1.
bool SelectedLineProperty(ListFieldBase& field, FieldPropertyCall& call, bool first);

// Assigned: switches the field's multiple selection on or off and, when that
// changes it, tells the field its data changed; answers 1. A property table's
// handler for any field with those three (the list fields and the repeating
// row field).
template <class Field> bool MultipleSelectionEntry(Field& field, FieldPropertyCall& call) {
    bool on = call.BooleanArgument();
    if (on != field.HasMultipleSelection()) {
        field.SetMultipleSelection(on);
        field.OnDataChanged(true);
    }
    call.AnswerInteger(1);
    return true;
}
