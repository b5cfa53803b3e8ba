#include "notation/core/fixed_hooks.h"

#include "method/run/run_state.h"
#include "shell/dde/dde_session.h"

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

bool IsReferenceDdeLinked(bool& hot, const VariableReference& reference) {
    hot = false;
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return false;
    if (session->clientLinks.FindByReference(nullptr, reference) != nullptr) {
        hot = true;
        return true;
    }
    return session->serverLinks.FindByReference(nullptr, reference) != nullptr;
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
