// The folders the program makes its Unix sockets in, and the user those
// sockets and their listeners must belong to.
//
// Sockets live in $XDG_RUNTIME_DIR or, when that is unset, in a folder of
// the program's own under the temporary folder; the DDE services have a
// folder of their own inside it. Whoever may write to such a folder can
// plant a socket there, and a planted listener would receive the file names
// and DDE requests meant for the program. So a folder is used only when it
// is a folder of the program's user that nobody else may write to (a folder
// the program makes is also closed to everybody else: mode 0700); one that
// fails is refused with a message naming it, written to standard error. A
// peer's user is checked the same way (SO_PEERCRED) before anything is sent
// to it or read from it.
//
// Tests stand in another user (ScopedSocketUser) to see a folder or a
// listener of another user refused without running as root.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// The user the socket folders and the peers must belong to: the process's
// own, or the one a ScopedSocketUser stands in.
uid_t SocketUser();

// Stands the user in for SocketUser while it lives.
class ScopedSocketUser {
public:
    explicit ScopedSocketUser(uid_t user);
    ~ScopedSocketUser();
    ScopedSocketUser(const ScopedSocketUser&) = delete;
    ScopedSocketUser& operator=(const ScopedSocketUser&) = delete;

private:
    bool m_wasSet;
    uid_t m_previous;
};

// What is wrong with the folder as a place for sockets, naming it; empty
// when nothing is. A folder given (privateFolder false) is taken through a
// link and must be the user's and written by nobody else; a folder the
// program makes (privateFolder true) must be the user's own folder, no link,
// that nobody else may enter.
std::string SocketFolderProblem(const std::string& folder, bool privateFolder);

// The folder when SocketFolderProblem finds nothing; else empty, and the
// problem written to standard error.
std::string TrustedSocketFolder(const std::string& folder, bool privateFolder);

// Makes the folder (0700) when it is missing and answers
// TrustedSocketFolder(folder, true).
std::string MakePrivateSocketFolder(const std::string& folder);

// Whether the peer of a connected Unix socket runs as SocketUser(); its
// user goes to peerUser (-1 when it cannot be asked).
bool PeerIsSocketUser(int socket, long* peerUser = nullptr);

} // namespace platform
