/*
 * Runs the library window, which lists a library's classes and deletes, protects, marks, prints,
 * renames or copies the selected ones, and the dialogs for renaming, copying and reserving space.
 * Button clicks arrive in HandleDialogEvent and menu lines in RunCommand; both act on item numbers
 * that SelectedItems reads through m_items, the table FillList rebuilds together with the list.
 * Copying into another library goes from the file chooser to CopyClassesToLibrary and then, class
 * by class, to CopyClassIntoLibrary. Work that changes the classes ends by filling the list again,
 * because line values hold good only until the next fill.
 */
#include "fields/library_window.h"

#include <string>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "fields/class_windows.h"
#include "fields/list_field_base.h"
#include "fields/option_windows.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "library/store/library_file.h"
#include "platform/gui/message_beep.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"

namespace {

// The class types in the order of the list.
constexpr int32_t ListedTypes[] = {ClassTypeFile,   ClassTypeMenu,   ClassTypeWindow,
                                   ClassTypeReport, ClassTypeSearch, ClassTypeSystemTable};
constexpr int32_t NameLimit = 255;
constexpr int32_t TextLibraryChoiceTitle = 13080;
constexpr int32_t TextLibraryFilter = 460;
constexpr int32_t TextLibraryExtension = 440;
// A file the disk does not have: the chooser's name is no library.
constexpr int16_t FileNotFound = 1201;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

void NumberText(int32_t number, CountedString& out) {
    out.AssignCText(std::to_string(number).c_str());
}

// Message number with "$" replaced by the insert.
void ShowWithInsert(int32_t number, const CountedString& insert) {
    String255 text;
    LoadResourceText(number, text);
    text.SubstituteDollar(insert);
    ShowOkMessage(number, &text);
}

// Puts the question with "$" replaced by the insert, so a count of 3 appears inside the text, and
// answers true for yes.
bool AskWithInsert(int32_t number, const CountedString& insert) {
    String255 text;
    LoadResourceText(number, text);
    text.SubstituteDollar(insert);
    return AskYesNo(number, &text);
}

// An error code doubles as the number of the message that explains it; 0 means success and shows
// nothing, so callers can pass any result without testing it.
void ShowError(int16_t error) {
    if (error != 0)
        ShowOkMessage(error, nullptr);
}

uint32_t ItemFlags(Library* library, int32_t item) {
    return library->GetItemFlags(item);
}

} // namespace

// ---- The library window ----

LibraryWindow::LibraryWindow(Library* library) : BuiltInDialog(LibraryWindowKind, library) {}

LibraryWindow::~LibraryWindow() {
    TakeMenuOff();
}

LibraryWindow* LibraryWindow::Find() {
    return dynamic_cast<LibraryWindow*>(BuiltInDialog::Find(LibraryWindowKind));
}

// Rebuilds the list and m_items together. Each line carries as its value the item's place in
// m_items counted from 1: the third item found gets value 3 and is read back as m_items[2]. The
// selection is lost, so a caller that wants to keep it must take SelectedItems beforehand and pass
// it to SelectItems afterwards.
void LibraryWindow::FillList() {
    ListFieldBase* list = List(FieldLibraryClasses);
    list->SetMultipleSelection(true);
    list->SetCurrentLine(0, false);
    // Deleting from the last line upwards keeps the numbers of the lines still to be deleted
    // unchanged.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    m_items.clear();
    String255 unmade;
    // The index n picks both the class type and its name text counted from TextFirstTypeName, so
    // ListedTypes and those resource texts must stay in the same order.
    for (size_t n = 0; n < std::size(ListedTypes); ++n) {
        bool allMade = true;
        int32_t item = 0;
        // The search goes on from the item it found last; 0 starts it afresh for each type.
        while (m_library->FindItemOfType(item, ListedTypes[n], nullptr, true, true)) {
            String255 line;
            if (!FormatClassListLine(ClassLocator{m_library, item}, ClassListColumns{}, line))
                allMade = false;
            // The list draws no tab columns: the markers become blanks.
            line.BlankTabMarkers();
            // The item is stored before the size is taken, which makes the line's value start at
            // 1.
            m_items.push_back(item);
            list->InsertLine(0, line, static_cast<uint32_t>(m_items.size()));
        }
        // A line that could not be formatted is still inserted, and its type is named once however
        // many of its lines failed. The names are gathered into one comma-separated message, shown
        // after the list has been refreshed.
        if (!allMade) {
            String255 name;
            LoadResourceText(TextFirstTypeName + static_cast<int32_t>(n), name);
            if (!unmade.IsEmpty())
                unmade.Append(String255(","));
            unmade.Append(name);
        }
    }
    list->RefreshAll(false);
    if (!unmade.IsEmpty())
        ShowWithInsert(MessageLinesNotMade, unmade);
}

