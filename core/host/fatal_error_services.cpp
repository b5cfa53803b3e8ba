/*
 * Routes fatal errors through a replaceable table; the headless installation tells no windows and
 * sends the error to standard error as one line of text.
 */
#include "core/host/fatal_error_services.h"

#include <cstdio>

#include "core/host/missing_service.h"
#include "core/memory/counted_string.h"

FatalErrorServiceTable& FatalErrorServices() {
    static FatalErrorServiceTable table;
    return table;
}

const char* FirstMissingFatalErrorService() {
    const FatalErrorServiceTable& table = FatalErrorServices();
    return FirstMissing(table.tellWindows, table.showError);
}

void InstallHeadlessFatalErrorServices() {
    FatalErrorServiceTable& table = FatalErrorServices();
    table.tellWindows = [] {};
    table.showError = WriteFatalErrorToStandardError;
}

void WriteFatalErrorToStandardError(int32_t code, const CountedString* insert) {
    // The insert is optional. Its length bounds the print, so the text needs no terminating zero:
    // code 12 with the insert abc prints "fatal error 12: abc", and with null just "fatal error
    // 12".
    if (insert != nullptr)
        std::fprintf(stderr, "fatal error %d: %.*s\n", static_cast<int>(code),
                     static_cast<int>(insert->Length()), reinterpret_cast<const char*>(insert->Text()));
    else
        std::fprintf(stderr, "fatal error %d\n", static_cast<int>(code));
}
