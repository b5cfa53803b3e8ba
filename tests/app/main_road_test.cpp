// The main road without windows: the real program started headless with a
// library named on its command line (without its extension, in quotes with
// blanks), which runs the start-up class's method 0. The library is the
// example's, made by the example's tool from examples/road/: the first run
// creates the data file, inserts 10,000 records, finds, changes and deletes
// one, sums them and writes the figures; the second run opens the same data
// file and writes the figures again into a second file. Each run ends by
// itself with exit code 0 and nothing on standard error (where a message box
// would show), within two minutes. The library's methods, its file class
// and its settings other than setting 1 come out of both runs as they went
// in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/files/data_file.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "library/store/settings_block.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "tests/support/child_run.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::ChildOutcome;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with the arguments in the folder, standard error captured;
// stopped after the seconds.
Outcome RunProgram(const fs::path& folder, const std::vector<std::string>& command, const fs::path& config,
                   const fs::path& runtime, unsigned seconds) {
    return test_support::RunChild(command, seconds, [&] {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("ZERVA_DISPLAY", "headless", 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    });
}

// What a library holds that the runs must not change: each class's content
// bytes but the settings, and the settings but setting 1.
struct LibraryImage {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> classes;
    std::vector<std::string> settings;
    // Setting 1, the default data file, which opening a data file sets.
    std::string setting1;
    // The data file's check and its slot of ITEMS (when asked for).
    int16_t dataCheck = -1;
    int32_t items = -1;
};

std::vector<uint8_t> ContentBytes(Library* library, int32_t item) {
    ListObject* row = nullptr;
    if (library->LoadItem(item, row) != 0 || row == nullptr)
        return {};
    MemoryBlock* packed = WriteRowToBlock(*row);
    std::vector<uint8_t> bytes;
    if (packed != nullptr)
        bytes.assign(packed->Data(), packed->Data() + packed->Length());
    delete packed;
    library->ReleaseItem(item);
    return bytes;
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The commits sync: on tmpfs when there is one.
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / ("zerva-road-" + std::to_string(getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        for (const char* sub : {"bin", "config", "runtime", "work"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        fs::copy_file(ZERVA_BIN_DIR "/zerva7", m_root / "bin/zerva7");
        fs::copy_file(ZERVA_BIN_DIR "/zervares.so", m_root / "bin/zervares.so");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Work() const { return m_root / "work"; }

    Outcome MakeLibrary(const std::string& name) {
        std::vector<std::string> command{ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(),
                                         Work().string(), name};
        for (const auto& entry : fs::directory_iterator(ZERVA_EXAMPLES_DIR "/road"))
            if (entry.path().extension() == ".txt")
                command.push_back(entry.path().string());
        return RunProgram(Work(), command, m_root / "config", m_root / "runtime", 60);
    }
    Outcome Run(const std::string& argument) {
        return RunProgram(Work(), {(m_root / "bin/zerva7").string(), argument}, m_root / "config",
                          m_root / "runtime", 120);
    }

    // Reads the library in this process (data management started for it).
    LibraryImage Image(const std::string& name, const char* dataFile = nullptr) {
        LibraryImage image;
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        platform::ModuleRecord* texts = platform::LoadLibrary((m_root / "bin/zervares.so").c_str());
        EXPECT_NE(texts, nullptr);
        platform::ModuleRecord* previous = ResourceLibrary();
        SetResourceLibrary(texts);
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        EXPECT_EQ(StartDataManagement(), 0);
        ClassStore().SetConvertedContent(true);
        {
            LibraryFile library;
            String255 folder((Work().string() + "/").c_str());
            EXPECT_EQ(library.Open(nullptr, String255(name.c_str()), &folder, 0, false, false, false, true,
                                   nullptr),
                      0);
            int32_t item = 0;
            String255 className;
            int32_t type = 0;
            while (library.NextItemByName(item, &className, type, true, true))
                image.classes.emplace_back(std::string(className.CText()), ContentBytes(&library, item));
            for (int16_t n = 1; n < 60; ++n) {
                FullValueCell value;
                library.GetSetting(n, value);
                String255 text;
                value.FormatText(text, false);
                if (n == 1)
                    image.setting1 = text.CText();
                else
                    image.settings.push_back(std::to_string(n) + "=" + text.CText());
            }
            for (int16_t n = 1; n <= SettingsWordCount; ++n) {
                int16_t word = 0;
                library.GetSettingsWord(n, word);
                image.settings.push_back("word " + std::to_string(n) + "=" + std::to_string(word));
            }
            library.Close();
        }
        OpenDataFile* link = nullptr;
        String255 folder((Work().string() + "/").c_str());
        if (dataFile != nullptr && CurrentDataContext()->OpenLink(link, String255(dataFile), &folder, false,
                                                                  false, false, nullptr) == 0) {
            image.dataCheck = CheckDataFile(link, nullptr, true, true, true, false);
            int32_t slot = 0;
            if (FindSlotByName(link, String255("ITEMS"), slot, false)) {
                SlotFigures figures;
                String255 slotName;
                GetSlotInfo(link, nullptr, slot, slotName, figures, false);
                image.items = figures.recordCount;
            }
            CurrentDataContext()->CloseLink(link);
        }
        StopDataManagement();
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(previous);
        if (texts != nullptr)
            platform::FreeLibrary(texts);
        return image;
    }

    fs::path m_root;
};

TEST_F(MainRoadTest, TwoRunsOfTheStartMethodOverOneDataFile) {
    const std::string name = "My Road.zv7";
    Outcome made = MakeLibrary(name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    LibraryImage before = Image(name);
    ASSERT_GE(before.classes.size(), 2u);

    // Run 1: the data file is made and filled, the figures written.
    Outcome first = Run("My Road");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.errors, "");
    std::string figures = ReadFile(Work() / "road-figures-1.txt");
    EXPECT_EQ(figures.substr(0, figures.find("\r\n")), "records 9999") << figures;
    size_t total = figures.find("total ");
    ASSERT_NE(total, std::string::npos) << figures;
    EXPECT_DOUBLE_EQ(std::atof(figures.c_str() + total + 6), 12501941.5) << figures;
    EXPECT_NE(figures.find("\r\n1234 found "), std::string::npos) << figures;
    EXPECT_EQ(figures.substr(figures.size() - 2), "\r\n");

    // Run 2: the same data file is opened; the figures are the same.
    Outcome second = Run("My Road");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.errors, "");
    EXPECT_EQ(ReadFile(Work() / "road-figures-2.txt"), figures);

    // The library comes out of both runs as it went in.
    LibraryImage after = Image(name, "road-data");
    EXPECT_EQ(after.dataCheck, 0);
    EXPECT_EQ(after.items, 9999);
    // (Opening the library may add its system tables; the classes it held
    // stay as they were.)
    for (const auto& [className, bytes] : before.classes) {
        auto kept = std::find_if(after.classes.begin(), after.classes.end(),
                                 [&](const auto& entry) { return entry.first == className; });
        ASSERT_NE(kept, after.classes.end()) << className;
        EXPECT_EQ(kept->second, bytes) << className;
    }
    EXPECT_EQ(after.settings, before.settings);
    // Setting 1 alone changed: it names the data file the runs opened.
    EXPECT_NE(after.setting1, before.setting1);
    EXPECT_NE(after.setting1.find("ROAD-DATA"), std::string::npos) << after.setting1;
}

TEST_F(MainRoadTest, TheExampleLibraryIsMadeFromItsTexts) {
    Outcome made = MakeLibrary("ROAD.zv7");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(made.errors, "");
    LibraryImage image = Image("ROAD.zv7");
    std::vector<std::string> names;
    for (const auto& [className, bytes] : image.classes)
        names.push_back(className);
    EXPECT_NE(std::find(names.begin(), names.end(), "ITEMS"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "STARTUP"), names.end());
    // A text that does not compile stops the tool with its message and
    // leaves no library.
    fs::create_directories(m_root / "bad");
    std::ofstream(m_root / "bad/0-Start.txt", std::ios::binary) << "Beep\r\nFrobnicate the widgets\r\n";
    Outcome bad = RunProgram(Work(),
                             {ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(), Work().string(),
                              "BAD.zv7", (m_root / "bad/0-Start.txt").string()},
                             m_root / "config", m_root / "runtime", 60);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.errors.find("Frobnicate the widgets"), std::string::npos) << bad.errors;
    EXPECT_FALSE(fs::exists(Work() / "BAD.zv7"));
}

} // namespace
