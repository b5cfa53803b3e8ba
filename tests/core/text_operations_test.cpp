/*
 * Checks how cells append, search, cut and compare texts, and how they order numbers, dates,
 * objects and values of mixed types. A test fills a compact cell (ValueCell) or a full one
 * (FullValueCell), mostly through SetText, runs one operation and reads the outcome back through
 * TextOf. Many tests also look at the storage kind, because the same text may lie inline, in a
 * heap text or in a memory block. The object tests swap callbacks in the process-wide
 * ValueContainers table and put the saved table back afterwards.
 */
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "value_test_support.h"

using namespace value_test;

namespace {

// Copies by pointer and length, so a zero byte within the text does not end it. The returned
// string is independent of the cell, whose storage may move with the next append.
std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// The size is passed on unclipped. Texts of more than 255 bytes therefore end up in a block, as
// the 300-byte case in KeepSubstring shows.
void SetText(ValueCell& cell, const std::string& text) {
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 255);
}

class TextOperations : public ValueTest {};

TEST_F(TextOperations, AppendGrowsInPlaceThenMovesToABlock) {
    ValueCell compact;
    SetText(compact, "abc");
    // The address is taken before the append: "abcdef" must still fit the storage that "abc" was
    // given, so the pointer may not change.
    void* heap = compact.Pointer();
    compact.AppendText("def", 3);
    EXPECT_EQ(compact.Pointer(), heap);
    EXPECT_EQ(TextOf(compact), "abcdef");
    // 6 bytes plus 250 make 256, one more than a short text can hold, which forces the move to a
    // block.
    std::string more(250, 'x');
    compact.AppendText(more.data(), 250);
    EXPECT_EQ(compact.Kind(), KindBlock);
    EXPECT_EQ(TextOf(compact), "abcdef" + more);
    // Appends once more now that the text lies in a block: 256 + 1 = 257.
    compact.AppendText("!", 1);
    EXPECT_EQ(compact.DataLength(), 257);

    // A full cell keeps short texts in its own buffer. "in" plus "line" stays there with TextValid
    // set, as the buffer holds the value itself.
    FullValueCell full;
    SetText(full, "in");
    full.AppendText("line", 4);
    EXPECT_EQ(full.Kind(), KindInlineText);
    EXPECT_TRUE(full.TextValid());
    EXPECT_EQ(TextOf(full), "inline");
    // Again 6 + 250 = 256 bytes. The value leaves the inline buffer, so TextValid must drop, or
    // the old "inline" would still pass for the text.
    full.AppendText(more.data(), 250);
    EXPECT_EQ(full.Kind(), KindBlock);
    EXPECT_FALSE(full.TextValid());
    EXPECT_EQ(TextOf(full), "inline" + more);
}

TEST_F(TextOperations, AppendToEmptyOrOtherTypes) {
    ValueCell cell;
    // Appending zero bytes leaves a fresh cell at TypeEmpty. It turns into a character value with
    // the first byte that is really added.
    cell.AppendText("", 0);
    EXPECT_EQ(cell.Type(), TypeEmpty);
    cell.AppendText("new", 3);
    EXPECT_EQ(cell.Type(), TypeCharacter);
    EXPECT_EQ(TextOf(cell), "new");

    // A value of another type is first turned into its text, so 5 becomes "5" and then "5x", and
    // the type changes for good.
    ValueCell number;
    number.SetInteger(5);
    number.AppendText("x", 1);
    EXPECT_EQ(number.Type(), TypeCharacter);
    EXPECT_EQ(TextOf(number), "5x");

    ValueCell self;
    SetText(self, "ab");
    // Source and target are the same cell, so the length to append has to be settled before the
    // text grows: "ab" gives "abab".
    self.AppendValueText(self);
    EXPECT_EQ(TextOf(self), "abab");
}

