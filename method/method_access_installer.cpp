#include "method/method_access_installer.h"

#include "data/context/method_access.h"
#include "method/eval/parameter_evaluation.h"
#include "method/evaluator_setup.h"
#include "method/method_services.h"
#include "method/name_resolution.h"
#include "method/run/execution_context.h"
#include "method/run/system_values.h"

void InstallMethodAccess() {
    MethodAccessOperations& access = MethodAccess();
    access.compileParameter = CompileParameter;
    access.parameterText = ParameterToTextRange;
    access.evaluateParameter = EvaluateParameter;
    access.evaluateParameterToCell = EvaluateParameterToCell;
    access.locateSubParameter = LocateSubParameter;
    access.countSubParameters = CountSubParameters;
    access.systemFunctionState = GetSystemFunctionState;
    access.assignSystemItem = AssignSystemItem;
    access.systemInformation = GetSystemInformation;
    access.resolveName = ResolveNameInContext;
    access.localVariableDefinitions = [](uint32_t contextId) -> RecordDefinition* {
        ExecutionContext* method = ExecutionContext::FromId(contextId);
        return method != nullptr ? method->GetLocalVariableDefinitions() : nullptr;
    };
    access.setUpEvaluator = InitEvaluator;
    access.releaseEvaluator = ReleaseEvaluator;
}
