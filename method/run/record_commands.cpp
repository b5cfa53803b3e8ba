/*
 * Runs the commands that find, step, prepare, write, delete and clear records of the main file.
 * They share the run state (main file, command flag, prepared record) and one kept selection in
 * the data state. Full navigation builds a new selection through StepMainFileSelection; the
 * by-reference form steps the kept one while it still fits and otherwise falls back to full
 * navigation. An update needs a session that is already locking or writing, which the prepare
 * commands bring about. While reversals are recorded, navigation and clearing first save record
 * addresses, from which RestoreCurrentRecord later reloads the buffers.
 */
#include "method/run/record_commands.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/search/selection.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/data_commands.h"
#include "method/run/data_run_state.h"
#include "method/run/execution_context.h"
#include "method/run/reversal_block.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"

namespace {

// The question of a delete (100) without a text of its own.
constexpr int32_t MessageConfirmDelete = 8201;
// The hash-variable fields a range clear (124) touches.
constexpr int16_t HashClearLow = 60;
constexpr int16_t HashClearFirstEnd = 68;
constexpr int16_t HashClearListFirst = 231;
constexpr int16_t HashClearListLast = 238;
constexpr int16_t HashClearTop = 255;

VariableReference& MainFile() {
    return RunState().mainFile;
}

DataSession* Session() {
    return CurrentDataSession();
}

// An update is in progress once the session locks or writes.
bool UpdateInProgress(DataSession* session) {
    return session != nullptr && (session->IsUpdating() || session->IsLocking());
}

bool LockWait() {
    return RunState().lockWait != 0;
}

// Reports a data error: the flag becomes false.
int16_t Report(int16_t code) {
    RunState().commandFlag = 0;
    // Callers return this answer as the command's own, so what ReportDataError makes of the code
    // is what the method run sees.
    return ReportDataError(code);
}

uint8_t NavigationOptions(CommandLine& line) {
    uint8_t options = 0;
    if (line.TestOption(1))
        options |= NavigateFromValues;
    if (line.TestOption(2))
        options |= NavigateSearch;
    if (line.TestOption(4))
        options |= NavigateList;
    return options;
}

// Only the length decides: a parameter that is present but empty counts as not given.
bool HasParameter(CommandLine& line) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    return length > 0;
}

// A file-class reference of the main file's address for a registry group.
void ClassReference(const VariableReference& base, int32_t group, VariableReference& out) {
    // Clear before Init lets a loop use the same reference again for one group after another. The
    // data file is copied as well, so the new reference stays with the data file of its base.
    out.Clear();
    out.Init();
    out.SetAddress(base);
    out.m_group = group;
    out.m_dataFile = base.m_dataFile;
}

// Clears the class's buffer, saving its record first when reversals are
// recorded.
int16_t ClearClass(ExecutionContext* context, VariableReference& fileClass) {
    if (context != nullptr && context->ReversalRecording()) {
        // The address must be saved while the buffer still holds the record. When saving fails,
        // the buffer is left as it was.
        int16_t answer = SaveCurrentRecordForReversal(context, fileClass);
        if (answer != 0)
            return answer;
    }
    if (DataSession* session = Session())
        session->ClearRecord(fileClass);
    return 0;
}

bool ClearableMode(VariableReference& fileClass) {
    int32_t mode = StorageModeUnknown;
    DataSession* session = Session();
    // A class whose mode cannot be read counts as clearable. Only a mode that was read as
    // unavailable or unknown keeps it from being cleared.
    if (session == nullptr || !session->GetStorageMode(fileClass, fileClass.GetGroup(), mode))
        return true;
    return mode != StorageModeUnavailable && mode != StorageModeUnknown;
}

// The address of the class's current record; segment 0 when there is none.
RecordAddress CurrentRecordAddress(VariableReference& fileClass) {
    RecordAddress address;
    if (DataSession* session = Session())
        session->GetCurrentRecordAddress(fileClass, address);
    return address;
}

bool SameAddress(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.offset == b.offset && a.block == b.block;
}

