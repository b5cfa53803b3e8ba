#include "output/setup_dialogs.h"

#include <cctype>

#include "core/core_errors.h"
#include "core/host/command_host.h"
#include "core/host/user_dialogs.h"
#include "fields/list_field_base.h"
#include "output/output_errors.h"
#include "output/report_settings.h"
#include "platform/settings/profile.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/printer/printer_device.h"

namespace {

// The longest line of the list, and what the section gives at most.
constexpr size_t PrinterLineLimit = 255;
constexpr size_t ProfileBufferSize = 4096;

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string ProfileValue(const char* section, const char* key) {
    std::string buffer(ProfileBufferSize, '\0');
    uint32_t n =
        platform::GetProfileString(section, key, "", buffer.data(), static_cast<uint32_t>(buffer.size()));
    buffer.resize(n);
    return buffer;
}

} // namespace

std::vector<std::string> PrinterPortLines(const std::string& printer, const std::string& value) {
    std::vector<std::string> lines;
    size_t start = value.find(',');
    // The driver comes first; without a comma there is no port.
    while (start != std::string::npos) {
        size_t end = value.find(',', start + 1);
        std::string item =
            Trimmed(value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
        if (item.empty())
            continue;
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

void FillPrinterList(ListFieldBase& list, bool selectCurrent) {
    list.SetCurrentLine(0, false);
    for (int32_t line = list.LineCount(); line >= 1; --line)
        list.DeleteLine(line);
    std::string names = ProfileValue("PrinterPorts", nullptr);
    String255 current;
    ThePrinterDevice().GetDeviceName(current);
    int32_t currentLine = 0;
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
            int32_t made = list.InsertLine(0, line, 0);
            if (selectCurrent && line.Compare(current) == 0)
                currentLine = made;
        }
    }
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
        TakeCurrentLine();
        BuiltInDialog::HandleDialogEvent(DialogEvent::Ok, identifier);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void PrinterChoiceDialog::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
    else
        CloseDialog(false);
}

bool PrinterChoiceDialog::Ok() {
    TakeCurrentLine();
    std::string text(reinterpret_cast<const char*>(m_chosen.Text()), static_cast<size_t>(m_chosen.Length()));
    bool selected = !text.empty() && ThePrinterDevice().SelectPrinter(text, true, false);
    CommandHost().setMethodFlag(selected);
    if (!selected) {
        ShowOkMessage(ErrorPrinterNotSelected, nullptr);
        return false;
    }
    CheckDestinationMenuItem(OutputToPrinter);
    if (m_owner != nullptr && VisualObject::IsVisualObject(m_owner) && m_owner->m_nativeWindow != nullptr &&
        !m_owner->m_nativeWindow->m_closed)
        m_owner->m_nativeWindow->Close(false);
    m_owner = nullptr;
    return true;
}

void PrinterChoiceDialog::Closing(bool store) {
    if (!store)
        CommandHost().setMethodFlag(false);
}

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
    FillPrinterList(*dialog->List(FieldPrinterList), true);
    dialog->TakeCurrentLine();
    return 0;
}

// ---------------------------------------------------------------------------
// The port dialog

int16_t OpenPortSetupDialog(VisualObject* owner) {
    (void)owner;
    return ErrorPortNotOpen;
}
