/*
 * Answers the requests a UI component library makes while it is being called. UiComponentCallback
 * picks a handler by the request number; the handler takes its input from the caller's record or
 * buffer and writes its results back there. An answer of 1 means the request was carried out,
 * which for several handlers includes finding no field to work on, and 0 means it was not. A
 * component has to be announced before its formats, file types and event mask, because those look
 * it up by its ids. Field requests turn the current field, or a group and field number, into a
 * variable and then visit the fields bound to it.
 */
#include "externals/host/ui_component_callback.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "externals/host/ui_component_fields.h"
#include "externals/host/ui_component_registry.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "shell/drawing/picture_block.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/visual_object.h"
#include "shell/printer/printer_device.h"
#include "core/host/screen_values.h"
#include "core/host/user_dialogs.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "fields/field_binding.h"
#include "fields/picture_control.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "windows/toolbar_host.h"

namespace {

// The calling registry comes first so that whatever a library announces lands in the registry that
// is calling it. The result can still be null when neither registry exists, so callers test it.
UiComponentRegistry* Registry() {
    UiComponentRegistry* calling = CallingUiRegistry();
    return calling != nullptr ? calling : UiComponents();
}

// The registered component of the library, or null.
UiComponentNode* FindRegisteredComponent(uint16_t libraryId, uint16_t componentId) {
    UiComponentRegistry* registry = Registry();
    return registry != nullptr ? registry->FindComponent(libraryId, componentId) : nullptr;
}

// A NUL-terminated text of at most the length.
std::string Bounded(const char* text, size_t most) {
    size_t length = 0;
    // The length is tested before the character, so a text that fills its array without a NUL is
    // not read past the end. With a limit of 4, the bytes "ABCDE" give "ABCD".
    while (length < most && text[length] != 0)
        ++length;
    return std::string(text, length);
}

// Fails only when there is no registry at all. The two flags arrive as numbers, and any nonzero
// value counts as true.
int16_t AddComponent(const UiAddComponentRequest& r) {
    UiComponentRegistry* registry = Registry();
    if (registry == nullptr)
        return 0;
    registry->AddComponent(r.componentId, r.libraryId, r.takesClipboardData != 0, r.pasteRestricted != 0);
    return 1;
}

// Appends without looking for an equal entry, so announcing the same format twice leaves two
// entries in the component's list.
int16_t AddFormat(const UiAddFormatRequest& r) {
    UiComponentNode* node = FindRegisteredComponent(r.libraryId, r.componentId);
    if (node == nullptr)
        return 0;
    node->m_formats.push_back(UiFormat{r.format, Bounded(r.name, UiNameLength)});
    return 1;
}

int16_t AddFileType(const UiAddFileTypeRequest& r) {
    UiComponentNode* node = FindRegisteredComponent(r.libraryId, r.componentId);
    if (node == nullptr)
        return 0;
    UiFileType type;
    std::string extension = Bounded(r.extension, UiExtensionLength);
    std::memcpy(type.extension, extension.data(), extension.size());
    std::string description = Bounded(r.description, UiNameLength);
    // The description is stored as counted bytes, with its length in a single byte; UiNameLength
    // therefore has to stay at 255 or below, or the stored length would wrap.
    type.descriptionLength = static_cast<uint8_t>(description.size());
    std::memcpy(type.description, description.data(), description.size());
    node->m_fileTypes.push_back(type);
    return 1;
}

// Resizes a program block for the library. The library holds a reference with a copy of the
// block's length and data address, so both have to be renewed after a successful resize. On
// failure the size in the record becomes 0 and the reference is left as it was.
int16_t ResizeBlock(UiResizeRequest& r) {
    UiBlockReference* reference = r.block;
    auto* block = reference != nullptr ? static_cast<MemoryBlock*>(reference->holder) : nullptr;
    // The order matters: size 0 and a missing block are turned away before Resize is tried.
    if (r.size == 0 || block == nullptr || !block->Resize(static_cast<int32_t>(r.size))) {
        r.size = 0;
        return 0;
    }
    block->SetLength(static_cast<int32_t>(r.size));
    reference->length = r.size;
    // Resizing may move the memory, so the address is read again from the block; the old one could
    // point at released memory.
    reference->data = block->Data();
    return 1;
}

// The text into a buffer of UiTextBufferSize bytes, NUL-terminated.
void PutText(char* buffer, const CountedString& text) {
    // One byte is held back for the terminator, so a longer text is cut to UiTextBufferSize - 1
    // characters.
    size_t length = std::min<size_t>(text.Length(), UiTextBufferSize - 1);
    std::memcpy(buffer, text.Text(), length);
    buffer[length] = 0;
}

// The record of this request is a bare character buffer, which must have room for UiTextBufferSize
// bytes.
int16_t PrinterName(char* buffer) {
    CountedText<255> name;
    ThePrinterDevice().GetDeviceName(name);
    PutText(buffer, name);
    return 1;
}

// The flag is read before the buffer is written. Without a current library
// the buffer gets an empty text and the request is not carried out.
int16_t LibraryFileName(char* buffer) {
    // The last byte of the buffer carries input: the caller puts the flag there, in the same
    // memory that receives the name.
    bool flag = buffer[UiTextBufferSize - 1] != 0;
    Library* library = LibraryState().Current();
    if (library == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    CountedText<255> name;
    library->GetFileName(name, flag);
    PutText(buffer, name);
    return 1;
}

// Replaces the extra-events setting on each call, but the mask only when one is given. A library
// can thus change the setting alone by passing a null mask.
int16_t SetEventMask(const UiEventMaskRequest& r) {
    UiComponentNode* node = FindRegisteredComponent(r.libraryId, r.componentId);
    if (node == nullptr)
        return 0;
    node->m_extraEvents = r.extraEvents != 0;
    if (r.mask != nullptr)
        std::memcpy(node->m_eventMask, r.mask, UiEventMaskSize);
    return 1;
}

int16_t DescribeCurrentField(UiFieldRequest& r) {
    // The zeros are set first, so a missing current field, or one without a data reference, is
    // reported as group 0 and field 0 with the answer 1.
    r.group = 0;
    r.field = 0;
    VariableReference reference;
    reference.Reset();
    VisualObject* field = CurrentUiPictureField();
    if (field != nullptr && field->GetDataReference(reference)) {
        r.group = static_cast<uint32_t>(reference.GetGroup());
        r.field = static_cast<uint16_t>(reference.GetFieldNumber());
    }
    return 1;
}

// Asks either the current field or the first visited field bound to the variable. When there is no
// such field, the record says not disabled.
int16_t FieldDisabled(UiFieldDisabledRequest& r) {
    VisualObject* target = nullptr;
    if (r.useCurrentField != 0) {
        target = CurrentUiPictureField();
    } else {
        VariableReference variable;
        MakeUiVariable(variable, static_cast<int32_t>(r.group), static_cast<int16_t>(r.field));
        VisitFieldsBoundTo(variable, true, [&target](VisualObject& field) {
            target = &field;
            // Returning false ends the visit, so the first field found is the one that is asked.
            return false;
        });
    }
    r.disabled = target != nullptr && target->IsDisabled() ? 1 : 0;
    return 1;
}

int16_t DataChanged(const UiDataChangedRequest& r) {
    VariableReference variable;
    MakeUiVariable(variable, static_cast<int32_t>(r.group), static_cast<int16_t>(r.field));
    TellUiFieldsDataChanged(variable, r.allWindows != 0);
    return 1;
}

int16_t CountBoundFields(UiCountFieldsRequest& r) {
    VariableReference variable;
    MakeUiVariable(variable, static_cast<int32_t>(r.group), static_cast<int16_t>(r.field));
    uint16_t count = 0;
    VisitFieldsBoundTo(variable, false, [&count](VisualObject&) {
        ++count;
        // Returning true keeps the visit going, so each bound field is counted.
        return true;
    });
    r.count = count;
    return 1;
}

// The program without its help bar cannot carry the request out.
int16_t SetHelpText(const UiTextRequest& r) {
    HelpBar* bar = TheHelpBar();
    if (bar == nullptr || r.text == nullptr)
        return 0;
    bar->SetText(Bounded(r.text, 255));
    return 1;
}

// A picture of another kind stays as it was; the request is carried out
// all the same.
int16_t ConvertToBitmap(const UiConvertRequest& r) {
    UiBlockReference* reference = r.block;
    auto* block = reference != nullptr ? static_cast<MemoryBlock*>(reference->holder) : nullptr;
    if (block == nullptr)
        return 0;
    PictureBlock::ConvertToBitmap(*block);
    // The conversion works on the block itself, so the library's copy of the length and the
    // address is renewed from it. This also happens when the picture was left as it was.
    reference->length = static_cast<uint32_t>(block->Length());
    reference->data = block->Data();
    return 1;
}

// Copies between two ranges that may overlap. The backward form goes byte by byte from the end,
// and its result differs from memmove when the destination lies below the source. With the bytes A
// B C D, moving 3 bytes from offset 1 to offset 0 gives D D D D backward, but B C D D through
// memmove. The two branches are therefore not interchangeable.
int16_t MoveBytes(const UiMoveRequest& r) {
    uint8_t* from = r.sourceBase + r.sourceOffset;
    uint8_t* to = r.destinationBase + r.destinationOffset;
    if (r.backward != 0) {
        for (uint32_t i = r.count; i > 0; --i)
            to[i - 1] = from[i - 1];
    } else if (r.count > 0) {
        std::memmove(to, from, r.count);
    }
    return 1;
}

// The first differing pair decides, compared as unsigned bytes: 0x80 against 0x7F gives 1. Equal
// ranges and a count of 0 give 0. The outcome is in the record; the returned 1 says just that the
// comparison was made.
int16_t CompareBytes(UiCompareRequest& r) {
    const uint8_t* a = r.baseA + r.offsetA;
    const uint8_t* b = r.baseB + r.offsetB;
    r.result = 0;
    for (uint32_t i = 0; i < r.count; ++i)
        if (a[i] != b[i]) {
            r.result = a[i] < b[i] ? -1 : 1;
            break;
        }
    return 1;
}

int16_t FillBytes(const UiFillRequest& r) {
    if (r.count > 0)
        std::memset(r.base + r.offset, r.byte, r.count);
    return 1;
}

// Scans forward for a positive count and backward for a negative one, starting with the byte at
// the offset itself. With skip 0 it stops at the first byte equal to the given one, otherwise at
// the first byte that differs.
int16_t ScanBytes(UiScanRequest& r) {
    const uint8_t* at = r.base + r.offset;
    int32_t step = r.count < 0 ? -1 : 1;
    int32_t most = r.count < 0 ? -r.count : r.count;
    int32_t n = 0;
    for (; n < most; ++n) {
        bool equal = at[n * step] == r.byte;
        if (r.skip == 0 ? equal : !equal)
            break;
    }
    // The result is the signed distance from the start. Looking for 9 in 5 5 5 9 with count 4
    // gives 3. A scan that finds nothing gives the count itself: a count of -3 looks at distances
    // 0, -1 and -2 and then gives -3.
    r.result = n * step;
    return 1;
}


// ---- Drawing, the Edit menu and the working message ----

// Kinds 4, 3 and 8 are drawn; the request is carried out for the others
// all the same.
int16_t DrawProgramPicture(const UiDrawPictureRequest& r) {
    // The length is checked before the kind byte is read, so data shorter than an object header is
    // not looked into. Such data is passed over with the answer 1.
    if (r.data == nullptr || r.length < static_cast<uint32_t>(UiObjectHeaderSize))
        return 1;
    uint8_t kind = r.data[UiObjectLibraryIdOffset];
    if (kind != PictureKindDib && kind != PictureKindMetafile && kind != PictureKindEnhancedMetafile)
        return 1;
    PictureDrawRequest request;
    request.topLeft.SetPacked(r.topLeft);
    request.bottomRight.SetPacked(r.bottomRight);
    request.data = r.data;
    request.length = r.length;
    request.foreground = -1;
    request.background = -1;
    request.alignment = static_cast<int32_t>(r.mode);
    request.naturalSize = r.option != 0;
    DrawPictureOnDc(static_cast<platform::HDC>(r.deviceContext), request);
    return 1;
}

// The text is limited twice: by the size of the array it comes from, which may lack a NUL, and by
// the capacity of the text it goes into.
void TakeText(CountedString& out, const char* text, size_t room) {
    std::string bounded = Bounded(text, std::min(room, static_cast<size_t>(out.Capacity())));
    out.SetBytes(bounded.data(), static_cast<int32_t>(bounded.size()));
}

// Builds a complete menu state from the library's record and hands it over in one update, so the
// menu is not changed verb by verb.
int16_t ApplyEditMenu(const UiEditMenuRecord& r) {
    EditMenuState state;
    state.Init(0);
    TakeText(state.verbTitle, r.verbTitle, sizeof r.verbTitle);
    for (int32_t i = 0; i < UiEditVerbCount; ++i) {
        TakeText(state.verbs[i], r.verbs[i].text, sizeof r.verbs[i].text);
        state.verbPresent[i] = r.verbs[i].present;
    }
    state.objectVerbs = r.objectVerbs;
    state.verbsSubmenu = r.verbsSubmenu;
    // The count serves as a number of bytes here, so the whole array is copied as long as its
    // entries are one byte wide.
    std::memcpy(state.availability, r.availability, UiEditAvailabilityCount);
    UpdateEditMenu(&state);
    return 1;
}

// Two flags choose between three actions: keep 0 closes the message whatever open says; keep and
// open both set show it with the text; keep alone refreshes a message that is already shown, and
// does nothing when none is.
int16_t WorkingMessage(const UiWorkingMessageRequest& r) {
    if (r.keep == 0) {
        UserDialogs().closeWorkingMessage();
    } else if (r.open != 0) {
        CountedText<255> text;
        // A missing text shows the message with an empty one.
        std::string bounded = r.text != nullptr ? Bounded(r.text, 255) : std::string();
        text.SetBytes(bounded.data(), static_cast<int32_t>(bounded.size()));
        UserDialogs().showWorkingMessage(false, false, false, false, 0, &text);
    } else if (UserDialogs().isWorkingMessageShown()) {
        UserDialogs().refreshWorkingMessage();
    }
    return 1;
}

int16_t MenuHandles(UiMenuHandlesRequest& r) {
    // A menu that is not installed is reported as handle 0, as is the menu bar when the program
    // has no main window.
    auto handle = [](int32_t menuNumber) -> uintptr_t {
        InstalledMenu* menu = InstalledMenus().Instance(InstalledMenus().FindInstalledMenu(menuNumber));
        return menu != nullptr ? reinterpret_cast<uintptr_t>(menu->handle) : 0;
    };
    r.menu102 = handle(102);
    r.menu104 = handle(104);
    platform::HWND main = ProgramMainWindow();
    r.menuBar = main != nullptr ? reinterpret_cast<uintptr_t>(platform::GetMenu(main)) : 0;
    return 1;
}

// The window under the pointer must be one of the program's, the pointer
// within its client area.
int16_t ContentUnderPointer(UiPointerContentRequest& r) {
    // The kind is 0 until every test has passed, so each early return reports that nothing was
    // found, with the answer 1.
    r.kind = 0;
    platform::POINT point{};
    if (!platform::GetCursorPos(&point))
        return 1;
    platform::HWND handle = platform::WindowFromPoint(point);
    NativeWindow* window = handle != nullptr ? NativeWindowFromHandle(handle, true) : nullptr;
    if (window == nullptr || window->m_ownerObject == nullptr)
        return 1;
    platform::RECT client{};
    // WindowFromPoint needs screen coordinates and the client rectangle is in client ones, so the
    // point is converted between the two calls and not earlier.
    platform::ScreenToClient(handle, &point);
    platform::GetClientRect(handle, &client);
    // The right and bottom edges are outside: in a client area 200 wide, x 199 is inside and x 200
    // is not.
    if (point.x < client.left || point.x >= client.right || point.y < client.top || point.y >= client.bottom)
        return 1;
    r.kind = static_cast<uint32_t>(window->m_ownerObject->m_kindCode);
    return 1;
}

// ---- The fields of a variable ----

// The variable of the current field, or of the group code and field
// number; false when the current field is asked for and there is none.
bool TargetVariable(VariableReference& variable, bool useCurrentField, uint32_t& group, uint16_t& field) {
    // Group and field work both ways: they are the input when the current field is not asked for,
    // and are overwritten with that field's own numbers when it is. If this returns false, they
    // and the variable are unchanged.
    if (useCurrentField) {
        VisualObject* current = CurrentUiPictureField();
        VariableReference shown;
        shown.Init();
        bool bound = current != nullptr && current->GetDataReference(shown);
        if (bound) {
            group = static_cast<uint32_t>(shown.GetGroup());
            field = static_cast<uint16_t>(shown.GetFieldNumber());
        }
        // The reference is cleared on both paths, before the early return; its numbers have been
        // copied out by then.
        shown.Clear();
        if (!bound)
            return false;
    }
    MakeUiVariable(variable, static_cast<int32_t>(group), static_cast<int16_t>(field));
    return true;
}

int16_t DescribeField(UiDescribeFieldRequest& r) {
    // The record is reset as a whole, so nothing the library put into it survives, and without a
    // current field the defaults are the answer.
    r = UiDescribeFieldRequest{};
    VisualObject* current = CurrentUiPictureField();
    VariableReference reference;
    reference.Init();
    if (current != nullptr && current->GetDataReference(reference)) {
        r.group = static_cast<uint32_t>(reference.GetGroup());
        r.field = static_cast<uint16_t>(reference.GetFieldNumber());
        DataSession* session = CurrentSession();
        // A missing session counts as record 0. Record 12 is reported as 12, while 0 or a negative
        // number becomes UINT32_MAX, the mark for no record.
        int32_t record = session != nullptr ? session->GetCurrentRecordNumber(reference, true) : 0;
        // Our data files keep no session numbers of their own.
        r.recordId = record > 0 ? static_cast<uint32_t>(record) : UINT32_MAX;
    }
    reference.Clear();
    return 1;
}

// Puts an object into a field, either the current one or one found through the variable. The
// request is read-only, so the group and field are copied to locals that TargetVariable may
// overwrite. The answer is 1 even when no field was found and nothing was stored.
int16_t StoreObject(const UiStoreObjectRequest& r) {
    VisualObject* target = nullptr;
    VariableReference variable;
    uint32_t group = r.group;
    uint16_t field = r.field;
    if (r.useCurrentField != 0) {
        target = CurrentUiPictureField();
        if (target == nullptr || !TargetVariable(variable, true, group, field))
            return 1;
    } else {
        MakeUiVariable(variable, static_cast<int32_t>(group), static_cast<int16_t>(field));
        VisitFieldsBoundTo(variable, false, [&target](VisualObject& shown) {
            if (shown.m_kindCode == ObjectKindPictureControl)
                target = &shown;
            return false;
        });
        // Runs before the target is tested, so the advises are posted even when no field shows the
        // variable.
        PostUiAdvises();
        if (target == nullptr)
            return 1;
    }
    StoreUiObjectIntoField(*target, variable, r.data, static_cast<int32_t>(r.length));
    return 1;
}

// Picture controls keep the object's activation; other fields have none.
void SetActiveObjectState(VisualObject& field, uint8_t state) {
    if (auto* control = dynamic_cast<PictureControl*>(&field))
        control->SetActiveObjectState(state);
}

// Switches the in-place state of all fields bound to one variable. Activating hides the toolbars
// and redraws the windows before the fields are marked; deactivating resets the fields first and
// shows the toolbars last.
int16_t ActivateInPlace(UiActivateRequest& r) {
    // Set before any field is looked for, so the flag follows the request even when no field is
    // bound to the variable.
    UiComponentActiveFlag() = r.active != 0;
    VariableReference variable;
    uint32_t group = r.group;
    uint16_t field = r.field;
    if (r.useCurrentField != 0 && CurrentUiPictureField() != nullptr) {
        TargetVariable(variable, true, group, field);
        // The numbers of the current field go back into the record, which tells the library which
        // variable was meant.
        r.group = group;
        r.field = field;
    } else {
        MakeUiVariable(variable, static_cast<int32_t>(group), static_cast<int16_t>(field));
    }
    // The fields are collected first, so the visit is over before toolbars and windows change, and
    // an empty list can end the request with the toolbars untouched.
    std::vector<VisualObject*> fields;
    VisitFieldsBoundTo(variable, false, [&fields](VisualObject& shown) {
        fields.push_back(&shown);
        return true;
    });
    if (fields.empty())
        return 1;
    // The toolbars are hidden and shown again once: a second hide would
    // remember them as hidden.
    ToolbarHost* toolbars = ProgramToolbarHost();
    bool active = r.active != 0;
    if (active) {
        if (toolbars != nullptr)
            toolbars->HideAll();
        UpdateAllWindows();
    }
    for (VisualObject* shown : fields) {
        // Fields other than picture controls ignore the state, but are still redrawn and lose
        // their caret on activation.
        SetActiveObjectState(*shown, active ? 2 : 0);
        if (active) {
            shown->Invalidate(true, true);
            // The library edits the object now: a caret of the field goes.
            ScreenValues().releaseCaret(shown);
        }
    }
    if (!active && toolbars != nullptr)
        toolbars->ShowAll();
    return 1;
}

UiRect ToUiRect(const Rect& rect) {
    return UiRect{rect.left, rect.top, rect.right, rect.bottom};
}

int16_t FieldRects(UiFieldRectsRequest& r) {
    VariableReference variable;
    uint32_t group = r.group;
    uint16_t field = r.field;
    if (!TargetVariable(variable, r.useCurrentField != 0, group, field))
        return 1;
    r.group = group;
    r.field = field;
    // The visit goes on through all bound fields and each one overwrites the rectangles, so the
    // last one visited is reported. With no bound field, the rectangles in the record stay as the
    // library passed them.
    VisitFieldsBoundTo(variable, false, [&r](VisualObject& shown) {
        Rect inner;
        shown.GetInnerRect(inner);
        r.rect = ToUiRect(shown.m_rect);
        r.inner = ToUiRect(inner);
        return true;
    });
    return 1;
}

} // namespace

// Handed out by reference, so the same call serves for reading and for setting; the value lasts
// for the life of the program.
bool& UiComponentActiveFlag() {
    static bool active = false;
    return active;
}

// Whoever calls a library sets this before the call and puts it back afterwards. A pointer left
// behind would send later announcements to that registry, and would dangle once the registry is
// gone.
UiComponentRegistry*& CallingUiRegistry() {
    static UiComponentRegistry* calling = nullptr;
    return calling;
}

// The request number alone decides what type the record is read as, so each case must cast to the
// type the library fills in for that number. A null record is refused here for all requests, and
// the handlers rely on that.
int16_t UiComponentCallback(ComponentWord request, void* record) {
    if (record == nullptr)
        return 0;
    switch (static_cast<uint16_t>(request)) {
    case UiRequestAddComponent:
        return AddComponent(*static_cast<const UiAddComponentRequest*>(record));
    case UiRequestAddFormat:
        return AddFormat(*static_cast<const UiAddFormatRequest*>(record));
    case UiRequestAddFileType:
        return AddFileType(*static_cast<const UiAddFileTypeRequest*>(record));
    case UiRequestConvertToBitmap:
        return ConvertToBitmap(*static_cast<const UiConvertRequest*>(record));
    case UiRequestResizeBlock:
        return ResizeBlock(*static_cast<UiResizeRequest*>(record));
    case UiRequestPrinterName:
        // This request and the library file name pass a character buffer in place of a record.
        return PrinterName(static_cast<char*>(record));
    case UiRequestLibraryFileName:
        return LibraryFileName(static_cast<char*>(record));
    case UiRequestDataChanged:
        return DataChanged(*static_cast<const UiDataChangedRequest*>(record));
    case UiRequestFieldDisabled:
        return FieldDisabled(*static_cast<UiFieldDisabledRequest*>(record));
    case UiRequestCountBoundFields:
        return CountBoundFields(*static_cast<UiCountFieldsRequest*>(record));
    case UiRequestEventMask:
        return SetEventMask(*static_cast<const UiEventMaskRequest*>(record));
    case UiRequestCurrentField:
        return DescribeCurrentField(*static_cast<UiFieldRequest*>(record));
    case UiRequestHelpText:
        return SetHelpText(*static_cast<const UiTextRequest*>(record));
    case UiRequestMoveBytes:
        return MoveBytes(*static_cast<const UiMoveRequest*>(record));
    case UiRequestCompareBytes:
        return CompareBytes(*static_cast<UiCompareRequest*>(record));
    case UiRequestFillBytes:
        return FillBytes(*static_cast<const UiFillRequest*>(record));
    case UiRequestScanBytes:
        return ScanBytes(*static_cast<UiScanRequest*>(record));
    case UiRequestDrawPicture:
        return DrawProgramPicture(*static_cast<const UiDrawPictureRequest*>(record));
    case UiRequestEditMenu:
        return ApplyEditMenu(*static_cast<const UiEditMenuRecord*>(record));
    case UiRequestDescribeField:
        return DescribeField(*static_cast<UiDescribeFieldRequest*>(record));
    case UiRequestStoreObject:
        return StoreObject(*static_cast<const UiStoreObjectRequest*>(record));
    case UiRequestContentUnderPointer:
        return ContentUnderPointer(*static_cast<UiPointerContentRequest*>(record));
    case UiRequestMenuHandles:
        return MenuHandles(*static_cast<UiMenuHandlesRequest*>(record));
    case UiRequestActivateInPlace:
        return ActivateInPlace(*static_cast<UiActivateRequest*>(record));
    case UiRequestFieldRects:
        return FieldRects(*static_cast<UiFieldRectsRequest*>(record));
    case UiRequestWorkingMessage:
        return WorkingMessage(*static_cast<const UiWorkingMessageRequest*>(record));
    default:
        // An unknown number leaves the record untouched.
        return 0;
    }
}
