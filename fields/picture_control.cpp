/*
 * Shows a picture kept as bytes in m_text and lets the user replace it whole through the
 * clipboard. Painting works out a target rectangle from the scroll positions and bar flags and
 * passes it on with the bytes. HandleEvent offers an action to the component library first when
 * there is a picture, then sends edit commands to Undo, Clear, Cut, Copy and Paste. A command that
 * changes m_text moves the old block into m_undo, then updates the scroll range and invalidates
 * the control.
 */
#include "fields/picture_control.h"

#include <cstring>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "fields/field_links.h"
#include "fields/text_edit_control.h"
#include "library/manage/open_libraries.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

PictureControl::PictureControl(int16_t identifier, VisualObject* parent, Rect rect)
    : VisualObject(ObjectKindPictureControl, identifier, parent, rect) {
    // The parent is tested for null before m_container is read, and a parent that is no
    // ContainerObject gives a null cast and no link.
    if (auto* container =
            parent != nullptr && parent->m_container ? dynamic_cast<ContainerObject*>(parent) : nullptr)
        container->LinkChild(this, nullptr);
}

// Defined here because the header only declares MemoryBlock, and destroying m_undo needs the
// complete type.
PictureControl::~PictureControl() = default;

// No picture has two forms, a null block and an empty one; callers read m_text freely once this is
// true.
bool PictureControl::HasPicture() const {
    return m_text != nullptr && !m_text->IsEmpty();
}

bool PictureControl::DrawsAtNaturalSize() const {
    return (m_horizontalScrollBar != 0 && m_verticalScrollBar != 0) || m_naturalSize != 0;
}

void PictureControl::Realise() {
    VisualObject::Realise();
    SetScrollSteps(1, 1, 16, 16);
    UpdateScrollRange();
}

void PictureControl::OnTextChanged(bool redraw) {
    VisualObject::OnTextChanged(redraw);
    UpdateScrollRange();
}

void PictureControl::UpdateScrollRange() {
    Rect size{};
    if (HasPicture())
        PictureBlock::GetSize(*m_text, size, false);
    SetScrollRange(0, 0, size.right - size.left, size.bottom - size.top);
}

// With a horizontal bar only, a piece of 0,0 to 100,50, a picture 300 wide and a horizontal
// position of 40 give left -40 and right 260, while top 0 and bottom 50 stay, so the picture is
// stretched down the piece.
Rect PictureControl::PictureRect(Rect piece, int32_t horizontal, int32_t vertical) const {
    bool horizontalBar = m_horizontalScrollBar != 0, verticalBar = m_verticalScrollBar != 0;
    if (DrawsAtNaturalSize() || (!horizontalBar && !verticalBar) || !HasPicture())
        return Rect::Make(piece.left - horizontal, piece.top - vertical, piece.right - horizontal,
                          piece.bottom - vertical);
    // One bar: the natural extent along it, scrolled; stretched across.
    Rect size{};
    PictureBlock::GetSize(*m_text, size, false);
    Rect target = piece;
    // Both bars and no bar have returned above, so exactly one bar is set here and the else branch
    // means the vertical one.
    if (horizontalBar) {
        target.left = static_cast<int16_t>(piece.left - horizontal);
        target.right = static_cast<int16_t>(target.left + (size.right - size.left));
    } else {
        target.top = static_cast<int16_t>(piece.top - vertical);
        target.bottom = static_cast<int16_t>(target.top + (size.bottom - size.top));
    }
    return target;
}

void PictureControl::PaintContents(const ViewCursor&, int32_t horizontal, int32_t vertical, Rect piece,
                                   Rect) {
    // The picture is drawn on the context of the window being painted.
    if (!HasPicture() || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
        return;
    PictureDrawRequest request;
    Rect target = PictureRect(piece, horizontal, vertical);
    target.TopLeft(request.topLeft);
    target.BottomRight(request.bottomRight);
    // The request points into m_text rather than owning a copy, so the block must stay unchanged
    // until the drawing call returns.
    request.data = m_text->Data();
    request.length = static_cast<uint32_t>(m_text->Length());
    request.alignment = m_displayMode;
    request.naturalSize = DrawsAtNaturalSize();
    DrawPictureOnDc(m_nativeWindow->m_deviceState->m_dc, request);
}

void PictureControl::SetDisplayMode(int32_t mode) {
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    if (IsRealised())
        InvalidateOrMark(true, false);
}

void PictureControl::SetNaturalSize(bool natural) {
    if (natural == (m_naturalSize != 0))
        return;
    m_naturalSize = natural ? 1 : 0;
    if (IsRealised())
        InvalidateOrMark(true, false);
}

// Takes a copy of the picture as it stood when the focus arrived, unless an undo picture is
// already kept. A control without a block saves an empty one, so undo can lead back to no picture.
// If the copy fails, m_undo stays null.
void PictureControl::OnFocusGained(bool quiet) {
    if (quiet || m_undo != nullptr)
        return;
    auto saved = std::make_unique<MemoryBlock>();
    if (m_text != nullptr && !saved->CopyFrom(*m_text))
        return;
    m_undo = std::move(saved);
}

// Dropping the undo picture here lets the next focus gain save a fresh one, since OnFocusGained
// keeps whatever it finds.
void PictureControl::OnFocusLost(bool quiet) {
    if (!quiet)
        m_undo.reset();
}

// With B shown and A kept, a call shows A and keeps B, so a second call brings B back. Equal bytes
// count as nothing to undo; the length test comes first so that memcmp is not reached with a null
// m_text.
bool PictureControl::Undo() {
    if (m_undo == nullptr)
        return false;
    int32_t length = m_text != nullptr ? m_text->Length() : 0;
    if (length == m_undo->Length() &&
        (length == 0 || std::memcmp(m_text->Data(), m_undo->Data(), static_cast<size_t>(length)) == 0))
        return false;
    // The swap must leave a block in m_undo even when nothing was shown, as a null m_undo would
    // mean there is no undo picture.
    if (m_text == nullptr)
        m_text = std::make_unique<MemoryBlock>();
    std::swap(m_text, m_undo);
    InvalidateOrMark(true, false);
    UpdateScrollRange();
    return true;
}

void PictureControl::TrackMouse(int16_t phase, Point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                                ActionResult& result) {
    if (phase != TrackReleasedInside || IsDisabled())
        return;
    result.Replace(
        NewFieldEvent22WithValue(this, doubleClick ? FieldEventDoubleClick : FieldEventClick, keys));
}

// Reads m_text and the data reference as they are at the call, and tells the library nothing if
// either is missing. A release must therefore come before m_text is moved away, and a taking after
// the new block is in place.
void PictureControl::PassComponentPicture(bool taken) const {
    VariableReference reference;
    reference.Init();
    if (HasPicture() && GetDataReference(reference))
        UiComponentDrawing().passObjectReference(taken, m_text.get(), &reference);
    reference.Clear();
}

bool PictureControl::Clear() {
    if (IsDisabled()) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return false;
    }
    // An empty control counts as cleared, and its undo picture is left as it was.
    if (!HasPicture())
        return true;
    ReleaseComponentPicture();
    m_undo = std::move(m_text);
    m_text = std::make_unique<MemoryBlock>();
    UpdateScrollRange();
    InvalidateOrMark(true, false);
    return true;
}

