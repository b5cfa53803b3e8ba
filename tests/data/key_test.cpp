// Key descriptors: segment layout, the stored segment list, key bytes from
// a source, and the order of keys over every kind of segment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/rows/key_descriptor.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/stored_calculation.h"
#include "data/records/key_values.h"

namespace {

// A record's values as their packed storage bytes; a field not set is empty.
class TestRow : public KeySource {
public:
    // Replaces whatever the field held before. The bytes are kept exactly as given, so the caller
    // supplies them in the packed form of the segment's type. A field set to no bytes still counts
    // as set, which is not the same as a field never set.
    void Set(int16_t field, std::vector<uint8_t> bytes) { m_values[field] = std::move(bytes); }
    void SetText(int16_t field, const std::string& text) {
        Set(field, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Answers the number of bytes written, at most length, and does not pad. With a lead byte, the
    // text "ab" gives 1 'a' 'b' and answers 3; a field not set gives a single 0 and answers 1.
    // There is no argument for a start, so the descriptor itself has to skip the leading bytes of
    // a segment that has one. The type is ignored.
    int32_t ColumnKeyBytes(int16_t fieldNumber, int32_t, bool noLeadByte, uint8_t* out,
                           int32_t length) override {
        auto found = m_values.find(fieldNumber);
        int32_t n = 0;
        // The lead byte counts against length: with a length of 4, three bytes are left for the
        // value.
        if (!noLeadByte && n < length)
            out[n++] = found != m_values.end() ? 1 : 0;
        if (found != m_values.end())
            for (uint8_t byte : found->second)
                if (n < length)
                    out[n++] = byte;
        return n;
    }

private:
    // Negative field numbers occur too: the record number is set as field -1.
    std::map<int16_t, std::vector<uint8_t>> m_values;
};

// Two's complement with the high byte first, so -2 becomes FF FF FF FE. Integers stand in this
// form in a key, where the stepping test reads them back with ReadBigEndian32.
std::vector<uint8_t> Integer(int32_t value) {
    std::vector<uint8_t> bytes(4);
    WriteBigEndian32(value, bytes.data());
    return bytes;
}
// The bytes keep the machine's own order, so a double cannot simply be ordered as a row of bytes.
// 0.0 and -0.0 differ in their sign bit, for example, and still have to compare as equal.
std::vector<uint8_t> Double(double value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}
// The characters alone, with no length and no terminator.
std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
// Year and hour are stored one higher, and the year takes two bytes, high byte first. 1 May 2024
// at 00:00 becomes 07 E9 05 01 01 00 01 01, because 2025 is 0x07E9. The parts run from the largest
// unit to the smallest, so comparing byte by byte gives the order in time.
std::vector<uint8_t> DateTime(int year, int month, int day, int hour, int minute) {
    return {static_cast<uint8_t>((year + 1) >> 8),
            static_cast<uint8_t>(year + 1),
            static_cast<uint8_t>(month),
            static_cast<uint8_t>(day),
            static_cast<uint8_t>(hour + 1),
            static_cast<uint8_t>(minute),
            1,
            1};
}

// A stored segment list: field, type, length, start, fold, no lead byte.
std::vector<uint8_t> StoredList(std::vector<std::vector<int>> segments) {
    // The count is written into the second byte while the first stays 0. Eight bytes follow for
    // each segment, so a list of 12 segments takes 2 + 12 * 8 = 98 bytes.
    std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(segments.size())};
    for (const auto& s : segments) {
        // The field number goes high byte first; -1, the record number, becomes FF FF.
        bytes.push_back(static_cast<uint8_t>(s[0] >> 8));
        bytes.push_back(static_cast<uint8_t>(s[0]));
        bytes.push_back(static_cast<uint8_t>(s[1]));
        bytes.push_back(0);
        // Every segment must be given with all six values, as they are read by position. Each of
        // these four is cut to one byte, so a length or start above 255 would not survive.
        for (int i = 2; i < 6; ++i)
            bytes.push_back(static_cast<uint8_t>(s[i]));
    }
    return bytes;
}

// An ordering table that puts 'b' before 'a' and leaves the rest.
struct SwappedOrder {
    uint8_t table[256];
    SwappedOrder() {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
        // Every other byte keeps its own value as its weight. A comparison through this table
        // therefore puts "b" before "a", while one over the plain bytes keeps "a" first, and this
        // is how the cases tell the two kinds of text apart.
        table['a'] = 'b';
        table['b'] = 'a';
    }
};

// Each case makes a key of one segment from a stored list, builds the keys of two rows and
// compares them in both directions. Going through the stored form lets a case name the segment
// type directly, without a field type that maps to it.
TEST(KeyTest, OrderOverEverySegmentKind) {
    SwappedOrder order;
    const std::vector<uint8_t> empty; // with aEmpty: the value is not set
    struct Case {
        const char* name;
        int type;
        int length; // with the lead byte
        bool fold;
        bool noLead;
        bool aEmpty;
        std::vector<uint8_t> a, b;
        // The answer for a against b: -1 when a comes first, 0 when they are equal. The infinities
        // show a byte comparison: they differ in the sign byte alone, 7F against FF, so positive
        // infinity comes before negative infinity.
        int expected;
    } cases[] = {
        {"text bytes", 1, 11, false, false, false, Text("abc"), Text("abd"), -1},
        {"text ignores national order", 1, 11, false, false, false, Text("a"), Text("b"), -1},
        {"text against text with a space", 1, 11, false, false, false, Text("abc"), Text("abc "), -1},
        {"text padded with zeros", 1, 11, false, false, false, Text("abc"), {'a', 'b', 'c', 0, 0}, 0},
        {"text cut at the segment", 1, 4, false, false, false, Text("abcX"), Text("abcY"), 0},
        {"empty text first", 1, 11, false, false, true, empty, Text(""), -1},
        {"upper case before lower", 1, 11, false, false, false, Text("B"), Text("a"), -1},
        {"folded text", 1, 11, true, false, false, Text("abc"), Text("ABC"), 0},
        {"folded accents", 1, 11, true, false, false, Text("\xe9t\xe9"), Text("\xc9T\xc9"), 0},
        {"national text", 2, 11, false, false, false, Text("b"), Text("a"), -1},
        {"national text, no lead byte", 2, 10, false, true, false, Text("ab"), Text("aa"), -1},
        {"translated national text", 33, 11, false, false, false, Text("b"), Text("a"), -1},
        {"folded translated text", 35, 11, true, false, false, Text("a"), Text("A"), 0},
        {"double", 3, 9, false, false, false, Double(-2.5), Double(1.0), -1},
        {"double, negative zero", 3, 9, false, false, false, Double(-0.0), Double(0.0), 0},
        {"double, large", 3, 9, false, false, false, Double(1e300), Double(2.0), 1},
        {"double, infinities as bytes", 3, 9, false, false, false, Double(1.0 / 0.0), Double(-1.0 / 0.0), -1},
        {"empty double first", 3, 9, false, false, true, empty, Double(-1e300), -1},
        {"integer", 4, 5, false, false, false, Integer(-5), Integer(3), -1},
        {"empty integer before the lowest", 4, 5, false, false, true, empty, Integer(INT32_MIN), -1},
        {"integer, no lead byte", 4, 4, false, true, false, Integer(-1), Integer(0), -1},
        {"hundredths", 5, 5, false, false, false, Integer(-100), Integer(-99), -1},
        {"record number", 6, 4, false, true, false, Integer(7), Integer(300), -1},
        {"record number as unsigned bytes", 6, 4, false, true, false, Integer(-1), Integer(1), 1},
        {"date and time", 10, 9, false, false, false, DateTime(2024, 5, 1, 0, 0),
         DateTime(2024, 4, 30, 23, 59), 1},
        {"binary", 12, 5, false, false, false, {0x80}, {0x7F}, 1},
    };
    for (const Case& c : cases) {
        KeyDescriptor descriptor;
        // The ordering table is given before the segments are read. The national text cases come
        // out as expected only if ReadStored leaves that table in place.
        descriptor.Init(order.table, false);
        std::vector<uint8_t> stored =
            StoredList({{1, c.type, c.length, 0, c.fold ? 1 : 0, c.noLead ? 1 : 0}});
        descriptor.ReadStored(false, stored.data(), static_cast<int32_t>(stored.size()));
        ASSERT_EQ(descriptor.SegmentCount(), 1) << c.name;
        TestRow rowA, rowB;
        // Leaving the field out gives a lead byte of 0, which sorts before the 1 of any set value,
        // even before an empty text or the lowest integer.
        if (!c.aEmpty)
            rowA.Set(1, c.a);
        rowB.Set(1, c.b);
        // One byte more than the key, filled with 0xEE, shows a write past the end. The filling
        // also shows padding that was never written: "abc" equals "abc" with two zeros after it
        // only if BuildKey itself puts zeros behind a short value.
        std::vector<uint8_t> a(descriptor.KeyLength() + 1, 0xEE), b(descriptor.KeyLength() + 1, 0xEE);
        descriptor.BuildKey(&rowA, a.data(), false, false);
        descriptor.BuildKey(&rowB, b.data(), false, false);
        EXPECT_EQ(a.back(), 0xEE) << c.name << ": wrote past the key";
        EXPECT_EQ(descriptor.CompareKeys(a.data(), b.data(), false, false), c.expected) << c.name;
        // Swapping the keys must turn the sign around, which catches a comparison that favours one
        // side.
        EXPECT_EQ(descriptor.CompareKeys(b.data(), a.data(), false, false), -c.expected) << c.name;
    }
}

// The key has a descending integer, an ascending text and the record number. The rows differ in
// one segment at a time, so each comparison is decided by a known segment.
TEST(KeyTest, LaterSegmentsStayAscendingAndStopOptionsEndEarly) {
    KeyDescriptor descriptor;
    descriptor.Init(nullptr, false);
    descriptor.SetMaximumKeyLength(KeySortMaximum);
    // The answer is the number of segments after the addition, so 1, 2 and 3 here. The last three
    // arguments are fold, descending and no lead byte.
    ASSERT_EQ(descriptor.AddField(nullptr, 1, FieldType{26, 0, 0}, 0, 0, false, true, false), 1);
    ASSERT_EQ(descriptor.AddField(nullptr, 2, FieldType{21, 0, 20}, 0, 0, false, false, false), 2);
    ASSERT_EQ(
        descriptor.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, true), 3);
    // The integer takes 4 bytes and a lead byte, the text 20 characters and a lead byte, the
    // record number 4 bytes without one.
    EXPECT_EQ(descriptor.KeyLength(), 5 + 21 + 4);
    TestRow r1, r2;
    r1.Set(1, Integer(5));
    r1.SetText(2, "apple");
    r1.Set(-1, Integer(1));
    r2.Set(1, Integer(5));
    r2.SetText(2, "banana");
    r2.Set(-1, Integer(2));
    std::vector<uint8_t> k1(descriptor.KeyLength()), k2(descriptor.KeyLength());
    descriptor.BuildKey(&r1, k1.data(), false, false);
    descriptor.BuildKey(&r2, k2.data(), false, false);
    EXPECT_EQ(descriptor.CompareKeys(k1.data(), k2.data(), false, false), -1); // apple before banana
    // A copy taken while the text is still "banana"; the later change to r2 does not reach it.
    TestRow r3 = r2;
    r3.Set(1, Integer(9));
    std::vector<uint8_t> k3(descriptor.KeyLength());
    descriptor.BuildKey(&r3, k3.data(), false, false);
    EXPECT_EQ(descriptor.CompareKeys(k3.data(), k1.data(), false, false), -1); // the first segment descends
    // The first stop option ends the comparison after the first segment. Both keys hold 5 there,
    // so "apple" and "banana" are never compared.
    EXPECT_EQ(descriptor.CompareKeys(k1.data(), k2.data(), true, false), 0);
    r2.SetText(2, "apple");
    descriptor.BuildKey(&r2, k2.data(), false, false);
    // Integer and text are now equal, so the record number decides: 1 against 2.
    EXPECT_EQ(descriptor.CompareKeys(k1.data(), k2.data(), false, false), -1);
    EXPECT_EQ(descriptor.CompareKeys(k1.data(), k2.data(), false, true), 0); // only the record number differs
    // The row stands on the left side: r1 with record number 1 comes before the key with 2.
    EXPECT_EQ(descriptor.CompareWithRow(&r1, k2.data()), -1);
    // With a stop option only the first segment is built; the rest is zero.
    descriptor.BuildKey(&r2, k2.data(), true, false);
    // k2 held a complete key before this build, so zeros from byte 5 onward prove that BuildKey
    // cleared the rest and did not merely leave it alone.
    for (int i = 5; i < descriptor.KeyLength(); ++i)
        EXPECT_EQ(k2[i], 0) << i;
}

TEST(KeyTest, SegmentLengthsForAnIndex) {
    // A 255-character text with the record number: 75 bytes (lead byte and
    // 74 characters) and the 4 bytes of the number.
    KeyDescriptor index;
    index.Init(nullptr, false);
    // The first maximum cuts the text segment to 75 bytes. The maximum is set anew before the
    // record number is added, so that its 4 bytes fit behind the text and the key reaches 79.
    index.SetMaximumKeyLength(KeyIndexUserMaximum);
    ASSERT_EQ(index.AddField(nullptr, 3, FieldType{21, 0, 255}, 0, 0, true, false, false), 1);
    index.SetMaximumKeyLength(KeyIndexMaximum);
    ASSERT_EQ(index.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, false),
              2);
    // The record number was added without asking to drop its lead byte. Normalizing drops it,
    // which leaves the 4 bytes of the number.
    index.NormalizeForIndex(false);
    EXPECT_EQ(index.SegmentLength(0), 75);
    EXPECT_EQ(index.SegmentLength(1), 4);
    EXPECT_TRUE(index.Segment(1).noLeadByte);
    EXPECT_EQ(index.KeyLength(), 79);

