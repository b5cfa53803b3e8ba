// Component values and field numbers: the numbers of the calling command's
// parameters, the value types both ways through the SERVICES test
// component, the references the host keeps across calls, the function form
// and the function value, the notation names and null values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/character_table.h"
#include "core/text/date_time.h"
#include "externals/host/component_references.h"
#include "externals/host/component_values.h"
#include "externals/host/field_numbers.h"
#include "externals/host/value_services.h"
#include "method/eval/evaluator.h"
#include "platform/base/global_memory.h"
#include "platform/draw/gdi_objects.h"
#include "tests/externals/component_services_fixture.h"
#include "tests/shell/picture_blocks.h"

namespace {

using namespace component_services_test;

// What a get service wrote into a buffer of 512 bytes, and the buffer.
struct Got {
    // The bytes start as 0xEE, so a test can tell what a service wrote from what it left alone. An
    // untouched buffer reads as a count of 238, never as an empty text, so a check against ""
    // proves that a count of 0 was written.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(70000, 0xEE);
    // The qualified name is needed because this member hides the free function Word of the
    // fixture's namespace; without it the call would look up the member itself and not compile.
    ComponentWord Word() { return component_services_test::Word(buffer.data()); }
    std::string Counted() const { return std::string(buffer.begin() + 1, buffer.begin() + 1 + buffer[0]); }
    // The 16 bits are widened with their sign, so a stored -7 comes back as -7. The copy through
    // memcpy keeps the read free of alignment and aliasing rules, as in the two readers below.
    int32_t Int16() const {
        int16_t value;
        std::memcpy(&value, buffer.data(), 2);
        return value;
    }
    int32_t Int32() const {
        int32_t value;
        std::memcpy(&value, buffer.data(), 4);
        return value;
    }
    double Number() const {
        double value;
        std::memcpy(&value, buffer.data(), 8);
        return value;
    }
};

class ComponentValues : public ComponentServicesTest {};

// A call with the routine name and three parameters: the count, each
// parameter, the type 240 number of a variable and of a calculation, and
// the writes that reach only a variable parameter.
TEST_F(ComponentValues, FieldNumbersOfTheCallingCommand) {
    // The parameters are numbered from 211: the calculation 3+4 is 211, the variable #S1 is 212
    // and the literal 'abc' is 213. One line thus holds both kinds of parameter, those that can be
    // assigned and those that only have a value.
    const std::string line = "X500101 (3+4;#S1;'abc')";
    SetText(HashTextField, "first");
    struct Case {
        int16_t field;
        int16_t type;
        int32_t max;
        std::string text; // read as a counted text, or
        double number;    // as a number when text is "#"
    };
    // Numbers 214 and 255 lie past the third parameter and 199 is no parameter at all; they have
    // to give an empty text rather than leave the buffer as it was. The result and function value
    // fields are empty too, since this call has neither a result variable nor an external
    // function.
    const Case cases[] = {
        {ComponentFieldParameterCount, ComponentValueNumber, 8, "#", 3},
        {211, ComponentValueNumber, 8, "#", 7},
        {212, ComponentValueCountedText, 0, "first", 0},
        {213, ComponentValueCountedText, 0, "abc", 0},
        {214, ComponentValueCountedText, 0, "", 0},
        {255, ComponentValueCountedText, 0, "", 0},
        {ComponentFieldNone, ComponentValueCountedText, 0, "", 0},
        {ComponentFieldResult, ComponentValueCountedText, 0, "", 0},
        {ComponentFieldFunctionValue, ComponentValueCountedText, 0, "", 0},
        {199, ComponentValueCountedText, 0, "", 0},
        // Type 240: a calculation gives nothing, a variable its number.
        {211, ComponentValueInteger, 8, "#", 0},
        {213, ComponentValueInteger, 8, "#", 0},
        {212, ComponentValueInteger, 8, "#", HashTextField},
    };
    // Each case makes its own call with a fresh buffer. An expected 0 or "" can therefore not be
    // left over from the case before, and the 0xEE filling would not read as either.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " type " + std::to_string(c.type));
        Got got;
        Call(line, ServiceGetValue, c.field, c.type, c.max, got.Word());
        if (c.text == "#")
            EXPECT_EQ(got.Number(), c.number);
        else
            EXPECT_EQ(got.Counted(), c.text);
    }
    // The maximum decides the width of a type 240 answer: with 8 the cases above read a double,
    // with 2 the same field number arrives as a 16-bit integer.
    Got small;
    Call(line, ServiceGetValue, 212, ComponentValueInteger, 2, small.Word());
    EXPECT_EQ(small.Int16(), HashTextField);

    // Writing the calculation changes nothing; the variable is assigned.
    std::vector<uint8_t> text = Counted("second");
    std::vector<ProbeServiceCall> writes{
        {ServiceSetValue, 211, ComponentValueCountedText, Word(text.data()), 0, 0, -1},
        {ServiceSetValue, 212, ComponentValueCountedText, Word(text.data()), 0, 0, -1},
        {ServiceSetValue, 213, ComponentValueCountedText, Word(text.data()), 0, 0, -1},
    };
    // All three writes run in one call of the component, so the refused write to 211 comes before
    // the write to 212 and must not keep it from happening.
    Run(line, writes);
    EXPECT_EQ(TextOf(HashTextField), "second");
    // A new call of the same line still gives 7 for the calculation, so the text "second" offered
    // to 211 has left no trace.
    Got seven;
    Call(line, ServiceGetValue, 211, ComponentValueNumber, 8, seven.Word());
    EXPECT_EQ(seven.Number(), 7);
}

