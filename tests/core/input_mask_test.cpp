#include "core/values/input_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/counted_string.h"

namespace {

// Stands for the masked text edit control: its bound variable's type and
// its caret.
class FakeField : public MaskedFieldOwner {
public:
    explicit FakeField(bool numeric) : m_numeric(numeric) {}
    bool IsBoundToNumericVariable() const override { return m_numeric; }
    int32_t CaretPosition() const override { return m_caret; }
    void SetCaretPosition(int32_t position) override { m_caret = position; }

    int32_t m_caret = 0;

private:
    bool m_numeric;
};

std::string Display(const FormatPicture& mask) {
    uint8_t buffer[200];
    int32_t length = 0;
    EXPECT_TRUE(mask.DisplayText(buffer, sizeof buffer, length));
    return std::string(reinterpret_cast<char*>(buffer), length);
}

std::string Value(const FormatPicture& mask) {
    uint8_t buffer[200];
    int32_t length = 0;
    EXPECT_TRUE(mask.GetValueText(buffer, sizeof buffer, length));
    return std::string(reinterpret_cast<char*>(buffer), length);
}

bool Put(FormatPicture& mask, const char* text) {
    return mask.SetText(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
}

bool PutMatching(FormatPicture& mask, const char* text, bool match) {
    return mask.SetTextMatchingLiterals(reinterpret_cast<const uint8_t*>(text),
                                        static_cast<int32_t>(std::strlen(text)), match);
}

// Types the characters one by one at the next free placeholder.
void Type(FormatPicture& mask, const char* text) {
    for (int p = 0; *text != 0; ++p, ++text)
        mask.InsertCharAt(static_cast<uint8_t>(*text), p);
}

TEST(InputMask, ParseErrors) {
    struct {
        const char* picture;
        int32_t error;
        uint8_t character;
    } cases[] = {
        {"###-####", 0, 0},
        {"(###) 9###", ErrorMaskReservedCharacter, '9'},
        {"##*", ErrorMaskReservedCharacter, '*'},
        {"#,###", ErrorMaskReservedCharacter, ','},
        {"0##", ErrorMaskReservedCharacter, '0'},
        {"[##]", ErrorMaskReservedCharacter, '['},
        {"{#}", ErrorMaskReservedCharacter, '{'},
        {"\\9##", 0, 0}, // an escaped reserved character is a literal
        {"(--)", ErrorMaskNoPlaceholder, 0},
        {"\"\"", ErrorMaskNoPlaceholder, 0}, // an empty set is dropped
        {"", ErrorMaskNoPlaceholder, 0},
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<100>(c.picture), nullptr);
        EXPECT_EQ(mask.ErrorText(), c.error) << c.picture;
        EXPECT_EQ(mask.ErrorCharacter(), c.character) << c.picture;
        EXPECT_EQ(mask.IsValid(), c.error == 0) << c.picture;
    }
    FormatPicture literals(CountedText<10>("(--)"), nullptr);
    EXPECT_TRUE(literals.IsEmpty());
}

TEST(InputMask, PictureLengthLimit) {
    std::string eighty(80, '#');
    FormatPicture fits(CountedText<100>(eighty.c_str()), nullptr);
    EXPECT_TRUE(fits.IsValid());
    EXPECT_EQ(fits.PlaceholderCount(), 80);
    FormatPicture tooLong(CountedText<100>((eighty + "#").c_str()), nullptr);
    EXPECT_FALSE(tooLong.IsValid());
    EXPECT_EQ(tooLong.ErrorText(), ErrorMaskTooLong);
    EXPECT_EQ(tooLong.PlaceholderCount(), 0);
}

TEST(InputMask, CodedFormOverflow) {
    std::string set = "\"";
    for (int k = 0; k < 38; ++k)
        set += static_cast<char>('A' + k);
    FormatPicture closed(CountedText<100>((set + "\"").c_str()), nullptr);
    EXPECT_TRUE(closed.IsValid());
    EXPECT_EQ(closed.CodedLength(), 3 + 2 * 38);
    // A set that runs to the end of an 80-character picture needs 161 bytes.
    for (int k = 38; k < 79; ++k)
        set += static_cast<char>('A' + k);
    ASSERT_EQ(set.size(), 80u);
    FormatPicture open(CountedText<100>(set.c_str()), nullptr);
    EXPECT_FALSE(open.IsValid());
    EXPECT_EQ(open.ErrorText(), ErrorMaskTooComplex);
    EXPECT_TRUE(open.Overflowed());
}

TEST(InputMask, CodedItems) {
    FormatPicture mask(CountedText<40>(">*#\\9\"a-c\"-"), nullptr);
    ASSERT_TRUE(mask.IsValid());
    const uint8_t expected[] = {'#', '*', '\\', '9', 'C', '*', 1, 'a', 'c', '\\', '-'};
    ASSERT_EQ(mask.CodedLength(), static_cast<int16_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(mask.CodedForm(), expected, sizeof expected), 0);
    EXPECT_EQ(FormatPicture::CodeWidth(mask.CodedForm()), 2);
    EXPECT_EQ(FormatPicture::CodeWidth(mask.CodedForm() + 4), 5);
    const uint8_t unknown[] = {'x', 0};
    EXPECT_EQ(FormatPicture::CodeWidth(unknown), 0);
}

TEST(InputMask, DisplayCharacters) {
    FakeField numeric(true);
    struct {
        const char* picture;
        MaskedFieldOwner* owner;
        const char* shown;
    } cases[] = {
        {"###-####", nullptr, "___-____"},
        {">>#@A", nullptr, "#@@"}, // show-kind flag
        {">.##>*@", nullptr, "..*"},
        {"##.##", &numeric, "00.00"}, // a numeric field shows zeros
        {">>#\\>", nullptr, "#>"},
        {"#>>#", nullptr, "_>"}, // ">>" after a placeholder sets '>' as display character
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<40>(c.picture), c.owner);
        EXPECT_EQ(Display(mask), c.shown) << c.picture;
    }
}

