/*
 * Keeps the settings as one block of bytes of fixed size, addressed by offset, and moves it as a
 * whole between memory and either a registry value or a file. ReadSettingsRecord picks the store,
 * creates an empty one where none is found, and then lets CompleteLoadedSettingsRecord fill gaps
 * or replace a record of another version. WriteSettingsRecord accepts only the current version.
 * The path of the file that was read is remembered in the settings store, so a later write looks
 * there first.
 */
#include "shell/app/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/settings/registry.h"
#include "shell/app/settings_store.h"
#include "shell/app/startup_services.h"

// Low byte first whatever the machine's own order: bytes 0x34, 0x12 give 0x1234. The offset is not
// checked, so both bytes must lie within the record.
uint16_t SettingsRecord::Word(int32_t offset) const {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void SettingsRecord::SetWord(int32_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
// would be shifted into the sign bit.
uint32_t SettingsRecord::Long(int32_t offset) const {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void SettingsRecord::SetLong(int32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

// Colours 1 to 7 and 8 to 15 lie in two runs.
int32_t ColourOffset(int32_t number) {
    // Four bytes each: colour 7 lies 24 bytes into the first run and colour 8 at the start of the
    // second. Numbers outside 1 to 15 are not caught.
    return number <= 7 ? SettingsColours1To7Offset + 4 * (number - 1)
                       : SettingsColours8To15Offset + 4 * (number - 8);
}

std::string RecordSection() {
    return SettingsStoreConfiguration().recordSection;
}

std::string RecordValue() {
    return SettingsStoreConfiguration().recordValue;
}

// The settings file by its kept path, as given, along the search path of
// ZERVA, then in the program's folder; empty when none exists.
std::string FindSettingsFile() {
    const SettingsStoreConfig& config = SettingsStoreConfiguration();
    std::error_code error;
    // The calls with an error code answer false instead of throwing when a path cannot be
    // examined. A remembered path whose file has gone is passed over and the search goes on.
    if (!SettingsFilePath().empty() && std::filesystem::is_regular_file(SettingsFilePath(), error))
        return SettingsFilePath();
    if (config.settingsFileName.empty())
        return std::string();
    // Looked up against the current folder and returned absolute, so the remembered path still
    // holds after the current folder changes.
    if (std::filesystem::is_regular_file(config.settingsFileName, error))
        return std::filesystem::absolute(config.settingsFileName, error).string();
    if (const char* searchPath = std::getenv("ZERVA")) {
        std::string folders = searchPath;
        // A missing last ";" is treated as the end of the text, and stepping past it ends the
        // loop: "a;;b" gives "a", an empty folder that is skipped, and "b", then start is 5,
        // beyond the length 4.
        for (size_t start = 0; start <= folders.size();) {
            size_t end = std::min(folders.find(';', start), folders.size());
            std::string folder = folders.substr(start, end - start);
            start = end + 1;
            if (folder.empty())
                continue;
            std::filesystem::path candidate = std::filesystem::path(folder) / config.settingsFileName;
            if (std::filesystem::is_regular_file(candidate, error))
                return std::filesystem::absolute(candidate, error).string();
        }
    }
    // Joined without a separator, so the configured program folder must end in one.
    std::string beside = config.programFolder + config.settingsFileName;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    return std::string();
}

// Answers 0 in every case: a value that is absent or too short counts as a record whose missing
// bytes are zero, and an absent one is also written back at once.
int16_t ReadFromRegistry(SettingsRecord& record) {
    uint16_t type = platform::REG_BINARY;
    uint32_t read = ReadRegistryValue(RecordSection().c_str(), RecordValue().c_str(), type, record.bytes,
                                      SettingsRecordSize, true);
    if (read == 0) {
        std::memset(record.bytes, 0, SettingsRecordSize);
        WriteRegistryValue(RecordSection().c_str(), RecordValue().c_str(), platform::REG_BINARY, record.bytes,
                           SettingsRecordSize, false, true);
    } else if (read < static_cast<uint32_t>(SettingsRecordSize)) {
        std::memset(record.bytes + read, 0, SettingsRecordSize - read);
    }
    return 0;
}

int16_t ReadFromFile(SettingsRecord& record) {
    std::string path = FindSettingsFile();
    // No file anywhere: one full of zeros is made in the program folder, and the code below then
    // reads it like a file that was there before.
    if (path.empty()) {
        path = SettingsStoreConfiguration().programFolder + SettingsStoreConfiguration().settingsFileName;
        std::FILE* made = std::fopen(path.c_str(), "wb");
        if (!made)
            return ErrorSettingsFile;
        uint8_t zeros[SettingsRecordSize] = {};
        bool written =
            std::fwrite(zeros, 1, SettingsRecordSize, made) == static_cast<size_t>(SettingsRecordSize);
        // The close stands first so that it happens even after a short write; it can fail itself
        // when buffered bytes do not reach the disk.
        if (std::fclose(made) != 0 || !written)
            return ErrorSettingsFile;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return ErrorSettingsFile;
    bool read =
        std::fread(record.bytes, 1, SettingsRecordSize, file) == static_cast<size_t>(SettingsRecordSize);
    std::fclose(file);
    // Unlike a short registry value, a file shorter than the record is an error and is not padded.
    if (!read)
        return ErrorSettingsFile;
    if (SettingsFilePath().empty())
        SetSettingsFilePath(path);
    return 0;
}

} // namespace

uint32_t SettingsRecord::Colour(int32_t number) const {
    return Long(ColourOffset(number));
}

void SettingsRecord::SetColour(int32_t number, uint32_t colour) {
    SetLong(ColourOffset(number), colour);
}

uint16_t SettingsRecord::MenuListEntry(int32_t index) const {
    return Word(SettingsMenuListOffset + 2 * index);
}

void MakeFreshSettingsRecord(SettingsRecord& record) {
    std::memset(record.bytes, 0, SettingsRecordSize);
    record.SetWord(SettingsVersionOffset, SettingsRecordVersion);
    record.SetByte(SettingsPreference2Offset, 1);
    for (int32_t number = 1; number <= CustomColourCount; ++number)
        record.SetColour(number, DefaultCustomColours[number - 1]);
}

void CompleteLoadedSettingsRecord(SettingsRecord& record) {
    // Zero means not set and becomes 10 characters or 6 lines per inch. The stored values are then
    // copied to the working ones.
    if (record.Byte(SettingsStoredCharsPerInchOffset) == 0)
        record.SetByte(SettingsStoredCharsPerInchOffset, 10);
    if (record.Byte(SettingsStoredLinesPerInchOffset) == 0)
        record.SetByte(SettingsStoredLinesPerInchOffset, 6);
    record.SetByte(SettingsCharsPerInchOffset, record.Byte(SettingsStoredCharsPerInchOffset));
    record.SetByte(SettingsLinesPerInchOffset, record.Byte(SettingsStoredLinesPerInchOffset));
    // A record of another version is replaced whole; none of its settings are carried over.
    if (record.Version() != SettingsRecordVersion)
        MakeFreshSettingsRecord(record);
    // Has to come after the replacement, which clears the whole record and this mark with it.
    record.SetByte(SettingsLoadedMarkOffset, 1);
}

int16_t ReadSettingsRecord(SettingsRecord& record) {
    int16_t error = IsRegistryStore() ? ReadFromRegistry(record) : ReadFromFile(record);
    if (error != 0) {
        // The other bytes may hold part of a failed read. The version word is the one
        // WriteSettingsRecord compares before it stores anything.
        record.SetWord(SettingsVersionOffset, 0);
        record.SetByte(SettingsLoadedMarkOffset, 1);
        return error;
    }
    CompleteLoadedSettingsRecord(record);
    return 0;
}

int16_t WriteSettingsRecord(const SettingsRecord& record) {
    if (record.Version() != SettingsRecordVersion)
        return ErrorFailed;
    if (IsRegistryStore())
        return static_cast<int16_t>(WriteRegistryValue(RecordSection().c_str(), RecordValue().c_str(),
                                                       platform::REG_BINARY, record.bytes, SettingsRecordSize,
                                                       false, true));
    // While the file layer ignores file errors, neither error is reported.
    int16_t failed = IgnoreFileErrors != 0 ? 0 : ErrorSettingsFile;
    std::string path = FindSettingsFile();
    if (path.empty())
        return failed;
    // This mode needs an existing file and does not empty it, so bytes behind the record survive
    // the write.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return failed;
    bool written =
        std::fwrite(record.bytes, 1, SettingsRecordSize, file) == static_cast<size_t>(SettingsRecordSize);
    if (std::fclose(file) != 0 || !written)
        return failed;
    return 0;
}
