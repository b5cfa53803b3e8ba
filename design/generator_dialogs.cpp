/*
 * Collects the settings for generated window, report and menu classes in dialogs and hands them to
 * the generating code. A method line reaches a generator through a pending action, a menu command
 * through a file class chooser or, for menus, directly. Each Make function allocates its dialog,
 * opens the window, fills the items and ends by taking the current field, giving 0 or an error
 * number. While a window or report dialog is open, its items are read back into the current
 * settings, and Ok reads them once more before it generates. The outcome of a method command
 * travels back in the run state's command flag, which is cleared when the command starts and set
 * after a successful generation.
 */
#include "design/generator_dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"
#include "fields/text_button_control.h"
#include "library/manage/class_management.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/generated_methods.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/class_properties.h"

namespace {

// Texts.
constexpr int32_t TextWindowClassPrefix = 957;
constexpr int32_t TextRecordReportPrefix = 958;
constexpr int32_t TextColumnarReportPrefix = 959;
constexpr int32_t TextRecordHeading = 983;
constexpr int32_t TextColumnarHeading = 984;
constexpr int32_t TextHeadingDate = 954;
constexpr int32_t TextHeadingPage = 953;
constexpr int32_t TextHeadingCount = 952;
constexpr int32_t TextMenuTitle = 935;
constexpr int32_t TextMenuNameTaken = 936;
constexpr int32_t TextMenuName = 995;
constexpr int32_t TextOpenWindowLine = 982;
constexpr int32_t TextPrintReportLine = 992;
constexpr int32_t TextWindowLines = 960;
constexpr int32_t TextReportLines = 969;
constexpr int32_t TextBoxTitleBar = 3293;
constexpr int32_t TextBoxOther = 3294;
// This text holds a dollar place, which the file class word fills when the new file class dialog
// sets its title.
constexpr int32_t TextNewClassCaption = 1544;
constexpr int32_t TextFileClassWord = 1511;
// The kind of the action that opens a generator from a method line.
constexpr int16_t PendingActionOpenGenerator = 21;
// The separators at the start of text 712.
constexpr int32_t NationalSeparatorCount = 4;
// Notification told to every window when a class was generated.
constexpr int16_t NotifyClassGenerated = 24;
// Longest description stored for a new file class; longer input is cut to this length, not
// refused.
constexpr int32_t DescriptionLimit = 240;
// The chooser's note shown while the library has no file class.
constexpr int32_t ChooserEmptyNote = 254;
// The chooser's OK button: the note holds the number the template gives a
// default button, so this one is made the default when the chooser opens.
constexpr int32_t ChooserOkButton = 252;
// The number of the menu the menu generator's item 30 pops up.
constexpr int32_t MenuLinesMenuNumber = 3950;

// The new file class dialog's items.
constexpr int32_t NewClassName = 3, NewClassDescription = 4, NewClassHidden = 10;

// The value 0xFFFFFFFF asks for the simple beep instead of a sound tied to a message icon.
void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// Marks a dialog's window transient. No modal owner is current while a
// generator opens, so the dialog stays its window's owner: the window's
// owner object is where its presses and its current field are found.
void MarkTransient(NativeWindow* window) {
    window->SetOwner(window->m_ownerObject, true);
}

// A dialog made from a menu line takes the current field as it opens, as
// the window it now is in front of gave it up: a field of a window instance
// left current would take the dialog's first press as a click that only
// activates the dialog.
int16_t TakeCurrentField() {
    // Must run after the dialog's window is open. The fixed result 0 lets a Make function end with
    // this call and report success.
    SyncFocusWithActiveWindow(false, false);
    return 0;
}

// Removes every occurrence of the national text (text 712 after its four
// separators: the quote of names) from the text.
void RemoveNationalText(CountedString& text) {
    String255 national;
    LoadResourceText(TextNationalCharacters, national);
    // With nothing after the separators there is no text to remove, and n below would be 0 or
    // less.
    if (national.Length() <= NationalSeparatorCount)
        return;
    national.Delete(1, NationalSeparatorCount);
    int32_t n = national.Length();
    // The scan runs from the end to the start, so a deletion does not shift the positions still to
    // be examined. A text shorter than the national text gives a start below 1 and is left as it
    // is.
    for (int32_t p = text.Length() - n + 1; p >= 1; --p) {
        // The length is tested again at each position because deletions shorten the text. With n =
        // 2 and a text of 4, a match at 3 leaves 2 characters; position 2 would then reach to 3
        // and is skipped.
        if (p + n - 1 <= text.Length() && std::memcmp(text.Text() + p - 1, national.Text(), n) == 0)
            text.Delete(p, n);
    }
}

// The library's classes of the type, in name order.
std::vector<std::string> ClassesOfType(Library* library, int32_t type) {
    // The search is carried on through item, which starts at 0 and is handed back to the library
    // on each call until no further class of the type is found.
    std::vector<std::string> names;
    int32_t item = 0;
    String255 name;
    while (library->FindItemOfType(item, type, &name, false, true))
        names.emplace_back(reinterpret_cast<const char*>(name.Text()), name.Length());
    // The order is by character code, not by dictionary: "Zebra" comes before "apple". Lists
    // filled from this vector, and the menu lines made from them, depend on it.
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the whole content of the list, so an earlier choice is lost. The current line is
// cleared first, so that no line being deleted is the current one.
void FillWithNames(ListFieldBase* list, const std::vector<std::string>& names) {
    list->SetCurrentLine(0, false);
    // Deleting from the last line upwards keeps the numbers of the remaining lines valid.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    for (const std::string& name : names)
        list->InsertLine(0, String255(name.c_str()), 0);
    if (list->LineCount() > 0)
        list->SetCurrentLine(1, true);
}

// Overwrites out with the resource text before the name is appended, so name and out must be
// different strings.
void Prefixed(int32_t text, const CountedString& name, CountedString& out) {
    LoadResourceText(text, out);
    out.Append(name);
}

// Opens a generator after a method line or a chooser asked for it.
class OpenGeneratorAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    OpenGeneratorAction(uint16_t command, Library* library, const CountedString& fileClass,
                        const CountedString* className)
        : PendingAction(PendingActionOpenGenerator), m_command(command), m_library(library),
          m_hasName(className != nullptr) {
        // The names are copied because the action can run after the command that posted it has
        // returned and its local strings are gone. The library is kept as a plain pointer and has
        // to stay open until then.
        m_fileClass.Copy(fileClass);
        if (className != nullptr)
            m_className.Copy(*className);
    }
    // Errors are shown here because the method line that asked has already had its result. Both
    // generators are opened with byMethodCommand true, so a success is reported in the command
    // flag instead of opening the class.
    void Run() override {
        // A null name is not the same as an empty one: with null the dialog proposes a name and
        // shows the name field, otherwise the field is hidden.
        const CountedString* name = m_hasName ? &m_className : nullptr;
        int16_t error = m_command == CommandWindowGenerator
                            ? WindowGeneratorDialog::Make(m_library, true, m_fileClass, name)
                            : ReportGeneratorDialog::Make(m_library, true, m_fileClass, name);
        if (error != 0)
            ShowOkMessage(error, nullptr);
    }

private:
    // Selects the generator: the window command opens the window dialog, the other command of the
    // row the report dialog.
    uint16_t m_command;
    Library* m_library;
    bool m_hasName;
    String255 m_fileClass;
    String255 m_className;
};

// One row spans both commands, so they share a handler; the command number is kept in the action
// and decides there which dialog opens.
constexpr CommandRow GeneratorRows[] = {
    {CommandWindowGenerator, CommandReportGenerator, ExecuteCommandGroup395}};

} // namespace

