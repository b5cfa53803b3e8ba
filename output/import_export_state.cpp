/*
 * Keeps the dialogs' column set and the current import in one object made on first use, with free
 * functions that forward to it.
 */
#include "output/import_export_state.h"

#include <new>

ImportExportState& ImportExportState::Instance() {
    static ImportExportState state;
    return state;
}

ColumnSet* ImportExportState::SharedColumns() {
    // A failed allocation leaves the pointer null, so the next call tries again.
    if (m_sharedColumns == nullptr)
        m_sharedColumns.reset(new (std::nothrow) ColumnSet);
    return m_sharedColumns.get();
}

void ImportExportState::SetCurrentImport(std::unique_ptr<ImportExportFormat> format) {
    m_currentImport.reset();
    m_currentImport = std::move(format);
}

void ImportExportState::CloseCurrentImport(const DiskFile* file) {
    if (m_currentImport == nullptr)
        return;
    // An import reading some other file is left alone.
    if (file != nullptr && !m_currentImport->UsesFile(*file))
        return;
    m_currentImport.reset();
}

void ImportExportState::Release() {
    if (m_sharedColumns != nullptr)
        m_sharedColumns->Clear();
    // A later SharedColumns call starts with a new set.
    m_sharedColumns.reset();
    CloseCurrentImport(nullptr);
}

ImportExportFormat* CurrentImport() {
    return ImportExportState::Instance().CurrentImport();
}

void CloseCurrentImport(const DiskFile* file) {
    ImportExportState::Instance().CloseCurrentImport(file);
}

void ReleaseImportExportState() {
    ImportExportState::Instance().Release();
}
