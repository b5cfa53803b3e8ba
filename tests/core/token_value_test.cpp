// Token values of value cells: references in their short and token forms,
// raw bytes, and the own date format of full cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/reference_operations.h"
#include "data/context/variable_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The reference operations are installed before each test and removed after it, so the conversions
// between cells and VariableReference run with them in place and nothing stays behind for other
// tests.
class TokenValueTest : public ::testing::Test {
protected:
    void SetUp() override { InstallReferenceOperations(); }
    void TearDown() override { RemoveReferenceOperations(); }

    // Init runs first, so the members that are not set here have defined values too.
    static VariableReference Reference(int32_t group, int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    // Copies the bytes out, as the pointer leads into storage that the cell may replace. The call
    // can also change the cell: a reference held inline is rewritten as token bytes, so checks of
    // the inline kind have to come before it.
    static Bytes TokenOf(ValueCell& cell, uint8_t& kind) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetTokenBytes(kind, bytes, length);
        return Bytes(bytes, bytes + length);
    }

    ItemAddress m_context{};
};

} // namespace

TEST_F(TokenValueTest, ReferencesTakeTheShortestForm) {
    // Both numbers must be small for the short form. Group 127 with field 255 still takes it,
    // while field 300 or group 128 goes to the long form, seven token bytes against two. Group 0
    // makes the value empty even with field 3 given.
    struct Case {
        int32_t group;
        int16_t field;
        bool empty;
        bool shortForm;
        Bytes token; // kind-2 token bytes after GetTokenBytes
    };
    const Case cases[] = {
        {5, 3, false, true, {0x85, 0x03}},
        {127, 255, false, true, {0xFF, 0xFF}},
        {5, 300, false, false, {0x7F, 0x00, 0x00, 0x00, 0x05, 0x01, 0x2C}},
        {128, 3, false, false, {0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x03}},
        {0, 3, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "/" << c.field);
        FullValueCell cell;
        cell.SetReferenceToken(m_context, Reference(c.group, c.field));
        EXPECT_EQ(cell.Type(), TypeReferenceToken);
        EXPECT_EQ(cell.IsEmpty(), c.empty);
        EXPECT_EQ(cell.Kind() == KindInline, c.shortForm);

        // Starts from 9/9 so that a read which leaves the reference untouched cannot pass for the
        // right answer, above all in the empty case, where 0/0 is expected.
        VariableReference read = Reference(9, 9);
        cell.GetReferenceFromToken(m_context, read);
        EXPECT_EQ(read.m_group, c.empty ? 0 : c.group);
        EXPECT_EQ(read.m_field, c.empty ? 0 : c.field);

        uint8_t kind = 0;
        Bytes token = TokenOf(cell, kind);
        // Kind 16 reports that there is no token, and it comes with zero bytes.
        EXPECT_EQ(kind, c.empty ? 16 : 2);
        EXPECT_EQ(token, c.token);
        // The short form was rewritten in the cell into token bytes, which
        // read back as the same reference.
        EXPECT_NE(cell.Kind(), KindInline);
        cell.GetReferenceFromToken(m_context, read);
        EXPECT_EQ(read.m_group, c.empty ? 0 : c.group);
    }
}

TEST_F(TokenValueTest, WhatIsNoReferenceClearsIt) {
    VariableReference read = Reference(9, 9);
    FullValueCell text;
    const uint8_t calculation[] = {'1', '+', '2'};
    // The bytes carry kind 1, not that of a reference. Asking for a reference must clear the
    // result but leave the cell alone, which the end of this test confirms by reading the bytes
    // back.
    text.SetTokenBytes(1, calculation, 3);
    text.GetReferenceFromToken(m_context, read);
    EXPECT_EQ(read.m_group, 0);

    read = Reference(9, 9);
    FullValueCell integer;
    integer.SetInteger(7);
    integer.GetReferenceFromToken(m_context, read);
    EXPECT_EQ(read.m_group, 0);
    uint8_t kind = 0;
    // A cell that holds no token value at all answers like an empty token: no bytes and kind 16.
    EXPECT_TRUE(TokenOf(integer, kind).empty());
    EXPECT_EQ(kind, 16);

    // No bytes make an empty token value, which gives kind 16.
    FullValueCell none;
    // The pointer is valid but the length is 0, and the length decides: the cell gets the token
    // type and counts as empty, and the kind 14 passed in is not kept.
    none.SetTokenBytes(14, calculation, 0);
    EXPECT_EQ(none.Type(), TypeReferenceToken);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(TokenOf(none, kind).empty());
    EXPECT_EQ(kind, 16);
    // Token bytes of another kind come back as they were.
    EXPECT_EQ(TokenOf(text, kind), (Bytes{'1', '+', '2'}));
    EXPECT_EQ(kind, 1);
}