EditMenuState PictureControl::EditMenu() const {
    EditMenuState state;
    state.Init(0);
    bool enabled = !IsDisabled();
    bool picture = HasPicture();
    VariableReference reference;
    state.availability[EditUndo] = m_undo != nullptr ? 1 : 0;
    state.availability[EditCut] = enabled && picture ? 1 : 0;
    // A data reference is looked for only when there is no picture.
    state.availability[EditCopy] = picture || GetDataReference(reference) ? 1 : 0;
    state.availability[EditPaste] = enabled && CanPastePicture() ? 1 : 0;
    state.availability[EditClear] = enabled && picture ? 1 : 0;
    state.availability[EditSelectAll] = enabled ? 1 : 0;
    state.availability[EditFurther] = enabled && !picture ? 1 : 0;
    return state;
}

bool PictureControl::Copy() {
    if (!HasPicture())
        return true;
    if (ClipboardTransfers().putPicture(m_text->Data(), m_text->Length()) != 0) {
        ShowOkMessage(MessageCopyFailed, nullptr);
        return false;
    }
    return true;
}

bool PictureControl::Cut() {
    if (IsDisabled()) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return false;
    }
    // Clear runs only after Copy succeeds, so a picture the clipboard refused stays in the
    // control.
    return Copy() && Clear();
}

bool PictureControl::Paste() {
    if (IsDisabled()) {
        ShowOkMessage(MessageFieldNotChangeable, nullptr);
        return false;
    }
    // The clipboard is read into a separate block, so a failed read leaves both the picture and
    // the undo picture untouched.
    auto pasted = std::make_unique<MemoryBlock>();
    if (ClipboardTransfers().getPicture(*pasted) != 0)
        return false;
    const uint8_t* convert = OpenLibraries::CachedSetting3(OwningLibrary(LibraryState().Current()));
    // A missing setting counts as off. The conversion is done before the block becomes m_text, so
    // the library and the scroll range see the final bytes.
    if (convert != nullptr && *convert != 0)
        PictureBlock::ConvertToBitmap(*pasted);
    ReleaseComponentPicture();
    m_undo = m_text != nullptr ? std::move(m_text) : std::make_unique<MemoryBlock>();
    m_text = std::move(pasted);
    PassComponentPicture(true);
    UpdateScrollRange();
    InvalidateOrMark(true, false);
    return true;
}

void PictureControl::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    // The type is tested last on purpose: the offer is made for the menu's opening too, but its
    // answer then does not stop the menu from being built below. An action that is no event has
    // type EventNothing and, if not taken, reaches the default case.
    if (HasPicture() &&
        UiComponentDrawing().offerEvent(action, m_text->Data(), static_cast<uint32_t>(m_text->Length()),
                                        CurrentField()) &&
        type != EventMenuOpening) {
        result.SetHandled();
        return;
    }
    switch (type) {
    case EventCommandUndo:
        Undo();
        break;
    case EventMenuOpening: {
        EditMenuState state = EditMenu();
        UpdateEditMenu(&state);
        break;
    }
    case EventCommandClear:
        Clear();
        break;
    case EventCommandCut:
        Cut();
        break;
    case EventCommandCopy:
        // The field's link goes beside the picture.
        if (Copy())
            CopyFieldLink(*this, false);
        break;
    case EventCommandPaste:
        Paste();
        break;
    default:
        // Returns without SetHandled, leaving the result as HandleObjectEvent set it.
        HandleObjectEvent(*this, action, result);
        return;
    }
    result.SetHandled();
}
