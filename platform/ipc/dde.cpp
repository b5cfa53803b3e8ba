/*
 * Carries DDE conversations between programs of one user over Unix stream sockets. Registering a
 * service binds a socket in a private folder, and a connecting client searches that folder, tries
 * the sockets whose names fit and sends a 'C' frame that the server's callback accepts or refuses.
 * From then on the client sends 'X' transactions answered by 'Y', while advise data travels as 'D'
 * and is acknowledged by 'E'. Everything rests on one per-process state without locks, and
 * incoming frames are read only while DdeServe or a waiting client call runs ServeOnce. Callbacks
 * run inside those rounds and may end conversations or instances, so code must look its
 * conversation up again by id after calling one.
 */
#include "platform/ipc/dde.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/dde_frames.h"
#include "platform/ipc/instance_channel.h"
#include "platform/ipc/socket_folder.h"

namespace platform {
namespace {

using Frame = DdeFrame;
using Decoded = DdeDecoded;
constexpr size_t HeaderSize = DdeFrameHeaderSize;

// ---- State ----

std::string Folded(const std::string& text) {
    // Folding goes byte for byte, so the length never changes: 0xE9 becomes 0xC9, 0x9A becomes
    // 0x8A, 0xFF becomes 0x9F, and 0xF7, the division sign, stays. The result is both the key of
    // stringsByText and part of the socket names, so client and server must fold alike or they
    // will not find each other.
    std::string out(text);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        // Windows-1252 letters: a-z and the accented range fold by 0x20.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = static_cast<char>(u - 0x20);
        else if (u == 0x9A || u == 0x9C || u == 0x9E)
            c = static_cast<char>(u - 0x10);
        else if (u == 0xFF)
            c = static_cast<char>(0x9F);
    }
    return out;
}

// The sizes can be compared first because folding keeps the length; this spares two copies for
// most unequal names.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Folded(a) == Folded(b);
}

// One interned text with its number of references. The text keeps the spelling of whoever created
// it first.
struct StringEntry {
    std::string text;
    int count = 0;
};

struct DataEntry {
    std::vector<uint8_t> bytes;
    uint32_t format = 0;
    // Set by HDATA_APPOWNED. TakeData then leaves the entry in place, so one handle can answer
    // several callbacks until DdeFreeDataHandle removes it.
    bool appOwned = false;
};

// A registered name with its listening socket. The path is kept because closing the descriptor
// does not remove the socket's file; unregistering has to unlink it.
struct Service {
    std::string name;
    std::string path;
    int fd = -1;
};

struct Instance {
    DdeCallbackFunction callback = nullptr;
    // The whole command given to DdeInitialize, so the CBF_ filters and APPCMD_CLIENTONLY are
    // tested in the same word.
    uint32_t flags = 0;
    // Stays until DdeGetLastError reads and resets it; a later call that succeeds does not clear
    // it.
    uint32_t lastError = 0;
    std::vector<Service> services;
};

// A server's advise link, kept here so that DdePostAdvise needs nothing of
// the application but the data.
struct AdviseLink {
    // Item (compared without case) and format together identify a link. A conversation holds one
    // link per pair, because XTYP_ADVSTART removes an equal one before adding.
    std::string item;
    uint32_t format = 0;
    uint32_t flags = 0; // XTYPF_ACKREQ, XTYPF_NODATA
    bool awaitingAck = false;
    bool pending = false; // newer data waits for the acknowledgement
    Frame pendingFrame;
};

// Connecting lasts until the 'A' frame is sent or taken in. Dead is final, but the entry stays in
// the map until DropConversation, so that a wait in progress can still see the end and any reply
// that came before it.
enum class ConversationState { Connecting, Up, Dead };

// One end of a connection. When a program connects to a service of its own process, the state
// holds two of these, one with client set and one without.
struct Conversation {
    uint32_t instance = 0;
    bool client = false;
    // Set to -1 once closed; ServeOnce, Send and Flush use that to pass over the conversation.
    int fd = -1;
    ConversationState state = ConversationState::Connecting;
    std::string service;
    std::string topic;
    // Each of the two handles holds one reference on its string, given back by DropConversation.
    HSZ serviceHandle = nullptr;
    HSZ topicHandle = nullptr;
    // Bytes received but not yet decoded; a frame may arrive in several pieces.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outSent = 0; // bytes of out already sent
    // Client: the serial awaited and the reply when it came.
    uint32_t awaited = 0;
    bool replied = false;
    Frame reply;
    std::vector<AdviseLink> links;
    // True only if the conversation was up when it ended, so a connect that never succeeded gives
    // the callback no XTYP_DISCONNECT.
    bool notifyDisconnect = false;
};

// All counters start at 1 because 0 has a meaning of its own: a null handle, no instance yet, no
// awaited serial, or a listening socket in ServeOnce.
struct DdeState {
    // The process this state was built for; State compares it with the current one to notice a
    // fork.
    pid_t owner = 0;
    uint32_t nextInstance = 1;
    uintptr_t nextString = 1;
    uintptr_t nextData = 1;
    uintptr_t nextConversation = 1;
    uint32_t nextSerial = 1;
    std::map<uint32_t, Instance> instances;
    std::map<uintptr_t, StringEntry> strings;
    std::map<std::string, uintptr_t> stringsByText;
    std::map<uintptr_t, DataEntry> data;
    std::map<uintptr_t, std::unique_ptr<Conversation>> conversations;
    // Ids of ended conversations whose callback has not been told yet, in the order they ended.
    std::deque<uintptr_t> disconnects;
    // The instance of every conversation that ended, so that a transaction
    // on it can still tell its instance why it failed.
    std::map<uintptr_t, uint32_t> ended;
    // Number of client waits in progress, nested ones included. While it is above 0 DdeServe holds
    // disconnects back, since delivering them would drop a conversation that a wait further up the
    // stack is still using.
    int waitDepth = 0;
};

// This process's id. getpid is a system call and the message pump asks for
// the state on every round, so the id is read once, and once more in a
// child made by fork.
pid_t& KnownProcess() {
    // 0 means not known. It is a separate function so that the fork handler and ThisProcess reach
    // the same variable.
    static pid_t known = 0;
    return known;
}

pid_t ThisProcess() {
    // The handler is installed once, at the first call, and runs in the child. If installing it
    // failed, the cached id could go stale after a fork, so getpid is then asked every time.
    static const bool forgottenInChildren = pthread_atfork(nullptr, nullptr, [] { KnownProcess() = 0; }) == 0;
    pid_t& known = KnownProcess();
    if (known == 0 || !forgottenInChildren)
        known = getpid();
    return known;
}

// The state of this process. A forked child starts afresh: what it
// inherited belongs to its parent (its sockets are closed here, never
// removed).
DdeState& State() {
    static DdeState state;
    // On the very first call the owner is 0, so the state is set up without closing anything. In a
    // child the owner is the parent's id and the inherited descriptors are closed first.
    if (state.owner != ThisProcess()) {
        if (state.owner != 0) {
            for (auto& [id, instance] : state.instances)
                for (Service& s : instance.services)
                    close(s.fd);
            for (auto& [id, c] : state.conversations)
                if (c->fd >= 0)
                    close(c->fd);
        }
        // Destroyed and rebuilt at the same address, so the static's destructor at exit still
        // finds a live object. The child starts with no instances and must call DdeInitialize
        // itself.
        state.~DdeState();
        new (&state) DdeState();
        state.owner = ThisProcess();
    }
    return state;
}

// The pointer holds until the instance is erased. A callback may call DdeUninitialize, so do not
// carry it across Call.
Instance* FindInstance(uint32_t id) {
    auto it = State().instances.find(id);
    return it == State().instances.end() ? nullptr : &it->second;
}

