// The channel through which a second start of the program reaches the
// running one.
//
// The running instance listens on a Unix socket in $XDG_RUNTIME_DIR, or,
// when that is unset, in a folder of its own under the temporary folder
// that only the user may enter (0700); either is checked first
// (socket_folder.h), and one of another user or open to others' writes is
// refused with a message naming it. A second start connects, makes sure the
// listener runs as its own user, sends one request and closes. A socket that
// nobody listens on any more (the instance ended without removing it) is no
// running instance, and the start that finds it removes it.
//
// Request (one per connection):
//   OFFSET SIZE  DESCRIPTION
//   0      1     kind: 'A' come to the front, 'F' open the file named next
//   1      2     length n of the name, little-endian (0 for 'A')
//   3      n     the file name, no terminating zero
// Only these two kinds are accepted; anything else is dropped unread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A request that arrived: the kind and, for a file, its name.
struct InstanceRequest {
    char kind = 0;
    std::string fileName;
};
constexpr char InstanceRequestActivate = 'A';
constexpr char InstanceRequestOpenFile = 'F';

// The folder of the channel's socket, made (0700) when it is the private
// one; empty when it cannot be made or fails the check.
std::string InstanceChannelFolder();

// Opens the listening end with the name (one per program); answers the path
// of its socket, empty when it could not be opened.
std::string OpenInstanceChannel(const char* name);
// Closes the listening end and removes its socket.
void CloseInstanceChannel();

// Takes every request waiting on the listening end, without waiting, and
// hands each to receive; answers how many were taken.
int PollInstanceChannel(const std::function<void(const InstanceRequest&)>& receive);

// Sends a request to the instance listening at the path; false when none
// listens there (no socket, or a dead one, which is removed) or the
// listener runs as another user (nothing is sent to it).
bool SendInstanceRequest(const std::string& socketPath, const InstanceRequest& request);

} // namespace platform
