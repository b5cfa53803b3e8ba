// The function of the call benchmark: counts its calls in the library's
// instance slot.
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)

ZERVA_COMPONENT_EXPORT int16_t bcount(ComponentWord message, ComponentWord* slot, ComponentWord,
                                      ComponentWord, ComponentWord, HostCallbackFunction) {
    if (message == ComponentMessageCall)
        ++*slot;
    return 0;
}