// The pointer survives the adding and removing of other conversations, but not DropConversation
// for this id.
Conversation* FindConversation(uintptr_t id) {
    auto it = State().conversations.find(id);
    return it == State().conversations.end() ? nullptr : it->second.get();
}

// A conversation handle is the id itself cast to a pointer type and is never dereferenced. Ids
// count upward, so an old handle is simply not found.
HCONV ConversationHandle(uintptr_t id) {
    return reinterpret_cast<HCONV>(id);
}
uintptr_t ConversationId(HCONV handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

// Points into the string table: copy the text if the handle might be freed before you are done
// with it.
const std::string* StringText(HSZ handle) {
    auto it = State().strings.find(reinterpret_cast<uintptr_t>(handle));
    return it == State().strings.end() ? nullptr : &it->second.text;
}

// Texts that differ only in case share one handle: after "Sheet", asking for "SHEET" gives the
// same handle with count 2, and its text stays "Sheet". Each call adds a reference that one
// FreeString must give back.
HSZ MakeString(const std::string& text) {
    DdeState& s = State();
    std::string key = Folded(text);
    auto found = s.stringsByText.find(key);
    if (found != s.stringsByText.end()) {
        ++s.strings[found->second].count;
        return reinterpret_cast<HSZ>(found->second);
    }
    uintptr_t id = s.nextString++;
    s.strings[id] = StringEntry{text, 1};
    s.stringsByText[key] = id;
    return reinterpret_cast<HSZ>(id);
}

bool FreeString(HSZ handle) {
    DdeState& s = State();
    auto it = s.strings.find(reinterpret_cast<uintptr_t>(handle));
    if (it == s.strings.end())
        return false;
    // The last reference removes both map entries. The folded text is the key MakeString used, so
    // the pair goes together and a later MakeString gets a new id.
    if (--it->second.count <= 0) {
        s.stringsByText.erase(Folded(it->second.text));
        s.strings.erase(it);
    }
    return true;
}

// The bytes are moved into a new entry. Whoever makes the handle must see that it is erased, by
// TakeData, DdeFreeDataHandle or directly.
HDDEDATA MakeData(std::vector<uint8_t> bytes, uint32_t format, bool appOwned) {
    DdeState& s = State();
    uintptr_t id = s.nextData++;
    s.data[id] = DataEntry{std::move(bytes), format, appOwned};
    return reinterpret_cast<HDDEDATA>(id);
}

DataEntry* FindData(HDDEDATA handle) {
    auto it = State().data.find(reinterpret_cast<uintptr_t>(handle));
    return it == State().data.end() ? nullptr : &it->second;
}

// The bytes of a data handle a callback answered; the handle is freed
// unless the application owns it.
bool TakeData(HDDEDATA handle, std::vector<uint8_t>& bytes, uint32_t& format) {
    DataEntry* entry = FindData(handle);
    if (!entry)
        return false;
    // Copied, not moved, because an application-owned entry must keep its bytes for the next use.
    bytes = entry->bytes;
    format = entry->format;
    if (!entry->appOwned)
        State().data.erase(reinterpret_cast<uintptr_t>(handle));
    return true;
}

// Does nothing when the instance is gone, so callers may use it after a wait in which the instance
// could have been uninitialized.
void SetError(uint32_t instance, uint32_t error) {
    if (Instance* i = FindInstance(instance))
        i->lastError = error;
}

// The monotonic clock, so that setting the system time neither shortens nor stretches a deadline.
int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Log(const char* what, long uid) {
    std::fprintf(stderr, "zerva7: DDE: %s (uid %ld)\n", what, uid);
}

// The folder of the services' sockets: a folder of ours that only we may
// enter, inside the instance channel's folder (both checked, see
// socket_folder.h).
std::string SocketFolder() {
    // An empty result means that there is no usable folder; DdeNameService and DdeConnect both
    // test for it before building a path.
    std::string base = InstanceChannelFolder();
    if (base.empty())
        return {};
    return MakePrivateSocketFolder(base + "/zerva-dde");
}

// "dde-" + the folded service, escaped, + "-".
std::string SocketPrefix(const std::string& service) {
    // "My App" gives "dde-MY%20APP-". Escaping keeps a slash out of the file name, and the closing
    // dash keeps "APP" from matching "APPLE". A dash inside a name is not escaped, so a search for
    // "A" also meets the sockets of "A-B"; ServeConnect compares the full names and refuses those.
    std::string out = "dde-";
    for (unsigned char c : Folded(service)) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out + "-";
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating null must fit as well: with the 108 bytes of sun_path on Linux, the longest
    // path is 107 bytes.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the peer of a connection runs as this user; the refusal of any
// other is logged.
bool PeerIsSameUser(int fd) {
    // Starts at -1 so that the log can tell a peer whose user could not be read from one that runs
    // as somebody else.
    long peer = -1;
    if (PeerIsSocketUser(fd, &peer))
        return true;
    Log(peer < 0 ? "a connection whose peer cannot be checked was refused"
                 : "a connection from another user was refused",
        peer);
    return false;
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// ---- Sending and ending ----

void Flush(Conversation& c) {
    while (c.outSent < c.out.size() && c.fd >= 0) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error instead of a SIGPIPE that
        // would end the program.
        ssize_t sent =
            send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A full socket keeps the rest queued, and ServeOnce calls again once it is writable.
            // On any other error the queue is dropped, since nothing more can leave; the
            // conversation is not ended here, but when reading finds the closed connection.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                c.out.clear();
                c.outSent = 0;
            }
            return;
        }
        c.outSent += static_cast<size_t>(sent);
    }
    // What left is dropped at once; a long tail is moved up only when half
    // of the buffer is spent, so that a large frame is not moved per send.
    if (c.outSent == c.out.size()) {
        c.out.clear();
        c.outSent = 0;
    } else if (c.outSent > c.out.size() / 2) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outSent));
        c.outSent = 0;
    }
}

void Send(Conversation& c, const Frame& f) {
    // Frames for an ended conversation vanish silently, so callers need not test for that first.
    if (c.fd < 0 || c.state == ConversationState::Dead)
        return;
    // Appended behind what is still queued: a partly sent frame is finished first and frames leave
    // in the order of the Send calls.
    EncodeDdeFrame(f, c.out);
    Flush(c);
}

// The conversation ends on this side: the socket closes, and the callback
// hears of it at the next pump when the conversation was up.
void EndConversation(uintptr_t id, Conversation& c) {
    // A second call must not get past here, or the id would be queued twice.
    if (c.state == ConversationState::Dead)
        return;
    // Read before the state is overwritten; it decides whether the callback is told.
    bool wasUp = c.state == ConversationState::Up;
    c.state = ConversationState::Dead;
    if (c.fd >= 0)
        close(c.fd);
    c.fd = -1;
    c.out.clear();
    c.outSent = 0;
    c.in.clear();
    c.links.clear();
    c.notifyDisconnect = wasUp;
    // The entry, its string handles and a reply already received stay until the queue is worked
    // off; WaitForReply may still want the reply.
    State().disconnects.push_back(id);
}

// Removes a conversation for good and tells no callback. Its id also leaves the disconnect queue,
// so a conversation closed by this side gives its own callback no XTYP_DISCONNECT.
void DropConversation(uintptr_t id) {
    DdeState& s = State();
    auto it = s.conversations.find(id);
    if (it == s.conversations.end())
        return;
    Conversation& c = *it->second;
    // DdeClientTransaction looks here to find which instance gets the error when an old handle is
    // used.
    s.ended[id] = c.instance;
    if (c.fd >= 0)
        close(c.fd);
    if (c.serviceHandle)
        FreeString(c.serviceHandle);
    if (c.topicHandle)
        FreeString(c.topicHandle);
    s.conversations.erase(it);
    s.disconnects.erase(std::remove(s.disconnects.begin(), s.disconnects.end(), id), s.disconnects.end());
}

