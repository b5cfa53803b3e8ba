// The property rows of an item kind: which request reaches which function of
// a row, what the flags answer by themselves, and what a row leaves to the
// base (a third code, an object that is not live, a function that passes).
// And the kinded item base: a copy keeps state, code and flags, and two
// items are the same by their state's own comparison.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

namespace {

constexpr int16_t Plain = 600;
constexpr int16_t Flagged = 601;
constexpr int16_t LiveOnly = 602;
constexpr int16_t AnyThird = 603;
constexpr int16_t Passing = 604;

// What a row's function was called for.
struct Calls {
    std::string last;
};

PropertyAnswer Note(Calls& calls, PropertyCall& call, const char* what) {
    calls.last = what;
    return call.Integer(call.code1);
}

const PropertyRows<Calls>& Rows() {
    static const PropertyRows<Calls> rows = {
        {.number = Plain,
         .get = [](Calls& calls, PropertyCall& call) { return Note(calls, call, "get"); },
         .set = [](Calls& calls, PropertyCall& call) { return Note(calls, call, "set"); },
         .canAssign = [](Calls& calls, PropertyCall& call) { return Note(calls, call, "canAssign"); },
         .available = [](Calls& calls, PropertyCall& call) { return Note(calls, call, "available"); }},
        {.number = Flagged,
         .flags = RowAssignable | RowAvailable | RowTyped,
         .type = {TypeCharacter, 0, 255},
         .description = 1},
        {.number = LiveOnly,
         .get = [](Calls& calls, PropertyCall& call) { return Note(calls, call, "get"); },
         .flags = RowAssignable | RowLiveOnly},
        {.number = AnyThird, .flags = RowTyped | RowFlagsAnyThird, .type = {TypeInteger, 0, 0}},
        {.number = Passing, .get = [](Calls&, PropertyCall&) -> PropertyAnswer { return PropertyPasses; }},
    };
    return rows;
}

struct Request {
    int16_t code1;
    int16_t code2;
    int16_t code3;
    bool live;
    bool answered;
    const char* called; // the function called, "" for none
};

TEST(PropertyRowsTest, EachRequestReachesItsFunctionOrItsFlagOrNothing) {
    const Request requests[] = {
        {Plain, 0, 0, true, true, "get"},
        {Plain, PropertyAssign, 0, true, true, "set"},
        {Plain, PropertyCanAssign, 0, true, true, "canAssign"},
        {Plain, PropertyAvailable, 0, true, true, "available"},
        {Plain, PropertyType, 0, true, false, ""},
        {Plain, PropertyDescription, 0, true, false, ""},
        {Plain, 0, 5, true, false, ""},
        {Plain, 0, 0, false, true, "get"},
        {Flagged, 0, 0, true, false, ""},
        {Flagged, PropertyAssign, 0, true, false, ""},
        {Flagged, PropertyCanAssign, 0, true, true, ""},
        {Flagged, PropertyAvailable, 0, true, true, ""},
        {Flagged, PropertyLength, 0, true, true, ""},
        {Flagged, PropertyDescription, 0, true, true, ""},
        {Flagged, PropertyLength, 5, true, false, ""},
        {LiveOnly, 0, 0, true, true, "get"},
        {LiveOnly, 0, 0, false, false, ""},
        // The flags answer whether the object is live or not.
        {LiveOnly, PropertyCanAssign, 0, false, true, ""},
        {AnyThird, PropertyType, 0, true, true, ""},
        {AnyThird, PropertyType, 7, true, true, ""},
        {AnyThird, PropertyCanAssign, 7, true, false, ""},
        {Passing, 0, 0, true, false, ""},
        {Plain + 100, 0, 0, true, false, ""},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(std::to_string(r.code1) + " " + std::to_string(r.code2) + " " + std::to_string(r.code3) +
                     (r.live ? " live" : " not live"));
        Calls calls;
        NotationCallRecord record;
        FullValueCell result;
        PropertyAnswer answer = Rows().Answer(calls, r.code1, r.code2, r.code3, record, result, r.live);
        EXPECT_EQ(answer.has_value(), r.answered);
        if (answer) {
            EXPECT_EQ(*answer, 0);
        }
        EXPECT_EQ(calls.last, r.called);
        result.Release();
    }
}

TEST(PropertyRowsTest, FlagsAnswerOneAndTheRowsType) {
    NotationCallRecord record;
    Calls calls;
    FullValueCell result;
    ASSERT_TRUE(Rows().Answer(calls, Flagged, PropertyCanAssign, 0, record, result));
    EXPECT_EQ(result.GetInteger(), 1);
    ASSERT_TRUE(Rows().Answer(calls, Flagged, PropertyLength, 0, record, result));
    EXPECT_EQ(result.GetInteger(), 255);
    ASSERT_TRUE(Rows().Answer(calls, Plain, PropertyAssign, 0, record, result));
    EXPECT_EQ(result.GetInteger(), Plain);
    result.Release();
}

// A kind whose items are the same by their number alone; the note is state
// that a copy keeps but that does not make two items differ.
struct SampleState {
    int32_t m_number = 0;
    int32_t m_note = 0;
    bool operator==(const SampleState& other) const { return m_number == other.m_number; }
};

class SampleItem : public KindedItem<SampleItem, SampleState> {
public:
    explicit SampleItem(const SampleState& state) : KindedItem(90, &DefaultPropertyTable(), state) {}
    int32_t Note() const { return m_note; }
};

TEST(KindedItemTest, ACopyKeepsStateCodeAndFlagsAndTheStateSaysWhichItemsAreTheSame) {
    std::unique_ptr<SampleItem> item(SampleItem::Make({7, 3}, 41, nullptr));
    item->m_hidden = true;
    std::unique_ptr<NotationItem> copy(item->Clone());
    ASSERT_EQ(copy->Kind(), 90);
    EXPECT_EQ(copy->Code(), 41);
    EXPECT_TRUE(copy->m_hidden);
    EXPECT_EQ(static_cast<SampleItem*>(copy.get())->Note(), 3);
    EXPECT_TRUE(item->Equals(nullptr, copy.get()));

    std::unique_ptr<SampleItem> sameNumber(SampleItem::Make({7, 9}, 0, nullptr));
    std::unique_ptr<SampleItem> otherNumber(SampleItem::Make({8, 3}, 41, nullptr));
    std::unique_ptr<NotationItem> plain(MakePlainItem(41));
    EXPECT_TRUE(item->Equals(nullptr, sameNumber.get()));
    EXPECT_FALSE(item->Equals(nullptr, otherNumber.get()));
    EXPECT_FALSE(item->Equals(nullptr, plain.get()));
    EXPECT_FALSE(item->Equals(nullptr, nullptr));
}

} // namespace
