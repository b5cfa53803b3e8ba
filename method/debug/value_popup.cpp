/*
 * Finds the variable named at a spot in a line of text, builds a popup showing its value, scope,
 * type and watch settings, and carries out the item chosen. The usual path is ResolvePopupName,
 * BuildValueMenu, the display's trackPopup and RunValueMenuItem; a variable that refers to another
 * leads back to ShowValuePopup one level deeper. Fields of file classes branch off to a class menu
 * with a builder and a runner of its own. Builder and runner share nothing but the command numbers
 * and the reference, so a change to one needs its match in the other. The last functions turn
 * typed text into a value of the variable's present type and store it.
 */
#include "method/debug/value_popup.h"

#include <algorithm>
#include <cstdlib>

#include "core/host/debugger_services.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/library.h"
#include "method/debug/method_debugger.h"
#include "method/method_errors.h"
#include "method/run/data_run_state.h"
#include "method/run/execution_context.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"

namespace {

// The longest value text the value item shows.
constexpr int32_t ValueItemWidth = 40;

// A name grows over the name characters, the notation's path separator and
// the separator of a class and its field (ITEMS:NAME).
bool InName(uint8_t character) {
    return IsNameCharacter(character) || character == '.' ||
           character == MethodWords::Get().LibrarySeparator();
}

std::string Text(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Puts the insert where the resource text has its dollar sign. The insert is cut to 255 bytes
// first, the capacity of the string that carries it.
std::string TextWith(int32_t number, const std::string& insert) {
    String255 text;
    LoadResourceText(number, text);
    String255 value;
    value.SetBytes(insert.data(), static_cast<int32_t>(std::min<size_t>(insert.size(), 255)));
    text.SubstituteDollar(value);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// An unset reference is never valid. With no data context there is nothing to check a set one
// against, so it counts as valid.
bool IsValid(VariableReference& reference) {
    if (reference.IsUnset())
        return false;
    DataContext* context = CurrentDataContext();
    return context == nullptr || context->IsReferenceValid(reference);
}

// TargetNotReference is an ordinary variable whose own value is shown; TargetNothing is a
// reference variable that points nowhere. Callers treat the two differently.
enum Target { TargetNotReference, TargetNothing, TargetItself, TargetOther };

// What a reference variable refers to: nothing, itself, or another variable
// (into target); a variable that holds no reference is none.
Target TargetOf(VariableReference& reference, VariableReference& target) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr)
        return TargetNotReference;
    // The target is cleared before it is reset, so callers must pass one that has already been
    // reset or initialised. They also clear it afterwards, whatever the answer.
    target.Clear();
    target.Reset();
    if (!session->DereferenceVariable(reference, target, false))
        return TargetNotReference;
    if (target.IsUnset())
        return TargetNothing;
    return target.Equals(reference, true) ? TargetItself : TargetOther;
}

// The named groups are tested before the number ranges, so the ranges never decide for them. Of
// the rest, groups below 100 and from 118 up are global, except GroupHashScope: an unnamed group
// 50 is global, an unnamed group 110 is other.
std::string ScopeText(const VariableReference& reference) {
    int32_t group = reference.m_group;
    if (group == GroupMethodLocals)
        return reference.m_field > 0 ? TextWith(TextScopeParameter, std::to_string(reference.m_field))
                                     : Text(TextScopeLocals);
    if (group == GroupClassVariables)
        return Text(TextScopeClass);
    if (group == GroupTaskVariables)
        return Text(TextScopeTask);
    if (group < 100 || (group >= 118 && group != GroupHashScope))
        return Text(TextScopeGlobal);
    return Text(TextScopeOther);
}

} // namespace