// Returns library item numbers in the order of the lines, empty when nothing is selected. A value
// outside 1 to the size of m_items is skipped, so it can't index past the table.
std::vector<int32_t> LibraryWindow::SelectedItems() const {
    std::vector<int32_t> selected;
    ListFieldBase* list = List(FieldLibraryClasses);
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        uint32_t value = list->GetLineValue(line);
        if (list->IsLineSelected(line) && value >= 1 && value <= m_items.size())
            selected.push_back(m_items[value - 1]);
    }
    return selected;
}

// Sets every line one way or the other, so lines whose item is not wanted lose their selection. It
// matches by item number, which still means the same class after FillList has renumbered the line
// values; items no longer listed are ignored.
void LibraryWindow::SelectItems(const std::vector<int32_t>& items) {
    ListFieldBase* list = List(FieldLibraryClasses);
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        uint32_t value = list->GetLineValue(line);
        bool wanted = false;
        if (value >= 1 && value <= m_items.size())
            for (int32_t item : items)
                wanted = wanted || item == m_items[value - 1];
        list->SetLineSelected(line, wanted);
    }
}

// Answers 0 when nothing is selected, when the user declines and when the user cancels midway;
// otherwise the error that stopped the run. Classes deleted before a stop stay deleted.
int16_t LibraryWindow::DeleteSelected() {
    std::vector<int32_t> selected = SelectedItems();
    if (selected.empty())
        return 0;
    String255 count;
    NumberText(static_cast<int32_t>(selected.size()), count);
    if (!AskWithInsert(MessageDeleteClasses, count))
        return 0;
    UserDialogs().showWorkingMessage(false, false, true, true, TextDeletingClasses, nullptr);
    int16_t error = 0;
    int32_t done = 0;
    for (int32_t item : selected) {
        // The poll comes before each deletion, so cancelling never interrupts a class halfway, and
        // error is still 0 from the class before.
        if (PollUserForCancel(false))
            break;
        ClassLocator address{m_library, item};
        error = ManageClass(address, ClassDeleteForced, nullptr, 0, false);
        if (error != 0)
            break;
        UserDialogs().setWorkingMessageProgress(0, ++done, false);
    }
    UserDialogs().closeWorkingMessage();
    ShowError(error);
    // The list is refilled and the windows are told even after an error or a cancel, since some of
    // the classes may already be gone.
    FillList();
    NotifyAllWindows(NotifyClassesDeleted, 0, 0);
    return error;
}

// Adds the protected flag to each selected class after one question for them all, leaving its
// other flags alone. CopyClassIntoLibrary refuses to replace a class that carries this flag.
void LibraryWindow::ProtectSelected() {
    std::vector<int32_t> selected = SelectedItems();
    if (selected.empty())
        return;
    String255 count;
    NumberText(static_cast<int32_t>(selected.size()), count);
    if (!AskWithInsert(MessageProtectClasses, count))
        return;
    for (int32_t item : selected)
        m_library->SetItemFlags(item, ItemFlags(m_library, item) | ItemFlagProtected);
    FillList();
    SelectItems(selected);
}

