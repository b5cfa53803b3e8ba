#include "method/name_resolution.h"

#include "data/context/builtin_variables.h"
#include "data/context/variable_reference.h"

bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length, VariableReference& out,
                          int32_t) {
    int32_t group = 0;
    int16_t field = 0;
    if (!FindBuiltinVariableName(text, length, group, field))
        return false;
    out.Clear();
    out.SetAddress(scope);
    out.m_group = group;
    out.m_field = field;
    return true;
}
