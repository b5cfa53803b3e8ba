// An untitled query document saved through the save dialog of the query
// documents, driven as a user would: the chosen file holds the document,
// which is bound to it and opens from it again; a cancel leaves it untitled.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/gui_dialog_support.h"
#include "data/files/disk_file.h"
#include "library/manage/open_libraries.h"
#include "output/query_report_output.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "sql/query_document.h"
#include "tests/library/library_fixture.h"
#include "tests/support/headless_main_window.h"

namespace {

using namespace platform;
using dialog_test::ChooseFile;
using dialog_test::Key;
using dialog_test::Script;

// Drives an untitled document through its save dialog and back from the disk. SetUp adds the
// headless main window and the query document and report services to the library fixture. The test
// queues its key strokes or file choice with Script before a Save that shows a dialog. One
// document goes through a cancelled, a named and a repeated save, so a step starts from the state
// the one before it left.
class QueryDocumentSaveDialogTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(main);
        InstallQueryDocumentServices();
        InstallQueryReportOutput();
    }
    void TearDown() override {
        QueryWindows() = QueryWindowServices{};
        InstallQueryDocumentServices();
        CloseAllWindows();
        DeleteClosedWindows();
        dialog_test::CloseHeadlessMainWindow(main);
        LibraryTest::TearDown();
    }

    HWND main = nullptr;
};

TEST_F(QueryDocumentSaveDialogTest, AnUntitledDocumentIsSavedUnderTheChosenName) {
    int16_t error = 0;
    std::unique_ptr<QueryDocument> document(new QueryDocument(error));
    ASSERT_EQ(error, 0);
    Create(document.get(), "Query", ClassTypeSearch);
    std::string path = Path("chosen.qry");

    // The script is set before Save because the dialog takes its input while Save is still
    // running; Escape makes Save return 1.
    Script({[] { Key(VK_ESCAPE); }});
    EXPECT_EQ(document->Save(), 1) << "cancelled";
    EXPECT_TRUE(document->IsUntitled());

    Script({[&] { ChooseFile(path); }});
    EXPECT_EQ(document->Save(), 0);
    EXPECT_FALSE(document->IsUntitled());
    String255 title;
    document->GetTitle(title);
    EXPECT_EQ(Text(title), "CHOSEN.QRY");
    // A titled document saves without a dialog.
    Create(document.get(), "QueryReport", ClassTypeReport);
    EXPECT_EQ(document->Save(), 0);
    // The document goes before its file is opened, so the items found below are read from the disk
    // and not left over in memory.
    document.reset();

    DiskFile saved;
    ASSERT_EQ(saved.Open(String255(path.c_str()), nullptr, false, true), 0);
    void* window = nullptr;
    bool converted = false;
    std::unique_ptr<QueryDocument> opened(QueryDocument::OpenSaved(saved, error, window, converted));
    ASSERT_NE(opened, nullptr);
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_TRUE(opened->FindItem(String255("Query"), item, type, true, true));
    EXPECT_TRUE(opened->FindItem(String255("QueryReport"), item, type, true, true));
}

} // namespace