// ---- Commands 395 and 396 ----

bool SplitGeneratorParameter(const CountedString& text, CountedString& fileClass, CountedString& className,
                             bool& hasClassName) {
    // The text is split at its last single slash. "Customers/wList" has it at position 10, giving
    // "Customers" and "wList". In "A//B" the doubled slash is no separator, so the whole text is
    // the file class. The scan stops at position 2, so a slash in first place does not split
    // either.
    int32_t slash = 0;
    for (int32_t p = text.Length(); p >= 2; --p) {
        if (text.At(p) != '/')
            continue;
        if (text.At(p - 1) == '/') {
            --p; // a doubled slash is passed over as a whole
            continue;
        }
        slash = p;
        break;
    }
    hasClassName = slash != 0;
    if (slash == 0) {
        fileClass.Copy(text);
        className.SetLength(0);
    } else {
        fileClass.AssignSubstring(text, 1, slash - 1);
        className.AssignSubstring(text, slash + 1, text.Length() - slash);
        // Blanks go first and the quotes after them, so quotes are found wherever they stand in a
        // part. Both steps apply only to a text that was split.
        for (CountedString* part : {&fileClass, &className}) {
            part->Trim(true, true);
            RemoveNationalText(*part);
        }
    }
    // A file class that is empty after trimming, as in " /wList", makes the parameter unusable
    // whatever class name follows.
    return !fileClass.IsEmpty();
}

