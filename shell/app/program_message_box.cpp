#include "shell/app/program_message_box.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/method_errors.h"
#include "platform/display/display.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/dialogs/message_box_dialog.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"

namespace {

constexpr uint8_t CarriageReturn = 13, LineFeed = 10;

MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}

int32_t NormaliseNumber(int32_t number) {
    if (number > LineErrorOffset)
        number -= LineErrorOffset;
    if (number != 0 && (number < 100 || number > 65535))
        number = MessageUnknownError;
    return number;
}

// Marks a message box as showing for its lifetime; a box shown from
// within another leaves the mark on when it ends.
class ShowingMark {
public:
    ShowingMark() : m_before(IsMessageBoxShowing()) { SetMessageBoxShowing(true); }
    ~ShowingMark() { SetMessageBoxShowing(m_before); }
    ShowingMark(const ShowingMark&) = delete;
    ShowingMark& operator=(const ShowingMark&) = delete;

private:
    bool m_before;
};

// The dialog's button set and icon of ShowMessageBox's buttons.
int32_t ButtonSetOf(int16_t buttons) {
    if (buttons == MessageBoxYesNo)
        return MessageButtonsYesNo;
    if (buttons == MessageBoxYesNoDefaultNo)
        return MessageButtonsYesNoDefaultNo;
    return MessageButtonsOk;
}

} // namespace

void ComposeMessageText(int32_t number, const CountedString* insert, CountedString& out) {
    if (insert != nullptr && !insert->IsEmpty()) {
        out.Copy(*insert);
        return;
    }
    number = NormaliseNumber(number);
    out.SetLength(0);
    if (number == 0)
        return;
    if (number == ErrorExplained) {
        out.Copy(SharedErrorText());
        return;
    }
    LoadResourceText(number, out);
}

void AddLineFeedsAfterReturns(CountedString& text) {
    String255 result;
    const uint8_t* bytes = text.Text();
    int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i) {
        result.AppendChar(bytes[i]);
        bool lone = bytes[i] == CarriageReturn && (i + 1 >= length || bytes[i + 1] != LineFeed);
        if (lone && result.Length() < result.Capacity())
            result.AppendChar(LineFeed);
    }
    text.Copy(result);
}

void PrepareMessageBoxText(int32_t number, const CountedString* insert, CountedString& out) {
    ComposeMessageText(number, insert, out);
    if (GetStartupValues().lineFeedsAfterReturns)
        AddLineFeedsAfterReturns(out);
    SplitMessageLines(out);
}

bool ShowMessageBox(bool withoutIcon, bool nearTop, int16_t buttons, bool beep, int32_t number,
                    const CountedString* insert) {
    ShowingMark mark;
    String255 text;
    ComposeMessageText(number, insert, text);
    // A responder reads the message as it was composed.
    if (Responder())
        return Responder()(NormaliseNumber(number), text);
    PrepareMessageBoxText(number, insert, text);

    platform::HWND main = ProgramMainWindow();
    // What the box says goes to standard error as well: without a screen a
    // person may still read it there, and so may a script that started the
    // program.
    std::fprintf(stderr, "%s\n", text.CText());
    if (platform::CurrentDisplay() == platform::DisplayKind::None)
        return false; // no box can show: the default Yes/No answer is taken as No
    DeleteClosedWindows();
    if (main != nullptr)
        platform::DrawMenuBar(main);
    ClearBreakPending();
    if (main != nullptr && platform::IsIconic(main))
        platform::ShowWindow(main, platform::SW_RESTORE);
    int32_t set = ButtonSetOf(buttons);
    int32_t icon = set == MessageButtonsOk ? MessageIconExclamation : MessageIconQuestion;
    intptr_t result =
        RunMessageBoxDialog(main, ResourceLibrary(), withoutIcon, nearTop, set, icon, beep, text.CText());
    return result == platform::IDYES;
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
    Responder() = std::move(responder);
}

int32_t ShowPlatformMessageBox(platform::HWND owner, const char* text, const char* caption, uint32_t type) {
    ShowingMark mark;
    return platform::MessageBox(owner, text, caption, type);
}
