/*
 * Chooses a printer line, a port with its line settings, or a font size through three dialogs, and
 * draws bitmap resources. An Open function deals with a dialog of its kind that is already open,
 * creates the window and then fills its fields. User events arrive in HandleDialogEvent, which
 * updates the dialog's state or fields and passes the remaining events to BuiltInDialog. The
 * printer and port dialogs act in Ok and report through the command host's method flag; the font
 * size dialog sends its owner a notice from Closing. Owners are plain pointers, so IsVisualObject
 * is asked before they are used. Port settings outlive their dialog in the shared RememberedPort
 * object.
 */
#include "output/setup_dialogs.h"

#include <algorithm>
#include <cctype>

#include "core/core_errors.h"
#include "core/host/command_host.h"
#include "core/host/user_dialogs.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/font_tables.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "output/report_settings.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/text.h"
#include "platform/gui/painting.h"
#include "platform/settings/profile.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/printer/printer_device.h"

namespace {

// The longest line of the list, and what the section gives at most.
constexpr size_t PrinterLineLimit = 255;
constexpr size_t ProfileBufferSize = 4096;

// Strips spaces but not tabs. A text of nothing but spaces becomes empty, which PrinterPortLines
// then skips.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(' ');
    // Both positions are inclusive, hence the + 1: " LPT1: " has first 1 and last 5, which gives
    // the five characters "LPT1:".
    return text.substr(first, last - first + 1);
}

// With a null key the profile call gives the names of all entries in the section, separated by
// zero characters; with a key it gives that entry's value. A missing entry gives an empty string.
std::string ProfileValue(const char* section, const char* key) {
    std::string buffer(ProfileBufferSize, '\0');
    uint32_t n =
        platform::GetProfileString(section, key, "", buffer.data(), static_cast<uint32_t>(buffer.size()));
    // Cut by the returned count and not at the first zero character, so that a list of names keeps
    // the zeros between them.
    buffer.resize(n);
    return buffer;
}

} // namespace

