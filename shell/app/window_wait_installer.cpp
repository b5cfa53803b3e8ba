#include "shell/app/window_wait_installer.h"

#include "core/host/window_waits.h"
#include "method/run/run_services.h"
#include "output/import_into_window.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/native_window.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

void InstallWindowWaits() {
    // The front window is the front-most visible window outside the
    // floating layer (a palette or a hidden window is never in front).
    SetFrontWindowKindTaker([]() -> int32_t {
        NativeWindow* cursor = nullptr;
        while (NativeWindow::NextWindow(cursor))
            if (cursor->IsVisible() && !cursor->IsInFloatingLayer())
                return cursor->m_windowKind;
        return 0;
    });
    // Every open window instance applies the run mode, as the end of an
    // event cycle and a change of the interaction mode ask.
    SetRunModeApplier([] {
        NativeWindow* cursor = nullptr;
        while (NativeWindow::NextWindow(cursor))
            if (WindowInstance* instance = AsWindowInstance(cursor->m_ownerObject))
                instance->ApplyMode(WindowModeComputed, true, false);
    });
    WindowWaitServices& w = WindowWaits();
    w.frontWindow = []() -> VisualObject* { return FrontWindowObject(); };
    w.windowMode = [](VisualObject* window) {
        WindowInstance* instance = AsWindowInstance(window);
        return instance != nullptr ? instance->Mode() : int32_t{0};
    };
    w.applyMode = [](VisualObject* window, int32_t mode, bool applyFocus, bool force) {
        if (WindowInstance* instance = AsWindowInstance(window))
            instance->ApplyMode(mode, applyFocus, force);
    };
    w.findDuplicateKey = [](VisualObject* window) {
        WindowInstance* instance = AsWindowInstance(window);
        return instance != nullptr && instance->HasDuplicateKey();
    };
    w.refreshAllFields = [](VisualObject* window) {
        if (WindowInstance* instance = AsWindowInstance(window))
            instance->RefreshAllFieldData();
    };
    w.showButtonPressed = [](VisualObject* window, bool ok) {
        if (WindowInstance* instance = AsWindowInstance(window))
            instance->ShowWaitButtonPressed(ok);
    };
    w.postDdeAdvise = [] {
        DdeSession* session = GetCurrentDdeSession();
        if (session != nullptr && session->adviseAfterWindowUpdate != 0)
            session->PostAdviseAll();
    };
    w.importExportWait = [](VisualObject* window, int32_t& code) {
        ImportExportWait(AsWindowInstance(window), code);
    };
}
