// Report runs: which subtotals a change of sort value prints, headings on
// the first record, records counted but not printed, a whole run over a
// data file's records, an empty selection, and a run whose output file
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "method/run/data_run_state.h"
#include "method/run/run_state.h"
#include "output/import_export_errors.h"
#include "output/import_export_format.h"
#include "output/report_class_settings.h"
#include "output/report_fields.h"
#include "shell/app/application_record.h"
#include "tests/output/report_fixture.h"
#include "windows/class_properties.h"

using namespace report_test;

namespace {

// Runs reports over hash variables, a data file or a list and compares what was written, either
// byte for byte or as trimmed lines. Run feeds one record at a time from a callback, while
// PrintWhole and the direct calls of PrintReport let the run choose its own records. Both ways
// read m_settings, so sort levels, main file, list and export format are set there beforehand. The
// search, the current list, the number separators, the stop request and the cancel poll belong to
// the program and not to the fixture, so a test that changes one puts it back.
class ReportRuns : public ReportTest {
protected:
    // The items' names, one a record line, in the order of their
    // identifiers.
    void NamesSortedById() {
        // The main file is named by a reference to one of its fields; field 1 serves only to point
        // at the file.
        m_settings.mainFile.CopyFrom(ItemField(1));
        m_settings.sortCount = 1;
        // Sort fields are numbered from 1, so sortCount 1 goes with entry 1 and entry 0 is not
        // filled.
        m_settings.sortFields[1].reference.CopyFrom(ItemField(ItemId));
        Marker(0, SectionRecord);
        // Uses Add directly because Field binds hash variables only.
        Add(ObjectTypeEntry, 1, 0, 10 * Char, -1, {},
            [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
        Marker(2, SectionEndOfLayout);
    }
    void TwoLevels() {
        m_settings.sortCount = 2;
        // Level 1, on #S1, is the outer group and level 2, on #S2, the inner one. Their heading
        // sections count up from SectionFirstGroupHeading, their subtotal sections down from
        // SectionTotals: level 1 is SectionTotals - 1 and level 2 is SectionTotals - 2.
        for (int16_t level : {1, 2}) {
            m_settings.sortFields[level].reference.CopyFrom(Hash(level == 1 ? S1 : S2));
            m_settings.sortFields[level].subtotal = 1;
        }
    }
    // A calculation compiled in the class's scope as the current search.
    void SearchBy(const std::string& text) {
        MemoryBlock out;
        int32_t start = 0, end = 0;
        ASSERT_EQ(MethodAccess().compileParameter(CurrentDataContext(), m_settings.classAddress, 1,
                                                  reinterpret_cast<const uint8_t*>(text.data()),
                                                  static_cast<int32_t>(text.size()), out, start, end),
                  0)
            << text;
        // The search is kept by the program's data state and not in m_settings. It stays until it
        // is replaced or reset, and counts only for a run that is told to use it.
        DataState().SetSearchCalculation(m_settings.classAddress, out.Data(), out.Length());
    }
    std::string PrintWhole(bool useSearch, int16_t expected = 0) {
        SaveClass();
        // The same path serves every call. A second call in one test gets its own output alone,
        // which is what lets two runs be compared one after the other.
        std::string path = m_folder + "/out.txt";
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        // The answer is compared with the error the caller expects, 0 unless it says otherwise, so
        // an empty output cannot hide a failed run.
        EXPECT_EQ(PrintReport(m_library, m_class, useSearch, m_settings), expected);
        CloseAllChannels();
        channel_test::Bytes bytes = channel_test::ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

} // namespace

TEST_F(ReportRuns, AChangeOfLevelPrintsTheSubtotalsFromTheInnermostOutward) {
    TwoLevels();
    Marker(0, SectionRecordHeading);
    Label(1, 0, "heading");
    Marker(2, SectionFirstGroupHeading);
    Label(3, 0, "group 1");
    Marker(4, SectionFirstGroupHeading + 1);
    Label(5, 0, "group 2");
    Marker(6, SectionRecord);
    Field(7, 0, 10, S3);
    Marker(8, SectionTotals - 2);
    Label(9, 0, "sub 2");
    Marker(10, SectionTotals - 1);
    Label(11, 0, "sub 1");
    Marker(12, SectionTotals);
    Label(13, 0, "total");
    Marker(14, SectionEndOfLayout);
    // From r1 to r2 only the inner value changes, so only "sub 2" prints. From r2 to r3 the inner
    // value stays y but the outer goes from A to B, which ends the inner group as well: "sub 2"
    // and then "sub 1". The end of the run closes both groups before the total.
    const char* rows[][3] = {{"A", "x", "r1"}, {"A", "y", "r2"}, {"B", "y", "r3"}};
    std::string text = Run(0, 3, [&](int n) {
        SetHash(S1, rows[n][0]);
        SetHash(S2, rows[n][1]);
        SetHash(S3, rows[n][2]);
    });
    // The first record: every heading, no subtotal. Later headings follow
    // the levels just subtotalled.
    EXPECT_EQ(Printed(text),
              (std::vector<std::string>{"heading", "group 1", "group 2", "r1", "sub 2", "heading", "group 2",
                                        "r2", "sub 2", "sub 1", "heading", "group 1", "group 2", "r3",
                                        "sub 2", "sub 1", "total"}));
}

TEST_F(ReportRuns, RepeatCountZeroPrintsNoRecordsButTotalsThem) {
    // The lines of the record section are left out, but the records must still reach the totals.
    m_settings.repeatCount = 0;
    Marker(0, SectionRecord);
    Field(1, 0, 10, 1, {ReportOptionTotalled});
    Marker(2, SectionTotals);
    Label(3, 0, "total");
    // The same variable as in the record section, where it is marked as totalled; in the totals
    // section it shows the sum.
    Field(3, 6, 5, 1);
    Marker(4, SectionEndOfLayout);
    // The values are 1, 2, 3 and 4, which add up to 10. The sum stands at column 6, one blank
    // after the five letters of "total".
    std::string text = Run(0, 4, [&](int n) { SetHash(1, n + 1.0); });
    EXPECT_EQ(Printed(text), (std::vector<std::string>{"total 10"}));
}

TEST_F(ReportRuns, WithTheOemOptionAReportToAFileIsInTheOemCodePage) {
    // The settings record that keeps the option.
    int16_t status = 0;
    ApplicationRecord application(&status);
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    for (uint8_t oem : {0, 1}) {
        SCOPED_TRACE(int(oem));
        ASSERT_TRUE(ProgramState().settings.setSettingsByte(SettingsCommandOptionOffset, oem));
        // é ü Ç in Windows-1252.
        std::string text = Run(0, 1, [&](int) { SetHash(S1, "\xE9\xFC\xC7"); });
        // The bytes E9 FC C7 become 82 81 80, which are the same three letters in code pages 437
        // and 850. Without the option they come out as they went in.
        EXPECT_EQ(text, oem != 0 ? "\x82\x81\x80\r\n" : "\xE9\xFC\xC7\r\n");
    }
}

TEST_F(ReportRuns, TheEndOfAOnePageReportPrintsItsFooter) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionPageFooter);
    Label(3, 0, "foot");
    Marker(4, SectionEndOfLayout);
    std::string text = Run(6, 2, [&](int n) { SetHash(S1, "r" + std::to_string(n)); });
    // With the page settings word 6 the output has six lines: two records, three blank ones and
    // the footer on the last. The raw text is compared because Printed would drop the blank lines
    // that push the footer down.
    EXPECT_EQ(text, "r0\r\nr1\r\n\r\n\r\n\r\nfoot\r\n");
}

TEST_F(ReportRuns, PrintReportRunsOverTheMainFileSortedAndAnEmptyOneLeavesNoJob) {
    MakeItemFile();
    m_settings.mainFile.CopyFrom(ItemField(1));
    Marker(0, SectionRecord);
    Add(ObjectTypeEntry, 1, 0, 10 * Char, -1, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
    Marker(2, SectionEndOfLayout);
    SaveClass();
    std::string path = m_folder + "/out.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    // The file has no records yet. That is no error: the run answers 0, writes nothing and leaves
    // neither a newest nor a current job.
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    EXPECT_EQ(NewestOutputJob(), nullptr);
    EXPECT_EQ(CurrentOutputJob(), nullptr);
    CloseAllChannels();
    EXPECT_TRUE(channel_test::ReadAll(path).empty());

    // Written in the order 3, 1, 2, so the names can come out in sequence only if the run sorts
    // them.
    WriteItem("g", "third", 3, 3);
    WriteItem("g", "first", 1, 1);
    WriteItem("g", "second", 2, 2);
    CommitItems();
    // The sort is part of the run settings and not of the class, so the class need not be saved
    // again.
    m_settings.sortCount = 1;
    m_settings.sortFields[1].reference.CopyFrom(ItemField(ItemId));
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    EXPECT_EQ(NewestOutputJob(), nullptr);
    CloseAllChannels();
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(ReportRuns, ACalculatedFirstObjectOnASortFieldOrdersTheRecords) {
    MakeItemFile();
    // Written in the order 2, 4, 1, 3, which is neither the order of the identifiers nor its
    // reverse, so the result below cannot come from the file's own order.
    WriteItem("g", "second", 2, 2);
    WriteItem("g", "fourth", 4, 4);
    WriteItem("g", "first", 1, 1);
    WriteItem("g", "third", 3, 3);
    CommitItems();
    m_settings.mainFile.CopyFrom(ItemField(1));
    m_settings.sortCount = 1;
    // The sort field is not stored in the file. It gets its value from the calculation, which has
    // to be worked out for a record before that record can be sorted.
    m_settings.sortFields[1].reference.CopyFrom(Hash(1));
    // The record calculation: the identifiers in descending order.
    Add(ObjectTypeEntry, 0, 0, 0, -1, {ReportOptionCalculated},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(Hash(1)); });
    // The identifiers 4, 3, 2 and 1 give 6, 7, 8 and 9, so sorting upward on #1 puts "fourth"
    // first.
    SetCalculation("10-ID");
    Marker(1, SectionRecord);
    Add(ObjectTypeEntry, 2, 0, 10 * Char, -1, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
    // Prints the calculated value at column 10 beside the name, which shows that #1 belongs to the
    // record being printed and not to the last one sorted.
    Field(2, 10, 6, 1);
    Marker(3, SectionEndOfLayout);
    SaveClass();
    std::string path = m_folder + "/out.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    CloseAllChannels();
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    EXPECT_EQ(Printed(std::string(bytes.begin(), bytes.end())),
              (std::vector<std::string>{"fourth    6", "third     7", "second    8", "first     9"}));
}

TEST_F(ReportRuns, AWholeRunTakesTheCurrentSearchWhenAskedAndLeavesTheMainSessionsRecord) {
    MakeItemFile();
    for (int32_t id : {3, 1, 4, 2})
        WriteItem("g", "item " + std::to_string(id), id, id);
    CommitItems();
    NamesSortedById();
    // Set after the commit and never written, so it exists only in the main session's record. A
    // run that read its records through that session would overwrite it.
    SetItem(ItemName, "kept");
    SearchBy("ID>2");
    EXPECT_EQ(Printed(PrintWhole(true)), (std::vector<std::string>{"item 3", "item 4"}));
    // The search ID>2 is still set here, yet all four items print, because this run is told not to
    // use it.
    EXPECT_EQ(Printed(PrintWhole(false)), (std::vector<std::string>{"item 1", "item 2", "item 3", "item 4"}));
    // A search no record passes: no output and no error.
    SearchBy("ID>9");
    EXPECT_EQ(PrintWhole(true), "");
    DataState().ResetSearch(nullptr, 0);
    // The records were read in a session of the run's own: the main
    // session's record is as the method left it.
    FullValueCell name;
    VariableReference reference = ItemField(ItemName);
    // Asks the main session itself, so the answer does not depend on which session is current
    // after the runs.
    MainDataSession()->GetValue(reference, TypeAsStored, SubtypeNotGiven, name);
    String255 text;
    name.FormatText(text, false);
    EXPECT_STREQ(text.CText(), "kept");
    // The run must have put the main session back as the current one and let go of its own.
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
    EXPECT_EQ(SecondaryDataSession(), nullptr);
}

TEST_F(ReportRuns, AReportOfTheCurrentListPrintsItsLinesInSortOrderWithTheSearch) {
    VariableReference listVariable = Hash(232);
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(1, error);
    ASSERT_EQ(error, 0);
    FullValueCell value;
    value.SetList(list, true);
    SetVariableValue(listVariable, value, false);
    ListHandle handle(&listVariable);
    VariableReference column = Hash(S1);
    // The column is tied to #S1, which is how the printed field, the sort field and the search can
    // all name the value of the line being read.
    ASSERT_EQ(handle.AddColumnFromReference(1, &column, 10), 1);
    const char* texts[] = {"b", "D", "a", "c"};
    // List lines count from 1 and the array from 0, hence n - 1 below.
    for (int32_t n = 1; n <= 4; ++n) {
        int32_t made = 0;
        list->InsertLine(n, nullptr, 0, made);
        FullValueCell cell;
        cell.SetData(TypeCharacter, texts[n - 1], 1, 0);
        handle.SetCellValue(n, 1, cell, false);
    }
    // A line other than the first or the last, so that a run leaving the list at either end would
    // be noticed.
    handle.SetCurrentLine(2);
    // The method's current list: the settings name none of their own.
    RunState().currentList.Assign(listVariable);
    m_settings.printFromList = 1;
    m_settings.sortCount = 1;
    m_settings.sortFields[1].reference.CopyFrom(Hash(S1));
    Marker(0, SectionRecord);
    Field(1, 0, 5, S1);
    // The number printed is the line's place in the list, so the output shows which line each text
    // came from even after sorting.
    Field(1, 5, 5, 102);
    Marker(2, SectionEndOfLayout);
    SearchBy("#S1<>'c'");
    // With upperCase 0 a capital sorts before the small letters, so D comes ahead of a and b; with
    // 1 the case does not count and D comes last. The numbers are the lines the texts were stored
    // in: b 1, D 2, a 3, c 4. The search drops c, and only the last case prints it.
    struct Case {
        uint8_t upperCase;
        bool useSearch;
        std::vector<std::string> printed;
    } cases[] = {
        {0, true, {"D    2", "a    3", "b    1"}},
        {1, true, {"a    3", "b    1", "D    2"}},
        {1, false, {"a    3", "b    1", "c    4", "D    2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.upperCase) << c.useSearch);
        m_settings.sortFields[1].upperCase = c.upperCase;
        EXPECT_EQ(Printed(PrintWhole(c.useSearch)), c.printed);
        // The list is as it was: its lines in their order, its current line.
        EXPECT_EQ(handle.CurrentLine(), 2);
        FullValueCell first;
        handle.GetCellValue(1, 1, TypeAsStored, SubtypeNotGiven, first, false);
        String255 text;
        first.FormatText(text, false);
        EXPECT_STREQ(text.CText(), "b");
    }
    DataState().ResetSearch(nullptr, 0);
    // The current list refers to a variable of this test's class, so it must not stay set once the
    // test is over.
    RunState().currentList.Clear();
}

TEST_F(ReportRuns, TheReferenceVariableOfASubtotalShowsTheSortFieldOfItsLevel) {
    TwoLevels();
    Marker(0, SectionRecord);
    Field(1, 0, 10, S3);
    Marker(2, SectionTotals - 2);
    Label(3, 0, "sub 2");
    Field(3, 6, 4, 123);
    Marker(4, SectionTotals - 1);
    Label(5, 0, "sub 1");
    Field(5, 6, 4, 123);
    Marker(6, SectionEndOfLayout);
    // For the third record the callback has already put B and z into the sort variables when the
    // subtotals of the second group print. They must still show y and A, the values of the groups
    // that end. The last two subtotals come from the end of the run, although the layout has no
    // totals section.
    const char* rows[][3] = {{"A", "x", "r1"}, {"A", "y", "r2"}, {"B", "z", "r3"}};
    std::string text = Run(0, 3, [&](int n) {
        SetHash(S1, rows[n][0]);
        SetHash(S2, rows[n][1]);
        SetHash(S3, rows[n][2]);
    });
    // Each subtotal shows the value of the group it ends, not the new
    // record's.
    EXPECT_EQ(Printed(text), (std::vector<std::string>{"r1", "sub 2 x", "r2", "sub 2 y", "sub 1 A", "r3",
                                                       "sub 2 z", "sub 1 B"}));
}

TEST_F(ReportRuns, ARunWhoseFileCannotBeWrittenAnswersTheChannelError) {
    Marker(0, SectionRecord);
    Field(1, 0, 60, S1);
    Marker(2, SectionEndOfLayout);
    // The run wants to write 400 lines of 50 characters and a line end, 20800 bytes, so it passes
    // the limit of 4096 long before its end.
    channel_test::FileSizeLimit limit(4096);
    // If the limit could not be set, the run would succeed and the check at the end would fail for
    // the wrong reason.
    ASSERT_TRUE(limit.IsSet());
    int16_t error = 0;
    std::string line(50, 'x');
    // The error is asked for, so Run hands it over instead of expecting 0. Feeding may stop early
    // or go on to the last record; either way the error comes from ending the report.
    Run(
        0, 400, [&](int) { SetHash(S1, line); }, &error);
    EXPECT_NE(error, 0);
}

TEST_F(ReportRuns, TheClassSettingsBecomeTheRunSettings) {
    ReportClassSettings stored;
    // The five values are 100 to 500, all different, so a value read into the wrong setting shows
    // at once: the first is the left margin, the third the bottom margin, the fourth the record
    // spacing and the fifth the repeat count.
    for (int n = 0; n < 5; ++n)
        stored.values[n] = static_cast<int16_t>(100 * (n + 1));
    // The flags set here must arrive as multiColumn, noTotals and horizontalPaging. printFromList
    // is left unset and expected to be 0, which would catch a flag read from a neighbour's place.
    stored.flag6 = 1;
    stored.value7 = 3;
    stored.value8 = 2500;
    stored.value10 = 4;
    stored.flag11 = 1;
    stored.flag16 = 1;
    stored.first.CopyFrom(Hash(S1));
    // Entry 1 unset: the set ones are taken one after another.
    stored.entries[1].reference.CopyFrom(Hash(S2));
    // A group that also says how many decimals to show. As a sort field the variable must come
    // back in the plain hash group, with its number unchanged.
    stored.entries[1].reference.m_group = GroupHashFirstDecimals + 2;
    // Flags 1 and 3 come back as upperCase and subtotal; flag 2, set on the other entry, comes
    // back as newPage.
    stored.entries[1].flags[1] = stored.entries[1].flags[3] = 1;
    stored.entries[2].reference.CopyFrom(Hash(S3));
    // Field 4 of the class variables must come back as hash variable 240, so here the group and
    // the number both change.
    stored.entries[2].reference.m_group = GroupClassVariables;
    stored.entries[2].reference.m_field = 4;
    stored.entries[2].flags[2] = 1;
    WriteClassSettings(*m_it, stored);
    ReportRunSettings run;
    ReadClassLineSettings(*m_it, run);
    EXPECT_EQ(run.leftMargin, 100);
    EXPECT_EQ(run.bottomMargin, 300);
    EXPECT_EQ(run.recordSpacing, 400);
    EXPECT_EQ(run.repeatCount, 500);
    EXPECT_EQ(run.multiColumn, 1);
    EXPECT_EQ(run.columnCount, 3);
    EXPECT_EQ(run.columnWidth, 2500);
    EXPECT_EQ(run.exportType, 4);
    EXPECT_EQ(run.noTotals, 1);
    EXPECT_EQ(run.printFromList, 0);
    EXPECT_EQ(run.horizontalPaging, 1);
    EXPECT_EQ(run.mainFile.m_field, S1);
    // Three entries are looked at but one is unset, so two are counted and they move up into
    // places 1 and 2.
    ASSERT_EQ(run.sortCount, 2);
    EXPECT_EQ(run.sortFields[1].reference.m_group, GroupHashVariables);
    EXPECT_EQ(run.sortFields[1].reference.m_field, S2);
    EXPECT_EQ(run.sortFields[1].upperCase, 1);
    EXPECT_EQ(run.sortFields[1].subtotal, 1);
    EXPECT_EQ(run.sortFields[1].newPage, 0);
    EXPECT_EQ(run.sortFields[2].reference.m_group, GroupHashVariables);
    EXPECT_EQ(run.sortFields[2].reference.m_field, 240);
    EXPECT_EQ(run.sortFields[2].newPage, 1);
    // The class address is not among the stored settings; it must be filled in from the class that
    // the iterator stands on.
    EXPECT_EQ(run.classAddress.m_word2, m_settings.classAddress.m_word2);
}

TEST_F(ReportRuns, ExportModeStopsAtTheFirstRecordWhenTheFormatCannotBeMade) {
    m_settings.exportMode = 1;
    m_settings.exportType = 99;
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    int printed = 0;
    std::string text = Run(0, 3, [&](int) {
        ++printed;
        SetHash(S1, "x");
    });
    // The callback ran for the first record, printing it was refused, and Run's loop broke off
    // before asking for a second.
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(text, "");
    // The error is shown as a message, and only once. Run was given no place for an error, so it
    // also checks that ending the report answers 0.
    EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), ErrorFormatType), 1);
}

TEST_F(ReportRuns, ExportModeWritesTheRecordSectionsShownValuesThroughTheFormat) {
    // The program's decimal separator is a comma; exported numbers take the
    // export decimal point.
    const uint8_t decimal = DecimalSeparator(), thousands = ThousandsSeparator();
    SetNumberSeparators(',', '.');
    m_settings.exportMode = 1;
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    // A hidden field and a label stand in the record section as well, and neither may become a
    // column of the export.
    Field(1, 10, 10, S2, {ReportOptionHidden});
    Label(1, 20, "not a column");
    // #2 shown with two decimal places.
    Add(ObjectTypeEntry, 1, 30 * Char, 10 * Char, -1, {}, [&](ObjectDescriptor& d) {
        // The value is stored in #2, but the group chosen here decides how it is shown. The export
        // takes the shown form, so 1.5 is written as 1.50.
        d.variable.CopyFrom(Hash(2));
        d.variable.m_group = GroupHashFirstDecimals + 2;
    });
    Marker(2, SectionEndOfLayout);
    // The same two records through two formats: the first writes a record as one line with a tab
    // between the values, the second writes each value on a line of its own.
    struct Case {
        int16_t type;
        const char* text;
    } cases[] = {
        {FormatTabDelimited, "a\t1.50\r\nb\t2.50\r\n"},
        {FormatLines, "a\r\n1.50\r\nb\r\n2.50\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_settings.exportType = c.type;
        std::string text = Run(0, 2, [&](int n) {
            SetHash(S1, n == 0 ? "a" : "b");
            SetHash(S2, "hidden");
            SetHash(2, n + 1.5, 2);
        });
        EXPECT_EQ(text, c.text);
        // The export writes with a decimal point, so the program's comma must be in force again
        // when the run is over.
        EXPECT_EQ(DecimalSeparator(), ',');
    }
    // The checks above do not leave the test when they fail, so this is reached and later tests
    // get the separators they expect.
    SetNumberSeparators(decimal, thousands);
}

TEST_F(ReportRuns, TheDataSessionsStopRequestEndsTheRun) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    struct Case {
        uint8_t exportMode;
        const char* text; // null: not compared
    } cases[] = {
        {0, nullptr},
        // The export stops before the stopped record's first value.
        {1, "a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.exportMode));
        m_settings.exportMode = c.exportMode;
        m_settings.exportType = FormatTabDelimited;
        int fed = 0;
        int16_t ended = 0;
        std::string text = Run(
            0, 4,
            [&](int n) {
                ++fed;
                SetHash(S1, std::string(1, static_cast<char>('a' + n)));
                // The stop is asked for while the second record is being set up, before it is
                // printed. Printing it then answers false and the loop ends with two records fed.
                if (n == 1)
                    CurrentDataSession()->RequestStop(true);
            },
            &ended);
        // The request stays with the session until it is withdrawn; left in place, it would stop
        // the next case's run at once.
        CurrentDataSession()->RequestStop(false);
        EXPECT_EQ(fed, 2) << "no record is asked for after the stop";
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(ReportRuns, AScreenRunStaysInTheJobListWithItsPagesStored) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    SaveClass();
    // Set here because the fixture's settings are made for a file. The records are fed by hand for
    // the same reason: Run always opens and reads back a file.
    m_settings.destination = OutputToScreen;
    m_settings.continueOption = 1;
    int16_t error = 0;
    ASSERT_TRUE(StartReport(nullptr, OutputToScreen, m_settings, m_settings.mainFile, nullptr, &error));
    for (int n = 0; n < 3; ++n) {
        SetHash(S1, "r" + std::to_string(n));
        EXPECT_TRUE(PrintRecordCommand());
    }
    EXPECT_TRUE(EndReportCommand(&error));
    EXPECT_EQ(error, 0);
    OutputJob* job = NewestOutputJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->type, OutputToScreen);
    // The job is finished but still in the list, since a screen report's pages are wanted after
    // the run has ended.
    EXPECT_TRUE(job->complete);
    EXPECT_EQ(job->storedPages, 1);
    EXPECT_EQ(job->recordCount, 3);
    // A job left in the list is the test's to delete, and deleting it must also take it off the
    // list.
    delete job;
    EXPECT_EQ(NewestOutputJob(), nullptr);
}

TEST_F(ReportRuns, AReportFromAListPrintsALineForEachLineMadeCurrent) {
    VariableReference listVariable = Hash(231);
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(1, error);
    ASSERT_EQ(error, 0);
    // The lines get no columns and no values, since the report prints only their numbers.
    for (int32_t n = 1; n <= 3; ++n) {
        int32_t made = 0;
        list->InsertLine(n, nullptr, 0, made);
    }
    FullValueCell value;
    value.SetList(list, true);
    SetVariableValue(listVariable, value, false);
    // The method's current list, which #102 reads.
    RunState().currentList.Assign(listVariable);
    m_settings.printFromList = 1;
    // Here the settings name the list themselves, unlike the sorted list test, which relies on the
    // current list alone.
    m_settings.reportList.CopyFrom(listVariable);
    // #102 reads the current line of the current list.
    Marker(0, SectionRecord);
    Field(1, 0, 5, 102);
    Marker(2, SectionEndOfLayout);
    SaveClass();
    std::string path = m_folder + "/out.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    CloseAllChannels();
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1\r\n2\r\n3\r\n");
    // A report list that is no list.
    m_settings.reportList.CopyFrom(Hash(S1));
    // #S1 holds no list, so the run is refused with its own error. No output channel is open at
    // this point and no job may be left.
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), ErrorReportListNotList);
    EXPECT_EQ(NewestOutputJob(), nullptr);
    RunState().currentList.Clear();
}

namespace {

// A poll that, on its first call, runs another whole report as an event
// let through by the poll would.
struct SecondRun {
    LibraryFile* library = nullptr;
    int32_t item = 0;
    ReportRunSettings* settings = nullptr;
    // Starts at -1 so that a poll that never ran cannot be taken for a second report that answered
    // 0.
    int16_t result = -1;
    int polls = 0;
};
// The poll is a plain function with no argument to carry its data, so it finds the run here. It
// does not check for null, so this must be set for as long as the poll is installed.
SecondRun* g_secondRun = nullptr;

bool PollStartingASecondRun(bool) {
    SecondRun& run = *g_secondRun;
    // The count goes up before the nested run starts, so a poll made during that run sees 2 or
    // more and does not start a third report.
    if (++run.polls == 1)
        run.result = PrintReport(run.library, run.item, false, *run.settings);
    // Never asks for a cancel, so if the first run ends early it is the second report that ended
    // it.
    return false;
}

} // namespace

TEST_F(ReportRuns, ARunStartedBetweenTheRecordsOfAnotherEndsItAndReleasesItsSelection) {
    MakeItemFile();
    WriteItem("g", "third", 3, 3);
    WriteItem("g", "first", 1, 1);
    WriteItem("g", "second", 2, 2);
    CommitItems();
    NamesSortedById();
    SaveClass();
    // The second report reads the same file in the same order, each name
    // after a label.
    int32_t second = Create(m_library, "Second", ClassTypeReport);
    // The first class was saved just above, so the iterator can move on. From here the helpers
    // build the second report, while m_class and m_settings still describe the first.
    m_it = std::make_unique<ClassObjectIterator>(m_library, second, true);
    Marker(0, SectionRecord);
    Label(1, 0, "again");
    Add(ObjectTypeEntry, 1, 6 * Char, 10 * Char, -1, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
    Marker(2, SectionEndOfLayout);
    SaveClass();
    ReportRunSettings settings;
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(m_library, second);
    settings.destination = OutputToFile;
    settings.mainFile.CopyFrom(ItemField(1));
    settings.sortCount = 1;
    settings.sortFields[1].reference.CopyFrom(ItemField(ItemId));

    // Only the first three members are given; the result and the poll count keep their starting
    // values of -1 and 0.
    SecondRun run{m_library, second, &settings};
    g_secondRun = &run;
    auto poll = UserDialogs().pollForCancel;
    UserDialogs().pollForCancel = PollStartingASecondRun;
    std::string path = m_folder + "/out.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    // Being ended from within by another report is not an error for the first run, which still
    // answers 0.
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    // Put back before the checks, because the record the poll works on is a local variable of this
    // test.
    UserDialogs().pollForCancel = poll;
    g_secondRun = nullptr;
    CloseAllChannels();
    // The first run was ended after its first record, whose page it had
    // not yet handed on; the second ran whole over its own selection; no
    // job is left.
    EXPECT_EQ(run.result, 0);
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    EXPECT_EQ(Printed(std::string(bytes.begin(), bytes.end())),
              (std::vector<std::string>{"again first", "again second", "again third"}));
    EXPECT_EQ(NewestOutputJob(), nullptr);
    EXPECT_EQ(CurrentOutputJob(), nullptr);
}

// A run keeps how it reaches the record buffers of its fields, its sort
// field and its totalled field from one record to the next: what each
// record prints is still what a read of the variables gives then, while the
// class's record buffer goes and another is made, and while its data file
// is closed under the run and opened again.
TEST_F(ReportRuns, EachRecordPrintsWhatItsFieldsHoldWhileTheirBufferAndFileChange) {
    MakeItemFile();
    // Sorting by the name gives the run a sort value to compare at each record, in addition to the
    // two fields it prints.
    m_settings.sortCount = 1;
    m_settings.sortFields[1].reference.CopyFrom(ItemField(ItemName));
    Marker(0, SectionRecord);
    Add(ObjectTypeEntry, 1, 0, 10 * Char, -1, {ReportOptionSuppressRepeats},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
    Add(ObjectTypeEntry, 1, 10 * Char, 8 * Char, -1, {ReportOptionTotalled},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemAmount)); });
    Marker(2, SectionTotals);
    Label(3, 0, "total");
    Add(ObjectTypeEntry, 3, 10 * Char, 8 * Char, -1, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemAmount)); });
    Marker(4, SectionEndOfLayout);
    // Reads a field back as text through the variables. The expected lines are built from these
    // answers, so they say what the fields held at that moment and not just what was set.
    auto read = [&](int16_t field) {
        VariableReference reference = ItemField(field);
        FullValueCell value;
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, value, true);
        String255 text;
        value.FormatText(text, false);
        value.Release();
        return std::string(text.CText());
    };
    String255 folder((m_folder + "/").c_str());
    // Before a record, what happens to the class's buffer and file.
    enum class Change { None, BufferFreed, FileClosed, FileOpened };
    struct Record {
        Change change;
        const char* name;
    };
    const Record records[] = {{Change::None, "alpha"},        {Change::None, "alpha"},
                              {Change::BufferFreed, "alpha"}, {Change::BufferFreed, "gamma"},
                              {Change::FileClosed, "delta"},  {Change::FileOpened, "delta"},
                              {Change::FileOpened, "omega"}};
    const int count = static_cast<int>(sizeof records / sizeof records[0]);
    std::vector<std::string> expected;
    std::string previousName;
    double total = 0;
    std::string text = Run(0, count, [&](int n) {
        VariableReference items = ItemField(0);
        switch (records[n].change) {
        case Change::None:
            break;
        case Change::BufferFreed: {
            // GetRecordBuffer fills in this pointer, and the buffer it names is freed straight
            // away. The SetItem calls after the switch then need a buffer again.
            ListObject* buffer = nullptr;
            ASSERT_TRUE(
                MainDataSession()->GetRecordBuffer(items, nullptr, Items, buffer, false, false, false));
            CurrentDataContext()
                ->FindFileClassEntry(items, Items)
                ->FreeRecordBuffer(MainDataSession(), buffer);
            break;
        }
        case Change::FileClosed:
            CloseDataFileLink(m_link);
            // Tells TearDown that nothing is left to close, and the next FileOpened step that the
            // file has to be opened again.
            m_link = nullptr;
            break;
        case Change::FileOpened:
            // Two records ask for an open file. The first finds the link null and opens it; the
            // second finds it open and only ties the class to it once more.
            if (m_link == nullptr)
                ASSERT_EQ(
                    OpenDataFileByName(m_link, String255("ITEMS.DF1"), &folder, true, false, false, nullptr),
                    0);
            ASSERT_TRUE(SetFileClassDataFile(m_settings.classAddress, Items, m_link, 0));
            break;
        }
        // Set after the change of buffer or file, so the values printed are put in under the new
        // conditions.
        SetItem(ItemName, records[n].name);
        SetItem(ItemAmount, n + 1.0, false);
        std::string name = read(ItemName), amount = read(ItemAmount);
        // A name equal to the one before it is left blank, as the suppressed field does. The first
        // record has none before it, so it shows its name in any case.
        std::string line = n > 0 && name == previousName ? std::string() : name;
        // The amount starts at column 10, so the name is filled up with blanks to that width: a
        // repeated name gives ten blanks and then the amount.
        line.resize(10, ' ');
        expected.push_back(line + amount);
        previousName = name;
        // Adds up the amounts as read back, 1.00 to 7.00, which come to 28.00.
        total += std::atof(amount.c_str());
    });
    String255 sum;
    NumberToText(total, 2, sum, 0);
    expected.push_back("total     " + std::string(sum.CText()));
    // Printed cuts the blanks at the end of each line, so the expected lines must be cut in the
    // same way.
    for (std::string& line : expected)
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    // Compares the output with lines computed along the way. The literal list after it checks
    // those lines in turn, so a wrong value that was both read back and printed would still be
    // caught.
    EXPECT_EQ(Printed(text), expected);
    // Every record printed its own values, a repeated name left out.
    EXPECT_EQ(expected, (std::vector<std::string>{"alpha     1.00", "          2.00", "          3.00",
                                                  "gamma     4.00", "delta     5.00", "          6.00",
                                                  "omega     7.00", "total     28.00"}));
}
