// A request of the system to end the program: SIGTERM (the desktop session
// or a service manager ending it, kill) or SIGINT (Ctrl+C in its terminal).
//
// The program ends such a request as it ends when its main window is
// closed, after stopping a running method, so that committed data and the
// output written so far are kept. The signal handler does nothing but set
// a flag that the program reads where it is safe to act: the message queue
// wakes its wait once for it (a null message), the main loop turns it into
// the main window's close request, and the cancel poll of long operations
// answers that the operation is to stop. The handlers are installed before
// the display opens, and the display leaves them alone.
#pragma once

namespace platform {

// Installs the handlers of SIGTERM and SIGINT (again: nothing more).
void CatchTerminationSignals();
// Whether a termination signal has come since the handlers were installed
// or the request was last cleared.
bool TerminationRequested();
// True once for each request: the message queue's wait wakes for it.
bool TakeTerminationWake();
// Forgets a request (tests).
void ClearTerminationRequest();

} // namespace platform
