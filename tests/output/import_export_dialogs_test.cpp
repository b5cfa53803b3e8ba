// The OK of the export and import dialogs driven as a user would: the
// records of the column set exported into the file chosen in the save
// dialog, and imported from the file chosen in the open dialog into an
// empty file class, the column set checked first.
#include <fstream>

#include "output/import_export_dialogs.h"
#include "output/import_export_errors.h"
#include "platform/display/display.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/window_styles.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "tests/output/import_export_data_fixture.h"
#include "tests/platform/gui_dialog_support.h"

namespace import_export_test {
namespace {

using namespace platform;

void Choose(const std::string& path) {
    SetDlgItemText(GetActiveWindow(), FileDialogNameEditId, path.c_str());
    dialog_test::Key(VK_RETURN);
}

class ImportExportDialogs : public ImportExportDataTest {
protected:
    void SetUp() override {
        ImportExportDataTest::SetUp();
        if (HasFatalFailure())
            return;
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        dialog_test::Steps().clear();
        ResetMainLoopState();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        m_main = CreateWindowEx(0, MainWindowClassName, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
        SetMainLoopWindow(m_main);
    }
    void TearDown() override {
        dialog_test::Steps().clear();
        DestroyWindow(m_main);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        int code;
        TakeQuitMessage(code);
        ResetMainLoopState();
        ImportExportDataTest::TearDown();
    }

    HWND m_main = nullptr;
};

TEST_F(ImportExportDialogs, OkExportsIntoTheFileOfTheSaveDialogAndImportsFromTheOpenDialog) {
    AddItems(3);
    auto set = std::make_unique<ColumnSet>();
    Columns(*set, ItemsClass, {FieldId, FieldAmount}, true);
    set->formatType = FormatSylk;
    std::string path = m_folder + "/chosen.slk";
    dialog_test::Script({[&] { Choose(path); }});
    ASSERT_EQ(ExportColumnsToChosenFile(*set, {}), 0);
    EXPECT_EQ(FileText("chosen.slk"),
              "ID;P05\r\nB;Y0000000003;X2\r\nC;Y1;X1;K1\r\nC;X2;K0.01\r\nC;Y2;X1;K2\r\n"
              "C;X2;K0.02\r\nC;Y3;X1;K3\r\nC;X2;K0.03\r\nE\r\n");

    Columns(*set, CopiesClass, {FieldId, FieldAmount}, false);
    set->formatType = FormatSylk;
    dialog_test::Script({[&] { Choose(path); }});
    ASSERT_EQ(ImportColumnsFromChosenFile(*set, OptionImportInsert, false, {}), 0);
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldAmount}, "copies.csv"), 0);
    EXPECT_EQ(FileText("copies.csv"), "1,0.01\r\n2,0.02\r\n3,0.03\r\n");
}

TEST_F(ImportExportDialogs, AColumnSetThatIsRefusedAsksForNoFile) {
    auto set = std::make_unique<ColumnSet>();
    Columns(*set, ItemsClass, {}, false);
    EXPECT_EQ(ExportColumnsToChosenFile(*set, {}), ErrorNoExportColumns);
    // A cancel in the file dialog.
    Columns(*set, ItemsClass, {FieldId}, false);
    dialog_test::Script({[] { dialog_test::Key(VK_ESCAPE); }});
    EXPECT_EQ(ExportColumnsToChosenFile(*set, {}), 1);
}

} // namespace
} // namespace import_export_test
