// Older window, report and search records: their headers, texts, the walk
// in conversion order, what Describe and the appearance reader take from an
// object, the pixel rectangle, and the conversion into a real class.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "library/content/line_item_reader.h"
#include "library/manage/style_value.h"
#include "library/older/old_library_format.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"
#include "windows/old_class_definition.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds older class and search records in memory, opens them, and checks what the readers take
// from them and what conversion writes into a real class. Opened carries the common path: the
// builder's bytes go into a block through Put, the definition attaches to that block, and
// ConvertByteOrder turns it in place before anything is read. Objects are numbered from 1, with 0
// standing for the title, and most readers act on the object chosen by SelectObject or the walk.
// The conversion tests then write through one iterator and check the class through a second one.
void Put(MemoryBlock& block, const Bytes& bytes) {
    ASSERT_TRUE(block.ResizeZeroed(static_cast<int32_t>(bytes.size()) + 16));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    block.SetLength(static_cast<int32_t>(bytes.size()));
}

// A record of the builder, brought to this machine's order.
struct Opened {
    // Declared before the record, so it is destroyed after it; the record works on this block's
    // bytes for as long as it lives.
    MemoryBlock block;
    std::unique_ptr<OldClassDefinition> record;

    // Uses EXPECT because the ASSERT macros contain a return and cannot be used in a constructor.
    // A record that fails to open is therefore reported, but the test goes on with it.
    Opened(const OldClassRecordBuilder& builder, bool otherOrder) {
        Put(block, AsReaderGivesIt(builder.Build(otherOrder)));
        record = std::make_unique<OldClassDefinition>(builder.report);
        EXPECT_EQ(record->AttachBlock(block, nullptr), 0);
        // Called for either order; the flag says whether the bytes are in the other one. It has to
        // come before any reading, since the accessors expect this machine's order.
        EXPECT_EQ(record->ConvertByteOrder(nullptr, otherOrder), 0);
    }
};

std::vector<int16_t> Members(const BitSet& set) {
    std::vector<int16_t> out;
    for (int16_t n = 0; n < 64; ++n)
        if (set.Test(n))
            out.push_back(n);
    return out;
}

// Attaching an empty block creates the header instead of failing. The kind passed to the
// constructor decides byte 1 and the header length, 48 bytes for a window or search and 112 for a
// report, and a report also gets starting values.
TEST(OldClassDefinitionTest, AnEmptyRecordGetsTheHeaderOfItsKind) {
    for (bool report : {false, true}) {
        MemoryBlock block;
        OldClassDefinition record(report);
        ASSERT_EQ(record.AttachBlock(block, nullptr), 0);
        // Fetched after AttachBlock, because the block was empty until then and had no header to
        // point to.
        const uint8_t* bytes = block.Data();
        EXPECT_EQ(bytes[0], 3);
        EXPECT_EQ(bytes[1], report ? 3 : 2);
        EXPECT_EQ(ReadOld16(bytes + 6, false), report ? 112 : 48);
        EXPECT_EQ(record.ObjectCount(), 0);
        if (report) {
            EXPECT_EQ(ReadOld16(bytes + 36, false), 1);
            EXPECT_EQ(bytes[39], 1);
            EXPECT_EQ(ReadOld16(bytes + 40, false), 3500);
            EXPECT_EQ(ReadOld16(bytes + 44, false), 255);
        }
    }
}