HDDEDATA Call(uint32_t instance, uint32_t type, uint32_t format, HCONV conversation, HSZ hsz1, HSZ hsz2,
              HDDEDATA data, uintptr_t data1, uintptr_t data2) {
    // A missing instance answers null, which the callers treat like a callback that declined.
    Instance* i = FindInstance(instance);
    if (!i || !i->callback)
        return nullptr;
    return i->callback(type, format, conversation, hsz1, hsz2, data, data1, data2);
}

// ---- The server side ----

void Refuse(Conversation& c, const Frame& request) {
    // The server's entry stays in Connecting after a refusal. It goes when the client closes its
    // end, and as it was never up the callback hears nothing.
    Frame f;
    f.kind = 'R';
    f.serial = request.serial;
    Send(c, f);
}

// A connect request on a new server connection.
void ServeConnect(uintptr_t id, const Frame& request) {
    Conversation* c = FindConversation(id);
    Instance* instance = FindInstance(c->instance);
    pid_t peerPid = 0;
    ucred peer{};
    socklen_t size = sizeof peer;
    // When the peer's process cannot be read, peerPid stays 0 and the connection does not count as
    // one to itself.
    if (getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        peerPid = peer.pid;
    // The connect frame's value is the client's instance id. Both process and instance must match,
    // so two instances inside one process are not a connection to self.
    bool self = peerPid == getpid() && request.value == c->instance;
    if (!instance || (instance->flags & CBF_FAIL_CONNECTIONS) ||
        (self && (instance->flags & CBF_FAIL_SELFCONNECTIONS)) ||
        (!request.a.empty() && !SameText(request.a, c->service))) {
        Refuse(*c, request);
        return;
    }
    // Copied now, because the callback may drop the conversation that holds it.
    uint32_t instanceId = c->instance;
    HSZ service = MakeString(c->service);
    std::string topic = request.b;
    bool accepted = false;
    if (!topic.empty()) {
        HSZ topicHandle = MakeString(topic);
        // For a named topic any non-null answer accepts. The topic handle lives just for the call;
        // the conversation makes its own below.
        accepted =
            Call(instanceId, XTYP_CONNECT, 0, nullptr, topicHandle, service, nullptr, 0, self) != nullptr;
        FreeString(topicHandle);
    } else {
        // Any topic: the server names the pairs it serves; the first of
        // this service is taken.
        HDDEDATA pairs = Call(instanceId, XTYP_WILDCONNECT, 0, nullptr, nullptr, service, nullptr, 0, self);
        std::vector<uint8_t> bytes;
        uint32_t format = 0;
        if (pairs && TakeData(pairs, bytes, format)) {
            // The answer is an array of pairs ended by a pair of nulls or by the end of the data;
            // a last piece shorter than a pair is ignored.
            for (size_t at = 0; at + sizeof(HSZPAIR) <= bytes.size(); at += sizeof(HSZPAIR)) {
                HSZPAIR pair;
                std::memcpy(&pair, bytes.data() + at, sizeof pair);
                if (!pair.hszSvc && !pair.hszTopic)
                    break;
                const std::string* name = StringText(pair.hszSvc);
                const std::string* offered = StringText(pair.hszTopic);
                // A pair without a known service name fits any service, but a pair without a known
                // topic is passed over, as the conversation needs a topic to name.
                if (offered && (!name || SameText(*name, c->service))) {
                    topic = *offered;
                    accepted = true;
                    break;
                }
            }
        }
    }
    // The callback ran application code, which may have ended this conversation. The service
    // reference must then be given back here, since no conversation took it over.
    c = FindConversation(id);
    if (!c || c->state != ConversationState::Connecting) {
        FreeString(service);
        return;
    }
    if (!accepted) {
        FreeString(service);
        Refuse(*c, request);
        return;
    }
    c->state = ConversationState::Up;
    c->topic = topic;
    // The reference made by MakeString passes to the conversation here, so this path does not free
    // it.
    c->serviceHandle = service;
    c->topicHandle = MakeString(topic);
    Frame f;
    f.kind = 'A';
    f.serial = request.serial;
    // The names go back to the client because it may have asked with empty ones and learns here
    // what it was connected to.
    f.a = c->service;
    f.b = topic;
    Send(*c, f);
    // The confirmation follows the 'A' frame, so the client already has its answer on the way when
    // the callback runs. The instance is looked up again because the connect callback may have
    // removed it.
    Instance* again = FindInstance(instanceId);
    if (again && !(again->flags & CBF_SKIP_CONNECT_CONFIRMS))
        Call(instanceId, XTYP_CONNECT_CONFIRM, 0, ConversationHandle(id), c->topicHandle, c->serviceHandle,
             nullptr, 0, self);
}

// Has a second use besides the filter bit: 0 marks a type that no client may send, which
// ServeTransaction and DdeClientTransaction both test.
uint32_t FilterOf(uint32_t base) {
    switch (base) {
    case XTYP_REQUEST:
        return CBF_FAIL_REQUESTS;
    case XTYP_POKE:
        return CBF_FAIL_POKES;
    case XTYP_EXECUTE:
        return CBF_FAIL_EXECUTES;
    case XTYP_ADVSTART:
    case XTYP_ADVSTOP:
        return CBF_FAIL_ADVISES;
    default:
        return 0;
    }
}

// Sends one advise link's data, or keeps it while the previous data waits
// for its acknowledgement (newer data replaces what waits).
void SendAdvise(Conversation& c, AdviseLink& link, Frame f) {
    // At most one frame waits per link. If values 1, 2 and 3 are posted before the first is
    // acknowledged, 1 is sent, 2 is replaced by 3, and 3 goes out with the acknowledgement.
    if ((link.flags & XTYPF_ACKREQ) && link.awaitingAck) {
        link.pending = true;
        link.pendingFrame = std::move(f);
        return;
    }
    link.awaitingAck = (link.flags & XTYPF_ACKREQ) != 0;
    Send(c, f);
}

void ServeTransaction(uintptr_t id, const Frame& request) {
    Conversation* c = FindConversation(id);
    uint32_t instanceId = c->instance;
    Instance* instance = FindInstance(instanceId);
    // The two flags matter only for XTYP_ADVSTART, which stores them in the link; the callback
    // gets the bare type.
    uint32_t base = request.type & ~(XTYPF_ACKREQ | XTYPF_NODATA);
    Frame reply;
    reply.kind = 'Y';
    reply.serial = request.serial;
    uint32_t filter = FilterOf(base);
    if (filter == 0) {
        EndConversation(id, *c); // not a transaction a client sends
        return;
    }
    // The reply goes out with its value not filled in, counting on 0 in a fresh frame, which the
    // client reports as DMLERR_NOTPROCESSED.
    if (!instance || (instance->flags & filter)) {
        Send(*c, reply);
        return;
    }
    // An execute has no item; its command travels in the data.
    HSZ item = base == XTYP_EXECUTE ? nullptr : MakeString(request.a);
    HDDEDATA data = nullptr;
    if (base == XTYP_POKE || base == XTYP_EXECUTE)
        data = MakeData(request.data, request.format, false);
    HDDEDATA result = nullptr;
    try {
        result = Call(instanceId, base, base == XTYP_EXECUTE ? 0 : request.format, ConversationHandle(id),
                      c->topicHandle, item, data, 0, 0);
    } catch (...) {
        // A fatal error unwinds through here: the client hears of the
        // failure at once instead of waiting for its time-out.
        if (data)
            State().data.erase(reinterpret_cast<uintptr_t>(data));
        if (item)
            FreeString(item);
        if (Conversation* still = FindConversation(id))
            Send(*still, reply);
        throw;
    }
    // The handle was made for this one call, so a callback must copy what it wants to keep.
    if (data)
        State().data.erase(reinterpret_cast<uintptr_t>(data));
    // A callback may disconnect the conversation it was called for; then there is nobody left to
    // answer.
    c = FindConversation(id);
    if (!c || c->state != ConversationState::Up) {
        if (item)
            FreeString(item);
        return;
    }
    switch (base) {
    case XTYP_REQUEST: {
        uint32_t format = 0;
        if (result && TakeData(result, reply.data, format)) {
            reply.value = 1;
            // A handle created with format 0 is reported in the format the client asked for.
            reply.format = static_cast<uint16_t>(format ? format : request.format);
        }
        break;
    }
    case XTYP_POKE:
    case XTYP_EXECUTE:
        // The low 16 bits of the callback's answer are the DDE status word; the client tests
        // DDE_FACK in it.
        reply.value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result)) & 0xFFFF;
        break;
    case XTYP_ADVSTART:
        if (result) {
            // Starting an advise again on the same item and format replaces the old link, so the
            // flags change and no update is sent twice. An acknowledgement still outstanding on
            // the old link is forgotten with it.
            auto same = [&](const AdviseLink& l) {
                return SameText(l.item, request.a) && l.format == request.format;
            };
            c->links.erase(std::remove_if(c->links.begin(), c->links.end(), same), c->links.end());
            AdviseLink link;
            link.item = request.a;
            link.format = request.format;
            link.flags = request.type & (XTYPF_ACKREQ | XTYPF_NODATA);
            c->links.push_back(std::move(link));
            reply.value = 1;
        }
        break;
    case XTYP_ADVSTOP: {
        size_t before = c->links.size();
        // Format 0 stops the item's links in every format: with links in formats 1 and 2, format 1
        // removes one and format 0 removes both.
        auto same = [&](const AdviseLink& l) {
            return SameText(l.item, request.a) && (request.format == 0 || l.format == request.format);
        };
        c->links.erase(std::remove_if(c->links.begin(), c->links.end(), same), c->links.end());
        // Success means that a link was removed; what the callback answered does not count here.
        reply.value = c->links.size() < before ? 1 : 0;
        break;
    }
    }
    if (item)
        FreeString(item);
    Send(*c, reply);
}

