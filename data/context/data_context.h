// The data context: the registry of file classes and the links to the data
// files it uses.
//
// Only what the storage manager needs exists so far: the chain of contexts
// and the list of the context's data file links.
#pragma once

#include "core/memory/allocation.h"

class OpenDataFile;

class DataContext {
public:
    ZERVA_ALLOCATED_CLASS

    DataContext() = default;
    DataContext(const DataContext&) = delete;
    DataContext& operator=(const DataContext&) = delete;

    // The chain of contexts of the storage manager.
    DataContext* m_next = nullptr;
    DataContext* m_previous = nullptr;

    // The context's data file links, linked through OpenDataFile::m_nextLink.
    OpenDataFile* m_firstLink = nullptr;

    // Adds a link at the head of the context's list, and takes it out.
    void AddLink(OpenDataFile* link);
    void RemoveLink(OpenDataFile* link);

    // Detaches a link that is closing from the context's record buffers.
    void DetachDataFile(OpenDataFile* link);
};
