/*
 * Takes a built-in dialog from opening its native window to its closing step. A field's event
 * arrives in HandleNavigation, is reduced to a DialogEvent and goes to the virtual
 * HandleDialogEvent. OK and cancel end in CloseDialog, which notes whether to store and closes the
 * window. The closing step itself runs from OnForeignWindowClosed and reads that note, so the note
 * has to be set before the window closes.
 */
#include "fields/builtin_dialog.h"

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "fields/list_field_base.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "shell/native_windows/native_window.h"

namespace {

// What the method language's translation of an event gives the dialogs:
// the kinds of a click and a double click on a field, and the codes of
// leaving a field, OK and cancel.
constexpr int32_t KindClick = 4;
constexpr int32_t KindDoubleClick = 5;
constexpr int32_t CodeLeaveField = 4;
constexpr int32_t CodeOk = 6;
constexpr int32_t CodeCancel = 7;

bool TranslateEvent(int32_t kind, int32_t code, DialogEvent& out) {
    // The codes of OK and cancel win over the kinds: kind 4 with code 6 is Ok, not Click. Leaving
    // a field is tested last, so kind 4 with code 4 is a Click. When nothing matches, out stays as
    // it was.
    if (code == CodeOk)
        out = DialogEvent::Ok;
    else if (code == CodeCancel)
        out = DialogEvent::Cancel;
    else if (kind == KindClick)
        out = DialogEvent::Click;
    else if (kind == KindDoubleClick)
        out = DialogEvent::DoubleClick;
    else if (code == CodeLeaveField)
        out = DialogEvent::LeaveField;
    else
        return false;
    return true;
}

} // namespace

BuiltInDialog::BuiltInDialog(int32_t dialogKind, Library* library)
    : BuiltInDialog(dialogKind, library, DialogWindowKind) {}

BuiltInDialog::BuiltInDialog(int32_t dialogKind, Library* library, int32_t containerKind)
    : ContainerObject(containerKind), m_library(library), m_dialogKind(dialogKind) {}

NativeWindow* BuiltInDialog::OpenWindow(BuiltInDialog* dialog) {
    NativeWindow* window = NativeWindowDialog(dialog, dialog->m_dialogKind, false);
    if (window == nullptr)
        return nullptr;
    // Find compares this number, so it is what leads a later request to the open dialog.
    window->m_windowKind = dialog->m_dialogKind;
    dialog->Realise();
    window->BringToFront(true);
    return window;
}

BuiltInDialog* BuiltInDialog::Find(int32_t dialogKind) {
    NativeWindow* window = nullptr;
    // The walk starts from null. A window of the right kind whose content is no BuiltInDialog does
    // not end the search; the next window is tried.
    while (NativeWindow::NextWindow(window))
        if (window->m_windowKind == dialogKind && !window->m_closed)
            if (auto* dialog = dynamic_cast<BuiltInDialog*>(window->m_content))
                return dialog;
    return nullptr;
}

void BuiltInDialog::HandleDialogEvent(DialogEvent event, int32_t) {
    if (event == DialogEvent::Ok) {
        if (Ok())
            CloseDialog(true);
    } else if (event == DialogEvent::Cancel) {
        CloseDialog(false);
    }
}

void BuiltInDialog::CloseDialog(bool store) {
    m_store = store;
    if (m_nativeWindow != nullptr && !m_nativeWindow->m_closed)
        m_nativeWindow->Close(false);
}

void BuiltInDialog::OnForeignWindowClosed(NativeWindow* window) {
    // The flag is set before Closing runs, so a second notice, even one raised from within
    // Closing, cannot store the edits twice.
    if (window != m_nativeWindow || m_closingRun)
        return;
    m_closingRun = true;
    Closing(m_store);
}

void BuiltInDialog::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, number = 0, value = 0;
    DialogEvent event{};
    if (!result.IsSet() && source != nullptr && action.GetEventInfo(source, kind, code, number, value) &&
        TranslateEvent(kind, code, event)) {
        HandleDialogEvent(event, source->m_fieldId);
        // OK counts as handled even when Ok() refused and the window stays open. The other events
        // go on to the container after the dialog has seen them.
        if (event == DialogEvent::Ok || event == DialogEvent::Cancel) {
            result.SetHandled();
            return;
        }
    }
    ContainerObject::HandleNavigation(source, action, result);
}

ListFieldBase* BuiltInDialog::List(int32_t identifier) const {
    // A field of another class gives null here, so callers must ask for the class the template's
    // control became.
    return dynamic_cast<ListFieldBase*>(FindChild(identifier, true));
}

TextButtonControl* BuiltInDialog::Button(int32_t identifier) const {
    return dynamic_cast<TextButtonControl*>(FindChild(identifier, true));
}

void BuiltInDialog::SetFieldText(int32_t identifier, const CountedString& text) {
    FindChild(identifier, true)->SetText(text, true);
}

void BuiltInDialog::GetFieldText(int32_t identifier, CountedString& out) const {
    FindChild(identifier, true)->GetText(out);
}

void BuiltInDialog::ShowField(int32_t identifier, bool shown) {
    FindChild(identifier, true)->SetVisible(shown, true);
}

void BuiltInDialog::EnableField(int32_t identifier, bool enabled) {
    FindChild(identifier, true)->SetDisabled(!enabled);
}
