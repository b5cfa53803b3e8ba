/*
 * Runs the method commands that open, close and choose data files, set the main file and storage
 * modes, define the search and keep record state. A handler evaluates its line's parameter,
 * changes the run state or data state, and tells success through the command flag or an error
 * answer. Commands that can be undone first add a reversal record, which carries the old state to
 * RestoreDataState. Some commands need data changes to be allowed; until then they give way
 * through GiveWayToDataChanges and run again later.
 */
#include "method/run/data_commands.h"

#include <cstring>
#include <memory>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/stored_calculation.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/records/record_buffer.h"
#include "data/search/search_block.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "method/application_error.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/data_run_state.h"
#include "method/run/execution_context.h"
#include "method/run/record_commands.h"
#include "method/run/reversal_block.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"

namespace {

// The current search's class operations: the class made the current search
// (40) or the current search cleared (41); 0 or the operation's error.
int16_t ManageSearchClass(Library* library, int32_t item, int16_t operation) {
    ClassLocator address{library, item};
    return ManageClass(address, operation, nullptr, 0, false);
}

// Connected classes a main file may have.
constexpr int16_t ConnectedClassLimit = 10;

// The action a command that gave way waits for: data changes are allowed
// again when it runs.
class AllowDataChangesAction : public CommandAction {
public:
    ZERVA_ALLOCATED_CLASS
    AllowDataChangesAction() : CommandAction(CommandActionAllowDataChanges) {}
    void Run() override { DataState().dataChangesAllowed = 1; }
};

// What the records of 161 and of 430, 431 keep: a class and its old mode
// or its old default data file.
struct SavedClassMode {
    ZERVA_ALLOCATED_CLASS
    VariableReference fileClass;
    // The mode commands fill mode, the default data file commands fill link and flag; the fields
    // not used keep their initial values.
    int32_t mode = 0;
    OpenDataFile* link = nullptr;
    uint8_t flag = 0;
};

// Adds a record whose word 2 owns the object; when the record is not kept
// (recording off, or no room) the object is deleted by release. 0 or 8129.
template <typename Object, typename Release>
int16_t AddOwningRecord(ExecutionContext* context, int32_t word1, Object* object, const void* data,
                        int32_t length, bool force, Release release) {
    // With no context there is nowhere to record, so the object is released and the command goes
    // on as if it had been recorded.
    if (context == nullptr) {
        release(object);
        return 0;
    }
    // The add can answer 0 without keeping anything, so the count before and after tells who owns
    // the object. If it was 3 and is still 3, no record holds the object and it is released here;
    // if it is 4, the record does.
    int32_t before = context->Reversals() != nullptr ? context->Reversals()->RecordCount() : 0;
    int16_t answer = context->AddReversalRecord(RestoreDataState, word1, reinterpret_cast<intptr_t>(object),
                                                data, length, force, nullptr);
    if (answer != 0 || context->Reversals() == nullptr || context->Reversals()->RecordCount() == before)
        release(object);
    return answer;
}

// The flag is cleared before the code is handed on, and what ReportDataError answers becomes the
// command's own answer.
int16_t Report(int16_t code) {
    RunState().commandFlag = 0;
    return ReportDataError(code);
}

void ParameterText(CommandLine& line, const ItemAddress& address, CountedString& out) {
    GetParameterText(line, address, out, false);
}

DataSession* Session() {
    return CurrentDataSession();
}

FileClassRuntimeState* MainFileRuntime() {
    return HasMainFile() ? GetFileClassRuntimeState(RunState().mainFile) : nullptr;
}

// The mode is set to unknown first, so that a caller that ignores the answer, as the mode commands
// do, still has a defined value when there is no session.
bool StorageMode(VariableReference& fileClass, int32_t& mode) {
    DataSession* session = Session();
    mode = StorageModeUnknown;
    return session != nullptr && session->GetStorageMode(fileClass, fileClass.GetGroup(), mode);
}

} // namespace

