/*
 * Runs the method commands that choose, define, clear and change the current list and select its
 * lines. Both command methods get their handle through GetCurrentList from RunState().currentList,
 * which must name a valid list for every command but CommandSetCurrentList. Line numbers come from
 * the command's parameter, often with the current line as fallback. Outcomes go into the run
 * state's command flag, and SetListCommandResult decides which codes are also returned. Choosing,
 * defining or clearing the current list can first leave a reversal record, which
 * RestoreCurrentListState plays back.
 */
#include "notation/properties/current_list.h"

#include <vector>

#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/reversal_block.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/field_items.h"
#include "method/text/parameter_kinds.h"
#include "notation/core/notation_errors.h"

namespace {

// The kind that evaluates the first entry of an item list.
constexpr int16_t KindFirstEntry = 128;
// Line counts command 278 accepts.
constexpr int32_t LargestLineCount = 1000000000;
// Lines between two polls of the break key.
constexpr int32_t SearchPollInterval = 128;
constexpr int32_t DeletePollInterval = 32;
// The system lists command 262 clears with option 1.
constexpr int16_t FirstSystemList = 231;
constexpr int16_t LastSystemList = 238;
// Storage kinds of a list defined by command 261.
constexpr int32_t StorageKindPlain = 1;
constexpr int32_t StorageKindDefault = 3;

bool IsItemListKind(int16_t kind) {
    return (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
}

bool HasParameter(CommandLine& line) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    return length > 0;
}

// Callers count from 1, so with an interval of 128 the first poll comes at the 128th line and a
// shorter walk is not polled.
bool BreakPolled(int32_t count, int32_t interval) {
    return count % interval == 0 && UserDialogs().pollForCancel(true);
}

// Clears before it assigns, so the reference passed must not be RunState().currentList itself,
// which would be emptied first. Both callers pass a separate copy.
void SetCurrentList(const VariableReference& reference) {
    VariableReference& current = RunState().currentList;
    current.Clear();
    current.Assign(reference);
    SetCurrentListReference(reference);
}

} // namespace

// Splits failures in two: cancelling and run-time errors go back to the caller, while a full list
// and lower codes only set the flag to 0 and return 0.
int16_t SetListCommandResult(int16_t code) {
    RunState().commandFlag = code == 0 ? 1 : 0;
    if (code == ErrorCancelled || (code >= FirstRunTimeError && code != ErrorListFull))
        return code;
    return 0;
}

bool GetCurrentList(ListHandle& list) {
    VariableReference reference;
    reference.Init();
    reference.Assign(RunState().currentList);
    list.FromReference(&reference);
    reference.Clear();
    return list.IsValid();
}

// Gives 0 for a missing parameter. The line commands take that as no line given, but
// CommandSetLineCount takes it as a count of 0.
int32_t GetLineParameter(CommandLine& line, const ItemAddress& address) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    if (length <= 0 || bytes == nullptr)
        return 0;
    std::vector<uint8_t> copy(bytes, bytes + length);
    FullValueCell value;
    EvaluateCompiledCalculation(address, IsItemListKind(kind) ? KindFirstEntry : kind, copy.data(), length,
                                TypeAsStored, SubtypeNotGiven, value, false);
    return value.GetInteger();
}

// word2 holds a reference allocated when the record was made. It is freed here, so a record can be
// played back only once. data is used only for CommandClearList, the number SaveListForReversal
// also records for a list definition.
int16_t RestoreCurrentListState(const ItemAddress&, int32_t word1, intptr_t word2, const uint8_t* data,
                                int32_t length) {
    auto* saved = reinterpret_cast<VariableReference*>(word2);
    if (saved == nullptr)
        return 0;
    int16_t answer = 0;
    if (word1 == CommandSetCurrentList) {
        SetCurrentList(*saved);
    } else if (word1 == CommandClearList) {
        VariableReference target;
        target.Init();
        target.Assign(*saved);
        ListHandle list(&target);
        if (list.IsValid()) {
            int16_t read = list.ReadStored(data, length, saved, false);
            // 1: the bytes were no stored list and an empty one took their
            // place.
            answer = read == ErrorFailed ? 0 : read;
        }
        target.Clear();
    }
    DeleteReference(saved);
    return answer;
}

