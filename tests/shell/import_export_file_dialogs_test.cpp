// The file dialogs of the import and export of records driven as a user
// would: the run is handed the file chosen, an error of the run is shown and
// the dialog comes again, and a cancel answers 1.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../platform/gui_dialog_support.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "native_window_fixture.h"
#include "shell/dialogs/import_export_file_dialogs.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "tests/library/library_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/headless_main_window.h"

namespace {

using namespace platform;
using dialog_test::ChooseFile;
using dialog_test::Key;
using dialog_test::Script;
using dialog_test::TextOf;
using test_files::ReadFile;

HWND Front() {
    return GetActiveWindow();
}

// The resource library and a temporary folder (LibraryTest), and the main
// window on the headless display.
class ImportExportFileDialogs : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(main);
    }
    void TearDown() override {
        dialog_test::CloseHeadlessMainWindow(main);
        LibraryTest::TearDown();
    }

    HWND main = nullptr;
};

TEST_F(ImportExportFileDialogs, AnExportWritesTheChosenFileAndAnErrorAsksAgain) {
    std::string path = Path("out.csv");
    std::string title, firstFilter;
    int runs = 0;
    Script({[&] {
                title = TextOf(Front());
                ChooseFile(path);
            },
            [] { Key(VK_RETURN); },                              // the box of the run's error
            [&] { ChooseFile(path); }, [] { Key(VK_RETURN); }}); // yes, replace what the failed run left
    int16_t code = ExportToFileWithDialog(5, [&](DiskFile& file) -> int16_t {
        ++runs;
        if (runs == 1)
            return 1109;
        return file.Write("1,a\r\n", -1, 5) == 0 ? 0 : 1208;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(title, ResourceTextString(TextExportFileTitle));
    EXPECT_EQ(ReadFile(path), "1,a\r\n");
}

TEST_F(ImportExportFileDialogs, AnImportReadsTheChosenFileAndACancelAnswersOne) {
    std::string path = Path("in.dif");
    std::ofstream(path) << "TABLE";
    std::string read;
    Script({[&] { ChooseFile(path); }});
    int16_t code = ImportFromFileWithDialog(1, false, [&](DiskFile& file) -> int16_t {
        char bytes[5] = {};
        int32_t got = 0;
        file.ReadAvailable(bytes, 0, 5, got);
        read.assign(bytes, static_cast<size_t>(got));
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read, "TABLE");

    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(ImportFromFileWithDialog(1, true, [](DiskFile&) -> int16_t { return 0; }), 1);
    // A run the user stopped is a cancel too.
    Script({[&] { ChooseFile(path); }});
    EXPECT_EQ(ImportFromFileWithDialog(1, false, [](DiskFile&) -> int16_t { return 3; }), 1);
}

// The first file type the dialog offers.
std::string FirstFileType() {
    char text[256] = {};
    SendDlgItemMessage(Front(), FileDialogTypeComboId, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    return text;
}

// Each format kind's dialog offers its own files first and adds its
// extension to a name typed without one; the three text formats share one
// pair; any other kind, and an import that asks for all files, offers all
// files and adds none.
TEST_F(ImportExportFileDialogs, TheFilterAndDefaultExtensionFollowTheFormatKind) {
    const struct {
        int32_t kind;
        const char* fileType;
        const char* extension;
    } cases[] = {
        {1, "DIF files (*.dif)", ".dif"},   {2, "SYLK files (*.slk)", ".slk"},
        {3, "dBase files (*.dbf)", ".dbf"}, {4, "Lotus worksheets (*.wks)", ".wks"},
        {5, "Text files (*.txt)", ".txt"},  {6, "Text files (*.txt)", ".txt"},
        {7, "Text files (*.txt)", ".txt"},  {8, "Transfer files (*.zdt)", ".zdt"},
        {9, "All files (*.*)", ""},         {0, "All files (*.*)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string stem = Path(("kind" + std::to_string(c.kind)).c_str());
        std::string exportType, importType;
        std::string read;
        Script({[&] {
            exportType = FirstFileType();
            ChooseFile(stem);
        }});
        EXPECT_EQ(
            ExportToFileWithDialog(
                c.kind, [](DiskFile& file) -> int16_t { return file.Write("x", -1, 1) == 0 ? 0 : 1208; }),
            0);
        EXPECT_EQ(exportType, c.fileType);
        EXPECT_EQ(ReadFile(stem + c.extension), "x") << "the export wrote the name with the extension";

        Script({[&] {
            importType = FirstFileType();
            ChooseFile(stem);
        }});
        EXPECT_EQ(ImportFromFileWithDialog(c.kind, false,
                                           [&](DiskFile& file) -> int16_t {
                                               char byte = 0;
                                               int32_t got = 0;
                                               file.ReadAvailable(&byte, 0, 1, got);
                                               read.assign(&byte, static_cast<size_t>(got));
                                               return 0;
                                           }),
                  0);
        EXPECT_EQ(importType, c.fileType);
        EXPECT_EQ(read, "x") << "the import opened the name with the extension";
    }
    // All files asked for: no extension is added to the typed name.
    std::string plain = Path("plain");
    std::ofstream(plain) << "p";
    std::string importType;
    std::string read;
    Script({[&] {
        importType = FirstFileType();
        ChooseFile(plain);
    }});
    EXPECT_EQ(ImportFromFileWithDialog(1, true,
                                       [&](DiskFile& file) -> int16_t {
                                           char byte = 0;
                                           int32_t got = 0;
                                           file.ReadAvailable(&byte, 0, 1, got);
                                           read.assign(&byte, static_cast<size_t>(got));
                                           return 0;
                                       }),
              0);
    EXPECT_EQ(importType, "All files (*.*)");
    EXPECT_EQ(read, "p");
}

} // namespace