// Sets or clears the always-listed flag without asking, then restores the selection that FillList
// drops, so the user can go on working with the same classes.
void LibraryWindow::MarkSelected(bool on) {
    std::vector<int32_t> selected = SelectedItems();
    for (int32_t item : selected) {
        uint32_t flags = ItemFlags(m_library, item);
        m_library->SetItemFlags(item, on ? flags | ItemFlagAlwaysListed : flags & ~ItemFlagAlwaysListed);
    }
    FillList();
    SelectItems(selected);
}

void LibraryWindow::MarkSettingsChanged() {
    if (AskYesNo(MessageMarkSettingsChanged, nullptr)) {
        m_library->MarkSettingsChanged();
        ShowSettingsChanged();
    }
}

// Makes the menu line's check mark follow the library's state. Without a menu there is nothing to
// mark; OnActivate calls this again whenever it puts the menu up.
void LibraryWindow::ShowSettingsChanged() {
    if (m_menu.IsSet())
        m_menu.CheckLine(LibraryMenuCommandBase + LibraryCommandMarkSettingsChanged,
                         m_library->IsSettingsChanged());
}

// The menu stands on the menu bar only while the window is active: it is opened anew at each
// activation and released at each deactivation. If it can't be opened, the window simply goes
// without it.
void LibraryWindow::OnActivate(bool active) {
    if (!active) {
        TakeMenuOff();
        return;
    }
    if (m_menu.OpenBuiltIn(LibraryWindowMenu, LibraryWindowMenu)) {
        m_menu.PlaceOnMenuBar(LibraryMenuBarPosition);
        ShowSettingsChanged();
    }
}

// Reached from deactivation, closing and the destructor, in whatever combination occurs, so it
// must do nothing when no menu is held. The menu leaves the bar before it is released.
void LibraryWindow::TakeMenuOff() {
    if (!m_menu.IsSet())
        return;
    m_menu.PlaceOnMenuBar(0);
    m_menu.Release();
}

void LibraryWindow::Closing(bool store) {
    TakeMenuOff();
    BuiltInDialog::Closing(store);
}

bool LibraryWindow::PrintSelected() {
    for (int32_t item : SelectedItems()) {
        int32_t type = 0;
        m_library->GetItemType(item, type);
        if (!LibraryCommandState().printListing(type, m_library, item))
            return false;
    }
    return true;
}

// Takes the command with LibraryMenuCommandBase already subtracted. The answer tells whether the
// command belongs to this window, not whether it succeeded; failures are shown to the user here.
bool LibraryWindow::RunCommand(int32_t command) {
    switch (command) {
    case LibraryCommandLockFile:
        if (m_library->LockFile() != 0)
            ShowOkMessage(MessageLibraryLocked, nullptr);
        return true;
    case LibraryCommandReserveSpace:
        ShowError(OpenSpaceDialog(m_library));
        return true;
    case LibraryCommandPrintList:
        LibraryCommandState().printClassList(m_library);
        return true;
    case LibraryCommandMarkSettingsChanged:
        MarkSettingsChanged();
        return true;
    default:
        return false;
    }
}

void LibraryWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event != DialogEvent::Click) {
        BuiltInDialog::HandleDialogEvent(event, identifier);
        return;
    }
    std::vector<int32_t> selected = SelectedItems();
    switch (identifier) {
    case ButtonRenameClass:
    // Renaming and copying work on one class at a time, so with several selected the first in list
    // order is taken.
    case ButtonCopyClass:
        if (selected.empty())
            Beep();
        else
            OpenRenameCopyDialog(
                m_library, selected.front(),
                identifier == ButtonRenameClass ? RenameCopyMode::Rename : RenameCopyMode::Copy, nullptr);
        return;
    case ButtonCopyToLibrary: {
        if (selected.empty()) {
            Beep();
            return;
        }
        // The chooser may leave a library file here that it opened itself. This call then owns it
        // and must close and delete it, unless it has meanwhile joined the open libraries, which
        // may still be using it.
        LibraryFile* earlier = nullptr;
        ChooseTargetLibraryWithDialog(*this, 1, earlier);
        if (earlier != nullptr && !OpenLibraries::Contains(earlier)) {
            earlier->Close();
            delete earlier;
        }
        return;
    }
    case ButtonDeleteClasses:
        DeleteSelected();
        return;
    case ButtonProtectClasses:
        ProtectSelected();
        return;
    case ButtonPrintListings:
        PrintSelected();
        return;
    case ButtonSetMark:
    case ButtonClearMark:
        MarkSelected(identifier == ButtonSetMark);
        return;
    default:
        BuiltInDialog::HandleDialogEvent(event, identifier);
        return;
    }
}

