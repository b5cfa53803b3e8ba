#include "method/application_error.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

int32_t g_errorCode = 0;
String255& ErrorText() {
    static String255 text;
    return text;
}

} // namespace

void SetErrorCodeAndText(int32_t code) {
    g_errorCode = code;
    LoadResourceText(code, ErrorText());
}

void SetSharedErrorText(const CountedString& text) {
    ErrorText().Copy(text);
}

int32_t ApplicationErrorCode() { return g_errorCode; }

const CountedString& ApplicationErrorText() { return ErrorText(); }
