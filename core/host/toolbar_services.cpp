/*
 * Holds the process-wide toolbar service table and can fill it with answers that make nothing.
 */
#include "core/host/toolbar_services.h"

#include "core/host/missing_service.h"

ToolbarServiceTable& ToolbarServices() {
    static ToolbarServiceTable table;
    return table;
}

const char* FirstMissingToolbarService() {
    const ToolbarServiceTable& t = ToolbarServices();
    // A service added to the table must be listed here too, or its absence goes unreported.
    return FirstMissing(t.makeControl, t.resolveMethod, t.copyClassPartSettings, t.installClassParts,
                        t.updateFrontWindowButtonStrip);
}

void InstallHeadlessToolbarServices() {
    ToolbarServiceTable& t = ToolbarServices();
    t.makeControl = [](ContainerObject&, const ToolbarItem&, const ToolbarControlSetup&,
                       const Rect&) -> VisualObject* { return nullptr; };
    // The outputs stay as the caller set them; only the false result tells that no method was
    // found.
    t.resolveMethod = [](const CountedString&, Library*, Library*&, int32_t&, int16_t&) { return false; };
    t.copyClassPartSettings = [](ClassObjectIterator&, ContainerObject&) {};
    t.installClassParts = [](ClassObjectIterator&, ContainerObject&, Library*, int32_t, bool) {};
    t.updateFrontWindowButtonStrip = [] {};
}
