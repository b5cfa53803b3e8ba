// The platform layer's start-up values: national characters, the start-up
// values of the settings store, the library extension in win.ini, and the
// screen measures taken again when the system settings change.
#include <gtest/gtest.h>

#include "headless_start.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "platform/settings/profile.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/settings_store.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Copied into a string of its own, because the counted buffer ends with the call.
std::string ResourceTextString(int32_t number) {
    CountedText<255> text;
    LoadResourceText(number, text);
    return text.CText();
}

// Each test starts headless in a fresh folder named after the process id. TearDown puts back what
// the tests change for the whole process: the resource library, the number separators and
// XDG_CONFIG_HOME.
class PlatformStartup : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("zerva-platformstart-" + std::to_string(getpid()));
        // An earlier run with the same process id may have left its folder, and settings in it
        // would spoil the checks on missing values.
        fs::remove_all(folder_);
        library_ = StartHeadless(folder_);
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        // Unset before the library is freed, so that no text is looked up in a module that is
        // gone.
        SetResourceLibrary(nullptr);
        // TearDown runs even when the assertion in SetUp failed, and then there is nothing to
        // free.
        if (library_ != nullptr)
            FreeLibrary(library_);
        SetNumberSeparators('.', ',');
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder_);
    }

    fs::path folder_;
    // Owned by the fixture from SetUp to TearDown.
    ModuleRecord* library_ = nullptr;
};

TEST_F(PlatformStartup, NationalCharactersComeFromTheResourceTexts) {
    // Marks that no check expects: were the usual ones in place, the checks below would pass even
    // if loading changed nothing.
    SetNumberSeparators('x', 'y');
    LoadNationalCharacters();
    const NationalCharacters& national = GetNationalCharacters();
    EXPECT_EQ(national.decimalSeparator, '.');
    EXPECT_EQ(national.thousandsSeparator, ',');
    EXPECT_EQ(national.separator3, ';');
    EXPECT_EQ(national.separator4, ':');
    EXPECT_EQ(national.rest, "`"); // the quote of names in notation paths
    EXPECT_EQ(national.exportDecimalPoint, '.');
    EXPECT_EQ(national.exportFieldDelimiter, ',');
    // The number texts follow them.
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(ThousandsSeparator(), ',');

    // Without the resource library the usual separators stand.
    SetResourceLibrary(nullptr);
    // The first load left the usual separators behind, so the marks are set again to tell a
    // fallback from a leftover.
    SetNumberSeparators('x', 'y');
    LoadNationalCharacters();
    EXPECT_EQ(GetNationalCharacters().decimalSeparator, '.');
    EXPECT_EQ(GetNationalCharacters().thousandsSeparator, ',');
    // The delimiter was ',' after the first load; 0 shows that it is not carried over.
    EXPECT_EQ(GetNationalCharacters().exportFieldDelimiter, 0);
    EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(PlatformStartup, StartupValuesReadTheSixSwitchesAndTheFontCache) {
    // Missing values: the plain switches off, the two inverted ones on.
    ReadStartupValues();
    // A copy, taken while no switch is stored, so that it stays the baseline through the later
    // reads.
    StartupValues values = GetStartupValues();
    EXPECT_EQ(values.fontCacheSize, DefaultFontCacheSize);
    EXPECT_FALSE(values.ddeServing);
    EXPECT_TRUE(values.editMenuOption);
    EXPECT_FALSE(values.refuseSessionEnd);
    EXPECT_FALSE(values.printJobPlain);
    EXPECT_FALSE(values.runTimeOption);
    EXPECT_TRUE(values.lineFeedsAfterReturns);

    // The resource text that names the setting, the member it drives, and the value that member
    // takes when the setting is "1": false for the two inverted switches.
    struct Case {
        int32_t text;
        bool StartupValues::*flag;
        bool whenOn;
    };
    const Case cases[] = {
        {TextDdeServing, &StartupValues::ddeServing, true},
        {TextEditMenuOption, &StartupValues::editMenuOption, false},
        {TextRefuseSessionEnd, &StartupValues::refuseSessionEnd, true},
        {TextPrintJobOption, &StartupValues::printJobPlain, true},
        {TextRunTimeOption, &StartupValues::runTimeOption, true},
        {TextLineFeedOption, &StartupValues::lineFeedsAfterReturns, false},
    };
    for (const Case& c : cases) {
        std::string name = ResourceTextString(c.text);
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteSettingText(GeneralSection, name.c_str(), "1"));
        ReadStartupValues();
        EXPECT_EQ(GetStartupValues().*c.flag, c.whenOn);
        // Only its own switch moved.
        StartupValues expected = values;
        // The baseline with this one flag changed: for TextEditMenuOption, ddeServing stays false,
        // editMenuOption turns false and lineFeedsAfterReturns stays true.
        expected.*c.flag = c.whenOn;
        EXPECT_EQ(GetStartupValues().ddeServing, expected.ddeServing);
        EXPECT_EQ(GetStartupValues().editMenuOption, expected.editMenuOption);
        EXPECT_EQ(GetStartupValues().lineFeedsAfterReturns, expected.lineFeedsAfterReturns);
        // Switched off again, since the next round compares with the baseline; "0" has to read
        // like a missing value there.
        ASSERT_TRUE(WriteSettingText(GeneralSection, name.c_str(), "0"));
    }
}