    // Requested length and start cut the value; a start beyond it is cut to
    // the last character; non-text ignores both.
    KeyDescriptor d;
    d.Init(nullptr, false);
    // A requested length counts characters: 10 characters and the lead byte make 11.
    EXPECT_EQ(d.AddField(nullptr, 1, FieldType{21, 0, 30}, 10, 0, false, false, false), 1);
    EXPECT_EQ(d.SegmentLength(0), 11);
    // From start 25 only 5 of the 30 characters remain, although 10 were asked for, so the segment
    // takes 5 + 1 = 6 bytes.
    EXPECT_EQ(d.AddField(nullptr, 2, FieldType{21, 0, 30}, 10, 25, false, false, false), 2);
    EXPECT_EQ(d.SegmentLength(1), 6);
    EXPECT_EQ(d.Segment(1).start, 25);
    // Start 40 becomes 29, the last position of a 30-character text. One character and the lead
    // byte remain.
    EXPECT_EQ(d.AddField(nullptr, 3, FieldType{21, 0, 30}, 0, 40, false, false, false), 3);
    EXPECT_EQ(d.Segment(2).start, 29);
    EXPECT_EQ(d.SegmentLength(2), 2);
    // Length 2, start 3 and fold are all passed for an integer, which keeps its full 4 bytes and
    // lead byte.
    EXPECT_EQ(d.AddField(nullptr, 4, FieldType{26, 0, 0}, 2, 3, true, false, false), 4);
    EXPECT_EQ(d.SegmentLength(3), 5);
    EXPECT_FALSE(d.Segment(3).fold); // only text folds
    EXPECT_EQ(d.AddField(nullptr, 5, FieldType{29, 0, 0}, 0, 0, false, false, false), 5);
    EXPECT_EQ(d.SegmentLength(4), 1); // a list: only its lead byte
    for (int n = 5; n < KeyMaxSegments; ++n)
        EXPECT_EQ(d.AddField(nullptr, 9, FieldType{26, 0, 0}, 0, 0, false, false, false), n + 1);
    // With the key full, the addition answers 0 and leaves the segments as they were.
    EXPECT_EQ(d.AddField(nullptr, 9, FieldType{26, 0, 0}, 0, 0, false, false, false), 0);
    EXPECT_EQ(d.SegmentCount(), KeyMaxSegments);