// A null library stands for the current one. Answers 0 when a window is opened or the library
// already has one, 1 when there is no library to open it for, and ErrorOutOfMemory when the window
// can't be made.
int16_t OpenLibraryWindow(Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    if (library == nullptr || !OpenLibraries::Contains(library) || library->IsSettingsChanged())
        return 1;
    if (FrontOpenDialogOfLibrary(LibraryWindowKind, library, false))
        return 0;
    auto* window = new LibraryWindow(library);
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    String255 file, title;
    library->GetFileName(file, false);
    LoadResourceText(TextLibraryWindowTitle, title);
    title.SubstituteDollar(file);
    native->SetTitle(title);
    window->FillList();
    return 0;
}

// ---- Copying into another library ----

int16_t CopyClassIntoLibrary(const ClassLocator& source, const CountedString& name, Library* target,
                             bool replace, ClassLocator& out) {
    // Until the copy is complete, out names item 0 of the target, so a caller never gets a
    // half-made class after a failure.
    out = ClassLocator{target, 0};
    int32_t found = 0, foundType = 0;
    if (target->FindItem(name, found, foundType, true, true)) {
        // Protection is tested before replace, so even a caller that allows replacing is refused.
        if ((target->GetItemFlags(found) & ItemFlagProtected) != 0)
            return static_cast<int16_t>(MessageProtectedInOtherLibrary);
        if (!replace)
            return static_cast<int16_t>(MessageNameTaken);
        ClassLocator old{target, found};
        if (int16_t error = ManageClass(old, ClassDeleteForced, nullptr, 0, false))
            return error;
    }
    int32_t type = 0;
    source.library->GetItemType(source.item, type);
    String255 newName;
    newName.Copy(name);
    ClassLocator created{target, 0};
    // The operation code is ClassCreate plus the source's type, so the copy is made with the same
    // type. ManageClass puts the new item into created, which the steps below fill.
    if (int16_t error = ManageClass(created, static_cast<int16_t>(ClassCreate + type), &newName, 0, true))
        return error;
    String255 description;
    source.library->GetDescription(source.item, description);
    if (!description.IsEmpty())
        ManageClass(created, ClassDescribe, &description, 0, false);
    FlushClassEditor(source.library, source.item);
    // If the content can't be copied, the new class is removed again, so no empty class is left
    // under the name. A failure to copy the description above does not stop the copy.
    if (int16_t error = CopyClassContent(source, created)) {
        ManageClass(created, ClassDeleteForced, nullptr, 0, false);
        return error;
    }
    out = created;
    return 0;
}

