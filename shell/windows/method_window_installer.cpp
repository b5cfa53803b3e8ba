/*
 * Connects the method runner's closeTransientWindows service to CloseTransientWindows of the
 * shell.
 */
#include "shell/windows/method_window_installer.h"

#include "method/run/method_window_services.h"
#include "shell/windows/window_activation.h"

void InstallMethodWindowServices() {
    MethodWindowServices().closeTransientWindows = CloseTransientWindows;
}