TEST_F(ComponentValues, LengthsAreCutToTheMaximumAndTheType) {
    const std::string line = "X500101 (#S1)";
    // 300 characters are more than a one-byte count can tell and fit easily in a two-byte count,
    // so the same variable shows both the limit of the type and the limit of the maximum.
    SetText(HashTextField, std::string(300, 'x'));
    Got counted, word, limited, cText;
    // A maximum of 0 sets no limit of its own: the counted text then stops at the 255 of its count
    // byte, while the word text comes whole.
    std::vector<ProbeServiceCall> calls{
        {ServiceGetValue, HashTextField, ComponentValueCountedText, 0, counted.Word(), 0, -1},
        {ServiceGetValue, HashTextField, ComponentValueWordText, 0, word.Word(), 0, -1},
        {ServiceGetValue, HashTextField, ComponentValueCountedText, 10, limited.Word(), 0, -1},
        {ServiceGetValue, HashTextField, ComponentValueCText, 20, cText.Word(), 0, -1},
    };
    Run(line, calls);
    EXPECT_EQ(counted.buffer[0], 255);
    // The count byte and 255 characters fill bytes 0 to 255, so byte 256 is the first one the
    // service must not touch.
    EXPECT_EQ(counted.buffer[256], 0xEE);
    EXPECT_EQ(word.Int16(), 300);
    EXPECT_EQ(word.buffer[2 + 299], 'x');
    // Two count bytes and 300 characters end at byte 301. Byte 302 still being 0xEE shows that no
    // terminator is added to a word text.
    EXPECT_EQ(word.buffer[2 + 300], 0xEE);
    EXPECT_EQ(limited.Counted(), std::string(10, 'x'));
    // A maximum of 20 counts the characters without the closing zero: strlen can only stop at 20
    // if byte 20 was set to 0, since the filling holds no zero.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(cText.buffer.data())), 20u);

    // The length of a long text: capped at 32767 in 16 bits, whole in 32.
    SetText(HashTextField, std::string(40000, 'y'));
    Got shortLength, longLength;
    // Here the maximum is the size of the answer in bytes: 2 asks for a 16-bit length and 4 for a
    // 32-bit one.
    std::vector<ProbeServiceCall> lengths{
        {ServiceGetValue, HashTextField, ComponentValueTextLength, 2, shortLength.Word(), 0, -1},
        {ServiceGetValue, HashTextField, ComponentValueTextLength, 4, longLength.Word(), 0, -1},
    };
    Run(line, lengths);
    // Cut to 16 bits without the cap, 40000 would read as -25536, so a component would see a
    // negative length.
    EXPECT_EQ(shortLength.Int16(), 32767);
    EXPECT_EQ(longLength.Int32(), 40000);
}

TEST_F(ComponentValues, TextsAndNumbersBothWaysThroughTheComponent) {
    const std::string line = "X500101";
    struct Case {
        int16_t type;
        std::vector<uint8_t> given;
        std::string stored;
    };
    // The count is two bytes with the low byte first: 5, 0 stands for five characters, and no zero
    // follows them.
    std::vector<uint8_t> word = {5, 0, 'w', 'o', 'r', 'd', 's'};
    // The zero-ended text carries an extra 'x' behind its zero; it must not reach the variable,
    // which is expected to hold just "zero".
    const Case cases[] = {
        {ComponentValueCountedText, Counted("counted"), "counted"},
        {ComponentValueCText, {'z', 'e', 'r', 'o', 0, 'x'}, "zero"},
        {ComponentValueWordText, word, "words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Got back;
        // The text is set and read back with the same type within one call, so the get sees what
        // the set before it has stored.
        std::vector<ProbeServiceCall> calls{
            {ServiceSetValue, HashTextField, c.type, Word(c.given.data()), 0, 0, -1},
            {ServiceGetValue, HashTextField, c.type, 0, back.Word(), 0, -1},
        };
        Run(line, calls);
        EXPECT_EQ(TextOf(HashTextField), c.stored);
        // The compare runs from the first byte of the buffer and so takes in the count bytes. For
        // "words" it covers the bytes 5, 0 and the letters "wor"; type 2 gets one byte more.
        EXPECT_EQ(std::memcmp(back.buffer.data(), c.given.data(), c.stored.size() + (c.type == 2 ? 1 : 0)),
                  0);
    }
    // Numbers: services 31 and 29, and 30 and 38 with type 0.
    double given = 2.5, back = 0, again = 0;
    // These two services take the address of the double right after the field number, where
    // services 30 and 38 expect the value type.
    std::vector<ProbeServiceCall> numbers{
        {ServiceSetNumber, HashNumberField, Word(&given), 0, 0, 0, -1},
        {ServiceGetNumber, HashNumberField, Word(&back), 0, 0, 0, -1},
    };
    Run(line, numbers);
    EXPECT_EQ(back, 2.5);
    given = -7.25;
    // The given number was changed to -7.25 after the first run, and the answer goes to another
    // variable. The 2.5 still stored from before could therefore not pass for a correct result.
    std::vector<ProbeServiceCall> typed{
        {ServiceSetValue, HashNumberField, ComponentValueNumber, Word(&given), 0, 0, -1},
        {ServiceGetValue, HashNumberField, ComponentValueNumber, 8, Word(&again), 0, -1},
    };
    Run(line, typed);
    EXPECT_EQ(again, -7.25);
    // Type 240 of a number: 16 bits with max 2.
    Got integer;
    // The fraction of -7.25 is dropped to give -7; rounding down would give -8.
    Call(line, ServiceGetValue, HashNumberField, ComponentValueInteger, 2, integer.Word());
    EXPECT_EQ(integer.Int16(), -7);
}

TEST_F(ComponentValues, TextBlocksReuseALiveHandleAndClampTheirCount) {
    const std::string line = "X500101";
    SetText(HashTextField, "in a block");
    // The handle is passed by address and read as well as written by the service: 0 says that
    // there is no block to use again, so a new one is made.
    ComponentWord handle = 0;
    Call(line, ServiceGetValue, HashTextField, ComponentValueTextBlock, 0, Word(&handle));
    ASSERT_NE(handle, 0);
    auto global = reinterpret_cast<platform::HGLOBAL>(handle);
    // A text block is a 32-bit count followed by the characters, with no terminator: 4 + 10 for
    // "in a block" makes 14, and the longer text below makes 4 + 26 = 30.
    EXPECT_EQ(platform::GlobalSize(global), 14u);
    // The live handle is used again and grown.
    SetText(HashTextField, "a longer text in the block");
    // Growing a global block may give back another handle, so the service updates this variable.
    // From here on the test reads, unlocks and frees the block through it alone and no longer uses
    // the first handle.
    ComponentWord reused = handle;
    Call(line, ServiceGetValue, HashTextField, ComponentValueTextBlock, 0, Word(&reused));
    EXPECT_EQ(platform::GlobalSize(reinterpret_cast<platform::HGLOBAL>(reused)), 30u);
    const auto* bytes =
        static_cast<const uint8_t*>(platform::GlobalLock(reinterpret_cast<platform::HGLOBAL>(reused)));
    int32_t count;
    std::memcpy(&count, bytes, 4);
    EXPECT_EQ(count, 26);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 4), 26), "a longer text in the block");
    platform::GlobalUnlock(reinterpret_cast<platform::HGLOBAL>(reused));
    platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(reused));
    // A handle that is not live is not written to: a new one is made.
    ComponentWord stale = reused;
    // The variable holds the number of the block freed just above. The service has to test it
    // before use, since resizing or locking a freed handle would touch memory that is no longer
    // the component's.
    Call(line, ServiceGetValue, HashTextField, ComponentValueTextBlock, 0, Word(&stale));
    EXPECT_NE(platform::GlobalFlags(reinterpret_cast<platform::HGLOBAL>(stale)),
              platform::GMEM_INVALID_HANDLE);
    // The block made by the get belongs to the component's side, here the test, which has to free
    // it.
    platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(stale));

    // A count of 1,000 in an 8-byte block sets the 4 bytes it holds.
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GMEM_MOVEABLE, 8);
    // The block has room for the 4-byte count and 4 characters. The count is held to what the
    // block can contain, the smaller of 1000 and 8 - 4, so "abcd" is stored and nothing behind the
    // block is read.
    auto* at = static_cast<uint8_t*>(platform::GlobalLock(block));
    int32_t claimed = 1000;
    std::memcpy(at, &claimed, 4);
    std::memcpy(at + 4, "abcd", 4);
    platform::GlobalUnlock(block);
    Call(line, ServiceSetValue, HashTextField, ComponentValueTextBlock, Word(block));
    EXPECT_EQ(TextOf(HashTextField), "abcd");
    // So do a negative count (none) and a handle that is no handle.
    claimed = -5;
    // Only the count is replaced and "abcd" stays in the block. An empty variable afterwards shows
    // that the negative count was taken as none, and not as a large unsigned number cut to the
    // block's size.
    std::memcpy(platform::GlobalLock(block), &claimed, 4);
    platform::GlobalUnlock(block);
    Call(line, ServiceSetValue, HashTextField, ComponentValueTextBlock, Word(block));
    EXPECT_EQ(TextOf(HashTextField), "");
    platform::GlobalFree(block);
    // The variable gets a text first, because it is already empty from the step before. Only then
    // does an empty value show that the bad handle led to an assignment.
    SetText(HashTextField, "kept");
    // This is the address of a local variable and no global handle. The host must find that out
    // before it reads a count through it.
    Call(line, ServiceSetValue, HashTextField, ComponentValueTextBlock, Word(&claimed));
    EXPECT_EQ(TextOf(HashTextField), "");
}

