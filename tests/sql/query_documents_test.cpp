// Query files: byte copies of every size and the save that never leaves the
// saved query half-written.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/files/disk_file.h"
#include "platform/base/files.h"
#include "sql/query_document.h"
#include "tests/library/library_fixture.h"

namespace {

class QueryDocumentsTest : public LibraryTest {
protected:
    std::string Bytes(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteBytes(const char* name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Closes the libraries and opens SAVED.QRY again: FIRST is in it, and
    // SECOND is in it when the second save was written.
    void ExpectSavedQueryItems(bool second) {
        CloseAll();
        LibraryFile* saved = ReopenLibrary("SAVED.QRY");
        int32_t item = 0;
        int32_t type = 0;
        EXPECT_TRUE(saved->FindItem(String255("FIRST"), item, type, true, true));
        EXPECT_EQ(saved->FindItem(String255("SECOND"), item, type, true, true), second);
    }
};

// The file size limit of the process while it lives; writes past it fail
// instead of raising the signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST_F(QueryDocumentsTest, CopiesOfEverySizeAreExact) {
    String255 folder = Folder();
    for (int size : {0, 4095, 4096, 8192, 100000}) {
        std::string source(static_cast<size_t>(size), '\0');
        for (int i = 0; i < size; ++i)
            source[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
        WriteBytes("SOURCE.QRY", source);
        // The destination held more than the copy: its end is cut back.
        WriteBytes("COPY.QRY", std::string(120000, 'x'));
        DiskFile in;
        DiskFile out;
        ASSERT_EQ(in.Open(String255("SOURCE.QRY"), &folder, true, false), 0);
        ASSERT_EQ(out.Open(String255("COPY.QRY"), &folder, false, true), 0);
        EXPECT_EQ(CopyFileContents(in, out), 0) << size;
        in.Close();
        out.Close();
        EXPECT_EQ(Bytes("COPY.QRY"), source) << size;
    }
}

TEST_F(QueryDocumentsTest, ASaveReplacesTheQueryFileWhole) {
    String255 folder = Folder();
    LibraryFile* library = CreateLibrary("DOC.LBS");
    Create(library, "FIRST", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    Create(library, "SECOND", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    EXPECT_EQ(platform::GetFileAttributes(Path("SAVED.QRY~new").c_str()), platform::INVALID_FILE_ATTRIBUTES);

    ExpectSavedQueryItems(true);
}

TEST_F(QueryDocumentsTest, ASaveThatCannotBeWrittenLeavesTheSavedQueryAsItWas) {
    String255 folder = Folder();
    LibraryFile* library = CreateLibrary("DOC.LBS");
    Create(library, "FIRST", 1);
    ASSERT_EQ(WriteQueryFile(*library, String255("SAVED.QRY"), &folder), 0);
    std::string before = Bytes("SAVED.QRY");
    ASSERT_GT(before.size(), 1024u);
    Create(library, "SECOND", 1);
    int16_t error = 0;
    {
        FileSizeLimit limit(1024);
        error = WriteQueryFile(*library, String255("SAVED.QRY"), &folder);
    }
    EXPECT_NE(error, 0);
    EXPECT_EQ(Bytes("SAVED.QRY"), before);
    EXPECT_EQ(platform::GetFileAttributes(Path("SAVED.QRY~new").c_str()), platform::INVALID_FILE_ATTRIBUTES);

    ExpectSavedQueryItems(false);
}

} // namespace
