// The OK of the export and import dialogs driven as a user would: the
// records of the column set exported into the file chosen in the save
// dialog, and imported from the file chosen in the open dialog into an
// empty file class, the column set checked first. The editing of the
// column set the dialogs share: the lines of the column list, a column
// inserted or deleted with the sort column moving along, a set filled from
// a file class.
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

class ImportExportDialogColumns : public ImportExportDataTest {
protected:
    static std::string LineOf(const ColumnSet& set, int16_t column, bool prefix, bool markSort,
                              bool* shown = nullptr) {
        String255 line;
        bool kept = GetColumnListLine(set, column, prefix, markSort, line);
        if (shown != nullptr)
            *shown = kept;
        return std::string(reinterpret_cast<const char*>(line.Text()), line.Length());
    }
    // The fields the columns 1 to count name (0 for an empty column).
    static std::vector<int16_t> FieldsOf(const ColumnSet& set, int16_t count) {
        std::vector<int16_t> fields;
        for (int16_t i = 1; i <= count; ++i)
            fields.push_back(set.InUse(i) ? set.columns[i].m_field : 0);
        return fields;
    }
};

TEST_F(ImportExportDialogColumns, InsertAndDeleteMoveTheColumnsAndTheSortColumn) {
    const struct {
        bool insert;
        int16_t at, sortBefore, sortAfter;
    } cases[] = {
        {true, 3, 5, 6},  {true, 5, 5, 6},  {true, 6, 5, 5},  {true, 1, 400, 0},    {true, 1, 0, 0},
        {false, 3, 5, 4}, {false, 5, 5, 0}, {false, 6, 5, 5}, {false, 1, 400, 399},
    };
    auto set = std::make_unique<ColumnSet>();
    for (const auto& c : cases) {
        Columns(*set, ItemsClass, {FieldId, FieldName, FieldText, FieldAmount, FieldRate, FieldWhen}, false);
        set->sortColumn = c.sortBefore;
        if (c.insert)
            InsertColumn(*set, c.at);
        else
            DeleteColumn(*set, c.at);
        EXPECT_EQ(set->sortColumn, c.sortAfter) << c.insert << " at " << c.at << " sort " << c.sortBefore;
    }

    // An empty column comes in at the place; the one at 400 falls off.
    Columns(*set, ItemsClass, {FieldId, FieldName, FieldAmount}, false);
    set->columns[400].CopyFrom(Field(ItemsClass, FieldFlag));
    set->columns[399].CopyFrom(Field(ItemsClass, FieldWhen));
    InsertColumn(*set, 2);
    EXPECT_EQ(FieldsOf(*set, 5), (std::vector<int16_t>{FieldId, 0, FieldName, FieldAmount, 0}));
    EXPECT_EQ(set->columns[400].m_field, FieldWhen);
    EXPECT_EQ(set->columnCount, 400);

    // The columns after it move down and column 400 becomes empty.
    DeleteColumn(*set, 1);
    EXPECT_EQ(FieldsOf(*set, 4), (std::vector<int16_t>{0, FieldName, FieldAmount, 0}));
    EXPECT_EQ(set->columns[399].m_field, FieldWhen);
    EXPECT_FALSE(set->InUse(400));
    EXPECT_EQ(set->columnCount, 399);
}

TEST_F(ImportExportDialogColumns, ListLinesShowNumberSortMarkAndName) {
    auto set = std::make_unique<ColumnSet>();
    Columns(*set, ItemsClass, {FieldId, FieldName, 0}, true);
    EXPECT_EQ(LineOf(*set, 1, false, true), "1\t*ID");
    EXPECT_EQ(LineOf(*set, 1, false, false), "1\t ID");
    EXPECT_EQ(LineOf(*set, 2, true, true), "2\t ITEMS:NAME");
    EXPECT_EQ(LineOf(*set, 3, false, true), "3\t ");
    EXPECT_EQ(LineOf(*set, 400, false, true), "400\t ");
    // A field the file class does not have is left out of the list.
    set->columns[2].m_field = 40;
    bool shown = true;
    EXPECT_EQ(LineOf(*set, 2, false, true, &shown), "");
    EXPECT_FALSE(shown);
}

TEST_F(ImportExportDialogColumns, AFileClassFillsTheSetIndexedFieldFirst) {
    // A class whose indexed field is not its first: A, B (indexed), C.
    constexpr int32_t LettersClass = 9;
    DataContext* context = CurrentDataContext();
    ItemAddress library = LibraryScope();
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    const char* names[] = {"A", "B", "C"};
    for (int16_t n = 1; n <= 3; ++n) {
        FieldType type;
        type.valueType = n == 2 ? TypeInteger : TypeCharacter;
        type.length = n == 2 ? 0 : 20;
        definition->SetFieldType(n, type);
        definition->SetFieldName(n, String255(names[n - 1]));
    }
    IndexSegment segment;
    segment.field = 2;
    definition->SetIndexInfo(1, segment, 0);
    context->SetFileClassName(library, LettersClass, String255("LETTERS"));
    context->FindFileClassEntry(library, LettersClass)->SetDefinitions(definition);
    SetFileClassMode(library.m_library, LettersClass, StorageModeLocked);
    ASSERT_TRUE(SetFileClassDataFile(library, LettersClass, m_link, 0));

    auto set = std::make_unique<ColumnSet>();
    set->columns[5].CopyFrom(Field(ItemsClass, FieldId));
    set->formatType = FormatLotus;
    ASSERT_TRUE(FillColumnsFromFileClass(*set, library, LettersClass));
    EXPECT_EQ(FieldsOf(*set, 4), (std::vector<int16_t>{2, 1, 3, 0}));
    EXPECT_EQ(set->columns[1].m_group, LettersClass);
    EXPECT_EQ(set->mainFile.m_group, LettersClass);
    EXPECT_EQ(set->sortColumn, 1);
    EXPECT_EQ(set->columnCount, 3);
    EXPECT_EQ(set->formatType, FormatLotus); // the format stays

    ASSERT_TRUE(FillColumnsFromFileClass(*set, library, ItemsClass));
    EXPECT_EQ(FieldsOf(*set, 9), (std::vector<int16_t>{FieldId, FieldName, FieldText, FieldAmount, FieldRate,
                                                       FieldWhen, FieldFlag, 8, 0}));
    EXPECT_EQ(set->sortColumn, 1);
    EXPECT_EQ(set->Validate(OptionExport), 0);

    EXPECT_FALSE(FillColumnsFromFileClass(*set, library, 77));
}

} // namespace
} // namespace import_export_test
