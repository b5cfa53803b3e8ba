// The registry store and profile files, across processes and crashes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "platform/settings/profile.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_files.h"

using namespace platform;

namespace {

// Gives each test a settings store of its own. XDG_CONFIG_HOME points at a fresh temporary
// directory while the test runs, and child processes inherit it, so parent and child work on the
// same files and the user's real settings stay untouched.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name of the
        // directory it creates.
        char pattern[] = "/tmp/zerva-settings-XXXXXX";
        m_home = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // An unset variable and one set to an empty string must be told apart, since TearDown
        // restores them differently.
        m_hadOld = old != nullptr;
        // The value is copied before setenv runs, as the pointer from getenv may not outlive a
        // change to the variable.
        m_old = m_hadOld ? old : "";
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // Removes everything below the directory too, including temporary files that a killed
        // writer left behind.
        std::filesystem::remove_all(m_home);
    }

    // Ends in a slash, so callers append a bare file name.
    std::string Folder() const { return m_home + "/zerva/"; }

    // Reads in binary, so CR LF and LF stay distinct in comparisons. A file that can't be opened
    // gives an empty string, not an error.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file, creating its parent folders first. The temporary stream closes at
    // the end of the statement, so the contents are written out before the next profile call reads
    // them.
    static void Put(const std::string& path, const std::string& contents) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }

    std::string m_home;
    std::string m_old;
    bool m_hadOld = false;
};

constexpr const char* SettingsKey = "Software\\Zerva\\Zerva V7\\C:.APPS.ZV\\General";

// Opens, writes and closes in one go, so no handle stays open between calls or across a fork.
// Missing keys along the path are created. Returns the first error, or 0.
int32_t SetText(const char* name, const char* text) {
    HKEY key = 0;
    int32_t error = RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != 0)
        return error;
    // The size is the text's length without its terminator, so "max" is stored as 3 bytes.
    error = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                          static_cast<uint32_t>(std::strlen(text)));
    RegCloseKey(key);
    return error;
}

// Failures come back as marker texts, so a failed comparison shows whether the key or only the
// value was missing. Any query error reads as "<missing>", including a value too long for the
// buffer.
std::string GetText(const char* name) {
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, SettingsKey, &key) != 0)
        return "<no key>";
    char buffer[600] = {};
    // One byte less than the buffer holds, so the zero-filled last byte remains as a terminator;
    // the result itself is built from the returned size.
    uint32_t size = sizeof buffer - 1;
    int32_t error = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size);
    RegCloseKey(key);
    return error == 0 ? std::string(buffer, size) : "<missing>";
}

using test_support::InChild;

