/*
 * Passes requests from later starts of the program to the running one over a Unix stream socket.
 * The running side calls OpenInstanceChannel once, PollInstanceChannel as often as it wants to
 * look for requests, and CloseInstanceChannel at the end; these share one listener and its path,
 * kept here without a lock. The other side calls SendInstanceRequest, which connects, writes a
 * single request and gets no reply. Both sides check the peer's user before a byte of a request is
 * sent or read.
 */
#include "platform/ipc/instance_channel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ipc/socket_folder.h"

namespace platform {
namespace {

constexpr size_t HeaderSize = 3;
// Both ends hold to this bound: the sender refuses a longer name before connecting, and the
// receiver drops the request before making room for the name.
constexpr size_t LongestName = 4096;

// -1 while no channel is open. The descriptor and the path are set together, after bind and listen
// have succeeded, and cleared together.
int listening = -1;
std::string listeningPath;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero needs room too, hence >=. A path that is too long is refused, because a
    // shortened one would name another socket.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ReadAll(int socket, void* bytes, size_t count) {
    auto* at = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        // A stream may deliver fewer bytes than asked: a 3-byte header can come as 1 and then 2. A
        // result of 0 means the peer closed early, and a timeout arrives as -1; both end the read.
        ssize_t got = recv(socket, at, count, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        at += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int socket, const void* bytes, size_t count) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would end the program. A count of 0, as for the name of an activate request, succeeds
        // without a send.
        ssize_t sent = send(socket, at, count, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR)
                continue;
            return false;
        }
        at += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads one request from a connection; false for anything but the two kinds.
bool ReadRequest(int connection, InstanceRequest& request) {
    // A peer that stops half-way must not hold the program up.
    timeval limit{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    uint8_t header[HeaderSize];
    if (!ReadAll(connection, header, HeaderSize))
        return false;
    // The low byte comes first: 2C 01 gives 0x2C | 0x100 = 300.
    size_t length = header[1] | (static_cast<size_t>(header[2]) << 8);
    request.kind = static_cast<char>(header[0]);
    if (request.kind == InstanceRequestActivate)
        return length == 0;
    if (request.kind != InstanceRequestOpenFile || length == 0 || length > LongestName)
        return false;
    request.fileName.resize(length);
    if (!ReadAll(connection, request.fileName.data(), length))
        return false;
    // A zero byte inside the name would make it look shorter to whoever uses it as a C string.
    return request.fileName.find('\0') == std::string::npos;
}

} // namespace

std::string InstanceChannelFolder() {
    // The folder the session gives is used as it is, once it passes the
    // check: another user's, or one others may write to, is refused.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. A folder that is set but fails the check yields an empty
    // answer; the temporary folder is not tried instead.
    if (runtime != nullptr && *runtime != '\0')
        return TrustedSocketFolder(runtime, false);
    const char* temporary = std::getenv("TMPDIR");
    return MakePrivateSocketFolder(
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/zerva-" +
        std::to_string(getuid()));
}

std::string OpenInstanceChannel(const char* name) {
    // An earlier channel of this process must go first, or the probe below would find its listener
    // alive and refuse to reopen the same name.
    CloseInstanceChannel();
    std::string folder = InstanceChannelFolder();
    if (folder.empty())
        return {};
    std::string path = folder + "/" + name + ".sock";
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return {};
    // A socket that somebody still listens on is not taken over; one left
    // by an instance that ended is.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The connect succeeds only while somebody listens. The probe sends nothing, so an instance
    // that accepts it finds no header and drops it.
    bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        close(probe);
    if (alive)
        return {};
    // Non-blocking, so that accept4 in PollInstanceChannel returns at once when no connection
    // waits.
    int made = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (made < 0)
        return {};
    // bind fails on a path that exists, even when the socket there is dead.
    unlink(path.c_str());
    if (bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(made, 8) != 0) {
        close(made);
        return {};
    }
    chmod(path.c_str(), 0600);
    listening = made;
    listeningPath = path;
    return path;
}

void CloseInstanceChannel() {
    if (listening < 0)
        return;
    close(listening);
    unlink(listeningPath.c_str());
    listening = -1;
    listeningPath.clear();
}

int PollInstanceChannel(const std::function<void(const InstanceRequest&)>& receive) {
    int taken = 0;
    // The listener is looked at again on each pass, so receive may close the channel and the loop
    // then ends.
    while (listening >= 0) {
        int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            break;
        // Only processes of the same user may hand anything over.
        InstanceRequest request;
        // The order matters: nothing is read from a peer whose user does not match. The connection
        // is closed before receive runs, and dropped requests are not counted.
        bool good = PeerIsSocketUser(connection) && ReadRequest(connection, request);
        close(connection);
        if (good) {
            receive(request);
            ++taken;
        }
    }
    return taken;
}

bool SendInstanceRequest(const std::string& socketPath, const InstanceRequest& request) {
    sockaddr_un address;
    if (!MakeAddress(socketPath, address))
        return false;
    if (request.fileName.size() > LongestName)
        return false;
    int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return false;
    // errno is tested straight after connect, before close can change it. A missing socket gives
    // another error and leaves nothing to remove.
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Nobody listens there any more: the socket of an instance that
        // ended without removing it goes now.
        if (errno == ECONNREFUSED)
            unlink(socketPath.c_str());
        close(connection);
        return false;
    }
    // A listener of another user gets nothing, not even the request's kind.
    long listener = -1;
    if (!PeerIsSocketUser(connection, &listener)) {
        std::fprintf(
            stderr, "zerva7: the instance listening at %s runs as another user (uid %ld); nothing was sent\n",
            socketPath.c_str(), listener);
        close(connection);
        return false;
    }
    // An activate request goes out with length 0 even if a file name is set, since ReadRequest
    // refuses any other length for it.
    size_t length = request.kind == InstanceRequestOpenFile ? request.fileName.size() : 0;
    uint8_t header[HeaderSize] = {static_cast<uint8_t>(request.kind), static_cast<uint8_t>(length & 0xFF),
                                  static_cast<uint8_t>(length >> 8)};
    // True means that the bytes were handed to the socket, not that the instance has acted on
    // them.
    bool sent =
        WriteAll(connection, header, HeaderSize) && WriteAll(connection, request.fileName.data(), length);
    close(connection);
    return sent;
}

} // namespace platform
