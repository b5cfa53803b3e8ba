// The fixture of the tests that run the real program on a road library:
// a folder of the test's own holding a copy of the program and its
// resource library, the settings and the printer's documents kept in it,
// the example's library made there by the example's tool, the program run
// as a child process, and what a library and its data file hold read back
// in this process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
#include "tests/support/test_folder_name.h"

namespace main_road {

namespace fs = std::filesystem;

using Outcome = test_support::ChildOutcome;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with the arguments in the folder, standard error captured;
// stopped after the seconds.
inline Outcome RunProgram(const fs::path& folder, const std::vector<std::string>& command,
                          const fs::path& config, const fs::path& runtime, unsigned seconds) {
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

inline std::vector<uint8_t> ContentBytes(Library* library, int32_t item) {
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

// The start method of the road tests: the example's figures, then the
// program quits.
constexpr const char* RoadStartText = "Call method Figures\r\nQuit program\r\n";

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The commits sync: on tmpfs when there is one.
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / test_support::TestFolderName("zerva-road-");
        fs::remove_all(m_root);
        for (const char* sub : {"bin", "config/zerva", "runtime", "work", "pdf"})
            fs::create_directories(m_root / sub);
        // The printer's documents go to a folder of the test's own.
        std::ofstream(m_root / "config/zerva/win.ini") << "[zervapdf]\nFolder=" << Pdf().string() << "\n";
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        fs::copy_file(ZERVA_BIN_DIR "/zerva7", m_root / "bin/zerva7");
        fs::copy_file(ZERVA_BIN_DIR "/zervares.so", m_root / "bin/zervares.so");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Work() const { return m_root / "work"; }
    fs::path Pdf() const { return m_root / "pdf"; }

    // A text of the example's library given by a test: its path under
    // examples/road/ ("ENTRY/0-Enter.txt", "menus/NAME/1-Line.txt") and
    // what it holds.
    struct ExtraText {
        std::string path;
        std::string text;
    };
    // The example's library from its texts; with a start of its own (the
    // road's by default: method 0 runs the figures method and quits), in
    // place of the example's, which then opens a window; null keeps the
    // example's. An extra text takes the place of the example's text of
    // its path, or is added. With queries the example's query files are
    // made beside it, from the query templates library the build puts
    // beside the program (copied beside the test's program).
    Outcome MakeLibrary(const std::string& name, const char* start = RoadStartText,
                        const std::vector<ExtraText>& extra = {}, bool queries = false) {
        std::vector<std::string> command{ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(),
                                         Work().string(), name};
        if (queries)
            fs::copy_file(ZERVA_BIN_DIR "/QTEMPL.zv7", m_root / "bin/QTEMPL.zv7",
                          fs::copy_options::overwrite_existing);
        const fs::path examples(ZERVA_EXAMPLES_DIR "/road");
        auto replaced = [&](const fs::path& path) {
            return std::any_of(extra.begin(), extra.end(),
                               [&](const ExtraText& text) { return examples / text.path == path; });
        };
        for (const auto& entry : fs::recursive_directory_iterator(examples))
            if ((entry.path().extension() == ".txt" || entry.path().extension() == ".report" ||
                 (queries && entry.path().extension() == ".query")) &&
                !(start != nullptr && entry.path() == examples / "0-Start.txt") && !replaced(entry.path()))
                command.push_back(entry.path().string());
        if (start != nullptr) {
            fs::path text = m_root / "0-Start.txt";
            std::ofstream(text, std::ios::binary) << start;
            command.push_back(text.string());
        }
        for (const ExtraText& text : extra) {
            fs::path path = m_root / "texts" / text.path;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text.text;
            command.push_back(path.string());
        }
        return RunProgram(Work(), command, m_root / "config", m_root / "runtime", 60);
    }
    // A probe run on a private Xvfb server in the work folder: the probe
    // starts the program on the library itself, given the references and
    // the folder of the pictures it takes, then the extra arguments.
    Outcome RunProbe(const char* probe, const std::string& library, const std::vector<std::string>& extra = {},
                     unsigned seconds = 180) {
        std::vector<std::string> command{ZERVA_RUN_UNDER_XVFB, probe, (m_root / "bin/zerva7").string(), library,
                                         ZERVA_APP_REFERENCE_DIR, ZERVA_SCREENSHOT_DIR};
        command.insert(command.end(), extra.begin(), extra.end());
        return RunProgram(Work(), command, m_root / "config", m_root / "runtime", seconds);
    }
    // Runs the probe as RunProbe does and expects it and the program to end
    // cleanly within 120 seconds, standard error holding only the messages
    // the program showed (each message's text goes there too); false, the
    // test skipped, when Xvfb is not installed.
    bool ExpectCleanProbeRun(const char* probe, const std::string& library, const std::string& messages = "") {
        auto started = std::chrono::steady_clock::now();
        Outcome run = RunProbe(probe, library);
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        if (run.exitCode == 77) {
            [] { GTEST_SKIP() << "Xvfb is not installed"; }();
            return false;
        }
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, messages);
        EXPECT_LT(seconds.count(), 120);
        return true;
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

} // namespace main_road