TEST_F(TokenValueTest, TokenBytesOfEveryLengthComeBackWithTheirKind) {
    // Lengths either side of the short token a full cell holds inline, and
    // a long one, into a full cell and a plain one, new and written over.
    for (int32_t length : {1, 254, 255, 256, 1000}) {
        Bytes bytes(static_cast<size_t>(length));
        // Multiplying by 7 runs through all 256 byte values before it repeats, so a shifted, cut
        // or doubled stretch does not match.
        for (int32_t i = 0; i < length; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
        FullValueCell full;
        ValueCell plain;
        // Gives the full cell an inline text first, so its first token has to replace a value of
        // another type, while the plain cell starts fresh.
        full.SetData(TypeCharacter, "before", 6, 0);
        for (ValueCell* cell : {static_cast<ValueCell*>(&full), &plain}) {
            // The second round writes the same bytes as kind 10 over those of kind 9, so only a
            // kind that is really updated passes.
            for (int round = 0; round < 2; ++round) {
                cell->SetTokenBytes(static_cast<uint8_t>(9 + round), bytes.data(), length);
                uint8_t kind = 0;
                EXPECT_EQ(cell->Type(), TypeReferenceToken) << length;
                EXPECT_EQ(TokenOf(*cell, kind), bytes) << length << " " << round;
                EXPECT_EQ(kind, 9 + round) << length;
            }
        }
        full.Release();
        plain.Release();
    }
}

TEST_F(TokenValueTest, CopyBytes) {
    FullValueCell cell;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    cell.SetData(TypeBinary, bytes, 5, 0);
    struct Case {
        int32_t maximum;
        int32_t length;
    };
    // The maximum caps the copy: 3 of 5 bytes for 3, the actual 5 for 10. Zero and negative maxima
    // copy nothing and give length 0, not an error.
    for (const Case& c : {Case{10, 5}, Case{5, 5}, Case{3, 3}, Case{0, 0}, Case{-1, 0}}) {
        uint8_t out[8] = {};
        int32_t length = -1;
        cell.CopyBytes(c.maximum, out, length);
        EXPECT_EQ(length, c.length) << c.maximum;
        EXPECT_EQ(Bytes(out, out + length), Bytes(bytes, bytes + length));
        // With no output buffer the call still reports the length it would copy under the same
        // maximum.
        cell.CopyBytes(c.maximum, nullptr, length);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(TokenValueTest, OwnDateFormatsOfFullCells) {
    FullValueCell full;
    String255 defaultFormat;
    // Read before any own format is set, this is the fallback that the later checks compare with.
    full.GetDateFormat(defaultFormat, 255);
    full.SetDateFormat(0, String255("D m Y"));
    ASSERT_TRUE(full.HasDateFormat());
    String255 own;
    full.GetDateFormat(own, 255);
    // The cell stores the format in its coded form, so the expected text goes through the same
    // conversion before the two are compared.
    String255 coded("D m Y");
    ConvertDateFormatWords(coded, false);
    EXPECT_EQ(own.Compare(coded), 0);
    full.ClearDateFormat();
    EXPECT_FALSE(full.HasDateFormat());
    full.SetDateFormat(0, String255("D m Y"));
    full.SetDateFormat(0, String255(""));
    EXPECT_FALSE(full.HasDateFormat());
    // A long text is cut to 80 characters.
    full.SetDateFormat(0, String255(std::string(100, 'D').c_str()));
    EXPECT_TRUE(full.HasDateFormat());
    EXPECT_LE(full.OwnDateFormat().Length(), 80);

    // A compact (22-byte) cell has no own format: nothing changes.
    ValueCell compact;
    compact.SetDateFormat(0, String255("D m Y"));
    String255 compactFormat;
    compact.GetDateFormat(compactFormat, 255);
    // The setter has no effect on a compact cell, so reading the format gives the default and
    // ClearDateFormat below has nothing to clear.
    EXPECT_EQ(compactFormat.Compare(defaultFormat), 0);
    compact.ClearDateFormat();

    String255 fromDefault;
    // A cell without a format of its own must answer with exactly what this call gives for the
    // same second argument, 255.
    GetDefaultDateFormat(nullptr, 255, fromDefault);
    EXPECT_EQ(fromDefault.Compare(defaultFormat), 0);
}
