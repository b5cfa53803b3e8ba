// The file dialogs of the import and export of records: the file an
// export writes is asked for with a save dialog and created, the file an
// import reads with an open dialog and opened, and the run is handed the
// file; an error of the run is shown and the dialog asked again, until the
// run ends or the user cancels.
//
// The dialogs offer the files of the format's kind, with its default
// extension (texts 446 to 451 and the filters 466 to 471; the three text
// formats share one pair); a kind without its own files, or an import that
// asks for all files, offers all files (text 465) with no default
// extension.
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

// The resource texts of a format kind's files: its default extension (0:
// none) and its filter.
struct FormatFileTexts {
    int32_t extension = 0;
    int32_t filter = 0;
};
constexpr int32_t TextFormatExtensionBase = 446;
constexpr int32_t TextFormatFilterBase = 466;
constexpr int32_t TextAnyFileFilter = 465;
FormatFileTexts FormatFileTextsOf(int32_t formatType);
