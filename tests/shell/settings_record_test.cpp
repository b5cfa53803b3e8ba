// The settings store and the settings record, in both stores, each test in a
// settings folder and program folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/settings/profile.h"
#include "platform/settings/registry.h"
#include "shell/app/settings_record.h"
#include "shell/app/settings_store.h"
#include "shell/app/startup_services.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// Checks the settings store by writing through one route and reading back through another: the
// store's own calls, the registry, the INI file or the raw record file. The fixture gives a test
// its own temporary root, with one folder for the user's configuration and one standing for the
// program folder, and starts it in registry mode. A test that wants the INI store calls
// Configure(false) first, because the store's configuration is shared by the whole process. The
// window position tests build on this fixture and add a window on the headless display.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time apart, and the test name keeps
        // tests of one process apart.
        root = fs::temp_directory_path() / ("zerva-settings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run under the same name would upset the tests that expect a
        // missing record or a missing file.
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "program");
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        Configure(true);
    }
    void TearDown() override { fs::remove_all(root); }

    // Switches the store in the middle of a test. Only the mode differs between calls, so both
    // stores see the same names and folders.
    void Configure(bool registry) {
        SettingsStoreConfig config;
        config.registryMode = registry;
        config.productName = "Zerva";
        config.versionDigit = '7';
        // The folder is handed over with its closing slash, the same form
        // ConfigureSettingsStoreFromProgram produces.
        config.programFolder = (root / "program").string() + "/";
        config.iniFileName = "zerva.ini";
        config.settingsFileName = "zerva.set";
        config.recordSection = "Preferences";
        config.recordValue = "Record";
        config.fontCacheSizeName = "CacheSize";
        ConfigureSettingsStore(config);
    }
    // Where the INI store makes a new record file. SettingsFilePath() instead tells which file is
    // in use, and that may lie elsewhere on the search path.
    std::string SettingsFile() const { return (root / "program" / "zerva.set").string(); }

    fs::path root;
};

// A fresh record written by hand from the offset table.
std::vector<uint8_t> FreshRecordBytes() {
    // Everything starts as zero, so only the bytes that differ from zero are set below.
    std::vector<uint8_t> bytes(SettingsRecordSize, 0);
    bytes[0] = 23;
    const uint32_t colours[15] = {0x800000, 0x8000, 0x808000, 0x80, 0x800080, 0x8080, 0x808080, 0xC0C0C0,
                                  0xFF0000, 0xFF00, 0xFFFF00, 0xFF, 0xFF00FF, 0xFFFF, 0xFFFFFF};
    for (int i = 0; i < 15; ++i) {
        // The colours lie in two runs: indexes 0 to 6 at offsets 92 to 119, and 7 to 14 at 132 to
        // 163. Index 7 gives 132 + 4 * 0 = 132, and index 14 gives 132 + 4 * 7 = 160.
        int at = i < 7 ? 92 + 4 * i : 132 + 4 * (i - 7);
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<uint8_t>(colours[i] >> (8 * b));
    }
    // This byte lies in the gap between the two runs of colours, so the loop above doesn't touch
    // it.
    bytes[129] = 1;
    return bytes;
}

TEST(SettingsRecord, FreshRecordIsVersion23WithTheDefaultColours) {
    SettingsRecord record;
    // The filler makes any byte that MakeFreshSettingsRecord leaves unwritten show up in the
    // comparison.
    std::memset(record.bytes, 0xEE, sizeof record.bytes);
    MakeFreshSettingsRecord(record);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + SettingsRecordSize), FreshRecordBytes());
    // Colour numbers start at 1, so Colour(8) is index 7 of the table, the first colour of the
    // second run.
    EXPECT_EQ(record.Colour(1), 0x800000u);
    EXPECT_EQ(record.Colour(8), 0xC0C0C0u);
    EXPECT_EQ(record.Colour(15), 0xFFFFFFu);
}

