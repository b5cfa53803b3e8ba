// Fields of an open window as names and numbers find them.
//
// A field of an application window is named by a number typed as text (its
// order number or field ident in the front window) or by the variable it
// shows, looked for in the open windows from the front. The operations that
// change the fields of an open window are members of WindowInstance
// (windows/window_instance.h), in windows/window_fields.cpp.
#pragma once

#include <cstdint>

class CountedString;
class VisualObject;
class WindowInstance;

// A decimal field number: every character a digit and the value above 0
// after each digit (a leading zero, 0 itself and an overflow give false).
bool ParseFieldNumberText(const CountedString& text, int32_t& number);

// The field a text names: a number in the front window instance, else a
// variable name whose field is sought in the front window, or in every open
// window front to back with allWindows. With preferEnabled a field that is
// not disabled is taken at once, else the first disabled one found; without
// it the first match. False when nothing is found.
bool FindFieldByNameOrNumber(const CountedString& text, bool allWindows, WindowInstance*& window,
                             VisualObject*& field, bool preferEnabled);

// The field a text names in the one window: a number, else the first field
// showing the variable the name gives; null when there is none.
VisualObject* FindFieldInWindow(const CountedString& text, WindowInstance& window);

// The nearest ancestor of the field that is a repeating-row field (kind code
// 1035); null when there is none.
VisualObject* FindRepeatingRowAncestor(const VisualObject& field);
bool HasRepeatingRowAncestor(const VisualObject& field);
// List fields, combo boxes, pop-up lists and repeating-row fields show a
// list whose current line the list-line fields after them read.
bool IsListLikeField(const VisualObject& field);
// A list-like field draws the lines of its list again, keeping what it
// drew already.
void RedrawListLines(VisualObject& field);
