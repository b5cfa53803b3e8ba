// The report destination window and the destination menu's commands on the
// headless desktop: the radio button of the current destination, the page
// setup button of the file and the port, OK, cancel and losing activation,
// the printer dialog it opens; the printers' lines; the looks of both
// windows.
#include <memory>
#include <string>
#include <vector>

#include "core/host/command_host.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "method/run/run_state.h"
#include "output/channels.h"
#include "output/dialog_commands.h"
#include "output/output_job.h"
#include "output/report_destination_window.h"
#include "output/report_settings.h"
#include "output/setup_dialogs.h"
#include "output/text_page_window.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

class ReportDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        RunState().Init();
        m_previous = CurrentReportDestination();
        SetMessageBoxResponder([this](int32_t number, const CountedString&) {
            m_shown.push_back(number);
            return true;
        });
        char pattern[] = "/tmp/zerva-destination-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    void TearDown() override {
        for (int32_t kind : {ReportDestinationWindowKind, PrinterChoiceDialogKind, TextPageWindowKind})
            if (BuiltInDialog* open = BuiltInDialog::Find(kind))
                open->CloseDialog(false);
        DeleteClosedWindows();
        CloseChannel(ChannelOutputFile);
        SetMessageBoxResponder(nullptr);
        CurrentReportDestination() = m_previous;
        RunState().Init();
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
        std::filesystem::remove_all(m_folder);
    }
    static void Pump() {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    ReportDestinationWindow* Open(int32_t current) {
        CurrentReportDestination().type = current;
        EXPECT_EQ(OpenReportDestinationWindow(), 0);
        Pump();
        return ReportDestinationWindow::Find();
    }
    static int32_t CheckedButton(ReportDestinationWindow* window) {
        int32_t checked = 0;
        for (int32_t button = 1; button <= 7; ++button)
            if (window->Button(button)->IsChecked())
                checked = checked == 0 ? button : -1;
        return checked;
    }
    static bool PageSetupShown(ReportDestinationWindow* window) {
        return window->FindChild(FieldDestinationPageSetup, true)->IsVisible();
    }
    void OpenOutputFile() {
        ASSERT_EQ(OpenChannel(ChannelOutputFile, String255((m_folder + "/out.txt").c_str()), nullptr), 0);
    }
    static bool OutputFileOpen() { return CheckChannelOpen(ChannelOutputFile, true) == 0; }
    static bool MethodFlag() { return RunState().commandFlag != 0; }

    HWND m_main = nullptr;
    std::unique_ptr<test_support::ResourceLibraryScope> m_texts;
    ReportDestination m_previous;
    std::vector<int32_t> m_shown;
    std::string m_folder;
};

TEST_F(ReportDestinationTest, TheWindowOpensOnTheCurrentDestination) {
    struct Case {
        int32_t current;
        int32_t button;
        bool pageSetup;
    };
    const Case cases[] = {
        {OutputToPrinter, 1, false},
        {OutputToScreen, 2, false},
        {OutputToFile, 3, true},
        {OutputToPort, 4, true},
        {OutputToClipboard, 5, false},
        {OutputToPreview, 6, false},
        {OutputToDde, 7, false},
        // DDE server data has no button: the printer's is checked.
        {OutputToDdeServer, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        ReportDestinationWindow* window = Open(c.current);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(CheckedButton(window), c.button);
        EXPECT_EQ(PageSetupShown(window), c.pageSetup);
        window->CloseDialog(false);
        DeleteClosedWindows();
    }
}

TEST_F(ReportDestinationTest, ChoosingAButtonShowsThePageSetupOfTheFileAndThePortOnly) {
    ReportDestinationWindow* window = Open(OutputToScreen);
    ASSERT_NE(window, nullptr);
    window->HandleDialogEvent(DialogEvent::Click, 4);
    EXPECT_EQ(window->Chosen(), OutputToPort);
    EXPECT_EQ(CheckedButton(window), 4);
    EXPECT_TRUE(PageSetupShown(window));
    window->HandleDialogEvent(DialogEvent::Click, 5);
    EXPECT_EQ(window->Chosen(), OutputToClipboard);
    EXPECT_FALSE(PageSetupShown(window));
    // Opening it again brings the same window to the front.
    EXPECT_EQ(OpenReportDestinationWindow(), 0);
    EXPECT_EQ(ReportDestinationWindow::Find(), window);
    // The page setup of the chosen destination, owned by the window.
    window->HandleDialogEvent(DialogEvent::Click, 3);
    window->HandleDialogEvent(DialogEvent::Click, FieldDestinationPageSetup);
    auto* page = dynamic_cast<TextPageWindow*>(BuiltInDialog::Find(TextPageWindowKind));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Destination(), OutputToFile);
}

