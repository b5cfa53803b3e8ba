// The built-in dialog windows: windows whose layout is a dialog template of
// the resource library and whose behaviour is the program's.
//
// Each is a container whose children are the fields its template's
// controls became; it lives in a native window laid out from the template,
// and the window kind and the template number are the same number, by
// which the window is found again. Its fields are addressed by their
// identifiers (a field's label has the identifier plus 900). What happens
// to the fields reaches the dialog as a DialogEvent with the field's
// identifier: a click, a double click, leaving a field, OK (the default
// button) and cancel (the cancel button or closing the window). Closing the
// window is the dialog's closing step, in which it stores what it edits
// unless it was cancelled. Some of them are owned by the current modal
// owner and marked transient, so that closing the transient windows closes
// them too.
#pragma once

#include <cstdint>

#include "windows/container_object.h"

class CountedString;
class Library;
class ListFieldBase;
class NativeWindow;
class TextButtonControl;

// What a dialog's field or the dialog was told.
enum class DialogEvent {
    Click,       // kind 4: a click on a field
    DoubleClick, // kind 5: a double click on a field
    LeaveField,  // code 4: the focus left a field
    Ok,          // code 6: the default button
    Cancel,      // code 7: the cancel button, or closing the window
};

class BuiltInDialog : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    // The window kind, which is the template number.
    int32_t DialogKind() const { return m_dialogKind; }
    // An event of the dialog or one of its fields. OK closes the window
    // storing, cancel closes it without; the rest is left to the dialogs.
    virtual void HandleDialogEvent(DialogEvent event, int32_t identifier);
    // Closes the window; store says whether the closing step stores.
    void CloseDialog(bool store);
    // Closes the window, the closing step storing as the dialog was told.
    void CloseKeepingStore() { CloseDialog(m_store); }
    // The library the window edits (closing that library closes it).
    bool BelongsToLibrary(Library* library) const override {
        return library != nullptr && library == m_library;
    }
    Library* DialogLibrary() const { return m_library; }

    // Events of the fields, as the field's events come up the chain.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // Closing the dialog's own window runs the closing step.
    void OnForeignWindowClosed(NativeWindow* window) override;

    // The open dialog of the kind, or null.
    static BuiltInDialog* Find(int32_t dialogKind);

    // Access to fields by identifier (a missing one is FatalError 1210).
    ListFieldBase* List(int32_t identifier) const;
    TextButtonControl* Button(int32_t identifier) const;
    void SetFieldText(int32_t identifier, const CountedString& text);
    void GetFieldText(int32_t identifier, CountedString& out) const;
    // Shows or hides, enables or disables a field.
    void ShowField(int32_t identifier, bool shown);
    void EnableField(int32_t identifier, bool enabled);

    // Lays the window out from the template of the dialog's kind (the
    // window owns the dialog from now on) and brings it to the front; null
    // when the window cannot be made.
    static NativeWindow* OpenWindow(BuiltInDialog* dialog);

protected:
    BuiltInDialog(int32_t dialogKind, Library* library);
    // A dialog whose container has a kind of its own (not the dialog
    // window kind).
    BuiltInDialog(int32_t dialogKind, Library* library, int32_t containerKind);
    // The closing step: store says whether the dialog was closed by OK (or
    // was told to store when it closes).
    virtual void Closing(bool store) { (void)store; }
    void SetStoreOnClose(bool store) { m_store = store; }
    // OK: true when the dialog may close.
    virtual bool Ok() { return true; }

    Library* m_library;

private:
    int32_t m_dialogKind;
    // Whether the closing step stores: OK sets it; a window closed any other
    // way is cancelled unless the dialog set it when it opened.
    bool m_store = false;
    bool m_closingRun = false;
};
