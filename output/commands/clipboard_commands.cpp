/*
 * Carries out cut, copy, paste, clear and the paste test on one variable. The variable is the one
 * the command names, or else the one behind the field with the focus; when that field gives none,
 * copy, paste and clear become events for the focused object. The variable's type decides whether
 * text, a picture or just a link can be transferred, and the command flag carries the outcome. Cut
 * is a copy followed by a clear, joined by that flag.
 */
#include "output/commands/clipboard_commands.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/host/action_queue.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/field_links.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/assignment_commands.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "shell/drawing/picture_block.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The options of the command: redraw the fields that show the variable,
// and in every window.
constexpr int16_t OptionRedrawFields = 1;
constexpr int16_t OptionAllWindows = 2;

void SetFlag(bool on) {
    RunState().commandFlag = on ? 1 : 0;
}

bool FlagSet() {
    return RunState().commandFlag != 0;
}

// True also for a reference that is set but whose type the current data context cannot give, so
// such a reference falls back to the focused field too.
bool NamesNothing(const VariableReference& reference) {
    FieldType type;
    return reference.IsUnset() || !CurrentDataContext()->GetReferenceType(reference, type);
}

bool ClipboardHolds(int32_t kind) {
    return kind == ClipboardKindPicture ? CanPastePicture() : CanPasteText(false);
}

// The link of the reference (fields/field_links.h); with empty, the
// clipboard is emptied first.
bool PutReferenceLinkOnClipboard(const VariableReference& reference, bool empty) {
    return PutDdeLinkOnClipboard(reference, empty);
}

void Redraw(const VariableReference& reference, bool notify, bool allWindows) {
    if (notify)
        RedrawFieldsShowingReference(reference, allWindows);
}

} // namespace

// A false answer means the value itself cannot be transferred, and kind stays 0. Lists and
// booleans still set linkable, so a copy can put a link to them on the clipboard, while cut, paste
// and clear refuse them. Types without a case of their own, such as numbers, go as text.
bool GetClipboardTransferType(const VariableReference& reference, int32_t& kind, bool& linkable) {
    kind = 0;
    linkable = false;
    FieldType type;
    if (reference.IsUnset() || !CurrentDataContext()->GetReferenceType(reference, type))
        return false;
    switch (type.valueType) {
    case TypeList:
    case TypeBoolean:
        linkable = true;
        return false;
    case TypeBinary:
        return false;
    case TypeBinary27:
        kind = ClipboardKindPicture;
        return true;
    default:
        kind = ClipboardKindText;
        return true;
    }
}

// True means the caller has nothing left to do: either there is no focus or queue and the flag is
// cleared, or an event now waits for the focused object. False means reference now names the
// focused field's variable and the caller carries on with it. Callers try this only when their own
// reference names nothing.
bool UseFocusedFieldReference(int32_t eventType, VariableReference& reference) {
    VisualObject* focus = FocusObject();
    if (focus == nullptr) {
        SetFlag(false);
        return true;
    }
    if (focus->GetDataReference(reference) && !NamesNothing(reference))
        return false;
    // Any other object does its own copy, paste or clear.
    reference.ClearIfSet();
    ActionQueue* queue = QueueEntry(QueueEntryMain);
    if (queue == nullptr) {
        SetFlag(false);
        return true;
    }
    // The flag is left as it was, so it does not tell how the object will handle the event.
    queue->PushBack(std::make_unique<EventObject>(eventType, 0, 0, focus, nullptr));
    return true;
}