TEST_F(ReportDestinationTest, OkCancelAndLosingActivation) {
    // OK on the clipboard closes the window and makes it current.
    OpenOutputFile();
    ReportDestinationWindow* window = Open(OutputToScreen);
    ASSERT_NE(window, nullptr);
    window->HandleDialogEvent(DialogEvent::Click, 5);
    window->HandleDialogEvent(DialogEvent::Ok, 254);
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToClipboard);
    EXPECT_TRUE(MethodFlag());
    EXPECT_FALSE(OutputFileOpen()) << "OK closes the file and port channels";

    // Cancel changes nothing and clears the flag.
    window = Open(OutputToScreen);
    window->HandleDialogEvent(DialogEvent::Click, 7);
    window->HandleDialogEvent(DialogEvent::Cancel, 255);
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToScreen);
    EXPECT_FALSE(MethodFlag());

    // Clicking outside the window closes it accepted.
    window = Open(OutputToScreen);
    window->HandleDialogEvent(DialogEvent::Click, 6);
    window->OnActivate(false);
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPreview);
    EXPECT_TRUE(MethodFlag());
}

TEST_F(ReportDestinationTest, OkOnThePrinterOpensThePrinterDialogWhichSelectsAPrinter) {
    ReportDestinationWindow* window = Open(OutputToScreen);
    ASSERT_NE(window, nullptr);
    window->HandleDialogEvent(DialogEvent::Click, 1);
    window->HandleDialogEvent(DialogEvent::Ok, 254);
    Pump();
    PrinterChoiceDialog* printers = PrinterChoiceDialog::Find();
    ASSERT_NE(printers, nullptr);
    // The printer dialog took the activation: the destination window closed,
    // accepted.
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    ListFieldBase* list = printers->List(FieldPrinterList);
    int32_t pdf = list->FindLineByText(String255("PDF file,FILE:"));
    ASSERT_GT(pdf, 0);
    list->SetCurrentLine(pdf, true);
    printers->HandleDialogEvent(DialogEvent::DoubleClick, FieldPrinterList);
    DeleteClosedWindows();
    EXPECT_EQ(PrinterChoiceDialog::Find(), nullptr);
    EXPECT_TRUE(MethodFlag());
    String255 device;
    ThePrinterDevice().GetDeviceName(device);
    EXPECT_STREQ(device.CText(), "PDF file,FILE:");
}

TEST_F(ReportDestinationTest, TheDestinationCommands) {
    struct Case {
        int32_t command;
        int32_t destination;
        bool closesFile;
    };
    const Case cases[] = {
        {CommandDestinationScreen, OutputToScreen, true},
        {CommandDestinationPreview, OutputToPreview, true},
        {CommandDestinationClipboard, OutputToClipboard, true},
        {CommandDestinationDde, OutputToDde, true},
        // The page setup of the current destination changes nothing else.
        {CommandDestinationPageSetup, OutputToFile, false},
        // Another command keeps the destination, and closes the channels too.
        {28008, OutputToFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        OpenOutputFile();
        CurrentReportDestination().type = OutputToFile;
        int16_t result = -1;
        EXPECT_TRUE(CommandHost().runOutputCommand(c.command, 0, result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(CurrentReportDestination().type, c.destination);
        EXPECT_EQ(OutputFileOpen(), !c.closesFile);
        CloseChannel(ChannelOutputFile);
    }
    EXPECT_NE(BuiltInDialog::Find(TextPageWindowKind), nullptr);

    // The printer opens the printer dialog; the port, whose dialog is not
    // there, tells that the port is not open.
    CurrentReportDestination().type = OutputToScreen;
    EXPECT_EQ(SelectReportDestination(CommandDestinationPrinter), 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    EXPECT_NE(PrinterChoiceDialog::Find(), nullptr);
    EXPECT_EQ(SelectReportDestination(CommandDestinationPort), 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPort);
    EXPECT_EQ(m_shown, (std::vector<int32_t>{8162}));
    // Command action 90 opens the window.
    int16_t result = -1;
    EXPECT_TRUE(CommandHost().runDialogCommand(DialogActionDestination, 0, result));
    EXPECT_EQ(result, 0);
    EXPECT_NE(ReportDestinationWindow::Find(), nullptr);
}

TEST(PrinterPortLines, EveryPortOfAnEntryIsALine) {
    struct Case {
        const char* value;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"DRV,LPT1:,15,45,FILE:,15,45", {"P,LPT1:", "P,FILE:"}},
        {"DRV", {}},
        {"DRV,,15, ne01:,\\\\server\\queue,7", {"P,ne01:", "P,\\\\server\\queue"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterPortLines("P", c.value), c.lines) << c.value;
    EXPECT_EQ(PrinterPortLines(std::string(300, 'n'), "D,PORT")[0].size(), 255u);
}

TEST_F(ReportDestinationTest, TheWindowWithThePortChosenLooksLikeItsReference) {
    ReportDestinationWindow* window = Open(OutputToPort);
    ASSERT_NE(window, nullptr);
    Pump();
    RECT frame{};
    GetWindowRect(window->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("report_destination_window", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

TEST_F(ReportDestinationTest, ThePrinterDialogLooksLikeItsReference) {
    ASSERT_EQ(OpenPrinterChoiceDialog(nullptr), 0);
    PrinterChoiceDialog* printers = PrinterChoiceDialog::Find();
    ASSERT_NE(printers, nullptr);
    Pump();
    RECT frame{};
    GetWindowRect(printers->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("printer_choice_dialog", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
