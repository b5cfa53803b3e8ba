/*
 * Runs the error-handler commands by turning a decoded line into a change of a handler list, a new
 * current error or a result code for the caller. The table's entry wraps the line and its address
 * in a site object, through which the command code reads the library, parameters and options.
 * Install and remove first resolve a method to a class reference and a key, then edit the list of
 * the running library. An install that must be undone hands a snapshot of the list to a reversal
 * record before changing anything, and the record's callback later restores and frees it.
 */
#include "shell/app/error_handler_commands.h"

#include <vector>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/run/execution_context.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/parameter_kinds.h"
#include "shell/app/application_record.h"
#include "shell/shell_errors.h"

namespace {

// Parameters of the commands: 0 names the method (468, 469), 1 and 2 are
// the lowest and the highest error; 480 takes the number (0) and the text
// (1). The commands keep them as the items of line parameter 0: the method
// name and the two numbers, or the number and the text.
constexpr int16_t LowestErrorParameter = 1, HighestErrorParameter = 2;
constexpr int16_t ErrorNumberParameter = 0, ErrorTextParameter = 1;

// The kinds of line parameter 0 that hold items: the method and its numbers
// (468, 469) and the number and the text (480).
constexpr int16_t MethodItemsKind = 4;
constexpr int16_t ValueItemsKind = 62;

// The method an error-handler command names, found as a method call finds
// its callee: a method of the running method's class by its name or number,
// or one of another class ("class/method"). 1 with the method, 0 when the
// name gives none, else the error the resolution set.
int16_t ResolveHandlerMethod(CommandLine& line, const ItemAddress& address, HandlerReference& reference,
                             int16_t& key) {
    // An address without an execution context still resolves: its own library stands in, with
    // class item 0.
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    ResolvedClass target;
    int16_t number = 0;
    CallParameterBytes values;
    int16_t answer =
        ResolveMethodCallParameter(line, classLibrary, classItem, address, target, number, values, false);
    // The two result conventions run opposite ways: the call resolver's 1 becomes 0 (not found)
    // here, its 0 goes on towards 1 (found), and other values pass through as error numbers.
    if (answer == 1)
        return 0;
    if (answer != 0)
        return answer;
    // A library or a class item alone is enough to go on; with neither there is no class to refer
    // to, so the name counts as not found and the outputs stay untouched.
    if (target.library == nullptr && target.classItem == 0)
        return 0;
    reference = {target.library, target.classItem};
    key = number;
    return 1;
}

// Starts with the method language's resolver, so the pointer can be called without a null test
// even if no caller has set one.
struct ResolverSlot {
    ClassNameParameterResolver resolver = ResolveHandlerMethod;
};

ResolverSlot& Resolver() {
    static ResolverSlot slot;
    return slot;
}

// The result 0 stands for an absent parameter as well as for a real 0; given tells the two apart.
int32_t IntegerParameter(ErrorHandlerCommandSite& site, int16_t n, bool& given) {
    ValueCell value;
    given = site.EvaluateParameter(n, TypeInteger, value);
    return given ? value.GetInteger() : 0;
}

// Registers the method for a range of errors. The undo is prepared first, so a failure to copy the
// list or to add the record returns before the list has changed.
int16_t InstallHandler(ErrorHandlerCommandSite& site, HandlerList& list) {
    if (site.RestoresAtEnd()) {
        HandlerSnapshot* snapshot = list.Snapshot();
        if (snapshot == nullptr)
            return ErrorReversalMemory;
        // The snapshot travels as a plain integer and belongs to the record once this succeeds:
        // RestoreHandlerListReversal deletes it. Later returns must therefore not free it, even
        // when the method is not found.
        int16_t added = site.AddReversalRecord(RestoreHandlerListReversal, CommandInstallErrorHandler,
                                               reinterpret_cast<intptr_t>(snapshot));
        // A refused record will not run its callback, so the snapshot is still owned here.
        if (added != 0) {
            delete snapshot;
            return added;
        }
    }
    HandlerReference reference;
    int16_t key = 0;
    int16_t found = site.ResolveClassNameParameter(reference, key);
    if (found != 1)
        return found == 0 ? ErrorHandlerMethodNotFound : found;
    bool allLibraries = site.TestOption(AllLibrariesOption);
    bool given = false;
    // The highest number is read just when a lowest one was given. With 100 and 200 the list
    // receives 100 and 200; with no numbers it receives 0 and 0.
    int32_t lowest = IntegerParameter(site, LowestErrorParameter, given);
    int32_t highest = given ? IntegerParameter(site, HighestErrorParameter, given) : 0;
    if (!list.Add(reference, key, lowest, highest, allLibraries))
        return ErrorHandlerNotRegistered;
    // Set only after the list has accepted the handler; RemoveHandler leaves the lists alone while
    // this flag is clear.
    SetErrorHandlersRegistered(true);
    return 0;
}

// Takes the method's handlers out of the list. A method that resolves but has no handler there is
// no error: the answer is still 0. No reversal record is made, unlike for an install.
int16_t RemoveHandler(ErrorHandlerCommandSite& site, HandlerList& list) {
    HandlerReference reference;
    int16_t key = 0;
    int16_t found = site.ResolveClassNameParameter(reference, key);
    if (found != 1)
        return found == 0 ? ErrorHandlerMethodNotFound : found;
    if (ErrorHandlersRegistered()) {
        // The site hears of a removal only when something matched.
        if (list.RemoveMatching(reference, key))
            site.NoteHandlerRemoved();
        if (list.IsEmpty())
            SetErrorHandlersRegistered(false);
    }
    return 0;
}

// Sets the current error from the line and answers with a code; no handler is called from here.
int16_t OfferError(ErrorHandlerCommandSite& site) {
    ValueCell number, text;
    site.EvaluateParameter(ErrorNumberParameter, TypeInteger, number);
    String255 message;
    // Without a text parameter the message keeps its default-constructed value and is still passed
    // on with the number.
    if (site.EvaluateParameter(ErrorTextParameter, TypeCharacter, text))
        text.FormatText(message, false);
    ApplicationRecord::SetErrorCodeAndText(number.GetInteger(), &message);
    return CommandOfferError;
}

// The site over a decoded line and the context of its address.
class LineSite : public ErrorHandlerCommandSite {
public:
    // Keeps references to the line and the address, so the site must not outlive either. The
    // context may be null, and the methods that use it test for that.
    LineSite(CommandLine& line, const ItemAddress& address)
        : m_line(line), m_address(address), m_context(ExecutionContext::FromAddress(address)) {}