// The split is at the last comma, so a name may hold commas itself: "a,b, c" gives the name "a,b"
// and the alias "c". Only spaces right after that comma are dropped; those before it stay with the
// name. A text ending in a comma gives an empty alias, as does a text without one.
void SplitDataFileText(const CountedString& text, CountedString& name, CountedString& alias) {
    const uint8_t* bytes = text.Text();
    int32_t length = text.Length();
    int32_t split = length - 1;
    while (split >= 0 && bytes[split] != ',')
        --split;
    if (split < 0) {
        name.SetBytes(bytes, length);
        alias.SetLength(0);
        return;
    }
    name.SetBytes(bytes, split);
    int32_t start = split + 1;
    while (start < length && bytes[start] == ' ')
        ++start;
    alias.SetBytes(bytes + start, length - start);
}

// Lets a command that may not change data yet run again from its start. The handler has to call
// this before it has changed anything, since the whole line is repeated, its parameter evaluation
// included.
int16_t GiveWayToDataChanges(const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context != nullptr) {
        // The same line is the next line again.
        context->SetNextLineOffset(context->CurrentLineOffset());
        context->SetLineNumber(context->LineNumber() - 1);
    }
    ActionQueue* queue = QueueEntry(QueueEntryMain);
    if (queue == nullptr && context != nullptr)
        queue = context->OwningQueue();
    if (queue == nullptr) {
        // Nothing would run the action: the change is allowed at once.
        DataState().dataChangesAllowed = 1;
        return CommandContinue;
    }
    // The action goes to the front of the queue, ahead of the actions already waiting. Once it has
    // run, the repeated command finds data changes allowed and passes its test.
    queue->PushFront(std::make_unique<AllowDataChangesAction>());
    return CommandContinue;
}

