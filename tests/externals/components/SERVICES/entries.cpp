#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)

// Calls the services of the script in the instance slot, in order, and
// notes each answer.
ZERVA_COMPONENT_EXPORT int16_t services(ComponentWord message, ComponentWord* slot, ComponentWord,
                                        ComponentWord, ComponentWord, HostCallbackFunction callback) {
    ProbeLog("SERVICES", "services", message);
    if (message != ComponentMessageCall || slot == nullptr || *slot == 0)
        return 0;
    auto* script = reinterpret_cast<ProbeServiceScript*>(*slot);
    for (int32_t i = 0; i < script->count; ++i) {
        ProbeServiceCall& call = script->calls[i];
        call.result = callback(call.service, call.a1, call.a2, call.a3, call.a4, call.a5);
    }
    return 0;
}
