// The printer dialog with a CUPS server of the test's own: each of its
// queues is a line of the list beside the "PDF file" printer, and choosing
// one selects it as the printer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fields/list_field_base.h"
#include "method/run/run_state.h"
#include "output/setup_dialogs.h"
#include "platform/gui/message_queue.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/window_activation.h"
#include "shell/printer/printer_device.h"
#include "tests/platform/cups_server_fixture.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

// Dispatches what is waiting in the queue and returns once it is empty; PeekMessage doesn't wait
// for more.
void Pump() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
}

TEST(PrinterDialogWithCups, EveryQueueIsALineAndChoosingOneSelectsIt) {
#ifndef ZERVA_HAVE_CUPS_TESTS
    GTEST_SKIP() << "built without the CUPS client library";
#else
    CupsServer server;
    // Start answers with an empty string when the server runs, and otherwise with the reason,
    // which becomes the skip message.
    std::string why = server.Start({"ZervaFront", "ZervaBack"});
    if (!why.empty())
        GTEST_SKIP() << why;
    HWND main = nullptr;
    dialog_test::OpenHeadlessMainWindow(main, true);
    // A failed ASSERT inside the helper only leaves the helper, so the test has to look for it
    // here before it goes on.
    ASSERT_FALSE(HasFatalFailure());
    auto texts = std::make_unique<test_support::ResourceLibraryScope>();
    ASSERT_NE(texts->Module(), nullptr);
    RunState().Init();
    // Message boxes are answered by this function instead of by a user, who isn't there to close
    // them.
    SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
    ThePrinterDevice().Shutdown();

    ASSERT_EQ(OpenPrinterChoiceDialog(nullptr), 0);
    Pump();
    PrinterChoiceDialog* printers = PrinterChoiceDialog::Find();
    ASSERT_NE(printers, nullptr);
    ListFieldBase* list = printers->List(FieldPrinterList);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->FindLineByText(String255("PDF file,FILE:")), 0);
    EXPECT_GT(list->FindLineByText(String255("ZervaFront,CUPS:")), 0);
    int32_t back = list->FindLineByText(String255("ZervaBack,CUPS:"));
    // The line number is used in the next two steps, so a queue that isn't found ends the test
    // here.
    ASSERT_GT(back, 0);
    list->SetCurrentLine(back, true);
    // The double click on the list stands for choosing the current line, so that line has to be
    // set first.
    printers->HandleDialogEvent(DialogEvent::DoubleClick, FieldPrinterList);
    // The closed dialog is deleted here, before the lookup expects to find none.
    DeleteClosedWindows();
    EXPECT_EQ(PrinterChoiceDialog::Find(), nullptr);
    EXPECT_NE(RunState().commandFlag, 0);
    String255 device;
    ThePrinterDevice().GetDeviceName(device);
    EXPECT_STREQ(device.CText(), "ZervaBack,CUPS:");

    // The printer device, the responder and the run state outlast this test, so each is put back
    // for the tests that follow in the same process.
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    SetMessageBoxResponder(nullptr);
    RunState().Init();
    texts.reset();
    dialog_test::CloseHeadlessMainWindow(main);
    server.Stop();
#endif
}

} // namespace