// Undoes one recorded change. The first word is the command number the record was made under and
// tells what the second word points to; the casts are not checked, so a case here and the code
// that adds its record must agree on the type. An object passed in the second word belongs to this
// function, and a case either hands it on or deletes it.
int16_t RestoreDataState(const ItemAddress&, int32_t word1, intptr_t word2, const uint8_t* data,
                         int32_t length) {
    MethodRunState& run = RunState();
    DataRunState& state = DataState();
    switch (word1) {
    case CommandSearchByCalculation: {
        run.searchClass = ClassRef{};
        state.RestoreSearchCalculation(reinterpret_cast<StoredCalculation*>(word2));
        return 0;
    }
    case ReversalCancelPrepare:
        run.CancelPrepare();
        return 0;
    case CommandSetMainFile: {
        auto* saved = reinterpret_cast<VariableReference*>(word2);
        // The data file may have been closed since the record was made, so its pointer is looked
        // up among the open ones before it is used. If it is gone, the present main file stays and
        // only the saved reference is deleted.
        if (saved != nullptr && (saved->m_dataFile == nullptr || IsOpenDataFile(saved->m_dataFile))) {
            state.DeleteMainFileSelection();
            run.SetCurrentRecordReference(*saved);
        }
        DeleteReference(saved);
        return 0;
    }
    case CommandFirstFileClassMode: {
        auto* saved = reinterpret_cast<SavedClassMode*>(word2);
        int16_t answer = 0;
        if (DataSession* session = Session(); session != nullptr && saved != nullptr)
            answer = session->SetStorageMode(saved->fileClass, saved->fileClass.GetGroup(), saved->mode,
                                             run.lockWait != 0);
        if (saved != nullptr) {
            saved->fileClass.Clear();
            delete saved;
        }
        return answer;
    }
    case CommandSearchClass: {
        // This record carries its class as copied bytes, not as an object, so there is nothing to
        // delete. Missing or short data leaves the reference empty, which is treated as no saved
        // class.
        ClassRef saved;
        if (data != nullptr && length >= static_cast<int32_t>(sizeof saved))
            std::memcpy(&saved, data, sizeof saved);
        // There are three outcomes. A saved class becomes the current search again; with none
        // saved, a class made current since is cleared; with neither, only a calculation can have
        // been set, and the search is reset.
        if (saved.library != nullptr || saved.classItem != 0)
            return ManageSearchClass(saved.library, saved.classItem, ClassMakeCurrentSearch);
        if (run.searchClass.library != nullptr || run.searchClass.classItem != 0)
            return ManageSearchClass(nullptr, 0, ClassClearCurrentSearch);
        state.ResetSearch(nullptr, 0);
        return 0;
    }
    case CommandAddNavigation: {
        auto* saved = reinterpret_cast<NavigationList*>(word2);
        if (saved != nullptr) {
            state.navigation.Assign(*saved);
            // The sort fields are derived from the navigation list, so they are taken anew
            // whenever the list is replaced.
            state.TakeSortFieldsFromNavigation();
            delete saved;
        }
        return 0;
    }
    case CommandLockDataFiles: {
        auto* link = reinterpret_cast<OpenDataFile*>(word2);
        DataContext* context = CurrentDataContext();
        // A null link is a valid value here: it is what the lock command records when its option 1
        // is on. Only a link to a particular data file is tested for still being open.
        if (context != nullptr && (link == nullptr || IsOpenDataFile(link)))
            context->UnlockDataFiles(link, false);
        return 0;
    }
    case CommandMakeDataFileCurrent: {
        auto* link = reinterpret_cast<OpenDataFile*>(word2);
        if (link != nullptr && IsOpenDataFile(link))
            OpenDataFiles::MakeCurrent(ProgramState().application.record(), link, false);
        return 0;
    }
    case CommandSetDefaultFileOn:
    case CommandSetDefaultFileOff: {
        auto* saved = reinterpret_cast<SavedClassMode*>(word2);
        if (saved != nullptr) {
            // A null link means the class had no data file of its own recorded, and it is restored
            // as such. The saved object is deleted whether or not the restore could be made.
            if (saved->link == nullptr || IsOpenDataFile(saved->link))
                SetFileClassDataFile(saved->fileClass, saved->fileClass.GetGroup(), saved->link, saved->flag);
            saved->fileClass.Clear();
            delete saved;
        }
        return 0;
    }
    case CommandConnectClasses: {
        auto* saved = reinterpret_cast<SearchClassList*>(word2);
        FileClassRuntimeState* runtime = MainFileRuntime();
        int16_t answer = runtime == nullptr ? ErrorNoMainFile : 0;
        if (runtime != nullptr) {
            state.DeleteMainFileSelection();
            // The present list is destroyed before the saved one takes its place, since the
            // runtime state holds a single list through a plain pointer.
            if (runtime->m_searchClasses != nullptr) {
                runtime->m_searchClasses->Clear();
                delete runtime->m_searchClasses;
                runtime->m_searchClasses = nullptr;
            }
            if (saved != nullptr && saved->m_count > 0) {
                runtime->m_searchClasses = saved;
                // The runtime state owns the list now; clearing the pointer keeps the deletion
                // below from destroying it. A saved list with no classes is not put back, so the
                // main file ends with no list at all.
                saved = nullptr;
            }
        }
        if (saved != nullptr) {
            saved->Clear();
            delete saved;
        }
        return answer;
    }
    default:
        return 0;
    }
}

// Keeps the present search for the end of a reversal block, and has to run before a command
// changes it. A search calculation is moved into the record, not copied, so the data state no
// longer holds it afterwards. Without a context or with recording off, nothing is touched.
int16_t SaveSearchForReversal(ExecutionContext* context) {
    if (context == nullptr || !context->ReversalRecording())
        return 0;
    DataRunState& state = DataState();
    if (state.SearchCalculation() != nullptr) {
        // Inside the block the record owns the calculation.
        StoredCalculation* taken = state.TakeSearchCalculation();
        // If the record is not kept, the release step puts the calculation back into the data
        // state instead of deleting it, so a failed save does not lose the search.
        int16_t answer = AddOwningRecord(
            context, CommandSearchByCalculation, taken, nullptr, 0, false,
            [&state](StoredCalculation* calculation) { state.RestoreSearchCalculation(calculation); });
        return answer;
    }
    // The class is recorded even when it is empty; restoring an empty one is how the block returns
    // to having no search.
    ClassRef saved = RunState().searchClass;
    return context->AddReversalRecord(RestoreDataState, CommandSearchClass, 0, &saved, sizeof saved, false,
                                      nullptr);
}

