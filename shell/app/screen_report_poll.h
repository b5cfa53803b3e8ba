// The poll of a running screen report.
//
// While a screen report runs, the program's polls between its records let
// the user work with the report's window: scroll it, select, print its
// pages or close it. When the front window shows the running job, the poll
// runs every message and action that waits, then answers whether the job
// was stopped (or deleted) meanwhile; otherwise the ordinary pump of
// shell/app/poll_for_cancel.h answers. A quiet job that is not yet complete
// is not shown, and its polls are the ordinary ones.
#pragma once

// The report output poll (SetReportOutputPoll): true when it answered the
// poll, with answer true when the running job stopped.
bool PollScreenReport(bool quiet, bool& answer);
