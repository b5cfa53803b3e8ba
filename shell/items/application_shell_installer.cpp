/*
 * Fills the notation's table with functions for the help bar and the event hook manager. Each
 * function looks its object up when it is called, so the table keeps no pointer to either and can
 * be filled before they exist.
 */
#include "shell/items/application_shell_installer.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "notation/items/application_shell.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/help_bar.h"

void InstallApplicationShell() {
    ApplicationHelpBarOperations& bar = ApplicationShell().helpBar;
    bar.shownText = [](std::string& text) {
        HelpBar* help = TheHelpBar();
        if (help == nullptr)
            return false;
        // The text, a semicolon, then the low byte of the kind in decimal: Ready with kind 258
        // gives Ready;2.
        text = help->ShownText() + ";" + std::to_string(help->ShownKind() & 0xFF);
        return true;
    };
    bar.setText = [](const std::string& text) {
        HelpBar* help = TheHelpBar();
        if (help == nullptr)
            return false;
        if (text.empty())
            help->Clear();
        else
            help->SetText(text);
        return true;
    };
    bar.isEnabled = [] {
        HelpBar* help = TheHelpBar();
        return help != nullptr && help->IsEnabled();
    };
    bar.setEnabled = [](bool enabled) {
        HelpBar* help = TheHelpBar();
        if (help == nullptr)
            return false;
        help->SetEnabled(enabled);
        help->ApplyVisibility();
        return true;
    };

    ApplicationEventHookOperations& hooks = ApplicationShell().eventHooks;
    hooks.present = [] { return CurrentEventHookManager() != nullptr; };
    // Needs a manager: ask present before calling this or disconnect.
    hooks.connect = [](CountedString& answer) { return CurrentEventHookManager()->Connect(answer); };
    hooks.disconnect = [] { CurrentEventHookManager()->Disconnect(); };
    hooks.checkConnect = [](CountedString& answer) {
        // Without a manager the no-observer text is answered, since an empty answer would mean
        // connected.
        if (EventHookManager* manager = CurrentEventHookManager())
            manager->CheckConnect(answer);
        else
            LoadResourceText(TextHookNoObserver, answer);
    };
}
