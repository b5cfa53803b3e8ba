// The report commands run in methods: the report settings they set, the
// destination and its page settings word, the errors a method meets, and
// what a reversal block undoes when it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/host/program_menus.h"
#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "notation/core/notation_errors.h"
#include "output/channels.h"
#include "output/commands/channel_commands.h"
#include "output/commands/report_commands.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/report_destination_window.h"
#include "output/report_run.h"
#include "output/report_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/printer/printer_device.h"
#include "shell/shell_errors.h"
#include "tests/method/memory_library.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/output/channel_fixture.h"
#include "tests/support/headless_main_window.h"

using namespace method_lines_test;

namespace {

// The two ids differ from each other and from 0, which CurrentReportItem returns for no class, so
// a test can tell which report is current.
constexpr int32_t FirstReport = 310;
constexpr int32_t SecondReport = 311;

// The run settings, the destination, the command flag and the current report class are reached
// through program-wide functions and would carry over from one test to the next. SetUp therefore
// puts known values in place and TearDown clears them again, even where a test has failed
// half-way.
class ReportCommands : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would go on with a library that may not be there.
        if (HasFatalFailure())
            return;
        MethodTestLibrary()->DefineClass(FirstReport, "Sales", ClassTypeReport);
        MethodTestLibrary()->DefineClass(SecondReport, "Stock", ClassTypeReport);
        CurrentReportRunSettings().Reset();
        // Sets the destination type along with the menu: tests that call this with OutputToFile
        // read that type back from CurrentReportDestination.
        CheckDestinationMenuItem(OutputToPrinter);
        CurrentReportDestination().pageSettings = 0;
        RunState().commandFlag = 0;
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave its print job open. An open job
        // refuses destination commands, so later tests would fail for a reason that is not theirs.
        if (ThePrinterDevice().IsPrintJobOpen())
            ThePrinterDevice().EndPrintJob();
        // A null library with item 0 leaves no current report class, the state in which starting a
        // report must answer ErrorNoReportClass.
        SetCurrentClassAndLoadSettings(nullptr, 0);
        CurrentReportRunSettings().Reset();
        CheckDestinationMenuItem(OutputToPrinter);
        MethodLinesTest::TearDown();
    }
    // The item of the current report class (0: none).
    static int32_t CurrentReportItem() {
        // The result of GetReportClass is not looked at: when the call fills in nothing, item
        // stays 0 and reads as no class.
        Library* library = nullptr;
        int32_t item = 0;
        GetReportClass(CurrentReportRunSettings(), library, item);
        return item;
    }
    // Runs the one line alone: the interpreter's answer.
    int16_t RunLine(const Line& line) {
        // Overwrites method 1, so a test can call this again and again. A line that succeeds runs
        // off the end of the method and gives CommandMethodEnds; one that fails gives its error
        // number.
        Store(1, {line});
        int16_t answer = RunAlone(1);
        // Actions the line has queued are dropped without being run. Tests that need to see them
        // use Queue and RunMethodLines themselves.
        m_queue.DeleteAll();
        return answer;
    }
    // Runs the lines inside a reversal block, notes what the block saw
    // before it ended, and lets the queue run the block's end.
    void RunInBlock(const std::vector<Line>& lines, const std::function<void()>& inside) {
        // The block is opened as the first line of method 1 and no closing line is added after the
        // note, so the undoing is still to come when RunMethodLines returns.
        std::vector<Line> method{{CommandBeginReversal}};
        method.insert(method.end(), lines.begin(), lines.end());
        method.push_back({NoteCommand, "'inside'"});
        Store(1, method);
        Store(2, {{CommandEndReversal}});
        Store(3, {{CommandBeginReversal}});
        ExecutionContext* context = Queue(1);
        RunMethodLines(context, nullptr);
        // Has to stand between the two runs: the lines have taken effect by now, and the loop
        // below undoes them.
        inside();
        // The limit of ten rounds keeps a queue that refills itself from hanging the test;
        // whatever is left is deleted.
        for (int i = 0; i < 10 && !m_queue.IsEmpty(); ++i)
            m_queue.RunReady();
        m_queue.DeleteAll();
    }
    // Puts the text in single quotes as a calculation, so "1.5" reaches the command as the
    // characters 1.5 and not as a number. The text itself must hold no single quote, because
    // nothing here escapes one.
    static Line Literal(uint16_t command, const std::string& text, std::vector<int16_t> options = {}) {
        return {command, "'" + text + "'", Calculation, "", options};
    }
};

