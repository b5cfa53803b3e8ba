// Mutated frames sent to a serving DDE instance of this process over its
// own socket: valid conversations (connect, requests, pokes, executes,
// advise starts and acknowledgements) with bytes changed, lengths changed,
// frames cut short or glued together. The server must never crash or draw
// a sanitizer report, must end only the conversation that sent the bad
// frame, and must serve a sound client afterwards. Random bytes also go
// straight into the frame reader.
//
//   fuzz_dde_frames [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/dde.h"
#include "platform/ipc/dde_frames.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

using namespace platform;

namespace {

// Runs server and clients on one thread: main registers the service with Serve as its callback,
// then loops until the time is up, feeding mutated bytes from Conversation through plain sockets.
// Feed alternates between sending, letting the server work through DdeServe and draining its
// answers, so neither side waits for the other. The handles and the value here are shared by main
// and Serve, and topic has to be set before the first connection is served. SoundClientServed
// checks now and then, and once at the end, that a proper client still gets an answer.
uint32_t instance = 0;
HSZ topic = nullptr;
std::string value = "start";

HDDEDATA Serve(uint32_t type, uint32_t format, HCONV, HSZ hsz1, HSZ, HDDEDATA data, uintptr_t, uintptr_t) {
    switch (type) {
    case XTYP_CONNECT:
        // The compare gives 0 for equal handles, so a matching topic answers 1 and accepts. The
        // service name is not looked at.
        return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, topic) == 0 ? 1 : 0);
    case XTYP_WILDCONNECT: {
        HSZPAIR pairs[2] = {{nullptr, topic}, {nullptr, nullptr}};
        return DdeCreateDataHandle(instance, pairs, sizeof pairs, 0, nullptr, 0, 0);
    }
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
        // The added 1 sends the closing null too: "start" goes out as 6 bytes. Other formats, such
        // as the CF_DIB that Conversation mixes in, get no data.
        return format == CF_TEXT
                   ? DdeCreateDataHandle(instance, value.c_str(), static_cast<uint32_t>(value.size() + 1), 0,
                                         nullptr, CF_TEXT, 0)
                   : nullptr;
    case XTYP_POKE: {
        uint32_t size = 0;
        uint8_t* bytes = DdeAccessData(data, &size);
        value.assign(reinterpret_cast<char*>(bytes), size);
        // Cuts at the first null, so "ab", a null and "c" leave "ab". Without a null, find gives
        // npos and the whole text stays.
        value = value.substr(0, value.find('\0'));
        // Must follow the store above: the advise makes the server ask Serve for the item with
        // XTYP_ADVREQ, which answers from value. The null item stands for all items of the topic.
        DdePostAdvise(instance, topic, nullptr);
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_EXECUTE:
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    case XTYP_ADVSTART:
        return reinterpret_cast<HDDEDATA>(1);
    default:
        return nullptr;
    }
}

DdeFrame Frame(char kind, uint16_t type, uint16_t format, uint32_t serial, const std::string& a,
               const std::string& b, const std::string& data) {
    DdeFrame f;
    f.kind = kind;
    f.type = type;
    f.format = format;
    f.serial = serial;
    f.a = a;
    f.b = b;
    f.data.assign(data.begin(), data.end());
    return f;
}

// A conversation as a client would hold it, then mutated.
std::vector<uint8_t> Conversation(std::mt19937& random) {
    std::vector<uint8_t> bytes;
    EncodeDdeFrame(Frame('C', 0, 0, 1, random() % 4 ? "FUZZ" : "", random() % 4 ? "Topic" : "", ""), bytes);
    // Advise starts come in two forms, one asking for acknowledgements and one announcing changes
    // without data. The index below is taken modulo 6, so it has to follow the length of this
    // table.
    static const uint16_t types[] = {XTYP_REQUEST, XTYP_POKE,
                                     XTYP_EXECUTE, XTYP_ADVSTART | XTYPF_ACKREQ,
                                     XTYP_ADVSTOP, XTYP_ADVSTART | XTYPF_NODATA};
    int frames = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < frames; ++i) {
        uint16_t type = types[random() % 6];
        // A third of the payloads run up to 4999 bytes, the rest up to 15; both can be empty.
        std::string data(random() % 3 == 0 ? random() % 5000 : random() % 16, 'v');
        if (random() % 3 == 0)
            EncodeDdeFrame(Frame('E', 0, CF_TEXT, random(), "item", "", ""), bytes);
        else
            EncodeDdeFrame(Frame('X', type, random() % 4 ? CF_TEXT : CF_DIB, 2 + i, "item", "", data), bytes);
    }
    if (random() % 4 == 0)
        EncodeDdeFrame(Frame('Q', 0, 0, 0, "", "", ""), bytes);
    int mutations = static_cast<int>(random() % 6);
    // A cut at position 0 empties the buffer, and the next modulo by its size would then divide by
    // zero, hence the test on each turn.
    for (int i = 0; i < mutations && !bytes.empty(); ++i) {
        size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] = static_cast<uint8_t>(random());
            break;
        case 1: // a length field made large
            bytes[at] = 0xFF;
            break;
        case 2:
            bytes.resize(at);
            break;
        default:
            // Shifts everything behind it by one byte, so later frames are read out of step.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
            break;
        }
    }
    return bytes;
}

