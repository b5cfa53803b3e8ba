/*
 * Lets the user edit two parts of a window class from its design window: the menus of its bar and
 * the settings of its button strip. An editor loads the class's stored values into its fields,
 * changes them there, and on Apply writes them to the class, saves it and refreshes the design
 * window if that shows the part. Both reach the class through OpenClass, which hands out an
 * iterator the caller must delete. The menu editor applies while closing, by way of
 * m_applyOnClose; the strip editor applies in Ok, before it closes, so that bad input can be
 * refused.
 */
#include "fields/part_editors.h"

#include <cstring>

#include "core/host/toolbar_services.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/combo_fields.h"
#include "fields/list_field_base.h"
#include "fields/window_class_parts.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "platform/gui/message_beep.h"
#include "shell/dialogs/menu_names.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"

namespace {

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// A text read as an integer; false when it holds no number (an empty text
// is none either).
bool ReadNumber(const CountedString& text, int32_t& value) {
    return text.Length() != 0 && TextToInteger(text, value);
}

// The first word of a size text without '&' and '-': the characters before
// its first blank, or the whole text.
void SizeWord(const CountedString& text, CountedString& out) {
    // "&12 point" gives "12". A text that starts with a blank gives an empty word, which
    // ReadNumber then refuses.
    out.SetLength(0);
    for (int i = 0; i < text.Length(); ++i) {
        uint8_t c = text.Text()[i];
        if (c == ' ')
            break;
        if (c != '&' && c != '-')
            out.AppendChar(c);
    }
}

void ClearList(ListFieldBase& list) {
    // The selection is dropped first, and lines go from the last to the first so that the numbers
    // of those still to be deleted do not shift.
    list.SetCurrentLine(0, false);
    for (int32_t line = list.LineCount(); line >= 1; --line)
        list.DeleteLine(line);
}

} // namespace

// ---- PartEditor ----

PartEditor::PartEditor(int32_t kind, ContainerObject* designWindow, Library* library)
    : BuiltInDialog(kind, library), m_designWindow(designWindow),
      m_designSerial(designWindow != nullptr ? designWindow->Serial() : 0) {
    // The serial is kept beside the pointer so that Closing can tell whether the design window
    // still exists. The open functions below pass no library, so it is taken from the class
    // address.
    ClassAddress address;
    if (designWindow != nullptr)
        designWindow->GetClassAddress(address);
    m_classItem = address.item;
    if (m_library == nullptr)
        m_library = address.library;
}

// On success the caller owns the iterator and must delete it. On failure out is null, also when
// the iterator was made but reported an error, so there is nothing to free.
bool PartEditor::OpenClass(ClassObjectIterator*& out) {
    out = nullptr;
    if (m_library == nullptr || m_classItem == 0)
        return false;
    int16_t error = 0;
    out = new ClassObjectIterator(m_library, m_classItem, false, &error);
    if (error != 0) {
        delete out;
        out = nullptr;
    }
    return out != nullptr;
}

void PartEditor::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
}

void PartEditor::Closing(bool) {
    // The flag decides, not the store argument. It is cleared before Apply so that one request is
    // applied once, and the design window is checked because Apply works on it through the stored
    // pointer.
    bool apply = m_applyOnClose != 0;
    m_applyOnClose = 0;
    if (apply && VisualObject::IsVisualObject(m_designWindow, m_designSerial))
        Apply();
}

// ---- MenuListEditor ----

MenuListEditor::MenuListEditor(ContainerObject* designWindow, Library* library)
    : PartEditor(MenuListEditorKind, designWindow, library) {}