TEST(InputMask, TelephoneNumber) {
    FormatPicture mask(CountedText<20>("###-####"), nullptr);
    EXPECT_EQ(Display(mask), "___-____");
    EXPECT_EQ(Value(mask), "");
    Type(mask, "1234567");
    EXPECT_EQ(Display(mask), "123-4567");
    EXPECT_EQ(Value(mask), "1234567");
    EXPECT_TRUE(mask.IsComplete());
}

TEST(InputMask, WhatPlaceholdersAccept) {
    struct {
        const char* picture;
        const char* accepted; // each taken, in the form it is kept
        const char* kept;
        const char* refused;
    } cases[] = {
        {"A", "aZ\xe9", "AZ\xc9", "1 -_"},
        {"a", "aZ", "aZ", "1-"},
        {"N", "a7", "A7", "-. "},
        {"n", "a7", "a7", "-"},
        {"@", " ~\x80\xff", " ~\x80\xff", "\x1f\x7f"},
        {"\"a-f0-9\"", "af09", "af09", "gA-"},
        {"\"x-\"", "x-", "x-", "y"}, // a '-' before the closing quote is a character
        {"#", "09+-", "09+-", "a."}, // the first '#' of a mask takes a sign anywhere
        {"\\(#", "09", "09", "+-"},  // a later '#' only in a numeric field
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<20>(c.picture), nullptr);
        ASSERT_TRUE(mask.IsValid()) << c.picture;
        int offset = mask.CodedForm()[0] == '\\' ? 2 : 0;
        for (int k = 0; c.accepted[k] != 0; ++k) {
            uint8_t character = static_cast<uint8_t>(c.accepted[k]);
            EXPECT_TRUE(mask.Accepts(offset, character)) << c.picture << " " << c.accepted[k];
            mask.ClearEntered();
            EXPECT_TRUE(mask.InsertCharAt(character, 0));
            EXPECT_EQ(mask.EnteredAt(0), static_cast<uint8_t>(c.kept[k])) << c.picture;
        }
        for (int k = 0; c.refused[k] != 0; ++k) {
            EXPECT_FALSE(mask.Accepts(offset, static_cast<uint8_t>(c.refused[k])))
                << c.picture << " " << c.refused[k];
            mask.ClearEntered();
            EXPECT_FALSE(mask.InsertCharAt(static_cast<uint8_t>(c.refused[k]), 0));
            EXPECT_EQ(mask.EnteredAt(0), 0);
        }
    }
    FakeField numeric(true);
    FormatPicture signs(CountedText<20>("\\(#"), &numeric);
    EXPECT_TRUE(signs.Accepts(2, '-'));
    EXPECT_TRUE(signs.IsNumberCharacter('+'));
    FormatPicture plain(CountedText<20>("#"), nullptr);
    EXPECT_FALSE(plain.IsNumberCharacter('+'));
}

TEST(InputMask, InsertIntoFullMaskChangesNothing) {
    FormatPicture mask(CountedText<20>("###"), nullptr);
    Type(mask, "123");
    EXPECT_FALSE(mask.InsertCharAt('9', 1));
    EXPECT_EQ(Value(mask), "123");
    EXPECT_FALSE(mask.InsertCharAt('9', -1));
    EXPECT_FALSE(mask.InsertCharAt('9', 80));
}

