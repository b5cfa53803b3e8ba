/*
 * Runs the dialog that names, renames or copies a class and the browser that lists classes, open
 * libraries or open data files. Browser clicks arrive in HandleDialogEvent and go to PressButton,
 * which picks the helper for the view, opens the name dialog or has ManageClass do the work. The
 * browser's list lines carry one-based positions in vectors that Refresh rebuilds together with
 * the lines, so the two must change together. ShowType sets the view and then calls Refresh, and a
 * new browser needs it once its type list is filled.
 */
#include "fields/class_windows.h"

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/open_data_file.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/native_window.h"

NewClassDialog::NewClassDialog(int16_t operation, Library* library, int32_t item)
    : BuiltInDialog(NewClassDialogKind, library), m_operation(operation), m_item(item) {}

NewClassDialog* NewClassDialog::Find() {
    // With no such dialog open the cast yields null, which callers use as the test for one being
    // open.
    return dynamic_cast<NewClassDialog*>(BuiltInDialog::Find(NewClassDialogKind));
}

bool& NewClassDialog::RenameEverywhere() {
    // The static keeps the user's last choice for as long as the program runs. It is returned by
    // reference, so Ok can store the tick and the next OpenNewClassWindow can show it again.
    static bool everywhere = false;
    return everywhere;
}

// Carries out the operation the dialog was opened for. A false result keeps the dialog open so
// that the user can correct the name; true lets it close. Once BeginWrite has succeeded, the paths
// meet at the one EndWrite, so an early return must not be added between them.
bool NewClassDialog::Ok() {
    String255 name, description;
    GetFieldText(FieldClassName, name);
    GetFieldText(FieldClassDescription, description);
    // The entry's own length limit is set only if the control is found when the window opens, so
    // the description is cut here as well.
    if (description.Length() > ClassDescriptionLimit)
        description.SetLength(ClassDescriptionLimit);
    if (name.IsEmpty()) {
        platform::MessageBeep(0xFFFFFFFF);
        return false;
    }
    bool renaming = m_operation == ClassRename || m_operation == ClassRenameEverywhere;
    // The box is hidden for other operations, so its state is read just for a rename. It is
    // remembered before the library is locked, and so survives a rename that then fails.
    if (renaming)
        if (auto* box = dynamic_cast<TextButtonControl*>(FindChild(FieldRenameEverywhere, true)))
            RenameEverywhere() = box->IsChecked();
    // When the lock is refused no write has begun, so this return must not reach EndWrite.
    if (!m_library->BeginWrite(false)) {
        ShowOkMessage(ErrorLocked, nullptr); // the library is locked by another user
        return false;
    }
    int32_t found = 0, foundType = 0;
    // The name is looked up after the lock is taken, so that another user cannot take it between
    // this check and the change.
    bool taken = m_library->FindItem(name, found, foundType, true, true);
    int16_t error = 0;
    ClassLocator address{m_library, m_item};
    // Operations above ClassCreate are creations with the class type added to the number;
    // PressButton builds them that way.
    if (m_operation > ClassCreate) {
        if (taken) {
            error = MessageClassNameTaken;
        } else {
            // There is no class yet, so the locator starts with item 0. The describe and design
            // calls get the same locator and work on what the creation leaves in it.
            address.item = 0;
            error = ManageClass(address, m_operation, &name, 0, false);
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
            // The class is made: a design the library refuses is told,
            // and the dialog closes all the same.
            if (error == 0) {
                if (int16_t design = ManageClass(address, ClassDesignAlone, nullptr, 0, false))
                    ShowOkMessage(design, nullptr);
            }
        }
    } else if (renaming) {
        // Finding the class itself under the name is no conflict, so a rename that keeps the name
        // can go on and change the description.
        if (taken && found != m_item) {
            error = MessageClassNameTaken;
        } else {
            // The tick decides between the two renames, not the operation the dialog was opened
            // with.
            error = ManageClass(address, RenameEverywhere() ? ClassRenameEverywhere : ClassRename, &name, 0,
                                false);
            // The description is stored after the rename or copy has succeeded, so a refused name
            // leaves the description as it was.
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
        }
    } else if (m_operation == ClassCopy) {
        // The dialog opens with the source's own name filled in, so this catches a user who
        // pressed OK without changing it.
        String255 own;
        m_library->GetItemName(m_item, own);
        if (own.Compare(name) == 0) {
            error = MessageCopyNeedsOtherName;
        } else {
            error = ManageClass(address, ClassCopy, &name, 0, false);
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
        }
    }
    // The lock is released before the message appears, so other users do not wait while this one
    // reads it.
    m_library->EndWrite();
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return false;
    }
    return true;
}