// Dates, binary values and pictures both ways through the component, each
// into a variable of its type and read back.
TEST_F(ComponentValues, OtherTypesBothWaysThroughTheComponent) {
    const std::string line = "X500101";
    ComponentDateTime when{2026, 12, 20, 4, 30, 15, 50}, whenBack{};
    // A date is three 16-bit numbers, year, month and day, and a time is two, hour and minute.
    // Being arrays, they are handed over by their own address, without the & that the record
    // needs.
    int16_t date[3] = {1999, 7, 4}, dateBack[3] = {};
    int16_t time[2] = {23, 59}, timeBack[2] = {};
    // All six calls work on the same variable, so each get has to come before the next set, which
    // replaces the value it reads.
    std::vector<ProbeServiceCall> dates{
        {ServiceSetValue, WhenField, ComponentValueDateTime, Word(&when), 0, 0, -1},
        {ServiceGetValue, WhenField, ComponentValueDateTime, 0, Word(&whenBack), 0, -1},
        {ServiceSetValue, WhenField, ComponentValueDate, Word(date), 0, 0, -1},
        {ServiceGetValue, WhenField, ComponentValueDate, 0, Word(dateBack), 0, -1},
        {ServiceSetValue, WhenField, ComponentValueTime, Word(time), 0, 0, -1},
        {ServiceGetValue, WhenField, ComponentValueTime, 0, Word(timeBack), 0, -1},
    };
    Run(line, dates);
    // The variable keeps the date and the time to the minute (the
    // conversion alone keeps the seconds and hundredths, as the next test
    // shows).
    EXPECT_EQ(std::memcmp(&whenBack, &when, 10), 0);
    EXPECT_EQ(std::memcmp(dateBack, date, sizeof date), 0);
    EXPECT_EQ(std::memcmp(timeBack, time, sizeof time), 0);

    // Binary values and picture blocks in BinaryBlocks, their lengths.
    const uint8_t bytes[] = {9, 8, 7, 0, 6};
    // The zero among the bytes shows that the length comes from the count of the block and not
    // from a terminator. The test keeps the blocks it makes here and frees them at its end.
    ComponentWord given = HostServices::MakeBinaryBlock(bytes, 5);
    std::vector<uint8_t> picture = picture_blocks::Dib(8, 4, 8);
    ComponentWord givenPicture =
        HostServices::MakeBinaryBlock(picture.data(), static_cast<int32_t>(picture.size()));
    ComponentWord back = 0, pictureBack = 0;
    int32_t length = 0;
    int16_t shortLength = 0;
    std::vector<ProbeServiceCall> blocks{
        {ServiceSetValue, BlobField, ComponentValueBinaryBlock, given, 0, 0, -1},
        {ServiceGetValue, BlobField, ComponentValueBinaryBlock, 0, Word(&back), 0, -1},
        {ServiceGetValue, BlobField, ComponentValueBinaryLength, 4, Word(&length), 0, -1},
        {ServiceGetValue, BlobField, ComponentValueBinaryLength, 2, Word(&shortLength), 0, -1},
        {ServiceSetValue, PictureField, ComponentValuePictureBlock, givenPicture, 0, 0, -1},
        {ServiceGetValue, PictureField, ComponentValuePictureBlock, 0, Word(&pictureBack), 0, -1},
    };
    Run(line, blocks);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(shortLength, 5);
    // The gets return handles of their own, which are checked for content and freed in this loop.
    // The handles given to the sets are different ones and stay live until the end of the test.
    for (auto [handle, expected] :
         {std::pair{back, std::vector<uint8_t>(bytes, bytes + 5)}, {pictureBack, picture}}) {
        ASSERT_NE(handle, 0);
        MemoryBlock read;
        ASSERT_TRUE(HostServices::ReadBinaryBlock(handle, read));
        EXPECT_EQ(std::vector<uint8_t>(read.Data(), read.Data() + read.Length()), expected);
        platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(handle));
    }

    // The picture as a bitmap and back; a metafile picture and back.
    ComponentWord bitmap = 0;
    // A bitmap is a GDI object and not global memory, so it is released with DeleteObject where
    // the other handles need GlobalFree.
    Call(line, ServiceGetValue, PictureField, ComponentValueBitmap, 0, Word(&bitmap));
    ASSERT_NE(bitmap, 0);
    Call(line, ServiceSetValue, PictureField, ComponentValueBitmap, bitmap);
    // The bitmap is deleted before the picture is read again. The variable must have taken over
    // the pixels by then, because a stored handle would now name nothing.
    platform::DeleteObject(reinterpret_cast<platform::HBITMAP>(bitmap));
    ComponentWord again = 0;
    Call(line, ServiceGetValue, PictureField, ComponentValuePictureBlock, 0, Word(&again));
    MemoryBlock read;
    ASSERT_TRUE(HostServices::ReadBinaryBlock(again, read));
    // Byte 1 of a picture is its kind: 4 for a DIB here, while other tests in this suite meet 3
    // for a metafile and 5 for a pixel map.
    EXPECT_EQ(read.Data()[1], 4);
    platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(again));
    std::vector<uint8_t> metafile = picture_blocks::Metafile(8, 100, 50);
    // A metafile picture holds its bits from byte 32 on. The component passes only these in the
    // global handle, and the mapping mode, width and height in the record.
    std::vector<uint8_t> bits(metafile.begin() + 32, metafile.end());
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GMEM_MOVEABLE, bits.size());
    std::memcpy(platform::GlobalLock(handle), bits.data(), bits.size());
    platform::GlobalUnlock(handle);
    ComponentMetafilePicture record{8, 100, 50, 0, Word(handle)}, recordBack{};
    std::vector<ProbeServiceCall> metafiles{
        {ServiceSetValue, PictureField, ComponentValueMetafilePicture, Word(&record), 0, 0, -1},
        {ServiceGetValue, PictureField, ComponentValueMetafilePicture, 0, Word(&recordBack), 0, -1},
    };
    Run(line, metafiles);
    EXPECT_EQ(recordBack.mappingMode, 8);
    EXPECT_EQ(recordBack.width, 100);
    EXPECT_EQ(recordBack.height, 50);
    ASSERT_NE(recordBack.metafile, 0);
    // The handle that comes back has exactly the size of the bits, so the 32 bytes in front of
    // them in the stored picture are not handed to the component.
    EXPECT_EQ(platform::GlobalSize(reinterpret_cast<platform::HGLOBAL>(recordBack.metafile)), bits.size());
    // Four handles are still live here: the metafile the host made for the get, and the metafile
    // and two blocks that the test itself made for the sets.
    for (ComponentWord h : {recordBack.metafile, Word(handle), given, givenPicture})
        platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(h));
}

