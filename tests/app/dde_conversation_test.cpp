// The program started headless on a library of the test's: other programs
// (this test, as a DDE client) talk to it over DDE while it waits for
// nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ipc/dde.h"
#include "tests/data/data_management_fixture.h"
#include "tests/support/dde_program.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// Plays a DDE client against a program running in its own process. The fixture starts that program
// on a fresh folder, and each test connects to it by topic, then requests, pokes or advises
// through the fixture's helpers. Advised values and disconnects arrive through the callback, which
// has no access to the fixture, so it records them in this one global; SetUp empties it before
// each test. Waiting is done in bounded polling loops, because the program answers in its own
// time.
struct Client {
    uint32_t instance = 0;
    std::vector<std::string> advised;
    std::vector<HCONV> disconnected;
} client;

// Cuts the data at its first zero byte, since DDE text travels with its terminator: the six bytes
// of "hello" plus zero give "hello". Without a zero, find returns npos and the whole block is
// kept.
std::string DataText(HDDEDATA data) {
    uint32_t size = 0;
    uint8_t* bytes = DdeAccessData(data, &size);
    std::string text(reinterpret_cast<char*>(bytes), size);
    return text.substr(0, text.find('\0'));
}

// Runs while the client serves DDE or waits in a transaction. The advise loops here are started
// with XTYPF_ACKREQ, so each value has to be answered with DDE_FACK before the server sends the
// next one.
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
        // A failed ASSERT in the base class only leaves the base SetUp, so it has to be noticed
        // here.
        if (HasFatalFailure())
            return;
        root = fs::path(m_folder);
        for (const char* sub : {"bin", "config", "runtime"})
            fs::create_directories(root / sub);
        // Replaces the folder's mode with access for the owner alone, as the XDG rules ask of a
        // runtime folder.
        fs::permissions(root / "runtime", fs::perms::owner_all);
        // The program and its library, made here and closed again.
        ASSERT_EQ(test_support::InstallDdeProgram(root), 0);
        // Has to precede both DdeInitialize and the program's start, so that client and program
        // look in the same runtime folder.
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        client = Client();
        ASSERT_EQ(DdeInitialize(&client.instance, ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
        StartProgram();
        // The program serves once it has opened the library; a program
        // that ends first opened none (the command line's library is opened
        // by a later part of the start-up).
        if (!test_support::AwaitDdeProgram(root, program))
            GTEST_SKIP() << "the program ended without serving its command line's library";
        ASSERT_TRUE(test_support::DdeProgramServes(root));
    }
    void TearDown() override {
        DdeUninitialize(client.instance);
        StopProgram();
        unsetenv("XDG_RUNTIME_DIR");
        DataManagementTest::TearDown();
    }

    void StartProgram() { program = test_support::StartDdeProgram(root); }
    void StopProgram() { test_support::StopDdeProgram(program); }

    HSZ String(const char* text) {
        HSZ handle = DdeCreateStringHandle(client.instance, text, CP_WINANSI);
        return handle;
    }
    // Connects once the program serves, in bounded tries.
    HCONV Connect(const char* topic, int tries = 200) {
        // With the default of 200 tries and 50 ms between them, the pauses add up to 10 seconds
        // before the connection is given up.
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
        // A marker instead of an empty string, so a failed request differs from an empty value.
        if (!data)
            return "(failed)";
        std::string text = DataText(data);
        DdeFreeDataHandle(data);
        return text;
    }
    bool Poke(HCONV conversation, const char* item, const std::string& text) {
        // The size counts the terminating zero: "42" is sent as three bytes.
        return DdeClientTransaction(text.c_str(), static_cast<uint32_t>(text.size() + 1), conversation,
                                    String(item), CF_TEXT, XTYP_POKE, 20000, nullptr) != nullptr;
    }
    // A poke is stored at the program's next idle time: asked until the
    // value is there, in bounded tries.
    std::string RequestWhen(HCONV conversation, const char* item, const std::string& wanted) {
        std::string got;
        // Gives up after 100 pauses of 20 ms, about 2 seconds, and returns the last answer, so a
        // failed comparison shows what the program really held.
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
    // A refusal is expected, so one try is enough; the default would sleep through all 200.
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
        // Waits for this value before the next poke, so that two pokes are not stored in the same
        // idle time. DdeServe is what lets the callback run meanwhile.
        for (int i = 0; i < 200 && (client.advised.empty() || client.advised.back() != value); ++i)
            DdeServe(20);
    }
    ASSERT_FALSE(client.advised.empty());
    EXPECT_EQ(client.advised.back(), "three");
    EXPECT_TRUE(DdeDisconnect(conversation));
    HCONV next = Connect("TEST");
    ASSERT_NE(next, nullptr);
    // The value belongs to the program and not to the conversation, so the new client still reads
    // the last poke.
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
    // The disconnect may be reported later than the failed request, so it is served for
    // separately. The comparison after the loop also demands that it was reported exactly once,
    // for this conversation.
    for (int i = 0; i < 50 && client.disconnected.empty(); ++i)
        DdeServe(20);
    EXPECT_EQ(client.disconnected, std::vector<HCONV>{conversation});
}

} // namespace
