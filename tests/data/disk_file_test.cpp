// The disk file layer: transfers, the search path, temporary files, locks
// and the mapping of Windows errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "platform/base/environment.h"
#include "platform/base/last_error.h"

namespace {

// Runs DiskFile and the free functions around it against real files in a temporary folder made for
// each test. MakeFile puts a file there behind DiskFile's back, the test works on it through
// DiskFile, and ContentOf reads the result back independently, after a Close. Names are often
// given in another case than on disk, because lookup has to ignore case as on Windows. The ZERVA
// environment variable, which holds the search path, is shared by the process, so SetUp saves it
// and TearDown puts it back.
class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // literal.
        char pattern[] = "/tmp/zerva-disk-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        // The ending separator is needed because a folder is put in front of a name as it stands.
        m_folderText.AssignCText((m_folder + "/").c_str());
        char saved[300];
        // A result of 0 means the variable is not set or empty; TearDown then removes it by
        // passing null.
        m_hadSearchPath = platform::GetEnvironmentVariable("ZERVA", saved, sizeof saved) > 0;
        if (m_hadSearchPath)
            m_savedSearchPath = saved;
    }
    void TearDown() override {
        platform::SetEnvironmentVariable("ZERVA", m_hadSearchPath ? m_savedSearchPath.c_str() : nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::string PathOf(const std::string& name) const { return m_folder + "/" + name; }

    void MakeFile(const std::string& name, const std::string& content) {
        // Lets a name carry folders of its own, such as "two/DATA/Z.DF1".
        std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before a test opens it.
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    std::string ContentOf(const std::string& name) {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_folder;
    String255 m_folderText;
    bool m_hadSearchPath = false;
    std::string m_savedSearchPath;
};

TEST_F(DiskFileTest, MapsWindowsErrors) {
    // Reading and writing differ only for 33 and 112, which give 1001 when reading and 1002 when
    // writing.
    struct {
        uint32_t windows;
        int16_t reading;
        int16_t writing;
    } cases[] = {{0, 0, 0},        {2, 1201, 1201},  {4, 1255, 1255},  {5, 1203, 1203},
                 {18, 1256, 1256}, {32, 1204, 1204}, {33, 1001, 1002}, {112, 1001, 1002}};
    for (const auto& item : cases) {
        EXPECT_EQ(MapWindowsFileError(item.windows, true), item.reading) << item.windows;
        EXPECT_EQ(MapWindowsFileError(item.windows, false), item.writing) << item.windows;
    }
}

TEST_F(DiskFileTest, ReadsAndWritesAtPositions) {
    MakeFile("A.DF1", "0123456789");
    DiskFile file;
    ASSERT_EQ(file.Open(String255("A.DF1"), &m_folderText, false, false), 0);
    // Zeroed, so that the three bytes read next are followed by a terminator for the string
    // comparison.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 2, 3), 0);
    EXPECT_STREQ(buffer, "234");
    EXPECT_EQ(file.Read(buffer, -1, 2), 0); // goes on from the current position
    EXPECT_EQ(std::string(buffer, 2), "56");
    // Three bytes from position 2 lead to 5, and two more to 7.
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_EQ(file.Write("ab", 0, 2), 0); // position 0 rewinds
    EXPECT_EQ(file.Write("c", -1, 1), 0);
    // Past the end: a short read is 1207, while ReadAvailable answers the
    // count it got.
    EXPECT_EQ(file.Read(buffer, 8, 5), FileShortRead);
    int32_t countRead = -1;
    // The file has 10 bytes, so from position 8 only 2 of the 5 asked for are left.
    EXPECT_EQ(file.ReadAvailable(buffer, 8, 5, countRead), 0);
    EXPECT_EQ(countRead, 2);
    countRead = -1;
    // A request for 0 bytes succeeds without touching the count, so a caller has to set it
    // beforehand.
    EXPECT_EQ(file.ReadAvailable(buffer, 8, 0, countRead), 0);
    EXPECT_EQ(countRead, -1);
    // Nothing for an empty write.
    EXPECT_EQ(file.Write("zz", 0, 0), 0);
    EXPECT_EQ(file.Size(), 10);
    file.Close();
    EXPECT_EQ(ContentOf("A.DF1"), "abc3456789");
    EXPECT_EQ(file.Read(buffer, 0, 1), FileNotOpen);
    EXPECT_EQ(file.Write(buffer, 0, 1), FileNotOpen);
    // Closing a file that is already closed is harmless but answers -1 and not 0.
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(DiskFileTest, ReadOnlyRecordWritesNothing) {
    MakeFile("RO.DF1", "keep");
    DiskFile file;
    ASSERT_EQ(file.Open(String255("RO.DF1"), &m_folderText, true, false), 0);
    // The write reports success though nothing is stored, so a caller cannot tell from the code
    // that the file was opened for reading only.
    EXPECT_EQ(file.Write("lost", 0, 4), 0);
    file.Close();
    EXPECT_EQ(ContentOf("RO.DF1"), "keep");
}

TEST_F(DiskFileTest, TruncateAndEmpty) {
    MakeFile("T.DF1", "0123456789");
    DiskFile file;
    ASSERT_EQ(file.Open(String255("T.DF1"), &m_folderText, false, false), 0);
    EXPECT_EQ(file.Truncate(4), 0);
    // Truncating also moves the position to the new end. That is why the next call, which gives -1
    // for the length, leaves the size at 4.
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Truncate(-1), 0);
    EXPECT_EQ(file.Size(), 4);
    EXPECT_EQ(file.Empty(), 0);
    EXPECT_EQ(file.Size(), 0);
    file.Close();
    EXPECT_EQ(file.Truncate(1), FileNotOpen);
}

TEST_F(DiskFileTest, MissingFileAndCreation) {
    DiskFile file;
    // Open does not create a missing file, and the failed call leaves the object closed, so Create
    // can use it next.
    EXPECT_EQ(file.Open(String255("NONE.DF1"), &m_folderText, false, false), FileNotFound);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Create(String255("NEW.DF1"), &m_folderText, false), 0);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("x", 0, 1), 0);
    file.Close();
    EXPECT_EQ(ContentOf("NEW.DF1"), "x");
    // Creating again empties it.
    EXPECT_EQ(file.Create(String255("new.df1"), &m_folderText, false), 0);
    EXPECT_EQ(file.Size(), 0);
    file.Close();
}

TEST_F(DiskFileTest, SearchPathIsTriedOnlyForBareNames) {
    MakeFile("one/X.DF1", "one");
    MakeFile("two/Y.DF1", "two");
    MakeFile("two/DATA/Z.DF1", "z");
    // An empty element, one ending in a separator, one in "\" style.
    std::string path = ";" + PathOf("one") + "/;" + m_folder + "\\two";
    platform::SetEnvironmentVariable("ZERVA", path.c_str());
    DiskFile file;
    // SearchMarker in place of a folder asks for the search path. The file is not in "one", so the
    // search has to go on to "two".
    ASSERT_EQ(file.Open(String255("Y.DF1"), SearchMarker(), true, false), 0);
    EXPECT_EQ(std::string(file.FullPath().Text(), file.FullPath().Text() + file.FullPath().Length()),
              PathOf("two/Y.DF1"));
    // The full path carries the spelling found on disk, X.DF1, and not the one asked for.
    ASSERT_EQ(file.OpenOnSearchPath(String255("x.df1"), true, false), 0);
    EXPECT_EQ(std::string(file.FullPath().Text(), file.FullPath().Text() + file.FullPath().Length()),
              PathOf("one/X.DF1"));
    // A name with a folder, relative or not, is never looked up.
    EXPECT_EQ(file.OpenOnSearchPath(String255("DATA\\Z.DF1"), true, false), FileNotFound);
    EXPECT_EQ(file.OpenOnSearchPath(String255("DATA/Z.DF1"), true, false), FileNotFound);
    platform::SetEnvironmentVariable("ZERVA", nullptr);
    EXPECT_EQ(file.Open(String255("Y.DF1"), SearchMarker(), true, false), FileNotFound);
}

TEST_F(DiskFileTest, TemporaryFileGoesAtClose) {
    DiskFile file;
    ASSERT_EQ(file.CreateTemporary(), 0);
    std::string path(file.FullPath().Text(), file.FullPath().Text() + file.FullPath().Length());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 2), "ZV");
    DiskFile copy;
    copy.CopyFrom(file);
    // The copy shares the handle, so its write below shows in the size of the first object. It has
    // to be detached before the owner closes, or two objects would answer for one handle.
    EXPECT_EQ(copy.Handle(), file.Handle());
    EXPECT_EQ(copy.Write("abc", 0, 3), 0);
    copy.Detach(); // the copy's life ends without closing the shared handle
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiskFileTest, ExclusiveOpenMeetsASharingViolation) {
    MakeFile("S.DF1", "s");
    DiskFile shared;
    ASSERT_EQ(shared.Open(String255("S.DF1"), &m_folderText, false, false), 0);
    DiskFile exclusive;
    // The failed exclusive open leaves nothing held, so closing the shared one is enough for the
    // deletion further down to succeed.
    EXPECT_EQ(exclusive.Open(String255("S.DF1"), &m_folderText, false, true), FileSharingViolation);
    EXPECT_EQ(DeleteDiskFile(String255("S.DF1"), &m_folderText), FileCannotDelete);
    shared.Close();
    EXPECT_EQ(DeleteDiskFile(String255("S.DF1"), &m_folderText), 0);
    EXPECT_EQ(DeleteDiskFile(String255("S.DF1"), &m_folderText), FileNotFound);
}