// The other types both ways on the value cell: what the component is
// given and what the host makes of it again.
TEST_F(ComponentValues, DatesBinaryValuesAndPicturesBothWays) {
    // Dates and times.
    ComponentDateTime when{2026, 12, 20, 4, 30, 15, 50};
    // One cell is used for the whole test, and each ValueFromComponentType replaces what it held.
    // The values are converted directly, with no component call and no variable in between.
    FullValueCell value;
    HostServices::ValueFromComponentType(value, ComponentValueDateTime, Word(&when));
    ComponentDateTime back{};
    HostServices::ValueToComponentType(value, ComponentValueDateTime, 0, &back);
    // The whole record is compared, with the seconds and hundredths that a variable would have
    // dropped.
    EXPECT_EQ(std::memcmp(&back, &when, sizeof when), 0);
    int16_t date[3] = {};
    // The same cell is now read as a date alone and then as a time alone, so one stored date and
    // time serves all three types.
    HostServices::ValueToComponentType(value, ComponentValueDate, 0, date);
    EXPECT_EQ(date[0], 2026);
    EXPECT_EQ(date[1], 12);
    EXPECT_EQ(date[2], 20);
    int16_t time[2] = {};
    HostServices::ValueToComponentType(value, ComponentValueTime, 0, time);
    EXPECT_EQ(time[0], 4);
    EXPECT_EQ(time[1], 30);
    // A date of month 0 is none; a time alone has no date.
    int16_t noDate[3] = {2026, 0, 1};
    // The cell held a date and time until now. Its type turning to character shows that the
    // invalid date replaced the old value with an empty one.
    HostServices::ValueFromComponentType(value, ComponentValueDate, Word(noDate));
    EXPECT_EQ(value.Type(), TypeCharacter);
    int16_t onlyTime[2] = {13, 5};
    HostServices::ValueFromComponentType(value, ComponentValueTime, Word(onlyTime));
    ComponentDateTime timeBack{};
    HostServices::ValueToComponentType(value, ComponentValueDateTime, 0, &timeBack);
    EXPECT_EQ(timeBack.year, 0);
    EXPECT_EQ(timeBack.month, 0);
    // The record was zeroed beforehand, so the zero year and month alone could be leftovers; 13
    // and 5 show that the record was really filled in.
    EXPECT_EQ(timeBack.hour, 13);
    EXPECT_EQ(timeBack.minute, 5);

    // Binary values and pictures in BinaryBlocks; a count of 0 is empty.
    const uint8_t bytes[] = {1, 2, 3, 0, 5};
    ComponentWord block = HostServices::MakeBinaryBlock(bytes, 5);
    HostServices::ValueFromComponentType(value, ComponentValueBinaryBlock, block);
    EXPECT_EQ(value.Type(), TypeBinary);
    int32_t length = 0;
    HostServices::ValueToComponentType(value, ComponentValueBinaryLength, 4, &length);
    EXPECT_EQ(length, 5);
    ComponentWord copy = 0;
    HostServices::ValueToComponentType(value, ComponentValueBinaryBlock, 0, &copy);
    ASSERT_NE(copy, 0);
    // The get makes a second block and does not hand out the one the value came from, so both are
    // freed below.
    EXPECT_NE(copy, block);
    const auto* copied =
        static_cast<const uint8_t*>(platform::GlobalLock(reinterpret_cast<platform::HGLOBAL>(copy)));
    EXPECT_EQ(std::memcmp(copied + 4, bytes, 5), 0);
    platform::GlobalUnlock(reinterpret_cast<platform::HGLOBAL>(copy));
    // The value type alone decides the type of the cell: the same five bytes become a picture
    // value here, without being looked into for a valid picture.
    HostServices::ValueFromComponentType(value, ComponentValuePictureBlock, block);
    EXPECT_EQ(value.Type(), TypeBinary27);
    for (ComponentWord handle : {block, copy})
        platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(handle));
    ComponentWord empty = HostServices::MakeBinaryBlock(nullptr, 0);
    // An empty block gives the empty character value rather than a binary value of length 0, so
    // code that asks for the type cannot take it for binary data.
    HostServices::ValueFromComponentType(value, ComponentValueBinaryBlock, empty);
    EXPECT_EQ(value.Type(), TypeCharacter);
    platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(empty));

    // A metafile picture: the record's figures behind the picture header,
    // the bits after 32 bytes.
    const uint8_t bits[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    platform::HGLOBAL metafile = platform::GlobalAlloc(platform::GMEM_MOVEABLE, sizeof bits);
    std::memcpy(platform::GlobalLock(metafile), bits, sizeof bits);
    platform::GlobalUnlock(metafile);
    ComponentMetafilePicture record{8, 2540, 1270, 0, Word(metafile)};
    HostServices::ValueFromComponentType(value, ComponentValueMetafilePicture, Word(&record));
    const uint8_t* picture = nullptr;
    value.GetBytes(picture, length);
    // 32 bytes of header and 24 bytes of bits make a picture of 56 bytes.
    ASSERT_EQ(length, 32 + static_cast<int32_t>(sizeof bits));
    EXPECT_EQ(picture[1], 3);
    int32_t figures[3];
    // The mapping mode, width and height are three 32-bit numbers at bytes 16 to 27 of the
    // picture, in the order of the record.
    std::memcpy(figures, picture + 16, sizeof figures);
    EXPECT_EQ(figures[0], 8);
    EXPECT_EQ(figures[1], 2540);
    EXPECT_EQ(figures[2], 1270);
    EXPECT_EQ(std::memcmp(picture + 32, bits, sizeof bits), 0);
    ComponentMetafilePicture got{};
    HostServices::ValueToComponentType(value, ComponentValueMetafilePicture, 0, &got);
    EXPECT_EQ(got.mappingMode, 8);
    EXPECT_EQ(got.width, 2540);
    EXPECT_EQ(got.height, 1270);
    ASSERT_NE(got.metafile, 0);
    EXPECT_EQ(platform::GlobalSize(reinterpret_cast<platform::HGLOBAL>(got.metafile)), sizeof bits);
    platform::GlobalFree(reinterpret_cast<platform::HGLOBAL>(got.metafile));
    // Type 13 leaves the figures 0; a value of another kind gives no handle.
    HostServices::ValueFromComponentType(value, ComponentValueMetafile, Word(metafile));
    // The pointer is fetched again because the cell has been given a new value since; the one from
    // before may point to bytes that are gone.
    value.GetBytes(picture, length);
    std::memcpy(figures, picture + 16, sizeof figures);
    EXPECT_EQ(figures[0] | figures[1] | figures[2], 0);
    platform::GlobalFree(metafile);
    value.SetData(TypeCharacter, "text", 4, 0);
    // The 77 stands for an old handle in the component's variable. It must be replaced by 0, or
    // the component would go on to use it as a metafile.
    ComponentWord none = 77;
    HostServices::ValueToComponentType(value, ComponentValueMetafile, 0, &none);
    EXPECT_EQ(none, 0);
    // Reading a long text as a number, a date or an integer leaves it whole.
    std::string digits(1000, '7');
    value.SetData(TypeCharacter, digits.data(), 1000, 0);
    double number = 0;
    int16_t asDate[3];
    // The maximum of 8 fits the double that receives the number and the integer. The date needs
    // its own target, three 16-bit numbers, and so the pointer is chosen by type.
    for (int16_t type : {ComponentValueNumber, ComponentValueDate, ComponentValueInteger})
        HostServices::ValueToComponentType(value, type, 8,
                                           type == ComponentValueDate ? static_cast<void*>(asDate) : &number);
    // The three conversions must not change the cell they read from, for instance by shortening
    // the text to the digits a number can use. All 1000 digits are still expected.
    const uint8_t* text = nullptr;
    value.GetText(text, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), digits);
    // Unknown types: nothing written, an empty value made.
    uint8_t untouched = 0xAB;
    HostServices::ValueToComponentType(value, 99, 0, &untouched);
    EXPECT_EQ(untouched, 0xAB);
    HostServices::ValueFromComponentType(value, 99, Word(&untouched));
    EXPECT_EQ(value.Type(), TypeCharacter);
}

