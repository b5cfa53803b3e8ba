// A program run as a child process, the way the tests of the application
// start the real program and the example's tool: the child gets the
// environment and limits the test gives it, is stopped by an alarm after
// the seconds, and its standard error is read through a pipe until it
// ends. The outcome is its exit code (minus the signal when one ended it)
// and all it wrote to standard error.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_support {

struct ChildOutcome {
    int exitCode = -1;
    std::string errors;
};

// Runs the command (its first word the program's path) and waits for its
// end. prepare runs in the child before the alarm is set and the program
// started: the place to change folder, set the environment and the limits
// (a step that fails there ends the child with _exit).
inline ChildOutcome RunChild(std::vector<std::string> command, unsigned seconds,
                             const std::function<void()>& prepare = {}) {
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int errorPipe[2];
    EXPECT_EQ(pipe(errorPipe), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(errorPipe[1], 2);
        close(errorPipe[0]);
        close(errorPipe[1]);
        if (prepare)
            prepare();
        alarm(seconds);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errorPipe[1]);
    ChildOutcome outcome;
    std::array<char, 4096> buffer;
    ssize_t got;
    while ((got = read(errorPipe[0], buffer.data(), buffer.size())) > 0)
        outcome.errors.append(buffer.data(), static_cast<size_t>(got));
    close(errorPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

} // namespace test_support
