#include "core/host/window_waits.h"

#include "core/host/missing_service.h"

WindowWaitServices& WindowWaits() {
    static WindowWaitServices table;
    return table;
}

const char* FirstMissingWindowWaitService() {
    const WindowWaitServices& w = WindowWaits();
    return FirstMissing(w.frontWindow, w.windowMode, w.applyMode, w.findDuplicateKey, w.refreshAllFields,
                        w.showButtonPressed, w.postDdeAdvise, w.importExportWait);
}

void InstallHeadlessWindowWaits() {
    WindowWaitServices& w = WindowWaits();
    w.frontWindow = []() -> VisualObject* { return nullptr; };
    w.windowMode = [](VisualObject*) { return int32_t{0}; };
    w.applyMode = [](VisualObject*, int32_t, bool, bool) {};
    w.findDuplicateKey = [](VisualObject*) { return false; };
    w.refreshAllFields = [](VisualObject*) {};
    w.showButtonPressed = [](VisualObject*, bool) {};
    w.postDdeAdvise = [] {};
    // The code stays as passed in, so the wait goes on with the result it was handed.
    w.importExportWait = [](VisualObject*, int32_t&) {};
}
