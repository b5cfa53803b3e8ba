// The export run and the import run: the records of a column set's main
// file class written through a format, and read back from one.
//
// The caller has made the format, called SetOptions and Open, and deletes
// the format afterwards. Both runs work in the secondary data session, show
// a working message the user can cancel (3), and end with a message box
// that counts the records written; data errors pass through
// ReportDataError.
#pragma once

#include <cstdint>

class ImportExportFormat;
class MemoryBlock;

struct ImportExportRunSettings {
    // Export: the prepared condition of the current search, when the column
    // set asks for it and there is one; null exports every record.
    MemoryBlock* search = nullptr;
    // The session's wait-for-locks setting.
    bool waitForLocks = true;
};

// The records of the main file class (those of the search, in the order of
// the sort column's index when it has one), column by column.
int16_t RunExport(ImportExportFormat& format, const ImportExportRunSettings& settings);
// Records read from the format stored into the record buffers and written:
// new records (option 1), or existing ones found by their key (option 2).
// Connected records are looked up by the first indexed column of their file
// class.
int16_t RunImport(ImportExportFormat& format, const ImportExportRunSettings& settings);
