/*
 * Chooses a report class, sets up its run, runs it and directs its output. The commands meet in
 * shared state: settings and destination commands write the current run settings and the current
 * destination, and the run commands read them through CheckReportReady. A settings or destination
 * command ends a running report before it changes either, so that the report does not go on under
 * other settings. Where a change can be reversed, its record is added to the running method before
 * that change is made. Results reach the method through its flag and the returned error.
 */
#include "output/commands/report_commands.h"

#include <cstring>
#include <memory>

#include "core/host/action_queue.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "core/text/resource_text.h"
#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/style_value.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/command_templates.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "notation/core/notation_errors.h"
#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/query_tool.h"
#include "output/report_destination_window.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/printer/printer_device.h"
#include "windows/class_properties.h"
#include "windows/front_window.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

// The standard menu of the print job commands.
constexpr int32_t FileMenu = 102;
// The first name text of the export formats.
constexpr int32_t ExportFormatNameBase = 10000;
// The keywords of a screen window's placement: cascade, then centre.
constexpr int32_t TextPlacementCascade = 8210;
constexpr int32_t TextPlacementCentre = 8211;
// A second word for centring, taken just like the first.
constexpr int32_t TextPlacementCentreToo = 8212;
// The longest placement keyword compared.
constexpr int32_t PlacementKeywordLength = 15;
// The options of the screen and preview commands.
constexpr int16_t OptionPageMode = 1;
constexpr int16_t OptionContinue = 3;
constexpr int16_t OptionQuiet = 4;

void SetFlag(bool on) {
    RunState().commandFlag = on ? 1 : 0;
}

// Queues a command action after the command: through the running method,
// or at the front of the main queue outside one.
int16_t QueueAction(const ItemAddress& address, int32_t action) {
    auto pending = std::make_unique<CommandAction>(action);
    if (ExecutionContext* context = ExecutionContext::FromAddress(address))
        return context->PostAction(std::move(pending), false);
    if (ActionQueue* main = QueueEntry(QueueEntryMain))
        main->PushFront(std::move(pending));
    return 0;
}

// A command that needs an open data file and finds none: the running
// method is set back to this line, and the command that lets the user open
// a data file goes to the front of the main queue, so that the line runs
// again after it.
int16_t RunAgainAfterOpeningDataFile(const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context != nullptr) {
        context->SetNextLineOffset(context->CurrentLineOffset());
        context->SetLineNumber(context->LineNumber() - 1);
    }
    ActionQueue* queue = QueueEntry(QueueEntryMain);
    // The method's own queue serves when there is no main queue; with neither, the data file
    // cannot be asked for and the command fails.
    if (queue == nullptr && context != nullptr)
        queue = context->OwningQueue();
    if (queue == nullptr)
        return ErrorChannelKindNotUsable;
    queue->PushFront(std::make_unique<CommandAction>(ActionOpenDataFile));
    return CommandContinue;
}

bool DataFileIsOpen() {
    return DataFileState().DataFileOpened();
}

void RebuildMenu(int32_t number) {
    MenuRef menu;
    if (menu.Find(number))
        menu.Rebuild();
    menu.Release();
}

// Reversals belong to a running method, so outside one there is nothing to record and the answer
// is 0. Callers pass data that is gone soon after the call, a local or a buffer they release, and
// so count on the record keeping its own bytes.
int16_t AddReversal(const ItemAddress& address, ReversalCallback callback, int32_t command, intptr_t value,
                    const void* data = nullptr, int32_t length = 0) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context == nullptr)
        return 0;
    return context->AddReversalRecord(callback, command, value, data, length, false, nullptr);
}

// ---- The report class ----

// The reversal of choosing a report class: the saved class is current
// again.
int16_t RestoreReportClass(const ItemAddress&, int32_t, intptr_t, const uint8_t* data, int32_t length) {
    ClassLocator saved;
    // The record holds plain bytes, which are copied out because they need not be aligned for a
    // ClassLocator. Data of another length is not taken.
    if (data != nullptr && length == static_cast<int32_t>(sizeof saved))
        std::memcpy(&saved, data, sizeof saved);
    SetCurrentClassAndLoadSettings(saved.library, saved.item);
    return 0;
}

