// The runners of the program's queues live in method/run/method_queue.h.
//
// The running-queue mark is the queue table's redirect entry (entry 5): the
// queue whose run is in progress, to which what is posted to the main queue
// goes. A fatal error clears it as it starts, since the run it names is
// abandoned; the runs' guards put back the targets of the runs around it.
#pragma once

class ActionQueue;

void SetRunningActionQueue(ActionQueue* queue);
ActionQueue* RunningActionQueue();
