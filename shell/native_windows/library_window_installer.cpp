/*
 * Stores shell functions in the service table that library management calls through; nothing is
 * walked, opened or removed until such a call.
 */
#include "shell/native_windows/library_window_installer.h"

#include "library/manage/class_management.h"
#include "library/manage/run_time_access.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_host.h"

void InstallLibraryWindowServices() {
    LibraryWindowOperations& windows = RunTimeAccess().windows;
    // The caller's pointer keeps the place between calls, so a further call resumes after the
    // browser last found.
    windows.nextClassBrowser = [](NativeWindow*& browser) {
        while (NativeWindow::NextWindow(browser))
            if (browser->m_windowKind == WindowKindClassBrowser)
                return true;
        return false;
    };
    windows.openDdeSession = OpenLibraryDdeSession;
    windows.closeDdeSession = CloseDdeSession;
    windows.removeLibraryToolbars = [](Library* library) {
        if (ToolbarHostBase* host = TheToolbarHost())
            host->RemoveLibraryToolbars(library);
    };
}
