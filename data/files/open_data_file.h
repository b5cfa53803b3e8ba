// A data context's link to an open data file.
//
// Any number of contexts share one DataFile through their links; the file
// is closed when the last link to it closes.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"

class DataContext;
class DataFile;

class OpenDataFile {
public:
    ZERVA_ALLOCATED_CLASS

    // A closed link of a context to a data file.
    OpenDataFile(DataContext* context, DataFile* dataFile, bool multiUser);
    OpenDataFile(const OpenDataFile&) = delete;
    OpenDataFile& operator=(const OpenDataFile&) = delete;

    // Ends the link's exclusive use, detaches it from every context's
    // record buffers, and closes the DataFile when no link of any context
    // refers to it any more. Close, SetMultiUser and AnotherLinkToFile
    // walk every context: they are the data context's
    // (data/context/data_environment.cpp).
    void Close();
    // Switches the file between single- and multi-user use, when this is the
    // only link to it; answers the link's flag, or the code that stopped the
    // switch.
    int16_t SetMultiUser(DataContext* context, bool multiUser);

    DataFile* File() const { return m_dataFile; }
    DataContext* Context() const { return m_context; }
    bool IsMultiUser() const { return m_multiUser; }

    // The alias under which the application shows the file.
    void GetSecondName(CountedString& out) const { out.Copy(m_secondName); }
    void SetSecondName(const CountedString& name) { m_secondName.Copy(name); }
    void SetListed(bool listed) { m_listed = listed; }
    // Whether the file's segment 1 is the named file; false without a file.
    bool HasPath(const CountedString& name, const CountedString* folder) const;

    CountedText<255> m_name;
    CountedText<255> m_secondName;
    bool m_listed = false;
    OpenDataFile* m_nextLink = nullptr; // the context's list

private:
    // A link of any context, other than this one, to the same DataFile.
    OpenDataFile* AnotherLinkToFile() const;

    DataContext* m_context;
    DataFile* m_dataFile;
    bool m_multiUser;
};
