/*
 * Parses text pictures into coded sections and shows a text by walking the coded bytes of one
 * section. While a picture is constructed, TextSectionParser stores the placeholders and sets the
 * section's alignment, case and cut flags. FormatText then picks a section by whether the text is
 * empty, decides once what happens to surplus characters, and fills the placeholders in order. It
 * relies on the placeholder count being equal to the placeholders stored in the coded form.
 */
#include "core/values/text_picture.h"

#include "core/memory/counted_string.h"

namespace {

constexpr uint8_t LiteralCode = '\\';

// A literal takes two bytes. Stepping by this width keeps a literal '@' from being read as a
// placeholder.
int ItemWidth(const uint8_t* item) {
    return item[0] == LiteralCode ? 2 : 1;
}

bool IsPlaceholder(uint8_t c) {
    return c == '@' || c == '&';
}

class TextSectionParser : public PictureSectionParser {
public:
    int32_t TakeCharacter(PictureSection& base, uint8_t c, const uint8_t*, int, int&) override {
        auto& s = static_cast<TextPictureSection&>(base);
        switch (c) {
        case '@':
        case '&':
            // Counted only when stored, so that the count matches what FormatText will meet.
            if (s.Append(c))
                ++s.placeholders;
            return 0;
        case '<':
            s.leftAlign = 1;
            return 0;
        case 'U':
        case 'u':
            s.upperCase = 1;
            s.lowerCase = 0;
            // The flags do the conversion; the stored code gives the section a length, so a
            // picture of just "U" is not dropped as empty. Of several case codes the last one
            // holds for the whole section.
            s.Append('U');
            return 0;
        case 'L':
        case 'l':
            s.lowerCase = 1;
            s.upperCase = 0;
            s.Append('L');
            return 0;
        case 'X':
        case 'x':
            s.cut = 1;
            return 0;
        default:
            return ErrorPictureCharacter;
        }
    }
};

} // namespace

TextPicture::TextPicture(const CountedString& picture) {
    TextSectionParser parser;
    ParseSections(parser, picture.Text(), picture.Length());
}

TextPicture::TextPicture(const uint8_t* picture, int length) {
    TextSectionParser parser;
    ParseSections(parser, picture, length);
}

bool TextPicture::FormatText(const uint8_t* text, int32_t length, PictureWriter& out, bool isEmpty,
                             int32_t& colour) const {
    colour = 0;
    if (!m_parsedWell || m_allEmpty)
        return false;
    if (length < 0 || text == nullptr)
        length = 0;
    if (isEmpty)
        length = 0;
    const TextPictureSection* s = m_sections[length == 0 ? EmptySection : TextSection].get();
    // An absent section is a success that writes nothing, unlike the false above, which tells the
    // caller that the picture cannot be used.
    if (s == nullptr)
        return true;
    colour = s->colour;

    auto convert = [s](uint8_t c) {
        if (s->upperCase)
            return UpperCaseChar(c);
        if (s->lowerCase)
            return LowerCaseChar(c);
        return c;
    };
    const int32_t placeholders = s->placeholders;
    int32_t next = 0;     // the next character of the text
    int32_t end = length; // characters from end on are never written
    int32_t placeholdersLeft = placeholders;
    bool settled = false;
    auto settle = [&] {
        settled = true;
        if (length <= placeholders)
            return;
        // With four placeholders and the text "abcdef", a right-aligned cut starts at index 2 and
        // shows "cdef", a left-aligned cut ends at 4 and shows "abcd", and without a cut "ab" is
        // written ahead of the placeholders, which then take "cdef".
        if (s->cut && !s->leftAlign) {
            next = length - placeholders;
        } else if (s->cut) {
            end = placeholders;
        } else {
            for (; next < length - placeholders; ++next)
                out.Put(convert(text[next]));
        }
    };

    for (int o = 0; o < s->length; o += ItemWidth(s->coded + o)) {
        const uint8_t c = s->coded[o];
        // Waiting for the first placeholder puts leading literals before the surplus characters. A
        // section without placeholders settles at its first item, so "U" alone writes the whole
        // text in upper case.
        if (!settled && (IsPlaceholder(c) || placeholders == 0))
            settle();
        if (c == LiteralCode) {
            out.Put(s->coded[o + 1]);
        } else if (IsPlaceholder(c)) {
            const int32_t remaining = end - next;
            // Right-aligned, a placeholder stays blank while more placeholders than characters are
            // left: "ab" in "@@@@" gives two spaces, then "ab". Left-aligned, blanks start once
            // the characters run out.
            const bool blank = s->leftAlign ? remaining <= 0 : placeholdersLeft > remaining;
            if (!blank)
                out.Put(convert(text[next++]));
            else if (c == '@')
                out.Put(' ');
            else if (s->fillCharacter != 0)
                out.Put(s->fillCharacter);
            --placeholdersLeft;
        }
        // The codes U, L and p write nothing.
    }
    return true;
}

bool TextPicture::FormatText(const uint8_t* text, int32_t length, uint8_t* destination, int32_t capacity,
                             int32_t& outLength, bool isEmpty, int32_t& colour) const {
    PictureWriter writer(destination, capacity);
    const bool done = FormatText(text, length, writer, isEmpty, colour);
    outLength = writer.Count();
    return done;
}