// ---- Data files ----

int16_t ExecuteDataFileOpenCloseCommands(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    MethodRunState& run = RunState();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    String255 text;
    switch (command) {
    case CommandOpenDataFile:
    case CommandCreateDataFile: {
        ParameterText(line, address, text);
        // An empty text is not an error: nothing is opened and the flag tells the method so.
        if (text.Length() == 0) {
            run.commandFlag = 0;
            return 0;
        }
        String255 name;
        String255 alias;
        SplitDataFileText(text, name, alias);
        OpenDataFile* opened = nullptr;
        bool create = command == CommandCreateDataFile;
        int16_t answer = OpenDataFileCommand(ProgramState().application.record(), opened, name, nullptr,
                                             create, create && !line.TestOption(1), &alias);
        run.commandFlag = answer == 0 ? 1 : 0;
        // These two codes are returned as the command's answer. Other failures become the
        // application error, and the command answers 0, so that the method can look at the flag
        // and go on.
        if (answer == DataFileAliasInUse || answer == ErrorOutOfMemory)
            return answer;
        if (answer != 0)
            SetApplicationErrorCodeAndText(answer, nullptr);
        return 0;
    }
    case CommandCloseDataFile: {
        // The flag starts cleared, so a name that matches no open data file needs no more than a
        // return. An empty name goes another way: a null file is passed to the close, and the flag
        // is set.
        run.commandFlag = 0;
        ParameterText(line, address, text);
        if (text.Length() == 0) {
            CloseDataFile(ProgramState().application.record(), nullptr);
            run.commandFlag = 1;
            return 0;
        }
        OpenDataFile* file = OpenDataFiles::FindByName(ProgramState().application.record(), text);
        if (file == nullptr)
            return 0;
        CloseDataFile(ProgramState().application.record(), file);
        run.commandFlag = 1;
        return 0;
    }
    case CommandMakeDataFileCurrent: {
        ParameterText(line, address, text);
        OpenDataFile* file = text.Length() > 0
                                 ? OpenDataFiles::FindByName(ProgramState().application.record(), text)
                                 : nullptr;
        // An empty name ends here as well, since it is never looked up.
        if (file == nullptr)
            return ErrorDataFileNotOpen;
        OpenDataFile* current = GetCurrentDataFile();
        if (file == current)
            return 0;
        if (context != nullptr) {
            // The record comes before the switch, so that a failure to record leaves the current
            // data file as it was. When the wanted file is already current, the return above has
            // avoided a record with nothing to undo.
            int16_t answer =
                context->AddReversalRecord(RestoreDataState, CommandMakeDataFileCurrent,
                                           reinterpret_cast<intptr_t>(current), nullptr, 0, false, nullptr);
            if (answer != 0)
                return answer;
        }
        OpenDataFiles::MakeCurrent(ProgramState().application.record(), file, false);
        return 0;
    }
    case CommandSetDefaultFileOn:
    case CommandSetDefaultFileOff: {
        if (!DataState().dataChangesAllowed)
            return GiveWayToDataChanges(address);
        ParameterText(line, address, text);
        uint8_t wanted = command == CommandSetDefaultFileOn ? 1 : 0;
        OpenDataFile* current = GetCurrentDataFile();
        return ForEachClassName(text, [&](const CountedString& name) -> int16_t {
            VariableReference fileClass;
            fileClass.Init();
            // A name that resolves to no class is passed over without an error.
            if (!ResolveClassToReference(address, name, fileClass))
                return 0;
            OpenDataFile* link = nullptr;
            uint8_t flag = 0;
            int32_t group = fileClass.GetGroup();
            GetFileClassDataFile(fileClass, group, link, flag);
            int16_t answer = 0;
            // Only a real difference is recorded and applied. A class already linked to the
            // current data file with the wanted flag gets neither a record nor a call.
            if (link != current || flag != wanted) {
                auto* saved = new SavedClassMode;
                saved->fileClass.Init();
                saved->fileClass.Assign(fileClass);
                saved->link = link;
                saved->flag = flag;
                // The record is made under the command's own number, and RestoreDataState takes
                // both numbers in one case, since it puts back the saved link and flag whichever
                // command ran.
                answer =
                    AddOwningRecord(context, command, saved, nullptr, 0, false, [](SavedClassMode* object) {
                        object->fileClass.Clear();
                        delete object;
                    });
                if (answer == 0)
                    SetFileClassDataFile(fileClass, group, current, wanted);
            }
            fileClass.Clear();
            return answer;
        });
    }
    default:
        return 0;
    }
}