TEST(InputMask, InsertMovesTheRestRight) {
    FormatPicture mask(CountedText<20>("####"), nullptr);
    Type(mask, "13");
    EXPECT_TRUE(mask.InsertCharAt('2', 1));
    EXPECT_EQ(Value(mask), "123");
    // Gaps are closed before the move.
    FormatPicture gaps(CountedText<20>("####"), nullptr);
    gaps.InsertCharAt('1', 0);
    gaps.InsertCharAt('3', 2);
    EXPECT_TRUE(gaps.InsertCharAt('0', 0));
    EXPECT_EQ(Display(gaps), "013_");
}

TEST(InputMask, EditsThatMoveAPlaceholderIntoRefusalAreUndone) {
    FormatPicture mask(CountedText<20>("#AA"), nullptr);
    mask.InsertCharAt('1', 0);
    mask.InsertCharAt('B', 1);
    // The digit would land under "A".
    EXPECT_FALSE(mask.InsertCharAt('2', 0));
    EXPECT_EQ(Display(mask), "1B_");
    // Removing the digit would move 'B' under "#".
    EXPECT_FALSE(mask.RemoveCharAt(0));
    EXPECT_EQ(Display(mask), "1B_");
    EXPECT_TRUE(mask.RemoveCharAt(1));
    EXPECT_EQ(Display(mask), "1__");
}

TEST(InputMask, RemoveAndReplaceRanges) {
    FormatPicture mask(CountedText<20>("@@@@@@"), nullptr);
    Type(mask, "abcdef");
    EXPECT_TRUE(mask.RemoveRange(1, 3));
    EXPECT_EQ(Display(mask), "adef__");
    EXPECT_TRUE(mask.RemoveRange(2, 2)); // empty range
    EXPECT_EQ(Display(mask), "adef__");
    EXPECT_TRUE(mask.ReplaceRange('X', 1, 3));
    EXPECT_EQ(Display(mask), "aXf___");

    // Without undo: from the first moved character that is refused on,
    // everything is emptied.
    FormatPicture mixed(CountedText<20>("@#@@"), nullptr);
    Type(mixed, "a1bc");
    EXPECT_TRUE(mixed.RemoveRange(0, 1));
    EXPECT_EQ(Display(mixed), "1___"); // '1' may stand under '@', 'b' not under '#'
    FormatPicture letters(CountedText<20>("AA"), nullptr);
    EXPECT_FALSE(letters.ReplaceRange('1', 0, 2));
}

TEST(InputMask, PuttingTexts) {
    struct {
        const char* picture;
        const char* text;
        bool match;
        bool placed;
        const char* shown;
    } cases[] = {
        {"###-####", "1234567", false, true, "123-4567"},
        {"###-####", "123-4567", true, true, "123-4567"},
        {"###-####", "123-4567", false, false, "123-____"},  // the '-' is refused by a placeholder
        {"(###) ###", "(12x) 345", true, true, "(12_) 345"}, // a refused character leaves a gap
        {"AA", "abc", false, false, "AB"},
        {"\\^#", "7", false, true, "^7"},
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<40>(c.picture), nullptr);
        EXPECT_EQ(PutMatching(mask, c.text, c.match), c.placed) << c.picture << " " << c.text;
        EXPECT_EQ(Display(mask), c.shown) << c.picture << " " << c.text;
    }
    // SetText matches literals exactly when the mask has number entry.
    FormatPicture plain(CountedText<20>("##-##"), nullptr);
    EXPECT_FALSE(Put(plain, "12-34"));
    FormatPicture entry(CountedText<20>("^##-##"), nullptr);
    EXPECT_TRUE(Put(entry, "12-34"));
    EXPECT_EQ(Value(entry), "12-34"); // number entry: the value is the display text
}

TEST(InputMask, NumericFieldTextsArePadded) {
    FakeField field(true);
    struct {
        const char* text;
        bool placed;
        const char* shown;
    } cases[] = {
        {"12.5", true, "012.50"},   {"12", true, "012.00"},    {"-5", true, "0-5.00"},
        {"123.45", true, "123.45"}, {"1234", false, "123.40"}, // the added point meets a placeholder
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<20>("###.##"), &field);
        EXPECT_EQ(Put(mask, c.text), c.placed) << c.text;
        EXPECT_EQ(Display(mask), c.shown) << c.text;
    }
    FormatPicture mask(CountedText<20>("###.##"), &field);
    ASSERT_TRUE(Put(mask, "-5"));
    CountedText<40> number;
    mask.GetNumberText(number);
    EXPECT_EQ(std::string(number.CText()), "0-5.00");
}