// Rebuilds the list from the class, dropping changes not yet applied, which is what the revert
// button relies on. The list is emptied before the class is opened, so it stays empty if that
// fails.
void MenuListEditor::LoadInstalledMenus() {
    ListFieldBase* list = List(FieldInstalledMenus);
    ClearList(*list);
    ClassObjectIterator* it = nullptr;
    if (!OpenClass(it))
        return;
    if (ListObject* menus = GetClassMenuList(*it)) {
        for (int32_t line = 1; line <= menus->LineCount(); ++line) {
            FullValueCell cell;
            menus->GetCellValue(line, 1, TypeAsStored, 0, cell, false);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            cell.GetText(bytes, length, false);
            String255 text;
            // Copies at most 255 bytes, the capacity of the text; a longer cell is cut.
            for (int32_t i = 0; i < length && i < 255; ++i)
                text.AppendChar(bytes[i]);
            int32_t number = 0;
            // A stored "*12" stands for menu number 12 and is replaced by that menu's title. A
            // lone "*" or a star followed by something that is no number is shown as it is stored.
            if (text.Length() > 1 && text.Text()[0] == '*') {
                String255 digits;
                for (int i = 1; i < text.Length(); ++i)
                    digits.AppendChar(text.Text()[i]);
                if (TextToInteger(digits, number))
                    GetMenuTitleText(nullptr, number, text);
            }
            list->InsertLine(0, text, 0);
        }
    }
    delete it;
}

// Builds a one-column list with a row for each installed menu, in the order shown, and puts it in
// place of the class's menu list. The rows are ready before the class is opened, so a failed
// ResetList leaves the class untouched and no iterator to delete.
void MenuListEditor::Apply() {
    ListFieldBase* installed = List(FieldInstalledMenus);
    ListHandle lines;
    if (lines.ResetList(1) != 0)
        return;
    FieldType type{TypeCharacter, 255, 0};
    lines.DefineColumn(1, type);
    lines.SetLineCount(installed->LineCount());
    for (int32_t line = 1; line <= installed->LineCount(); ++line) {
        String255 text;
        installed->GetLineText(line, text);
        FullValueCell cell;
        cell.SetData(TypeCharacter, text.Text(), text.Length(), 0);
        lines.SetCellValue(line, 1, cell, false);
    }
    ClassObjectIterator* it = nullptr;
    if (!OpenClass(it))
        return;
    SetClassMenuList(*it, *lines.List());
    it->Save(true);
    // The design window's bar takes the class's menus again.
    if (m_designWindow->m_menuBarPart != nullptr) {
        // Reads the class through the iterator, which therefore has to live until after this call.
        ToolbarServices().installClassParts(*it, *m_designWindow, m_library, m_classItem, true);
        m_designWindow->Invalidate(true, true);
    }
    delete it;
}

void MenuListEditor::AddCurrentMenu() {
    ListFieldBase* menus = List(FieldLibraryMenus);
    ListFieldBase* installed = List(FieldInstalledMenus);
    // The limit is tested before the selection, so a full bar beeps even when no menu is chosen. A
    // menu already installed is skipped silently.
    if (installed->LineCount() >= MaximumBarMenus) {
        Beep();
        return;
    }
    int32_t line = menus->CurrentLine();
    if (line < 1)
        return;
    String255 text;
    menus->GetLineText(line, text);
    for (int32_t n = 1; n <= installed->LineCount(); ++n) {
        String255 other;
        installed->GetLineText(n, other);
        if (other.Compare(text) == 0)
            return;
    }
    installed->InsertLine(0, text, 0);
}

void MenuListEditor::RemoveCurrentMenu() {
    ListFieldBase* installed = List(FieldInstalledMenus);
    int32_t line = installed->CurrentLine();
    if (line < 1)
        return;
    installed->DeleteLine(line);
    if (installed->LineCount() >= 1)
        installed->SetCurrentLine(std::min(line, installed->LineCount()), true);
}

void MenuListEditor::MoveCurrentMenu(int32_t by) {
    ListFieldBase* installed = List(FieldInstalledMenus);
    int32_t line = installed->CurrentLine();
    int32_t to = line + by;
    // A move past either end does nothing; the list does not wrap around.
    if (line < 1 || to < 1 || to > installed->LineCount())
        return;
    String255 text;
    installed->GetLineText(line, text);
    uint32_t value = installed->GetLineValue(line);
    installed->DeleteLine(line);
    installed->InsertLine(to, text, value);
    installed->SetCurrentLine(to, true);
}

