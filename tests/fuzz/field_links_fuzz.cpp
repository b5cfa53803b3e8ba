// Random "Link" data on the clipboard, as another program might put there,
// read back as a field's Paste Link reads it and pasted into a field of an
// open library whose DDE session serves nobody: names cut short, without
// their zero bytes, longer than a name may be, or of random bytes. No link
// may start (there is no server), and nothing may crash or draw a
// sanitizer report.
//
//   fuzz_field_links [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "fields/field_links.h"
#include "library/manage/open_libraries.h"
#include "library/store/library_file.h"
#include "method/name_resolution.h"
#include "shell/app/application_host.h"
#include "shell/dde/dde_session.h"
#include "tests/fields/link_clipboard.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/container_object.h"

namespace {

// A field that names the variable.
class NamedField : public ContainerObject {
public:
    NamedField() : ContainerObject(ObjectKindList) { reference.Init(); }
    bool GetDataReference(VariableReference& out) const override {
        out.Assign(reference);
        return !reference.IsUnset();
    }
    VariableReference reference;
};

std::string RandomName(std::mt19937& random) {
    static const char* Names[] = {"Zerva7", "FUZZ", "System", "#S1", "", "NOBODY.HERE"};
    if (random() % 3 != 0)
        return Names[random() % 6];
    std::string name(random() % 4 == 0 ? 250 + random() % 20 : random() % 12, 'x');
    for (char& c : name)
        c = static_cast<char>(random() % 4 == 0 ? random() % 256 : 'A' + random() % 26);
    return name;
}

std::string RandomLink(std::mt19937& random) {
    std::string bytes;
    for (int part = 0; part < 3; ++part) {
        bytes += RandomName(random);
        if (random() % 8 != 0)
            bytes.push_back('\0');
    }
    if (random() % 4 == 0)
        bytes.resize(random() % (bytes.size() + 1));
    for (int n = static_cast<int>(random() % 3); n > 0 && !bytes.empty(); --n)
        bytes[random() % bytes.size()] = static_cast<char>(random());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_field_links: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-links-XXXXXX", folder, texts); failed != 0)
        return failed;
    std::filesystem::create_directories(folder + "/runtime");
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    Library* library = nullptr;
    String255 folderText((folder + "/").c_str());
    if (::OpenLibrary(nullptr, library, String255("FUZZ.LBS"), &folderText, true, false, false, nullptr, nullptr,
                      false, false) != 0)
        return 7;
    if (GetCurrentDdeSession() == nullptr)
        OpenLibraryDdeSession(library);
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return 8;
    // The session serves nobody, so no link finds a server.
    session->acceptPokes = session->acceptRequests = session->acceptAdvise = session->acceptExecutes = 0;
    session->UpdateServer();
    NamedField field;
    ItemAddress scope;
    scope.m_library = library;
    field.reference.SetAddress(scope);
    if (!ResolveNameInContext(scope, reinterpret_cast<const uint8_t*>("#S1"), 3, field.reference, 0))
        return 9;

    long rounds = 0, links = 0, failures = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && failures < 20) {
        std::string bytes = RandomLink(random);
        PutLinkData(bytes);
        DdeLinkNames names;
        bool read = ReadDdeLinkFromClipboard(names);
        DdeLinkNames parsed;
        bool expected =
            ParseDdeLinkData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parsed);
        if (read != expected) {
            ++failures;
            std::printf("round %ld: the clipboard's link read %d, its bytes parse %d\n", rounds, read, expected);
        }
        links += read;
        PasteFieldLink(field);
        if (!session->clientLinks.IsEmpty()) {
            ++failures;
            std::printf("round %ld: a link started without a server\n", rounds);
        }
        ++rounds;
    }
    std::printf("fuzz_field_links: %ld pastes, %ld with a readable link, %ld failures\n", rounds, links,
                failures);
    field.reference.Clear();
    CloseLibrary(nullptr, nullptr, true);
    unsetenv("XDG_RUNTIME_DIR");
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return failures == 0 ? 0 : 1;
}
