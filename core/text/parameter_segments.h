// What the character tables ask of the method language: the segment map of a
// stored method parameter.
//
// A stored parameter mixes literal texts with names, reference tokens and
// length bytes, and only its literal texts are translated between the
// stored and the Windows character sets (CharacterTable::TranslateTextRuns).
// Which bytes are literal text only the method language's parameter scanner
// knows; it installs this service (InstallMethodAccess,
// method/method_access_installer.h) from the application's installation.
// The map has one class byte for each stored byte (see
// method/parameter_text.h).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class MemoryBlock;

struct ParameterSegmentServiceTable {
    // Fills out (count + 4 bytes, zeroed) with the segment map of count
    // stored bytes of a parameter of the kind, in the current context and
    // item; false when the block cannot be had.
    Service<bool(int16_t parameterKind, const void* bytes, int32_t count, MemoryBlock& out)> segmentMap{
        "ParameterSegments()", "segmentMap"};
};

// The process-wide table.
ParameterSegmentServiceTable& ParameterSegments();