// Must run before the list is changed, since it stores the content as it is now. Without recording
// it answers 0 and the command goes on.
int16_t SaveListForReversal(const VariableReference& reference, ListHandle& list, ExecutionContext* context) {
    if (context == nullptr || !context->ReversalRecording() || !list.IsValid())
        return 0;
    int32_t size = list.StoredSize();
    VariableReference* copy = CopyReference(reference);
    int32_t offset = 0;
    // The record is made with room for the stored list and reports where that room starts. If it
    // is refused, the copied reference is freed here; otherwise RestoreCurrentListState frees it.
    int16_t answer =
        context->AddReversalRecord(RestoreCurrentListState, CommandClearList,
                                   reinterpret_cast<intptr_t>(copy), nullptr, size, false, &offset);
    if (answer != 0) {
        DeleteReference(copy);
        return answer;
    }
    // The address is worked out from the offset only after the record is added. The list must not
    // change between StoredSize and this write, or the room might not fit.
    list.WriteStored(context->Reversals()->Memory().Data() + offset);
    return 0;
}

int16_t ExecuteListDefinitionCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    MethodRunState& run = RunState();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    // Dealt with before GetCurrentList is asked, because choosing a list must work when there is
    // no current one yet.
    if (command == CommandSetCurrentList) {
        // Recorded before the name is read, so the record stays even if the name is no list;
        // playing it back then sets the same list again.
        if (context != nullptr && context->ReversalRecording()) {
            VariableReference* copy = CopyReference(run.currentList);
            int16_t answer =
                context->AddReversalRecord(RestoreCurrentListState, CommandSetCurrentList,
                                           reinterpret_cast<intptr_t>(copy), nullptr, 0, false, nullptr);
            if (answer != 0) {
                DeleteReference(copy);
                return answer;
            }
        }
        VariableReference named;
        named.Init();
        GetParameterReference(line, address, named);
        VariableReference probe;
        probe.Init();
        probe.Assign(named);
        ListHandle list(&probe);
        bool isList = !named.IsUnset() && list.IsValid();
        if (isList)
            SetCurrentList(named);
        probe.Clear();
        named.Clear();
        return isList ? 0 : ErrorNotAList;
    }
    ListHandle list;
    if (!GetCurrentList(list))
        return ErrorNoCurrentList;
    switch (command) {
    case CommandDefineList: {
        // Saved first because ResetList changes the list; if saving fails, the list stays
        // untouched.
        int16_t answer = SaveListForReversal(run.currentList, list, context);
        if (answer != 0)
            return answer;
        list.ResetList(line.TestOption(1) ? StorageKindPlain : StorageKindDefault);
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        if (length <= 0)
            return 0;
        std::vector<uint8_t> copy(bytes, bytes + length);
        FieldListTable table;
        ResolveNameListParameter(address, copy.data(), length, table, false, false);
        for (int32_t n = 1; n <= table.Count(); ++n) {
            const FieldListEntry& entry = table.Entry(n);
            list.AddColumnFromReference(static_cast<int16_t>(n), &entry.reference, entry.value);
        }
        return 0;
    }
    case CommandClearList: {
        // Option 1 clears the lists in hash variables 231 to 238 instead of the current list,
        // passing over fields that hold no valid list.
        if (line.TestOption(1)) {
            for (int16_t field = FirstSystemList; field <= LastSystemList; ++field) {
                VariableReference system;
                system.Init();
                system.SetAddress(address);
                system.m_group = GroupHashVariables;
                system.m_field = field;
                ListHandle held(&system);
                if (held.IsValid())
                    held.ClearLines();
                system.Clear();
            }
            return 0;
        }
        int16_t answer = SaveListForReversal(run.currentList, list, context);
        if (answer != 0)
            return answer;
        list.ClearLines();
        return 0;
    }
    case CommandSetLineCount: {
        run.commandFlag = 1;
        int32_t count = GetLineParameter(line, address);
        if (count < 0 || count > LargestLineCount)
            return ErrorLineCountOutOfRange;
        return SetListCommandResult(list.SetLineCount(count));
    }
    default:
        break;
    }
    // The line commands 263 to 268.
    run.commandFlag = 1;
    int32_t n = GetLineParameter(line, address);
    int32_t count = list.LineCount();
    if (n <= 0) {
        if (command == CommandAddLine) {
            n = 0;
        } else {
            n = list.CurrentLine();
            if (n <= 0 && command != CommandInsertLine) {
                run.commandFlag = 0;
                return 0;
            }
        }
    }
    const uint8_t* values = nullptr;
    int32_t valuesLength = 0;
    std::vector<uint8_t> valuesCopy;
    if (GetMultiValueParameter(line, values, valuesLength, false))
        valuesCopy.assign(values, values + valuesLength);
    const uint8_t* calculation = valuesCopy.empty() ? nullptr : valuesCopy.data();
    int32_t calculationLength = static_cast<int32_t>(valuesCopy.size());
    ListObject* object = list.List();
    DataSession* session = CurrentRowSession();
    int16_t code = 0;
    switch (command) {
    case CommandLoadLine:
        code = object->StoreLineToSources(session, n, &address, calculation, calculationLength);
        // A line that does not exist gives its sources empty values.
        if (n > count)
            code = 0;
        break;
    case CommandReplaceLine:
        code = object->FillLineFromSources(session, n, &address, calculation, calculationLength);
        break;
    case CommandAddLine:
    case CommandInsertLine: {
        // A number outside the list becomes 0, the same value as adding without a number: with 5
        // lines, 3 stays 3 and 9 becomes 0.
        int32_t position = n >= 1 && n <= count ? n : 0;
        int32_t made = list.InsertLine(position, nullptr, 0);
        // A negative answer is a negated error code, so -12 would become code 12; otherwise it is
        // the number of the new line.
        if (made < 0) {
            code = static_cast<int16_t>(-made);
            break;
        }
        code = object->FillLineFromSources(session, made, &address, calculation, calculationLength);
        // A list without columns gets its line all the same.
        if (code == ErrorFailed)
            code = 0;
        break;
    }
    case CommandDeleteLine:
        code = list.DeleteLine(n);
        break;
    case CommandEmptyLine:
        code = list.EmptyLine(n);
        break;
    default:
        break;
    }
    return SetListCommandResult(code);
}

