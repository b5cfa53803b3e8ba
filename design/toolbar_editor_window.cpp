/*
 * Puts up the dialog that edits one class's toolbar and carries the edits back to the class. The
 * items are read into a list held by the preview panel; field events change the panel's current
 * row in that list, and the panel's selection in turn decides what the fields show. Name, flags
 * and number go through the kept class accessor and are saved at once, while the items stay in the
 * list until Closing is told to store them. The fields and panel are found through the window's
 * children, so Open builds the contents after the window exists.
 */
#include "design/toolbar_editor_window.h"

#include <memory>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/rows/field_types.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "fields/combo_fields.h"
#include "fields/text_button_control.h"
#include "fields/toolbar_design_editor.h"
#include "library/manage/open_libraries.h"
#include "library/store/toolbar_item.h"
#include "method/run/method_names.h"
#include "method/store/method_rows.h"
#include "method/store/toolbar_class_storage.h"
#include "shell/dialogs/menu_names.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

// The preview's bottom in the two looks.
constexpr int16_t PreviewBottom = 29;
constexpr int16_t PreviewBottomThreeD = 31;
// The least method number a number typed as the method reference may
// give (the most is the last method number of a class).
constexpr int32_t FirstTypedMethod = 1;
// The item kinds the radio buttons choose, and the option bits.
constexpr int16_t FirstChosenKind = ToolbarPushButton;
constexpr int16_t ChosenKindCount = 4;
constexpr int16_t OptionBitCount = 3;
// The palette's first lines: the pseudo-icons of the separator and the
// list field, written after five blanks, and the divider of 25 asterisks
// with no icon.
constexpr uint32_t SeparatorIcon = 220;
constexpr uint32_t ListFieldIcon = 221;
// Line value of the divider. The double click handler tests for it, so the divider never becomes
// an item's icon.
constexpr uint32_t NoIcon = 0xFFFFFFFF;
constexpr const char* PaletteIndent = "     ";
constexpr int PaletteDividerLength = 25;
constexpr int32_t TextPaletteSeparator = 3287;
constexpr int32_t TextPaletteListField = 3288;
// The "#" variables that hold lists.
constexpr int16_t FirstHashList = 231;
// Both ends count as lists, so the range covers eight variables: 231 and 238 pass, 230 and 239 do
// not.
constexpr int16_t LastHashList = 238;

// Copies the class's stored items, in the order they are read, into a new list that the caller
// owns. Later edits touch this copy, not the class.
std::unique_ptr<ToolbarItemList> ItemsOf(ClassMethodTable& component) {
    auto items = std::make_unique<ToolbarItemList>(false);
    for (const ToolbarItem& item : ReadToolbarClassItems(component))
        items->WriteItem(0, item);
    return items;
}

} // namespace

ToolbarEditorWindow::ToolbarEditorWindow(const ClassMethodTable& component, Library* library)
    : BuiltInDialog(ToolbarEditorKind, library, ToolbarClassEditorKind) {
    m_component.CopyFrom(component);
    // The items are written as the editor goes unless it was cancelled.
    SetStoreOnClose(true);
}

ToolbarEditorWindow* ToolbarEditorWindow::Open(const ClassMethodTable& component, Library* library) {
    auto* editor = new ToolbarEditorWindow(component, library);
    if (BuiltInDialog::OpenWindow(editor) == nullptr)
        return nullptr;
    editor->Build();
    return editor;
}

// The order matters: the preview panel must exist before ShowHeader sets its tips flag and before
// ShowDetails reads its items, and the number list must have its lines before ShowHeader selects
// one.
void ToolbarEditorWindow::Build() {
    // The preview toolbar along the top, across the window (the
    // placeholder's place only: a label takes no presses).
    if (VisualObject* placeholder = FindChild(ToolbarFieldPreview, true)) {
        // Taken as a copy because the placeholder is deleted before the rectangle is used. The
        // right edge stays as the template gives it; the other three are replaced.
        Rect rect = placeholder->m_rect;
        rect.left = -1;
        rect.top = -1;
        rect.bottom = ThreeDLook() ? PreviewBottomThreeD : PreviewBottom;
        delete placeholder;
        // Ownership of the item list passes on here. From now on the edited items are reached
        // through Panel()->Items().
        m_part = MakeDesignToolbarPart(*this, ItemsOf(m_component), m_library, *this, rect);
    }
    // The palette in place of the template's list.
    if (VisualObject* placeholder = FindChild(ToolbarFieldPalette, true)) {
        // The palette keeps the placeholder's field number, which is how its double clicks are
        // recognised in HandleDialogEvent.
        m_palette = new ItemPalette(static_cast<int16_t>(ToolbarFieldPalette), nullptr, placeholder->m_rect);
        m_palette->CopyPropertiesFrom(*placeholder);
        ReplaceChild(m_palette, placeholder);
        delete placeholder;
    }
    if (auto* numbers = dynamic_cast<ComboBoxField*>(FindChild(ToolbarFieldNumber, true))) {
        String255 text;
        LoadResourceText(TextToolbarNumbers, text);
        // A line's position is the toolbar number itself: ShowHeader selects line n for number n,
        // and a click stores the selected line. Reordering the resource text would change what the
        // stored numbers mean to the user.
        numbers->SetLinesFromText(text);
    }
    FillPalette();
    ShowHeader();
    ShowDetails();
    Realise();
    Invalidate(true, true);
}

