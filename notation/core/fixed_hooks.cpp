/*
 * Both command handlers ignore their arguments and go through ClearCommandFlag, the one function
 * here that changes the run state; the hooks just return constants and can be called at any time.
 */
#include "notation/core/fixed_hooks.h"

#include "method/run/run_state.h"

namespace {

// The result number built-in command 1912 answers.
constexpr int32_t CommandHookErrorNumber = 24053;

} // namespace

int16_t ExecuteClearFlagCommandGroup1(CommandLine&, const ItemAddress&) {
    return ClearCommandFlag();
}

int16_t ExecuteClearFlagCommandGroup2(CommandLine&, const ItemAddress&) {
    return ClearCommandFlag();
}

int16_t ClearCommandFlag() {
    RunState().commandFlag = 0;
    return 0;
}

int16_t PrintNameHook() {
    return 1;
}

int16_t DdeChannelCloseHook() {
    return 1;
}

int16_t CommandHookOne() {
    return 1;
}

int32_t CommandHookError() {
    return CommandHookErrorNumber;
}
