// The printers that are always there and what win.ini says of them.
//
// The PDF printer, "PDF file" (driver "zervapdf", port "FILE:"), always
// exists; every destination of a CUPS server that answers is a printer too
// (cups_destinations.h). win.ini answers for them where it has no entry of
// its own: the sections [PrinterPorts] and [devices] list them, and
// [windows] device= names the default one, always the PDF printer
// (GetProfileString asks PrinterProfileEntries).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

constexpr const char* PdfPrinterName = "PDF file";
constexpr const char* PdfDriverName = "zervapdf";
constexpr const char* PdfPortName = "FILE:";

// The printers' own entries of a win.ini section ("PrinterPorts", "devices",
// "windows"), as key and value; empty for other sections.
std::vector<std::pair<std::string, std::string>> PrinterProfileEntries(const char* section);

} // namespace platform