// A cell given its own text to append, where it holds it, appends the text
// as it was before the append moved it: short and long texts, in compact
// and full cells, across the change from a short text to a block.
TEST_F(TextOperations, AppendOfTheCellsOwnTextAppendsItAsItWas) {
    // The lengths sit on both sides of the limits. Doubling 127 gives 254 and stays short,
    // doubling 128 gives 256 and needs a block, while 256, 257 and 600 are blocks before the
    // doubling starts.
    for (size_t length : {1u, 100u, 127u, 128u, 200u, 255u, 256u, 257u, 600u}) {
        SCOPED_TRACE(length);
        std::string text;
        // A running alphabet makes bytes copied from a wrong offset show up, which a text of one
        // repeated letter would hide.
        for (size_t n = 0; n < length; ++n)
            text += static_cast<char>('a' + n % 26);
        ValueCell compact;
        FullValueCell full;
        for (ValueCell* cell : {&compact, static_cast<ValueCell*>(&full)}) {
            // Longer texts are built in two steps: for 600 the first 255 bytes are set and the
            // other 345 appended, so the cell reaches its block through AppendText.
            SetText(*cell, text.substr(0, length > 255 ? 255 : length));
            if (length > 255)
                cell->AppendText(text.data() + 255, static_cast<int32_t>(length - 255));
            const uint8_t* own = nullptr;
            int32_t ownLength = 0;
            cell->GetText(own, ownLength, false);
            ASSERT_EQ(static_cast<size_t>(ownLength), length);
            // The pointer handed in came from the cell's own GetText, so growing the storage must
            // not lose the bytes before they are copied.
            cell->AppendText(own, ownLength);
            EXPECT_EQ(TextOf(*cell), text + text);
        }
    }
}

// A long text appended to again and again, in a compact and a full cell,
// grows its block with room ahead: the appended bytes land after the text
// each time, and the block is sized afresh a few times only, not at every
// append.
TEST_F(TextOperations, ALongTextAppendedToAgainAndAgainGrowsItsBlockAFewTimes) {
    ValueCell compact;
    FullValueCell full;
    for (ValueCell* cell : {&compact, static_cast<ValueCell*>(&full)}) {
        std::string expected(300, 'a');
        SetText(*cell, expected.substr(0, 255));
        // 255 + 45 = 300 bytes, past the short form. The casts to MemoryBlock below depend on the
        // cell holding a block, hence the ASSERT on the kind.
        cell->AppendText(expected.data() + 255, 45);
        ASSERT_EQ(cell->Kind(), KindBlock);
        int resized = 0;
        int32_t capacity = static_cast<MemoryBlock*>(cell->Pointer())->Capacity();
        for (int n = 0; n < 20000; ++n) {
            // Alternates plain letters with bytes above 0x7F, which must arrive unchanged, and
            // varies the length between 5 and 3.
            const char* part = n % 2 == 0 ? "abcde" : "\xe9\xff\x80";
            int32_t length = n % 2 == 0 ? 5 : 3;
            cell->AppendText(part, length);
            expected.append(part, static_cast<size_t>(length));
            // The pointer is fetched anew after each append, since growing may have put another
            // block in the cell.
            auto* block = static_cast<MemoryBlock*>(cell->Pointer());
            if (block->Capacity() != capacity) {
                ++resized;
                capacity = block->Capacity();
            }
            ASSERT_GE(capacity, block->Length());
        }
        EXPECT_EQ(TextOf(*cell), expected);
        // The loop adds 10000 * 5 + 10000 * 3 = 80000 bytes. With fewer than 30 size changes the
        // block has to gain over 2600 bytes a time on average, so growing by a small fixed step
        // would fail here.
        EXPECT_LT(resized, 30);
        if (cell == &full) {
            EXPECT_FALSE(full.TextValid());
        }
    }
}