void ToolbarEditorWindow::FillPalette() {
    if (m_palette == nullptr)
        return;
    // The separator and the list field, each written from the sixth
    // column, then the divider before the icons.
    for (int32_t line = 1; line <= 2; ++line) {
        String255 name, text;
        LoadResourceText(line == 1 ? TextPaletteSeparator : TextPaletteListField, name);
        text.AssignCText(PaletteIndent);
        text.Append(name);
        // The value stored with the line is what a double click reads back through GetLineValue.
        m_palette->InsertLine(0, text, line == 1 ? SeparatorIcon : ListFieldIcon);
    }
    String255 divider;
    for (int n = 0; n < PaletteDividerLength; ++n)
        divider.AppendChar('*');
    m_palette->InsertLine(0, divider, NoIcon);
    m_palette->SetCurrentLine(1, false);
}

// Null until Build has made the part, and also when the template had no preview placeholder or the
// part's first child is not a toolbar panel.
ToolbarPanel* ToolbarEditorWindow::Panel() const {
    return m_part != nullptr ? dynamic_cast<ToolbarPanel*>(m_part->FirstChild()) : nullptr;
}

// A selection past the end of the list counts as none: with 4 rows, a selected item of 5 gives 0.
// A result other than 0 also proves that the panel exists, and the callers use Panel() unchecked
// on the strength of that.
int32_t ToolbarEditorWindow::CurrentItem() const {
    ToolbarPanel* panel = Panel();
    return panel != nullptr && panel->m_selectedItem <= panel->Items().RowCount() ? panel->m_selectedItem : 0;
}

void ToolbarEditorWindow::ShowHeader() {
    ToolbarClassHeader header;
    ReadToolbarClassHeader(m_component, header);
    if (TextButtonControl* a = Button(ToolbarFieldOptionA))
        a->SetChecked(header.canFloat != 0);
    if (TextButtonControl* b = Button(ToolbarFieldOptionB))
        b->SetChecked(header.tips != 0);
    // A toolbar without a name gets the class's title, stored and saved as the editor opens. This
    // stays in the class even when the editor is then cancelled, since cancelling holds back the
    // items alone.
    if (header.name.Length() == 0) {
        GetMenuTitleText(m_component.GetLibrary(), m_component.Item(), header.name);
        SetToolbarName(m_component, header.name);
        SaveHeader();
    }
    SetFieldText(ToolbarFieldName, header.name);
    ShowTips(header.tips != 0);
    if (auto* numbers = dynamic_cast<ComboBoxField*>(FindChild(ToolbarFieldNumber, true)))
        numbers->SelectLine(header.number == 0 ? 1 : header.number);
}

// Turning tips off just clears the panel's flag; the hover timer is started here but not stopped
// here.
void ToolbarEditorWindow::ShowTips(bool tips) {
    if (ToolbarPanel* panel = Panel())
        panel->m_tips = tips ? 1 : 0;
    if (tips)
        StartHoverTimer();
}