// Opens the name dialog for a new class (item 0), a rename or a copy and returns 0, or an error if
// the window cannot be made. A dialog still open is closed first without being carried out,
// because Find looks for just one.
int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item) {
    if (NewClassDialog* open = NewClassDialog::Find())
        open->CloseDialog(false);
    auto* dialog = new NewClassDialog(operation, library, item);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    bool renaming = operation == ClassRename || operation == ClassRenameEverywhere;
    // A rename or copy starts from the existing name and description. A creation has a number
    // above ClassCreate and starts with empty fields.
    if (item != 0 && operation <= ClassCreate) {
        String255 name, description;
        library->GetItemName(item, name);
        library->GetDescription(item, description);
        dialog->SetFieldText(FieldClassName, name);
        dialog->SetFieldText(FieldClassDescription, description);
    }
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldClassName, true)))
        entry->SetMaxLength(ClassNameLimit);
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldClassDescription, true)))
        entry->SetMaxLength(ClassDescriptionLimit);
    dialog->ShowField(FieldRenameEverywhere, renaming);
    // The box starts with the choice remembered from the last rename, although it is shown just
    // for renames.
    if (auto* box = dynamic_cast<TextButtonControl*>(dialog->FindChild(FieldRenameEverywhere, true)))
        box->SetChecked(NewClassDialog::RenameEverywhere());
    return 0;
}

// ---- The class browser ----

namespace {

constexpr int32_t LineTypes[] = {ClassTypeMenu,   ClassTypeWindow,       ClassTypeReport,      ClassTypeFile,
                                 ClassTypeSearch, ClassBrowserLibraries, ClassBrowserDataFiles};

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// Puts the item's name into the text and either asks or tells. When it only tells it returns
// false, so the result is a consent just when ask is true.
bool AskWithName(int32_t number, Library* library, int32_t item, bool ask) {
    String255 name, text;
    library->GetItemName(item, name);
    LoadResourceText(number, text);
    text.SubstituteDollar(name);
    if (ask)
        return AskYesNo(number, &text);
    ShowOkMessage(number, &text);
    return false;
}

} // namespace

int32_t BrowserTypeOfLine(int32_t line) {
    // A line outside 1 to 7, such as 0 for no current line, gives 0, which the click handler
    // ignores.
    return line >= 1 && line <= 7 ? LineTypes[line - 1] : 0;
}

int32_t BrowserLineOfType(int32_t type) {
    for (int32_t line = 1; line <= 7; ++line)
        if (LineTypes[line - 1] == type)
            return line;
    return 0;
}