// Turns a dialog's result into a command's answer. The alias and memory errors are returned,
// ErrorFailed is dropped without a trace, and other errors are kept as the application error while
// the answer is 0.
int16_t AnswerOfDataFileDialog(int16_t answer) {
    if (answer == DataFileAliasInUse || answer == ErrorOutOfMemory)
        return answer;
    if (answer != 0 && answer != ErrorFailed)
        SetApplicationErrorCodeAndText(answer, nullptr);
    return 0;
}

int16_t ExecuteSetMainFileCommand(CommandLine& line, const ItemAddress& address) {
    if (!DataState().dataChangesAllowed)
        return GiveWayToDataChanges(address);
    MethodRunState& run = RunState();
    String255 name;
    ParameterText(line, address, name);
    VariableReference fileClass;
    fileClass.Init();
    if (!ResolveClassToReference(address, name, fileClass))
        return ErrorMainFileNotFound;
    int32_t mode = StorageModeUnknown;
    // A main file has to be in one of the two modes backed by a data file. The test is made before
    // anything is recorded or changed, so a refused class leaves the old main file and its
    // selection alone.
    if (!StorageMode(fileClass, mode) || (mode != StorageModeLocked && mode != StorageModeUnlocked)) {
        fileClass.Clear();
        return ErrorNotDataFileClass;
    }
    if (ExecutionContext* context = ExecutionContext::FromAddress(address)) {
        int16_t answer = AddOwningRecord(context, CommandSetMainFile, CopyReference(run.mainFile), nullptr, 0,
                                         false, DeleteReference);
        if (answer != 0) {
            fileClass.Clear();
            return answer;
        }
    }
    // The selection is given up while the old main file is still set, and only then is the new one
    // put in. RestoreDataState keeps the same order.
    DataState().DeleteMainFileSelection();
    run.SetCurrentRecordReference(fileClass);
    fileClass.Clear();
    return 0;
}

int16_t ExecuteFileClassModeCommands(CommandLine& line, const ItemAddress& address) {
    MethodRunState& run = RunState();
    run.commandFlag = 1;
    // The wanted mode is the command's distance from the first mode command: the first asks for
    // mode 0, the one numbered two higher for mode 2. The mode values and the command numbers
    // therefore have to stay in step.
    int32_t wanted = line.Command() - CommandFirstFileClassMode;
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    String255 names;
    ParameterText(line, address, names);
    return ForEachClassName(names, [&](const CountedString& name) -> int16_t {
        VariableReference fileClass;
        fileClass.Init();
        if (!ResolveClassToReference(address, name, fileClass))
            return ErrorModeClassNotFound;
        int32_t mode = StorageModeUnknown;
        StorageMode(fileClass, mode);
        int16_t answer = 0;
        // The main file may not be moved to a mode without a data file, which would break the
        // condition the main file command tests. The check comes before the record, so a refusal
        // leaves nothing to undo.
        if (HasMainFile() && fileClass.Equals(run.mainFile, false) &&
            (wanted == StorageModeMemory || wanted == StorageModeUnavailable))
            answer = ErrorNotDataFileClass;
        if (answer == 0 && context != nullptr) {
            auto* saved = new SavedClassMode;
            saved->fileClass.Init();
            saved->fileClass.Assign(fileClass);
            saved->mode = mode;
            // The record carries the first mode command's number whichever mode was asked for,
            // because that is the only number RestoreDataState knows for modes. The old mode
            // travels in the object.
            answer = AddOwningRecord(context, CommandFirstFileClassMode, saved, nullptr, 0, false,
                                     [](SavedClassMode* object) {
                                         object->fileClass.Clear();
                                         delete object;
                                     });
        }
        // A class already in the wanted mode is not set again, though its mode has been recorded
        // above; undoing that record sets the mode it had.
        if (answer == 0 && mode != wanted) {
            DataSession* session = Session();
            int16_t set = session != nullptr ? session->SetStorageMode(fileClass, fileClass.GetGroup(),
                                                                       wanted, run.lockWait != 0)
                                             : ErrorNoActiveSession;
            if (set != 0)
                answer = Report(set);
        }
        fileClass.Clear();
        return answer;
    });
}

