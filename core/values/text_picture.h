// Display pictures of texts.
//
// Up to two sections: texts, and empty (or null) texts; without the second
// an empty text shows nothing.
//
// Characters of a text section (besides those of picture_section.h):
//   @   a character placeholder that shows a space when it has no character
//   &   a character placeholder that shows the fill character (p) or nothing
//   <   fill the placeholders from the left (otherwise the text is
//       right-aligned in them)
//   U u L l  upper-case or lower-case every character
//   X x cut a text longer than the placeholders to their number (its last
//       characters, or its first with <); otherwise the surplus characters
//       come first, before the placeholders
#pragma once

#include <cstdint>

#include "core/values/picture_section.h"

class CountedString;

struct TextPictureSection : PictureSection {
    int16_t placeholders = 0;
    uint8_t upperCase = 0;
    uint8_t lowerCase = 0;
    uint8_t leftAlign = 0;
    uint8_t cut = 0;
};

class TextPicture : public ParsedPicture<TextPictureSection, 2> {
public:
    static constexpr int TextSection = 0;
    static constexpr int EmptySection = 1;

    explicit TextPicture(const CountedString& picture);
    TextPicture(const uint8_t* picture, int length);
    ~TextPicture() = default;
    TextPicture(const TextPicture&) = delete;
    TextPicture& operator=(const TextPicture&) = delete;

    // Formats length bytes of text into destination (capacity bytes); false
    // when the picture did not parse or all its sections are empty.
    bool FormatText(const uint8_t* text, int32_t length, uint8_t* destination, int32_t capacity,
                    int32_t& outLength, bool isEmpty, int32_t& colour) const;
    bool FormatText(const uint8_t* text, int32_t length, PictureWriter& out, bool isEmpty,
                    int32_t& colour) const;
};