// The same button does different work for each type: run prints a report but opens an instance of
// a window class. A result of 0 means the button has no work for that type, and PressButton then
// stops quietly.
int16_t BrowserButtonOperation(int32_t button, int32_t type) {
    switch (button) {
    case ButtonBrowserRun:
        switch (type) {
        case ClassTypeFile:
            return ClassOpenValueWindow;
        case ClassTypeWindow:
            return ClassOpenInstance;
        case ClassTypeReport:
            return ClassPrintReport;
        case ClassTypeSearch:
            return ClassMakeCurrentSearch;
        case ClassTypeMenu:
            return ClassInstallMenu;
        default:
            return 0;
        }
    case ButtonBrowserDesign:
        return ClassDesignAlone;
    case ButtonBrowserFirstOfType:
        switch (type) {
        case ClassTypeWindow:
            return ClassCloseInstances;
        case ClassTypeReport:
            return ClassReportToWindow;
        case ClassTypeSearch:
            return ClassClearCurrentSearch;
        case ClassTypeMenu:
            return ClassRemoveMenu;
        default:
            return 0;
        }
    case ButtonBrowserSecondOfType:
        switch (type) {
        case ClassTypeWindow:
            return ClassCloseAllInstances;
        case ClassTypeReport:
            return ClassReportToWindow2;
        case ClassTypeMenu:
            return ClassRemoveLastMenu;
        default:
            return 0;
        }
    case ButtonBrowserThirdOfType:
        return type == ClassTypeReport ? ClassMakeCurrentReport
               : type == ClassTypeMenu ? ClassRemoveAllMenus
                                       : 0;
    // The buttons from here on act the same for whichever class type is shown.
    case ButtonBrowserCloseDesign:
        return ClassCloseDesignWindows;
    case ButtonBrowserCloseAllDesign:
        return ClassCloseAllDesignWindows;
    case ButtonBrowserMethods:
        return ClassDesignMethodsAlone;
    default:
        return 0;
    }
}

ClassBrowser::ClassBrowser(int32_t templateNumber, Library* library, int32_t type)
    : BuiltInDialog(templateNumber, library), m_type(type) {}

// Browsers are told apart by template number, so one of each template can be open at the same
// time.
ClassBrowser* ClassBrowser::Find(int32_t templateNumber) {
    return dynamic_cast<ClassBrowser*>(BuiltInDialog::Find(templateNumber));
}

// Switches the browser to another type: captions first, then the marked type line, then the list.
// The type is stored at the top because Refresh reads it. The nonzero captions match the class
// types for which BrowserButtonOperation has an operation, so a change to one needs the same
// change to the other.
void ClassBrowser::ShowType(int32_t type) {
    m_type = type;
    // The captions of buttons 14, 16, 17 and 18 by type; 0 hides the button.
    struct Captions {
        int32_t type;
        int32_t texts[4];
    };
    static constexpr Captions ByType[] = {
        {ClassTypeFile, {1532, 0, 0, 0}},
        {ClassTypeWindow, {1528, 1537, 1538, 0}},
        {ClassTypeReport, {1529, 1525, 1526, 1556}},
        {ClassTypeSearch, {1556, 1539, 0, 0}},
        {ClassTypeMenu, {1531, 1534, 1535, 1536}},
        {ClassBrowserLibraries, {TextMakeLibraryCurrent, TextCloseLibrary, 0, 0}},
        {ClassBrowserDataFiles, {TextMakeDataFileCurrent, 0, 0, 0}},
    };
    static constexpr int32_t Buttons[] = {ButtonBrowserRun, ButtonBrowserFirstOfType,
                                          ButtonBrowserSecondOfType, ButtonBrowserThirdOfType};
    // A type without a row in the table leaves the text at 0 and hides all four buttons. For
    // searches the run button and the first button of the type stay and the other two go.
    for (int n = 0; n < 4; ++n) {
        int32_t text = 0;
        for (const Captions& c : ByType)
            if (c.type == type)
                text = c.texts[n];
        String255 caption;
        if (text != 0)
            LoadResourceText(text, caption);
        SetFieldText(Buttons[n], caption);
        ShowField(Buttons[n], text != 0);
    }
    ListFieldBase* types = List(FieldBrowserTypes);
    types->SetCurrentLine(BrowserLineOfType(type), true);
    Refresh();
}