void ServeAcknowledgement(Conversation& c, const Frame& ack) {
    // Matched by item and format, not by serial, which is enough because a link has one
    // unacknowledged frame at a time. The status in the frame is not looked at: a negative answer
    // also releases the next data.
    for (AdviseLink& link : c.links) {
        if (!SameText(link.item, ack.a) || link.format != ack.format)
            continue;
        link.awaitingAck = false;
        if (link.pending) {
            // awaitingAck is already cleared, so SendAdvise sends the frame instead of storing it
            // again, and then sets awaitingAck for the new one.
            link.pending = false;
            SendAdvise(c, link, std::move(link.pendingFrame));
        }
    }
}

// ---- The client side ----

void ServeAdviseData(uintptr_t id, const Frame& f) {
    Conversation* c = FindConversation(id);
    uint32_t instanceId = c->instance;
    HSZ item = MakeString(f.a);
    // Bit 0 of the value marks a link started with XTYPF_NODATA: the callback gets a null handle
    // and can request the data itself.
    HDDEDATA data = (f.value & 1) ? nullptr : MakeData(f.data, f.format, false);
    HDDEDATA result =
        Call(instanceId, XTYP_ADVDATA, f.format, ConversationHandle(id), c->topicHandle, item, data, 0, 0);
    if (data)
        State().data.erase(reinterpret_cast<uintptr_t>(data));
    FreeString(item);
    c = FindConversation(id);
    if (!c || c->state != ConversationState::Up)
        return;
    // Sent for every 'D' frame, even on a link that asked for no acknowledgement; there the server
    // has nothing waiting and nothing changes.
    Frame ack;
    ack.kind = 'E';
    ack.serial = f.serial;
    ack.format = f.format;
    ack.a = f.a;
    ack.value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result)) & 0xFFFF;
    Send(*c, ack);
}

// ---- Reading ----

// Handles one frame; anything out of place ends the conversation.
void Dispatch(uintptr_t id, const Frame& f) {
    Conversation* c = FindConversation(id);
    if (!c)
        return;
    bool fits = false;
    // Either side may quit in any state, so this comes before the checks of role and state.
    if (f.kind == 'Q') {
        EndConversation(id, *c);
        return;
    }
    if (c->client) {
        if (c->state == ConversationState::Connecting && (f.kind == 'A' || f.kind == 'R')) {
            fits = true;
            // A connect answer with another serial is in place but not kept, so the wait goes on.
            if (f.serial == c->awaited) {
                c->reply = f;
                c->replied = true;
            }
        } else if (c->state == ConversationState::Up && f.kind == 'Y') {
            fits = true;
            // After a time-out awaited is 0 again or holds a newer serial. The late reply is then
            // discarded and the conversation lives on, instead of the old answer passing for the
            // new one.
            if (c->awaited != 0 && f.serial == c->awaited) {
                c->reply = f;
                c->replied = true;
            }
        } else if (c->state == ConversationState::Up && f.kind == 'D') {
            ServeAdviseData(id, f);
            // Returns at once, as the callback may have dropped the conversation and c may no
            // longer be valid. The server branches below do the same.
            return;
        }
    } else {
        if (c->state == ConversationState::Connecting && f.kind == 'C') {
            ServeConnect(id, f);
            return;
        }
        if (c->state == ConversationState::Up && f.kind == 'X') {
            ServeTransaction(id, f);
            return;
        }
        if (c->state == ConversationState::Up && f.kind == 'E') {
            ServeAcknowledgement(*c, f);
            return;
        }
    }
    if (!fits)
        EndConversation(id, *c);
}

// Reads what the connection holds and handles every whole frame.
void ReadConversation(uintptr_t id) {
    Conversation* c = FindConversation(id);
    if (!c || c->fd < 0)
        return;
    // Shared by nested calls: a callback run from Dispatch may wait and read another conversation.
    // That works because the bytes are copied into c->in before any frame is handled.
    static uint8_t chunk[262144];
    for (;;) {
        ssize_t got = recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            c->in.insert(c->in.end(), chunk, chunk + got);
            // Stops reading once more than the largest possible frame is buffered, so a fast
            // sender cannot grow the buffer without end. What is left in the socket is read in a
            // later round.
            if (c->in.size() > HeaderSize + 2 * DdeLongestName + DdeLongestData)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer closed or died: what it sent before still counts.
        while (c && c->state != ConversationState::Dead) {
            Frame f;
            Decoded d = DecodeDdeFrame(c->in, f);
            if (d != Decoded::Frame)
                break;
            Dispatch(id, f);
            // Dispatch may have ended or dropped the conversation; either one stops the loop.
            c = FindConversation(id);
        }
        if (c)
            EndConversation(id, *c);
        return;
    }
    // The lookup is repeated for every frame for the same reason. The loop ends when the rest is
    // not a whole frame, and those bytes wait in c->in for the next read.
    while ((c = FindConversation(id)) != nullptr && c->state != ConversationState::Dead) {
        Frame f;
        Decoded d = DecodeDdeFrame(c->in, f);
        if (d == Decoded::Incomplete)
            return;
        if (d == Decoded::Malformed) {
            EndConversation(id, *c);
            return;
        }
        Dispatch(id, f);
    }
}

