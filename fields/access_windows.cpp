/*
 * Runs two dialogs about the access levels of a library: one takes a level's name and puts that
 * level in force, the other edits each level's name, rights and classes. The first looks the typed
 * name up with FindAccessLevel, keeps the result in m_level and applies it on closing; its button
 * leads to the second. The second also keeps the shown level in m_level, and its fields are the
 * only copy of unsaved edits. StoreLevel must therefore run before ShowLevel loads another level,
 * as SelectLevel does.
 */
#include "fields/access_windows.h"

#include <string>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/text/resource_text.h"
#include "fields/list_field_base.h"
#include "fields/option_windows.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "library/store/settings_block.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"

namespace {

// The event kind that the access level window refuses, and the code it
// becomes.
constexpr int32_t RefusedEventKind = 10;
constexpr int32_t RefusedEventCode = 1;
// The end of a text for a selection.
constexpr int32_t SelectionEnd = 10000000;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

ApplicationRecord* Application() {
    return ProgramState().application.record();
}

// Resource text n with "$" replaced by the insert.
void TextWithInsert(int32_t number, const CountedString& insert, CountedString& out) {
    LoadResourceText(number, out);
    out.SubstituteDollar(insert);
}

void NumberText(int32_t number, CountedString& out) {
    out.AssignCText(std::to_string(number).c_str());
}

// The window's caption: the text with the library's name.
void SetCaption(NativeWindow* window, int32_t text, Library* library) {
    String255 name, caption;
    library->GetName(name);
    TextWithInsert(text, name, caption);
    window->SetTitle(caption);
}

// The label of the dialog's name entry from the texts, and the entry's
// limit of characters.
void SetNameEntry(BuiltInDialog& window, int32_t labelText, int32_t labelField, int32_t entryField) {
    String255 label;
    LoadResourceText(labelText, label);
    window.SetFieldText(labelField, label);
    if (auto* entry = dynamic_cast<TextEditControl*>(window.FindChild(entryField, true)))
        entry->SetMaxLength(AccessNameLimit);
}

} // namespace

// The word records what is withheld: a clear bit is a checked box. If a box's bit number is 3, the
// word 8 leaves that box unchecked, and the word 0 checks every box.
bool RightsBoxChecked(int16_t rightsWord, int box) {
    return (rightsWord & (1 << RightsBoxBits[box])) == 0;
}

// Starts from the old word so that bits belonging to no box survive. With a box of bit number 3,
// an old word of 0x0108 becomes 0x0100 when the box is checked and stays 0x0108 when it is not.
// The work is done unsigned to keep the sign bit out of the arithmetic.
int16_t RightsWordFromBoxes(int16_t oldWord, const bool (&checked)[7]) {
    auto word = static_cast<uint16_t>(oldWord);
    for (int box = 0; box < 7; ++box) {
        auto bit = static_cast<uint16_t>(1u << RightsBoxBits[box]);
        word = checked[box] ? static_cast<uint16_t>(word & ~bit) : static_cast<uint16_t>(word | bit);
    }
    return static_cast<int16_t>(word);
}

// Compares an upper-cased copy, since StoreLevel stores the names in upper case. When two levels
// share a name the lower one is found, and -1 means that no level has it.
int16_t FindAccessLevel(Library* library, const CountedString& text) {
    String255 typed;
    typed.Copy(text);
    typed.UpperCase();
    for (int16_t level = 0; level < AccessLevelCount; ++level) {
        String255 name;
        library->GetAccessName(level, name);
        if (name.Compare(typed) == 0)
            return level;
    }
    return -1;
}

// ---- The access level window ----

AccessLevelWindow::AccessLevelWindow(Library* library, int16_t level)
    : BuiltInDialog(AccessLevelWindowKind, library), m_level(level) {}

// With a level of -1 the line stays empty, which clears the text of the level shown before. The
// button is visible at level 0 only, and CheckEntry reads that visibility back.
void AccessLevelWindow::ShowLevel() {
    String255 line;
    if (m_level == 0) {
        LoadResourceText(TextFullAccessLevel, line);
    } else if (m_level > 0) {
        String255 number;
        NumberText(m_level, number);
        TextWithInsert(TextAccessLevelN, number, line);
    }
    SetFieldText(FieldAccessLevelLine, line);
    ShowField(FieldEditAccessNames, m_level == 0);
}

