/*
 * Turns a packed page settings word into dialog fields and back. OpenDialogWindow94 copies the
 * stored word of the file or the port into the current report destination, opens the window and
 * calls Show, which fills the controls. Clicks on the two switching boxes then enable or disable
 * the fields that belong to them. On a storing close, Closing packs the fields again and writes
 * the word to the current destination and, for the file and the port, to the settings record.
 */
#include "output/text_page_window.h"

#include <string>

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "output/report_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"

namespace {

// The settings record's word of the file and the port destinations; 0 for
// the others.
int32_t SettingsOffsetOf(int16_t destination) {
    // Callers take 0 as "no word kept", so neither word may lie at offset 0 of the record.
    if (destination == 2)
        return SettingsFilePageWordOffset;
    if (destination == 3)
        return SettingsPortPageWordOffset;
    return 0;
}

// The lowest byte comes first: 42 04 50 00 (hexadecimal) gives 0x00500442. One unreadable byte
// makes the whole word 0, which means no length, form feed or width.
uint32_t ReadSettingsWord(int32_t offset) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!ProgramState().settings.settingsByte(offset + i, &byte))
            return 0;
        word |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return word;
}

// Must keep the byte order of ReadSettingsWord.
void WriteSettingsWord(int32_t offset, uint32_t word) {
    for (int32_t i = 0; i < 4; ++i)
        ProgramState().settings.setSettingsByte(offset + i, static_cast<uint8_t>(word >> (8 * i)));
}

// The field's text as a number of lines or characters; 0 when it is none.
uint32_t NumberOf(const CountedString& text) {
    if (text.IsEmpty())
        return 0;
    uint32_t value = 0;
    // Characters count from 1. Stopping after three keeps the value at 999 or less, which fits the
    // ten bits of the page length; a longer text gives 0 below.
    for (int32_t i = 1; i <= text.Length() && i <= PageFieldCharacters; ++i) {
        uint8_t c = text.At(i);
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return text.Length() > PageFieldCharacters ? 0 : value;
}

void SetNumber(BuiltInDialog& window, int32_t identifier, int32_t value) {
    String255 text;
    text.AssignCText(std::to_string(value).c_str());
    window.SetFieldText(identifier, text);
}

} // namespace

// A part that is 0 leaves its box off but still shows the usual number. 0x00500442 gives length
// 66, form feed on and width 80.
TextPageShown ShowTextPage(uint32_t pageSettings) {
    TextPageShown shown;
    uint32_t length = pageSettings & PageSettingsLengthMask;
    uint32_t width = pageSettings >> PageSettingsWidthShift;
    shown.lengthOn = length != 0;
    shown.length = length != 0 ? static_cast<int32_t>(length) : ShownPageLength;
    shown.formFeed = (pageSettings & PageSettingsFormFeed) != 0;
    shown.widthOn = width != 0;
    shown.width = width != 0 ? static_cast<int32_t>(width) : ShownLineWidth;
    return shown;
}

// The form feed bit does not depend on the length box. A checked box over the text 0 stores the
// same as an unchecked one, so it shows as off next time.
uint32_t TextPageFromFields(bool lengthOn, bool formFeed, const CountedString& length, bool widthOn,
                            const CountedString& width) {
    uint32_t word = 0;
    if (lengthOn)
        word |= NumberOf(length) & PageSettingsLengthMask;
    if (formFeed)
        word |= PageSettingsFormFeed;
    if (widthOn)
        word |= (NumberOf(width) & 0xFFFF) << PageSettingsWidthShift;
    return word;
}

uint32_t DestinationPageSettings(int16_t destination) {
    if (int32_t offset = SettingsOffsetOf(destination))
        return ReadSettingsWord(offset);
    return CurrentReportDestination().pageSettings;
}

TextPageWindow::TextPageWindow(int16_t destination)
    : BuiltInDialog(TextPageWindowKind, nullptr), m_destination(destination) {}

// Needs the window's controls, so it runs after OpenWindow. EnableFields comes last because it
// reads the boxes set here.
void TextPageWindow::Show(uint32_t pageSettings) {
    TextPageShown shown = ShowTextPage(pageSettings);
    Button(FieldPageLengthOn)->SetChecked(shown.lengthOn);
    Button(FieldFormFeed)->SetChecked(shown.formFeed);
    SetNumber(*this, FieldPageLength, shown.length);
    Button(FieldLineWidthOn)->SetChecked(shown.widthOn);
    SetNumber(*this, FieldLineWidth, shown.width);
    // The cast passes over a field that is missing or is no edit control.
    for (int32_t field : {FieldPageLength, FieldLineWidth})
        if (auto* edit = dynamic_cast<TextEditControl*>(FindChild(field, true)))
            edit->SetMaxLength(PageFieldCharacters);
    EnableFields();
}

void TextPageWindow::EnableFields() {
    bool length = Button(FieldPageLengthOn)->IsChecked();
    for (int32_t field : {FieldFormFeed, FieldPageLength, FieldPageLengthLabel})
        EnableField(field, length);
    bool width = Button(FieldLineWidthOn)->IsChecked();
    for (int32_t field : {FieldLineWidth, FieldLineWidthLabel})
        EnableField(field, width);
}

// Handles just the clicks that change which fields are enabled; the rest, the form feed box
// included, goes to the base class.
void TextPageWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && (identifier == FieldPageLengthOn || identifier == FieldLineWidthOn)) {
        EnableFields();
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void TextPageWindow::Closing(bool store) {
    if (!store)
        return;
    String255 length, width;
    GetFieldText(FieldPageLength, length);
    GetFieldText(FieldLineWidth, width);
    uint32_t word =
        TextPageFromFields(Button(FieldPageLengthOn)->IsChecked(), Button(FieldFormFeed)->IsChecked(), length,
                           Button(FieldLineWidthOn)->IsChecked(), width);
    // The current destination takes the word whatever its kind; the record is written only where
    // SettingsOffsetOf gives an offset.
    CurrentReportDestination().pageSettings = word;
    if (int32_t offset = SettingsOffsetOf(m_destination))
        WriteSettingsWord(offset, word);
}

// The kept word goes into the current destination before the window is made, so it stays there
// even when the window fails to open or closes without storing.
int16_t OpenDialogWindow94(VisualObject* owner, int16_t destination) {
    CloseTransientWindows();
    // The file and the port show the word they keep.
    if (SettingsOffsetOf(destination) != 0)
        CurrentReportDestination().pageSettings = DestinationPageSettings(destination);
    auto* window = new TextPageWindow(destination);
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    native->SetOwner(owner, true);
    window->Show(CurrentReportDestination().pageSettings);
    return 0;
}

int16_t OpenDialogWindow94Default() {
    return OpenDialogWindow94(nullptr, static_cast<int16_t>(CurrentReportDestination().type));
}