// Steps until the selection stands on the record at the address, then one
// more step in the command's direction.
int16_t ContinueFrom(Selection* selection, const RecordAddress& saved, uint16_t command) {
    DataSession* session = Session();
    VariableReference& main = MainFile();
    // The caller has already made the first step, so a record is current when the loop starts. If
    // the saved record is the third from there, two steps reach it and the step after the loop
    // goes to the fourth, or back to the second for the previous-record command. When the
    // selection does not hold the saved record, the loop ends only by a step that answers an error
    // or by a break.
    while (!SameAddress(CurrentRecordAddress(main), saved)) {
        if (IdleWait(RunState().stopOnBreak != 0, SelectionPumpInterval))
            return CommandBreakNoticed;
        int16_t answer = StepSelection(session, selection, StepNext);
        if (answer != 0)
            return answer;
    }
    if (IdleWait(RunState().stopOnBreak != 0, SelectionPumpInterval))
        return CommandBreakNoticed;
    return StepSelection(session, selection, command == CommandPreviousRecord ? StepPrevious : StepNext);
}

// The field reference of a line: resolved; 8142 when its owner object does
// not resolve.
int16_t LineFieldReference(CommandLine& line, const ItemAddress& address, VariableReference& out) {
    GetParameterReference(line, address, out);
    // Without an owner object nothing is resolved and the answer is 0, even for an unset field, so
    // callers that need a field must test IsUnset themselves.
    if (out.m_ownerObject != nullptr && !out.Resolve(false, false, true))
        return ErrorFieldNotResolved;
    return 0;
}

} // namespace

bool ResolveClassToReference(const ItemAddress& address, const CountedString& name, VariableReference& out) {
    out.Clear();
    out.Init();
    ItemAddress found;
    int32_t group = 0;
    // Group 0 counts as not found even when the lookup succeeds. By then out has been cleared, so
    // a failed call does not leave the caller's earlier reference in it.
    if (name.Length() == 0 || !FindFileClassByNameOrPath(address, name, found, group, true) || group == 0)
        return false;
    out.SetAddress(found);
    out.m_group = group;
    return true;
}

int16_t ForEachClassName(const CountedString& text,
                         const std::function<int16_t(const CountedString&)>& visit) {
    int32_t start = 0;
    const uint8_t* bytes = text.Text();
    int32_t length = text.Length();
    // The text " A, ,B C" gives the names "A" and "B C": outer spaces go, inner ones stay and
    // empty pieces are skipped. Start may equal the length, after a trailing comma or for an empty
    // text; that pass finds an empty piece and reads no byte.
    while (start <= length) {
        int32_t end = start;
        while (end < length && bytes[end] != ',')
            ++end;
        int32_t first = start;
        int32_t last = end;
        while (first < last && bytes[first] == ' ')
            ++first;
        while (last > first && bytes[last - 1] == ' ')
            --last;
        if (last > first) {
            String255 name;
            name.SetBytes(bytes + first, last - first);
            // The first answer other than 0 ends the walk, so the names after it are not visited,
            // while the work done for earlier names stays.
            int16_t answer = visit(name);
            if (answer != 0)
                return answer;
        }
        start = end + 1;
    }
    return 0;
}

bool HasMainFile() {
    VariableReference& main = MainFile();
    // The main file may be set in two ways, by its group or by an owner object, and either is
    // enough.
    return main.m_group != GroupUnset || main.HasLiveOwnerObject();
}

bool CurrentFileClassHasDefaultStorage() {
    int32_t mode = StorageModeUnknown;
    DataSession* session = Session();
    VariableReference& main = MainFile();
    // The order of the tests matters: mode is compared only after GetStorageMode has succeeded.
    return HasMainFile() && session != nullptr && session->GetStorageMode(main, main.GetGroup(), mode) &&
           mode == StorageModeLocked;
}

bool IsCurrentRecordLoaded() {
    DataSession* session = Session();
    if (!HasMainFile() || session == nullptr)
        return false;
    bool namesRecord = false;
    bool changed = false;
    int32_t count = 0;
    // The call's own success is not enough; the record status must also say that a record is
    // named. The other two results are not used.
    return session->GetRecordStatus(MainFile(), namesRecord, changed, count) && namesRecord;
}

