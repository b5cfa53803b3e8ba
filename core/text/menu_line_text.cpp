/*
 * Takes a menu line apart from its end, each step shortening the text so that the next finds its
 * own mark last: command number, style mark, then shortcut.
 */
#include "core/text/menu_line_text.h"

#include "core/memory/counted_string.h"

namespace {

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool IsStyleLetter(uint8_t c) {
    return c == 'B' || c == 'I' || c == 'O' || c == 'S' || c == 'U';
}

// Takes the trailing command number off the text.
void TakeCommand(CountedString& text, MenuLineParts& parts) {
    int length = text.Length();
    int first = length + 1;
    while (first > 1 && IsDigit(text.At(first - 1)))
        --first;
    int digits = length + 1 - first;
    // Nine digits stay below 2^31, so the sum cannot overflow; a longer run leaves text and parts
    // untouched.
    if (digits == 0 || digits > MaximumMenuCommandDigits)
        return;
    int32_t number = 0;
    for (int i = first; i <= length; ++i)
        number = number * 10 + (text.At(i) - '0');
    parts.command = number;
    int end = first - 1;
    if (end >= 1 && text.At(end) == '*') {
        parts.submenuTextId = number;
        --end;
    }
    while (end >= 1 && text.At(end) == ' ')
        --end;
    text.SetLength(end);
}

} // namespace

MenuLineParts ParseMenuLineText(CountedString& text, bool withCommand) {
    MenuLineParts parts;
    if (withCommand)
        TakeCommand(text, parts);
    int length = text.Length();
    if (length >= 2 && text.At(length - 1) == '<' && IsStyleLetter(text.At(length)))
        text.SetLength(length - 2);
    // The style mark must be gone by now, or it would count as part of the shortcut.
    parts.shortcut.FromMenuShortcut(text);
    // A separator loses its text but keeps the command and shortcut already read.
    if (text.Length() >= 1 && text.At(1) == '-')
        text.SetLength(0);
    return parts;
}
