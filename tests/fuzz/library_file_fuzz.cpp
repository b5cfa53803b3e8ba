// Mutation harness over library files: a library with classes of every
// type, contents of many sizes, flags, access names and a system table is
// made once; each execution changes a few bytes of its blocks (now and then
// of its header), opens the copy as a library, lists its classes, loads
// every class it lists, finds each by name, reads its flags, settings
// words and access names, and closes it. Nothing may crash, hang or draw a
// sanitizer report; a fatal error (which unwinds to the recovery point) is
// counted, as are the opens refused.
//
//   fuzz_library_file [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_library_file --replay FILE        one saved file
//   ZERVA_FUZZ_SAVE=FOLDER keeps the file of the execution under way there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_files.h"
#include "library_use.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/files/data_file_format.h"
#include "data/records/problem_list.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using fuzz_files::MakeFolder;
using fuzz_files::Mutate;
using fuzz_files::ReadAll;
using fuzz_files::WriteAll;
using test_support::ResourceLibraryPath;

int16_t OpenLibrary(LibraryFile& library, const std::string& folder, bool create) {
    String255 folderText((folder + "/").c_str());
    return library.Open(nullptr, String255("FUZZ.LBS"), &folderText, 0, false, create, false, true, nullptr);
}

bool MakePristine(const std::string& folder) {
    LibraryFile library;
    if (OpenLibrary(library, folder, true) != 0)
        return false;
    for (int n = 0; n < 40; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, n % 13 == 12 ? "#TABLE%02d" : "Class%02d", n);
        int32_t item = 0;
        if (library.CreateItem(String255(name), 1 + n % 13, item) != 0)
            return false;
        ListObject* row = nullptr;
        if (library.LoadItem(item, row) != 0)
            return false;
        std::vector<uint8_t> payload(static_cast<size_t>(30 + n * n * 7 % 3000), static_cast<uint8_t>(n));
        if (n % 13 == 12)
            payload[0] = 0x41; // a system table block of the other byte order
        FullValueCell cell;
        cell.SetData(TypeBinary, payload.data(), static_cast<int32_t>(payload.size()), 0);
        row->SetColumnValue(n % 13 == 12 ? ContentSystemTableBlock : ContentFileClassTable, cell, false,
                            false);
        row->MarkColumnChanged(0);
        if (library.SaveItem(item, nullptr) != 0)
            return false;
        library.ReleaseItem(item);
        if (n % 5 == 0)
            library.SetItemFlags(item, n % 10 == 0 ? ItemFlagProtected : ItemFlagAlwaysListed);
        library.SetDescription(item, String255("a description"));
    }
    library.SetAccessName(1, String255("Master"));
    library.SetSettingsWord(3, 0x1234);
    library.Close();
    return true;
}

// Everything a program does with a library it opens.
void UseLibrary(LibraryFile& library, long& classes) {
    classes += fuzz_library::UseLibrary(library, ClassTypeWindow);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 20);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);

    std::string settingsFolder = MakeFolder("fuzz-library-settings");
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(settingsFolder, texts); failed != 0)
        return failed;

    if (argc > 2 && std::string(argv[1]) == "--replay") {
        std::string folder = MakeFolder("fuzz-library-replay");
        WriteAll(folder + "/FUZZ.LBS", ReadAll(argv[2]));
        long classes = 0;
        RecoveryPoint recovery;
        int result = recovery.Run([&] {
            LibraryFile library;
            int16_t code = OpenLibrary(library, folder, false);
            std::printf("open %d\n", code);
            if (code == 0)
                UseLibrary(library, classes);
        });
        std::printf("classes %ld, fatal %d\n", classes, result != 0);
        StopDataManagement();
        std::filesystem::remove_all(folder);
        return 0;
    }
    std::string pristineFolder = MakeFolder("fuzz-library-pristine");
    if (!MakePristine(pristineFolder))
        return 2;
    const std::vector<uint8_t> pristine = ReadAll(pristineFolder + "/FUZZ.LBS");
    if (pristine.size() < 4 * BlockSize)
        return 3;

    std::string workFolder = MakeFolder("fuzz-library-work");
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    long executions = 0;
    long opened = 0;
    long fatal = 0;
    long classes = 0;
    const char* save = std::getenv("ZERVA_FUZZ_SAVE");
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::vector<uint8_t> bytes = pristine;
        Mutate(bytes, random);
        WriteAll(workFolder + "/FUZZ.LBS", bytes);
        // The file of the execution under way, for a hang that ends the run.
        if (save != nullptr)
            WriteAll(std::string(save) + "/current.LBS", bytes);
        ::alarm(30); // a hang ends the run
        ++executions;
        ClearDataFileProblems();
        RecoveryPoint recovery;
        int result = recovery.Run([&] {
            LibraryFile library;
            if (OpenLibrary(library, workFolder, false) != 0)
                return;
            ++opened;
            UseLibrary(library, classes);
            library.Close();
        });
        if (result != 0)
            ++fatal;
        ResetDataSessions();
    }
    ::alarm(0);
    std::printf("[ figures ] %ld executions, %ld opened, %ld classes loaded, %ld fatal errors\n", executions,
                opened, classes, fatal);
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(pristineFolder);
    std::filesystem::remove_all(workFolder);
    std::filesystem::remove_all(settingsFolder);
    return opened > 0 ? 0 : 1;
}