// Pictures as bitmaps (type 9) and from packed DIBs (type 15).
TEST_F(ComponentValues, PicturesAsBitmapsAndFromDibs) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool bitmap;
    };
    std::vector<uint8_t> pixelMap = picture_blocks::Dib(4, 4, 8);
    // Only the kind byte differs from an ordinary 8-bit DIB, so it is this byte that keeps the
    // picture from being converted.
    pixelMap[1] = 5;
    const std::vector<uint8_t> whole = picture_blocks::Dib(8, 4, 8);
    // The last case keeps 60 bytes: 16 in front of the DIB header, the 40 of the header and 4
    // more. The header still announces 8 by 4 pixels, which the block no longer holds, so no
    // bitmap may be made from it.
    const Case cases[] = {
        {"monochrome", picture_blocks::Monochrome(8, 4), true},
        {"8-bit DIB", picture_blocks::Dib(8, 4, 8), true},
        {"1-bit DIB", picture_blocks::Dib(8, 4, 1), true},
        {"24-bit DIB", picture_blocks::Dib(8, 4, 24), false},
        {"pixel map, not converted", pixelMap, false},
        {"metafile", picture_blocks::Metafile(8, 0, 0), false},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FullValueCell value;
        value.SetData(TypeBinary27, c.block.data(), static_cast<int32_t>(c.block.size()), 0);
        // The number 77 must be overwritten in every case: with a bitmap where there is one, and
        // with 0 where the picture cannot be converted.
        ComponentWord bitmap = 77;
        HostServices::ValueToComponentType(value, ComponentValueBitmap, 0, &bitmap);
        EXPECT_EQ(bitmap != 0, c.bitmap);
        if (bitmap == 0)
            continue;
        // Set again: a kind 4 picture of the bitmap's pixels.
        FullValueCell back;
        HostServices::ValueFromComponentType(back, ComponentValueBitmap, bitmap);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        back.GetBytes(bytes, length);
        // The picture made from the bitmap has 16 bytes in front and a 40-byte DIB header, so
        // anything not longer than 56 bytes would have no pixels.
        ASSERT_GT(length, 16 + 40);
        EXPECT_EQ(back.Type(), TypeBinary27);
        EXPECT_EQ(bytes[1], 4);
        int32_t width = 0;
        // The width stands 4 bytes into the DIB header, which starts at byte 16.
        std::memcpy(&width, bytes + 20, 4);
        EXPECT_EQ(width, 8);
        platform::DeleteObject(reinterpret_cast<platform::HBITMAP>(bitmap));
    }
    // A packed DIB in a global handle: a kind 4 picture of its bytes.
    std::vector<uint8_t> dib = picture_blocks::Dib(4, 2, 24);
    // A packed DIB begins directly with its header, so the 16 bytes that precede it in a picture
    // are left out of the global block.
    platform::HGLOBAL global = platform::GlobalAlloc(platform::GMEM_MOVEABLE, dib.size() - 16);
    std::memcpy(platform::GlobalLock(global), dib.data() + 16, dib.size() - 16);
    platform::GlobalUnlock(global);
    FullValueCell value;
    HostServices::ValueFromComponentType(value, ComponentValuePackedDib, Word(global));
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetBytes(bytes, length);
    // The host has put 16 bytes of its own in front again, which brings the length back to that of
    // the original picture.
    ASSERT_EQ(length, static_cast<int32_t>(dib.size()));
    EXPECT_EQ(bytes[1], 4);
    // The same header (its image size filled in) and bits.
    EXPECT_EQ(std::memcmp(bytes + 16, dib.data() + 16, 20), 0);
    // The pixels start at byte 16 + 40 = 56, since a 24-bit DIB has no colour table here. The
    // header is compared only over its first 20 bytes, because the image size comes right after
    // them.
    EXPECT_EQ(std::memcmp(bytes + 56, dib.data() + 56, dib.size() - 56), 0);
    // One whose bits run past the handle gives nothing.
    platform::HGLOBAL shorter = platform::GlobalReAlloc(global, dib.size() - 20, platform::GMEM_MOVEABLE);
    // The block is now 4 bytes shorter than the packed DIB. Each row takes 4 * 3 = 12 bytes, so
    // the second row is incomplete and the picture has to be refused as a whole.
    HostServices::ValueFromComponentType(value, ComponentValuePackedDib, Word(shorter));
    EXPECT_EQ(value.Type(), TypeCharacter);
    platform::GlobalFree(shorter);
    // Type 15 has no get; a null bitmap gives an empty value.
    HostServices::ValueFromComponentType(value, ComponentValueBitmap, 0);
    EXPECT_EQ(value.Type(), TypeCharacter);
}

