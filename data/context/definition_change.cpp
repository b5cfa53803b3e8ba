/*
 * Compares a new record definition with the one a data file's slot keeps, and applies it there.
 * Each public call hands its work to SlotDefinitionOperation, which finds the slot and brings it
 * up to date before the work runs. Comparing fills a SlotDefinitionCheck; applying works from a
 * private copy of the definition. CheckAndChangeSlotDefinition joins the two in one file operation
 * when the comparison left nothing to write, and otherwise lets the first operation end before a
 * second one starts.
 */
#include "data/context/definition_change.h"

#include <functional>
#include <memory>

#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/slot_definition_change.h"

namespace {

// Runs the work on the slot inside one file operation: the slot opened and
// refreshed under the update lock with its index cursors read again.
template <typename Work> int16_t SlotDefinitionOperation(OpenDataFile* link, int32_t slotNumber, Work work) {
    if (link == nullptr || link->File() == nullptr)
        return FileNotOpen;
    DataFile* file = link->File();
    return RunFileOperation(file, CurrentSession(), true, [&](FileSession* operation) -> int16_t {
        DataFileSlot* slot = file->FindSlot(operation, slotNumber, true);
        // A null slot can mean a failure or a slot that is not there; the pending error tells them
        // apart, so UnknownSlot is returned only when no error is pending.
        if (slot == nullptr)
            return operation->PendingError() != 0 ? operation->PendingError() : UnknownSlot;
        // The cursors are reloaded only once the slot has refreshed, and a failure of either step
        // is reported through the operation's pending error.
        if (!slot->Refresh(operation, true, true) || !slot->ReloadIndexCursors(operation, true))
            return operation->PendingError();
        return work(operation, slot);
    });
}

// Compares the definition with the slot's and tells the slot's state as
// stored.
int16_t CompareWithSlot(FileSession* operation, DataFileSlot* slot, const ItemAddress& fileClass,
                        const RecordDefinition& definition, bool convertPictures,
                        DefinitionChangeSummary& summary, SlotDefinitionCheck& out) {
    int16_t code = slot->CompareDefinition(operation, fileClass, definition, convertPictures, summary,
                                           out.level, out.textChanged);
    if (code != 0)
        return code;
    out.olderLayout = slot->m_shared;
    out.slotDamaged = (slot->Damaged() & SlotDamagedA) != 0;
    // The index flags gather over the cursors: one cursor with flag A and another with flag B set
    // both. They are only ever raised here, so out must come in with its defaults.
    for (const auto& cursor : slot->Cursors()) {
        out.indexDamagedA = out.indexDamagedA || cursor->DamagedA();
        out.indexDamagedB = out.indexDamagedB || cursor->DamagedB();
    }
    return 0;
}

// Whether the operation has nothing to write at its end: no error, no
// changed block it holds, header or slot definition.
bool NothingToWrite(FileSession* operation, DataFile* file) {
    if (operation->PendingError() != 0 || file->HeaderChanged())
        return false;
    for (CacheEntry* entry = operation->HeldEntries(); entry != nullptr; entry = entry->sessionNext)
        if (entry->dirty)
            return false;
    for (DataFileSlot* slot : file->OpenSlots())
        if (slot->IsChanged())
            return false;
    // The two directories are tested apart from the open slots, and either pointer may be null.
    for (DataFileSlot* slot : {file->SlotDirectory(), file->IndexDirectory()})
        if (slot != nullptr && slot->IsChanged())
            return false;
    return true;
}

} // namespace

int16_t CheckSlotDefinitionChange(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                                  const RecordDefinition& definition, SlotDefinitionCheck& out) {
    out = SlotDefinitionCheck();
    // The comparison only reads the definition.
    return SlotDefinitionOperation(
        link, slotNumber, [&](FileSession* operation, DataFileSlot* slot) -> int16_t {
            DefinitionChangeSummary summary;
            return CompareWithSlot(operation, slot, fileClass, definition, false, summary, out);
        });
}

int16_t ChangeSlotDefinition(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                             const RecordDefinition& definition, int32_t mode, bool convertPictures) {
    // The change works on a copy of the new definition.
    return SlotDefinitionOperation(
        link, slotNumber, [&](FileSession* operation, DataFileSlot* slot) -> int16_t {
            int16_t error = 0;
            std::unique_ptr<RecordDefinition> copy(RecordDefinition::RecordDefinitionCopy(definition, error));
            if (copy == nullptr || error != 0)
                return ErrorOutOfMemory;
            return slot->ApplyDefinitionChange(operation, fileClass, *copy, mode, convertPictures);
        });
}

int16_t CheckAndChangeSlotDefinition(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                                     const RecordDefinition& definition, int32_t mode,
                                     const std::function<bool(const SlotDefinitionCheck&)>& wanted,
                                     const std::function<void()>& starting, bool& changing) {
    changing = false;
    SlotDefinitionCheck check;
    bool apart = false;
    int16_t code =
        SlotDefinitionOperation(link, slotNumber, [&](FileSession* operation, DataFileSlot* slot) -> int16_t {
            DefinitionChangeSummary summary;
            int16_t compared = CompareWithSlot(operation, slot, fileClass, definition, false, summary, check);
            // A pending error stops the change even when the comparison returned 0. wanted is
            // asked last, so it sees only a completed check, and it runs inside the file
            // operation.
            if (compared != 0 || operation->PendingError() != 0 || !wanted(check))
                return compared;
            // What the check left to write is written at its own end, before
            // the change is begun: the change then runs as an operation of
            // its own.
            if (!NothingToWrite(operation, link->File())) {
                apart = true;
                return 0;
            }
            // Set before the copy is made, so changing stays true when the copy or the change then
            // fails.
            changing = true;
            starting();
            int16_t error = 0;
            std::unique_ptr<RecordDefinition> copy(RecordDefinition::RecordDefinitionCopy(definition, error));
            if (copy == nullptr || error != 0)
                return ErrorOutOfMemory;
            // The summary, level and text flag must be those of the comparison made above on this
            // slot in this operation.
            return slot->ApplyComparedDefinition(operation, *copy, mode, false, summary, check.level,
                                                 check.textChanged);
        });
    // When apart is set the work itself returned 0, so a nonzero code then comes from the file
    // operation around it, and the change is not begun.
    if (!apart || code != 0)
        return code;
    changing = true;
    starting();
    // This operation finds and refreshes the slot again, so it takes nothing over from the first
    // comparison.
    return ChangeSlotDefinition(link, fileClass, slotNumber, definition, mode, false);
}