// Must run before the current class changes, because it records the class that is current at the
// time of the call.
int16_t SaveReportClass(const ItemAddress& address) {
    ClassLocator saved;
    GetReportClass(CurrentReportRunSettings(), saved.library, saved.item);
    return AddReversal(address, RestoreReportClass, CommandSetReportName, 0, &saved, sizeof saved);
}

int16_t SetReportName(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    // A running method looks the name up from its own class and library; outside one the address
    // gives the library and there is no class item.
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, found, number,
                                               false, false, ClassTypeReport, ClassTypeReport);
    // An answer of 1, or 0 without a class, means that the name led to no report class. Other
    // answers that are not 0 go back unchanged.
    if (answer == 1 || (answer == 0 && (found.library == nullptr || found.classItem == 0)))
        return ErrorNoMenuClass;
    if (answer != 0)
        return answer;
    ClassLocator current;
    GetReportClass(CurrentReportRunSettings(), current.library, current.item);
    // Naming the class that is already current adds no reversal, since there is nothing to bring
    // back.
    if (current.library != found.library || current.item != found.classItem)
        if (int16_t error = SaveReportClass(address); error != 0)
            return error;
    ClassLocator located{found.library, found.classItem};
    // The class becomes current only after ManageClass has accepted it, so a refusal leaves the
    // earlier class in place.
    if (int16_t error = ManageClass(located, ClassMakeCurrentReport, nullptr, 0, false); error != 0)
        return error;
    SetCurrentClassAndLoadSettings(found.library, found.classItem);
    ClassManagementServices& services = ClassManagement().services;
    // The list of recent classes is an optional service, called only where one is installed.
    if (services.recentClasses.Installed())
        services.recentClasses(1, found.library, found.classItem);
    return 0;
}

// ---- The report's printer set-up ----

int16_t RestorePrinterSetup(const ItemAddress&, int32_t, intptr_t, const uint8_t* data, int32_t length) {
    // Without saved bytes there is no set-up to put back, and the printer stays as it is.
    if (data == nullptr || length <= 0)
        return 0;
    return ThePrinterDevice().SetJobSetup(data, length, false);
}

// Gives the printer the job set-up stored in the current report class. Without a current class, or
// with nothing stored in it, the printer is left alone and the command answers 0.
int16_t UseReportPrinterSetup(const ItemAddress& address) {
    ClassLocator current;
    if (!GetReportClass(CurrentReportRunSettings(), current.library, current.item))
        return 0;
    int16_t error = 0;
    ClassObjectIterator report(current.library, current.item, true, &error);
    if (error != 0)
        return error;
    String255 stored;
    ClassDefinition::GetColumn14Text(report, stored);
    if (stored.IsEmpty())
        return 0;
    void* saved = nullptr;
    int32_t savedLength = 0;
    // The set-up in force is read before it is replaced, because the reversal has to carry it.
    if (int16_t got = ThePrinterDevice().GetJobSetup(saved, savedLength); got != 0)
        return got;
    error = AddReversal(address, RestorePrinterSetup, CommandUseReportPrinterSetup, 0, saved, savedLength);
    // Released before the error is looked at, so that a failed reversal record does not leak the
    // buffer.
    if (saved != nullptr)
        Release(saved);
    if (error != 0)
        return error;
    return ThePrinterDevice().SetJobSetup(stored.Text(), stored.Length(), false);
}

// ---- The print job ----

int16_t StartPrintJob() {
    // The flag stays down until the job has started, so both error returns leave it cleared.
    SetFlag(false);
    if (IsOutputInProgress())
        return ErrorOutputInProgress;
    if (int16_t error = ThePrinterDevice().StartPrintJob(); error != 0)
        return error;
    // The job prints on the printer: the window that chooses another
    // destination closes.
    if (NativeWindow* window = NativeWindow::FindByKind(ReportDestinationWindowKind); window != nullptr)
        window->Close(false);
    // From here on the destination is the printer, and ExecutePrintCommands refuses to change it
    // while the job is open.
    CheckDestinationMenuItem(OutputToPrinter);
    RebuildMenu(FileMenu);
    SetFlag(true);
    return 0;
}