// Gives a descriptor the caller must close, or -1. It is non-blocking because the server runs on
// this same thread: a blocking send into a full buffer would never return.
int RawConnect(const std::string& path) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds; the zeroed structure supplies the closing null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Sends the bytes while the server serves, reading what it answers.
void Feed(int s, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    char sink[65536];
    // The limit of 200 rounds keeps a server that stops reading from holding the run forever.
    for (int round = 0; round < 200 && at < bytes.size(); ++round) {
        // The server may already have closed the connection over a bad frame. Without MSG_NOSIGNAL
        // that send would raise SIGPIPE and end the process.
        ssize_t sent = send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent > 0)
            at += static_cast<size_t>(sent);
        else if (sent < 0 && errno != EAGAIN)
            break;
        // After EAGAIN this gives the server a chance to empty the buffer before the next try.
        DdeServe(0);
        while (recv(s, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    // The last bytes may have gone out just before the loop ended, so the server gets three more
    // turns to work on them and answer.
    for (int round = 0; round < 3; ++round) {
        DdeServe(0);
        while (recv(s, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
}

// A sound client of another instance is served.
bool SoundClientServed() {
    uint32_t client = 0;
    if (DdeInitialize(&client, Serve, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return false;
    HSZ service = DdeCreateStringHandle(client, "FUZZ", CP_WINANSI);
    HSZ clientTopic = DdeCreateStringHandle(client, "Topic", CP_WINANSI);
    HSZ item = DdeCreateStringHandle(client, "item", CP_WINANSI);
    HCONV conversation = DdeConnect(client, service, clientTopic, nullptr);
    HDDEDATA data = conversation ? DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST,
                                                        5000, nullptr)
                                 : nullptr;
    // Only the presence of data counts, not its text, since an earlier mutated poke may have
    // changed value.
    bool ok = data != nullptr;
    if (data)
        DdeFreeDataHandle(data);
    DdeUninitialize(client);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 11));
    char pattern[] = "/tmp/zerva-fuzz-dde-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    // Set before the first DDE call, so that the runtime folder is the temporary one removed at
    // the end.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    DdeInitialize(&instance, Serve, 0, 0);
    HSZ service = DdeCreateStringHandle(instance, "FUZZ", CP_WINANSI);
    topic = DdeCreateStringHandle(instance, "Topic", CP_WINANSI);
    bool ok = DdeNameService(instance, service, nullptr, DNS_REGISTER) != nullptr;
    std::string path = DdeServiceSocketPath(instance, "FUZZ");
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (ok && std::chrono::steady_clock::now() < until) {
        // The reader alone, on random bytes.
        std::vector<uint8_t> noise(random() % 64);
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(random());
        DdeFrame frame;
        // Ends at the first answer other than Frame. A decoder that returned a frame without
        // taking its bytes out of noise would loop here forever.
        while (DecodeDdeFrame(noise, frame) == DdeDecoded::Frame) {
        }
        // A mutated conversation, or two at once.
        int s = RawConnect(path);
        // Opened before the first is fed, so in about one run of four the server holds two
        // connections at once. A failure here only skips the second one.
        int t = random() % 4 == 0 ? RawConnect(path) : -1;
        if (s < 0) {
            ok = false;
            break;
        }
        Feed(s, Conversation(random));
        if (t >= 0) {
            Feed(t, Conversation(random));
            close(t);
        }
        close(s);
        // Lets the server notice the closed sockets before the next round connects.
        DdeServe(0);
        if (++runs % 50 == 0)
            ok = SoundClientServed();
    }
    // Covers the runs since the last multiple of 50, and runs too short to reach one. An earlier
    // failure stays a failure.
    ok = ok && SoundClientServed();
    DdeUninitialize(instance);
    std::filesystem::remove_all(folder);
    std::printf("dde frames: %ld conversations fed%s\n", runs, ok ? "" : ", the server stopped serving");
    return ok ? 0 : 1;
}
