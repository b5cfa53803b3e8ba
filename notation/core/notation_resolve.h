// Resolving chains with the run-time error of a failure, and assigning an
// object value to a reference.
#pragma once

class NotationItem;
class ValueCell;
class VariableReference;
struct ItemAddress;

// Resolves the chain ending at item; on failure sets run-time error 25207
// with its text (the path as written, the name missing, the text of the
// specific error) and gives a new empty item as resolved (the caller
// deletes it either way).
bool ResolveChainWithError(NotationItem* item, const ItemAddress& caller, NotationItem*& resolved);

// Assigns a value to what a reference designates through the notation: the
// value becomes an object value (a value item holding it when it is none),
// assigned through the reference's owner item, or stored into an object
// variable.
bool AssignThroughNotation(const ItemAddress& caller, VariableReference& target, ValueCell& value);
