// The pump of long operations.
//
// Long operations call PollForCancel now and then so that the program's
// windows stay alive and the user can stop them. Until the main loop's pump
// exists it pumps nothing and the user never stops anything.
#pragma once

// Answers true when the user asked to stop the running operation; with
// honour clear the caller will go on regardless.
bool PollForCancel(bool honour);
