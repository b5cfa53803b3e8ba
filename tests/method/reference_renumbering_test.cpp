/*
 * Checks how group and field numbers inside reference tokens are renumbered or collected through
 * an IntegerMap. The helpers build tokens, literal elements and item lists byte by byte, so a
 * rewritten parameter can be compared with exact expected bytes, including the length prefixes
 * around a token that grew or shrank. The mode given to the map decides whether a pass rewrites
 * numbers or only records the ones it meets. The later tests cover replacing one given reference,
 * a reference held as an object, and the initial values stored in record definitions.
 */
#include "method/store/reference_renumbering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/store/integer_map.h"
#include "method/text/parameter_kinds.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The short token is two bytes: the high bit marks it and the low seven bits hold the group, so
// Short(5, 3) is 85 03. The group must stay below 128, since 128 would give the same byte as group
// 0.
Bytes Short(uint8_t group, uint8_t field) {
    return {static_cast<uint8_t>(0x80 | group), field};
}

// The long token is seven bytes: 7F, then the group in four bytes and the field in two, high byte
// first. Long(300, 3) is 7F 00 00 01 2C 00 03, five bytes more than a short token.
Bytes Long(int32_t group, int16_t field) {
    return {0x7F,
            static_cast<uint8_t>(group >> 24),
            static_cast<uint8_t>(group >> 16),
            static_cast<uint8_t>(group >> 8),
            static_cast<uint8_t>(group),
            static_cast<uint8_t>(field >> 8),
            static_cast<uint8_t>(field)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A quoted literal element of calculation tokens: kind 1, BE16 length, data.
Bytes CallElement(const Bytes& data) {
    // The length counts the data alone, not the three bytes before it: CallElement({'x'}) is 01 00
    // 01 78.
    return Join({{1, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())}, data});
}

// An item list whose entries are each one reference token (entry kind 2).
Bytes ReferenceList(std::initializer_list<Bytes> tokens) {
    // The list starts with its entry count in one byte, so it can describe at most 255 tokens.
    Bytes all{static_cast<uint8_t>(tokens.size())};
    // Each entry repeats its token's length, so Short(5, 1) adds the entry kind, 02, 85 01. A
    // token that grows to the long form must therefore raise this byte from 2 to 7.
    for (const Bytes& token : tokens)
        all = Join({all, {EntryReference, static_cast<uint8_t>(token.size())}, token});
    return all;
}

struct Rewrite {
    bool changed = false;
    Bytes out;
};

// Runs one pass over a parameter with an empty item address and a new output block, and returns
// the flag and the bytes together. The map is not const because the collecting modes write into
// it.
Rewrite Rewritten(uint8_t kind, const Bytes& bytes, IntegerMap& map) {
    MemoryBlock out;
    Rewrite result;
    ReplaceReferencesInParameter(ItemAddress{}, kind, bytes.data(), static_cast<int32_t>(bytes.size()), map,
                                 result.changed, out);
    // An empty block leaves the result empty, which is how the tests see that a pass wrote no
    // output.
    if (out.Length() > 0)
        result.out.assign(out.Data(), out.Data() + out.Length());
    return result;
}

TEST(ReferenceRenumbering, GroupAndFieldByMode) {
    // A case puts the single pair key to value in its map, then renumbers group and field. The
    // map's own group matters in the field modes, where it names the group whose fields are
    // renumbered.
    struct Case {
        int32_t mode;
        int32_t mapGroup;
        int32_t key;
        int32_t value;
        int32_t group;
        int16_t field;
        int32_t expectGroup;
        int16_t expectField;
        bool expectChanged;
    };
    // The first row turns 5/3 into 9/3. The third finds 300 mapped to itself, so the flag stays
    // false: it reports a different number, not a successful lookup. The row with 0x40000005 has a
    // map entry for that group and still keeps it, so very large groups are outside the mapping as
    // well.
    const Case cases[] = {
        {IntegerMapRenumberGroups, 0, 5, 9, 5, 3, 9, 3, true},
        // A group the map lacks becomes the "#" variable 240.
        {IntegerMapRenumberGroups, 0, 6, 9, 5, 3, 100, 240, true},
        {IntegerMapRenumberGroups, 0, 300, 300, 300, 3, 300, 3, false},
        // Codes 100 to 255 are never mapped.
        {IntegerMapRenumberGroups, 0, 100, 9, 100, 3, 100, 3, false},
        {IntegerMapRenumberGroups, 0, 127, 9, 127, 1, 127, 1, false},
        {IntegerMapRenumberGroups, 0, 255, 9, 255, 1, 255, 1, false},
        {IntegerMapRenumberGroups, 0, 0x40000005, 9, 0x40000005, 1, 0x40000005, 1, false},
        {IntegerMapRenumberFields, 5, 3, 8, 5, 3, 5, 8, true},
        // A field the map lacks becomes field 0; other groups stay.
        {IntegerMapRenumberFields, 5, 4, 8, 5, 3, 5, 0, true},
        {IntegerMapRenumberFields, 5, 3, 8, 6, 3, 6, 3, false},
    };
    for (const Case& c : cases) {
        IntegerMap map(c.mode, c.mapGroup);
        map.Set(c.key, c.value);
        // The function works in place on both numbers, so the case's values are copied first.
        int32_t group = c.group;
        int16_t field = c.field;
        bool changed = false;
        RenumberGroupAndField(group, field, map, changed);
        EXPECT_EQ(group, c.expectGroup) << c.mode << " " << c.group;
        EXPECT_EQ(field, c.expectField) << c.mode << " " << c.group;
        EXPECT_EQ(changed, c.expectChanged) << c.mode << " " << c.group;
    }
}

TEST(ReferenceRenumbering, CodesAreMappedOrCollectedOnlyWhenRenumberable) {
    IntegerMap map(IntegerMapRenumberGroups, 0);
    map.Set(7, 70);
    // Code 8 is absent from the map and becomes 0, unlike an absent group in a full reference,
    // which turns into 100/240. Code 123 lies in the unmapped range and stays, while 256 is just
    // past it, is looked up, and becomes 0.
    for (auto [code, expect] : {std::pair{7, 70}, {8, 0}, {123, 123}, {256, 0}}) {
        bool changed = false;
        int32_t value = code;
        RenumberReferenceCode(value, map, changed);
        EXPECT_EQ(value, expect) << code;
        EXPECT_EQ(changed, value != code) << code;
    }
    IntegerMap collect(IntegerMapCollectGroups, 0);
    // The last two codes sit on either side of the upper limit: 0x3FFFEFFF is still collected, the
    // next number is not.
    for (int32_t code : {7, 123, 0x3FFFEFFF, 0x3FFFF000}) {
        bool changed = false;
        RenumberReferenceCode(code, collect, changed);
        EXPECT_FALSE(changed);
    }
    // A collected number is stored with the value 1, and Find answers 0 for one that was not
    // collected.
    EXPECT_EQ(collect.Find(7), 1);
    EXPECT_EQ(collect.Find(123), 0);
    EXPECT_EQ(collect.Find(0x3FFFEFFF), 1);
    EXPECT_EQ(collect.Find(0x3FFFF000), 0);
}

TEST(ReferenceRenumbering, TwoReferencesGrowingInOneLiteralElementRaiseItsLengthByTen) {
    const Bytes plain = CallElement({'x'});
    // The plain elements on both sides show that neighbours are copied unchanged, even though the
    // one behind moves by ten bytes. The middle element's length goes from 4 to 14.
    const Bytes literal = Join({plain, CallElement(Join({Short(5, 3), Short(6, 2)})), plain});
    IntegerMap map(IntegerMapRenumberGroups, 0);
    // Groups from 128 up do not fit the short token, so both targets force the long form.
    map.Set(5, 300);
    map.Set(6, 301);
    const Rewrite result = Rewritten(32, literal, map);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.out, Join({plain, CallElement(Join({Long(300, 3), Long(301, 2)})), plain}));
    // And back: each shrinks by 5.
    IntegerMap back(IntegerMapRenumberGroups, 0);
    // The rewritten bytes are now the input. Groups 5 and 6 fit the short token again, so the
    // element length must fall from 14 to 4 to give back the first literal.
    back.Set(300, 5);
    back.Set(301, 6);
    EXPECT_EQ(Rewritten(32, result.out, back).out, literal);
}