    // A start skips the leading bytes of the value.
    TestRow row;
    // The text fills all 30 characters, so that start 25 falls exactly on "HELLO". TestRow hands
    // out the value from its beginning, which leaves the skipping to BuildKey.
    row.SetText(2, std::string(25, 'x') + "HELLO");
    std::vector<uint8_t> key(d.KeyLength());
    d.BuildKey(&row, key.data(), false, false);
    const uint8_t* segment = key.data() + d.Segment(1).offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(segment), 6), std::string("\x01HELLO", 6));
}

TEST(KeyTest, StoredSegmentList) {
    KeyDescriptor d;
    d.Init(nullptr, false);
    d.AddField(nullptr, 3, FieldType{21, 0, 30}, 0, 0, true, false, false);
    d.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, true);
    // Two bytes for the count and 8 for each of the two segments.
    ASSERT_EQ(d.StoredSize(), 18);
    std::vector<uint8_t> bytes(d.StoredSize());
    d.WriteStored(bytes.data());
    // After the count 0 2, the first segment reads: field 3, type 1, a zero, length 31, start 0,
    // fold 1, no lead byte 0. The second has field FF FF, type 6 and length 4. Field types 21 and
    // 24 are thus stored as segment types 1 and 6.
    const std::vector<uint8_t> expected = {0, 2, 0, 3, 1, 0, 31, 0, 1, 0, 0xFF, 0xFF, 6, 0, 4, 0, 0, 1};
    EXPECT_EQ(bytes, expected);
    KeyDescriptor back;
    back.ReadStored(false, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(back.SegmentCount(), 2);
    EXPECT_EQ(back.Segment(1).fieldNumber, -1);
    EXPECT_EQ(back.Segment(1).offset, 31);
    EXPECT_TRUE(back.Matches(d, false));

    std::vector<uint8_t> bad = bytes;
    // A first byte of 1 is refused as a whole instead of being read as a count of 258 and held to
    // 9. The two segments read earlier are gone as well.
    bad[0] = 1;
    back.ReadStored(false, bad.data(), static_cast<int32_t>(bad.size()));
    EXPECT_EQ(back.SegmentCount(), 0);

    // More than 9 counts as 9, and no more than 74 bytes are read: 9 segments.
    std::vector<std::vector<int>> many(12, {1, 4, 5, 0, 0, 0});
    // Twelve segments take 98 bytes, but 2 + 9 * 8 = 74 are enough for the nine that count. When
    // just 50 bytes are given, (50 - 2) / 8 = 6 whole segments fit.
    std::vector<uint8_t> long_list = StoredList(many);
    long_list[1] = 12;
    back.ReadStored(false, long_list.data(), static_cast<int32_t>(long_list.size()));
    EXPECT_EQ(back.SegmentCount(), 9);
    back.ReadStored(false, long_list.data(), 50);
    EXPECT_EQ(back.SegmentCount(), 6);
}

