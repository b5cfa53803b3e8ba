// The settings a report run reads from its class: the class's settings
// record (windows/class_properties.h) taken into the run settings of
// report_instance.h.
//
// The record's values by meaning:
//   SETTINGS COLUMN   RUN SETTING
//   1, 2, 3           left, top and bottom margin (thousandths of an inch)
//   4                 record spacing
//   5                 repeat count
//   6                 multi-column flag
//   7, 8              column count, column width
//   9                 export mode
//   10                export type
//   11, 12            no totals, print from list
//   13, 14            main file, report list
//   15, 16            the byte not used by runs, horizontal paging
// and the entries (at most 9) the sort fields, each with its flags: bit 0
// descending, 1 upper case, 2 new page on change, 3 subtotal on change.
#pragma once

class ClassObjectIterator;
struct ReportRunSettings;

// Copies the class address and the class's settings into the run settings.
// Only entries with a reference are taken, one after another; a "#"
// variable of any of its groups is kept as group 100, a class variable or a
// local as "#???" (field 240 of group 100) of the class.
void ReadClassLineSettings(ClassObjectIterator& it, ReportRunSettings& out);
