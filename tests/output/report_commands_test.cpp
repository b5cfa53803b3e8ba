// The report commands run in methods: the report settings they set, the
// destination and its page settings word, the errors a method meets, and
// what a reversal block undoes when it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "notation/core/notation_errors.h"
#include "output/channels.h"
#include "output/commands/report_commands.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "output/report_settings.h"
#include "shell/printer/printer_device.h"
#include "shell/shell_errors.h"
#include "tests/method/memory_library.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

constexpr int32_t FirstReport = 310;
constexpr int32_t SecondReport = 311;

class ReportCommands : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        if (HasFatalFailure())
            return;
        MethodTestLibrary()->DefineClass(FirstReport, "Sales", ClassTypeReport);
        MethodTestLibrary()->DefineClass(SecondReport, "Stock", ClassTypeReport);
        CurrentReportSettings().Reset();
        CheckDestinationMenuItem(OutputToPrinter);
        CurrentReportDestination().pageSettings = 0;
        RunState().commandFlag = 0;
    }
    void TearDown() override {
        if (ThePrinterDevice().IsPrintJobOpen())
            ThePrinterDevice().EndPrintJob();
        SetCurrentClassAndLoadSettings(nullptr, 0);
        CurrentReportSettings().Reset();
        CheckDestinationMenuItem(OutputToPrinter);
        MethodLinesTest::TearDown();
    }
    // Runs the one line alone: the interpreter's answer.
    int16_t RunLine(const Line& line) {
        Store(1, {line});
        int16_t answer = RunAlone(1);
        m_queue.DeleteAll();
        return answer;
    }
    // Runs the lines inside a reversal block, notes what the block saw
    // before it ended, and lets the queue run the block's end.
    void RunInBlock(const std::vector<Line>& lines, const std::function<void()>& inside) {
        std::vector<Line> method{{CommandBeginReversal}};
        method.insert(method.end(), lines.begin(), lines.end());
        method.push_back({NoteCommand, "'inside'"});
        Store(1, method);
        Store(2, {{CommandEndReversal}});
        Store(3, {{CommandBeginReversal}});
        ExecutionContext* context = Queue(1);
        RunMethodLines(context, nullptr);
        inside();
        for (int i = 0; i < 10 && !m_queue.IsEmpty(); ++i)
            m_queue.RunReady();
        m_queue.DeleteAll();
    }
    static Line Literal(uint16_t command, const std::string& text, std::vector<int16_t> options = {}) {
        return {command, "'" + text + "'", Calculation, "", options};
    }
};

TEST_F(ReportCommands, MeasuresAreThousandthsOfAnInch) {
    struct Case {
        uint16_t command;
        const char* text;
        bool centimetres;
        int16_t ReportSettings::*field;
        int16_t expected;
    } cases[] = {
        {CommandSetLeftMargin, "1.5", false, &ReportSettings::leftMargin, 1500},
        {CommandSetLeftMargin, "2.54", true, &ReportSettings::leftMargin, 1000},
        {CommandSetTopMargin, "0.25", false, &ReportSettings::topMargin, 250},
        {CommandSetBottomMargin, " 1 ", false, &ReportSettings::bottomMargin, 1000},
        {CommandSetRecordSpacing, "0.1", false, &ReportSettings::recordSpacing, 100},
        {CommandSetColumnWidth, "5.08", true, &ReportSettings::columnWidth, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.text);
        std::vector<int16_t> options;
        if (c.centimetres)
            options.push_back(1);
        EXPECT_EQ(RunLine(Literal(c.command, c.text, options)), CommandMethodEnds);
        EXPECT_EQ(CurrentReportSettings().*c.field, c.expected);
    }
}

TEST_F(ReportCommands, ABadNumberOrMeasureEndsTheMethodAndChangesNothing) {
    CurrentReportSettings().leftMargin = 700;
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
        Notes().clear();
        EXPECT_EQ(RunAlone(1), ErrorBadReportSetting);
        m_queue.DeleteAll();
        EXPECT_TRUE(Notes().empty());
    }
    EXPECT_EQ(CurrentReportSettings().leftMargin, 700);
    EXPECT_EQ(CurrentReportSettings().repeatCount, 1);
    EXPECT_EQ(CurrentReportSettings().columnCount, 1);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0u);
}

