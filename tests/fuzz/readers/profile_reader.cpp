// The profile file reader: each input is a whole INI file in the settings
// folder. Every section and key it lists is read as a text and as a
// number; then one value is written and read back, and one section
// removed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/settings/profile.h"
#include "reader_support.h"
#include "shell/app/application_host.h"

namespace {

// The names of a terminated list of terminated names.
std::vector<std::string> Names(const char* list, uint32_t length) {
    std::vector<std::string> names;
    for (uint32_t at = 0; at < length && list[at] != 0;) {
        names.emplace_back(list + at);
        at += static_cast<uint32_t>(names.back().size()) + 1;
    }
    return names;
}

const std::string& ProfileFile() {
    static const std::string path = reader_fuzz::SettingsHome() + "/FUZZ.INI";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    ProfileFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* file = ProfileFile().c_str();
    reader_fuzz::WriteFile(file, bytes, size);
    char list[4096];
    char small[8];
    uint32_t length = platform::GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file);
    if (length >= sizeof list)
        __builtin_trap();
    platform::GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, file);
    std::vector<std::string> sections = Names(list, length);
    for (size_t s = 0; s < sections.size() && s < 16; ++s) {
        uint32_t keysLength =
            platform::GetPrivateProfileString(sections[s].c_str(), nullptr, "", list, sizeof list, file);
        if (keysLength >= sizeof list)
            __builtin_trap();
        std::vector<std::string> keys = Names(list, keysLength);
        for (size_t k = 0; k < keys.size() && k < 16; ++k) {
            char value[256];
            uint32_t valueLength = platform::GetPrivateProfileString(sections[s].c_str(), keys[k].c_str(),
                                                                     "fallback", value, sizeof value, file);
            if (valueLength >= sizeof value || value[valueLength] != 0)
                __builtin_trap();
            platform::GetPrivateProfileString(sections[s].c_str(), keys[k].c_str(), "", small, sizeof small,
                                              file);
            platform::GetPrivateProfileInt(sections[s].c_str(), keys[k].c_str(), -1, file);
        }
    }
    // A name with a zero byte in the file cannot be named through the
    // interface: the written value would go to another section.
    if (std::memchr(bytes, 0, size) != nullptr)
        return 0;
    const char* section = sections.empty() ? "Fuzz" : sections[0].c_str();
    std::string kept = section;
    if (!platform::WritePrivateProfileString(kept.c_str(), "Written", " a value ", file))
        return 0;
    char value[64];
    platform::GetPrivateProfileString(kept.c_str(), "Written", "", value, sizeof value, file);
    if (std::strcmp(value, "a value") != 0)
        __builtin_trap();
    if (sections.size() > 1)
        platform::WritePrivateProfileString(sections[1].c_str(), nullptr, nullptr, file);
    return 0;
}
