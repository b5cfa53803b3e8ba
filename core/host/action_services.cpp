/*
 * Keeps the table in a function-local static, so it exists from the first call even if that call
 * comes during static initialisation; installers and callers then share that one object.
 */
#include "core/host/action_services.h"

#include "core/host/missing_service.h"

ActionServiceTable& ActionServices() {
    static ActionServiceTable table;
    return table;
}

const char* FirstMissingActionService() {
    const ActionServiceTable& table = ActionServices();
    return FirstMissing(table.runCommand, table.runSystemEvent, table.currentWindowSerial,
                        table.dataFileOpen);
}

void InstallHeadlessActionServices() {
    ActionServiceTable& table = ActionServices();
    table.runCommand = [](CommandAction&) {};
    table.runSystemEvent = [](int32_t) {};
    // False leaves the serial unwritten, so test the answer before reading it.
    table.currentWindowSerial = [](uint32_t&) { return false; };
    table.dataFileOpen = [] { return false; };
}
