// The report destination window and the destination menu's commands on the
// headless desktop: the radio button of the current destination, the page
// setup button of the file and the port, OK, cancel and losing activation,
// the printer dialog it opens; the printers' lines; the looks of both
// windows.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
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
#include "shell/app/settings_store.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

// Drives the report destination window, the printer, port and font size dialogs and the
// destination commands with dialog events, and checks what they leave behind. SetUp makes the
// headless desktop, the resource texts and a temporary folder. A test sets the current
// destination, opens a dialog and then reads the destination, the flag in RunState and the output
// channels. These are global, so TearDown closes the dialogs and the file channel and puts the
// destination back. A derived fixture adds a terminal for the port.
class ReportDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        // A failed ASSERT in a called function returns from that function alone, so the failure
        // has to be asked for here before the rest of SetUp relies on the window.
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        RunState().Init();
        m_previous = CurrentReportDestination();
        // The responder answers true for the program's message boxes and keeps their numbers, so a
        // test can tell which errors were raised and how often. It captures this, which is why
        // TearDown removes it before the fixture goes.
        SetMessageBoxResponder([this](int32_t number, const CountedString&) {
            m_shown.push_back(number);
            return true;
        });
        // mkdtemp writes the folder's real name over the six X characters, so the pattern has to
        // be a writable array and not a string literal.
        char pattern[] = "/tmp/zerva-destination-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    void TearDown() override {
        // Several tests end with dialogs still open. They are closed unaccepted and deleted while
        // the texts and the main window they were opened with still exist.
        for (int32_t kind :
             {ReportDestinationWindowKind, PrinterChoiceDialogKind, TextPageWindowKind, FontSizeDialogKind})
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
    // Takes messages until the queue is empty and does not wait for new ones; a message posted by
    // a handler during the loop is taken as well.
    static void Pump() {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    // The destination has to be set before the window opens, because the window takes its first
    // checked button from it. Pending messages are run before the window is looked up and handed
    // back.
    ReportDestinationWindow* Open(int32_t current) {
        CurrentReportDestination().type = current;
        EXPECT_EQ(OpenReportDestinationWindow(), 0);
        Pump();
        return ReportDestinationWindow::Find();
    }
    // Gives the number of the checked button, 0 when none is checked and -1 when several are, so a
    // match with one number also proves the others clear. With 2 and 5 checked the value goes from
    // 0 to 2 and then to -1.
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
    // CheckChannelOpen gives 0 for an open channel, so the result is turned round here.
    static bool OutputFileOpen() { return CheckChannelOpen(ChannelOutputFile, true) == 0; }
    // The flag the dialogs leave behind: set after OK or a lost activation, clear after a cancel
    // or a refused port.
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
        // Opening while a window exists would bring that same window forward, so it is closed and
        // deleted before the next case.
        window->CloseDialog(false);
        DeleteClosedWindows();
    }
}

