/*
 * Two exports that log each message and answer 0.
 */
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)
PROBE_ENTRY("ROUTINES", RoutineOne, 0)
PROBE_ENTRY("ROUTINES", zerva_ordinal_4, 0)
