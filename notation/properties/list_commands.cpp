/*
 * Runs the list commands that fill, describe, search, sort and combine lists, working on the list
 * that the current-list reference holds. Lines come from a file's records, from catalogue data
 * such as texts, fields and classes, or from another list. The search condition is prepared in the
 * shared data run state and copied into a block, which is then tested against one line at a time
 * with that line in scope. Outcomes travel two ways: the run state's command flag tells the method
 * whether the command succeeded, and the return value carries an error code or 0.
 */
#include "notation/properties/list_commands.h"

#include <vector>

#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/lists/list_walker.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/records/record_buffer.h"
#include "data/search/search_block.h"
#include "data/search/selection.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/data_run_state.h"
#include "method/run/execution_context.h"
#include "method/run/method_names.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/field_items.h"
#include "notation/core/notation_errors.h"
#include "notation/properties/current_list.h"

namespace {

// The system variables a catalogue list's one column reads from.
constexpr int16_t TextListSource = 67;
constexpr int16_t CatalogueSource = 68;
// Resource texts listed by command 9, and the mark of an indexed field.
constexpr int32_t FirstListedText = 10001;
constexpr int32_t LastListedText = 10999;
constexpr int32_t TextIndexedField = 20024;
// Lines a list built from a file grows by at a time.
constexpr int32_t FileListGrowth = 10;
// Lines between two polls of the break key.
constexpr int32_t TransferPollInterval = 32;
constexpr int32_t SearchPollInterval = 64;
// The class types commands 270 to 274 list.
constexpr int32_t CatalogueClassTypes[] = {5, 2, 3, 4, 1};
// A catalogue list's storage kind.
constexpr int32_t StorageKindPlain = 1;

bool CurrentList(ListHandle& list) {
    return GetCurrentList(list);
}

// A reference of the running library's system variable.
void SystemVariable(const ItemAddress& address, int16_t field, VariableReference& out) {
    out.Clear();
    out.Init();
    out.m_library = address.m_library;
    out.m_group = GroupHashVariables;
    out.m_field = field;
}

// Appends a line: its number, or minus an error code.
int32_t AppendLine(ListHandle& list) {
    // Callers test for a negative answer and hand the negated value to SetListCommandResult, so an
    // error of 8187 arrives here as -8187.
    return list.InsertLine(0, nullptr, 0);
}

void SetText(ListHandle& list, int32_t line, int16_t column, const CountedString& text) {
    FullValueCell value;
    value.SetData(TypeCharacter, text.Text(), text.Length(), 0);
    list.SetCellValue(line, column, value, false);
}

// The type text of a field type.
void TypeText(const FieldType& type, CountedString& out) {
    DefinitionFieldType described;
    // Only the field type part is assigned; whatever else the definition type holds keeps its
    // default value.
    static_cast<FieldType&>(described) = type;
    DataTypeText(described, nullptr, out, true, false, false);
}

// Restores the library's cached setting 2 when the listing of fields ends,
// also when a fatal error unwinds it.
class CachedSettingGuard {
public:
    // A null setting is accepted and makes the guard do nothing. The guard does not own the byte,
    // which must outlive it.
    CachedSettingGuard(uint8_t* setting, uint8_t value) : m_setting(setting) {
        if (m_setting != nullptr) {
            m_saved = *m_setting;
            *m_setting = value;
        }
    }
    ~CachedSettingGuard() {
        if (m_setting != nullptr)
            *m_setting = m_saved;
    }
    // A copy would write the saved value back a second time, perhaps over a later change, so
    // copying is ruled out.
    CachedSettingGuard(const CachedSettingGuard&) = delete;
    CachedSettingGuard& operator=(const CachedSettingGuard&) = delete;

private:
    uint8_t* m_setting;
    uint8_t m_saved = 0;
};

// The reference of the line names a list other than the current one.
int16_t OtherList(CommandLine& line, const ItemAddress& address, VariableReference& other, ListHandle& list,
                  bool refuseCurrent) {
    // The caller clears this reference on success and on error alike, since the function returns
    // with it filled in either case.
    GetParameterReference(line, address, other);
    VariableReference probe;
    probe.Init();
    // The list is looked up through a copy, so the reference handed back stays as the parameter
    // gave it and can be compared with the current one below.
    probe.Assign(other);
    list.FromReference(&probe);
    probe.Clear();
    if (other.IsUnset() || !list.IsValid())
        return ErrorNotAList;
    if (refuseCurrent && other.Equals(RunState().currentList, false))
        return ErrorSameList;
    return 0;
}

// Prepares the current search with line 1 of the list in scope: 0 with a
// condition in the block, 1 without a search, or an error.
int16_t PrepareListSearch(ListHandle& list, int16_t mode, MemoryBlock& condition) {
    // The scope is open only while the condition is prepared and is ended before the answer is
    // looked at, so an early return leaves no line in scope.
    ListLineScope scope;
    scope.Begin(list.List(), 1, 0);
    DataRunState& state = DataState();
    int16_t answer = state.PrepareSearchCondition(true, mode);
    scope.End();
    if (answer != 0)
        return answer;
    // The run state has a single search condition. The copy lets the caller go on testing lines
    // even if that one is prepared again.
    return condition.CopyFrom(state.SearchCondition()) ? 0 : ErrorOutOfMemory;
}

} // namespace

