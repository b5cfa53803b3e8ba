// The version texts, the program folder and the help file paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/app/program_files.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Copies by the stored length and does not look for a terminator.
std::string Text(const CountedString& text) {
    return std::string(text.Text(), text.Text() + text.Length());
}

// Expected values are read from the resource texts, so a changed wording there does not break the
// tests.
std::string Resource(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return Text(text);
}

class VersionTextsTest : public test_support::ResourceLibraryFixture {};

TEST_F(VersionTextsTest, TheVersionFileOrTheFallbacks) {
    const std::string fallbackLong = Resource(TextFallbackProductText);
    // The case with only a number expects an empty long text. An empty fallback would look the
    // same, so it is ruled out first.
    ASSERT_FALSE(fallbackLong.empty());
    // The short fallback "7.0" expected in the cases below is what remains of this text without
    // its first word.
    ASSERT_EQ(Resource(TextFallbackReleaseText), "Release 7.0");
    struct Case {
        const char* what;
        std::string bytes;
        // Stands for whether the file could be opened. The last case passes good bytes with false
        // and still expects the fallbacks, so the flag outweighs the bytes.
        bool opened;
        std::string longText, shortText;
    } cases[] = {
        {"both lines", "7.1.2\r\nZerva 7 with the report writer\r\n", true, "Zerva 7 with the report writer",
         "7.1.2"},
        {"lines ending in LF alone", "7.1.2\nZerva 7\n", true, "Zerva 7", "7.1.2"},
        {"blanks around them", "  7.1.2 \r\n  Zerva 7  ", true, "Zerva 7", "7.1.2"},
        {"a number of more than 15 characters", "7.1.2.3.4.5.6.7.8\r\nZ", true, "Z", "7.1.2.3.4.5.6.7"},
        {"only the number", "7.1.2", true, "", "7.1.2"},
        {"a first line that begins with a letter", "Version 7\r\nZerva 7\r\n", true, fallbackLong, "7.0"},
        {"an empty file", "", true, fallbackLong, "7.0"},
        {"no file", "7.1.2\r\nZerva 7", false, fallbackLong, "7.0"},
    };
    for (const Case& c : cases) {
        // Both targets are new for each case, so a text left by the case before cannot pass as a
        // result. The 17 characters of "7.1.2.3.4.5.6.7.8" are cut to the first 15, which end in
        // "6.7".
        CountedText<LongVersionTextLength> longText;
        CountedText<ShortVersionTextLength> shortText;
        ParseVersionTexts(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                          static_cast<int32_t>(c.bytes.size()), c.opened, longText, shortText);
        EXPECT_EQ(Text(longText), c.longText) << c.what;
        EXPECT_EQ(Text(shortText), c.shortText) << c.what;
    }
    // The word in front is dropped, but a letter after the digits belongs to the number and stays.
    String255 release("Release 3.05a");
    CountedText<ShortVersionTextLength> shortText;
    ShortVersionFromRelease(release, shortText);
    EXPECT_EQ(Text(shortText), "3.05a");
}

TEST_F(VersionTextsTest, TheGettersPrepareTheTextsOnce) {
    // The getters keep what they prepared, so texts from an earlier test must be dropped before
    // the first call.
    ReleaseVersionTexts();
    CountedText<LongVersionTextLength> longText;
    CountedText<ShortVersionTextLength> shortText;
    GetVersionNameText(longText);
    GetVersionNumberText(shortText);
    // The tests' folder has no version file.
    EXPECT_EQ(Text(longText), Resource(TextFallbackProductText));
    EXPECT_EQ(Text(shortText), "7.0");
    // Without this second release the getters would go on giving the fallbacks and would not look
    // at the new search path.
    ReleaseVersionTexts();

    // Found along the search path.
    char pattern[] = "/tmp/zerva-version-XXXXXX";
    // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
    // writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the getters read it.
    std::ofstream(folder + "/" + Resource(TextVersionFile)) << "7.1.2\r\nZerva 7 on the search path\r\n";
    const char* before = std::getenv("ZERVA");
    // A copy is needed because the pointer from getenv may no longer hold the old value after
    // setenv.
    std::string kept = before != nullptr ? before : "";
    setenv("ZERVA", (folder + ";").c_str(), 1);
    GetVersionNameText(longText);
    GetVersionNumberText(shortText);
    EXPECT_EQ(Text(longText), "Zerva 7 on the search path");
    EXPECT_EQ(Text(shortText), "7.1.2");
    // Drops the texts read from the temporary folder, so that later tests do not see them.
    ReleaseVersionTexts();
    // A variable that was not set is removed again and not left behind as an empty one.
    if (before != nullptr)
        setenv("ZERVA", kept.c_str(), 1);
    else
        unsetenv("ZERVA");
    std::filesystem::remove_all(folder);
}

TEST_F(VersionTextsTest, HelpFilesLieInTheProgramFolder) {
    String255 folder, path, name;
    GetProgramFolder(folder);
    // back() on an empty string is undefined, so the test stops here if there is no folder.
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(Text(folder).back(), '/');
    GetHelpFilePath(nullptr, HelpFileMain, path);
    EXPECT_EQ(Text(path), Text(folder) + Resource(TextMainHelpFile));
    GetHelpFilePath(nullptr, HelpFileSecond, path);
    EXPECT_EQ(Text(path), Text(folder) + Resource(TextSecondHelpFile));
    // The path still holds the second help file from the call before, so an empty result shows
    // that an unknown file number clears it.
    GetHelpFilePath(nullptr, 3, path);
    EXPECT_TRUE(path.IsEmpty());
    GetHelpFilePath(nullptr, HelpFileApplication, path); // no application, no file
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(HelpFileExists(nullptr, 3));
    // The tilde becomes a folder separator and the program folder goes in front.
    name.AssignCText("help~main.zhl");
    ResolveProgramRelativeName(name);
    EXPECT_EQ(Text(name), Text(folder) + "help/main.zhl");
    // A name longer than the ten characters gives an empty text and not a shortened path, which
    // could name another folder.
    CountedText<10> small;
    GetProgramFolder(small); // the full name does not fit
    EXPECT_TRUE(small.IsEmpty());
}

} // namespace