// Whether a key reads the row alone follows every change of its segments:
// the rule worked out here over the segments must agree with the
// descriptor's after each step.
TEST(KeyTest, WhetherAKeyReadsTheRowAloneFollowsEveryChangeOfItsSegments) {
    // A key qualifies when no segment has a calculation, a source of its own or a start, and when
    // the segments follow each other without a gap up to the key's length. A key without segments
    // qualifies too, as both sums are 0.
    auto readsRow = [](const KeyDescriptor& d) {
        int32_t offset = 0;
        for (int n = 0; n < d.SegmentCount(); ++n) {
            const KeySegment& s = d.Segment(n);
            if (s.calculation != nullptr || s.source != nullptr || s.start != 0 || s.length <= 0 ||
                s.offset != offset)
                return false;
            offset += s.length;
        }
        return offset == d.KeyLength();
    };
    TestRow row;
    StoredCalculation calculation;
    const uint8_t code[] = {1, 2};
    calculation.Set(ItemAddress{}, ParameterKindCalculation, code, 2, TypeInteger, 0, 0);
    const std::vector<uint8_t> plain = StoredList({{3, 31, 31, 0, 1, 0}, {-1, 6, 4, 0, 0, 1}});
    const std::vector<uint8_t> started = StoredList({{3, 31, 11, 5, 0, 0}});
    struct Case {
        const char* step;
        std::function<void(KeyDescriptor&)> apply;
        bool reads;
    };
    // Declared outside the steps because two of them fill it: first with plain segments, later
    // with a calculation.
    KeyDescriptor copied;
    // The steps run in this order on one descriptor, and each builds on what the one before left.
    // Moving a step can change the expected answer of those after it.
    const std::vector<Case> cases = {
        {"empty", [](KeyDescriptor& d) { d.Init(nullptr, false); }, true},
        {"a field",
         [](KeyDescriptor& d) {
             d.AddField(nullptr, 1, FieldType{21, 0, 30}, 0, 0, true, false, false);
         },
         true},
        {"the record number",
         [](KeyDescriptor& d) {
             d.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, true);
         },
         true},
        {"normalized", [](KeyDescriptor& d) { d.NormalizeForIndex(false); }, true},
        {"a field of a source of its own",
         [&](KeyDescriptor& d) {
             // A source other than null is enough to spoil the answer, although the segments
             // before it are still plain.
             d.AddField(&row, 2, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
         },
         false},
        {"cleared", [](KeyDescriptor& d) { d.Clear(); }, true},
        {"a field from a start",
         [](KeyDescriptor& d) {
             d.AddField(nullptr, 1, FieldType{21, 0, 30}, 10, 4, false, false, false);
         },
         false},
        {"stored plain segments",
         [&](KeyDescriptor& d) { d.ReadStored(false, plain.data(), static_cast<int32_t>(plain.size())); },
         true},
        {"a calculation",
         [&](KeyDescriptor& d) { d.AddCalculation(&calculation, false, false, false, false); }, false},
        {"copied over from plain segments",
         [&](KeyDescriptor& d) {
             // The descriptor still holds a calculation at this point. The copy must replace its
             // segments and the answer that goes with them.
             copied.ReadStored(false, plain.data(), static_cast<int32_t>(plain.size()));
             d.CopyFrom(copied);
         },
         true},
        {"stored segments from a start",
         [&](KeyDescriptor& d) { d.ReadStored(false, started.data(), static_cast<int32_t>(started.size())); },
         false},
        {"copied by assignment from a calculation",
         [&](KeyDescriptor& d) {
             copied.Init(nullptr, false);
             copied.AddCalculation(&calculation, false, false, false, false);
             d = copied;
         },
         false},
    };
    KeyDescriptor d;
    for (const Case& c : cases) {
        c.apply(d);
        // The expected answer is checked against the rule above as well as the descriptor, so an
        // error in the table of steps shows up separately.
        EXPECT_EQ(readsRow(d), c.reads) << c.step;
        EXPECT_EQ(d.ReadsRowOnly(), c.reads) << c.step;
    }
    // The test made this calculation and no descriptor took it over, so its code is released here,
    // after the last step.
    calculation.FreeCode();
}

