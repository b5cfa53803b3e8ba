#include "tests/externals/components/probe_component.h"

// Built for another version of the protocol: it registers nothing.
PROBE_PROTOCOL(ZervaComponentProtocolVersion + 1)
PROBE_ENTRY("OTHERVERSION", oone, 0)
