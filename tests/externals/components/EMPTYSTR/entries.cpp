/*
 * One export, eone, that logs each message and answers 0.
 */
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)
PROBE_ENTRY("EMPTYSTR", eone, 0)