void ClearConnectedRecords() {
    DataSession* session = Session();
    if (!HasMainFile() || session == nullptr)
        return;
    VariableReference& main = MainFile();
    int32_t group = 0;
    VariableReference connected;
    connected.Init();
    // The group is both the cursor and the result: 0 starts the walk, and a 0 coming back ends it.
    // Nothing is saved for reversal here, so a caller that wants the records back must call
    // SaveCurrentRecords first.
    while (session->NextConnectedFileClass(main, group) && group != 0) {
        ClassReference(main, group, connected);
        session->ClearRecord(connected);
    }
    connected.Clear();
}

void ClearMainFileRecord() {
    DataSession* session = Session();
    if (!HasMainFile() || session == nullptr)
        return;
    session->ClearRecord(MainFile());
    ClearConnectedRecords();
}

int16_t RestoreCurrentRecord(const ItemAddress&, int32_t, intptr_t word2, const uint8_t* data,
                             int32_t length) {
    // Here word2 carries the heap copy that SaveCurrentRecordForReversal made. This call deletes
    // it at the end, so it must run no more than once for each reversal record.
    auto* reference = reinterpret_cast<VariableReference*>(word2);
    if (reference == nullptr)
        return 0;
    DataSession* session = Session();
    // If the data file has been closed since the save, the buffer is neither loaded nor cleared,
    // but the copy is still deleted.
    if (session != nullptr && (reference->m_dataFile == nullptr || IsOpenDataFile(reference->m_dataFile))) {
        RecordAddress saved;
        if (data != nullptr && length >= static_cast<int32_t>(sizeof saved))
            std::memcpy(&saved, data, sizeof saved);
        // Missing or short data leaves the address at its initial value. Segment 0 means that no
        // record was current, so the buffer is cleared; a record that can no longer be loaded ends
        // the same way.
        if (saved.segment == 0 || session->LoadRecordAt(*reference, saved, LockWait()) != 0)
            session->ClearRecord(*reference);
    }
    reference->Clear();
    delete reference;
    return 0;
}

int16_t SaveCurrentRecordForReversal(ExecutionContext* context, const VariableReference& fileClass) {
    if (context == nullptr)
        return 0;
    // The copy has to outlive the caller's reference, which may be a local one that is cleared
    // soon after, as in SaveCurrentRecords. It therefore lives on the heap and gets its own owner
    // object.
    auto* copy = new VariableReference;
    copy->Init();
    copy->Assign(fileClass);
    copy->OwnOwnerObject();
    RecordAddress saved = CurrentRecordAddress(*copy);
    ReversalBlock* before = context->Reversals();
    // The count is taken before the call, because an answer of 0 alone does not prove that a
    // record was added. No block yet counts as 0 records.
    int32_t count = before != nullptr ? before->RecordCount() : 0;
    int16_t answer = context->AddReversalRecord(RestoreCurrentRecord, 0, reinterpret_cast<intptr_t>(copy),
                                                &saved, sizeof saved, false, nullptr);
    ReversalBlock* after = context->Reversals();
    // With 3 records before and 4 after, the new record owns the copy and RestoreCurrentRecord
    // will delete it. With 3 before and 3 after, nobody else holds the copy and it is deleted
    // here.
    if (answer != 0 || after == nullptr || after->RecordCount() == count) {
        copy->Clear();
        delete copy;
    }
    return answer;
}

int16_t SaveCurrentRecords(ExecutionContext* context, bool withMain) {
    if (context == nullptr || !context->ReversalRecording() || !HasMainFile())
        return 0;
    VariableReference& main = MainFile();
    // The main record is left out for the command that only loads connected records, since that
    // command does not step the main file.
    if (withMain) {
        int16_t answer = SaveCurrentRecordForReversal(context, main);
        if (answer != 0)
            return answer;
    }
    DataSession* session = Session();
    if (session == nullptr)
        return 0;
    int32_t group = 0;
    VariableReference connected;
    connected.Init();
    int16_t answer = 0;
    // The answer is tested first, so a failed save ends the walk before the cursor moves on.
    while (answer == 0 && session->NextConnectedFileClass(main, group) && group != 0) {
        ClassReference(main, group, connected);
        answer = SaveCurrentRecordForReversal(context, connected);
    }
    connected.Clear();
    return answer;
}