// Finds the run of name characters around the index, then tries it and ever longer texts from the
// same start until one resolves. In "X = AB+1" with index 5 the run is "AB", so "AB", "AB+" and
// "AB+1" are tried in that order. The growth past the run lets a name with something after it,
// such as a subscript, resolve when the bare name does not.
bool ResolvePopupName(const ItemAddress& scope, const std::string& line, int32_t index,
                      VariableReference& out) {
    if (index < 0 || index >= static_cast<int32_t>(line.size()) ||
        !InName(static_cast<uint8_t>(line[static_cast<size_t>(index)])))
        return false;
    size_t first = static_cast<size_t>(index);
    size_t last = static_cast<size_t>(index);
    while (first > 0 && InName(static_cast<uint8_t>(line[first - 1])))
        --first;
    while (last + 1 < line.size() && InName(static_cast<uint8_t>(line[last + 1])))
        ++last;
    // Both the end of the line and PopupNameLimit bound the growth. A run already longer than the
    // limit makes the loop run zero times, and the name is not resolved.
    size_t longest = std::min(line.size() - first, static_cast<size_t>(PopupNameLimit));
    for (size_t length = last - first + 1; length <= longest; ++length) {
        String255 name;
        name.SetBytes(line.data() + first, static_cast<int32_t>(length));
        // Each try starts from a fresh reference, so nothing a failed try left behind reaches the
        // next one. After the last failure the caller likewise gets a freshly initialised
        // reference.
        out.Init();
        if (ResolveVariableName(scope, name, out, 0, false) != 0 && !out.IsUnset())
            return true;
    }
    out.Init();
    return false;
}

// Items are added in a fixed order: window, value, scope, type, then the watch items. An invalid
// reference still gets a full menu, with its items disabled, so that the popup can say there is no
// such variable.
ValueMenu BuildValueMenu(VariableReference& reference, int16_t depth, bool fromValueWindow, bool debuggerOn,
                         bool conditionsDisabled) {
    ValueMenu menu;
    // Each depth has its own menu number up to PopupDepthLimit; a greater depth shares the last
    // one.
    menu.menuNumber = static_cast<int16_t>(ValuePopupMenuBase + std::min<int16_t>(depth, PopupDepthLimit));
    String255 name;
    GetVariableBareName(reference, name);
    std::string shownName(reinterpret_cast<const char*>(name.Text()), name.Length());
    menu.title = shownName;
    bool valid = IsValid(reference);

    ValueMenuItem window;
    window.command = fromValueWindow ? ValueItemRefresh : ValueItemOpenWindow;
    window.text = fromValueWindow ? Text(TextValueRefresh) : TextWith(TextValueWindowOf, shownName);
    // Refreshing needs only a valid variable, while opening a new window is also refused when
    // conditions are disabled.
    window.enabled = valid && (fromValueWindow || !conditionsDisabled);
    menu.items.push_back(window);

    ValueMenuItem value;
    value.command = ValueItemValue;
    value.enabled = valid;
    VariableReference target;
    target.Reset();
    // Validity is tested first, so an invalid reference is neither followed nor read for its
    // value.
    if (!valid) {
        value.text = TextWith(TextValueIs, Text(TextNoVariable));
    } else if (Target refers = TargetOf(reference, target); refers != TargetNotReference) {
        switch (refers) {
        case TargetOther: {
            String255 targetName;
            GetVariableBareName(target, targetName);
            value.text = TextWith(TextRefersTo, TextOf(targetName));
            // Choosing this item opens the target's popup at depth plus one, so at the limit it is
            // disabled. RunValueMenuItem makes the same test.
            value.enabled = depth < PopupDepthLimit;
            break;
        }
        case TargetItself:
            value.text = Text(TextRefersToItself);
            break;
        default:
            value.text = Text(TextRefersToNothing);
            value.enabled = false;
            break;
        }
    } else {
        FullValueCell current;
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, current, false);
        String255 shown;
        // Null is told apart before formatting and shown by its own resource text, the same text
        // ValueFromEntryText accepts as an entry for null.
        if (current.IsNull())
            LoadResourceText(TextNullValue, shown);
        else
            current.FormatText(shown, false);
        // Only the value is cut to 40 characters; the words around it are added afterwards and do
        // not count.
        if (shown.Length() > ValueItemWidth)
            shown.SetLength(ValueItemWidth);
        value.text =
            TextWith(TextValueIs, std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()));
    }
    menu.items.push_back(value);
    target.Clear();

    ValueMenuItem scope;
    scope.command = ValueItemScope;
    // A nonzero class also means FileClassOfReference has accepted m_library, so the library can
    // be used here without another test.
    if (int32_t fileClass = FileClassOfReference(reference)) {
        String255 className;
        reference.m_library->GetItemName(fileClass, className);
        scope.text = TextWith(TextFieldsOfClass, TextOf(className)) + "...";
    } else {
        scope.text = ScopeText(reference) + "...";
    }
    scope.enabled = valid && reference.m_group != 0;
    menu.items.push_back(scope);

    // The variable's type; for a file class's field the item designs the
    // class.
    ValueMenuItem type;
    type.command = ValueItemType;
    if (valid) {
        // Without a data session the field type keeps its initial state, and the type text is
        // taken from that.
        FieldType field;
        if (DataSession* session = CurrentDataSession())
            session->GetFieldType(reference, field);
        VariableReference held;
        held.Reset();
        // A variable counts as a reference either by its declared type or because it can be
        // dereferenced now. The second test runs only when the first fails; held is cleared in
        // both cases.
        type.text =
            field.valueType == TypeVariableReference || TargetOf(reference, held) != TargetNotReference
                ? Text(TextReferenceType)
                : Text(DataTypeTextNumber(field.valueType, field.subtype));
        held.Clear();
    }
    bool fileField = FileClassOfReference(reference) != 0;
    if (valid && fileField && FileFieldIsIndexed(reference))
        type.text += "  " + Text(TextIndexedField);
    if (fileField)
        type.text += "...";
    // For a file class's field this item designs the class, which needs an installed editor. For
    // other variables it only informs, and choosing it does nothing.
    type.enabled = valid && (!fileField || ClassManagement().services.openEditor.Installed());
    menu.items.push_back(type);

    if (debuggerOn) {
        for (const WatchMenuItem& watch :
             TheMethodDebugger().Watches().BuildMenu(reference, conditionsDisabled)) {
            // The table decides which watch items are enabled on its own terms; an invalid
            // reference disables them all on top of that.
            ValueMenuItem item;
            item.command = watch.command;
            item.text = watch.text;
            item.checked = watch.checked;
            item.enabled = watch.enabled && valid;
            menu.items.push_back(item);
        }
    }
    return menu;
}

