#include "method/queue_runner.h"

namespace {
ActionQueue* g_runningActionQueue = nullptr;
} // namespace

void SetRunningActionQueue(ActionQueue* queue) { g_runningActionQueue = queue; }
ActionQueue* RunningActionQueue() { return g_runningActionQueue; }
