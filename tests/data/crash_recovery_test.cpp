// Crashes of a writer: a forked writer commits rounds of changes and is
// killed, either by the failpoint at its n-th write or by SIGKILL at a
// random moment. After each crash the file is opened again, which plays the
// dead writer's journal back, and checked: the check must be clean without
// a repair, every record must be as the last commit left it or, for the
// interrupted round, as that round left it, and that round must be there
// wholly or not at all. Sizes come from the environment for longer runs
// (scripts/stress): ZERVA_STRESS_KILLS writers for the random crashes,
// ZERVA_STRESS_ROUNDS commits per writer, and
// for the crash points every write up to ZERVA_STRESS_CRASH_EVERY, then
// every ZERVA_STRESS_CRASH_STRIDE-th.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>

#include "stress_people.h"

namespace {

constexpr int People = 40;
constexpr int TouchedPerRound = 5;

int SizeFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// The rounds of one writer (ZERVA_STRESS_ROUNDS).
int Rounds() {
    return SizeFromEnvironment("ZERVA_STRESS_ROUNDS", 25);
}

// The records round r changes (by position 0 to People - 1).
std::set<int> Touched(int round) {
    std::set<int> out;
    for (int j = 0; j < TouchedPerRound; ++j)
        out.insert((round * 7 + j * 13) % People);
    return out;
}

// Texts of varying length, so that records move and continue over pieces.
std::string TextFor(int round, int person) {
    return std::string(static_cast<size_t>((round * 37 + person * 11) % 250),
                       static_cast<char>('a' + round % 26));
}

std::string NameOf(int person) {
    return "person" + std::to_string(person);
}

// The writer: commits rounds first .. first + Rounds() - 1, telling the
// parent each committed round. People a repair dropped are passed over.
[[noreturn]] void RunWriter(const std::string& folder, int report, int first, long crashAt) {
    if (crashAt > 0)
        ::setenv("ZERVA_CRASH_AT_WRITE", std::to_string(crashAt).c_str(), 1);
    PeopleFile file;
    if (!file.Open(folder, false, false))
        ::_exit(2);
    const int rounds = Rounds();
    for (int round = first; round < first + rounds; ++round) {
        if (!file.Begin())
            ::_exit(3);
        for (int person : Touched(round)) {
            if (file.FindName(NameOf(person)) && !file.Update(round, TextFor(round, person))) {
                std::fprintf(stderr, "update of %d in round %d: %d\n", person, round, file.lastCode);
                ::_exit(4);
            }
        }
        if (file.Add("new" + std::to_string(round), round, TextFor(round, 99)) == 0 || !file.Commit(true))
            ::_exit(5);
        if (::write(report, &round, sizeof round) != sizeof round)
            ::_exit(6);
    }
    ::_exit(0);
}

struct Figures {
    int crashes = 0;
    int failpointCrashes = 0;
    int killed = 0;
    int markersFound = 0;
    int damagedBeforeRepair = 0;
    int dropped = 0;
    int torn = 0;           // records of the interrupted round in neither state
    int untouchedWrong = 0; // other records not as the last commit left them
    int partial = 0;        // interrupted rounds found in part
    int rolledBack = 0;     // journals played back
    std::string wrong;      // which, for the failure message
};

class CrashRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("crash");
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_folder, false, true));
        ASSERT_TRUE(file.Begin());
        for (int person = 0; person < People; ++person) {
            ASSERT_NE(file.Add(NameOf(person), 0, TextFor(0, person)), 0);
            m_expected[person] = 0;
        }
        ASSERT_TRUE(file.Commit(true));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Runs one writer until it ends or is killed; the last round committed.
    int RunOne(long crashAt, int killAfterMicroseconds, bool& crashed) {
        int pipes[2];
        EXPECT_EQ(::pipe(pipes), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipes[0]);
            RunWriter(m_folder, pipes[1], m_committed + 1, crashAt);
        }
        ::close(pipes[1]);
        if (killAfterMicroseconds > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds));
            ::kill(child, SIGKILL);
        }
        int last = m_committed;
        int round = 0;
        while (::read(pipes[0], &round, sizeof round) == sizeof round)
            last = round;
        ::close(pipes[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        crashed = WIFSIGNALED(status);
        if (!crashed) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        return last;
    }

    void Recover(int last, bool crashed, Figures& figures) {
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_folder, false, false));
        std::string kinds;
        file.detailed = true;
        if (file.Check(false, &kinds) != 0)
            ++figures.damagedBeforeRepair;
        if (crashed && file.File()->CrashedWriterFound())
            ++figures.markersFound;
        if (crashed && file.File()->JournalOutcome() == RollbackJournal::Outcome::PlayedBack)
            ++figures.rolledBack;
        ASSERT_EQ(file.Check(true), 0);
        std::string after;
        ASSERT_EQ(file.Check(false, &after), 0) << "before repair: " << kinds << "after: " << after;
        ASSERT_EQ(after, "") << "before repair: " << kinds;
        ASSERT_TRUE(file.File()->HasNoOpenDataFileProblems());

        for (int round = m_committed + 1; round <= last; ++round)
            for (int person : Touched(round))
                m_expected[person] = round;
        const int interrupted = crashed ? last + 1 : 0;
        std::set<int> maybe = interrupted != 0 ? Touched(interrupted) : std::set<int>();
        for (int person = 0; person < People; ++person) {
            bool found = file.FindName(NameOf(person));
            if (m_gone.count(person) != 0) {
                EXPECT_FALSE(found) << NameOf(person);
                continue;
            }
            if (!found && maybe.count(person) != 0) {
                ++figures.dropped;
                m_gone.insert(person);
                continue;
            }
            if (!found) {
                ++figures.untouchedWrong;
                figures.wrong += NameOf(person) + " lost; ";
                m_gone.insert(person);
                continue;
            }
            int counter = file.Row().Integer(PeopleFile::Counter);
            bool touched = maybe.count(person) != 0;
            if (touched && counter == interrupted)
                m_expected[person] = interrupted;
            bool whole = file.Row().Text(PeopleFile::Text) == TextFor(counter, person);
            if (touched && (counter == m_expected[person] || counter == interrupted) && !whole) {
                ++figures.torn;
                figures.wrong += NameOf(person) + " torn in round " + std::to_string(counter) + "; ";
                m_expected[person] = counter;
            } else if (counter != m_expected[person] || !whole) {
                ++figures.untouchedWrong;
                figures.wrong += NameOf(person) + " has round " + std::to_string(counter) +
                                 (whole ? "" : " torn") + ", expected " + std::to_string(m_expected[person]) +
                                 "; ";
                m_expected[person] = counter;
            }
        }
        for (int round = 1; round <= last; ++round)
            if (m_lostNew.count(round) == 0 && !file.FindName("new" + std::to_string(round))) {
                ++figures.untouchedWrong;
                figures.wrong += "new" + std::to_string(round) + " lost; ";
                m_lostNew.insert(round);
            }
        if (interrupted != 0) {
            // The interrupted round is there wholly or not at all.
            int present = file.FindName("new" + std::to_string(interrupted)) ? 1 : 0;
            int parts = 1;
            for (int person : Touched(interrupted)) {
                if (m_gone.count(person) != 0 || !file.FindName(NameOf(person)))
                    continue;
                ++parts;
                present += file.Row().Integer(PeopleFile::Counter) == interrupted ? 1 : 0;
            }
            if (present != 0 && present != parts) {
                ++figures.partial;
                figures.wrong += "round " + std::to_string(interrupted) + " in part; ";
            }
        }
        m_committed = last;
        // An interrupted round's new record may be there; later rounds use
        // new numbers for theirs, so it does no harm.
        if (interrupted != 0 && file.FindName("new" + std::to_string(interrupted)))
            m_committed = interrupted;
        if (m_committed == interrupted)
            for (int person : Touched(interrupted))
                if (m_gone.count(person) == 0 && file.FindName(NameOf(person)))
                    m_expected[person] = file.Row().Integer(PeopleFile::Counter);
        file.Close();
    }

    std::string m_folder;
    int m_committed = 0;
    std::map<int, int> m_expected;
    std::set<int> m_gone;
    std::set<int> m_lostNew;
};

