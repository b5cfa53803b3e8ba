// Property rows: the properties of an item kind as a table.
//
// Most properties of an item kind are answered one by one: a number, what
// reading it gives, what assigning it does, whether it can be assigned, and
// the type it gives. An item kind writes them as rows, one a property:
//
//     {.number = PropertyStayOpen, .get = ..., .set = ..., .canAssign = ...},
//     {.number = PropertyFileName, .get = ..., .flags = RowTyped,
//      .type = {TypeCharacter, 0, 255}},
//
// and its InvokeProperty passes a request to its rows before the base's
// answers. A request (code1, code2, code3) finds the row of code1 when code3
// is 0, and code2 chooses:
//   0                        get
//   9 (assign)               set
//   10 (can assign)          canAssign; without one, 1 when the row is
//                            RowAssignable
//   4, 5, 6 (type, subtype,  the row's type when it is RowTyped
//   length)
//   11 (available)           available; without one, 1 when the row is
//                            RowAvailable
//   2 (description)          the row's description text, when it has one
// With a third code a row answers only by its flags, and only when it is
// RowFlagsAnyThird; a row that is RowCallsAnyThird answers as if there were
// none. A row that is RowLiveOnly calls its functions only while the item's object
// is live (the item says so); a function may pass too (answer
// PropertyPasses); what no row answers goes on to the base.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_item.h"

// The answer of a row: an error code (0 success, the result set), or none,
// which leaves the request to the next answers.
using PropertyAnswer = std::optional<int16_t>;
constexpr std::nullopt_t PropertyPasses = std::nullopt;

// Row flags.
constexpr uint8_t RowAssignable = 1;     // can-assign answers 1
constexpr uint8_t RowAvailable = 2;      // available answers 1
constexpr uint8_t RowTyped = 4;          // type, subtype and length from the row
constexpr uint8_t RowLiveOnly = 8;       // get, set and canAssign only while the object is live
constexpr uint8_t RowFlagsAnyThird = 16; // the flags' answers whatever the third code
constexpr uint8_t RowCallsAnyThird = 32; // every answer whatever the third code

// What a row's function is given: the request and its result.
struct PropertyCall {
    int16_t code1;
    int16_t code2;
    NotationCallRecord& record;
    ValueCell& result;

    // Sets an integer result: the common answer of flags and counts.
    PropertyAnswer Integer(int32_t value) {
        result.SetInteger(value);
        return 0;
    }
};

// The type a typed row gives: the value type, the subtype (for object
// values the item kind) and the length.
struct PropertyRowType {
    int32_t valueType = 0;
    int32_t subtype = 0;
    int32_t length = 0;
};

template <class Item> struct PropertyRow {
    using Function = PropertyAnswer (*)(Item& item, PropertyCall& call);
    int16_t number = 0;
    Function get = nullptr;
    Function set = nullptr;
    uint8_t flags = 0;
    Function canAssign = nullptr;
    // Whether the property is there, where that depends on the item.
    Function available = nullptr;
    PropertyRowType type = {};
    // The number of the resource text that describes the property (26000 +
    // n), or 0.
    int32_t description = 0;
};

// The answer of property 0 of an item that stands for the running
// program's one set of something: the item itself, as the nearest item of
// its code in the call's chain.
template <class Item> PropertyAnswer AnswerItemInChain(Item& item, PropertyCall& call) {
    NotationItem* head = call.record.head;
    call.result.SetObject(head != nullptr ? head->FindInChain(item.Code(), item.Code()) : nullptr, false);
    call.result.MakeIndependent();
    return 0;
}

template <class Item> class PropertyRows {
public:
    PropertyRows(std::initializer_list<PropertyRow<Item>> rows) : m_rows(rows) {}

    // live: whether the item's object is there, for the rows that are
    // RowLiveOnly.
    PropertyAnswer Answer(Item& item, int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                          ValueCell& result, bool live = true) const {
        const PropertyRow<Item>* row = Find(code1);
        if (row == nullptr)
            return PropertyPasses;
        PropertyCall call{code1, code2, record, result};
        if (code3 != 0 && (row->flags & RowCallsAnyThird) == 0)
            return (row->flags & RowFlagsAnyThird) != 0 ? AnswerFlags(*row, call) : PropertyPasses;
        const bool callable = live || (row->flags & RowLiveOnly) == 0;
        switch (code2) {
        case 0:
            return row->get != nullptr && callable ? row->get(item, call) : PropertyPasses;
        case PropertyAssign:
            return row->set != nullptr && callable ? row->set(item, call) : PropertyPasses;
        case PropertyCanAssign:
            if (row->canAssign != nullptr)
                return callable ? row->canAssign(item, call) : PropertyPasses;
            return AnswerFlags(*row, call);
        case PropertyAvailable:
            if (row->available != nullptr)
                return callable ? row->available(item, call) : PropertyPasses;
            return AnswerFlags(*row, call);
        case PropertyDescription: {
            if (row->description == 0)
                return PropertyPasses;
            CountedText<255> text;
            GetPropertyDescriptionText(row->description, text);
            result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
            return 0;
        }
        default:
            return AnswerFlags(*row, call);
        }
    }

    const PropertyRow<Item>* Find(int16_t number) const {
        for (const PropertyRow<Item>& row : m_rows)
            if (row.number == number)
                return &row;
        return nullptr;
    }

private:
    // The answers a row gives by its flags alone.
    static PropertyAnswer AnswerFlags(const PropertyRow<Item>& row, PropertyCall& call) {
        switch (call.code2) {
        case PropertyCanAssign:
            return (row.flags & RowAssignable) != 0 ? call.Integer(1) : PropertyPasses;
        case PropertyType:
        case PropertySubtype:
        case PropertyLength:
            if ((row.flags & RowTyped) == 0)
                return PropertyPasses;
            DescribeDataTypeAttribute(call.code2, row.type.valueType, row.type.subtype, row.type.length,
                                      call.result);
            return 0;
        case PropertyAvailable:
            return (row.flags & RowAvailable) != 0 ? call.Integer(1) : PropertyPasses;
        default:
            return PropertyPasses;
        }
    }

    std::vector<PropertyRow<Item>> m_rows;
};
