// DDE between processes: a forked peer serves (or asks) while the test's
// process is the other side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/ipc/dde.h"
#include "platform/ipc/dde_frames.h"
#include "tests/platform/gui_test_support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// The serving peer registers under these names and the tests connect with them. String handles
// compare without case, so "testSERVER" and "sheet" reach the same service and topic.
const char* const Service = "TestServer";
const char* const Topic = "Sheet";

// ---- The serving peer ----

struct ServerState {
    // ServerCallback works from this one global. Serve, and each test that serves with
    // ServerCallback in its own process, assigns a fresh ServerState before DdeInitialize, so
    // nothing is left over from an earlier round or from the parent's copy.
    uint32_t instance = 0;
    HSZ service = nullptr;
    HSZ topic = nullptr;
    std::string value = "start";
    // A forked peer has its own copy of these counters, so a test can't read them directly; it
    // asks for them as the items "executes" and "disconnects".
    int executes = 0;
    int disconnects = 0;
    bool quit = false;
    // Set inside the callback but acted on by Serve's loop after DdeServe returns, so the "drop"
    // execute is answered before its conversation is ended.
    bool dropAll = false;
    // Filled at each confirmed connect and emptied only after a drop. A handle stays here when its
    // client disconnects first, so the list may name conversations that have already ended.
    std::vector<HCONV> conversations;
    // The other program's service, asked back from inside a poke.
    std::string askBack;
} server;

// The size counts the closing NUL: "hello" goes out as 6 bytes.
HDDEDATA TextData(uint32_t instance, const std::string& text, HSZ item) {
    return DdeCreateDataHandle(instance, text.c_str(), static_cast<uint32_t>(text.size() + 1), 0, item,
                               CF_TEXT, 0);
}

// Copies the bytes out and cuts at the first NUL, so "one" sent as 4 bytes comes back as 3
// characters; without a NUL, find gives npos and the whole text stays. The data handle isn't freed
// here: that is left to whoever owns it.
std::string DataText(HDDEDATA data) {
    uint32_t size = 0;
    uint8_t* bytes = DdeAccessData(data, &size);
    std::string text(reinterpret_cast<char*>(bytes), size);
    DdeUnaccessData(data);
    return text.substr(0, text.find('\0'));
}

// Looks the handle up in server.instance, so that must be the instance the callback runs for. A
// 256-character string gets no handle, as DdeStringTest expects, so a name and its NUL fit the
// buffer.
std::string Name(HSZ handle) {
    char text[256];
    DdeQueryString(server.instance, handle, text, sizeof text, CP_WINANSI);
    return text;
}