    uint16_t Command() override { return m_line.Command(); }
    Library* RunningLibrary() override {
        return m_context != nullptr ? m_context->GetLibrary() : m_address.m_library;
    }
    bool RestoresAtEnd() override { return m_context != nullptr && m_context->ReversalRecording(); }
    // InstallHandler comes here only after RestoresAtEnd answered true, which needs a context; the
    // 0 without one merely means that there is nothing to record.
    int16_t AddReversalRecord(HandlerReversalCallback callback, int32_t command, intptr_t value) override {
        if (m_context == nullptr)
            return 0;
        return m_context->AddReversalRecord(callback, command, value, nullptr, 0, false, nullptr);
    }
    int16_t ResolveClassNameParameter(HandlerReference& reference, int16_t& key) override {
        return Resolver().resolver(m_line, m_address, reference, key);
    }
    bool TestOption(int16_t n) override { return m_line.TestOption(n); }
    bool EvaluateParameter(int16_t n, int32_t type, ValueCell& out) override {
        int16_t kind = AbsentParameterKind;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        // The line parameter read is number 0 whatever n is, because n selects an item inside it.
        m_line.GetParameter(0, kind, bytes, length, false);
        if (kind == AbsentParameterKind || length == 0 || bytes == nullptr)
            return false;
        // A parameter of another kind is one plain value without items, so it can answer for n = 0
        // alone. An install that names just a method this way gets no error numbers.
        if (kind != MethodItemsKind && kind != ValueItemsKind) {
            if (n != 0)
                return false;
            std::vector<uint8_t> copied(bytes, bytes + length);
            ::EvaluateParameter(CurrentDataSession(), m_address, kind, copied.data(), length, type,
                                SubtypeNotGiven, out);
            return true;
        }
        // Item 1 of 468 and 469 is the method, so their numbers 1 and 2 are
        // items 2 and 3; the number and the text of 480 are items 1 and 2.
        int32_t item = n + 1;
        uint8_t itemKind = 0;
        int32_t offset = 0;
        int32_t itemLength = 0;
        // A missing or empty item counts as absent. For 468, n = 1 looks for item 2, so a list
        // holding the method alone ends here and the lowest number is reported as not given.
        if (!LocateSubParameter(item, bytes, length, itemKind, offset, itemLength, false) || itemLength <= 0)
            return false;
        // Evaluating may rebind the line's shared bytes: the item is copied.
        std::vector<uint8_t> copied(bytes + offset, bytes + offset + itemLength);
        ::EvaluateParameter(CurrentDataSession(), m_address, itemKind, copied.data(), itemLength, type,
                            SubtypeNotGiven, out);
        return true;
    }

private:
    CommandLine& m_line;
    const ItemAddress& m_address;
    ExecutionContext* m_context;
};

} // namespace

