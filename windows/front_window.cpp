/*
 * Walks the windows in order and answers the owner of the first document window, looking no
 * further.
 */
#include "windows/front_window.h"

#include "shell/native_windows/native_window.h"
#include "windows/window_instance.h"

WindowInstance* FrontWindowObject() {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor))
        if (cursor->m_windowKind == DocumentWindowKind)
            return AsWindowInstance(cursor->m_ownerObject);
    return nullptr;
}
