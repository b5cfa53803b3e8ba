// The checks of the instance channel: the folder of its socket, the user of
// the listener a second start hands over to, and the sockets instances that
// were killed leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/instance_channel.h"
#include "platform/ipc/socket_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class InstanceChannelCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int round = 0;
        root = fs::temp_directory_path() /
               ("zerva-channel-check-" + std::to_string(getpid()) + "-" + std::to_string(++round));
        fs::create_directories(root);
        chmod(root.c_str(), 0700);
    }
    void TearDown() override {
        CloseInstanceChannel();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    // A folder of its own for a case, with the mode given.
    std::string Folder(const std::string& name, mode_t mode) {
        fs::path folder = root / name;
        fs::create_directories(folder);
        chmod(folder.c_str(), mode);
        return folder.string();
    }
    // The folder the channel takes, and what it wrote to standard error.
    std::string ChannelFolder(std::string& told) {
        testing::internal::CaptureStderr();
        std::string folder = InstanceChannelFolder();
        told = testing::internal::GetCapturedStderr();
        return folder;
    }
    fs::path root;
};

TEST_F(InstanceChannelCheckTest, ARuntimeFolderOfAnotherUserOrOpenToOthersIsRefusedWithAMessage) {
    struct Case {
        const char* name;
        mode_t mode;
        bool otherUser;
        bool used;
        const char* told;
    };
    const Case cases[] = {
        {"own", 0700, false, true, ""},
        {"readable", 0755, false, true, ""},
        {"sticky-open", 01777, false, false, "open to other users (mode 1777)"},
        {"group-writable", 0770, false, false, "open to other users (mode 0770)"},
        {"world-writable", 0703, false, false, "open to other users (mode 0703)"},
        {"planted", 0700, true, false, "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = Folder(c.name, c.mode);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        std::unique_ptr<ScopedSocketUser> other;
        if (c.otherUser)
            other = std::make_unique<ScopedSocketUser>(getuid() + 1);
        std::string told;
        EXPECT_EQ(ChannelFolder(told), c.used ? folder : "");
        if (c.used) {
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_NE(told.find(folder), std::string::npos) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        // Nothing listens there.
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenInstanceChannel("probe"), "");
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(fs::path(folder) / "probe.sock"));
    }
    // A runtime folder that does not exist is told too.
    setenv("XDG_RUNTIME_DIR", (root / "missing").c_str(), 1);
    std::string told;
    EXPECT_EQ(ChannelFolder(told), "");
    EXPECT_NE(told.find((root / "missing").string()), std::string::npos) << told;
}

TEST_F(InstanceChannelCheckTest, TheFallbackFolderOfAnotherUserIsRefusedWithAMessage) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", root.c_str(), 1);
    std::string told;
    std::string made = ChannelFolder(told);
    ASSERT_EQ(made, (root / ("zerva-" + std::to_string(getuid()))).string());
    EXPECT_EQ(told, "");
    ScopedSocketUser other(getuid() + 1);
    EXPECT_EQ(ChannelFolder(told), "");
    EXPECT_NE(told.find(made + " belongs to another user"), std::string::npos) << told;
}

TEST_F(InstanceChannelCheckTest, AListenerOfAnotherUserGetsNoRequest) {
    setenv("XDG_RUNTIME_DIR", Folder("runtime", 0700).c_str(), 1);
    std::string path = OpenInstanceChannel("probe");
    ASSERT_FALSE(path.empty());
    {
        // The listener's user is not the one the sender stands for.
        ScopedSocketUser other(getuid() + 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SendInstanceRequest(path, {InstanceRequestOpenFile, "/secret/Lib.zv7"}));
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(path + " runs as another user"), std::string::npos) << told;
    }
    std::vector<InstanceRequest> got;
    PollInstanceChannel([&](const InstanceRequest& request) { got.push_back(request); });
    EXPECT_TRUE(got.empty());
    // Its own user's listener gets the request, and the socket stays.
    EXPECT_TRUE(SendInstanceRequest(path, {InstanceRequestOpenFile, "/mine/Lib.zv7"}));
    PollInstanceChannel([&](const InstanceRequest& request) { got.push_back(request); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].fileName, "/mine/Lib.zv7");
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(InstanceChannelCheckTest, TheSocketOfAKilledInstanceIsRemovedByTheNextThatFindsIt) {
    std::string folder = Folder("runtime", 0700);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // What a killed instance leaves: a socket nobody listens on.
    std::string path = folder + "/zerva7-instance.sock";
    int left = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(left);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(SendInstanceRequest(path, {InstanceRequestActivate, ""}));
    EXPECT_FALSE(fs::exists(path));
    // A path on which nothing at all lies is no instance either.
    EXPECT_FALSE(SendInstanceRequest(path, {InstanceRequestActivate, ""}));
}

} // namespace
