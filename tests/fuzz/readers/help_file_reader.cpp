// The help file reader: each input is a whole help file. A file that reads
// is searched by every context and key (whole and partial).
#include <cstdint>
#include <string_view>

#include "platform/help/help_file.h"
#include "shell/app/application_host.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto file = platform::ParseHelpFile(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!file)
        return 0;
    for (const auto& topic : file->topics) {
        if (file->FindContext(topic.context) == nullptr)
            __builtin_trap();
        for (const auto& key : topic.keys) {
            file->FindKey(key, false);
            file->FindKey(key.substr(0, key.size() / 2), true);
        }
    }
    return 0;
}