// Looks the entry up and shows the outcome. Leaving the entry empty while the button is shown
// keeps level 0, as the user already has it; Ok passes true and so always looks the text up.
bool AccessLevelWindow::CheckEntry(bool fromOk) {
    String255 text;
    GetFieldText(FieldAccessNameEntry, text);
    text.UpperCase();
    // Must be read before ShowLevel, which sets the visibility anew from the new level.
    bool buttonShown = FindChild(FieldEditAccessNames, true)->IsVisible();
    if (!fromOk && text.IsEmpty() && buttonShown)
        m_level = 0;
    else
        m_level = FindAccessLevel(m_library, text);
    ShowLevel();
    if (m_level >= 0)
        return true;
    // After a failed lookup the entry becomes current again with its whole text selected, ready to
    // be typed over.
    Beep();
    VisualObject* entry = FindChild(FieldAccessNameEntry, true);
    SetCurrentChild(entry);
    if (auto* edit = dynamic_cast<TextEditControl*>(entry))
        edit->SetSelection(0, SelectionEnd);
    return false;
}

bool AccessLevelWindow::Ok() {
    return CheckEntry(true);
}

void AccessLevelWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::LeaveField && identifier == FieldAccessNameEntry) {
        // The result is not needed, because CheckEntry itself has already beeped and gone back to
        // the entry on failure.
        CheckEntry(false);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldEditAccessNames) {
        if (CheckEntry(false)) {
            OpenAccessNamesWindow(m_library);
            CloseDialog(true);
        }
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Changes the code of a refused event before the base class handles it, and only while no result
// is set.
void AccessLevelWindow::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, number = 0, value = 0;
    if (!result.IsSet() && action.GetEventInfo(source, kind, code, number, value) &&
        kind == RefusedEventKind) {
        Beep();
        action.SetEventCode(RefusedEventCode);
    }
    BuiltInDialog::HandleNavigation(source, action, result);
}

// Applies the level whatever the flag says. As m_level starts with the level read at opening,
// closing without a checked entry puts that level back in force.
void AccessLevelWindow::Closing(bool) {
    SetLibraryAccessLevel(Application(), m_library, m_level);
}

int16_t OpenAccessLevelWindow(Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    if (library == nullptr || !OpenLibraries::Contains(library))
        return 1;
    // Read before the next line clears the level; the window needs the old value to start from.
    int16_t level = OpenLibraries::GetAccessLevel(library, nullptr);
    ClearLibraryAccessLevel(Application(), library);
    if (FrontOpenDialogOfLibrary(AccessLevelWindowKind, library, false))
        return 0;
    auto* window = new AccessLevelWindow(library, level);
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    SetCaption(native, TextAccessLevelCaption, library);
    SetNameEntry(*window, TextAccessNameLabel, FieldAccessNameLabel, FieldAccessNameEntry);
    window->ShowLevel();
    return 0;
}

// ---- The access names window ----

AccessNamesWindow::AccessNamesWindow(Library* library) : BuiltInDialog(AccessNamesWindowKind, library) {}

// Line n of the level list must stand for level n - 1, because SelectLevel and the click handling
// convert between them that way. Each class line carries its item number as its value, by which
// the definition is opened later.
void AccessNamesWindow::FillLists() {
    ListFieldBase* levels = List(FieldLevelList);
    String255 line;
    LoadResourceText(TextLevelZeroLine, line);
    levels->InsertLine(0, line, 0);
    for (int16_t level = 1; level < AccessLevelCount; ++level) {
        String255 number;
        NumberText(level, number);
        TextWithInsert(TextLevelNLine, number, line);
        levels->InsertLine(0, line, static_cast<uint32_t>(level));
    }
    ListFieldBase* classes = List(FieldLevelClasses);
    int32_t item = 0;
    String255 name;
    while (m_library->FindItemOfType(item, ClassTypeFile, &name, true, false))
        classes->InsertLine(0, name, static_cast<uint32_t>(item));
}

// Loads the fields from the library and overwrites what was in them. Level -1 shows an empty name
// and level 0 its name alone; rights and classes appear from level 1 on.
void AccessNamesWindow::ShowLevel(int16_t level) {
    m_level = level;
    String255 name;
    if (level >= 0)
        m_library->GetAccessName(level, name);
    SetFieldText(FieldLevelName, name);
    bool rights = level > 0;
    for (int32_t box = FieldFirstRightsBox; box <= FieldLastRightsBox; ++box)
        ShowField(box, rights);
    ShowField(FieldLevelClasses, rights);
    ShowField(FieldLevelClassesLabel, rights);
    if (!rights)
        return;
    int16_t word = 0;
    m_library->GetSettingsWord(level, word);
    for (int box = 0; box < 7; ++box)
        Button(FieldFirstRightsBox + box)->SetChecked(RightsBoxChecked(word, box));
    ListFieldBase* classes = List(FieldLevelClasses);
    for (int32_t line = 1; line <= classes->LineCount(); ++line) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, static_cast<int32_t>(classes->GetLineValue(line)), &error);
        // Here a set bit means membership, the opposite sense of the rights word: level 3 tests
        // the value 8. A class that cannot be opened is shown unselected.
        bool member = error == 0 && (reader.GetClassWord() & (1 << level)) != 0;
        classes->SetLineSelected(line, member);
    }
}

