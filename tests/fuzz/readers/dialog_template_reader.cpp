// The dialog template reader: each input is the bytes of a dialog resource.
// A template that reads is written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/modules/dialog_template.h"
#include "platform/modules/modules.h"
#include "platform/modules/resource_table.h"
#include "shell/app/application_host.h"
#include "tests/support/resource_library_fixture.h"

using platform::DialogTemplate;

// --make-seed FOLDER writes the dialog templates of the program's resource
// library there.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InstallApplicationHost();
    // The bound leaves room for the folder, so a "--make-seed" given last is passed over and the
    // run goes on as usual.
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::string((*argv)[i]) != "--make-seed")
            continue;
        // The library stays loaded until the process exits, because the table found by its symbol
        // is read throughout the loop below.
        platform::HMODULE texts = platform::LoadLibrary(test_support::ResourceLibraryPath().c_str());
        auto* table = texts == nullptr ? nullptr
                                       : static_cast<const ZervaResourceTable*>(
                                             platform::GetProcAddress(texts, ZERVA_RESOURCE_SYMBOL));
        // A failed load and a missing symbol both arrive here as null, and end with status 2
        // instead of a success that wrote no seeds.
        if (table == nullptr)
            std::exit(2);
        for (uint32_t n = 0; n < table->count; ++n) {
            const ZervaResource& entry = table->entries[n];
            // The entry's id names its seed: id 120 gives dialog-120.bin.
            if (std::strcmp(entry.type, "DIALOG") == 0)
                std::ofstream(std::string((*argv)[i + 1]) + "/dialog-" + std::to_string(entry.id) + ".bin",
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(entry.bytes),
                           static_cast<std::streamsize>(entry.size));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    DialogTemplate dialog;
    // A refused input is an ordinary result, not a failure.
    if (!platform::ReadDialogTemplate(bytes, static_cast<uint32_t>(size), dialog))
        return 0;
    std::vector<uint8_t> written = platform::WriteDialogTemplate(dialog);
    DialogTemplate again;
    // The two parsed forms are compared, not the bytes, so the writer may lay a template out
    // differently from the input. The read stands first so that its failure traps before any field
    // of again is looked at. Of the items only their number is compared.
    if (!platform::ReadDialogTemplate(written.data(), static_cast<uint32_t>(written.size()), again) ||
        again.items.size() != dialog.items.size() || again.title != dialog.title ||
        again.fontName != dialog.fontName || again.className != dialog.className)
        __builtin_trap();
    return 0;
}
