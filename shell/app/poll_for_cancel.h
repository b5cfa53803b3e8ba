// The pump of long operations.
//
// Long operations (file engine, sorting, printing, import and export, report
// output) call PollForCancel between steps, so that the program's windows
// keep painting and the user can stop them. A poll takes at most one
// message: paint and system traffic are dispatched, characters typed into
// document windows are kept (up to 32) and replayed when the program is next
// idle, and Ctrl+Break or a click on the working message's cancel button
// stops the operation.
#pragma once

// Answers true when the user asked to stop the running operation. quiet: the
// operation shows no working message of its own, so Ctrl+Break stops it even
// without a cancel button.
bool PollForCancel(bool quiet);

// Whether a poll is running now.
bool IsPollRunning();

// Lets report output answer polls in place of the pump while it is active
// (null: none). The answer is passed back when the hook returns true.
using PollAnswer = bool (*)(bool quiet, bool& answer);
void SetReportOutputPoll(PollAnswer answer);