TEST_F(ReportDestinationTest, ChoosingAButtonShowsThePageSetupOfTheFileAndThePortOnly) {
    ReportDestinationWindow* window = Open(OutputToScreen);
    ASSERT_NE(window, nullptr);
    // The event goes straight to the window with the button's number as the child; 4 is the port,
    // as in the table of the first test.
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
    // dynamic_cast gives null both when no such dialog is open and when the one found has another
    // type, and the assertion below catches either.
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
    // The step before left the flag set, so the clear flag below is a change. The destination
    // stays on the screen although button 7 was clicked, since a click alone does not make its
    // choice current.
    window->HandleDialogEvent(DialogEvent::Cancel, 255);
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToScreen);
    EXPECT_FALSE(MethodFlag());

    // Clicking outside the window closes it accepted.
    window = Open(OutputToScreen);
    window->HandleDialogEvent(DialogEvent::Click, 6);
    // The loss of activation is delivered directly instead of through another window. It counts as
    // OK, so the preview chosen with button 6 becomes current.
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
    // The messages run here let the new printer dialog take the activation, which closes the
    // destination window without a further event from the test.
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
    // A double click on the line accepts the dialog, so no OK event follows.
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
        // The channel and the destination are set anew for each command, so a case depends on
        // nothing the one before it changed. The result starts at -1, which makes the expected 0
        // one that the call has written.
        OpenOutputFile();
        CurrentReportDestination().type = OutputToFile;
        int16_t result = -1;
        EXPECT_TRUE(CommandHost().runOutputCommand(c.command, 0, result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(CurrentReportDestination().type, c.destination);
        EXPECT_EQ(OutputFileOpen(), !c.closesFile);
        // The page setup case leaves the file open, so it is closed here to let the next case open
        // it afresh.
        CloseChannel(ChannelOutputFile);
    }
    // This is the page opened by the page setup command inside the loop; the command that followed
    // it did not close it.
    EXPECT_NE(BuiltInDialog::Find(TextPageWindowKind), nullptr);

    // The printer opens the printer dialog, the port the port dialog.
    CurrentReportDestination().type = OutputToScreen;
    EXPECT_EQ(SelectReportDestination(CommandDestinationPrinter), 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPrinter);
    EXPECT_NE(PrinterChoiceDialog::Find(), nullptr);
    EXPECT_EQ(SelectReportDestination(CommandDestinationPort), 0);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPort);
    EXPECT_NE(PortSetupDialog::Find(), nullptr);
    // Covers the loop as well, since the numbers are collected from SetUp on: no command so far
    // has raised a message.
    EXPECT_TRUE(m_shown.empty());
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
    // The first part of a value is the driver and makes no line. Empty parts and plain numbers are
    // passed over and a space before a port is dropped: in the third case the empty part, 15 and 7
    // vanish, which leaves ne01: and the queue. A driver alone and an empty value give an empty
    // list.
    const Case cases[] = {
        {"DRV,LPT1:,15,45,FILE:,15,45", {"P,LPT1:", "P,FILE:"}},
        {"DRV", {}},
        {"DRV,,15, ne01:,\\\\server\\queue,7", {"P,ne01:", "P,\\\\server\\queue"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterPortLines("P", c.value), c.lines) << c.value;
    // The name alone has 300 characters, so the line is expected to be cut at 255, which leaves no
    // room for the comma and the port.
    EXPECT_EQ(PrinterPortLines(std::string(300, 'n'), "D,PORT")[0].size(), 255u);
}

TEST_F(ReportDestinationTest, TheWindowWithThePortChosenLooksLikeItsReference) {
    ReportDestinationWindow* window = Open(OutputToPort);
    ASSERT_NE(window, nullptr);
    Pump();
    RECT frame{};
    // The comparison wants screen coordinates, which GetWindowRect gives with the frame included.
    // The 20 lets two per cent of the pixels differ, twice the default.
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

// The port dialog over a pseudo-terminal named as COM1.
class SetupDialogsTest : public ReportDestinationTest {
protected:
    void SetUp() override {
        ReportDestinationTest::SetUp();
        if (HasFatalFailure())
            return;
        // The store is set up on the temporary folder with the registry off before
        // WriteSettingText runs, so the port entry below goes through this configuration.
        std::filesystem::create_directories(m_folder + "/program");
        SettingsStoreConfig config;
        config.registryMode = false;
        config.productName = "Zerva";
        config.programFolder = m_folder + "/program/";
        config.iniFileName = "zerva.ini";
        config.settingsFileName = "zerva.set";
        ConfigureSettingsStore(config);
        char name[256] = {};
        // openpty fills name with the path of the slave side. Entered as COM1 under Ports, it
        // makes the dialog's first line open that terminal, while m_slave stays open for reading
        // back the settings the port received.
        ASSERT_EQ(::openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        ASSERT_TRUE(WriteSettingText("Ports", "COM1", name));
        // The remembered port is shared by the whole program. It is kept for TearDown and then
        // reset, so a test meets a dialog with nothing remembered.
        m_remembered = RememberedPort();
        RememberedPort() = RememberedPortSettings{};
    }
    void TearDown() override {
        if (PortSetupDialog* open = PortSetupDialog::Find())
            open->CloseDialog(false);
        // The channel is closed before the two ends of the terminal. TearDown also runs when SetUp
        // stopped before openpty, which the -1 in the descriptors tells, and the base TearDown
        // comes last because it removes the folder.
        CloseChannel(ChannelPort);
        RememberedPort() = m_remembered;
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
        ReportDestinationTest::TearDown();
    }
    PortSetupDialog* OpenPorts(VisualObject* owner = nullptr) {
        EXPECT_EQ(OpenPortSetupDialog(owner), 0);
        Pump();
        return PortSetupDialog::Find();
    }
    static std::string FieldText(BuiltInDialog* dialog, int32_t identifier) {
        String255 text;
        dialog->GetFieldText(identifier, text);
        return text.CText();
    }
    // The seven bits, even parity, two stop bits and hardware handshake of
    // the test, at the rate typed.
    static void SetLine(PortSetupDialog* dialog, const char* rate) {
        // The rate goes in as text, so a test can also type one that is no number, such as abc.
        dialog->SetFieldText(FieldPortRate, String255(rate));
        for (int32_t field : {FieldSevenBits, FieldEvenParity, FieldTwoStopBits, FieldHardwareHandshake})
            dialog->Button(field)->SetChecked(true);
    }
    static bool PortOpen() { return CheckChannelOpen(ChannelPort, true) == 0; }

    int m_master = -1;
    int m_slave = -1;
    RememberedPortSettings m_remembered;
};

TEST_F(SetupDialogsTest, ThePortsLineSettingsReachTheTerminal) {
    PortSetupDialog* dialog = OpenPorts();
    ASSERT_NE(dialog, nullptr);
    // Nothing remembered yet: the first line, and the line of any other rate.
    EXPECT_EQ(dialog->List(FieldPortList)->CurrentLine(), 1);
    EXPECT_EQ(FieldText(dialog, FieldPortRate), "9600");
    SetLine(dialog, "19200");
    // The line the dialog hands to the port. A pseudo-terminal keeps eight
    // bits without parity whatever it is given, so those two are seen here.
    dialog->HandleDialogEvent(DialogEvent::Ok, 254);
    // The dialog can still be read after OK because DeleteClosedWindows has not run yet; after
    // that call the test goes through Find.
    EXPECT_EQ(dialog->LineState().ByteSize, 7);
    EXPECT_EQ(dialog->LineState().Parity, platform::EVENPARITY);
    DeleteClosedWindows();
    EXPECT_EQ(PortSetupDialog::Find(), nullptr);
    EXPECT_TRUE(MethodFlag());
    ASSERT_TRUE(PortOpen());
    termios line{};
    // Line settings belong to the terminal and not to one descriptor, so what the port set is seen
    // through the test's own slave descriptor.
    ASSERT_EQ(::tcgetattr(m_slave, &line), 0);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B19200));
    // Remembered for the next dialog.
    CloseChannel(ChannelPort);
    dialog = OpenPorts();
    ASSERT_NE(dialog, nullptr);
    // A fresh dialog showed 9600 above, so 19200 can only come from the settings remembered at the
    // OK.
    EXPECT_EQ(FieldText(dialog, FieldPortRate), "19200");
    EXPECT_TRUE(dialog->Button(FieldHardwareHandshake)->IsChecked());
    EXPECT_TRUE(dialog->Button(FieldSevenBits)->IsChecked());
}

TEST_F(SetupDialogsTest, ARateThePortRefusesLeavesItClosedAndTheDialogOpen) {
    PortSetupDialog* dialog = OpenPorts();
    ASSERT_NE(dialog, nullptr);
    SetLine(dialog, "abc");
    // The flag is set beforehand, so finding it clear afterwards shows that the refused OK cleared
    // it.
    RunState().commandFlag = 1;
    dialog->HandleDialogEvent(DialogEvent::Ok, 254);
    DeleteClosedWindows();
    // Asked after DeleteClosedWindows, so the same pointer here means that the refused OK did not
    // close the dialog.
    EXPECT_EQ(PortSetupDialog::Find(), dialog);
    EXPECT_FALSE(PortOpen());
    EXPECT_FALSE(MethodFlag());
    EXPECT_EQ(m_shown, (std::vector<int32_t>{ErrorPortSettingsRefused}));
    // Corrected, the same dialog opens the port.
    SetLine(dialog, "2400");
    dialog->HandleDialogEvent(DialogEvent::Ok, 254);
    DeleteClosedWindows();
    EXPECT_EQ(PortSetupDialog::Find(), nullptr);
    EXPECT_TRUE(PortOpen());
}

TEST_F(SetupDialogsTest, ALineThatIsNoSerialPortGreysTheRate) {
    // The rate is set before the dialog opens, since the dialog fills its field from the
    // remembered settings at that moment.
    RememberedPort().baudRate = 57600;
    PortSetupDialog* dialog = OpenPorts();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, FieldPortRate), "57600");
    ListFieldBase* list = dialog->List(FieldPortList);
    int32_t lpt = list->FindLineByText(String255("LPT1"));
    ASSERT_EQ(lpt, 5);
    list->SetCurrentLine(lpt, true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldPortList);
    EXPECT_TRUE(dialog->FindChild(FieldPortRate, true)->IsDisabled());
    list->SetCurrentLine(1, true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldPortList);
    EXPECT_FALSE(dialog->FindChild(FieldPortRate, true)->IsDisabled());
    struct Case {
        uint32_t rate;
        int32_t line;
    };
    for (Case c :
         {Case{110, 1}, Case{7200, 10}, Case{9600, 11}, Case{19200, 12}, Case{57600, 14}, Case{0, 11}})
        EXPECT_EQ(RateLineOf(c.rate), c.line) << c.rate;
}

