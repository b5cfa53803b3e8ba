// The rollback journal: saved and played back over a plain file, ignored
// when torn or foreign, and played back once when two programs race to
// recover a file whose writer died in the middle of a write-back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "data/files/rollback_journal.h"
#include "stress_people.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Pattern(int blocks, uint8_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * BlockSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i / BlockSize);
    return bytes;
}

class JournalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("journal");
        m_path = m_folder + "/DATA.DF1";
        Store(m_path, Pattern(4, 10));
        ASSERT_EQ(m_segments[1].Open(String255(m_path.c_str()), nullptr, false, true), 0);
    }
    void TearDown() override {
        m_segments[1].Close();
        std::filesystem::remove_all(m_folder);
    }
    // A write-back that saved its journal, overwrote blocks 1 and 2, grew
    // the file by two blocks and died.
    void Interrupt(RollbackJournal& journal) {
        ASSERT_EQ(journal.Save(m_segments, {{1, 2}, {1, 1}, {1, 5}, {1, 2}}), 0);
        std::vector<uint8_t> changed = Pattern(3, 90);
        ASSERT_EQ(m_segments[1].Write(changed.data(), BlockSize, 2 * BlockSize), 0);
        ASSERT_EQ(m_segments[1].Write(changed.data(), 5 * BlockSize, BlockSize), 0);
    }
    RollbackJournal::Outcome Recover(int& blocks) {
        RollbackJournal fresh;
        return fresh.Recover(
            m_segments, [](int) { return false; }, blocks);
    }

    std::string m_folder;
    std::string m_path;
    DiskFile m_segments[MaxSegments + 1];
};

TEST_F(JournalFileTest, PlayingBackPutsBlocksAndLengthBack) {
    RollbackJournal journal;
    ASSERT_NO_FATAL_FAILURE(Interrupt(journal));
    std::vector<uint8_t> journalBytes = Bytes(RollbackJournal::PathFor(m_path));
    // The header, and blocks 1 and 2 (block 5 was past the end), each once.
    EXPECT_EQ(journalBytes.size(), static_cast<size_t>(JournalHeaderSize + 2 * JournalRecordSize));
    EXPECT_EQ(std::string(journalBytes.begin(), journalBytes.begin() + 8), "ZJOURNL1");
    int blocks = 0;
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::PlayedBack);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(Bytes(m_path), Pattern(4, 10));
    // A played-back journal is cleared: nothing happens a second time.
    RollbackJournal again;
    again.Recover(
        m_segments, [](int) { return false; }, blocks);
    again.Clear(m_path);
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::Clear);
}

TEST_F(JournalFileTest, AClearedJournalIsNotPlayedBackAndGoesWhenTheFileCloses) {
    RollbackJournal journal;
    ASSERT_EQ(journal.Save(m_segments, {{1, 1}}), 0);
    EXPECT_TRUE(journal.IsActive());
    ASSERT_EQ(journal.Clear(m_path), 0);
    int blocks = 0;
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::Clear);
    RollbackJournal::RemoveIfClear(m_path);
    EXPECT_FALSE(std::filesystem::exists(RollbackJournal::PathFor(m_path)));
}

// A torn journal (a byte of its header or of a record wrong) and a journal
// of another file are ignored: nothing of the data file is touched.
TEST_F(JournalFileTest, ATornOrForeignJournalIsIgnored) {
    struct Case {
        const char* name;
        size_t offset; // of the byte changed; 0 for the other file's journal
        RollbackJournal::Outcome outcome;
    };
    const Case cases[] = {
        {"header", JournalBlockCountOffset + 3, RollbackJournal::Outcome::Torn},
        {"record", JournalHeaderSize + JournalRecordData + 100, RollbackJournal::Outcome::Torn},
        {"second record's block number", JournalHeaderSize + JournalRecordSize + JournalRecordBlock + 3,
         RollbackJournal::Outcome::Torn},
        {"another file's", 0, RollbackJournal::Outcome::Foreign},
    };
    const std::string other = m_folder + "/OTHER.DF1";
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Store(m_path, Pattern(4, 10));
        RollbackJournal journal;
        std::string journalPath = RollbackJournal::PathFor(m_path);
        if (item.offset == 0) {
            // The journal of OTHER.DF1 put beside this file.
            Store(other, Pattern(4, 10));
            DiskFile otherSegments[MaxSegments + 1];
            ASSERT_EQ(otherSegments[1].Open(String255(other.c_str()), nullptr, false, true), 0);
            ASSERT_EQ(journal.Save(otherSegments, {{1, 1}, {1, 2}}), 0);
            otherSegments[1].Close();
            std::filesystem::copy_file(RollbackJournal::PathFor(other), journalPath,
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            ASSERT_EQ(journal.Save(m_segments, {{1, 1}, {1, 2}}), 0);
            std::vector<uint8_t> bytes = Bytes(journalPath);
            bytes[item.offset] ^= 0x40;
            Store(journalPath, bytes);
        }
        std::vector<uint8_t> changed = Pattern(4, 50);
        Store(m_path, changed);
        int blocks = 0;
        EXPECT_EQ(Recover(blocks), item.outcome);
        EXPECT_EQ(blocks, 0);
        EXPECT_EQ(Bytes(m_path), changed);
    }
}