int16_t ExecuteCurrentListCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    MethodRunState& run = RunState();
    ListHandle list;
    if (!GetCurrentList(list))
        return ErrorNoCurrentList;
    int32_t count = list.LineCount();
    if (command <= CommandTestLineSelected) {
        int32_t first = 1;
        int32_t last = count;
        // Option 1 keeps the range 1 to count, but the test command looks at a single line
        // whatever the options.
        if (!line.TestOption(1) || command == CommandTestLineSelected) {
            int32_t n = HasParameter(line) ? GetLineParameter(line, address) : 0;
            if (n <= 0)
                n = list.CurrentLine();
            if (n <= 0 || n > count) {
                run.commandFlag = 0;
                return 0;
            }
            first = last = n;
        }
        if (command == CommandTestLineSelected) {
            run.commandFlag = list.LineFlag(first, 0) ? 1 : 0;
            return 0;
        }
        // The selection mode is the command's distance from CommandFirstLineSelection, 0 for that
        // command and 1 for the next, so these command numbers must keep their order.
        int16_t code = list.SelectLines(command - CommandFirstLineSelection, first, last, true);
        if (code != 0)
            return SetListCommandResult(code);
        run.commandFlag = 1;
        return 0;
    }
    if (command == CommandFindSelectedLine) {
        bool backwards = line.TestOption(2);
        int32_t start =
            line.TestOption(1) ? (backwards ? count : 1) : list.CurrentLine() + (backwards ? -1 : 1);
        int32_t step = backwards ? -1 : 1;
        int32_t visited = 0;
        for (int32_t n = start; n >= 1 && n <= count; n += step) {
            if (BreakPolled(++visited, SearchPollInterval))
                return ErrorCancelled;
            if (list.LineFlag(n, 0)) {
                list.SetCurrentLine(n);
                run.commandFlag = 1;
                return 0;
            }
        }
        run.commandFlag = 0;
        return 0;
    }
    if (command == CommandDeleteSelectedLines) {
        int32_t visited = 0;
        for (int32_t n = count; n >= 1; --n) {
            // Visited lines are counted, not deletions, and a break leaves the lines deleted so
            // far deleted.
            if (BreakPolled(++visited, DeletePollInterval))
                return ErrorCancelled;
            if (!list.LineFlag(n, 0))
                continue;
            int16_t code = list.DeleteLine(n);
            if (code != 0)
                return SetListCommandResult(code);
        }
        // The flag is 1 even when no line was selected.
        run.commandFlag = 1;
        return 0;
    }
    return 0;
}