// Checks the parameter completely before a dialog is opened, so that a missing name or a class
// that is not a file class comes back as the command's own error. Errors from opening the dialog
// are shown later by the action.
int16_t ExecuteCommandGroup395(CommandLine& line, const ItemAddress& address) {
    // The flag is cleared before the first check. It therefore reads 0 after a bad parameter or a
    // dialog left without generating, and AfterGeneration sets it to 1.
    RunState().commandFlag = 0;
    String255 text;
    GetParameterText(line, address, text, false);
    if (text.IsEmpty())
        return ErrorGeneratorNoName;
    String255 fileClass, className;
    bool hasClassName = false;
    if (!SplitGeneratorParameter(text, fileClass, className, hasClassName))
        return ErrorGeneratorNoName;
    ResolvedClass resolved;
    int16_t number = 0;
    if (ResolveClassName(fileClass, nullptr, 0, address, resolved, number, false, false, AnyClassKind, 0) !=
            0 ||
        resolved.library == nullptr || resolved.classItem == 0)
        return ErrorGeneratorNoFileClass;
    int32_t type = 0;
    resolved.library->GetItemType(resolved.classItem, type);
    if (type != ClassTypeFile)
        return ErrorGeneratorNoFileClass;
    // The name is read back from the library, so the proposed title and class name use the
    // spelling stored there and not the text of the parameter.
    resolved.library->GetItemName(resolved.classItem, fileClass);
    auto action = std::make_unique<OpenGeneratorAction>(line.Command(), resolved.library, fileClass,
                                                        hasClassName ? &className : nullptr);
    // Inside a running method the action is handed to the context, which then owns it. Without a
    // context it runs at once, and 0 is returned even if opening failed, since Run has shown that
    // error.
    if (ExecutionContext* context = ExecutionContext::FromAddress(address))
        return context->PostAction(std::move(action), false);
    action->Run();
    return 0;
}

std::span<const CommandRow> GeneratorCommandRows() {
    return GeneratorRows;
}

// The return value tells whether the command belongs to the generators; result is written only in
// that case. Without a current library such a command still counts as handled, with result 0, and
// nothing opens.
bool RunGeneratorCommand(int32_t command, int16_t& result) {
    Library* library = LibraryState().Current();
    switch (command) {
    case WindowFileClassChooser:
    case ReportFileClassChooser:
        result = library != nullptr ? FileClassChooser::Make(command, library) : 0;
        return true;
    case MenuGeneratorKind:
        result = library != nullptr ? MenuGeneratorDialog::Make(library) : 0;
        return true;
    default:
        return false;
    }
}

// ---- The common generator ----

GeneratorDialog::GeneratorDialog(int32_t kind, Library* library, bool byMethodCommand)
    : BuiltInDialog(kind, library) {
    m_generation.library = library;
    m_generation.byMethodCommand = byMethodCommand;
    // The report dialog can move m_current to its other settings later, so the Ok methods set this
    // pointer again before generating.
    m_generation.settings = m_current;
}

bool GeneratorDialog::Open() {
    NativeWindow* window = BuiltInDialog::OpenWindow(this);
    if (window == nullptr)
        return false;
    MarkTransient(window);
    return true;
}

// The identifiers of a group must be consecutive. Setting each button in the range leaves exactly
// one checked, provided checked lies between first and last.
void GeneratorDialog::CheckRadio(int32_t first, int32_t last, int32_t checked) {
    for (int32_t id = first; id <= last; ++id)
        Button(id)->SetChecked(id == checked);
}

int32_t GeneratorDialog::CheckedRadio(int32_t first, int32_t last) const {
    for (int32_t id = first; id <= last; ++id) {
        if (Button(id)->IsChecked())
            return id;
    }
    // With no button checked the first one counts as the choice, so callers get an identifier from
    // the group in every case.
    return first;
}

bool GeneratorDialog::IsBoxChecked(int32_t identifier) const {
    return Button(identifier)->IsChecked();
}

void GeneratorDialog::SetBox(int32_t identifier, bool checked) {
    if (Button(identifier)->IsChecked() != checked)
        Button(identifier)->SetChecked(checked);
}

void GeneratorDialog::ReadItems() {
    GeneratorSettings& settings = *m_current;
    GetFieldText(GeneratorTitleItem, settings.headings[0]);
    // When the class name came from the method line the name field is hidden, and reading it would
    // put the field's text in place of the given name.
    if (!m_nameGiven) {
        String255 name;
        GetFieldText(GeneratorNameItem, name);
        settings.className.Copy(name);
    }
}

// The counterpart of ReadItems for the title and the name. The remaining report items are shown by
// the report dialog itself.
void GeneratorDialog::ShowSettings() {
    GeneratorSettings& settings = *m_current;
    SetFieldText(GeneratorTitleItem, settings.headings[0]);
    SetFieldText(GeneratorNameItem, settings.className);
}

// Order matters here: radio groups are settled first, so that ReadItems sees the new choice, then
// the common dialog code handles the event, and the dependent boxes are adjusted last. An Ok event
// skips the reading because the Ok methods do it themselves.
void GeneratorDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::DoubleClick)
        event = DialogEvent::Ok;
    if (event == DialogEvent::Click || event == DialogEvent::LeaveField) {
        if (identifier >= FirstWindowStyle && identifier <= LastWindowStyle)
            CheckRadio(FirstWindowStyle, LastWindowStyle, identifier);
        else if (identifier >= ButtonsAtRight && identifier <= NoButtons)
            CheckRadio(ButtonsAtRight, NoButtons, identifier);
        ReadItems();
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
    if (event == DialogEvent::Click || event == DialogEvent::LeaveField)
        UpdateItemStates();
}

