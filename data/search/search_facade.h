// What the data facade's search operations read of the method language: the
// reference to the main file class, whose search classes a selection for a
// reference may use.
//
// The main file is the method language's; until its interpreter keeps it,
// it is held here, and only the method commands that set the main file (and
// tests) change it.
#pragma once

class VariableReference;

VariableReference& MainFileReference();