TEST_F(CrashRecoveryTest, EveryCrashLeavesAFileThatARepairMakesClean) {
    Figures figures;
    std::mt19937 random(20261217);
    const int Runs = SizeFromEnvironment("ZERVA_STRESS_KILLS", 16);
    for (int run = 0; run < Runs && !HasFailure(); ++run) {
        bool byFailpoint = run % 2 == 0;
        long crashAt = byFailpoint ? 1 + static_cast<long>(random() % 400) : 0;
        int killAfter = byFailpoint ? 0 : 2000 + static_cast<int>(random() % 40000);
        bool crashed = false;
        int last = RunOne(crashAt, killAfter, crashed);
        if (crashed) {
            ++figures.crashes;
            ++(byFailpoint ? figures.failpointCrashes : figures.killed);
        }
        ASSERT_NO_FATAL_FAILURE(Recover(last, crashed, figures)) << "run " << run;
    }
    std::printf("crash figures: %d writers, %d crashes injected (%d at the n-th write, %d by SIGKILL), "
                "%d dead writers' markers found, %d files damaged before repair, %d touched records dropped, "
                "%d torn by the interrupted round, %d other records not as committed, %d commits found in "
                "part, %d journals played back, %d rounds committed\n",
                Runs, figures.crashes, figures.failpointCrashes, figures.killed, figures.markersFound,
                figures.damagedBeforeRepair, figures.dropped, figures.torn, figures.untouchedWrong,
                figures.partial, figures.rolledBack, m_committed);
    EXPECT_GT(figures.crashes, Runs / 4);
    EXPECT_EQ(figures.untouchedWrong, 0) << figures.wrong;
    EXPECT_EQ(figures.torn, 0) << figures.wrong;
    EXPECT_EQ(figures.partial, 0) << figures.wrong;
    EXPECT_EQ(figures.damagedBeforeRepair, 0);
    EXPECT_EQ(figures.dropped, 0);
}