TEST(SettingsRecord, LoadingFixesInchesAndReplacesOtherVersions) {
    SettingsRecord record{};
    record.SetWord(0, 23);
    // Of the four inch bytes 174 to 177 only this one is set. It must survive, the zero ones must
    // be filled in, and 177 is expected to come out as 8 like this one, not as the 6 seen when
    // both are zero.
    record.SetByte(175, 8);
    record.SetByte(300, 0x5A); // reserved bytes are kept
    CompleteLoadedSettingsRecord(record);
    EXPECT_EQ(record.Byte(174), 10);
    EXPECT_EQ(record.Byte(175), 8);
    EXPECT_EQ(record.Byte(176), 10);
    EXPECT_EQ(record.Byte(177), 8);
    EXPECT_EQ(record.Byte(181), 1);
    EXPECT_EQ(record.Byte(300), 0x5A);

    SettingsRecord old{};
    old.SetWord(0, 22);
    old.SetWord(190, 105); // a menu list of another version goes too
    old.SetColour(3, 0x123456);
    CompleteLoadedSettingsRecord(old);
    std::vector<uint8_t> expected = FreshRecordBytes();
    // A replaced record equals a fresh one except for this byte. Its inch bytes stay zero, since
    // they are filled in only when a record of version 23 is loaded.
    expected[181] = 1;
    EXPECT_EQ(std::vector<uint8_t>(old.bytes, old.bytes + SettingsRecordSize), expected);
    EXPECT_EQ(old.MenuListEntry(0), 0);
}

TEST_F(SettingsStoreTest, RegistryKeyHoldsProductVersionAndFolder) {
    EXPECT_EQ(SettingsRegistryKey(false), "Software\\Zerva\\Zerva V7\\");
    // The folder part of the key has dots for slashes, so /tmp/a/program becomes .tmp.a.program,
    // and the closing slash gives no dot of its own.
    std::string folder = (root / "program").string();
    for (char& c : folder)
        if (c == '/')
            c = '.';
    EXPECT_EQ(SettingsRegistryKey(true), "Software\\Zerva\\Zerva V7\\" + folder + "\\");
}

TEST_F(SettingsStoreTest, RegistryRecordIsMadeReadAndWrittenBack) {
    SettingsRecord record;
    ASSERT_EQ(ReadSettingsRecord(record), 0);
    EXPECT_EQ(record.Version(), 23);
    EXPECT_EQ(record.Colour(1), 0x800000u);
    // The first read stored an all-zero value under the record's name.
    uint8_t stored[SettingsRecordSize + 8];
    uint16_t type = 0;
    ASSERT_EQ(ReadRegistryValue("Preferences", "Record", type, stored, sizeof stored, true), 512u);
    EXPECT_EQ(type, REG_BINARY);
    // The stored version is still 0 while the record in memory already has 23: the read replaces
    // the record for the caller but doesn't write the replacement back.
    EXPECT_EQ(stored[0], 0);

    record.SetByte(180, 1);
    record.SetByte(400, 0x77);
    ASSERT_EQ(WriteSettingsRecord(record), 0);
    SettingsRecord again;
    ASSERT_EQ(ReadSettingsRecord(again), 0);
    // A fresh record gets its inch defaults at the next load.
    for (int offset : {174, 176})
        record.SetByte(offset, 10);
    for (int offset : {175, 177})
        record.SetByte(offset, 6);
    EXPECT_EQ(std::vector<uint8_t>(again.bytes, again.bytes + 512),
              std::vector<uint8_t>(record.bytes, record.bytes + 512));

    // Only a record of version 23 may be written; any other is refused before it can replace a
    // good one.
    record.SetWord(0, 22);
    EXPECT_EQ(WriteSettingsRecord(record), ErrorFailed);
}

