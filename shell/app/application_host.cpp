#include "shell/app/application_host.h"

#include "core/host/combo_lines.h"
#include "core/host/host.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/resource_text.h"
#include "core/values/container_stand_ins.h"
#include "data/context/context_stand_ins.h"
#include "data/context/data_session.h"
#include "data/records/record_buffer.h"
#include "externals/host/external_host_installer.h"
#include "fields/class_object_access.h"
#include "fields/query_report_generation.h"
#include "fields/items/field_items.h"
#include "fields/part_editors.h"
#include "library/class_access.h"
#include "library/manage/library_passes.h"
#include "method/method_access_installer.h"
#include "method/method_errors.h"
#include "method/run/report_method_services.h"
#include "method/run/run_state.h"
#include "method/store/renumbering_installer.h"
#include "method/text/method_listing.h"
#include "notation/core/notation_installer.h"
#include "notation/core/owner_object_installer.h"
#include "output/channel_services.h"
#include "output/clipboard_items_installer.h"
#include "output/clipboard_transfers.h"
#include "output/listings.h"
#include "output/query_dialogs.h"
#include "output/query_report_output.h"
#include "output/query_tool.h"
#include "output/query_window.h"
#include "output/report_settings.h"
#include "shell/app/action_host_install.h"
#include "shell/app/class_management_installer.h"
#include "shell/app/command_host_installer.h"
#include "shell/app/command_registration.h"
#include "shell/app/old_class_conversion_installer.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_state_installer.h"
#include "shell/app/screen_report_poll.h"
#include "shell/app/toolbar_services_installer.h"
#include "shell/app/user_dialogs_installation.h"
#include "shell/app/window_host_installer.h"
#include "shell/app/window_wait_installer.h"
#include "shell/items/application_shell_installer.h"
#include "shell/native_windows/library_window_installer.h"
#include "shell/native_windows/method_window_installer.h"
#include "sql/commands/sql_statement_building.h"
#include "sql/query_document.h"
#include "sql/sql_values.h"
#include "windows/items/window_items.h"
#include "windows/navigation.h"
#include "windows/part_editors.h"

namespace {

// The window objects' key handling reads the method language's key switch
// (commands 289 and 288); without a run state it is on, as a fresh one is.
void InstallNavigationHost() {
    NavigationHost().returnKeyOption = [] {
        MethodRunState* run = ProgramState().application.runState();
        return run == nullptr || run->keyHandling != 0;
    };
}

} // namespace

void InstallApplicationHost() {
    PartEditors().openMenuListEditor = OpenMenuListEditor;
    PartEditors().openStripSettingsEditor = OpenStripSettingsEditor;
    // The answers of the absent parts come first: each part installs its
    // own operations over them when it starts.
    InstallContainerStandIns();
    InstallRowStandIns();
    InstallContextStandIns();
    InstallRecordBindingOperations();
    InstallFileSessions();
    InstallProgramState();
    InstallExternalComponentHost();
    InstallUserDialogs();
    InstallActionHost();
    InstallCommandHost();
    InstallOutputChannelServices();
    InstallReportHostServices();
    InstallQueryReportOutput();
    InstallQueryDialogs();
    InstallListingServices();
    InstallSqlValueServices();
    InstallQueryDocumentServices();
    InstallQueryTool();
    InstallQueryWindow();
    // The document's colour palette window is not there yet: the query
    // window's palette line tells the user so.
    QueryWindowDialogs().openPalette = [](QueryDocument&) -> int16_t {
        String255 name;
        LoadResourceText(TextQueryFormatLines, name);
        name.TakeTrailingNumber();
        name.StripMenuMarkers();
        while (name.Length() > 0 && name.At(name.Length()) == '.')
            name.Delete(name.Length(), 1);
        ShowOkMessage(ErrorCommandNotBuilt, &name);
        return 0;
    };
    InstallSqlStatementBuilding();
    // The combo box field is not built yet: the SQL sessions' session names
    // go to the recorder.
    InstallComboLineRecorder();
    RegisterApplicationCommands();
    // What the data engine and the library store ask of the layers above
    // them.
    InstallLibraryAccess();
    InstallMethodAccess();
    InstallReportMethodServices();
    InstallMethodListingSource();
    InstallOwnerObjectAccess();
    InstallReferenceRenumbering();
    InstallClipboardItemServices();
    InstallClassObjectAccess();
    InstallQueryReportGeneration();
    InstallClipboardTransferServices();
    InstallOldClassConversion();
    InstallLibraryWindowServices();
    InstallMethodWindowServices();
    InstallClassManagementServices();
    // The library-wide name passes belong to the development environment.
    InstallLibraryPassStandIns();
    InstallNotation();
    InstallApplicationShell();
    // A running screen report answers the polls while its window is in
    // front.
    SetReportOutputPoll(PollScreenReport);
    RegisterWindowItems();
    RegisterFieldItems();
    InstallNavigationHost();
    InstallWindowHost();
    InstallToolbarServices();
    InstallWindowWaits();
    RequireHostInstalled();
}