void MenuListEditor::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    bool click = event == DialogEvent::Click;
    bool doubleClick = event == DialogEvent::DoubleClick;
    if ((click && identifier == FieldAddMenu) || (doubleClick && identifier == FieldLibraryMenus))
        AddCurrentMenu();
    else if ((click && identifier == FieldRemoveMenu) || (doubleClick && identifier == FieldInstalledMenus))
        RemoveCurrentMenu();
    else if (click && identifier == FieldMenuUp)
        MoveCurrentMenu(-1);
    else if (click && identifier == FieldMenuDown)
        MoveCurrentMenu(1);
    else if (click && identifier == FieldRevertMenus)
        LoadInstalledMenus();
    else if (event == DialogEvent::Ok) {
        // Set before CloseDialog, because Closing is where the flag is read and the menus are
        // applied.
        m_applyOnClose = 1;
        CloseDialog(true);
    } else if (event == DialogEvent::Cancel) {
        m_applyOnClose = 0;
        CloseDialog(false);
    }
}

void MenuListEditor::OnActivate(bool active) {
    PartEditor::OnActivate(active);
    if (active)
        LoadInstalledMenus();
}

// ---- StripSettingsEditor ----

StripSettingsEditor::StripSettingsEditor(ContainerObject* designWindow, Library* library)
    : PartEditor(StripSettingsEditorKind, designWindow, library) {}

void StripSettingsEditor::FillSizeList() {
    auto* sizes = dynamic_cast<ComboBoxField*>(FindChild(FieldStripFontSize, true));
    sizes->ClearLines();
    m_sizes.clear();
    // The resource texts set the length of the list: numbers are read in sequence until a text
    // does not begin with a number. m_sizes runs parallel to the box, entry n belonging to line n
    // + 1.
    for (int32_t number = FirstStripSizeText;; ++number) {
        String255 text, word;
        LoadResourceText(number, text);
        SizeWord(text, word);
        int32_t size = 0;
        if (!ReadNumber(word, size))
            break;
        m_sizes.push_back(size);
        sizes->AddLine(word);
    }
    if (!m_sizes.empty())
        sizes->SelectLine(1);
}

void StripSettingsEditor::ShowNumber(int32_t field, int32_t value) {
    String255 text;
    IntegerToText(value, text);
    SetFieldText(field, text);
}

void StripSettingsEditor::LoadSettings() {
    ClassObjectIterator* it = nullptr;
    ButtonStripSettings settings;
    // If the class cannot be opened, the fields show the values a new ButtonStripSettings starts
    // with.
    if (OpenClass(it)) {
        GetClassButtonStripSettings(*it, settings);
        delete it;
    }
    m_paneCount = settings.paneCount;
    m_helpPane = settings.helpPane;
    ShowNumber(FieldPaneCount, m_paneCount);
    ShowNumber(FieldHelpPane, m_helpPane);
    auto* fonts = dynamic_cast<ComboBoxField*>(FindChild(FieldStripFont, true));
    fonts->ClearLines();
    m_fontTags.clear();
    StyleValue style;
    style.SetFromFont(m_library, false, settings.font);
    int32_t chosen = 1;
    for (int32_t font = 0; font <= 13 && m_library != nullptr; ++font) {
        const FontSpec& spec = m_library->m_fonts[0][font];
        if (spec.face[0] == '\0')
            continue;
        fonts->AddLine(String255(spec.face));
        m_fontTags.push_back(font + 1);
        if (font == style.GetFontIndex())
            chosen = static_cast<int32_t>(m_fontTags.size());
    }
    if (!m_fontTags.empty())
        fonts->SelectLine(chosen);
    auto* sizes = dynamic_cast<ComboBoxField*>(FindChild(FieldStripFontSize, true));
    // Needs m_sizes from FillSizeList. A size that is not in the list leaves the selection as it
    // was.
    for (size_t n = 0; n < m_sizes.size(); ++n)
        if (m_sizes[n] == settings.font.size)
            sizes->SelectLine(static_cast<int32_t>(n + 1));
}