// ---- 269 ----

int16_t ExecuteBuildListFromFileCommand(CommandLine& line, const ItemAddress& address) {
    // Appends one line for each record of a selection on the main file. The selection and its
    // stepping use the secondary session, so the main session is current again when the command
    // ends. Lines already in the list stay in front of the new ones.
    ListHandle list;
    if (!CurrentList(list))
        return ErrorNoCurrentList;
    if (!HasMainFile())
        return ErrorNoMainFile;
    MethodRunState& run = RunState();
    bool fromValues = line.TestOption(1);
    bool withSearch = line.TestOption(2);
    bool sorted = line.TestOption(4);
    VariableReference field;
    field.Init();
    GetParameterReference(line, address, field);
    // A reference with an owner object must be resolved before the selection can use it. From here
    // on, each early return clears the reference first.
    if (field.m_ownerObject != nullptr && !field.Resolve(false, false, true)) {
        field.Clear();
        return ErrorListReferenceNotResolved;
    }
    MemoryBlock search;
    if (withSearch) {
        int16_t answer = PrepareListSearch(list, 0, search);
        // Answer 1 means no search is set, which is not an error: the list is then built from all
        // the records the selection gives.
        if (answer == 1) {
            withSearch = false;
        } else if (answer != 0) {
            field.Clear();
            return answer;
        }
    }
    // After this switch no path may return before DeleteSelection and SwitchToMainSession below,
    // otherwise the secondary session would stay current for the commands that follow.
    int16_t code = SwitchToSecondarySession();
    // Fetched after the switch, so that stepping and reading values use the same session.
    DataSession* session = CurrentDataSession();
    Selection* selection = nullptr;
    if (code == 0)
        code = CreateSelectionForReference(!fromValues, run.mainFile, field.IsUnset() ? nullptr : &field,
                                           false, withSearch ? &search : nullptr,
                                           sorted ? &DataState().sort : nullptr, selection);
    if (code == ErrorFieldNotResolved)
        code = ErrorListReferenceNotResolved;
    field.Clear();
    int32_t filled = list.LineCount();
    bool listFull = false;
    if (code == 0) {
        // The flag is set once the selection exists, so a selection without records still counts
        // as a success; only a full list or an error resets it below.
        run.commandFlag = 1;
        code = StepSelection(session, selection, fromValues ? StepFirstFromValues : StepFirst);
        int16_t columns = list.ColumnCount();
        // One entry more than there are columns, so that the index equals the column number, which
        // starts at 1; entry 0 stays unset.
        std::vector<VariableReference> sources(static_cast<size_t>(columns) + 1);
        for (VariableReference& source : sources)
            source.Init();
        for (int16_t c = 1; c <= columns; ++c)
            list.GetColumnSource(c, sources[static_cast<size_t>(c)]);
        while (code == 0) {
            // Pending events are handled before a record is stored. A cancel ends the loop and is
            // reported as an error, but the lines stored so far stay.
            if (IdleWait(true, SelectionPumpInterval)) {
                code = ErrorCancelled;
                break;
            }
            if (filled >= list.LineCount()) {
                // Grows in blocks rather than by single lines, and not past the maximum. With 25
                // lines and a maximum of 30 the list grows to 30, not 35; at 30 lines nothing can
                // be gained and the list is full.
                int32_t grown = std::min(filled + FileListGrowth, list.MaximumLineCount());
                if (grown <= filled || list.SetLineCount(grown) != 0) {
                    listFull = true;
                    break;
                }
            }
            ++filled;
            for (int16_t c = 1; c <= columns; ++c) {
                VariableReference& source = sources[static_cast<size_t>(c)];
                // A column without a source is left as the new line has it.
                if (source.IsUnset())
                    continue;
                FullValueCell value;
                session->GetValue(source, TypeAsStored, SubtypeNotGiven, value);
                list.SetCellValue(filled, c, value, false);
            }
            code = StepSelection(session, selection, StepNext);
        }
        for (VariableReference& source : sources)
            source.Clear();
        // Cuts off the unused lines of the last block. An empty list that received 23 records had
        // grown to 30 lines and ends with 23. This also runs after a cancel or when the list is
        // full.
        list.SetLineCount(filled);
    }
    DeleteSelection(selection);
    SwitchToMainSession();
    // The rule in SetListCommandResult turns a full list into flag 0 and answer 0, so the method
    // goes on with the lines that fitted.
    if (listFull)
        return SetListCommandResult(ErrorListFull);
    // DataNotFound is how the stepping says there are no more records, the normal end of the loop.
    if (code != 0 && code != DataNotFound) {
        run.commandFlag = 0;
        return ReportDataError(code);
    }
    return 0;
}

