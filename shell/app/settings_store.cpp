/*
 * Holds the choice between registry and INI file and routes the program's settings through it.
 * Configuration must come first, because the key, the INI path and the store test are all computed
 * from the shared state at each call, with nothing cached. Text, integer and boolean reads are
 * layered: each falls back on the one below and ends in a registry value or a profile string. The
 * font cache size branches by store itself, the running-instance values bypass the choice and use
 * the registry, and the window position is an ordinary text value.
 */
#include "shell/app/settings_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "platform/gui/system_version.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/settings/profile.h"
#include "platform/settings/registry.h"

namespace {

struct StoreState {
    SettingsStoreConfig config;
    std::string settingsFilePath;
};

// The state is built on the first call, so a caller running during static initialisation still
// finds it constructed.
StoreState& State() {
    static StoreState state;
    return state;
}

std::string ResourceText(int32_t number) {
    CountedText<255> text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The INI section of a section name: "General" is named by the product.
std::string IniSection(const char* section) {
    // Only the INI path goes through this mapping; registry keys keep the section name as given.
    if (std::strcmp(section, GeneralSection) == 0)
        return State().config.productName;
    return section;
}

// The key already ends in a backslash, so the section becomes its last level.
std::string ValueKey(const char* section, bool perInstallation) {
    return SettingsRegistryKey(perInstallation) + section;
}

// Reads a signed decimal number; false for anything else.
bool ParseInteger(const std::string& text, int32_t& value) {
    CountedText<255> counted;
    // The counted text holds at most 255 bytes, so a longer text is cut before it is parsed.
    counted.SetBytes(text.data(), static_cast<int32_t>(text.size() > 255 ? 255 : text.size()));
    return TextToInteger(counted, value);
}

} // namespace

void ConfigureSettingsStore(const SettingsStoreConfig& config) {
    State().config = config;
    // A settings file path found under the earlier configuration must not outlive it.
    State().settingsFilePath.clear();
}

void ConfigureSettingsStoreFromProgram(const char* programPath) {
    SettingsStoreConfig config;
    uint32_t version = platform::GetVersion();
    // The low byte of the version word is the major number: 0x0A03 gives 3 and selects the INI
    // store. The resource text must agree as well, so either test alone can force the INI store.
    config.registryMode = (version & 0xFF) >= 4 && ResourceText(TextSystemLook) == "Chicago";
    config.productName = ResourceText(TextProductName);
    std::string path = programPath ? programPath : "";
    size_t slash = path.find_last_of("/\\");
    // The separator is kept so that file names can be appended directly. A path without one leaves
    // the folder empty, and the INI name then stands alone.
    config.programFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    config.iniFileName = ResourceText(TextIniFileName);
    config.settingsFileName = ResourceText(TextSettingsFileName);
    config.recordSection = ResourceText(TextSettingsRecordSection);
    config.recordValue = ResourceText(TextSettingsRecordValue);
    config.fontCacheSizeName = ResourceText(TextFontCacheSize);
    ConfigureSettingsStore(config);
}

const SettingsStoreConfig& SettingsStoreConfiguration() {
    return State().config;
}

bool IsRegistryStore() {
    return State().config.registryMode;
}

std::string SettingsIniPath() {
    return State().config.programFolder + State().config.iniFileName;
}

const std::string& SettingsFilePath() {
    return State().settingsFilePath;
}

void SetSettingsFilePath(const std::string& path) {
    State().settingsFilePath = path.size() > 255 ? path.substr(0, 255) : path;
}

// The result ends in a backslash with or without the folder part, which callers rely on when they
// append a section. A folder "C:\Apps\Demo\" contributes "C:.Apps.Demo\", a single key level.
std::string SettingsRegistryKey(bool withFolderPart) {
    const SettingsStoreConfig& config = State().config;
    std::string key = "Software\\Zerva\\" + config.productName + " V" + config.versionDigit + "\\";
    if (withFolderPart) {
        std::string folder = config.programFolder;
        // The trailing separator goes first, otherwise it would turn into a trailing dot and name
        // a different key.
        if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        // A backslash separates key levels, so leaving any in would spread one installation over
        // several nested keys.
        for (char& c : folder)
            if (c == '/' || c == '\\')
                c = '.';
        key += folder + "\\";
    }
    return key;
}

void GetSettingsRegistryKey(CountedString& out, bool withFolderPart) {
    out.AssignCText(SettingsRegistryKey(withFolderPart).c_str());
}

uint32_t ReadRegistryValue(const char* section, const char* name, uint16_t& type, void* buffer,
                           uint32_t bufferSize, bool perInstallation) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Cleared before the key is opened, so that a missing key also leaves an empty text behind.
    if (bufferSize > 0)
        bytes[0] = 0;
    platform::HKEY key = 0;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, ValueKey(section, perInstallation).c_str(), &key) !=
        0)
        return 0;
    uint32_t found = 0;
    uint32_t size = bufferSize;
    int32_t error = platform::RegQueryValueEx(key, name, nullptr, &found, bytes, &size);
    platform::RegCloseKey(key);
    // A value larger than the buffer fails here too and reads as missing, not as a cut-off text.
    // The type is left as the caller set it on every failure.
    if (error != 0) {
        if (bufferSize > 0)
            bytes[0] = 0;
        return 0;
    }
    type = static_cast<uint16_t>(found);
    return size;
}

