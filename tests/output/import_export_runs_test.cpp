// The export and import runs on a data file: columns out of use, an empty
// file class, validation, the decimal point, updates by key, a record the
// main session changed and has not written, and records taken through each
// format and back into an empty file class.
#include <chrono>

#include "core/text/number_text.h"
#include "data/context/data_file_admin.h"
#include "data/data_errors.h"
#include "output/import_export_errors.h"
#include "output/lotus_format.h"
#include "tests/output/import_export_data_fixture.h"

namespace import_export_test {
namespace {

// Where two texts first differ, with the lines around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return "";
    size_t from = at < 60 ? 0 : at - 60;
    return "at " + std::to_string(at) + ": [" + a.substr(from, 120) + "] / [" + b.substr(from, 120) + "]";
}

class ImportExportRuns : public ImportExportDataTest {
protected:
    void RoundTrip(int32_t type, int32_t group, const std::string& reference,
                   const std::vector<int16_t>& fields = AllFields());
};

TEST_F(ImportExportRuns, AColumnOutOfUseIsAnEmptyValueInEveryRecord) {
    AddItems(3);
    ASSERT_EQ(Export(FormatDelimited, ItemsClass, {FieldId, 0, FieldAmount}, "gap.csv"), 0);
    EXPECT_EQ(FileText("gap.csv"), "1,,0.01\r\n2,,0.02\r\n3,,0.03\r\n");
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].number, MessageExported);
    EXPECT_EQ(ShownMessages()[0].insert, "3");
}

TEST_F(ImportExportRuns, AnEmptyFileClassWritesTheHeaderAndNoRecord) {
    ASSERT_EQ(Export(FormatTransfer, CopiesClass, {FieldId}, "empty.zdt"), 0);
    std::string text = FileText("empty.zdt");
    ASSERT_GE(text.size(), 14u);
    EXPECT_EQ(text.substr(0, 4), "ZDT ");
    EXPECT_EQ(text.substr(10, 4), std::string(4, '\0')) << "no record counted";
    EXPECT_EQ(static_cast<uint8_t>(text[text.size() - 2]), 244);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].insert, "0");
}

TEST_F(ImportExportRuns, ColumnSetsThatAreRefused) {
    auto set = std::make_unique<ColumnSet>();
    EXPECT_EQ(set->Validate(0), ErrorNoMainFileClass);
    Columns(*set, ItemsClass, {}, false);
    EXPECT_EQ(set->Validate(0), ErrorNoExportColumns);
    EXPECT_EQ(set->Validate(1), ErrorNoImportColumns);
    Columns(*set, ItemsClass, {FieldName, FieldId}, false);
    set->sortColumn = 1;
    EXPECT_EQ(set->Validate(0), ErrorSortColumnNotIndexed);
    set->sortColumn = 2;
    EXPECT_EQ(set->Validate(0), 0);
    EXPECT_EQ(set->sortColumn, 2);
    // Updating needs the first column of the main file class indexed: it
    // is refused before anything is read.
    EXPECT_EQ(Import(FormatDelimited, ItemsClass, {FieldName, FieldId}, "missing.csv", OptionImportUpdate),
              ErrorUpdateKeyNotIndexed);
    EXPECT_EQ(set->Validate(1), 0);
    SetCurrentDataFile(nullptr);
    EXPECT_EQ(set->Validate(0), ErrorNoDataFileOpen);
    SetCurrentDataFile(m_link);
}

TEST_F(ImportExportRuns, TheEndOfTheDataAtTheFirstColumnWritesNoEmptyRecord) {
    channel_test::WriteAll(m_folder + "/two.csv", "5,five\r\n6,six\r\n");
    ASSERT_EQ(Import(FormatDelimited, CopiesClass, {FieldId, FieldName}, "two.csv"), 0);
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldName}, "back.csv"), 0);
    EXPECT_EQ(FileText("back.csv"), "5,five\r\n6,six\r\n");
    EXPECT_EQ(ShownMessages()[0].number, MessageImported);
    EXPECT_EQ(ShownMessages()[0].insert, "2");
}

