// Name resolution of the method language, as the references use it.
//
// A plain name is looked up in the current data context: the variables of
// the scopes first, then the fields of file classes. The method language
// that knows the scopes does not exist yet, so for now the names that every
// context defines are found: the built-in "#" variables and the named
// constants.
#pragma once

#include <cstdint>

class VariableReference;
struct ItemAddress;

// Resolves name text for the scope into out (which keeps its address words
// when nothing is found); false when the name names nothing.
bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length, VariableReference& out,
                          int32_t option);