void Accept(uint32_t instanceId, const std::string& service, int listening) {
    // Takes every waiting connection and ends when accept4 fails, normally because none is left.
    // The listening socket must be non-blocking, or the last call would hang the pump.
    for (;;) {
        int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Checked before a single byte is read, so a program of another user never reaches the
        // frame decoder.
        if (!PeerIsSameUser(fd)) {
            close(fd);
            continue;
        }
        auto c = std::make_unique<Conversation>();
        c->instance = instanceId;
        c->client = false;
        c->fd = fd;
        c->service = service;
        // The new entry starts in Connecting, where the only frames it accepts are 'C' and 'Q'.
        State().conversations[State().nextConversation++] = std::move(c);
    }
}

// Delivers XTYP_DISCONNECT for the conversations that ended and frees them.
bool DeliverDisconnects() {
    DdeState& s = State();
    bool any = false;
    // Ids are taken one by one from the front, because a callback may end more conversations while
    // this loop runs.
    while (!s.disconnects.empty()) {
        uintptr_t id = s.disconnects.front();
        s.disconnects.pop_front();
        Conversation* c = FindConversation(id);
        if (!c)
            continue;
        any = true;
        uint32_t instanceId = c->instance;
        Instance* instance = FindInstance(instanceId);
        // The entry still exists during the call, so the callback can use the handle to recognize
        // the conversation. If it calls DdeDisconnect on it, the DropConversation below finds
        // nothing to do.
        if (c->notifyDisconnect && instance && !(instance->flags & CBF_SKIP_DISCONNECTS))
            Call(instanceId, XTYP_DISCONNECT, 0, ConversationHandle(id), nullptr, nullptr, nullptr, 0, 0);
        DropConversation(id);
    }
    return any;
}

// One round: waits at most timeoutMs for any socket, then handles what is
// readable. Answers whether anything was handled.
bool ServeOnce(int timeoutMs) {
    DdeState& s = State();
    struct Source {
        uint32_t instance;
        std::string service;
        uintptr_t conversation; // 0: a listening socket
    };
    // A snapshot of the sockets with their ids. The callbacks below may change both maps, so
    // neither is walked while events are handled.
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    for (auto& [id, instance] : s.instances)
        for (Service& service : instance.services) {
            fds.push_back(pollfd{service.fd, POLLIN, 0});
            sources.push_back(Source{id, service.name, 0});
        }
    for (auto& [id, c] : s.conversations) {
        if (c->fd < 0)
            continue;
        // Writability is asked for only while output is queued; an idle socket is nearly always
        // writable and poll would return at once every time.
        fds.push_back(pollfd{c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        sources.push_back(Source{c->instance, {}, id});
    }
    // With nothing to poll the time is still slept, up to one second, so that a caller looping on
    // this does not spin. A timeout of 5000 therefore returns after 1000 ms.
    if (fds.empty()) {
        if (timeoutMs > 0)
            usleep(static_cast<useconds_t>(std::min(timeoutMs, 1000)) * 1000);
        return false;
    }
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    // An interrupted poll counts as nothing handled; callers come back with their own deadline.
    if (ready <= 0)
        return false;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        if (sources[i].conversation == 0) {
            // The service may have been closed by a callback meanwhile.
            Instance* instance = FindInstance(sources[i].instance);
            bool open = instance && std::any_of(instance->services.begin(), instance->services.end(),
                                                [&](const Service& sv) { return sv.fd == fds[i].fd; });
            if (open)
                Accept(sources[i].instance, sources[i].service, fds[i].fd);
            continue;
        }
        Conversation* c = FindConversation(sources[i].conversation);
        // An earlier event of this round may have ended the conversation, and its descriptor
        // number may already belong to another socket. Both id and descriptor must still agree.
        if (!c || c->fd != fds[i].fd)
            continue;
        if (fds[i].revents & POLLOUT)
            Flush(*c);
        // A hang-up or error goes through reading as well, so frames sent before the peer closed
        // are handled before the conversation ends.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            ReadConversation(sources[i].conversation);
    }
    return true;
}

// How a wait ended. Replied also covers a refused connect, so the caller must look at the kind of
// the reply.
enum class WaitResult { Replied, Dead, TimedOut };

// Waits for the reply to the conversation's awaited frame, serving
// everything else meanwhile.
// The pump a wait runs between its rounds (kept across a fork, unlike the
// state: it is code, not a socket).
DdeWaitPump& WaitPump() {
    // Null when no pump is set.
    static DdeWaitPump pump = nullptr;
    return pump;
}

// A wait in progress, counted until it ends however it ends (a fatal error
// unwinds through the callbacks it serves).
struct WaitDepthGuard {
    WaitDepthGuard() { ++State().waitDepth; }
    ~WaitDepthGuard() { --State().waitDepth; }
    WaitDepthGuard(const WaitDepthGuard&) = delete;
    WaitDepthGuard& operator=(const WaitDepthGuard&) = delete;
};

WaitResult WaitForReply(uintptr_t id, uint32_t timeoutMs) {
    WaitDepthGuard waiting;
    int64_t deadline = NowMs() + timeoutMs;
    WaitResult result = WaitResult::TimedOut;
    for (;;) {
        // A reply that came counts even when the conversation ended right
        // after it.
        Conversation* c = FindConversation(id);
        if (c && c->replied) {
            result = WaitResult::Replied;
            break;
        }
        if (!c || c->state == ConversationState::Dead) {
            result = WaitResult::Dead;
            break;
        }
        int64_t left = deadline - NowMs();
        // With a timeout of 0 the wait ends here before any socket is served, unless a reply is
        // already in.
        if (left <= 0)
            break;
        // Waits in slices of at most 100 ms so that the pump gets its turn: with 250 ms and a
        // silent peer the rounds last about 100, 100 and 50 ms.
        ServeOnce(static_cast<int>(std::min<int64_t>(left, 100)));
        if (DdeWaitPump pump = WaitPump())
            pump();
    }
    return result;
}

uint32_t TimeoutError(uint32_t base) {
    switch (base) {
    case XTYP_REQUEST:
        return DMLERR_DATAACKTIMEOUT;
    case XTYP_POKE:
        return DMLERR_POKEACKTIMEOUT;
    case XTYP_EXECUTE:
        return DMLERR_EXECACKTIMEOUT;
    case XTYP_ADVSTART:
        return DMLERR_ADVACKTIMEOUT;
    // Reached by XTYP_ADVSTOP, the one type left that DdeClientTransaction lets through.
    default:
        return DMLERR_UNADVACKTIMEOUT;
    }
}

// How long a connect waits for the server's answer.
constexpr uint32_t ConnectTimeoutMs = 10000;

// Tries one socket; the conversation's id when the server accepted.
uintptr_t TryConnect(uint32_t instanceId, const std::string& path, const std::string& service,
                     const std::string& topic) {
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return 0;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Nobody listens there any more: the socket of a process that ended.
        if (errno == ECONNREFUSED)
            unlink(path.c_str());
        close(fd);
        return 0;
    }
    // The server is checked too, before the connect request tells it anything.
    if (!PeerIsSameUser(fd)) {
        close(fd);
        return 0;
    }
    // The connect above ran on a blocking socket. From here on the descriptor must not block, as
    // the pump serves it along with the others.
    SetNonBlocking(fd);
    DdeState& s = State();
    uintptr_t id = s.nextConversation++;
    auto c = std::make_unique<Conversation>();
    c->instance = instanceId;
    c->client = true;
    c->fd = fd;
    // Set before sending, so that the answer's serial has something to match.
    c->awaited = s.nextSerial++;
    Frame request;
    request.kind = 'C';
    request.serial = c->awaited;
    request.value = instanceId;
    request.a = service;
    request.b = topic;
    Conversation& conversation = *c;
    // Entered in the map before the wait, because ServeOnce finds sockets only there. If the
    // service belongs to this same process, that wait also accepts and serves the other end.
    s.conversations[id] = std::move(c);
    Send(conversation, request);
    WaitResult waited = WaitForReply(id, ConnectTimeoutMs);
    Conversation* after = FindConversation(id);
    // Refused, timed out and closed all end alike: the conversation is dropped without a callback
    // and DdeConnect goes on to the next socket.
    if (waited != WaitResult::Replied || !after || after->reply.kind != 'A' ||
        after->state == ConversationState::Dead) {
        if (after) {
            if (after->fd >= 0)
                close(after->fd);
            after->fd = -1;
        }
        DropConversation(id);
        return 0;
    }
    after->state = ConversationState::Up;
    after->awaited = 0;
    after->replied = false;
    // Takes the names the server sent, which fill in whatever was left empty in the request.
    after->service = after->reply.a;
    after->topic = after->reply.b;
    after->serviceHandle = MakeString(after->service);
    after->topicHandle = MakeString(after->topic);
    return id;
}

} // namespace

