// The text page setup window: what a page settings word shows, the word
// the fields give back, and the window on the current destination and on
// the file and port destinations, which keep their words in the settings
// record.
#include <string>

#include "core/host/command_host.h"
#include "core/host/program_state.h"
#include "fields/text_button_control.h"
#include "output/report_settings.h"
#include "output/text_page_window.h"
#include "platform/gui/window_placement.h"
#include "shell/app/application_record.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

// Checks the packing of page length, form feed and line width in one settings word, first through
// the two conversion functions and then through the window itself. Word builds the expected values
// without masking, so a length must stay below the form feed bit. The window tests set the global
// current destination, open the window, change its fields, send it dialog events and read the
// destination back. The fixture saves that destination and the two words in the settings record,
// and restores them afterwards.
uint32_t Word(uint32_t length, bool formFeed, uint32_t width) {
    return length | (formFeed ? PageSettingsFormFeed : 0) | (width << PageSettingsWidthShift);
}

TEST(TextPageWindowWords, WhatAWordShowsAndWhatTheFieldsGive) {
    struct Case {
        uint32_t word;
        bool lengthOn;
        bool formFeed;
        int32_t length;
        bool widthOn;
        int32_t width;
    };
    // A zero length or width means off, yet the field still shows a default: 0 gives 66 and 80
    // with both boxes clear. Form feed is independent of the length, as Word(0, true, 40) shows 66
    // lines, length off and form feed on.
    for (Case c : {Case{0, false, false, 66, false, 80},
                   {Word(60, true, 132), true, true, 60, true, 132},
                   {Word(0, true, 40), false, true, 66, true, 40},
                   {Word(1023, false, 0), true, false, 1023, false, 80}}) {
        SCOPED_TRACE(c.word);
        TextPageShown shown = ShowTextPage(c.word);
        EXPECT_EQ(shown.lengthOn, c.lengthOn);
        EXPECT_EQ(shown.formFeed, c.formFeed);
        EXPECT_EQ(shown.length, c.length);
        EXPECT_EQ(shown.widthOn, c.widthOn);
        EXPECT_EQ(shown.width, c.width);
    }
    struct Fields {
        bool lengthOn;
        bool formFeed;
        const char* length;
        bool widthOn;
        const char* width;
        uint32_t word;
    };
    // Text that is not wholly a number gives 0, so "9x" does not become 9. A field whose box is
    // clear is ignored whatever it holds. 1234 is above 1023 and gives 0; cutting it to ten bits
    // would have given 210.
    for (Fields f : {Fields{false, false, "66", false, "80", 0},
                     {true, false, "50", true, "120", Word(50, false, 120)},
                     {true, true, "abc", true, "9x", Word(0, true, 0)},
                     {false, true, "50", true, "", Word(0, true, 0)},
                     {true, false, "1234", false, "80", 0}}) {
        SCOPED_TRACE(std::string(f.length) + "/" + f.width);
        EXPECT_EQ(
            TextPageFromFields(f.lengthOn, f.formFeed, String255(f.length), f.widthOn, String255(f.width)),
            f.word);
    }
}

class TextPageWindowTest : public testing::Test {
protected:
    void SetUp() override {
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        // A fatal failure inside the helper returns only from the helper, so it has to be looked
        // for here before going on.
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        // The settings record that keeps the file's and the port's words.
        m_application = std::make_unique<ApplicationRecord>(&m_status);
        // The destination and both words outlive a test, so they are noted before a test changes
        // them. Destination 2 is the file and 3 is the port.
        m_saved = CurrentReportDestination();
        m_savedFile = DestinationPageSettings(2);
        m_savedPort = DestinationPageSettings(3);
    }
    void TearDown() override {
        // A test that stopped early can leave its window open. It is closed as not accepted and
        // deleted while the application record and the texts still exist.
        if (BuiltInDialog* window = BuiltInDialog::Find(TextPageWindowKind))
            window->CloseDialog(false);
        DeleteClosedWindows();
        CurrentReportDestination() = m_saved;
        // The words go back before the application record is released, because that record keeps
        // them.
        SetSettingsWord(SettingsFilePageWordOffset, m_savedFile);
        SetSettingsWord(SettingsPortPageWordOffset, m_savedPort);
        m_application.reset();
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
    }
    // Writes the word low byte first, so 0x01020304 is stored as 04, 03, 02, 01 from the offset
    // upwards.
    static void SetSettingsWord(int32_t offset, uint32_t word) {
        for (int32_t i = 0; i < 4; ++i)
            ProgramState().settings.setSettingsByte(offset + i, static_cast<uint8_t>(word >> (8 * i)));
    }
    // Looks the window up afresh at each call and gives null once it has closed, which is how the
    // tests see that it is gone. Field and Type use the result unchecked, so they need an open
    // window.
    static TextPageWindow* Window() {
        return dynamic_cast<TextPageWindow*>(BuiltInDialog::Find(TextPageWindowKind));
    }
    static std::string Field(int32_t identifier) {
        String255 text;
        Window()->GetFieldText(identifier, text);
        return text.CText();
    }
    static void Type(int32_t identifier, const char* text) {
        Window()->SetFieldText(identifier, String255(text));
    }

