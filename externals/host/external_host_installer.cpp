/*
 * Fills the callback tables through which the core layers reach the component host: entry
 * services, clipboard transfers and component drawing. Callbacks that need the current manager or
 * the component registry look it up when they are called, not when they are installed, so neither
 * has to exist yet at installation. When it is missing they give a fixed answer or do nothing.
 * Drawing and command description pack their arguments into a record on the stack before passing
 * them on.
 */
#include "externals/host/external_host_installer.h"

#include <cstring>

#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/host/ui_component_drawing.h"
#include "core/memory/counted_string.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"
#include "externals/host/external_routine_field.h"
#include "externals/host/external_trace.h"
#include "externals/host/module_format.h"
#include "externals/host/routine_commands.h"
#include "externals/host/ui_component_callback.h"
#include "externals/host/ui_component_clipboard.h"
#include "externals/host/ui_component_events.h"
#include "externals/host/ui_component_fields.h"
#include "externals/host/ui_component_registry.h"
#include "windows/container_object.h"

void InstallExternalComponentHost() {
    ExternalEntryServices& e = ProgramState().externals;
    e.entryIdByName = [](const CountedString& name, int16_t keySpace) -> uint32_t {
        ExternalManager* manager = CurrentExternalManager();
        // 0 stands both for a missing manager and for a name no entry has, so callers cannot tell
        // the two apart.
        return manager != nullptr ? manager->EntryIdByName(name, keySpace) : 0;
    };
    e.entryNameById = [](uint32_t entryId, int16_t keySpace, CountedString& out) {
        ExternalManager* manager = CurrentExternalManager();
        ExternalEntry* entry = manager != nullptr ? manager->FindEntryById(entryId, keySpace) : nullptr;
        // The name is written on both paths; an unknown id leaves length 0 instead of the text the
        // caller's string held before.
        if (entry != nullptr)
            out.Copy(entry->m_entryName);
        else
            out.SetLength(0);
    };
    e.callsInProgress = [] { return ExternalCalls().callsInProgress; };
    e.countCallInProgress = [](int32_t change) { ExternalCalls().callsInProgress += change; };
    e.setTrace = SetExternalTrace;
    e.releaseLibraries = [] { ReleaseExternalLibraries(nullptr, true); };
    e.externalFolderPath = GetExternalFolderPath;
    e.readModuleFormat = ReadModuleFormat;
    e.pushModuleCallFrame = [](const ItemAddress* context) {
        ExternalManager* manager = CurrentExternalManager();
        // Without a manager the push answers true though no frame was made. The pop below then
        // does nothing either, so a caller can pair the two without asking whether a manager
        // exists.
        return manager == nullptr || manager->PushCallFrame(nullptr, context);
    };
    e.popModuleCallFrame = [] {
        if (ExternalManager* manager = CurrentExternalManager())
            manager->PopCallFrame();
    };
    e.makeRoutineField = [](int16_t identifier, VisualObject* parent, const int16_t rect[4],
                            const CountedString& name, int32_t typeValue) -> VisualObject* {
        // The cast to ContainerObject is made only when m_container is set; a parent that is no
        // container counts as none, and the field is made with a null container.
        auto* container =
            parent != nullptr && parent->m_container ? static_cast<ContainerObject*>(parent) : nullptr;
        auto* field =
            new ExternalRoutineField(identifier, container, Rect::Make(rect[0], rect[1], rect[2], rect[3]));
        field->SetTypeValue(typeValue);
        field->SetRoutineName(name);
        return field;
    };
    ClipboardTransfers().pasteComponentObject = [](MemoryBlock& out, bool restricted) {
        return PasteComponentObject(out, restricted);
    };
    ClipboardTransfers().putComponentObject = [](const uint8_t* block, int32_t length) {
        return PutComponentObjectOnClipboard(block, length);
    };
    UiComponentDrawing().drawObject = [](void* dc, void* window, uint32_t topLeft, uint32_t bottomRight,
                                         const uint8_t* object, uint32_t length, uint32_t mode,
                                         uint8_t option1, uint8_t option2) {
        UiComponentRegistry* registry = UiComponents();
        if (registry == nullptr)
            return false;
        // The record holds the caller's pointers and copies nothing behind them, so the object's
        // bytes must stay in place until Draw returns.
        UiDrawRecord record{dc, window, topLeft, bottomRight, object, length, mode, {option1, option2}};
        return registry->Draw(record);
    };
    UiComponentDrawing().naturalSize = [](const uint8_t* object, uint32_t length, bool flag, int32_t& width,
                                          int32_t& height) {
        UiComponentRegistry* registry = UiComponents();
        return registry != nullptr && registry->NaturalSize(object, length, flag, width, height);
    };
    UiComponentDrawing().routeCommand = [](int32_t command, const uint8_t* object, uint32_t length) {
        UiComponentRegistry* registry = UiComponents();
        // The range is tested on the full 32-bit command, before the cast cuts it to 16 bits.
        // Otherwise 65536 + UiFirstComponentCommand would arrive as the first component command.
        return registry != nullptr && command >= UiFirstComponentCommand &&
               command <= UiLastComponentCommand &&
               RouteUiComponentCommand(*registry, static_cast<uint16_t>(command), object, length);
    };
    UiComponentDrawing().offerEvent = [](PendingAction& action, const uint8_t* object, uint32_t length,
                                         VisualObject* focus) {
        UiComponentRegistry* registry = UiComponents();
        return registry != nullptr && OfferUiComponentEvent(*registry, action, object, length, focus);
    };
    UiComponentDrawing().passObjectReference = [](bool taken, const MemoryBlock* object,
                                                  const VariableReference* variable) {
        UiComponentRegistry* registry = UiComponents();
        // The variable is dereferenced below, so null has to end here; a null object is passed on
        // to the registry as it is.
        if (registry == nullptr || variable == nullptr)
            return;
        registry->PassObjectReference(taken, object, *variable);
    };
    UiComponentDrawing().sameObject = [](const uint8_t* object, uint32_t length, const uint8_t* other,
                                         uint32_t otherLength) {
        UiComponentRegistry* registry = UiComponents();
        return registry != nullptr && registry->SameObject(object, length, other, otherLength);
    };
    UiComponentDrawing().passFocus = [] {
        UiComponentRegistry* registry = UiComponents();
        // False tells the caller that no focus was passed on: there is no registry, the active
        // flag is off, or the registry holds no nodes.
        if (registry == nullptr || !UiComponentActiveFlag() || registry->Nodes().empty())
            return false;
        registry->PassFocus();
        return true;
    };
    UiComponentDrawing().notifyActivation = [](bool activated) {
        UiComponentRegistry* registry = UiComponents();
        if (registry != nullptr && UiComponentActiveFlag())
            registry->NotifyActivation(activated);
    };
    UiComponentDrawing().paintActiveObject = [](VisualObject* content, Rect& kept) {
        UiComponentRegistry* registry = UiComponents();
        // Emptied before the registry is tested, so a caller never reads an old rectangle when the
        // answer is false for want of a registry.
        kept.SetEmpty();
        return registry != nullptr && PaintActiveObjectOf(*registry, content, kept);
    };
    e.runRoutineCommand = ExecuteRoutineCommand;
    e.callFunction = CallExternalFunctionById;
    e.describeCommand = [](uint32_t entryId, uint8_t& valid, int32_t* slots) {
        ExternalManager* manager = CurrentExternalManager();
        ExternalEntry* entry =
            manager != nullptr ? manager->FindEntryById(entryId, KeySpaceCommands) : nullptr;
        // An unknown id leaves the valid byte and the slots as the caller set them.
        if (entry == nullptr)
            return;
        ComponentCommandDescription record{};
        record.valid = valid;
        // The length comes from the record, not from the caller, so slots must point to at least
        // sizeof record.slots bytes. They are copied in as well as out: whatever the component
        // leaves alone returns with the caller's value.
        std::memcpy(record.slots, slots, sizeof record.slots);
        CallExternalRoutineByName(nullptr, entry->EntryName().c_str(), ComponentMessageDescribeCommand,
                                  &record);
        valid = record.valid;
        std::memcpy(slots, record.slots, sizeof record.slots);
    };
}