// The command must come from a menu built for the same reference and depth. Numbers that match no
// case and lie outside the watch range are ignored.
void RunValueMenuItem(int32_t command, const VariableReference& reference, int16_t depth) {
    MethodDebugger& debugger = TheMethodDebugger();
    switch (command) {
    case ValueItemRefresh:
        DebuggerDisplay().notifyWindows(NotifyValuesChanged);
        break;
    case ValueItemValue: {
        // A reference variable's target has a popup of its own.
        VariableReference shown, target;
        // TargetOf takes a reference it may change, so it works on a copy and the caller's
        // constant one stays as it is.
        shown.Reset();
        shown.CopyFrom(reference);
        target.Reset();
        if (TargetOf(shown, target) == TargetOther) {
            // At the depth limit a reference to another variable does nothing, rather than falling
            // through to the trace. A variable that refers to nothing or to itself, or is no
            // reference, is traced if the debugger is on.
            if (depth < PopupDepthLimit)
                ShowValuePopup(target, static_cast<int16_t>(depth + 1));
        } else if (debugger.Active()) {
            debugger.WatchOperation(WatchTraceValue, reference);
        }
        target.Clear();
        shown.Clear();
        break;
    }
    case ValueItemOpenWindow:
        debugger.WatchOperation(WatchOpenValueWindow, reference);
        break;
    case ValueItemScope:
        // A field of a file class offers the class's popup, whose first
        // item opens the list of its fields.
        if (int32_t fileClass = FileClassOfReference(reference)) {
            ValueMenu menu = BuildClassMenu(reference.m_library, fileClass);
            std::vector<DebuggerPopupItem> items;
            // The menu's title becomes the first choosable item. It carries ValueItemScope, which
            // the test after the popup uses to tell it from the class commands. The texts are
            // passed as pointers into menu's strings, so menu must stay unchanged until the popup
            // returns.
            items.push_back(DebuggerPopupItem{ValueItemScope, menu.title.c_str(), true, false});
            for (const ValueMenuItem& item : menu.items)
                items.push_back(
                    DebuggerPopupItem{item.command, item.text.c_str(), item.enabled, item.checked});
            int32_t chosen = DebuggerDisplay().trackPopup(items.data(), static_cast<int32_t>(items.size()));
            if (chosen == ValueItemScope)
                debugger.WatchOperation(WatchOpenValueList, reference);
            else if (chosen != 0)
                RunClassMenuItem(chosen, reference.m_library, fileClass);
            break;
        }
        debugger.WatchOperation(WatchOpenValueList, reference);
        break;
    case ValueItemType:
        if (int32_t fileClass = FileClassOfReference(reference))
            RunClassMenuItem(ClassItemDesign, reference.m_library, fileClass);
        break;
    default:
        // Watch commands are recognised by range and passed on unchanged, so the watch codes from
        // WatchToggleChange to WatchShowMaximum must stay contiguous and free of other commands.
        if (command >= WatchToggleChange && command <= WatchShowMaximum)
            debugger.WatchOperation(command, reference);
        break;
    }
}