TEST_F(ReportCommands, MeasuresAreThousandthsOfAnInch) {
    struct Case {
        uint16_t command;
        const char* text;
        bool centimetres;
        // A pointer to member names the setting that the command must change, which lets one loop
        // check four different fields.
        int16_t ReportRunSettings::*field;
        int16_t expected;
    } cases[] = {
        {CommandSetLeftMargin, "1.5", false, &ReportRunSettings::leftMargin, 1500},
        {CommandSetLeftMargin, "2.54", true, &ReportRunSettings::leftMargin, 1000},
        {CommandSetTopMargin, "0.25", false, &ReportRunSettings::topMargin, 250},
        {CommandSetBottomMargin, " 1 ", false, &ReportRunSettings::bottomMargin, 1000},
        {CommandSetRecordSpacing, "0.1", false, &ReportRunSettings::recordSpacing, 100},
        {CommandSetColumnWidth, "5.08", true, &ReportRunSettings::columnWidth, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.text);
        // Option 1 switches the command to centimetres, and an empty list means inches. So 2.54
        // with the option is one inch, stored as 1000, and 5.08 is two inches, stored as 2000,
        // while 1.5 without it becomes 1500.
        std::vector<int16_t> options;
        if (c.centimetres)
            options.push_back(1);
        EXPECT_EQ(RunLine(Literal(c.command, c.text, options)), CommandMethodEnds);
        EXPECT_EQ(CurrentReportRunSettings().*c.field, c.expected);
    }
}

TEST_F(ReportCommands, ABadNumberOrMeasureEndsTheMethodAndChangesNothing) {
    // 700 is neither a default nor one of the texts tried below, so finding it at the end shows
    // that the two bad margins did not touch the field.
    CurrentReportRunSettings().leftMargin = 700;
    // The texts fail in different ways: no number at all, a number out of range (1001 is one above
    // the repeat count of 1000 that is accepted elsewhere), a negative count, and 80.5, which is
    // not whole.
    struct Case {
        uint16_t command;
        const char* text;
    } cases[] = {
        {CommandSetLeftMargin, "wide"}, {CommandSetLeftMargin, "31"}, {CommandSetRepeatCount, "1001"},
        {CommandSetRepeatCount, "-1"},  {CommandSetColumnCount, "7"}, {CommandSetPageLength, "1001"},
        {CommandSetLineWidth, "80.5"},  {CommandSetLineWidth, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.text);
        Store(1, {Literal(c.command, c.text), {NoteCommand, "'after'"}});
        // Cleared for each case, so that a note found afterwards can only mean that the method
        // went on past the failing line.
        Notes().clear();
        EXPECT_EQ(RunAlone(1), ErrorBadReportSetting);
        m_queue.DeleteAll();
        EXPECT_TRUE(Notes().empty());
    }
    // Checked once after all the cases, since none of them may change anything. The counts still
    // have their value of 1 from Reset, and a page length or line width that was stored would show
    // up in the page settings word.
    EXPECT_EQ(CurrentReportRunSettings().leftMargin, 700);
    EXPECT_EQ(CurrentReportRunSettings().repeatCount, 1);
    EXPECT_EQ(CurrentReportRunSettings().columnCount, 1);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0u);
}

