// The new-class dialog (1502): the name and description of a class to be
// created (operations 101-113), renamed (70, 71) or copied (73).
//
// OK with an empty name only beeps. The library must accept writing.
// Create refuses a name another class has, then creates the class, gives
// it the description and opens its design (a design the library
// refuses is told; the class stays made and the dialog closes). Rename accepts the unchanged
// name and refuses one of another class; its check box, remembered for the
// session, chooses the rename that also replaces the name in the method
// texts. Copy refuses the class's own name. Errors are shown and the
// dialog stays open; on success it closes.
#pragma once

#include <cstdint>
#include <vector>

#include "fields/builtin_dialog.h"

class OpenDataFile;

constexpr int32_t NewClassDialogKind = 1502;
constexpr int32_t FieldClassName = 3;
constexpr int32_t FieldClassDescription = 4;
constexpr int32_t FieldRenameEverywhere = 10;
constexpr int32_t ClassNameLimit = 255;
constexpr int32_t ClassDescriptionLimit = 240;
// Messages.
constexpr int32_t MessageCopyNeedsOtherName = 1554;

class NewClassDialog : public BuiltInDialog {
public:
    static NewClassDialog* Find();
    int16_t Operation() const { return m_operation; }
    // The state of the rename box, kept for the session.
    static bool& RenameEverywhere();

protected:
    NewClassDialog(int16_t operation, Library* library, int32_t item);
    bool Ok() override;
    friend int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item);

private:
    int16_t m_operation;
    int32_t m_item;
};

// Opens the dialog for the operation on the class (item 0 for create),
// closing an open one first; 1109 when the window cannot be made.
int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item);

// ---- The class browser ----
//
// A class browser (window 1500, or a further one made from template 1553
// for reports or 1554 for searches) shows the classes of one type of the
// current library, or the open libraries (22) or the open data files (23).
// Its type list holds texts 15020 onwards (while not empty, at most 100),
// in the order menus, windows, reports, file classes, searches, libraries,
// data files. Its buttons act on the selected class through class
// management; for a type other than searches, new, rename, delete, copy
// and design do nothing while the library's design permission word
// forbids the type.

constexpr int32_t ClassBrowserReportsTemplate = 1553;
constexpr int32_t ClassBrowserSearchesTemplate = 1554;
// Fields of the browser.
constexpr int32_t FieldBrowserTypes = 1;
constexpr int32_t FieldBrowserClasses = 2;
constexpr int32_t ButtonBrowserNew = 10;
constexpr int32_t ButtonBrowserRename = 11;
constexpr int32_t ButtonBrowserDelete = 12;
constexpr int32_t ButtonBrowserCopy = 13;
constexpr int32_t ButtonBrowserRun = 14;
constexpr int32_t ButtonBrowserDesign = 15;
constexpr int32_t ButtonBrowserFirstOfType = 16;
constexpr int32_t ButtonBrowserSecondOfType = 17;
constexpr int32_t ButtonBrowserThirdOfType = 18;
constexpr int32_t ButtonBrowserCloseDesign = 20;
constexpr int32_t ButtonBrowserCloseAllDesign = 21;
constexpr int32_t ButtonBrowserMethods = 23;
// In the libraries view.
constexpr int32_t ButtonBrowserMakeCurrent = 30;
constexpr int32_t ButtonBrowserCloseLibrary = 33;
// In the data files view.
constexpr int32_t ButtonBrowserOpenDataFile = 30;
constexpr int32_t ButtonBrowserCloseDataFile = 31;
constexpr int32_t ButtonBrowserCurrentDataFile = 32;
// Texts and messages.
constexpr int32_t TextFirstBrowserType = 15020;
// The captions of the run button and the first button of the type in the
// libraries view (make current, close) and the data files view (make
// current).
constexpr int32_t TextMakeLibraryCurrent = 15070;
constexpr int32_t TextCloseLibrary = 15071;
constexpr int32_t TextMakeDataFileCurrent = 15072;
constexpr int32_t MessageProtectedCopy = 1558; // "$" the class
constexpr int32_t MaximumBrowserTypes = 100;

// The shown type of type-list line n (1-7), 0 past them; and back (0 for a
// type the list does not hold).
int32_t BrowserTypeOfLine(int32_t line);
int32_t BrowserLineOfType(int32_t type);
// The class-management operation of a browser button for the type, 0 when
// the button does nothing for it.
int16_t BrowserButtonOperation(int32_t button, int32_t type);

class ClassBrowser : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    int32_t ShownType() const { return m_type; }
    // Shows the type (its classes listed again).
    void ShowType(int32_t type);
    void Refresh();
    const std::vector<int32_t>& ListedItems() const { return m_items; }
    // The item of the selected line, 0 when none.
    int32_t SelectedItem() const;
    void SelectItem(int32_t item);
    // Carries out the button on the selected class.
    void PressButton(int32_t button);
    // The open library of the selected line of the libraries view, null
    // when none.
    Library* SelectedLibrary() const;
    // Buttons 30 and 33 of the libraries view: the selected library made
    // current, or closed.
    void PressLibraryButton(int32_t button);
    // The open data file of the selected line of the data files view, null
    // when none.
    OpenDataFile* SelectedDataFile() const;
    // Buttons 30-32 of the data files view: a data file opened through the
    // open dialog, the selected one closed, or made current.
    void PressDataFileButton(int32_t button);
    static ClassBrowser* Find(int32_t templateNumber);

protected:
    ClassBrowser(int32_t templateNumber, Library* library, int32_t type);
    friend int16_t OpenClassBrowser(int32_t templateNumber);

private:
    bool TypeForbidden() const;
    int32_t m_type;
    std::vector<int32_t> m_items;
    // The libraries of the lines of the libraries view, the data files of
    // those of the data files view.
    std::vector<Library*> m_libraries;
    std::vector<OpenDataFile*> m_dataFiles;
};

// Command actions 1500, 1553 and 1554: the browser of the template over the
// current library, brought to the front when open. 1 when no library is
// current.
int16_t OpenClassBrowser(int32_t templateNumber);
// The operations class management uses of the browsers.
void InstallClassBrowserOperations();