TEST_F(ImportExportRuns, UpdatesFindRecordsByKeyAndAskAboutAMissingOne) {
    AddItems(3);
    channel_test::WriteAll(m_folder + "/update.csv", "2,two\r\n9,nine\r\n3,three\r\n");
    ASSERT_EQ(Import(FormatDelimited, ItemsClass, {FieldId, FieldName}, "update.csv", OptionImportUpdate), 0);
    ASSERT_EQ(ShownMessages().size(), 2u);
    EXPECT_EQ(ShownMessages()[0].number, MessageKeyNotFound);
    EXPECT_EQ(ShownMessages()[0].insert, "9");
    EXPECT_EQ(ShownMessages()[1].insert, "2");
    ASSERT_EQ(Export(FormatDelimited, ItemsClass, {FieldId}, "ids.csv"), 0);
    EXPECT_EQ(FileText("ids.csv"), "1\r\n2\r\n3\r\n");
}

// The main session stands on a record of ITEMS that it changed and has not
// written while records are imported into COPIES of the same file: the
// import writes its own records only, and the change stays the main
// session's to write.
TEST_F(ImportExportRuns, AnImportLeavesTheMainSessionsChangedRecordToIt) {
    AddItems(2);
    DataSession* main = MainDataSession();
    VariableReference id = Field(ItemsClass, FieldId);
    VariableReference amount = Field(ItemsClass, FieldAmount);
    int32_t number = 1;
    ASSERT_EQ(main->FindByRecordNumber(id, false, true, number), DataFoundEqual);
    FullValueCell changed;
    changed.SetNumber(9.99, 2);
    main->SetValue(amount, changed);

    channel_test::WriteAll(m_folder + "/two.csv", "5,five\r\n6,six\r\n");
    ASSERT_EQ(Import(FormatDelimited, CopiesClass, {FieldId, FieldName}, "two.csv"), 0);
    bool namesRecord = false, isChanged = false;
    int32_t count = 0;
    ASSERT_TRUE(main->GetRecordStatus(id, namesRecord, isChanged, count));
    EXPECT_TRUE(namesRecord);
    EXPECT_TRUE(isChanged);
    EXPECT_EQ(main->GetCurrentRecordNumber(id, false), 1);
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldName}, "copies.csv"), 0);
    EXPECT_EQ(FileText("copies.csv"), "5,five\r\n6,six\r\n");
    ASSERT_EQ(Export(FormatDelimited, ItemsClass, {FieldId, FieldAmount}, "items.csv"), 0);
    EXPECT_EQ(FileText("items.csv"), "1,0.01\r\n2,0.02\r\n");

    ASSERT_EQ(main->WriteRecords(false, &id, true), 0);
    ASSERT_EQ(main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(Export(FormatDelimited, ItemsClass, {FieldId, FieldAmount}, "again.csv"), 0);
    EXPECT_EQ(FileText("again.csv"), "1,9.99\r\n2,0.02\r\n");
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

TEST_F(ImportExportRuns, NumbersAreWrittenAndReadWithTheStandardDecimalPoint) {
    AddItems(1);
    uint8_t thousands = ThousandsSeparator();
    SetNumberSeparators(',', '.');
    ASSERT_EQ(Export(FormatLines, ItemsClass, {FieldRate}, "rate.txt"), 0);
    EXPECT_EQ(DecimalSeparator(), ',');
    channel_test::WriteAll(m_folder + "/amount.txt", "1\r\n1234.5\r\n");
    EXPECT_EQ(Import(FormatLines, CopiesClass, {FieldId, FieldAmount}, "amount.txt"), 0);
    SetNumberSeparators('.', thousands);
    EXPECT_EQ(FileText("rate.txt").substr(0, 6), ".14285");
    ASSERT_EQ(Export(FormatLines, CopiesClass, {FieldId, FieldAmount}, "amount2.txt"), 0);
    EXPECT_EQ(FileText("amount2.txt"), "1\r\n1234.50\r\n");
}

// Every format read back into an empty file class gives the same records,
// and exporting those gives the same bytes.
// Records through the format into an empty file class of their own (group)
// give the same fields, and exporting them again the same bytes.
void ImportExportRuns::RoundTrip(int32_t type, int32_t group, const std::string& reference,
                                 const std::vector<int16_t>& fields) {
    SCOPED_TRACE(type);
    std::string className = "COPIES" + std::to_string(type);
    DefineClass(group, className.c_str());
    std::string name = "items" + std::to_string(type) + ".dat";
    std::string name2 = "again" + std::to_string(type) + ".dat";
    ASSERT_EQ(Export(type, ItemsClass, fields, name), 0);
    // DIF, dBase and transfer files name their columns by the fields of
    // ITEMS: the empty class is chosen in their place.
    bool named = type == FormatTransfer || type == FormatDif || type == FormatDbase;
    ASSERT_EQ(Import(type, group, fields, name, OptionImportInsert, named), 0);
    ASSERT_EQ(Export(type, group, fields, name2), 0);
    std::string first = FileText(name), again = FileText(name2);
    if (type == FormatTransfer) {
        // Same information, names of the other class, same records.
        EXPECT_EQ(first.substr(0, 14), again.substr(0, 14));
        first.erase(0, first.find("\xF2", 14));
        again.erase(0, again.find("\xF2", 14));
    }
    if (type == FormatDif) {
        // The same header up to the labels, which name the other class.
        EXPECT_EQ(first.substr(0, first.find("LABEL")), again.substr(0, again.find("LABEL")));
        first.erase(0, first.find("DATA"));
        again.erase(0, again.find("DATA"));
    }
    EXPECT_EQ(FirstDifference(first, again), "") << "re-exported bytes differ";
    if (type == FormatDbase) {
        std::string memo = FileText("items3.dbt"), memoAgain = FileText("again3.dbt");
        EXPECT_GT(memo.size(), 512u);
        EXPECT_EQ(FirstDifference(memo, memoAgain), "") << "re-exported memos differ";
    }
    ASSERT_EQ(Export(FormatTabDelimited, group, fields, "copies.tab"), 0);
    // DIF, SYLK, dBase and Lotus have no null value: a null reads back as
    // empty.
    std::string expected = reference;
    if (type >= FormatDif && type <= FormatLotus)
        for (size_t at = 0; (at = expected.find("\tNULL\t", at)) != std::string::npos;)
            expected.erase(at + 1, 4);
    EXPECT_EQ(FirstDifference(FileText("copies.tab"), expected), "") << "the fields differ";
}

TEST_F(ImportExportRuns, RoundTripOfOneHundredThousandRecordsThroughEachFormat) {
    AddItems(100000);
    ASSERT_EQ(Export(FormatTabDelimited, ItemsClass, AllFields(), "items.tab"), 0);
    const std::string reference = FileText("items.tab");
    int32_t group = CopiesClass;
    for (int32_t type : {FormatDif, FormatSylk, FormatDbase, FormatDelimited, FormatTabDelimited, FormatLines,
                         FormatTransfer})
        RoundTrip(type, ++group, reference);
}

// A worksheet label holds 240 characters: the long text stays out.
TEST_F(ImportExportRuns, RoundTripOf32000RecordsThroughAWorksheet) {
    AddItems(LotusMaximumRows);
    const std::vector<int16_t> fields = {FieldId, FieldName, FieldAmount, FieldRate, FieldWhen, FieldFlag};
    ASSERT_EQ(Export(FormatTabDelimited, ItemsClass, fields, "items.tab"), 0);
    RoundTrip(FormatLotus, CopiesClass + 1, FileText("items.tab"), fields);
}

} // namespace
} // namespace import_export_test
