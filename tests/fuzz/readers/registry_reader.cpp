// The registry file reader: each input is the whole registry file of the
// settings folder, put in place as a new file so that the registry loads
// it again. The keys the program uses are opened and their values read;
// then one value is written through (the file is written from what was
// read) and read back.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/settings/registry.h"
#include "platform/settings/settings_files.h"
#include "reader_support.h"
#include "shell/app/application_host.h"

using namespace platform;

namespace {

const char* const Paths[] = {"Software",
                             "Software\\Zerva",
                             "Software\\Zerva\\7",
                             "Software\\Zerva\\7\\Settings",
                             "Fuzz",
                             ".zv7",
                             "Zerva.Library\\shell\\open\\command"};
const char* const Values[] = {"", "Folder", "Window", "Fuzz", "Value"};

void ReadKey(HKEY root, const char* path) {
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != 0)
        return;
    for (const char* name : Values) {
        uint32_t type = 0;
        uint8_t data[64];
        uint32_t size = sizeof data;
        int32_t result = RegQueryValueEx(key, name, nullptr, &type, data, &size);
        if (result == 0 && size > sizeof data)
            __builtin_trap();
        uint32_t needed = 0;
        RegQueryValueEx(key, name, nullptr, &type, nullptr, &needed);
        uint8_t one[1];
        uint32_t oneSize = sizeof one;
        RegQueryValueEx(key, name, nullptr, &type, one, &oneSize);
    }
    RegCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    reader_fuzz::SettingsHome();
    MakeSettingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    reader_fuzz::ReplaceFile(SettingsFolder() + "registry", bytes, size);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT})
        for (const char* path : Paths)
            ReadKey(root, path);
    HKEY key = 0;
    if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Fuzz", &key) != 0)
        return 0;
    const uint8_t written[] = {'v', 'a', 'l', 'u', 'e', 0};
    if (RegSetValueEx(key, "Written", 0, REG_SZ, written, sizeof written) == 0) {
        uint8_t read[16];
        uint32_t readSize = sizeof read;
        uint32_t type = 0;
        if (RegQueryValueEx(key, "Written", nullptr, &type, read, &readSize) != 0 || type != REG_SZ ||
            readSize != sizeof written || std::memcmp(read, written, sizeof written) != 0)
            __builtin_trap();
    }
    RegCloseKey(key);
    return 0;
}