int16_t EndPrintJob() {
    int16_t error = ThePrinterDevice().EndPrintJob();
    SetFlag(error == 0);
    RebuildMenu(FileMenu);
    // An error below FirstRunTimeError is told by the flag alone; from that number up it is also
    // returned to the method.
    return error >= FirstRunTimeError ? error : 0;
}

// Prints the saved query file the parameter names to the current
// destination, through the query tool; option 1 asks with the printer
// dialog first.
int16_t PrintQueryFile(CommandLine& line, const ItemAddress& address) {
    String255 name;
    GetParameterText(line, address, name, false);
    int16_t error =
        OpenSavedQueryFile(QueryCallerRun, name, nullptr,
                           static_cast<int16_t>(CurrentReportDestination().type), line.TestOption(1), true);
    SetFlag(error == 0);
    return error >= FirstRunTimeError ? error : 0;
}

// ---- Report runs ----

// The address the run evaluates its calculations in: the running method's
// when it has a library, else none (the report class's own).
const ItemAddress* RunAddress(const ItemAddress& address) {
    return address.m_library != nullptr ? &address : nullptr;
}

// The reversal of starting a report: the report ends.
int16_t EndReportOnReversal(const ItemAddress&, int32_t, intptr_t, const uint8_t*, int32_t) {
    EndRunningReport();
    return 0;
}

// What a report needs before it runs: a current report class and a usable
// destination, which the run's settings then carry.
int16_t CheckReportReady(ClassLocator& report) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    if (!GetReportClass(settings, report.library, report.item))
        return ErrorNoReportClass;
    const ReportDestination& destination = CurrentReportDestination();
    // The settings take the destination only after its channel has passed the check, so a failure
    // leaves them unchanged. The page settings are copied here too, which is how a page length or
    // line width set earlier reaches the run.
    if (int16_t error = CheckChannelOpen(static_cast<int16_t>(destination.type), true); error != 0)
        return error;
    settings.destination = destination.type;
    settings.destinationSettings = destination.pageSettings;
    return 0;
}

// The path of the output file while it is open: a failed write closes it.
struct OutputFileName {
    // The path is read when the object is made, so the object must exist before the output it is
    // to name; after a failed write it could no longer be asked for.
    OutputFileName() { GetChannelPath(ChannelOutputFile, path, false); }
    String255 path;
};

// The error a run's output gave: the flag is cleared, and an error of the
// output file comes back with the file's name in its text.
int16_t AnswerRunError(int16_t error, const OutputFileName& file) {
    // Gives one of three answers. An error below FirstRunTimeError becomes 0 with the flag
    // cleared. A failed write of the output file becomes ErrorExplained, with the full text left
    // as the shared error text; for a path of out.txt that text ends in " (out.txt)". Any other
    // error is returned as it is.
    SetFlag(false);
    if (error < FirstRunTimeError)
        return 0;
    if (error == ErrorOutputFileWrite) {
        const String255& path = file.path;
        String255 text;
        LoadResourceText(error, text);
        if (!path.IsEmpty()) {
            text.Append(String255(" ("));
            text.Append(path);
            text.AppendChar(')');
        }
        SetSharedErrorText(text, error);
        return ErrorExplained;
    }
    return error;
}

// The output file of the report started by command: a failed write closes
// the file, and the end of the report names it.
String255& StartedReportFile() {
    // Static because starting and ending a report are separate commands, and the path has to last
    // from one to the other.
    static String255 path;
    return path;
}

