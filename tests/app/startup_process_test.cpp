// The program started as a child process on the headless display: the
// start-up errors it reports (its message boxes also go to standard error
// there) and a clean start and end. Each run has its own settings and
// runtime folders and its own copy of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/text/resource_text.h"
#include "platform/ipc/instance_channel.h"
#include "platform/modules/modules.h"
#include "shell/app/settings_store.h"
#include "shell/app/startup.h"
#include "tests/support/child_run.h"
#include "tests/support/test_folder_name.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::ChildOutcome;

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / test_support::TestFolderName("zerva-startup-");
        fs::remove_all(root);
        for (const char* sub : {"bin", "config", "runtime"})
            fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        fs::copy_file(ZERVA_BIN_DIR "/zerva7", root / "bin/zerva7");
    }
    void TearDown() override { fs::remove_all(root); }

    void CopyResourceLibrary() { fs::copy_file(ZERVA_BIN_DIR "/zervares.so", root / "bin/zervares.so"); }
    std::string LibraryPath() const { return (root / "bin/zervares.so").string(); }

    // Runs the copy with the arguments; the run is stopped after ten seconds.
    Outcome Run(std::vector<std::string> arguments = {}) {
        std::vector<std::string> command{(root / "bin/zerva7").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test_support::RunChild(std::move(command), 10, [&] {
            setenv("ZERVA_DISPLAY", "headless", 1);
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        });
    }

    fs::path root;
};

TEST_F(ProgramRun, StartsAndEndsCleanlyWithItsResourceLibrary) {
    CopyResourceLibrary();
    Outcome outcome = Run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
}

TEST_F(ProgramRun, MissingResourceLibraryShowsProgramTextOneThenFails) {
    Outcome outcome = Run();
    EXPECT_NE(outcome.errors.find("Could not find DLL:\n" + LibraryPath() + "\n"), std::string::npos)
        << outcome.errors;
    // Without texts start-up cannot go on; which step stops it is not fixed.
    EXPECT_NE(outcome.errors.find("Cannot initialize: 1"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.exitCode, 0);
}

TEST_F(ProgramRun, UnloadableResourceLibraryShowsProgramTextTwoWithTheError) {
    std::ofstream(LibraryPath()) << "not a module";
    Outcome outcome = Run();
    EXPECT_NE(outcome.errors.find("Error loading DLL:\n" + LibraryPath() + " 193\n"), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.exitCode, 0);
}

TEST_F(ProgramRun, ResourceLibraryOfAnotherProductIsRefusedWith1117) {
    CopyResourceLibrary();
    // Text 652 loses the product word; the text keeps its length.
    std::string bytes;
    {
        std::ifstream in(LibraryPath(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string text = "ZERVA 7 development and run-time environment";
    size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 5, "OTHER");
    fs::remove(LibraryPath());
    std::ofstream(LibraryPath(), std::ios::binary) << bytes;
    Outcome outcome = Run();
    EXPECT_NE(outcome.errors.find("Cannot initialize: The resource library belongs to another program."),
              std::string::npos)
        << outcome.errors;
    EXPECT_EQ(outcome.exitCode, 1117 & 0xFF);
}

TEST_F(ProgramRun, ProgramWithoutItsCharacterTableIsRefusedWith1126) {
    CopyResourceLibrary();
    fs::copy_file(ZERVA_TEST_BIN_DIR "/zerva7_without_charconv", root / "bin/zerva7",
                  fs::copy_options::overwrite_existing);
    Outcome outcome = Run();
    EXPECT_NE(
        outcome.errors.find("Cannot initialize: The character table of the program could not be loaded."),
        std::string::npos)
        << outcome.errors;
    EXPECT_EQ(outcome.exitCode, 1126 & 0xFF);
}

TEST_F(ProgramRun, EmbeddingIsRefusedWithAClearMessageAndTheProgramStandsFree) {
    CopyResourceLibrary();
    Outcome outcome = Run({"/X1A2B", "/N"});
    EXPECT_NE(outcome.errors.find("cannot place the program inside another window (/X)"), std::string::npos)
        << outcome.errors;
    EXPECT_EQ(outcome.exitCode, 0);
}

// The test stands as the running instance: it listens on the channel and
// names it in the settings the child reads.
class SingleInstanceRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        CopyResourceLibrary();
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        library = platform::LoadLibrary(LibraryPath().c_str());
        ASSERT_NE(library, nullptr);
        SetResourceLibrary(library);
        ConfigureSettingsStoreFromProgram((root / "bin/zerva7").c_str());
        ASSERT_TRUE(WriteSettingText(GeneralSection, "SingleInstance", "1"));
    }
    void TearDown() override {
        platform::CloseInstanceChannel();
        SetResourceLibrary(nullptr);
        platform::FreeLibrary(library);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        ProgramRun::TearDown();
    }
    std::vector<platform::InstanceRequest> Received() {
        std::vector<platform::InstanceRequest> got;
        platform::PollInstanceChannel([&](const platform::InstanceRequest& r) { got.push_back(r); });
        return got;
    }
    std::string RunningValue() {
        std::string value;
        ReadSettingText(GeneralSection, "HWND", value);
        return value;
    }
    platform::ModuleRecord* library = nullptr;
};

TEST_F(SingleInstanceRun, SecondStartHandsItsFileToTheFirstAndEnds) {
    std::string channel = platform::OpenInstanceChannel("zerva7-instance");
    ASSERT_FALSE(channel.empty());
    ASSERT_TRUE(WriteSettingText(GeneralSection, "HWND", channel));
    Outcome outcome = Run({"My Library.zv7"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, platform::InstanceRequestOpenFile);
    EXPECT_EQ(got[0].fileName, "My Library.zv7"); // quoted again by main(), unquoted by the parser
    EXPECT_EQ(RunningValue(), channel);           // the second start changed nothing

    outcome = Run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, platform::InstanceRequestActivate);
}

TEST_F(SingleInstanceRun, DeadChannelCountsAsNoInstance) {
    std::string channel = platform::OpenInstanceChannel("zerva7-instance");
    ASSERT_FALSE(channel.empty());
    ASSERT_TRUE(WriteSettingText(GeneralSection, "HWND", channel));
    platform::CloseInstanceChannel();
    Outcome outcome = Run({"lib.zv7"});
    // The child started as the instance itself and, when its loop ended,
    // said that no instance runs any more; the library it names does not
    // exist, which its exit code tells.
    EXPECT_EQ(outcome.exitCode, ExitCodeLibraryRefused) << outcome.errors;
    EXPECT_EQ(RunningValue(), "0");
}

} // namespace
