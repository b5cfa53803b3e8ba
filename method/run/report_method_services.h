// What a report run reads of the running method: its current search and
// its current list.
//
// A whole run over a file or a list may be limited by the current search
// (the search class or the search calculation the data state keeps,
// method/run/data_run_state.h) and prints the current list when its
// settings name no list. The output subsystem asks for both through
// ReportMethod() (core/host/report_host.h); InstallReportMethodServices puts
// the run state's answers there. The application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

void InstallReportMethodServices();
