// The stand-ins of the host interfaces for runs without the shell.
//
// A tool that runs the lower layers alone (the example builder, a test of
// the core) installs these in one call: a question is answered with its
// default button and its text written to standard error, no working message
// is shown, no long operation is cancelled, no output channel is open (its
// path is empty), a fatal error is written to standard error; the running
// program's values are those of a program not yet started (no record, no
// window, an unmeasured screen, the fresh settings), and the system values
// and the cursor take the core's own answers.
#pragma once

void InstallHeadlessHost();
