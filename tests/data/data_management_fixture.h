// Tests that run with data management started: a temporary folder of their
// own (also the settings folder), the resource library's texts, the block
// cache sized by a memory figure, and no data file problems left over.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/files/storage_manager.h"
#include "data/records/problem_list.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

// The resource library built beside the test binaries.
inline std::string DataTestResourceLibraryPath() {
    return test_support::ResourceLibraryPath();
}

class DataManagementTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-data-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(m_cacheFigure);
        ResourceLibraryFixture::SetUp();
        if (HasFatalFailure())
            return;
        ClearDataFileProblems();
        ASSERT_EQ(StartDataManagement(), 0);
    }
    void TearDown() override {
        StopDataManagement();
        ResourceLibraryFixture::TearDown();
        SetCacheMemoryFigure(0);
        ClearDataFileProblems();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    // The memory figure the block cache is sized by (59 entries unless a
    // test sets another before SetUp).
    int64_t m_cacheFigure = 2000000;
    std::string m_folder;
};
