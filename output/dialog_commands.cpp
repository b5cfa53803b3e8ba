/*
 * Maps a command number to the function that opens the matching window or file dialog, and passes
 * that function's result back. The return value says only whether the command was known; how it
 * went stands in result.
 */
#include "output/dialog_commands.h"

#include "fields/access_windows.h"
#include "fields/font_tables_window.h"
#include "fields/main_file_chooser.h"
#include "fields/window_list_dialog.h"
#include "library/manage/open_libraries.h"
#include "output/channel_file_dialogs.h"
#include "output/report_destination_window.h"
#include "output/setup_dialogs.h"
#include "output/text_page_window.h"
#include "shell/dialogs/window_menu_lines.h"

bool RunDialogCommand(int32_t command, int32_t, int16_t& result) {
    // Cleared first, so that the action that does nothing and an unknown command both leave 0.
    result = 0;
    // The window lines are a range of numbers rather than single actions, so they are tested
    // before the switch.
    if (command >= FirstWindowMenuCommand && command <= LastWindowMenuCommand) {
        result = ActivateWindowByCommand(command, false);
        return true;
    }
    switch (command) {
    case DialogActionNothing:
        return true;
    case DialogActionAccessLevel:
        result = OpenAccessLevelWindow(nullptr);
        // A library that is not open gives 1, which is no message.
        return true;
    case DialogActionDestination:
        result = OpenReportDestinationWindow();
        return true;
    case DialogActionPortSetup:
        result = OpenPortSetupDialog(nullptr);
        return true;
    case DialogActionChooseOutputFile:
        result = ChooseOutputFileDefault();
        return true;
    case DialogActionChooseInputFile:
        result = ChooseInputFile();
        return true;
    case DialogActionInsertFromFile:
        result = InsertFromFileWithDialog();
        return true;
    case DialogActionFontTables:
        result = OpenLibraryWindow630(nullptr);
        return true;
    case DialogActionMainFileChooser:
        result = OpenMainFileChooser(LibraryState().Current());
        return true;
    case DialogActionTextPageSetup:
        result = OpenDialogWindow94Default();
        return true;
    default:
        return false;
    }
}
