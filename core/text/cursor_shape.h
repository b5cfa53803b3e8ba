// The mouse cursor's shape, chosen by a small code and kept in one
// process-wide place, so that the busy cursor, the help cursor and a saved
// shape interact the same way everywhere.
//
// Codes: 1 arrow, 2 hourglass, 3 text beam, 4 library cursor 3 (always
// taken), 5 sizing, 6 cross, 7 library cursor 4, 8 re-apply the current
// shape, 9 save the current shape, 10 take the saved shape, 11 toggle the
// hold (while held, nothing replaces the hourglass or shape 4), 12 help,
// 13 to 20 library cursors 8 to 15, 21 arrow with hourglass. Other codes are
// recorded without changing the cursor.
//
// The shape reaches the screen through one display call, and the conditions
// that hold requests back are asked of the shell, both through the services
// of SystemSources().cursor (core/host/system_sources.h).
#pragma once

#include <cstdint>

namespace CursorCode {
constexpr int32_t Arrow = 1, Wait = 2, TextBeam = 3, Busy = 4, Size = 5, Cross = 6, Library4 = 7, Reapply = 8,
                  Save = 9, Restore = 10, ToggleHold = 11, Help = 12, FirstLibrary = 13, LastLibrary = 20,
                  AppStarting = 21;
}

// What the display is asked to show: a system shape (the IDC_ number) or a
// cursor of the resource library by its number.
struct CursorRequest {
    bool fromLibrary = false;
    uint32_t id = 0;
};

void SetCursorShape(int32_t code);
int32_t CurrentCursorShape();

// The cursor lock that a method sets through a run-state property; while it
// is set, requests are held back over document windows.
void SetCursorLock(bool locked);
bool IsCursorLocked();

// The core's own display and conditions (SystemSources().cursor in
// core/host/system_sources.h): the shape is shown nowhere and no condition
// holds a request back.
void InstallCursorDefaults();

// The request that a code shows, false for codes that show nothing.
bool CursorRequestForCode(int32_t code, CursorRequest& out);

// Back to the arrow with no saved shape, no hold and no lock (start-up and
// tests).
void ResetCursorShapeState();