TEST_F(PlatformStartup, LibraryExtensionIsWrittenOnceAndAnExistingOneIsKept) {
    char value[256] = {};
    EXPECT_EQ(GetProfileString(ExtensionsSection, "zv7", "", value, sizeof value), 0u);
    // The first call writes the entry and answers true; the second finds it and answers false.
    EXPECT_TRUE(RegisterLibraryExtension());
    GetProfileString(ExtensionsSection, "zv7", "", value, sizeof value);
    EXPECT_STREQ(value, "zerva7 ^.zv7");
    EXPECT_FALSE(RegisterLibraryExtension());

    // A different value under the same name shows whether reading the start-up values overwrites
    // an entry that is already there.
    ASSERT_TRUE(WriteProfileString(ExtensionsSection, "zv7", "other ^.zv7"));
    ReadStartupValues();
    GetProfileString(ExtensionsSection, "zv7", "", value, sizeof value);
    EXPECT_STREQ(value, "other ^.zv7");
}

TEST_F(PlatformStartup, ScreenMeasuresAreTakenAtStartAndAgainOnSettingChanges) {
    // Only the address is used, as the instance handed to Start.
    static int instance;
    SwapMouseButton(false);
    {
        int16_t status = 0;
        // The inner block ends the record's life before the last check, and status is declared
        // first so that it outlives the record holding its address.
        ApplicationRecord record(&status);
        // Loaded separately from library_, which TearDown frees itself; handing that one over
        // would free it twice.
        record.m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so"); // the record frees its own
        StartArguments arguments{&instance, nullptr, "", 1};
        ASSERT_EQ(record.Start(arguments), 0);

        const ScreenMeasures& measures = GetScreenMeasures();
        // Chooses the expected measures: with the registry store the menu bar is 4 higher, the
        // frame one edge wider and the small caption has its own metric. Otherwise the small
        // caption is two thirds of the full one, rounded down: 20 gives 13.
        bool look3d = IsRegistryStore();
        EXPECT_EQ(measures.captionHeight, GetSystemMetrics(SM_CYCAPTION));
        EXPECT_EQ(measures.menuBarHeight, GetSystemMetrics(SM_CYMENU) + (look3d ? 4 : 0));
        EXPECT_EQ(measures.frameWidth,
                  GetSystemMetrics(SM_CXFRAME) + (look3d ? GetSystemMetrics(SM_CXEDGE) : 0));
        EXPECT_EQ(measures.smallCaptionHeight,
                  look3d ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION) * 2 / 3);
        // The mean of the two bar thicknesses in whole numbers: 16 and 17 give 16.
        EXPECT_EQ(measures.scrollBarSize,
                  (GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CXVSCROLL)) / 2);
        EXPECT_GT(measures.resolutionX, 0);
        EXPECT_EQ(measures.halfResolutionY, measures.resolutionY / 2);
        EXPECT_EQ(StoredMenuBarHeight(), measures.menuBarHeight);
        EXPECT_EQ(measures.colours[1], GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(measures.colours[5], GetSysColor(COLOR_WINDOWTEXT));
        COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
        // Grey text of the button face's own colour could not be seen on it, so a fixed mid grey
        // replaces it, as it does when the system colour is 0.
        EXPECT_EQ(measures.colours[6], grey == 0 || grey == GetSysColor(COLOR_BTNFACE) ? 0x808080u : grey);
        EXPECT_EQ(GetStartupValues().fontCacheSize, DefaultFontCacheSize);

        // A settings change swaps the buttons: the main window notices it
        // along with the measures; a colour change measures again too.
        EXPECT_FALSE(AreMouseButtonsSwapped());
        SwapMouseButton(true);
        // A colour change leaves the stored button order alone, so the swap made just before stays
        // unnoticed until WM_WININICHANGE arrives.
        SendMessage(record.m_mainWindow, WM_SYSCOLORCHANGE, 0, 0);
        EXPECT_FALSE(AreMouseButtonsSwapped());
        SendMessage(record.m_mainWindow, WM_WININICHANGE, 0, 0);
        EXPECT_TRUE(AreMouseButtonsSwapped());
        EXPECT_GT(MeasuredCharacterSize().width, 0);
        EXPECT_EQ(GetScreenMeasures().captionHeight, GetSystemMetrics(SM_CYCAPTION));
        // The swap is undone because it would otherwise last beyond this test.
        SwapMouseButton(false);

        // SendMessage returns after the message is handled, so the window must already be gone at
        // the next line.
        SendMessage(record.m_mainWindow, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(record.m_mainWindow));
        ResetMainLoopState();
    }
    // The record was destroyed at the end of the block, and Application() must not go on pointing
    // to it.
    EXPECT_EQ(Application(), nullptr);
}

} // namespace