// Rebuilds the list and its vectors for the current view. The vectors of the other views are
// emptied too, so the Selected functions find nothing in a view they do not belong to.
void ClassBrowser::Refresh() {
    ListFieldBase* list = List(FieldBrowserClasses);
    // The selection is read as an item number while the old vectors still exist, because line
    // numbers mean nothing after the rebuild.
    int32_t selected = SelectedItem();
    list->SetCurrentLine(0, false);
    // Deleting from the end keeps the numbers of the remaining lines unchanged: with three lines
    // the order is 3, 2, 1.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    m_items.clear();
    m_libraries.clear();
    m_dataFiles.clear();
    if (m_type == ClassBrowserDataFiles) {
        ApplicationRecord* application = ProgramState().application.record();
        for (OpenDataFile* open = nullptr; OpenDataFiles::Next(application, open);) {
            String255 name;
            open->GetSecondName(name);
            // An item of 0 keeps this vector as long as the one for files, so one line value
            // serves both, and SelectedItem answers 0 in this view. The library view does the
            // same.
            m_items.push_back(0);
            m_dataFiles.push_back(open);
            list->InsertLine(0, name, static_cast<uint32_t>(m_items.size()));
        }
    } else if (m_type == ClassBrowserLibraries) {
        Library* open = nullptr;
        while (OpenLibraries::Next(open)) {
            String255 name;
            open->GetName(name);
            m_items.push_back(0);
            m_libraries.push_back(open);
            list->InsertLine(0, name, static_cast<uint32_t>(m_items.size()));
        }
    } else if (m_type >= ClassTypeFile && m_type <= ClassTypeMenu && m_library != nullptr) {
        // The search goes on from the item found last, with 0 to start, so the variable must not
        // be changed inside the loop.
        int32_t item = 0;
        String255 name;
        while (m_library->FindItemOfType(item, m_type, &name, true, false)) {
            m_items.push_back(item);
            // The size after the push is the line's value, so the first class gets 1 and the third
            // 3. The value stays right wherever the line stands in the list, and 0 remains free
            // for no entry.
            list->InsertLine(0, name, static_cast<uint32_t>(m_items.size()));
        }
    }
    // An item that is gone, or that belonged to the type shown before, is not found, and the list
    // stays without a current line.
    SelectItem(selected);
    list->RefreshAll(false);
}

// Returns 0 when no line is current or when the view shows libraries or data files. The line's
// value is used as the index, not its number, and is checked against the vector first.
int32_t ClassBrowser::SelectedItem() const {
    ListFieldBase* list = List(FieldBrowserClasses);
    int32_t line = list->CurrentLine();
    if (line < 1 || line > list->LineCount())
        return 0;
    uint32_t value = list->GetLineValue(line);
    return value >= 1 && value <= m_items.size() ? m_items[value - 1] : 0;
}

// The library may have been closed since the list was made, so the stored pointer is looked up
// among the open ones before it is handed out. Null covers both no selection and a closed library.
Library* ClassBrowser::SelectedLibrary() const {
    ListFieldBase* list = List(FieldBrowserClasses);
    int32_t line = list->CurrentLine();
    if (line < 1 || line > list->LineCount())
        return nullptr;
    uint32_t value = list->GetLineValue(line);
    if (value < 1 || value > m_libraries.size() || !OpenLibraries::Contains(m_libraries[value - 1]))
        return nullptr;
    return m_libraries[value - 1];
}

// Acts on the selected library. Nothing of this browser may be used after the close, since closing
// its own library can take the browser with it; that is why the refresh stands in the other
// branch.
void ClassBrowser::PressLibraryButton(int32_t button) {
    Library* library = SelectedLibrary();
    if (library == nullptr) {
        Beep();
        return;
    }
    ApplicationRecord* application = ProgramState().application.record();
    if (button == ButtonBrowserMakeCurrent) {
        SetCurrentLibrary(application, library, true);
        Refresh();
        return;
    }
    if (button != ButtonBrowserCloseLibrary)
        return;
    // The close lists the open libraries again in every browser (this one
    // too, unless it went with its own library).
    CloseLibrary(application, library, false);
}

OpenDataFile* ClassBrowser::SelectedDataFile() const {
    ListFieldBase* list = List(FieldBrowserClasses);
    int32_t line = list->CurrentLine();
    if (line < 1 || line > list->LineCount())
        return nullptr;
    uint32_t value = list->GetLineValue(line);
    if (value < 1 || value > m_dataFiles.size())
        return nullptr;
    // A line of a file closed since the list was made is no file.
    ApplicationRecord* application = ProgramState().application.record();
    // The stored pointer is compared with the files still open and not followed, so a stale one
    // does no harm.
    for (OpenDataFile* open = nullptr; OpenDataFiles::Next(application, open);)
        if (open == m_dataFiles[value - 1])
            return open;
    return nullptr;
}

