#include "shell/app/class_management_installer.h"

#include "design/recent_classes.h"
#include "fields/class_windows.h"
#include "library/manage/class_management.h"
#include "platform/gui/message_beep.h"
#include "windows/window_instance.h"

namespace {

// A window class runs as an instance; the editors of the other kinds are
// not part of the program yet, and their requests are refused.
void OpenEditor(const EditorRequest& request) {
    if (request.RequestKind() == EditorWindowInstance) {
        OpenWindowInstance(request.GetLibrary(), request.Item());
        return;
    }
    platform::MessageBeep(0xFFFFFFFF);
}

} // namespace

void InstallClassManagementServices() {
    InstallClassBrowserOperations();
    ClassManagementServices& services = ClassManagement().services;
    services.openEditor = OpenEditor;
    services.openNewClassDialog = [](int16_t operation, Library* library, int32_t item) {
        OpenNewClassWindow(operation, library, item);
    };
    services.recentClasses = [](int16_t operation, Library* library, int32_t item) {
        TheRecentClasses().Update(operation, library, item);
    };
}
