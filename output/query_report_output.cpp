// The report layer's side of query runs (see query_report_output.h).

#include "output/query_report_output.h"

#include <vector>

#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/output_job.h"
#include "output/report_class_settings.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/printer/printer_device.h"
#include "sql/query_document.h"
#include "sql/query_run.h"

namespace {

void ReadSettings(Library* library, int32_t reportItem) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.Reset();
    int16_t error = 0;
    ClassObjectIterator it(library, reportItem, true, &error);
    if (error == 0)
        ReadClassLineSettings(it, settings);
}

void SetScreenTarget(void* target) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    ResetScreenOptions(settings, false);
    settings.outputWindowField = target;
    // The output checks the field is still in the window it was chosen in:
    // the serial is the window's.
    auto* field = static_cast<VisualObject*>(target);
    settings.outputWindowSerial =
        field != nullptr && field->m_nativeWindow != nullptr ? static_cast<uint32_t>(field->m_nativeWindow->m_serial)
                                                             : 0;
    // Output into a field ends with the run, as the window field command's
    // does: the field's window keeps the pages.
    if (field != nullptr)
        settings.continueOption = 1;
}

// The destination dialog's line is an export format (texts 10001 on): a run
// whose destination was asked for writes its rows in it. An ask without a
// chosen line (the print command's own ask, option 0) keeps the pages.
void SetOutputOption(uint8_t ask, int16_t option) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.exportMode = ask != 0 && option > 0 ? 1 : 0;
    settings.exportType = option;
}

void SetSortFields(const SortFieldList& sort) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    for (int16_t n = 1; n <= settings.sortCount; ++n)
        settings.sortFields[n].reference.Clear();
    settings.sortCount = 0;
    for (int16_t n = 1; n <= sort.count && n <= ReportSortLevels; ++n) {
        ReportSortField& field = settings.sortFields[n];
        field.reference.Init();
        field.reference.Assign(sort.fields[n].reference);
        field.descending = sort.fields[n].descending;
        field.upperCase = sort.fields[n].foldCase;
        field.newPage = sort.fields[n].options[0];
        field.subtotal = sort.fields[n].options[1];
        settings.sortCount = n;
    }
}

bool PrinterDialog() {
    std::vector<uint8_t> setup;
    std::string printer;
    return RunPrintSetupDialog(setup, printer);
}

bool Start(const ItemAddress& data, int16_t kind, void* owner) {
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.destination = kind;
    int16_t error = 0;
    return StartReport(&data, kind, settings, settings.mainFile, owner, &error);
}

// Saving an untitled document: the save dialog of the query documents
// writes this document (SaveInto binds it to the chosen file).
int16_t SaveDocumentAs(QueryDocument& document) {
    static QueryDocument* saving = nullptr;
    // The dialog's view of the document for the length of the call.
    struct Installed {
        explicit Installed(QueryDocument& document)
            : previous(saving), check(QueryDocuments().checkSave.Installation()),
              write(QueryDocuments().writeDocument.Installation()) {
            saving = &document;
            QueryDocuments().checkSave = [] { return int16_t{0}; };
            QueryDocuments().writeDocument = [](DiskFile& file) { return saving->SaveInto(file); };
        }
        ~Installed() {
            saving = previous;
            QueryDocuments().checkSave = check;
            QueryDocuments().writeDocument = write;
        }
        QueryDocument* previous;
        decltype(QueryDocuments().checkSave.Installation()) check;
        decltype(QueryDocuments().writeDocument.Installation()) write;
    } installed(document);
    return SaveQueryDocumentAs();
}

void MarkEnded() {
    if (OutputJob* job = CurrentOutputJob(); job != nullptr && job->type == OutputToPrinter)
        PrinterOutput::SetDocumentEnded(*job);
}

} // namespace

void InstallQueryReportOutput() {
    QueryReportServices& reports = QueryReports();
    reports.outputInProgress = IsOutputInProgress;
    reports.endCurrentRun = [] { EndReportCommand(); };
    reports.readSettings = ReadSettings;
    reports.setScreenTarget = SetScreenTarget;
    reports.setOutputOption = SetOutputOption;
    reports.setSortFields = SetSortFields;
    reports.checkChannel = [](int16_t kind) { return CheckChannelOpen(kind, true); };
    reports.printerDialog = PrinterDialog;
    reports.startReport = Start;
    reports.printRecord = PrintRecordCommand;
    reports.markEnded = MarkEnded;
    reports.endReport = [] { EndReportCommand(); };
    reports.closeChannel = [](int16_t kind) { CloseChannel(kind); };
    QueryWindows().saveAs = SaveDocumentAs;
    InstallQueryDestinationStandIn();
}
