/*
 * Checks how a cell's value becomes text under a picture, for numbers, booleans, texts and dates.
 * A test loads the shared cell and calls Format, which returns the text and keeps the success flag
 * and colour in the fixture for later checks. Formatting can change the type of the cell itself,
 * so tests also look at the type afterwards and load the cell again when they need a fresh value.
 * Long texts take a second route, into a memory block.
 */
#include "core/values/picture_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/boolean_picture.h"
#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// A working cell of a method, with the resource library loaded as start-up
// does (for the words of date formats and the colour names).
class PictureFormat : public test_support::ResourceLibraryFixture {
protected:
    void SetText(const char* text) {
        cell.SetData(TypeCharacter, text, static_cast<int32_t>(std::strlen(text)), SubtypeNotGiven);
    }
    // Returns the text even when the picture failed, because the cell then gives its plain text;
    // done tells the two apart. The colour starts at -1 so that a value left by an earlier call
    // cannot satisfy a check.
    std::string Format(const char* picture, int16_t kind, bool blankZero = false) {
        String255 out;
        colour = -1;
        done = cell.FormatWithPicture(out, CountedText<100>(picture), kind, blankZero, colour);
        return std::string(reinterpret_cast<const char*>(out.Text()), out.Length());
    }

    // GoogleTest builds a new fixture for each test, so a converted cell carries over between the
    // steps of one test but not into the next.
    FullValueCell cell;
    int32_t colour = 0;
    bool done = false;
};

TEST_F(PictureFormat, Numbers) {
    cell.SetNumber(1234567.891, 2);
    EXPECT_EQ(Format("#,##0.00", FormatKindNumber), "1,234,567.89");
    EXPECT_TRUE(done);
    cell.SetInteger(-1234);
    // A negative value takes the second section, whose brackets stand in place of the minus sign.
    EXPECT_EQ(Format("#,##0;(#,##0)", FormatKindNumber), "(1,234)");
    cell.SetNumber(0, 2);
    EXPECT_EQ(Format("0.00", FormatKindNumber), "0.00");
    EXPECT_EQ(Format("0.00", FormatKindNumber, true), ""); // blank zero: the plain text, which is empty
    EXPECT_FALSE(done);
    cell.SetNullOfType(TypeNumber, 2);
    // Null takes the fourth section. With three sections, as in the next call, the result is empty
    // but still counts as a success.
    EXPECT_EQ(Format("0;-0;0;\"none\"", FormatKindNumber), "none");
    EXPECT_EQ(Format("0;-0;0", FormatKindNumber), "");
    EXPECT_TRUE(done);
}

TEST_F(PictureFormat, TextsAreConvertedInPlace) {
    SetText("1234");
    EXPECT_EQ(Format("#,##0", FormatKindNumber), "1,234");
    EXPECT_EQ(cell.Type(), TypeInteger); // a text of an integer becomes that integer
    SetText("12.5");
    EXPECT_EQ(Format("0.00", FormatKindNumber), "12.50");
    EXPECT_EQ(cell.Type(), TypeNumber);
}

TEST_F(PictureFormat, TheCellStaysConvertedWhenThePictureFails) {
    // The text is turned into a number before the picture is applied, so the cell is already a
    // number when the size proves too large. A picture that cannot be parsed fails earlier, before
    // any conversion.
    SetText("1e100");
    EXPECT_EQ(Format("0.00", FormatKindNumber), "1e100"); // too large for a picture: the plain text
    EXPECT_FALSE(done);
    EXPECT_EQ(cell.Type(), TypeNumber);
    // A picture that does not parse leaves the cell as it was.
    SetText("abc");
    EXPECT_EQ(Format("0.0E", FormatKindNumber), "abc");
    EXPECT_EQ(cell.Type(), TypeCharacter);
    EXPECT_EQ(Format("", FormatKindNumber), "abc");
}

TEST_F(PictureFormat, ColoursByName) {
    cell.SetNumber(-5, 0);
    EXPECT_EQ(Format("0;[Red]0", FormatKindNumber), "5");
    // Red is in the lowest byte: 255 is 0x0000FF, and the blue below, 16711680, is 0xFF0000.
    EXPECT_EQ(colour, 255);
    EXPECT_EQ(Format("[kBlue]0", FormatKindNumber), "-5"); // the first section serves, with a minus
    EXPECT_EQ(colour, 16711680);
    cell.SetNumber(5, 0);
    EXPECT_EQ(Format("[Purple]0", FormatKindNumber), "5"); // no such colour: the picture fails
    EXPECT_FALSE(done);
    // The failed call still sets the colour, to 0, instead of leaving the -1 that Format put
    // there.
    EXPECT_EQ(colour, 0);
}

TEST_F(PictureFormat, BooleansAndTexts) {
    cell.SetBoolean(BooleanTrue, SubtypeNotGiven);
    EXPECT_EQ(Format("y", FormatKindBoolean), "Y");
    SetText("1");
    EXPECT_EQ(Format("t", FormatKindBoolean), "T");
    EXPECT_EQ(cell.Type(), TypeBoolean);
    SetText("abcdef");
    // With three places for six characters the last three are kept, here in upper case.
    EXPECT_EQ(Format("XU@@@", FormatKindText), "DEF");
    cell.SetInteger(42);
    // The integer is first made a text in the cell, then set to the right of the five places, with
    // three spaces in front.
    EXPECT_EQ(Format("@@@@@", FormatKindText), "   42");
    EXPECT_EQ(cell.Type(), TypeCharacter);
    cell.SetEmptyOfType(TypeCharacter, 0);
    // An empty text takes the second section.
    EXPECT_EQ(Format("@@;\"(none)\"", FormatKindText), "(none)");
}

TEST_F(PictureFormat, Dates) {
    DateTime date;
    date.year = 2024;
    date.month = 3;
    date.day = 5;
    // Marks the date part as present; no time is set.
    date.hasDate = 1;
    cell.SetDateTime(date, SubtypeNotGiven);
    const std::string shown = Format("D m Y", FormatKindDate);
    EXPECT_TRUE(done);
    EXPECT_EQ(shown, "5 Mar 2024");
}

TEST_F(PictureFormat, LongTextsIntoBlocks) {
    // 303 characters are more than the String255 used by Format can hold, so this text needs the
    // block route.
    std::string text(300, 'a');
    text += "xyz";
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
    MemoryBlock block;
    int32_t blockColour = -1;
    EXPECT_TRUE(
        cell.FormatWithPictureToBlock(block, CountedText<20>("U\"<\""), FormatKindText, blockColour, false));
    // Stops the test on a wrong length, because the next line reads 304 bytes from the block: the
    // 303 characters and the quoted "<" added after them.
    ASSERT_EQ(block.Length(), 304);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), 304), std::string(300, 'A') + "XYZ<");
    // A picture that fails copies the text unchanged.
    EXPECT_FALSE(
        cell.FormatWithPictureToBlock(block, CountedText<20>("@#"), FormatKindText, blockColour, false));
    // The same block is used again, and its length must drop from 304 back to 303.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), block.Length()), text);
    // Other values go through a counted string.
    cell.SetNumber(1234.5, 1);
    EXPECT_TRUE(cell.FormatWithPictureToBlock(block, CountedText<20>("#,##0.00"), FormatKindNumber,
                                              blockColour, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), block.Length()), "1,234.50");
}

} // namespace
