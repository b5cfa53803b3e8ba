/*
 * Reads and writes one queue table entry, so no state lives here.
 */
#include "method/queue_runner.h"

#include "core/host/action_queue.h"

void SetRunningActionQueue(ActionQueue* queue) {
    SetQueueEntry(QueueEntryRedirect, queue);
}
ActionQueue* RunningActionQueue() {
    return QueueEntry(QueueEntryRedirect);
}