TEST_F(ReportCommands, CountsAndThePageSettingsWord) {
    // The upper limit itself is accepted, and 0 is stored as 0 and not raised to 1.
    EXPECT_EQ(RunLine({CommandSetRepeatCount, "1000"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportRunSettings().repeatCount, 1000);
    EXPECT_EQ(RunLine({CommandSetRepeatCount, "0"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportRunSettings().repeatCount, 0);
    EXPECT_EQ(RunLine({CommandSetColumnCount, "3"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportRunSettings().columnCount, 3);
    // The multiColumn flag follows the count: 3 columns switch it on and 0 switches it off.
    EXPECT_TRUE(CurrentReportRunSettings().multiColumn);
    EXPECT_EQ(RunLine({CommandSetColumnCount, "0"}), CommandMethodEnds);
    EXPECT_FALSE(CurrentReportRunSettings().multiColumn);

    // 66 lines with a form feed in the low half, 80 characters in the high.
    EXPECT_EQ(RunLine({CommandSetLineWidth, "80"}), CommandMethodEnds);
    // The length and the width share one word, and each command must leave the other's half alone:
    // the 80 set just before has to survive this line. Option 1 asks for the form feed.
    EXPECT_EQ(RunLine({CommandSetPageLength, "66", Calculation, "", {1}}), CommandMethodEnds);
    // In numbers, 80 << 16 is 0x500000 and 66 is 0x42, so the word is 0x500042 with the form feed
    // flag added.
    EXPECT_EQ(CurrentReportDestination().pageSettings, (80u << 16) | 66u | PageSettingsFormFeed);
    // A length of 0 is continuous output: no form feed.
    EXPECT_EQ(RunLine({CommandSetPageLength, "0", Calculation, "", {1}}), CommandMethodEnds);
    // The option was given again with length 0, yet the flag is gone along with the 66; only the
    // width is left.
    EXPECT_EQ(CurrentReportDestination().pageSettings, 80u << 16);
    EXPECT_EQ(RunLine({CommandSetPageLength, "60"}), CommandMethodEnds);
    // A width of 0 clears the high half and keeps the length of 60, which was set without the
    // option and so carries no flag.
    EXPECT_EQ(RunLine({CommandSetLineWidth, "0"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 60u);
}

TEST_F(ReportCommands, TheExportFormatIsFoundByItsName) {
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "sylk")), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportRunSettings().exportMode);
    EXPECT_EQ(CurrentReportRunSettings().exportType, 2);
    // An unknown name is an error and keeps the format chosen before, here 2. An empty name is no
    // error: it switches export off and puts the type back to 0.
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "Lotus Notes")), ErrorNoExportFormat);
    EXPECT_EQ(CurrentReportRunSettings().exportType, 2);
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "")), CommandMethodEnds);
    EXPECT_FALSE(CurrentReportRunSettings().exportMode);
    EXPECT_EQ(CurrentReportRunSettings().exportType, 0);
}

TEST_F(ReportCommands, PrintFromListTakesAListOrTheCurrentOne) {
    EXPECT_EQ(RunLine({CommandPrintFromList, "", Calculation, "L"}), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportRunSettings().printFromList);
    EXPECT_FALSE(CurrentReportRunSettings().reportList.IsUnset());
    // Reset by hand, so that the check after the refused variable shows that a failing command
    // does not switch the option on.
    CurrentReportRunSettings().printFromList = 0;
    EXPECT_EQ(RunLine({CommandPrintFromList, "", Calculation, "I"}), ErrorNotAList);
    EXPECT_FALSE(CurrentReportRunSettings().printFromList);
    EXPECT_EQ(RunLine({CommandPrintFromList}), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportRunSettings().printFromList);
    // Without a parameter the list reference must end up unset, although the first command had set
    // it; that is how printing from the current list is told from printing from a named one.
    EXPECT_TRUE(CurrentReportRunSettings().reportList.IsUnset());
}