TEST_F(SetupDialogsTest, ThePortChosenInTheDestinationWindowBecomesTheDestination) {
    ReportDestinationWindow* window = Open(OutputToScreen);
    ASSERT_NE(window, nullptr);
    window->HandleDialogEvent(DialogEvent::Click, 4);
    window->HandleDialogEvent(DialogEvent::Ok, 254);
    // After this the port dialog is the one in front, so the next OK goes to it. Its line settings
    // are what finally open the port.
    Pump();
    PortSetupDialog* dialog = PortSetupDialog::Find();
    ASSERT_NE(dialog, nullptr);
    SetLine(dialog, "4800");
    dialog->HandleDialogEvent(DialogEvent::Ok, 254);
    DeleteClosedWindows();
    EXPECT_EQ(ReportDestinationWindow::Find(), nullptr);
    EXPECT_EQ(CurrentReportDestination().type, OutputToPort);
    EXPECT_TRUE(PortOpen());
}

TEST_F(SetupDialogsTest, ThePortDialogLooksLikeItsReference) {
    PortSetupDialog* dialog = OpenPorts();
    ASSERT_NE(dialog, nullptr);
    Pump();
    RECT frame{};
    GetWindowRect(dialog->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("port_setup_dialog", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

TEST(FontSizes, ARasterFontOffersTheSizesItHasUpTo60And72) {
    struct Case {
        std::vector<RasterFontMetrics> fonts;
        std::vector<int32_t> sizes;
    };
    // At 96 dots an inch: 11, 13 and 16 dots make 8, 10 and 12 points, 128
    // dots 96 points, 96 dots 72 points; the leading does not count.
    const Case cases[] = {
        {{{16, 0}, {11, 0}, {13, 0}, {13, 0}}, {8, 10, 12}},
        {{{11, 0}, {128, 0}}, {8}},
        {{{99, 3}, {0, 0}}, {72}},
        {{}, {}},
    };
    // A height less its leading is turned into points at 72 to the inch and rounded: 11 * 72 / 96
    // = 8.25 gives 8, and 13 * 72 / 96 = 9.75 gives 10. The repeated 13 is offered once, the zero
    // height gives nothing, and the result rises although 16 came first.
    for (const Case& c : cases)
        EXPECT_EQ(RasterFontSizes(c.fonts, 96), c.sizes);
    EXPECT_EQ(ScalableFontSizes().size(), 18u);
}

TEST_F(ReportDestinationTest, TheFontSizeDialogChecksTheSizeTypedAndOffersTheFontsSizes) {
    ASSERT_EQ(OpenFontSizeDialog(0, 12, false, nullptr, nullptr), 0);
    FontSizeDialog* dialog = FontSizeDialog::Find();
    ASSERT_NE(dialog, nullptr);
    Pump();
    ListFieldBase* sizes = dialog->List(FieldFontSizes);
    // 18 is also the count of ScalableFontSizes checked above. The opening size 12 is among the
    // lines and is therefore the current one.
    ASSERT_EQ(sizes->LineCount(), 18);
    String255 text;
    sizes->GetLineText(sizes->CurrentLine(), text);
    EXPECT_STREQ(text.CText(), "12");
    // 0 and 501 are numbers out of range, while x and the empty text are no numbers at all.
    // Leaving the field starts the check, and each of the four is expected to raise one message.
    for (const char* typed : {"0", "501", "x", ""}) {
        dialog->SetFieldText(FieldFontSize, String255(typed));
        dialog->HandleDialogEvent(DialogEvent::LeaveField, FieldFontSize);
    }
    EXPECT_EQ(m_shown, (std::vector<int32_t>(4, ErrorBadFontSize)));
    dialog->SetFieldText(FieldFontSize, String255("24"));
    dialog->HandleDialogEvent(DialogEvent::LeaveField, FieldFontSize);
    sizes->GetLineText(sizes->CurrentLine(), text);
    EXPECT_STREQ(text.CText(), "24");
    // A size the font has not is typed: no line is current.
    dialog->SetFieldText(FieldFontSize, String255("13"));
    dialog->HandleDialogEvent(DialogEvent::LeaveField, FieldFontSize);
    EXPECT_EQ(sizes->CurrentLine(), 0);
    sizes->SetCurrentLine(3, true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldFontSizes);
    dialog->GetFieldText(FieldFontSize, text);
    EXPECT_STREQ(text.CText(), "9");
    // Opening it again closes the open one first: the dialog found is a new
    // one, at the new size (the old one showed 9; a new dialog may reuse its
    // address, so the text tells them apart).
    ASSERT_EQ(OpenFontSizeDialog(0, 8, true, nullptr, nullptr), 0);
    ASSERT_NE(FontSizeDialog::Find(), nullptr);
    FontSizeDialog::Find()->GetFieldText(FieldFontSize, text);
    EXPECT_STREQ(text.CText(), "8");
    FontSizeDialog::Find()->OnActivate(false);
    DeleteClosedWindows();
    EXPECT_EQ(FontSizeDialog::Find(), nullptr);
}

TEST_F(ReportDestinationTest, TheFontSizeDialogLooksLikeItsReference) {
    // The size is part of the picture, so the reference holds for a dialog opened at 10.
    ASSERT_EQ(OpenFontSizeDialog(0, 10, false, nullptr, nullptr), 0);
    FontSizeDialog* dialog = FontSizeDialog::Find();
    ASSERT_NE(dialog, nullptr);
    Pump();
    RECT frame{};
    GetWindowRect(dialog->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("font_size_dialog", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
