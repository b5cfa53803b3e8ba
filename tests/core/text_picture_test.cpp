/*
 * Checks that pictures, which are short format codes, turn texts and booleans into the expected
 * output and that faulty pictures are reported. The helpers Text and Boolean parse a picture,
 * format one value and return the result as a string, so that most tests are tables of picture,
 * input and output. The error tests build the picture objects themselves, because they look at the
 * parsed sections and expect formatting to be refused. The last tests cover the mapping between
 * value types and format kinds and the PictureWriter buffer.
 */
#include "core/values/text_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/values/boolean_picture.h"

namespace {

// The length starts at -1, so a call that leaves it unset yields an empty string and not a read of
// stray bytes. A failed EXPECT only records the failure, and the function still returns what was
// written.
std::string Text(const char* picture, const char* text, bool isEmpty = false) {
    TextPicture p{CountedText<100>(picture)};
    uint8_t out[300];
    int32_t length = -1;
    int32_t colour = -1;
    EXPECT_TRUE(p.FormatText(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)),
                             out, sizeof out, length, isEmpty, colour))
        << picture << " with " << text;
    return std::string(reinterpret_cast<char*>(out), length < 0 ? 0 : length);
}

std::string Boolean(const char* picture, int16_t value) {
    BooleanPicture p{CountedText<100>(picture)};
    String255 out;
    int32_t colour = -1;
    EXPECT_TRUE(p.FormatBoolean(value, out, colour)) << picture << " with " << value;
    return std::string(reinterpret_cast<const char*>(out.Text()), out.Length());
}