// ---- The catalogue ----

namespace {

int16_t ListResourceTexts(ListHandle& list) {
    for (int32_t number = FirstListedText; number <= LastListedText; ++number) {
        String255 text;
        LoadResourceText(number, text);
        // The first empty text ends the listing, so a gap in the numbers hides the texts after it.
        // With texts at 10001 to 10012 and none at 10013, 12 lines are added.
        if (text.Length() == 0)
            break;
        int32_t made = AppendLine(list);
        if (made < 0)
            return SetListCommandResult(static_cast<int16_t>(-made));
        SetText(list, made, 1, text);
    }
    return 0;
}

int16_t ListColumns(CommandLine& line, const ItemAddress& address, ListHandle& current) {
    VariableReference named;
    named.Init();
    GetParameterReference(line, address, named);
    ListHandle described;
    // Without a list in the parameter the current list describes itself: it is then both the list
    // read and the list that gets the lines.
    if (named.IsUnset()) {
        described.Set(current.List());
    } else {
        described.FromReference(&named);
        if (!described.IsValid()) {
            named.Clear();
            return ErrorNotAList;
        }
    }
    named.Clear();
    // Read once before lines are added. The loop takes column data only, so lines appended to the
    // same list do not disturb it.
    int16_t columns = described.ColumnCount();
    for (int16_t c = 1; c <= columns; ++c) {
        VariableReference source;
        source.Init();
        described.GetColumnSource(c, source);
        String255 name;
        GetVariableName(source, false, name, true);
        source.Clear();
        FieldType type;
        described.ColumnType(c, type);
        String255 typeText;
        TypeText(type, typeText);
        int32_t made = AppendLine(current);
        if (made < 0)
            return SetListCommandResult(static_cast<int16_t>(-made));
        SetText(current, made, 1, name);
        SetText(current, made, 2, typeText);
    }
    return 0;
}

int16_t ListFields(CommandLine& line, const ItemAddress& address, ListHandle& list) {
    String255 className;
    GetParameterText(line, address, className, true);
    VariableReference fileClass;
    fileClass.Init();
    // The class must resolve before the guard is set up, because the setting belongs to that
    // class's library.
    if (!ResolveClassToReference(address, className, fileClass))
        return ErrorUnknownFileClass;
    bool prefix = line.TestOption(4);
    // With option 4 names carry their prefix and the setting is 0; without it the setting is 1.
    // The guard must live until the last name has been built.
    CachedSettingGuard setting(OpenLibraries::CachedSetting2(fileClass.m_library), prefix ? 0 : 1);
    RecordDefinition* definition = nullptr;
    DataContext* context = CurrentDataContext();
    DataSession* session = CurrentDataSession();
    int16_t answer = 0;
    if (context != nullptr && context->GetFieldDefinitions(fileClass, fileClass.m_group, definition) &&
        definition != nullptr) {
        int16_t count = definition->FieldCount();
        VariableReference field;
        field.Init();
        for (int16_t n = 1; n <= count && answer == 0; ++n) {
            // Each round starts again from the file class and changes only the field number, so
            // nothing done to the reference in one round reaches the next.
            field.Assign(fileClass);
            field.m_field = n;
            String255 name;
            GetVariableName(field, prefix, name, true);
            // Fields with an empty name or a question mark in it are left out, so a line's number
            // in the list need not equal the field's number.
            bool unnamed = false;
            for (int32_t k = 1; k <= name.Length(); ++k)
                unnamed = unnamed || name.At(k) == '?';
            if (unnamed || name.Length() == 0)
                continue;
            FieldType type;
            if (session != nullptr)
                session->GetFieldType(field, type);
            String255 typeText;
            TypeText(type, typeText);
            int32_t made = AppendLine(list);
            if (made < 0) {
                answer = SetListCommandResult(static_cast<int16_t>(-made));
                break;
            }
            SetText(list, made, 1, name);
            SetText(list, made, 2, typeText);
            if (session != nullptr && IsIndexedField(session, field)) {
                String255 mark;
                LoadResourceText(TextIndexedField, mark);
                SetText(list, made, 3, mark);
            }
        }
        field.Clear();
    }
    fileClass.Clear();
    return answer;
}

int16_t ListClassesOfType(int32_t type, ListHandle& list) {
    Library* library = LibraryState().Current();
    if (library == nullptr || !OpenLibraries::Contains(library))
        return 0;
    // The search position: it starts at 0 and is moved on by each successful find, so it must not
    // be changed inside the loop.
    int32_t item = 0;
    String255 name;
    while (library->FindItemOfType(item, type, &name, true, false)) {
        String255 description;
        library->GetDescription(item, description);
        int32_t made = AppendLine(list);
        if (made < 0)
            return SetListCommandResult(static_cast<int16_t>(-made));
        SetText(list, made, 1, name);
        SetText(list, made, 2, description);
    }
    return 0;
}

int16_t ListInstalledMenus(ListHandle& list) {
    MethodRunState& run = RunState();
    Library* current = LibraryState().Current();
    for (int16_t n = 0; n < run.installedMenuCount; ++n) {
        const ClassRef& menu = run.installedMenus[n];
        // A menu can stay installed after its library has closed. The pointer is checked against
        // the open libraries before anything is read through it.
        if (menu.library == nullptr || !OpenLibraries::Contains(menu.library))
            continue;
        String255 name;
        // The prefix is built relative to the current library and comes first; the class name is
        // then appended to it.
        BuildLibraryPrefix(name, menu.library, current);
        String255 className;
        menu.library->GetItemName(menu.classItem, className);
        name.Append(className);
        String255 description;
        menu.library->GetDescription(menu.classItem, description);
        int32_t made = AppendLine(list);
        if (made < 0)
            return SetListCommandResult(static_cast<int16_t>(-made));
        SetText(list, made, 1, name);
        SetText(list, made, 2, description);
    }
    return 0;
}

} // namespace