TEST_F(ComponentValues, ReferenceNumbersLastAcrossCallsUntilReleased) {
    const std::string line = "X500101";
    DataContext* context = CurrentDataContext();
    ItemAddress library = LibraryScope();
    // A file class with one field is set up, so that "Items:CODE" can be resolved. It is not a
    // variable of the method's own groups and therefore needs an entry in the reference table.
    context->SetFileClassName(library, 300, String255("Items"));
    context->FindFileClassEntry(library, 300)->SetDefinitions(Fields({"CODE"}));
    std::vector<uint8_t> name = Counted("Items:CODE");
    int16_t number = Call(line, ServiceFieldReferenceByName, Word(name.data()));
    // Entries have negative numbers, counted from -1, while real field numbers are positive and 0
    // stands for an unknown name. The -1 also requires that the table is empty when the test
    // begins.
    EXPECT_EQ(number, -1);
    // A variable of the method's own groups is named by group and field.
    std::vector<uint8_t> hash = Counted("#S1");
    EXPECT_EQ(Call(line, ServiceFieldReferenceByName, Word(hash.data())), HashTextField);
    std::vector<uint8_t> unknown = Counted("NOSUCHNAME");
    EXPECT_EQ(Call(line, ServiceFieldReferenceByName, Word(unknown.data())), 0);

    // The call that made the entry has ended, and the entry is still found: it belongs to the
    // host's table and not to the call.
    EXPECT_NE(ComponentReferences().Find(number), nullptr);
    // Asking for the same name again makes a second entry and does not return the first, so each
    // answer has to be released separately.
    EXPECT_EQ(Call(line, ServiceFieldReferenceByName, Word(name.data())), -2);
    for (int16_t made : {-1, -2})
        Call(line, ServiceReleaseFieldReference, made);
    EXPECT_EQ(ComponentReferences().EntryCount(), 0);

    // An entry names its variable in every later call, until 56 frees it;
    // then it names nothing, and its slot is used again.
    int16_t entry = ComponentReferences().Add(Hash(HashTextField));
    ASSERT_LT(entry, 0);
    std::vector<uint8_t> text = Counted("kept");
    // The entry takes the place of a field number; the host resolves it to the variable, here the
    // same one that the check below reads directly.
    Call(line, ServiceSetValue, entry, ComponentValueCountedText, Word(text.data()));
    EXPECT_EQ(TextOf(HashTextField), "kept");
    Got got;
    Call(line, ServiceGetValue, entry, ComponentValueCountedText, 0, got.Word());
    EXPECT_EQ(got.Counted(), "kept");
    Call(line, ServiceReleaseFieldReference, entry);
    EXPECT_EQ(ComponentReferences().EntryCount(), 0);
    Got after;
    // A released number gives an empty text, as an unknown field does, although the variable
    // itself still holds "kept".
    Call(line, ServiceGetValue, entry, ComponentValueCountedText, 0, after.Word());
    EXPECT_EQ(after.Counted(), "");
    // Positive numbers are no entries: 56 leaves them alone.
    Call(line, ServiceReleaseFieldReference, HashTextField);
    EXPECT_EQ(TextOf(HashTextField), "kept");
    // The new entry gets the number that was just released. A component that keeps using a
    // released number would then reach the variable of another entry.
    EXPECT_EQ(Call(line, ServiceFieldReferenceByName, Word(name.data())), entry);
    // Without a running call a name names nothing.
    EXPECT_EQ(HostServices::FieldReferenceByName(name.data()), 0);
}

