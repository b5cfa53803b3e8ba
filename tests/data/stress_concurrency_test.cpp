// Several programs at once: forked processes, each opening the file
// multi-user, insert, update and delete records under record locks and the
// update lock. At the end the counters add up to the increments made, each
// process's own records are those it kept, and the check finds no problem.
// ZERVA_STRESS_OPERATIONS sets the operations per process for longer runs
// (scripts/stress).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sys/wait.h>

#include "stress_people.h"

namespace {

// Forks workers that change one people file at the same time, then compares what they report with
// what the file holds. SetUp makes the file with the shared records at counter 0. Each worker
// opens the file for itself, runs random updates, inserts and deletes, and sends its Outcome
// through a pipe. The parent collects the outcomes, waits for the children and only then opens the
// file to add up counters, count records and run the check.
constexpr int Shared = 20;
// Text without a leading number makes atoi return 0, so unset, unreadable, zero and negative
// settings all give 80.
int OperationsPerProcess() {
    const char* text = std::getenv("ZERVA_STRESS_OPERATIONS");
    int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 80;
}

// Travels through a pipe as raw bytes, so it must stay free of pointers, strings and other members
// that own memory.
struct Outcome {
    int32_t increments = 0;
    int32_t kept = 0; // own records inserted and not deleted
    int32_t operations = 0;
    int32_t failures = 0;
};

// Runs in the forked child and leaves through _exit, so the child neither returns into the test
// runner nor runs exit handlers inherited from the parent. Exit code 2 means the file did not
// open, 3 that the report was not written whole.
[[noreturn]] void RunWorker(const std::string& folder, int id, int report) {
    Outcome outcome;
    PeopleFile file;
    if (!file.Open(folder, true, false))
        ::_exit(2);
    // The seed depends on the id alone (id 1 gives 7936), so a worker draws the same numbers in
    // each run, though the interleaving of the processes can differ.
    std::mt19937 random(static_cast<unsigned>(id * 7919 + 17));
    std::vector<std::string> own;
    int made = 0;
    const int operations = OperationsPerProcess();
    for (int i = 0; i < operations; ++i) {
        // The update lock first, so that record locks are only waited for
        // by the holder of the update lock.
        if (!file.Begin()) {
            ++outcome.failures;
            // Begin can fail after its update has started, so the update is ended here without
            // committing.
            file.Session()->EndUpdate(false, false, false);
            continue;
        }
        // Records are locked as they are read.
        file.Session()->SetLocking(true);
        int choice = static_cast<int>(random() % 10);
        bool ok = true;
        bool incremented = false;
        // Of the ten choices, 0 to 5 raise a shared counter, 6 to 8 insert and 9 deletes, or
        // inserts while the worker has no record of its own.
        if (choice < 6) {
            int person = static_cast<int>(random() % Shared);
            ok = file.FindName("shared" + std::to_string(person));
            if (ok) {
                // The read and the write of counter + 1 belong to one update. If another process
                // could write in between, one of two increments would be lost and the final sum
                // would fall short.
                int32_t counter = file.Row().Integer(PeopleFile::Counter);
                ok = file.Update(counter + 1, std::string(static_cast<size_t>(random() % 200), 'c'));
                incremented = ok;
            }
        } else if (choice < 9 || own.empty()) {
            // The id keeps names of different workers apart, and made grows even when the insert
            // fails, so a worker does not use a name twice.
            std::string name = "worker" + std::to_string(id) + "-" + std::to_string(made++);
            ok = file.Add(name, id, std::string(static_cast<size_t>(random() % 120), 'w')) != 0;
            if (ok)
                own.push_back(name);
        } else {
            size_t which = random() % own.size();
            ok = file.FindName(own[which]) && file.Delete();
            if (ok)
                own.erase(own.begin() + static_cast<std::ptrdiff_t>(which));
        }
        if (file.Buffer().IsLocked())
            file.Slot()->UnlockBuffer(file.Session(), file.Buffer());
        if (ok && file.Commit(false)) {
            ++outcome.operations;
            // Counted only after the commit, since an abandoned increment is not in the file.
            if (incremented)
                ++outcome.increments;
        } else {
            ++outcome.failures;
            if (file.Session()->IsUpdating())
                file.Session()->EndUpdate(false, false, false);
            // An abandoned insert or delete did not happen.
            if (choice >= 6 && choice < 9 && ok)
                own.pop_back();
        }
    }
    outcome.kept = static_cast<int32_t>(own.size());
    // Closed before the report is written, so a parent that has the outcome knows this process is
    // done with the file.
    file.Close();
    ssize_t written = ::write(report, &outcome, sizeof outcome);
    ::_exit(written == sizeof outcome ? 0 : 3);
}

class ConcurrencyTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("stress");
        // The destructor closes the file when SetUp returns, before the test forks, so children do
        // not inherit an open data file.
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_folder, false, true));
        ASSERT_TRUE(file.Begin());
        for (int person = 0; person < Shared; ++person)
            ASSERT_NE(file.Add("shared" + std::to_string(person), 0, ""), 0);
        ASSERT_TRUE(file.Commit(true));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string m_folder;
};

