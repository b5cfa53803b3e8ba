/*
 * Runs built-in commands, calculations and method texts on behalf of an external component. Most
 * command services go through RunWithText, which builds a command line and hands it to RunCommand
 * for the handler lookup and the call; services that need a field reference or their own queue
 * handling build the line themselves. The handler's result is mostly dropped and the shared
 * command flag in RunState is read afterwards. List services first replace the shared current list
 * for the length of the command. Services 44 and 70 also drive the method queue: they note its
 * front item first, run what was put above it, then take away what is left.
 */
#include "externals/host/command_services.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "externals/host/external_call_frame.h"
#include "externals/host/external_call_state.h"
#include "externals/host/field_numbers.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/application_error.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/interpreter_state.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/method_text_compiler.h"
#include "shell/dde/dde_session.h"

namespace HostServices {

namespace {

// The parameter kinds the services compile their texts as.
constexpr int16_t KindName = 0;
constexpr int16_t KindCalculation = 1;
constexpr int16_t KindListName = 3;
constexpr int16_t KindMethodName = 4;

// The commands the services run.
constexpr uint16_t FieldCommands[] = {60, 61, 62, 64, 65, 66};           // service 11, types 0 to 5
constexpr uint16_t Command80Group[] = {80, 81, 82};                      // service 12, types 0 to 2
constexpr uint16_t MessageCommands[] = {140, 141, 142};                  // service 36, types 0 to 2
constexpr uint16_t ListCommands[] = {262, 265, 266, 267, 268, 264, 278}; // service 43, types 0 to 6
// One past the last index of ListCommands: this type runs no command, so ListCommand must answer
// it before the table is indexed.
constexpr int32_t ListTypeTest = 7;
constexpr uint16_t CommandClearAllFiles = 120;
constexpr uint16_t CommandClearFiles = 123;
constexpr uint16_t CommandSetMainFile = 160;
constexpr uint16_t CommandDefineList = 261;
constexpr uint16_t CommandCall = 40;
constexpr uint16_t CommandMessage143 = 143;
constexpr uint16_t CommandOption220 = 220;
constexpr uint16_t CommandCallReturning = 76;
// The "#" list variables #L1 to #L8.
constexpr int16_t FirstHashListField = 231;

// Stays as set until RefuseMethodTextContextsForTest is called again; while true, RunMethodText
// makes no context and answers -2.
bool g_refuseContexts = false;

bool CallRunning() {
    ItemAddress context;
    return CurrentCallContext(context);
}

// A line of the command with its text compiled as the kind; false, nothing
// run, when no call runs.
int16_t RunWithText(uint16_t command, const uint8_t* countedText, int16_t kind, int16_t options = 0) {
    // The same answer RunCommand gives without a call, but taken before the text is compiled,
    // since compiling needs the call's context as its scope.
    if (!CallRunning())
        return 1;
    EditableCommandLine line(command);
    // Bit 0 stands for option 1 and bit 3 for option 4, so options 5 (binary 101) sets options 1
    // and 3.
    for (int16_t bit = 1; bit <= 4; ++bit)
        if ((options & (1 << (bit - 1))) != 0)
            line.SetOption(bit);
    // A null text leaves the line without a parameter and the command still runs; RunPlain relies
    // on this.
    if (countedText != nullptr)
        AppendTextOperand(countedText, kind, line, nullptr);
    return RunCommand(line);
}

int16_t RunPlain(uint16_t command, int16_t options = 0) {
    return RunWithText(command, nullptr, KindName, options);
}

// Packs the flags the way RunWithText unpacks them: true, false, true gives 1 + 4 = 5.
int16_t Options(bool first, bool second, bool third = false, bool fourth = false) {
    return static_cast<int16_t>((first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0) | (fourth ? 8 : 0));
}

// The kind is tested before the cast because the queue can hold other kinds of action; callers
// take null to mean "not a method context".
ExecutionContext* ContextOf(PendingAction* item) {
    return item != nullptr && item->Kind() == PendingActionExecutionContext
               ? static_cast<ExecutionContext*>(item)
               : nullptr;
}

// The message text of an error number: the error's own text when it has
// one, else the numbered text.
void ErrorMessageText(int32_t number, CountedString& out) {
    int32_t current = 0;
    String255 text;
    GetApplicationErrorCodeAndText(current, text);
    // The numbers must match, so that a text left by a different error is not shown with this one.
    if (current == number && !text.IsEmpty())
        out.Copy(text);
    else
        LoadResourceText(number, out);
}

// "Error in method $" for a failing method: its class name, "/" and its
// number, "/" and the line that failed, then "//" and the message; the
// message alone for anything else.
void FailedCallText(ExecutionContext* failing, int32_t number, CountedString& out) {
    String255 message;
    ErrorMessageText(number, message);
    if (failing == nullptr) {
        out.Copy(message);
        return;
    }
    String255 insert;
    ClassMethodTable::ClassNameOf(failing->GetLibrary(), failing->ClassItem(), insert);
    if (!insert.IsEmpty())
        insert.AppendChar('/');
    // The context's line number is the next line's.
    int32_t line = failing->LineNumber() > 1 ? failing->LineNumber() - 1 : 1;
    // A line number of 5 gives 4, and 1 or less gives 1. Method 12 then yields "12/4", put after
    // the class name and "/" when the class has a name.
    std::string place = std::to_string(failing->MethodNumber()) + "/" + std::to_string(line);
    insert.Append(String255(place.c_str()));
    String255 text;
    LoadResourceText(MessageMethodError, text);
    // Done before the message is appended, so a "$" inside the message itself is not taken for the
    // place to fill in.
    text.SubstituteDollar(insert);
    text.Append(String255("//"));
    text.Append(message);
    out.Copy(text);
}

// Runs the contexts a command put at the head of the method queue, above
// the item that was there before, each to its end; 0, or the error of 100
// or more that stopped a run (failing: the context that failed).
int16_t RunQueuedContexts(ActionQueue* queue, PendingAction* before, ExecutionContext*& failing) {
    failing = nullptr;
    // With before null, meaning the queue was empty at the start, the loop goes on until the queue
    // is empty again.
    while (queue != nullptr && queue->Front() != nullptr && queue->Front() != before) {
        ExecutionContext* target = ContextOf(queue->Front());
        // An item that is not a method context ends the work without an error and stays queued;
        // the caller's RemoveQueuedAbove deals with it.
        if (target == nullptr)
            return 0;
        int16_t error = RunActionQueue(queue, target, nullptr);
        if (error >= FirstRunTimeError) {
            // Read from the front of the queue because the context that failed need not be target.
            // Nothing is unlinked here, so the caller can still use the failing context for its
            // report.
            failing = ContextOf(queue->Front());
            return error;
        }
        // A run may already have taken its context off the queue. If it is still there it must go,
        // or the next pass would find it in front and run it again. Unlink hands over ownership
        // and reset deletes the item.
        if (queue->Contains(target))
            queue->Unlink(target).reset();
    }
    return 0;
}

// Removes and deletes the contexts above the item, or every one when the
// item is no longer queued.
void RemoveQueuedAbove(ActionQueue* queue, PendingAction* keep) {
    if (queue == nullptr)
        return;
    if (keep != nullptr && !queue->Contains(keep))
        keep = nullptr;
    while (queue->Front() != nullptr && queue->Front() != keep)
        queue->Unlink(queue->Front()).reset();
}

void CopyErrorText(const CountedString& text, char* out) {
    // An empty text leaves the buffer as it was, without even a terminating zero, so the caller
    // must not count on it being written.
    if (out == nullptr || text.IsEmpty())
        return;
    size_t length = static_cast<size_t>(text.Length());
    // Keeps one byte for the terminating zero: the text is cut at ComponentErrorTextSize - 1
    // bytes.
    if (length > static_cast<size_t>(ComponentErrorTextSize - 1))
        length = ComponentErrorTextSize - 1;
    std::memcpy(out, text.Text(), length);
    out[length] = 0;
}

} // namespace

// ---- Running commands ----

int16_t RunCommand(EditableCommandLine& line) {
    ItemAddress context;
    if (!CurrentCallContext(context))
        return 1;
    CommandHandler handler = CommandTable::Instance().HandlerOf(line.Command());
    int16_t result = handler(line, context);
    // The pending data error is looked at only after a result of 0, so it does not replace an
    // error the handler gave itself.
    if (result == 0) {
        DataSession* session = CurrentDataSession();
        if (session != nullptr && session->PendingError() != 0)
            result = ReportDataError(DataPendingError);
    }
    return result;
}

int16_t AppendTextOperand(const uint8_t* countedText, int16_t kind, EditableCommandLine& line,
                          const ItemAddress* context) {
    ItemAddress scope;
    if (context != nullptr)
        scope.Copy(*context);
    else
        CurrentCallContext(scope);
    // No text counts as success: 0 is also the answer for a text that compiled.
    if (countedText == nullptr)
        return 0;
    // The first byte is the length, at most 255, and the characters follow it. The target is
    // parameter 0 each time, so a line gets one text this way.
    return line.CompileParameter(0, scope, static_cast<uint8_t>(kind), countedText + 1, countedText[0]);
}

bool SelectList(ComponentWord selection, VariableReference& out) {
    out.Clear();
    out.Reset();
    ItemAddress context;
    CurrentCallContext(context);
    if (selection == 0) {
        out.CopyFrom(RunState().currentList);
    } else if (selection >= 1 && selection <= 8) {
        out.Copy(context);
        out.m_group = GroupHashVariables;
        // Selection 1 gives field 231 and selection 8 gives 238. The context was copied in first
        // to supply the scope; group and field are then set over it.
        out.m_field = static_cast<int16_t>(FirstHashListField + selection - 1);
    } else {
        ResolveFieldNumber(static_cast<int16_t>(selection), out, true);
    }
    // A reference with no variable set is still usable when it has a live owner object, so both
    // must be lacking before the selection is refused.
    if (out.IsUnset() && !out.HasLiveOwnerObject())
        return false;
    FullValueCell value;
    // Read as stored, without asking for a conversion, so that the type test below sees what the
    // variable really holds.
    GetVariableValue(out, TypeAsStored, SubtypeNotGiven, value, false);
    return value.Type() == TypeList;
}

// The old list must be saved before the new one is copied in. Guards are local objects, so they
// restore in reverse order when nested.
CurrentListGuard::CurrentListGuard(const VariableReference& list) {
    m_saved.Init();
    m_saved.CopyFrom(RunState().currentList);
    RunState().currentList.CopyFrom(list);
}

// Puts the list back on every way out of the service's scope, including early returns.
CurrentListGuard::~CurrentListGuard() {
    RunState().currentList.CopyFrom(m_saved);
    m_saved.Clear();
}

// A service that ends before running its command still answers with this, which is then the flag
// left by whatever ran earlier.
int16_t CommandFlag() {
    return RunState().commandFlag;
}

// ---- The command services ----

int16_t RunFieldCommand(int32_t type, int16_t field, bool option1, bool option2) {
    // The type indexes FieldCommands, so it is checked first. An unknown type answers 0 and not
    // the command flag.
    if (type < 0 || type > 5)
        return 0;
    ItemAddress context;
    if (!CurrentCallContext(context))
        return CommandFlag();
    EditableCommandLine line(FieldCommands[type]);
    HeldReference held;
    ResolveFieldNumber(field, held.reference, true);
    line.SetFirstReference(context, held.reference);
    if (option1)
        line.SetOption(1);
    if (option2)
        line.SetOption(2);
    RunCommand(line);
    return CommandFlag();
}

int16_t RunCommand80Group(int32_t type) {
    if (type < 0 || type > 2)
        return 0;
    RunPlain(Command80Group[type]);
    return CommandFlag();
}

int16_t RunCommandWithoutParameters(uint16_t command) {
    RunPlain(command);
    return CommandFlag();
}

void RunCommand220(bool option) {
    RunPlain(CommandOption220, Options(option, false));
}

// Null and empty texts differ: null chooses the command without parameters, while a counted text
// of length 0 still goes to the other one.
void RunTextCommand123(const uint8_t* countedText) {
    if (countedText == nullptr)
        RunPlain(CommandClearAllFiles);
    else
        RunWithText(CommandClearFiles, countedText, KindName);
}

void RunTextCommand160(const uint8_t* countedText) {
    if (countedText != nullptr)
        RunWithText(CommandSetMainFile, countedText, KindName);
}

void RunTextCommand261(ComponentWord list, const uint8_t* countedText) {
    if (countedText == nullptr)
        return;
    HeldReference selected;
    if (!SelectList(list, selected.reference))
        return;
    // Leading characters below "!" go; a "/" or "!" then goes with them and
    // sets option 1.
    int32_t length = countedText[0];
    int32_t at = 0;
    // A blank is the character just below "!", so blanks and control characters are skipped. For "
    // /abc", at stops at 1, the "/" moves it to 2 and sets option 1, and "abc" with length 3
    // remains.
    while (at < length && countedText[1 + at] < '!')
        ++at;
    int16_t options = 0;
    // One mark is taken at most: "//abc" leaves "/abc" to be compiled.
    if (at < length && (countedText[1 + at] == '/' || countedText[1 + at] == '!')) {
        ++at;
        options = 1;
    }
    // Room for the length byte and the longest counted text, 255 characters. The copy is needed
    // because the shortened text must have its own length byte in front.
    uint8_t rest[256];
    rest[0] = static_cast<uint8_t>(length - at);
    std::memcpy(rest + 1, countedText + 1 + at, static_cast<size_t>(length - at));
    // Must stay in scope until the command has run, since the command works on the current list.
    CurrentListGuard current(selected.reference);
    RunWithText(CommandDefineList, rest, KindListName, options);
}

void RunTextCommand40(const uint8_t* countedText) {
    if (countedText == nullptr)
        return;
    RunWithText(CommandCall, countedText, KindMethodName);
    SetCursorShape(CursorCode::Arrow);
}

int16_t ShowMessage(int32_t type, bool option1, bool option2, bool option3, const uint8_t* countedText) {
    if (type < 0 || type > 2)
        return 0;
    RunWithText(MessageCommands[type], countedText, KindName, Options(option1, option2, option3));
    return CommandFlag();
}

void RunTextCommand143(bool option1, bool option2, bool option3, bool option4, const uint8_t* countedText) {
    RunWithText(CommandMessage143, countedText, KindName, Options(option1, option2, option3, option4));
}

int16_t ListCommand(int32_t type, ComponentWord list, int32_t number) {
    if (type < 0 || type > ListTypeTest)
        return 0;
    HeldReference selected;
    bool found = SelectList(list, selected.reference);
    // Answered before the test for a missing list, because here the result of the selection is
    // itself the answer and the command flag plays no part.
    if (type == ListTypeTest)
        return found ? 1 : 0;
    if (!found)
        return CommandFlag();
    CurrentListGuard current(selected.reference);
    // Types 2 to 6 pass the number on; types 0 and 1 ignore it.
    if (type >= 2) {
        std::string digits = std::to_string(number);
        // The longest number, "-2147483648", has 11 characters, so 12 bytes are used with the
        // length byte. The number goes in as digits because the parameter is compiled as a
        // calculation.
        uint8_t text[16];
        text[0] = static_cast<uint8_t>(digits.size());
        std::memcpy(text + 1, digits.data(), digits.size());
        RunWithText(ListCommands[type], text, KindCalculation);
    } else {
        RunPlain(ListCommands[type]);
    }
    return CommandFlag();
}

void RunTextCommand76(const uint8_t* countedText, int16_t field) {
    ItemAddress context;
    if (countedText == nullptr || !CurrentCallContext(context))
        return;
    EditableCommandLine line(CommandCallReturning);
    AppendTextOperand(countedText, KindMethodName, line, &context);
    HeldReference held;
    ResolveFieldNumber(field, held.reference, true);
    line.SetFirstReference(context, held.reference);
    ActionQueue* queue = TheMethodQueue();
    // Taken before the command runs, so that the contexts it queues can be told from the items
    // that were already waiting.
    PendingAction* before = queue != nullptr ? queue->Front() : nullptr;
    RunCommand(line);
    ExecutionContext* failing = nullptr;
    int16_t error = RunQueuedContexts(queue, before, failing);
    if (error >= FirstRunTimeError) {
        // The reports are made while the failing context is still queued, ahead of the removal
        // below. It may be null, in which case FailedCallText gives the message alone.
        String255 message;
        ErrorMessageText(error, message);
        BreakIntoDebuggerOnError(failing, error, &message);
        String255 text;
        FailedCallText(failing, error, text);
        SetCursorShape(CursorCode::Arrow);
        FatalError(error, &text);
    }
    // Clears what RunQueuedContexts left when it stopped early, at an error or at an item that is
    // not a context.
    RemoveQueuedAbove(queue, before);
    SetCursorShape(CursorCode::Arrow);
}

// ---- The services of the call ----

void SetProgress(int32_t count) {
    UserDialogs().setWorkingMessageProgress(0, count, false);
}

void RequestRelease() {
    // Only notes the request; nothing is released during this service.
    ExternalCalls().releaseRequested = true;
}

bool CheckUserBreak() {
    return PollUserForCancel(RunState().stopOnBreak != 0);
}

void CheckUserBreakAndCancel() {
    // Unlike CheckUserBreak, the break is not returned to the component but recorded for the
    // interpreter.
    if (PollUserForCancel(false))
        Interpreter().breakSeen = 1;
}

void GetFunctionId(int16_t* out) {
    ExternalCallFrame frame;
    CurrentFrame(frame);
    if (out != nullptr)
        *out = frame.functionId;
}

void GetCallInfo(ComponentWord* out) {
    if (out != nullptr)
        *out = ExternalCalls().callInformation;
}

int16_t EvaluateIntoField(const uint8_t* countedCalculation, int16_t field) {
    ItemAddress context;
    if (countedCalculation == nullptr || !CurrentCallContext(context))
        return 0;
    EditableCommandLine line;
    FullValueCell value;
    // The value starts as empty text, so a calculation that does not compile still stores an empty
    // value in the field.
    value.SetEmptyOfType(TypeCharacter, 0);
    bool compiled = AppendTextOperand(countedCalculation, KindCalculation, line, &context) == 0;
    if (compiled) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        if (bytes != nullptr && length > 0)
            EvaluateCompiledCalculation(context, KindCalculation, bytes, length, TypeAsStored,
                                        SubtypeNotGiven, value, false);
    }
    // Numbers from 1 up to the first variable number are fields and are stored directly.
    // ComponentFieldNone stores nothing, and other numbers are resolved to a variable reference
    // first.
    if (field >= 1 && field < ComponentFieldFirstVariable) {
        StoreIntoField(field, value);
    } else if (field != ComponentFieldNone) {
        HeldReference held;
        ResolveFieldNumber(field, held.reference, false);
        if (!held.reference.IsUnset() || held.reference.HasLiveOwnerObject())
            SetVariableValue(held.reference, value, false);
    }
    // Tells whether the text compiled, not whether the value could be stored.
    return compiled ? 1 : 0;
}

