// The command line: joining main()'s arguments, the file name a start opens,
// the start folder, the embedding options and the resource library's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "platform/base/atoms.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/command_line.h"
#include "shell/app/startup.h"

namespace {

std::string Collected(const char* commandLine, bool* found = nullptr) {
    CountedText<255> name;
    void* second = &name;
    bool got = CommandLineParser::Next(commandLine, name, &second);
    EXPECT_EQ(second, nullptr);
    if (found)
        *found = got;
    return std::string(name.CText());
}

// Runs the test in a temporary folder holding the named files, with the
// resource library's texts (for the extension of text 440).
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zerva-cmdline-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        library = platform::LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        ASSERT_NE(library, nullptr);
        SetResourceLibrary(library);
        for (const char* file : {"plain", "My Library.zv7"})
            std::ofstream(folder / file) << "x";
        std::filesystem::create_directories(folder / "sub.dir");
    }
    void TearDown() override {
        SetResourceLibrary(nullptr);
        platform::FreeLibrary(library);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder, previous;
    platform::ModuleRecord* library = nullptr;
};

TEST_F(CommandLineTest, CollectsTheNameBetweenOptions) {
    struct Case {
        const char* line;
        bool found;
        const char* name;
    } cases[] = {
        {"", false, ""},
        {"/B /N", false, ""},
        {"plain", true, "plain"},                       // exists as given: no extension
        {"missing", true, "missing.zv7"},               // not found: text 440 added
        {"lib.zv7", true, "lib.zv7"},                   // has an extension
        {"\"My Library.zv7\"", true, "My Library.zv7"}, // quotes removed
        {"My  Library.zv7", true, "My  Library.zv7"},   // blanks kept as they were
        {"/W/tmp first /Q second", true, "first.zv7"},  // an option ends the name
        {"one\ttwo", true, "one\ttwo.zv7"},             // the separator itself is kept
        {"sub.dir/name", true, "sub.dir/name.zv7"},     // a dot before "/" is no extension
        {"sub.dir\\name", true, "sub.dir\\name.zv7"},   // nor before "\"
        {"\"\"", true, "\"\".zv7"},                     // two characters keep their quotes
        {"/tmp/a/LIB.zv7", true, "/tmp/a/LIB.zv7"},     // an absolute path is no option
        {"/work/LIB", true, "/work/LIB.zv7"},           // nor one of a folder beginning with W
        {"/W/tmp /a/b.zv7 /B", true, "/a/b.zv7"},       // a one-letter folder is no option either
        {"/Xfiles/LIB.zv7 /X1F", true, "/Xfiles/LIB.zv7"}, // nor X followed by more than digits
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(Collected(c.line, &found), c.name) << c.line;
        EXPECT_EQ(found, c.found) << c.line;
    }
}

TEST(BuildCommandLine, QuotesArgumentsWithBlanksSoTheNameSurvives) {
    const char* arguments[] = {"/W/tmp", "My Library.zv7", "tab\there", "\"quoted already\""};
    EXPECT_EQ(BuildCommandLine(4, arguments), "/W/tmp \"My Library.zv7\" \"tab\there\" \"quoted already\"");
    EXPECT_EQ(BuildCommandLine(0, arguments), "");
    CountedText<255> name;
    std::string line = BuildCommandLine(2, arguments);
    ASSERT_TRUE(CommandLineParser::Next(line.c_str(), name, nullptr));
    EXPECT_STREQ(name.CText(), "My Library.zv7");
}

TEST(StartFolderOption, KeepsCaseAndReadsQuotedFolders) {
    EXPECT_EQ(StartFolderOption("lib /W/Home/Mixed/Case x"), "/Home/Mixed/Case");
    EXPECT_EQ(StartFolderOption("/w\"/a b/C\" lib"), "/a b/C");
    EXPECT_EQ(StartFolderOption("/W"), "");
    EXPECT_EQ(StartFolderOption("lib"), "");
    EXPECT_EQ(StartFolderOption("/tmp/Work/lib.zv7"), ""); // inside a path "/W" is no option
    EXPECT_EQ(StartFolderOption("/work/lib.zv7 /W/srv"), "/srv");
}