// A generator closes as soon as its window stops being the active one, so it cannot stay open
// behind another window. The file class chooser overrides this and remains open.
void GeneratorDialog::OnActivate(bool active) {
    if (active)
        SetCurrentToolWindow(nullptr, nullptr);
    else
        CloseDialog(false);
}

// After a generation: every window is told, and the class opened in the
// editor of its type, unless a method command asked (its flag is set).
static void AfterGeneration(ClassGeneration& generation, bool openClass) {
    // The other windows hear of the new class before it is opened, and also when a method command
    // asked for it.
    NotifyAllWindows(NotifyClassGenerated, 0, 0);
    if (generation.byMethodCommand) {
        // Tells the calling method that the class was made; the class is then left unopened, even
        // if openClass is true.
        RunState().commandFlag = 1;
    } else if (openClass) {
        ClassLocator address{generation.library, generation.classItem};
        int16_t error = ManageClass(address, ClassRun, nullptr, 0, false);
        if (error != 0)
            ShowOkMessage(error, nullptr);
    }
}

// ---- The window generator ----

WindowGeneratorDialog::WindowGeneratorDialog(Library* library, bool byMethodCommand)
    : GeneratorDialog(WindowGeneratorKind, library, byMethodCommand) {}

// The settings are filled before the window opens, and the items are set from them afterwards. The
// title starts as the file class name, and the class name is either the given one or a resource
// prefix followed by the file class name.
int16_t WindowGeneratorDialog::Make(Library* library, bool byMethodCommand, const CountedString& fileClass,
                                    const CountedString* className) {
    auto* dialog = new WindowGeneratorDialog(library, byMethodCommand);
    GeneratorSettings& settings = dialog->m_settings[0];
    settings.fileClassName.Copy(fileClass);
    settings.headings[0].Copy(fileClass);
    dialog->m_nameGiven = className != nullptr;
    if (className != nullptr) {
        settings.className.Copy(*className);
    } else {
        String255 name;
        Prefixed(TextWindowClassPrefix, fileClass, name);
        settings.className.Copy(name);
    }
    if (!dialog->Open())
        return ErrorOutOfMemory;
    dialog->ShowSettings();
    // The field and its label are hidden together when the name was given; ReadItems then leaves
    // that name alone.
    dialog->ShowField(GeneratorNameItem, !dialog->m_nameGiven);
    dialog->ShowField(GeneratorNameItem + LabelOffset, !dialog->m_nameGiven);
    dialog->CheckRadio(FirstWindowStyle, LastWindowStyle, FirstWindowStyle);
    dialog->CheckRadio(ButtonsAtRight, NoButtons, ButtonsAtRight);
    int32_t item = 0, type = 0;
    // If a window class with this name exists already, its style is used to preset the boxes. For
    // a class of another type, or one that cannot be read, the boxes stay as they opened.
    if (library->FindItem(settings.className, item, type, false, true) && type == ClassTypeWindow) {
        int16_t error = 0;
        ClassObjectIterator it(library, item, false, &error);
        if (error == 0) {
            uint16_t packed = 0;
            uint8_t separate[6] = {};
            ClassDefinition::GetStyleFlags(it, packed, separate);
            // Boxes 61 to 64 come from the high byte of the packed flags. A packed value of 0x4200
            // gives 0x42, which checks 62 (bit 0x02) and 64 (bit 0x40) and unchecks 61 and 63. For
            // box 62 either of the two bits in 0x0A is enough.
            uint8_t flags = static_cast<uint8_t>(packed >> 8);
            dialog->SetBox(61, (flags & 0x01) != 0);
            dialog->SetBox(62, (flags & 0x0A) != 0);
            dialog->SetBox(63, (flags & 0x04) != 0);
            dialog->SetBox(64, (flags & 0x40) != 0);
            dialog->SetBox(65, separate[0] != 0);
            dialog->SetBox(66, separate[1] != 0);
        }
    }
    // Has to follow the presets, because it unchecks boxes that do not go together with the chosen
    // style or with each other.
    dialog->UpdateItemStates();
    return TakeCurrentField();
}

// Style and layout are stored as the item numbers of the checked buttons, not as positions counted
// from 0. The six style boxes have consecutive numbers and are stored in that order.
void WindowGeneratorDialog::ReadItems() {
    GeneratorDialog::ReadItems();
    m_generation.windowStyle = static_cast<int16_t>(CheckedRadio(FirstWindowStyle, LastWindowStyle));
    m_generation.fieldLayout = static_cast<int16_t>(CheckedRadio(ButtonsAtRight, NoButtons));
    for (int32_t n = 0; n < 6; ++n)
        m_generation.styleBoxes[n] = IsBoxChecked(FirstStyleBox + n) ? 1 : 0;
}