TEST(TextPicture, FormatsTexts) {
    // Characters fill the placeholders from the right unless "<" is given. In the telephone
    // picture with ten places, "1234567" takes the last seven and the first three show blanks,
    // while quoted characters stay put. When there are more characters than places, the surplus is
    // written at the first place: "U@@@" with "abcdef" gives all six, and an added "X" drops the
    // surplus instead.
    struct {
        const char* picture;
        const char* text;
        const char* shown;
    } cases[] = {
        {"@@@@@", "ab", "   ab"}, // right-aligned
        {"<@@@@@", "ab", "ab   "},
        {"&&&&&", "ab", "ab"}, // a blank & writes nothing without a fill character
        {"p*&&&&&", "ab", "***ab"},
        {"<&&&&&p-", "ab", "ab---"},
        {"XU@@@", "abcdef", "DEF"},   // cut to the last characters
        {"U@@@", "abcdef", "ABCDEF"}, // the surplus comes first
        {"X<@@@", "abcdef", "abc"},
        {"L@@@", "ABC", "abc"},
        {"UL@@@", "AbC", "abc"},           // the last case code counts
        {"U", "mixed Case", "MIXED CASE"}, // no placeholders: all characters at the start
        {"@@@\\-@@", "abcde", "abc-de"},
        {"\"(\"@@@\") \"@@@\"-\"@@@@", "5551234567", "(555) 123-4567"},
        {"'('@@@') '@@@'-'@@@@", "1234567", "(   ) 123-4567"},
        {"\"Name: \"@@@", "Ann", "Name: Ann"},
        {"@@\\@@", "abc", "ab@c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.picture, c.text), c.shown) << c.picture << " with " << c.text;
}

TEST(TextPicture, EmptyTexts) {
    EXPECT_EQ(Text("@@@;\"none\"", ""), "none");
    // The isEmpty flag outweighs the bytes passed along: "abc" is ignored and the section after
    // the semicolon is used.
    EXPECT_EQ(Text("@@@;\"none\"", "abc", true), "none"); // a null text is empty too
    EXPECT_EQ(Text("@@@", ""), "");                       // no empty section: nothing
    EXPECT_EQ(Text("U", ""), "");
    // Flags alone leave no coded form: the picture has no section at all.
    TextPicture flags{CountedText<20>("X<")};
    EXPECT_TRUE(flags.AllSectionsEmpty());
    uint8_t out[10];
    int32_t length = 0;
    int32_t colour = 0;
    // Without a section FormatText refuses even an ordinary text and does not pass it through
    // unformatted.
    EXPECT_FALSE(
        flags.FormatText(reinterpret_cast<const uint8_t*>("a"), 1, out, sizeof out, length, false, colour));
}

TEST(TextPicture, Errors) {
    struct {
        const char* picture;
        int32_t error;
        // Holds the character that was refused, or 0 when the fault is not tied to one, as with
        // the colour name that is not closed.
        uint8_t character;
    } cases[] = {
        {"@@#", ErrorPictureCharacter, '#'},
        {"@@@-@@", ErrorPictureCharacter, '-'}, // literals of texts are quoted or escaped      {"@@;@@;", 0,
                                                // 0}, // a third section is never read
        {"@[", ErrorPictureColourName, 0},
        {"\"@@", 0, 0}, // a quote runs to the end
        {"<\xe9@@", ErrorPictureCharacter, 0xe9},
    };
    for (const auto& c : cases) {
        TextPicture p{CountedText<100>(c.picture)};
        EXPECT_EQ(p.ParsedWell(), c.error == 0) << c.picture;
        const TextPictureSection* s = p.Section(0);
        if (c.error != 0) {
            // ASSERT ends the test on a missing section, as the next lines read through the
            // pointer.
            ASSERT_NE(s, nullptr) << c.picture;
            EXPECT_EQ(s->errorText, c.error) << c.picture;
            EXPECT_EQ(s->errorCharacter, c.character) << c.picture;
        }
    }
    // CountedText<100> can hold all 81 characters, so it is the picture's own length limit that
    // refuses them and not a cut made by the string.
    TextPicture tooLong{CountedText<100>(std::string(81, '@').c_str())};
    EXPECT_TRUE(tooLong.TooLong());
    uint8_t out[10];
    int32_t length = 0;
    int32_t colour = 0;
    EXPECT_FALSE(
        tooLong.FormatText(reinterpret_cast<const uint8_t*>("a"), 1, out, sizeof out, length, false, colour));
}

TEST(TextPicture, OutputIsCutAtTheCapacity) {
    TextPicture p{CountedText<20>("@@@@@")};
    uint8_t out[3];
    int32_t length = 0;
    int32_t colour = 0;
    // Running out of room is not a failure: the call returns true, keeps the first three of five
    // characters and reports the length actually written.
    EXPECT_TRUE(
        p.FormatText(reinterpret_cast<const uint8_t*>("abcde"), 5, out, sizeof out, length, false, colour));
    EXPECT_EQ(length, 3);
    // The length is passed explicitly, since the three bytes fill the buffer and leave no room for
    // an end mark.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
}

TEST(BooleanPicture, FormatsBooleans) {
    // The sections serve true, false and no value in that order. If the second is absent or empty,
    // the first also serves false with its letter or digit swapped, so "1 y" gives "1 Y" and "0
    // N". Without a third section a missing value shows nothing.
    struct {
        const char* picture;
        const char* whenTrue;
        const char* whenFalse;
        const char* withoutValue;
    } cases[] = {
        {"y", "Y", "N", ""},
        {"t", "T", "F", ""},
        {"1", "1", "0", ""},
        {"y;\"no\"", "Y", "no", ""},
        {"\"[\"y\"]\"", "[Y]", "[N]", ""},
        {"y;y;\"?\"", "Y", "N", "?"},
        {"\"yes\";\"no\";\"unknown\"", "yes", "no", "unknown"},
        {"1 y", "1 Y", "0 N", ""},
        {"1;;\"-\"", "1", "0", "-"}, // an empty false section: the first serves
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Boolean(c.picture, BooleanTrue), c.whenTrue) << c.picture;
        EXPECT_EQ(Boolean(c.picture, BooleanFalse), c.whenFalse) << c.picture;
        EXPECT_EQ(Boolean(c.picture, BooleanNoValue), c.withoutValue) << c.picture;
    }
}

TEST(BooleanPicture, Errors) {
    BooleanPicture bad{CountedText<20>("yZ")};
    EXPECT_FALSE(bad.ParsedWell());
    ASSERT_NE(bad.Section(0), nullptr);
    EXPECT_EQ(bad.Section(0)->errorText, ErrorPictureCharacter);
    // The valid "y" before it does not save the picture: the section names 'Z' as the culprit and
    // formatting is refused as a whole.
    EXPECT_EQ(bad.Section(0)->errorCharacter, 'Z');
    String255 out;
    int32_t colour = 0;
    EXPECT_FALSE(bad.FormatBoolean(BooleanTrue, out, colour));
    BooleanPicture empty{CountedText<20>("")};
    EXPECT_FALSE(empty.FormatBoolean(BooleanTrue, out, colour));
}

TEST(Pictures, FormatKindsOfValueTypes) {
    // The two mappings are not exact inverses. Types 25 and 26 both give kind 0, which maps back
    // to 25 only, and kinds without a type of their own, here 4 and -1, fall back to 20.
    struct {
        int32_t type;
        int16_t kind;
    } cases[] = {{21, 3}, {22, 2}, {23, 1}, {25, 0}, {26, 0}, {24, -1}, {20, -1}, {29, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ValueTypeToFormatKind(c.type), c.kind) << c.type;
    struct {
        int16_t kind;
        int32_t type;
    } back[] = {{0, 25}, {1, 23}, {2, 22}, {3, 21}, {4, 20}, {-1, 20}};
    for (const auto& c : back)
        EXPECT_EQ(FormatKindToValueType(c.kind), c.type) << c.kind;
}

TEST(Pictures, WriterInsertsAndCuts) {
    uint8_t buffer[6];
    PictureWriter writer(buffer, sizeof buffer);
    writer.PutBytes(reinterpret_cast<const uint8_t*>("abcd"), 4);
    // Four bytes and three inserted ones need seven places of six. The tail moves right, the final
    // "d" drops off and the overflow is remembered.
    writer.InsertAt(1, '*', 3); // "a***bcd" is one too many
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), writer.Count()), "a***bc");
    EXPECT_TRUE(writer.Overflowed());
    CountedText<4> text("junk");
    // Building a writer over a counted string empties it first, so "junk" does not come before the
    // new text.
    PictureWriter into(text);
    EXPECT_EQ(text.Length(), 0);
    into.PutBytes(reinterpret_cast<const uint8_t*>("xyz"), 3);
    // The insert brings the text to exactly four characters, the full capacity, which must not
    // count as an overflow.
    into.InsertAt(0, '-', 1);
    EXPECT_EQ(std::string(text.CText()), "-xyz");
    EXPECT_FALSE(into.Overflowed());
}

} // namespace
