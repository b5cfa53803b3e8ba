// What the core asks of the window manager and the shell for the system
// values, the mouse cursor's shape, the keyboard, the clock, and of the
// current library for the dates of values.
//
// The system values that methods ask for by number (core/text/
// system_values.h) come partly from the screen, the printer and an
// embedding host; the cursor's shape (core/text/cursor_shape.h) reaches the
// screen through one display call and is held back by conditions of the
// shell; the key code conversions (core/text/key_code.h) ask the keyboard
// which keys are down and how its layout maps keys; the ticks come from a
// clock, with the busy flag and the cancel poll of long operations. Each
// is a service of this table, and so are what the dates of values read
// of the current library, which the data engine installs while data
// management runs (core/values/value_environment.h). The core's own answers (a mouse,
// no printer, a colour screen of 1024 x 768, dialog base units 8 and 16, no
// host; a cursor shown nowhere, no condition holding it back; every key up
// and the US layout; the monotonic clock, 500 ms double clicks, silence, no
// busy flag and no cancel; year base 1980, no library formats, the system's
// date and time) are installed by InstallSystemValueDefaults,
// InstallCursorDefaults, InstallKeyboardDefaults, InstallTimeDefaults and
// InstallDateDefaults, both for runs
// without the shell (InstallHeadlessHost) and by the application, which
// puts its own answers in where it has them (the printer's name while the
// printer device is set up, the window manager's key states once the main
// window exists, the shell's cancel poll).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
struct CursorRequest;
struct DateTime;

struct SystemValueSourceServices {
    Service<bool()> mousePresent{"SystemSources().values", "mousePresent"};
    Service<void(CountedString& out)> printerName{"SystemSources().values", "printerName"};
    Service<bool()> screenHasColours{"SystemSources().values", "screenHasColours"};
    Service<int32_t()> screenWidth{"SystemSources().values", "screenWidth"};
    Service<int32_t()> screenHeight{"SystemSources().values", "screenHeight"};
    Service<int32_t()> dialogBaseUnitX{"SystemSources().values", "dialogBaseUnitX"};
    Service<int32_t()> dialogBaseUnitY{"SystemSources().values", "dialogBaseUnitY"};
    // Asks the embedding host for its text (message 1424 with wParam 9 to
    // the main window's parent); the answer is a block the host filled.
    Service<void*()> askHostText{"SystemSources().values", "askHostText"};
};

struct CursorSourceServices {
    // Shows the shape on the screen.
    Service<void(const CursorRequest& request)> display{"SystemSources().cursor", "display"};
    // The help bar's context-help mode is on.
    Service<bool()> contextHelpMode{"SystemSources().cursor", "contextHelpMode"};
    // The front window is an application's document (kind 700).
    Service<bool()> frontWindowIsDocument{"SystemSources().cursor", "frontWindowIsDocument"};
    // A field is handling an event.
    Service<bool()> fieldHandlingEvent{"SystemSources().cursor", "fieldHandlingEvent"};
    // The shell records shapes without showing them.
    Service<bool()> cursorChangesOff{"SystemSources().cursor", "cursorChangesOff"};
    // The program runs in the Windows version 4 look.
    Service<bool()> windowsVersion4Style{"SystemSources().cursor", "windowsVersion4Style"};
};

// What the key code conversions ask of the keyboard: which keys are down and
// how its layout maps characters, scan codes and virtual keys.
struct KeyboardSourceServices {
    // Whether the key is down as the current message saw it (GetKeyState).
    Service<bool(uint16_t virtualKey)> isKeyDown{"SystemSources().keyboard", "isKeyDown"};
    // Whether the key is down right now (GetAsyncKeyState).
    Service<bool(uint16_t virtualKey)> isKeyDownNow{"SystemSources().keyboard", "isKeyDownNow"};
    // The virtual key of a scan code (MapVirtualKey), 0 when none.
    Service<uint16_t(uint8_t scanCode)> scanCodeToVirtualKey{"SystemSources().keyboard",
                                                             "scanCodeToVirtualKey"};
    // The virtual key of a character in the low byte, the shift state in the
    // high byte (VkKeyScan); -1 when no key types it.
    Service<int16_t(uint8_t character)> characterToVirtualKey{"SystemSources().keyboard",
                                                              "characterToVirtualKey"};
    // The scan code of a character's key (OemKeyScan), 0 when none.
    Service<uint8_t(uint8_t character)> characterToScanCode{"SystemSources().keyboard",
                                                            "characterToScanCode"};
};

// The clock of ticks (core/text/tick_count.h) and the other answers of the
// system that go with it.
struct TimeSourceServices {
    // A monotonic clock in milliseconds.
    Service<int64_t()> milliseconds{"SystemSources().time", "milliseconds"};
    // The double-click time in milliseconds.
    Service<uint32_t()> doubleClickTime{"SystemSources().time", "doubleClickTime"};
    // The standard system sound.
    Service<void()> beep{"SystemSources().time", "beep"};
    // The interpreter's busy flag: a method ran since the last pump.
    Service<bool()> methodRanSincePump{"SystemSources().time", "methodRanSincePump"};
    // The pump of long operations; true when the user stops them.
    Service<bool(bool allow)> pollForCancel{"SystemSources().time", "pollForCancel"};
};

// What values read of the current library and the clock: its year base for
// two-digit years, its date formats by number, and the date and time now.
struct DateSourceServices {
    Service<int32_t()> libraryYearBase{"SystemSources().dates", "libraryYearBase"};
    // The current library's date format number n; false when it has none.
    Service<bool(int32_t number, CountedString& out)> libraryDateFormat{"SystemSources().dates",
                                                                        "libraryDateFormat"};
    Service<void(DateTime& out)> currentDateTime{"SystemSources().dates", "currentDateTime"};
};

struct SystemSourceTable {
    SystemValueSourceServices values;
    CursorSourceServices cursor;
    KeyboardSourceServices keyboard;
    TimeSourceServices time;
    DateSourceServices dates;
};

// The process-wide table.
SystemSourceTable& SystemSources();