// Sets the flag by whether the value reached the clipboard. Because reference is changed in place,
// a cut later clears the same variable that was copied, even when it came from the focused field.
void ClipboardCopyValue(VariableReference& reference, const ItemAddress& address, bool cut) {
    if (NamesNothing(reference) && UseFocusedFieldReference(EventCommandCopy, reference))
        return;
    int32_t kind = 0;
    bool linkable = false;
    if (!GetClipboardTransferType(reference, kind, linkable)) {
        // A boolean shows both paths: copying it empties the clipboard and puts just the link
        // there, while cutting it clears the flag, so the variable is not cleared afterwards.
        if (cut || !linkable) {
            SetFlag(false);
            return;
        }
        SetFlag(PutReferenceLinkOnClipboard(reference, true));
        return;
    }
    FullValueCell value;
    // Anything but a picture is requested as characters, so a number is copied as its text.
    GetVariableValue(reference, kind == ClipboardKindPicture ? TypeBinary27 : TypeCharacter, SubtypeNotGiven,
                     value, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (kind == ClipboardKindPicture)
        value.GetBytes(bytes, length);
    else
        value.GetText(bytes, length, false);
    int16_t error = QueueClipboardPutBytes(kind, address.m_library, bytes, length, true, false);
    SetFlag(error == 0);
    // The link joins the value just written, so the clipboard must not be emptied again. Its
    // result is ignored: the flag already stands for the value.
    if (!cut && FlagSet())
        PutReferenceLinkOnClipboard(reference, false);
}

// Success leaves the flag untouched, so it relies on the caller having set it.
void ClearReferencedValue(VariableReference& reference, bool notify, bool allWindows) {
    if (NamesNothing(reference) && UseFocusedFieldReference(EventCommandClear, reference))
        return;
    int32_t kind = 0;
    bool linkable = false;
    if (!GetClipboardTransferType(reference, kind, linkable)) {
        SetFlag(false);
        return;
    }
    FullValueCell empty;
    SetVariableValue(reference, empty, true);
    Redraw(reference, notify, allWindows);
}

// The flag is cleared, and the variable kept, when the type cannot be pasted or the clipboard
// lacks a matching format.
void ClipboardPasteValue(VariableReference& reference, const ItemAddress& address, bool notify,
                         bool allWindows) {
    if (NamesNothing(reference) && UseFocusedFieldReference(EventCommandPaste, reference))
        return;
    int32_t kind = 0;
    bool linkable = false;
    if (!GetClipboardTransferType(reference, kind, linkable) || !ClipboardHolds(kind)) {
        SetFlag(false);
        return;
    }
    // The clipboard is read before the variable changes: a clipboard that
    // cannot be read leaves the variable as it was.
    std::unique_ptr<MemoryBlock> block;
    if (ClipboardGetItems(kind, address.m_library, block) != 0 || !block) {
        SetFlag(false);
        return;
    }
    SetFlag(true);
    if (kind == ClipboardKindPicture) {
        uint8_t* setting = OpenLibraries::CachedSetting3(address.m_library);
        // The conversion works on the block itself, so it has to come before the value cell takes
        // the block over.
        if (setting != nullptr && *setting != 0)
            PictureBlock::ConvertToBitmap(*block);
    }
    FullValueCell value;
    // The release hands the block to the cell, so the holder no longer frees it.
    value.AdoptBlock(kind == ClipboardKindPicture ? TypeBinary27 : TypeCharacter, block.release(), true,
                     SubtypeNotGiven);
    SetVariableValue(reference, value, true);
    Redraw(reference, notify, allWindows);
}

// Unlike the other commands it queues no event: a focused object without a variable leaves the
// reference unset, and the flag becomes false.
void TestClipboardPaste(VariableReference& reference) {
    if (NamesNothing(reference)) {
        if (VisualObject* focus = FocusObject())
            focus->GetDataReference(reference);
    }
    int32_t kind = 0;
    bool linkable = false;
    SetFlag(GetClipboardTransferType(reference, kind, linkable) && ClipboardHolds(kind));
}

int16_t ExecuteClipboardCommands(CommandLine& line, const ItemAddress& address) {
    // The flag starts true because some paths, such as a successful clear or a queued event, never
    // set it.
    SetFlag(true);
    VariableReference reference;
    reference.Init();
    line.GetFirstReference(address, reference);
    bool notify = line.TestOption(OptionRedrawFields);
    bool allWindows = line.TestOption(OptionAllWindows);
    switch (line.Command()) {
    case CommandClipboardCut:
        ClipboardCopyValue(reference, address, true);
        // A failed copy must not lose the value. When the copy was queued as an event, the flag is
        // still true, and the clear queues its own event behind it.
        if (FlagSet())
            ClearReferencedValue(reference, notify, allWindows);
        break;
    case CommandClipboardCopy:
        ClipboardCopyValue(reference, address, false);
        break;
    case CommandClipboardPaste:
        ClipboardPasteValue(reference, address, notify, allWindows);
        break;
    case CommandClipboardClear:
        ClearReferencedValue(reference, notify, allWindows);
        break;
    case CommandClipboardTest:
        TestClipboardPaste(reference);
        break;
    default:
        break;
    }
    // The reference may have been filled from the focused field as well, so it is cleared here for
    // every command.
    reference.ClearIfSet();
    return 0;
}