TEST(KeyTest, SteppingSegments) {
    KeyDescriptor d;
    d.Init(nullptr, false);
    // In the key built from these, byte 0 is the integer's lead byte, bytes 1 to 4 its value, byte
    // 5 the text's lead byte, and bytes 6 and 7 the two characters.
    d.AddField(nullptr, 1, FieldType{26, 0, 0}, 0, 0, false, false, false); // 5 bytes
    d.AddField(nullptr, 2, FieldType{21, 0, 2}, 0, 0, false, false, false); // 3 bytes
    std::vector<uint8_t> key(d.KeyLength());
    TestRow row;
    row.Set(1, Integer(32767));
    row.SetText(2, "a\xff");
    d.BuildKey(&row, key.data(), false, false);
    // 32767 is 00 00 7F FF, so adding one carries out of the last byte and gives 00 00 80 00.
    ASSERT_TRUE(d.IncrementSegment(key.data(), 0));
    EXPECT_EQ(static_cast<int32_t>(ReadBigEndian32(key.data() + 1)), 32768);
    ASSERT_TRUE(d.IncrementSegment(key.data(), 1));
    EXPECT_EQ(key[6], 'b');
    EXPECT_EQ(key[7], 0); // carried
    // The step back borrows in the same way: 'b' 00 becomes 'a' FF.
    ASSERT_TRUE(d.DecrementSegment(key.data(), 1));
    EXPECT_EQ(key[6], 'a');
    EXPECT_EQ(key[7], 0xFF);

    // Nothing sorts below an empty segment, so the step down is refused.
    d.SetSegmentNull(key.data(), 0);
    EXPECT_FALSE(d.DecrementSegment(key.data(), 0));
    ASSERT_TRUE(d.IncrementSegment(key.data(), 0)); // empty becomes the lowest
    EXPECT_EQ(static_cast<int32_t>(ReadBigEndian32(key.data() + 1)), INT32_MIN);
    // The lowest integer does not step down to empty, although empty steps up to it. At this end
    // the two steps do not undo each other.
    EXPECT_FALSE(d.DecrementSegment(key.data(), 0));
    // Written past the lead byte, which stays 1, so the segment holds a set value that has no
    // successor.
    WriteBigEndian32(INT32_MAX, key.data() + 1);
    EXPECT_FALSE(d.IncrementSegment(key.data(), 0));

    // The lead byte is part of the three bytes. With both characters at FF there is no room left
    // to carry.
    std::vector<uint8_t> high = {1, 0xFF, 0xFF};
    d.SetSegmentBytes(key.data(), 1, high.data(), 3, false);
    EXPECT_FALSE(d.IncrementSegment(key.data(), 1));
    d.SetSegmentLowest(key.data(), 1);
    EXPECT_FALSE(d.DecrementSegment(key.data(), 1));

    // A date and time one step down stays below the given key.
    KeyDescriptor dates;
    std::vector<uint8_t> stored = StoredList({{1, 10, 9, 0, 0, 0}});
    dates.ReadStored(false, stored.data(), static_cast<int32_t>(stored.size()));
    std::vector<uint8_t> k(9), before(9);
    TestRow when;
    when.Set(1, DateTime(2024, 3, 1, 0, 0));
    dates.BuildKey(&when, k.data(), false, false);
    before = k;
    // The step works on the range of each part and not on the calendar: from 1 March it lands on
    // 31 February. That date does not exist, but the key only has to sort below the given one.
    ASSERT_TRUE(dates.DecrementSegment(k.data(), 0));
    EXPECT_EQ(dates.CompareKeys(k.data(), before.data(), false, false), -1);
    EXPECT_EQ(k[3], 2);  // February,
    EXPECT_EQ(k[4], 31); // at its highest day
    // Start again from the given key, as the step down changed k in place.
    k = before;
    ASSERT_TRUE(dates.IncrementSegment(k.data(), 0));
    EXPECT_EQ(dates.CompareKeys(k.data(), before.data(), false, false), 1);
}

