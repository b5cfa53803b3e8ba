/*
 * Computes the printers' win.ini entries at each request: the PDF printer first, then the CUPS
 * destinations the server lists at that moment.
 */
#include "platform/print/printer_entries.h"

#include <strings.h>

#include "platform/print/cups_destinations.h"

namespace platform {

std::vector<std::pair<std::string, std::string>> PrinterProfileEntries(const char* section) {
    std::string port = std::string(PdfDriverName) + "," + PdfPortName;
    if (!section)
        return {};
    bool ports = strcasecmp(section, "PrinterPorts") == 0;
    if (ports || strcasecmp(section, "devices") == 0) {
        // In [PrinterPorts] the PDF printer reads "zervapdf,FILE:,15,45", in [devices] just
        // "zervapdf,FILE:".
        std::string timeouts = ports ? ",15,45" : "";
        std::vector<std::pair<std::string, std::string>> entries{{PdfPrinterName, port + timeouts}};
        for (const CupsDestination& destination : ListCupsDestinations())
            entries.emplace_back(destination.name,
                                 std::string(CupsDriverName) + "," + CupsPortName + timeouts);
        return entries;
    }
    // Here the printer's name leads the value: "PDF file,zervapdf,FILE:".
    if (strcasecmp(section, "windows") == 0)
        return {{"device", std::string(PdfPrinterName) + "," + port}};
    return {};
}

} // namespace platform
