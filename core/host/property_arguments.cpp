#include "core/host/property_arguments.h"

#include "core/host/missing_service.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

PropertyArgumentServices& PropertyArguments() {
    static PropertyArgumentServices services;
    return services;
}

const char* FirstMissingPropertyArgument() {
    const PropertyArgumentServices& s = PropertyArguments();
    return FirstMissing(s.evaluate, s.asReference, s.compile, s.describeDataType);
}

void InstallPropertyArgumentStandIns() {
    PropertyArgumentServices& s = PropertyArguments();
    s.evaluate = [](NotationItem*, int32_t, NotationCallRecord&, ValueCell& out) {
        out.SetNullOfType(TypeCharacter, 0);
        return false;
    };
    // Text 1: the argument that is not there names nothing.
    s.asReference = [](NotationItem*, int32_t, NotationCallRecord&, const ItemAddress&, VariableReference&) {
        return int16_t{1};
    };
    s.compile = [](NotationItem*, int32_t, NotationCallRecord&, const ItemAddress&, int16_t, MemoryBlock&,
                   bool) { return int16_t{1}; };
    // Attribute 4 gives the type, 5 the subtype and any other number the length: attribute 5 with
    // 1, 2, 10 gives 2.
    s.describeDataType = [](int32_t attribute, int32_t type, int32_t subtype, int32_t length,
                            ValueCell& result) {
        result.SetInteger(attribute == 4 ? type : attribute == 5 ? subtype : length);
    };
}