// With option 0 the user is asked once, before anything is copied; otherwise each clash is asked
// about separately, with a progress message that can be cancelled. Answers 0 when the run
// completes, 1 when the single question is declined, 3 on cancel, or the error that stopped it.
// Classes copied before a stop remain in the target.
int16_t CopyClassesToLibrary(LibraryWindow& window, uint8_t option, Library* target) {
    Library* library = window.DialogLibrary();
    std::vector<int32_t> selected = window.SelectedItems();
    if (target == nullptr || target == library)
        return ErrorFailed;
    bool replaceAll = false;
    if (option == 0) {
        for (int32_t item : selected) {
            String255 name;
            library->GetItemName(item, name);
            int32_t found = 0, foundType = 0;
            // The first clash settles it for the whole run: if only the second of three names
            // exists in the target, one yes sets replaceAll for all three.
            if (target->FindItem(name, found, foundType, true, true)) {
                if (!AskYesNo(MessageReplaceSeveral, nullptr))
                    return 1;
                replaceAll = true;
                break;
            }
        }
    } else {
        UserDialogs().showWorkingMessage(false, false, true, true, 0, &library->Name());
    }
    int16_t result = 0;
    int32_t done = 0;
    for (int32_t item : selected) {
        if (option != 0 && PollUserForCancel(false)) {
            result = 3;
            break;
        }
        String255 name;
        library->GetItemName(item, name);
        bool replace = replaceAll;
        int32_t found = 0, foundType = 0;
        // A protected class is not asked about, because a yes could not be honoured;
        // CopyClassIntoLibrary then returns its protection message and the run ends. Declining an
        // unprotected one skips just that class.
        if (option != 0 && target->FindItem(name, found, foundType, true, true) &&
            (target->GetItemFlags(found) & ItemFlagProtected) == 0) {
            if (!AskWithInsert(MessageReplaceInOtherLibrary, name))
                continue;
            replace = true;
        }
        ClassLocator copy;
        result = CopyClassIntoLibrary(ClassLocator{library, item}, name, target, replace, copy);
        if (result != 0)
            break;
        if (option != 0)
            UserDialogs().setWorkingMessageProgress(0, ++done, false);
    }
    if (option != 0)
        UserDialogs().closeWorkingMessage();
    RefreshClassBrowsers(0, target, 0);
    return result;
}

namespace {

// The address of option travels to the dialog's hook, so the caller's byte can be changed while
// the dialog runs. Answers false when no file was chosen.
bool ChooseLibraryFile(CountedString& name, uint8_t& option) {
    name.SetLength(0);
    return RunFileDialog(FileDialogFunction::Open, LibraryChoiceHook, TextLibraryChoiceTitle,
                         FilterText(TextLibraryFilter), name, TextLibraryExtension, 0x1000,
                         FileDialogTemplateLibraryChoice, reinterpret_cast<platform::LPARAM>(&option), 0);
}

// The second test compares the files on disk, which recognises the same file when its name is
// spelled by another path.
bool IsFileOf(Library* library, const CountedString& name) {
    return library->IsSameFile(name, nullptr) ||
           IsSameDiskFile(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()),
                          LibraryFilePath(library));
}

Library* OpenLibraryOfFile(const CountedString& name) {
    Library* open = nullptr;
    while (OpenLibraries::Next(open))
        if (IsFileOf(open, name))
            return open;
    return nullptr;
}

} // namespace

// Asks for a target file until a copy succeeds (0) or the user gives up (1), which includes
// declining to replace and cancelling the copy. A file opened here is handed back through earlier
// even after success, and the caller must dispose of it.
int16_t ChooseTargetLibraryWithDialog(LibraryWindow& window, uint8_t option, LibraryFile*& earlier,
                                      TargetFileChooser chooser) {
    if (earlier != nullptr && !OpenLibraries::Contains(earlier)) {
        earlier->Close();
        delete earlier;
        earlier = nullptr;
    }
    if (chooser == nullptr)
        chooser = ChooseLibraryFile;
    for (;;) {
        String255 name;
        if (!chooser(name, option))
            return 1;
        if (IsFileOf(window.DialogLibrary(), name)) {
            ShowOkMessage(TextLibraryOwnFile, nullptr);
            continue;
        }
        // A library that is already open, or the file opened in an earlier round, is used as it
        // is, so the same file is not opened twice.
        Library* target = OpenLibraryOfFile(name);
        if (target == nullptr && earlier != nullptr && IsFileOf(earlier, name))
            target = earlier;
        if (target == nullptr) {
            if (earlier != nullptr) {
                earlier->Close();
                delete earlier;
                earlier = nullptr;
            }
            auto* file = new LibraryFile();
            if (file == nullptr)
                return ErrorOutOfMemory;
            int16_t error = file->Open(nullptr, name, nullptr, 0, false, false, true, false, nullptr);
            if (error != 0) {
                delete file;
                ExplainFileError(error, name, false, false);
                ShowError(error);
                continue;
            }
            earlier = file;
            target = file;
        }
        int16_t result = CopyClassesToLibrary(window, option, target);
        if (result == 0)
            return 0;
        if (result == 3 || result == 1)
            return 1;
        // After other failures the chooser comes back; only results from 100 up are shown as
        // messages first.
        if (result >= 100)
            ShowError(result);
    }
}

