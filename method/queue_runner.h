// The runners of the program's queues.
//
// For now only the marker of the action queue that is running: a fatal error
// clears it, since the run it names is abandoned.
#pragma once

class ActionQueue;

void SetRunningActionQueue(ActionQueue* queue);
ActionQueue* RunningActionQueue();
