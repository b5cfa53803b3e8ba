// The fetch file of an SQL session: a text file that fetched rows are
// appended to.
//
// A session names its fetch file, opens it (made when it does not exist;
// rows always go to its end, so opening it again appends), closes it and
// deletes it. A fetch into the file writes each value of a row as display
// text followed by a tab, and a carriage return after the row.
#pragma once

#include <cstdint>
#include <string>

#include "data/files/disk_file.h"

class SqlFetchTextFile {
public:
    SqlFetchTextFile() = default;
    // The file is closed with its session.
    ~SqlFetchTextFile() { Close(); }
    SqlFetchTextFile(const SqlFetchTextFile&) = delete;
    SqlFetchTextFile& operator=(const SqlFetchTextFile&) = delete;
    // The name, at most 255 characters.
    void SetName(const std::string& name);
    const std::string& Name() const { return m_name; }
    // Closes the file, then opens it (made when missing) at its end; false
    // without a name or when it cannot be opened.
    bool Open();
    void Close();
    // Closes the file and deletes it: the deletion's error, 0 without a name.
    int16_t Delete();
    bool IsOpen() const { return m_file.IsOpen(); }
    // Appends the bytes: 0, or -1 when the file is not open or the write
    // failed.
    int16_t Append(const void* bytes, int32_t count);

private:
    std::string m_name;
    DiskFile m_file;
};