// Shows the boxes that apply to the chosen window style. Boxes 61 and 62 appear for the first,
// second and last style, the latter with a label that depends on the style; the other four boxes
// belong to the first style.
void WindowGeneratorDialog::UpdateItemStates() {
    int32_t style = CheckedRadio(FirstWindowStyle, LastWindowStyle);
    bool plain = style == FirstWindowStyle;
    if (plain || style == FirstWindowStyle + 1 || style == LastWindowStyle) {
        String255 label;
        LoadResourceText(plain ? TextBoxTitleBar : TextBoxOther, label);
        Button(62)->SetText(label, true);
        ShowField(61, true);
        ShowField(62, true);
    } else {
        ShowField(61, false);
        ShowField(62, false);
    }
    // For the second style, box 61 may stay checked only together with box 62.
    if (style == FirstWindowStyle + 1 && !IsBoxChecked(62))
        SetBox(61, false);
    EnableField(61, false);
    for (int32_t box : {63, 65, 66})
        ShowField(box, plain);
    if (plain) {
        ShowField(64, true);
        // Boxes 61 and 64 exclude each other, and 61 wins: while it is checked, 64 is unchecked
        // and disabled.
        if (!IsBoxChecked(61)) {
            EnableField(64, true);
        } else {
            SetBox(64, false);
            EnableField(64, false);
        }
    } else {
        // The mark is removed as well as the box hidden, because ReadItems reads a box whether it
        // is visible or not.
        SetBox(64, false);
        ShowField(64, false);
    }
}

bool WindowGeneratorDialog::Ok() {
    // Picks up what was typed since the last click or left field, for instance a title that still
    // has the cursor when Ok comes.
    ReadItems();
    m_generation.figures = WindowGeneratorFigures;
    m_generation.settings = m_current;
    if (GenerateWindowClass(m_generation) == 0)
        AfterGeneration(m_generation, true);
    return true;
}

// ---- The report generator ----

ReportGeneratorDialog::ReportGeneratorDialog(Library* library, bool byMethodCommand)
    : GeneratorDialog(ReportGeneratorKind, library, byMethodCommand) {}

// Prepares two sets of settings, entry 0 for the record layout and entry 1 for the columnar one,
// which differ in the first heading and in the prefix of the proposed name. A given class name
// goes into both, so changing the layout does not lose it.
int16_t ReportGeneratorDialog::Make(Library* library, bool byMethodCommand, const CountedString& fileClass,
                                    const CountedString* className) {
    auto* dialog = new ReportGeneratorDialog(library, byMethodCommand);
    const int32_t headings[2][4] = {
        {TextRecordHeading, TextHeadingDate, TextHeadingPage, TextHeadingCount},
        {TextColumnarHeading, TextHeadingDate, TextHeadingPage, TextHeadingCount}};
    const int32_t prefixes[2] = {TextRecordReportPrefix, TextColumnarReportPrefix};
    for (int n = 0; n < 2; ++n) {
        GeneratorSettings& settings = dialog->m_settings[n];
        for (int h = 0; h < 4; ++h) {
            LoadResourceText(headings[n][h], settings.headings[h]);
            // All four options start switched on. As the first one is on, UpdateItemStates opens
            // the dialog with boxes 62 and 63 disabled.
            settings.options[h] = 1;
        }
        settings.fileClassName.Copy(fileClass);
        String255 name;
        if (className != nullptr)
            name.Copy(*className);
        else
            Prefixed(prefixes[n], fileClass, name);
        settings.className.Copy(name);
    }
    dialog->m_nameGiven = className != nullptr;
    if (!dialog->Open())
        return ErrorOutOfMemory;
    dialog->ShowField(GeneratorNameItem, !dialog->m_nameGiven);
    dialog->ShowField(GeneratorNameItem + LabelOffset, !dialog->m_nameGiven);
    dialog->CheckRadio(RecordLayout, ColumnarLayout, RecordLayout);
    dialog->ShowSettings();
    for (int n = 0; n < 4; ++n) {
        dialog->SetFieldText(GeneratorTitleItem + n, dialog->m_current->headings[n]);
    }
    // Options are not in the order of the box numbers: option 1 belongs to box 63 and option 2 to
    // box 62. The same table is used in ReadItems and in HandleDialogEvent, and the three must
    // agree.
    static constexpr int32_t Boxes[4] = {61, 63, 62, 64};
    for (int n = 0; n < 4; ++n)
        dialog->SetBox(Boxes[n], dialog->m_current->options[n] != 0);
    dialog->UpdateItemStates();
    return TakeCurrentField();
}

void ReportGeneratorDialog::ReadItems() {
    // The common part reads the first heading and the class name, so the loop below starts at
    // heading 1.
    GeneratorDialog::ReadItems();
    GeneratorSettings& settings = *m_current;
    for (int n = 1; n < 4; ++n)
        GetFieldText(GeneratorTitleItem + n, settings.headings[n]);
    static constexpr int32_t Boxes[4] = {61, 63, 62, 64};
    for (int n = 0; n < 4; ++n)
        settings.options[n] = IsBoxChecked(Boxes[n]) ? 1 : 0;
}

void ReportGeneratorDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && (identifier == RecordLayout || identifier == ColumnarLayout)) {
        int16_t layout = static_cast<int16_t>(identifier);
        // A click on the layout already in use changes no settings and refreshes only the box
        // states.
        if (layout != m_generation.reportLayout) {
            // The items must be read while m_current still points to the old layout's settings.
            // Read after the change, the old layout's texts would overwrite those of the new one.
            // This way each layout keeps its own edits when the developer goes back and forth.
            ReadItems();
            m_generation.reportLayout = layout;
            m_current = &m_settings[layout == RecordLayout ? 0 : 1];
            CheckRadio(RecordLayout, ColumnarLayout, identifier);
            ShowSettings();
            for (int n = 1; n < 4; ++n)
                SetFieldText(GeneratorTitleItem + n, m_current->headings[n]);
            static constexpr int32_t Boxes[4] = {61, 63, 62, 64};
            for (int n = 0; n < 4; ++n)
                SetBox(Boxes[n], m_current->options[n] != 0);
        }
        UpdateItemStates();
        // A layout click is finished here and does not go on to the common handling, which would
        // read the items again.
        return;
    }
    GeneratorDialog::HandleDialogEvent(event, identifier);
}

// Box 61 governs the other two: while it is checked, 62 and 63 cannot be changed, but they keep
// their marks, and ReadItems still reads them.
void ReportGeneratorDialog::UpdateItemStates() {
    bool first = IsBoxChecked(61);
    EnableField(62, !first);
    EnableField(63, !first);
}

bool ReportGeneratorDialog::Ok() {
    ReadItems();
    m_generation.figures = ReportGeneratorFigures;
    m_generation.settings = m_current;
    if (GenerateReportClass(m_generation) == 0)
        AfterGeneration(m_generation, false);
    return true;
}

// ---- The menu generator ----

MenuGeneratorDialog::MenuGeneratorDialog(Library* library)
    : GeneratorDialog(MenuGeneratorKind, library, false) {}

// Fills the two lists, proposes title and name, and replaces a template item by a pop-up menu that
// previews the menu to be made.
int16_t MenuGeneratorDialog::Make(Library* library) {
    auto* dialog = new MenuGeneratorDialog(library);
    if (!dialog->Open())
        return ErrorOutOfMemory;
    // The developer picks any number of windows and reports.
    for (int32_t list : {MenuWindowList, MenuReportList})
        dialog->List(list)->SetMultipleSelection(true);
    FillWithNames(dialog->List(MenuWindowList), ClassesOfType(library, ClassTypeWindow));
    FillWithNames(dialog->List(MenuReportList), ClassesOfType(library, ClassTypeReport));
    String255 title, name;
    LoadResourceText(TextMenuTitle, title);
    LoadResourceText(TextMenuName, name);
    int32_t item = 0, type = 0;
    // If the usual name is in use, a second text is proposed instead. That one is not looked up
    // here; Ok deals with a name that exists.
    if (library->FindItem(name, item, type, false, true))
        LoadResourceText(TextMenuNameTaken, name);
    dialog->SetFieldText(MenuTitleItem, title);
    dialog->SetFieldText(MenuNameItem, name);
    // Item 30 of the template marks the place of the pop-up menu control
    // that shows the menu to be made.
    VisualObject* place = dialog->FindChild(MenuLinesItem, true);
    Rect rect;
    place->GetRect(rect);
    place->Invalidate(true, true);
    // The item is taken out of its parent before it is deleted, so that the parent keeps no
    // pointer to it. Its rectangle was copied beforehand, as the new control goes to the same
    // place.
    if (ContainerObject* parent = AsContainer(place->m_parent))
        parent->UnlinkChild(place);
    delete place;
    dialog->m_menuLines = new PopupMenuControl(static_cast<int16_t>(MenuLinesItem), dialog, rect);
    // The face is one line high at the top of the place.
    int16_t width = 0, height = 0;
    dialog->m_menuLines->GetMinimumSize(width, height);
    // Only the height is taken from the minimum size; the width of the place is kept. A place with
    // top 100 and a minimum height of 20 gets bottom 120.
    rect.bottom = static_cast<int16_t>(rect.top + height);
    dialog->m_menuLines->SetRect(rect);
    dialog->m_menuLines->Realise();
    dialog->RebuildMenuLines();
    return TakeCurrentField();
}