// Crashes between any two blocks of the commits, each from the same
// committed file: every write of the first rounds in turn, then every fourth
// write until the writer gets through all its rounds.
TEST_F(CrashRecoveryTest, ACrashAtEachWriteOfACommitLeavesTheOtherRecordsIntact) {
    const std::string base = m_folder;
    const std::string work = base + "-each";
    const std::map<int, int> start = m_expected;
    Figures figures;
    const int EveryWrite = SizeFromEnvironment("ZERVA_STRESS_CRASH_EVERY", 200);
    const int Stride = SizeFromEnvironment("ZERVA_STRESS_CRASH_STRIDE", 4);
    int points = 0;
    for (int n = 1; !HasFailure(); n += n < EveryWrite ? 1 : Stride) {
        std::filesystem::remove_all(work);
        std::filesystem::copy(base, work);
        m_folder = work;
        m_committed = 0;
        m_expected = start;
        m_gone.clear();
        m_lostNew.clear();
        bool crashed = false;
        int last = RunOne(n, 0, crashed);
        if (!crashed)
            break; // the writer made fewer writes than n
        ++points;
        ++figures.crashes;
        ASSERT_NO_FATAL_FAILURE(Recover(last, crashed, figures)) << "crash at write " << n;
        EXPECT_EQ(figures.untouchedWrong, 0) << "crash at write " << n << ": " << figures.wrong;
        EXPECT_EQ(figures.torn, 0) << "crash at write " << n << ": " << figures.wrong;
        EXPECT_EQ(figures.partial, 0) << "crash at write " << n << ": " << figures.wrong;
        EXPECT_EQ(figures.damagedBeforeRepair, 0) << "crash at write " << n;
        EXPECT_EQ(figures.dropped, 0) << "crash at write " << n;
        figures.untouchedWrong = 0;
        figures.torn = 0;
        figures.partial = 0;
        figures.wrong.clear();
    }
    m_folder = base;
    std::filesystem::remove_all(work);
    std::printf("crash-point figures: a crash at each of %d writes of commits, %d files damaged before "
                "repair, %d touched records dropped, %d journals played back, none torn, none in part\n",
                points, figures.damagedBeforeRepair, figures.dropped, figures.rolledBack);
    // All rounds of the writer run to several hundred writes.
    EXPECT_GT(points, EveryWrite + 100);
}

} // namespace
