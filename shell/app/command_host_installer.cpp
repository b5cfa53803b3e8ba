/*
 * Fills the command host's table with functions, so that code holding only the table can run
 * commands, ask about the main file and reach the run state. Queued command actions take a
 * separate entry, which notes each command before running it. The entries look up the run state
 * and the application record when they are called, not when they are installed, so installation
 * itself does not read them.
 */
#include "shell/app/command_host_installer.h"

#include "core/host/action_services.h"
#include "core/host/command_host.h"
#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "design/class_generator.h"
#include "design/generator_dialogs.h"
#include "fields/field_links.h"
#include "fields/library_window.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "method/application_error.h"
#include "method/command_table.h"
#include "method/run/method_names.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "output/dialog_commands.h"
#include "output/import_export_windows.h"
#include "output/query_tool.h"
#include "output/report_destination_window.h"
#include "output/report_settings.h"
#include "platform/gui/message_beep.h"
#include "shell/app/about_window.h"
#include "shell/app/application_record.h"
#include "shell/app/default_fonts.h"
#include "shell/app/startup.h"
#include "windows/command_actions.h"

namespace {

std::vector<int16_t>& CommandsRun() {
    static std::vector<int16_t> run;
    return run;
}

// Every command action is noted, then carried out by the windows.
void RunAndNoteCommand(CommandAction& action) {
    // Noted before it runs, so a command that does not return is still listed, and one started
    // from inside another comes after it.
    CommandsRun().push_back(static_cast<int16_t>(action.Command()));
    RunCommandAction(action);
}

// The return value tells whether the command was taken, while result carries the outcome. It stays
// 0 for import and export commands. The range test relies on the destination commands having
// consecutive numbers, with the page setup last.
bool RunOutputCommand(int32_t command, int32_t, int16_t& result) {
    result = 0;
    if (command >= CommandDestinationPrinter && command <= CommandDestinationPageSetup) {
        result = SelectReportDestination(command);
        return true;
    }
    return RunImportExportCommandAction(command);
}

// Runs a method command without a stored line: the line made here carries only the command number
// and its options, and the scope is the current library. Bit n of options switches on option n, so
// 5 sets options 0 and 2.
int16_t RunMethodCommand(int16_t methodCommand, uint32_t options) {
    EditableCommandLine line;
    line.SetCommand(static_cast<uint16_t>(methodCommand));
    for (int16_t n = 0; n < 32; ++n)
        if ((options & (1u << n)) != 0)
            line.SetOption(n);
    ItemAddress scope;
    scope.m_library = LibraryState().Current();
    return CommandTable::Instance().HandlerOf(static_cast<uint16_t>(methodCommand))(line, scope);
}

// The main file's class while it belongs to the current data file (a
// reference without a data file of its own uses the current one).
bool CurrentRecordClass(ItemAddress& address, int32_t& group) {
    if (!HasMainFile())
        return false;
    const VariableReference& main = RunState().mainFile;
    if (main.m_dataFile != nullptr && main.m_dataFile != GetCurrentDataFile())
        return false;
    // The outputs are written only on this path; when the answer is false the caller's values are
    // unchanged.
    address.Copy(main);
    group = main.m_group;
    return true;
}

void SetCurrentRecordClass(const ItemAddress& address, int32_t group) {
    VariableReference reference;
    // Init gives start values to the fields that the address and the group do not cover, such as
    // the data file.
    reference.Init();
    reference.Copy(address);
    reference.m_group = group;
    RunState().SetCurrentRecordReference(reference);
}

} // namespace

const std::vector<int16_t>& QueuedCommandsRun() {
    return CommandsRun();
}

void InstallCommandHost() {
    InstallCommandActions();
    ActionServices().runCommand = RunAndNoteCommand;
    CommandHostTable& c = CommandHost();
    c.shutDown = [] { ShutDown(); };
    c.openStartupLibraries = [] { OpenStartupLibraries(Application()); };
    c.runOutputCommand = RunOutputCommand;
    c.runDialogCommand = [](int32_t command, int32_t value, int16_t& result) {
        // The first function that accepts the command ends the chain and the rest are not asked,
        // so the order decides if two accept the same number. Only the dialog commands receive the
        // value.
        return RunAboutCommand(command, result) || RunDialogCommand(command, value, result) ||
               RunGeneratorCommand(command, result) || RunClassWindowCommand(command, result) ||
               RunFieldLinkCommand(command, result) || RunQueryToolCommand(command, result);
    };
    c.frontWindowIsQueryWindow = IsFrontWindowQueryWindow;
    c.outputDestination = [] { return CurrentReportDestination().type; };
    c.endEventCycle = [] { RunState().HandleCloseRequest(1); };
    // The debugger's own menu is not part of the program yet: while it is
    // active its commands are refused and shown available.
    c.runDebuggerMenu = [](int32_t) -> int16_t {
        platform::MessageBeep(0xFFFFFFFF);
        return 0;
    };
    c.debuggerCommandState = [](int32_t, bool& greyed, bool& hidden, bool& checked) {
        greyed = hidden = checked = false;
    };
    c.hasCurrentRecordReference = HasMainFile;
    c.currentRecordClass = CurrentRecordClass;
    c.setCurrentRecordClass = SetCurrentRecordClass;
    c.buildLibraryPrefix = BuildLibraryPrefix;
    c.mainRecordLoaded = IsCurrentRecordLoaded;
    c.mainFileInDataFile = CurrentFileClassHasDefaultStorage;
    c.runMethodCommand = RunMethodCommand;
    c.methodFlag = [] { return RunState().commandFlag != 0; };
    c.setMethodFlag = [](bool value) { RunState().commandFlag = value ? 1 : 0; };
    // The number is returned even when there is no text, so callers need hasText to tell the two
    // cases apart.
    c.lastRecordError = [](bool& hasText) {
        int32_t number = 0;
        String255 text;
        GetApplicationErrorCodeAndText(number, text);
        hasText = !text.IsEmpty();
        return number;
    };
    // The answer is fixed, so callers act as if no design window is open.
    c.designWindowOpen = [] { return false; };
    // The generated objects take the program's default fonts.
    ClassGenerator().defaultFont = [](int number, FontSpec& out) { FontSpec::Copy(out, DefaultFont(number)); };
}