int16_t StartReportCommand(const ItemAddress& address) {
    ClassLocator report;
    if (int16_t error = CheckReportReady(report); error != 0)
        return error;
    // The old report ends before its path is overwritten and before the new reversal is recorded,
    // as that reversal ends whichever report is then running.
    EndRunningReport();
    // Recorded before the start: if the record fails, no report is left running that a reversal
    // would not end.
    if (int16_t error = AddReversal(address, EndReportOnReversal, CommandStartReport, 0); error != 0)
        return error;
    // Copied before the start, while the output file is still open.
    StartedReportFile().Copy(OutputFileName().path);
    int16_t error = 0;
    StartReport(RunAddress(address), CurrentReportDestination().type, CurrentReportRunSettings(),
                RunState().mainFile, nullptr, &error);
    // Whether the report is running is told by the flag and not by the returned value.
    SetFlag(IsOutputInProgress());
    return 0;
}

// A record into the running report; a record whose output fails ends the
// output, and the end of the report tells the error.
int16_t PrintRecord() {
    if (IsOutputInProgress())
        PrintRecordCommand();
    // Asked again after the record, because printing it may itself have ended the output.
    SetFlag(IsOutputInProgress());
    return 0;
}

int16_t EndReport() {
    OutputFileName file;
    // An empty path means that the file is no longer open, as after a failed write of a record;
    // the path kept at the start then names it in the error.
    if (file.path.IsEmpty())
        file.path.Copy(StartedReportFile());
    int16_t error = 0;
    bool ended = EndReportCommand(&error);
    // Forgotten on success and on failure, so that a later report cannot name this file in its
    // error.
    StartedReportFile().SetLength(0);
    if (error != 0)
        return AnswerRunError(error, file);
    SetFlag(ended);
    return 0;
}

int16_t PrintWholeReport(CommandLine& line, const ItemAddress& address) {
    ClassLocator report;
    if (int16_t error = CheckReportReady(report); error != 0)
        return error;
    ReportRunSettings& settings = CurrentReportRunSettings();
    // A report that prints from a list needs no data file. Any other one is put off until the user
    // has opened a data file, and then this line runs again.
    if (settings.printFromList == 0 && !DataFileIsOpen())
        return RunAgainAfterOpeningDataFile(address);
    // Made before the run, while the output file still has a path to give.
    OutputFileName file;
    int16_t error =
        PrintReport(report.library, report.item, line.TestOption(2), settings, RunAddress(address));
    if (error != 0)
        return AnswerRunError(error, file);
    SetFlag(true);
    return 0;
}

// ---- Report settings ----

// A whole number of the text (blanks around it allowed) from 0 to the
// largest; an empty text is 0, as it is for a measure.
bool ParseCount(const CountedString& text, int32_t largest, int32_t& value) {
    String255 trimmed;
    trimmed.Copy(text);
    trimmed.Trim(true, true);
    value = 0;
    for (int32_t i = 1; i <= trimmed.Length(); ++i) {
        uint8_t c = trimmed.At(i);
        if (c < '0' || c > '9')
            return false;
        // The limit is tested after each digit, so a long text cannot overflow. With a largest
        // value of 32000, "4000000000" is refused at its fifth digit, when value is 40000, and
        // value never passes 320009.
        value = value * 10 + (c - '0');
        if (value > largest)
            return false;
    }
    return true;
}

// The export format named by the text: n for resource text 10000 + n.
int16_t FindExportFormat(const CountedString& name, int16_t& type) {
    String255 wanted;
    wanted.Copy(name);
    wanted.UpperCase();
    // The first empty text ends the list, so the names must be numbered without a gap. The type is
    // written only on a match and is otherwise left alone.
    for (int16_t n = 1;; ++n) {
        String255 format;
        LoadResourceText(ExportFormatNameBase + n, format);
        if (format.IsEmpty())
            return ErrorNoExportFormat;
        format.UpperCase();
        if (format.Compare(wanted) == 0) {
            type = n;
            return 0;
        }
    }
}

