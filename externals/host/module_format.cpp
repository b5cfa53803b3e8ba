/*
 * Works out where the externals folder lies, lists its module files in a fixed order and checks
 * their ELF headers. ExternalFolderScan takes the whole list when it is made; Next then hands out
 * one name per call with the flags ReadModuleFormat gives. Nothing here loads a module, and only
 * the first 20 bytes of a file are read.
 */
#include "externals/host/module_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/text/resource_text.h"
#include "platform/base/module_file_name.h"
#include "platform/base/paths.h"

namespace {

// The architecture of this program in an ELF header.
#if defined(__x86_64__)
constexpr uint16_t ThisMachine = 62;
#elif defined(__aarch64__)
constexpr uint16_t ThisMachine = 183;
#else
#error "the ELF machine of this architecture is not known"
#endif

constexpr uint8_t ElfClass64 = 2;
constexpr uint8_t ElfDataLittleEndian = 1;
constexpr size_t ElfHeaderBytes = 20;

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = UpperAscii(c);
    return text;
}

} // namespace

std::string ExternalFolderPathIn(const std::string& programFolder) {
    std::string folder = programFolder;
    // Strips every trailing separator, so "/opt/app//" and "/opt/app" give the same result, and
    // "/" leaves an empty text that the "/" below completes.
    while (!folder.empty() && platform::IsFolderSeparator(folder.back()))
        folder.pop_back();
    std::string name = ResourceTextString(TextExternalFolderName);
    if (name.empty())
        name = "external";
    if (name.size() > static_cast<size_t>(ExternalFolderNameLimit))
        name.resize(ExternalFolderNameLimit);
    return folder + "/" + name;
}

std::string GetExternalFolderPath() {
    char path[4096];
    uint32_t length = platform::GetModuleFileName(nullptr, path, sizeof path);
    std::string program(path, length < sizeof path ? length : 0);
    size_t end = program.size();
    while (end > 0 && !platform::IsFolderSeparator(program[end - 1]) && program[end - 1] != ':')
        --end;
    return ExternalFolderPathIn(program.substr(0, end));
}

bool ReadModuleFormat(const std::string& path, int16_t& formatFlags) {
    formatFlags = 0;
    std::FILE* file = std::fopen(platform::ResolvePath(path.c_str()).c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t header[ElfHeaderBytes] = {};
    size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // The magic is written as two literals because the hexadecimal escape would otherwise take the
    // E as one more digit.
    if (read < sizeof header || std::memcmp(header,
                                            "\x7F"
                                            "ELF",
                                            4) != 0)
        return false;
    uint16_t machine = static_cast<uint16_t>(header[18] | header[19] << 8);
    return header[4] == ElfClass64 && header[5] == ElfDataLittleEndian && machine == ThisMachine;
}

std::vector<std::string> FolderFilesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::ResolvePath(folder.c_str()), error), end;
    std::string wanted = Upper(extension);
    // A folder that cannot be opened sets the error, so the list comes back empty; a failure
    // further on ends it with the names found so far.
    for (; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        std::string name = it->path().filename().string();
        if (name.size() > wanted.size() && Upper(name.substr(name.size() - wanted.size())) == wanted)
            names.push_back(name);
    }
    // Directory order is unspecified, so the names are sorted; two that differ just in letter case
    // fall back to byte order, which puts "A.so" before "a.so".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string upperA = Upper(a), upperB = Upper(b);
        return upperA != upperB ? upperA < upperB : a < b;
    });
    return names;
}

// The list is built from the member because the parameter has been moved from; this relies on
// m_folder being declared before m_files.
ExternalFolderScan::ExternalFolderScan(std::string folder)
    : m_folder(std::move(folder)), m_files(FolderFilesWithExtension(m_folder, ".so")) {}

bool ExternalFolderScan::Next(std::string& fileName, int16_t& formatFlags) {
    if (m_next >= m_files.size())
        return false;
    fileName = m_files[m_next++];
    if (!ReadModuleFormat(m_folder + "/" + fileName, formatFlags))
        formatFlags = 0;
    return true;
}