HDDEDATA ServerCallback(uint32_t type, uint32_t format, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                        uintptr_t, uintptr_t) {
    switch (type) {
    case XTYP_CONNECT:
        // A connect passes the topic in hsz1 and the service in hsz2; only the topic is checked.
        // The answer is a plain yes or no, carried as 1 or 0 in the handle type.
        return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, server.topic) == 0 ? 1 : 0);
    case XTYP_WILDCONNECT: {
        // A client that left the service or topic empty is answered with a list of the pairs on
        // offer. The null pair ends the list and must be within the size passed.
        HSZPAIR pairs[2] = {{server.service, server.topic}, {nullptr, nullptr}};
        return DdeCreateDataHandle(server.instance, pairs, sizeof pairs, 0, nullptr, 0, 0);
    }
    case XTYP_CONNECT_CONFIRM:
        server.conversations.push_back(conversation);
        return nullptr;
    case XTYP_DISCONNECT:
        ++server.disconnects;
        return nullptr;
    // A client's request and the library's question after DdePostAdvise share this branch, so an
    // advise loop delivers exactly what a request would return.
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
        if (format != CF_TEXT)
            return nullptr;
        std::string item = Name(hsz2);
        if (item == "value")
            return TextData(server.instance, server.value, hsz2);
        if (item == "executes")
            return TextData(server.instance, std::to_string(server.executes), hsz2);
        if (item == "disconnects")
            return TextData(server.instance, std::to_string(server.disconnects), hsz2);
        // SIGKILL leaves no time to answer or to say goodbye: the client learns of it only because
        // the system closes the dead process's socket.
        if (item == "die")
            kill(getpid(), SIGKILL);
        return nullptr;
    }
    case XTYP_POKE: {
        std::string item = Name(hsz2);
        if (item == "value") {
            // The new text must be stored before DdePostAdvise, because the data for the advise
            // loops is read from server.value by the XTYP_ADVREQ branch.
            server.value = DataText(data);
            DdePostAdvise(server.instance, server.topic, hsz2);
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
        if (item == "ask" && !server.askBack.empty()) {
            // Asks the program that is waiting for this poke's answer.
            HSZ other = DdeCreateStringHandle(server.instance, server.askBack.c_str(), CP_WINANSI);
            HSZ topic = DdeCreateStringHandle(server.instance, Topic, CP_WINANSI);
            // This is a whole client conversation run from inside the callback. It can succeed
            // only if the other program serves requests while it waits for its own poke, which is
            // what the test is after.
            HCONV back = DdeConnect(server.instance, other, topic, nullptr);
            HSZ value = DdeCreateStringHandle(server.instance, "value", CP_WINANSI);
            HDDEDATA got =
                back ? DdeClientTransaction(nullptr, 0, back, value, CF_TEXT, XTYP_REQUEST, 10000, nullptr)
                     : nullptr;
            // A failed connect and a failed request both leave "not asked"; if the other side
            // holds "mine", the value becomes "asked:mine". The test reads it back with an
            // ordinary request afterwards.
            server.value = got ? "asked:" + DataText(got) : "not asked";
            if (got)
                DdeFreeDataHandle(got);
            if (back)
                DdeDisconnect(back);
            DdeFreeStringHandle(server.instance, other);
            DdeFreeStringHandle(server.instance, topic);
            DdeFreeStringHandle(server.instance, value);
            return reinterpret_cast<HDDEDATA>(DDE_FACK);
        }
        // A null answer tells the client that the poke was not processed, so a poke to an unknown
        // item fails there.
        return nullptr;
    }
    case XTYP_EXECUTE: {
        // Counted before the text is looked at, so an execute that throws below is counted too;
        // the unwinding test relies on reading "1" afterwards.
        ++server.executes;
        std::string text = DataText(data);
        if (text == "quit")
            server.quit = true;
        if (text == "drop")
            server.dropAll = true;
        // For a test whose own process serves from its message loop: 7 comes back as the wParam of
        // WM_QUIT.
        if (text == "post quit")
            PostQuitMessage(7);
        if (text == "unwind")
            throw std::runtime_error("unwound"); // as a fatal error does
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_ADVSTART:
        // Only "value" may be watched. An advise loop on another item is refused here, and the
        // client's XTYP_ADVSTART returns null.
        return reinterpret_cast<HDDEDATA>(Name(hsz2) == "value" ? 1 : 0);
    default:
        return nullptr;
    }
}

// Registers the service and serves until told to quit; answers the exit
// status.
int Serve(uint32_t flags, int ready, const std::string& askBack) {
    // Runs in the forked child, where the globals are copies of the parent's, so they are reset
    // first. The statuses 10, 11 and 12 tell which step of the start failed.
    server = ServerState();
    server.askBack = askBack;
    const std::string service = Service;
    if (DdeInitialize(&server.instance, ServerCallback, flags, 0) != DMLERR_NO_ERROR)
        return 10;
    server.service = DdeCreateStringHandle(server.instance, service.c_str(), CP_WINANSI);
    server.topic = DdeCreateStringHandle(server.instance, Topic, CP_WINANSI);
    // Both string handles must exist by now: once the name is registered a client may connect, and
    // the callback compares against server.topic.
    if (!DdeNameService(server.instance, server.service, nullptr, DNS_REGISTER))
        return 11;
    char byte = 'r';
    // Sent only after registration, so when StartServer has read this byte a connect will find the
    // service.
    if (write(ready, &byte, 1) != 1)
        return 12;
    close(ready);
    while (!server.quit) {
        // The loop is the recovery point a fatal error returns to.
        try {
            // Waits without a time limit. quit and dropAll are looked at only between calls, so
            // the loop depends on DdeServe returning once it has done some work.
            DdeServe(-1);
        } catch (const std::runtime_error&) {
        }
        if (server.dropAll) {
            server.dropAll = false;
            for (HCONV c : server.conversations)
                DdeDisconnect(c);
            // Emptied so that a later drop does not end the same handles again.
            server.conversations.clear();
        }
    }
    DdeUninitialize(server.instance);
    return 0;
}