int32_t WriteRegistryValue(const char* section, const char* name, uint16_t type, const void* data,
                           uint32_t size, bool registerFileTypes, bool perInstallation) {
    (void)registerFileTypes; // no file types are registered with the desktop
    platform::HKEY key = 0;
    // Creating instead of opening makes the first write work when no level of the key exists yet;
    // an existing key is simply opened.
    int32_t error = platform::RegCreateKeyEx(
        platform::HKEY_CURRENT_USER, ValueKey(section, perInstallation).c_str(), 0, nullptr,
        platform::REG_OPTION_NON_VOLATILE, platform::KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != 0)
        return error;
    error = platform::RegSetValueEx(key, name, 0, type, static_cast<const uint8_t*>(data), size);
    platform::RegCloseKey(key);
    return error;
}

bool ReadSettingText(const char* section, const char* name, std::string& out) {
    char buffer[256];
    if (IsRegistryStore()) {
        uint16_t type = platform::REG_SZ;
        // One byte is held back for the terminator: at most 255 bytes are read, so the index used
        // below never passes the end.
        uint32_t read = ReadRegistryValue(section, name, type, buffer, sizeof buffer - 1, true);
        if (read == 0)
            return false;
        // WriteSettingText stores the characters without a terminator, so one has to be added. An
        // empty text is stored as zero bytes and therefore reads back as missing, as in the INI
        // store.
        buffer[read] = 0;
        out = buffer; // a stored terminator ends the text
        return true;
    }
    // A missing value and an empty one both come back empty.
    platform::GetPrivateProfileString(IniSection(section).c_str(), name, "", buffer, sizeof buffer,
                                      SettingsIniPath().c_str());
    out = buffer;
    return !out.empty();
}

bool WriteSettingText(const char* section, const char* name, const std::string& value) {
    if (IsRegistryStore())
        return WriteRegistryValue(section, name, platform::REG_SZ, value.c_str(),
                                  static_cast<uint32_t>(value.size()), false, true) == 0;
    return platform::WritePrivateProfileString(IniSection(section).c_str(), name, value.c_str(),
                                               SettingsIniPath().c_str());
}

int32_t ReadGeneralInteger(const char* name, int32_t fallback) {
    std::string text;
    int32_t value = 0;
    if (!ReadSettingText(GeneralSection, name, text) || !ParseInteger(text, value))
        return fallback;
    return value;
}

bool ReadGeneralBoolean(const char* name) {
    return ReadGeneralInteger(name, 0) != 0;
}

bool ReadGeneralSettings(int32_t textNumber) {
    return ReadGeneralBoolean(ResourceText(textNumber).c_str());
}

int32_t ReadFontCacheSize() {
    const std::string& name = State().config.fontCacheSizeName;
    if (IsRegistryStore()) {
        uint8_t bytes[4] = {};
        uint16_t type = platform::REG_DWORD;
        // The type is overwritten by a successful read, so this rejects a four-byte value of
        // another type as well as one of the wrong length.
        if (ReadRegistryValue(FontsSection, name.c_str(), type, bytes, sizeof bytes, true) != 4 ||
            type != platform::REG_DWORD)
            return DefaultFontCacheSize;
        // Only the low 16 bits count, taken as signed: 0x00010020 gives 32, while 0x0000FFFF gives
        // -1 and is raised to 16.
        int32_t size = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
        return size < SmallestFontCacheSize ? SmallestFontCacheSize : size;
    }
    auto size = static_cast<int32_t>(platform::GetPrivateProfileInt(
        FontsSection, name.c_str(), DefaultFontCacheSize, SettingsIniPath().c_str()));
    // Zero passes through unchanged here, while 5 becomes 16. In the registry branch zero is
    // raised too.
    return size != 0 && size < SmallestFontCacheSize ? SmallestFontCacheSize : size;
}