// ---- Search ----

int16_t ExecuteSearchCommands(CommandLine& line, const ItemAddress& address) {
    MethodRunState& run = RunState();
    DataRunState& state = DataState();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    switch (line.Command()) {
    case CommandPrepareSearch: {
        // No search (1) is no error: a handler's 1 would stop the method.
        int16_t answer = state.PrepareSearchCondition(true, 1);
        return answer == 1 ? 0 : answer;
    }
    case CommandSearchByCalculation: {
        // The old search is saved first, because the steps below replace both the search class and
        // the calculation.
        int16_t answer = SaveSearchForReversal(context);
        if (answer != 0)
            return answer;
        if (run.searchClass.library != nullptr || run.searchClass.classItem != 0) {
            answer = ManageSearchClass(nullptr, 0, ClassClearCurrentSearch);
            if (answer != 0)
                return answer;
        }
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        // A line without a calculation clears the search. Otherwise the tokens are stored with the
        // address they were written for, and are not evaluated here.
        if (length <= 0)
            state.ResetSearch(nullptr, 0);
        else
            state.SetSearchCalculation(address, bytes, length);
        return 0;
    }
    case CommandSearchClass: {
        Library* classLibrary = context != nullptr ? context->GetLibrary() : address.m_library;
        int32_t classItem = context != nullptr ? context->ClassItem() : 0;
        ResolvedClass found;
        int16_t number = 0;
        int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, found,
                                                   number, false, false, AnyClassKind, AnyClassKind);
        // An error in finding the class leaves before the search is saved, so the old search stays
        // in force.
        if (answer != 0 && answer != 1)
            return answer;
        int16_t saved = SaveSearchForReversal(context);
        if (saved != 0)
            return saved;
        if (answer == 0 && (found.library != nullptr || found.classItem != 0)) {
            return ManageSearchClass(found.library, found.classItem, ClassMakeCurrentSearch);
        }
        return 0;
    }
    case CommandSearchDialog: {
        int16_t answer = SaveSearchForReversal(context);
        if (answer != 0)
            return answer;
        // The dialog is not run inside the command. An action for it is posted through the context
        // or, without one, put at the front of the main queue; with neither, the command does
        // nothing more.
        auto action = std::make_unique<CommandAction>(CommandActionSearchDialog);
        if (context != nullptr)
            return context->PostAction(std::move(action), true);
        if (ActionQueue* queue = QueueEntry(QueueEntryMain))
            queue->PushFront(std::move(action));
        return 0;
    }
    case CommandNoSearchClass: {
        int16_t answer = SaveSearchForReversal(context);
        if (answer != 0)
            return answer;
        return ManageSearchClass(nullptr, 0, ClassClearCurrentSearch);
    }
    case CommandTestCurrentRecord: {
        int16_t answer = state.PrepareSearchCondition(false, 1);
        // With no search to test against, the current record counts as matching.
        if (answer == 1) {
            run.commandFlag = 1;
            return 0;
        }
        if (answer != 0)
            return answer;
        DataSession* session = Session();
        int16_t tested =
            session != nullptr ? TestSearchCondition(session, state.SearchCondition()) : ErrorNoActiveSession;
        // The test answers 0 for a match and 1 for no match; both are results, not errors. Another
        // code clears the flag and is reported as a data error.
        if (tested == 0) {
            run.commandFlag = 1;
            return 0;
        }
        run.commandFlag = 0;
        return tested == 1 ? 0 : ReportDataError(tested);
    }
    default:
        return 0;
    }
}