void ClassBrowser::PressDataFileButton(int32_t button) {
    ApplicationRecord* application = ProgramState().application.record();
    // Opening a file needs no selection, so it comes before the check that beeps when none is
    // made.
    if (button == ButtonBrowserOpenDataFile) {
        DataFileState().services.openDataFileDialog(application);
        Refresh();
        return;
    }
    OpenDataFile* file = SelectedDataFile();
    if (file == nullptr) {
        Beep();
        return;
    }
    // PressButton passes just the open, close and make-current buttons, so what is neither open
    // nor close here makes the file current.
    if (button == ButtonBrowserCloseDataFile)
        CloseDataFile(application, file);
    else
        OpenDataFiles::MakeCurrent(application, file, false);
    Refresh();
}

// An item of 0 matches no line, because the lines of libraries and data files hold 0 and would
// otherwise all seem to fit. Without a match the current line stays as it was.
void ClassBrowser::SelectItem(int32_t item) {
    ListFieldBase* list = List(FieldBrowserClasses);
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        uint32_t value = list->GetLineValue(line);
        if (item != 0 && value >= 1 && value <= m_items.size() && m_items[value - 1] == item) {
            list->SetCurrentLine(line, true);
            return;
        }
    }
}

// Each type has its own bit in the access word, and a set bit forbids it: type 2 is tested with
// mask 4. Searches and the views of libraries and data files are exempt and answer false before
// the word is read.
bool ClassBrowser::TypeForbidden() const {
    if (m_type == ClassTypeSearch || m_type < ClassTypeFile || m_type > ClassTypeMenu)
        return false;
    int16_t word = 0;
    OpenLibraries::GetAccessLevel(m_library, &word);
    return (word & (1 << m_type)) != 0;
}

// Sends a button to its work in a fixed order: library and data file views, access rights,
// creation, then what needs a selected class. The buttons are translated first, so the tests after
// that see the real action.
void ClassBrowser::PressButton(int32_t button) {
    // In the views of the open libraries and data files, the run button and
    // the first button of the type carry their actions.
    if (m_type == ClassBrowserLibraries && button == ButtonBrowserRun)
        button = ButtonBrowserMakeCurrent;
    else if (m_type == ClassBrowserLibraries && button == ButtonBrowserFirstOfType)
        button = ButtonBrowserCloseLibrary;
    else if (m_type == ClassBrowserDataFiles && button == ButtonBrowserRun)
        button = ButtonBrowserCurrentDataFile;
    if (m_type == ClassBrowserLibraries &&
        (button == ButtonBrowserMakeCurrent || button == ButtonBrowserCloseLibrary)) {
        PressLibraryButton(button);
        return;
    }
    if (m_type == ClassBrowserDataFiles && button >= ButtonBrowserOpenDataFile &&
        button <= ButtonBrowserCurrentDataFile) {
        PressDataFileButton(button);
        return;
    }
    if (m_type < ClassTypeFile || m_type > ClassTypeMenu || m_library == nullptr)
        return;
    // These buttons change or design a class and need the access right. Running, closing and the
    // like go on without this test.
    bool designing = button == ButtonBrowserNew || button == ButtonBrowserRename ||
                     button == ButtonBrowserDelete || button == ButtonBrowserCopy ||
                     button == ButtonBrowserDesign;
    if (designing && TypeForbidden())
        return;
    // A new class needs no selection, so this comes before the beep. The type travels inside the
    // operation number.
    if (button == ButtonBrowserNew) {
        OpenNewClassWindow(static_cast<int16_t>(ClassCreate + m_type), m_library, 0);
        return;
    }
    int32_t item = SelectedItem();
    if (item == 0) {
        Beep();
        return;
    }
    ClassLocator address{m_library, item};
    int16_t error = 0;
    switch (button) {
    case ButtonBrowserRename:
        OpenNewClassWindow(ClassRename, m_library, item);
        return;
    case ButtonBrowserCopy:
        // A protected class is not copied: the user gets a message with its name and no dialog
        // opens.
        if ((m_library->GetItemFlags(item) & ItemFlagProtected) != 0)
            AskWithName(MessageProtectedCopy, m_library, item, false);
        else
            OpenNewClassWindow(ClassCopy, m_library, item);
        return;
    case ButtonBrowserDelete:
        if (!AskWithName(TextConfirmClassDelete, m_library, item, true))
            return;
        error = ManageClass(address, ClassDelete, nullptr, 0, false);
        // The list is rebuilt before an error is shown, so the browser behind the message already
        // matches the library. A refused delete leaves the class listed.
        Refresh();
        break;
    default: {
        int16_t operation = BrowserButtonOperation(button, m_type);
        if (operation == 0)
            return;
        error = ManageClass(address, operation, nullptr, 0, false);
        break;
    }
    }
    if (error != 0)
        ShowOkMessage(error, nullptr);
}

