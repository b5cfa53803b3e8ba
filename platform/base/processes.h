// Other programs: starting one, and walking the processes that run.
//
// A program is started from a command line as the program does on Windows,
// but never through a shell: the line is split into the program and its
// arguments (at blanks and tabs; double quotes group blanks into an
// argument and are removed), and the program is executed directly, so no
// text of the line can add redirections, pipes or further commands. A name
// with a folder is taken as a path (either separator); a bare name is
// looked for along PATH. The started program belongs to nobody: it is not
// a child that must be waited for, and it inherits no open file of the
// program (so no lock of a data file outlives the program through it).
//
// The process walk reads /proc: for every process its program's path (the
// target of its exe link), or, where that link is closed to us (a process of
// another user), the program name its command line starts with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The program and arguments of a command line, split as described above.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// Starts the program of the command line with its arguments; the show
// command is accepted for the calling form (the program's windows are its
// own). Answers 33 when the program started, else a value below 32: 2 no
// such program, 5 no access to it, 11 not an executable, 0 no program named
// or no resources left.
uint32_t WinExec(const char* commandLine, int32_t showCommand);

// Calls visit with every running process's id and program path until
// visit answers true; answers whether it did. Processes that end during the
// walk, and kernel threads (which run no program), are passed over.
bool ForEachProcess(const std::function<bool(int32_t processId, const std::string& programPath)>& visit);

} // namespace platform
