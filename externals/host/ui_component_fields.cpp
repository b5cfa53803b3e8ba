/*
 * Finds the fields that show a variable and moves component objects and change notices into them.
 * The lookups walk the native windows, take the application windows among them and compare the
 * data reference of their child fields with the variable. StoreUiObjectIntoField builds on that
 * walk: it lets go of the old object, sets the bytes in the target and then, for a disabled field,
 * brings the variable and the other fields into line. PaintActiveObjectOf is separate and hands
 * the registry the object that is active in place.
 */
#include "externals/host/ui_component_fields.h"

#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "externals/components/common/ui_component_protocol.h"
#include "externals/host/ui_component_callback.h"
#include "externals/host/ui_component_registry.h"
#include "fields/field_binding.h"
#include "fields/picture_control.h"
#include "library/manage/open_libraries.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

VisualObject* CurrentUiPictureField() {
    VisualObject* field = CurrentField();
    return field != nullptr && field->m_kindCode == ObjectKindSubWindow ? field : nullptr;
}

void MakeUiVariable(VariableReference& out, int32_t group, int16_t field) {
    out.Reset();
    out.m_library = LibraryState().Current();
    out.m_group = group;
    out.m_field = field;
}

bool IsApplicationWindow(const NativeWindow& window) {
    return window.m_ownerObject != nullptr && window.m_ownerObject->m_kindCode == ObjectKindWindowInstance;
}

bool ShowsVariable(const VisualObject& field, const VariableReference& variable) {
    VariableReference shown;
    shown.Init();
    // The reference is cleared on both outcomes, so the result is kept in bound first.
    bool bound = field.GetDataReference(shown) && shown.Equals(variable, false);
    shown.Clear();
    return bound;
}

void VisitFieldsBoundTo(const VariableReference& variable, bool frontMostOnly,
                        const std::function<bool(VisualObject&)>& visit) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        if (!IsApplicationWindow(*cursor))
            continue;
        VisualObject* window = cursor->m_ownerObject;
        for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
             child = window->NextChild(child))
            if (ShowsVariable(*child, variable) && !visit(*child))
                return;
        if (frontMostOnly)
            return;
    }
}

void TellUiFieldsDataChanged(const VariableReference& variable, bool allWindows) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        bool application = IsApplicationWindow(*cursor);
        if (application) {
            VisualObject* window = cursor->m_ownerObject;
            for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
                 child = window->NextChild(child))
                if (ShowsVariable(*child, variable))
                    child->OnTextChanged(true);
        }
        // Take a non-application window in front of application windows A and B. Without
        // allWindows the advises are posted once, for the first window, and the walk stops after
        // A's fields; with it they are posted three times.
        if (!application || allWindows)
            PostUiAdvises();
        if (application && !allWindows)
            return;
    }
}

bool PaintActiveObjectOf(UiComponentRegistry& registry, VisualObject* content, Rect& kept) {
    kept.SetEmpty();
    if (!UiComponentActiveFlag() || registry.Nodes().empty())
        return false;
    const PictureControl* active = nullptr;
    for (VisualObject* child = content != nullptr ? content->NextChild(nullptr) : nullptr;
         child != nullptr && active == nullptr; child = content->NextChild(child)) {
        auto* control = dynamic_cast<const PictureControl*>(child);
        // Only state 2 counts as active here; a control in another non-zero state is passed over.
        if (control != nullptr && control->ActiveObjectState() == 2)
            active = control;
    }
    if (active == nullptr) {
        // With no active object in this content the library still gets the message, without data,
        // and the result is true while kept stays empty.
        registry.PaintActiveObject(nullptr, nullptr);
        return true;
    }
    MemoryBlock object;
    active->CopyText(object);
    // The rectangle goes over unshifted because the registry takes off the one pixel itself.
    registry.PaintActiveObject(&object, &active->m_rect);
    // The content lies one pixel up and left of the client area.
    kept = active->m_rect;
    kept.Offset(-1, -1);
    return true;
}

void PostUiAdvises() {
    DdeSession* session = GetCurrentDdeSession();
    if (session != nullptr && !session->serverLinks.IsEmpty())
        session->PostAdviseAll();
}

namespace {

// While a library's entry runs, its requests must reach the registry that called it, which need
// not be the program's own.
UiComponentRegistry* FieldRegistry() {
    UiComponentRegistry* calling = CallingUiRegistry();
    return calling != nullptr ? calling : UiComponents();
}

} // namespace

void StoreUiObjectIntoField(VisualObject& target, const VariableReference& variable, const uint8_t* data,
                            int32_t length) {
    UiComponentRegistry* registry = FieldRegistry();
    const MemoryBlock* old = target.m_text.get();
    // This must come before SetTextBytes, which replaces the old object. Null or too short new
    // data counts as a change of library; an object with the same library id sends no drop
    // message.
    if (registry != nullptr && old != nullptr && old->Length() > UiObjectLibraryIdOffset &&
        (data == nullptr || length <= UiObjectLibraryIdOffset ||
         old->Data()[UiObjectLibraryIdOffset] != data[UiObjectLibraryIdOffset]))
        registry->PassObjectReference(false, old, variable);
    target.SetTextBytes(data, length, true);
    if (!target.IsDisabled())
        return;
    // For the field with the focus the variable is left alone, but the other fields showing it are
    // still updated below.
    if (&target != CurrentField()) {
        FullValueCell value;
        value.SetData(TypeBinary27, data, length, 0);
        VariableReference stored;
        stored.Init();
        stored.CopyFrom(variable);
        SetVariableValue(stored, value, false);
        stored.Clear();
        TheFieldValueChangedFlag().Set(true);
    }
    VisitFieldsBoundTo(variable, false, [&target, data, length](VisualObject& shown) {
        if (&shown != &target)
            shown.SetTextBytes(data, length, true);
        return true;
    });
}
