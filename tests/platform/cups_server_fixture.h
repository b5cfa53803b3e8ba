// A CUPS server of the test's own: cupsd runs in a temporary folder and
// listens only on a socket there, with raw queues whose device is a small
// backend of the fixture that writes each job, as it arrived, into a file
// of the folder (jobs/job-N.pdf, renamed into place once whole). While the
// server runs, CUPS_SERVER names its socket. As root the server runs the
// backend as the user "lp", as it refuses to run one as root.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; Start passes it to posix_spawn so that cupsd
// inherits the test's environment.
extern char** environ;

// Start builds the folder, writes the configuration, spawns cupsd, waits for its socket and only
// then adds the queues through lpadmin. A printed job passes from the server to the capture
// script, which leaves it in the jobs folder where Jobs and WaitForJobs look. Stop ends the
// process and removes the folder, also after a Start that failed halfway.
class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer() { Stop(); }
    // A copy would signal the same process and remove the same folder a second time.
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts the server with the queues; empty when it runs, else why not.
    std::string Start(const std::vector<std::string>& queues) {
        const char* daemon = "/usr/sbin/cupsd";
        const char* admin = "/usr/sbin/lpadmin";
        if (::access(daemon, X_OK) != 0 || ::access(admin, X_OK) != 0)
            return "cupsd and lpadmin are not installed";
        if (::access("/usr/lib/cups/daemon/cups-exec", X_OK) != 0)
            return "cups-exec is not installed";
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/zerva-cups-XXXXXX";
        if (!::mkdtemp(pattern))
            return "no temporary folder";
        m_folder = pattern;
        // The backend runs as another user when the test runs as root: it
        // must reach its program and write the jobs folder.
        ::chmod(m_folder.c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "bin", "bin/backend", "jobs"})
            std::filesystem::create_directories(m_folder + "/" + sub);
        ::chmod((m_folder + "/jobs").c_str(), 0777);
        ::chmod((m_folder + "/tmp").c_str(), 01777);
        // ServerBin points at the folder's own bin, so the server's helper programs must be
        // reachable there, while capture is the only backend it finds.
        std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", m_folder + "/bin/daemon");
        // The job number is the first argument; the data is the file named by the sixth, or
        // standard input without one. Job 7 is written as .job-7 and renamed to job-7.pdf only if
        // the copy succeeded, so a reader never meets half a job under its final name.
        Write("bin/backend/capture", "#!/bin/sh\n"
                                     "# Without arguments a backend lists its devices: none.\n"
                                     "[ $# -eq 0 ] && exit 0\n"
                                     "out=\"${DEVICE_URI#capture:}\"\n"
                                     "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/.job-$1\" &&\n"
                                     "mv \"$out/.job-$1\" \"$out/job-$1.pdf\"\n");
        ::chmod((m_folder + "/bin/backend/capture").c_str(), 0755);
        m_socket = m_folder + "/cups.sock";
        // The open policy lets lpadmin add queues without a password.
        Write("cupsd.conf", "Listen " + m_socket +
                                "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                "  </Limit>\n</Policy>\n");
        // Every path lies in the temporary folder, which keeps the spool, state and logs apart
        // from an installed server's.
        std::string files = "ServerRoot " + m_folder + "\nServerBin " + m_folder + "/bin\nRequestRoot " +
                            m_folder + "/spool\nCacheDir " + m_folder + "/cache\nStateDir " + m_folder +
                            "/state\nTempDir " + m_folder + "/tmp\nErrorLog " + m_folder +
                            "/log/error_log\nAccessLog " + m_folder + "/log/access_log\nPageLog " + m_folder +
                            "/log/page_log\n";
        if (::geteuid() == 0)
            files += "User lp\nGroup lp\n";
        Write("cups-files.conf", files);

        std::string conf = m_folder + "/cupsd.conf", filesConf = m_folder + "/cups-files.conf";
        // With -f cupsd stays in the foreground, so m_pid is the server itself and can be waited
        // for and signalled. The two paths are named strings because argv points into them.
        std::vector<char*> argv{const_cast<char*>(daemon),
                                const_cast<char*>("-f"),
                                const_cast<char*>("-c"),
                                conf.data(),
                                const_cast<char*>("-s"),
                                filesConf.data(),
                                nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string output = m_folder + "/log/cupsd.out";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the open above: standard error joins the file that standard output has just
        // been given.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int spawned = posix_spawn(&m_pid, daemon, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself. The pid is not reliable after a failure, so
        // it is set to 0 and Stop signals nothing.
        if (spawned != 0) {
            m_pid = 0;
            return "cupsd could not be started";
        }
        if (!WaitForSocket())
            return "cupsd did not come up: " + ReadFile(output) + ReadFile(m_folder + "/log/error_log");

        const char* previous = std::getenv("CUPS_SERVER");
        m_hadServer = previous != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv gave.
        m_previousServer = m_hadServer ? previous : "";
        ::setenv("CUPS_SERVER", m_socket.c_str(), 1);
        for (const std::string& queue : queues) {
            // lpadmin finds this server through CUPS_SERVER, so the variable has to be set first.
            // The -E after -p enables the queue and makes it accept jobs.
            std::string command = std::string(admin) + " -p '" + queue + "' -E -v 'capture:" + m_folder +
                                  "/jobs' -m raw >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                return "lpadmin could not add the queue " + queue;
        }
        return {};
    }

    // Can be called repeatedly: the pid set to 0 and the emptied folder name make a second call do
    // nothing.
    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            // Gives the server up to 100 x 50 ms = 5 seconds to end by itself.
            for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Zero means still running. If the loop has already collected the child, waitpid
            // answers -1 and no kill is sent.
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
            m_pid = 0;
            if (m_hadServer)
                ::setenv("CUPS_SERVER", m_previousServer.c_str(), 1);
            else
                ::unsetenv("CUPS_SERVER");
        }
        if (!m_folder.empty()) {
            std::error_code error;
            // Removes the link bin/daemon itself, not the system folder it points to. With the
            // error code a failure does not throw, which matters as the destructor comes through
            // here.
            std::filesystem::remove_all(m_folder, error);
            m_folder.clear();
        }
    }

    // The jobs that arrived so far, as file names in order.
    std::vector<std::string> Jobs() const {
        // The results are full paths sorted as text, so job-10.pdf comes before job-9.pdf. Names
        // with a leading dot are jobs still being written. The folder must exist, or the iterator
        // throws.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/jobs"))
            if (entry.path().filename().string()[0] != '.')
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits (at most half a minute) until count jobs arrived; their files.
    std::vector<std::string> WaitForJobs(size_t count) const {
        for (int i = 0; i < 600 && Jobs().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // After the time runs out this may hold fewer than count, and it may hold more if others
        // arrived, so callers should check the size.
        return Jobs();
    }
    // The jobs the server holds for a queue, as lpstat lists them.
    std::string QueueListing(const std::string& queue) const {
        // With -W all, lpstat lists completed jobs as well as waiting ones.
        std::string command = "lpstat -W all -o '" + queue + "' 2>/dev/null";
        std::string listing;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[1024];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                listing.append(buffer, n);
            ::pclose(pipe);
        }
        return listing;
    }

    // A file that cannot be opened gives an empty string, so Start can add logs to its message
    // even if they were never made.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next step uses it.
        std::ofstream(m_folder + "/" + name, std::ios::binary) << text;
    }
    bool WaitForSocket() const {
        // Tries for about 200 x 50 ms = 10 seconds.
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            // The server has already ended, for instance over a bad configuration, so waiting
            // longer is pointless.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                return false;
            // Each try takes a new socket, as one whose connect failed cannot be relied on for
            // another.
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The folder name has 22 characters and /cups.sock 10, so the path of 32 fits well
            // within sun_path.
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socket.c_str());
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (up)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string m_folder;
    std::string m_socket;
    pid_t m_pid = 0;
    // Tells a variable that was set but empty from one that was not set, so Stop knows whether to
    // restore or unset it.
    bool m_hadServer = false;
    std::string m_previousServer;
};
