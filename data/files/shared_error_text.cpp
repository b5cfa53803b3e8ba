#include "data/files/shared_error_text.h"

#include "core/memory/counted_string.h"

namespace {

// The message of the prepared error and the error number it explains.
struct SharedErrorRecord {
    String255 text;
    int32_t fileErrorNumber = 0;
};

SharedErrorRecord& Shared() {
    static SharedErrorRecord shared;
    return shared;
}

} // namespace

void SetSharedErrorText(const CountedString& text, int32_t fileErrorNumber) {
    Shared().text.Copy(text);
    Shared().fileErrorNumber = fileErrorNumber;
}

const CountedString& SharedErrorText() {
    return Shared().text;
}

int32_t SharedFileErrorNumber() {
    return Shared().fileErrorNumber;
}
