// The reader of the single-instance request: each input is what a second
// start sends over the channel's socket. The harness listens as a running
// instance (in a runtime folder of its own), connects, sends the input,
// closes and takes what arrived. A request taken must be one of the two
// kinds, with the name that the input carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ipc/instance_channel.h"
#include "reader_support.h"
#include "shell/app/application_host.h"

using namespace platform;

namespace {

std::string& SocketPath() {
    static std::string path;
    return path;
}

void Send(const uint8_t* bytes, size_t size) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0 || connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    for (size_t sent = 0; sent < size;) {
        ssize_t wrote = send(peer, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            break;
        sent += static_cast<size_t>(wrote);
    }
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    ::setenv("XDG_RUNTIME_DIR", reader_fuzz::MemoryFolder("fuzz-runtime").c_str(), 1);
    SocketPath() = OpenInstanceChannel("zerva-fuzz");
    if (SocketPath().empty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Send(bytes, size);
    int taken = PollInstanceChannel([&](const InstanceRequest& request) {
        if (size < 3 || request.kind != static_cast<char>(bytes[0]))
            __builtin_trap();
        size_t length = bytes[1] | (static_cast<size_t>(bytes[2]) << 8);
        if (request.kind == InstanceRequestActivate) {
            if (!request.fileName.empty())
                __builtin_trap();
        } else if (request.kind != InstanceRequestOpenFile || request.fileName.size() != length ||
                   size < 3 + length || std::memcmp(request.fileName.data(), bytes + 3, length) != 0) {
            __builtin_trap();
        }
    });
    if (taken > 1)
        __builtin_trap();
    return 0;
}