// Turns dialog events into browser actions and leaves the rest to the base dialog. An event
// handled here does not reach the base.
void ClassBrowser::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier == FieldBrowserTypes) {
        int32_t type = BrowserTypeOfLine(List(FieldBrowserTypes)->CurrentLine());
        if (type != 0)
            ShowType(type);
        return;
    }
    // The range test relies on the button numbers running from the new button to the close-library
    // button. A number in between without work ends in PressButton with no effect.
    if (event == DialogEvent::Click && identifier >= ButtonBrowserNew &&
        identifier <= ButtonBrowserCloseLibrary) {
        PressButton(identifier);
        return;
    }
    // A double click does what the run button does, so in the library view it makes the library
    // current.
    if (event == DialogEvent::DoubleClick && identifier == FieldBrowserClasses) {
        PressButton(ButtonBrowserRun);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Opens the browser of a template on the current library. The result is 0 when one is shown, 1
// when no library is current, or an error when the window cannot be made. A browser already open
// is just brought to the front and keeps its library and type.
int16_t OpenClassBrowser(int32_t templateNumber) {
    Library* library = LibraryState().Current();
    if (library == nullptr)
        return 1;
    if (ClassBrowser* open = ClassBrowser::Find(templateNumber)) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    // The template decides the type shown first: reports, searches, or windows for any other
    // template.
    int32_t type = templateNumber == ClassBrowserReportsTemplate    ? ClassTypeReport
                   : templateNumber == ClassBrowserSearchesTemplate ? ClassTypeSearch
                                                                    : ClassTypeWindow;
    auto* browser = new ClassBrowser(templateNumber, library, type);
    if (BuiltInDialog::OpenWindow(browser) == nullptr)
        return ErrorOutOfMemory;
    ListFieldBase* types = browser->List(FieldBrowserTypes);
    // The texts have consecutive numbers, and the first empty one ends the list early. Line
    // numbers must start at 1 without gaps, because BrowserTypeOfLine reads the type from them.
    for (int32_t n = 0; n < MaximumBrowserTypes; ++n) {
        String255 text;
        LoadResourceText(TextFirstBrowserType + n, text);
        if (text.IsEmpty())
            break;
        types->InsertLine(0, text, static_cast<uint32_t>(n + 1));
    }
    // This comes after the type lines are in place, since it marks one of them as current.
    browser->ShowType(type);
    return 0;
}

// Installs callbacks through which code that knows just a native window can ask for the shown type
// or a refresh. A window whose owner is not a browser gives type 0 and ignores the refresh.
void InstallClassBrowserOperations() {
    ClassBrowserOperations& browsers = ClassBrowsers();
    browsers.shownType = [](NativeWindow* window) -> int32_t {
        auto* browser = dynamic_cast<ClassBrowser*>(window->m_ownerObject);
        return browser != nullptr ? browser->ShownType() : 0;
    };
    // The library and item are not used: the browser reads its list again as a whole, whatever
    // changed.
    browsers.refresh = [](NativeWindow* window, Library*, int32_t) {
        if (auto* browser = dynamic_cast<ClassBrowser*>(window->m_ownerObject))
            browser->Refresh();
    };
}