// Writes the shown fields back to the library. Nothing is stored for -1, and only the name for
// level 0, whose rights fields are hidden.
void AccessNamesWindow::StoreLevel() {
    int16_t level = m_level;
    if (level < 0)
        return;
    String255 name;
    GetFieldText(FieldLevelName, name);
    // FindAccessLevel upper-cases only the typed text, so a name stored in lower case would never
    // be found.
    name.UpperCase();
    if (name.Length() > AccessNameLimit)
        name.SetLength(AccessNameLimit);
    m_library->SetAccessName(level, name);
    if (level == 0)
        return;
    int16_t word = 0;
    // The old word is fetched because RightsWordFromBoxes keeps its bits that have no box.
    m_library->GetSettingsWord(level, word);
    bool checked[7];
    for (int box = 0; box < 7; ++box)
        checked[box] = Button(FieldFirstRightsBox + box)->IsChecked();
    m_library->SetSettingsWord(level, RightsWordFromBoxes(word, checked));
    ListFieldBase* classes = List(FieldLevelClasses);
    auto bit = static_cast<int16_t>(1 << level);
    for (int32_t line = 1; line <= classes->LineCount(); ++line) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, static_cast<int32_t>(classes->GetLineValue(line)), &error);
        // A class that cannot be opened is passed over and the others are still stored.
        if (error != 0)
            continue;
        int16_t classWord = reader.GetClassWord();
        bool member = (classWord & bit) != 0;
        // Only classes whose selection changed are saved. For level 3, selecting a class with word
        // 0x0001 makes it 0x0009, and deselecting it gives 0x0001 again; the bits of the other
        // levels stay.
        if (member == classes->IsLineSelected(line))
            continue;
        reader.SetClassWord(static_cast<int16_t>(member ? classWord & ~bit : classWord | bit));
        reader.Save(true);
    }
}

// Stores first, while the fields and m_level still belong to the old level; the other way round,
// its edits would be lost.
void AccessNamesWindow::SelectLevel(int16_t level) {
    StoreLevel();
    if (level >= 0 && level < AccessLevelCount)
        List(FieldLevelList)->SetCurrentLine(level + 1, true);
    ShowLevel(level);
}

void AccessNamesWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (identifier == FieldLevelList && event == DialogEvent::Click) {
        int32_t line = List(FieldLevelList)->CurrentLine();
        SelectLevel(static_cast<int16_t>(line - 1));
        return;
    }
    if (identifier == FieldLevelList && event == DialogEvent::DoubleClick) {
        BuiltInDialog::HandleDialogEvent(DialogEvent::Ok, identifier);
        return;
    }
    if (identifier == FieldShowLevelAgain && event == DialogEvent::Click) {
        // Loads the level again without storing it, which discards the edits made since it was
        // last shown or stored.
        ShowLevel(m_level);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// The window does not stay open in the background: losing activation closes it, and closing stores
// the edits.
void AccessNamesWindow::OnActivate(bool active) {
    if (!active)
        CloseDialog(true);
}

void AccessNamesWindow::Closing(bool) {
    // Closing stores the shown level's changes, whichever way it closes.
    StoreLevel();
}

// Unlike OpenAccessLevelWindow, a null library is refused here and not replaced by the current
// one.
int16_t OpenAccessNamesWindow(Library* library) {
    if (library == nullptr)
        return 1;
    if (FrontOpenDialogOfLibrary(AccessNamesWindowKind, library, true))
        return 0;
    auto* window = new AccessNamesWindow(library);
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    SetCaption(native, TextAccessNamesCaption, library);
    SetNameEntry(*window, TextLevelNameLabel, FieldLevelNameLabel, FieldLevelName);
    window->FillLists();
    // Starts with no level shown, so closing before a level is picked stores nothing.
    window->ShowLevel(-1);
    return 0;
}
