// The output file at the program's end, on the headless display: lines a
// method writes and never closes reach the file when the method quits the
// program, and when the file cannot take them all (its size limited), the
// failed last write is told, naming the file, and the run still ends.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/child_run.h"
#include "tests/support/test_folder_name.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::ChildOutcome;

// Runs the command in the folder on the headless display with its own
// settings; files it writes may not grow beyond fileLimit bytes (0: no
// limit). Stopped after the seconds.
Outcome Run(const fs::path& folder, const fs::path& root, std::vector<std::string> command, rlim_t fileLimit,
            unsigned seconds) {
    return test_support::RunChild(std::move(command), seconds, [&] {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("ZERVA_DISPLAY", "headless", 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        if (fileLimit != 0) {
            // A write beyond the limit fails instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{fileLimit, fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OutputAtExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / test_support::TestFolderName("zerva-output-");
        fs::remove_all(m_root);
        for (const char* sub : {"config", "runtime", "work", "methods"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        std::ofstream method(m_root / "methods/0-Start.txt", std::ios::binary);
        method << "Local variable I (Long integer)\n"
                  "Set output file {out.txt}\n"
                  "For I from 1 to 1000 step 1\n"
                  "Write to file (Line end) {line [I] of the lines that must all arrive}\n"
                  "End for\n"
                  "Quit program\n";
        method.close();
        Outcome made = ::Run(Work(), m_root,
                             {ZERVA_EXAMPLE_TOOL, ZERVA_BIN_DIR "/zervares.so", Work().string(), "OUT.zv7",
                              (m_root / "methods/0-Start.txt").string()},
                             0, 60);
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        for (int i = 1; i <= 1000; ++i)
            m_expected += "line " + std::to_string(i) + " of the lines that must all arrive\r\n";
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Work() const { return m_root / "work"; }
    Outcome RunProgram(rlim_t fileLimit) {
        return ::Run(Work(), m_root, {ZERVA_BIN_DIR "/zerva7", "OUT"}, fileLimit, 60);
    }

    fs::path m_root;
    std::string m_expected;
};

TEST_F(OutputAtExitTest, LinesNeverClosedReachTheFileWhenTheMethodQuits) {
    Outcome outcome = RunProgram(0);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(ReadFile(Work() / "out.txt"), m_expected);
}

TEST_F(OutputAtExitTest, AFailedLastWriteIsToldWithTheFilesName) {
    // The buffer lets the first 39,942 bytes go while the method runs; the
    // rest, written as the program ends, does not fit under the limit.
    const rlim_t limit = 40960;
    ASSERT_GT(m_expected.size(), limit);
    Outcome outcome = RunProgram(limit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_NE(outcome.errors.find("The output file could not be written."), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find((Work() / "out.txt").string()), std::string::npos) << outcome.errors;
    EXPECT_EQ(ReadFile(Work() / "out.txt"), m_expected.substr(0, limit));
}

} // namespace