// ---- The test's side ----

struct ClientState {
    // Texts in order of arrival, so a test can check both the number and the order of the updates.
    std::vector<std::string> advised;
    // Holds the conversations ended by the other side. A conversation this side ends with
    // DdeDisconnect is not reported to its own callback.
    std::vector<HCONV> disconnected;
    // The fixture's helpers and TearDown work on this instance. Tests that replace the client with
    // a serving instance store the new one here, so both go on working.
    uint32_t instance = 0;
} client;

HDDEDATA ClientCallback(uint32_t type, uint32_t, HCONV conversation, HSZ, HSZ, HDDEDATA data, uintptr_t,
                        uintptr_t) {
    if (type == XTYP_ADVDATA) {
        client.advised.push_back(DataText(data));
        // The advise loops are started with XTYPF_ACKREQ, so the server expects this
        // acknowledgement for the data it sends.
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    if (type == XTYP_DISCONNECT)
        client.disconnected.push_back(conversation);
    return nullptr;
}

class DdeTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int round = 0;
        // The process id and the round give each test a folder of its own. A connect with an empty
        // service name takes any server it finds, so a socket from another test or run would spoil
        // the result.
        folder = fs::temp_directory_path() /
                 ("zerva-dde-test-" + std::to_string(getpid()) + "-" + std::to_string(++round));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        // Set before any fork, so the peers inherit it and both sides look for sockets in the same
        // folder.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        client = ClientState();
        ASSERT_EQ(DdeInitialize(&client.instance, ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    }
    void TearDown() override {
        DdeUninitialize(client.instance);
        // Serve loops until it is told to quit, so the peers are killed, then reaped so that no
        // zombies stay. A child already reaped must be out of this list, or the signal could hit a
        // process that has since been given the same id.
        for (pid_t peer : peers) {
            kill(peer, SIGKILL);
            waitpid(peer, nullptr, 0);
        }
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(folder);
    }

    // Starts a serving peer and waits until its service is registered.
    pid_t StartServer(uint32_t flags = 0, const std::string& askBack = {}) {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            // _exit keeps the child from returning into the test runner and from flushing output
            // buffers copied from the parent.
            _exit(Serve(flags, pipeEnds[1], askBack));
        }
        // The parent's write end must be closed before the read. If the child fails before it is
        // ready, the last writer is then gone and read returns 0, which fails the expectation;
        // otherwise it would block for ever.
        close(pipeEnds[1]);
        char byte = 0;
        EXPECT_EQ(read(pipeEnds[0], &byte, 1), 1);
        close(pipeEnds[0]);
        peers.push_back(child);
        return child;
    }

    // The string is made in client.instance as it stands at the call, so a test that swaps the
    // instance must do so before it uses the helpers.
    HSZ String(const char* text) {
        HSZ handle = DdeCreateStringHandle(client.instance, text, CP_WINANSI);
        handles.push_back(handle);
        return handle;
    }
    // A null name is passed on as a null handle, which means any service or any topic.
    HCONV Connect(const char* service, const char* topic) {
        return DdeConnect(client.instance, service ? String(service) : nullptr,
                          topic ? String(topic) : nullptr, nullptr);
    }
    // The text requested, or "(failed)".
    std::string Request(HCONV conversation, const char* item, uint32_t timeout = 10000) {
        // A request sends no data, hence the null and 0. The handle returned belongs to the
        // caller, so it is freed once the text has been copied.
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, String(item), CF_TEXT, XTYP_REQUEST,
                                             timeout, nullptr);
        if (!data)
            return "(failed)";
        std::string text = DataText(data);
        DdeFreeDataHandle(data);
        return text;
    }
    bool Poke(HCONV conversation, const char* item, const std::string& text, uint32_t* result = nullptr) {
        // The data goes with its NUL, as in TextData. The return value only says whether the poke
        // was accepted; the acknowledgement flags, such as DDE_FACK, arrive in result.
        return DdeClientTransaction(text.c_str(), static_cast<uint32_t>(text.size() + 1), conversation,
                                    String(item), CF_TEXT, XTYP_POKE, 10000, result) != nullptr;
    }
    bool Execute(HCONV conversation, const std::string& text) {
        // An execute has no item and no format: the command text itself travels as the data.
        return DdeClientTransaction(text.c_str(), static_cast<uint32_t>(text.size() + 1), conversation,
                                    nullptr, 0, XTYP_EXECUTE, 10000, nullptr) != nullptr;
    }
    // Pumps until the condition holds, in bounded rounds.
    bool PumpUntil(const std::function<bool()>& done) {
        // At most 200 waits of 50 milliseconds, about 10 seconds plus whatever the condition
        // itself takes. The final done() counts a condition that came true in the last round.
        for (int round = 0; round < 200 && !done(); ++round)
            DdeServe(50);
        return done();
    }
    // Pumps until the child ends; its exit status.
    int ServeUntilExit(pid_t child) {
        for (;;) {
            // Serving and checking take turns because the child may be waiting for this process to
            // handle its connection; a blocking waitpid would leave both waiting. A child ended by
            // a signal gives -1.
            DdeServe(20);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                peers.erase(std::remove(peers.begin(), peers.end(), child), peers.end());
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
    }

    fs::path folder;
    std::vector<pid_t> peers;
    std::vector<HSZ> handles;
};