TEST_F(ReportCommands, CountsAndThePageSettingsWord) {
    EXPECT_EQ(RunLine({CommandSetRepeatCount, "1000"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportSettings().repeatCount, 1000);
    EXPECT_EQ(RunLine({CommandSetRepeatCount, "0"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportSettings().repeatCount, 0);
    EXPECT_EQ(RunLine({CommandSetColumnCount, "3"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportSettings().columnCount, 3);
    EXPECT_TRUE(CurrentReportSettings().multiColumn);
    EXPECT_EQ(RunLine({CommandSetColumnCount, "0"}), CommandMethodEnds);
    EXPECT_FALSE(CurrentReportSettings().multiColumn);

    // 66 lines with a form feed in the low half, 80 characters in the high.
    EXPECT_EQ(RunLine({CommandSetLineWidth, "80"}), CommandMethodEnds);
    EXPECT_EQ(RunLine({CommandSetPageLength, "66", Calculation, "", {1}}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, (80u << 16) | 66u | PageSettingsFormFeed);
    // A length of 0 is continuous output: no form feed.
    EXPECT_EQ(RunLine({CommandSetPageLength, "0", Calculation, "", {1}}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 80u << 16);
    EXPECT_EQ(RunLine({CommandSetPageLength, "60"}), CommandMethodEnds);
    EXPECT_EQ(RunLine({CommandSetLineWidth, "0"}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 60u);
}

TEST_F(ReportCommands, TheExportFormatIsFoundByItsName) {
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "sylk")), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportSettings().exportMode);
    EXPECT_EQ(CurrentReportSettings().exportType, 2);
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "Lotus Notes")), ErrorUnknownExportFormat);
    EXPECT_EQ(CurrentReportSettings().exportType, 2);
    EXPECT_EQ(RunLine(Literal(CommandSetExportFormat, "")), CommandMethodEnds);
    EXPECT_FALSE(CurrentReportSettings().exportMode);
    EXPECT_EQ(CurrentReportSettings().exportType, 0);
}

TEST_F(ReportCommands, PrintFromListTakesAListOrTheCurrentOne) {
    EXPECT_EQ(RunLine({CommandPrintFromList, "", Calculation, "L"}), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportSettings().printFromList);
    EXPECT_FALSE(CurrentReportSettings().reportList.IsUnset());
    CurrentReportSettings().printFromList = false;
    EXPECT_EQ(RunLine({CommandPrintFromList, "", Calculation, "I"}), ErrorNotAList);
    EXPECT_FALSE(CurrentReportSettings().printFromList);
    EXPECT_EQ(RunLine({CommandPrintFromList}), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportSettings().printFromList);
    EXPECT_TRUE(CurrentReportSettings().reportList.IsUnset());
}

TEST_F(ReportCommands, TheReportMainFileMustBeAFileClass) {
    EXPECT_EQ(RunLine(Literal(CommandSetReportMainFile, "Nowhere")), ErrorMainFileNotFound);
    EXPECT_TRUE(CurrentReportSettings().mainFile.IsUnset());
    EXPECT_EQ(RunLine(Literal(CommandSetReportMainFile, "")), CommandMethodEnds);
    EXPECT_TRUE(CurrentReportSettings().mainFile.IsUnset());
}

TEST_F(ReportCommands, SetReportNameMakesTheClassCurrent) {
    EXPECT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportSettings().classItem, FirstReport);
    EXPECT_EQ(CurrentReportSettings().classLibrary, MethodTestLibrary());
    EXPECT_EQ(ClassManagement().currentReport.item, FirstReport);
    // A class that is not there names itself in the error's text; an empty
    // name names no class.
    EXPECT_EQ(RunLine({CommandSetReportName, "Nothing", 0}), ErrorExplained);
    EXPECT_NE(Text(SharedErrorText()).find("Nothing"), std::string::npos) << Text(SharedErrorText());
    EXPECT_EQ(RunLine({CommandSetReportName, "''", Calculation}), ErrorNoMenuClass);
    // A window class is not a report.
    EXPECT_EQ(RunLine({CommandSetReportName, "Orders", 0}), ErrorExplained);
    EXPECT_EQ(CurrentReportSettings().classItem, FirstReport);
}

TEST_F(ReportCommands, ABlockMakesTheSavedReportCurrentAgain) {
    EXPECT_EQ(RunLine({CommandSetReportName, "Sales", 0}), CommandMethodEnds);
    RunInBlock({{CommandSetReportName, "Stock", 0}},
               [] { EXPECT_EQ(CurrentReportSettings().classItem, SecondReport); });
    EXPECT_EQ(CurrentReportSettings().classItem, FirstReport);
    EXPECT_EQ(ClassManagement().currentReport.item, FirstReport);
    // The class dialog leaves the same record.
    RunInBlock({{CommandChooseReport}}, [] {});
    EXPECT_EQ(CurrentReportSettings().classItem, FirstReport);
}

TEST_F(ReportCommands, DestinationCommandsSetTheDestination) {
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
        CurrentReportSettings().title.SetText("old");
        CurrentReportSettings().quiet = true;
        EXPECT_EQ(RunLine({c.command}), CommandMethodEnds);
        EXPECT_EQ(CurrentReportDestination().type, c.destination);
        EXPECT_TRUE(CurrentReportSettings().title.IsEmpty());
        EXPECT_FALSE(CurrentReportSettings().quiet);
    }
}

TEST_F(ReportCommands, TheDdeServerDestinationIsRefused) {
    CheckDestinationMenuItem(OutputToFile);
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
    CheckDestinationMenuItem(OutputToFile);
    RunInBlock({{CommandSendToPrinter}, {CommandSendToScreen}},
               [] { EXPECT_EQ(CurrentReportDestination().type, OutputToScreen); });
    EXPECT_EQ(CurrentReportDestination().type, OutputToFile);
}

TEST_F(ReportCommands, TheScreenTitleCarriesThePlacement) {
    struct Case {
        const char* text;
        const char* title;
        bool placed;
        ReportPlacement placement;
    } cases[] = {
        {"Sales", "Sales", false, {}},
        {"Sales/10/20//400", "Sales", true, {true, false, false, 10, 20, -32767, 400}},
        {"Sales/each", "Sales", true, {true, false, true, -32767, -32767, -32767, -32767}},
        {"Sales/all/5", "Sales", true, {true, true, false, 5, -32767, -32767, -32767}},
        {"Sales/North", "Sales/North", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunLine(Literal(CommandSendToScreen, c.text, {1, 4})), CommandMethodEnds);
        const ReportSettings& settings = CurrentReportSettings();
        EXPECT_EQ(Text(settings.title), c.title);
        EXPECT_TRUE(settings.pageMode);
        EXPECT_TRUE(settings.quiet);
        EXPECT_FALSE(settings.continueOption);
        EXPECT_EQ(settings.placement.placed, c.placed);
        if (c.placed) {
            EXPECT_EQ(settings.placement.cascade, c.placement.cascade);
            EXPECT_EQ(settings.placement.centre, c.placement.centre);
            EXPECT_EQ(settings.placement.left, c.placement.left);
            EXPECT_EQ(settings.placement.top, c.placement.top);
            EXPECT_EQ(settings.placement.right, c.placement.right);
            EXPECT_EQ(settings.placement.bottom, c.placement.bottom);
        }
    }
}

TEST_F(ReportCommands, APrintJobHoldsTheDestination) {
    CheckDestinationMenuItem(OutputToFile);
    EXPECT_EQ(RunLine({CommandStartPrintJob}), CommandMethodEnds);
    ASSERT_TRUE(ThePrinterDevice().IsPrintJobOpen());
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    RunState().commandFlag = 1;
    EXPECT_EQ(RunLine({CommandSendToScreen}), ErrorDestinationPrintJobOpen);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    EXPECT_EQ(RunLine({CommandStartPrintJob}), ErrorPrintJobOpen);
    EXPECT_EQ(RunLine({CommandEndPrintJob}), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_FALSE(ThePrinterDevice().IsPrintJobOpen());
    EXPECT_EQ(RunLine({CommandSendToScreen}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().type, OutputToScreen);
}

TEST_F(ReportCommands, TheFileAndPortTakeTheirPageSettingsWords) {
    CurrentReportDestination().pageSettings = 0x12345;
    EXPECT_EQ(RunLine({CommandSendToScreen}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0x12345u);
    // A fresh settings record holds 0 for both.
    EXPECT_EQ(RunLine({CommandSendToFile}), CommandMethodEnds);
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0u);
}

} // namespace