TEST(ReferenceRenumbering, CompoundParametersAreRewrittenEntryByEntry) {
    const Bytes list = ReferenceList({Short(5, 1), Short(127, 2), Short(6, 1)});
    IntegerMap map(IntegerMapRenumberGroups, 0);
    map.Set(5, 300);
    // Mapping 6 to itself is needed to keep it, because a group without an entry would be replaced
    // by 100/240.
    map.Set(6, 6);
    const Rewrite result = Rewritten(9, list, map);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.out, ReferenceList({Long(300, 1), Short(127, 2), Short(6, 1)}));
    // A group the map lacks: the last entry becomes the "#" variable.
    IntegerMap partial(IntegerMapRenumberGroups, 0);
    // Only group 6 is missing here. Group 127 has no entry either, but it is in the range that is
    // never looked up.
    partial.Set(5, 5);
    EXPECT_EQ(Rewritten(9, list, partial).out, ReferenceList({Short(5, 1), Short(127, 2), Short(100, 240)}));
}

TEST(ReferenceRenumbering, NothingToChangeAndCollectingLeaveTheParameter) {
    const Bytes calculation = Join({Short(5, 3), Short(100, 7), Short(127, 1)});
    IntegerMap same(IntegerMapRenumberGroups, 0);
    same.Set(5, 5);
    const Rewrite unchanged = Rewritten(1, calculation, same);
    EXPECT_FALSE(unchanged.changed);
    // An unchanged parameter produces no output at all, so a caller must keep using its own bytes
    // when the flag is false.
    EXPECT_TRUE(unchanged.out.empty());

    IntegerMap groups(IntegerMapCollectGroups, 0);
    const Rewrite collected = Rewritten(1, calculation, groups);
    EXPECT_FALSE(collected.changed);
    EXPECT_TRUE(collected.out.empty());
    EXPECT_EQ(groups.Find(5), 1);
    EXPECT_EQ(groups.Find(100), 0);
    EXPECT_EQ(groups.Find(127), 0);

    // Only fields of group 5 are collected: field 3 comes from 5/3, while field 7 belongs to 100/7
    // and is passed over.
    IntegerMap fields(IntegerMapCollectFields, 5);
    EXPECT_FALSE(Rewritten(1, calculation, fields).changed);
    EXPECT_EQ(fields.Find(3), 1);
    EXPECT_EQ(fields.Find(7), 0);

    const Bytes empty;
    EXPECT_FALSE(Rewritten(1, empty, same).changed);
}