// ---- Instances ----

uint32_t DdeInitialize(uint32_t* instance, DdeCallbackFunction callback, uint32_t command, uint32_t) {
    if (!instance)
        return DMLERR_INVALIDPARAMETER;
    DdeState& s = State();
    // A nonzero id initializes an existing instance again: only its flags change, and the callback
    // given now is ignored.
    if (*instance != 0) {
        Instance* existing = FindInstance(*instance);
        if (!existing)
            return DMLERR_INVALIDPARAMETER;
        existing->flags = command;
        return DMLERR_NO_ERROR;
    }
    if (!callback)
        return DMLERR_INVALIDPARAMETER;
    uint32_t id = s.nextInstance++;
    s.instances[id] = Instance{callback, command, DMLERR_NO_ERROR, {}};
    *instance = id;
    return DMLERR_NO_ERROR;
}

bool DdeUninitialize(uint32_t instance) {
    DdeState& s = State();
    if (!FindInstance(instance))
        return false;
    // The order matters: unregistering and disconnecting both need the instance, so it is erased
    // last. Unregistering first also keeps new clients from connecting in between.
    DdeNameService(instance, nullptr, nullptr, DNS_UNREGISTER);
    // The ids are collected first because DdeDisconnect erases from the map being walked.
    std::vector<uintptr_t> ids;
    for (auto& [id, c] : s.conversations)
        if (c->instance == instance)
            ids.push_back(id);
    for (uintptr_t id : ids)
        DdeDisconnect(ConversationHandle(id));
    s.instances.erase(instance);
    return true;
}

uint32_t DdeGetLastError(uint32_t instance) {
    Instance* i = FindInstance(instance);
    if (!i)
        return DMLERR_DLL_NOT_INITIALIZED;
    uint32_t error = i->lastError;
    // Reading resets the error, so a second call answers DMLERR_NO_ERROR.
    i->lastError = DMLERR_NO_ERROR;
    return error;
}

// ---- String handles ----

HSZ DdeCreateStringHandle(uint32_t instance, const char* text, int) {
    if (!FindInstance(instance) || !text)
        return nullptr;
    std::string value(text);
    // DdeLongestName also enters the limit on buffered input in ReadConversation, so a longer name
    // must not get into a frame.
    if (value.size() > DdeLongestName) {
        SetError(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    return MakeString(value);
}

bool DdeFreeStringHandle(uint32_t, HSZ handle) {
    // The instance is not looked at: strings are shared by all instances of the process and
    // counted together.
    return FreeString(handle);
}

bool DdeKeepStringHandle(uint32_t, HSZ handle) {
    auto it = State().strings.find(reinterpret_cast<uintptr_t>(handle));
    if (it == State().strings.end())
        return false;
    // Each successful call needs one more DdeFreeStringHandle.
    ++it->second.count;
    return true;
}

uint32_t DdeQueryString(uint32_t, HSZ handle, char* text, uint32_t size, int) {
    const std::string* value = StringText(handle);
    if (!value)
        return 0;
    if (text && size > 0) {
        // The text is cut to leave room for the null: "Topic" into 4 bytes gives "Top" and answers
        // 3. Without a buffer, or with size 0, the full length 5 is answered.
        size_t n = std::min<size_t>(value->size(), size - 1);
        std::memcpy(text, value->data(), n);
        text[n] = '\0';
        return static_cast<uint32_t>(n);
    }
    return static_cast<uint32_t>(value->size());
}

int DdeCmpStringHandles(HSZ first, HSZ second) {
    const std::string* a = StringText(first);
    const std::string* b = StringText(second);
    // An unknown handle sorts before a known one, and two unknown ones are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    int order = Folded(*a).compare(Folded(*b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- Data handles ----

HDDEDATA DdeCreateDataHandle(uint32_t instance, const void* bytes, uint32_t size, uint32_t offset, HSZ,
                             uint32_t format, uint32_t command) {
    if (!FindInstance(instance))
        return nullptr;
    // Added in 64 bits, since a size near the 32-bit limit plus an offset would wrap to a small
    // number and pass.
    if (static_cast<uint64_t>(size) + offset > DdeLongestData) {
        SetError(instance, DMLERR_MEMORY_ERROR);
        return nullptr;
    }
    // The bytes before the offset are zero: size 4 at offset 8 makes 12 bytes, of which the first
    // 8 are 0.
    std::vector<uint8_t> data(static_cast<size_t>(size) + offset);
    if (bytes && size)
        std::memcpy(data.data() + offset, bytes, size);
    return MakeData(std::move(data), format, (command & HDATA_APPOWNED) != 0);
}

HDDEDATA DdeAddData(HDDEDATA data, const void* bytes, uint32_t size, uint32_t offset) {
    DataEntry* entry = FindData(data);
    if (!entry || static_cast<uint64_t>(size) + offset > DdeLongestData)
        return nullptr;
    // Grows the data but never shrinks it: 4 bytes at offset 8 turn a 10-byte entry into 12.
    // Growing may move the bytes, so a pointer from DdeAccessData must be fetched again.
    if (entry->bytes.size() < static_cast<size_t>(size) + offset)
        entry->bytes.resize(static_cast<size_t>(size) + offset);
    if (bytes && size)
        std::memcpy(entry->bytes.data() + offset, bytes, size);
    return data;
}

uint32_t DdeGetData(HDDEDATA data, void* bytes, uint32_t size, uint32_t offset) {
    DataEntry* entry = FindData(data);
    if (!entry || offset > entry->bytes.size())
        return 0;
    // An offset equal to the size leaves 0 bytes; a larger one was refused above, so this cannot
    // go below zero. From 10 bytes, offset 4 leaves 6, which is the answer without a buffer; a
    // buffer of 3 gets 3.
    uint32_t available = static_cast<uint32_t>(entry->bytes.size()) - offset;
    if (!bytes)
        return available;
    uint32_t n = std::min(available, size);
    if (n)
        std::memcpy(bytes, entry->bytes.data() + offset, n);
    return n;
}

// Answers a pointer into the entry itself, not a copy. It holds until the handle is freed or
// DdeAddData enlarges it.
uint8_t* DdeAccessData(HDDEDATA data, uint32_t* size) {
    DataEntry* entry = FindData(data);
    if (!entry)
        return nullptr;
    if (size)
        *size = static_cast<uint32_t>(entry->bytes.size());
    // An empty handle still answers a place to read nothing from.
    static uint8_t none = 0;
    return entry->bytes.empty() ? &none : entry->bytes.data();
}

// Access takes no lock, so there is nothing to release; the answer just says whether the handle
// exists.
bool DdeUnaccessData(HDDEDATA data) {
    return FindData(data) != nullptr;
}

bool DdeFreeDataHandle(HDDEDATA data) {
    return State().data.erase(reinterpret_cast<uintptr_t>(data)) != 0;
}

// ---- Services ----

// The pid in a socket's name ("...-" pid "-" instance ".sock"); 0 when the
// name has none.
pid_t SocketNamePid(const std::string& name) {
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".sock") != 0)
        return 0;
    // Read from the end, because the service part may contain dashes itself:
    // "dde-MY-APP-1234-2.sock" has its instance after the last dash and its pid, 1234, between the
    // last two.
    size_t instanceDash = name.rfind('-', name.size() - 6);
    if (instanceDash == std::string::npos || instanceDash == 0)
        return 0;
    size_t pidDash = name.rfind('-', instanceDash - 1);
    if (pidDash == std::string::npos)
        return 0;
    std::string digits = name.substr(pidDash + 1, instanceDash - pidDash - 1);
    // At most nine digits, so the number fits pid_t and stol cannot overflow.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

// Sockets of processes that ended without removing them (killed ones) are
// removed by the next process that registers a service: a socket whose
// process is gone and on which nobody listens.
void RemoveDeadSockets(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> dead;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        pid_t pid = name.compare(0, 4, "dde-") == 0 ? SocketNamePid(name) : 0;
        // Signal 0 only tests for the process. ESRCH alone means it is gone; a refusal for lack of
        // permission means that it exists.
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
            dead.push_back(folder + "/" + name);
    }
    closedir(dir);
    // A second proof before removing: the file goes only if a connect is refused, which shows that
    // no socket listens behind it.
    for (const std::string& path : dead) {
        sockaddr_un address;
        int fd = MakeAddress(path, address) ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (fd < 0)
            continue;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED)
            unlink(path.c_str());
        close(fd);
    }
}

