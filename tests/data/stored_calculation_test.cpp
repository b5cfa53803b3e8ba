// Stored calculations and the copying of sort fields.

#include <gtest/gtest.h>

#include "core/memory/live_objects.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/stored_calculation.h"
#include "notation/core/notation_item.h"

namespace {

// Checks that a StoredCalculation keeps code bytes of its own, whether they come from a pointer, a
// null source or a memory block, and that sort fields copied by SortFieldList::Assign get owner
// objects of their own. The tests fill an object, read its public fields back and release what it
// holds. Scope supplies the address they pass along. Its library pointer is an invented number, so
// it may be stored but not dereferenced.
ItemAddress Scope() {
    ItemAddress scope;
    scope.m_library = reinterpret_cast<Library*>(0x1000);
    scope.m_word2 = 0x40000101;
    return scope;
}

} // namespace

TEST(StoredCalculation, KeepsItsOwnCopyOfTheBytes) {
    const uint8_t code[] = {1, 2, 3, 4};
    StoredCalculation calculation;
    calculation.Set(Scope(), ParameterKindCalculation, code, 4, 25, 2, 7);
    ASSERT_NE(calculation.m_bytes, nullptr);
    EXPECT_NE(calculation.m_bytes, code);
    EXPECT_EQ(calculation.m_count, 4);
    EXPECT_EQ(calculation.m_bytes[3], 4);
    EXPECT_EQ(calculation.m_scope.m_word2, 0x40000101u);
    EXPECT_EQ(calculation.m_valueType, 25);
    EXPECT_EQ(calculation.m_option, 7);

    // Without bytes the room is zero-filled.
    calculation.Set(Scope(), ParameterKindCalculation, nullptr, 3, 127, 255, 0);
    // The OR of the three bytes is 0 only if each of them is 0.
    EXPECT_EQ(calculation.m_bytes[0] | calculation.m_bytes[1] | calculation.m_bytes[2], 0);

    // From a block: what lies past its end stays zero.
    MemoryBlock block;
    ASSERT_TRUE(block.Resize(5));
    block.SetLength(5);
    for (int i = 0; i < 5; ++i)
        block.Data()[i] = static_cast<uint8_t>(10 + i);
    // Offset 3 and count 4 on a block of length 5: bytes 3 and 4 give 13 and 14, and the last two
    // places have no source byte.
    calculation.SetFromBlock(Scope(), ParameterKindCalculation, block, 3, 4, 127, 255, 0);
    ASSERT_EQ(calculation.m_count, 4);
    EXPECT_EQ(calculation.m_bytes[0], 13);
    EXPECT_EQ(calculation.m_bytes[1], 14);
    EXPECT_EQ(calculation.m_bytes[2], 0);

    calculation.FreeCode();
    EXPECT_EQ(calculation.m_bytes, nullptr);
    EXPECT_EQ(calculation.m_count, 0);
}

TEST(StoredCalculation, WithoutBytesItsValueIsEmptyAndItsTextAnEmptyCharacterValue) {
    StoredCalculation calculation;
    calculation.Set(Scope(), ParameterKindCalculation, nullptr, 0, 127, 255, 0);
    FullValueCell value;
    // An integer goes in first, so the empty type found afterwards must come from Evaluate.
    value.SetInteger(5);
    calculation.Evaluate(nullptr, value);
    EXPECT_EQ(value.Type(), TypeEmpty);
    value.SetInteger(5);
    calculation.GetText(value);
    EXPECT_EQ(value.Type(), TypeCharacter);
    EXPECT_TRUE(value.IsEmpty());
    // Only a calculation has a text.
    const uint8_t code[] = {'a'};
    calculation.Set(Scope(), 2, code, 1, 127, 255, 0);
    calculation.GetText(value);
    EXPECT_TRUE(value.IsEmpty());
    calculation.FreeCode();
}

TEST(SortFields, CopiesShareTheCalculationAndOwnTheirChains) {
    // Taken before the first object is made, as the base for the comparison at the end.
    int32_t before = LiveObjectCount();
    StoredCalculation calculation;
    SortFieldList list;
    list.count = 2;
    // Used fields start at index 1, so a count of 2 means fields[1] and fields[2].
    list.fields[1].reference.m_group = 5;
    list.fields[1].reference.m_field = 2;
    list.fields[1].descending = 1;
    list.fields[1].calculation = &calculation;
    list.fields[2].reference.AttachOwnerObject(Scope(), new VariableReferenceItem(Scope(), 100, 3), true,
                                               false);
    list.fields[2].foldCase = 1;
    list.fields[2].options[1] = 9;

    SortFieldList copy;
    copy.Assign(list);
    SortFieldList tooMany;
    tooMany.count = 40; // a damaged count is kept within the limit
    SortFieldList clamped;
    clamped.Assign(tooMany);
    EXPECT_EQ(clamped.count, SortFieldLimit);
    EXPECT_EQ(copy.count, 2);
    EXPECT_EQ(copy.fields[1].reference.m_group, 5);
    EXPECT_EQ(copy.fields[1].descending, 1);
    EXPECT_EQ(copy.fields[1].calculation, &calculation);
    ASSERT_TRUE(copy.fields[2].reference.HasLiveOwnerObject());
    // Different pointers show that Assign made a second object and did not share the first.
    EXPECT_NE(copy.fields[2].reference.GetOwnerObject(), list.fields[2].reference.GetOwnerObject());
    EXPECT_EQ(copy.fields[2].foldCase, 1);
    EXPECT_EQ(copy.fields[2].options[1], 9);
    list.fields[2].reference.Clear();
    EXPECT_TRUE(copy.fields[2].reference.HasLiveOwnerObject());
    // Both lists are still in scope when the count is compared, so their references have to be
    // cleared by hand first.
    copy.fields[2].reference.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}