TEST_P(ConcurrencyTest, CountersAddUpAndTheCheckFindsNothing) {
    const int processes = GetParam();
    std::vector<pid_t> children;
    std::vector<int> reports;
    for (int id = 1; id <= processes; ++id) {
        int pipes[2];
        ASSERT_EQ(::pipe(pipes), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipes[0]);
            RunWorker(m_folder, id, pipes[1]);
        }
        ::close(pipes[1]);
        // The parent's write end is closed before the next fork, so no later child holds it. If a
        // child dies without reporting, read then returns 0 and does not block.
        children.push_back(child);
        reports.push_back(pipes[0]);
    }
    Outcome total;
    // One place more than there are processes, so that the id, which starts at 1, is the index.
    // Place 0 stays 0.
    std::vector<int32_t> kept(static_cast<size_t>(processes) + 1, 0);
    for (int id = 1; id <= processes; ++id) {
        Outcome outcome;
        ASSERT_EQ(::read(reports[static_cast<size_t>(id - 1)], &outcome, sizeof outcome),
                  static_cast<ssize_t>(sizeof outcome));
        ::close(reports[static_cast<size_t>(id - 1)]);
        int status = 0;
        ::waitpid(children[static_cast<size_t>(id - 1)], &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << id;
        total.increments += outcome.increments;
        total.operations += outcome.operations;
        total.failures += outcome.failures;
        kept[static_cast<size_t>(id)] = outcome.kept;
    }

    PeopleFile file;
    // All children have been waited for, so the file is opened without multi-user access.
    ASSERT_TRUE(file.Open(m_folder, false, false));
    ASSERT_TRUE(file.Begin());
    int32_t sum = 0;
    for (int person = 0; person < Shared; ++person) {
        ASSERT_TRUE(file.FindName("shared" + std::to_string(person))) << person;
        sum += file.Row().Integer(PeopleFile::Counter);
    }
    EXPECT_EQ(sum, total.increments);
    // Each process's records, counted through the record-number index.
    std::vector<int32_t> counted(static_cast<size_t>(processes) + 1, 0);
    int32_t records = 0;
    // Numbers of deleted records fail to load and are skipped, so records counts only those that
    // exist.
    for (int32_t number = 1; number <= file.Slot()->m_highestRecordNumber; ++number) {
        if (!file.Load(number))
            continue;
        ++records;
        std::string name = file.Row().Text(PeopleFile::Name);
        // RunWorker stores its id as the counter of the records it inserts and raises only shared
        // ones, so the counter still tells whose record this is.
        if (name.rfind("worker", 0) == 0)
            ++counted[static_cast<size_t>(file.Row().Integer(PeopleFile::Counter))];
    }
    EXPECT_EQ(counted, kept);
    EXPECT_EQ(records, file.Slot()->m_recordCount);
    file.Session()->EndUpdate(true, false, false);
    std::string kinds;
    EXPECT_EQ(file.Check(false, &kinds), 0);
    EXPECT_EQ(kinds, "");
    std::printf("concurrency figures: %d processes, %d operations committed, %d refused, %d increments, "
                "%d records at the end\n",
                processes, total.operations, total.failures, total.increments, records);
}

INSTANTIATE_TEST_SUITE_P(Processes, ConcurrencyTest, ::testing::Values(2, 5, 8));

} // namespace
