// The SQL module protocol as a module sees it: the test module's "sqlmain",
// found the way the component host finds an export, answers the interface
// version.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "externals/host/external_entry.h"
#include "platform/modules/modules.h"
#include "sql/modules/protocol/sql_module_protocol.h"

namespace {

int16_t NoCallback(SqlWord, SqlWord) {
    return 0;
}

TEST(ModuleProtocolTest, SqlMainAnswersTheInterfaceVersion) {
    // The path as the program keeps it: upper-cased, without the extension.
    std::string path = std::string(ZERVA_TEST_EXTERNALS) + "/sqlmod";
    for (char& c : path)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    platform::HMODULE module = nullptr;
    void* entry = nullptr;
    int16_t flags = -1;
    ASSERT_EQ(LoadLibraryEntryPoint(module, path, ZERVA_SQL_MODULE_ENTRY, 0, entry, flags, true), 0);
    EXPECT_EQ(flags, 0);
    ASSERT_NE(entry, nullptr);
    const auto* version =
        static_cast<const uint32_t*>(platform::GetProcAddress(module, ZERVA_SQL_MODULE_PROTOCOL_SYMBOL));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, ZervaSqlModuleProtocolVersion);

    SqlRequestBlock block{0, 0, 0, NoCallback};
    auto sqlmain = reinterpret_cast<SqlMainFunction>(entry);
    // Only the low byte is the request code.
    EXPECT_EQ(static_cast<int16_t>(sqlmain(SqlRequestInterfaceVersion, nullptr, &block, 0, 0)),
              SqlModuleInterfaceVersion);
    EXPECT_EQ(static_cast<int16_t>(sqlmain(0x100 | SqlRequestInterfaceVersion, nullptr, &block, 0, 0)),
              SqlModuleInterfaceVersion);
    EXPECT_LT(static_cast<int16_t>(sqlmain(SqlRequestLogOn, nullptr, &block, 0, 0)), 0);
    EXPECT_TRUE(platform::FreeLibrary(module));
}

TEST(ModuleProtocolTest, MissingModuleOrExportGivesOne) {
    platform::HMODULE module = nullptr;
    void* entry = nullptr;
    int16_t flags = 0;
    EXPECT_EQ(LoadLibraryEntryPoint(module, std::string(ZERVA_TEST_EXTERNALS) + "/NOSUCH", "sqlmain", 0, entry,
                                    flags, true),
              1);
    EXPECT_EQ(module, nullptr);
    std::string path = std::string(ZERVA_TEST_EXTERNALS) + "/SQLMOD.so";
    EXPECT_EQ(LoadLibraryEntryPoint(module, path, "nosuchexport", 0, entry, flags, false), 1);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(platform::GetModuleHandle(path.c_str()), nullptr);
}

} // namespace