int16_t SetReportList(CommandLine& line, const ItemAddress& address, ReportRunSettings& settings) {
    VariableReference named;
    named.Init();
    GetParameterReference(line, address, named);
    // Without a named list the old reference is dropped, yet printing from a list is still
    // switched on.
    if (named.IsUnset()) {
        settings.reportList.Clear();
        settings.printFromList = 1;
        return 0;
    }
    // The test for a list is made on a copy, so that the named reference is left as it was for the
    // assignment below.
    VariableReference probe;
    probe.Init();
    probe.Assign(named);
    ListHandle list(&probe);
    bool isList = list.IsValid();
    probe.Clear();
    if (!isList) {
        named.Clear();
        return ErrorNotAList;
    }
    // The earlier list is given up only after the new reference has proved to be a list, so
    // ErrorNotAList leaves the settings unchanged.
    settings.reportList.Clear();
    settings.reportList.Assign(named);
    named.Clear();
    settings.printFromList = 1;
    return 0;
}

int16_t SetReportMainFile(const ItemAddress& address, const CountedString& name,
                          ReportRunSettings& settings) {
    String255 trimmed;
    trimmed.Copy(name);
    trimmed.Trim(true, true);
    // A blank name takes the main file out of the settings and is no error.
    if (trimmed.IsEmpty()) {
        settings.mainFile.Clear();
        return 0;
    }
    VariableReference fileClass;
    fileClass.Init();
    // Resolved into a local reference first, so that an unknown name leaves the main file as it
    // was.
    if (!ResolveClassToReference(address, trimmed, fileClass))
        return ErrorMainFileNotFound;
    settings.mainFile.Clear();
    settings.mainFile.Assign(fileClass);
    fileClass.Clear();
    return 0;
}

// ---- Destinations ----

// The reversal of a destination command: the saved destination is current
// again.
int16_t RestoreDestination(const ItemAddress&, int32_t, intptr_t saved, const uint8_t*, int32_t) {
    // The destination type travels in the value of the record, so the record needs no data bytes.
    CheckDestinationMenuItem(static_cast<int16_t>(saved));
    return 0;
}

// A placement keyword: the text's first 15 characters in upper case.
void PlacementKeyword(int32_t textNumber, CountedString& out) {
    LoadResourceText(textNumber, out);
    // Cut before the upper-casing, so the keyword compared is at most 15 characters long. An empty
    // text gives an empty keyword, which ParseScreenTitle never matches.
    if (out.Length() > PlacementKeywordLength)
        out.SetLength(PlacementKeywordLength);
    out.UpperCase();
}

// The title of a screen or preview window and, after a "/", its placement:
// up to four numbers (left, top, right, bottom; an empty part keeps the
// default) and the keywords of cascading and centring. A text whose parts
// are not all of these is the title as it stands.
void ParseScreenTitle(const CountedString& text, ReportRunSettings& settings) {
    int32_t slash = 0;
    for (int32_t i = 1; i <= text.Length() && slash == 0; ++i)
        if (text.At(i) == '/')
            slash = i;
    // The whole text is the title until the placement has proved readable. Each early return below
    // relies on this and leaves the placement settings untouched.
    settings.title.Copy(text);
    if (slash == 0)
        return;
    bool cascadeOn = false;
    bool centreOn = false;
    int16_t coordinates[4] = {PlacementDefault, PlacementDefault, PlacementDefault, PlacementDefault};
    String255 cascade, centre, centreToo;
    PlacementKeyword(TextPlacementCascade, cascade);
    PlacementKeyword(TextPlacementCentre, centre);
    PlacementKeyword(TextPlacementCentreToo, centreToo);
    int32_t numbers = 0;
    int32_t start = slash + 1;
    // The start may stand one past the end of the text, so that an empty part after a last slash
    // still counts. "Sales/" has one such part, and it leaves the left edge at its default.
    while (start <= text.Length() + 1) {
        int32_t end = start;
        while (end <= text.Length() && text.At(end) != '/')
            ++end;
        String255 part;
        part.AssignSubstring(text, start, end - start);
        part.Trim(true, true);
        part.UpperCase();
        int32_t value = 0;
        // A "-" alone is not a sign: it stays in the digits, ParseCount refuses it, and the whole
        // text becomes the title.
        bool negative = part.Length() > 1 && part.At(1) == '-';
        String255 digits;
        digits.AssignSubstring(part, negative ? 2 : 1, part.Length() - (negative ? 1 : 0));
        // Keywords are tested before numbers and do not use up one of the four places, so they may
        // stand anywhere among the numbers.
        if (!cascade.IsEmpty() && part.Compare(cascade) == 0) {
            cascadeOn = true;
        } else if ((!centre.IsEmpty() && part.Compare(centre) == 0) ||
                   (!centreToo.IsEmpty() && part.Compare(centreToo) == 0)) {
            centreOn = true;
        } else if (numbers < 4 && (part.IsEmpty() || ParseCount(digits, 32000, value))) {
            // An empty part uses up its place but keeps the default. "Sales/10//300/-5" gives left
            // 10, the default top, right 300 and bottom -5. The limit of 32000 makes the value fit
            // 16 bits with either sign.
            if (!part.IsEmpty())
                coordinates[numbers] = static_cast<int16_t>(negative ? -value : value);
            ++numbers;
        } else {
            // An unknown word or a fifth number ends the reading, and even the parts that were
            // valid have no effect.
            return;
        }
        start = end + 1;
    }
    // Written only now that each part has been understood: the title becomes the text before the
    // first slash, so "Sales/10" is titled "Sales".
    settings.title.AssignSubstring(text, 1, slash - 1);
    settings.placed = 1;
    settings.cascade = cascadeOn ? 1 : 0;
    settings.centre = centreOn ? 1 : 0;
    for (int32_t i = 0; i < 4; ++i)
        settings.placement[i] = coordinates[i];
}

