// What the reader harnesses share: a folder of the run's own in memory
// (/dev/shm where there is one), whole files written from an input, and the
// environment of the harnesses over libraries (settings in that folder, the
// program's texts, every question answered Yes, the data environment). Each
// is made once per process, before the first input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_environment.h"

namespace reader_fuzz {

// The start of a harness that can write its seeds: installs the program's
// parts and, asked for --make-seed FOLDER, writes the seeds there and ends.
inline void StartHarness(int argc, char** argv, int (*makeSeeds)(const std::string&)) {
    InstallApplicationHost();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--make-seed")
            std::exit(makeSeeds(argv[i + 1]));
}

// The folders MemoryFolder made, removed when the process ends (a run of
// libFuzzer starts a process for every job and merge). libFuzzer ends
// without the handlers of exit, so scripts/fuzz names a folder of its own
// that it removes at its end, $ZERVA_FUZZ_SCRATCH, and the folders are
// made in it.
inline std::vector<std::string>& MadeFolders() {
    static auto* folders = new std::vector<std::string>();
    return *folders;
}

inline void RemoveMadeFolders() {
    for (const std::string& folder : MadeFolders()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}

// A new folder under $ZERVA_FUZZ_SCRATCH, else /dev/shm (else /tmp), named
// for the harness, removed at the process's end.
inline std::string MemoryFolder(const char* what) {
    const char* memory = "/dev/shm";
    const char* scratch = std::getenv("ZERVA_FUZZ_SCRATCH");
    std::string parent = scratch != nullptr && std::filesystem::is_directory(scratch) ? scratch
                         : std::filesystem::is_directory(memory)                      ? memory
                                                                                      : "/tmp";
    std::string pattern = parent + "/zerva-" + what + "-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr)
        std::abort();
    if (MadeFolders().empty())
        std::atexit(RemoveMadeFolders);
    MadeFolders().emplace_back(made);
    return made;
}

// Writes the bytes over the file's own and cuts it to their size: emptying
// the file first gave back every page of a file in memory, to take them
// again at once, at every input.
inline void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = ::pwrite(file, bytes + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0)
            std::abort();
        done += static_cast<size_t>(wrote);
    }
    if (::ftruncate(file, static_cast<off_t>(size)) != 0)
        std::abort();
    ::close(file);
}

// Writes the file beside and renames it over the old one, so that a reader
// that goes by the file's identity sees a new file.
inline void ReplaceFile(const std::string& path, const uint8_t* bytes, size_t size) {
    WriteFile(path + ".new", bytes, size);
    std::filesystem::rename(path + ".new", path);
}

// The settings folder of the run, made once; XDG_CONFIG_HOME names it.
// The temporary files of the data engine go to a folder of the run's own in
// memory too (TMPDIR): in /tmp each one written and synced cost a wait on
// the disk, the most of an input's time where a library is converted.
inline const std::string& SettingsHome() {
    static const std::string folder = [] {
        std::string made = MemoryFolder("fuzz-settings");
        ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        ::setenv("TMPDIR", MemoryFolder("fuzz-temp").c_str(), 1);
        return made;
    }();
    return folder;
}

// The library environment, started once; aborts when it cannot start.
inline void StartLibraries() {
    static const bool started = [] {
        platform::HMODULE texts = nullptr;
        if (fuzz_run::StartLibraryEnvironment(SettingsHome(), texts) != 0)
            std::abort();
        return true;
    }();
    (void)started;
}

// Runs work with the recovery point armed, as the program's main loop runs
// it; answers the code of the fatal error that abandoned it (0: none). A
// fatal error that tells the damage of what was read is how the program
// reports a damaged stored part; running out of memory is no answer to
// damage (a length the input gave was trusted), so it ends the run.
template <typename Work> int32_t RunAsProgram(Work&& work) {
    RecoveryPoint recovery;
    int32_t code = 0;
    recovery.Run([&] {
        try {
            work();
        } catch (const FatalUnwind& unwind) {
            code = unwind.code;
            throw;
        }
    });
    if (code == ErrorOutOfMemory) {
        std::fprintf(stderr, "out of memory while reading the input\n");
        __builtin_trap();
    }
    return code;
}

// The input read as a stored list and held by the cell; false (the cell
// left as it was) when the input is no list.
inline bool ReadStoredListCell(const uint8_t* bytes, size_t size, FullValueCell& cell) {
    int16_t error = 0;
    ListObject* read = ListObject::ReadStored(bytes, static_cast<int32_t>(size), error, false);
    if (read == nullptr)
        return false;
    cell.SetList(read, true);
    return true;
}

} // namespace reader_fuzz
