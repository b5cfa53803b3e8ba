/*
 * Answers small questions about comma lists and the Control key.
 */
#include "notation/core/separator_tests.h"

#include "core/memory/counted_string.h"
#include "core/text/key_code.h"

int32_t FindSeparator(const CountedString& text) {
    return FindChar(',', text);
}

bool IsSeparatorAt(int32_t position, const CountedString& text) {
    // At counts from 1: in "a,b" position 1 finds the comma, and position 0 tests the first
    // character.
    return position >= 0 && position < text.Length() && text.At(position + 1) == ',';
}

bool PeekKeyState() {
    return IsControlDown();
}

bool ReturnTrue(int32_t) {
    return true;
}