TEST(EmbedOptions, HostWindowInEitherCaseEdgeAndBorderInCapitalsOnly) {
    EmbedOptions upper = ParseEmbedOptions("/X1A2B /N");
    EXPECT_EQ(upper.hostWindow, 0x1A2Bu);
    EXPECT_TRUE(upper.withEdge);
    EXPECT_FALSE(upper.borderless);
    EmbedOptions lower = ParseEmbedOptions("/x1a2b /b /n");
    EXPECT_EQ(lower.hostWindow, 0x1A2Bu);
    EXPECT_FALSE(lower.withEdge);
    EXPECT_FALSE(lower.borderless);
    EmbedOptions none = ParseEmbedOptions("/XZ /B");
    EXPECT_EQ(none.hostWindow, 0u);
    EXPECT_FALSE(none.borderless);
    // Paths are no options: "/Xa1" inside one names no host, "/B" no border.
    EmbedOptions paths = ParseEmbedOptions("/home/Xa1/Bar/Nine.zv7 /X2F");
    EXPECT_EQ(paths.hostWindow, 0x2Fu);
    EXPECT_FALSE(paths.borderless);
    EXPECT_FALSE(paths.withEdge);
}

TEST(ResourceLibraryPath, FiveCharactersOfTheBaseNameStoppingAtADot) {
    EXPECT_EQ(ResourceLibraryPath("/opt/z/zerva7"), "/opt/z/zervares.so");
    EXPECT_EQ(ResourceLibraryPath("/opt/z/ab.exe"), "/opt/z/abres.so");
    EXPECT_EQ(ResourceLibraryPath("/opt/z/longname.exe"), "/opt/z/longnres.so");
    EXPECT_EQ(ResourceLibraryPath("C:\\Z\\zv.exe"), "C:\\Z\\zvres.so");
}

TEST(StartupFailureText, TextOfTheStatusOrItsNumber) {
    EXPECT_EQ(StartupFailureText(1126, false), "Cannot initialize: 1126");
    platform::ModuleRecord* library = platform::LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    EXPECT_EQ(StartupFailureText(1126, true),
              "Cannot initialize: The character table of the program could not be loaded.");
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(library);
}

TEST(ProgramPathValue, FolderThenTheOldValue) {
    EXPECT_EQ(ProgramPathValue("/work/a", nullptr), "/work/a");
    EXPECT_EQ(ProgramPathValue("/work/a", ""), "/work/a");
    EXPECT_EQ(ProgramPathValue("/work/a", "/lib;/x"), "/work/a;/lib;/x");
}

TEST(Atoms, CountedUsesCaseInsensitiveTextsAndReuse) {
    using namespace platform;
    ATOM first = GlobalAddAtom("/tmp/My Library.zv7");
    ASSERT_GE(first, 0xC000);
    EXPECT_EQ(GlobalAddAtom("/TMP/my library.ZV7"), first);
    char name[64];
    EXPECT_EQ(GlobalGetAtomName(first, name, sizeof name), 19u);
    EXPECT_STREQ(name, "/tmp/My Library.zv7");
    EXPECT_EQ(GlobalGetAtomName(first, name, 5), 4u); // cut to the buffer
    EXPECT_STREQ(name, "/tmp");
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalFindAtom("/tmp/My Library.zv7"), first); // one use left
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalFindAtom("/tmp/My Library.zv7"), 0);
    EXPECT_EQ(GlobalDeleteAtom(first), first); // unknown now
    EXPECT_EQ(GlobalGetAtomName(first, name, sizeof name), 0u);
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'a').c_str()), 0);
}

} // namespace