int16_t StepMainFileSelection(NavigationRequest& request) {
    DataRunState& state = DataState();
    // The old selection goes before anything can fail, so after an error no selection of an
    // earlier command is left to be stepped.
    state.DeleteMainFileSelection();
    DataSession* session = Session();
    if (session == nullptr)
        return ErrorNoActiveSession;
    VariableReference& main = MainFile();
    uint16_t command = request.command;
    uint8_t options = request.options;
    // The first and last records do not depend on field values, so that option is dropped. The
    // kept options then lack it, and a later by-reference step that asks for it gets a new
    // selection.
    if (command == CommandFirstRecord || command == CommandLastRecord)
        options &= static_cast<uint8_t>(~NavigateFromValues);
    if (command == CommandFindByValue)
        options &= static_cast<uint8_t>(~NavigateList);
    bool continuing = false;
    RecordAddress saved;
    if (command == CommandNextRecord || command == CommandPreviousRecord) {
        // The address must be read before the new selection is stepped, because stepping changes
        // the current record.
        saved = CurrentRecordAddress(main);
        continuing = saved.segment != 0;
        // With no current record there is nothing to go back from. The next-record command goes on
        // instead and starts a new selection at its first step.
        if (!continuing && command == CommandPreviousRecord)
            return DataNotFound;
    }
    MemoryBlock search;
    if ((options & NavigateSearch) != 0) {
        // An answer of 1 is no error: the search option is dropped and the navigation goes on
        // without a condition. Other answers except 0 end the command.
        int16_t answer = state.PrepareSearchCondition(true, 0);
        if (answer == 1)
            options &= static_cast<uint8_t>(~NavigateSearch);
        else if (answer != 0)
            return answer;
        if ((options & NavigateSearch) != 0 && !search.CopyFrom(state.SearchCondition()))
            return ErrorOutOfMemory;
    }
    Selection* selection = nullptr;
    bool fromValues = (options & NavigateFromValues) != 0;
    // An unset field is passed as null. When continuing, the selection is created without the
    // from-values flag, although the first step below still starts from values.
    int16_t answer = CreateSelectionForReference(
        true, main, request.field.IsUnset() ? nullptr : &request.field, fromValues && !continuing,
        (options & NavigateSearch) != 0 ? &search : nullptr, nullptr, selection);
    if (answer != 0)
        return answer;
    // Next without a current record takes StepFirst, or StepFirstFromValues when option 1 is set.
    // Next or previous with a current record takes StepFirstFromValues, and ContinueFrom then
    // walks on to the exact record.
    int16_t step = StepFirst;
    if (command == CommandLastRecord)
        step = StepLast;
    else if (command == CommandFindByValue)
        step = StepFirstFromValues;
    else if ((command == CommandNextRecord || command == CommandPreviousRecord) && (continuing || fromValues))
        step = StepFirstFromValues;
    answer = StepSelection(session, selection, step);
    if (answer == 0 && continuing)
        answer = ContinueFrom(selection, saved, command);
    if (answer != 0) {
        // The data state has not taken the selection yet, so it must be deleted here.
        DeleteSelection(selection);
        return answer;
    }
    MainFileSelection& kept = state.Selection();
    // From here on the data state holds the selection, and DeleteMainFileSelection removes it at
    // the next full navigation. The values kept beside it are what the by-reference commands
    // compare to decide whether it still fits; the options are those left after the drops above.
    kept.selection = selection;
    kept.fileClass.Assign(main);
    kept.field.Assign(request.field);
    kept.options = options;
    kept.link = main.m_dataFile;
    kept.withCondition = (options & NavigateSearch) != 0;
    RunState().commandFlag = 1;
    return 0;
}

int16_t ExecuteRecordNavigationCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (!HasMainFile())
        return ErrorNoMainFile;
    NavigationRequest request;
    request.command = command;
    request.field.Init();
    request.options = NavigationOptions(line);
    int16_t answer = LineFieldReference(line, address, request.field);
    // Find-by-index is left out because it saves only the main record, and only after its field
    // has been checked. Saving comes before every step or load, while the old records are still
    // current.
    if (answer == 0 && command != CommandFindByIndex)
        answer = SaveCurrentRecords(context, command != CommandLoadConnected);
    if (answer != 0) {
        request.field.Clear();
        return answer;
    }
    DataSession* session = Session();
    if (command == CommandFindByIndex) {
        if (request.field.IsUnset()) {
            request.field.Clear();
            return ErrorNoIndexField;
        }
        if (context != nullptr && context->ReversalRecording()) {
            answer = SaveCurrentRecordForReversal(context, MainFile());
            if (answer != 0) {
                request.field.Clear();
                return answer;
            }
        }
        // The search value goes into the field itself, so it must be evaluated before FindByIndex
        // reads it. Without a parameter the field's present value is used.
        if (HasParameter(line))
            EvaluateParameterInto(line, 0, address, request.field);
        int16_t found = session != nullptr ? session->FindByIndex(request.field, LockWait(), nullptr, false)
                                           : ErrorNoActiveSession;
        // With option 1 only DataFoundEqual counts as found. Without it an answer of 0 is accepted
        // too.
        if (found == DataFoundEqual || (found == 0 && (request.options & NavigateFromValues) == 0)) {
            RunState().commandFlag = 1;
            answer = 0;
        } else {
            answer = Report(found);
            VariableReference fileClass;
            fileClass.Init();
            // On a miss the class of the searched field is cleared, which need not be the main
            // file.
            ClassReference(request.field, request.field.GetGroup(), fileClass);
            if (session != nullptr)
                session->ClearRecord(fileClass);
            fileClass.Clear();
        }
        request.field.Clear();
        return answer;
    }
    if (command == CommandLoadConnected) {
        String255 name;
        GetParameterText(line, address, name, false);
        VariableReference fileClass;
        fileClass.Init();
        // An empty name means the main file. A name that is not found returns its error directly,
        // without Report, so the command flag keeps its value.
        if (name.Length() == 0)
            fileClass.Assign(MainFile());
        else if (!ResolveClassToReference(address, name, fileClass)) {
            request.field.Clear();
            return ErrorConnectedClassNotFound;
        }
        int16_t loaded =
            session != nullptr ? session->LoadConnectedRecords(fileClass, LockWait()) : ErrorNoActiveSession;
        fileClass.Clear();
        request.field.Clear();
        if (loaded != 0)
            return Report(loaded);
        RunState().commandFlag = 1;
        return 0;
    }
    // The value must be in the field before the selection takes its first step, because this
    // command starts from values.
    if (command == CommandFindByValue && HasParameter(line) && !request.field.IsUnset())
        EvaluateParameterInto(line, 0, address, request.field);
    answer = StepMainFileSelection(request);
    request.field.Clear();
    if (answer != 0) {
        answer = Report(answer);
        // After a failed step no record may seem current, so the buffers of the main file and its
        // connected classes are emptied. Their addresses were saved above when reversals are
        // recorded.
        ClearMainFileRecord();
        return answer;
    }
    RunState().commandFlag = 1;
    return 0;
}