TEST(DdeStringTest, HandlesCompareWithoutCaseAndLiveUntilFreedAsOftenAsKept) {
    uint32_t instance = 0;
    ASSERT_EQ(DdeInitialize(&instance, ClientCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    HSZ a = DdeCreateStringHandle(instance, "Sales", CP_WINANSI);
    HSZ b = DdeCreateStringHandle(instance, "SALES", CP_WINANSI);
    HSZ c = DdeCreateStringHandle(instance, "Orders", CP_WINANSI);
    EXPECT_EQ(DdeCmpStringHandles(a, b), 0);
    // The order is alphabetical: "Sales" comes after "Orders", giving 1, and the reverse gives -1.
    // A null handle sorts before a real one.
    EXPECT_EQ(DdeCmpStringHandles(a, c), 1);
    EXPECT_EQ(DdeCmpStringHandles(c, a), -1);
    EXPECT_EQ(DdeCmpStringHandles(nullptr, a), -1);
    char text[4];
    // Without a buffer the call returns the full length, 5. With 4 bytes it writes 3 characters
    // and the NUL, and returns 3.
    EXPECT_EQ(DdeQueryString(instance, a, nullptr, 0, CP_WINANSI), 5u);
    EXPECT_EQ(DdeQueryString(instance, a, text, sizeof text, CP_WINANSI), 3u);
    EXPECT_STREQ(text, "Sal");
    // Creating counts one use and keeping a second. The first free leaves one, so the length is
    // still 6; the second frees the string, and the query gives 0.
    EXPECT_TRUE(DdeKeepStringHandle(instance, c));
    EXPECT_TRUE(DdeFreeStringHandle(instance, c));
    EXPECT_EQ(DdeQueryString(instance, c, nullptr, 0, CP_WINANSI), 6u);
    EXPECT_TRUE(DdeFreeStringHandle(instance, c));
    EXPECT_EQ(DdeQueryString(instance, c, nullptr, 0, CP_WINANSI), 0u);
    EXPECT_EQ(DdeCreateStringHandle(instance, std::string(256, 'x').c_str(), CP_WINANSI), nullptr);
    DdeUninitialize(instance);
}

TEST_F(DdeTest, AServiceWhoseSocketNameIsTooLongIsRefusedAndTold) {
    // This folder name alone has 100 characters and the fixture's folder adds more than 15, which
    // passes the 108 bytes a Unix socket address holds on Linux. As a single name it is still
    // short enough for the file system to create.
    fs::path deep = folder / std::string(100, 'd');
    fs::create_directories(deep);
    fs::permissions(deep, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    // Hides the global server in this test. ClientCallback uses neither of them, so only the
    // instance field matters here.
    ServerState server;
    ASSERT_EQ(DdeInitialize(&server.instance, ClientCallback, 0, 0), DMLERR_NO_ERROR);
    HSZ name = DdeCreateStringHandle(server.instance, "ZervaDeep", CP_WINANSI);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DdeNameService(server.instance, name, nullptr, DNS_REGISTER), nullptr);
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(DdeGetLastError(server.instance), static_cast<uint32_t>(DMLERR_SYS_ERROR));
    EXPECT_NE(told.find("too long a name"), std::string::npos) << told;
    DdeFreeStringHandle(server.instance, name);
    DdeUninitialize(server.instance);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

TEST_F(DdeTest, ConnectFailsWithoutAServerAndWhenTheCallbackRefusesTheTopic) {
    EXPECT_EQ(Connect(Service, Topic), nullptr);
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_NO_CONV_ESTABLISHED);
    StartServer();
    // Here the service is found but the callback refuses the topic; the next line asks for a
    // service that is not registered.
    EXPECT_EQ(Connect(Service, "Other"), nullptr);
    EXPECT_EQ(Connect("NoSuchService", Topic), nullptr);
    HCONV conversation = Connect("testSERVER", "sheet");
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(Request(conversation, "value"), "start");
}

// A child forked while the program talks DDE starts with none of it: its
// parent's instance and conversation are not the child's, and the parent's
// conversation goes on.
TEST_F(DdeTest, AForkedChildStartsWithoutItsParentsInstancesAndConversations) {
    StartServer();
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    // Makes sure the parent really holds sockets; otherwise the child's !DdeHasSockets() would
    // prove nothing.
    ASSERT_TRUE(DdeHasSockets());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's memory still holds the parent's instance number, but it must no longer be a
        // valid instance there.
        bool fresh =
            !DdeHasSockets() && DdeCreateStringHandle(client.instance, "Item", CP_WINANSI) == nullptr;
        _exit(fresh ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw its parent's DDE state as its own";
    // Asked after the child has ended, so any harm its start or exit did to the shared connection
    // would show.
    EXPECT_EQ(Request(conversation, "value"), "start");
}

TEST_F(DdeTest, AnEmptyServiceOrTopicFindsAnyServerAndTopic) {
    StartServer();
    struct Case {
        const char* service;
        const char* topic;
    } cases[] = {{nullptr, nullptr}, {Service, nullptr}, {nullptr, Topic}};
    // Each case must end at the same peer, since it is the only server in this test's folder.
    for (const Case& c : cases) {
        HCONV conversation = Connect(c.service, c.topic);
        ASSERT_NE(conversation, nullptr) << (c.service ? c.service : "-") << " " << (c.topic ? c.topic : "-");
        EXPECT_EQ(Request(conversation, "value"), "start");
        DdeDisconnect(conversation);
    }
}

TEST_F(DdeTest, RequestPokeExecuteAndAnAdviseLoop) {
    StartServer();
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    uint32_t result = 0;
    EXPECT_TRUE(Poke(conversation, "value", "hello", &result));
    EXPECT_EQ(result, DDE_FACK);
    EXPECT_EQ(Request(conversation, "value"), "hello");
    EXPECT_EQ(Request(conversation, "unknown"), "(failed)");
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_NOTPROCESSED);
    EXPECT_FALSE(Poke(conversation, "unknown", "x"));

    // "[run]" is none of the words the callback knows, so it is only counted and acknowledged.
    EXPECT_TRUE(Execute(conversation, "[run]"));
    EXPECT_EQ(Request(conversation, "executes"), "1");

    EXPECT_EQ(DdeClientTransaction(nullptr, 0, conversation, String("unknown"), CF_TEXT,
                                   XTYP_ADVSTART | XTYPF_ACKREQ, 10000, nullptr),
              nullptr);
    ASSERT_NE(DdeClientTransaction(nullptr, 0, conversation, String("value"), CF_TEXT,
                                   XTYP_ADVSTART | XTYPF_ACKREQ, 10000, nullptr),
              nullptr);
    EXPECT_TRUE(Poke(conversation, "value", "one"));
    EXPECT_TRUE(Poke(conversation, "value", "two"));
    // Updates are not answers to a transaction, so they may still be on their way when the pokes
    // return. Waiting for at least two and then comparing the whole list also catches an extra or
    // swapped one.
    ASSERT_TRUE(PumpUntil([] { return client.advised.size() >= 2; }));
    EXPECT_EQ(client.advised, (std::vector<std::string>{"one", "two"}));

    ASSERT_NE(DdeClientTransaction(nullptr, 0, conversation, String("value"), CF_TEXT, XTYP_ADVSTOP, 10000,
                                   nullptr),
              nullptr);
    EXPECT_TRUE(Poke(conversation, "value", "three"));
    EXPECT_EQ(Request(conversation, "value"), "three");
    // Takes in what has already arrived, without waiting. The request above was answered after the
    // poke, so an update set off by "three" would have been sent by then.
    DdeServe(0);
    EXPECT_EQ(client.advised.size(), 2u);
}

TEST_F(DdeTest, EitherSideMayDisconnect) {
    StartServer();
    HCONV first = Connect(Service, Topic);
    HCONV second = Connect(Service, Topic);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The client ends the first: the server hears of it, the client's
    // callback does not.
    EXPECT_TRUE(DdeDisconnect(first));
    EXPECT_EQ(Request(first, "value"), "(failed)");
    // The two conversations are separate connections, so the server may read this request before
    // it notices that the first has closed; hence the repeated asking.
    EXPECT_TRUE(PumpUntil([&] { return Request(second, "disconnects") == "1"; }));
    EXPECT_TRUE(client.disconnected.empty());
    // The server ends the second.
    EXPECT_TRUE(Execute(second, "drop"));
    ASSERT_TRUE(PumpUntil([] { return !client.disconnected.empty(); }));
    // An exact match: the first conversation, which this side ended itself, must not appear.
    EXPECT_EQ(client.disconnected, std::vector<HCONV>{second});
    EXPECT_EQ(Request(second, "value"), "(failed)");
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_NO_CONV_ESTABLISHED);
    // A new conversation is served after both.
    HCONV third = Connect(Service, Topic);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Request(third, "value"), "start");
}

