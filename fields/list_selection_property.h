// The first and the last selected line of a list field, as a property: read,
// the line itself (the current line where the field takes one selected line
// only); assigned, the selection that line bounds. The list box and the
// repeating row field answer their own two properties with it.
#pragma once

class FieldPropertyCall;
class ListFieldBase;

// Answers the call on the field's first selected line (first) or its last.
// Assigned line v: with one selected line, v becomes the current line;
// as the first, v is selected and every line before it deselected (the lines
// after it keep their state); as the last, the lines from the first selected
// line at or before v up to v are selected and every other line deselected.
// Every other operation answers 1.
bool SelectedLineProperty(ListFieldBase& field, FieldPropertyCall& call, bool first);