TEST(ReferenceRenumbering, OneReferenceIsFoundAndReplaced) {
    const Bytes calculation = Join({Short(5, 3), Short(6, 3), Short(5, 3)});
    VariableReference oldReference, newReference;
    oldReference.Init();
    oldReference.m_group = 5;
    oldReference.m_field = 3;
    newReference.Init();
    newReference.m_group = 400;
    newReference.m_field = 1;
    MemoryBlock out;
    // With the flag false the call only reports that the reference occurs, and the output stays
    // empty.
    EXPECT_TRUE(ReplaceOneReferenceInParameter(ItemAddress{}, 1, calculation.data(),
                                               static_cast<int32_t>(calculation.size()), oldReference,
                                               newReference, false, out));
    EXPECT_EQ(out.Length(), 0);
    EXPECT_TRUE(ReplaceOneReferenceInParameter(ItemAddress{}, 1, calculation.data(),
                                               static_cast<int32_t>(calculation.size()), oldReference,
                                               newReference, true, out));
    // Both occurrences are replaced, so six bytes become sixteen. The token 6/3 shares the field
    // but not the group and is left alone.
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Length()), Join({Long(400, 1), Short(6, 3), Long(400, 1)}));
    newReference.m_group = 7;
    oldReference.m_group = 8;
    // Group 8 does not occur, so the result is false. The block still held the sixteen bytes of
    // the call before, which shows that a failed search also leaves it empty.
    EXPECT_FALSE(ReplaceOneReferenceInParameter(ItemAddress{}, 1, calculation.data(),
                                                static_cast<int32_t>(calculation.size()), oldReference,
                                                newReference, true, out));
    EXPECT_EQ(out.Length(), 0);
}

