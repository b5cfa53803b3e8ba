/*
 * Talks to a CUPS server over a connection that is opened for one call and closed when it returns,
 * so no state is kept between calls. Listing copies the server's destinations into plain name and
 * default pairs. Submitting creates a job, opens one PDF document in it, sends the bytes and
 * finishes the document, in that order; a failure once the job exists cancels it. Without
 * ZERVA_HAVE_CUPS the same two functions give an empty list and a refusal, so callers compile
 * unchanged.
 */
#include "platform/print/cups_destinations.h"

#include <cstdlib>

#ifdef ZERVA_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace platform {

#ifdef ZERVA_HAVE_CUPS

namespace {

// How long a connection to the server may take to open.
constexpr int CupsConnectMilliseconds = 2000;

// A connection to the server, closed with its owner.
class CupsConnection {
public:
    CupsConnection() {
        // The variable is read at every connection (the library's own
        // default is fixed at its first use).
        const char* server = std::getenv("CUPS_SERVER");
        // An empty CUPS_SERVER counts as unset.
        if (!server || !*server)
            server = cupsServer();
        // Stays null when no connection opens in time; callers test Get() before using it.
        m_http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              CupsConnectMilliseconds, nullptr);
    }
    ~CupsConnection() {
        if (m_http)
            httpClose(m_http);
    }
    // A copy would close the same connection twice.
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;
    http_t* Get() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

} // namespace

std::vector<CupsDestination> ListCupsDestinations() {
    std::vector<CupsDestination> list;
    CupsConnection connection;
    if (!connection.Get())
        return list;
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(connection.Get(), &dests);
    // An instance is a saved set of options for the same queue, so listing it would repeat the
    // name.
    for (int i = 0; i < count; ++i)
        if (dests[i].name && !dests[i].instance)
            list.push_back({dests[i].name, dests[i].is_default != 0});
    // The list holds its own copies of the names by now.
    cupsFreeDests(count, dests);
    return list;
}

bool SubmitCupsJob(const std::string& destination, const std::string& title, const std::string& pdf,
                   int copies, std::string* error) {
    auto fail = [error](const char* what) {
        if (error)
            *error = std::string(what) + ": " + cupsLastErrorString();
        return false;
    };
    CupsConnection connection;
    if (!connection.Get())
        return fail("no CUPS server");
    http_t* http = connection.Get();
    cups_option_t* options = nullptr;
    int optionCount = 0;
    // A single copy is the default and needs no option; 3 copies send "copies=3".
    if (copies > 1)
        optionCount = cupsAddOption("copies", std::to_string(copies).c_str(), optionCount, &options);
    int job = cupsCreateJob(http, destination.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job <= 0)
        return fail("the job was refused");
    // The final 1 marks this as the job's last document, so the server need not wait for more.
    if (cupsStartDocument(http, destination.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http, destination.c_str(), job, 0);
        return fail("the document was refused");
    }
    bool written = cupsWriteRequestData(http, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
    // Finishing also reads the server's answer, so it is called even after a failed write.
    bool finished = cupsFinishDocument(http, destination.c_str()) == IPP_STATUS_OK;
    if (!written || !finished) {
        cupsCancelJob2(http, destination.c_str(), job, 0);
        return fail("the document could not be sent");
    }
    return true;
}

#else

std::vector<CupsDestination> ListCupsDestinations() {
    return {};
}

bool SubmitCupsJob(const std::string&, const std::string&, const std::string&, int, std::string* error) {
    if (error)
        *error = "built without CUPS";
    return false;
}

#endif

} // namespace platform