TEST_F(TextOperations, AppendNeverWritesIntoABorrowedText) {
    String255 owned("owner's");
    ValueCell cell;
    // The cell now points at the caller's String255. An append has to make a private copy first,
    // after which the cell owns its text and the caller's string still reads as before.
    cell.SetBorrowedText(&owned, 255);
    cell.AppendText(" copy", 5);
    EXPECT_EQ(TextOf(cell), "owner's copy");
    EXPECT_EQ(Str(owned), "owner's");
    EXPECT_TRUE(cell.Owns());
}

TEST_F(TextOperations, FindPositionsAreOneBased) {
    ValueCell cell;
    SetText(cell, "hello world");
    // Positions count from 1, which leaves 0 free to mean "not found". A pattern of length 0 and
    // one longer than the text also give 0.
    EXPECT_EQ(cell.FindBytes("world", 5), 7);
    EXPECT_EQ(cell.FindBytes("", 0), 0);
    EXPECT_EQ(cell.FindBytes("hello world!", 12), 0);
    EXPECT_EQ(cell.FindBytes("xyz", 3), 0);
    EXPECT_EQ(cell.FindCountedString(String255("o")), 5);
    EXPECT_EQ(cell.FindChar('w'), 7);
    EXPECT_EQ(cell.FindChar('q'), 0);

    ValueCell pattern;
    SetText(pattern, "lo w");
    // Here the receiver is the pattern and the argument is the text searched. "lo w" starts at the
    // fourth character of "hello world".
    EXPECT_EQ(pattern.FindTextOf(cell), 4);
    SetText(pattern, "");
    EXPECT_EQ(pattern.FindTextOf(cell), 0);

    ValueCell number;
    number.SetInteger(2024);
    // A number is searched through its text: in "2024" the pattern "02" starts at position 2.
    SetText(pattern, "02");
    EXPECT_EQ(pattern.FindTextOf(number), 2);
}

TEST_F(TextOperations, KeepSubstring) {
    // Start counts from 1 and the count is clipped at the end of the text, so {5, 10} keeps "ef".
    // A start below 1 or past the end, or a count of 0, keeps nothing.
    struct Case {
        int start, count;
        const char* expected;
    } cases[] = {{0, 5, ""}, {1, 3, "abc"}, {2, 3, "bcd"}, {5, 10, "ef"},
                 {7, 1, ""}, {6, 1, "f"},   {2, 0, ""},    {-1, 3, ""}};
    for (const Case& c : cases) {
        for (bool full : {false, true}) {
            FullValueCell fullCell;
            ValueCell compactCell;
            // The cast gives both branches the type ValueCell&, so cell refers to one of the two
            // objects and not to a copy.
            ValueCell& cell = full ? static_cast<ValueCell&>(fullCell) : compactCell;
            SetText(cell, "abcdef");
            cell.KeepSubstring(c.start, c.count);
            EXPECT_EQ(TextOf(cell), c.expected) << c.start << "," << c.count;
        }
    }
    std::string text(300, 'a');
    text[100] = 'b';
    ValueCell block;
    SetText(block, text);
    // Index 100 is position 101. Only 200 of the 260 bytes asked for exist, so 'b' and 199 'a's
    // remain. At 200 bytes the text would fit the short form, yet it stays in its block.
    block.KeepSubstring(101, 260);
    EXPECT_EQ(block.Kind(), KindBlock);
    EXPECT_EQ(TextOf(block), "b" + std::string(199, 'a'));

    ValueCell number;
    number.SetNumber(3.25, 2);
    // The number is cut as text, and the result is a character value of three characters.
    number.KeepSubstring(1, 3);
    EXPECT_EQ(TextOf(number), "3.2");
}

