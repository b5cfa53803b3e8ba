#include "library/manage/class_management.h"

#include "shell/windows/native_window.h"

ClassBrowserOperations& ClassBrowsers() {
    static ClassBrowserOperations operations;
    return operations;
}

int32_t RefreshClassBrowsers(int32_t classType, Library* library, int32_t item) {
    int32_t told = 0;
    ClassBrowserOperations& browsers = ClassBrowsers();
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window)) {
        if (window->m_windowKind != WindowKindClassBrowser)
            continue;
        if (classType != 0 && classType != ClassBrowserLibraries && browsers.shownType(window) != classType)
            continue;
        if (classType != 0)
            browsers.refresh(window, library, item);
        else
            browsers.refresh(window, nullptr, 0);
        ++told;
    }
    return told;
}
