// The dialogs that set up output: the printer dialog (window 95), which
// chooses the printer and its port among those the program knows, the port
// dialog (window 93), which chooses a port and its line settings and opens
// it as the port channel, and the font size dialog (window 650), which
// offers the sizes a font of a window or report design has.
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
//
// The port dialog's OK remembers the settings, opens the port channel on
// the chosen port and applies the line settings to it; a port the channel
// cannot open, or one that refuses the settings (a rate of 0, a typed
// "abc"), is told, is left closed and keeps the dialog open with the method
// flag cleared. Otherwise an owner makes the port the current destination,
// is told (22) and closed, and the method flag is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "fields/builtin_dialog.h"
#include "platform/draw/gdi_types.h"
#include "platform/serial/serial_port.h"

class Library;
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

// The remembered port settings: copied into every new port dialog and back
// on OK, for the whole run; they start at zero (the first port line, and
// the rate shows the line of any other rate).
struct RememberedPortSettings {
    uint16_t baudRate = 0;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
    uint8_t byteSize = 0;
    bool hardwareHandshake = false;
    bool xonXoff = false;
    int32_t portLine = 0;
    uint8_t firstCharacter = 0;
    uint8_t secondCharacter = 0;
};
RememberedPortSettings& RememberedPort();

// The port dialog's fields: list 100 the ports (texts 10304 on), field 110
// the rate (its lines text 10350, separated by "+"), parity 118 to 120,
// data bits 114 (7) and 115 (8), stop bits 116 (one) and 117 (two),
// handshake 121 (none), 122 (hardware), 123 (XON/XOFF), the two port
// characters 124 and 125. Lines 1 to 4 are serial ports; another line greys
// the rate.
constexpr int32_t FieldPortList = 100;
constexpr int32_t FieldPortRate = 110;
constexpr int32_t FieldSevenBits = 114;
constexpr int32_t FieldEightBits = 115;
constexpr int32_t FieldOneStopBit = 116;
constexpr int32_t FieldTwoStopBits = 117;
constexpr int32_t FieldNoParity = 118;
constexpr int32_t FieldOddParity = 119;
constexpr int32_t FieldEvenParity = 120;
constexpr int32_t FieldNoHandshake = 121;
constexpr int32_t FieldHardwareHandshake = 122;
constexpr int32_t FieldXonXoff = 123;
constexpr int32_t FieldFirstPortCharacter = 124;
constexpr int32_t FieldSecondPortCharacter = 125;
constexpr int32_t TextFirstPortName = 10304;
constexpr int32_t TextPortRates = 10350;
// A port that refused the line settings.
constexpr int16_t ErrorPortSettingsRefused = 1251;

// The rate line (from 1) that shows a rate: 110 gives 1 ... 57600 gives
// 14, any rate not in the table 11.
int32_t RateLineOf(uint32_t rate);

class PortSetupDialog : public BuiltInDialog {
public:
    static PortSetupDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    const platform::DCB& LineState() const { return m_state; }
    int32_t ChosenLine() const { return m_chosenLine; }

protected:
    explicit PortSetupDialog(VisualObject* owner);
    bool Ok() override;
    void Closing(bool store) override;

private:
    static bool IsSerialLine(int32_t line) { return line >= 1 && line <= 4; }
    void FillPorts();
    void TakeLine(int32_t line);
    void ShowSettings(int32_t line);
    void ReadSettings();
    void Remember() const;

    VisualObject* m_owner;
    platform::DCB m_state;
    String255 m_portName;
    int32_t m_chosenLine = 1;
    int32_t m_shownLine = 0;
    bool m_rateGreyed = false;
    uint8_t m_firstCharacter = 0;
    uint8_t m_secondCharacter = 0;

    friend int16_t OpenPortSetupDialog(VisualObject* owner);
};

// Command action 93 (without owner) and the destination windows (with
// themselves as owner): brings an open port dialog to the front or opens
// one; 1109 when it cannot be made.
int16_t OpenPortSetupDialog(VisualObject* owner);

// The font size dialog's fields: 10 the size (910 its label), 11 what kind
// of font it is, 3 the sizes offered.
constexpr int32_t FontSizeDialogKind = 650;
constexpr int32_t FieldFontSize = 10;
constexpr int32_t FieldFontSizeLabel = 910;
constexpr int32_t FieldFontKind = 11;
constexpr int32_t FieldFontSizes = 3;
constexpr int32_t TextFontSizeTitle = 5003; // "$": the font's name
constexpr int32_t TextTrueTypeFont = 5202;
constexpr int32_t TextScalableFont = 5203;
constexpr int32_t TextRasterFont = 5204;
constexpr int16_t ErrorBadFontSize = 5065;
// The notice the owner is given with the size chosen.
constexpr int16_t NotifyFontSizeChosen = 5;
constexpr int32_t LargestFontSize = 500;
constexpr size_t FontListLimit = 150;

// The sizes offered for a font that scales.
const std::vector<int32_t>& ScalableFontSizes();
// The point sizes of a raster font's enumerated heights and internal
// leadings at the resolution: ((height - leading) x 72 + resolution / 2) /
// resolution, those from 1 to 60 and 72, ascending, each once.
struct RasterFontMetrics {
    int32_t height = 0;
    int32_t internalLeading = 0;
};
std::vector<int32_t> RasterFontSizes(const std::vector<RasterFontMetrics>& fonts, int32_t resolution);

class FontSizeDialog : public BuiltInDialog {
public:
    static FontSizeDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;

protected:
    FontSizeDialog(VisualObject* owner, Library* fontLibrary, bool report);
    bool Ok() override;
    void Closing(bool store) override;

private:
    // The size typed, or 0 when it is no integer from 1 to 500.
    int32_t TypedSize() const;
    void FillSizes(int32_t fontIndex, int32_t size);

    VisualObject* m_owner;
    Library* m_fontLibrary;
    bool m_report;
    bool m_apply = false;

    friend int16_t OpenFontSizeDialog(int32_t fontIndex, int32_t size, bool report, Library* fontLibrary,
                                      VisualObject* owner);
};

// Opens the font size dialog for font entry fontIndex of the library's
// mapping (window or report fonts) at the size, closing an open one first;
// the owner is told the size chosen. 1109 when it cannot be made.
int16_t OpenFontSizeDialog(int32_t fontIndex, int32_t size, bool report, Library* fontLibrary,
                           VisualObject* owner);

// Draws bitmap resource `number` of the resource library with its top-left
// corner at (x, y) of the device context, at its own size, and gives its
// width and height; false (0 and 0, nothing drawn) when the resource
// library holds no such bitmap. The bitmaps are stored as true-colour
// images, so no palette is realised for them.
bool DrawResourceBitmap(platform::HDC dc, int32_t x, int32_t y, int32_t number, int32_t& width,
                        int32_t& height);
