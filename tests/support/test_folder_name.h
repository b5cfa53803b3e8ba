// The name of a test's own scratch folder: the prefix, the process number and
// a short figure of the running test's name. The program's sockets (DDE, the
// single-instance channel) lie a few folders below such a folder, and a
// socket's whole path must stay within a socket address (107 bytes), so the
// test's name itself, often longer than that, is not part of it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace test_support {

inline std::string TestFolderName(const std::string& prefix) {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return prefix + std::to_string(getpid()) + "-" + std::to_string(std::hash<std::string>{}(test) % 1000000);
}

} // namespace test_support
