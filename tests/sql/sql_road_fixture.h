// A run of the real program over the SQL example: a fresh root folder
// (under /dev/shm where there is one) laid out as an installation, with the
// program, its resource library and one SQL access module, and the program
// started headless in its work folder with its settings and runtime
// folders inside the root.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_run.h"

namespace sql_road_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SqlRoadFixture : public ::testing::Test {
protected:
    // Lays the root out afresh: the folders (bin/sqlmodules, config,
    // runtime, work and the extra ones), the program, its resource library
    // and the module (a file name in the build's sqlmodules folder).
    void MakeRoot(const std::string& stem, const std::string& module,
                  std::initializer_list<const char*> extraFolders = {}) {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / (stem + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* sub : {"bin/sqlmodules", "config", "runtime", "work"})
            fs::create_directories(m_root / sub);
        for (const char* sub : extraFolders)
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        fs::copy_file(ZERVA_BIN_DIR "/zerva7", m_root / "bin/zerva7");
        fs::copy_file(ZERVA_BIN_DIR "/zervares.so", m_root / "bin/zervares.so");
        fs::copy_file(fs::path(ZERVA_BIN_DIR "/sqlmodules") / module, m_root / "bin/sqlmodules" / module);
    }
    void TearDown() override {
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

    fs::path Work() const { return m_root / "work"; }
    test_support::ChildOutcome RunIn(const std::vector<std::string>& command) {
        return test_support::RunChild(command, 120, [&] {
            if (chdir(Work().c_str()) != 0)
                _exit(126);
            setenv("ZERVA_DISPLAY", "headless", 1);
            setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
        });
    }

    // Makes the library by the example tool's command, then runs the program
    // on it twice: each run ends with exit code 0 and nothing on standard
    // error, the first writes the figures of the 10,000 rows (ids 1 to
    // 10,000 with amounts id / 4; the list holds the ids from 5001) and the
    // second the same.
    void RunRoadTwice(const std::vector<std::string>& make) {
        auto made = RunIn(make);
        ASSERT_EQ(made.exitCode, 0) << made.errors;

        auto first = RunIn({(m_root / "bin/zerva7").string(), "SQL Road"});
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(first.errors, "");
        std::string figures = ReadFile(Work() / "sql-figures-1.txt");
        EXPECT_EQ(figures, "records 10000\r\ntotal 12501250.00\r\nlist 5000\r\n");

        auto second = RunIn({(m_root / "bin/zerva7").string(), "SQL Road"});
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.errors, "");
        EXPECT_EQ(ReadFile(Work() / "sql-figures-2.txt"), figures);
    }

    fs::path m_root;
};

} // namespace sql_road_test
