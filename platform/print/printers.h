// Printers and print documents.
//
// One printer always exists: "PDF file" (driver "zervapdf", port "FILE:"),
// which writes each document as a PDF file into the folder named by the
// value "Folder" of the win.ini section [zervapdf] (the documents folder
// when it is not set). A document is kept in memory while it is printed;
// EndDoc writes it beside its final name and renames it there, never over
// an existing file (a name already taken gets " (2)", " (3)", ...), so an
// aborted or failed document leaves nothing behind. Where a CUPS server
// answers, each of its destinations is a printer too (driver "zervacups",
// port "CUPS:", see cups_destinations.h): its documents are made the same
// way and submitted to it as one PDF job at EndDoc; an aborted document is
// never submitted.
//
// The printer contexts draw at 600 dots per inch on pages of the paper and
// orientation of their job set-up (DEVMODE), in colour unless the set-up
// asks for monochrome; they draw whole pages (no banding).
//
// win.ini answers for the printers where it has no entry of its own: the
// sections [PrinterPorts] and [devices] list them, and [windows] device=
// names the default one, always the PDF printer (printer_entries.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/print/print_types.h"
#include "platform/print/printer_entries.h"

namespace platform {

constexpr int PrinterDpi = 600;

// The spooler's printer handle.
BOOL OpenPrinter(const char* name, HPRINTER* printer, void* defaults);
BOOL ClosePrinter(HPRINTER printer);
// With mode 0 the size of the printer's job set-up block; else fills out
// (DM_OUT_BUFFER) with the printer's defaults merged with the fields that
// in sets (DM_IN_BUFFER), and answers IDOK_PROPERTIES; a negative answer
// for an unknown printer. DM_IN_PROMPT shows no dialog here.
long DocumentProperties(void* window, HPRINTER printer, const char* deviceName, DEVMODE* out,
                        const DEVMODE* in, DWORD mode);

// A printer context (CreateDC) or an information context (CreateIC, which
// answers GetDeviceCaps and the escapes but cannot start a document) for a
// printer by driver, device and port, with its job set-up or the defaults.
// Null for an unknown printer. Freed with DeleteDC, which abandons an open
// document.
HDC CreateDC(const char* driver, const char* device, const char* port, const DEVMODE* setup);
HDC CreateIC(const char* driver, const char* device, const char* port, const DEVMODE* setup);

// The document calls; each answers > 0 on success and SP_ERROR (or
// SP_APPABORT after the abort procedure stopped the document) on failure.
int SetAbortProc(HDC dc, ABORTPROC proc);
int StartDoc(HDC dc, const DOCINFO* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// NEXTBAND (out RECT: the whole page, then an empty one, which ends the
// page), QUERYESCSUPPORT (in: the escape number), GETPHYSPAGESIZE and
// GETPRINTINGOFFSET (out POINT, device pixels). 0 for other escapes.
int Escape(HDC dc, int escape, int inSize, const void* in, void* out);

} // namespace platform
