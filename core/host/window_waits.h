// What a wait of the method language asks of the window in front.
//
// Entering data, a record-navigation wait and an import and export wait
// hold a method until the user ends them with OK or Cancel in a window
// instance. The wait itself (SavedStateAction, method/run/saved_state_action.h)
// belongs to the method language; the window it waits for lives in the
// window layer above it. It reaches that window through this table: the
// front window instance, its mode and the applying of a mode, the test of
// its entry fields for a value that already is a key of its index, the
// refresh of its fields, its default or cancel button shown pressed, the
// DDE advise that follows an accepted record, and the import into the
// window that an import and export wait holds. The application installs the real table
// (InstallWindowWaits in shell/app/window_wait_installer.h); without the
// shell the stand-ins answer that no window is in front and do nothing.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class VisualObject;

struct WindowWaitServices {
    // The front window instance; null when none.
    Service<VisualObject*()> frontWindow{"WindowWaits()", "frontWindow"};
    // The interaction mode of a window instance.
    Service<int32_t(VisualObject* window)> windowMode{"WindowWaits()", "windowMode"};
    // Applies a mode to a window instance (WindowInstance::ApplyMode; -2:
    // the window's computed default).
    Service<void(VisualObject* window, int32_t mode, bool applyFocus, bool force)> applyMode{"WindowWaits()",
                                                                                             "applyMode"};
    // Whether an entry field of the window shows a value that already is a
    // key of the index of its variable (the duplicate-key test of an
    // accepted record).
    Service<bool(VisualObject* window)> findDuplicateKey{"WindowWaits()", "findDuplicateKey"};
    // Every field of the window shows its data again.
    Service<void(VisualObject* window)> refreshAllFields{"WindowWaits()", "refreshAllFields"};
    // The window's default button (ok) or cancel button shown pressed.
    Service<void(VisualObject* window, bool ok)> showButtonPressed{"WindowWaits()", "showButtonPressed"};
    // After a record accepted in data entry, the current library's DDE
    // server posts its advise items when it advises.
    Service<void()> postDdeAdvise{"WindowWaits()", "postDdeAdvise"};
    // An import and export wait is told the result each close of the event
    // cycle hands it, before the wait looks at it: the import into the
    // window goes on with the field that asks, and may end the wait with
    // OK or Cancel (the result becomes 6 or 7).
    Service<void(VisualObject* window, int32_t& code)> importExportWait{"WindowWaits()", "importExportWait"};
};

// The process-wide table.
WindowWaitServices& WindowWaits();

// The first service of the table that nobody installed; null when every
// one is installed.
const char* FirstMissingWindowWaitService();

// The stand-ins for runs without the shell.
void InstallHeadlessWindowWaits();
