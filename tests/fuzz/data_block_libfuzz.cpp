// The coverage-guided harness over data-file blocks: each input is the whole
// file. The data environment is set up once per process; the file lies in
// memory (/dev/shm) where the platform has it. Each execution opens the
// file, runs the full check without repair, reads every record by number
// and some by name, and walks both indexes. Nothing may crash, hang or draw
// a sanitizer report. Run with the seed made by --make-seed FOLDER.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "shell/app/application_host.h"
#include "stress_people.h"

namespace {

struct Harness {
    DataContext* context = nullptr;
    std::string folder;

    Harness() {
        const char* memory = "/dev/shm";
        std::string pattern =
            std::string(std::filesystem::is_directory(memory) ? memory : "/tmp") + "/zerva-libfuzz-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        if (OpenDataEnvironment(context) != 0)
            std::abort();
    }
};

Harness& TheHarness() {
    static Harness* harness = new Harness();
    return *harness;
}

void Run(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    {
        std::ofstream out(harness.folder + "/PEOPLE.DF1", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    PeopleFile file(harness.context);
    if (!file.Open(harness.folder, false, false))
        return;
    file.Check(false);
    if (file.Begin()) {
        for (int32_t number = 1; number <= 100; ++number)
            file.Load(number);
        for (int i = 0; i < 80; i += 7)
            file.FindName("person" + std::to_string(i));
        file.Walk(0);
        file.Walk(1);
        file.Session()->EndUpdate(false, false, false);
    }
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InstallApplicationHost();
    // --make-seed FOLDER writes a file of people as the first seed.
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::string((*argv)[i]) != "--make-seed")
            continue;
        std::string folder = (*argv)[i + 1];
        PeopleFile file;
        if (!file.Open(folder, false, true) || !file.Begin())
            std::exit(2);
        for (int n = 0; n < 80; ++n)
            file.Add("person" + std::to_string(n), n,
                     std::string(static_cast<size_t>(n * 37 % 250), 'a' + n % 26));
        if (!file.Commit(true))
            std::exit(3);
        file.Close();
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Run(bytes, size);
    return 0;
}
