/*
 * Ties a context to a data file it only points at, and matches names against that file's first
 * segment.
 */
#include "data/files/open_data_file.h"

#include "data/files/data_file.h"

OpenDataFile::OpenDataFile(DataContext* context, DataFile* dataFile, bool multiUser)
    : m_context(context), m_dataFile(dataFile), m_multiUser(multiUser) {}

bool OpenDataFile::HasPath(const CountedString& name, const CountedString* folder) const {
    return m_dataFile != nullptr && m_dataFile->Segment(1).IsSameFile(name, folder);
}