TEST_F(DdeTest, FilterFlagsRefuseBeforeTheCallbackSeesTheTransaction) {
    StartServer(CBF_FAIL_EXECUTES | CBF_FAIL_POKES);
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    EXPECT_FALSE(Execute(conversation, "[run]"));
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_NOTPROCESSED);
    EXPECT_FALSE(Poke(conversation, "value", "changed"));
    // The count is still 0, so the refusal came from the flags and the callback never saw the
    // execute.
    EXPECT_EQ(Request(conversation, "executes"), "0");
    EXPECT_EQ(Request(conversation, "value"), "start");
}

TEST_F(DdeTest, AProgramTalksToItselfAndTwoProgramsAskEachOtherWithoutDeadlock) {
    // This process serves too: its own service, in the same instance.
    DdeUninitialize(client.instance);
    server = ServerState();
    ASSERT_EQ(DdeInitialize(&server.instance, ServerCallback, 0, 0), DMLERR_NO_ERROR);
    client.instance = server.instance;
    server.service = DdeCreateStringHandle(server.instance, "Self", CP_WINANSI);
    server.topic = DdeCreateStringHandle(server.instance, Topic, CP_WINANSI);
    ASSERT_NE(DdeNameService(server.instance, server.service, nullptr, DNS_REGISTER), nullptr);
    // Both ends are in this process, so the connect can succeed only if the waiting side runs the
    // serving callback itself.
    HCONV self = Connect("Self", Topic);
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(Poke(self, "value", "mine"));
    EXPECT_EQ(Request(self, "value"), "mine");

    // The peer, asked to poke "ask", asks this process back before it
    // answers; this process is waiting for that answer meanwhile.
    StartServer(0, "Self");
    HCONV peer = Connect(Service, Topic);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(Poke(peer, "ask", "x"));
    // Each process has its own server.value: this one holds "mine", the peer fetched it during the
    // poke and stored "asked:mine".
    EXPECT_EQ(Request(peer, "value"), "asked:mine");
}

