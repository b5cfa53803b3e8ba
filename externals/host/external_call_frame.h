// The call information of an external call.
//
// Every call of a component entry runs with a frame on the component host's
// frame stack, so that the host services the component calls back reach the
// calling command and its method's context; each entry also keeps the call
// information of its current or last call, from which the frame is copied.
// An SQL module call runs with a frame without entry.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class CommandLine;
class ExternalEntry;

struct ExternalCallFrame {
    // The context of the calling method (library, execution context, class
    // item).
    ItemAddress context;
    // The position of the called entry in its library, which the component
    // asks for to tell its functions apart.
    int16_t functionId = 0;
    // The called entry; null for an SQL module call.
    ExternalEntry* entry = nullptr;
    // The calling command line; null when the call does not come from one.
    CommandLine* commandLine = nullptr;
    // The variable the command's result goes to (field 200), held by the
    // caller; null when it has none.
    const VariableReference* resultVariable = nullptr;

    void Clear() { *this = ExternalCallFrame{}; }
};
