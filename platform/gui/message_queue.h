// The thread's message queue.
//
// For now it holds only the quit request: PostQuitMessage marks it with an
// exit code, and the main loop takes it with TakeQuitMessage.
#pragma once

namespace platform {

// Asks the thread's message loop to end with the given exit code.
void PostQuitMessage(int exitCode);

// Answers whether a quit request is pending and, if so, gives its exit code
// and clears it.
bool TakeQuitMessage(int& exitCode);

} // namespace platform