// Answers the file class the reference's field belongs to, or 0. The conditions run from cheap to
// dependent: the library is tested for null and accepted by IsLibraryObject before it is asked
// whether the item exists, and the type is read only for an existing item.
int32_t FileClassOfReference(const VariableReference& reference) {
    Library* library = reference.m_library;
    int32_t group = reference.m_group;
    bool fileClassGroup = (group >= 1 && group <= ItemLastFileClass) ||
                          (group >= ItemFirstClass && group <= ItemLastFileClassGroup);
    if (library == nullptr || !IsLibraryObject(library) || !fileClassGroup || !library->ItemExists(group))
        return 0;
    int32_t type = 0;
    library->GetItemType(group, type);
    return type == ClassTypeFile ? group : 0;
}

bool FileFieldIsIndexed(const VariableReference& reference) {
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(reference.m_library, reference.m_group, &error);
    // Fields count from 1, so with three fields 1 to 3 are accepted and 0 is not. A definition
    // that cannot be opened answers false, as for a field that is not indexed.
    if (error != 0 || reference.m_field < 1 || reference.m_field > reader.FieldCount())
        return false;
    reader.SelectField(reference.m_field);
    DefinitionFieldType type;
    reader.GetFieldType(type);
    return type.indexed;
}

ValueMenu BuildClassMenu(Library* library, int32_t classItem) {
    ValueMenu menu;
    menu.menuNumber = ClassPopupMenu;
    String255 name;
    library->GetItemName(classItem, name);
    menu.title = Text(TextClassPopupTitle) + " " + TextOf(name);
    int32_t type = 0;
    library->GetItemType(classItem, type);
    ClassManagementServices& services = ClassManagement().services;
    // Commands that need an editor or the name dialog are offered only when that service is
    // installed; creating a class needs both.
    bool editors = services.openEditor.Installed();
    bool dialog = services.openNewClassDialog.Installed();
    std::string typeName = Text(TextClassTypeNames + type);
    struct Item {
        int32_t command;
        bool enabled;
    };
    const Item items[] = {
        {ClassItemDesign, editors}, {ClassItemCloseDesign, true}, {ClassItemRun, true},
        {ClassItemRename, dialog},  {ClassItemCopy, dialog},      {ClassItemDelete, true},
        {ClassItemType, false},     {ClassItemMethods, editors},  {ClassItemNew, dialog && editors},
    };
    for (const Item& item : items) {
        ValueMenuItem shown;
        shown.command = item.command;
        // The text number follows from the command's distance to ClassItemFirst, so a command two
        // past the first uses the second text after TextClassItemFirst. Commands and texts must
        // keep the same order.
        int32_t text = TextClassItemFirst + (item.command - ClassItemFirst);
        shown.text =
            item.command == ClassItemType || item.command == ClassItemRun || item.command == ClassItemNew
                ? TextWith(text, typeName)
                : Text(text);
        shown.enabled = item.enabled;
        menu.items.push_back(shown);
    }
    // Only file classes have records and a storage mode, so other types end with the common items.
    if (type == ClassTypeFile) {
        ValueMenuItem current;
        current.command = ClassItemCurrentRecord;
        current.text = Text(TextClassItemFirst + (ClassItemCurrentRecord - ClassItemFirst));
        menu.items.push_back(current);
        int32_t mode = GetFileClassModeOf(library, classItem);
        for (int32_t command = ClassItemStorageFirst; command <= ClassItemStorageLast; ++command) {
            ValueMenuItem storage;
            storage.command = command;
            storage.text = Text(TextClassItemFirst + (command - ClassItemFirst));
            // The storage commands run in the order of the mode numbers: mode 2 checks the command
            // two past ClassItemStorageFirst. RunClassMenuItem subtracts the same base to get the
            // mode back.
            storage.checked = mode == command - ClassItemStorageFirst;
            menu.items.push_back(storage);
        }
    }
    return menu;
}

