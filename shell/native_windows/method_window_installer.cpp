#include "shell/native_windows/method_window_installer.h"

#include "method/run/method_window_services.h"
#include "shell/native_windows/window_activation.h"

void InstallMethodWindowServices() {
    MethodWindowServices().closeTransientWindows = CloseTransientWindows;
}
