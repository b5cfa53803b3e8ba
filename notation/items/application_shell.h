// What the application item asks of the shell around it.
//
// Two properties of the application item are parts of the shell, above the
// notation: the help bar (its shown text and whether it is on) and the
// event hook manager (connecting it to the event observer). The item reaches
// them through this table, which the shell installs when the program starts
// (InstallApplicationShell, called by InstallApplicationHost); a call
// through a service nobody installed is a fatal error naming it.
#pragma once

#include <string>

#include "core/memory/service.h"

class CountedString;

// The help bar of the running application.
struct ApplicationHelpBarOperations {
    // The bar's shown text, a semicolon and its kind (0 to 255) into text;
    // false, and text left as given, without a bar.
    Service<bool(std::string& text)> shownText{"ApplicationShell().helpBar", "shownText"};
    // Shows the text (an empty one clears the bar); false without a bar.
    Service<bool(const std::string& text)> setText{"ApplicationShell().helpBar", "setText"};
    // Whether there is a bar and it is on.
    Service<bool()> isEnabled{"ApplicationShell().helpBar", "isEnabled"};
    // Turns the bar on or off and shows or hides it accordingly; false
    // without a bar.
    Service<bool(bool enabled)> setEnabled{"ApplicationShell().helpBar", "setEnabled"};
};

// The event hook manager of the process.
struct ApplicationEventHookOperations {
    // Whether the shell made its manager.
    Service<bool()> present{"ApplicationShell().eventHooks", "present"};
    // Connects the manager; answer empty: connected.
    Service<bool(CountedString& answer)> connect{"ApplicationShell().eventHooks", "connect"};
    Service<void()> disconnect{"ApplicationShell().eventHooks", "disconnect"};
    // The answer a connection would give, empty when it would connect;
    // without a manager the text that no observer is there.
    Service<void(CountedString& answer)> checkConnect{"ApplicationShell().eventHooks", "checkConnect"};
};

struct ApplicationShellOperations {
    ApplicationHelpBarOperations helpBar;
    ApplicationEventHookOperations eventHooks;
};

ApplicationShellOperations& ApplicationShell();
