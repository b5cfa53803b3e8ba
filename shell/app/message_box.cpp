/*
 * Composes the text of a message and obtains the answer to it, from the responder when one is
 * installed and otherwise from the button set, after writing the text to standard error. Both
 * kinds of box hold a ShowingMark, the state the main window's timer asks about before it delivers
 * a tick.
 */
#include "shell/app/message_box.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "method/method_errors.h"
#include "platform/gui/message_box.h"
#include "shell/app/main_loop.h"

namespace {

MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}

// A number above LineErrorOffset loses the offset first. What is left must be 0, for no text, or
// lie in 100 to 65535; a remainder of 99 becomes MessageUnknownError.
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
    LoadResourceText(number, out);
}

bool ShowMessageBox(bool, bool, int16_t buttons, bool, int32_t number, const CountedString* insert) {
    String255 text;
    ComposeMessageText(number, insert, text);
    ShowingMark mark;
    if (Responder())
        return Responder()(NormaliseNumber(number), text);
    std::fprintf(stderr, "%s\n", text.CText());
    // Only MessageBoxYesNo has Yes as its default, so the other button sets answer false.
    return buttons == MessageBoxYesNo;
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
    Responder() = std::move(responder);
}

int32_t ShowPlatformMessageBox(platform::HWND owner, const char* text, const char* caption, uint32_t type) {
    ShowingMark mark;
    return platform::MessageBox(owner, text, caption, type);
}