// Brings the item fields in line with the current row. It runs after a selection, a change of kind
// and an undo, and changes no item, so it can be called whenever the two may differ.
void ToolbarEditorWindow::ShowDetails() {
    int32_t row = CurrentItem();
    ToolbarPanel* panel = Panel();
    int16_t kind = row != 0 ? panel->Items().GetItemType(row) : 0;
    // A separator has no texts, kind choice or options to edit, so it is shown the same way as no
    // selection at all.
    bool details = row != 0 && kind != ToolbarSeparator;
    for (int32_t field : {ToolbarFieldFirstText, ToolbarFieldSecondText, ToolbarFieldDataName, ToolbarFieldMethod})
        EnableField(field, details);
    for (int32_t n = 0; n < ChosenKindCount; ++n) {
        EnableField(ToolbarFieldFirstKind + n, details);
        // Kinds and radio fields run in step: kind 4 is the third choice, n = 2, so field 88 is
        // checked. Without details all four are cleared.
        if (TextButtonControl* radio = Button(ToolbarFieldFirstKind + n))
            radio->SetChecked(details && kind == FirstChosenKind + n);
    }
    String255 empty;
    if (!details) {
        for (int32_t n = 0; n < OptionBitCount; ++n)
            EnableField(ToolbarFieldFirstBit + n, false);
        for (int32_t field : {ToolbarFieldSecondText, ToolbarFieldDataName, ToolbarFieldMethod,
                              ToolbarFieldThirdText, ToolbarCaptionSecondText, ToolbarCaptionDataName,
                              ToolbarCaptionMethod, ToolbarCaptionThirdText})
            ShowField(field, false);
        SetFieldText(ToolbarFieldFirstText, empty);
        return;
    }
    ToolbarItemList& items = panel->Items();
    bool listField = kind == ToolbarListField;
    for (int32_t field :
         {ToolbarFieldMethod, ToolbarCaptionMethod, ToolbarFieldThirdText, ToolbarCaptionThirdText})
        ShowField(field, true);
    ShowField(ToolbarFieldDataName, listField);
    ShowField(ToolbarCaptionDataName, listField);
    ShowField(ToolbarFieldSecondText, !listField);
    ShowField(ToolbarCaptionSecondText, !listField);
    // Bit 0 can be set for every kind shown here; bits 1 and 2 belong to one kind each. A bit that
    // does not apply is disabled, yet its check mark still shows the stored flag.
    const bool bitFor[OptionBitCount] = {true, kind == ToolbarCheckButton, kind == ToolbarRadioButton};
    for (int16_t n = 0; n < OptionBitCount; ++n) {
        EnableField(ToolbarFieldFirstBit + n, bitFor[n]);
        if (TextButtonControl* check = Button(ToolbarFieldFirstBit + n))
            check->SetChecked(items.GetFlag(n, row));
    }
    String255 text;
    items.GetItemText(row, ToolbarItemColumnName, text);
    SetFieldText(ToolbarFieldFirstText, text);
    // The second text and the data name exclude each other. The hidden one is emptied and disabled
    // on screen, but its column in the item list is left alone, so switching the kind back finds
    // the old text again.
    if (listField) {
        SetFieldText(ToolbarFieldSecondText, empty);
        EnableField(ToolbarFieldSecondText, false);
        items.GetItemText(row, ToolbarItemColumnText2, text);
        SetFieldText(ToolbarFieldDataName, text);
    } else {
        SetFieldText(ToolbarFieldDataName, empty);
        EnableField(ToolbarFieldDataName, false);
        items.GetItemText(row, ToolbarItemColumnText1, text);
        SetFieldText(ToolbarFieldSecondText, text);
    }
    items.GetItemText(row, ToolbarItemColumnText3, text);
    SetFieldText(ToolbarFieldMethod, text);
    items.GetItemText(row, ToolbarItemColumnText4, text);
    SetFieldText(ToolbarFieldThirdText, text);
}

// The row passed in is not needed: ShowDetails takes the selection from the panel, so the panel
// must have set it before this call.
void ToolbarEditorWindow::DesignRowSelected(int32_t) {
    ShowDetails();
}

void ToolbarEditorWindow::Rebuild() {
    if (ToolbarPanel* panel = Panel())
        panel->Rebuild(panel->m_rect.left);
}

void ToolbarEditorWindow::AcceptName() {
    String255 name;
    GetFieldText(ToolbarFieldName, name);
    if (name.Length() != 0) {
        SetToolbarName(m_component, name);
        SaveHeader();
        // The panels shown of this toolbar take the name.
        if (ToolbarHost* host = ProgramToolbarHost())
            host->FindToolbarControl(m_component.GetLibrary(), m_component.Item(), name);
        return;
    }
    // An empty name is refused: the stored one (or the class's) comes back.
    ToolbarClassHeader header;
    // The header is read again rather than remembered, so the field returns to what the class
    // holds now.
    ReadToolbarClassHeader(m_component, header);
    if (header.name.Length() == 0)
        GetMenuTitleText(m_component.GetLibrary(), m_component.Item(), header.name);
    SetFieldText(ToolbarFieldName, header.name);
}

void ToolbarEditorWindow::AcceptItemText(int32_t field) {
    int32_t row = CurrentItem();
    if (row == 0)
        return;
    // Any field other than the first two falls to the last column, so a new text field needs its
    // own case here. The caller passes just the three text fields.
    int16_t column = field == ToolbarFieldFirstText    ? ToolbarItemColumnName
                     : field == ToolbarFieldSecondText ? ToolbarItemColumnText1
                                                       : ToolbarItemColumnText4;
    String255 text;
    GetFieldText(field, text);
    Panel()->Items().SetItemText(row, column, text);
}