void StripSettingsEditor::AcceptPaneCount() {
    String255 text;
    GetFieldText(FieldPaneCount, text);
    int32_t value = 0;
    // A text that is no number, or a number above the maximum, is refused and the last accepted
    // count is shown again; a negative number becomes 0.
    if (ReadNumber(text, value) && value <= MaximumStripPanes)
        m_paneCount = value < 0 ? 0 : value;
    ShowNumber(FieldPaneCount, m_paneCount);
    // The help pane may not lie beyond the last pane: lowering the count from 5 to 3 with help
    // pane 4 makes the help pane 3.
    if (m_helpPane > m_paneCount) {
        m_helpPane = m_paneCount;
        ShowNumber(FieldHelpPane, m_helpPane);
    }
}

void StripSettingsEditor::AcceptHelpPane() {
    String255 text;
    GetFieldText(FieldHelpPane, text);
    int32_t value = 0;
    if (ReadNumber(text, value)) {
        if (value < 0)
            value = 0;
        // Unlike the count, a help pane that is too large is lowered, not refused: with 4 panes, 9
        // becomes 4. The limit is m_paneCount, so a changed count has to be accepted first.
        if (value > m_paneCount || value > MaximumStripPanes)
            value = m_paneCount;
        m_helpPane = value;
    }
    ShowNumber(FieldHelpPane, m_helpPane);
}

void StripSettingsEditor::Apply() {
    // Stays false on the early returns, which tells Ok that nothing was stored.
    m_applied = false;
    String255 countText, helpText;
    GetFieldText(FieldPaneCount, countText);
    GetFieldText(FieldHelpPane, helpText);
    int32_t count = 0, help = 0;
    if (!ReadNumber(countText, count) || !ReadNumber(helpText, help)) {
        Beep();
        return;
    }
    // What the fields hold is kept within the limits, as accepting them
    // keeps it.
    AcceptPaneCount();
    AcceptHelpPane();
    auto* fonts = dynamic_cast<ComboBoxField*>(FindChild(FieldStripFont, true));
    auto* sizes = dynamic_cast<ComboBoxField*>(FindChild(FieldStripFontSize, true));
    int32_t fontLine = -1, sizeLine = -1;
    String255 fontText, sizeText;
    fonts->GetSelectedLine(fontLine, fontText);
    sizes->GetSelectedLine(sizeLine, sizeText);
    int32_t font = fontLine >= 1 && fontLine <= static_cast<int32_t>(m_fontTags.size())
                       ? m_fontTags[static_cast<size_t>(fontLine - 1)] - 1
                       : 0;
    int32_t size = 0;
    if (!ReadNumber(sizeText, size))
        size = FallbackStripFontSize;
    ClassObjectIterator* it = nullptr;
    if (!OpenClass(it))
        return;
    ButtonStripSettings settings;
    // The stored settings are read first so that whatever is not set below keeps its value when
    // they are written back.
    GetClassButtonStripSettings(*it, settings);
    StyleValue style;
    style.kind = StyleFontSize;
    style.a = font;
    style.MakeFontSpec(settings.font, m_library, false, size, 0);
    settings.paneCount = m_paneCount;
    settings.helpPane = m_helpPane;
    SetClassButtonStripSettings(*it, settings);
    it->Save(true);
    m_applied = true;
    // The design window's strip takes the settings; the window grows or
    // shrinks by what the strip's height changed.
    if (m_designWindow->m_stripPart != nullptr) {
        // Compares the height the class now asks for with the one the window has. From 24 to 30
        // the difference is 6, and the bottom edge of both the window's own rectangle and the
        // native bounds moves down by 6; a negative difference moves them up.
        int32_t difference = GetClassButtonStripHeight(*it) - m_designWindow->m_stripHeight;
        if (difference != 0 && m_designWindow->m_nativeWindow != nullptr) {
            m_designWindow->m_stripHeight = static_cast<uint8_t>(m_designWindow->m_stripHeight + difference);
            Rect rect = m_designWindow->m_rect;
            rect.bottom = static_cast<int16_t>(rect.bottom + difference);
            m_designWindow->SetRect(rect);
            Rect bounds;
            m_designWindow->m_nativeWindow->GetWindowBounds(bounds);
            bounds.bottom = static_cast<int16_t>(bounds.bottom + difference);
            m_designWindow->m_nativeWindow->MoveTo(bounds, true);
        }
        m_designWindow->Invalidate(true, true);
        // Realising again makes the parts anew; the new strip takes the
        // settings.
        m_designWindow->Realise();
        // The strip pointer is read again here, since the part from before Realise has been
        // replaced.
        if (auto* strip = dynamic_cast<ButtonStripPart*>(m_designWindow->m_stripPart))
            InstallClassButtonStrip(*it, *strip, true);
    }
    delete it;
}