TEST_F(SettingsStoreTest, IniRecordFileIsMadeOf512ZeroBytes) {
    Configure(false);
    SettingsRecord record;
    ASSERT_EQ(ReadSettingsRecord(record), 0);
    EXPECT_EQ(record.Version(), 23);
    EXPECT_EQ(SettingsFilePath(), SettingsFile());
    EXPECT_EQ(fs::file_size(SettingsFile()), 512u);

    record.SetByte(184, 1);
    ASSERT_EQ(WriteSettingsRecord(record), 0);
    std::ifstream in(SettingsFile(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size must be right before memcmp runs, or it could read past the end of the vector.
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(std::memcmp(bytes.data(), record.bytes, SettingsRecordSize), 0);
}

TEST_F(SettingsStoreTest, ShortIniRecordFileFails) {
    Configure(false);
    // The temporary stream closes at the end of the statement, so all 100 bytes are in the file
    // before it is read.
    std::ofstream(SettingsFile(), std::ios::binary) << std::string(100, '\0');
    SettingsRecord record;
    // Starting from version 23 shows that the failed read really overwrites the record. It is left
    // with version 0, not replaced by a fresh one, yet byte 181 is still set.
    MakeFreshSettingsRecord(record);
    EXPECT_EQ(ReadSettingsRecord(record), ErrorSettingsFile);
    EXPECT_EQ(record.Version(), 0);
    EXPECT_EQ(record.Byte(181), 1);
}

TEST_F(SettingsStoreTest, IniRecordFileIsFoundAlongTheSearchPath) {
    Configure(false);
    fs::create_directories(root / "shared");
    std::vector<uint8_t> bytes = FreshRecordBytes();
    bytes[184] = 1;
    std::ofstream(root / "shared" / "zerva.set", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string old = std::getenv("ZERVA") ? std::getenv("ZERVA") : "";
    // The list is separated by semicolons. Its first folder doesn't exist, so the search has to
    // pass over it to reach the second.
    setenv("ZERVA", ((root / "none").string() + ";" + (root / "shared").string()).c_str(), 1);
    SettingsRecord record;
    // An EXPECT, not an ASSERT, so that a failure still gets to the line that puts the variable
    // back.
    EXPECT_EQ(ReadSettingsRecord(record), 0);
    setenv("ZERVA", old.c_str(), 1);
    EXPECT_EQ(record.Byte(184), 1);
    EXPECT_EQ(SettingsFilePath(), (root / "shared" / "zerva.set").string());
    EXPECT_FALSE(fs::exists(SettingsFile())); // none was made beside the program
}

TEST_F(SettingsStoreTest, IniRecordWriteErrorsAreNotReportedWhileFileErrorsAreIgnored) {
    Configure(false);
    SettingsRecord record;
    ASSERT_EQ(ReadSettingsRecord(record), 0);
    fs::remove(SettingsFile());
    // Forgetting the path and removing the folder leaves the write neither a known file nor a
    // place to make a new one.
    SetSettingsFilePath(std::string());
    fs::remove_all(root / "program");
    EXPECT_EQ(WriteSettingsRecord(record), ErrorSettingsFile);
    IgnoreFileErrors = 1;
    EXPECT_EQ(WriteSettingsRecord(record), 0);
    // The flag is global and would hide file errors from later tests if it stayed set.
    IgnoreFileErrors = 0;
    record.SetWord(0, 22);
    EXPECT_EQ(WriteSettingsRecord(record), ErrorFailed);
}

TEST_F(SettingsStoreTest, FontCacheSizeHasAFloorOf16) {
    EXPECT_EQ(ReadFontCacheSize(), 32); // missing
    struct Case {
        uint32_t stored;
        int32_t read;
    };
    // Only the low 16 bits of the stored number count: 0x10050 gives 0x50, which is 80. The floor
    // comes after that, so 8 and 0 both become 16.
    for (Case c : {Case{8, 16}, Case{0, 16}, Case{20, 20}, Case{0x10050, 80}}) {
        ASSERT_EQ(WriteRegistryValue("Fonts", "CacheSize", REG_DWORD, &c.stored, 4, false, true), 0);
        EXPECT_EQ(ReadFontCacheSize(), c.read) << c.stored;
    }
    Configure(false);
    std::string ini = SettingsIniPath();
    EXPECT_EQ(ReadFontCacheSize(), 32);
    // The INI store differs at zero: "0" is read as 0, while "8" is still raised to 16.
    for (auto [text, read] : {std::pair<const char*, int32_t>{"8", 16}, {"0", 0}, {"40", 40}}) {
        ASSERT_TRUE(WritePrivateProfileString("Fonts", "CacheSize", text, ini.c_str()));
        EXPECT_EQ(ReadFontCacheSize(), read) << text;
    }
}

TEST_F(SettingsStoreTest, GeneralValuesOfTheIniStoreLiveInTheProductSection) {
    Configure(false);
    ASSERT_TRUE(WriteSettingText(GeneralSection, "Serve", "1"));
    char buffer[16];
    // Reads the file directly, past the store, to show that the general section is written under
    // the product name.
    GetPrivateProfileString("Zerva", "Serve", "", buffer, sizeof buffer, SettingsIniPath().c_str());
    EXPECT_STREQ(buffer, "1");
    EXPECT_TRUE(ReadGeneralBoolean("Serve"));
    WriteSettingText(GeneralSection, "Serve", "yes");
    EXPECT_FALSE(ReadGeneralBoolean("Serve")); // not a number
    EXPECT_FALSE(ReadGeneralBoolean("Missing"));
    EXPECT_EQ(ReadGeneralInteger("Missing", 4), 4);
}

// "WindowPos" on a real window of the headless display.
class WindowPositionTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        setenv("ZERVA_DISPLAY", "headless", 1);
        // A display left open by an earlier test is closed first, so that OpenDisplay chooses
        // again by the variable just set.
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        // A window class stays registered for the whole process, while SetUp runs once for each
        // test, so it is registered only the first time.
        static bool registered = false;
        if (!registered) {
            WNDCLASS cls;
            cls.lpfnWndProc = DefWindowProc;
            cls.lpszClassName = "SettingsTestMain";
            RegisterClass(&cls);
            registered = true;
        }
        window = CreateWindowEx(0, "SettingsTestMain", "Main", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        SettingsStoreTest::TearDown();
    }
    HWND window = nullptr;
};

TEST_F(WindowPositionTest, SavedAndRestoredInBothStores) {
    for (bool registry : {true, false}) {
        Configure(registry);
        // MoveWindow takes a width and a height, but the saved text holds the right and bottom
        // edges: 100 + 400 = 500 and 50 + 300 = 350.
        MoveWindow(window, 100, 50, 400, 300, false);
        SaveMainWindowPosition(window);
        std::string text;
        ASSERT_TRUE(ReadSettingText(GeneralSection, "WindowPos", text));
        EXPECT_EQ(text, "100,50,500,350");
        // Moved away, so that the rectangle checked below can only come from the restore.
        MoveWindow(window, 0, 0, 10, 10, false);
        int show = SW_SHOWNORMAL;
        RestoreMainWindowPosition(window, show);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 100);
        EXPECT_EQ(rect.bottom, 350);
        EXPECT_EQ(show, SW_SHOWNORMAL);
    }
}

TEST_F(WindowPositionTest, RestoreReadsMaxAndRefusesUnsoundRectangles) {
    struct Case {
        const char* text;
        int showIn;
        int showOut;
        RECT rect;
    };
    // The rectangle set before each case, 5 + 200 = 205 and 6 + 100 = 106. It must remain when the
    // text is "max", has a negative left edge, has its right edge left of the left one, or lacks
    // four numbers. "max" changes only the show command, and not when the window is to start
    // minimized.
    const RECT unmoved{5, 6, 205, 106};
    const Case cases[] = {
        {"10,20,800,600", SW_SHOWNORMAL, SW_SHOWNORMAL, RECT{10, 20, 800, 600}},
        {"max", SW_SHOW, SW_SHOWMAXIMIZED, unmoved},
        {"MAX", SW_SHOWNORMAL, SW_SHOWMAXIMIZED, unmoved},
        {"max", SW_SHOWMINIMIZED, SW_SHOWMINIMIZED, unmoved},
        {"-5,20,800,600", SW_SHOWNORMAL, SW_SHOWNORMAL, unmoved},
        {"10,20,5,600", SW_SHOWNORMAL, SW_SHOWNORMAL, unmoved},
        {"10,20,800", SW_SHOWNORMAL, SW_SHOWNORMAL, unmoved},
        {"10,x,800,600", SW_SHOWNORMAL, SW_SHOWNORMAL, unmoved},
    };
    for (const Case& c : cases) {
        // An accepted case moves the window, so each round starts again from the same place.
        MoveWindow(window, 5, 6, 200, 100, false);
        WriteSettingText(GeneralSection, "WindowPos", c.text);
        int show = c.showIn;
        RestoreMainWindowPosition(window, show);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(show, c.showOut) << c.text;
        EXPECT_EQ(rect.left, c.rect.left) << c.text;
        EXPECT_EQ(rect.top, c.rect.top) << c.text;
        EXPECT_EQ(rect.right, c.rect.right) << c.text;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.text;
    }
}

TEST_F(WindowPositionTest, ZoomedSavesMaxAndIconicSavesNothing) {
    ShowWindow(window, SW_SHOWMAXIMIZED);
    SaveMainWindowPosition(window);
    std::string text;
    ASSERT_TRUE(ReadSettingText(GeneralSection, "WindowPos", text));
    EXPECT_EQ(text, "max");
    ShowWindow(window, SW_SHOWMINIMIZED);
    // A marker written after minimizing: any save of an iconic window would overwrite it.
    WriteSettingText(GeneralSection, "WindowPos", "1,2,3,4");
    SaveMainWindowPosition(window);
    ASSERT_TRUE(ReadSettingText(GeneralSection, "WindowPos", text));
    EXPECT_EQ(text, "1,2,3,4");
}

} // namespace

