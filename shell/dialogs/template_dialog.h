// Modal dialogs whose layout lives in the resource library.
//
// RunTemplateDialog finds a dialog template by number in a module, runs it
// modally and routes every message of the dialog to a small dialog object,
// a TemplateDialog. The base object places the dialog on WM_INITDIALOG when
// it was given a place; kinds of dialog derive from it and add their own
// handling.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

namespace platform {
struct ModuleRecord;
}

class TemplateDialog {
public:
    virtual ~TemplateDialog() = default;

    // Handles a message of the dialog; answers what the dialog procedure
    // answers (the base handles WM_INITDIALOG and answers 0).
    virtual intptr_t HandleDialogMessage(platform::HWND dialog, platform::UINT message,
                                         platform::WPARAM wParam, platform::LPARAM lParam);

    // Where the dialog goes, in the main window's client coordinates; left
    // and top both 0: where the template puts it. A negative top counts up
    // from the bottom of the client area. Width and height 0 keep the
    // dialog's own.
    int16_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::string m_title;
    platform::ModuleRecord* m_instance = nullptr;
};

// Stores the instance in the dialog and loads its title from text number
// (at most 63 characters); 0 leaves it empty.
void LoadDialogTitle(TemplateDialog& dialog, platform::ModuleRecord* instance, int32_t textNumber);

// The dialog procedure of every template dialog: the dialog object comes
// with WM_INITDIALOG and is kept in the dialog's window memory (the word
// after the standard dialog words of class "FileDlgWClass"); until then
// every message answers 0.
intptr_t DialogProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                    platform::LPARAM lParam);

// Runs template number of the resource library over the parent, with the
// title loaded from the instance; answers the result given to EndDialog, -1
// when the template is missing.
intptr_t RunTemplateDialog(platform::HWND parent, platform::ModuleRecord* instance, uint32_t templateNumber,
                           int32_t titleText, TemplateDialog& dialog);
