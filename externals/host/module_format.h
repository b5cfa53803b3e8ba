// The externals folder and the modules in it.
//
// The externals folder is the program's folder followed by the folder name
// of text 330 ("externals" when the text is missing), with "/" as the
// separator. The start-up scan offers every "*.so" file of it, in any
// letter case, in the order of the names compared ignoring case, so that
// the numbers given to the entries are the same on every machine; the
// "*.zv7" files (the library extension of text 440) of it are libraries to
// open.
//
// A module is recognised by its ELF header: the magic "\x7F" "ELF", the
// 64-bit class, little-endian data and this machine's architecture. The
// format flags of a module say whether it is a 16-bit library (bit 0),
// which never holds here: every module is native, so the flags are 0; -1
// means the format is not known yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The texts that name the folder and the extension of library files.
constexpr int32_t TextExternalFolderName = 330;
constexpr int32_t TextLibraryExtension = 440;
// The format flags.
constexpr int16_t FormatFlagSixteenBit = 1;
constexpr int16_t FormatFlagsUnknown = -1;
// The longest folder name text 330 may give.
constexpr int ExternalFolderNameLimit = 64;

// The program folder and the externals folder name, without a trailing
// separator.
std::string GetExternalFolderPath();
// The same for a given program folder (tests).
std::string ExternalFolderPathIn(const std::string& programFolder);

// Whether the file starts with the ELF header of a module this program can
// load; the format flags it gives (always 0 here).
bool ReadModuleFormat(const std::string& path, int16_t& formatFlags);

// The files of a folder with the extension (".so"), in any case, in the
// order of their names compared ignoring case (then as they stand).
std::vector<std::string> FolderFilesWithExtension(const std::string& folder, const std::string& extension);

// The module files of the externals folder, one by one.
class ExternalFolderScan {
public:
    explicit ExternalFolderScan(std::string folder);
    // The next file's name and format flags (0 when the file could not be
    // read: it is still offered); false after the last.
    bool Next(std::string& fileName, int16_t& formatFlags);

private:
    std::string m_folder;
    std::vector<std::string> m_files;
    size_t m_next = 0;
};