HDDEDATA DdeNameService(uint32_t instance, HSZ service, HSZ, uint32_t command) {
    Instance* i = FindInstance(instance);
    // Any non-null value says yes. It is not a data handle and must not be used as one.
    auto yes = reinterpret_cast<HDDEDATA>(1);
    if (!i)
        return nullptr;
    if (command & DNS_UNREGISTER) {
        // A null handle unregisters every service of the instance, while a handle without a text
        // fails.
        const std::string* name = service ? StringText(service) : nullptr;
        if (service && !name)
            return nullptr;
        auto match = [&](const Service& s) { return !name || SameText(s.name, *name); };
        for (Service& s : i->services)
            if (match(s)) {
                // Ends just the offer: conversations already accepted have sockets of their own
                // and go on.
                close(s.fd);
                unlink(s.path.c_str());
            }
        i->services.erase(std::remove_if(i->services.begin(), i->services.end(), match), i->services.end());
        return yes;
    }
    // A command that neither registers nor unregisters is accepted without effect.
    if (!(command & DNS_REGISTER))
        return yes;
    const std::string* name = StringText(service);
    if (!name || name->empty() || (i->flags & APPCMD_CLIENTONLY)) {
        i->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // Registering a name twice succeeds and keeps the first socket.
    for (const Service& s : i->services)
        if (SameText(s.name, *name))
            return yes;
    std::string folder = SocketFolder();
    if (!folder.empty())
        RemoveDeadSockets(folder);
    // Two instances of one process may register the same service: the
    // instance tells their sockets apart.
    std::string path = folder + "/" + SocketPrefix(*name) + std::to_string(getpid()) + "-" +
                       std::to_string(instance) + ".sock";
    sockaddr_un address;
    if (folder.empty()) {
        i->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    if (!MakeAddress(path, address)) {
        // A socket's name holds at most sizeof sun_path - 1 bytes: a deep
        // runtime folder leaves no room for it, and no peer could reach us.
        std::fprintf(stderr, "zerva7: DDE: the socket %s is too long a name; the service is not offered\n",
                     path.c_str());
        i->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        i->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    // A socket of this name belongs to this process id: any left there is
    // from an earlier process that had the same id.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        i->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    // Owner only: on Linux, connecting to a Unix socket needs write permission on its file.
    chmod(path.c_str(), 0600);
    i->services.push_back(Service{*name, path, fd});
    return yes;
}

std::string DdeServiceSocketPath(uint32_t instance, const char* service) {
    // Empty when this instance has not registered the service.
    Instance* i = FindInstance(instance);
    if (!i || !service)
        return {};
    for (const Service& s : i->services)
        if (SameText(s.name, service))
            return s.path;
    return {};
}

// ---- Conversations ----

HCONV DdeConnect(uint32_t instance, HSZ service, HSZ topic, const void*) {
    if (!FindInstance(instance))
        return nullptr;
    // The names are copied because the handles may be freed by callbacks during the waits below.
    // An empty name means any service or any topic.
    std::string serviceName = service ? (StringText(service) ? *StringText(service) : std::string()) : "";
    std::string topicName = topic ? (StringText(topic) ? *StringText(topic) : std::string()) : "";
    std::string folder = SocketFolder();
    std::vector<std::string> paths;
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        std::string prefix = serviceName.empty() ? "dde-" : SocketPrefix(serviceName);
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > 5 &&
                name.compare(name.size() - 5, 5, ".sock") == 0)
                paths.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    // Sorted so that the order of the attempts does not depend on how the directory lists its
    // files.
    std::sort(paths.begin(), paths.end());
    // The first server that accepts wins. The tries run one after another, so three servers that
    // never answer hold the call for about 30 seconds.
    for (const std::string& path : paths) {
        if (uintptr_t id = TryConnect(instance, path, serviceName, topicName))
            return ConversationHandle(id);
        // Callbacks ran during the try and may have uninitialized the instance.
        if (!FindInstance(instance))
            return nullptr;
    }
    SetError(instance, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
}

bool DdeDisconnect(HCONV conversation) {
    uintptr_t id = ConversationId(conversation);
    Conversation* c = FindConversation(id);
    if (!c)
        return false;
    if (c->state != ConversationState::Dead && c->fd >= 0) {
        // The quit frame goes behind the queued output, so a last reply still arrives before the
        // end.
        Frame quit;
        quit.kind = 'Q';
        EncodeDdeFrame(quit, c->out);
        // What is still queued gets a short while to leave.
        int64_t deadline = NowMs() + 1000;
        // Lasts at most about a second, in steps of up to 50 ms, and nothing is read meanwhile.
        // Flush empties the queue on a broken connection too, which ends the loop early.
        while (!c->out.empty() && NowMs() < deadline) {
            Flush(*c);
            if (c->out.empty())
                break;
            pollfd p{c->fd, POLLOUT, 0};
            if (poll(&p, 1, 50) < 0 || (p.revents & (POLLERR | POLLHUP)))
                break;
        }
    }
    DropConversation(id);
    return true;
}

HDDEDATA DdeClientTransaction(const void* bytes, uint32_t size, HCONV conversation, HSZ item, uint32_t format,
                              uint32_t type, uint32_t timeout, uint32_t* result) {
    if (result)
        *result = 0;
    uintptr_t id = ConversationId(conversation);
    Conversation* c = FindConversation(id);
    std::vector<uint8_t> payload;
    // A size of -1 hands over a data handle instead of bytes.
    if (size == 0xFFFFFFFFu) {
        auto handle = reinterpret_cast<HDDEDATA>(const_cast<void*>(bytes));
        uint32_t dataFormat = 0;
        // The handle is used up here, before the conversation is checked: unless the application
        // owns it, it is gone even if the transaction then fails.
        if (!TakeData(handle, payload, dataFormat))
            return nullptr;
    } else if (bytes && size) {
        if (size > DdeLongestData)
            return nullptr;
        payload.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }
    if (!c || !c->client || c->state != ConversationState::Up) {
        auto ended = State().ended.find(id);
        if (c)
            SetError(c->instance, DMLERR_NO_CONV_ESTABLISHED);
        else if (ended != State().ended.end())
            SetError(ended->second, DMLERR_NO_CONV_ESTABLISHED);
        return nullptr;
    }
    uint32_t instanceId = c->instance;
    uint32_t base = type & ~(XTYPF_ACKREQ | XTYPF_NODATA);
    // Turns away types that are not client transactions, and a timeout with all bits set.
    if (FilterOf(base) == 0 || timeout == 0xFFFFFFFFu) {
        SetError(instanceId, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    const std::string* itemName = StringText(item);
    if (base != XTYP_EXECUTE && !itemName) {
        SetError(instanceId, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    // Reached when a callback or the pump, running inside the wait below, starts another
    // transaction on this conversation. There is one slot for a reply, so a second request would
    // overwrite the first.
    if (c->awaited != 0) {
        // One transaction at a time on one conversation.
        SetError(instanceId, DMLERR_REENTRANCY);
        return nullptr;
    }
    Frame request;
    request.kind = 'X';
    // Sent with its flags, because the server keeps XTYPF_ACKREQ and XTYPF_NODATA for the advise
    // link.
    request.type = static_cast<uint16_t>(type);
    request.format = static_cast<uint16_t>(format);
    request.serial = State().nextSerial++;
    if (base != XTYP_EXECUTE)
        request.a = *itemName;
    request.data = std::move(payload);
    c->awaited = request.serial;
    c->replied = false;
    Send(*c, request);
    // The conversation takes transactions again once this one is over,
    // even when a fatal error unwinds out of the wait.
    struct AwaitGuard {
        // Holds the id, not a pointer: the conversation may be gone by the time the guard runs.
        uintptr_t id;
        ~AwaitGuard() {
            if (Conversation* awaiting = FindConversation(id)) {
                awaiting->awaited = 0;
                awaiting->replied = false;
            }
        }
    } awaitGuard{id};
    WaitResult waited = WaitForReply(id, timeout);
    c = FindConversation(id);
    if (waited != WaitResult::Replied || !c) {
        // A conversation that died or was dropped during the wait is reported as
        // DMLERR_SERVER_DIED, whatever the type.
        SetError(instanceId, waited == WaitResult::TimedOut ? TimeoutError(base) : DMLERR_SERVER_DIED);
        return nullptr;
    }
    // The conversation may be dead by now; a reply that arrived before the end still counts. It is
    // used up before the guard clears the slot on return.
    Frame& reply = c->reply;
    if (result)
        *result = reply.value;
    if (base == XTYP_REQUEST) {
        if (reply.value == 0) {
            SetError(instanceId, DMLERR_NOTPROCESSED);
            return nullptr;
        }
        return MakeData(std::move(reply.data), reply.format, false);
    }
    // Poke and execute carry the callback's status word, where only DDE_FACK decides: an answer of
    // nothing but the busy bit fails. The advise types carry a plain 1 or 0.
    bool ok = (base == XTYP_POKE || base == XTYP_EXECUTE) ? (reply.value & DDE_FACK) != 0 : reply.value != 0;
    if (!ok) {
        SetError(instanceId, DMLERR_NOTPROCESSED);
        return nullptr;
    }
    return reinterpret_cast<HDDEDATA>(1);
}

bool DdePostAdvise(uint32_t instance, HSZ topic, HSZ item) {
    DdeState& s = State();
    if (!FindInstance(instance))
        return false;
    // A null topic or item matches all of them; a handle that is not null but unknown fails the
    // call.
    const std::string* topicName = topic ? StringText(topic) : nullptr;
    const std::string* itemName = item ? StringText(item) : nullptr;
    if ((topic && !topicName) || (item && !itemName))
        return false;
    // The links are taken first: the callback may end conversations.
    struct Target {
        uintptr_t conversation;
        std::string item;
        uint32_t format;
    };
    std::vector<Target> targets;
    for (auto& [id, c] : s.conversations) {
        // Only server ends have links to feed; client ends of the same instance are passed over.
        if (c->instance != instance || c->client || c->state != ConversationState::Up)
            continue;
        if (topicName && !SameText(c->topic, *topicName))
            continue;
        for (const AdviseLink& link : c->links)
            if (!itemName || SameText(link.item, *itemName))
                targets.push_back(Target{id, link.item, link.format});
    }
    size_t left = targets.size();
    for (const Target& t : targets) {
        // Tells the callback how many links are still to come: three targets pass 2, 1 and 0.
        // Links passed over or sent without data count too, so 0 may never be seen.
        --left;
        Conversation* c = FindConversation(t.conversation);
        if (!c || c->state != ConversationState::Up)
            continue;
        auto find = [&]() -> AdviseLink* {
            for (AdviseLink& l : c->links)
                if (SameText(l.item, t.item) && l.format == t.format)
                    return &l;
            return nullptr;
        };
        AdviseLink* link = find();
        if (!link)
            continue;
        Frame f;
        f.kind = 'D';
        f.type = XTYP_ADVDATA;
        f.format = static_cast<uint16_t>(t.format);
        // A serial of its own, which the client copies into its acknowledgement.
        f.serial = s.nextSerial++;
        f.a = t.item;
        // No data is asked of the application here; the client just learns that the item changed.
        if (link->flags & XTYPF_NODATA) {
            f.value = 1;
        } else {
            HSZ itemHandle = MakeString(t.item);
            HDDEDATA data = Call(instance, XTYP_ADVREQ, t.format, ConversationHandle(t.conversation),
                                 c->topicHandle, itemHandle, nullptr, left, 0);
            FreeString(itemHandle);
            uint32_t format = 0;
            bool got = data && TakeData(data, f.data, format);
            c = FindConversation(t.conversation);
            // The link is searched for again because the callback may have changed the vector it
            // lives in, which would leave the old pointer dangling.
            if (!got || !c || c->state != ConversationState::Up || !(link = find()))
                continue;
        }
        SendAdvise(*c, *link, std::move(f));
    }
    // True even when no link matched: posting with nobody listening is no error.
    return true;
}

// ---- The pump ----

bool DdeServe(int timeoutMs) {
    DdeState& s = State();
    bool handled = false;
    // Not inside a wait, where the waiting call still needs its conversation; see waitDepth.
    if (s.waitDepth == 0)
        handled = DeliverDisconnects();
    if (s.instances.empty() && s.conversations.empty())
        return handled;
    // Something has happened already, so the sockets are looked at without blocking and the caller
    // hears of it at once.
    if (handled)
        timeoutMs = 0;
    // What is there now is taken, not only the first of it (in bounded
    // rounds: a peer that reads nothing keeps its socket writable-pending).
    for (int round = 0; round < 64 && ServeOnce(timeoutMs); ++round) {
        handled = true;
        timeoutMs = 0;
    }
    // Conversations that ended in the rounds above are reported in this same call, not in the next
    // one.
    if (s.waitDepth == 0)
        handled = DeliverDisconnects() || handled;
    return handled;
}

void SetDdeWaitPump(DdeWaitPump pump) {
    WaitPump() = pump;
}

// Tells whether DdeServe has anything to do: a listening service, a conversation in any state, or
// a disconnect still to deliver.
bool DdeHasSockets() {
    DdeState& s = State();
    if (!s.conversations.empty() || !s.disconnects.empty())
        return true;
    for (auto& [id, instance] : s.instances)
        if (!instance.services.empty())
            return true;
    return false;
}

} // namespace platform