TEST_F(ComponentValues, ReferenceTableGrowsInBlocksAndReusesSlots) {
    // This is a table of the test's own, so filling it and refusing its growth does not disturb
    // the one that the host shares between calls.
    ComponentReferenceTable table;
    VariableReference reference = Hash(HashTextField);
    // One entry more than a block holds makes the table grow once, and the numbers run on without
    // a gap across the two blocks.
    for (int32_t i = 1; i <= ComponentReferenceBlockSlots + 1; ++i)
        ASSERT_EQ(table.Add(reference), -i);
    EXPECT_EQ(table.SlotCount(), 2 * ComponentReferenceBlockSlots);
    table.Free(-5);
    // The second Free of the same number must do nothing. If it counted again, EntryCount would
    // end one lower than the one entry that was really taken away.
    table.Free(-5);
    EXPECT_EQ(table.EntryCount(), ComponentReferenceBlockSlots);
    EXPECT_EQ(table.Find(-5), nullptr);
    // The hole at 5 is filled before the unused slots behind the last entry.
    EXPECT_EQ(table.Add(reference), -5);
    // Full: the number 1 names nothing.
    table.RefuseGrowthForTest(true);
    // The free slots are filled first, which still works with growth refused; only the next Add
    // needs a new block and fails.
    for (int32_t i = table.EntryCount(); i < table.SlotCount(); ++i)
        table.Add(reference);
    EXPECT_EQ(table.Add(reference), ComponentReferenceRefused);
    VariableReference out;
    out.Init();
    // The refused number can be passed on like any other: Get leaves the reference unset, so a
    // component that ignores the failure reaches no variable.
    table.Get(ComponentReferenceRefused, out);
    EXPECT_TRUE(out.IsUnset());
    // An entry made before the frees and the refused growth is still intact and can be copied out.
    table.Get(-3, out);
    EXPECT_EQ(out.m_field, 64);
    out.Clear();
}

TEST_F(ComponentValues, FunctionFormReadsTheEvaluatorsArguments) {
    const std::string line = "X500101 (#S1)";
    EvaluatorStack& stack = EvaluatorStack::Instance();
    // The external call record points to this frame, so the frame has to live until the record is
    // cleared.
    EvaluationFrame frame;
    stack.Cell(3).SetInteger(5);
    stack.Cell(4).SetData(TypeCharacter, "arg", 3, 0);
    stack.Cell(2).SetEmpty();
    // The record names the cell of the first argument, the number of arguments, the frame and the
    // cell for the function value: arguments in cells 3 and 4, the value in cell 2.
    stack.ExternalCall() = {3, 2, &frame, 2};
    Got count, first, second, entry, third;
    std::vector<uint8_t> result = Counted("function value");
    // The line passes #S1 as its own parameter, yet the alternate service must answer from the
    // evaluator's cells: 211 is the 5 of cell 3, 212 the "arg" of cell 4, and 213 lies past the
    // two arguments.
    std::vector<ProbeServiceCall> calls{
        {ServiceGetValueAlternate, ComponentFieldParameterCount, ComponentValueNumber, 8, count.Word(), 0,
         -1},
        {ServiceGetValueAlternate, 211, ComponentValueNumber, 8, first.Word(), 0, -1},
        {ServiceGetValueAlternate, 212, ComponentValueCountedText, 0, second.Word(), 0, -1},
        {ServiceGetValueAlternate, 213, ComponentValueCountedText, 0, third.Word(), 0, -1},
        {ServiceGetValueAlternate, ComponentFieldEntryPoint, ComponentValueNumber, 8, entry.Word(), 0, -1},
        {ServiceSetValue, ComponentFieldFunctionValue, ComponentValueCountedText, Word(result.data()), 0, 0,
         -1},
    };
    Run(line, calls);
    // The record is cleared before the checks, so that the calls further down run in the command
    // form and no pointer to the local frame is left behind.
    stack.ExternalCall() = {};
    EXPECT_EQ(count.Number(), 2);
    EXPECT_EQ(first.Number(), 5);
    EXPECT_EQ(second.Counted(), "arg");
    EXPECT_EQ(third.Counted(), "");
    EXPECT_EQ(entry.Number(), 0);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // Setting the function value field has filled cell 2, the one the record named for it.
    stack.Cell(2).GetText(bytes, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
              "function value");
    // The command form reads field 201 as the last entry point.
    Got commandEntry;
    Call(line, ServiceGetValue, ComponentFieldEntryPoint, ComponentValueNumber, 8, commandEntry.Word());
    EXPECT_NE(commandEntry.Number(), 0);
    // Without an external function nothing is read or written.
    Got none;
    Call(line, ServiceGetValueAlternate, 211, ComponentValueCountedText, 0, none.Word());
    EXPECT_EQ(none.Counted(), "");
}

