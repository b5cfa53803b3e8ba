#include "data/context/data_context.h"

#include "data/files/open_data_file.h"

void DataContext::AddLink(OpenDataFile* link) {
    link->m_nextLink = m_firstLink;
    m_firstLink = link;
}

void DataContext::RemoveLink(OpenDataFile* link) {
    for (OpenDataFile** place = &m_firstLink; *place != nullptr; place = &(*place)->m_nextLink) {
        if (*place == link) {
            *place = link->m_nextLink;
            link->m_nextLink = nullptr;
            return;
        }
    }
}

void DataContext::DetachDataFile(OpenDataFile* link) {
    (void)link;
}
