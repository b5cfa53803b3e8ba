// The readers of a module's resource table: each input is a table, made the
// way the resource compiler makes one (entries sorted by type name and
// number) and exported by a module loaded as the program loads a
// component library. Every entry is looked up and read as the resource of
// its type (texts, images, cursors, dialog templates), as are a few numbers
// it lacks. An entry is written in the input as a type byte, a 16-bit
// number, a 16-bit size and that many bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/modules/dialog_template.h"
#include "platform/modules/modules.h"
#include "platform/modules/resource_table.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/readers/reader_support.h"
#include "tests/support/resource_library_fixture.h"

using namespace platform;

namespace {

const char* const Types[] = {"BITMAP", "CHARCONV", "CURSOR", "DIALOG", "ICON", "J7INF", "PLIST", "STRING"};

struct Module {
    HMODULE handle = nullptr;
    ZervaResourceTable* table = nullptr;
};

Module& TheModule() {
    static Module module = [] {
        char self[4096];
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        path = path.substr(0, path.find_last_of('/')) + "/libzerva_fuzz_resources.so";
        Module made;
        made.handle = LoadLibrary(path.c_str());
        if (made.handle == nullptr)
            std::abort();
        made.table = static_cast<ZervaResourceTable*>(GetProcAddress(made.handle, ZERVA_RESOURCE_SYMBOL));
        if (made.table == nullptr)
            std::abort();
        return made;
    }();
    return module;
}

void ReadEntry(HMODULE module, const char* type, uint32_t id) {
    HRSRC resource = FindResource(module, id, type);
    if (resource != nullptr) {
        const uint8_t* bytes = static_cast<const uint8_t*>(LoadResource(module, resource));
        uint32_t size = SizeofResource(module, resource);
        unsigned sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum += bytes[i];
        (void)sum;
    }
    char text[32];
    int copied = LoadString(module, id, text, sizeof text);
    if (copied < 0 || copied >= static_cast<int>(sizeof text) || text[copied] != 0)
        __builtin_trap();
    ImageResource image;
    LoadBitmapResource(module, id, image);
    LoadIconResource(module, id, image);
    LoadCursorResource(module, id, image);
    DialogTemplate dialog;
    LoadDialogTemplate(module, id, dialog);
}

// Seeds from the program's own resource library: runs of its entries in
// the input's form, a few of each type to a file.
int MakeSeeds(const std::string& folder) {
    HMODULE texts = LoadLibrary(test_support::ResourceLibraryPath().c_str());
    auto* table = texts == nullptr
                      ? nullptr
                      : static_cast<const ZervaResourceTable*>(GetProcAddress(texts, ZERVA_RESOURCE_SYMBOL));
    if (table == nullptr)
        return 2;
    std::vector<std::vector<uint8_t>> seeds(sizeof Types / sizeof Types[0]);
    std::vector<int> counts(seeds.size());
    for (uint32_t n = 0; n < table->count; ++n) {
        const ZervaResource& entry = table->entries[n];
        for (size_t t = 0; t < seeds.size(); ++t) {
            if (std::strcmp(entry.type, Types[t]) != 0 || counts[t] >= 6 || entry.size > 4000)
                continue;
            std::vector<uint8_t>& seed = seeds[t];
            seed.push_back(static_cast<uint8_t>(t));
            seed.push_back(static_cast<uint8_t>(entry.id));
            seed.push_back(static_cast<uint8_t>(entry.id >> 8));
            seed.push_back(static_cast<uint8_t>(entry.size));
            seed.push_back(static_cast<uint8_t>(entry.size >> 8));
            seed.insert(seed.end(), entry.bytes, entry.bytes + entry.size);
            ++counts[t];
        }
    }
    for (size_t t = 0; t < seeds.size(); ++t)
        if (!seeds[t].empty())
            std::ofstream(folder + "/" + Types[t] + ".table", std::ios::binary)
                .write(reinterpret_cast<const char*>(seeds[t].data()),
                       static_cast<std::streamsize>(seeds[t].size()));
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reader_fuzz::StartHarness(*argc, *argv, MakeSeeds);
    TheModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Module& module = TheModule();
    std::vector<ZervaResource> entries;
    std::vector<std::vector<unsigned char>> contents;
    size_t at = 0;
    while (at + 5 <= size && entries.size() < 256) {
        ZervaResource entry{};
        entry.type = Types[bytes[at] % (sizeof Types / sizeof Types[0])];
        entry.id = bytes[at + 1] | (bytes[at + 2] << 8);
        size_t length = std::min<size_t>(bytes[at + 3] | (bytes[at + 4] << 8), size - at - 5);
        at += 5;
        contents.emplace_back(bytes + at, bytes + at + length);
        at += length;
        entry.size = static_cast<uint32_t>(length);
        entries.push_back(entry);
    }
    for (size_t n = 0; n < entries.size(); ++n)
        entries[n].bytes = contents[n].empty() ? nullptr : contents[n].data();
    std::stable_sort(entries.begin(), entries.end(), [](const ZervaResource& a, const ZervaResource& b) {
        int order = std::strcmp(a.type, b.type);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    module.table->count = static_cast<uint32_t>(entries.size());
    module.table->entries = entries.data();
    for (const ZervaResource& entry : entries) {
        ReadEntry(module.handle, entry.type, entry.id);
        ReadEntry(module.handle, entry.type, entry.id + 1);
    }
    ReadEntry(module.handle, "STRING", 0);
    module.table->count = 0;
    module.table->entries = nullptr;
    return 0;
}