TEST_F(SettingsTest, RegistryKeepsTypedValues) {
    HKEY key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE, nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The pattern runs through all 256 byte values twice, for example i = 37 gives 259, kept as 3.
    // Zero bytes and high bytes must therefore survive storage.
    uint8_t record[512];
    for (int i = 0; i < 512; ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    uint32_t fonts = 0x00050020;
    EXPECT_EQ(RegSetValueEx(key, "HWND", 0, REG_SZ, reinterpret_cast<const uint8_t*>("1234"), 4), 0);
    EXPECT_EQ(RegSetValueEx(key, "Fonts", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&fonts), 4), 0);
    EXPECT_EQ(RegSetValueEx(key, "Record", 0, REG_BINARY, record, sizeof record), 0);
    // Two bytes replace four under another spelling of the name, so the query below must report
    // size 2 and not the old 4.
    EXPECT_EQ(RegSetValueEx(key, "hwnd", 0, REG_SZ, reinterpret_cast<const uint8_t*>("77"), 2),
              0); // replaces
    RegCloseKey(key);

    // Names compare ignoring case, on the way to the key and to the value.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "SOFTWARE\\zerva\\ZERVA v7\\c:.apps.zv\\GENERAL", &key), 0);
    uint32_t type = 0;
    uint8_t buffer[600];
    // Filled with a nonzero byte, so the zero expected at buffer[2] can only come from the query.
    std::memset(buffer, 0xEE, sizeof buffer);
    uint32_t size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "HWND", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 2u);     // kept as given, without a terminator...
    EXPECT_EQ(buffer[2], 0); // ...which the reader gets when there is room
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "77");

    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "fonts", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buffer, &fonts, 4), 0);

    // A null buffer asks for the size alone and succeeds.
    size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Record", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 512u);
    // Too small for the 512 bytes: the call fails but sets size to 512, which the next call passes
    // on as its room in the 600-byte buffer.
    size = 100;
    EXPECT_EQ(RegQueryValueEx(key, "Record", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(RegQueryValueEx(key, "Record", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::memcmp(buffer, record, 512), 0);

    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // The variable still holds the old handle value, which must be refused once closed.
    EXPECT_EQ(RegQueryValueEx(key, "HWND", nullptr, &type, buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Zerva\\Other", &key), ERROR_FILE_NOT_FOUND);

    // This level was only created on the way to the longer path above, yet it counts as an
    // existing key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\ZERVA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // The store is one file in the settings folder.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "registry"));
}

TEST_F(SettingsTest, RegistryDeletesValuesAndEmptyKeys) {
    ASSERT_EQ(SetText("A", "1"), 0);
    HKEY general = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, SettingsKey, &general), 0);
    // The value was written as "A"; deletion ignores case as well, and a second attempt finds
    // nothing.
    EXPECT_EQ(RegDeleteValue(general, "a"), 0);
    EXPECT_EQ(RegDeleteValue(general, "a"), ERROR_FILE_NOT_FOUND);

    HKEY parent = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Zerva\\Zerva V7", &parent), 0);
    // A key with keys below it stays; the last one goes and its handle then
    // names nothing.
    EXPECT_EQ(RegDeleteKey(parent, "C:.APPS.ZV"), ERROR_ACCESS_DENIED);
    // A subkey path may go down more than one level from the open handle.
    EXPECT_EQ(RegDeleteKey(parent, "c:.apps.zv\\general"), 0);
    EXPECT_EQ(RegDeleteKey(parent, "C:.APPS.ZV\\General"), ERROR_FILE_NOT_FOUND);
    // The handle is still open but its key is gone, which gives a different error from a closed
    // handle.
    EXPECT_EQ(RegSetValueEx(general, "B", 0, REG_SZ, reinterpret_cast<const uint8_t*>("x"), 1),
              ERROR_KEY_DELETED);
    // Refused above while General was below it; now that it has no subkeys, the same call
    // succeeds.
    EXPECT_EQ(RegDeleteKey(parent, "C:.APPS.ZV"), 0);
    RegCloseKey(general);
    RegCloseKey(parent);
}

TEST_F(SettingsTest, RegistryValuesSurviveTheProcessThatWroteThem) {
    // Reading before the store exists also shows that this process later notices what the children
    // write.
    EXPECT_EQ(GetText("WindowPos"), "<no key>");
    // Written by another process that then ends at once: nothing needs
    // flushing, every change is in the file when the call returns.
    ASSERT_EQ(InChild([] { return SetText("WindowPos", "10,20,800,600") == 0 ? 0 : 1; }), 0);
    // SIGKILL lets no destructor or exit handler run, so only what SetText itself wrote can
    // survive. InChild reports -1 for a child ended this way.
    ASSERT_EQ(InChild([] {
                  SetText("HWND", "4242");
                  ::kill(::getpid(), SIGKILL);
                  return 0;
              }),
              -1);
    EXPECT_EQ(GetText("WindowPos"), "10,20,800,600");
    EXPECT_EQ(GetText("HWND"), "4242");
}

TEST_F(SettingsTest, WritersOfTwoProcessesKeepEachOthersValues) {
    ASSERT_EQ(SetText("First", "1"), 0); // this process now has the store loaded
    ASSERT_EQ(InChild([] { return SetText("Second", "2") == 0 ? 0 : 1; }), 0);
    // This process last wrote before the child added "Second". Writing back its older view would
    // lose that value, so the change must be merged with what the file holds now.
    ASSERT_EQ(SetText("Third", "3"), 0);
    EXPECT_EQ(GetText("First"), "1");
    EXPECT_EQ(GetText("Second"), "2");
    EXPECT_EQ(GetText("Third"), "3");
}

// A global because the hook is a plain function that gets no context. Only the forked child sets
// its copy.
int g_hookPipe = -1;
// Runs in the child just before the rename: reports through the pipe, then sleeps until the parent
// kills it, which holds the write at that exact point.
void StopBeforeRename(const char*) {
    char ready = 'r';
    (void)!::write(g_hookPipe, &ready, 1);
    ::pause();
}

TEST_F(SettingsTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    ASSERT_EQ(SetText("WindowPos", "max"), 0);
    std::string before = Contents(Folder() + "registry");
    // Contents returns an empty string for a missing file, so without this check the later
    // comparison could pass with no store at all.
    ASSERT_FALSE(before.empty());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        g_hookPipe = ready[1];
        // Set after the fork, so the parent's own write at the end of the test runs without the
        // hook.
        SetReplaceFileHook(StopBeforeRename);
        // Much longer than "max", so any part of it reaching the real file would show in the byte
        // comparison.
        SetText("WindowPos", std::string(400, '7').c_str());
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1); // the new contents are on the disk, not yet in place
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(Contents(Folder() + "registry"), before);
    EXPECT_EQ(GetText("WindowPos"), "max");
    // The dead writer's leftover is ignored and the next change goes through.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "registry." + std::to_string(child) + ".new"));
    // The temporary file's name carries the writer's process id, so the dead child's file doesn't
    // stand in the way of this write.
    ASSERT_EQ(SetText("WindowPos", "1,2,3,4"), 0);
    EXPECT_EQ(GetText("WindowPos"), "1,2,3,4");
}

TEST_F(SettingsTest, ProfileReadsIgnoreCaseBlanksQuotesAndComments) {
    std::string path = m_home + "/App.ini";
    // Fonts appears in a comment, in two sections named alike but for case, and in a third
    // section, so a wrong match returns 99, 30 or -5 instead of 20.
    Put(path, "orphan=1\r\n[Zerva]\r\n; Fonts=99\r\n  Fonts = 20 \r\nName=\"quoted text\"\r\n"
              "Single='x'\r\nHalf=\"open\r\nBare\r\n\r\n[zerva]\r\nFonts=30\r\n[Other]\r\nFonts=-5\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* expected;
    } cases[] = {
        {"ZERVA", "fonts", "", "20"},         // first section of the name wins
        {"Zerva", "Name", "", "quoted text"}, // matching quotes go
        {"Zerva", "Single", "", "x"},
        {"Zerva", "Half", "", "\"open"}, // a lone quote stays
        {"Zerva", "Bare", "d", ""},      // a key without "=" is an empty value
        {"Zerva", "Missing", "fallback  ", "fallback"},
        {"Nowhere", "Fonts", nullptr, ""},
        {"", "orphan", "none", "none"}, // lines before any section belong to none
    };
    // The returned length leaves out the terminator. The cases also show that a fallback loses its
    // trailing blanks and that a null one counts as empty.
    for (const Case& c : cases) {
        char buffer[64];
        uint32_t length =
            GetPrivateProfileString(c.section, c.key, c.fallback, buffer, sizeof buffer, path.c_str());
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(length, std::strlen(c.expected));
    }
    // Room for four characters and the terminator, so "quoted text" is cut to "quot" and 4 is
    // returned.
    char small[5];
    EXPECT_EQ(GetPrivateProfileString("Zerva", "Name", "", small, sizeof small, path.c_str()), 4u);
    EXPECT_STREQ(small, "quot");
    EXPECT_EQ(GetPrivateProfileInt("zerva", "FONTS", 7, path.c_str()), 20u);
    // The fallback 7 is for missing keys only: text that isn't a number gives 0, and so does the
    // negative -5 below.
    EXPECT_EQ(GetPrivateProfileInt("Zerva", "Name", 7, path.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Fonts", 7, path.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Other", "Missing", 7, path.c_str()), 7u);
    // The file is found by its real case.
    EXPECT_EQ(GetPrivateProfileInt("Zerva", "Fonts", 7, (m_home + "\\APP.INI").c_str()), 20u);
}

TEST_F(SettingsTest, ProfileListsSectionsAndKeys) {
    std::string path = m_home + "/list.ini";
    Put(path, "[One]\na=1\nbb=2\n[Two]\n[Three]\nc=3\n");
    char buffer[64];
    // With no section given, the section names are listed, each ending in a zero: 4 + 4 + 6 = 14.
    // The zero that closes the list isn't counted, so 15 bytes are compared.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path.c_str()), 14u);
    EXPECT_EQ(std::string(buffer, 15), std::string("One\0Two\0Three\0", 15));
    EXPECT_EQ(GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, path.c_str()), 5u);
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0bb\0\0", 6));
    // The section exists but has no keys, so the list is empty and the fallback "x" isn't used.
    EXPECT_EQ(GetPrivateProfileString("Two", nullptr, "x", buffer, sizeof buffer, path.c_str()), 0u);
    EXPECT_EQ(buffer[0], 0);
    // A list that does not fit is cut and ends with two terminators.
    char small[7];
    // Of 7 bytes two are kept for the closing zeros, leaving 5 for "One", its zero and "T".
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, path.c_str()), 5u);
    EXPECT_EQ(std::string(small, 7), std::string("One\0T\0\0", 7));
}