// ---- Record state and lists ----

namespace {

int16_t RecordLoaded(CommandLine& line, const ItemAddress& address) {
    MethodRunState& run = RunState();
    String255 name;
    ParameterText(line, address, name);
    VariableReference fileClass;
    fileClass.Init();
    if (name.Length() > 0) {
        if (!ResolveClassToReference(address, name, fileClass))
            return 0;
    } else if (HasMainFile()) {
        fileClass.Assign(run.mainFile);
    } else {
        run.commandFlag = 0;
        return 0;
    }
    int32_t mode = StorageModeUnknown;
    bool loaded = false;
    // Only classes in a data file mode are asked for a record; others count as not loaded.
    // StorageMode answers true only when there is a session, which is why the session is used
    // below without a test.
    if (StorageMode(fileClass, mode) && (mode == StorageModeLocked || mode == StorageModeUnlocked)) {
        bool namesRecord = false;
        bool changed = false;
        int32_t count = 0;
        loaded = Session()->GetRecordStatus(fileClass, namesRecord, changed, count) && namesRecord;
    }
    fileClass.Clear();
    run.commandFlag = loaded ? 1 : 0;
    return 0;
}

int16_t ConnectClasses(CommandLine& line, const ItemAddress& address, ExecutionContext* context) {
    MethodRunState& run = RunState();
    FileClassRuntimeState* runtime = MainFileRuntime();
    if (runtime == nullptr)
        return 0;
    bool connect = line.Command() == CommandConnectClasses;
    if (context != nullptr) {
        // Both save the list as it was, so that the end of a reversal block
        // brings back what a drop (451) took away too.
        auto* saved = new SearchClassList;
        saved->Init();
        if (runtime->m_searchClasses != nullptr)
            saved->Assign(*runtime->m_searchClasses);
        // Connecting and dropping share one record number, since undoing either means putting the
        // copied list back. The copy is needed because the list itself is destroyed below.
        int16_t answer = AddOwningRecord(context, CommandConnectClasses, saved, nullptr, 0, false,
                                         [](SearchClassList* list) {
                                             list->Clear();
                                             delete list;
                                         });
        if (answer != 0)
            return answer;
    }
    DataState().DeleteMainFileSelection();
    if (runtime->m_searchClasses != nullptr) {
        runtime->m_searchClasses->Clear();
        delete runtime->m_searchClasses;
        runtime->m_searchClasses = nullptr;
    }
    if (!connect)
        return 0;
    auto* list = new SearchClassList;
    list->Init();
    list->m_forClass.Assign(run.mainFile);
    list->m_join = line.TestOption(2) ? 1 : 0;
    // The list is attached before its names are read, so it is in place even if none of them
    // resolves.
    runtime->m_searchClasses = list;
    String255 names;
    ParameterText(line, address, names);
    return ForEachClassName(names, [&](const CountedString& name) -> int16_t {
        VariableReference fileClass;
        fileClass.Init();
        // Unknown names, the main file itself, repeats and names beyond the limit are passed over
        // without an error. With main file A, the names B, C, B and A leave B and C, a count of 2.
        if (ResolveClassToReference(address, name, fileClass) && !fileClass.Equals(run.mainFile, false) &&
            list->m_count < ConnectedClassLimit) {
            bool present = false;
            for (int16_t n = 0; n < list->m_count; ++n)
                present = present || list->m_classes[n].Equals(fileClass, false);
            if (!present)
                list->m_classes[list->m_count++].Assign(fileClass);
        }
        fileClass.Clear();
        return 0;
    });
}

} // namespace