TEST(KeyTest, TypedValuesPutTheShorterTextFirst) {
    const uint8_t a[] = {1, 'a', 'b'};
    const uint8_t b[] = {1, 'a', 'b', 'c'};
    // The lengths include the lead byte. The first three bytes agree, so text is decided by
    // length, while type 12 compares just the bytes both sides have and answers 0.
    EXPECT_EQ(CompareTypedValues(1, false, a, 3, b, 4), -1);
    EXPECT_EQ(CompareTypedValues(12, false, a, 3, b, 4), 0);
    const uint8_t empty[] = {0};
    // The lead bytes 0 and 1 settle this. The right side is too short for a whole integer, so its
    // value must not be needed.
    EXPECT_EQ(CompareTypedValues(4, false, empty, 1, a, 3), -1);
}

// A list of text lines in column 1, and a declared column length.
class TestList : public KeyLineSource {
public:
    explicit TestList(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    // Lines are numbered from 1, and the number must lie within the list. The line replaces the
    // previous one in m_row, so the key bytes of one line have to be taken before another is made
    // current.
    void MakeLineCurrent(int32_t line) override { m_row.SetText(1, m_lines[static_cast<size_t>(line - 1)]); }
    int32_t ColumnKeyBytes(int16_t field, int32_t type, bool noLead, uint8_t* out, int32_t length) override {
        return m_row.ColumnKeyBytes(field, type, noLead, out, length);
    }
    // The type is filled in for any field; the answer says whether it applies, and it does for
    // column 1 alone.
    bool GetFieldType(int16_t field, FieldType& out) override {
        out = FieldType{21, 0, 20};
        return field == 1;
    }

private:
    std::vector<std::string> m_lines;
    TestRow m_row;
};

TEST(KeyTest, LinesOfAListAndPartialSegments) {
    TestList list({"pear", "Apple", "apple"});
    KeyDescriptor d;
    d.Init(nullptr, false);
    d.SetMaximumKeyLength(KeySortMaximum);
    d.AddField(nullptr, 1, FieldType{21, 0, 20}, 0, 0, true, false, true);
    // Folded, "PEAR" comes after "APPLE". Without folding the answer would be the same here; the
    // next comparison is the one that needs it.
    EXPECT_EQ(d.CompareLines(&list, 1, 2), 1);
    EXPECT_EQ(d.CompareLines(&list, 2, 3), 0); // folded
    std::vector<uint8_t> key(d.KeyLength());
    d.BuildKeyForLine(&list, 1, key.data(), false, false);
    EXPECT_EQ(d.CompareLineWithKey(&list, 3, key.data()), -1);
    EXPECT_FALSE(d.IsSegmentPartial(0, &list));
    // Without a source there is no declared length to measure against, and the segment is not
    // called partial.
    EXPECT_FALSE(d.IsSegmentPartial(0, nullptr));
    EXPECT_TRUE(d.SegmentServes(0, &list, true, true, false));

    KeyDescriptor cut;
    cut.Init(nullptr, false);
    cut.AddField(nullptr, 1, FieldType{21, 0, 20}, 8, 0, false, false, false);
    cut.AddField(nullptr, 1, FieldType{21, 0, 20}, 0, 2, false, false, false);
    EXPECT_TRUE(cut.IsSegmentPartial(0, &list)); // 8 of 20 characters
    EXPECT_TRUE(cut.IsSegmentPartial(1, &list)); // has a start
    // A segment that skips the first characters cannot serve this request, while the same request
    // is served by segment 0, which is cut short but starts at the first character.
    EXPECT_FALSE(cut.SegmentServes(1, &list, false, true, false));
    EXPECT_TRUE(cut.SegmentServes(0, &list, false, true, false));
    // The third argument is the one difference from the line before, and it rules this segment
    // out. The segment of d, both folded and complete, did serve with it.
    EXPECT_FALSE(cut.SegmentServes(0, &list, true, true, false));
}

TEST(KeyTest, SegmentValuesAreDecodedFromAKeyWhereTheyCanBe) {
    KeyDescriptor key;
    key.Init(nullptr, false);
    key.AddField(nullptr, 1, FieldType{21, 0, 10}, 0, 0, false, false, false);
    key.AddField(nullptr, 2, FieldType{26, 0, 0}, 0, 0, false, false, false);
    key.AddField(nullptr, 3, FieldType{21, 0, 10}, 0, 0, true, false, false);
    TestRow row;
    row.SetText(1, "ab");
    uint8_t number[4];
    WriteBigEndian32(300, number);
    row.Set(2, std::vector<uint8_t>(number, number + 4));
    row.SetText(3, "cd");
    std::vector<uint8_t> bytes(static_cast<size_t>(key.KeyLength()), 0);
    key.BuildKey(&row, bytes.data(), false, false);

    FullValueCell value;
    // The second argument is a field number, not a position in the key. The text comes back as
    // "ab", without the zeros that pad its segment to 10 characters.
    ASSERT_TRUE(key.DecodeSegmentValue(bytes.data(), 1, value));
    const uint8_t* text = nullptr;
    int32_t length = 0;
    value.GetText(text, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "ab");
    ASSERT_TRUE(key.DecodeSegmentValue(bytes.data(), 2, value));
    EXPECT_EQ(value.GetInteger(), 300);
    // Folded text and fields without a segment are refused, as is text
    // that fills its segment.
    EXPECT_FALSE(key.DecodeSegmentValue(bytes.data(), 3, value));
    EXPECT_FALSE(key.DecodeSegmentValue(bytes.data(), 4, value));
    row.SetText(1, "abcdefghijkl");
    key.BuildKey(&row, bytes.data(), false, false);
    // Twelve characters are cut to the segment's 10. The key bytes are then the same as for
    // "abcdefghij", so the true value can no longer be told.
    EXPECT_FALSE(key.DecodeSegmentValue(bytes.data(), 1, value));
}

TEST(KeyTest, KeyBytesOfASingleValueFoldOnlyText) {
    FullValueCell text;
    text.SetData(21, "Abc", 3, 0);
    uint8_t out[8] = {};
    // The answer is the number of bytes written, lead byte included, and not the 8 bytes of room
    // offered.
    ASSERT_EQ(MakeValueKeyBytes(text, 1, true, false, 8, out), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 'A', 'B', 'C'}));
    // Without a lead byte both bytes go to characters, and the text is cut after "Ab" with its
    // case kept.
    ASSERT_EQ(MakeValueKeyBytes(text, 1, false, true, 2, out), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{'A', 'b'}));
    FullValueCell integer;
    integer.SetInteger(-2);
    // Folding is asked for but must not touch a number: the fold table turns 0xFF into 0x9F, which
    // would change the value.
    ASSERT_EQ(MakeValueKeyBytes(integer, 4, true, false, 8, out), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(KeyTest, CaseFoldTableIsFixedWindows1252) {
    // The distance between lower and upper case varies: 0x20 for 0xE9, 0x10 for 0x9A and 0x60 for
    // 0xFF. A table is needed, as no single subtraction covers them.
    const uint8_t* table = CaseFoldTable();
    EXPECT_EQ(table['a'], 'A');
    EXPECT_EQ(table['Z'], 'Z');
    EXPECT_EQ(table[0xE9], 0xC9); // e acute
    EXPECT_EQ(table[0x9A], 0x8A); // s caron
    EXPECT_EQ(table[0xFF], 0x9F); // y diaeresis
    EXPECT_EQ(table[0xDF], 0xDF); // sharp s has no single upper case
    EXPECT_EQ(table['1'], '1');
}

} // namespace