TEST(OldClassDefinitionTest, TextsTakeTheLongLengthFrom0xFFFFAndValuesTurnWithTheOrder) {
    OldClassRecordBuilder builder;
    auto& kept = builder.Add(16, 0, 0, 10, 10);
    // 65534 is 0xFFFE, the longest text the 16-bit length can express, as 0xFFFF announces the
    // long form. The reference is used before the next Add, so the test does not depend on earlier
    // elements staying in place.
    OldClassRecordBuilder::SetText(kept, std::string(65534, 'a'));
    auto& longer = builder.Add(16, 0, 0, 10, 10);
    OldClassRecordBuilder::SetText(longer, std::string(70000, 'b'));
    auto& value = builder.Add(16, 0, 0, 10, 10);
    // The first two bytes of this text are 0xFFFF, but they are content: the text's own length is
    // 6. The four bytes behind them are a number and must be turned with the record.
    OldClassRecordBuilder::SetText(value, std::string("\xFF\xFF\x01\x02\x03\x04", 6));
    Bytes stored = builder.Build(true);
    // The short form: a 16-bit length just before the text.
    size_t at = 48 + 3 * 22 + 1 + 1 + 2 + builder.title.size();
    // The offset is 48 for the header, 66 for three objects of 22 bytes, then 1 + 1 + 2 and the 5
    // letters of the title, 123 in all.
    EXPECT_EQ(ReadOld16(stored.data() + at, true), 65534);
    Opened opened(builder, true);
    const uint8_t* text = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(opened.record->GetObjectText(1, text, length));
    EXPECT_EQ(length, 65534);
    ASSERT_TRUE(opened.record->GetObjectText(2, text, length));
    EXPECT_EQ(length, 70000);
    EXPECT_EQ(text[69999], 'b');
    ASSERT_TRUE(opened.record->GetObjectText(3, text, length));
    ASSERT_EQ(length, 6);
    // Skips the two marker bytes. The number was stored high byte first and must read as
    // 0x01020304 once the record is in this machine's order.
    EXPECT_EQ(ReadOld32(text + 2, false), 0x01020304u);
    ASSERT_TRUE(opened.record->GetObjectText(0, text, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "Title");
    // And back to the stored bytes.
    ASSERT_EQ(opened.record->ConvertByteOrder(nullptr, true), 0);
    EXPECT_EQ(Bytes(opened.block.Data(), opened.block.Data() + opened.block.Length()),
              AsReaderGivesIt(stored));
}

TEST(OldClassDefinitionTest, CountsAndTextOffsetsThatDoNotFitGive1056AndNothingChanges) {
    OldClassRecordBuilder builder;
    OldClassRecordBuilder::SetText(builder.Add(0, 1, 2, 3, 4), "text");
    Bytes good = AsReaderGivesIt(builder.Build(true));
    // Each case overwrites a few bytes of a good record with one object. The bytes are in stored
    // order, high byte first: 0x00, 0x02 at 24 claims two objects where there is one, and the
    // offset at 48 + 18 becomes 65536. The last case switches the length to its long form, so
    // bytes of the text itself are read as a length.
    struct Case {
        const char* what;
        int32_t at;
        Bytes bytes;
    } cases[] = {
        {"more objects than the element section holds", 24, {0x00, 0x02}},
        {"more background objects than objects", 26, {0x00, 0x05}},
        {"a text offset past the element data", 48 + 18, {0x00, 0x01, 0x00, 0x00}},
        {"a text length past the element data", 48 + 22 + 1 + 1 + 2 + 5, {0x7F, 0x00}},
        {"a long text length past the element data", 48 + 22 + 1 + 1 + 2 + 5, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes damaged = good;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + c.at);
        MemoryBlock block;
        Put(block, damaged);
        OldClassDefinition record(false);
        ASSERT_EQ(record.AttachBlock(block, nullptr), 0) << c.what;
        // Attaching accepts the damaged record and the conversion refuses it. Since the block must
        // be left exactly as it was, everything has to be checked before the first value is
        // turned; a refusal halfway would leave mixed byte orders.
        EXPECT_EQ(record.ConvertByteOrder(nullptr, true), 1056) << c.what;
        EXPECT_EQ(Bytes(block.Data(), block.Data() + block.Length()), damaged) << c.what;
    }
}

TEST(OldClassDefinitionTest, WindowsWalkFieldsThenType16ThenTheBackground) {
    OldClassRecordBuilder builder;
    // The background objects are the first ones stored, here 1 and 2 with types 17 and 18.
    builder.backgroundCount = 2;
    for (uint8_t type : {17, 18, 16, 0, 16, 3})
        builder.Add(type, 0, 0, 10, 10);
    // The builder's list counts from 0, so these are objects 4 and 2 for the record.
    builder.objects[3].flags = 0x8000;
    builder.objects[1].flags = 0x8000;
    Opened opened(builder, false);
    std::vector<int32_t> order;
    while (opened.record->NextObject())
        order.push_back(opened.record->CurrentObject());
    // Objects 4 and 6 are the fields, 3 and 5 have type 16, and 1 and 2 are the background. Within
    // each group the stored order is kept.
    EXPECT_EQ(order, (std::vector<int32_t>{4, 6, 3, 5, 1, 2}));
    std::vector<int32_t> backwards;
    // A walk that has run out stands past its end, so this one starts at the last object without a
    // reset. The marked walk below relies on the same thing at the front.
    while (opened.record->PreviousObject())
        backwards.push_back(opened.record->CurrentObject());
    EXPECT_EQ(backwards, (std::vector<int32_t>{2, 1, 5, 3, 6, 4}));
    std::vector<int32_t> marked;
    // With true the walk keeps its order and stops just at objects whose flag 0x8000 is set, hence
    // 4 before 2.
    while (opened.record->NextObject(true))
        marked.push_back(opened.record->CurrentObject());
    EXPECT_EQ(marked, (std::vector<int32_t>{4, 2}));
    // Reports walk in stored order.
    OldClassRecordBuilder report;
    report.report = true;
    for (uint8_t type : {16, 0, 32})
        report.Add(type, 0, 0, 10, 10);
    Opened reportOpened(report, false);
    order.clear();
    while (reportOpened.record->NextObject())
        order.push_back(reportOpened.record->CurrentObject());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
}

// The same flag bit means different options for different types. In a report's type 0, bits 0 to
// 10 become options 12 to 22, so 0x07FF turns on all eleven; in a report's type 6, bit 1 becomes
// 24 and not 13.
TEST(OldClassDefinitionTest, DescribeTurnsFlagBitsIntoOptionsByType) {
    struct Case {
        bool report;
        uint8_t type;
        uint16_t flags;
        std::vector<int16_t> supported;
        std::vector<int16_t> on;
    } cases[] = {
        {false, 0, 0x0000, {2, 10, 11, 17, 18, 27, 28, 29, 30, 31, 32}, {34}},
        {false, 0, 0x0203, {2, 10, 11, 17, 18, 26, 27, 28, 29, 30, 31, 32}, {17, 18, 31, 34}},
        // Bit 9 clear takes option 31 off.
        {false, 0, 0x05D0, {2, 10, 11, 17, 18, 27, 28, 29, 30, 31, 32}, {26, 28, 29, 30, 32, 34}},
        {false, 1, 0x4000, {2, 10, 11, 17, 27, 43}, {31, 34, 43}},
        {false, 3, 0x1800, {2, 10, 17, 33, 34, 35, 36, 43}, {31, 33, 34}},
        {false, 3, 0x2000, {2, 10, 17, 33, 34, 35, 36, 43}, {27, 31, 35}},
        {false, 4, 0x0040, {2, 17, 33, 34, 35, 36, 40}, {31, 40}},
        {false, 5, 0x00C0, {2, 10, 11, 17, 38, 42}, {31, 34, 38, 42}},
        {false, 8, 0x00C0, {2, 10, 11, 17, 42}, {31, 34, 42}},
        {false, 6, 0x01C0, {2, 11, 17, 37, 38, 39}, {31, 34, 37, 38, 39}},
        {false, 7, 0x0000, {2, 10, 17, 41}, {31, 34}},
        {false, 10, 0x0000, {2, 10, 11, 43}, {31, 34}},
        {true,
         0,
         0x07FF,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29},
         {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {true, 6, 0x0002, {11, 12, 23, 24}, {24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.report ? " report" : " window") + " flags " +
                     std::to_string(c.flags));
        OldClassRecordBuilder builder;
        builder.report = c.report;
        auto& object = builder.Add(c.type, 1, 2, 30, 40);
        object.flags = c.flags;
        object.group = 3;
        object.field = 4;
        Opened opened(builder, false);
        opened.record->SelectObject(1);
        ObjectDescriptor descriptor;
        ItemAddress address;
        opened.record->Describe(descriptor, address);
        EXPECT_EQ(descriptor.type, c.type);
        EXPECT_EQ(Members(descriptor.applicable), c.supported);
        // The options that are on need not be applicable: type 1 has 31 and 34 on although its
        // applicable set holds neither. The two sets are therefore compared separately.
        EXPECT_EQ(Members(descriptor.on), c.on);
        EXPECT_EQ(descriptor.variable.m_group, 3);
        EXPECT_EQ(descriptor.variable.m_field, 4);
    }
}

TEST(OldClassDefinitionTest, DescribeTakesTheValuesOfButtonsGraphicsLinesAndTexts) {
    OldClassRecordBuilder builder;
    builder.report = true;
    auto& graphic = builder.Add(32, 0, 0, 10, 10);
    graphic.subType = 17;
    // One byte packs several values: 0x80 + 0x20 + 0 = 0xA0. The low four bits give section[1] = 0
    // and the bits above them section[2] = 2; the top bit is not part of that number, or it would
    // be 10.
    graphic.group = 0x80 | (2 << 4) | 0;
    graphic.attribute = 7;
    // The low bits serve twice, as options 12 and 14 and as the number 5 in section[4]. The top
    // bit is left out of that number.
    graphic.flags = 0x8005;
    builder.Add(33, 0, 0, 10, 10).attribute = 42;
    Opened opened(builder, false);
    ObjectDescriptor descriptor;
    ItemAddress address;
    opened.record->SelectObject(1);
    opened.record->Describe(descriptor, address);
    EXPECT_EQ(Members(descriptor.applicable), (std::vector<int16_t>{30, 31, 33, 34}));
    EXPECT_EQ(Members(descriptor.on), (std::vector<int16_t>{12, 14, 35, 36}));
    EXPECT_EQ(descriptor.section[0], 17);
    EXPECT_EQ(descriptor.section[1], 0);
    EXPECT_EQ(descriptor.section[2], 2);
    EXPECT_EQ(descriptor.section[3], 7);
    EXPECT_EQ(descriptor.section[4], 5);
    opened.record->SelectObject(2);
    opened.record->Describe(descriptor, address);
    EXPECT_EQ(descriptor.value33, 42);

    OldClassRecordBuilder window;
    // A push button keeps its button value in the byte that holds the variable's group for an
    // entry field.
    window.Add(3, 0, 0, 10, 10).group = 9;
    window.Add(22, 5, 6, 20, 30);
    Opened windowOpened(window, false);
    windowOpened.record->SelectObject(1);
    windowOpened.record->Describe(descriptor, address);
    EXPECT_EQ(descriptor.buttonValue, 9);
    windowOpened.record->SelectObject(2);
    windowOpened.record->Describe(descriptor, address);
    // For type 22 the last two stored numbers are an end point, not a size: 20 - 5 = 15 and 30 - 6
    // = 24.
    EXPECT_EQ(descriptor.width, 15);
    EXPECT_EQ(descriptor.height, 24);
}

TEST(OldClassDefinitionTest, AppearanceKindsByType) {
    // Asks for every kind from 1 to 14 and collects the ones the type has, so an unexpected extra
    // kind fails as well as a missing one.
    auto kinds = [](int16_t type, bool report) {
        std::vector<int16_t> out;
        for (int16_t kind = 1; kind <= 14; ++kind)
            if (OldClassDefinition::TypeHasAppearance(type, report, kind))
                out.push_back(kind);
        return out;
    };
    using K = std::vector<int16_t>;
    EXPECT_EQ(kinds(0, false), (K{1, 2, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(kinds(16, true), (K{1, 5, 6, 7, 8, 9, 11, 12, 13, 14}));
    EXPECT_EQ(kinds(3, false), (K{1, 2, 5, 6, 8, 10, 11, 12, 13, 14}));
    EXPECT_EQ(kinds(5, false), (K{1, 2, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(kinds(6, false), (K{1, 2, 9}));
    EXPECT_EQ(kinds(22, false), (K{1, 4}));
    EXPECT_EQ(kinds(4, false), K{});
    EXPECT_EQ(kinds(32, true), K{});
    EXPECT_EQ(kinds(33, true), K{});
    EXPECT_EQ(kinds(17, false), (K{1, 2, 3, 4}));
    // The sources: colours from byte 12, kinds 3, 8 and 9 from byte 11.
    OldClassRecordBuilder builder;
    auto& object = builder.Add(17, 0, 0, 10, 10);
    // One byte holds two colours: the low four bits, 2, are returned for kind 1 and the high four,
    // 5, for kind 2.
    object.colours = 0x52;
    object.subType = 0x03;
    object.attribute = 0x0002;
    Opened opened(builder, false);
    opened.record->SelectObject(1);
    StyleValue value;
    opened.record->GetAppearance(1, value);
    EXPECT_EQ(value.a, 2);
    opened.record->GetAppearance(2, value);
    EXPECT_EQ(value.a, 5);
    opened.record->GetAppearance(3, value);
    EXPECT_EQ(value.a, 2);
    opened.record->GetAppearance(4, value);
    EXPECT_EQ(value.kind, 4);
    EXPECT_EQ(value.a, 2);
}

TEST(OldClassDefinitionTest, PixelRectangles) {
    struct Case {
        bool report;
        uint8_t type;
        int16_t left, top, width, height;
        uint8_t subType;
        uint16_t attribute;
        Rect expected;
    } cases[] = {
        // One inch and a half inch at 96 dots an inch: 96 and 144, moved by 1.
        {true, 16, 1000, 0, 500, 12, 0, 0, Rect::Make(97, 1, 145, 17)},
        {true, 33, 1000, 2, 500, 12, 0, 0, Rect::Make(97, 33, 145, 35)},
        {false, 16, 10, 20, 30, 40, 0, 0, Rect::Make(11, 21, 41, 61)},
        {false, 0, 10, 20, 30, 40, 1, 0, Rect::Make(15, 24, 37, 58)},
        {false, 5, 10, 20, 30, 40, 0, 0, Rect::Make(13, 22, 39, 60)},
        {false, 17, 10, 20, 30, 40, 0, 0, Rect::Make(15, 25, 37, 57)},
        // Mirrored back; two lines of a 10-point font (12 points each).
        {false, 16, 40, 60, -30, 40, 0, 0, Rect::Make(11, 61, 41, 101)},
        {false, 16, 10, 20, 30, -2, 0, 10, Rect::Make(11, 21, 41, 53)},
    };
    // A negative width runs leftward: 40 and -30 cover 10 to 40. A negative height counts text
    // lines: two lines of 12 points are 24 points, 32 pixels at 96 dots an inch, so the bottom is
    // 21 + 32 = 53.
    for (const Case& c : cases) {
        OldClassRecordBuilder builder;
        builder.report = c.report;
        auto& object = builder.Add(c.type, c.left, c.top, c.width, c.height);
        object.subType = c.subType;
        object.attribute = c.attribute;
        Opened opened(builder, false);
        opened.record->SelectObject(1);
        Rect rect;
        opened.record->GetPixelRect(rect);
        // The type is a uint8_t, which a stream would print as a character; the cast makes the
        // message show its number.
        EXPECT_EQ(rect.left, c.expected.left) << int(c.type);
        EXPECT_EQ(rect.top, c.expected.top) << int(c.type);
        EXPECT_EQ(rect.right, c.expected.right) << int(c.type);
        EXPECT_EQ(rect.bottom, c.expected.bottom) << int(c.type);
    }
}

class OldClassConversionTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the library would be created on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        m_library = CreateLibrary();
    }
    LibraryFile* m_library = nullptr;
};

TEST_F(OldClassConversionTest, AWindowClassWritesItsSettingsObjectsAndTexts) {
    OldClassRecordBuilder builder;
    builder.title = "Customers";
    builder.backgroundCount = 1;
    // The pairs are header offsets and values. Word 28 combines several settings: 0x01 + 0x14 +
    // 0x20 = 0x35. The words at 32 to 38 are the window's edges, so 300 and 200 are right and
    // bottom, not width and height.
    builder.words = {{28, 0x0001 | (0x5 << 2) | 0x20},
                     {30, 0x0104},
                     {32, 10},
                     {34, 20},
                     {36, 300},
                     {38, 200},
                     {42, 0x0030}};
    // Grid sizes 8 and 0: the defaults 16 and 16.
    builder.bytes = {{44, 8}, {45, 0}};
    OldClassRecordBuilder::SetText(builder.Add(16, 5, 5, 100, 16), "Label");
    auto& entry = builder.Add(0, 10, 30, 120, 20);
    entry.group = 3;
    entry.field = 1;
    entry.flags = 0x0001;
    OldClassRecordBuilder::SetText(builder.Add(3, 10, 60, 80, 24), "OK");
    int32_t item = Create(m_library, "Customers", ClassTypeWindow);
    // Both orders must give the same class, so the same expectations run for each of them.
    for (bool other : {false, true}) {
        SCOPED_TRACE(other ? "other order" : "this order");
        Opened opened(builder, other);
        int16_t error = 0;
        {
            // The writing iterator lives in its own scope and is gone before the class is opened
            // again, so the checks read what was stored in the library.
            ClassObjectIterator target(m_library, item, false, &error);
            ASSERT_EQ(error, 0);
            // The item is shared by both passes, and a new class may hold content of its own.
            // Without this the second pass would add its objects to those of the first.
            target.DeleteAllObjects();
            ASSERT_EQ(opened.record->ConvertToClass(target), 0);
        }
        ClassObjectIterator it(m_library, item, false, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(it.FieldCount(), 2);
        EXPECT_EQ(it.BackgroundCount(), 1);
        String255 title;
        ClassDefinition::GetTitle(it, title);
        EXPECT_EQ(Text(title), "Customers");
        Rect rect;
        ClassDefinition::GetWindowRect(it, rect);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.right, 300);
        EXPECT_EQ(rect.bottom, 200);
        bool flag3 = false, flag5 = false, flag4 = false;
        int16_t size1 = 0, size2 = 0;
        ClassDefinition::GetLayoutSettings(it, flag3, flag5, flag4, size1, size2);
        EXPECT_EQ(size1, 16);
        EXPECT_EQ(size2, 16);
        EXPECT_TRUE(ClassDefinition::GetFlag16(it));
        EXPECT_EQ(ClassDefinition::GetColourIndex(it, false), 3);
        uint16_t packed = 0;
        uint8_t separate[6] = {};
        ClassDefinition::GetStyleFlags(it, packed, separate);
        EXPECT_EQ(packed & 0xFF, 1);
        EXPECT_EQ(separate[0], 1);
        EXPECT_EQ(separate[2], 1);
        // The label was stored first, but as a background object it leaves the field numbering:
        // the entry field becomes 1, the button 2, and the label is found at BackgroundIndexBase +
        // 1.
        ASSERT_TRUE(it.SeekIndex(1));
        EXPECT_EQ(it.ObjectType(), 0);
        EXPECT_EQ(it.GetColumn(ObjectColumnLeft), 10);
        EXPECT_EQ(it.GetColumn(ObjectColumnTop), 30);
        ASSERT_TRUE(it.SeekIndex(2));
        EXPECT_EQ(it.ObjectType(), 3);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "OK");
        ASSERT_TRUE(it.SeekIndex(BackgroundIndexBase + 1));
        EXPECT_EQ(it.ObjectType(), 16);
        it.GetObjectText(kind, bytes, length);
        EXPECT_EQ(kind, 14);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "Label");
    }
}

TEST_F(OldClassConversionTest, AReportClassWritesItsSettings) {
    OldClassRecordBuilder builder;
    builder.report = true;
    // Built in the other order, so the words must be turned while the single bytes below stay as
    // they are. Word 0x0305 ends as group 3 and field 5 of the settings' first reference, and
    // bytes 46 and 47 as the first entry's 3 and 7.
    builder.words = {{26, 100}, {28, 200}, {30, 300}, {32, 40}, {36, 2}, {40, 2500}, {44, 0x0305}, {100, 0}};
    builder.bytes = {{34, 1}, {39, 3}, {46, 3}, {47, 7}};
    builder.Add(0, 1000, 2, 500, 12).group = 3;
    int32_t item = Create(m_library, "Listing", ClassTypeReport);
    Opened opened(builder, true);
    int16_t error = 0;
    {
        ClassObjectIterator target(m_library, item, true, &error);
        ASSERT_EQ(error, 0);
        target.DeleteAllObjects();
        ASSERT_EQ(opened.record->ConvertToClass(target), 0);
    }
    ClassObjectIterator it(m_library, item, true, &error);
    ASSERT_EQ(error, 0);
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    EXPECT_EQ(settings.values[0], 100);
    EXPECT_EQ(settings.values[3], 40);
    EXPECT_EQ(settings.values[4], 3);
    EXPECT_EQ(settings.flag6, 1);
    EXPECT_EQ(settings.value7, 2);
    EXPECT_EQ(settings.value8, 2500);
    EXPECT_EQ(settings.first.m_group, 3);
    // Field 5 comes from the header. Adding the report's entry field, which also has group 3, must
    // not replace it.
    EXPECT_EQ(settings.first.m_field, 5);
    EXPECT_EQ(settings.entries[0].reference.m_group, 3);
    EXPECT_EQ(settings.entries[0].reference.m_field, 7);
    bool flag3 = false, flag5 = false, flag4 = false;
    int16_t size1 = 0, size2 = 0;
    ClassDefinition::GetLayoutSettings(it, flag3, flag5, flag4, size1, size2);
    EXPECT_EQ(size1, 200);
    EXPECT_EQ(size2, 12);
    EXPECT_EQ(it.FieldCount(), 1);
}

TEST_F(OldClassConversionTest, AnEarlierSearchBecomesLinesOfTheirKinds) {
    OldEarlierSearchBuilder builder;
    // The third number is the older comparison code: 4 becomes an equality and 9 an And line,
    // which has no field or text of its own.
    builder.Add(3, 1, 4, "Smith").Add(3, 2, 1, "100").Add(0, 0, 9, "");
    MemoryBlock block;
    Put(block, AsReaderGivesIt(builder.Build(true)));
    OldSearchDefinition old;
    ASSERT_EQ(old.AttachBlock(block, nullptr), 0);
    ASSERT_EQ(old.ConvertByteOrder(nullptr, true), 0);
    EXPECT_EQ(old.Count(), 3);
    int32_t item = Create(m_library, "Finder", ClassTypeSearch);
    int16_t error = 0;
    LineItemReader lines;
    lines.LineItemReaderForItem(m_library, item, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(old.ConvertToClass(lines), 0);
    ASSERT_EQ(lines.UsedLineCount(true), 3);
    std::vector<int16_t> kinds;
    lines.SetCurrentLine(0);
    while (lines.NextLine())
        kinds.push_back(lines.CurrentKind());
    EXPECT_EQ(kinds, (std::vector<int16_t>{LineFieldCondition, LineFieldCondition, LineAnd}));
    lines.SetCurrentLine(1);
    LineItem first;
    lines.DecodeItem(first);
    // CurrentKind tells just that the line is a field condition; the comparison itself shows up
    // after decoding, as ItemEqual from code 4.
    EXPECT_EQ(first.kind, ItemEqual);
    EXPECT_EQ(first.reference.m_group, 3);
    EXPECT_EQ(first.reference.m_field, 1);
    EXPECT_EQ(Text(first.text), "Smith");
    lines.Close();
    // LineKindOf answers with comparison kinds for some codes and line kinds for others. Code 7
    // has no counterpart and gives LineEmpty.
    EXPECT_EQ(OldSearchDefinition::LineKindOf(6), ItemBeginsWith);
    EXPECT_EQ(OldSearchDefinition::LineKindOf(8), LineCalculation);
    EXPECT_EQ(OldSearchDefinition::LineKindOf(10), LineOr);
    EXPECT_EQ(OldSearchDefinition::LineKindOf(7), LineEmpty);
}

} // namespace