TEST(InputMask, ReparseKeepsEnteredCharacters) {
    FormatPicture mask(CountedText<20>("###-####"), nullptr);
    Type(mask, "1234567");
    mask.Reparse(CountedText<20>("(###) ####"), true);
    EXPECT_EQ(Display(mask), "(123) 4567");
    mask.Reparse(CountedText<20>("##9"), true); // invalid: cleared
    EXPECT_EQ(mask.EnteredAt(0), 0);
    uint8_t picture[10];
    int32_t length = 0;
    EXPECT_FALSE(mask.GetPictureText(picture, 2, length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(picture), length), "##");
    EXPECT_TRUE(mask.GetPictureText(picture, 10, length));
    EXPECT_EQ(length, 3);
}

TEST(InputMask, CutOutputsReportFalse) {
    FormatPicture mask(CountedText<20>("@@@@"), nullptr);
    Type(mask, "abcd");
    uint8_t buffer[4];
    int32_t length = 0;
    EXPECT_FALSE(mask.DisplayText(buffer, 3, length));
    EXPECT_FALSE(mask.GetValueText(buffer, 3, length));
    EXPECT_EQ(length, 3);
}

// Number entry: the caret is the field's character position.
class InputMaskNumberEntry : public ::testing::Test {
protected:
    InputMaskNumberEntry() : field(true), mask(CountedText<20>("^###.##"), &field) {}

    bool TypeAt(int caret, char c) {
        field.m_caret = caret;
        int p = 0;
        return mask.TypeNumberChar(static_cast<uint8_t>(c), p, p);
    }
    std::string Number() {
        CountedText<40> text;
        mask.GetNumberText(text);
        return text.CText();
    }

    FakeField field;
    FormatPicture mask;
};

TEST_F(InputMaskNumberEntry, DigitsPushInFromTheRight) {
    EXPECT_EQ(Display(mask), "000.00");
    EXPECT_FALSE(TypeAt(1, '5')); // in an empty field only just before the point
    EXPECT_FALSE(TypeAt(0, '5')); // never at the very start
    EXPECT_TRUE(TypeAt(3, '1'));
    EXPECT_TRUE(TypeAt(3, '2'));
    EXPECT_EQ(field.m_caret, 3); // the caret stays before the point
    EXPECT_EQ(Display(mask), "012.00");
    EXPECT_TRUE(TypeAt(3, '3'));
    EXPECT_FALSE(TypeAt(3, '4')); // the first placeholder holds a digit other than 0
    EXPECT_EQ(Number(), "123.");
    EXPECT_FALSE(TypeAt(3, 'x'));
}

TEST_F(InputMaskNumberEntry, DecimalsMoveRight) {
    EXPECT_TRUE(TypeAt(4, '5'));
    EXPECT_EQ(field.m_caret, 5); // the caret moves on past the new decimal
    EXPECT_TRUE(TypeAt(5, '7'));
    EXPECT_EQ(Display(mask), "000.57");
    EXPECT_FALSE(TypeAt(4, '1')); // the last decimal is a digit other than 0
    EXPECT_TRUE(TypeAt(3, '9'));  // just before the point: an integer digit
    EXPECT_EQ(Display(mask), "009.57");
}

TEST_F(InputMaskNumberEntry, Signs) {
    EXPECT_FALSE(TypeAt(4, '+')); // never after the point
    ASSERT_TRUE(TypeAt(3, '4'));
    EXPECT_FALSE(TypeAt(3, '-')); // the placeholder before the caret's holds a digit
    EXPECT_TRUE(TypeAt(2, '-'));
    EXPECT_EQ(Number(), "-4.");
    EXPECT_FALSE(TypeAt(1, '+')); // one sign only
}

TEST_F(InputMaskNumberEntry, DeletingSelections) {
    ASSERT_TRUE(Put(mask, "123.45"));
    // Integer digits: the preceding ones move right.
    EXPECT_TRUE(mask.DeleteNumberSelection(1, 2));
    EXPECT_EQ(Display(mask), "013.45");
    EXPECT_EQ(field.m_caret, 2); // at the selection's end
    // Decimals: the following ones move left, the last becomes 0.
    EXPECT_TRUE(mask.DeleteNumberSelection(3, 4));
    EXPECT_EQ(Display(mask), "013.50");
    EXPECT_EQ(field.m_caret, 4); // at the selection's start
    // Across the point: the caret stands before it.
    EXPECT_TRUE(mask.DeleteNumberSelection(2, 4));
    EXPECT_EQ(Display(mask), "001.00");
    EXPECT_EQ(field.m_caret, 3);
    // Typing over a selection deletes it first.
    field.m_caret = 3;
    EXPECT_TRUE(mask.TypeNumberChar('7', 2, 3));
    EXPECT_EQ(Display(mask), "007.00");
}

} // namespace