TEST_F(SettingsTest, ProfileWritesCreateReplaceAndDelete) {
    std::string path = m_home + "/new/App.ini";
    std::filesystem::create_directories(m_home + "/new");
    EXPECT_TRUE(WritePrivateProfileString("Zerva", "Fonts", "20", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Zerva", "WindowPos", "max", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Printer", "Port", "LPT1:", path.c_str()));
    // New keys go to the end of their section, and a new section is set off by a blank line. A new
    // file gets LF line ends.
    EXPECT_EQ(Contents(path), "[Zerva]\nFonts=20\nWindowPos=max\n\n[Printer]\nPort=LPT1:\n");

    // Existing lines, comments and the file's line ends are kept.
    Put(path, "; settings\r\n[Zerva]\r\nFonts=20\r\n\r\n[Printer]\r\nPort=LPT1:\r\n");
    // The replaced line takes the caller's spelling of the key, "fonts", while the section line
    // stays as it was.
    EXPECT_TRUE(WritePrivateProfileString("ZERVA", "fonts", "24", path.c_str()));
    // The new key goes in before the blank line that ends the section, not after it, with the
    // file's CR LF.
    EXPECT_TRUE(WritePrivateProfileString("zerva", "Added", "yes", path.c_str()));
    EXPECT_EQ(Contents(path),
              "; settings\r\n[Zerva]\r\nfonts=24\r\nAdded=yes\r\n\r\n[Printer]\r\nPort=LPT1:\r\n");
    // A null value deletes the key. Deleting one that isn't there, as in the next call, also
    // succeeds.
    EXPECT_TRUE(WritePrivateProfileString("Zerva", "FONTS", nullptr, path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Zerva", "Never", nullptr, path.c_str()));
    // A null key removes the whole section with its header. The blank line before it belongs to
    // the section above and stays.
    EXPECT_TRUE(WritePrivateProfileString("printer", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(Contents(path), "; settings\r\n[Zerva]\r\nAdded=yes\r\n\r\n");
}

TEST_F(SettingsTest, WinIniAndBareNamesLiveInTheSettingsFolder) {
    char buffer[32];
    // win.ini doesn't exist yet, so the read gives the empty fallback instead of failing.
    EXPECT_EQ(GetProfileString("intl", "sShortDate", "", buffer, sizeof buffer), 0u);
    EXPECT_TRUE(WriteProfileString("Extensions", "lbs", "zerva7.exe ^.lbs"));
    EXPECT_TRUE(WritePrivateProfileString("Zerva", "Fonts", "16", "ZERVA.INI"));
    EXPECT_EQ(Contents(Folder() + "win.ini"), "[Extensions]\nlbs=zerva7.exe ^.lbs\n");
    EXPECT_EQ(GetProfileString("EXTENSIONS", "LBS", "", buffer, sizeof buffer), 16u);
    EXPECT_EQ(GetProfileInt("Extensions", "missing", 3), 3u);
    EXPECT_EQ(GetPrivateProfileInt("zerva", "fonts", 0, "zerva.ini"), 16u);
    // The path takes the spelling of the existing file, which the write above created as
    // ZERVA.INI.
    EXPECT_EQ(ProfilePath("zerva.ini"), Folder() + "ZERVA.INI");
}

} // namespace