// Steps the kept selection when it belongs to the same main file and data file and still meets the
// line's demands. Without a main file it does nothing and answers 0, unlike full navigation, which
// answers an error.
int16_t ExecuteRecordNavigationByReferenceCommands(CommandLine& line, const ItemAddress& address) {
    if (!HasMainFile())
        return 0;
    VariableReference& main = MainFile();
    if (GetFileClassRuntimeState(main) == nullptr)
        return 0;
    DataRunState& state = DataState();
    MainFileSelection& kept = state.Selection();
    // The list option is masked out, so it can never force a new selection.
    uint8_t options = NavigationOptions(line) & (NavigateFromValues | NavigateSearch);
    VariableReference field;
    field.Init();
    int16_t answer = LineFieldReference(line, address, field);
    if (answer != 0)
        return answer;
    // A selection whose session has ended cannot be stepped again.
    bool reusable = kept.selection != nullptr && kept.selection->Session() != nullptr &&
                    kept.fileClass.Equals(main, false) && kept.link == main.m_dataFile;
    // Asking for less than the kept options is fine; only an option the selection lacks counts.
    // With search asked and only from-values kept, asksMore is true.
    bool asksMore = (options & ~kept.options) != 0;
    bool sameField = field.IsUnset() || field.Equals(kept.field, false);
    // A selection built with a condition is stepped on even when the line names another field or
    // more options. An unset field counts as the same field.
    if (reusable && !kept.withCondition && (asksMore || !sameField)) {
        if (asksMore && field.IsUnset() && !kept.field.IsUnset()) {
            // A new selection by the kept field with the options asked.
            EditableCommandLine rebuilt;
            rebuilt.AssignFrom(line);
            // The kept field is put into the line before the call, because full navigation drops
            // the kept selection.
            rebuilt.SetFirstReference(address, kept.field);
            field.Clear();
            return ExecuteRecordNavigationCommands(rebuilt, address);
        }
        reusable = false;
    }
    if (!reusable) {
        field.Clear();
        return ExecuteRecordNavigationCommands(line, address);
    }
    field.Clear();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    // Saved only on this path: the two calls of full navigation above save the records themselves,
    // and a second save would add the same addresses twice.
    answer = SaveCurrentRecords(context, true);
    if (answer != 0)
        return answer;
    answer = StepSelection(Session(), kept.selection,
                           line.Command() == CommandPreviousRecord ? StepPrevious : StepNext);
    if (answer != 0) {
        answer = Report(answer);
        ClearMainFileRecord();
        return answer;
    }
    RunState().commandFlag = 1;
    return 0;
}

int16_t ExecutePrepareRecordCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    MethodRunState& run = RunState();
    // Cancelling is served before the main file is checked, so it also works when there is none.
    if (command == CommandCancelPrepare) {
        run.CancelPrepare();
        return 0;
    }
    if (!HasMainFile())
        return ErrorNoMainFile;
    if (ExecutionContext* context = ExecutionContext::FromAddress(address)) {
        // The reversal that cancels the prepare is added before any state changes; if it cannot be
        // added, the command stops with nothing prepared.
        int16_t answer = context->AddReversalRecord(RestoreDataState, ReversalCancelPrepare, 0, nullptr, 0,
                                                    false, nullptr);
        if (answer != 0)
            return answer;
    }
    DataSession* session = Session();
    if (session == nullptr)
        return ErrorNoActiveSession;
    VariableReference& main = run.mainFile;
    if (command == CommandPrepareEdit) {
        // The mark set here is read again by the update command, which passes it to WriteRecords
        // to tell an insert from an edit. Edit keeps the buffer as it is, while the plain insert
        // empties it first.
        run.preparedForInsert = 0;
    } else if (command == CommandPrepareInsert) {
        session->ClearRecord(main);
        run.preparedForInsert = 1;
    } else {
        session->MakeRecordNew(main);
        run.preparedForInsert = 1;
    }
    run.preparedRecord.Clear();
    run.preparedRecord.Assign(main);
    // A second prepare within a running update takes no new lock. If locking fails, the prepared
    // record has already been replaced and only the command flag tells of the failure.
    if (!UpdateInProgress(session)) {
        int16_t answer = session->LockDataFiles(LockWait());
        if (answer != 0)
            return Report(answer);
    }
    run.commandFlag = 1;
    return 0;
}

int16_t ExecuteUpdateRecordCommands(CommandLine& line, const ItemAddress&) {
    MethodRunState& run = RunState();
    DataSession* session = Session();
    // A missing session and a session without a prepare are refused alike, and the command flag is
    // not touched.
    if (!UpdateInProgress(session))
        return ErrorNoActiveSession;
    bool keepLocks = line.TestOption(1);
    // With the flag at 0 nothing is written: the update is ended as not successful, and option 1
    // decides whether the locks stay. The command answers 0 unless ending it fails, and the flag
    // remains 0.
    if (line.Command() == CommandUpdateIfFlag && run.commandFlag == 0) {
        int16_t ended = EndCurrentUpdate(false, keepLocks);
        return ended != 0 ? Report(ended) : 0;
    }
    int16_t written = session->WriteRecords(run.preparedForInsert != 0, &run.preparedRecord, LockWait());
    // A duplicate key or a missing value can be corrected by the user, so the update is kept open
    // for another try even without option 1.
    bool keep = keepLocks || written == DuplicateKey || written == RequiredValueMissing;
    // A record another user holds keeps the locks of this update when the
    // lock wait is off, so that the user can try again.
    if (!LockWait() && written == ErrorLocked)
        keep = true;
    int16_t ended = EndCurrentUpdate(written == 0, keep);
    // The write's error goes before the error of ending the update. For a duplicate key the update
    // ends with false and true, and DuplicateKey is reported; for DataPendingError the answer of
    // EndCurrentUpdate decides.
    int16_t error = written != 0 && written != DataPendingError ? written : ended;
    if (error != 0)
        return Report(error);
    run.commandFlag = 1;
    return 0;
}