// Leaves the name untouched when it returns false. Only blanks are trimmed: "  ab " has first = 2
// and last = 4 and gives "ab"; a name of blanks alone becomes empty.
bool ToolbarEditorWindow::ListVariableName(CountedString& name) {
    String255 trimmed;
    int32_t first = 0, last = name.Length();
    while (first < last && name.Text()[first] == ' ')
        ++first;
    while (last > first && name.Text()[last - 1] == ' ')
        --last;
    for (int32_t i = first; i < last; ++i)
        trimmed.AppendChar(name.Text()[i]);
    // The name is resolved from the edited class's point of view, not from that of whichever class
    // is running.
    ItemAddress scope;
    scope.SetFromLibraryItem(m_component.GetLibrary(), m_component.Item());
    VariableReference reference;
    // (Not 0: the name resolved.)
    bool found = ResolveVariableName(scope, trimmed, reference, 0, true) != 0;
    bool list = false;
    // A "#" variable is judged by its number alone. A library variable needs the data session to
    // tell its type, so without a session it is not accepted as a list.
    if (found && reference.m_group == GroupHashVariables)
        list = reference.m_field >= FirstHashList && reference.m_field <= LastHashList;
    else if (found && reference.m_group == GroupLibraryVariables && CurrentDataSession() != nullptr) {
        FieldType type;
        CurrentDataSession()->GetFieldType(reference, type);
        list = type.valueType == TypeList;
    }
    if (list)
        GetVariableName(reference, false, name, true);
    // Reached on both outcomes, after the last use of the reference, so that nothing it holds
    // outlasts the check.
    reference.ClearIfSet();
    return list;
}

void ToolbarEditorWindow::AcceptDataName() {
    int32_t row = CurrentItem();
    if (row == 0)
        return;
    ToolbarItemList& items = Panel()->Items();
    String255 text;
    GetFieldText(ToolbarFieldDataName, text);
    if (ListVariableName(text))
        items.SetItemText(row, ToolbarItemColumnText2, text);
    else
        ShowOkMessage(ErrorToolbarDataNameNoList, nullptr);
    // Reading the column back serves both outcomes: an accepted name appears in the variable's own
    // spelling, a refused one gives way to the name stored before.
    items.GetItemText(row, ToolbarItemColumnText2, text);
    SetFieldText(ToolbarFieldDataName, text);
}

void ToolbarEditorWindow::AcceptMethod() {
    int32_t row = CurrentItem();
    if (row == 0)
        return;
    String255 text;
    GetFieldText(ToolbarFieldMethod, text);
    int32_t number = 0;
    // The number is taken out of the text before the text is reused for the full reference. Typing
    // 12 gives a reference ending in "/12"; 0 or a number above the last method is stored as
    // typed.
    if (text.Length() != 0 && TextToInteger(text, number) && number >= FirstTypedMethod &&
        number <= LastMethodNumber) {
        // A method of the edited class: its library's prefix, its name, "/"
        // and the number.
        BuildLibraryPrefix(text, m_component.GetLibrary(), LibraryState().Current());
        String255 className;
        GetClassNameText(m_component.GetLibrary(), m_component.Item(), className);
        text.Append(className);
        text.AppendChar('/');
        String255 digits;
        IntegerToText(number, digits);
        text.Append(digits);
        SetFieldText(ToolbarFieldMethod, text);
    }
    Panel()->Items().SetItemText(row, ToolbarItemColumnText3, text);
}

// Tries the new kind on the real item, measures the toolbar, and puts the old kind and width back
// if it does not fit. Both old values must therefore be read before the first change.
void ToolbarEditorWindow::ChooseKind(int16_t kind) {
    int32_t row = CurrentItem();
    if (row == 0)
        return;
    ToolbarItemList& items = Panel()->Items();
    int16_t oldKind = items.GetItemType(row);
    int16_t oldWidth = items.GetItemWidth(row);
    int16_t before = items.GetToolbarLength(ToolbarSideTop);
    items.SetItemType(kind, row);
    items.SetItemWidth(row, -1);
    int16_t after = items.GetToolbarLength(ToolbarSideTop);
    Rect window{};
    GetRect(window);
    // Refused only when the change makes the toolbar longer and too long. In a window 600 wide,
    // going from 580 to 610 is undone, but going from 650 to 640 is kept, so an oversized toolbar
    // can still be shortened.
    if (after > before && after > window.Width()) {
        items.SetItemType(oldKind, row);
        items.SetItemWidth(row, oldWidth);
        ShowOkMessage(ErrorToolbarNoLongerFits, nullptr);
    }
    // Needed after a refusal too: the click has already moved the radio button, and this sets it
    // back to the item's real kind.
    ShowDetails();
    Rebuild();
}

