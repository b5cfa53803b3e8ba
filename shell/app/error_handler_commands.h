// The commands of the method language that install and remove error
// handlers (468, 469) and end an error handler's method (480 to 483).
//
// Installing registers the method a command names in the error-handler list
// of the library that runs the context (or the global list): for errors of
// every library when the command's option 1 is set, for the error numbers of
// its further parameters (none: every error). In a context that restores its
// changes when it ends, the list is copied first and a reversal record puts
// the copy back then, so such a method leaves the list as it found it.
//
// The handler is written against what it needs of the running method
// (ErrorHandlerCommandSite), so that it can be run over a decoded line and
// its execution context or over any other source of those answers.
#pragma once

#include <cstdint>
#include <span>

#include "method/command_table.h"
#include "method/run/handler_list.h"

class CommandLine;
class ValueCell;
struct ItemAddress;

constexpr uint16_t CommandInstallErrorHandler = 468;
constexpr uint16_t CommandRemoveErrorHandler = 469;
constexpr uint16_t CommandOfferErrorToHandlers = 480; // sets the current error
constexpr uint16_t CommandEndHandlerQuietly = 481;
constexpr uint16_t CommandEndHandlerAsFatal = 482;
constexpr uint16_t CommandRetryHandledLine = 483;

// The option that installs a handler for errors of every library.
constexpr int16_t AllLibrariesOption = 1;

// The callback of a reversal record: command number, a value, and the
// record's data; 0 or an error.
using HandlerReversalCallback = int16_t (*)(const ItemAddress& address, int32_t word1, intptr_t word2,
                                            const uint8_t* data, int32_t length);

// What the error-handler commands need of the running method.
class ErrorHandlerCommandSite {
public:
    virtual ~ErrorHandlerCommandSite() = default;
    virtual uint16_t Command() = 0;
    // The library that runs the context (null: none).
    virtual Library* RunningLibrary() = 0;
    // Whether the context restores its changes at its end.
    virtual bool RestoresAtEnd() = 0;
    // Registers a record whose callback runs with (command, value) when the
    // context ends; 0 or 8129.
    virtual int16_t AddReversalRecord(HandlerReversalCallback callback, int32_t command, intptr_t value) = 0;
    // Resolves the method the command's parameter names: 1 when found (with
    // reference and key), 0 when not found, or an error number.
    virtual int16_t ResolveClassNameParameter(HandlerReference& reference, int16_t& key) = 0;
    virtual bool TestOption(int16_t n) = 0;
    // Evaluates line parameter n (0-based) as the type; false when absent.
    virtual bool EvaluateParameter(int16_t n, int32_t type, ValueCell& out) = 0;
    // Run layer: an error handler was removed.
    virtual void NoteHandlerRemoved() {}
};

int16_t ExecuteErrorHandlerCommands(ErrorHandlerCommandSite& site);

// The command table's entry: the site is the decoded line and the context
// of the address.
int16_t ExecuteErrorHandlerCommands(CommandLine& line, const ItemAddress& address);

// The rows of the command table that the application registers for these
// commands (468, 469, 480 to 483).
std::span<const CommandRow> ErrorHandlerCommandRows();

// The reversal of an install: empties the list the snapshot (word2) belongs
// to, puts the snapshot's records back and frees the snapshot; 1109 when the
// list has gone.
int16_t RestoreHandlerListReversal(const ItemAddress& address, int32_t command, intptr_t snapshot,
                                   const uint8_t* data, int32_t length);

// How the method a command's parameter names (class name and method) is
// resolved: as a method call finds its callee, by name or number from the
// running method's class, unless a caller sets a resolver of its own; null
// puts the method language's back.
using ClassNameParameterResolver = int16_t (*)(CommandLine& line, const ItemAddress& address,
                                               HandlerReference& reference, int16_t& key);
void SetClassNameParameterResolver(ClassNameParameterResolver resolver);
