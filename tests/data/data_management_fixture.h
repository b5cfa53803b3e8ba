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

// The resource library built beside the test binaries.
inline std::string DataTestResourceLibraryPath() {
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/bin/zervares.so";
}

class DataManagementTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-data-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(m_cacheFigure);
        m_previousTexts = ResourceLibrary();
        m_texts = platform::LoadLibrary(DataTestResourceLibraryPath().c_str());
        ASSERT_NE(m_texts, nullptr);
        SetResourceLibrary(m_texts);
        ClearDataFileProblems();
        ASSERT_EQ(StartDataManagement(), 0);
    }
    void TearDown() override {
        StopDataManagement();
        SetResourceLibrary(m_previousTexts);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        SetCacheMemoryFigure(0);
        ClearDataFileProblems();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    // The memory figure the block cache is sized by (59 entries unless a
    // test sets another before SetUp).
    int64_t m_cacheFigure = 2000000;
    std::string m_folder;
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previousTexts = nullptr;
};
