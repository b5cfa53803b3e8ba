// The window list dialog (window 6004) and the commands of the Window menu's
// window lines.
//
// The dialog lists the titles of the listed windows (shell/dialogs/
// window_menu_lines.h) front to back, the first line current. OK or a
// double click on a line closes it and brings the window of that line to
// the front; with no line the warning beep sounds. As it becomes the
// current window the current tool window is cleared and the list built
// again; when it stops being current it closes.
#pragma once

#include <cstdint>

#include "fields/builtin_dialog.h"

// The list of the titles.
constexpr int32_t FieldWindowTitles = 1;

class WindowListDialog : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    // Fills the list with the listed windows' titles, the first current.
    void FillList();

protected:
    WindowListDialog();
    bool Ok() override;

    friend int16_t OpenWindowListDialog();
};

// Makes the window list dialog, or brings the open one to the front; 1109
// when it cannot be made.
int16_t OpenWindowListDialog();
// Commands 8500 to 8520: the command's window to the front (1 after the
// warning beep when there is none); 8509 from the menu, not from the list,
// opens the window list dialog instead.
int16_t ActivateWindowByCommand(int32_t command, bool fromList);
