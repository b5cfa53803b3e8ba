#include "method/method_access_installer.h"

#include "core/rows/record_definition.h"
#include "data/context/method_access.h"
#include "library/store/class_store_services.h"
#include "method/eval/parameter_evaluation.h"
#include "method/evaluator_setup.h"
#include "method/method_services.h"
#include "method/name_resolution.h"
#include "method/run/execution_context.h"
#include "method/run/system_values.h"
#include "method/store/class_method_table.h"
#include "method/text/parameter_kinds.h"

namespace {

void InstallMenuClassOperations() {
    MenuClassOperations& menus = ClassStoreServices().menuClasses;
    menus.open = [](Library* library, int32_t item, int16_t& error) -> ItemHandle* {
        return new ClassMethodTable(library, item, error);
    };
    menus.openNew = [](MemoryBlock*& block, Library* owner, int32_t classType,
                       int16_t& error) -> ItemHandle* {
        auto* table = new ClassMethodTable();
        error = table->OpenForClass(block, owner, classType);
        return table;
    };
    menus.classVariables = [](Library* library, int32_t item, RecordDefinition*& out) {
        int16_t error = 0;
        ClassMethodTable table(library, item, error);
        if (error != 0)
            return false;
        out = table.GetClassVariables(true);
        return out != nullptr;
    };
    menus.storeClassVariables = [](const ItemHandle& item, RecordDefinition* definition) -> int16_t {
        ClassMethodTable table;
        int16_t error = table.OpenForItem(item);
        if (error != 0) {
            delete definition;
            return error;
        }
        return table.StoreClassVariables(definition, true, true);
    };
    ClassStoreServices().parameters.appendSubParameter = AppendSubParameter;
}

} // namespace

void InstallMethodAccess() {
    InstallMenuClassOperations();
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
