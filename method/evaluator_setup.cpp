#include "method/evaluator_setup.h"

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_state.h"
#include "method/method_services.h"
#include "method/run/hash_variables.h"
#include "method/text/parameter_kinds.h"

namespace {

// The evaluator as the row code reaches it: calculated columns and the
// calculations that fill and store list lines.
bool EvaluateToCell(DataSession* session, const uint8_t* bytes, int32_t length, ValueCell& out) {
    // The scope is the context of the line running now, and the answer is true whatever the
    // evaluation did.
    EvaluateParameterToCell(session, Interpreter().currentItemAddress, 1, bytes, length, out);
    return true;
}

int32_t SubParameterCount(const uint8_t* bytes, int32_t length) {
    return GetSubParameterCount(bytes, length);
}

bool LocateRowSubParameter(const uint8_t* bytes, int32_t length, int32_t n, const uint8_t** at, int32_t* size,
                           uint8_t* kind) {
    int32_t offset = 0, dataLength = 0;
    uint8_t entryKind = 0;
    // The caller's three outputs are written only after the lookup succeeds, so a failed one
    // leaves them as they were.
    if (!LocateSubParameter(n, bytes, length, entryKind, offset, dataLength, false))
        return false;
    *at = bytes + offset;
    *size = dataLength;
    *kind = entryKind;
    return true;
}

void EvaluateRowParameter(DataSession* session, const void* itemAddress, const uint8_t* bytes, int32_t length,
                          ValueCell& out) {
    // The untyped pointer must address an ItemAddress; null falls back to the running line's
    // context.
    const ItemAddress& scope = itemAddress != nullptr ? *static_cast<const ItemAddress*>(itemAddress)
                                                      : Interpreter().currentItemAddress;
    EvaluateParameter(session, scope, 1, bytes, length, TypeAsStored, 255, out);
}

} // namespace

int16_t InitEvaluator() {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    stack.Make();
    stack.InstallForSearches();
    // Services another part installed already (a test's) are kept.
    EvaluatorOperations& services = RowServices().evaluator;
    // This one pointer stands for all four: when it is already installed, none is replaced and the
    // flag is not set.
    if (!InstalledByItsPart(services.evaluateToCell, RowStandIns().evaluator.evaluateToCell)) {
        services.evaluateToCell = EvaluateToCell;
        services.subParameterCount = SubParameterCount;
        services.locateSubParameter = LocateRowSubParameter;
        services.evaluateParameter = EvaluateRowParameter;
        stack.SetRowServicesInstalled(true);
    }
    if (!InstalledByItsPart(RowServices().methods.systemFunctionState,
                            RowStandIns().methods.systemFunctionState))
        InstallSystemValueServices();
    return 0;
}

void ReleaseEvaluator() {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    // Without the flag the table was not filled here, so its entries are left alone.
    if (stack.RowServicesInstalled()) {
        EvaluatorOperations& services = RowServices().evaluator;
        // A core without the evaluator answers again.
        const EvaluatorOperations& standIns = RowStandIns().evaluator;
        services.evaluateToCell = standIns.evaluateToCell;
        services.subParameterCount = standIns.subParameterCount;
        services.locateSubParameter = standIns.locateSubParameter;
        services.evaluateParameter = standIns.evaluateParameter;
        // With the flag cleared, a second release does not overwrite services installed since.
        stack.SetRowServicesInstalled(false);
    }
    stack.RemoveFromSearches();
    stack.Release();
}
