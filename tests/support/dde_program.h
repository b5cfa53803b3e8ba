// The program zerva7 run as a DDE peer of a test: copied with the resource
// library into root/bin, started headless on its own library root/TEST.LBS
// with its settings in root/config, and serving the topic TEST in the
// runtime folder XDG_RUNTIME_DIR names (the tests make it root/runtime).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "library/store/library_file.h"

namespace test_support {

// Copies the program and the resource library into root/bin and makes the
// empty library root/TEST.LBS: 0 or the error of its making.
inline int16_t InstallDdeProgram(const std::filesystem::path& root) {
    std::filesystem::copy_file(ZERVA_BIN_DIR "/zerva7", root / "bin/zerva7");
    std::filesystem::copy_file(ZERVA_BIN_DIR "/zervares.so", root / "bin/zervares.so");
    LibraryFile library;
    String255 folder((root.string() + "/").c_str());
    int16_t error =
        library.Open(nullptr, String255("TEST.LBS"), &folder, 0, false, true, false, true, nullptr);
    if (error == 0)
        library.Close();
    return error;
}

// Starts the installed program; it ends by itself after a minute at most.
inline pid_t StartDdeProgram(const std::filesystem::path& root) {
    pid_t program = fork();
    if (program == 0) {
        setenv("ZERVA_DISPLAY", "headless", 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        alarm(60);
        std::string path = (root / "bin/zerva7").string();
        std::string library = (root / "TEST.LBS").string();
        execl(path.c_str(), path.c_str(), library.c_str(), nullptr);
        _exit(127);
    }
    return program;
}

// Whether a program serves in root/runtime: its server's socket is there.
inline bool DdeProgramServes(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / "runtime/zerva-dde", error))
        if (entry.path().filename().string().rfind("dde-ZERVA7-", 0) == 0)
            return true;
    return false;
}

// Waits, in bounded tries, until the program serves (it does once it has
// opened its library). False where it ended first, having opened none;
// program is then 0.
inline bool AwaitDdeProgram(const std::filesystem::path& root, pid_t& program) {
    for (int i = 0; i < 400 && !DdeProgramServes(root); ++i) {
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program) {
            program = 0;
            return false;
        }
        usleep(25000);
    }
    return true;
}

// Ends the program, where one runs.
inline void StopDdeProgram(pid_t& program) {
    if (program > 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    program = 0;
}

} // namespace test_support
