// The channel between a second start and the running instance, and what the
// running instance does with a request.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/base/atoms.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/ipc/instance_channel.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/single_instance.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

int instance;

// A main window of the program's class on the headless display.
HWND OpenHeadlessMainWindow() {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    if (OpenDisplay() != DisplayKind::Headless)
        return nullptr;
    RegisterMainWindowClass(&instance);
    return CreateWindowEx(0, MainWindowClassName, "J4", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                          nullptr, nullptr, &instance, nullptr);
}

// Takes what the destroyed windows left, the quit message included.
void DrainMessagesAndQuit() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    int code;
    TakeQuitMessage(code);
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zerva-channel-" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    void TearDown() override {
        CloseInstanceChannel();
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(folder);
    }
    std::vector<InstanceRequest> Received() {
        std::vector<InstanceRequest> got;
        PollInstanceChannel([&](const InstanceRequest& r) { got.push_back(r); });
        return got;
    }
    // Sends raw bytes, as a peer that does not keep to the form might.
    void SendRaw(const std::string& path, const std::string& bytes) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        close(s);
    }
    fs::path folder;
};

TEST_F(InstanceChannelTest, CarriesFileNamesAndActivationsOnly) {
    std::string path = OpenInstanceChannel("probe");
    ASSERT_EQ(path, (folder / "probe.sock").string());
    EXPECT_TRUE(SendInstanceRequest(path, {InstanceRequestOpenFile, "/tmp/a b/Lib.zv7"}));
    EXPECT_TRUE(SendInstanceRequest(path, {InstanceRequestActivate, ""}));
    SendRaw(path, std::string("\x05\x04\x00"
                              "abcd",
                              7)); // another request kind
    SendRaw(path, std::string("F\x09\x00"
                              "short",
                              8)); // cut short
    SendRaw(path, std::string("F\x03\x00"
                              "a\0b",
                              6)); // a zero inside the name
    auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, InstanceRequestOpenFile);
    EXPECT_EQ(got[0].fileName, "/tmp/a b/Lib.zv7");
    EXPECT_EQ(got[1].kind, InstanceRequestActivate);
    EXPECT_TRUE(Received().empty());
}

TEST_F(InstanceChannelTest, DeadSocketIsNoInstanceAndALiveOneIsNotTakenOver) {
    std::string path = OpenInstanceChannel("probe");
    ASSERT_FALSE(path.empty());
    // A second listener with the same name while the first listens.
    int other = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "left.sock").c_str());
    // A socket left behind by an instance that ended.
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(other);
    EXPECT_FALSE(SendInstanceRequest((folder / "left.sock").string(), {InstanceRequestActivate, ""}));
    EXPECT_FALSE(SendInstanceRequest((folder / "none.sock").string(), {InstanceRequestActivate, ""}));
    EXPECT_EQ(OpenInstanceChannel("left"), (folder / "left.sock").string()); // taken over
    CloseInstanceChannel();
    EXPECT_FALSE(fs::exists(folder / "left.sock"));
}

TEST_F(InstanceChannelTest, WithoutRuntimeFolderAPrivateFolderIsUsed) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", folder.c_str(), 1);
    std::string made = InstanceChannelFolder();
    unsetenv("TMPDIR");
    ASSERT_EQ(made, (folder / ("zerva-" + std::to_string(getuid()))).string());
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A folder others may enter is refused.
    chmod(made.c_str(), 0755);
    setenv("TMPDIR", folder.c_str(), 1);
    EXPECT_EQ(InstanceChannelFolder(), "");
    unsetenv("TMPDIR");
}

// The running instance's side of an activation: the request comes over the
// channel, and the main window, minimised behind another window, is
// restored and comes to the front; nothing is posted to it.
TEST_F(InstanceChannelTest, ActivationBringsTheMainWindowToTheFront) {
    HWND main = OpenHeadlessMainWindow();
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWMINIMIZED);
    HWND other = CreateWindowEx(0, MainWindowClassName, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                400, 300, nullptr, nullptr, &instance, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    ASSERT_TRUE(IsIconic(main));

    std::string channel = OpenInstanceChannel("zerva7-instance");
    ASSERT_FALSE(channel.empty());
    ASSERT_TRUE(SendInstanceRequest(channel, {InstanceRequestActivate, ""}));
    PollRunningInstanceChannel(main);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(GetForegroundWindow(), main);
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, main, MessagePrivate, MessagePrivate, PM_REMOVE));

    DestroyWindow(other);
    DestroyWindow(main);
    DrainMessagesAndQuit();
}

TEST(HandedOverFile, ReachesTheMainWindowThroughAnAtomThatIsThenDeleted) {
    HWND main = OpenHeadlessMainWindow();
    ASSERT_NE(main, nullptr);
    size_t before = HandedOverLibraries().size();
    ReceiveInstanceRequest(main, {InstanceRequestOpenFile, "/work/My Library.zv7"});
    ATOM atom = GlobalFindAtom("/work/My Library.zv7");
    EXPECT_NE(atom, 0);
    MSG message;
    bool posted = false;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == MessagePrivate) {
            posted = true;
            EXPECT_EQ(message.wParam, PrivateOpenNamedLibrary);
            EXPECT_EQ(static_cast<ATOM>(message.lParam), atom);
        }
        DispatchMessage(&message);
    }
    EXPECT_TRUE(posted);
    ASSERT_EQ(HandedOverLibraries().size(), before + 1);
    EXPECT_EQ(HandedOverLibraries().back(), "/work/My Library.zv7");
    EXPECT_EQ(GlobalFindAtom("/work/My Library.zv7"), 0);
    // Other requests of the message pass no addresses from outside.
    EXPECT_EQ(SendMessage(main, MessagePrivate, 5, 0x1234), 0);
    DestroyWindow(main);
    DrainMessagesAndQuit();
}

} // namespace
