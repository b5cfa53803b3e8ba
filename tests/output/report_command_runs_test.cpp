// The report commands over a report that prints: starting, feeding and
// ending it by command into the output file, and what a method learns when
// the file cannot be written.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/host/program_state.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "data/files/shared_error_text.h"
#include "library/manage/open_data_files.h"
#include "method/method_errors.h"
#include "method/run/data_run_state.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "output/commands/channel_commands.h"
#include "output/commands/report_commands.h"
#include "output/output_errors.h"
#include "output/report_settings.h"
#include "platform/print/print_types.h"
#include "shell/app/application_record.h"
#include "shell/printer/printer_device.h"
#include "tests/output/report_fixture.h"
#include "windows/class_properties.h"

using namespace report_test;

namespace {

// The class under test prints one line for each record, the value of S1 in a field 40 characters
// wide, and the output file is the destination. The tests drive it through the command entry
// points and then read the file.
class ReportCommandRuns : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // A failed assertion in the base set-up returns from that function alone, so it has to be
        // asked for here before the class is used.
        if (HasFatalFailure())
            return;
        Marker(0, SectionRecord);
        Field(1, 0, 40, S1);
        Marker(2, SectionEndOfLayout);
        SaveClass();
        // Making a class current keeps the title and the quiet option, so a reset is needed to
        // clear what an earlier test left in them.
        CurrentReportRunSettings().Reset();
        SetCurrentClassAndLoadSettings(m_library, m_class);
        m_path = m_folder + "/report.txt";
        // The channel is opened before the file is made the destination, so the report finds it
        // ready.
        ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(m_path.c_str()), nullptr), 0);
        CheckDestinationMenuItem(OutputToFile);
        // Continuous output: lines as they come.
        CurrentReportDestination().pageSettings = 0;
    }
    void TearDown() override {
        DataFileState().SetDataFileOpened(m_dataFileOpened);
        // A test that stops at a failed assertion can leave its report running; it is ended while
        // its class is still current.
        if (IsOutputInProgress())
            StopCurrentOutput(true);
        SetCurrentClassAndLoadSettings(nullptr, 0);
        CurrentReportRunSettings().Reset();
        CheckDestinationMenuItem(OutputToPrinter);
        ReportTest::TearDown();
    }
    // Runs the command as a method line with no running method.
    static int16_t Command(uint16_t command, std::initializer_list<int16_t> options = {}) {
        EditableCommandLine line(command);
        for (int16_t option : options)
            line.SetOption(option);
        return ExecuteReportCommands(line, ItemAddress{});
    }
    // Lines can still wait in the channel's buffer, so the tests that compare the full text close
    // the channels before calling this.
    std::string File() const {
        channel_test::Bytes bytes = channel_test::ReadAll(m_path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string m_path;
    // Taken when the fixture is built, before SetUp, so TearDown can restore the state from before
    // the test, whatever the test has set.
    bool m_dataFileOpened = DataFileState().DataFileOpened();
};

TEST_F(ReportCommandRuns, RecordsGoToTheFileUntilTheReportEnds) {
    ASSERT_EQ(Command(CommandStartReport), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    for (const char* text : {"first", "second"}) {
        // The field prints what S1 holds at the moment of the command, so the value is set before
        // each record.
        SetHash(S1, text);
        EXPECT_EQ(Command(CommandPrintRecord), 0);
        EXPECT_EQ(RunState().commandFlag, 1);
    }
    EXPECT_EQ(Command(CommandEndReport), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    // The end command has to finish the output as well, not just answer 0.
    EXPECT_FALSE(IsOutputInProgress());
    CloseAllChannels();
    EXPECT_EQ(File(), "first\r\nsecond\r\n");
}

TEST_F(ReportCommandRuns, MakingTheClassCurrentLoadsItsSettingsAndKeepsTheScreenOptions) {
    ReportClassSettings stored;
    stored.values[0] = 750;
    stored.values[4] = 2;
    stored.value7 = 1;
    // The settings go into the class and are saved before it is made current again, because that
    // step loads them from the class. values[0] comes back as the left margin, values[4] as the
    // repeat count and value7 as the column count.
    WriteClassSettings(*m_it, stored);
    SaveClass();
    ReportRunSettings& settings = CurrentReportRunSettings();
    // The title and the quiet option are set in the run settings alone, and have to survive the
    // loading below.
    settings.title.SetText("Sales");
    settings.quiet = 1;
    SetCurrentClassAndLoadSettings(m_library, m_class);
    EXPECT_EQ(settings.leftMargin, 750);
    EXPECT_EQ(settings.repeatCount, 2);
    EXPECT_EQ(settings.columnCount, 1);
    EXPECT_EQ(std::string(settings.title.CText()), "Sales");
    EXPECT_EQ(settings.quiet, 1);
    Library* library = nullptr;
    int32_t item = 0;
    ASSERT_TRUE(GetReportClass(settings, library, item));
    EXPECT_EQ(item, m_class);
    // The library's close clears the class.
    SetCurrentClassAndLoadSettings(nullptr, 0);
    EXPECT_FALSE(GetReportClass(settings, library, item));
}

TEST_F(ReportCommandRuns, ClosingTheFileEndsTheReportAndTellsWhatWasLost) {
    ASSERT_EQ(Command(CommandStartReport), 0);
    // Twenty lines of about 40 characters make some 800 bytes, far above the limit of 100 set
    // below, yet few enough to be waiting in the buffer when the file is closed.
    for (int n = 0; n < 20; ++n) {
        SetHash(S1, "a record that waits in the file's buffer " + std::to_string(n));
        Command(CommandPrintRecord);
    }
    // The application's error is cleared first, so the number found at the end can only come from
    // the close.
    ProgramState().application.setErrorCodeAndText(0, nullptr);
    {
        // The limit starts after the records were printed and ends with this block, so it is the
        // writing during the close that fails.
        channel_test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.IsSet());
        EditableCommandLine close(CommandCloseOutputFile);
        // The command itself answers 0; the loss shows in the cleared flag and in the
        // application's error, whose text names the file.
        EXPECT_EQ(ExecuteReportDestinationCommands(close, ItemAddress{}), 0);
    }
    EXPECT_FALSE(IsOutputInProgress());
    EXPECT_EQ(RunState().commandFlag, 0);
    int32_t number = 0;
    String255 shown;
    ApplicationRecord::GetErrorCodeAndText(number, shown);
    EXPECT_EQ(number, ErrorOutputFileWrite);
    EXPECT_NE(std::string(shown.CText()).find(m_path), std::string::npos) << shown.CText();
    EXPECT_LE(File().size(), 100u);
}

TEST_F(ReportCommandRuns, MethodsReadAndSetTheRecordCount) {
    MethodLanguageOperations& methods = RowServices().methods;
    // Reads a value by its number the way a method would, here 62 for the count of records
    // printed.
    auto hash = [&](int16_t number) {
        FullValueCell cell;
        EXPECT_TRUE(methods.systemFunctionState(m_library, number, cell)) << number;
        return cell.GetInteger();
    };
    ASSERT_EQ(Command(CommandStartReport), 0);
    for (const char* text : {"first", "second"}) {
        SetHash(S1, text);
        Command(CommandPrintRecord);
    }
    EXPECT_EQ(hash(62), 2);
    EXPECT_EQ(hash(61), 1);
    FullValueCell ten;
    ten.SetInteger(10);
    // Assigning 62 changes the count of the running output itself, which is then read back without
    // the method language.
    methods.assignSystemItem(62, ten);
    EXPECT_EQ(CurrentOutputRecordCount(), 10);
    EXPECT_EQ(Command(CommandEndReport), 0);
    // The count is kept after the report.
    EXPECT_EQ(hash(62), 10);
}

TEST_F(ReportCommandRuns, AFileThatCannotBeWrittenClearsTheFlagAndNamesTheFile) {
    ASSERT_EQ(Command(CommandStartReport), 0);
    {
        // A line takes about 42 bytes with its end, so the limit of 4096 is met after roughly a
        // hundred records. The bound of 400 ends the loop should the flag never clear.
        channel_test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        // The record whose line does not reach the file ends the output.
        for (int n = 0; n < 400 && RunState().commandFlag == 1; ++n) {
            SetHash(S1, "record " + std::to_string(n) + " of a report that fills the disk");
            // The command answers 0 even for the record that fails, so the flag is what tells a
            // method to stop.
            EXPECT_EQ(Command(CommandPrintRecord), 0);
        }
        EXPECT_EQ(RunState().commandFlag, 0);
        // Its end tells the error, with the file's name.
        RunState().commandFlag = 1;
        // ErrorExplained says that the details are in the shared error text. The flag was set to 1
        // just before, so finding it 0 afterwards shows that this command cleared it.
        EXPECT_EQ(Command(CommandEndReport), ErrorExplained);
    }
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(SharedFileErrorNumber(), ErrorOutputFileWrite);
    const CountedString& text = SharedErrorText();
    // The string is built with its stored length, so nothing depends on a closing zero byte.
    std::string shown(reinterpret_cast<const char*>(text.Text()), text.Length());
    EXPECT_NE(shown.find(m_path), std::string::npos) << shown;
    EXPECT_FALSE(IsOutputInProgress());
    EXPECT_EQ(NewestOutputJob(), nullptr);
    // The report is over: ending it again finds none.
    RunState().commandFlag = 1;
    // Ending a report that is already over is no error: the answer is 0 and just the flag says
    // that there was none.
    EXPECT_EQ(Command(CommandEndReport), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    // Nothing was written past the limit.
    EXPECT_LE(File().size(), 4096u);
}

TEST_F(ReportCommandRuns, PrintingTheReportRunsOverTheMainFileWithTheSearchOfOption2) {
    MakeItemFile();
    // The records are written out of order, so the sorted output below cannot come from the order
    // of writing.
    for (int32_t id : {3, 1, 2})
        WriteItem("g", "item " + std::to_string(id), id, id);
    CommitItems();
    // The layout from SetUp prints S1; it is replaced by one whose entry field takes the item's
    // name from the record.
    m_it->DeleteAllObjects();
    Marker(0, SectionRecord);
    Add(ObjectTypeEntry, 1, 0, 10 * Char, -1, {},
        [&](ObjectDescriptor& d) { d.variable.CopyFrom(ItemField(ItemName)); });
    Marker(2, SectionEndOfLayout);
    SaveClass();
    SetCurrentClassAndLoadSettings(m_library, m_class);
    ReportRunSettings& settings = CurrentReportRunSettings();
    settings.mainFile.CopyFrom(ItemField(1));
    settings.sortCount = 1;
    // The sort fields are counted from 1, so with a count of 1 the field in use is at index 1.
    settings.sortFields[1].reference.CopyFrom(ItemField(ItemId));
    DataFileState().SetDataFileOpened(true);
    MemoryBlock search;
    int32_t start = 0, end = 0;
    const std::string condition = "ID<>2";
    // The condition is compiled to its stored form first, as the search is handed over as compiled
    // bytes and not as text.
    ASSERT_EQ(MethodAccess().compileParameter(CurrentDataContext(), m_settings.classAddress, 1,
                                              reinterpret_cast<const uint8_t*>(condition.data()),
                                              static_cast<int32_t>(condition.size()), search, start, end),
              0);
    DataState().SetSearchCalculation(m_settings.classAddress, search.Data(), search.Length());
    // Without option 2 every record, with it those the search passes.
    RunState().commandFlag = 0;
    // A search is already set here, and the command has to ignore it without option 2 and print
    // all three items.
    EXPECT_EQ(Command(CommandPrintReport), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(Command(CommandPrintReport, {2}), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    // The search is dropped before the block that holds its compiled form goes out of scope.
    DataState().ResetSearch(nullptr, 0);
    EXPECT_FALSE(IsOutputInProgress());
    CloseAllChannels();
    // Both runs write to the same open file: three lines from the first, then items 1 and 3 from
    // the second, as ID<>2 leaves out item 2.
    EXPECT_EQ(File(), "item 1\r\nitem 2\r\nitem 3\r\nitem 1\r\nitem 3\r\n");
}

// The query tool prints the saved query file; one that cannot be opened
// gives its file error and a clear flag.
TEST_F(ReportCommandRuns, PrintingASavedQueryThatCannotBeOpenedGivesTheFileError) {
    DataFileState().SetDataFileOpened(true);
    // The flag starts at 1, so the 0 expected below has to be set by the failing command.
    RunState().commandFlag = 1;
    EXPECT_GE(Command(CommandPrintQueryFile), 100);
    EXPECT_EQ(RunState().commandFlag, 0);
}

TEST_F(ReportCommandRuns, TheReportsPrinterSetUpBecomesThePrinters) {
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    void* copy = nullptr;
    int32_t length = 0;
    // GetJobSetup hands out a copy that belongs to the caller; it is changed here and released
    // once its bytes are in the string.
    ASSERT_EQ(ThePrinterDevice().GetJobSetup(copy, length), 0);
    auto* mode = static_cast<platform::DEVMODE*>(copy);
    const int16_t before = mode->dmOrientation;
    // Taking the opposite of the present orientation makes the change visible whatever the default
    // printer starts with.
    const int16_t other =
        before == platform::DMORIENT_LANDSCAPE ? platform::DMORIENT_PORTRAIT : platform::DMORIENT_LANDSCAPE;
    mode->dmOrientation = other;
    String255 stored;
    // The set-up is kept as raw bytes in the class's text, so its length has to fit into a
    // String255.
    stored.SetBytes(copy, length);
    Release(copy);
    // Without a stored set-up the printer's stays.
    EXPECT_EQ(Command(CommandUseReportPrinterSetup), 0);
    // The set-up is fetched anew at each call, so the checks see the device's present state and
    // not an old pointer.
    auto orientation = [] {
        return reinterpret_cast<const platform::DEVMODE*>(ThePrinterDevice().JobSetup().data())
            ->dmOrientation;
    };
    EXPECT_EQ(orientation(), before);
    // The class has to be saved before the command runs again, since the command takes the set-up
    // from the stored class.
    ClassDefinition::SetColumn14Text(*m_it, stored);
    SaveClass();
    EXPECT_EQ(Command(CommandUseReportPrinterSetup), 0);
    EXPECT_EQ(orientation(), other);
    // The shared device now has the other orientation, so it is reset for the tests that follow.
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
}

} // namespace