TEST_F(DdeTest, APeerKilledMidTransactionFailsItAtOnceThenDisconnects) {
    StartServer();
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    // The time-out is far longer than any test: the failure comes from the
    // closed connection, not from the clock.
    EXPECT_EQ(Request(conversation, "die", 600000), "(failed)");
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_SERVER_DIED);
    // The loss is not reported to the callback from inside the failing transaction; it is held
    // until the next DdeServe.
    EXPECT_TRUE(client.disconnected.empty());
    DdeServe(0);
    EXPECT_EQ(client.disconnected, std::vector<HCONV>{conversation});
    EXPECT_EQ(Request(conversation, "value"), "(failed)");
}

TEST_F(DdeTest, TheHeadlessMessageQueueWaitsOnTheSocketsAndServesInsideItsPump) {
    setenv("ZERVA_DISPLAY", "headless", 1);
    // Closes a display an earlier test may have left open, so that OpenDisplay chooses again with
    // the variable just set.
    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
    DdeUninitialize(client.instance);
    server = ServerState();
    ASSERT_EQ(DdeInitialize(&server.instance, ServerCallback, 0, 0), DMLERR_NO_ERROR);
    client.instance = server.instance;
    server.service = DdeCreateStringHandle(server.instance, "Queue", CP_WINANSI);
    server.topic = DdeCreateStringHandle(server.instance, Topic, CP_WINANSI);
    ASSERT_NE(DdeNameService(server.instance, server.service, nullptr, DNS_REGISTER), nullptr);
    // Forked after the name is registered, so the child finds the socket. It inherits no DDE state
    // and must open its own instance; its connect is answered once this process pumps in
    // GetMessage.
    pid_t child = fork();
    if (child == 0) {
        uint32_t instance = 0;
        DdeInitialize(&instance, ClientCallback, APPCMD_CLIENTONLY, 0);
        HSZ service = DdeCreateStringHandle(instance, "Queue", CP_WINANSI);
        HSZ topic = DdeCreateStringHandle(instance, Topic, CP_WINANSI);
        HCONV conversation = DdeConnect(instance, service, topic, nullptr);
        const char text[] = "post quit";
        bool done = conversation && DdeClientTransaction(text, sizeof text, conversation, nullptr, 0,
                                                         XTYP_EXECUTE, 10000, nullptr) != nullptr;
        _exit(done ? 0 : 1);
    }
    peers.push_back(child);
    // Without DDE the headless queue would answer -1 at once: nothing else
    // can come. Here it waits for the peer, whose execute posts the quit.
    // Each round of DDE work is followed by an empty message, so that the
    // loop comes round to what the work left.
    MSG message;
    int got = 0;
    int rounds = 0;
    // GetMessage returns 0 for the quit, which ends the loop before rounds is raised, so rounds
    // counts just the empty messages. The limit of 100 keeps a quit that never comes from hanging
    // the test.
    while ((got = GetMessage(&message, nullptr, 0, 0)) > 0 && ++rounds < 100)
        EXPECT_EQ(message.message, WM_NULL);
    EXPECT_EQ(got, 0);
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(server.executes, 1);
    int status = 0;
    // This process no longer serves here, so the child must already have the answer to its
    // execute. The list is then cleared so that TearDown does not signal a reaped child.
    waitpid(child, &status, 0);
    peers.clear();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CloseDisplay();
}