// The classes of the selected lines of a list.
static std::vector<std::string> SelectedNames(ListFieldBase* list) {
    // Names come back in the order of the list, which fixes the order of the lines in the preview
    // and of the methods in the stored class.
    std::vector<std::string> names;
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        if (!list->IsLineSelected(line))
            continue;
        String255 text;
        list->GetLineText(line, text);
        names.emplace_back(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    return names;
}

// Builds the preview from the title field and the selected lines of both lists. It changes nothing
// in the library; the class itself is made in Ok from the same texts and selections.
void MenuGeneratorDialog::RebuildMenuLines() {
    String255 title;
    GetFieldText(MenuTitleItem, title);
    // The menu is made again on every change, so a changed title is the
    // new menu's own.
    m_menuLines->Menu().Release();
    MenuRef menu;
    uint16_t instance = InstalledMenus().Create(0, MenuLinesMenuNumber, title, 0);
    // When no menu could be created there is nothing to fill, and the control is given no new one.
    if (instance == 0)
        return;
    menu.Adopt(instance);
    // The numbers run on from the windows to the reports: two windows and one report get 1, 2 and
    // 3. The stored class counts differently, as Ok leaves a row free between the two groups.
    int32_t command = 0;
    for (const auto& [list, text] :
         {std::pair{MenuWindowList, TextOpenWindowLine}, std::pair{MenuReportList, TextPrintReportLine}}) {
        for (const std::string& name : SelectedNames(List(list))) {
            String255 line;
            Prefixed(text, String255(name.c_str()), line);
            InstalledMenus().AddLine(instance, ++command, line, 0, true, false, false);
        }
    }
    m_menuLines->SetMenu(menu);
}

// Passes the event straight to BuiltInDialog, so the radio groups, ReadItems and UpdateItemStates
// of the common generator take no part in this dialog. The preview is rebuilt after that call,
// when the event has been handled.
void MenuGeneratorDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::DoubleClick)
        event = DialogEvent::Ok;
    BuiltInDialog::HandleDialogEvent(event, identifier);
    bool choice = identifier == MenuWindowList || identifier == MenuReportList || identifier == MenuTitleItem;
    if (choice && (event == DialogEvent::Click || event == DialogEvent::LeaveField))
        RebuildMenuLines();
}

bool MenuGeneratorDialog::Ok() {
    String255 title, name;
    GetFieldText(MenuTitleItem, title);
    GetFieldText(MenuNameItem, name);
    std::vector<std::string> windows = SelectedNames(List(MenuWindowList));
    std::vector<std::string> reports = SelectedNames(List(MenuReportList));
    int32_t item = 0, type = 0;
    // A name already in use is settled before anything is created: another type ends the attempt
    // with a message, while a menu class is removed and its name used again.
    if (m_library->FindItem(name, item, type, false, true)) {
        // Only a menu class gives way to the new one: a class of another
        // type keeps its name, and what uses it keeps it.
        if (type != ClassTypeMenu) {
            ShowOkMessage(MessageOtherClassType, nullptr);
            return true;
        }
        ClassLocator address{m_library, item};
        // The menu is taken down while its class still exists. Its result is not looked at; the
        // result of the deletion decides whether the work goes on.
        ManageClass(address, ClassRemoveMenu, nullptr, 0, false);
        int16_t error = ManageClass(address, ClassDelete, nullptr, 0, false);
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return true;
        }
    }
    // Creates the empty class and leaves its item number in m_generation, where the method table
    // and the final run take it from.
    if (CreateGeneratedClass(m_generation, GeneratedMenuKind, name) != 0)
        return true;
    int16_t error = 0;
    {
        // The table is closed before the menu runs, so that the menu is
        // built from the methods as stored.
        ClassMethodTable table(m_library, m_generation.classItem, error);
        // Opening the table can itself set error. Method 0 carries the menu's title and gets no
        // lines; the methods for the menu lines follow from row 1.
        if (error == 0)
            error = StoreGeneratedMethod(table, 0, 0, title);
        int16_t row = 1;
        // Stores one method per class name, named by the prefix text plus the class name, with the
        // class name compiled in as the parameter of its line. The error is shared with the
        // surrounding code, so after the first failure nothing more is stored, in the second call
        // either.
        auto store = [&](const std::vector<std::string>& names, int32_t nameText, int32_t linesText) {
            for (const std::string& className : names) {
                if (error != 0)
                    return;
                String255 classText(className.c_str());
                String255 methodName;
                Prefixed(nameText, classText, methodName);
                error = StoreGeneratedMethod(table, row++, linesText, methodName,
                                             [this, &classText](EditableCommandLine& line, uint8_t kind) {
                                                 return CompileGeneratedParameter(m_generation, line, kind,
                                                                                  classText);
                                             });
            }
        };
        store(windows, TextOpenWindowLine, TextWindowLines);
        // Leaves one row free between the groups. Windows A and B take rows 1 and 2, row 3 stays
        // empty and report C gets row 4; without windows the reports start at row 1.
        if (!windows.empty())
            ++row;
        store(reports, TextPrintReportLine, TextReportLines);
        // The table is saved only if all methods were stored.
        if (error == 0)
            error = table.Save(true);
    }
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return true;
    }
    ClassLocator address{m_library, m_generation.classItem};
    if ((error = ManageClass(address, ClassRun, nullptr, 0, false)) != 0)
        ShowOkMessage(error, nullptr);
    return true;
}

// ---- The file class chooser ----

FileClassChooser::FileClassChooser(int32_t kind, Library* library) : BuiltInDialog(kind, library) {}

