// What the tests of older data files share: a folder of their own holding
// one data file, written from bytes and opened through the storage manager
// (the user's answer to the conversion question comes from the test), and
// the data environment closed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "shell/app/program_message_box.h"

class OlderFileFixture : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    explicit OlderFileFixture(int32_t cacheFigure) : m_cacheFigure(cacheFigure) {}

    void SetUp() override {
        char pattern[] = "/tmp/zerva-older-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_path = m_folder + "/OLDER.DF1";
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(m_cacheFigure);
        SetMessageBoxResponder([this](int32_t number, const CountedString&) {
            m_asked = number;
            return m_answer;
        });
    }
    void TearDown() override {
        Close();
        SetMessageBoxResponder(nullptr);
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    void Write(const Bytes& bytes) {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Disk() const {
        std::ifstream in(m_path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int16_t Open(bool readOnly = false) {
        if (m_context == nullptr) {
            EXPECT_EQ(OpenDataEnvironment(m_context), 0);
        }
        m_manager = TheStorageManager();
        int16_t code = m_manager->OpenDataFile(m_context, m_file, String255(m_path.c_str()), nullptr, false,
                                               readOnly, false, nullptr);
        if (code != 0)
            m_file = nullptr;
        return code;
    }
    // Closes the file after the test's own release of what it holds.
    virtual void Close() {
        if (m_file != nullptr)
            m_manager->CloseDataFile(m_file, false);
        m_file = nullptr;
    }

    int32_t m_cacheFigure;
    std::string m_folder;
    std::string m_path;
    DataContext* m_context = nullptr;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
    // The answer to the conversion question, and the message last asked.
    bool m_answer = true;
    int32_t m_asked = 0;
};