int16_t ExecuteDeleteRecordCommands(CommandLine& line, const ItemAddress& address) {
    if (!HasMainFile())
        return ErrorNoMainFile;
    MethodRunState& run = RunState();
    DataSession* session = Session();
    if (session == nullptr)
        return ErrorNoActiveSession;
    // This must be read before the lock below, since locking can itself make an update appear to
    // be in progress. It tells later whether the lock belongs to this command or to an earlier
    // prepare.
    bool wasUpdating = UpdateInProgress(session);
    if (!wasUpdating) {
        int16_t locked = session->LockCurrentRecord(run.mainFile, LockWait());
        if (locked != 0)
            return Report(locked);
    }
    if (line.Command() == CommandDeleteAsking) {
        String255 question;
        GetParameterText(line, address, question, true);
        // The lock is taken before the question, so the record is already held while the user
        // decides. An empty question is passed as null.
        if (!AskYesNoDefaultNo(MessageConfirmDelete, question.Length() > 0 ? &question : nullptr)) {
            run.commandFlag = 0;
            // After a No, only a lock taken by this command is given up; an update that was
            // already running goes on. The answer is 0, and the flag at 0 tells the method that
            // nothing was deleted.
            if (!wasUpdating)
                run.CancelPrepare();
            return 0;
        }
    }
    int16_t deleted = session->DeleteRecord(run.mainFile, LockWait());
    // An update that was running before the delete is kept after it, through the second argument.
    int16_t ended = deleted == 0 ? EndCurrentUpdate(true, wasUpdating) : 0;
    if (deleted != 0 && deleted != DataPendingError)
        return Report(deleted);
    if (ended != 0)
        return Report(ended);
    run.commandFlag = 1;
    return 0;
}

namespace {

// Clears fields first to last of the group of the reference.
int16_t ClearFieldRange(ExecutionContext* context, const VariableReference& base, int16_t first,
                        int16_t last) {
    VariableReference field;
    field.Init();
    field.Assign(base);
    // The counter has 32 bits, so a last field of 32767 still ends the loop; a 16-bit counter
    // could not pass it. When first is above last, nothing is cleared.
    for (int32_t n = first; n <= last; ++n) {
        field.m_field = static_cast<int16_t>(n);
        if (context != nullptr && context->ReversalRecording()) {
            // Each value is saved just before it is emptied. If a save fails, the fields before it
            // stay cleared and their saved values remain with the reversals.
            int16_t answer = context->SaveValueForReversal(field);
            if (answer != 0) {
                field.Clear();
                return answer;
            }
        }
        FullValueCell empty;
        empty.SetData(TypeCharacter, nullptr, 0, 0);
        SetVariableValue(field, empty, false);
    }
    field.Clear();
    return 0;
}

int16_t ClearHashRange(ExecutionContext* context, const VariableReference& base, int16_t first,
                       int16_t last) {
    // Only the plain fields and the system lists of the group are cleared.
    auto clearPart = [&](int16_t from, int16_t to) -> int16_t {
        // The range is cut to 1 to 68 and to 231 to 238. From 50 to 240 clears 50 to 68 and 231 to
        // 238, while 70 to 230 touches neither part and clears nothing.
        int16_t a = std::max<int16_t>(from, 1);
        int16_t b = std::min(to, HashClearFirstEnd);
        if (a <= b) {
            int16_t answer = ClearFieldRange(context, base, a, b);
            if (answer != 0)
                return answer;
        }
        a = std::max(from, HashClearListFirst);
        b = std::min(to, HashClearListLast);
        return a <= b ? ClearFieldRange(context, base, a, b) : 0;
    };
    // A range that starts above 60 and ends at or below it wraps round. From 65 to 10 clears 1 to
    // 60, then 65 to 68 and 231 to 238.
    if (first > HashClearLow && last <= HashClearLow) {
        int16_t answer = clearPart(1, HashClearLow);
        return answer != 0 ? answer : clearPart(first, HashClearTop);
    }
    return clearPart(first, last);
}

} // namespace

