// What the core asks of the window manager and the shell for the system
// values and the mouse cursor's shape.
//
// The system values that methods ask for by number (core/text/
// system_values.h) come partly from the screen, the printer and an
// embedding host; the cursor's shape (core/text/cursor_shape.h) reaches the
// screen through one display call and is held back by conditions of the
// shell. Each is a service of this table. The core's own answers (a mouse,
// no printer, a colour screen of 1024 x 768, dialog base units 8 and 16, no
// host; a cursor shown nowhere, no condition holding it back) are installed
// by InstallSystemValueDefaults and InstallCursorDefaults, both for runs
// without the shell (InstallHeadlessHost) and by the application, which
// puts its own answers in where it has them (the printer's name while the
// printer device is set up).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
struct CursorRequest;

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

struct SystemSourceTable {
    SystemValueSourceServices values;
    CursorSourceServices cursor;
};

// The process-wide table.
SystemSourceTable& SystemSources();
