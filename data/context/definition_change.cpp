#include "data/context/definition_change.h"

#include <memory>

#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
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
        if (slot == nullptr)
            return operation->PendingError() != 0 ? operation->PendingError() : UnknownSlot;
        if (!slot->Refresh(operation, true, true) || !slot->ReloadIndexCursors(operation, true))
            return operation->PendingError();
        return work(operation, slot);
    });
}

} // namespace

int16_t CheckSlotDefinitionChange(OpenDataFile* link, const ItemAddress& fileClass, int32_t slotNumber,
                                  const RecordDefinition& definition, SlotDefinitionCheck& out) {
    out = SlotDefinitionCheck();
    // The comparison only reads the definition.
    return SlotDefinitionOperation(
        link, slotNumber, [&](FileSession* operation, DataFileSlot* slot) -> int16_t {
            DefinitionChangeSummary summary;
            int16_t code = slot->CompareDefinition(operation, fileClass, definition, false, summary,
                                                   out.level, out.textChanged);
            if (code != 0)
                return code;
            out.olderLayout = slot->m_shared;
            out.slotDamaged = (slot->Damaged() & SlotDamagedA) != 0;
            for (const auto& cursor : slot->Cursors()) {
                out.indexDamagedA = out.indexDamagedA || cursor->DamagedA();
                out.indexDamagedB = out.indexDamagedB || cursor->DamagedB();
            }
            return 0;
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