int32_t DestinationOf(uint16_t command) {
    switch (command) {
    case CommandSendToFile:
        return OutputToFile;
    case CommandSendToPort:
        return OutputToPort;
    case CommandSendToPreview:
        return OutputToPreview;
    // A window field counts as screen output; what sets it apart is the field and serial that
    // ExecutePrintCommands stores in the settings.
    case CommandSendToWindowField:
    case CommandSendToScreen:
        return OutputToScreen;
    case CommandSendToDde:
        return OutputToDde;
    case CommandSendToClipboard:
        return OutputToClipboard;
    default:
        return OutputToPrinter;
    }
}

} // namespace

void EndRunningReport(int32_t destination) {
    OutputJob* job = CurrentOutputJob();
    // Other kinds of output job are left running, and without a report in progress the call does
    // nothing, so callers need not test first.
    if (job == nullptr || job->jobKind != OutputJobReport || !IsOutputInProgress())
        return;
    // A negative destination ends the report wherever it goes; any other value ends it only when
    // its output goes there.
    if (destination >= 0 && CurrentOutputType() != destination)
        return;
    // Read before the report ends, since a write that fails at the end closes the file.
    OutputFileName file;
    int16_t error = 0;
    EndReportCommand(&error);
    // The command goes on; what the report's output lost clears the flag
    // and becomes the method's error.
    if (error >= FirstRunTimeError) {
        SetFlag(false);
        String255 text;
        LoadResourceText(error, text);
        if (error == ErrorOutputFileWrite && !file.path.IsEmpty()) {
            text.Append(String255(" ("));
            text.Append(file.path);
            text.AppendChar(')');
        }
        // This function returns no error, so the application is handed the number and the finished
        // text directly.
        ProgramState().application.setErrorCodeAndText(error, &text);
    }
}

int16_t ExecuteReportCommands(CommandLine& line, const ItemAddress& address) {
    switch (line.Command()) {
    case CommandPrintQueryFile:
        if (!DataFileIsOpen())
            return RunAgainAfterOpeningDataFile(address);
        return PrintQueryFile(line, address);
    case CommandUseReportPrinterSetup:
        return UseReportPrinterSetup(address);
    case CommandSetReportName:
        return SetReportName(line, address);
    case CommandChooseReport:
        // Saved now, because the choice is made by the queued action, after this command has
        // returned.
        if (int16_t error = SaveReportClass(address); error != 0)
            return error;
        return QueueAction(address, ActionChooseReportClass);
    case CommandStartReport:
        return StartReportCommand(address);
    case CommandPrintRecord:
        return PrintRecord();
    case CommandEndReport:
        return EndReport();
    case CommandPrintReport:
        return PrintWholeReport(line, address);
    case CommandStartPrintJob:
        return StartPrintJob();
    case CommandEndPrintJob:
        return EndPrintJob();
    default:
        return 0;
    }
}