    HWND m_main = nullptr;
    std::unique_ptr<test_support::ResourceLibraryScope> m_texts;
    // The application record is given this variable's address, so it is declared first and
    // outlives the record.
    int16_t m_status = 0;
    std::unique_ptr<ApplicationRecord> m_application;
    ReportDestination m_saved;
    uint32_t m_savedFile = 0, m_savedPort = 0;
};

TEST_F(TextPageWindowTest, NoLengthAndNoWidthShow66And80AndOkStoresZeroAgain) {
    CurrentReportDestination() = ReportDestination{0, 0};
    // Starts at -1 so that the 0 expected below must have been written by the command.
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(94, 0, result));
    EXPECT_EQ(result, 0);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->Button(FieldPageLengthOn)->IsChecked());
    EXPECT_FALSE(Window()->Button(FieldLineWidthOn)->IsChecked());
    EXPECT_EQ(Field(FieldPageLength), "66");
    EXPECT_EQ(Field(FieldLineWidth), "80");
    EXPECT_TRUE(Window()->FindChild(FieldPageLength, true)->IsDisabled());
    EXPECT_TRUE(Window()->FindChild(FieldLineWidthLabel, true)->IsDisabled());
    Window()->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(Window(), nullptr);
    // The 66 and 80 on show are defaults for display; with both boxes clear, OK must not store
    // them.
    EXPECT_EQ(CurrentReportDestination().pageSettings, 0u);
}

TEST_F(TextPageWindowTest, TheFileAndThePortShowAndKeepTheirOwnWords) {
    struct Case {
        int16_t destination;
        int32_t offset;
    };
    for (Case c : {Case{2, SettingsFilePageWordOffset}, {3, SettingsPortPageWordOffset}}) {
        SCOPED_TRACE(c.destination);
        // Both words are set again in each round, because OK in the round before has rewritten one
        // of them.
        SetSettingsWord(SettingsFilePageWordOffset, Word(40, false, 0));
        SetSettingsWord(SettingsPortPageWordOffset, Word(0, true, 96));
        // 11 and 11 match neither stored word, so the check after opening fails if the window
        // keeps this word instead of copying the destination's own.
        CurrentReportDestination() = ReportDestination{c.destination, Word(11, false, 11)};
        ASSERT_EQ(OpenDialogWindow94Default(), 0);
        ASSERT_NE(Window(), nullptr);
        uint32_t kept = c.destination == 2 ? Word(40, false, 0) : Word(0, true, 96);
        EXPECT_EQ(CurrentReportDestination().pageSettings, kept) << "copied from the destination's own word";
        TextPageShown shown = ShowTextPage(kept);
        EXPECT_EQ(Window()->Button(FieldPageLengthOn)->IsChecked(), shown.lengthOn);
        EXPECT_EQ(Field(FieldPageLength), std::to_string(shown.length));
        // The page length turned on at 72 lines, the width at 132.
        Window()->Button(FieldPageLengthOn)->SetChecked(true);
        // Setting the box sends no click by itself here, so the event follows, and the length
        // field must then be enabled. The width box gets no click, yet OK must still store 132.
        Window()->HandleDialogEvent(DialogEvent::Click, FieldPageLengthOn);
        EXPECT_FALSE(Window()->FindChild(FieldPageLength, true)->IsDisabled());
        Type(FieldPageLength, "72");
        Window()->Button(FieldLineWidthOn)->SetChecked(true);
        Type(FieldLineWidth, "132");
        Window()->HandleDialogEvent(DialogEvent::Ok, 0);
        // The form feed box is not touched, so the port keeps the form feed of its starting word
        // and the file stays without one.
        uint32_t stored = Word(72, c.destination == 3, 132);
        EXPECT_EQ(CurrentReportDestination().pageSettings, stored);
        EXPECT_EQ(DestinationPageSettings(c.destination), stored);
        uint32_t other = c.destination == 2 ? DestinationPageSettings(3) : DestinationPageSettings(2);
        EXPECT_EQ(other, c.destination == 2 ? Word(0, true, 96) : Word(40, false, 0)) << "the other is left";
    }
}

TEST_F(TextPageWindowTest, CancelStoresNothingAndTheWindowIsTransient) {
    CurrentReportDestination() = ReportDestination{0, Word(50, false, 70)};
    ASSERT_EQ(OpenDialogWindow94(nullptr, 0), 0);
    Type(FieldPageLength, "10");
    Window()->HandleDialogEvent(DialogEvent::Cancel, 0);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(CurrentReportDestination().pageSettings, Word(50, false, 70));
    // Opened a second time to show that closing all transient windows drops the typed 10 just as
    // Cancel did.
    ASSERT_EQ(OpenDialogWindow94(nullptr, 0), 0);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->m_nativeWindow->m_transient, 1);
    Type(FieldPageLength, "10");
    CloseTransientWindows();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(CurrentReportDestination().pageSettings, Word(50, false, 70))
        << "closed with the transient windows, as a cancel";
}

TEST_F(TextPageWindowTest, ItLooksLikeItsReference) {
    CurrentReportDestination() = ReportDestination{0, Word(60, true, 0)};
    ASSERT_EQ(OpenDialogWindow94(nullptr, 0), 0);
    MSG message;
    // Waiting messages are dispatched first, so that pending paints reach the screen before it is
    // compared.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    RECT frame{};
    GetWindowRect(Window()->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("text_page_window", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