int16_t ExecuteListCatalogueCommands(CommandLine& line, const ItemAddress& address) {
    ListHandle list;
    if (!CurrentList(list))
        return ErrorNoCurrentList;
    uint16_t command = line.Command();
    MethodRunState& run = RunState();
    // The option that asks for a fresh list is number 2 for the listing of fields and number 1 for
    // the other commands. Without it, lines are added to the list as it stands.
    if (line.TestOption(command == CommandListFields ? 2 : 1)) {
        ExecutionContext* context = ExecutionContext::FromAddress(address);
        // The contents must be saved before ResetList discards them. If saving fails, the command
        // ends with the list unchanged.
        int16_t answer = SaveListForReversal(run.currentList, list, context);
        if (answer != 0)
            return answer;
        list.ResetList(StorageKindPlain);
        VariableReference source;
        source.Init();
        SystemVariable(address, command == CommandListResourceTexts ? TextListSource : CatalogueSource,
                       source);
        list.AddColumnFromReference(1, &source, 0);
        source.Clear();
    }
    run.commandFlag = 1;
    switch (command) {
    case CommandListResourceTexts:
        return ListResourceTexts(list);
    case CommandListColumns:
        return ListColumns(line, address, list);
    case CommandListFields:
        return ListFields(line, address, list);
    case CommandListInstalledMenus:
        return ListInstalledMenus(list);
    case CommandListWindows:
        // The native windows are not listed by the window layer yet.
        return 0;
    default:
        // The range check keeps the index inside the table. Command 272 gives index 2 and so lists
        // the classes of type 3.
        if (command >= CommandListFileClasses && command <= CommandListMenuClasses)
            return ListClassesOfType(CatalogueClassTypes[command - CommandListFileClasses], list);
        return 0;
    }
}