TEST(ReferenceRenumbering, AHeldReferenceIsRebuiltAtTheItemAddress) {
    VariableReference reference;
    reference.Init();
    reference.m_group = 5;
    reference.m_field = 2;
    ItemAddress address;
    address.m_word1 = 11;
    address.m_word2 = 22;
    IntegerMap map(IntegerMapRenumberGroups, 0);
    map.Set(5, 260);
    bool changed = false;
    // The address words are set in the reference along with the new group, though the reference
    // held neither word before.
    RenumberReference(address, reference, map, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(reference.m_group, 260);
    EXPECT_EQ(reference.m_field, 2);
    EXPECT_EQ(reference.m_word1, 11u);
    EXPECT_EQ(reference.m_word2, 22u);
    reference.Clear();
}

TEST(ReferenceRenumbering, TheInitialValuesOfDefinitionsAreRewrittenWithTheirKind) {
    // Starting from -1 shows that the constructor itself reports success by writing 0.
    int16_t error = -1;
    RecordDefinition definitions(error);
    ASSERT_EQ(error, 0);
    for (int16_t n = 1; n <= 3; ++n) {
        definitions.SetFieldName(n, String255(n == 1 ? "A" : n == 2 ? "B" : "C"));
        FieldType type;
        type.valueType = TypeInteger;
        definitions.SetFieldType(n, type);
    }
    // The '+' between the tokens is no reference and must come through unchanged. Field 2 gets no
    // initial value, so the pass also has to get past a field without one.
    const Bytes first = Join({Short(5, 1), {'+'}, Short(7, 1)});
    const Bytes second = Short(7, 2);
    definitions.SetFieldColumn8Bytes(1, first.data(), static_cast<int32_t>(first.size()), 1);
    definitions.SetFieldColumn8Bytes(3, second.data(), static_cast<int32_t>(second.size()), 28);
    IntegerMap map(IntegerMapRenumberGroups, 0);
    map.Set(5, 5);
    map.Set(7, 1000);
    bool changed = false;
    RenumberReferencesInDefinitions(ItemAddress{}, &definitions, map, changed);
    EXPECT_TRUE(changed);
    // Returns the stored kind with a copy of the bytes, so that one comparison checks that the
    // rewrite kept both the kind and the new data.
    auto read = [&definitions](int16_t n) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        definitions.FieldColumn8Bytes(n, kind, bytes, length, false);
        return std::pair{kind, Bytes(bytes, bytes + length)};
    };
    EXPECT_EQ(read(1), std::pair(uint8_t{1}, Join({Short(5, 1), {'+'}, Long(1000, 1)})));
    EXPECT_EQ(read(3), std::pair(uint8_t{28}, Long(1000, 2)));
    IntegerMap same(IntegerMapRenumberGroups, 0);
    same.Set(5, 5);
    same.Set(1000, 1000);
    // The flag is still true from the first pass, so the check below also proves that the function
    // sets it to false itself when nothing changes.
    RenumberReferencesInDefinitions(ItemAddress{}, &definitions, same, changed);
    EXPECT_FALSE(changed);
}

} // namespace