// Walks from comma to comma: start is the comma before an item, end the one after it. For printer
// "P" and value "drv,LPT1:,15,45" the result is the single line "P,LPT1:", because 15 and 45 begin
// with digits.
std::vector<std::string> PrinterPortLines(const std::string& printer, const std::string& value) {
    std::vector<std::string> lines;
    size_t start = value.find(',');
    // The driver comes first; without a comma there is no port.
    while (start != std::string::npos) {
        size_t end = value.find(',', start + 1);
        std::string item =
            Trimmed(value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        // Moved on before the tests below, whose continue would otherwise repeat the same item for
        // ever. After the last item end is npos, which ends the loop.
        start = end;
        if (item.empty())
            continue;
        // isalpha is undefined for negative values, which a plain char above 127 can be, so the
        // character is made unsigned first.
        unsigned char first = static_cast<unsigned char>(item[0]);
        if (!std::isalpha(first) && first != '\\')
            continue;
        std::string line = printer + "," + item;
        if (line.size() > PrinterLineLimit)
            line.resize(PrinterLineLimit);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads the section twice over: first the names of its entries, then the value of each name, which
// PrinterPortLines turns into lines. The current line is given up before the old lines are
// deleted.
void FillPrinterList(ListFieldBase& list, bool selectCurrent) {
    list.SetCurrentLine(0, false);
    // Deleted from the last line back, so the numbers of the lines still to be deleted do not
    // shift.
    for (int32_t line = list.LineCount(); line >= 1; --line)
        list.DeleteLine(line);
    std::string names = ProfileValue("PrinterPorts", nullptr);
    String255 current;
    ThePrinterDevice().GetDeviceName(current);
    int32_t currentLine = 0;
    // Names A and B, each followed by a zero, are 4 characters: A is taken at 0, B at 2, and at 4
    // the loop ends. A last name without its zero runs to the end of the text.
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find('\0', at);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue;
        for (const std::string& text : PrinterPortLines(name, ProfileValue("PrinterPorts", name.c_str()))) {
            String255 line;
            line.AssignBytes(255, static_cast<int32_t>(text.size()), text.data());
            // The whole line, printer and port, is compared with the device name, so a printer on
            // two ports is marked at the port in use. If several lines match, the last one
            // inserted counts.
            int32_t made = list.InsertLine(0, line, 0);
            if (selectCurrent && line.Compare(current) == 0)
                currentLine = made;
        }
    }
    // Selected once all lines are in. 0 means that no line matched or that no selection was asked
    // for.
    if (currentLine > 0)
        list.SetCurrentLine(currentLine, true);
    list.RefreshAll(false);
}

// ---------------------------------------------------------------------------
// The printer dialog

PrinterChoiceDialog::PrinterChoiceDialog(VisualObject* owner)
    : BuiltInDialog(PrinterChoiceDialogKind, nullptr), m_owner(owner) {}

PrinterChoiceDialog* PrinterChoiceDialog::Find() {
    return dynamic_cast<PrinterChoiceDialog*>(BuiltInDialog::Find(PrinterChoiceDialogKind));
}

// The text is emptied first, so without a current line it stays empty, which Ok treats as no
// choice.
void PrinterChoiceDialog::TakeCurrentLine() {
    ListFieldBase* list = List(FieldPrinterList);
    int32_t line = list->CurrentLine();
    m_chosen.SetLength(0);
    if (line >= 1 && line <= list->LineCount())
        list->GetLineText(line, m_chosen);
}

void PrinterChoiceDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (identifier == FieldPrinterList && event == DialogEvent::Click) {
        TakeCurrentLine();
        return;
    }
    if (identifier == FieldPrinterList && event == DialogEvent::DoubleClick) {
        // A double click is turned into the Ok event, so it runs through the same acceptance as
        // the button.
        TakeCurrentLine();
        BuiltInDialog::HandleDialogEvent(DialogEvent::Ok, identifier);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Gaining activation clears the current tool window; losing it closes the dialog without accepting
// a choice.
void PrinterChoiceDialog::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
    else
        CloseDialog(false);
}

// Returning false keeps the dialog open for another choice. The list is read again first, so a
// line that became current without a click counts too.
bool PrinterChoiceDialog::Ok() {
    TakeCurrentLine();
    std::string text(reinterpret_cast<const char*>(m_chosen.Text()), static_cast<size_t>(m_chosen.Length()));
    // An empty text stops here and does not reach SelectPrinter; it is reported in the same way as
    // a printer that cannot be selected.
    bool selected = !text.empty() && ThePrinterDevice().SelectPrinter(text, true, false);
    CommandHost().setMethodFlag(selected);
    if (!selected) {
        ShowOkMessage(ErrorPrinterNotSelected, nullptr);
        return false;
    }
    CheckDestinationMenuItem(OutputToPrinter);
    // The owner may have been destroyed while the dialog was open, so IsVisualObject has to come
    // before any access through the pointer. The m_closed test avoids closing its window twice.
    if (m_owner != nullptr && VisualObject::IsVisualObject(m_owner) && m_owner->m_nativeWindow != nullptr &&
        !m_owner->m_nativeWindow->m_closed)
        m_owner->m_nativeWindow->Close(false);
    m_owner = nullptr;
    return true;
}

// When store is true the flag keeps the value Ok gave it.
void PrinterChoiceDialog::Closing(bool store) {
    if (!store)
        CommandHost().setMethodFlag(false);
}

// If a dialog is already open it keeps the owner it was made with, and the one passed here is not
// used.
int16_t OpenPrinterChoiceDialog(VisualObject* owner) {
    if (PrinterChoiceDialog* open = PrinterChoiceDialog::Find()) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    CloseTransientWindows();
    auto* dialog = new PrinterChoiceDialog(owner);
    NativeWindow* native = BuiltInDialog::OpenWindow(dialog);
    if (native == nullptr)
        return ErrorOutOfMemory;
    // Filling makes the current printer's line current, so TakeCurrentLine must follow it to start
    // m_chosen with that line.
    FillPrinterList(*dialog->List(FieldPrinterList), true);
    dialog->TakeCurrentLine();
    return 0;
}

// ---------------------------------------------------------------------------
// The port dialog

namespace {

// The rates of the rate lines 1 to 14; line 11 stands for any other.
constexpr uint32_t RateOfLine[] = {110,  150,  300,  600, 1200,  1800,  2400,
                                   3600, 4800, 7200, 0,   19200, 38400, 57600};
constexpr int32_t OtherRateLine = 11;
// The number just before the rate text, so the search for port names cannot run into it. From
// 10304 on this leaves room for 46 names.
constexpr int32_t LastPortText = 10349;

// Splits the resource text at "+": "300+600" gives "300" and "600". Because the loop also runs at
// the end position, an empty text gives one empty line and a trailing "+" adds one.
std::vector<std::string> RateLines() {
    String255 text;
    LoadResourceText(TextPortRates, text);
    std::vector<std::string> lines;
    std::string all(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find('+', at);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The integer at the start of a text; 0 when it begins with none.
uint32_t IntegerOf(const CountedString& text) {
    // Positions in a counted string start at 1. Leading spaces are passed over and reading stops
    // at the first character that is no digit, so " 9600 x" gives 9600 and "abc" gives 0.
    uint32_t value = 0;
    int32_t i = 1;
    while (i <= text.Length() && text.At(i) == ' ')
        ++i;
    for (; i <= text.Length() && text.At(i) >= '0' && text.At(i) <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(text.At(i) - '0');
    return value;
}

} // namespace

// The object is made at the first call and handed out by reference, so what Remember writes is
// what the next dialog's constructor reads.
RememberedPortSettings& RememberedPort() {
    static RememberedPortSettings settings;
    return settings;
}

int32_t RateLineOf(uint32_t rate) {
    for (int32_t line = 1; line <= 14; ++line)
        if (line != OtherRateLine && RateOfLine[line - 1] == rate)
            return line;
    return OtherRateLine;
}

PortSetupDialog::PortSetupDialog(VisualObject* owner)
    : BuiltInDialog(PortSetupDialogKind, nullptr), m_owner(owner) {
    // The dialog works on its own copy, so closing it without OK leaves the remembered settings as
    // they were.
    const RememberedPortSettings& remembered = RememberedPort();
    m_state.BaudRate = remembered.baudRate;
    m_state.Parity = remembered.parity;
    m_state.StopBits = remembered.stopBits;
    m_state.ByteSize = remembered.byteSize;
    // One remembered flag stands for four fields of the line state: CTS and DSR flow on output,
    // and the DTR and RTS control modes. ReadSettings sets the same four together, which lets
    // ShowSettings and Remember look at fOutxCtsFlow alone.
    m_state.fOutxCtsFlow = m_state.fOutxDsrFlow = remembered.hardwareHandshake;
    m_state.fDtrControl =
        remembered.hardwareHandshake ? platform::DTR_CONTROL_HANDSHAKE : platform::DTR_CONTROL_DISABLE;
    m_state.fRtsControl =
        remembered.hardwareHandshake ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_DISABLE;
    m_state.fOutX = m_state.fInX = remembered.xonXoff;
    m_chosenLine = remembered.portLine > 0 ? remembered.portLine : 1;
    m_firstCharacter = remembered.firstCharacter;
    m_secondCharacter = remembered.secondCharacter;
}

PortSetupDialog* PortSetupDialog::Find() {
    return dynamic_cast<PortSetupDialog*>(BuiltInDialog::Find(PortSetupDialogKind));
}

// The names must be numbered without gaps, because the first empty text ends the list.
void PortSetupDialog::FillPorts() {
    ListFieldBase* list = List(FieldPortList);
    for (int32_t number = TextFirstPortName; number <= LastPortText; ++number) {
        String255 name;
        LoadResourceText(number, name);
        if (name.IsEmpty())
            break;
        list->InsertLine(0, name, 0);
    }
    // A remembered line that the list no longer reaches falls back to the first.
    // OpenPortSetupDialog therefore calls this before it selects the line.
    if (m_chosenLine > list->LineCount())
        m_chosenLine = 1;
}

// A line outside the list is still stored as chosen, but with an empty port name.
void PortSetupDialog::TakeLine(int32_t line) {
    ListFieldBase* list = List(FieldPortList);
    m_chosenLine = line;
    m_portName.SetLength(0);
    if (line >= 1 && line <= list->LineCount())
        list->GetLineText(line, m_portName);
}

// Brings m_state into the fields. The line is noted in m_shownLine because ReadSettings later
// needs to know which kind of port the fields were filled for.
void PortSetupDialog::ShowSettings(int32_t line) {
    m_shownLine = line;
    String255 text;
    text.AssignCText(std::to_string(m_firstCharacter).c_str());
    SetFieldText(FieldFirstPortCharacter, text);
    text.AssignCText(std::to_string(m_secondCharacter).c_str());
    SetFieldText(FieldSecondPortCharacter, text);
    m_rateGreyed = !IsSerialLine(line);
    EnableField(FieldPortRate, !m_rateGreyed);
    // For a port that is not serial the remaining fields keep what they showed, and ReadSettings
    // leaves them unread.
    if (m_rateGreyed)
        return;
    std::vector<std::string> lines = RateLines();
    // The line number counts from 1 and the vector from 0, hence the - 1 below. The length test
    // covers a resource text with fewer lines than the rate table.
    size_t rateLine = static_cast<size_t>(RateLineOf(m_state.BaudRate));
    text.AssignCText(rateLine <= lines.size() ? lines[rateLine - 1].c_str() : "");
    SetFieldText(FieldPortRate, text);
    // Any parity other than odd or even shows as none, so exactly one of the three buttons ends up
    // checked.
    int32_t parity = m_state.Parity == platform::ODDPARITY    ? FieldOddParity
                     : m_state.Parity == platform::EVENPARITY ? FieldEvenParity
                                                              : FieldNoParity;
    for (int32_t field : {FieldNoParity, FieldOddParity, FieldEvenParity})
        Button(field)->SetChecked(field == parity);
    Button(FieldSevenBits)->SetChecked(m_state.ByteSize == 7);
    // Everything but 7 counts as eight bits, so the initial byte size of 0 shows as 8 and is
    // stored as 8 when the fields of a serial port are read back.
    Button(FieldEightBits)->SetChecked(m_state.ByteSize != 7);
    Button(FieldOneStopBit)->SetChecked(m_state.StopBits != platform::TWOSTOPBITS);
    Button(FieldTwoStopBits)->SetChecked(m_state.StopBits == platform::TWOSTOPBITS);
    // Hardware handshake wins if both kinds are set, since one button at most may be checked.
    int32_t handshake = m_state.fOutxCtsFlow ? FieldHardwareHandshake
                        : m_state.fInX       ? FieldXonXoff
                                             : FieldNoHandshake;
    for (int32_t field : {FieldNoHandshake, FieldHardwareHandshake, FieldXonXoff})
        Button(field)->SetChecked(field == handshake);
}

// The reverse of ShowSettings: takes the fields into m_state and the two character codes.
void PortSetupDialog::ReadSettings() {
    String255 text;
    GetFieldText(FieldFirstPortCharacter, text);
    // Limited before it is narrowed to a byte: 300 becomes 255, where the cast alone would give
    // 44.
    m_firstCharacter = static_cast<uint8_t>(std::min<uint32_t>(IntegerOf(text), 255));
    GetFieldText(FieldSecondPortCharacter, text);
    m_secondCharacter = static_cast<uint8_t>(std::min<uint32_t>(IntegerOf(text), 255));
    // Asks for the line shown and not the one chosen, because a click has already moved the list
    // while the fields still belong to the previous port.
    if (!IsSerialLine(m_shownLine))
        return;
    GetFieldText(FieldPortRate, text);
    // A text that begins with no digit gives rate 0 here, and ConfigurePort is left to judge it.
    m_state.BaudRate = IntegerOf(text);
    m_state.Parity = Button(FieldOddParity)->IsChecked()    ? platform::ODDPARITY
                     : Button(FieldEvenParity)->IsChecked() ? platform::EVENPARITY
                                                            : platform::NOPARITY;
    m_state.ByteSize = Button(FieldSevenBits)->IsChecked() ? 7 : 8;
    m_state.StopBits = Button(FieldTwoStopBits)->IsChecked() ? platform::TWOSTOPBITS : platform::ONESTOPBIT;
    bool hardware = Button(FieldHardwareHandshake)->IsChecked();
    m_state.fOutxCtsFlow = m_state.fOutxDsrFlow = hardware;
    m_state.fDtrControl = hardware ? platform::DTR_CONTROL_HANDSHAKE : platform::DTR_CONTROL_DISABLE;
    m_state.fRtsControl = hardware ? platform::RTS_CONTROL_HANDSHAKE : platform::RTS_CONTROL_DISABLE;
    m_state.fOutX = m_state.fInX = Button(FieldXonXoff)->IsChecked();
}

void PortSetupDialog::Remember() const {
    RememberedPortSettings& remembered = RememberedPort();
    remembered.baudRate = static_cast<uint16_t>(std::min<uint32_t>(m_state.BaudRate, 0xFFFF));
    remembered.parity = m_state.Parity;
    remembered.stopBits = m_state.StopBits;
    remembered.byteSize = m_state.ByteSize;
    remembered.hardwareHandshake = m_state.fOutxCtsFlow;
    remembered.xonXoff = m_state.fInX;
    remembered.portLine = m_chosenLine;
    remembered.firstCharacter = m_firstCharacter;
    remembered.secondCharacter = m_secondCharacter;
}

void PortSetupDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (identifier == FieldPortList && (event == DialogEvent::Click || event == DialogEvent::DoubleClick)) {
        // The order matters: the fields are read while m_shownLine still names the old port, then
        // the new line is taken and shown. Showing first would overwrite what the user had just
        // entered. The settings carry over from one serial port to the next, as there is one
        // m_state for them all.
        ReadSettings();
        TakeLine(List(FieldPortList)->CurrentLine());
        ShowSettings(m_chosenLine);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void PortSetupDialog::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
    else
        CloseDialog(false);
}

bool PortSetupDialog::Ok() {
    ReadSettings();
    // Remembered before the port is tried, so settings that fail are still offered the next time
    // the dialog opens.
    Remember();
    int16_t error = OpenChannel(ChannelPort, m_portName, nullptr);
    if (error == 0) {
        // The port layer applies the two characters with the line.
        ThePortCharacters().first = m_firstCharacter;
        ThePortCharacters().second = m_secondCharacter;
        bool unused = false;
        error = ChannelFile(ChannelPort).ConfigurePort(&m_state, unused, nullptr);
        if (error != 0) {
            // A line the port refused is no line set: the port is not left
            // open with its old settings.
            CloseChannel(ChannelPort);
            // Codes below 100 get no message from this method, so a refusal with such a code is
            // replaced by 1251, which passes the test below and is shown.
            if (error < 100)
                error = ErrorPortSettingsRefused;
        }
    }
    if (error != 0) {
        CommandHost().setMethodFlag(false);
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return false;
    }
    // Without a living owner the port is opened but the report destination stays as it was. The
    // owner is notified before its window is closed, and the window is tested after the notice,
    // which may have closed it.
    if (m_owner != nullptr && VisualObject::IsVisualObject(m_owner)) {
        CheckDestinationMenuItem(OutputToPort);
        m_owner->Notify(NotifyPortChosen, 0, 0);
        if (m_owner->m_nativeWindow != nullptr && !m_owner->m_nativeWindow->m_closed)
            m_owner->m_nativeWindow->Close(false);
    }
    m_owner = nullptr;
    CommandHost().setMethodFlag(true);
    return true;
}

// A close without storing clears the flag; after a successful Ok it stays set.
void PortSetupDialog::Closing(bool store) {
    if (!store)
        CommandHost().setMethodFlag(false);
}

int16_t OpenPortSetupDialog(VisualObject* owner) {
    if (PortSetupDialog* open = PortSetupDialog::Find()) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    CloseTransientWindows();
    auto* dialog = new PortSetupDialog(owner);
    NativeWindow* native = BuiltInDialog::OpenWindow(dialog);
    if (native == nullptr)
        return ErrorOutOfMemory;
    // FillPorts may correct m_chosenLine, so it comes before the selection. TakeLine then supplies
    // the port name that Ok opens even if the user never clicks the list, and ShowSettings fills
    // the fields.
    dialog->FillPorts();
    ListFieldBase* list = dialog->List(FieldPortList);
    list->SetCurrentLine(dialog->m_chosenLine, true);
    list->RefreshAll(false);
    dialog->TakeLine(dialog->m_chosenLine);
    dialog->ShowSettings(dialog->m_chosenLine);
    return 0;
}

// ---------------------------------------------------------------------------
// The font size dialog

namespace {

// What EnumerateFont gathers over one enumeration: whether any font of the face scales, whether
// any is TrueType, and the metrics of the raster ones.
struct EnumeratedFonts {
    bool scalable = false;
    bool trueType = false;
    std::vector<RasterFontMetrics> raster;
};

// Called once per font; data carries the address of the EnumeratedFonts to fill. A nonzero result
// asks for the next font and 0 ends the enumeration. Any font without the raster bit counts as
// scalable.
int EnumerateFont(const platform::LOGFONT*, const platform::TEXTMETRIC* metrics, platform::DWORD fontType,
                  intptr_t data) {
    auto& fonts = *reinterpret_cast<EnumeratedFonts*>(data);
    if ((fontType & platform::TRUETYPE_FONTTYPE) != 0)
        fonts.trueType = true;
    if ((fontType & platform::RASTER_FONTTYPE) == 0) {
        fonts.scalable = true;
        return 1;
    }
    if (metrics != nullptr)
        fonts.raster.push_back(RasterFontMetrics{static_cast<int32_t>(metrics->tmHeight),
                                                 static_cast<int32_t>(metrics->tmInternalLeading)});
    // Ends the enumeration once 150 raster fonts are held.
    return fonts.raster.size() < FontListLimit ? 1 : 0;
}

} // namespace

const std::vector<int32_t>& ScalableFontSizes() {
    static const std::vector<int32_t> sizes = {6,  8,  9,  10, 12, 14, 15, 16, 18,
                                               19, 20, 22, 24, 28, 36, 48, 60, 72};
    return sizes;
}

std::vector<int32_t> RasterFontSizes(const std::vector<RasterFontMetrics>& fonts, int32_t resolution) {
    std::vector<int32_t> sizes;
    // Also keeps the division below from dividing by zero.
    if (resolution <= 0)
        return sizes;
    for (const RasterFontMetrics& font : fonts) {
        // Adding half the resolution rounds to the nearest point: height 16 with leading 3 at 96
        // dots per inch gives (13 x 72 + 48) / 96 = 984 / 96, so 10.
        int32_t size = ((font.height - font.internalLeading) * 72 + resolution / 2) / resolution;
        if ((size >= 1 && size <= 60) || size == 72)
            sizes.push_back(size);
    }
    // unique drops equal neighbours only, so the sizes have to be sorted first.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

FontSizeDialog::FontSizeDialog(VisualObject* owner, Library* fontLibrary, bool report)
    : BuiltInDialog(FontSizeDialogKind, nullptr), m_owner(owner), m_fontLibrary(fontLibrary),
      m_report(report) {}

FontSizeDialog* FontSizeDialog::Find() {
    return dynamic_cast<FontSizeDialog*>(BuiltInDialog::Find(FontSizeDialogKind));
}

// Finds the face name, puts it in the title, enumerates the face's fonts on the device concerned
// and offers sizes to suit. It needs the window to exist, since it sets the title and the fields
// directly.
void FontSizeDialog::FillSizes(int32_t fontIndex, int32_t size) {
    String255 face;
    FontMapping::GetPlatformFontName(m_fontLibrary, m_report, fontIndex, face);
    // The index is tested because it selects an entry of the local table below.
    if (face.IsEmpty() && m_fontLibrary == nullptr && fontIndex >= 0 && fontIndex < FontTableEntries) {
        // Without a library the design's fonts are the default mapping's.
        FontSpec defaults[FontTableEntries];
        DefaultFontTable(m_report, defaults);
        face.AssignCText(defaults[fontIndex].face);
    }
    String255 title;
    LoadResourceText(TextFontSizeTitle, title);
    std::string titleText(reinterpret_cast<const char*>(title.Text()), static_cast<size_t>(title.Length()));
    // The first "$" is replaced by the face name; a title without one stays as it is.
    if (size_t at = titleText.find('$'); at != std::string::npos)
        titleText.replace(at, 1, face.CText());
    title.AssignBytes(255, static_cast<int32_t>(std::min<size_t>(titleText.size(), 255)), titleText.data());
    m_nativeWindow->SetTitle(title);
    String255 text;
    text.AssignCText(std::to_string(size).c_str());
    SetFieldText(FieldFontSize, text);
    // Three digits are enough for the largest size, 500, and TypedSize rejects anything longer.
    if (auto* edit = dynamic_cast<TextEditControl*>(FindChild(FieldFontSize, true)))
        edit->SetMaxLength(3);

    // The fonts of the face where the design is shown: the printer's for a
    // report, the screen's for a window.
    EnumeratedFonts fonts;
    // Stands in when no device context can be had. No fonts are enumerated then either, so the
    // fixed sizes are offered and the value is not used.
    int32_t resolution = 96;
    if (m_report) {
        platform::HDC context = ThePrinterDevice().CreateInformationContext();
        if (context != nullptr) {
            platform::EnumFonts(context, face.CText(), EnumerateFont, reinterpret_cast<intptr_t>(&fonts));
            resolution = platform::GetDeviceCaps(context, platform::LOGPIXELSY);
            platform::DeleteDC(context);
        }
    } else {
        platform::HWND main = ProgramMainWindow();
        platform::HDC context = platform::GetDC(main);
        if (context != nullptr) {
            platform::EnumFonts(context, face.CText(), EnumerateFont, reinterpret_cast<intptr_t>(&fonts));
            resolution = platform::GetDeviceCaps(context, platform::LOGPIXELSY);
            // A context borrowed with GetDC goes back through ReleaseDC, while the printer's,
            // created for this call, is destroyed with DeleteDC.
            platform::ReleaseDC(main, context);
        }
    }
    // Raster sizes are used only if no scalable font of the face turned up. A face for which
    // nothing was enumerated is treated as scalable.
    bool raster = !fonts.scalable && !fonts.raster.empty();
    LoadResourceText(raster ? TextRasterFont : fonts.trueType ? TextTrueTypeFont : TextScalableFont, text);
    SetFieldText(FieldFontKind, text);
    std::vector<int32_t> sizes = raster ? RasterFontSizes(fonts.raster, resolution) : ScalableFontSizes();
    ListFieldBase* list = List(FieldFontSizes);
    int32_t current = 0;
    for (int32_t offered : sizes) {
        text.AssignCText(std::to_string(offered).c_str());
        // The size is also stored as the line's value, by which a typed size is looked up when the
        // field is left.
        int32_t line = list->InsertLine(0, text, static_cast<uint32_t>(offered));
        if (offered == size)
            current = line;
    }
    if (current > 0)
        list->SetCurrentLine(current, true);
    list->RefreshAll(false);
}

// Takes digits only, without spaces or sign: "012" gives 12, while "501", "000" and "1a" give 0,
// the mark of an unusable size.
int32_t FontSizeDialog::TypedSize() const {
    String255 text;
    GetFieldText(FieldFontSize, text);
    if (text.IsEmpty() || text.Length() > 3)
        return 0;
    int32_t value = 0;
    for (int32_t i = 1; i <= text.Length(); ++i) {
        if (text.At(i) < '0' || text.At(i) > '9')
            return 0;
        value = value * 10 + (text.At(i) - '0');
    }
    return value >= 1 && value <= LargestFontSize ? value : 0;
}

void FontSizeDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (identifier == FieldFontSize && event == DialogEvent::LeaveField) {
        int32_t size = TypedSize();
        ListFieldBase* list = List(FieldFontSizes);
        if (size == 0) {
            ShowOkMessage(ErrorBadFontSize, nullptr);
            // The focus goes back to the size field so that the entry can be corrected.
            if (VisualObject* field = FindChild(FieldFontSize, true))
                SetFocusObject(field);
            return;
        }
        // Matched by value and not by text, so a typed "012" finds the line of 12.
        list->SetCurrentLine(list->FindLineByValue(static_cast<uint32_t>(size)), true);
        return;
    }
    if (identifier == FieldFontSizes && event == DialogEvent::Click) {
        ListFieldBase* list = List(FieldFontSizes);
        int32_t line = list->CurrentLine();
        if (line >= 1 && line <= list->LineCount()) {
            String255 text;
            list->GetLineText(line, text);
            SetFieldText(FieldFontSize, text);
        }
        return;
    }
    if (identifier == FieldFontSizes && event == DialogEvent::DoubleClick) {
        // The click is handled first because Closing takes the size from the text field, not from
        // the list.
        HandleDialogEvent(DialogEvent::Click, identifier);
        BuiltInDialog::HandleDialogEvent(DialogEvent::Ok, identifier);
        return;
    }
    if (event == DialogEvent::Cancel)
        m_apply = false;
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void FontSizeDialog::OnActivate(bool active) {
    if (!active) {
        m_apply = false;
        CloseDialog(false);
    }
}

// Accepts without checking the size: Closing looks at it, and an unusable one closes the dialog
// with no notice to the owner.
bool FontSizeDialog::Ok() {
    m_apply = true;
    return true;
}

// Decides by m_apply, which Ok sets and cancelling or losing activation clears, and not by the
// argument. The size is read here, while the fields can still be asked.
void FontSizeDialog::Closing(bool) {
    if (!m_apply || m_owner == nullptr || !VisualObject::IsVisualObject(m_owner))
        return;
    if (int32_t size = TypedSize())
        m_owner->Notify(NotifyFontSizeChosen, size, 0);
}

int16_t OpenFontSizeDialog(int32_t fontIndex, int32_t size, bool report, Library* fontLibrary,
                           VisualObject* owner) {
    // An open dialog is replaced and not brought forward, since its title and sizes belong to
    // another request. Its m_apply is still false, so its owner hears nothing, and closed windows
    // are deleted before the new dialog is made.
    if (FontSizeDialog* open = FontSizeDialog::Find()) {
        open->CloseDialog(false);
        DeleteClosedWindows();
    }
    auto* dialog = new FontSizeDialog(owner, fontLibrary, report);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    dialog->FillSizes(fontIndex, size);
    return 0;
}

bool DrawResourceBitmap(platform::HDC dc, int32_t x, int32_t y, int32_t number, int32_t& width,
                        int32_t& height) {
    width = 0;
    height = 0;
    platform::HBITMAP bitmap = platform::LoadBitmap(ResourceLibrary(), number);
    if (bitmap == nullptr)
        return false;
    platform::BITMAP size{};
    platform::GetObject(bitmap, sizeof size, &size);
    width = size.bmWidth;
    height = size.bmHeight;
    // BitBlt copies between device contexts, so the bitmap is selected into a memory context that
    // matches the target.
    platform::HDC memory = platform::CreateCompatibleDC(dc);
    platform::HGDIOBJ previous = platform::SelectObject(memory, bitmap);
    platform::BitBlt(dc, x, y, width, height, memory, 0, 0, platform::SRCCOPY);
    // The old object is selected back first, because a bitmap cannot be deleted while a context
    // holds it. Both the context and the loaded bitmap belong to this function and are deleted
    // here.
    platform::SelectObject(memory, previous);
    platform::DeleteDC(memory);
    platform::DeleteObject(bitmap);
    return true;
}
