/*
 * Turns a module name into a loaded library with its entry function bound. Load hands the search
 * folders to LoadFrom, which frees the former module, finds the file, checks its format, and only
 * then loads it and looks up the entry. The members are set after the last check, so a failure
 * leaves no handle and no entry behind.
 */
#include "sql/sql_module_loader.h"

#include <sys/stat.h>

#include "core/host/program_state.h"
#include "platform/base/module_file_name.h"
#include "platform/base/paths.h"

namespace {

constexpr const char* ModuleExtension = ".SO";
constexpr const char* ProgramModuleFolder = "sqlmodules";
// The component host's format flags: not known yet, and a 16-bit module.
constexpr int16_t FormatFlagsUnknownValue = -1;
constexpr int16_t SixteenBitFormatFlag = 1;

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An empty folder stays empty: a "/" added to it would name the root.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && !platform::IsFolderSeparator(folder.back()))
        folder += '/';
    return folder;
}

// The program file's folder with its trailing "/", empty when unknown.
std::string ProgramFolder() {
    char path[4096];
    uint32_t length = platform::GetModuleFileName(nullptr, path, sizeof path);
    // A length that fills the buffer may stand for a cut path, so it counts as unknown; the empty
    // result makes SqlModuleSearchFolders leave this folder out.
    std::string program(path, length < sizeof path ? length : 0);
    size_t end = program.size();
    while (end > 0 && !platform::IsFolderSeparator(program[end - 1]))
        --end;
    return program.substr(0, end);
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::vector<std::string> SqlModuleSearchFolders() {
    std::vector<std::string> folders{std::string()};
    std::string externals = ProgramState().externals.externalFolderPath();
    if (!externals.empty())
        folders.push_back(WithSeparator(externals));
    std::string program = ProgramFolder();
    if (!program.empty())
        folders.push_back(program + ProgramModuleFolder + "/");
    return folders;
}

std::string SqlModuleFileName(const std::string& moduleName) {
    std::string name = UpperAscii(moduleName);
    // The extension is looked for anywhere in the name: "orders" becomes "ORDERS.SO", while
    // "orders.so.1" stays "ORDERS.SO.1".
    if (name.find(ModuleExtension) == std::string::npos)
        name += ModuleExtension;
    return name;
}

bool FindSqlModuleFileIn(const std::vector<std::string>& folders, const std::string& moduleName,
                         SqlModuleFile& out) {
    std::string name = SqlModuleFileName(moduleName);
    for (const std::string& folder : folders) {
        std::string wanted = folder.empty() ? "./" + name : folder + name;
        std::string found = platform::ResolvePath(wanted.c_str());
        if (!IsRegularFile(found))
            continue;
        // The folder is kept as it was searched and only the last part of the resolved path is
        // taken, so that Path() can join the two.
        size_t slash = found.find_last_of('/');
        out.folder = folder;
        out.fileName = slash == std::string::npos ? found : found.substr(slash + 1);
        return true;
    }
    return false;
}

bool FindSqlModuleFile(const std::string& moduleName, SqlModuleFile& out) {
    return FindSqlModuleFileIn(SqlModuleSearchFolders(), moduleName, out);
}

bool HasSqlModuleMarker(const std::string& path, int16_t& formatFlags) {
    formatFlags = FormatFlagsUnknownValue;
    if (!ProgramState().externals.readModuleFormat(path, formatFlags))
        return false;
    // Only the lowest bit counts: flags of 2 pass, 3 is refused, and the unknown value -1 has the
    // bit set and is refused too.
    return (formatFlags & SixteenBitFormatFlag) == 0;
}

SqlModule::~SqlModule() {
    Unload(true);
}

int16_t SqlModule::Load(const std::string& moduleName) {
    return LoadFrom(SqlModuleSearchFolders(), moduleName);
}

int16_t SqlModule::LoadFrom(const std::vector<std::string>& folders, const std::string& moduleName) {
    Unload(true);
    SqlModuleFile file;
    if (!FindSqlModuleFileIn(folders, moduleName, file))
        return SqlModuleNotLoaded;
    std::string path = file.Path();
    if (file.folder.empty())
        path = "./" + path;
    int16_t flags = 0;
    if (!HasSqlModuleMarker(path, flags))
        return SqlModuleNotLoaded;
    platform::HMODULE handle = platform::LoadLibrary(path.c_str());
    if (handle == nullptr)
        return SqlModuleNotLoaded;
    void* entry = platform::GetProcAddress(handle, ZERVA_SQL_MODULE_ENTRY);
    if (entry == nullptr) {
        // The handle is not in m_handle yet, so Unload could not free it later.
        platform::FreeLibrary(handle);
        return SqlModuleNotLoaded;
    }
    m_handle = handle;
    m_entry = reinterpret_cast<SqlMainFunction>(entry);
    m_formatFlags = flags;
    m_file = file;
    return SqlModuleLoaded;
}

void SqlModule::Unload(bool release) {
    if (!release || !IsLoaded())
        return;
    // The handle is null for an entry set by UseLinkedEntry, which has no library to free.
    if (m_handle != nullptr)
        platform::FreeLibrary(m_handle);
    // Clearing both keeps a second Unload, or the destructor, from freeing the library twice;
    // m_file and m_formatFlags keep their values.
    m_handle = nullptr;
    m_entry = nullptr;
}

void SqlModule::UseLinkedEntry(SqlMainFunction entry) {
    Unload(true);
    m_entry = entry;
    m_formatFlags = 0;
    m_file = SqlModuleFile{};
}