namespace {

// A segment with a calculation takes its type from the calculation and its
// bytes from the calculation's value (empty while calculations evaluate
// empty), whatever the source holds; copies share it without owning it.
TEST(KeyTest, CalculationSegmentsTakeTheTypeAndValueOfTheirCalculation) {
    const uint8_t code[] = {1, 2};
    // Allocated on the heap because the key takes it over and frees it. The text calculation below
    // stays with the test.
    auto* number = new StoredCalculation;
    number->Set(ItemAddress{}, ParameterKindCalculation, code, 2, TypeInteger, 0, 0);
    StoredCalculation text;
    text.Set(ItemAddress{}, ParameterKindCalculation, code, 2, CalculationStoredType, CalculationDefaultSubtype, 0);

    KeyDescriptor key;
    key.Init(nullptr, false);
    ASSERT_EQ(key.AddField(nullptr, 1, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false), 1);
    ASSERT_EQ(key.AddCalculation(number, true, false, true, false), 2);
    ASSERT_EQ(key.AddCalculation(&text, false, true, false, true), 3);
    const KeySegment& byNumber = key.Segment(1);
    EXPECT_EQ(byNumber.calculation, number);
    EXPECT_TRUE(byNumber.ownsCalculation);
    EXPECT_EQ(byNumber.fieldType, ValueTypeToFieldType(TypeInteger, 0));
    EXPECT_EQ(byNumber.length, 5);
    EXPECT_TRUE(byNumber.descending);
    EXPECT_FALSE(byNumber.fold); // only text folds
    // Text without a declared length takes what the key has left.
    const KeySegment& byText = key.Segment(2);
    EXPECT_EQ(byText.fieldType, ValueTypeToFieldType(TypeCharacter, 0));
    // The integer field and the integer calculation before it take 5 bytes each, which makes the
    // 10.
    EXPECT_EQ(byText.length, KeyDefaultMaximum - 10);
    EXPECT_TRUE(byText.fold);
    EXPECT_FALSE(byText.ownsCalculation);

    TestRow row;
    row.Set(1, Integer(7));
    // If a calculation's segment asked the row for field 0, this text would turn up in the key and
    // the comparison below would fail.
    row.Set(0, Text("not read"));
    // The filling shows any byte that BuildKey leaves unwritten, as the expected key has zeros
    // there.
    std::vector<uint8_t> built(static_cast<size_t>(key.KeyLength()), 0xAA);
    key.BuildKey(&row, built.data(), false, false);
    std::vector<uint8_t> expected(built.size(), 0);
    // Field 1 is packed as 01 00 00 00 07. The calculation's segment follows at byte 5, and the
    // text calculation, from byte 10 on, is expected to be all zero, which is an empty value.
    expected[0] = 1;
    expected[4] = 7;
    // The calculation's value (what the evaluator gives) packed in its
    // segment's form.
    FullValueCell value;
    value.SetEmptyOfType(TypeInteger, 0);
    MakeValueKeyBytes(value, byNumber.fieldType, false, false, byNumber.length, expected.data() + 5);
    EXPECT_EQ(built, expected);

    // Only a lookup that asks for calculations is served by one.
    EXPECT_TRUE(key.SegmentServes(0, nullptr, false, true, false));
    EXPECT_FALSE(key.SegmentServes(1, nullptr, false, true, false));
    EXPECT_TRUE(key.SegmentServes(1, nullptr, false, false, true));

    KeyDescriptor copy(key);
    EXPECT_EQ(copy.Segment(1).calculation, number);
    EXPECT_FALSE(copy.Segment(1).ownsCalculation);
    EXPECT_TRUE(copy.Matches(key, false));
    copy.Clear(); // frees nothing of the original's
    // The original is still readable with its two bytes of code after the copy has let go of it.
    EXPECT_EQ(number->m_count, 2);

    // Another calculation in the same place is another key.
    StoredCalculation other;
    // The same field and the same text calculation are used, so the difference lies in the middle
    // segment. Neither value of the second argument makes Matches overlook it.
    KeyDescriptor second;
    second.Init(nullptr, false);
    second.AddField(nullptr, 1, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
    second.AddCalculation(&other, false, false, true, false);
    second.AddCalculation(&text, false, true, false, true);
    EXPECT_FALSE(second.Matches(key, false));
    EXPECT_FALSE(second.Matches(key, true));
    // No key owns this calculation, so the test releases its code, once the last comparison that
    // involves it is done.
    text.FreeCode();
    // The owned calculation goes with the key (checked by the sanitizer
    // builds).
}

} // namespace
