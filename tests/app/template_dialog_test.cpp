// Dialogs from the resource library's templates, and the measuring of the
// dialog units at start-up.
#include <gtest/gtest.h>

#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/messages.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/platform_startup.h"
#include "shell/dialogs/template_dialog.h"

namespace {

using namespace platform;

class TemplateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override { FreeLibrary(library); }
    ModuleRecord* library = nullptr;
};

// Notes the messages it gets and ends with 7 on WM_INITDIALOG.
class EndingDialog : public TemplateDialog {
public:
    intptr_t HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
        TemplateDialog::HandleDialogMessage(dialog, message, wParam, lParam);
        if (message == WM_INITDIALOG) {
            initialised = true;
            EndDialog(dialog, 7);
            return 1;
        }
        return 0;
    }
    bool initialised = false;
};

TEST_F(TemplateDialogTest, RunsTheTemplateWithItsObjectAndAnswersTheEndResult) {
    EndingDialog dialog;
    EXPECT_EQ(RunTemplateDialog(nullptr, library, MeasuringDialogTemplate, 1, dialog), 7);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.m_title, "ZERVA 7");
    EXPECT_EQ(dialog.m_instance, library);

    EndingDialog missing;
    EXPECT_EQ(RunTemplateDialog(nullptr, library, 1, 0, missing), -1);
    EXPECT_FALSE(missing.initialised);
    EXPECT_EQ(RunTemplateDialog(nullptr, nullptr, MeasuringDialogTemplate, 0, missing), -1);
}

TEST_F(TemplateDialogTest, StartUpMeasuresFourByEightDialogUnits) {
    int16_t status = 0;
    PlatformLayer layer(&status);
    layer.m_resourceLibrary = library;
    CreateStartupGraphics(layer, 0);
    const DialogCharacterSize& size = MeasuredCharacterSize();
    EXPECT_GT(size.width, 2);
    EXPECT_GT(size.height, size.width);
    EXPECT_EQ(size.width16, size.width * 16);
    EXPECT_EQ(size.height16, size.height * 16);
}

} // namespace
