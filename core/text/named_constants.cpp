/*
 * Reads constants out of resource texts and searches them by value, display text or name. Nothing
 * is cached: each lookup loads the text of its number and cuts the wanted field from it, and a
 * search repeats this number by number, so the lowest match wins. Searches that fail leave the
 * caller's number unchanged.
 */
#include "core/text/named_constants.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

void LoadConstantText(int16_t n, CountedString& out) {
    LoadTextAfterTilde(FirstConstantText + n, out);
}

// Case-blind equality of two texts of the same length.
bool SameText(const CountedString& a, const CountedString& b) {
    // The lengths are compared first because the byte comparison takes a single length for both
    // texts.
    return a.Length() == b.Length() && CompareBytesNoCase(a.Text(), b.Text(), a.Length()) == 0;
}

// Whether text begins with prefix, case-blind.
bool BeginsWith(const CountedString& text, const CountedString& prefix) {
    return prefix.Length() <= text.Length() &&
           CompareBytesNoCase(text.Text(), prefix.Text(), prefix.Length()) == 0;
}

// Deletes up to and including the first ':'; false when there is none.
bool DropField(CountedString& text) {
    // Positions count from 1, so 0 means not found. The text is then emptied, which is how a
    // missing field comes out empty.
    int32_t colon = FindChar(':', text);
    if (colon == 0) {
        text.SetLength(0);
        return false;
    }
    text.Delete(1, colon);
    return true;
}

// Cuts the text before its first ':'.
void CutAtColon(CountedString& text) {
    int32_t colon = FindChar(':', text);
    if (colon > 0)
        text.SetLength(colon - 1);
}

} // namespace

// With "Red:5:Crimson:a:b" field 1 is "Red". Dropping two fields leaves "Crimson:a:b", which field
// 3 cuts to "Crimson"; field 4 drops one more and keeps "a:b", later colons included.
void ConstantFieldOfText(const CountedString& text, int field, CountedString& out) {
    out.Copy(text);
    if (field <= 1) {
        CutAtColon(out);
        return;
    }
    if (!DropField(out) || !DropField(out))
        return;
    if (field == 3)
        CutAtColon(out);
    else
        DropField(out);
}

// Reading stops at the first non-digit: "Red:12x" gives 12, while "Red:-5" gives 0 because a sign
// is no digit.
int32_t ConstantValueOfText(const CountedString& text) {
    if (text.IsEmpty())
        return MissingConstantValue;
    int32_t colon = FindChar(':', text);
    if (colon == 0)
        return 0;
    // Accumulated as a 32-bit word, so that too many digits wrap instead of
    // overflowing.
    uint32_t value = 0;
    for (int i = colon + 1; i <= text.Length() && text.At(i) >= '0' && text.At(i) <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(text.At(i) - '0');
    return static_cast<int32_t>(value);
}

void ConstantName(int16_t n, CountedString& out) {
    String255 text;
    LoadConstantText(n, text);
    ConstantFieldOfText(text, 1, out);
}

int32_t ConstantValue(int16_t n) {
    String255 text;
    LoadConstantText(n, text);
    return ConstantValueOfText(text);
}

void ConstantDisplayText(int16_t n, CountedString& out) {
    String255 text;
    LoadConstantText(n, text);
    ConstantFieldOfText(text, 3, out);
}

void ConstantExtraText(int16_t n, CountedString& out) {
    String255 text;
    LoadConstantText(n, text);
    ConstantFieldOfText(text, 4, out);
}

// A number without a text counts as MissingConstantValue, so a search for that value stops at the
// first gap; a search for 0 also accepts a text without ':'.
bool FindConstantByValue(int16_t first, int16_t last, int32_t value, int16_t& n) {
    for (int16_t k = first; k <= last; ++k) {
        if (ConstantValue(k) == value) {
            n = k;
            return true;
        }
    }
    return false;
}

bool FindConstantByDisplayText(int16_t first, int16_t last, const CountedString& text, int16_t& n) {
    String255 display;
    for (int16_t k = first; k <= last; ++k) {
        ConstantDisplayText(k, display);
        if (SameText(display, text)) {
            n = k;
            return true;
        }
    }
    return false;
}

// Starting from 0 makes the search begin at constant 1, whatever n holds on entry.
bool FindNamedConstant(const CountedString& name, int16_t& n) {
    int16_t k = 0;
    if (!FindNextNamedConstant(name, k, true))
        return false;
    n = k;
    return true;
}

// Passing the found n back in continues the search. With exact false a longer name with a lower
// number is found before the exact one.
bool FindNextNamedConstant(const CountedString& name, int16_t& n, bool exact) {
    String255 candidate;
    for (int16_t k = static_cast<int16_t>(n + 1); k <= ConstantCount; ++k) {
        ConstantName(k, candidate);
        // Without this an empty name would match numbers that have no text.
        if (candidate.IsEmpty())
            continue;
        if (exact ? SameText(candidate, name) : BeginsWith(candidate, name)) {
            n = k;
            return true;
        }
    }
    return false;
}

// Start with n at 0 and repeat until false to visit the constants in ascending order. The whole
// text is tested, so a constant with an empty name still counts.
bool NextConstant(int16_t& n) {
    String255 text;
    for (int16_t k = static_cast<int16_t>(n + 1); k <= ConstantCount; ++k) {
        LoadConstantText(k, text);
        if (!text.IsEmpty()) {
            n = k;
            return true;
        }
    }
    return false;
}