TEST_F(TextOperations, CharactersWithinBound) {
    // With lower set, each byte must be at least the byte of the bound at the same position;
    // otherwise at most. A value longer than the bound passes as a lower test and fails as an
    // upper one: "abc" against "ab". A shorter one passes both, except that an empty value fails a
    // lower bound that has characters.
    struct Case {
        const char* value;
        const char* bound;
        bool lower;
        bool expected;
    } cases[] = {
        {"b", "a", true, true},     {"a", "b", true, false},     {"abc", "ab", true, true},
        {"", "a", true, false},     {"", "", true, true},        {"ab", "abc", true, true},
        {"ba", "ab", true, false}, // every position is tested
        {"a", "b", false, true},    {"c", "b", false, false},    {"abc", "ab", false, false},
        {"ab", "abc", false, true}, {"\xE9", "z", false, false},
    };
    for (const Case& c : cases) {
        ValueCell value, bound;
        SetText(value, c.value);
        SetText(bound, c.bound);
        EXPECT_EQ(value.CharactersWithinBound(bound, c.lower), c.expected)
            << c.value << " " << c.bound << " " << c.lower;
    }
}

TEST_F(TextOperations, CompareTextsByUnsignedBytes) {
    ValueCell a, b;
    SetText(a, "abc");
    SetText(b, "ab");
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_EQ(b.Compare(a), -1);
    SetText(b, "abc");
    EXPECT_EQ(a.Compare(b), 0);
    // 0xE9 is 233 as an unsigned byte and sorts after 'a' (97). Read as a signed char it would be
    // negative and sort before.
    SetText(b, "\xE9");
    EXPECT_EQ(a.Compare(b), -1);
    SetText(a, "B");
    SetText(b, "a");
    EXPECT_EQ(a.Compare(b), -1) << "exact bytes, no case folding";
}

TEST_F(TextOperations, CompareNumbersAndMixedValues) {
    ValueCell integer, text, number, second;
    integer.SetInteger(10);
    SetText(text, "10");
    EXPECT_EQ(integer.Compare(text), 0);
    // As texts "10" would sort before "9", so the result 1 shows that a text beside an integer is
    // compared by its numeric value.
    SetText(text, "9");
    EXPECT_EQ(integer.Compare(text), 1) << "as numbers, not as texts";
    // The difference of 1e-13 counts as equal, while 0.01 further down does not.
    number.SetNumber(10.0000000000001, 2);
    EXPECT_EQ(integer.Compare(number), 0) << "within the tolerance";
    number.SetNumber(10.01, 2);
    EXPECT_EQ(integer.Compare(number), -1);
    // An empty TypeInteger2 value ranks above -1, as a zero would.
    second.SetEmptyOfType(TypeInteger2, 0);
    integer.SetInteger(-1);
    EXPECT_EQ(second.Compare(integer), 1);
    ValueCell flag;
    flag.SetBoolean(2, 255);
    integer.SetInteger(1);
    EXPECT_EQ(flag.Compare(integer), 0);
}

TEST_F(TextOperations, CompareDatesOverTheJoinedParts) {
    FullValueCell monthly;
    monthly.SetDateTime(Date(1998, 4, 3), 255);
    monthly.SetOwnDateFormat(String255("M.Y"));
    ValueCell daily;
    daily.SetDateTime(Date(1998, 4, 5), 255); // the default D.M.Y

    // Compare also writes: it joins the parts that both formats show and widens the own format of
    // monthly. The mask check that follows reads that effect, so it must come after the
    // comparison.
    EXPECT_EQ(monthly.Compare(daily), -1) << "the day counts once either format shows it";
    EXPECT_EQ(DateFormatMask(monthly.OwnDateFormat()), DateMaskDate);
    EXPECT_EQ(daily.Compare(monthly), 1);

    FullValueCell a, b;
    a.SetDateTime(Date(1998, 4, 3), 255);
    b.SetDateTime(Date(1998, 4, 3), 255);
    a.SetOwnDateFormat(String255("M.Y"));
    b.SetOwnDateFormat(String255("Y"));
    b.SetDateTime(Date(1998, 9, 30), 255);
    b.SetOwnDateFormat(String255("Y"));
    // "M.Y" and "Y" join to month and year, so April 1998 sorts before September 1998 although b
    // shows only the year. Both own formats are widened to that pair, and the day stays out.
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(DateFormatMask(a.OwnDateFormat()), DateMaskMonth | DateMaskYear);
    EXPECT_EQ(DateFormatMask(b.OwnDateFormat()), DateMaskMonth | DateMaskYear);
}

