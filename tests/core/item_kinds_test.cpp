/*
 * Checks how item kinds are classed and named, which words boolean pictures produce, and which
 * messages faulty pictures and masks report. The plain tests need no texts; those on the
 * PictureTexts fixture read them from the resource library and are skipped when it does not hold
 * them. Expected error messages are loaded by number and compared with what the picture reports,
 * so a reworded text does not break them. The library handle is shared by the whole process, so a
 * test that changes it must put it back.
 */
#include "core/values/item_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/values/boolean_picture.h"
#include "core/values/input_mask.h"
#include "core/values/number_picture.h"
#include "core/values/text_picture.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Copies by length, so a zero byte inside the text would not cut the result short.
std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string KindName(int16_t kind) {
    String255 name;
    ItemKindName(kind, name);
    return Str(name);
}

TEST(ItemKinds, Classes) {
    // The range runs past both ends of the classes. Kinds 16 and 17 are the ones to watch: they
    // are function kinds but not numbered ones, while 2 is numbered without being a function kind.
    for (int16_t kind = -1; kind <= 20; ++kind) {
        EXPECT_EQ(IsFunctionItemKind(kind), kind >= 10 && kind <= 17) << kind;
        EXPECT_EQ(IsNumberedItemKind(kind), kind == 2 || (kind >= 10 && kind <= 15)) << kind;
    }
}

TEST(ItemKinds, NamesWithoutTheirTextAreQuestionMarks) {
    // Later tests use the same handle, so it is saved here and restored at the end. The checks
    // between are EXPECT_, not ASSERT_, because a failing ASSERT_ would return before the restore.
    platform::HMODULE previous = ResourceLibrary();
    SetResourceLibrary(nullptr);
    EXPECT_EQ(KindName(10), "???");
    EXPECT_EQ(KindName(17), "???");
    EXPECT_EQ(KindName(3), ""); // not a named kind
    SetResourceLibrary(previous);
}

// The texts of item kinds, picture codes and parse errors, from the resource
// library as start-up loads it.
class PictureTexts : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // tested for here before the library is used.
        if (HasFatalFailure())
            return;
        String255 probe;
        // The kind names serve as a sample: if they come back empty, the test is skipped and its
        // body does not run.
        LoadResourceText(TextItemKindNames, probe);
        if (probe.IsEmpty())
            GTEST_SKIP() << "the resource library does not hold the texts of resources/texts/pictures.txt";
    }
};

TEST_F(PictureTexts, ItemKindNames) {
    struct {
        int16_t kind;
        const char* name;
    } cases[] = {{10, "equal to"},
                 {11, "not equal to"},
                 {15, "greater than or equal to"},
                 {2, "calculation"},
                 {4, "all records"},
                 {5, "no records"},
                 {16, "is empty"},
                 {17, "is not empty"},
                 {3, ""},
                 {18, ""},
                 {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(KindName(c.kind), c.name) << c.kind;
}

TEST_F(PictureTexts, BooleanWords) {
    // The section before the semicolon serves true and the second one false, so "O" gives "On"
    // here and "T" gives "False".
    BooleanPicture p{CountedText<20>("O;T")};
    String255 out;
    int32_t colour = 0;
    ASSERT_TRUE(p.FormatBoolean(BooleanTrue, out, colour));
    EXPECT_EQ(Str(out), "On");
    ASSERT_TRUE(p.FormatBoolean(BooleanFalse, out, colour));
    EXPECT_EQ(Str(out), "False"); // the second section
    // With a single section both values use it, and the quoted slash is copied as it stands: false
    // becomes "Off/False".
    BooleanPicture both{CountedText<20>("O\"/\"T")};
    ASSERT_TRUE(both.FormatBoolean(BooleanFalse, out, colour));
    EXPECT_EQ(Str(out), "Off/False");
    // No value is not an error: the call succeeds and leaves the text empty.
    ASSERT_TRUE(both.FormatBoolean(BooleanNoValue, out, colour));
    EXPECT_EQ(Str(out), "");
}

TEST_F(PictureTexts, ErrorTextsOfPictures) {
    struct {
        const char* picture;
        int32_t text;
        const char* character; // what stands for the "$" of the text
    } cases[] = {
        {"0.0E", 5087, nullptr},
        {"0.0E+", 5088, nullptr},
        {"00.0E+0", 5089, nullptr},
        {"#,#0", 5090, nullptr},
        {"[Purple]0", 5091, nullptr},
        {"0;0Z", 5092, "Z"},
        {"000000000000000000000000000000000000000000000000000000000000000000000000000000000", 5097, nullptr},
    };
    for (const auto& c : cases) {
        NumberPicture p{CountedText<100>(c.picture)};
        String255 error;
        EXPECT_FALSE(p.IsValid(error)) << c.picture;
        String255 expected;
        LoadResourceText(c.text, expected);
        // Without this stop, a missing text would be compared as empty against empty and the case
        // would pass without checking anything.
        ASSERT_FALSE(expected.IsEmpty()) << c.text;
        // For "0;0Z" the loaded text has its "$" replaced by "Z" before the comparison.
        if (c.character != nullptr)
            expected.SubstituteDollar(CountedText<1>(c.character));
        EXPECT_EQ(Str(error), Str(expected)) << c.picture;
    }
    String255 error;
    EXPECT_TRUE(NumberPicture(CountedText<20>("#,##0")).IsValid(error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(TextPicture(CountedText<20>("@#")).IsValid(error));
    EXPECT_NE(Str(error).find("#"), std::string::npos);
    EXPECT_FALSE(BooleanPicture(CountedText<20>("yQ")).IsValid(error));
    EXPECT_NE(Str(error).find("Q"), std::string::npos);
}

TEST_F(PictureTexts, ErrorTextsOfMasks) {
    // A character set that runs to the end of the picture: 161 coded bytes.
    std::string complex = "\"";
    // The quote and 79 characters make 80, which is still within the picture length limit. The
    // coded form needs 3 + 2 * 79 = 161 bytes, so the mask fails with 5095 and not with the length
    // error 5094.
    for (int k = 0; k < 79; ++k)
        complex += static_cast<char>('A' + k);
    struct {
        const char* picture;
        int32_t text;
        const char* character;
    } cases[] = {
        {"(999)", 5093, "9"},
        {"#################################################################################", 5094, nullptr},
        {complex.c_str(), 5095, nullptr},
        {"(--)", 5096, nullptr},
    };
    for (const auto& c : cases) {
        FormatPicture mask(CountedText<100>(c.picture), nullptr);
        String255 error;
        EXPECT_FALSE(mask.CheckResult(error)) << c.picture;
        String255 expected;
        LoadResourceText(c.text, expected);
        ASSERT_FALSE(expected.IsEmpty()) << c.text;
        if (c.character != nullptr)
            expected.SubstituteDollar(CountedText<1>(c.character));
        EXPECT_EQ(Str(error), Str(expected)) << c.picture;
    }
    FormatPicture good(CountedText<20>("###"), nullptr);
    String255 error;
    EXPECT_TRUE(good.CheckResult(error));
}

} // namespace
