/*
 * One export, none, that logs each message and answers 0.
 */
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)
PROBE_ENTRY("NOINFO", none, 0)
