/*
 * Checks how a value cell turns one kind of value into another and into text: by table for
 * ConvertTo, and by separate tests for reading without converting, cached and counted texts,
 * display texts, named constants and date formats. Setter factories return callables that fill a
 * cell, so one table row can run on both a FullValueCell and a plain ValueCell. The fixture fixes
 * the boolean words before each test and reloads them afterwards. Defaults such as the significant
 * digits are shared settings that tests change in place, so the order of statements inside those
 * tests matters.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "value_test_support.h"

using namespace value_test;

namespace {

// The boolean words are edited after the base SetUp and reloaded before the base TearDown, so both
// steps happen while the base fixture is set up.
class Conversions : public ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        // The boolean words are the library's; the tests fix their own.
        EditValueTexts().trueText.SetText("True");
        EditValueTexts().falseText.SetText("False");
    }
    void TearDown() override {
        LoadValueTexts();
        ValueTest::TearDown();
    }

    // Goes through FormatText and copies the result out of the String255, so expectations compare
    // contents and print readably. With blankZero a numeric zero comes out as an empty string.
    static std::string Text(ValueCell& cell, bool blankZero = false) {
        String255 out;
        cell.FormatText(out, blankZero);
        return Str(out);
    }
};

using Setter = std::function<void(ValueCell&)>;

// The lambda captures the pointer, not the characters, so the text must outlive the setter; string
// literals do. The length is counted up to the first NUL, which rules out values with embedded
// zero bytes.
Setter Chars(const char* text) {
    return [text](ValueCell& c) {
        c.SetData(TypeCharacter, text, static_cast<int32_t>(std::string(text).size()), 255);
    };
}
Setter Integer(int32_t v) {
    return [v](ValueCell& c) { c.SetInteger(v); };
}
// The decimals become the cell's subtype and decide the written form: 2.5 with 2 places is written
// as 2.50.
Setter Number(double v, uint8_t decimals) {
    return [v, decimals](ValueCell& c) { c.SetNumber(v, decimals); };
}
// The stored codes are 2 for true and 1 for false; 0 is neither and is written as an empty text.
Setter Boolean(int16_t v) {
    return [v](ValueCell& c) { c.SetBoolean(v, 255); };
}
Setter Day(int y, int m, int d) {
    return [y, m, d](ValueCell& c) { c.SetDateTime(Date(y, m, d), 255); };
}
// Takes the index of a named constant, not its value: index 432 is written as red and read as the
// number 255.
Setter Constant(int16_t n) {
    return [n](ValueCell& c) { c.SetConstant(n); };
}
Setter Empty() {
    return [](ValueCell& c) { c.SetEmpty(); };
}
// A null cell still has a type, which is why the conversion rows can expect the type to change
// while the kind stays KindNull.
Setter Null(int32_t type) {
    return [type](ValueCell& c) { c.SetNullOfType(type, 255); };
}

struct ConversionCase {
    const char* name;
    Setter from;
    int32_t to;
    // Passed on to ConvertTo. For numbers it sets the places: the text 12.5 becomes 12.5 with 255
    // and 12.500 with 3.
    uint8_t subtype;
    int32_t type;     // expected type
    // Compared for the full cell only, since a compact cell stores its text in another kind.
    int32_t kind;     // expected kind
    const char* text; // expected plain text
    // The expected return value of ConvertTo. False does not mean the cell was left alone: the
    // text abc still becomes a TypeNumber holding 0.
    bool ok;
};

TEST_F(Conversions, ConvertToCoversEveryRoute) {
    // Some results worth tracing: halves round away from zero, so 2.5 gives 3 and -2.5 gives -3,
    // and 2.25 cut to one place shows 2.3. Numbers too large for an integer stop at 2147483647 or
    // -2147483647 and still count as success. Day number 36160 is 1 January 2000, which makes 1
    // January 1901 day 1: 99 years of 365 days plus 24 leap days lie between them.
    const ConversionCase cases[] = {
        // to number
        {"empty", Empty(), TypeNumber, 255, TypeInteger, KindEmpty, "0", true},
        {"one digit", Chars("7"), TypeNumber, 255, TypeInteger, KindInline, "7", true},
        {"empty text", Chars(""), TypeNumber, 255, TypeInteger, KindInline, "0", true},
        {"integer text", Chars("-120"), TypeNumber, 0, TypeInteger, KindInline, "-120", true},
        {"fraction", Chars("12.5"), TypeNumber, 255, TypeNumber, KindInline, "12.5", true},
        {"fraction, 3 places", Chars("12.5"), TypeNumber, 3, TypeNumber, KindInline, "12.500", true},
        {"exponent", Chars("1e3"), TypeNumber, 255, TypeNumber, KindInline, "1000", true},
        {"not a number", Chars("abc"), TypeNumber, 255, TypeNumber, KindInline, "0", false},
        {"boolean", Boolean(2), TypeNumber, 255, TypeInteger, KindInline, "1", true},
        {"constant", Constant(432), TypeNumber, 255, TypeInteger, KindInline, "255", true},
        {"date", Day(2000, 1, 1), TypeNumber, 255, TypeNumber, KindInline, "36160", true},
        {"number keeps", Number(2.25, 2), TypeNumber, 1, TypeNumber, KindInline, "2.3", true},
        {"integer stays", Integer(5), TypeNumber, 255, TypeInteger, KindInline, "5", true},
        // to integer: always reported as success
        {"integer text", Chars("123"), TypeInteger, 255, TypeInteger, KindInline, "123", true},
        {"rounded text", Chars("12.6"), TypeInteger, 255, TypeInteger, KindInline, "13", true},
        {"bad text", Chars("x"), TypeInteger, 255, TypeInteger, KindInline, "0", true},
        {"large", Number(3e10, 0), TypeInteger, 255, TypeInteger, KindInline, "2147483647", true},
        {"large negative", Number(-3e10, 0), TypeInteger, 255, TypeInteger, KindInline, "-2147483647", true},
        {"half", Number(2.5, 1), TypeInteger, 255, TypeInteger, KindInline, "3", true},
        {"negative half", Number(-2.5, 1), TypeInteger2, 255, TypeInteger, KindInline, "-3", true},
        {"true", Boolean(2), TypeInteger, 255, TypeInteger, KindInline, "1", true},
        {"false", Boolean(1), TypeInteger, 255, TypeInteger, KindInline, "0", true},
        {"empty", Empty(), TypeInteger, 2, TypeInteger, KindEmpty, "0.00", true},
        // to boolean
        {"zero", Integer(0), TypeBoolean, 255, TypeBoolean, KindInline, "False", true},
        {"five", Integer(5), TypeBoolean, 255, TypeBoolean, KindInline, "True", true},
        {"tiny number", Number(1e-13, 24), TypeBoolean, 255, TypeBoolean, KindInline, "False", true},
        {"false word", Chars("false"), TypeBoolean, 255, TypeBoolean, KindInline, "False", true},
        {"f", Chars("f"), TypeBoolean, 255, TypeBoolean, KindInline, "False", true},
        {"one", Chars("1"), TypeBoolean, 255, TypeBoolean, KindInline, "True", true},
        {"zero text", Chars("0"), TypeBoolean, 255, TypeBoolean, KindInline, "False", true},
        {"neither", Chars("maybe"), TypeBoolean, 255, TypeBoolean, KindInline, "", false},
        {"empty", Empty(), TypeBoolean, 255, TypeBoolean, KindEmpty, "", true},
        // to date (default format D.M.Y, base 1900 for subtype 0)
        {"text", Chars("3.4.98"), TypeDateTime, 0, TypeDateTime, KindInline, "03.04.1998", true},
        {"bad text", Chars("31.2.2000"), TypeDateTime, 0, TypeDateTime, KindInline, "", false},
        {"day number", Integer(36160), TypeDateTime, 0, TypeDateTime, KindInline, "01.01.2000", true},
        {"empty", Empty(), TypeDateTime, 255, TypeDateTime, KindEmpty, "", true},
        // to character
        {"number", Number(2.5, 2), TypeCharacter, 255, TypeCharacter, KindInlineText, "2.50", true},
        {"integer with places",
         [](ValueCell& c) {
             // The places are set in a separate call because SetInteger takes only the value; the
             // 5 stays an integer and merely gains two zeros when written.
             c.SetInteger(5);
             c.SetSubtype(2);
         },
         TypeCharacter, 255, TypeCharacter, KindInlineText, "5.00", true},
        {"date", Day(2000, 1, 1), TypeCharacter, 255, TypeCharacter, KindInlineText, "01.01.2000", true},
        {"boolean", Boolean(2), TypeCharacter, 255, TypeCharacter, KindInlineText, "True", true},
        {"constant", Constant(431), TypeCharacter, 255, TypeCharacter, KindInlineText, "white", true},
        {"empty", Empty(), TypeCharacter, 255, TypeCharacter, KindEmpty, "", true},
        // null values are only retyped
        {"null number", Null(TypeNumber), TypeCharacter, 255, TypeCharacter, KindNull, "", true},
        {"null text", Null(TypeCharacter), TypeInteger, 255, TypeInteger, KindNull, "0", true},
        // types without a conversion
        {"binary stays", Chars("ab"), TypeBinary, 255, TypeCharacter, KindInlineText, "ab", true},
        {"to empty", Integer(4), TypeEmpty, 255, TypeInteger, KindInline, "4", true},
        {"to definition", Integer(4), TypeDefinition, 255, TypeDefinition, KindEmpty, "", true},
        {"to token", Chars("x"), TypeReferenceToken, 255, TypeReferenceToken, KindEmpty, "", true},
    };
    for (const ConversionCase& c : cases) {
        // A fresh cell for each row keeps one conversion from influencing the next, so rows can be
        // added or moved freely.
        FullValueCell cell;
        c.from(cell);
        bool ok = cell.ConvertTo(c.to, c.subtype);
        // Names such as "empty" and "boolean" recur for several targets, so the target type is
        // added to tell the rows apart in a failure message.
        std::string label = std::string(c.name) + " to " + std::to_string(c.to);
        EXPECT_EQ(ok, c.ok) << label;
        EXPECT_EQ(cell.Type(), c.type) << label;
        EXPECT_EQ(cell.Kind(), c.kind) << label;
        EXPECT_EQ(Text(cell), c.text) << label;

        // A compact cell converts alike, keeping its text out of line.
        ValueCell compact;
        c.from(compact);
        EXPECT_EQ(compact.ConvertTo(c.to, c.subtype), c.ok) << label;
        EXPECT_EQ(compact.Type(), c.type) << label;
        EXPECT_EQ(Text(compact), c.text) << label;
    }
}

// ConvertTo returns true in both cases, so its result does not tell whether the value survived:
// from TypeBinary to TypeBinary36 the type stays as it was, while from TypeBinary37 to
// TypeBinary27 the type changes and the cell ends up empty.
TEST_F(Conversions, BinaryKindsKeepBinaryValues) {
    ValueCell cell;
    cell.SetData(TypeBinary, "\1\2", 2, 255);
    EXPECT_TRUE(cell.ConvertTo(TypeBinary36, 255));
    EXPECT_EQ(cell.Type(), TypeBinary);
    cell.SetData(TypeBinary37, "\1\2", 2, 255);
    EXPECT_TRUE(cell.ConvertTo(TypeBinary27, 255));
    EXPECT_EQ(cell.Type(), TypeBinary27);
    EXPECT_EQ(cell.Kind(), KindEmpty);
}

// ToInteger and GetNumber report through ok and answer 0 when the text is no number. A number
// followed by a letter fails as a whole: 12a is not read as 12.
TEST_F(Conversions, ReadingAsATypeLeavesTheCell) {
    ValueCell text;
    text.SetData(TypeCharacter, "12a", 3, 255);
    bool ok;
    EXPECT_EQ(text.ToInteger(ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text.Type(), TypeCharacter);

    // A single character that is no digit fails in the same way as a longer text.
    ValueCell digit;
    digit.SetData(TypeCharacter, "x", 1, 255);
    EXPECT_EQ(digit.ToInteger(ok), 0);
    EXPECT_FALSE(ok);

    // Out-of-range numbers are clamped to limits of equal size on both sides, so the lowest 32-bit
    // integer, -2147483648, is not the answer even for -3e10.
    ValueCell number;
    number.SetNumber(3e10, 0);
    EXPECT_EQ(number.ToInteger(ok), 2147483647);
    number.SetNumber(-3e10, 0);
    EXPECT_EQ(number.ToInteger(ok), -2147483647);

    // 433 is only the index; the number read is the constant's value, 65280, which is 0x00FF00.
    ValueCell constant;
    constant.SetConstant(433);
    double value;
    int16_t decimals;
    constant.GetNumber(value, decimals, ok);
    EXPECT_EQ(value, 65280);

    // A single zero byte reads as 1 and a value without bytes as 0, so the content of the byte is
    // not what is returned. The length is passed explicitly because a NUL would end a C string.
    ValueCell binary;
    binary.SetData(TypeBinary, "\0", 1, 255);
    EXPECT_EQ(binary.ToInteger(ok), 1);
    binary.SetData(TypeBinary, "", 0, 255);
    EXPECT_EQ(binary.ToInteger(ok), 0);

    // The text of a long character value is read up to 255 bytes.
    std::string digits(300, '1');
    ValueCell longText;
    longText.SetData(TypeCharacter, digits.data(), 300, 255);
    longText.GetNumber(value, decimals, ok);
    EXPECT_TRUE(ok);
    // 255 ones make about 1.11e254, while reading all 300 would give about 1.11e299. The tolerance
    // of 1e240 allows a relative error near 1e-14 from converting so many digits.
    EXPECT_NEAR(value, 1.1111111111111111e254, 1e240);
}

// The accepted texts are matched as a whole and without regard to case: 1 is true, but 10 and 01
// are refused. An empty text is accepted and gives 0, the code for neither word.
TEST_F(Conversions, BooleanTexts) {
    struct Case {
        const char* text;
        int16_t value;
        bool ok;
    } cases[] = {{"", 0, true},    {"False", 1, true}, {"fAlse", 1, true}, {"0", 1, true},
                 {"1", 2, true},   {"true", 2, true},  {"T", 2, true},     {"yes", 0, false},
                 {"10", 0, false}, {"01", 0, false}};
    for (const Case& c : cases) {
        // Starting from -1 shows that the value is written in every row, including the refused
        // ones, which expect 0.
        int16_t value = -1;
        EXPECT_EQ(ParseBooleanText(String255(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A whole number becomes TypeInteger and a fraction TypeNumber. Blanks around the digits are
// ignored, and a text that cannot be read leaves a TypeNumber with 0.
TEST_F(Conversions, TextToNumberForTheEvaluator) {
    struct Case {
        const char* text;
        int32_t type;
        double value;
        bool ok;
    } cases[] = {{"", TypeInteger, 0, true},      {"7", TypeInteger, 7, true},
                 {"-42", TypeInteger, -42, true}, {"4.5", TypeNumber, 4.5, true},
                 {"abc", TypeNumber, 0, false},   {" 8 ", TypeInteger, 8, true}};
    for (const Case& c : cases) {
        FullValueCell cell;
        cell.SetData(TypeCharacter, c.text, static_cast<int32_t>(std::string(c.text).size()), 255);
        EXPECT_EQ(cell.ConvertTextToNumber(), c.ok) << c.text;
        EXPECT_EQ(cell.Type(), c.type) << c.text;
        EXPECT_EQ(cell.Kind(), KindInline) << c.text;
        // After the conversion the number alone counts; a cached text still marked valid would be
        // preferred to it, as the case after the loop shows.
        EXPECT_FALSE(cell.TextValid()) << c.text;
        double value;
        int16_t decimals;
        bool ok;
        cell.GetNumber(value, decimals, ok);
        EXPECT_EQ(value, c.value) << c.text;
    }
    // A number with a valid cached text is read from that text.
    FullValueCell cached;
    cached.SetNumber(1, 0);
    cached.SetCachedText(String255("2.5"));
    cached.ConvertTextToNumber();
    EXPECT_EQ(cached.InlineNumber(), 2.5);
    // The cell was set with 0 places; the conversion replaces that subtype together with the
    // number, so the fraction of 2.5 is not bound to the old places.
    EXPECT_EQ(cached.Subtype(), SubtypeFloating);
}

// Reuses one cell for all forms, so each Set call also has to replace whatever type and subtype
// the one before it left behind.
TEST_F(Conversions, PlainTextForms) {
    ValueCell cell;
    cell.SetNumber(0, 2);
    EXPECT_EQ(Text(cell), "0.00");
    EXPECT_EQ(Text(cell, true), "");
    cell.SetNumber(1234.5, 24);
    EXPECT_EQ(Text(cell), "1234.5");
    cell.SetInteger(0);
    EXPECT_EQ(Text(cell, true), "");
    cell.SetBoolean(0, 255);
    EXPECT_EQ(Text(cell), "");
    // An empty cell of this type is written as nothing, although the conversion table expects 0.00
    // for an empty cell converted to TypeInteger with 2 places.
    cell.SetEmptyOfType(TypeInteger2, 0);
    EXPECT_EQ(Text(cell), "");
    cell.SetData(TypeBinary, "ab", 2, 255);
    EXPECT_EQ(Text(cell), "");

    // Significant digits come from the data context.
    ValueDefaults().significantDigits = 5;
    // Five significant digits of 123456789 are 1.2346 after rounding, and the exponent 8 carries
    // the rest.
    cell.SetNumber(123456789, 255);
    EXPECT_EQ(Text(cell), "1.2346e8");
    // The setting is shared, so it is changed again before the next check. EXPECT lets a test run
    // on after a mismatch, so this line is still reached; a failing ASSERT above it would return
    // first.
    ValueDefaults().significantDigits = 12;

    // A full cell with an own date format writes by it.
    FullValueCell date;
    date.SetDateTime(Date(1998, 4, 3), 255);
    EXPECT_EQ(Text(date), "03.04.1998");
    // The own format wins although the subtype is still the 255 given with the date; n writes the
    // month's name and d the day with its ending.
    date.SetOwnDateFormat(String255("n d, Y"));
    EXPECT_EQ(Text(date), "April 3rd, 1998");
}

// A compact cell answers GetText by turning itself into the text, so the number is gone as a
// number afterwards. Callers that need the value must read it first.
TEST_F(Conversions, TextOfACompactCellConvertsItButNeverLosesABinary) {
    ValueCell number;
    number.SetNumber(2.5, 1);
    const uint8_t* bytes;
    int32_t length;
    number.GetText(bytes, length, false);
    // The copy is bounded by the returned length and does not rely on a NUL behind the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "2.5");
    EXPECT_EQ(number.Type(), TypeCharacter);

    // A binary answers with a length of 0 and is exempt from that conversion, which would
    // otherwise replace its three bytes by an empty text.
    ValueCell binary;
    binary.SetData(TypeBinary, "\7\7\7", 3, 255);
    binary.GetText(bytes, length, false);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(binary.Type(), TypeBinary);
    EXPECT_EQ(binary.DataLength(), 3);

    FullValueCell fullBinary;
    fullBinary.SetData(TypeBinary, "\7\7\7", 3, 255);
    fullBinary.GetText(bytes, length, false);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(fullBinary.DataLength(), 3);
    // Checks a byte as well, since the length alone would not show that the inline storage had
    // been overwritten by the text.
    EXPECT_EQ(fullBinary.InlineText().At(1), 7);
}

TEST_F(Conversions, TextAsCountedString) {
    ValueCell compact;
    compact.SetInteger(42);
    // The answer refers to the cell's own heap text, as the pointer comparison below shows, so it
    // must not be used once the cell has changed or gone.
    CountedString& text = compact.TextAsCountedString(false);
    EXPECT_EQ(Str(text), "42");
    EXPECT_EQ(compact.Type(), TypeCharacter);
    EXPECT_EQ(compact.Kind(), KindHeapText);
    EXPECT_EQ(&text, compact.Pointer());

    // The full cell keeps the text beside the value and marks it valid, so in contrast to the
    // compact cell the type need not change and 42 can still be read.
    FullValueCell full;
    full.SetInteger(42);
    EXPECT_EQ(Str(full.TextAsCountedString(false)), "42");
    EXPECT_TRUE(full.TextValid());
    EXPECT_EQ(full.GetInteger(), 42) << "the number is still there";

    // A long text keeps all its bytes; the answer holds the first 255.
    std::string longText(300, 'L');
    ValueCell big;
    big.SetData(TypeCharacter, longText.data(), 300, 255);
    EXPECT_EQ(big.TextAsCountedString(false).Length(), 255);
    EXPECT_EQ(big.DataLength(), 300);
    FullValueCell fullBig;
    fullBig.SetData(TypeCharacter, longText.data(), 300, 255);
    EXPECT_EQ(fullBig.TextAsCountedString(false).Length(), 255);
    EXPECT_EQ(fullBig.DataLength(), 300);

    // A text of a block that fits becomes the inline text.
    auto* block = new MemoryBlock();
    // An ASSERT, because the memset below writes 200 bytes into the block and must not run if
    // there is no room for them.
    ASSERT_TRUE(block->Resize(200));
    std::memset(block->Data(), 'S', 200);
    // Resize only provides the room; how many bytes count as text is set separately.
    block->SetLength(200);
    FullValueCell shortText;
    // From here on the block is in the cell's hands; the test neither uses nor frees it again.
    shortText.AdoptBlock(TypeCharacter, block, true, 0);
    EXPECT_EQ(shortText.TextAsCountedString(false).Length(), 200);
    // 200 bytes are within the 255 an answer can hold, so asking for the text moves the cell from
    // a block to inline text without changing its length.
    EXPECT_EQ(shortText.Kind(), KindInlineText);
    EXPECT_EQ(shortText.DataLength(), 200);
}

TEST_F(Conversions, TakeTextBlockEndsTheTextWithANul) {
    ValueCell cell;
    cell.SetNumber(1.5, 1);
    // The number is first turned into character data held in a block. The returned pointer is that
    // block, still used by the cell, so the test does not free it.
    MemoryBlock* block = cell.TakeTextBlock(false, false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cell.Type(), TypeCharacter);
    EXPECT_EQ(cell.Kind(), KindBlock);
    // The length counts the three characters of 1.5 only; the NUL the next line relies on stands
    // behind them.
    EXPECT_EQ(block->Length(), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(block->Data()), "1.5");
    // The buffer is filled with zeros, so the comparison below finds an end of string whether or
    // not CopyText writes one.
    char buffer[8] = {};
    EXPECT_EQ(cell.CopyText(2, buffer, false), 2);
    EXPECT_STREQ(buffer, "1.");
}

// A text too long for the given width is shown as its beginning, two blanks and a note with its
// full length, all within the 40 characters. The changed flag says that the shown text differs
// from the value.
TEST_F(Conversions, DisplayTextNamesTheLengthOfACutText) {
    std::string text(300, 'a');
    text[5] = '\t';
    ValueCell cell;
    cell.SetData(TypeCharacter, text.data(), 300, 255);
    String255 out;
    bool changed = false;
    cell.DisplayText(40, out, changed);
    EXPECT_TRUE(changed);
    String255 note;
    LoadResourceText(TextCharacterCount, note);
    // The expected note is built from the same resource text as the shown one, so the check does
    // not depend on its wording.
    note.SubstituteDollar(String255("300"));
    std::string shown = Str(out);
    std::string tail = "  " + Str(note);
    // Guards the subtraction below: with unsigned sizes a shorter text would wrap round and make
    // substr throw.
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
    EXPECT_LE(shown.size(), 40u);
    EXPECT_EQ(shown[5], ' ') << "control characters are shown as blanks";
    EXPECT_EQ(shown.substr(0, 5), "aaaaa");

    ValueCell shortText;
    shortText.SetData(TypeCharacter, "fits", 4, 255);
    shortText.DisplayText(40, out, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(Str(out), "fits");

    // Values without a text of their own are shown by a resource text: one for an empty cell,
    // another for a binary.
    String255 emptyText, blankText;
    LoadResourceText(TextValueEmpty, emptyText);
    LoadResourceText(TextValueBlank, blankText);
    ValueCell empty;
    empty.DisplayText(40, out, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Str(out), Str(emptyText));
    ValueCell binary;
    binary.SetData(TypeBinary, "zz", 2, 255);
    binary.DisplayText(40, out, changed);
    EXPECT_EQ(Str(out), Str(blankText));
}

// ConstantIndex looks for the cell's value among the constants from the first to the last index
// given and reports through ok whether it found one. A text is matched by name regardless of case,
// a constant by its own index and an integer by the constant's value.
TEST_F(Conversions, NamedConstantsByDisplayTextNumberAndValue) {
    ValueCell cell;
    bool ok;
    cell.SetData(TypeCharacter, "WHITE", 5, 255);
    EXPECT_EQ(cell.ConstantIndex(430, 446, ok), 431);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cell.ConstantValueOf(430, 446, ok), 16777215);
    cell.SetData(TypeCharacter, "purple", 6, 255);
    // The returned index is ignored here; ok is what tells a caller that the name is unknown.
    cell.ConstantIndex(430, 446, ok);
    EXPECT_FALSE(ok);

    cell.SetConstant(432);
    EXPECT_EQ(cell.ConstantIndex(430, 446, ok), 432);
    EXPECT_TRUE(ok);
    // The cell holds 432, which lies outside 1 to 10 and is refused, whereas 0 and 0 set no limits
    // and accept it.
    cell.ConstantIndex(1, 10, ok);
    EXPECT_FALSE(ok);
    cell.ConstantIndex(0, 0, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Text(cell), "red");

    cell.SetInteger(65280);
    EXPECT_EQ(cell.ConstantIndex(430, 446, ok), 433);
    EXPECT_TRUE(ok);

    // 255 is the value of constant 432, so the cell becomes that constant and stores the index.
    // 12345 matches none in the range and is kept as a plain integer.
    cell.SetConstantOrInteger(430, 446, 255);
    EXPECT_EQ(cell.Type(), TypeConstant);
    EXPECT_EQ(cell.InlineInteger(), 432);
    cell.SetConstantOrInteger(430, 446, 12345);
    EXPECT_EQ(cell.Type(), TypeInteger);
    EXPECT_EQ(cell.InlineInteger(), 12345);
}

} // namespace

namespace {

TEST_F(Conversions, DefaultDateFormatsOfANewDataContext) {
    // Cleared before the first request, so that the formats are asked for in the state of a
    // context that has none set yet.
    ValueDefaults().defaultDateFormatsSet = false;
    String255 first, second, third, text707;
    DefaultDateFormat(0, first);
    DefaultDateFormat(1, second);
    DefaultDateFormat(2, third);
    // The first format must equal this resource text if there is one; otherwise month first and
    // day first are both accepted.
    LoadResourceText(707, text707);
    if (text707.IsEmpty())
        EXPECT_TRUE(Str(first) == "m D Y" || Str(first) == "D m Y") << Str(first);
    else
        EXPECT_EQ(Str(first), Str(text707));
    EXPECT_FALSE(second.IsEmpty());
    EXPECT_FALSE(third.IsEmpty());

    // A date of the default subtype is written by them.
    ValueCell date;
    date.SetDateTime(Date(1998, 4, 3), 255);
    String255 out;
    date.FormatText(out, false);
    // Only the year is looked for, because the order of day and month depends on which default
    // format applies.
    EXPECT_NE(Str(out).find("1998"), std::string::npos) << Str(out);
}

} // namespace