// ---- The rename and copy dialog ----

RenameCopyDialog::RenameCopyDialog(Library* library, int32_t item, RenameCopyMode mode, Library* target)
    : BuiltInDialog(RenameCopyDialogKind, library), m_item(item), m_mode(mode), m_target(target) {}

RenameCopyDialog* RenameCopyDialog::Find() {
    return dynamic_cast<RenameCopyDialog*>(BuiltInDialog::Find(RenameCopyDialogKind));
}

// Answers true only once the work is done; an empty name, a clash, a declined question or an error
// answers false.
bool RenameCopyDialog::Ok() {
    String255 name;
    GetFieldText(FieldNewClassName, name);
    if (name.IsEmpty()) {
        Beep();
        return false;
    }
    int32_t found = 0, foundType = 0;
    Library* where = m_mode == RenameCopyMode::CopyToLibrary ? m_target : m_library;
    bool replace = false;
    // Finding the class itself is no clash, but item numbers compare only within one library,
    // hence the test of where as well.
    if (where->FindItem(name, found, foundType, true, true) && !(where == m_library && found == m_item)) {
        if (m_mode != RenameCopyMode::CopyToLibrary) {
            ShowOkMessage(MessageNameTaken, nullptr);
            return false;
        }
        // A protected class passes on with replace still false, so CopyClassIntoLibrary refuses it
        // and its message is shown below.
        if ((where->GetItemFlags(found) & ItemFlagProtected) == 0) {
            if (!AskWithInsert(MessageReplaceInOtherLibrary, name))
                return false;
            replace = true;
        }
    }
    int16_t error = 0;
    ClassLocator address{m_library, m_item};
    switch (m_mode) {
    case RenameCopyMode::Rename: {
        auto* box = dynamic_cast<TextButtonControl*>(FindChild(FieldRenameInMethods, true));
        bool everywhere = box != nullptr && box->IsChecked();
        error = ManageClass(address, everywhere ? ClassRenameEverywhere : ClassRename, &name, 0, false);
        break;
    }
    case RenameCopyMode::Copy:
        error = ManageClass(address, ClassCopy, &name, 0, false);
        break;
    case RenameCopyMode::CopyToLibrary: {
        ClassLocator copy;
        error = CopyClassIntoLibrary(address, name, m_target, replace, copy);
        break;
    }
    }
    if (error != 0) {
        ShowError(error);
        return false;
    }
    if (LibraryWindow* window = LibraryWindow::Find())
        window->FillList();
    return true;
}

// An open dialog is closed first, because its library, item and mode are fixed when it is
// constructed.
int16_t OpenRenameCopyDialog(Library* library, int32_t item, RenameCopyMode mode, Library* target) {
    if (RenameCopyDialog* open = RenameCopyDialog::Find())
        open->CloseDialog(false);
    auto* dialog = new RenameCopyDialog(library, item, mode, target);
    NativeWindow* native = BuiltInDialog::OpenWindow(dialog);
    if (native == nullptr)
        return ErrorOutOfMemory;
    // Indexed by the mode's number, so the order must follow RenameCopyMode.
    static constexpr int32_t Titles[] = {TextRenameTitle, TextCopyTitle, TextCopyToLibraryTitle};
    String255 title, label, name;
    LoadResourceText(Titles[static_cast<int>(mode)], title);
    native->SetTitle(title);
    LoadResourceText(mode == RenameCopyMode::Rename ? TextRenameLabel : TextCopyLabel, label);
    dialog->SetFieldText(FieldNewClassNameLabel, label);
    library->GetItemName(item, name);
    dialog->SetFieldText(FieldNewClassName, name);
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldNewClassName, true)))
        entry->SetMaxLength(NameLimit);
    dialog->ShowField(FieldRenameInMethods, mode == RenameCopyMode::Rename);
    return 0;
}

