/*
 * Lets the user pick where reports go, by a dialog of radio buttons or by menu commands. In the
 * window a click only changes m_chosen; OK opens whatever further dialog the choice needs, and
 * Closing hands the choice on when the window ends accepted. A menu command does without the
 * window: it closes the file and port channels, runs the dialog it needs and marks the destination
 * at once.
 */
#include "output/report_destination_window.h"

#include "core/core_errors.h"
#include "core/host/command_host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "fields/text_button_control.h"
#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/output_job.h"
#include "output/report_settings.h"
#include "output/setup_dialogs.h"
#include "output/text_page_window.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"

namespace {

// The destination of each radio button, from button 1.
constexpr int32_t DestinationOfButtons[] = {OutputToPrinter,   OutputToScreen,  OutputToFile, OutputToPort,
                                            OutputToClipboard, OutputToPreview, OutputToDde};
// Must equal the length of the table above, which both lookups index by button minus 1.
constexpr int32_t ButtonCount = 7;

bool HasPageSetup(int32_t destination) {
    return destination == OutputToFile || destination == OutputToPort;
}

void CloseCharacterChannels() {
    CloseChannel(ChannelOutputFile);
    CloseChannel(ChannelPort);
}

} // namespace

// Button 6 reads entry 5, the preview; 0 or 8 lies outside the table and gives the printer.
int32_t DestinationOfButton(int32_t button) {
    return button >= 1 && button <= ButtonCount ? DestinationOfButtons[button - 1] : OutputToPrinter;
}

int32_t ButtonOfDestination(int32_t destination) {
    for (int32_t button = 1; button <= ButtonCount; ++button)
        if (DestinationOfButtons[button - 1] == destination)
            return button;
    return 1;
}

ReportDestinationWindow::ReportDestinationWindow() : BuiltInDialog(ReportDestinationWindowKind, nullptr) {
    // Accepted until it is cancelled.
    SetStoreOnClose(true);
}

ReportDestinationWindow* ReportDestinationWindow::Find() {
    return dynamic_cast<ReportDestinationWindow*>(BuiltInDialog::Find(ReportDestinationWindowKind));
}

void ReportDestinationWindow::Choose(int32_t destination) {
    // Going to a button and back turns a destination without a button into the printer, so
    // m_chosen and the marked button agree.
    m_chosen = DestinationOfButton(ButtonOfDestination(destination));
    int32_t chosenButton = ButtonOfDestination(m_chosen);
    for (int32_t button = 1; button <= ButtonCount; ++button)
        Button(button)->SetChecked(button == chosenButton);
    ShowField(FieldDestinationPageSetup, HasPageSetup(m_chosen));
}

void ReportDestinationWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier == FieldDestinationPageSetup) {
        // The setup opened is that of the button now marked, which may not yet be the current
        // destination.
        int16_t error = OpenDialogWindow94(this, static_cast<int16_t>(m_chosen));
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return;
    }
    if (event == DialogEvent::Click && identifier >= 1 && identifier <= ButtonCount) {
        Choose(DestinationOfButton(identifier));
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Returning true lets the window close. False leaves closing to the dialog opened here, whose
// activation makes OnActivate close this window as accepted. The channels are closed first, so
// that the file or port about to be chosen starts from a closed one.
bool ReportDestinationWindow::Ok() {
    CloseCharacterChannels();
    int16_t error = 0;
    switch (m_chosen) {
    case OutputToPrinter:
        error = OpenPrinterChoiceDialog(this);
        break;
    case OutputToFile:
        // The dialog closes this window when a file was chosen; when none
        // was, the window stays, still accepted.
        ChooseOutputFile(this);
        return false;
    case OutputToPort:
        error = OpenPortSetupDialog(this);
        break;
    default:
        return true;
    }
    if (error >= 100)
        ShowOkMessage(error, nullptr);
    // The dialog just opened took the activation, which closed this window.
    return false;
}

void ReportDestinationWindow::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
    else
        CloseKeepingStore();
}

void ReportDestinationWindow::Closing(bool store) {
    // The flag is written either way, but only an accepted close touches the menu mark.
    CommandHost().setMethodFlag(store);
    if (store)
        CheckDestinationMenuItem(static_cast<int16_t>(m_chosen));
}

int16_t OpenReportDestinationWindow() {
    // An open window is reused as it stands, with the button the user has marked so far.
    if (ReportDestinationWindow* open = ReportDestinationWindow::Find()) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    auto* window = new ReportDestinationWindow();
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    String255 text;
    LoadResourceText(TextDestinationPageSetup, text);
    window->SetFieldText(FieldDestinationPageSetup, text);
    // Choose sets buttons and shows or hides a field, so it has to wait until the window has been
    // opened.
    window->Choose(CurrentReportDestination().type);
    return 0;
}

int16_t SelectReportDestination(int32_t command) {
    // Page setup changes no destination, so it returns before the channels are closed.
    if (command == CommandDestinationPageSetup)
        return OpenDialogWindow94Default();
    CloseCharacterChannels();
    int16_t error = 0;
    int32_t destination = -1;
    switch (command) {
    case CommandDestinationPrinter:
        error = OpenPrinterChoiceDialog(nullptr);
        destination = OutputToPrinter;
        break;
    case CommandDestinationScreen:
        destination = OutputToScreen;
        break;
    case CommandDestinationPreview:
        destination = OutputToPreview;
        break;
    case CommandDestinationFile:
        // Without a file the menu mark stays where it was, though the channels are closed by now.
        if (ChooseOutputFileDefault() != 0)
            return 0;
        destination = OutputToFile;
        break;
    case CommandDestinationPort:
        error = OpenPortSetupDialog(nullptr);
        destination = OutputToPort;
        break;
    case CommandDestinationClipboard:
        destination = OutputToClipboard;
        break;
    case CommandDestinationDde:
        destination = OutputToDde;
        break;
    default:
        return 0;
    }
    if (error >= 100)
        ShowOkMessage(error, nullptr);
    CheckDestinationMenuItem(static_cast<int16_t>(destination));
    return 0;
}