int16_t RunMethodText(const uint8_t* countedText, char* errorText) {
    if (countedText == nullptr)
        return 0;
    // The calling method's library, else the current one.
    ItemAddress context;
    CurrentCallContext(context);
    Library* library = context.m_library != nullptr ? context.m_library : LibraryState().Current();
    MemoryBlock text;
    // Four zero bytes follow the text: 10 characters take a block of 14. SetLength then sets the
    // length back to the 10 real ones.
    if (!text.ResizeZeroed(countedText[0] + 4))
        FatalOutOfMemory();
    std::memcpy(text.Data(), countedText + 1, countedText[0]);
    text.SetLength(countedText[0]);
    TemporaryClass compiled;
    String255 message;
    int16_t answer =
        CompileMethodText(library, text, compiled, message, nullptr, nullptr, nullptr, false, false);
    int16_t result = 0;
    if (answer != 0 || !compiled.IsSet()) {
        // The compiler's own message is preferred; the numbered text is loaded only when it left
        // none.
        if (message.IsEmpty())
            LoadResourceText(answer != 0 ? answer : ErrorOutOfMemory, message);
        // The class is released from compiled on the paths where the debugger shows it, here and
        // after a failed run; elsewhere it stays with compiled until the function ends.
        if (compiled.IsSet() && DebuggerActive()) {
            ExecuteServices().showFailedMethod(compiled.GetLibrary(), compiled.Item(), 0);
            compiled.Release();
        }
        result = -1;
    } else {
        MethodQueue* queue = TheMethodQueue();
        std::unique_ptr<ExecutionContext> made;
        if (!g_refuseContexts && queue != nullptr)
            made.reset(new ExecutionContext(compiled.GetLibrary(), compiled.Item(), 0));
        if (made == nullptr) {
            // Nothing can run: told, not answered as a run without error.
            LoadResourceText(ErrorOutOfMemory, message);
            result = -2;
        } else {
            // Moving made into the queue empties it, so the plain pointer is kept for the run and
            // for finding the context afterwards.
            ExecutionContext* context = made.get();
            PendingAction* before = queue->Front();
            // Naming ActionQueue picks that class's PushFront, whatever MethodQueue may declare
            // under the same name.
            queue->ActionQueue::PushFront(std::move(made));
            int16_t error = RunActionQueue(queue, context, nullptr);
            // Results below FirstRunTimeError count as a run without error, so the answer stays 0.
            if (error >= FirstRunTimeError) {
                ErrorMessageText(error, message);
                // With the debugger active the contexts stay queued for it; otherwise everything
                // above the earlier front item is removed.
                if (DebuggerActive()) {
                    BreakIntoDebuggerOnError(ContextOf(queue->Front()), error, &message);
                    compiled.Release();
                } else {
                    RemoveQueuedAbove(queue, before);
                }
                result = -2;
            } else if (queue->Contains(context)) {
                queue->Unlink(context).reset();
            }
        }
    }
    CopyErrorText(message, errorText);
    return result;
}

void RefuseMethodTextContextsForTest(bool refuse) {
    g_refuseContexts = refuse;
}

} // namespace HostServices