TEST_F(ComponentValues, FunctionTextsCrossTheCharacterTables) {
    // Stored 'a' is Windows 'b', and back.
    uint8_t toWindows[256], toStored[256];
    // Both tables start as the identity and then differ in one character each, so every change in
    // a text can be traced to that one entry.
    for (int i = 0; i < 256; ++i)
        toWindows[i] = toStored[i] = static_cast<uint8_t>(i);
    toWindows['a'] = 'b';
    toStored['b'] = 'a';
    // The two tables are shared by the whole program. Copies are kept, as other tests would
    // otherwise see 'a' and 'b' exchanged in their texts.
    CharacterTable savedToWindows, savedToStored;
    savedToWindows.CopyFrom(StoredToWindowsTable());
    savedToStored.CopyFrom(WindowsToStoredTable());
    StoredToWindowsTable().SetTable(1, toWindows);
    WindowsToStoredTable().SetTable(2, toStored);

    EvaluatorStack& stack = EvaluatorStack::Instance();
    EvaluationFrame frame;
    stack.Cell(3).SetData(TypeCharacter, "aa", 2, 0);
    stack.Cell(2).SetEmpty();
    stack.ExternalCall() = {3, 1, &frame, 2};
    Got counted, word;
    std::vector<uint8_t> result = Counted("bab");
    std::vector<ProbeServiceCall> calls{
        {ServiceGetValueAlternate, 211, ComponentValueCountedText, 0, counted.Word(), 0, -1},
        {ServiceGetValueAlternate, 211, ComponentValueWordText, 0, word.Word(), 0, -1},
        {ServiceSetValue, ComponentFieldFunctionValue, ComponentValueCountedText, Word(result.data()), 0, 0,
         -1},
    };
    // The command line has no parameters, so the text can only come from the evaluator's argument
    // in cell 3.
    Run("X500101", calls);
    stack.ExternalCall() = {};
    // The tables are put back before the first check, with no early return in between, so a
    // failing check cannot leave them changed.
    StoredToWindowsTable().CopyFrom(savedToWindows);
    WindowsToStoredTable().CopyFrom(savedToStored);
    // Types 1 and 2 are translated for the component; type 3 is not.
    EXPECT_EQ(counted.Counted(), "bb");
    EXPECT_EQ(std::string(word.buffer.begin() + 2, word.buffer.begin() + 4), "aa");
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // The function value goes the other way: in "bab" each 'b' becomes 'a' and the 'a' stays,
    // which gives "aaa".
    stack.Cell(2).GetText(bytes, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "aaa");
    // The argument itself is left as it was.
    stack.Cell(3).GetText(bytes, length, false);
    // The translation for the component has to work on a copy. Changing the cell in place would
    // translate the argument again at every read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "aa");
}

TEST_F(ComponentValues, ResultVariableIsWrittenOnlyWhenItsLibraryIsOpen) {
    const std::string line = "X500101";
    VariableReference result = Hash(HashSecondTextField);
    std::vector<uint8_t> text = Counted("result");
    std::vector<ProbeServiceCall> calls{
        {ServiceSetValue, ComponentFieldResult, ComponentValueCountedText, Word(text.data()), 0, 0, -1}};
    // The variable gets a known text first, so a write that was skipped can be told from one that
    // took place.
    SetText(HashSecondTextField, "before");
    Run(line, calls, &result);
    // The memory library is no open library: nothing is written.
    EXPECT_EQ(TextOf(HashSecondTextField), result.OwnerIsOpenLibrary() ? "result" : "before");
}

TEST_F(ComponentValues, NotationNamesAndNullValues) {
    const std::string line = "X500101";
    SetText(HashTextField, "named");
    std::vector<uint8_t> name = Counted("#S1");
    std::vector<uint8_t> empty = Counted("");
    Got byName, plain, none;
    // A pair holds the address of a counted name and that of the value. The three pairs cover the
    // choices: a name with field 0, an empty name where the field number counts, and neither,
    // which gives an empty text.
    ComponentPair named{Word(name.data()), byName.Word()};
    ComponentPair field{Word(empty.data()), plain.Word()};
    ComponentPair nothing{Word(empty.data()), none.Word()};
    std::vector<ProbeServiceCall> gets{
        {ServiceGetNotationValue, 0, ComponentValueCountedText, 0, Word(&named), 0, -1},
        {ServiceGetNotationValue, HashTextField, ComponentValueCountedText, 0, Word(&field), 0, -1},
        {ServiceGetNotationValue, 0, ComponentValueCountedText, 0, Word(&nothing), 0, -1},
    };
    Run(line, gets);
    EXPECT_EQ(byName.Counted(), "named");
    EXPECT_EQ(plain.Counted(), "named");
    EXPECT_EQ(none.Counted(), "");
    // Set by name, and numbers by name.
    std::vector<uint8_t> text = Counted("renamed");
    ComponentPair set{Word(name.data()), Word(text.data())};
    std::vector<uint8_t> number = Counted("#1");
    double given = 42, back = 0;
    // The value service takes its name and value through a pair, while the number services take
    // the name and the double as two separate arguments. The last call passes 0 for the pair and
    // must change nothing, as the check for "renamed" after it shows.
    std::vector<ProbeServiceCall> sets{
        {ServiceSetNotationValue, 0, ComponentValueCountedText, Word(&set), 0, 0, -1},
        {ServiceSetNotationNumber, 0, Word(number.data()), Word(&given), 0, 0, -1},
        {ServiceGetNotationNumber, 0, Word(number.data()), Word(&back), 0, 0, -1},
        {ServiceSetNotationValue, 0, ComponentValueCountedText, 0, 0, 0, -1},
    };
    Run(line, sets);
    EXPECT_EQ(TextOf(HashTextField), "renamed");
    EXPECT_EQ(back, 42);

    // Null values: 62 sets one, 61 tells it; field 0 is neither.
    std::vector<ProbeServiceCall> nulls{
        {ServiceIsValueNull, HashTextField, 0, 0, 0, 0, -1},
        {ServiceSetFieldNull, HashTextField, 0, 0, 0, 0, -1},
        {ServiceIsValueNull, HashTextField, 0, 0, 0, 0, -1},
        {ServiceIsValueNull, 0, 0, 0, 0, 0, -1},
        {ServiceSetFieldNull, 0, 0, 0, 0, 0, -1},
    };
    // The first and third requests are the same and differ only in what was done between them, so
    // the calls must run in the order of the list. Run leaves each answer in the entry of its
    // call.
    Run(line, nulls);
    EXPECT_EQ(nulls[0].result, 0);
    // The set service answers 1 when it has made the value null, and 0 for field 0, which names no
    // variable.
    EXPECT_EQ(nulls[1].result, 1);
    EXPECT_EQ(nulls[2].result, 1);
    EXPECT_EQ(nulls[3].result, 0);
    EXPECT_EQ(nulls[4].result, 0);
}

} // namespace