// Objects: a head item of 28 bytes and a plain-tail mark.
struct FakeObject {
    bool tail;
    uint8_t head[28];
};

class ObjectOrder : public TextOperations {
protected:
    // The table is saved before its first change. The object callbacks are then taken as a set
    // from ContainerStandIns, and only the four that depend on FakeObject are replaced.
    void SetUp() override {
        TextOperations::SetUp();
        m_saved = ValueContainers();
        ObjectOperations& objects = ValueContainers().objects;
        objects = ContainerStandIns().objects;
        objects.destroy = [](void* o) { delete static_cast<FakeObject*>(o); };
        objects.isPlainTail = [](const void* o) { return static_cast<const FakeObject*>(o)->tail; };
        objects.equals = [](const void* x, const void* y) {
            return std::memcmp(static_cast<const FakeObject*>(x)->head,
                               static_cast<const FakeObject*>(y)->head, 28) == 0;
        };
        objects.headBytes = [](const void* o) -> const uint8_t* {
            return static_cast<const FakeObject*>(o)->head;
        };
    }
    // Restores in reverse order of SetUp. The cells are locals of the test body and are gone by
    // now, so their objects were still freed through the destroy callback set above.
    void TearDown() override {
        ValueContainers() = m_saved;
        TextOperations::TearDown();
    }

    // The cell owns the object and frees it through the destroy callback. The empty braces zero
    // the head, so two heads can differ in their first byte only.
    static void Set(ValueCell& cell, bool tail, uint8_t first) {
        auto* object = new FakeObject{tail, {}};
        object->head[0] = first;
        cell.SetObject(object, true);
    }

    ValueContainerOperations m_saved;
};

TEST_F(ObjectOrder, CompareIsAnOrder) {
    // A missing object (none can be made here) sorts before any object; two
    // plain tails sort by their head bytes like any two heads.
    std::vector<std::function<void(ValueCell&)>> values = {
        [](ValueCell& c) { c.SetEmptyOfType(TypeObject, 0); },
        [](ValueCell& c) { Set(c, true, 1); },
        [](ValueCell& c) { Set(c, true, 2); },
        [](ValueCell& c) { Set(c, false, 0); },
        [](ValueCell& c) { Set(c, false, 9); },
    };
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            ValueCell a, b;
            values[i](a);
            values[j](b);
            // The list above is written in ascending order, so the indexes give the expected sign.
            // A plain tail comes before other objects even with a greater first byte: {true, 2}
            // before {false, 0}.
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(a.Compare(b), expected) << i << " against " << j;
        }
    }
}

TEST_F(TextOperations, CompareIsAntisymmetricAcrossTypes) {
    std::vector<std::function<void(ValueCell&)>> values = {
        [](ValueCell& c) { c.SetInteger(3); },
        [](ValueCell& c) { c.SetNumber(2.5, 1); },
        [](ValueCell& c) { SetText(c, "abc"); },
        [](ValueCell& c) { SetText(c, "3"); },
        [](ValueCell& c) { SetText(c, ""); },
        [](ValueCell& c) { c.SetDateTime(Date(2000, 1, 1), 255); },
        [](ValueCell& c) { c.SetBoolean(2, 255); },
        [](ValueCell& c) { c.SetEmpty(); },
        [](ValueCell& c) { c.SetConstant(431); },
    };
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            // Compare may alter its operands, as the date test shows, so each direction gets its
            // own pair of unused cells.
            ValueCell a, b, c, d;
            values[i](a);
            values[j](b);
            values[j](c);
            values[i](d);
            // c holds value j and d value i, so this is the reversed comparison. For i == j the
            // check can hold only if Compare gives 0.
            EXPECT_EQ(a.Compare(b), -c.Compare(d)) << i << " against " << j;
        }
    }
}

} // namespace
