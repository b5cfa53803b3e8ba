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

class ClassObjectIterator;
struct ReportClassSettings;

// The settings block of a report class with the record section's size: the
// offset of its first section marker of kind 2 when that marker places the
// section after the one before it (position mode 1), else 0.
void ReadRecordSectionSize(ClassObjectIterator& it, ReportClassSettings& settings, int32_t& size);
// Writes the block, and a size of 1 or more into that marker (position mode
// 1); a smaller size takes the marker's size away.
void WriteRecordSectionSize(ClassObjectIterator& it, const ReportClassSettings& settings, int32_t size);
