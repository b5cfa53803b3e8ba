// The texts that pictures and masks read: colour constants by name and the
// texts of parse errors.
#include "core/memory/counted_string.h"
#include "core/text/named_constants.h"
#include "core/text/resource_text.h"
#include "core/values/input_mask.h"
#include "core/values/picture_section.h"

namespace {

// Searches just the constants from FirstColourConstant to LastColourConstant, so the name of a
// constant outside that range does not count as a colour. The search gives a constant's number,
// and ConstantValue turns that into the colour. An empty name or one that is not found leaves
// colour as it was.
bool FindColourConstant(const uint8_t* name, int length, int32_t& colour) {
    if (length <= 0)
        return false;
    String255 text;
    text.SetBytes(name, length);
    int16_t n = 0;
    if (!FindConstantByDisplayText(static_cast<int16_t>(FirstColourConstant),
                                   static_cast<int16_t>(LastColourConstant), text, n))
        return false;
    colour = ConstantValue(n);
    return true;
}

} // namespace

// The name is tried whole before the k is dropped, and the retry needs two characters so that
// something is left to look up: "kRed" is searched again as "Red" with length 3.
bool FindColourByName(const uint8_t* name, int length, int32_t& colour) {
    if (FindColourConstant(name, length, colour))
        return true;
    // "[kRed]" names the same colour as "[Red]".
    if (length >= 2 && (name[0] == 'k' || name[0] == 'K'))
        return FindColourConstant(name + 1, length - 1, colour);
    return false;
}

void PictureErrorText(int32_t errorText, uint8_t errorCharacter, CountedString& out) {
    LoadResourceText(errorText, out);
    // Character 0 means the error names no character; a "$" in the text then stays as it is.
    if (errorCharacter != 0) {
        CountedText<1> character;
        character.AppendChar(errorCharacter);
        out.SubstituteDollar(character);
    }
}

bool PictureValidity(bool parsedWell, bool tooLong, const PictureSection* failed, CountedString& errorText) {
    errorText.SetLength(0);
    if (parsedWell)
        return true;
    if (tooLong)
        PictureErrorText(ErrorPictureTooLong, 0, errorText);
    else if (failed != nullptr)
        PictureErrorText(failed->errorText, failed->errorCharacter, errorText);
    return false;
}

bool FormatPicture::CheckResult(CountedString& out) const {
    out.SetLength(0);
    if (IsValid())
        return true;
    PictureErrorText(m_errorText, m_errorCharacter, out);
    return false;
}
