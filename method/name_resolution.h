// Name resolution of the method language, as the references use it.
//
// A plain name is looked up in the current data context: the numbered "#"
// variables ("#5", "#5F", "#5D2"), then the variables of the scopes (the
// running method's locals by word 1 of the scope, the class variables by
// word 2, the library's variables), then the fields of the library's file
// classes, by class, separator and field or by the field alone, then the
// named "#" variables and the named constants. The method language will
// add the rest (automatic locals, class items, the designated library).
#pragma once

#include <cstdint>

class VariableReference;
struct ItemAddress;

// Resolves name text for the scope into out (which keeps its address words
// when nothing is found); false when the name names nothing.
bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length, VariableReference& out,
                          int32_t option);