// ---- The space dialog ----

SpaceDialog::SpaceDialog(Library* library) : BuiltInDialog(SpaceDialogKind, library) {}

SpaceDialog* SpaceDialog::Find() {
    return dynamic_cast<SpaceDialog*>(BuiltInDialog::Find(SpaceDialogKind));
}

// Accepts a figure from the current one up to LargestSpaceFigure. With m_figure 120, "120" passes,
// "119" is refused, and "12a" becomes -1 and is refused too.
bool SpaceDialog::Ok() {
    String255 text, current;
    GetFieldText(FieldSpaceFigure, text);
    NumberText(m_figure, current);
    std::string typed = text.CText();
    // At most five digits and nothing else, so std::stoi can neither throw nor overflow.
    bool whole =
        !typed.empty() && typed.size() <= 5 && typed.find_first_not_of("0123456789") == std::string::npos;
    int32_t figure = whole ? std::stoi(typed) : -1;
    if (!whole || figure < m_figure || figure > LargestSpaceFigure) {
        ShowWithInsert(MessageSpaceOutOfRange, current);
        return false;
    }
    UserDialogs().showWorkingMessage(false, false, false, false, TextReservingSpace, nullptr);
    int16_t error = m_library->ReserveSpace(figure);
    UserDialogs().closeWorkingMessage();
    ShowError(error);
    return true;
}

int16_t OpenSpaceDialog(Library* library) {
    if (SpaceDialog* open = SpaceDialog::Find())
        open->CloseDialog(false);
    auto* dialog = new SpaceDialog(library);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    library->GetSpaceFigures(total, freeBlocks, used);
    // The figure shown is also kept as the lower limit that Ok checks against.
    dialog->m_figure = static_cast<int32_t>(total);
    String255 figure;
    NumberText(dialog->m_figure, figure);
    dialog->SetFieldText(FieldSpaceFigure, figure);
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldSpaceFigure, true)))
        entry->SetMaxLength(5);
    return 0;
}

// Answers whether the command was handled; result is set only then. Window kinds serve as command
// numbers here. Only running out of memory is passed on as an error: when OpenLibraryWindow
// answers 1, result is still 0.
bool RunClassWindowCommand(int32_t command, int16_t& result) {
    // The menu's commands run from the base plus 1 to the base plus 99. One that the current
    // window does not take falls through to the switch.
    if (command > LibraryMenuCommandBase && command < LibraryMenuCommandBase + 100) {
        // A line of the library window's menu reaches the window while it
        // is the current one.
        auto* window = dynamic_cast<LibraryWindow*>(CurrentWindow());
        if (window != nullptr && window->RunCommand(command - LibraryMenuCommandBase)) {
            result = 0;
            return true;
        }
    }
    switch (command) {
    case LibraryWindowKind:
    case OptionsWindowKind:
    case CommandHelpBarOptions: {
        int16_t opened = command == LibraryWindowKind   ? OpenLibraryWindow(nullptr)
                         : command == OptionsWindowKind ? OpenOptionsWindow(nullptr)
                                                        : OpenHelpBarOptionsWindow(nullptr);
        result = opened == ErrorOutOfMemory ? ErrorOutOfMemory : 0;
        return true;
    }
    case WindowKindClassBrowser:
    case ClassBrowserReportsTemplate:
    case ClassBrowserSearchesTemplate: {
        int16_t opened = OpenClassBrowser(command);
        result = opened == ErrorOutOfMemory ? ErrorOutOfMemory : 0;
        return true;
    }
    default:
        return false;
    }
}