int16_t ExecuteReportCommandGroup103(CommandLine& line, const ItemAddress& address) {
    const uint16_t command = line.Command();
    // Ends the report before the parameter is even read, so a setting that is then refused has
    // still ended it.
    EndRunningReport();
    ReportRunSettings& settings = CurrentReportRunSettings();
    if (command == CommandPrintFromList)
        return SetReportList(line, address, settings);
    String255 text;
    GetParameterText(line, address, text, false);
    const bool centimetres = line.TestOption(1);
    int32_t value = 0;
    switch (command) {
    case CommandSetExportFormat: {
        String255 name;
        name.Copy(text);
        name.Trim(true, true);
        // A blank name switches exporting off and resets the format, while an unknown name is an
        // error that changes neither.
        if (name.IsEmpty()) {
            settings.exportMode = false;
            settings.exportType = 0;
            return 0;
        }
        int16_t type = 0;
        if (int16_t error = FindExportFormat(name, type); error != 0)
            return error;
        settings.exportMode = 1;
        settings.exportType = type;
        return 0;
    }
    case CommandSetLeftMargin:
    case CommandSetTopMargin:
    case CommandSetBottomMargin:
    case CommandSetRecordSpacing:
    case CommandSetColumnWidth: {
        String255 measure;
        measure.Copy(text);
        measure.Trim(true, true);
        // A text that is no measure is refused before the margin, spacing or width is touched.
        if (!ParseMeasure(measure, value, centimetres))
            return ErrorBadReportSetting;
        int16_t thousandths = static_cast<int16_t>(value);
        if (command == CommandSetLeftMargin)
            settings.leftMargin = thousandths;
        else if (command == CommandSetTopMargin)
            settings.topMargin = thousandths;
        else if (command == CommandSetBottomMargin)
            settings.bottomMargin = thousandths;
        else if (command == CommandSetRecordSpacing)
            settings.recordSpacing = thousandths;
        else
            settings.columnWidth = thousandths;
        return 0;
    }
    case CommandSetRepeatCount:
        if (!ParseCount(text, LargestReportCount, value))
            return ErrorBadReportSetting;
        settings.repeatCount = static_cast<int16_t>(value);
        return 0;
    case CommandSetColumnCount:
        if (!ParseCount(text, LargestColumnCount, value))
            return ErrorBadReportSetting;
        settings.columnCount = static_cast<int16_t>(value);
        // A count of 0 switches the columns off; any other count switches them on, 1 included.
        settings.multiColumn = value > 0 ? 1 : 0;
        return 0;
    case CommandSetReportMainFile:
        return SetReportMainFile(address, text, settings);
    case CommandSetPageLength: {
        if (!ParseCount(text, LargestReportCount, value))
            return ErrorBadReportSetting;
        uint32_t low = static_cast<uint32_t>(value);
        // For a page length, option 1 does not choose the unit but adds the form feed mark, and a
        // length of 0 never gets it.
        if (centimetres && value > 0)
            low |= PageSettingsFormFeed;
        uint32_t& word = CurrentReportDestination().pageSettings;
        // The length replaces the low half and the high half stays. Without option 1, a word of
        // 0x00500042 and a length of 60 give 0x0050003C. The word belongs to the destination, not
        // to the run settings.
        word = (word & 0xFFFF0000u) | low;
        return 0;
    }
    case CommandSetLineWidth: {
        if (!ParseCount(text, LargestReportCount, value))
            return ErrorBadReportSetting;
        uint32_t& word = CurrentReportDestination().pageSettings;
        // The reverse of the page length: the low half is kept and the line width is put in anew.
        word = (word & 0xFFFFu) | (static_cast<uint32_t>(value) << PageSettingsWidthShift);
        return 0;
    }
    default:
        return 0;
    }
}

