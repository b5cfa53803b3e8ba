// The report destination window (window 90) and the commands of the report
// destination menu (installed menu 114): where the next report or listing
// goes.
//
// The window holds one radio button per destination:
//
//   CONTROL  DESTINATION
//   1        0 printer
//   2        1 screen
//   3        2 file
//   4        3 port
//   5        4 clipboard
//   6        7 print preview
//   7        5 DDE
//
// and button 253 (text 714), shown only for the file and the port, which
// opens their text page setup (window 94). It opens on the current
// destination (any other, such as DDE server data, shows the printer). OK
// closes the file and port channels and opens what the destination needs
// with the window as owner: the printer dialog, the output file's save
// dialog or the port dialog; any other destination closes the window.
// Losing activation closes it too, still accepted, so opening those dialogs
// closes it. When it closes accepted the chosen destination becomes the
// current one and the method flag is set; cancelled, the flag is cleared.
#pragma once

#include <cstdint>

#include "fields/builtin_dialog.h"

constexpr int32_t ReportDestinationWindowKind = 90;
constexpr int32_t FieldDestinationPageSetup = 253;
constexpr int32_t TextDestinationPageSetup = 714;
// The commands of the destination menu.
constexpr int32_t CommandDestinationPrinter = 28001;
constexpr int32_t CommandDestinationScreen = 28002;
constexpr int32_t CommandDestinationPreview = 28003;
constexpr int32_t CommandDestinationFile = 28004;
constexpr int32_t CommandDestinationPort = 28005;
constexpr int32_t CommandDestinationClipboard = 28006;
constexpr int32_t CommandDestinationDde = 28007;
constexpr int32_t CommandDestinationPageSetup = 28009;

// The destination of a radio button (1 to 7), and the button of a
// destination (1 for any without one).
int32_t DestinationOfButton(int32_t button);
int32_t ButtonOfDestination(int32_t destination);

class ReportDestinationWindow : public BuiltInDialog {
public:
    static ReportDestinationWindow* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    int32_t Chosen() const { return m_chosen; }

protected:
    ReportDestinationWindow();
    void Closing(bool store) override;
    bool Ok() override;

private:
    void Choose(int32_t destination);

    int32_t m_chosen = 0;

    friend int16_t OpenReportDestinationWindow();
};

// Command action 90: brings the window to the front or opens it; 1109 when
// it cannot be made.
int16_t OpenReportDestinationWindow();
// A command of the destination menu: every one but 28009 closes the file
// and port channels first; 28004 changes nothing when no file is chosen.
// The destination menu's marks follow.
int16_t SelectReportDestination(int32_t command);
