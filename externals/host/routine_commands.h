// The method language's door to the component libraries: the commands that
// call, load and release external routines and event handlers, the external
// command of an entry id, and external functions in calculations.
//
// A routine is named by a text: the entry name of a registered entry, or
// the export name of one, or a library name, "/" and an export name of any
// loadable library. A text of the last form that names nothing registered
// is looked for in that library, and when the library has the export it is
// registered as a routine (kind tag "K7ER") and stays registered until the
// program ends. Loading a routine library or an event handler inside a
// running method leaves an undo record in the method's context: undoing it
// releases the library again.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "externals/components/common/component_protocol.h"

class CommandLine;
class ExternalManager;
struct ExternalCallFrame;
struct ItemAddress;

// The routine call command, whose parameters an object field's routine
// text is read as.
constexpr uint16_t CommandCallRoutine = 51;

// The kind a call leaves as the entry has it.
constexpr int16_t RoutineKindUnchanged = 7;

// What a call of a routine by its text takes.
struct RoutineCallRequest {
    // The routine text: an entry name, a routine name, or a library name,
    // "/" and an export name.
    CountedText<255> routineText;
    ComponentWord message = ComponentMessageCall;
    const ItemAddress* context = nullptr;
    // The caller's call information: it receives the function id and is
    // copied into the entry; null for none.
    ExternalCallFrame* callInfo = nullptr;
    // Whether a text that names no registered entry may be looked for as a
    // library name and an export name, and registered.
    bool registerRoutine = false;
    // The kind the entry is given for the call (0, 1, 2 or 4), or
    // RoutineKindUnchanged.
    int16_t kind = RoutineKindUnchanged;
    // The request block of event handlers and objects.
    ComponentWord* request = nullptr;
};

// The command-table handler of the routine commands: 51 call, 78 call with
// a result variable, 52 and 53 load and release an event handler, 54 and 55
// load and release a routine library, 510 the external command of an entry
// id. A routine that cannot be found or loaded clears the command flag; the
// answer is 0, or a component's or the undo record's error (100 and above).
int16_t ExecuteRoutineCommand(CommandLine& line, const ItemAddress& address);

// Calls the external function of the name (message 1, the function form,
// registering a "library/export" text on first use); its arguments and its
// result cell are the evaluator's external call. 0 when it was called, 1
// when nothing could be called.
int16_t CallExternalFunction(const ItemAddress& address, const CountedString& name);

// Calls the external function of a compiled calculation, named by its entry
// id in key space 2: as CallExternalFunction with the id's entry name, the
// routine found for the id kept until the entries change. 1 when no entry
// has the id or nothing could be called.
int16_t CallExternalFunctionById(const ItemAddress& address, uint32_t entryId);

// Sends the message to the routine of the name, with the kind of an
// extension and without registering: the component's own answer comes
// back. The call information is kept for service 49 to hand to the
// component (the description records of messages 3 and 4).
int16_t CallExternalRoutineByName(const ItemAddress* context, const char* name, ComponentWord message,
                                  void* callInformation);