// ---- Search and sort ----

namespace {

int16_t AddLinesOfList(CommandLine& line, const ItemAddress& address, ListHandle& current) {
    VariableReference other;
    other.Init();
    ListHandle source;
    // The current list is refused as source because option 1 clears the current list before the
    // source is read, which would lose the lines to be added.
    int16_t answer = OtherList(line, address, other, source, true);
    other.Clear();
    if (answer != 0)
        return answer;
    MethodRunState& run = RunState();
    run.commandFlag = 1;
    if (line.TestOption(1)) {
        current.ClearLinesAndSetKind(source.StorageKind());
        current.CopyColumnsFrom(source, false);
    }
    MemoryBlock condition;
    bool withSearch = false;
    if (line.TestOption(2)) {
        // The condition is prepared with the source list, since its lines are the ones tested.
        // Answer 1 means no search, and every line is taken.
        answer = PrepareListSearch(source, 1, condition);
        if (answer != 0 && answer != 1)
            return answer;
        withSearch = answer == 0;
    }
    DataSession* session = CurrentDataSession();
    int32_t count = source.LineCount();
    for (int32_t n = 1; n <= count; ++n) {
        if (n % TransferPollInterval == 0 && UserDialogs().pollForCancel(true))
            return ErrorCancelled;
        // The source line stays in scope for both the test and the filling of the new line, so
        // both work with the same line.
        ListLineScope scope;
        scope.Begin(source.List(), n, 0);
        if (withSearch) {
            int16_t tested = TestSearchCondition(session, condition);
            // A test answers 0 for a match, 1 for no match and anything else for an error, which
            // ends the command with flag 0. Lines added before the error stay.
            if (tested == 1)
                continue;
            if (tested != 0) {
                run.commandFlag = 0;
                return ReportDataError(tested);
            }
        }
        int32_t made = AppendLine(current);
        if (made < 0)
            return SetListCommandResult(static_cast<int16_t>(-made));
        current.FillLineFromSources(session, made);
    }
    return 0;
}

// Gives the current list the columns of another list. Here the current list itself is allowed as
// the other one.
int16_t TakeDefinition(CommandLine& line, const ItemAddress& address, ListHandle& current) {
    VariableReference other;
    other.Init();
    ListHandle source;
    int16_t answer = OtherList(line, address, other, source, false);
    // Compared while the reference is still filled; after the clearing below it could no longer be
    // told whether both lists are the same.
    bool same = answer == 0 && other.Equals(RunState().currentList, false);
    other.Clear();
    if (answer != 0)
        return answer;
    RunState().commandFlag = 1;
    // A list without lines is treated as if option 1 were set: it also takes over the source's
    // storage kind. A list that keeps its lines keeps its kind and only has the columns copied.
    bool empty = current.LineCount() == 0 || line.TestOption(1);
    // Copying a list's columns onto itself would gain nothing, and clearing with a new kind would
    // destroy the source, so at most the lines are cleared.
    if (same) {
        if (empty)
            current.ClearLines();
        return 0;
    }
    if (empty)
        current.ClearLinesAndSetKind(source.StorageKind());
    return SetListCommandResult(current.CopyColumnsFrom(source, !empty));
}

// Works in two ways. Without options 3 and 4 it finds the next matching line and makes it current;
// with either of them it goes through the lines and changes their selection bits. The flag starts
// at 0 and becomes 1 only when a line is found or a bit changes.
int16_t SearchLines(CommandLine& line, ListHandle& list) {
    MethodRunState& run = RunState();
    run.commandFlag = 0;
    if (UserDialogs().pollForCancel(true))
        return ErrorCancelled;
    MemoryBlock condition;
    int16_t answer = PrepareListSearch(list, 1, condition);
    if (answer != 0 && answer != 1)
        return answer;
    bool withCondition = answer == 0;
    bool fromFirst = line.TestOption(1);
    bool selectedOnly = line.TestOption(2);
    bool select = line.TestOption(3);
    bool deselect = line.TestOption(4);
    bool keepSources = line.TestOption(5);
    // Only selected lines would be visited and they could only be selected again, so there is
    // nothing to do and the flag stays 0.
    if (selectedOnly && select && !deselect)
        return 0;
    int32_t count = list.LineCount();
    int32_t start = fromFirst ? 1 : list.CurrentLine() + 1;
    if (!select && !deselect)
        list.SetCurrentLine(0);
    DataSession* session = CurrentDataSession();
    int32_t visited = 0;
    for (int32_t n = start; n >= 1 && n <= count; ++n) {
        bool selected = list.LineFlag(n, 0);
        // Lines whose bit could not change are skipped before the costlier test: selected ones
        // when only selecting, unselected ones when only deselecting. When both or neither are
        // asked for, option 2 limits the visit to selected lines.
        if (select && !deselect && selected)
            continue;
        if (deselect && !select && !selected)
            continue;
        if (select && deselect && selectedOnly && !selected)
            continue;
        if (!select && !deselect && selectedOnly && !selected)
            continue;
        // Counts the lines that pass the filters, not line numbers, so long runs of skipped lines
        // do not cause polls.
        if (++visited % SearchPollInterval == 0 && UserDialogs().pollForCancel(true))
            return ErrorCancelled;
        int16_t tested = 0;
        if (withCondition) {
            // The tested line is made current for the test only. Scope and current line are put
            // back before the result is looked at, so neither an error nor a failed match leaves
            // the tested line current.
            int32_t saved = list.CurrentLine();
            list.SetCurrentLine(n);
            ListLineScope scope;
            scope.Begin(list.List(), n, 0);
            tested = TestSearchCondition(session, condition);
            scope.End();
            list.SetCurrentLine(saved);
            if (tested != 0 && tested != 1) {
                run.commandFlag = 0;
                return ReportDataError(tested);
            }
        }
        // Without a condition the result stays 0, so every line visited counts as a match.
        bool matches = tested == 0;
        if (select || deselect) {
            // With both options the selection ends up equal to the search result: a selected line
            // that fails is deselected and an unselected line that matches is selected. With one
            // option, only that direction is applied.
            if ((matches && select) || (!matches && deselect)) {
                if (selected != matches) {
                    list.SetLineFlag(n, matches, 0);
                    run.commandFlag = 1;
                }
            }
            continue;
        }
        if (matches) {
            list.SetCurrentLine(n);
            run.commandFlag = 1;
            // Unless option 5 is set, the found line's values are also stored in the variables its
            // columns read from.
            if (!keepSources)
                list.StoreLineToSources(session, n);
            return 0;
        }
    }
    return 0;
}

} // namespace

