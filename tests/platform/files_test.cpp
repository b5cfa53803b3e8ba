// Files, byte-range locks and share modes across handles and processes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

#include "child_process.h"
#include "platform/base/environment.h"
#include "platform/base/files.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/temp_files.h"

using namespace platform;

namespace {

// Checks file handles, byte-range locks, share modes, path resolution, temporary names and
// environment variables against real files on disk. A new folder is made before a test body and
// removed with its contents afterwards, so tests cannot see each other's files. The lock and
// sharing tests open one path through several handles, some in a child process, and compare what
// is granted while another handle is open with what is granted once it has closed. Error codes are
// read straight after the failing call, since a later call may replace them.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zerva-files-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return m_folder + "/" + name; }

    // OPEN_ALWAYS creates a missing file, so the first call on a path makes it empty and later
    // calls open the same one. Sharing both ways is what lets several of these handles exist
    // together.
    HANDLE OpenShared(const std::string& path) {
        return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    }

    std::string m_folder;
};

using test_support::InChild;

TEST_F(FilesTest, ByteLockConflictsBetweenHandlesOfOneProcess) {
    std::string path = PathOf("LOCKS.DF1");
    HANDLE first = OpenShared(path);
    HANDLE second = OpenShared(path);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);

    // The arguments are offset low, offset high, length low and length high: here the single byte
    // at 100.
    EXPECT_TRUE(LockFile(first, 100, 0, 1, 0));
    EXPECT_FALSE(LockFile(second, 100, 0, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    // Twenty bytes from 90 run to 109, so a partial overlap is enough to refuse the whole range.
    EXPECT_FALSE(LockFile(second, 90, 0, 20, 0)); // a range that covers the byte
    EXPECT_TRUE(LockFile(second, 101, 0, 1, 0));  // the neighbour is free

    // Reads of a locked byte succeed: these locks are advisory.
    uint8_t byte = 0;
    uint32_t transferred = 0;
    // The file is still empty, so offset 100 lies past its end. The test asks only that the read
    // succeeds, not how many bytes arrive.
    EXPECT_TRUE(SetFilePointerEx(second, 100, nullptr, FILE_BEGIN));
    EXPECT_TRUE(ReadFile(second, &byte, 1, &transferred));

    // The unlock names the same range as the lock did. The second handle then gets the byte it was
    // refused before.
    EXPECT_TRUE(UnlockFile(first, 100, 0, 1, 0));
    EXPECT_TRUE(LockFile(second, 100, 0, 1, 0));
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(FilesTest, LocksGoWhenTheHandleCloses) {
    std::string path = PathOf("CLOSE.DF1");
    HANDLE first = OpenShared(path);
    HANDLE second = OpenShared(path);
    ASSERT_TRUE(LockFile(first, 7, 0, 1, 0));
    // Closing another handle of the same file keeps the first handle's lock
    // (a classic process lock would vanish here).
    HANDLE third = OpenShared(path);
    CloseHandle(third);
    EXPECT_FALSE(LockFile(second, 7, 0, 1, 0));
    // Byte 7 is never unlocked by a call: closing its handle is what frees it for the second one.
    CloseHandle(first);
    EXPECT_TRUE(LockFile(second, 7, 0, 1, 0));
    CloseHandle(second);
}

TEST_F(FilesTest, LockIsRefusedToAnotherProcess) {
    std::string path = PathOf("PROCESS.DF1");
    HANDLE mine = OpenShared(path);
    ASSERT_TRUE(LockFile(mine, 0, 0, 1, 0));
    // The child shares this process's open file descriptions, so it opens the
    // file afresh before locking.
    int result = InChild([&] {
        HANDLE its = OpenShared(path);
        // Every outcome has its own number, so a failed run shows the step: 10 the open, 11 a lock
        // wrongly granted, 12 the wrong error, 13 a free byte refused.
        if (its == INVALID_HANDLE_VALUE)
            return 10;
        if (LockFile(its, 0, 0, 1, 0))
            return 11;
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            return 12;
        return LockFile(its, 1, 0, 1, 0) ? 0 : 13;
    });
    EXPECT_EQ(result, 0);
    CloseHandle(mine);
}

TEST_F(FilesTest, LocksOfAKilledProcessGo) {
    std::string path = PathOf("KILLED.DF1");
    // The child reports through this pipe once it has tried its lock, then sleeps with the handle
    // still open.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        HANDLE its = OpenShared(path);
        char answer = LockFile(its, 5, 0, 1, 0) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child has answered, so the check below cannot run ahead of the child's
    // lock.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    HANDLE mine = OpenShared(path);
    EXPECT_FALSE(LockFile(mine, 5, 0, 1, 0));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL lets the child run no cleanup, so the lock can only go with the process itself. The
    // wait above makes sure it has ended before this retry.
    EXPECT_TRUE(LockFile(mine, 5, 0, 1, 0));
    CloseHandle(mine);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(FilesTest, ExclusiveOpenIsRefusedWhileAnotherHandleHasTheFile) {
    std::string path = PathOf("SHARE.DF1");
    HANDLE shared = OpenShared(path);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    // Share mode 0 tolerates no other handle, so the open is refused even though the existing
    // handle shares both ways.
    HANDLE exclusive = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    EXPECT_EQ(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(shared);

    exclusive = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    // Now every other open is refused, a read-only one and one of another
    // process included.
    EXPECT_EQ(CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The child returns 0 only if the open failed and for the sharing reason; another error counts
    // as a failure.
    EXPECT_EQ(InChild([&] {
                  HANDLE its = OpenShared(path);
                  return its == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1;
              }),
              0);
    CloseHandle(exclusive);
}

TEST_F(FilesTest, SharedOpensCoexist) {
    std::string path = PathOf("BOTH.DF1");
    HANDLE writer = OpenShared(path);
    HANDLE reader =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    uint32_t transferred = 0;
    // The handle was opened with GENERIC_READ alone. FILE_SHARE_WRITE governs what other handles
    // may do and gives this one no right to write.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &transferred));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A reader handle can still lock bytes.
    EXPECT_TRUE(LockFile(reader, 3, 0, 1, 0));
    EXPECT_FALSE(LockFile(writer, 3, 0, 1, 0));
    CloseHandle(writer);
    CloseHandle(reader);
}

TEST_F(FilesTest, DeletingOrReplacingAHeldFileFails) {
    std::string path = PathOf("HELD.DF1");
    std::string other = PathOf("OTHER.DF1");
    HANDLE held = OpenShared(path);
    // Opened and closed at once, just so that OTHER.DF1 exists as the source of the move.
    HANDLE second = OpenShared(other);
    CloseHandle(second);
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileEx(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(IsFileHeld(path.c_str()));
    CloseHandle(held);
    EXPECT_FALSE(IsFileHeld(path.c_str()));
    // The same move succeeds once the handle is closed. HELD.DF1 is now the moved file, the first
    // delete removes it, and the second finds nothing.
    EXPECT_TRUE(MoveFileEx(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(DeleteFile(path.c_str()));
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, NamesResolveIgnoringCaseAndBackslashes) {
    // Mixed case on disk, so neither the upper-case nor the lower-case spelling used below matches
    // exactly.
    std::filesystem::create_directory(PathOf("Data"));
    HANDLE made = OpenShared(PathOf("Data/Orders.df1"));
    uint32_t transferred = 0;
    WriteFile(made, "abc", 3, &transferred);
    CloseHandle(made);

    std::string asTyped = m_folder + "\\DATA\\ORDERS.DF1";
    EXPECT_EQ(ResolvePath(asTyped.c_str()), PathOf("Data/Orders.df1"));
    HANDLE opened = CreateFile(asTyped.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    int64_t size = 0;
    EXPECT_TRUE(GetFileSizeEx(opened, &size));
    // Three bytes show that the handle reached the file holding "abc" and not a new empty one.
    EXPECT_EQ(size, 3);
    CloseHandle(opened);
    // Creating under another case writes the existing file, not a second one.
    HANDLE again = CreateFile((m_folder + "/data/ORDERS.DF1").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS, 0);
    CloseHandle(again);
    // CREATE_ALWAYS empties an existing file, so a drop from 3 bytes to 0 under the original name
    // proves which file was opened.
    EXPECT_EQ(std::filesystem::file_size(PathOf("Data/Orders.df1")), 0u);
    EXPECT_FALSE(std::filesystem::exists(PathOf("data")));
    // A missing name keeps the case it was given.
    EXPECT_EQ(ResolvePath((m_folder + "/DATA/New.df1").c_str()), PathOf("Data/New.df1"));
}

TEST_F(FilesTest, FullPathsFoldDotsAndSeparators) {
    char buffer[MAX_PATH];
    char* name = nullptr;
    // "b\.." cancels out and "./" drops away, leaving /a/c/D.DF1; the last argument receives the
    // final component.
    EXPECT_GT(GetFullPathName("/a/b\\..\\c/./D.DF1", sizeof buffer, buffer, &name), 0u);
    EXPECT_STREQ(buffer, "/a/c/D.DF1");
    EXPECT_STREQ(name, "D.DF1");
    // "/a/b" is 4 characters and the terminator makes 5. With room for only 3, the result is the
    // size to allocate.
    EXPECT_EQ(GetFullPathName("/a/b", 3, buffer, nullptr), 5u); // size needed
}

TEST_F(FilesTest, ShortReadAndPositions) {
    HANDLE file = OpenShared(PathOf("POS.DF1"));
    uint32_t transferred = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &transferred));
    int64_t position = 0;
    // Moving by 0 from the current place is the way to ask for the position: 10 after ten bytes
    // written.
    EXPECT_TRUE(SetFilePointerEx(file, 0, &position, FILE_CURRENT));
    EXPECT_EQ(position, 10);
    EXPECT_TRUE(SetFilePointerEx(file, 6, nullptr, FILE_BEGIN));
    char buffer[10] = {};
    // Ten bytes are asked for but only 4 remain after offset 6. That is a success with a short
    // count, and the zeroed buffer ends the string.
    EXPECT_TRUE(ReadFile(file, buffer, 10, &transferred));
    EXPECT_EQ(transferred, 4u);
    EXPECT_STREQ(buffer, "6789");
    EXPECT_TRUE(SetFilePointerEx(file, 4, nullptr, FILE_BEGIN));
    // The file is cut at the handle's current position, which the line above set to 4.
    EXPECT_TRUE(SetEndOfFile(file));
    int64_t size = 0;
    GetFileSizeEx(file, &size);
    EXPECT_EQ(size, 4);
    CloseHandle(file);
    EXPECT_FALSE(ReadFile(file, buffer, 1, &transferred));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A read through a handle leaves the access time as it was, for the owner
// of the file (relatime would bring an access time two days old forward),
// and a file of another owner still opens.
TEST_F(FilesTest, ReadsLeaveTheAccessTimeAlone) {
    std::string path = PathOf("TIMES.DF1");
    HANDLE file = OpenShared(path);
    uint32_t transferred = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &transferred));
    CloseHandle(file);
    struct timespec times[2] = {};
    times[0].tv_sec = ::time(nullptr) - 2 * 24 * 3600;
    // The modification time stays at the recent write, so only the access time is moved back.
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    file = OpenShared(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[10] = {};
    ASSERT_TRUE(ReadFile(file, buffer, 10, &transferred));
    EXPECT_EQ(transferred, 10u);
    CloseHandle(file);
    struct stat status = {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Had the read counted as an access, this would be about now and not two days ago.
    EXPECT_EQ(status.st_atim.tv_sec, times[0].tv_sec);

    // /etc/hostname belongs to root: a user that is not root opens it
    // without the owner's choice.
    HANDLE other = CreateFile("/etc/hostname", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
    // Without the file the open fails rightly, so the result is judged only where it exists.
    if (std::filesystem::exists("/etc/hostname")) {
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
    }
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
}

TEST_F(FilesTest, TemporaryNamesAreNewFiles) {
    char first[MAX_PATH];
    char second[MAX_PATH];
    // Passing 0 as the number asks for a unique name and also creates the file, which is checked
    // below.
    EXPECT_NE(GetTempFileName(m_folder.c_str(), "ZVX", 0, first), 0u);
    EXPECT_NE(GetTempFileName(m_folder.c_str(), "ZV", 0, second), 0u);
    EXPECT_STRNE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(std::filesystem::path(second).filename().string().substr(0, 2), "ZV");
    EXPECT_EQ(std::filesystem::path(second).extension().string(), ".TMP");
    char folder[MAX_PATH];
    uint32_t length = GetTempPath(sizeof folder, folder);
    ASSERT_GT(length, 0u);
    // The length leaves out the terminator, so this is the last character; a file name can be
    // appended directly.
    EXPECT_EQ(folder[length - 1], '/');
}

TEST_F(FilesTest, EnvironmentVariables) {
    ASSERT_TRUE(SetEnvironmentVariable("ZERVA_TEST_VALUE", "a;b"));
    char buffer[8];
    EXPECT_EQ(GetEnvironmentVariable("ZERVA_TEST_VALUE", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "a;b");
    // Too small a buffer returns the size needed with the terminator, 4, whereas success above
    // returned the length without it, 3.
    EXPECT_EQ(GetEnvironmentVariable("ZERVA_TEST_VALUE", buffer, 2), 4u);
    // A null value removes the variable.
    ASSERT_TRUE(SetEnvironmentVariable("ZERVA_TEST_VALUE", nullptr));
    // Zero alone could also mean an empty value, so the error code is what tells that the variable
    // is missing.
    EXPECT_EQ(GetEnvironmentVariable("ZERVA_TEST_VALUE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

} // namespace
