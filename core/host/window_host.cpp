#include "core/host/window_host.h"

#include "core/host/missing_service.h"

WindowHostServices& WindowHost() {
    static WindowHostServices table;
    return table;
}

const char* FirstMissingWindowHostService() {
    const WindowHostServices& h = WindowHost();
    // Lists every service of the table by hand; one left out would never be reported as missing.
    return FirstMissing(h.buildAllFields, h.makeMethodContext, h.makeEventRecord, h.setCurrentEvent,
                        h.hasHookMethod, h.queueHookMethods, h.queuedWaitMode, h.hasCurrentRecord,
                        h.lineListOf, h.notifyListFieldChanged, h.buildField, h.buildClassClipboardItems,
                        h.takeCurrentEventRecord, h.menuInstalled, h.updateInstalledMenu, h.pauseState,
                        h.setPauseState, h.returnInList, h.setReturnFlags, h.methodHelpLine);
}

void InstallHeadlessWindowHost() {
    WindowHostServices& h = WindowHost();
    // The three results are set to zero so that the caller never reads stale extents.
    h.buildAllFields = [](ClassObjectIterator&, const ItemAddress&, ContainerObject&, int16_t& maxRight,
                          int16_t& maxBottom, int16_t& maxIdent) { maxRight = maxBottom = maxIdent = 0; };
    h.makeMethodContext = [](Library*, int32_t, int16_t, uint32_t, std::unique_ptr<PendingAction>& out) {
        // Resetting out also destroys a context the caller's pointer still held.
        out.reset();
    };
    h.makeEventRecord = [](const WindowEvent&, std::unique_ptr<PendingAction>& out) { out.reset(); };
    h.setCurrentEvent = [](const WindowEvent&) {};
    h.hasHookMethod = [](Library*) { return false; };
    h.queueHookMethods = [](Library*) {};
    h.queuedWaitMode = [] { return int32_t{0}; };
    h.hasCurrentRecord = [] { return false; };
    // False leaves the line structure unwritten, so callers must test the answer before reading
    // it.
    h.lineListOf = [](VisualObject&, FieldListLine&) { return false; };
    h.notifyListFieldChanged = [](const FieldListLine&) {};
    // The rectangle is not filled either, even when one is passed.
    h.buildField = [](ClassObjectIterator&, const ItemAddress&, int16_t, int16_t, Rect*) -> VisualObject* {
        return nullptr;
    };
    // Without the class transfer the packed content stays as it is.
    h.buildClassClipboardItems = [](Library*, MemoryBlock&) { return int16_t{0}; };
    h.takeCurrentEventRecord = [](std::unique_ptr<PendingAction>& out) { out.reset(); };
    h.menuInstalled = [](int16_t) { return false; };
    h.updateInstalledMenu = [](int16_t, bool) {};
    h.pauseState = [] { return false; };
    // The value is dropped, so pauseState still answers false after setPauseState(true).
    h.setPauseState = [](bool) {};
    h.returnInList = [] { return false; };
    h.setReturnFlags = [](uint8_t, uint8_t) {};
    h.methodHelpLine = [](Library*, int32_t, int16_t, uint32_t, CountedString&) { return false; };
}
