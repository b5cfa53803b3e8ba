// Rewriting the references stored in method code and in the definitions of
// variables through an IntegerMap (library/store/integer_map.h), by the map's mode:
//
//   MODE  WHAT HAPPENS
//   0     a group code found in the map takes its value; a reference to a
//         group the map lacks becomes group 100, field 240
//   1     the field numbers of the map's group take their values (an
//         absent one becomes 0)
//   2     every group code met is entered with the value 1
//   3     every field number of the map's group met is entered with 1
//   4     a reference held by an owner object counts as changed; group
//         codes and field numbers stay
//
// Only group codes 1 to 99 and 256 to 0x3FFFEFFF are ever mapped or
// collected; codes 100 to 255 ("#" variables, constants and owners) pass
// through unchanged.
//
// ReplaceReferencesInParameter walks the segment map of a stored parameter
// (BuildRunMap, method/text/parameter_kinds.h) from its last byte down to
// its first. A reference token that changes size shifts only bytes already
// walked, so the positions still to come are the same in the given bytes
// and in the copy being rewritten; the length field of the literal element
// (and, for a quoted literal, of the item) that holds the token is then met
// later in the walk and corrected by the sum of the changes. A compound
// parameter is walked one sub-parameter at a time, from the last down, and
// each rewritten sub-parameter put back with its header. A notation token
// (first byte 126) is one reference: the references inside it belong to
// its owner object and are not rewritten one by one; until notation chains
// can be renumbered such a reference is left as it is.
#pragma once

#include <cstdint>

class IntegerMap;
class MemoryBlock;
class RecordDefinition;
class VariableReference;
struct ItemAddress;

// What a reference to a group the map lacks becomes in mode 0.
constexpr int32_t RemovedReferenceGroup = 100;
constexpr int16_t RemovedReferenceField = 240;
// The room a rewritten token is encoded into.
constexpr int32_t RenumberWorkBufferSize = 512;

// Whether a group code is ever mapped: 1 to 99 and 256 to 0x3FFFEFFF.
bool IsRenumberableGroup(int32_t code);

// One class or group code: mode 0 maps it (an absent code becomes 0),
// mode 2 collects it; other modes leave it.
void RenumberReferenceCode(int32_t& code, IntegerMap& map, bool& changed);
void RenumberGroupAndField(int32_t& group, int16_t& field, IntegerMap& map, bool& changed);
// One reference decoded from a token: a rebuilt reference takes the words
// of the item address, and loses its owner object and data-file link.
void RenumberDecodedReference(const ItemAddress& address, VariableReference& reference, IntegerMap& map,
                              bool& changed);
// One reference held as a variable reference; one with an owner object is
// rewritten through its token.
void RenumberReference(const ItemAddress& address, VariableReference& reference, IntegerMap& map,
                       bool& changed);
// The rewritten bytes in out when changed; out is left empty otherwise.
void ReplaceReferencesInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                  int32_t length, IntegerMap& map, bool& changed, MemoryBlock& out);
// Whether the parameter mentions the old reference; with replace the
// mentions become the new reference and the new parameter is in out.
bool ReplaceOneReferenceInParameter(const ItemAddress& address, uint8_t kind, const uint8_t* bytes,
                                    int32_t length, const VariableReference& oldReference,
                                    const VariableReference& newReference, bool replace, MemoryBlock& out);
// The stored parameters of column 8 of every field of the definition.
void RenumberReferencesInDefinitions(const ItemAddress& address, RecordDefinition* definitions,
                                     IntegerMap& map, bool& changed);
// Clears the segment-map entries inside every notation token between first
// and last (inclusive), so that its nested references are not walked.
void MaskNestedReferenceSegments(const ItemAddress& address, const uint8_t* bytes, int32_t length,
                                 int32_t first, int32_t last, uint8_t* segments);
