// Rewriting the references inside stored parameters through an IntegerMap
// (method/integer_map.h), by the map's mode: 0 renumbers group codes (a
// group without a new number becomes group 100, field 240), 1 renumbers
// the field numbers of the map's group, 2 and 3 collect the group codes or
// the field numbers (of the map's group) in use, each with the value 1.
//
// ReplaceReferencesInParameter finds the references of stored bytes
// through their run map (method/text/parameter_kinds.h): a reference token
// that changes size moves the bytes after it, and every length field whose
// data holds it is corrected. Notation tokens are kept as they are; their
// chains are renumbered by the notation once it can.
#pragma once

#include <cstdint>

class IntegerMap;
class MemoryBlock;
class RecordDefinition;
class VariableReference;
struct ItemAddress;

// Group of the reference that a removed group becomes.
constexpr int32_t RemovedReferenceGroup = 100;
constexpr int16_t RemovedReferenceField = 240;

void RenumberReference(const ItemAddress& address, VariableReference& reference, IntegerMap& map,
                       bool& changed);
// The rewritten bytes in out when changed; out is left empty otherwise.
void ReplaceReferencesInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                  int32_t length, IntegerMap& map, bool& changed, MemoryBlock& out);
// The references inside the initial values of the definitions. Initial
// values are kept as text by the definitions so far, so nothing changes.
void RenumberReferencesInDefinitions(const ItemAddress& address, RecordDefinition* definitions,
                                     IntegerMap& map, bool& changed);
