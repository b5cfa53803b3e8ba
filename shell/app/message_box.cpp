#include "shell/app/message_box.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}

int32_t NormaliseNumber(int32_t number) {
    if (number > 100000)
        number -= 100000;
    if (number != 0 && (number < 100 || number > 65535))
        number = MessageUnknownError;
    return number;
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
    LoadResourceText(number, out);
}

bool ShowMessageBox(bool, bool, int16_t buttons, bool, int32_t number, const CountedString* insert) {
    String255 text;
    ComposeMessageText(number, insert, text);
    if (Responder())
        return Responder()(NormaliseNumber(number), text);
    std::fprintf(stderr, "%s\n", text.CText());
    return buttons == MessageBoxYesNo;
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
    Responder() = std::move(responder);
}