TEST_F(DiskFileTest, LockingIsSupportedEvenWhileAnotherProgramHoldsByteZero) {
    MakeFile("L.DF1", "l");
    DiskFile mine;
    ASSERT_EQ(mine.Open(String255("L.DF1"), &m_folderText, false, false), 0);
    // Asked once with byte 0 free and again below with it taken, since support must not be judged
    // by whether that byte can be locked.
    EXPECT_EQ(mine.SupportsLocking(), 0);
    // One pipe for the child's answer, one for the parent's go-ahead.
    int answerPipe[2];
    int goPipe[2];
    ASSERT_EQ(::pipe(answerPipe), 0);
    ASSERT_EQ(::pipe(goPipe), 0);
    pid_t child = ::fork();
    // The child opens the file anew because a handle inherited through fork would share the
    // parent's locks and not conflict with them. It leaves through _exit, so it does not run on
    // into the rest of the test or into TearDown, which would delete the folder under the parent.
    if (child == 0) {
        DiskFile its; // a file description of its own
        its.Open(String255("L.DF1"), &m_folderText, false, false);
        char answer = LockByte(its, 0) ? 'y' : 'n';
        (void)!::write(answerPipe[1], &answer, 1);
        // Blocks until the parent has made its checks, so the lock is held all that time.
        char go;
        (void)!::read(goPipe[0], &go, 1);
        ::_exit(0);
    }
    char answer = 0;
    // Waits for the child's answer, so the checks below cannot run before the lock is in place.
    ASSERT_EQ(::read(answerPipe[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(LockByte(mine, 0));
    EXPECT_EQ(mine.SupportsLocking(), 0);
    (void)!::write(goPipe[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, and its exit released the lock, so this cannot fail through
    // timing.
    EXPECT_TRUE(LockByte(mine, 0));
    EXPECT_TRUE(UnlockByte(mine, 0));
    // The file holds a single byte; a range to be locked may lie wholly past the end.
    EXPECT_TRUE(LockBytes(mine, 10, 5));
    EXPECT_TRUE(UnlockBytes(mine, 10, 5));
    for (int descriptor : {answerPipe[0], answerPipe[1], goPipe[0], goPipe[1]})
        ::close(descriptor);
    mine.Close();
    EXPECT_EQ(mine.SupportsLocking(), FileNoByteLocks);
}

TEST_F(DiskFileTest, PathsAndNames) {
    MakeFile("Sub/Orders.df1", "o");
    DiskFile file;
    // The folder on disk is "Sub" and the file "Orders.df1", so both parts have to be matched
    // without regard to case.
    String255 folder((m_folder + "/sub/").c_str());
    ASSERT_EQ(file.Open(String255("ORDERS.DF1"), &folder, false, false), 0);
    String255 path;
    file.GetPath(path, false);
    EXPECT_STREQ(path.CText(), "ORDERS.DF1");
    file.GetPath(path, true);
    String255 expected(PathOf("Sub/Orders.df1").c_str());
    expected.UpperCase();
    EXPECT_EQ(path.Compare(expected), 0);
    EXPECT_TRUE(file.IsSameFile(String255("orders.df1"), &folder));
    // The file was opened from a folder and still matches with SearchMarker, where the name
    // decides.
    EXPECT_TRUE(file.IsSameFile(String255("ORDERS.DF1"), SearchMarker()));
    EXPECT_FALSE(file.IsSameFile(String255("OTHER.DF1"), SearchMarker()));
    file.Close();
    file.GetPath(path, true);
    EXPECT_TRUE(path.IsEmpty());

    // A drive letter counts as a path even without a separator after it.
    EXPECT_TRUE(NameHasPath(String255("C:X.DF1")));
    EXPECT_TRUE(NameHasPath(String255("DATA\\X.DF1")));
    EXPECT_TRUE(NameHasPath(String255("data/x.df1")));
    EXPECT_FALSE(NameHasPath(String255("X.DF1")));

    String255 name("X.DF1");
    // Neither the marker nor null is a folder to put in front, so the name stays as it is.
    PrefixFolder(name, SearchMarker());
    EXPECT_STREQ(name.CText(), "X.DF1");
    PrefixFolder(name, nullptr);
    EXPECT_STREQ(name.CText(), "X.DF1");
    String255 prefix("/data/");
    PrefixFolder(name, &prefix);
    EXPECT_STREQ(name.CText(), "/data/X.DF1");

    // FileExists ignores case in the folder as well as in the name, and accepts a wildcard in the
    // name.
    EXPECT_TRUE(FileExists(String255(PathOf("SUB/ORDERS.DF1").c_str())));
    EXPECT_TRUE(FileExists(String255(PathOf("sub/*.DF1").c_str())));
    EXPECT_FALSE(FileExists(String255(PathOf("sub/*.DF2").c_str())));
    EXPECT_FALSE(FileExists(String255(PathOf("sub/none").c_str())));
}

TEST_F(DiskFileTest, PortNameAndTransferBuffer) {
    DiskFile file;
    String255 port;
    EXPECT_FALSE(file.GetPortName(port));
    // A port name can be set without opening anything.
    file.SetPortName(String255("COM1"));
    EXPECT_TRUE(file.GetPortName(port));
    EXPECT_STREQ(port.CText(), "COM1");
    DiskFile copy;
    copy.CopyFrom(file);
    file.Destroy();
    EXPECT_TRUE(copy.GetPortName(port)); // the copy has its own
    // The buffer can still be had after Destroy, with room for at least 100.
    EXPECT_GE(file.GetTransferBuffer().Capacity(), 100);
}

} // namespace
