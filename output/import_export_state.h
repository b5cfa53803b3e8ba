// The process-wide state of the import and export of records: the column
// set that the import and export dialogs share, and the current import, the
// format from which the import commands read values.
//
// The current import lives until the next import replaces it, the channel
// it reads is closed (CloseChannel calls CloseCurrentImport with the
// channel's record), or all channels are closed (CloseAllChannels calls
// ReleaseImportExportState).
#pragma once

#include <cstdint>
#include <memory>

#include "output/import_export_format.h"

class ImportExportState {
public:
    static ImportExportState& Instance();

    // The dialogs' column set, made on first use (null when that fails).
    ColumnSet* SharedColumns();
    ImportExportFormat* CurrentImport() const { return m_currentImport.get(); }
    // Deletes the current import first.
    void SetCurrentImport(std::unique_ptr<ImportExportFormat> format);
    // Deletes the current import; with a record, only when the import reads
    // that file.
    void CloseCurrentImport(const DiskFile* file);
    // Frees the shared column set and deletes the current import.
    void Release();

private:
    std::unique_ptr<ColumnSet> m_sharedColumns;
    std::unique_ptr<ImportExportFormat> m_currentImport;
};

ImportExportFormat* CurrentImport();
void CloseCurrentImport(const DiskFile* file);
void ReleaseImportExportState();