int16_t ExecuteClearRecordCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    DataSession* session = Session();
    switch (command) {
    case CommandClearMainFile:
    case CommandClearMainAndConnected: {
        if (!HasMainFile())
            return 0;
        int16_t answer = ClearClass(context, MainFile());
        if (answer != 0 || command == CommandClearMainFile || session == nullptr)
            return answer;
        int32_t group = 0;
        VariableReference connected;
        connected.Init();
        // Unlike ClearConnectedRecords, this walk goes through ClearClass, so each connected
        // record is saved for reversal before it is cleared.
        while (answer == 0 && session->NextConnectedFileClass(MainFile(), group) && group != 0) {
            ClassReference(MainFile(), group, connected);
            answer = ClearClass(context, connected);
        }
        connected.Clear();
        return answer;
    }
    case CommandClearAllFiles: {
        DataContext* data = CurrentDataContext();
        if (data == nullptr)
            return 0;
        ItemAddress library;
        library.m_library = address.m_library;
        FileClassEntry* entry = nullptr;
        VariableReference fileClass;
        fileClass.Init();
        int16_t answer = 0;
        while (answer == 0 && data->NextFileClassEntry(library, entry) && entry != nullptr) {
            int32_t group = static_cast<int32_t>(entry->m_number);
            // Only file classes of the method's own library pass: group 0 and below, hash groups,
            // the gap between the two file-class ranges and the runtime classes are skipped.
            if (entry->m_owner != address.m_library || group <= 0 || IsHashGroup(group) ||
                (group > GroupLastFileClass && group < GroupFirstLibraryFileClass) ||
                group >= GroupFirstRuntimeFileClass)
                continue;
            fileClass.Clear();
            fileClass.Init();
            fileClass.SetAddress(library);
            fileClass.m_group = group;
            if (ClearableMode(fileClass))
                answer = ClearClass(context, fileClass);
        }
        fileClass.Clear();
        return answer;
    }
    case CommandClearNamedFiles: {
        String255 names;
        GetParameterText(line, address, names, false);
        // A name that is not found stops the list with its error, but the classes named before it
        // are already cleared.
        return ForEachClassName(names, [&](const CountedString& name) -> int16_t {
            VariableReference fileClass;
            fileClass.Init();
            if (!ResolveClassToReference(address, name, fileClass))
                return ErrorClearClassNotFound;
            int16_t answer = ClearableMode(fileClass) ? ClearClass(context, fileClass) : 0;
            fileClass.Clear();
            return answer;
        });
    }
    case CommandClearRange: {
        VariableReference first;
        VariableReference last;
        first.Init();
        last.Init();
        GetParameterReference(line, address, first);
        GetSecondParameterReference(line, address, last);
        int16_t answer = 0;
        int32_t group = first.GetGroup();
        int32_t lastGroup = last.GetGroup();
        bool hash = IsHashGroup(group);
        // All hash groups count as one group here. Other references must have the same group
        // number and also belong to the same instance.
        bool sameGroup =
            hash ? IsHashGroup(lastGroup) : first.SameGroupInstance(last, group) && group == lastGroup;
        // When the two ends lie in different groups, nothing is cleared and the command still
        // answers 0.
        if (group != GroupUnset && sameGroup) {
            VariableReference base;
            base.Init();
            base.Assign(first);
            if (hash)
                base.m_group = GroupHashVariables;
            answer = hash ? ClearHashRange(context, base, first.GetFieldNumber(), last.GetFieldNumber())
                          : ClearFieldRange(context, base, first.GetFieldNumber(), last.GetFieldNumber());
            base.Clear();
        }
        first.Clear();
        last.Clear();
        return answer;
    }
    default:
        return 0;
    }
}
