#include "method/run/assignment_commands.h"

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"

namespace {

// A reference taken for one command and released when it ends.
struct HeldReference {
    VariableReference reference;
    HeldReference() { reference.Init(); }
    ~HeldReference() { reference.Clear(); }
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;
};

} // namespace

void RedrawFieldsShowingReference(const VariableReference&, bool) {
    // No window instance shows fields yet: there is nothing to redraw.
}

int16_t ExecuteAssignCommand(CommandLine& line, const ItemAddress& address) {
    --Interpreter().executedLineCount;
    HeldReference target;
    line.GetFirstReference(address, target.reference);
    if (line.TestOption(1)) {
        // Indirect: the target holds the name of the variable to assign.
        FullValueCell current;
        GetVariableValue(target.reference, TypeCharacter, SubtypeNotGiven, current, true);
        String255 name;
        current.FormatText(name, false);
        if (name.Length() == 0)
            return CommandContinue;
        HeldReference named;
        if (ResolveVariableName(address, name, named.reference, 0, true) != 0)
            return ErrorNameNotResolved;
        target.reference.Assign(named.reference);
    }
    if (ExecutionContext* context = ExecutionContext::FromAddress(address);
        context != nullptr && context->ReversalRecording()) {
        int16_t error = context->SaveValueForReversal(target.reference);
        if (error != 0)
            return error;
    }
    AssignmentRefused = false;
    // A failed calculation records its own error, which the interpreter
    // reports after the line.
    EvaluateParameterInto(line, 0, address, target.reference);
    if (line.TestOption(3))
        RedrawFieldsShowingReference(target.reference, line.TestOption(4));
    return AssignmentRefused ? ErrorValueRefused : CommandContinue;
}
