// Error numbers of the shell.
//
// 0 is success; numbers of 100 and more are texts of the resource library,
// and a start-up status of 100 or more is shown by its text. Each number is
// declared once, here; the numbers the core declares (out of memory, the
// character table, a failure without a text of its own) are used by their
// core names.
#pragma once

#include <cstdint>

#include "core/core_errors.h"
#include "method/method_errors.h"

// "The program's windows could not be set up."
constexpr int16_t ErrorWindowSetup = 1100;
// "The settings file could not be made, written or read."
constexpr int16_t ErrorSettingsFile = 1110;
// "The resource library belongs to another program."
constexpr int16_t ErrorForeignResourceLibrary = 1117;

// ---- Error-handler commands ----

// The method an error-handler command names was not found.
constexpr int16_t ErrorHandlerMethodNotFound = ErrorNoSuchMethod;
// The error handler could not be registered (no record could be made, or
// the list is full).
constexpr int16_t ErrorHandlerNotRegistered = 8223;
// There is no error-handler list to register in.
constexpr int16_t ErrorNoHandlerList = 8226;

// ---- Printer device and print jobs ----

// No printer is known, the printer context or the document cannot be made,
// a document could not be written, or a job set-up block is refused.
constexpr int16_t ErrorPrinter = 1113;
// No print job is open.
constexpr int16_t ErrorNoPrintJob = 1288;
// A print job is already open.
constexpr int16_t ErrorPrintJobOpen = 1289;
// A printer output is already using the printer.
constexpr int16_t ErrorPrinterInUse = 1290;
// The printer context of a print job cannot be made.
constexpr int16_t ErrorPrintJobContext = 1291;
// The document of a print job cannot be started.
constexpr int16_t ErrorPrintJobDocument = 1292;
// Another output is printing.
constexpr int16_t ErrorOtherOutputPrinting = 9117;