// The kind tells which generator follows; Ok gets it back from DialogKind. Unlike the generators,
// the chooser's window is not marked transient.
int16_t FileClassChooser::Make(int32_t kind, Library* library) {
    auto* chooser = new FileClassChooser(kind, library);
    if (BuiltInDialog::OpenWindow(chooser) == nullptr)
        return ErrorOutOfMemory;
    chooser->m_defaultButton = chooser->FindChild(ChooserOkButton, true);
    chooser->FillList();
    return TakeCurrentField();
}

void FileClassChooser::FillList() {
    ListFieldBase* list = List(ChooserList);
    FillWithNames(list, ClassesOfType(m_library, ClassTypeFile));
    EnableField(ChooserEmptyNote, list->LineCount() == 0);
}

// A double click counts as Ok only in the list. The OK button's click is translated here because
// its number is not the one the template gives a default button.
void FileClassChooser::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if ((event == DialogEvent::DoubleClick && identifier == ChooserList) ||
        (event == DialogEvent::Click && identifier == ChooserOkButton))
        event = DialogEvent::Ok;
    if (event == DialogEvent::Click && identifier == ChooserNewFileClass) {
        int16_t error = NewFileClassDialog::Make(m_library);
        if (error != 0)
            ShowOkMessage(error, nullptr);
        // The request for a new file class ends here with the chooser still open; its list is
        // filled again when it becomes active.
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Nothing happens when the window is deactivated, so the chooser stays open behind the new file
// class dialog. Refilling on activation brings in a class created there.
void FileClassChooser::OnActivate(bool active) {
    if (active) {
        SetCurrentToolWindow(nullptr, nullptr);
        FillList();
    }
}

bool FileClassChooser::Ok() {
    ListFieldBase* list = List(ChooserList);
    int32_t line = list->CurrentLine();
    if (line == 0) {
        Beep();
        return false;
    }
    String255 fileClass;
    list->GetLineText(line, fileClass);
    Library* library = m_library;
    bool windows = DialogKind() == WindowFileClassChooser;
    // Library, kind and class name are copied to locals before the chooser closes, and no member
    // is used after this call. The generator is opened afterwards, with no class name, so it
    // proposes one.
    CloseDialog(false);
    int16_t error = windows ? WindowGeneratorDialog::Make(library, false, fileClass, nullptr)
                            : ReportGeneratorDialog::Make(library, false, fileClass, nullptr);
    if (error != 0)
        ShowOkMessage(error, nullptr);
    return false;
}

// ---- The new file class ----

NewFileClassDialog::NewFileClassDialog(Library* library) : BuiltInDialog(NewFileClassDialogKind, library) {}

// Opens the dialog with a title put together from two texts and with one template item hidden.
int16_t NewFileClassDialog::Make(Library* library) {
    auto* dialog = new NewFileClassDialog(library);
    NativeWindow* window = BuiltInDialog::OpenWindow(dialog);
    if (window == nullptr)
        return ErrorOutOfMemory;
    MarkTransient(window);
    String255 caption, word;
    LoadResourceText(TextNewClassCaption, caption);
    LoadResourceText(TextFileClassWord, word);
    caption.SubstituteDollar(word);
    window->SetTitle(caption);
    dialog->ShowField(NewClassHidden, false);
    return TakeCurrentField();
}

// Creates the class, describes it and opens its design, each step only if the one before
// succeeded. An empty name, a locked library or an error gives false; true is returned once all
// steps are done.
bool NewFileClassDialog::Ok() {
    String255 name, description;
    GetFieldText(NewClassName, name);
    GetFieldText(NewClassDescription, description);
    if (name.IsEmpty()) {
        Beep();
        return false;
    }
    // From here on the library is held for writing. Errors are collected and not returned at once,
    // so that EndWrite is reached on every path.
    if (!m_library->BeginWrite(true)) {
        ShowOkMessage(ErrorLocked, nullptr); // the library is locked by another user
        return false;
    }
    int16_t error = 0;
    int32_t item = 0, type = 0;
    // Item 0 stands for no class yet. The same address is then used for the create, describe and
    // design steps.
    ClassLocator address{m_library, 0};
    if (m_library->FindItem(name, item, type, false, true)) {
        error = MessageClassNameTaken;
    } else if ((error = ManageClass(address, static_cast<int16_t>(ClassCreate + ClassTypeFile), &name, 0,
                                    false)) == 0) {
        // A description of 250 characters is stored with its first 240; one of 240 or fewer is
        // stored whole.
        if (description.Length() > DescriptionLimit)
            description.SetLength(DescriptionLimit);
        error = ManageClass(address, ClassDescribe, &description, 0, false);
        if (error == 0)
            error = ManageClass(address, ClassDesignAlone, nullptr, 0, false);
    }
    m_library->EndWrite();
    // The message comes after EndWrite, so the library is not kept locked while the developer
    // reads it.
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return false;
    }
    return true;
}
