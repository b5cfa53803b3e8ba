// What a query run asks of the report layer (QueryReports(), sql/query_run.h)
// answered by the report commands: the print settings of the run are the
// current report run settings, filled from the document's result report.
#pragma once

// Installs the report layer's side of query runs, the save dialog an
// untitled document is saved through (QueryWindows().saveAs), and the
// stand-in of the destination dialog where the query tool installs none.
void InstallQueryReportOutput();
