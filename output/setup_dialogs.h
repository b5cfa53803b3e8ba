// The dialogs that set up output: the printer dialog (window 95), which
// chooses the printer and its port among those the program knows, and the
// port dialog (window 93).
//
// The printers are the entries of the "PrinterPorts" section of win.ini:
// each entry's name is a printer, its value a driver name and then ports
// and time-out numbers, separated by commas. After the driver, every item
// that begins with a letter, and any that begins with a backslash, is a
// port; the list holds one line per printer and port, the printer's name,
// a comma and the port ("P,LPT1:"). The platform's print layer answers the
// section with the "PDF file" printer and the CUPS destinations; a user's
// own win.ini entries are read the same way.
//
// OK (or a double click) makes the line's printer the current printer and
// the printer the current report destination, closes the owner that opened
// the dialog (the report destination window) and sets the method flag; a
// printer that cannot be selected is told (1252) and the dialog stays.
// Cancel clears the method flag. The dialog closes when it loses
// activation, choosing nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "fields/builtin_dialog.h"

class ListFieldBase;
class VisualObject;

constexpr int32_t PrinterChoiceDialogKind = 95;
constexpr int32_t PortSetupDialogKind = 93;
constexpr int32_t FieldPrinterList = 3;
// The printer that cannot be selected.
constexpr int16_t ErrorPrinterNotSelected = 1252;
// The notice an owner is given when the port became its destination.
constexpr int16_t NotifyPortChosen = 22;

// The lines of one "PrinterPorts" entry: the printer's name, a comma and
// each port of the entry's value.
std::vector<std::string> PrinterPortLines(const std::string& printer, const std::string& value);
// Fills the list with the lines of every printer; with selectCurrent the
// current printer's line (its name and port) is made current.
void FillPrinterList(ListFieldBase& list, bool selectCurrent);

class PrinterChoiceDialog : public BuiltInDialog {
public:
    static PrinterChoiceDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    const String255& Chosen() const { return m_chosen; }

protected:
    explicit PrinterChoiceDialog(VisualObject* owner);
    bool Ok() override;
    void Closing(bool store) override;

private:
    void TakeCurrentLine();

    VisualObject* m_owner;
    String255 m_chosen;

    friend int16_t OpenPrinterChoiceDialog(VisualObject* owner);
};

// Brings an open printer dialog to the front or opens one for the owner (or
// none); 1109 when it cannot be made.
int16_t OpenPrinterChoiceDialog(VisualObject* owner);

// The port dialog is not part of the program yet: it opens nothing and
// answers that the port is not open, which the callers show.
int16_t OpenPortSetupDialog(VisualObject* owner);
