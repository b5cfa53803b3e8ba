#include "output/import_export_dialogs.h"

#include <memory>

#include "library/manage/open_libraries.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "shell/dialogs/import_export_file_dialogs.h"

int16_t ExportColumnsToChosenFile(const ColumnSet& columns, const ImportExportRunSettings& settings) {
    auto set = std::make_unique<ColumnSet>();
    set->CopyFrom(columns);
    if (int16_t code = set->Validate(OptionExport); code != 0)
        return code;
    std::unique_ptr<ImportExportFormat> format;
    if (int16_t code = CreateImportExportFormat(format, set->formatType); code != 0)
        return code;
    int32_t type = set->formatType;
    format->SetOptions(OptionExport, set.get());
    return ExportToFileWithDialog(type, [&](DiskFile& file) -> int16_t {
        if (int16_t code = format->Open(ChannelOutputFile, file, false); code != 0)
            return code;
        return RunExport(*format, settings);
    });
}

int16_t ImportColumnsFromChosenFile(ColumnSet& columns, int32_t option, bool anyFile,
                                    const ImportExportRunSettings& settings) {
    int32_t type = columns.formatType;
    return ImportFromFileWithDialog(type, anyFile, [&](DiskFile& file) -> int16_t {
        std::unique_ptr<ImportExportFormat> format;
        if (int16_t code = CreateImportExportFormat(format, type); code != 0)
            return code;
        format->SetOptions(option, &columns);
        if (int16_t code = format->Open(ChannelInputFile, file, false); code != 0)
            return code;
        ItemAddress library;
        library.m_library = LibraryState().Current();
        if (int16_t code = format->ReadHeader(library); code != 0)
            return code;
        // Names found in the file fill the columns.
        columns.CopyFrom(format->Columns());
        columns.formatType = type;
        if (int16_t code = format->Columns().Validate(option); code != 0)
            return code;
        return RunImport(*format, settings);
    });
}
