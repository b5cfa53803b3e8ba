/*
 * Holds one call state, built when it is first asked for.
 */
#include "externals/host/external_call_state.h"

ExternalCallState& ExternalCalls() {
    static ExternalCallState state;
    return state;
}
