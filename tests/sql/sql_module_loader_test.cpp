// The SQL access module loader on module files the test build makes: the
// module name is found ignoring case, the current folder before the
// externals folder; a file that is no loadable module, or a module without
// "sqlmain", is refused with 2 and nothing stays loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sql/sql_module_loader.h"

namespace {

namespace fs = std::filesystem;

// The tests load real module files from a temporary root that holds a current and an externals
// folder. Each test copies built modules or writes plain bytes into these folders, then passes the
// folder list to the loader, so the search does not depend on how the program is installed. The
// position in the list is the search order: index 0 is the current folder, index 1 the externals.
// The root is made afresh before each test and removed after it.
class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time apart; the removal that follows
        // clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("zerva_sql_loader_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "current");
        fs::create_directories(root / "externals");
        folders = {(root / "current").string() + "/", (root / "externals").string() + "/"};
    }
    void TearDown() override { fs::remove_all(root); }

    static fs::path Built(const char* name) {
        return fs::path(ZERVA_TEST_EXTERNALS) / (std::string(name) + ".so");
    }
    // The target name is free, so one built module can stand in either folder under any spelling
    // or case.
    void Put(const fs::path& from, const char* folder, const char* name) {
        fs::copy_file(from, root / folder / name, fs::copy_options::overwrite_existing);
    }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a loader opens the file.
    void Write(const char* folder, const char* name, const std::string& bytes) {
        std::ofstream(root / folder / name, std::ios::binary) << bytes;
    }
    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    std::vector<std::string> folders;
};

// The extension is added only where the name has no ".so" in it, in the middle included: "a.so.1"
// gains nothing, while "x.dll" becomes "X.DLL.SO".
TEST(ModuleLoaderFileNameTest, UpperCasedWithTheExtension) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"sqlmod", "SQLMOD.SO"}, {"SqlMod.so", "SQLMOD.SO"}, {"a.so.1", "A.SO.1"}, {"x.dll", "X.DLL.SO"}};
    for (const Case& c : cases)
        EXPECT_EQ(SqlModuleFileName(c.name), c.file) << c.name;
}

TEST_F(ModuleLoaderTest, LowerCaseNameLoadsTheFileByItsRealCase) {
    Put(Built("SQLMOD"), "externals", "SqlMod.so");
    SqlModule module;
    ASSERT_EQ(module.LoadFrom(folders, "sqlmod"), SqlModuleLoaded);
    EXPECT_EQ(module.File().folder, folders[1]);
    EXPECT_EQ(module.File().fileName, "SqlMod.so");
    EXPECT_EQ(module.FormatFlags(), 0);
    ASSERT_NE(module.Entry(), nullptr);
    SqlRequestBlock block{};
    EXPECT_EQ(static_cast<int16_t>(module.Entry()(SqlRequestInterfaceVersion, nullptr, &block, 0, 0)),
              SqlModuleInterfaceVersion);
    // The path is taken while the module is loaded, to ask the platform about it after the unload.
    std::string path = module.File().Path();
    // Unload with false leaves the module in place; only true frees it.
    module.Unload(false);
    EXPECT_TRUE(module.IsLoaded());
    module.Unload(true);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(module.Entry(), nullptr);
    // A null handle shows that the library has left the process, not merely that the object forgot
    // it.
    EXPECT_EQ(platform::GetModuleHandle(path.c_str()), nullptr);
}

TEST_F(ModuleLoaderTest, TheCurrentFolderComesBeforeTheExternals) {
    Put(Built("SQLMOD"), "externals", "SQLMOD.so");
    // Both files match the name when case is ignored, so only the folder order decides between
    // them.
    Put(Built("SQLMOD"), "current", "sqlmod.SO");
    SqlModuleFile file;
    ASSERT_TRUE(FindSqlModuleFileIn(folders, "SQLMOD", file));
    EXPECT_EQ(file.folder, folders[0]);
    EXPECT_EQ(file.fileName, "sqlmod.SO");
    EXPECT_FALSE(FindSqlModuleFileIn(folders, "NOSUCH", file));
}

TEST_F(ModuleLoaderTest, WhatIsNoLoadableModuleGivesTwo) {
    Put(Built("NOINFO"), "externals", "NOMAIN.so");
    Write("externals", "TEXT.so", "this is a text file, not a module\n");
    // The bytes of a working module are changed in one place, the class byte of the ELF header, so
    // nothing else can be the reason for the refusal.
    std::string elf32 = Bytes(Built("SQLMOD"));
    ASSERT_GT(elf32.size(), 5u);
    elf32[4] = 1; // the 32-bit class
    Write("externals", "ELF32.so", elf32);
    Write("externals", "EMPTY.so", "");

    for (const char* name : {"NOMAIN", "TEXT", "ELF32", "EMPTY", "NOSUCH"}) {
        SqlModule module;
        EXPECT_EQ(module.LoadFrom(folders, name), SqlModuleNotLoaded) << name;
        EXPECT_FALSE(module.IsLoaded()) << name;
        EXPECT_EQ(module.Entry(), nullptr) << name;
    }
    int16_t flags = 0;
    EXPECT_FALSE(HasSqlModuleMarker((root / "externals" / "TEXT.so").string(), flags));
    EXPECT_FALSE(HasSqlModuleMarker((root / "externals" / "ELF32.so").string(), flags));
    // This file has the marker, so it passes the check that stops the text and the 32-bit file,
    // and fails only for want of its entry point.
    EXPECT_TRUE(HasSqlModuleMarker((root / "externals" / "NOMAIN.so").string(), flags));
    // The module without "sqlmain" was freed again.
    EXPECT_EQ(platform::GetModuleHandle((root / "externals" / "NOMAIN.so").c_str()), nullptr);
}

TEST_F(ModuleLoaderTest, AModuleLoadedAgainReplacesTheFirst) {
    Put(Built("SQLMOD"), "externals", "SQLMOD.so");
    // The second copy needs a path of its own; under the same path the platform could not tell the
    // old library from the new one.
    Put(Built("SQLMOD"), "externals", "OTHER.so");
    SqlModule module;
    ASSERT_EQ(module.LoadFrom(folders, "sqlmod"), SqlModuleLoaded);
    std::string first = module.File().Path();
    ASSERT_EQ(module.LoadFrom(folders, "other"), SqlModuleLoaded);
    EXPECT_EQ(platform::GetModuleHandle(first.c_str()), nullptr);
    // A load that fails also gives up the module loaded before it, so the object ends with none.
    EXPECT_EQ(module.LoadFrom(folders, "nosuch"), SqlModuleNotLoaded);
    EXPECT_FALSE(module.IsLoaded());
}

TEST(ModuleLoaderFoldersTest, CurrentThenExternalsThenTheProgramsModules) {
    std::vector<std::string> folders = SqlModuleSearchFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], "");
    EXPECT_EQ(folders[1].back(), '/');
    EXPECT_TRUE(folders[2].ends_with("/sqlmodules/")) << folders[2];
}

} // namespace
