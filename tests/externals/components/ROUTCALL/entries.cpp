// The routines of the tests of the routine commands and of external
// functions: a function of two numbers (registered by the scan), and an
// export the scan does not register, which a method reaches by the library's
// name and the export's.
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)

namespace {

// Parameter n of the call as a number, read in the function form (service
// 51) or the command form (service 38).
double Parameter(HostCallbackFunction callback, ComponentWord service, int16_t n) {
    double value = 0;
    callback(service, ComponentFieldParameterCount + n, ComponentValueNumber, 8,
             reinterpret_cast<ComponentWord>(&value), 0);
    return value;
}

} // namespace

// The sum of its two arguments, as the function's value.
ZERVA_COMPONENT_EXPORT int16_t addtwo(ComponentWord message, ComponentWord*, ComponentWord, ComponentWord,
                                      ComponentWord, HostCallbackFunction callback) {
    ProbeLog("ROUTCALL", "addtwo", message);
    if (message != ComponentMessageCall)
        return 0;
    double sum =
        Parameter(callback, ServiceGetValueAlternate, 1) + Parameter(callback, ServiceGetValueAlternate, 2);
    callback(ServiceSetNumber, ComponentFieldFunctionValue, reinterpret_cast<ComponentWord>(&sum), 0, 0, 0);
    return 0;
}

// The sum of the command's first two parameters into its result variable
// and into the variable of its third parameter, when it has one.
ZERVA_COMPONENT_EXPORT int16_t SUMUP(ComponentWord message, ComponentWord*, ComponentWord, ComponentWord,
                                     ComponentWord, HostCallbackFunction callback) {
    ProbeLog("ROUTCALL", "SUMUP", message);
    if (message != ComponentMessageCall)
        return 0;
    double sum = Parameter(callback, ServiceGetValue, 1) + Parameter(callback, ServiceGetValue, 2);
    callback(ServiceSetNumber, ComponentFieldResult, reinterpret_cast<ComponentWord>(&sum), 0, 0, 0);
    callback(ServiceSetNumber, ComponentFieldFirstParameter + 2, reinterpret_cast<ComponentWord>(&sum), 0, 0,
             0);
    return 0;
}