int16_t ExecutePrintCommands(CommandLine& line, const ItemAddress& address) {
    const uint16_t command = line.Command();
    if (command == CommandSendAsDdeServer) {
        // This program serves no DDE data: the destination stays.
        SetFlag(false);
        return 0;
    }
    // While a print job is open its output belongs to the printer, so even the window that chooses
    // a destination is refused.
    if (ThePrinterDevice().IsPrintJobOpen()) {
        SetFlag(false);
        return ErrorDestinationPrintJobOpen;
    }
    void* outputField = nullptr;
    uint32_t outputSerial = 0;
    // The field is looked up before anything changes, so an unknown name leaves the running report
    // and the destination as they were.
    if (command == CommandSendToWindowField) {
        String255 name;
        GetParameterText(line, address, name, false);
        if (!FindReportOutputField(name, MethodWindowOf(address), outputField, outputSerial))
            return ErrorOutputFieldNotFound;
    }
    // The running report has to end while its own destination is still the current one.
    EndRunningReport();
    if (int16_t error =
            AddReversal(address, RestoreDestination, CommandSendToPrinter, CurrentReportDestination().type);
        error != 0)
        return error;
    if (command == CommandChooseDestination) {
        // The destination is chosen later in the window, so the flag says that none has been set
        // yet.
        SetFlag(false);
        return QueueAction(address, ActionReportDestinationWindow);
    }
    // This makes the destination current as well as marking it in the menu; RestoreDestination
    // goes back the same way.
    CheckDestinationMenuItem(static_cast<int16_t>(DestinationOf(command)));
    if (command == CommandSendToPreview || command == CommandSendToScreen) {
        ReportRunSettings& settings = CurrentReportRunSettings();
        String255 text;
        GetParameterText(line, address, text, false);
        ParseScreenTitle(text, settings);
        settings.pageMode = line.TestOption(OptionPageMode) ? 1 : 0;
        settings.continueOption = line.TestOption(OptionContinue) ? 1 : 0;
        settings.quiet = line.TestOption(OptionQuiet) ? 1 : 0;
    }
    if (command == CommandSendToWindowField) {
        ReportRunSettings& settings = CurrentReportRunSettings();
        settings.outputWindowField = outputField;
        settings.outputWindowSerial = outputSerial;
        settings.pageMode = line.TestOption(OptionPageMode) ? 1 : 0;
        // Output into a field is always continuous and quiet here, whatever the options of the
        // line say; the page mode alone is taken from them.
        settings.continueOption = 1;
        settings.quiet = 1;
    }
    return 0;
}

bool FindReportOutputField(const CountedString& name, void*& field, uint32_t& serial) {
    return FindReportOutputField(name, nullptr, field, serial);
}

bool FindReportOutputField(const CountedString& name, WindowInstance* window, void*& field,
                           uint32_t& serial) {
    // Cleared first, so that a false answer leaves null and 0 and not the values of an earlier
    // search.
    field = nullptr;
    serial = 0;
    if (window == nullptr)
        window = FrontWindowObject();
    if (window == nullptr)
        return false;
    String255 trimmed;
    trimmed.Copy(name);
    trimmed.Trim(true, true);
    VisualObject* found = FindFieldInWindow(trimmed, *window);
    // A field without a native window has no serial to give and counts as not found.
    if (found == nullptr || found->m_nativeWindow == nullptr)
        return false;
    field = found;
    // The serial goes along with the field because a bare pointer cannot tell whether the field
    // still exists.
    serial = static_cast<uint32_t>(found->m_nativeWindow->m_serial);
    return true;
}

// Finds the window the method runs in through its number among the live objects, since the window
// may have closed in the meantime. A number of 0, an object that is gone or one that is no window
// leads to the front window, which may be null.
WindowInstance* MethodWindowOf(const ItemAddress& address) {
    if (ExecutionContext* context = ExecutionContext::FromAddress(address))
        if (context->WindowInstance() != 0)
            if (void* object = FindLiveObject(context->WindowInstance(), LiveObjectKind::VisualObject))
                if (WindowInstance* window = AsWindowInstance(static_cast<VisualObject*>(object)))
                    return window;
    return FrontWindowObject();
}
