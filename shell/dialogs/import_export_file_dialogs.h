// The file dialogs of the import and export of records: the file an
// export writes is asked for with a save dialog and created, the file an
// import reads with an open dialog and opened, and the run is handed the
// file; an error of the run is shown and the dialog asked again, until the
// run ends or the user cancels.
//
// The dialogs offer the files of the format (its name, text 10000 + the
// format type, with its extension) and all files; an import may ask for
// all files alone.
#pragma once

#include <cstdint>
#include <functional>

class DiskFile;

// Resource texts of the dialogs.
constexpr int32_t TextExportFileTitle = 410;
constexpr int32_t TextImportFileTitle = 13082;

// The run on the chosen file, open for writing (export) or reading
// (import): 0 when done, 3 when the user stopped it, 100 or more for an
// error that is shown before the dialog comes again; any other code asks
// again without a message.
using FormatFileRun = std::function<int16_t(DiskFile& file)>;

// 0 when the run ended, 1 when the user cancelled (in the dialog or during
// the run).
int16_t ExportToFileWithDialog(int32_t formatType, const FormatFileRun& run);
int16_t ImportFromFileWithDialog(int32_t formatType, bool anyFile, const FormatFileRun& run);

// The extension of a format's files, with its dot (".dif" ...).
const char* FormatFileExtension(int32_t formatType);
