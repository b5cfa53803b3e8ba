#include "platform/gui/message_queue.h"

namespace platform {

namespace {
bool g_quitPending = false;
int g_quitExitCode = 0;
} // namespace

void PostQuitMessage(int exitCode) {
    g_quitPending = true;
    g_quitExitCode = exitCode;
}

bool TakeQuitMessage(int& exitCode) {
    if (!g_quitPending)
        return false;
    g_quitPending = false;
    exitCode = g_quitExitCode;
    return true;
}

} // namespace platform
