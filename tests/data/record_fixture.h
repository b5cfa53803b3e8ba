// A data file in a temporary folder, opened single-user, with a session
// inside an update: the ground for tests of record blocks and indexes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "data/context/data_session.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-records-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(2000000);
        ASSERT_EQ(OpenDataEnvironment(m_context), 0);
        m_manager = TheStorageManager();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(
            m_manager->CreateDataFile(m_context, String255("RECORDS.DF1"), &folder, 0, false, false, nullptr),
            0);
        OpenWithSession();
    }
    void TearDown() override {
        if (m_session != nullptr) {
            if (m_session->IsUpdating())
                m_session->EndUpdate(true, false, true);
            delete m_session;
        }
        if (m_file != nullptr)
            m_manager->CloseDataFile(m_file, false);
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    // Commits, closes the file and opens it again with a new session in an
    // update.
    void Reopen() {
        ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
        delete m_session;
        m_session = nullptr;
        m_manager->CloseDataFile(m_file, false);
        m_file = nullptr;
        OpenWithSession();
    }
    // Opens the file single-user and begins an update on a new session.
    void OpenWithSession() {
        std::string path = m_folder + "/RECORDS.DF1";
        ASSERT_EQ(m_manager->OpenDataFile(m_context, m_file, String255(path.c_str()), nullptr, false, false,
                                          false, nullptr),
                  0);
        m_session = new DataSession(m_manager, m_context, nullptr);
        ASSERT_EQ(m_session->BeginUpdate(true), 0);
    }
    // Commits the update so far and begins the next one.
    void Commit() {
        ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
        ASSERT_EQ(m_session->BeginUpdate(true), 0);
    }
    uint8_t* Block(const RecordAddress& address) {
        uint8_t* data = nullptr;
        EXPECT_TRUE(
            m_manager->Cache().GetBlock(m_session, m_file, address.segment, address.block, data, false));
        return data;
    }

    std::string m_folder;
    DataContext* m_context = nullptr;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
    DataSession* m_session = nullptr;
};
