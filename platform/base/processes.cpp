#include "platform/base/processes.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/paths.h"

namespace platform {

namespace {

// WinExec's answers.
constexpr uint32_t ExecStarted = 33;
constexpr uint32_t ExecOutOfResources = 0;
constexpr uint32_t ExecFileNotFound = 2;
constexpr uint32_t ExecAccessDenied = 5;
constexpr uint32_t ExecBadFormat = 11;

uint32_t AnswerOfErrno(int error) {
    switch (error) {
    case 0:
        return ExecStarted;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ExecFileNotFound;
    case EACCES:
    case EPERM:
        return ExecAccessDenied;
    case ENOEXEC:
    case EISDIR:
        return ExecBadFormat;
    default:
        return ExecOutOfResources;
    }
}

// Marks every descriptor above standard error close-on-exec, so the program
// started inherits none of ours.
void CloseDescriptorsOnExec() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    long most = ::sysconf(_SC_OPEN_MAX);
    if (most < 0 || most > 65536)
        most = 65536;
    for (int fd = 3; fd < most; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Writes all of the bytes, as far as the pipe takes them.
void WriteAll(int fd, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = ::write(fd, at, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
        count -= static_cast<size_t>(written);
    }
}

// The program path of a process: its exe link, else the first word of its
// command line; empty for a kernel thread or a process that has ended.
std::string ProgramPathOf(const std::string& folder) {
    char target[PATH_MAX];
    ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<size_t>(length));
        // A program file replaced or removed since it started.
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return path;
    }
    int fd = ::open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char buffer[PATH_MAX];
    ssize_t count = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (count <= 0)
        return std::string();
    buffer[count] = '\0';
    return std::string(buffer);
}

} // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    if (commandLine == nullptr)
        return words;
    const char* at = commandLine;
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (*at == '\0')
            break;
        std::string word;
        bool quoted = false;
        for (; *at != '\0'; ++at) {
            if (*at == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (*at == ' ' || *at == '\t'))
                break;
            word += *at;
        }
        words.push_back(std::move(word));
    }
    return words;
}

uint32_t WinExec(const char* commandLine, int32_t) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words[0].empty())
        return ExecFileNotFound;
    bool hasFolder = words[0].find_first_of("/\\") != std::string::npos;
    std::string program = hasFolder ? ResolvePath(words[0].c_str()) : words[0];
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(words[i].data());
    argv.push_back(nullptr);

    // The program runs as a grandchild: the child that forks it ends at once
    // and is waited for here, so the program is nobody's child to wait for.
    // A close-on-exec pipe tells whether the exec succeeded: it reaches the
    // end without data when it did, and carries errno when it did not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return ExecOutOfResources;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return ExecOutOfResources;
    }
    if (child == 0) {
        ::close(report[0]);
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            int error = errno;
            WriteAll(report[1], &error, sizeof error);
            ::_exit(1);
        }
        if (grandchild > 0)
            ::_exit(0);
        ::setsid();
        CloseDescriptorsOnExec();
        // The program starts with the signal state of a fresh process, not
        // with what this program ignores or blocks.
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (hasFolder)
            ::execv(argv[0], argv.data());
        else
            ::execvp(argv[0], argv.data());
        int error = errno;
        WriteAll(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        ssize_t n = ::read(report[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(report[0]);
    if (got == 0)
        return ExecStarted;
    return AnswerOfErrno(got == sizeof error ? error : EIO);
}

bool ForEachProcess(const std::function<bool(int32_t processId, const std::string& programPath)>& visit) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return false;
    bool stopped = false;
    while (!stopped) {
        dirent* entry = ::readdir(proc);
        if (entry == nullptr)
            break;
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || id <= 0)
            continue;
        std::string path = ProgramPathOf(std::string("/proc/") + entry->d_name);
        if (path.empty())
            continue;
        stopped = visit(static_cast<int32_t>(id), path);
    }
    ::closedir(proc);
    return stopped;
}

} // namespace platform
