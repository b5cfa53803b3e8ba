// Name resolution of the method language, as the references use it.
//
// A plain name is looked up in the current data context: the numbered "#"
// variables ("#5", "#5F", "#5D2"), then the variables of the scopes (the
// running method's locals by word 1 of the scope, the class variables by
// word 2, the library's variables), then the fields of the library's file
// classes, by class, separator and field or by the field alone, then the
// named "#" variables and the named constants. The method text resolver
// (DataContext::ResolveNameText) adds the designated library and the
// automatic declaration of "%" locals.
#pragma once

#include <cstdint>

class Library;
class VariableReference;
struct ItemAddress;

// Resolves name text for the scope into out (which keeps its address words
// when nothing is found); false when the name names nothing.
bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length,
                          VariableReference& out, int32_t option);

// The library whose lookups see only file-class fields, while the SQL layer
// serves the requests of an SQL access module; null when none.
void SetDesignatedLibrary(Library* library);
Library* DesignatedLibrary();

// Installs the variable declaration service of the data facade
// (DefineVariable); the method language does so when it starts.
void InstallMethodNameServices();