// A writer of a multi-user file killed at its n-th write, for the first n
// that leaves a saved journal; then two programs open the file at once.
class RacingRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("race");
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_folder, true, true));
        ASSERT_TRUE(file.Begin());
        for (int person = 0; person < 10; ++person)
            ASSERT_NE(file.Add("person" + std::to_string(person), 0, std::string(100, 'a')), 0);
        ASSERT_TRUE(file.Commit(true));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder;
};

[[noreturn]] void WriteOnce(const std::string& folder, long crashAt) {
    ::setenv("ZERVA_CRASH_AT_WRITE", std::to_string(crashAt).c_str(), 1);
    PeopleFile file;
    if (!file.Open(folder, true, false) || !file.Begin())
        ::_exit(2);
    for (int person = 0; person < 10; ++person)
        if (!file.FindName("person" + std::to_string(person)) || !file.Update(1, std::string(300, 'b')))
            ::_exit(3);
    ::_exit(file.Add("new", 1, "x") != 0 && file.Commit(true) ? 0 : 4);
}

// 10 + the number of people at counter 1 when the file is clean and this
// program played the journal back, 20 + it when clean and it did not, 1
// when not clean.
[[noreturn]] void RecoverOnce(const std::string& folder) {
    PeopleFile file;
    if (!file.Open(folder, true, false))
        ::_exit(1);
    bool played = file.File()->JournalOutcome() == RollbackJournal::Outcome::PlayedBack;
    if (file.Check(false) != 0)
        ::_exit(1);
    int changed = 0;
    for (int person = 0; person < 10; ++person)
        if (file.FindName("person" + std::to_string(person)) && file.Row().Integer(PeopleFile::Counter) == 1)
            ++changed;
    file.Close();
    ::_exit((played ? 10 : 20) + changed);
}

int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RacingRecoveryTest, TwoProgramsRecoveringAtOncePlayTheJournalBackOnce) {
    const std::string journal = m_folder + "/PEOPLE.DF1~journal";
    const std::string saved = m_folder + "-saved";
    bool found = false;
    for (long n = 1; n < 400 && !found; ++n) {
        std::filesystem::remove_all(saved);
        std::filesystem::copy(m_folder, saved);
        pid_t writer = ::fork();
        if (writer == 0)
            WriteOnce(m_folder, n);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer got through its commit before write " << n;
        std::vector<uint8_t> bytes = Bytes(journal);
        // A saved journal, and at least one block of the data file written
        // after it (the journal's own two writes lie before).
        found = bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 8) == "ZJOURNL1" &&
                Bytes(m_folder + "/PEOPLE.DF1") != Bytes(saved + "/PEOPLE.DF1");
        if (!found) {
            std::filesystem::remove_all(m_folder);
            std::filesystem::rename(saved, m_folder);
        }
    }
    std::filesystem::remove_all(saved);
    ASSERT_TRUE(found);
    pid_t first = ::fork();
    if (first == 0)
        RecoverOnce(m_folder);
    pid_t second = ::fork();
    if (second == 0)
        RecoverOnce(m_folder);
    int a = Wait(first);
    int b = Wait(second);
    // Both clean, neither sees the unfinished commit, exactly one played
    // the journal back.
    EXPECT_TRUE((a == 10 && b == 20) || (a == 20 && b == 10)) << a << " " << b;
}

} // namespace