bool StripSettingsEditor::Ok() {
    // Applies before the dialog closes, so that a field without a number gives false instead of a
    // close that loses the input.
    Apply();
    if (!m_applied)
        return false;
    // Applied now: the closing step does not apply again.
    m_applyOnClose = 0;
    return true;
}

void StripSettingsEditor::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    // Leaving a number field corrects it at once, so a lowered pane count already limits the help
    // pane while the dialog is open.
    if (event == DialogEvent::LeaveField && identifier == FieldPaneCount)
        AcceptPaneCount();
    else if (event == DialogEvent::LeaveField && identifier == FieldHelpPane)
        AcceptHelpPane();
    else if (event == DialogEvent::Click && identifier == FieldRevertStrip)
        LoadSettings();
    else if (event == DialogEvent::Cancel) {
        m_applyOnClose = 0;
        CloseDialog(false);
    } else
        BuiltInDialog::HandleDialogEvent(event, identifier);
}

// ---- Opening ----

namespace {

// The editor of the kind made for the design window and its window opened;
// null when one is open already (it comes to the front) or the window
// cannot be made.
template <typename Editor> Editor* OpenEditor(int32_t kind, ContainerObject& designWindow) {
    // There is one editor of a kind at a time, whichever design window asks. Null for an open one
    // also keeps the callers from filling its fields again.
    if (BuiltInDialog* open = BuiltInDialog::Find(kind)) {
        open->m_nativeWindow->BringToFront(true);
        return nullptr;
    }
    auto* editor = new Editor(&designWindow, nullptr);
    return BuiltInDialog::OpenWindow(editor) != nullptr ? editor : nullptr;
}

} // namespace

void OpenMenuListEditor(ContainerObject& designWindow) {
    auto* editor = OpenEditor<MenuListEditor>(MenuListEditorKind, designWindow);
    if (editor == nullptr)
        return;
    ListFieldBase* menus = editor->List(FieldLibraryMenus);
    if (Library* library = editor->DialogLibrary()) {
        int32_t item = 0;
        String255 name;
        // The item number goes in and comes out, each call continuing after the item found last;
        // it is kept as the line's value.
        while (library->FindItemOfType(item, ClassTypeMenu, &name, true, false))
            menus->InsertLine(0, name, static_cast<uint32_t>(item));
    }
    if (menus->LineCount() >= 1)
        menus->SetCurrentLine(1, true);
    editor->LoadInstalledMenus();
}

void OpenStripSettingsEditor(ContainerObject& designWindow) {
    auto* editor = OpenEditor<StripSettingsEditor>(StripSettingsEditorKind, designWindow);
    if (editor == nullptr)
        return;
    editor->FillSizeList();
    editor->LoadSettings();
}