TEST_F(DdeTest, AnErrorUnwindingOutOfTheServersCallbackFailsTheTransactionAtOnce) {
    StartServer();
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    // Far past any test's length: the failure is the server's answer.
    EXPECT_EQ(DdeClientTransaction("unwind", 7, conversation, nullptr, 0, XTYP_EXECUTE, 600000, nullptr),
              nullptr);
    EXPECT_EQ(DdeGetLastError(client.instance), DMLERR_NOTPROCESSED);
    // The server goes on serving, this conversation too.
    EXPECT_EQ(Request(conversation, "executes"), "1");
}

TEST_F(DdeTest, AWaitingTransactionDispatchesTheProgramsMessagesButLeavesTheQuit) {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
    gui_test::RegisterSceneClasses();
    HWND window = CreateWindowEx(0, "GuiTestMain", "Waiting", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    StartServer();
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    // Creating the window may log messages of its own, so the log starts empty just before the
    // post.
    gui_test::Log().clear();
    // Both are queued before the request, so they are waiting when the transaction starts to wait
    // for its answer.
    PostMessage(window, WM_USER + 7, 1, 2);
    PostQuitMessage(3);
    EXPECT_EQ(Request(conversation, "value"), "start");
    bool dispatched = false;
    for (const gui_test::Noted& noted : gui_test::Log())
        dispatched = dispatched || (noted.window == window && noted.message == WM_USER + 7);
    EXPECT_TRUE(dispatched);
    MSG message;
    // A wait that took the quit out of the queue would leave the program's main loop running, so
    // it must still be here.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    DestroyWindow(window);
    CloseDisplay();
}

// Connects to the socket of a service in the folder without the DDE layer.
int RawConnect(const fs::path& folder, const char* prefix) {
    for (const auto& entry : fs::directory_iterator(folder / "zerva-dde")) {
        // Only the start of the file name is compared, since the service name, in capitals, is
        // followed by a part the tests don't know. The caller owns the descriptor returned; -1
        // means nothing could be reached.
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the array, into a zeroed struct, so the path always ends in a NUL.
        std::strncpy(address.sun_path, entry.path().c_str(), sizeof address.sun_path - 1);
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return s;
        close(s);
    }
    return -1;
}

// Whether the peer closed the connection without sending a frame.
bool ClosedUnanswered(int s) {
    // A server that neither answers nor closes makes recv fail after 20 seconds, which counts as
    // false instead of hanging the test.
    timeval limit{20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    ssize_t got = recv(s, &byte, 1, 0);
    // A close with our bytes unread arrives as a reset.
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

TEST_F(DdeTest, AMalformedFrameEndsItsConversationAndTheServerServesTheNext) {
    StartServer();
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(24, 0)); // kind 0
    DdeFrame transactionFirst;
    transactionFirst.kind = 'X';
    transactionFirst.type = XTYP_REQUEST;
    bad.emplace_back();
    EncodeDdeFrame(transactionFirst, bad.back()); // not a connect request
    DdeFrame connect;
    connect.kind = 'C';
    connect.b = Topic;
    bad.emplace_back();
    EncodeDdeFrame(connect, bad.back());
    // Whatever the two bytes between them hold, and in either byte order, this reads as more than
    // two billion.
    bad.back()[20] = 0xFF; // a data length past the bound
    bad.back()[23] = 0x7F;
    bad.emplace_back();
    EncodeDdeFrame(connect, bad.back());
    bad.back()[1] = 1; // a reserved byte
    // Each frame gets a connection of its own to the same server, so every round also shows that
    // the server outlived the one before.
    for (const auto& bytes : bad) {
        int s = RawConnect(folder, "dde-TESTSERVER-");
        ASSERT_GE(s, 0);
        ASSERT_EQ(send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        EXPECT_TRUE(ClosedUnanswered(s));
        close(s);
    }
    HCONV conversation = Connect(Service, Topic);
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(Request(conversation, "value"), "start");
}

TEST_F(DdeTest, OnlyTheUsersOwnProcessesReachTheServiceOthersAreRefusedAndLogged) {
    // The sockets' folder is closed to everybody else.
    uint32_t instance = 0;
    server = ServerState();
    ASSERT_EQ(DdeInitialize(&instance, ServerCallback, 0, 0), DMLERR_NO_ERROR);
    // ServerCallback looks names up in server.instance, so it must be this second instance; the
    // fixture's client instance stays open beside it.
    server.instance = instance;
    server.service = DdeCreateStringHandle(instance, "Guarded", CP_WINANSI);
    server.topic = DdeCreateStringHandle(instance, Topic, CP_WINANSI);
    ASSERT_NE(DdeNameService(instance, server.service, nullptr, DNS_REGISTER), nullptr);
    struct stat status;
    ASSERT_EQ(stat((folder / "zerva-dde").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    if (getuid() != 0) {
        DdeUninitialize(instance);
        GTEST_SKIP() << "another user's peer needs root to start";
    }
    // Opened up on purpose, so that the peer check alone must hold.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / "zerva-dde", fs::perms::all);
    // Connecting to a Unix socket needs write access to the socket file as well as a way through
    // the folders.
    for (const auto& entry : fs::directory_iterator(folder / "zerva-dde"))
        fs::permissions(entry.path(), fs::perms::all);
    testing::internal::CaptureStderr();
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it. The
        // exit statuses 20, 21 and 22 tell the failing steps apart.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(20);
        int s = RawConnect(folder, "dde-GUARDED-");
        if (s < 0)
            _exit(21);
        std::vector<uint8_t> bytes;
        DdeFrame connect;
        connect.kind = 'C';
        connect.b = Topic;
        EncodeDdeFrame(connect, bytes);
        // The server may already have closed the connection. Without MSG_NOSIGNAL the send would
        // then kill the child with SIGPIPE, and its status would be lost.
        send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        _exit(ClosedUnanswered(s) ? 0 : 22);
    }
    peers.push_back(child);
    EXPECT_EQ(ServeUntilExit(child), 0);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("another user was refused (uid 65534)"), std::string::npos) << logged;
    // No connect was confirmed to the callback, so the refusal came before any conversation
    // existed.
    EXPECT_TRUE(server.conversations.empty());
    DdeUninitialize(instance);
}

} // namespace
