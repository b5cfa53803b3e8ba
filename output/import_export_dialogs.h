// What the OK buttons of the export and import dialogs do: the column set
// checked, a format of its type made, the file chosen in a file dialog, and
// the export or import run on it. The dialog windows themselves (the
// export dialog, the import format and import dialogs, the class list) are
// built on these.
#pragma once

#include <cstdint>

#include "output/import_export_runs.h"

struct ColumnSet;

// Checks the set for export, asks for the file to write and exports the
// set's records into it with a format of the set's type: 0, 1 when the user
// cancelled, or the error of the check (the run's errors are shown and the
// file asked for again).
int16_t ExportColumnsToChosenFile(const ColumnSet& columns, const ImportExportRunSettings& settings);
// Asks for the file to read (the format's files, or any file with
// anyFile), reads the file's header into the columns (a file that names its
// columns fills them), checks them for the option (1 inserts, 2 updates by
// key) and imports: 0, 1 when cancelled, or the error of the check.
int16_t ImportColumnsFromChosenFile(ColumnSet& columns, int32_t option, bool anyFile,
                                    const ImportExportRunSettings& settings);
