// The debugger's value popups and what its value windows store: the name
// under the mouse in a running window made into a reference, the items of
// the popup of a reference (its value, its scope, the watch options), the
// items run, and a typed entry made into a value of the variable's type.
//
// The windows themselves (the value window, the value lists) lie above the
// method language; they build their menus and fields from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/null_text.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"

class Library;

// The longest name a popup tries.
constexpr int32_t PopupNameLimit = 200;
// The deepest submenu of reference variables.
constexpr int16_t PopupDepthLimit = 20;
// The value popup's menu numbers start here, one per depth.
constexpr int16_t ValuePopupMenuBase = 1971;

// The value popup's items.
constexpr int32_t ValueItemRefresh = 3441;
constexpr int32_t ValueItemOpenWindow = 3442;
constexpr int32_t ValueItemValue = 3443;
constexpr int32_t ValueItemScope = 3444;
constexpr int32_t ValueItemType = 3445;
// The type item of a reference variable.
constexpr int32_t TextReferenceType = 3029;

// The notification every window gets when values changed.
constexpr int32_t NotifyValuesChanged = 16;

// The kinds of field a value window shows a value in.
constexpr int16_t ValueFieldNone = 0;
constexpr int16_t ValueFieldEdit = 1025;
constexpr int16_t ValueFieldListGrid = 1027;
constexpr int16_t ValueFieldPicture = 1029;

// Texts of the popups and value windows.
constexpr int32_t TextValueRefresh = 20441;
constexpr int32_t TextValueWindowOf = 20029;
constexpr int32_t TextValueIs = 20026;
constexpr int32_t TextNoVariable = 20053;
// The value item of a reference variable: its target, none, itself.
constexpr int32_t TextRefersTo = 20091;
constexpr int32_t TextRefersToNothing = 20092;
constexpr int32_t TextRefersToItself = 20093;
constexpr int32_t TextValueWindowTitle = 20052;
// The groups of the task variables and of the hash scope.
constexpr int32_t GroupTaskVariables = 125;
constexpr int32_t GroupHashScope = 124;
// The texts of a variable's scope.
constexpr int32_t TextScopeTask = 20039;
constexpr int32_t TextScopeLocals = 20040;
constexpr int32_t TextScopeClass = 20041;
constexpr int32_t TextScopeParameter = 20042;
constexpr int32_t TextScopeOther = 20043;
constexpr int32_t TextScopeGlobal = 25014;

// The class popup: its menu, its title, the items that run class commands
// (3421 design, 3422 close its design windows, 3423 run it, 3424 rename,
// 3425 copy, 3426 delete, 3427 its type, 3428 its methods, 3429 a new class
// of the type), for a file class its record made the current one and its
// storage modes, and the texts of the items.
constexpr int16_t ClassPopupMenu = 1978;
constexpr int32_t TextClassPopupTitle = 20420;
constexpr int32_t ClassItemFirst = 3421;
constexpr int32_t ClassItemDesign = 3421;
constexpr int32_t ClassItemCloseDesign = 3422;
constexpr int32_t ClassItemRun = 3423;
constexpr int32_t ClassItemRename = 3424;
constexpr int32_t ClassItemCopy = 3425;
constexpr int32_t ClassItemDelete = 3426;
constexpr int32_t ClassItemType = 3427;
constexpr int32_t ClassItemMethods = 3428;
constexpr int32_t ClassItemNew = 3429;
// A file class's record made the current record (the main file).
constexpr int32_t ClassItemCurrentRecord = 3430;
// A file class's storage mode 0 to 3 (3431 to 3434).
constexpr int32_t ClassItemStorageFirst = 3431;
constexpr int32_t ClassItemStorageLast = 3434;
constexpr int32_t TextClassItemFirst = 20421;
// The value item of a file class's field: "Fields of $...".
constexpr int32_t TextFieldsOfClass = 20022;
// The suffix of an indexed field's type: "Indexed".
constexpr int32_t TextIndexedField = 20024;
// The class type names, by type from here.
constexpr int32_t TextClassTypeNames = 1510;

struct ValueMenuItem {
    int32_t command = 0;
    std::string text;
    bool enabled = true;
    bool checked = false;
};

struct ValueMenu {
    int16_t menuNumber = ValuePopupMenuBase;
    std::string title;
    std::vector<ValueMenuItem> items;
};

// The name under the point of a captured line (index: the character under
// the point): the word grown over name characters and the path separator,
// then tried as a name from its start, one character longer each time, up
// to 200 characters, until it resolves in the scope. False when none does.
bool ResolvePopupName(const ItemAddress& scope, const std::string& line, int32_t index,
                      VariableReference& out);

// The popup of the reference: fromValueWindow gives the refresh item in
// place of the one that opens the value window; the watch items come while
// the debugger is on. Items that need a valid reference are disabled
// without one; conditionsDisabled disables the value window and condition
// items (the shell's option).
ValueMenu BuildValueMenu(VariableReference& reference, int16_t depth, bool fromValueWindow, bool debuggerOn,
                         bool conditionsDisabled);

// The class popup of a class of the library. Items whose part of the
// program is not there (the class editors, the new-class dialog) are
// disabled.
ValueMenu BuildClassMenu(Library* library, int32_t classItem);
// Runs a chosen item of the class popup through class management; an error
// is shown as a message. The deletion asks first.
void RunClassMenuItem(int32_t command, Library* library, int32_t classItem);
// The file class whose field the reference names, or 0.
int32_t FileClassOfReference(const VariableReference& reference);
// Whether the file class's definition indexes the field the reference
// names (a reference that FileClassOfReference answers for).
bool FileFieldIsIndexed(const VariableReference& reference);

// Runs a chosen item on the reference: a refresh tells every window (16),
// the value item writes the value to the trace window (for a reference
// variable it shows the popup of its target, one level deeper, at most 20),
// the watch items are watch operations; the window items go to the windows
// that show them.
void RunValueMenuItem(int32_t command, const VariableReference& reference, int16_t depth = 0);
// Shows the value popup of the reference at the mouse and runs the item
// chosen; the popup of a value window refreshes in place of opening one.
void ShowValuePopup(VariableReference& reference, int16_t depth, bool fromValueWindow = false);

// The popup for the name under the point of a captured line, while the
// debugger is on: resolved in the stopped method (else the running
// application's library), shown at the mouse and the chosen item run.
// False when no name resolves.
bool ShowValuePopupForName(const std::string& line, int32_t index);

// The kind of value field for a value of the type.
int16_t ValueFieldKindOf(int32_t type);

// Makes a value of the type and subtype of an entry typed into a value
// field: the null text is a null value, control characters count as
// blanks; false when the text does not make a value of the type.
bool ValueFromEntryText(const std::string& entry, int32_t type, uint8_t subtype, ValueCell& out);
// Stores an entry into the variable: false, and nothing stored, when it
// does not make a value of the variable's type (the field beeps and stays).
bool StoreEntryText(VariableReference& reference, const std::string& entry);
