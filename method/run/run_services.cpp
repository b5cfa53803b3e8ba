/*
 * Gives running methods their access to the window layer through installable hooks, with plain
 * fallback answers where none is set. The Set functions store pointers in one shared table, and
 * the functions that use them test for null first.
 */
#include "method/run/run_services.h"

#include "core/host/program_state.h"
#include "method/run/reversal_block.h"

namespace {

struct RunServiceHooks {
    ReversalBlockTaker reversalBlockTaker = nullptr;
    FrontWindowKindTaker frontWindowKind = nullptr;
    RunModeApplier runModeApplier = nullptr;
};

// Created at the first call, so a hook can be installed even while other static objects are still
// being constructed.
RunServiceHooks& Hooks() {
    static RunServiceHooks hooks;
    return hooks;
}

} // namespace

int32_t FrontWindowKind() {
    return Hooks().frontWindowKind != nullptr ? Hooks().frontWindowKind() : 0;
}
void SetFrontWindowKindTaker(FrontWindowKindTaker taker) {
    Hooks().frontWindowKind = taker;
}
bool FrontWindowEntersData() {
    return false;
}
void ApplyRunModeToWindowInstances() {
    if (Hooks().runModeApplier != nullptr)
        Hooks().runModeApplier();
}
RunModeApplier SetRunModeApplier(RunModeApplier applier) {
    RunModeApplier previous = Hooks().runModeApplier;
    Hooks().runModeApplier = applier;
    return previous;
}
void NotifyAllWindows(int32_t, int32_t) {}
void TellInstalledMenuManager(int32_t) {}
void ReleaseExternalLibraries() {
    ProgramState().externals.releaseLibraries();
}
void ResetCurrentSearch() {}
bool ExternalStateForbidsClose() {
    return false;
}
void PollDdeServer() {}
void RunPendingClipboardAction() {}
void NotifyMethodEditorContextEnded(void*) {}

void SetReversalBlockTaker(ReversalBlockTaker taker) {
    Hooks().reversalBlockTaker = taker;
}

// An early false leaves the block with the caller. The live-object test keeps the taker from being
// asked about a window that has gone.
bool HandOverReversalBlock(LiveObjectId window, std::unique_ptr<ReversalBlock>& block) {
    ReversalBlockTaker taker = Hooks().reversalBlockTaker;
    if (taker == nullptr || window == 0 || !IsLiveObject(window, LiveObjectKind::VisualObject))
        return false;
    return taker(window, block);
}
