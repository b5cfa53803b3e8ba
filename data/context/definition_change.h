// Changing the definition of a file class whose records a data file keeps:
// what applying a new definition to the class's slot would take, and
// applying it. Both run as one file operation under the update lock of the
// link's data file, in the current session.
#pragma once

#include <cstdint>
#include <functional>

class OpenDataFile;
class RecordDefinition;
struct ItemAddress;

// What a check found: the change level (slot_definition_change.h), whether
// the definition's text changed (a uniqueness change counts), and the
// slot's state as stored.
struct SlotDefinitionCheck {
    int32_t level = 0;
    bool textChanged = false;
    // The slot still keeps records in the older layout.
    bool olderLayout = false;
    // The slot carries its damaged flag A.
    bool slotDamaged = false;
    // Some index of the slot carries its damaged flag A, or B.
    bool indexDamagedA = false;
    bool indexDamagedB = false;
};

// Compares the new definition of the file class with the slot's. A new
// connection to a class that has no slot yet makes that slot already.
// 0, 1593 read-only, 1233 unknown slot, 1109 memory, 1265 the slot's
// directory record cannot be read.
int16_t CheckSlotDefinitionChange(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                                  const RecordDefinition& definition, SlotDefinitionCheck& out);

// Applies the new definition in the requested mode (slot_definition_change.h);
// with convertPictures picture values become bitmap pictures as the records
// are converted. The errors of the check, 1271 when records must be
// converted and the slot has no record-number index, 1264 when a record
// could not be converted, and the errors of the steps.
int16_t ChangeSlotDefinition(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                             const RecordDefinition& definition, int32_t mode, bool convertPictures);

// The check and, when wanted answers true for what it found, the change in
// mode (without pictures converted). When the check left nothing to write
// the change follows in the same file operation, from the same comparison;
// else each runs as an operation of its own, as the two calls above.
// starting is called as the change begins, and changing tells whether it
// began; the answer is then the change's, else the check's.
int16_t CheckAndChangeSlotDefinition(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                                     const RecordDefinition& definition, int32_t mode,
                                     const std::function<bool(const SlotDefinitionCheck&)>& wanted,
                                     const std::function<void()>& starting, bool& changing);