// Leaving a field commits its text, a click applies its setting, and a double click on the palette
// sets an icon. Field leaves and clicks end here even when no branch takes them; other events go
// on to the base class.
void ToolbarEditorWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    int32_t row = CurrentItem();
    if (event == DialogEvent::LeaveField) {
        if (identifier == ToolbarFieldName)
            AcceptName();
        else if (identifier == ToolbarFieldFirstText || identifier == ToolbarFieldSecondText ||
                 identifier == ToolbarFieldThirdText)
            AcceptItemText(identifier);
        else if (identifier == ToolbarFieldMethod)
            AcceptMethod();
        else if (identifier == ToolbarFieldDataName)
            AcceptDataName();
        return;
    }
    if (event == DialogEvent::Click) {
        TextButtonControl* button = Button(identifier);
        bool checked = button != nullptr && button->IsChecked();
        if (identifier == ToolbarFieldOptionA) {
            SetToolbarFlagA(m_component, checked ? 1 : 0);
            SaveHeader();
        } else if (identifier == ToolbarFieldOptionB) {
            SetToolbarFlagB(m_component, checked ? 1 : 0);
            SaveHeader();
            ShowTips(checked);
        } else if (identifier == ToolbarFieldNumber) {
            auto* numbers = dynamic_cast<ComboBoxField*>(FindChild(ToolbarFieldNumber, true));
            int32_t line = 0;
            String255 text;
            if (numbers != nullptr && numbers->GetSelectedLine(line, text) && line >= 1) {
                SetToolbarNumber(m_component, static_cast<int16_t>(line));
                SaveHeader();
            }
        } else if (identifier >= ToolbarFieldFirstKind && identifier < ToolbarFieldFirstKind + ChosenKindCount) {
            // Field 88 gives 2 + 88 - 86 = kind 4.
            ChooseKind(static_cast<int16_t>(FirstChosenKind + identifier - ToolbarFieldFirstKind));
        } else if (identifier >= ToolbarFieldFirstBit && identifier < ToolbarFieldFirstBit + OptionBitCount) {
            if (row != 0)
                Panel()->Items().SetFlag(static_cast<int16_t>(identifier - ToolbarFieldFirstBit), row, checked);
        } else if (identifier == ToolbarFieldUndo) {
            ToolbarPanel* panel = Panel();
            // The exchange works both ways, so a second press restores what the first one took
            // back.
            panel->Items().SwapWithUndo();
            // The list swapped in may be shorter, and a selection beyond its end must be dropped
            // before the panel is rebuilt and the fields are filled.
            if (panel->m_selectedItem > panel->Items().RowCount())
                panel->m_selectedItem = 0;
            Rebuild();
            ShowDetails();
        }
        return;
    }
    if (event == DialogEvent::DoubleClick && identifier == ToolbarFieldPalette) {
        int32_t line = m_palette != nullptr ? m_palette->CurrentLine() : 0;
        uint32_t icon = line >= 1 ? m_palette->GetLineValue(line) : 0;
        // Does nothing without a current item, without a selected palette line, or on the divider.
        if (row != 0 && icon != 0 && icon != 0xFFFFFFFF) {
            Panel()->Items().SetItemNumber(row, static_cast<int16_t>(icon));
            Rebuild();
        }
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void ToolbarEditorWindow::OnActivate(bool active) {
    if (!active)
        CloseKeepingStore();
}

// The one place where the items are written on closing; a cancelled editor arrives with false and
// leaves the stored items as they were.
void ToolbarEditorWindow::Closing(bool store) {
    if (store)
        SaveItems();
}

// Does nothing when no panel was built, so a missing preview cannot replace the class's items with
// an empty list.
void ToolbarEditorWindow::SaveItems() {
    ToolbarPanel* panel = Panel();
    if (panel == nullptr || !m_component.IsOpen())
        return;
    std::vector<ToolbarItem> items;
    ToolbarItemList& list = panel->Items();
    // Rows count from 1, and their order in the panel becomes the order of the stored items.
    for (int32_t row = 1; row <= list.RowCount(); ++row) {
        ToolbarItem item;
        item.Init();
        list.ReadItem(row, item);
        items.push_back(item);
    }
    WriteToolbarClassItems(m_component, items);
    m_component.Save(true);
}