int16_t ExecuteListSearchAndSortCommands(CommandLine& line, const ItemAddress& address) {
    ListHandle list;
    if (!CurrentList(list))
        return ErrorNoCurrentList;
    MethodRunState& run = RunState();
    switch (line.Command()) {
    case CommandAddListLines:
        return AddLinesOfList(line, address, list);
    case CommandSwapLists: {
        VariableReference other;
        other.Init();
        ListHandle source;
        // Swapping a list with itself is refused, so two different lists exchange their contents.
        int16_t answer = OtherList(line, address, other, source, true);
        other.Clear();
        if (answer != 0)
            return answer;
        run.commandFlag = 1;
        return SetListCommandResult(list.SwapContents(source));
    }
    case CommandSetColumnSources: {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        if (length <= 0)
            return 0;
        // The resolving call gets a writable copy, so it cannot alter the parameter bytes held by
        // the method line.
        std::vector<uint8_t> copy(bytes, bytes + length);
        FieldListTable table;
        ResolveNameListParameter(address, copy.data(), length, table, false, true);
        // Entry n becomes the source of column n. With three names, columns 1 to 3 are set and
        // later columns keep their sources.
        for (int32_t n = 1; n <= table.Count(); ++n)
            list.SetColumnSource(static_cast<int16_t>(n), &table.Entry(n).reference);
        return 0;
    }
    case CommandCopyListDefinition:
        return TakeDefinition(line, address, list);
    case CommandSortList:
        run.commandFlag = 1;
        // A sort without sort fields would leave the list as it is and
        // look like one that worked.
        if (DataState().sort.count < 1) {
            run.commandFlag = 0;
            return ErrorNoSortFields;
        }
        return SetListCommandResult(list.Sort(&DataState().sort, true));
    case CommandSearchList:
        return SearchLines(line, list);
    default:
        return 0;
    }
}