TEST_F(ReportCommands, TheReportMainFileMustBeAFileClass) {
    EXPECT_EQ(RunLine(Literal(CommandSetReportMainFile, "Nowhere")), ErrorMainFileNotFound);
    EXPECT_TRUE(CurrentReportRunSettings().mainFile.IsUnset());
    // Unlike an unknown name, an empty one is accepted, and it leaves the main file unset.
    EXPECT_EQ(RunLine(Literal(CommandSetReportMainFile, "")), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportRunSettings().mainFile.IsUnset());
}

TEST_F(ReportCommands, SetReportNameMakesTheClassCurrent) {
    // With 0 in place of Calculation the name is taken as it is written, without quotes. The empty
    // name further down has to be written as the calculation ''.
    EXPECT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportItem(), FirstReport);
    EXPECT_EQ(CurrentReportRunSettings().classAddress.m_library, MethodTestLibrary());
    // The current report is recorded twice, in the run settings and in the class management, and
    // the two have to agree.
    EXPECT_EQ(ClassManagement().currentReport.item, FirstReport);
    // A class that is not there names itself in the error's text; an empty
    // name names no class.
    EXPECT_EQ(RunLine({CommandSetReportName, "Nothing", 0}), ErrorExplained);
    EXPECT_NE(Text(SharedErrorText()).find("Nothing"), std::string::npos) << Text(SharedErrorText());
    EXPECT_EQ(RunLine({CommandSetReportName, "''", Calculation}), ErrorNoMenuClass);
    // A window class is not a report.
    EXPECT_EQ(RunLine({CommandSetReportName, "Orders", 0}), ErrorExplained);
    // Three commands have failed since Sales was chosen, and none of them has replaced or cleared
    // it.
    EXPECT_EQ(CurrentReportItem(), FirstReport);
}

TEST_F(ReportCommands, ABlockMakesTheSavedReportCurrentAgain) {
    // Run outside the block, so that there is a current report for the block to save and return
    // to.
    EXPECT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    RunInBlock({{CommandSetReportName, "Stock", 0}}, [] { EXPECT_EQ(CurrentReportItem(), SecondReport); });
    EXPECT_EQ(CurrentReportItem(), FirstReport);
    EXPECT_EQ(ClassManagement().currentReport.item, FirstReport);
    // The class dialog leaves the same record.
    RunInBlock({{CommandChooseReport}}, [] {});
    EXPECT_EQ(CurrentReportItem(), FirstReport);
}