// Cases that break leave an operation for ManageClass at the end; cases that return have done
// their work themselves or were refused. Errors are shown to the user here and not handed back to
// the caller.
void RunClassMenuItem(int32_t command, Library* library, int32_t classItem) {
    int16_t operation = 0;
    switch (command) {
    case ClassItemDesign:
        operation = ClassDesign;
        break;
    case ClassItemCloseDesign:
        operation = ClassCloseDesignWindows;
        break;
    case ClassItemRun:
        operation = ClassRun;
        break;
    case ClassItemRename:
        operation = ClassRename;
        break;
    case ClassItemCopy:
        operation = ClassCopy;
        break;
    // Deletion is asked about first, with No as the default answer, and anything but a yes leaves
    // the class as it was.
    case ClassItemDelete: {
        String255 name;
        library->GetItemName(classItem, name);
        String255 question;
        LoadResourceText(TextConfirmClassDelete, question);
        question.SubstituteDollar(name);
        if (!UserDialogs().messageBox(false, false, MessageBoxYesNoDefaultNo, false, 0, &question))
            return;
        operation = ClassDelete;
        break;
    }
    case ClassItemMethods:
        operation = ClassDesignMethods;
        break;
    case ClassItemNew: {
        int32_t type = 0;
        library->GetItemType(classItem, type);
        // A new class gets the type of the one the menu was opened on. This needs the create
        // operations to follow ClassCreate in the order of the type numbers.
        operation = static_cast<int16_t>(ClassCreate + type);
        break;
    }
    case ClassItemCurrentRecord: {
        // As the main-file command: only a class whose records are kept in
        // a data file has a record to be current.
        int32_t mode = GetFileClassModeOf(library, classItem);
        if (mode != StorageModeLocked && mode != StorageModeUnlocked) {
            UserDialogs().messageBox(false, false, MessageBoxOk, true, ErrorNotDataFileClass, nullptr);
            return;
        }
        ItemAddress address;
        address.SetFromLibraryItem(library, classItem);
        VariableReference fileClass;
        fileClass.Init();
        fileClass.SetAddress(address);
        fileClass.m_group = classItem;
        // The main file's selection is dropped before the current record reference moves to the
        // other class.
        DataState().DeleteMainFileSelection();
        RunState().SetCurrentRecordReference(fileClass);
        fileClass.Clear();
        return;
    }
    default:
        if (command >= ClassItemStorageFirst && command <= ClassItemStorageLast) {
            int16_t error = SetFileClassMode(library, classItem, command - ClassItemStorageFirst);
            if (error != 0)
                UserDialogs().messageBox(false, false, MessageBoxOk, true, error, nullptr);
        }
        return;
    }
    ClassLocator address{library, classItem};
    int16_t error = ManageClass(address, operation, nullptr, 0, false);
    if (error != 0)
        UserDialogs().messageBox(false, false, MessageBoxOk, true, error, nullptr);
}

