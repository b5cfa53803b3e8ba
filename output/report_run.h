// Report runs: the records of a report fed into its run, and whole runs.
//
// A run is started (StartReport), receives records one at a time
// (PrintRecordCommand: sort changes print the subtotals and group
// headings, the record section prints, the totals accumulate) and is ended
// (EndReportCommand: the last subtotals, the totals and the page footer,
// then the output is finished). PrintReport does all three over a sorted
// selection of the main file's records or over the lines of a list.
//
// A run whose output fails (a file that cannot be written, a printer that
// refuses a page) is stopped; its end answers the error the job keeps for
// its channel, so that the method that printed the report learns of it.
#pragma once

#include <cstdint>

#include "core/text/null_text.h"
#include "data/context/variable_reference.h"

class Library;
struct ReportRunSettings;

// No report class is given.
constexpr int16_t ErrorNoReportClass = 8154;
// There is no main file to print from.
constexpr int16_t ErrorNoReportMainFile = 8156;
// The main file is not a file class kept in a data file.
constexpr int16_t ErrorReportMainFileNotData = 8157;
// The report list is not a list.
constexpr int16_t ErrorReportListNotList = 8184;
// The export format of the type cannot be made.
constexpr int16_t ErrorNoExportFormat = 8166;

// Stops the current output and makes a run of the settings' class its
// pending job: true when it started. dataAddress is the running method's
// when its library is open, else null; ownerObject is used only for the
// screen and preview destinations. An error of 100 or more is shown; the
// error is kept in error for the caller.
bool StartReport(const ItemAddress* dataAddress, int32_t destination, ReportRunSettings& settings,
                 const VariableReference& mainFile, void* ownerObject, int16_t* error = nullptr);
// Prints the current record into the current run: true while output goes
// on.
bool PrintRecordCommand();
// Ends the current run: true when it was not stopped before. error takes
// the first error the run's channel gave (0 when none).
bool EndReportCommand(int16_t* error = nullptr);

// Runs the report class over the records of the settings (the main file,
// searched when asked, sorted by the sort levels; or the report list): 0,
// the error that stopped it, or the error of the run's channel.
int16_t PrintReport(Library* classLibrary, int32_t classItem, bool useSearch, ReportRunSettings& settings,
                    const ItemAddress* dataAddress = nullptr);
