// The printers of a CUPS server: its destinations, listed as printers of
// the driver "zervacups" on the port "CUPS:", and the submission of a
// finished document to one of them as a PDF job.
//
// The server is the one CUPS_SERVER names (a host, host:port or the path of
// a local socket), else the client library's default. Every question asks
// the server afresh, so a destination added or removed shows at once; where
// no server answers (or the program was built without the CUPS library)
// there are no destinations and a submission fails.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr const char* CupsDriverName = "zervacups";
constexpr const char* CupsPortName = "CUPS:";

struct CupsDestination {
    std::string name;
    bool isDefault = false;
};

// The destinations of the server, in its order; none without a server.
std::vector<CupsDestination> ListCupsDestinations();

// Submits the PDF document as one job of the destination with its title
// and number of copies; true once the server accepted the whole document.
bool SubmitCupsJob(const std::string& destination, const std::string& title, const std::string& pdf,
                   int copies, std::string* error = nullptr);

} // namespace platform
