/*
 * Shows the listed windows in a dialog and brings the chosen one to the front. Line numbers tie
 * the two together: Ok turns a line into a window command, so FillList must keep the order that
 * ActivateListedWindow counts by. The list is filled on opening and again at each activation.
 */
#include "fields/window_list_dialog.h"

#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "fields/list_field_base.h"
#include "platform/gui/message_beep.h"
#include "shell/dialogs/window_menu_lines.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"

WindowListDialog::WindowListDialog() : BuiltInDialog(WindowListDialogKind, nullptr) {}

void WindowListDialog::FillList() {
    ListFieldBase* list = List(FieldWindowTitles);
    // No line is current while the lines are replaced.
    list->SetCurrentLine(0, false);
    // Deletes from the last line upwards, since removing a line renumbers those after it.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    for (NativeWindow* window : ListedWindows()) {
        String255 title;
        GetWindowListTitle(window, title);
        list->InsertLine(0, title, 0);
    }
    if (list->LineCount() > 0)
        list->SetCurrentLine(1, true);
}

void WindowListDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    // Passed on as an Ok event, so a double click and the button take one path through the base
    // class.
    if (event == DialogEvent::DoubleClick && identifier == FieldWindowTitles)
        event = DialogEvent::Ok;
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Returns false in both cases, as the dialog has either closed itself already or stays open for
// another choice.
bool WindowListDialog::Ok() {
    int32_t line = List(FieldWindowTitles)->CurrentLine();
    if (line == 0) {
        platform::MessageBeep(0xFFFFFFFF);
        return false;
    }
    // The window is brought to the front after the dialog left the list of
    // windows, so that the numbering is the one the list showed.
    CloseDialog(false);
    ActivateWindowByCommand(FirstWindowMenuCommand - 1 + line, true);
    return false;
}

void WindowListDialog::OnActivate(bool active) {
    if (active) {
        SetCurrentToolWindow(nullptr, nullptr);
        FillList();
    } else {
        CloseDialog(false);
    }
}

int16_t OpenWindowListDialog() {
    // At most one such dialog is kept: an open one is raised, and its activation refills the list.
    if (BuiltInDialog* open = BuiltInDialog::Find(WindowListDialogKind)) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    auto* dialog = new WindowListDialog();
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    dialog->FillList();
    return 0;
}

int16_t ActivateWindowByCommand(int32_t command, bool fromList) {
    if (command == WindowListMenuCommand && !fromList)
        return OpenWindowListDialog();
    return ActivateListedWindow(command);
}
