#include "platform/ipc/socket_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The user a test stands in, when one does.
struct StandInUser {
    // A flag of its own is needed because user 0 is a real user, root, and cannot mean "none".
    bool set = false;
    uid_t user = 0;
};

StandInUser& StandIn() {
    static StandInUser standIn;
    return standIn;
}

} // namespace

uid_t SocketUser() {
    return StandIn().set ? StandIn().user : getuid();
}

// Keeps both the flag and the user, so nested scopes restore each other as long as they end in
// reverse order.
ScopedSocketUser::ScopedSocketUser(uid_t user) : m_wasSet(StandIn().set), m_previous(StandIn().user) {
    StandIn().set = true;
    StandIn().user = user;
}

ScopedSocketUser::~ScopedSocketUser() {
    StandIn().set = m_wasSet;
    StandIn().user = m_previous;
}

std::string SocketFolderProblem(const std::string& folder, bool privateFolder) {
    struct stat status;
    // lstat looks at a link itself, which then fails the folder test below; stat follows it to its
    // target.
    if ((privateFolder ? lstat(folder.c_str(), &status) : stat(folder.c_str(), &status)) != 0)
        return "the socket folder " + folder + " cannot be used: " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "the socket folder " + folder + " is not a folder";
    if (status.st_uid != SocketUser())
        return "the socket folder " + folder + " belongs to another user (uid " +
               std::to_string(status.st_uid) + ")";
    // With mode 0755 a given folder passes (0755 & 0022 is 0), while a private one is refused
    // (0755 & 0077 is 0055).
    const mode_t others = privateFolder ? 0077 : 0022;
    if ((status.st_mode & others) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return "the socket folder " + folder + " is open to other users (mode " + mode + ")";
    }
    return {};
}

std::string TrustedSocketFolder(const std::string& folder, bool privateFolder) {
    std::string problem = SocketFolderProblem(folder, privateFolder);
    if (problem.empty())
        return folder;
    std::fprintf(stderr, "zerva7: %s; no other instance or DDE peer is reached through it\n",
                 problem.c_str());
    return {};
}

std::string MakePrivateSocketFolder(const std::string& folder) {
    // A folder that already exists is no failure here, but it may be anybody's, so it goes through
    // the same check as a new one.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::string problem = "the socket folder " + folder + " cannot be made: " + std::strerror(errno);
        std::fprintf(stderr, "zerva7: %s\n", problem.c_str());
        return {};
    }
    return TrustedSocketFolder(folder, true);
}

bool PeerIsSocketUser(int socket, long* peerUser) {
    ucred peer{};
    socklen_t size = sizeof peer;
    bool known = getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (peerUser != nullptr)
        *peerUser = known ? static_cast<long>(peer.uid) : -1;
    // A failed query must count as a mismatch: peer starts zeroed, and its uid 0 would otherwise
    // pass for root.
    return known && peer.uid == SocketUser();
}

} // namespace platform
