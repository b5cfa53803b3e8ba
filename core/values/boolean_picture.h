// Display pictures of booleans.
//
// Up to three sections: true, false and no value. Without a false section
// the first serves for false too; without a no-value section a boolean
// without value shows nothing.
//
// Codes of a boolean section (besides the characters of picture_section.h),
// with what they show for true, false and no value:
//   1   "1", "0", nothing
//   O   resource texts 780 and 781 (the words for on and off), nothing
//   T   resource texts 782 and 783 (the words for true and false), nothing
//   Y   the program's true and false texts, nothing
//   t   "T", "F", nothing
//   y   "Y", "N", nothing
#pragma once

#include <cstdint>

#include "core/values/picture_section.h"

class CountedString;

// Resource texts of the O and T codes.
constexpr int32_t TextPictureOn = 780;
constexpr int32_t TextPictureOff = 781;
constexpr int32_t TextPictureTrue = 782;
constexpr int32_t TextPictureFalse = 783;

// The boolean values of a value cell.
constexpr int16_t BooleanNoValue = 0;
constexpr int16_t BooleanFalse = 1;
constexpr int16_t BooleanTrue = 2;

struct BooleanPictureSection : PictureSection {
    int16_t codes = 0;
};

class BooleanPicture : public ParsedPicture<BooleanPictureSection, 3> {
public:
    static constexpr int TrueSection = 0;
    static constexpr int FalseSection = 1;
    static constexpr int NoValueSection = 2;

    explicit BooleanPicture(const CountedString& picture);
    BooleanPicture(const uint8_t* picture, int length);
    ~BooleanPicture() = default;
    BooleanPicture(const BooleanPicture&) = delete;
    BooleanPicture& operator=(const BooleanPicture&) = delete;

    // Formats a boolean (2 true, 1 false, 0 no value); false when the
    // picture did not parse or all its sections are empty.
    bool FormatBoolean(int16_t value, CountedString& out, int32_t& colour) const;
    bool FormatBoolean(int16_t value, PictureWriter& out, int32_t& colour) const;
};