namespace {

TEST(SettingsStoreChoice, WithoutTheSystemLookTextTheIniStoreIsChosen) {
    // No resource library: text 60 is empty, so the INI store it is.
    ConfigureSettingsStoreFromProgram("/opt/zerva/bin/zerva7");
    EXPECT_FALSE(IsRegistryStore());
    EXPECT_EQ(SettingsStoreConfiguration().programFolder, "/opt/zerva/bin/");
    EXPECT_EQ(SettingsRegistryKey(true), "Software\\Zerva\\ V7\\.opt.zerva.bin\\");
}

} // namespace

namespace {

TEST_F(SettingsStoreTest, SingleInstanceValuesLiveInTheRegistryEvenWithTheIniStore) {
    Configure(false);
    EXPECT_FALSE(ReadSingleInstanceSetting());
    EXPECT_EQ(ReadRunningInstance(), 0u);
    WriteSingleInstanceSetting(true, 4711);
    EXPECT_TRUE(ReadSingleInstanceSetting());
    EXPECT_EQ(ReadRunningInstance(), 4711u);
    std::string text;
    EXPECT_FALSE(ReadSettingText(GeneralSection, "HWND", text)); // not in the INI file
    // Switching the mode makes the same call look in the registry, where the window handle is
    // found as decimal text.
    Configure(true);
    ASSERT_TRUE(ReadSettingText(GeneralSection, "HWND", text));
    EXPECT_EQ(text, "4711");
    // Turning the setting off also clears the running instance, even though a handle is passed
    // along.
    WriteSingleInstanceSetting(false, 4711);
    EXPECT_FALSE(ReadSingleInstanceSetting());
    EXPECT_EQ(ReadRunningInstance(), 0u);
    // Not a number, or longer than 14 characters: no instance.
    for (const char* unsound : {"12x", "-3", "123456789012345678"}) {
        WriteSettingText(GeneralSection, "HWND", unsound);
        EXPECT_EQ(ReadRunningInstance(), 0u) << unsound;
    }
}

} // namespace
