// The generation of a query's result report from its layout template (the
// rules that stand alone are in sql/query_report_layout.h). It works on the
// report objects through the class object iterator, so it lives with the
// field classes; InstallQueryReportGeneration puts it behind GenerateReport
// and InstallApplicationHost calls it.
#pragma once

#include <cstdint>

struct QueryReportRequest;

int16_t GenerateQueryReport(const QueryReportRequest& request);
void InstallQueryReportGeneration();
