/*
 * Peels "/" suffixes off the right end of a window name and sorts each into an option flag or a
 * coordinate. Each round takes the text after the last slash, tries it against the option words
 * and then as a number, and shortens the name once the part is understood; an unreadable part
 * therefore ends the loop and stays in the name with its slash. Numbers gather in a local array
 * and are copied out after the loop.
 */
#include "windows/commands/window_position_suffixes.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

// The longest option word compared.
constexpr int OptionWordLength = 15;

void LoadOptionWord(int32_t number, CountedString& out) {
    String255 text;
    LoadResourceText(number, text);
    out.AssignSubstring(text, 1, text.Length() < OptionWordLength ? text.Length() : OptionWordLength);
    out.UpperCase();
}

// A trimmed part as a coordinate: an optional sign and digits, at most
// LargestPositionValue in magnitude.
bool ReadCoordinate(const CountedString& part, int16_t& out) {
    int position = 1;
    bool negative = false;
    // The part must not be empty, since its first character is read before its length is tested;
    // the caller checks this.
    if (part.At(1) == '-' || part.At(1) == '+') {
        negative = part.At(1) == '-';
        ++position;
    }
    if (position > part.Length())
        return false;
    int32_t value = 0;
    for (; position <= part.Length(); ++position) {
        uint8_t c = part.At(position);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value far from overflow, and keeps a written -32767 from
        // passing as PositionNotGiven.
        if (value > LargestPositionValue)
            return false;
    }
    out = static_cast<int16_t>(negative ? -value : value);
    return true;
}

} // namespace

bool WindowPosition::AsksForPlacement() const {
    if (centred || stacked)
        return true;
    for (int16_t value : values)
        if (value != PositionNotGiven)
            return true;
    return false;
}

void ParseWindowPositionSuffixes(CountedString& name, WindowPosition& out) {
    out = WindowPosition{};
    String255 centred, stacked, otherStacked;
    bool wordsLoaded = false;
    int numbers = 0;
    int16_t taken[4] = {PositionNotGiven, PositionNotGiven, PositionNotGiven, PositionNotGiven};
    // Option words do not count towards the four, but after a fourth number nothing further left
    // is read.
    while (numbers < 4) {
        int slash = 0;
        for (int p = name.Length(); p >= 1; --p)
            if (name.At(p) == '/') {
                slash = p;
                break;
            }
        if (slash == 0)
            break;
        String255 part;
        part.AssignSubstring(name, slash + 1, name.Length() - slash);
        part.Trim(true, true);
        part.UpperCase();
        if (!wordsLoaded) {
            LoadOptionWord(TextCentredWord, centred);
            LoadOptionWord(TextStackedWord, stacked);
            LoadOptionWord(TextOtherStackedWord, otherStacked);
            wordsLoaded = true;
        }
        if (!part.IsEmpty() && !centred.IsEmpty() && part.Compare(centred) == 0) {
            out.centred = true;
        } else if (!part.IsEmpty() && ((!stacked.IsEmpty() && part.Compare(stacked) == 0) ||
                                       (!otherStacked.IsEmpty() && part.Compare(otherStacked) == 0))) {
            out.stacked = true;
        } else {
            int16_t value = PositionNotGiven;
            if (!part.IsEmpty() && !ReadCoordinate(part, value))
                break;
            // Each number goes in front of those taken before it.
            for (int n = numbers; n > 0; --n)
                taken[n] = taken[n - 1];
            // For "Name/10/20", 20 is taken first and then pushed to the second place by 10,
            // giving 10, 20 and two values not given.
            taken[0] = value;
            ++numbers;
        }
        name.SetLength(slash - 1);
    }
    for (int n = 0; n < numbers; ++n)
        out.values[n] = taken[n];
}