TEST_F(ReportCommands, DestinationCommandsSetTheDestination) {
    // The printer comes last because SetUp has already chosen it: in first place its check would
    // pass even if the command did nothing. In this order each command has to change the type left
    // by the one before.
    struct Case {
        uint16_t command;
        int32_t destination;
    } cases[] = {
        {CommandSendToFile, OutputToFile},       {CommandSendToPort, OutputToPort},
        {CommandSendToPreview, OutputToPreview}, {CommandSendToDde, OutputToDde},
        {CommandSendToScreen, OutputToScreen},   {CommandSendToClipboard, OutputToClipboard},
        {CommandSendToPrinter, OutputToPrinter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The title and the quiet option are given values first, so the checks below show that a
        // command with neither text nor options clears both.
        CurrentReportRunSettings().title.SetText("old");
        CurrentReportRunSettings().quiet = 1;
        EXPECT_EQ(RunLine({c.command}), CommandMethodEnds);
        EXPECT_EQ(CurrentReportDestination().type, c.destination);
        EXPECT_TRUE(CurrentReportRunSettings().title.IsEmpty());
        EXPECT_EQ(CurrentReportRunSettings().quiet, 0);
    }
}

TEST_F(ReportCommands, ChoosingTheDestinationOrTheReportQueuesItsWindow) {
    for (auto [command, action] :
         {std::pair<uint16_t, int32_t>{CommandChooseDestination, ActionReportDestinationWindow},
          {CommandChooseReport, ActionChooseReportClass}}) {
        SCOPED_TRACE(command);
        Store(1, {{command}, {NoteCommand, "'after'"}});
        ExecutionContext* context = Queue(1);
        // RunLine would empty the queue before it could be looked at, so the method is run by hand
        // here.
        RunMethodLines(context, nullptr);
        bool queued = false;
        // Searches the whole queue, because the place of the window's action is not part of what
        // is tested. The cast is valid only after Kind has shown that the item is a command
        // action.
        for (PendingAction* item = m_queue.Front(); item != nullptr; item = item->Next())
            if (item->Kind() == PendingActionCommand &&
                static_cast<CommandAction*>(item)->Command() == action)
                queued = true;
        EXPECT_TRUE(queued);
        m_queue.DeleteAll();
    }
    // Choosing the destination leaves it as it was until the window answers.
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
}

TEST_F(ReportCommands, TheDestinationMenuMarksTheDestination) {
    MenuRef menu;
    ASSERT_TRUE(menu.OpenBuiltIn(ReportDestinationMenu));
    EXPECT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    EXPECT_TRUE(menu.IsLineChecked(28004));
    EXPECT_FALSE(menu.IsLineChecked(28001));
    EXPECT_EQ(RunLine({CommandSendToPreview}), CommandMethodEnds);
    EXPECT_TRUE(menu.IsLineChecked(28003));
    EXPECT_FALSE(menu.IsLineChecked(28004));
    menu.Release();
}

TEST_F(ReportCommands, TheDdeServerDestinationIsRefused) {
    // The file is not the destination SetUp chose, so a command that fell back to the printer
    // would be noticed.
    CheckDestinationMenuItem(OutputToFile);
    // Set to 1 so that the 0 afterwards is the command's own doing. The refusal is told by the
    // flag alone; the method runs on to its end without an error.
    RunState().commandFlag = 1;
    EXPECT_EQ(RunLine({CommandSendAsDdeServer}), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToFile);
}

TEST_F(ReportCommands, AWindowFieldDestinationFindsNoField) {
    EXPECT_EQ(RunLine(Literal(CommandSendToWindowField, "Total")), ErrorOutputFieldNotFound);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
}

TEST_F(ReportCommands, ABlockRestoresTheDestination) {
    // The block goes from the file to the printer and then to the screen. Its end must return to
    // the file, the destination before the block, and not to the printer that its first command
    // chose.
    CheckDestinationMenuItem(OutputToFile);
    RunInBlock({{CommandSendToPrinter}, {CommandSendToScreen}},
               [] { EXPECT_EQ(CurrentReportDestination().type, OutputToScreen); });
    EXPECT_EQ(CurrentReportDestination().type, OutputToFile);
}

TEST_F(ReportCommands, TheScreenTitleCarriesThePlacement) {
    // Marks a part of the placement that was left out or empty.
    constexpr int16_t D = PlacementDefault;
    // Numbers after the title fill the placement from the first element on: in "Sales/10/20//400"
    // the empty third part keeps the default. The word "each" sets centre and "all" sets cascade,
    // after which the 5 still goes into the first element. "North" is neither a number nor such a
    // word, so the slash stays in the title and nothing is placed.
    struct Case {
        const char* text;
        const char* title;
        bool placed, cascade, centre;
        int16_t placement[4];
    } cases[] = {
        {"Sales", "Sales", false, false, false, {0, 0, 0, 0}},
        {"Sales/10/20//400", "Sales", true, false, false, {10, 20, D, 400}},
        {"Sales/each", "Sales", true, false, true, {D, D, D, D}},
        {"Sales/all/5", "Sales", true, true, false, {5, D, D, D}},
        {"Sales/North", "Sales/North", false, false, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Options 1 and 4 together switch on pageMode and quiet, and leave continueOption off.
        EXPECT_EQ(RunLine(Literal(CommandSendToScreen, c.text, {1, 4})), CommandMethodEnds);
        const ReportRunSettings& settings = CurrentReportRunSettings();
        EXPECT_EQ(Text(settings.title), c.title);
        EXPECT_EQ(settings.pageMode, 1);
        EXPECT_EQ(settings.quiet, 1);
        EXPECT_EQ(settings.continueOption, 0);
        EXPECT_EQ(settings.placed, c.placed ? 1 : 0);
        EXPECT_EQ(settings.cascade, c.cascade ? 1 : 0);
        EXPECT_EQ(settings.centre, c.centre ? 1 : 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(settings.placement[i], c.placement[i]) << i;
    }
}

TEST_F(ReportCommands, APrintJobHoldsTheDestination) {
    CheckDestinationMenuItem(OutputToFile);
    EXPECT_EQ(RunLine({CommandStartPrintJob}), CommandMethodEnds);
    ASSERT_TRUE(ThePrinterDevice().IsPrintJobOpen());
    EXPECT_EQ(RunState().commandFlag, 1);
    // Starting the job has moved the destination from the file to the printer, where it must stay
    // until the job ends.
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    RunState().commandFlag = 1;
    EXPECT_EQ(RunLine({CommandSendToScreen}), ErrorDestinationPrintJobOpen);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    // A second job cannot be started inside the first, and the refusal leaves the first one open
    // for the next line to end.
    EXPECT_EQ(RunLine({CommandStartPrintJob}), ErrorPrintJobOpen);
    EXPECT_EQ(RunLine({CommandEndPrintJob}), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_FALSE(ThePrinterDevice().IsPrintJobOpen());
    // The same command was refused above; it works now because the job is closed.
    EXPECT_EQ(RunLine({CommandSendToScreen}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().type, OutputToScreen);
}

TEST_F(ReportCommands, APrintJobClosesTheDestinationWindow) {
    platform::HWND main = nullptr;
    dialog_test::OpenHeadlessMainWindow(main, true);
    // The helper returns nothing, so a fatal failure inside it has to be asked for here before a
    // window is made.
    ASSERT_FALSE(HasFatalFailure());
    auto* window = new NativeWindow(new VisualObject(), Rect::Make(10, 10, 200, 150), 0, false);
    // The window is found by its kind, so setting the kind is what makes this plain window count
    // as the destination window.
    window->m_windowKind = ReportDestinationWindowKind;
    ASSERT_EQ(NativeWindow::FindByKind(ReportDestinationWindowKind), window);
    CheckDestinationMenuItem(OutputToFile);
    EXPECT_EQ(RunLine({CommandStartPrintJob}), CommandMethodEnds);
    // Closing marks the window and takes it out of the search by kind but does not delete it, so
    // the pointer can still be read. DeleteClosedWindows frees it further down, before the main
    // window goes.
    EXPECT_EQ(window->m_closed, 1);
    EXPECT_EQ(NativeWindow::FindByKind(ReportDestinationWindowKind), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    EXPECT_EQ(RunLine({CommandEndPrintJob}), CommandMethodEnds);
    DeleteClosedWindows();
    dialog_test::CloseHeadlessMainWindow(main);
}

TEST_F(ReportCommands, TheFileAndPortTakeTheirPageSettingsWords) {
    // A value other than 0, to tell the two cases apart: the screen leaves the word as it is,
    // while the file replaces it with its own.
    CurrentReportDestination().pageSettings = 0x12345;
    EXPECT_EQ(RunLine({CommandSendToScreen}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0x12345u);
    // A fresh settings record holds 0 for both.
    EXPECT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0u);
}

} // namespace

namespace {

TEST_F(ReportCommands, AReportNeedsAClassAndAUsableDestination) {
    EXPECT_EQ(RunLine({CommandStartReport}), ErrorNoReportClass);
    EXPECT_EQ(RunLine({CommandPrintReport}), ErrorNoReportClass);
    ASSERT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    // Makes sure that neither a file nor a port is open, whatever ran before, since the next
    // checks expect exactly those errors.
    CloseAllChannels();
    EXPECT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    EXPECT_EQ(RunLine({CommandStartReport}), ErrorOutputFileNotOpen);
    EXPECT_EQ(RunLine({CommandSendToPort}), CommandMethodEnds);
    EXPECT_EQ(RunLine({CommandPrintReport}), ErrorPortNotOpen);
    // A refused start or print must leave no report running behind it.
    EXPECT_FALSE(IsOutputInProgress());
}

TEST_F(ReportCommands, FeedingOrEndingWithoutAReportClearsTheFlag) {
    for (uint16_t command : {CommandPrintRecord, CommandEndReport}) {
        SCOPED_TRACE(command);
        // Neither command treats the absence of a report as an error: the method reaches its end,
        // and the cleared flag is the only sign.
        RunState().commandFlag = 1;
        EXPECT_EQ(RunLine({command}), CommandMethodEnds);
        EXPECT_EQ(RunState().commandFlag, 0);
    }
}

TEST_F(ReportCommands, PrintingWithoutADataFileRunsAgainAfterOpeningOne) {
    ASSERT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    // This state is what makes the printing commands queue the opening of a data file instead of
    // printing.
    DataFileState().SetDataFileOpened(false);
    for (uint16_t command : {CommandPrintReport, CommandPrintQueryFile}) {
        SCOPED_TRACE(command);
        Store(1, {{command}, {NoteCommand, "'after'"}});
        Notes().clear();
        ExecutionContext* context = Queue(1);
        RunMethodLines(context, nullptr);
        // The open-data-file command is ahead of the method, which is still at
        // the printing line.
        PendingAction* front = m_queue.Front();
        ASSERT_NE(front, nullptr);
        ASSERT_EQ(front->Kind(), PendingActionCommand);
        EXPECT_EQ(static_cast<CommandAction*>(front)->Command(), ActionOpenDataFile);
        // The note on the second line has not been written, so the method did not go past the
        // printing command.
        EXPECT_TRUE(Notes().empty());
        m_queue.DeleteAll();
    }
}

} // namespace

namespace {

TEST_F(ReportCommands, ABlockEndsTheReportItStarted) {
    channel_test::ChannelFolder folder;
    std::string path = folder.Path("report.txt");
    ASSERT_EQ(RunLine({CommandOpenOutputFile, "'" + path + "'"}), CommandMethodEnds);
    ASSERT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    ASSERT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    // The block starts the report and feeds it one record but never ends it, so ending it is left
    // to the undoing of the block.
    RunInBlock({{CommandStartReport}, {CommandPrintRecord}}, [] {
        EXPECT_TRUE(IsOutputInProgress());
        EXPECT_EQ(RunState().commandFlag, 1);
    });
    EXPECT_FALSE(IsOutputInProgress());
    // Ending it again finds none.
    RunState().commandFlag = 1;
    EXPECT_EQ(RunLine({CommandEndReport}), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 0);
    // The file is closed while the folder that holds it still exists; the folder object goes at
    // the end of the test.
    CloseAllChannels();
}

TEST_F(ReportCommands, APrintJobCannotStartWhileAReportRuns) {
    channel_test::ChannelFolder folder;
    ASSERT_EQ(RunLine({CommandOpenOutputFile, "'" + folder.Path("report.txt") + "'"}), CommandMethodEnds);
    // The report writes to a file and not to the printer, which shows that a running report holds
    // back a print job whatever its destination.
    ASSERT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    ASSERT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    ASSERT_EQ(RunLine({CommandStartReport}), CommandMethodEnds);
    ASSERT_TRUE(IsOutputInProgress());
    RunState().commandFlag = 1;
    EXPECT_EQ(RunLine({CommandStartPrintJob}), ErrorOutputInProgress);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_FALSE(ThePrinterDevice().IsPrintJobOpen());
    // Closing the file ends the report that writes to it.
    EXPECT_EQ(RunLine({CommandCloseOutputFile}), CommandMethodEnds);
    EXPECT_FALSE(IsOutputInProgress());
}

} // namespace
