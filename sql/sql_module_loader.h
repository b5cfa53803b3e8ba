// Finding, checking, loading and freeing an SQL access module.
//
// A session names its module: the name is upper-cased and ".SO" is appended
// when it holds no ".SO". The file is looked for in the current folder, then
// in the externals folder, then in the program's folder "sqlmodules", where
// the build puts the modules of its own; in each the name matches a file
// ignoring case and the file is opened by the name it really has. A file is
// a module only when its ELF header is one this program can load (the
// component host's format check); a 16-bit module never is. A module is
// loaded, its export "sqlmain" bound, and freed again on request; a module
// without "sqlmain" is freed at once. Every failure gives 2, without a
// message: the session start turns it into its own error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules/modules.h"
#include "sql/modules/protocol/sql_module_protocol.h"

// The results of SqlModule::Load.
constexpr int16_t SqlModuleLoaded = 1;
constexpr int16_t SqlModuleNotLoaded = 2;

// Where a module file was found: the folder with its trailing "/" (empty
// for the current folder) and the file's name as it stands on disk.
struct SqlModuleFile {
    std::string folder;
    std::string fileName;

    std::string Path() const { return folder + fileName; }
};

// The folders a module is looked for in, in order: the current folder (an
// empty text), the externals folder and the program's "sqlmodules", each
// with its trailing "/".
std::vector<std::string> SqlModuleSearchFolders();

// The file name a module name stands for: upper-cased, with ".SO" appended
// when it holds no ".SO".
std::string SqlModuleFileName(const std::string& moduleName);

// Finds the module file in the folders, the first folder that has it first.
bool FindSqlModuleFileIn(const std::vector<std::string>& folders, const std::string& moduleName,
                         SqlModuleFile& out);
// The same in SqlModuleSearchFolders().
bool FindSqlModuleFile(const std::string& moduleName, SqlModuleFile& out);

// Whether the file is a module this program can load: the component host's
// ELF check passes and the module is not a 16-bit one.
bool HasSqlModuleMarker(const std::string& path, int16_t& formatFlags);

// A loaded module: its handle, its "sqlmain" and its format flags.
class SqlModule {
public:
    SqlModule() = default;
    SqlModule(const SqlModule&) = delete;
    SqlModule& operator=(const SqlModule&) = delete;
    // A module still loaded is freed.
    ~SqlModule();

    // Finds, checks and loads the module and binds "sqlmain":
    // SqlModuleLoaded or SqlModuleNotLoaded (nothing is left loaded then).
    int16_t Load(const std::string& moduleName);
    int16_t LoadFrom(const std::vector<std::string>& folders, const std::string& moduleName);
    // With the flag and a module loaded: frees it and clears the handle and
    // the entry. Without the flag nothing happens.
    void Unload(bool release);
    // Uses a module linked into the program: its entry, no library.
    void UseLinkedEntry(SqlMainFunction entry);

    bool IsLoaded() const { return m_handle != nullptr || m_entry != nullptr; }
    platform::HMODULE Handle() const { return m_handle; }
    SqlMainFunction Entry() const { return m_entry; }
    int16_t FormatFlags() const { return m_formatFlags; }
    // Where the file of the last successful load was found.
    const SqlModuleFile& File() const { return m_file; }

private:
    platform::HMODULE m_handle = nullptr;
    SqlMainFunction m_entry = nullptr;
    int16_t m_formatFlags = 0;
    SqlModuleFile m_file;
};
