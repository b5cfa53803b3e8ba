// The program: development environment and run-time in one.
//
// The arguments are joined into the one command line the program reads,
// and the program entry runs with it.
#include "shell/app/command_line.h"
#include "shell/app/startup.h"

#include "platform/gui/window_styles.h"

namespace {
// The program's module instance: any non-null value names it.
int programInstance;
} // namespace

int main(int argc, char** argv) {
    std::string commandLine = BuildCommandLine(argc - 1, argv + 1);
    return WinMain(&programInstance, nullptr, commandLine.c_str(), platform::SW_SHOWNORMAL);
}
