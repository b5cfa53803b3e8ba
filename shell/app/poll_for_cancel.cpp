#include "shell/app/poll_for_cancel.h"

bool PollForCancel(bool honour) {
    (void)honour;
    return false;
}
