/*
 * Points the shared property argument services at the notation's call argument functions, so code
 * using PropertyArguments() need not include call_arguments.h.
 */
#include "notation/core/property_arguments_installer.h"

#include "core/host/property_arguments.h"
#include "notation/core/call_arguments.h"

void InstallPropertyArgumentServices() {
    PropertyArgumentServices& s = PropertyArguments();
    s.evaluate = EvaluateCallArgument;
    s.asReference = EvaluateCallArgumentAsReference;
    s.compile = CompileCallArgument;
    s.describeDataType = DescribeDataTypeAttribute;
}
