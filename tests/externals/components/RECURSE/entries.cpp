// An object whose call asks the host, through the request the host left in
// its instance slot, for the next nested call.
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)

ZERVA_COMPONENT_EXPORT int16_t RecurseEntry(ComponentWord message, ComponentWord* slot, ComponentWord,
                                            ComponentWord, ComponentWord, HostCallbackFunction) {
    auto* recursion = reinterpret_cast<ProbeRecursion*>(*slot);
    if (message != ComponentMessageCall || recursion == nullptr || recursion->next == nullptr)
        return 0;
    return recursion->next(recursion->context);
}