int16_t ExecuteRecordStateCommands(CommandLine& line, const ItemAddress& address) {
    MethodRunState& run = RunState();
    DataRunState& state = DataState();
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    DataSession* session = Session();
    switch (line.Command()) {
    case CommandClearSelection:
        state.DeleteMainFileSelection();
        return 0;
    case CommandAddNavigation:
    case CommandClearNavigation: {
        if (context != nullptr) {
            auto* saved = new NavigationList;
            // The whole list is copied, for adding as for clearing, so one restore case serves
            // both commands.
            saved->Assign(state.navigation);
            int16_t answer = AddOwningRecord(context, CommandAddNavigation, saved, nullptr, 0, false,
                                             [](NavigationList* list) { delete list; });
            if (answer != 0)
                return answer;
        }
        if (line.Command() == CommandClearNavigation) {
            state.navigation.Clear();
            state.TakeSortFieldsFromNavigation();
            return 0;
        }
        VariableReference reference;
        reference.Init();
        GetParameterReference(line, address, reference);
        // References to hash groups are brought to one common group before they are stored in the
        // list.
        if (IsHashGroup(reference.m_group))
            reference.m_group = GroupHashVariables;
        uint8_t options[4] = {};
        // Line options count from 1 and the array from 0: options 1 and 3 on give 1, 0, 1, 0.
        for (int16_t n = 1; n <= 4; ++n)
            options[n - 1] = line.TestOption(n) ? 1 : 0;
        state.navigation.Append(reference, options);
        state.TakeSortFieldsFromNavigation();
        reference.Clear();
        return 0;
    }
    case CommandRecordLoaded:
        return RecordLoaded(line, address);
    case CommandKeyIsNew: {
        VariableReference field;
        field.Init();
        GetParameterReference(line, address, field);
        // The flag is the reverse of the index lookup: a key found clears it, a key not found sets
        // it. For a field that is unset or has no index, the flag keeps its earlier value.
        if (session != nullptr && !field.IsUnset() && IsIndexedField(session, field))
            run.commandFlag = session->KeyExistsInIndex(field, false) ? 0 : 1;
        field.Clear();
        return 0;
    }
    case CommandLockDataFiles: {
        DataContext* data = CurrentDataContext();
        if (!state.dataChangesAllowed || context == nullptr || data == nullptr) {
            run.commandFlag = 1;
            return 0;
        }
        OpenDataFile* link = line.TestOption(1) ? nullptr : GetCurrentDataFile();
        int16_t locked = data->LockDataFiles(link);
        if (locked != 0) {
            run.commandFlag = 0;
            // An answer of 1 means the lock was not obtained, which the method learns from the
            // flag alone; other codes are reported as errors.
            return locked == 1 ? 0 : ReportDataError(locked);
        }
        run.commandFlag = 1;
        // Forced: the lock goes when the context ends, in a reversal block
        // or not.
        return context->AddReversalRecord(RestoreDataState, CommandLockDataFiles,
                                          reinterpret_cast<intptr_t>(link), nullptr, 0, true, nullptr);
    }
    case CommandTestCalculation: {
        // An error already pending is reported before the calculation runs, so that it is not
        // taken for one the calculation caused.
        if (session != nullptr && session->PendingError() != 0) {
            int16_t answer = ReportDataError(DataPendingError);
            if (answer != 0)
                return answer;
        }
        FullValueCell value;
        GetParameterValue(line, 0, address, value, false);
        // The session is fetched again, as evaluating the parameter may have changed the current
        // one. The value itself is not used; only whether an error is pending afterwards decides
        // the flag.
        session = Session();
        if (session != nullptr && session->PendingError() != 0) {
            run.commandFlag = 0;
            return ReportDataError(DataPendingError);
        }
        run.commandFlag = 1;
        return 0;
    }
    case CommandConnectClasses:
    case CommandDropConnectedClasses:
        return ConnectClasses(line, address, context);
    default:
        return 0;
    }
}