namespace {

constexpr const char* SingleInstanceName = "SingleInstance";
constexpr const char* RunningInstanceName = "HWND";
constexpr uint32_t RunningInstanceLongest = 14;

// A text value of the registry, whatever the store.
std::string ReadRegistryText(const char* name, uint32_t longest) {
    // The zero fill guarantees a terminator for strlen as long as the longest length passed stays
    // below 64; callers pass 14 and 15.
    char buffer[64] = {};
    uint16_t type = platform::REG_SZ;
    uint32_t read = ReadRegistryValue(GeneralSection, name, type, buffer, longest, true);
    // Takes the shorter of the two lengths, so a stored terminator is not counted as part of the
    // text.
    return std::string(buffer, std::strlen(buffer) < read ? std::strlen(buffer) : read);
}

void WriteRegistryText(const char* name, const std::string& text) {
    WriteRegistryValue(GeneralSection, name, platform::REG_SZ, text.c_str(),
                       static_cast<uint32_t>(text.size()), false, true);
}

} // namespace

bool ReadSingleInstanceSetting() {
    int32_t value = 0;
    return ParseInteger(ReadRegistryText(SingleInstanceName, 15), value) && value != 0;
}

void WriteSingleInstanceSetting(bool on, uintptr_t runningInstance) {
    WriteRegistryText(SingleInstanceName, on ? "1" : "0");
    WriteRunningInstance(on ? runningInstance : 0);
}

uintptr_t ReadRunningInstance() {
    std::string text = ReadRegistryText(RunningInstanceName, RunningInstanceLongest);
    // Requiring digits throughout refuses signs and blanks that strtoull would accept. With at
    // most 14 digits the conversion cannot overflow 64 bits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10));
}

void WriteRunningInstance(uintptr_t runningInstance) {
    WriteRegistryText(RunningInstanceName, std::to_string(runningInstance));
}

namespace {
constexpr const char* WindowPosName = "WindowPos";
constexpr size_t WindowPosLongest = 79;
} // namespace

void SaveMainWindowPosition(platform::HWND mainWindow) {
    // The position saved earlier stays in place, since an iconic window's rectangle says nothing
    // useful about its normal one.
    if (platform::IsIconic(mainWindow))
        return;
    if (platform::IsZoomed(mainWindow)) {
        WriteSettingText(GeneralSection, WindowPosName, "max");
        return;
    }
    platform::RECT rect{};
    if (!platform::GetWindowRect(mainWindow, &rect))
        return;
    // Four 32-bit numbers of up to 11 characters, three commas and the terminator need 48 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(rect.left), static_cast<int>(rect.top),
                  static_cast<int>(rect.right), static_cast<int>(rect.bottom));
    WriteSettingText(GeneralSection, WindowPosName, text);
}

void RestoreMainWindowPosition(platform::HWND mainWindow, int& showCommand) {
    // A start that asks for another state, such as minimised, keeps it, and the window is not
    // moved.
    if (showCommand != platform::SW_SHOWNORMAL && showCommand != platform::SW_SHOW)
        return;
    std::string text;
    if (!ReadSettingText(GeneralSection, WindowPosName, text))
        return;
    if (text.size() > WindowPosLongest)
        text.resize(WindowPosLongest);
    if (text == "max" || text == "MAX") {
        showCommand = platform::SW_SHOWMAXIMIZED;
        return;
    }
    // Up to four numbers, each with an optional "-"; a missing one is not given.
    int32_t numbers[4];
    // An entry of the numbers array is set only where its flag is true, so the flags must be
    // tested before the numbers are read.
    bool given[4] = {};
    size_t at = 0;
    // The position may equal the length after a trailing comma: "10,20,30," yields an empty fourth
    // part, which counts as not given. Text after a fourth comma is ignored.
    for (int i = 0; i < 4 && at <= text.size(); ++i) {
        size_t comma = text.find(',', at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        bool digits = !part.empty();
        // Skips a leading minus. If nothing follows it, or the part is empty, the next test marks
        // it as no number.
        size_t first = !part.empty() && part[0] == '-' ? 1 : 0;
        if (first == part.size())
            digits = false;
        for (size_t k = first; k < part.size(); ++k)
            digits = digits && part[k] >= '0' && part[k] <= '9';
        given[i] = digits && ParseInteger(part, numbers[i]);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (!given[0] || !given[1] || !given[2] || !given[3])
        return;
    // Refuses a negative left or top and edges in the wrong order: "10,20,5,300" is dropped
    // because 5 lies left of 10. Equal edges pass.
    if (numbers[0] < 0 || numbers[1] < 0 || numbers[2] < numbers[0] || numbers[3] < numbers[1])
        return;
    // The saved text holds edges but the call wants a size: "10,20,650,500" becomes 640 by 480 at
    // 10,20. The last argument asks for no repaint.
    platform::MoveWindow(mainWindow, numbers[0], numbers[1], numbers[2] - numbers[0], numbers[3] - numbers[1],
                         false);
}