// Picks the action by command number. Only install and remove need a handler list, so the other
// commands work even where the running library has none.
int16_t ExecuteErrorHandlerCommands(ErrorHandlerCommandSite& site) {
    uint16_t command = site.Command();
    switch (command) {
    case CommandInstallErrorHandler:
    case CommandRemoveErrorHandler: {
        HandlerList* list = ErrorHandlerListFor(site.RunningLibrary());
        if (list == nullptr)
            return ErrorNoHandlerList;
        return command == CommandInstallErrorHandler ? InstallHandler(site, *list)
                                                     : RemoveHandler(site, *list);
    }
    case CommandOfferErrorToHandlers:
        return OfferError(site);
    // The three ending commands do nothing themselves: the returned code is the whole effect, left
    // for the caller to act on.
    case CommandEndHandlerQuietly:
        return CommandEndQuietly;
    case CommandEndHandlerAsFatal:
        return CommandEndAsFatal;
    case CommandRetryHandledLine:
        return CommandRetryFailedLine;
    default:
        return 0;
    }
}

int16_t ExecuteErrorHandlerCommands(CommandLine& line, const ItemAddress& address) {
    LineSite site(line, address);
    return ExecuteErrorHandlerCommands(site);
}

std::span<const CommandRow> ErrorHandlerCommandRows() {
    // Static storage keeps the rows alive after the return, since the span merely points at them.
    // The numbers 470 to 479 lie between the two rows and are not claimed.
    static constexpr CommandRow Rows[] = {
        {CommandInstallErrorHandler, CommandRemoveErrorHandler, ExecuteErrorHandlerCommands},
        {CommandOfferErrorToHandlers, CommandRetryHandledLine, ExecuteErrorHandlerCommands},
    };
    return Rows;
}

// Runs when the context ends, with the snapshot that InstallHandler stored in word2. A null value
// means there is nothing to undo.
int16_t RestoreHandlerListReversal(const ItemAddress&, int32_t, intptr_t word2, const uint8_t*, int32_t) {
    auto* snapshot = reinterpret_cast<HandlerSnapshot*>(word2);
    if (snapshot == nullptr)
        return 0;
    // The list is looked up again by its id instead of through a stored pointer, because it may
    // have gone since the install.
    HandlerList* list = HandlerList::FromId(snapshot->ListId());
    int16_t answer = 0;
    if (list == nullptr) {
        answer = static_cast<int16_t>(ErrorOutOfMemory);
    } else {
        // The list is emptied before the copy goes back, otherwise handlers added since the
        // snapshot would remain beside the restored ones. The cast gives the null its type,
        // choosing the overload that takes a library.
        list->Remove(static_cast<const Library*>(nullptr));
        HandlerList::Restore(*snapshot);
    }
    // Freed on both paths, whether or not the list still existed, as the record was its last
    // owner.
    delete snapshot;
    return answer;
}

void SetClassNameParameterResolver(ClassNameParameterResolver resolver) {
    Resolver().resolver = resolver != nullptr ? resolver : ResolveHandlerMethod;
}
