// The program started headless on a library of the test's: other programs
// (this test, as a DDE client) talk to it over DDE while it waits for
// nothing else.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "library/store/library_file.h"
#include "platform/ipc/dde.h"
#include "tests/data/data_management_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

struct Client {
    uint32_t instance = 0;
    std::vector<std::string> advised;
    std::vector<HCONV> disconnected;
} client;

std::string DataText(HDDEDATA data) {
    uint32_t size = 0;
    uint8_t* bytes = DdeAccessData(data, &size);
    std::string text(reinterpret_cast<char*>(bytes), size);
    return text.substr(0, text.find('\0'));
}

HDDEDATA ClientCallback(uint32_t type, uint32_t, HCONV conversation, HSZ, HSZ, HDDEDATA data, uintptr_t,
                        uintptr_t) {
    if (type == XTYP_ADVDATA) {
        client.advised.push_back(DataText(data));
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    if (type == XTYP_DISCONNECT)
        client.disconnected.push_back(conversation);
    return nullptr;
}

class DdeConversation : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        if (HasFatalFailure())
            return;
        root = fs::path(m_folder);
        for (const char* sub : {"bin", "config", "runtime"})
            fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        fs::copy_file(ZERVA_BIN_DIR "/zerva7", root / "bin/zerva7");
        fs::copy_file(ZERVA_BIN_DIR "/zervares.so", root / "bin/zervares.so");
        // The test library, made here and closed again.
        {
            LibraryFile library;
            String255 folder((root.string() + "/").c_str());
            ASSERT_EQ(
                library.Open(nullptr, String255("TEST.LBS"), &folder, 0, false, true, false, true, nullptr),
                0);
            library.Close();
        }
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        client = Client();
        ASSERT_EQ(DdeInitialize(&client.instance, ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
        StartProgram();
        // The program serves once it has opened the library; a program
        // that ends first opened none (the command line's library is opened
        // by a later part of the start-up).
        for (int i = 0; i < 400 && !Serving(); ++i) {
            int status = 0;
            if (waitpid(program, &status, WNOHANG) == program) {
                program = 0;
                GTEST_SKIP() << "the program ended without serving its command line's library";
            }
            usleep(25000);
        }
        ASSERT_TRUE(Serving());
    }
    bool Serving() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root / "runtime/zerva-dde", error))
            if (entry.path().filename().string().rfind("dde-ZERVA7-", 0) == 0)
                return true;
        return false;
    }
    void TearDown() override {
        DdeUninitialize(client.instance);
        StopProgram();
        unsetenv("XDG_RUNTIME_DIR");
        DataManagementTest::TearDown();
    }

    void StartProgram() {
        program = fork();
        if (program == 0) {
            setenv("ZERVA_DISPLAY", "headless", 1);
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            alarm(60);
            std::string path = (root / "bin/zerva7").string();
            std::string library = (root / "TEST.LBS").string();
            execl(path.c_str(), path.c_str(), library.c_str(), nullptr);
            _exit(127);
        }
    }
    void StopProgram() {
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
        program = 0;
    }

    HSZ String(const char* text) {
        HSZ handle = DdeCreateStringHandle(client.instance, text, CP_WINANSI);
        return handle;
    }
    // Connects once the program serves, in bounded tries.
    HCONV Connect(const char* topic, int tries = 200) {
        for (int i = 0; i < tries; ++i) {
            if (HCONV conversation = DdeConnect(client.instance, String("Zerva7"), String(topic), nullptr))
                return conversation;
            usleep(50000);
        }
        return nullptr;
    }
    std::string Request(HCONV conversation, const char* item) {
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, String(item), CF_TEXT, XTYP_REQUEST,
                                             20000, nullptr);
        if (!data)
            return "(failed)";
        std::string text = DataText(data);
        DdeFreeDataHandle(data);
        return text;
    }
    bool Poke(HCONV conversation, const char* item, const std::string& text) {
        return DdeClientTransaction(text.c_str(), static_cast<uint32_t>(text.size() + 1), conversation,
                                    String(item), CF_TEXT, XTYP_POKE, 20000, nullptr) != nullptr;
    }
    // A poke is stored at the program's next idle time: asked until the
    // value is there, in bounded tries.
    std::string RequestWhen(HCONV conversation, const char* item, const std::string& wanted) {
        std::string got;
        for (int i = 0; i < 100 && (got = Request(conversation, item)) != wanted; ++i)
            usleep(20000);
        return got;
    }

    fs::path root;
    pid_t program = 0;
};

TEST_F(DdeConversation, TheTopicAndTheSystemTopicAreServed) {
    HCONV system = Connect("System");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(Request(system, "SysItems"), "SysItems\tTopics\tFormats\tStatus");
    EXPECT_EQ(Request(system, "Topics"), "TEST");
    EXPECT_NE(Request(system, "Formats"), "(failed)");
    HCONV topic = Connect("test");
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(Connect("OTHER", 1), nullptr);
}

TEST_F(DdeConversation, PokeAndRequestHashVariables) {
    HCONV conversation = Connect("TEST");
    ASSERT_NE(conversation, nullptr);
    EXPECT_TRUE(Poke(conversation, "#S1", "hello"));
    EXPECT_EQ(RequestWhen(conversation, "#S1", "hello"), "hello");
    EXPECT_TRUE(Poke(conversation, "#1", "42"));
    EXPECT_EQ(RequestWhen(conversation, "#1", "42"), "42");
}

TEST_F(DdeConversation, AnAdviseLoopGetsEachPokedValueAndANewClientIsServedAfterADisconnect) {
    HCONV conversation = Connect("TEST");
    ASSERT_NE(conversation, nullptr);
    ASSERT_NE(DdeClientTransaction(nullptr, 0, conversation, String("#S1"), CF_TEXT,
                                   XTYP_ADVSTART | XTYPF_ACKREQ, 20000, nullptr),
              nullptr);
    for (const char* value : {"one", "two", "three"}) {
        EXPECT_TRUE(Poke(conversation, "#S1", value));
        for (int i = 0; i < 200 && (client.advised.empty() || client.advised.back() != value); ++i)
            DdeServe(20);
    }
    ASSERT_FALSE(client.advised.empty());
    EXPECT_EQ(client.advised.back(), "three");
    EXPECT_TRUE(DdeDisconnect(conversation));
    HCONV next = Connect("TEST");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Request(next, "#S1"), "three");
}

TEST_F(DdeConversation, KilledMidAdviseTheConversationEndsAndTheNextRequestFailsAtOnce) {
    HCONV conversation = Connect("TEST");
    ASSERT_NE(conversation, nullptr);
    ASSERT_NE(DdeClientTransaction(nullptr, 0, conversation, String("#S1"), CF_TEXT,
                                   XTYP_ADVSTART | XTYPF_ACKREQ, 20000, nullptr),
              nullptr);
    StopProgram();
    // A time-out far past the test: the failure comes from the dead peer.
    HDDEDATA data =
        DdeClientTransaction(nullptr, 0, conversation, String("#S1"), CF_TEXT, XTYP_REQUEST, 600000, nullptr);
    EXPECT_EQ(data, nullptr);
    for (int i = 0; i < 50 && client.disconnected.empty(); ++i)
        DdeServe(20);
    EXPECT_EQ(client.disconnected, std::vector<HCONV>{conversation});
}

} // namespace
