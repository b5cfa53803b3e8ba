// The port channel over a pseudo-terminal (COM1 mapped to its slave side in
// the settings store): writing with and without translation, reading lines
// as they arrive, waiting until the user cancels.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

#include "core/core_errors.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/settings_store.h"
#include "tests/output/channel_fixture.h"

using namespace channel_test;

namespace {

namespace fs = std::filesystem;

// The polls of a waiting read: the user cancels from the fifth on.
int g_polls = 0;
bool CancelAfterFour(bool, bool& answer) {
    answer = ++g_polls >= 5;
    return true;
}

class PortChannel : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::path(m_folder.Folder());
        fs::create_directories(m_root / "program");
        SettingsStoreConfig config;
        config.registryMode = false;
        config.productName = "Zerva";
        config.programFolder = (m_root / "program").string() + "/";
        config.iniFileName = "zerva.ini";
        config.settingsFileName = "zerva.set";
        ConfigureSettingsStore(config);
        char name[256] = {};
        ASSERT_EQ(::openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ASSERT_TRUE(WriteSettingText("Ports", "COM1", name));
        g_polls = 0;
        SetReportOutputPoll(CancelAfterFour);
        ASSERT_EQ(OpenChannel(ChannelPort, String255("COM1"), nullptr), 0);
        bool unused = false;
        String255 settings("9600,n,8,1");
        ASSERT_EQ(ChannelFile(ChannelPort).ConfigurePort(nullptr, unused, &settings), 0);
    }
    void TearDown() override {
        CloseChannel(ChannelPort);
        Channels::Instance().SetTranslatePortOutput(false);
        SetReportOutputPoll(nullptr);
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }

    // What the other end received, waiting up to a second for count bytes.
    std::string Received(size_t count) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd entry{m_master, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            char buffer[1024];
            ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::usleep(50000);
    }
    int16_t ReadLine(std::string& line, bool wait = false) {
        MemoryBlock piece;
        int16_t answer = ReadChannel(ChannelPort, 0, wait, false, piece);
        line = AsText(piece);
        return answer;
    }

    ChannelFolder m_folder;
    fs::path m_root;
    int m_master = -1;
    int m_slave = -1;
};

TEST_F(PortChannel, WritesWithALineEndAndTranslated) {
    EXPECT_EQ(CheckChannelOpen(ChannelPort, true), 0);
    EXPECT_EQ(WriteChannel(ChannelPort, reinterpret_cast<const uint8_t*>("hello"), 5, true), 0);
    EXPECT_EQ(Received(7), "hello\r\n");
    // Without translation texts every character from 127 on goes as a space;
    // the line end is never translated.
    Channels::Instance().SetTranslatePortOutput(true);
    EXPECT_EQ(WriteChannel(ChannelPort, reinterpret_cast<const uint8_t*>("z\xe9\x7f!"), 4, true), 0);
    EXPECT_EQ(Received(6), "z  !\r\n");
}

TEST_F(PortChannel, LinesAsTheyArriveAndAWaitTheUserEnds) {
    Send("AB\r\nC");
    std::string line;
    EXPECT_EQ(ReadLine(line), 0);
    EXPECT_EQ(line, "AB");
    // The rest of a line waits for its end.
    EXPECT_EQ(ReadLine(line), ChannelNotValidOrEnded);
    Send("D\n");
    EXPECT_EQ(ReadLine(line), 0);
    EXPECT_EQ(line, "CD");
    EXPECT_EQ(ReadLine(line, true), ErrorCancelled);
    EXPECT_EQ(g_polls, 5);

    EXPECT_EQ(CloseChannel(ChannelPort), 0);
    EXPECT_EQ(CheckChannelOpen(ChannelPort, true), ErrorPortNotOpen);
    EXPECT_EQ(CheckChannelOpen(ChannelPort, false), ErrorPortNotOpen);
    EXPECT_EQ(WriteChannel(ChannelPort, reinterpret_cast<const uint8_t*>("x"), 1, false), ErrorPortWrite);
}

} // namespace
