/*
 * Turns a display picture into coded sections once, in the constructor, and replays them for each
 * boolean shown. ParseSections works with BooleanSectionParser, which decides what characters are
 * codes, and keeps the result in m_sections. FormatBoolean then chooses a section by the value and
 * writes its items in order through a PictureWriter.
 */
#include "core/values/boolean_picture.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/values/value_environment.h"

namespace {

constexpr uint8_t LiteralCode = '\\';

// A literal takes two bytes, the literal code and the character itself. Stepping by this width
// keeps a literal T from being read as the code T.
int ItemWidth(const uint8_t* item) {
    return item[0] == LiteralCode ? 2 : 1;
}

class BooleanSectionParser : public PictureSectionParser {
public:
    int32_t TakeCharacter(PictureSection& base, uint8_t c, const uint8_t*, int, int&) override {
        // The cast holds because BooleanPicture keeps its sections as BooleanPictureSection.
        auto& s = static_cast<BooleanPictureSection&>(base);
        switch (c) {
        case '1':
        case 'O':
        case 'T':
        case 'Y':
        case 't':
        case 'y':
            // Counts a code only when Append took it. The answer is 0, no error, either way.
            if (s.Append(c))
                ++s.codes;
            return 0;
        default:
            return ErrorPictureCharacter;
        }
    }
};

void PutText(PictureWriter& out, const CountedString& text) {
    out.PutBytes(text.Text(), text.Length());
}

void PutResourceText(PictureWriter& out, int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    PutText(out, text);
}

} // namespace

BooleanPicture::BooleanPicture(const CountedString& picture) {
    BooleanSectionParser parser;
    ParseSections(parser, picture.Text(), picture.Length());
}

BooleanPicture::BooleanPicture(const uint8_t* picture, int length) {
    BooleanSectionParser parser;
    ParseSections(parser, picture, length);
}

bool BooleanPicture::FormatBoolean(int16_t value, PictureWriter& out, int32_t& colour) const {
    colour = 0;
    if (!m_parsedWell || m_allEmpty)
        return false;
    const BooleanPictureSection* s = nullptr;
    // Only false falls back to the first section. A value other than true or false takes the
    // third.
    if (value == BooleanTrue)
        s = m_sections[TrueSection].get();
    else if (value == BooleanFalse)
        s = m_sections[FalseSection] ? m_sections[FalseSection].get() : m_sections[TrueSection].get();
    else
        s = m_sections[NoValueSection].get();
    // A missing section is no failure: nothing is written, the colour stays 0 and the answer is
    // true.
    if (s == nullptr)
        return true;
    colour = s->colour;
    const bool isTrue = value == BooleanTrue;
    const bool isFalse = value == BooleanFalse;
    for (int o = 0; o < s->length; o += ItemWidth(s->coded + o)) {
        const uint8_t c = s->coded[o];
        if (c == LiteralCode) {
            // Literals are written before the value is looked at, so they show even without a
            // value. A literal = followed by the code 1 gives "=1" for true, "=0" for false and
            // "=" for no value.
            out.Put(s->coded[o + 1]);
            continue;
        }
        if (!isTrue && !isFalse)
            continue; // no value: the codes write nothing
        switch (c) {
        case '1':
            out.Put(isTrue ? '1' : '0');
            break;
        case 'O':
            PutResourceText(out, isTrue ? TextPictureOn : TextPictureOff);
            break;
        case 'T':
            PutResourceText(out, isTrue ? TextPictureTrue : TextPictureFalse);
            break;
        case 'Y':
            PutText(out, isTrue ? GetValueTexts().trueText : GetValueTexts().falseText);
            break;
        case 't':
            out.Put(isTrue ? 'T' : 'F');
            break;
        case 'y':
            out.Put(isTrue ? 'Y' : 'N');
            break;
        default: // the fill code writes nothing
            break;
        }
    }
    return true;
}

bool BooleanPicture::FormatBoolean(int16_t value, CountedString& out, int32_t& colour) const {
    PictureWriter writer(out);
    return FormatBoolean(value, writer, colour);
}
