// Running a piece of a test as another program: a forked child whose exit
// status is the work's result.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Runs work in a forked child and answers its exit status (work's result),
// or -1 when the child did not exit normally.
template <typename Work> int InChild(Work work) {
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test_support
