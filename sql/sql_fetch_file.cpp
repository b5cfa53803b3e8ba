/*
 * Keeps a text file open between appends and removes it by name once it is closed.
 */
#include "sql/sql_fetch_file.h"

#include "core/memory/counted_string.h"

namespace {

// The longest fetch file name.
constexpr size_t LongestName = 255;

} // namespace

void SqlFetchTextFile::SetName(const std::string& name) {
    m_name = name.substr(0, LongestName);
}

bool SqlFetchTextFile::Open() {
    Close();
    if (m_name.empty())
        return false;
    String255 name(m_name.c_str());
    // Create runs only when opening failed, so a file that opens keeps its rows.
    if (m_file.Open(name, nullptr, false, false) != 0 && m_file.Create(name, nullptr, false) != 0)
        return false;
    return m_file.IsOpen() && m_file.Seek(m_file.Size()) == 0;
}

void SqlFetchTextFile::Close() {
    if (m_file.IsOpen())
        m_file.Close();
}

int16_t SqlFetchTextFile::Delete() {
    Close();
    if (m_name.empty())
        return 0;
    return DeleteDiskFile(String255(m_name.c_str()), nullptr);
}

int16_t SqlFetchTextFile::Append(const void* bytes, int32_t count) {
    if (!m_file.IsOpen())
        return -1;
    if (count < 1)
        return 0;
    // The size is read anew for each write, so the bytes go to the end wherever the last operation
    // left off.
    return m_file.Write(bytes, m_file.Size(), count) == 0 ? 0 : -1;
}