// Answers true once a popup was shown, even if nothing was chosen in it; false means the debugger
// is off or no variable was found at the index.
bool ShowValuePopupForName(const std::string& line, int32_t index) {
    MethodDebugger& debugger = TheMethodDebugger();
    if (!debugger.Active())
        return false;
    ItemAddress scope;
    // While a method is stopped, names are resolved where it stands, so its locals can be found.
    // Otherwise only the running application gives the scope.
    if (ExecutionContext* stopped = debugger.StopContext())
        scope = stopped->Address();
    else
        scope.m_library = RunState().currentApplication;
    VariableReference reference;
    reference.Init();
    if (!ResolvePopupName(scope, line, index, reference))
        return false;
    ShowValuePopup(reference, 0);
    reference.Clear();
    return true;
}

// May be entered again from RunValueMenuItem for a reference's target, with the depth growing by
// one each time until PopupDepthLimit ends the chain.
void ShowValuePopup(VariableReference& reference, int16_t depth, bool fromValueWindow) {
    ValueMenu menu = BuildValueMenu(reference, depth, fromValueWindow, TheMethodDebugger().Active(), false);
    std::vector<DebuggerPopupItem> items;
    for (const ValueMenuItem& item : menu.items)
        items.push_back(DebuggerPopupItem{item.command, item.text.c_str(), item.enabled, item.checked});
    int32_t chosen = DebuggerDisplay().trackPopup(items.data(), static_cast<int32_t>(items.size()));
    if (chosen != 0)
        RunValueMenuItem(chosen, reference, depth);
}

int16_t ValueFieldKindOf(int32_t type) {
    switch (type) {
    case TypeCharacter:
    case TypeBoolean:
    case TypeDateTime:
    case TypeNumber:
    case TypeInteger:
    case TypeInteger2:
        return ValueFieldEdit;
    case TypeList:
        return ValueFieldListGrid;
    case TypeBinary27:
        return ValueFieldPicture;
    default:
        return ValueFieldNone;
    }
}

// Brings the text into the given type, with null and figures handled before the general
// conversion. False means the text does not fit; out may then have been overwritten by a failed
// conversion, so callers must not use it.
bool ValueFromEntryText(const std::string& entry, int32_t type, uint8_t subtype, ValueCell& out) {
    std::string text = entry;
    for (char& c : text)
        if (static_cast<uint8_t>(c) < ' ')
            c = ' ';
    if (text == Text(TextNullValue)) {
        out.SetNullOfType(type, subtype);
        return true;
    }
    // A figure is taken whole: a text with anything after its number makes
    // none.
    if (type == TypeNumber || type == TypeInteger || type == TypeInteger2) {
        size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos) {
            // Outer blanks are dropped before the test, so " 12 " passes as "12", while "12 ab"
            // stops at the inner blank and is refused. A text of blanks alone skips this test and
            // is left to ConvertTo.
            std::string figure = text.substr(first, text.find_last_not_of(' ') - first + 1);
            char* end = nullptr;
            std::strtod(figure.c_str(), &end);
            if (end == nullptr || *end != '\0')
                return false;
        }
    }
    out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
    if (type == TypeCharacter)
        return true;
    return out.ConvertTo(type, subtype);
}

// The entry takes the type and subtype of the value now held, so editing does not change the
// variable's type. A variable with an empty value gives no type to convert to and is refused, and
// a text that does not convert leaves the variable unchanged.
bool StoreEntryText(VariableReference& reference, const std::string& entry) {
    FullValueCell current;
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, current, false);
    if (current.Type() == TypeEmpty)
        return false;
    FullValueCell value;
    if (!ValueFromEntryText(entry, current.Type(), current.Subtype(), value))
        return false;
    SetVariableValue(reference, value, false);
    // The windows are told after the value is stored, so a window that reads the variable on this
    // notice finds the new value.
    DebuggerDisplay().notifyWindows(NotifyValuesChanged);
    return true;
}
