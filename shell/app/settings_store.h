// The per-user settings store.
//
// The program keeps its settings in one of two stores, chosen once at
// start-up: the registry (under HKEY_CURRENT_USER) when the system reports
// version 4 or later and resource text 60 reads "Chicago", otherwise an INI
// file in the program's folder beside a binary settings file. The same
// choice is the program-wide 3-D look switch.
//
// Registry values live under the settings key "Software\Zerva\<text 1>
// V<digit>\", then, for the values of one installation (all the program
// writes), the program's folder with every "\" or "/" made a "." and one "\"
// appended, then the section. In the INI store the "General" section is
// named by resource text 1 and the others literally.
#pragma once

#include <cstdint>
#include <string>

#include "core/host/program_state.h"
#include "platform/gui/gui_types.h"

class CountedString;

// Resource texts naming the store's parts and values.
constexpr int32_t TextProductName = 1;
constexpr int32_t TextSettingsFileName = 54;
constexpr int32_t TextIniFileName = 55;
constexpr int32_t TextSystemLook = 60;
constexpr int32_t TextSettingsRecordSection = 61;
constexpr int32_t TextSettingsRecordValue = 62;
constexpr int32_t TextDdeServing = 22083;
constexpr int32_t TextRefuseSessionEnd = 22084;
constexpr int32_t TextEditMenuOption = 22085;
constexpr int32_t TextPrinterPenWidth = 22090;
constexpr int32_t TextMessageQueueSize = 22091;
constexpr int32_t TextFontCacheSize = 22093;
constexpr int32_t TextPrintJobOption = 22094;
constexpr int32_t TextRunTimeOption = 22095;
constexpr int32_t TextLineFeedOption = 22096;

// The section of the general values (GeneralSection) is in
// core/host/program_state.h.
// The section of the font cache size.
constexpr const char* FontsSection = "Fonts";

constexpr int32_t DefaultFontCacheSize = 32;
constexpr int32_t SmallestFontCacheSize = 16;
constexpr int32_t DefaultPrinterPenWidth = 4;

// What the store needs to know; start-up fills it from the resource texts
// and the program's path (ConfigureSettingsStoreFromProgram), tests by hand.
struct SettingsStoreConfig {
    bool registryMode = true;
    std::string productName;       // resource text 1
    char versionDigit = '7';       // the major version digit
    std::string programFolder;     // the program's folder with its trailing "/"
    std::string iniFileName;       // resource text 55
    std::string settingsFileName;  // resource text 54
    std::string recordSection;     // resource text 61
    std::string recordValue;       // resource text 62
    std::string fontCacheSizeName; // resource text 22093
};

void ConfigureSettingsStore(const SettingsStoreConfig& config);
// Chooses the store from resource text 60 and the system version, and takes
// the names from the resource texts; programPath is the program file.
void ConfigureSettingsStoreFromProgram(const char* programPath);
const SettingsStoreConfig& SettingsStoreConfiguration();

// The registry store is in use (and with it the 3-D look).
bool IsRegistryStore();

// Full path of the INI file: the program's folder and resource text 55.
std::string SettingsIniPath();
// The full path of the binary settings file once it was found or made
// (empty before).
const std::string& SettingsFilePath();
void SetSettingsFilePath(const std::string& path);

// The settings key, with the installation's folder part when asked.
void GetSettingsRegistryKey(CountedString& out, bool withFolderPart);
std::string SettingsRegistryKey(bool withFolderPart);

// Reads a value from the registry, whatever the store; answers the bytes
// read, 0 (and the buffer's first byte 0) when the key or value is missing.
// type in: unused; out: the type found.
uint32_t ReadRegistryValue(const char* section, const char* name, uint16_t& type, void* buffer,
                           uint32_t bufferSize, bool perInstallation);
// Writes a value to the registry; answers the registry error (0 = success).
// File types are not registered with the desktop: registerFileTypes is
// accepted and does nothing.
int32_t WriteRegistryValue(const char* section, const char* name, uint16_t type, const void* data,
                           uint32_t size, bool registerFileTypes, bool perInstallation);

// A text value of the chosen store (registry: a string of the installation;
// INI: the profile string). False when missing.
bool ReadSettingText(const char* section, const char* name, std::string& out);
bool WriteSettingText(const char* section, const char* name, const std::string& value);

// A general integer; fallback when missing or not a number.
int32_t ReadGeneralInteger(const char* name, int32_t fallback);
// The boolean general value named by resource text number: false when
// missing or not a number.
bool ReadGeneralSettings(int32_t textNumber);
bool ReadGeneralBoolean(const char* name);

// The size of the font cache: default 32; below 16 becomes 16, except 0 in
// the INI store.
int32_t ReadFontCacheSize();

// The single-instance values, always in the registry whatever the store:
// "SingleInstance" (0 or 1, default 0) and "HWND", the decimal handle that
// names the running instance ("0" or missing: none).
bool ReadSingleInstanceSetting();
// Writes "SingleInstance" and then "HWND": the instance's handle when on,
// "0" when off.
void WriteSingleInstanceSetting(bool on, uintptr_t runningInstance);
// The handle "HWND" names (up to 14 characters), 0 when missing or not a
// number.
uintptr_t ReadRunningInstance();
void WriteRunningInstance(uintptr_t runningInstance);

// Saves the main window's position as "WindowPos": nothing while iconic,
// "max" when zoomed, else "left,top,right,bottom" in screen coordinates.
void SaveMainWindowPosition(platform::HWND mainWindow);
// Restores it at start-up: "max" makes showCommand SW_SHOWMAXIMIZED; four
// sound numbers move the window. Only for SW_SHOWNORMAL and SW_SHOW.
void RestoreMainWindowPosition(platform::HWND mainWindow, int& showCommand);
