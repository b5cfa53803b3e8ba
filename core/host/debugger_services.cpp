#include "core/host/debugger_services.h"

#include "core/host/missing_service.h"

DebuggerServiceTable& DebuggerServices() {
    static DebuggerServiceTable table;
    return table;
}

const char* FirstMissingDebuggerService() {
    const DebuggerServiceTable& table = DebuggerServices();
    return FirstMissing(table.active, table.takeError, table.textCaptureOn, table.endTextCapture);
}

void InstallHeadlessDebuggerServices() {
    DebuggerServiceTable& table = DebuggerServices();
    table.active = [] { return false; };
    table.takeError = [](int32_t, const CountedString*) { return false; };
    table.textCaptureOn = [] { return false; };
    table.endTextCapture = [] {};
}
