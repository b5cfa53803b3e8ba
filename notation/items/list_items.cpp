/*
 * Answers requests on list cells and list columns written in notation, and on the list properties
 * that list variables share with cells holding lists. An item keeps a place (column, or column and
 * line) and perhaps a variable reference, but no pointer to the list: each request that needs the
 * list finds it again through GetList, from the item's own reference or, when that is unset, by
 * walking up the parent items. InvokeProperty then picks the answer by its three codes, and what
 * it can't answer goes on to the NotationItem base. New items get a parent chain when they are
 * made, and nested cells depend on that chain to be found later.
 */
#include "notation/items/list_items.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/variable_items.h"

namespace {

constexpr int16_t PropertyLineCount = 620;
constexpr int16_t PropertyMaximumLines = 621;
constexpr int16_t PropertyCurrentLine = 622;
constexpr int16_t PropertyColumnCount = 623;
constexpr int16_t PropertyColumns = 624;
constexpr int16_t PropertyStoredLines = 625;
constexpr int16_t PropertyContainer = 24;
// Property 625 answers 1 for any storage kind other than this one.
constexpr int32_t ListLineStorageKindPlain = 1;

constexpr int16_t PropertyColumnName = 443;
constexpr int16_t PropertyColumnType = 630;
constexpr int16_t PropertyColumnLength = 632;
constexpr int16_t PropertyIdent = 25;
constexpr int16_t MemberAdd = 44;
constexpr int16_t MemberAddAfter = 46;
constexpr int32_t TextAddColumnDescription = 925;
// A column defined without a variable is character of this length.
constexpr int32_t PlainColumnLength = 8;

constexpr int16_t CellNumbers[] = {620, 621, 622, 623, 624, 625, 0};
constexpr int16_t ColumnNumbers[] = {443, 630, 631, 632, 0};

// Built on the first call and then kept, so the pointer the constructor passes to its base stays
// valid for the items' whole life.
const PropertyTable& ColumnTable() {
    static const PropertyTable table = MakeKindPropertyTable(ColumnNumbers);
    return table;
}

const PropertyTable& CellTable() {
    static const PropertyTable table = MakeKindPropertyTable(CellNumbers);
    return table;
}

// The two forms of reference are tested differently: with an owner object the reference itself
// says whether it is unset, without one a group other than 0 is enough. GetList, the item makers
// and the container answers all use this test to choose between an item's own reference and its
// parent chain.
bool IsSet(const VariableReference& reference) {
    if (reference.m_ownerObject != nullptr)
        return !reference.IsUnset();
    return reference.m_group != 0;
}

// The list a list variable holds, read where the session keeps the value:
// the reference resolved and read through the rows' session as a list
// handle reads it, without the handle's second copy of the reference and
// its check of the list it has just been given. A reference without an
// owner object has nothing to resolve and the session only reads it: it is
// read as it stands, without a copy.
ListObject* ListOfVariable(const VariableReference& reference, ItemAddress* address) {
    // The owner's library is checked before anything is read through the reference; a closed
    // library means no list.
    if (!reference.OwnerIsOpenLibrary())
        return nullptr;
    DataSession* session = CurrentRowSession();
    ValueCell* value = nullptr;
    if (reference.m_ownerObject == nullptr) {
        if (session != nullptr)
            session->GetValuePointer(const_cast<VariableReference&>(reference), value, false);
    } else {
        // Resolving works on a copy because the caller's reference is const and belongs to an item
        // that will be asked again. The copy is cleared whether or not it resolves; the value
        // pointer is still used afterwards, as it points to the session's value and not into the
        // copy.
        VariableReference copy;
        copy.Init();
        copy.Assign(reference);
        if (copy.Resolve(true, false, true) && session != nullptr)
            session->GetValuePointer(copy, value, false);
        copy.Clear();
    }
    ListObject* list = nullptr;
    // The type is tested before the cast, since a variable that now holds something else has no
    // list to give.
    if (value != nullptr && value->Type() == TypeList)
        list = static_cast<ListObject*>(value->GetList(false));
    // A list object that isn't constructed yet counts as no list, so callers need to test only for
    // null.
    if (list != nullptr && !list->IsConstructed())
        list = nullptr;
    // The address is filled in only when a list was found; otherwise the caller's address stays as
    // it was.
    if (list != nullptr && address != nullptr)
        address->SetAddress(reference);
    return list;
}

} // namespace

bool ParseCellName(const uint8_t* text, int32_t length, int16_t& column, int32_t& line) {
    column = -1;
    line = -1;
    int64_t c = -1;
    int64_t r = -1;
    char last = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Names are ASCII: the letters in either case and the digits.
        int ch = text[i] >= 'a' && text[i] <= 'z' ? text[i] - ('a' - 'A') : text[i];
        if (ch == 'C' || ch == 'R') {
            // A reference, so that the assignment below sets c or r itself. A value other than -1
            // means this letter has been seen already.
            int64_t& number = ch == 'C' ? c : r;
            if (number != -1)
                return false;
            number = 0;
            last = static_cast<char>(ch);
            continue;
        }
        // Digits before the first letter are refused, as there is no number yet for them to belong
        // to.
        if (ch < '0' || ch > '9' || last == 0)
            return false;
        int64_t& number = last == 'C' ? c : r;
        number = number * 10 + (ch - '0');
        // Tested after each digit, so the 64-bit number can't overflow however long the text is,
        // and an accepted line fits int32_t.
        if (number > 0x7FFFFFFF)
            return false;
    }
    // A letter without digits leaves 0 and a missing letter leaves -1, so both fail here: "CR3"
    // gives c = 0. The column limit has to be tested before the narrowing to int16_t.
    if (c < 1 || r < 1 || c > ListColumnLimit)
        return false;
    column = static_cast<int16_t>(c);
    line = static_cast<int32_t>(r);
    return true;
}

ListCellItem::ListCellItem(const ListCellItemState& state)
    : ListCellItem(&state.m_reference, state.m_column, state.m_line) {}

ListCellItem::ListCellItem(const VariableReference* reference, int16_t column, int32_t line)
    : ListPlaceItem(NotationListCellItem, &CellTable(), reference) {
    m_column = column;
    m_line = line;
}

// Gives the list this cell lies in, not a list the cell may hold. The cell's own reference wins;
// without one the walk starts at the parent, because starting at this cell would add its own step
// and go one list too deep. Null when neither leads to a list.
ListObject* ListCellItem::GetList(ItemAddress* address, bool forChange) {
    if (IsSet(m_reference))
        return ListOfVariable(m_reference, address);
    NotationItem* parent = Parent();
    return parent != nullptr ? ResolveNestedCellList(parent, address, forChange) : nullptr;
}

ListObject* ResolveNestedCellList(NotationItem* item, ItemAddress* address, bool forChange) {
    struct Step {
        int32_t line;
        int16_t column;
    };
    Step steps[NestedCellLimit];
    int32_t count = 0;
    // May point to the local variable below, which is therefore declared outside the loop and must
    // outlive it.
    const VariableReference* reference = nullptr;
    VariableReference variable;
    variable.Init();
    for (NotationItem* at = item; at != nullptr; at = at->Parent()) {
        // A cell named under the list variable's own item ("C2R3") belongs
        // to the variable's list.
        if (at->Kind() == NotationVariableReferenceItem) {
            auto* owner = static_cast<VariableReferenceItem*>(at);
            variable.SetAddress(owner->Address());
            variable.m_group = owner->Group();
            variable.m_field = owner->Field();
            reference = &variable;
            break;
        }
        // Group and column items in the chain are passed over: they hold no step of their own, so
        // a column item can start the walk from itself.
        if (at->Kind() != NotationListCellItem)
            continue;
        // A chain with more than NestedCellLimit cells gives no list, instead of writing past the
        // end of steps.
        if (count == NestedCellLimit)
            return nullptr;
        auto* cell = static_cast<ListCellItem*>(at);
        // The step is noted before the reference is tested, because a cell with its own reference
        // is still a place inside that variable's list and has to be entered on the way down.
        steps[count++] = {cell->Line(), cell->Column()};
        reference = &cell->Reference();
        if (IsSet(*reference))
            break;
    }
    // The walk may have run out of parents, leaving no reference at all or the unset one of the
    // outermost cell.
    if (reference == nullptr || !IsSet(*reference))
        return nullptr;
    ListObject* list = ListOfVariable(*reference, address);
    // Steps were noted from the innermost cell outwards, so going down runs backwards. A cell that
    // is absent or no longer holds a list makes the list null, which ends the loop and is the
    // result.
    for (int32_t i = count - 1; i >= 0 && list != nullptr; --i) {
        ValueCell* cell = list->CellAt(steps[i].line, steps[i].column, forChange);
        list = cell != nullptr && cell->Type() == TypeList ? static_cast<ListObject*>(cell->GetList(false))
                                                           : nullptr;
    }
    return list;
}

// A set reference without a parent gets a new variable item as parent, so the item has a full
// chain. With neither, the item stays without a parent and GetList finds nothing.
NotationItem* MakeListCellItem(const VariableReference* reference, int16_t column, int32_t line,
                               NotationItem* parent, int16_t code) {
    auto* item = NewItem<ListCellItem>(reference, column, line);
    item->SetCode(code);
    if (parent == nullptr && reference != nullptr && IsSet(*reference))
        parent = MakeVariableReferenceItem(*reference, reference->m_group, reference->m_field, nullptr, 0);
    item->SetParent(parent);
    return item;
}

// Turns the call arguments (column, line) into a cell item, or into a null object when either is
// unusable. The column may be a number or a text, the text being a variable or a column name.
// Neither number is compared with the list's present size, so a cell beyond the last line still
// gets an item; whether it exists is found out when the item is read.
void MakeCellItemFromArguments(NotationItem* item, const ItemAddress& address,
                               const VariableReference* reference, ListObject* list,
                               NotationCallRecord& record, ValueCell& result) {
    int32_t column = 0;
    FullValueCell first;
    EvaluateCallArgument(item, 1, record, first);
    if (first.Type() == TypeCharacter) {
        CountedText<255> text;
        first.FormatText(text, false);
        VariableReference named;
        named.Init();
        int32_t errorStart = 0, errorEnd = 0;
        // The text is tried as a variable first, and the column is then the one defined from that
        // variable. Only a text that doesn't parse to a set reference is looked up as a column
        // name.
        if (named.ParseText(address, text.Text(), text.Length(), errorStart, errorEnd, false, 0) == 0 &&
            !named.IsUnset()) {
            column = list->AttributeForReference(&named);
        } else {
            bool separator = false;
            // A text with a path separator is a path and not a plain column name, so it gives
            // column 0 without a search.
            for (int32_t i = 0; i < text.Length(); ++i)
                separator = separator || text.Text()[i] == Notation().pathSeparator;
            column = separator ? 0 : list->FindColumnByName(text, false);
        }
        named.Clear();
    } else {
        column = first.GetInteger();
        // A number above the limit becomes 0, which the test below refuses; this keeps the later
        // cast to int16_t from turning it into some other column.
        if (column > ListColumnLimit)
            column = 0;
    }
    first.Release();
    FullValueCell second;
    EvaluateCallArgument(item, 2, record, second);
    int32_t line = second.GetInteger();
    second.Release();
    if (line < 0)
        line = 0;
    // The chain for the new item's parent is taken or cloned only here, once both numbers are
    // usable.
    if (column >= 1 && line >= 1)
        result.SetObject(MakeListCellItem(reference, static_cast<int16_t>(column), line,
                                          TakeOrCloneChain(record, item), 0),
                         true);
    else
        result.SetObject(nullptr, true);
}

namespace {

// Answers the columns group of a list: the group itself, a column found by name, number or
// position, or a column added. handled and found are kept apart on purpose: a handled request that
// found nothing answers a null object, while an unhandled one goes on to the general group
// attributes at the end.
int16_t AnswerColumnsGroup(NotationItem* item, const ItemAddress& address, const VariableReference* reference,
                           ListObject* list, int16_t member, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) {
    NotationItem* group =
        record.head != nullptr ? record.head->FindInChain(PropertyColumns, PropertyColumns) : nullptr;
    // The bare group is the item already in the request's chain. It is set with false and then
    // made independent, unlike the newly made items below, which are handed over with true.
    if (member == 0 && code3 == 0) {
        result.SetObject(group, false);
        result.MakeIndependent();
        return 0;
    }
    bool handled = false;
    int32_t found = 0;
    const bool adding = member >= MemberAdd && member <= MemberAddAfter;
    // Answered before the general availability test below, which would treat the three adding
    // members alike: 44 answers 1, 45 and 46 answer 0.
    if (adding && code3 == PropertyAvailable) {
        result.SetInteger(member == MemberAdd ? 1 : 0);
        return 0;
    }
    if (code3 == 0) {
        switch (member) {
        case MemberByName: {
            handled = true;
            VariableReference named;
            named.Init();
            // An argument that names a variable finds the column defined from it. Otherwise the
            // argument is evaluated a second time, as a text, and looked up as a column name.
            if (EvaluateCallArgumentAsReference(item, 1, record, address, named) == 0 && !named.IsUnset()) {
                found = list->AttributeForReference(&named);
            } else {
                FullValueCell argument;
                EvaluateCallArgument(item, 1, record, argument);
                CountedText<255> text;
                argument.FormatText(text, false);
                argument.Release();
                bool separator = false;
                for (int32_t i = 0; i < text.Length(); ++i)
                    separator = separator || text.Text()[i] == Notation().pathSeparator;
                found = separator ? 0 : list->FindColumnByName(text, false);
            }
            named.Clear();
            break;
        }
        case MemberByNumber: {
            handled = true;
            FullValueCell argument;
            EvaluateCallArgument(item, 1, record, argument);
            int32_t n = argument.GetInteger();
            argument.Release();
            // Out of range gives 0, so the answer is a null object. Column numbers start at 1.
            found = n >= 1 && n <= list->ColumnCount() ? n : 0;
            break;
        }
        case MemberFirst:
            handled = true;
            found = list->ColumnCount() > 0 ? 1 : 0;
            break;
        case MemberAdd:
        case 45:
        case MemberAddAfter: {
            // Member 44 has the source variable in argument 1 and the length in argument 2; for 45
            // and 46 they are arguments 2 and 3.
            const int32_t first = member == MemberAdd ? 1 : 2;
            VariableReference source;
            source.Init();
            // If the argument can't be taken as a reference, handled stays false and the request
            // ends at the general group attributes. A reference that evaluates but is unset is
            // accepted, and makes a plain column.
            if (EvaluateCallArgumentAsReference(item, first, record, address, source) != 0) {
                source.Clear();
                break;
            }
            handled = true;
            FullValueCell lengthArgument;
            EvaluateCallArgument(item, first + 1, record, lengthArgument);
            int32_t length = lengthArgument.GetInteger();
            lengthArgument.Release();
            FieldType type;
            const bool set = IsSet(source);
            if (set && CurrentDataSession() != nullptr) {
                CurrentDataSession()->GetFieldType(source, type);
            } else {
                type.valueType = TypeCharacter;
                type.subtype = 0;
                type.length = PlainColumnLength;
            }
            // A length above 0 replaces the one from the variable or the default: a plain column
            // has length 8, but with a length argument of 20 it gets 20. 0 or less keeps the
            // length already chosen.
            if (length > 0)
                type.length = length;
            int16_t before = list->ColumnCount();
            int16_t column = 0;
            list->DefineColumn(column, set ? &source : nullptr, type);
            // Success is read from the column count: it grew, so the new column is the last one.
            // If it didn't, found stays 0 and a null object is answered.
            if (list->ColumnCount() > before)
                found = list->ColumnCount();
            source.Clear();
            break;
        }
        case MemberNext: {
            handled = true;
            FullValueCell argument;
            EvaluateCallArgument(item, 1, record, argument);
            NotationItem* given = HeldItem(argument);
            if (given != nullptr && given->Kind() == NotationListColumnItem) {
                auto* column = static_cast<ListColumnItem*>(given);
                // The given column must belong to this very list, so the pointers are compared.
                // The test against 32766 keeps the next number within int16_t. After the last
                // column found stays 0, which ends a loop over the columns with a null object.
                if (column->GetList(nullptr, false) == list && column->Column() <= 32766 &&
                    column->Column() + 1 <= list->ColumnCount())
                    found = column->Column() + 1;
            }
            // Released only after the column item has been used, as the argument is what holds
            // that item.
            argument.Release();
            break;
        }
        default:
            break;
        }
    }
    if (handled) {
        if (found >= 1) {
            // The new column's parent is the group in the chain, where ListColumnItem looks for it
            // when asked for its container; without a group it is the asking item.
            NotationItem* parent = TakeOrCloneChain(record, group != nullptr ? group : item);
            NotationItem* made = MakeListColumnItem(reference, static_cast<int16_t>(found), parent, 0);
            made->m_textByProperty25 = member == MemberByNumber;
            result.SetObject(made, true);
        } else {
            result.SetObject(nullptr, true);
        }
        return 0;
    }
    const bool available =
        (member >= MemberByName && member <= MemberFirst) || adding || member == MemberNext;
    return AnswerGroupAttribute(
        item, NotationListColumnItem, adding ? (member == MemberAdd ? 0x0201 : 0x0302) : 0, available,
        adding ? TextAddColumnDescription : 0, PropertyColumns, member, code3, record, result);
}

} // namespace

namespace {

// The list a list property is asked of, and the item it is asked through.
struct ListPropertyTarget {
    NotationItem* item;
    ListObject* list;
};

using ListCall = PropertyCall;

// Argument 1 as an integer value.
int32_t ListArgumentInteger(ListPropertyTarget& target, ListCall& call) {
    FullValueCell argument;
    EvaluateCallArgument(target.item, 1, call.record, argument);
    int32_t n = argument.GetInteger();
    argument.Release();
    return n;
}

// The list properties that list variables and cells holding lists share;
// all but the line count answer whatever the third code.
const PropertyRows<ListPropertyTarget>& ListPropertyRows() {
    using Target = ListPropertyTarget;
    static const PropertyRows<ListPropertyTarget> rows = {
        {.number = PropertyLineCount,
         .get = [](Target& target, ListCall& call) -> PropertyAnswer {
             return call.Integer(target.list->LineCount());
         }},
        {.number = PropertyMaximumLines,
         .get = [](Target& target, ListCall& call) -> PropertyAnswer {
             return call.Integer(target.list->MaximumLineCount());
         },
         .set = [](Target& target, ListCall& call) -> PropertyAnswer {
             // The assignment answers 1 whatever the number was; any limiting is left to the list.
             target.list->SetMaximumLineCount(ListArgumentInteger(target, call));
             return call.Integer(1);
         },
         .flags = RowAssignable | RowCallsAnyThird},
        // Line 0 and the line after the last are current lines too.
        {.number = PropertyCurrentLine,
         .get = [](Target& target, ListCall& call) -> PropertyAnswer {
             return call.Integer(target.list->CurrentLine());
         },
         .set = [](Target& target, ListCall& call) -> PropertyAnswer {
             int32_t n = ListArgumentInteger(target, call);
             // With 5 lines, 0 to 6 are accepted. 7 answers 0 and leaves the current line as it
             // was.
             bool inRange = n >= 0 && n <= target.list->LineCount() + 1;
             if (inRange)
                 target.list->SetCurrentLine(n);
             return call.Integer(inRange ? 1 : 0);
         },
         .flags = RowAssignable | RowCallsAnyThird},
        {.number = PropertyColumnCount,
         .get = [](Target& target, ListCall& call) -> PropertyAnswer {
             return call.Integer(target.list->ColumnCount());
         },
         .flags = RowCallsAnyThird},
        {.number = PropertyStoredLines,
         .get = [](Target& target, ListCall& call) -> PropertyAnswer {
             return call.Integer(target.list->StorageKind() != ListLineStorageKindPlain ? 1 : 0);
         },
         .flags = RowCallsAnyThird},
    };
    return rows;
}

} // namespace

// Shared entry for list variables and for cells holding lists. The caller has already found the
// list and must not pass null, as the rows use it without a test.
int16_t AnswerListProperty(NotationItem* item, const ItemAddress& address, const VariableReference* reference,
                           ListObject* list, int16_t property, int16_t code2, int16_t code3,
                           NotationCallRecord& record, ValueCell& result) {
    if (property == PropertyColumns)
        return AnswerColumnsGroup(item, address, reference, list, code2, code3, record, result);
    ListPropertyTarget target{item, list};
    if (PropertyAnswer answer = ListPropertyRows().Answer(target, property, code2, code3, record, result))
        return *answer;
    // The base version is named explicitly to avoid the virtual call. For a cell, a virtual call
    // would come back to ListCellItem::InvokeProperty with the same codes, then here again,
    // without end.
    return item->NotationItem::InvokeProperty(property, code2, code3, record, result);
}

// A branch that matches but can't answer, for instance because the list is gone, doesn't return:
// it falls out of the chain to the base call at the end.
int16_t ListCellItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                     ValueCell& result) {
    const int16_t p = code1;
    const int16_t op = code2;
    ItemAddress address;
    if (p == 0 && op == 0 && code3 == 0) {
        ListObject* list = GetList(&address, false);
        ValueCell* cell = list != nullptr ? list->CellAt(m_line, m_column, false) : nullptr;
        if (cell != nullptr) {
            // Two arguments on a cell that holds a list name a cell in that inner list: C2R3
            // called with 1 and 4 gives C1R4 below it. The null reference makes the new item find
            // its list through its parents.
            if (cell->Type() == TypeList && GetCallArgumentCount(record) == 2) {
                MakeCellItemFromArguments(this, address, nullptr,
                                          static_cast<ListObject*>(cell->GetList(false)), record, result);
            } else {
                result.AssignShared(*cell);
                result.MakeIndependent();
            }
            return 0;
        }
    } else if (p == PropertyName && op == 0 && code3 == 0 && Code() == 0) {
        // The same form that ParseCellName reads. The longest result is well below 32 characters:
        // at most 6 for the column, 11 for the line, and the two letters.
        char text[32];
        int length = snprintf(text, sizeof text, "C%dR%d", m_column, m_line);
        result.SetData(TypeCharacter, text, length, 0);
        return 0;
    } else if ((p == PropertyType || p == PropertySubtype || p == PropertyLength) && op == 0) {
        // The type is that of the column, so it is answered without looking at whether the line
        // exists.
        if (ListObject* list = GetList(&address, false)) {
            FieldType type;
            list->ColumnType(m_column, type);
            DescribeDataTypeAttribute(p, type.valueType, type.subtype, type.length, result);
            return 0;
        }
    } else if (p == PropertyMaximumArguments) {
        // The two arguments are the column and line of a cell in the list this cell may hold.
        result.SetInteger(2);
        return 0;
    } else if (p == PropertyAssign) {
        // Asked for with forChange set, which on a nested cell is passed on to each list cell
        // entered on the way down.
        if (ListObject* list = GetList(&address, true)) {
            FullValueCell value;
            EvaluateCallArgument(this, 1, record, value);
            list->SetCellValue(m_line, m_column, value, false);
            value.Release();
            result.SetInteger(1);
            return 0;
        }
    } else if (p == PropertyCanAssign) {
        result.SetInteger(1);
        return 0;
    } else if (p == PropertyContainer && op == 0 && code3 == 0) {
        // Only a cell with its own reference into an open library names its variable as container.
        // A nested cell answers a null object here, though it has a parent.
        if (IsSet(m_reference) && m_reference.OwnerIsOpenLibrary())
            result.SetObject(
                MakeVariableReferenceItem(m_reference, m_reference.m_group, m_reference.m_field, nullptr, 0),
                true);
        else
            result.SetObject(nullptr, true);
        return 0;
    } else if ((p == PropertyContainer || p == MemberByName) && op == PropertyAvailable && code3 == 0) {
        result.SetInteger(1);
        return 0;
    } else if (p == MemberByName && op == 0 && code3 == 0 &&
               (!IsSet(m_reference) || m_reference.OwnerIsOpenLibrary())) {
        CountedText<255> text;
        EvaluateCallArgumentAsText(this, 1, record, text);
        int16_t column = 0;
        int32_t line = 0;
        if (ParseCellName(text.Text(), text.Length(), column, line)) {
            // The new cell is put below the by-name item of the request's chain if there is one,
            // otherwise below this cell. It carries no reference, so the walk up the parents
            // passes through this cell and enters the list it holds. A text that isn't a cell name
            // goes to the base.
            NotationItem* under =
                record.head != nullptr ? record.head->FindInChain(MemberByName, MemberByName) : nullptr;
            result.SetObject(MakeListCellItem(nullptr, column, line,
                                              TakeOrCloneChain(record, under != nullptr ? under : this), 0),
                             true);
            return 0;
        }
    } else if (p >= PropertyLineCount && p <= PropertyStoredLines) {
        // These properties are about the list inside the cell, not the one the cell lies in, hence
        // the extra CellAt. forChange is set for reads as well, since the same branch serves
        // assigning and adding columns.
        ListObject* list = GetList(&address, true);
        ValueCell* cell = list != nullptr ? list->CellAt(m_line, m_column, true) : nullptr;
        if (cell != nullptr && cell->Type() == TypeList)
            return AnswerListProperty(this, address, nullptr, static_cast<ListObject*>(cell->GetList(false)),
                                      p, op, code3, record, result);
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Columns

ListColumnItem::ListColumnItem(const ListColumnItemState& state)
    : ListColumnItem(&state.m_reference, state.m_column) {}

ListColumnItem::ListColumnItem(const VariableReference* reference, int16_t column)
    : ListPlaceItem(NotationListColumnItem, &ColumnTable(), reference) {
    m_column = column;
}

bool ListColumnItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_column));
}

// Unlike a cell, a column passes itself and not its parent: it isn't a cell, so the walk steps
// over it, and the first cell above it is the one whose list it belongs to.
ListObject* ListColumnItem::GetList(ItemAddress* address, bool forChange) {
    if (IsSet(m_reference))
        return ListOfVariable(m_reference, address);
    return ResolveNestedCellList(this, address, forChange);
}

// Requests that need no list come first, so they are answered even when the list can't be found;
// from GetList on, a missing list sends everything to the base.
int16_t ListColumnItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                       NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1;
    const int16_t op = code2;
    if (p == 0 && op == 0 && code3 == 0) {
        result.SetObject(this, false);
        result.MakeIndependent();
        return 0;
    }
    // The general name property means the column's name only on an item with code 0; property 443
    // means it whatever the code.
    const bool nameProperty = (p == PropertyName && Code() == 0) || p == PropertyColumnName;
    // Asked about the name itself, not about the column's data: the name is a character value of
    // up to 255.
    if (nameProperty && (op == PropertyType || op == PropertySubtype || op == PropertyLength)) {
        DescribeDataTypeAttribute(op, TypeCharacter, 0, 255, result);
        return 0;
    }
    if (nameProperty && op == PropertyCanAssign) {
        result.SetInteger(1);
        return 0;
    }
    if ((p == PropertyContainer || p == PropertyIdent) && op == PropertyAvailable && code3 == 0) {
        result.SetInteger(1);
        return 0;
    }
    if (p == PropertyIdent && op == 0) {
        result.SetInteger(m_column);
        return 0;
    }
    if (p == PropertyContainer && op == 0 && code3 == 0) {
        if (!IsSet(m_reference) || m_reference.OwnerIsOpenLibrary()) {
            // The container is the columns group in the item's own chain, the one that
            // MakeListColumnItem or AnswerColumnsGroup put there.
            NotationItem* group = FindInChain(PropertyColumns, PropertyColumns);
            result.SetObject(group, false);
            result.MakeIndependent();
            return 0;
        }
    }
    ItemAddress address;
    ListObject* list = GetList(&address, op == PropertyAssign);
    if (list == nullptr)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (nameProperty && op == 0 && code3 == 0) {
        VariableReference source;
        source.Init();
        list->GetColumnSource(m_column, source);
        CountedText<255> name;
        if (!source.IsUnset())
            GetVariableName(source, true, name, false);
        source.Clear();
        // A column without a source variable, or whose variable gives no name, is named by its
        // position: column 5 is "C5".
        if (name.Length() == 0) {
            char text[16];
            int length = snprintf(text, sizeof text, "C%d", m_column);
            result.SetData(TypeCharacter, text, length, 0);
        } else {
            result.SetData(TypeCharacter, name.Text(), name.Length(), 0);
        }
        return 0;
    }
    if (nameProperty && op == PropertyAssign && code3 == 0) {
        VariableReference source;
        source.Init();
        // A column is renamed by giving it another source variable, so the argument must evaluate
        // to a set reference. A plain text that names no variable changes nothing and goes on to
        // the base.
        if (EvaluateCallArgumentAsReference(this, 1, record, address, source) == 0 && IsSet(source)) {
            list->SetColumnSource(m_column, &source);
            source.Clear();
            result.SetInteger(1);
            return 0;
        }
        source.Clear();
    }
    if (p >= PropertyColumnType && p <= PropertyColumnLength && op == 0) {
        FieldType type;
        list->ColumnType(m_column, type);
        DescribeDataTypeAttribute(p, type.valueType, type.subtype, type.length, result);
        return 0;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// The chain above a column that has no given parent: the columns group, and above it the variable
// item.
NotationItem* MakeListColumnsGroupItem(const VariableReference& reference) {
    NotationItem* variable =
        MakeVariableReferenceItem(reference, reference.m_group, reference.m_field, nullptr, 0);
    return MakePlainItem(PropertyColumns, variable);
}

NotationItem* MakeListColumnItem(const VariableReference* reference, int16_t column, NotationItem* parent,
                                 int16_t code) {
    auto* item = NewItem<ListColumnItem>(reference, column);
    item->SetCode(code);
    // Only a missing parent is built, and only from a set reference. A column of a nested list
    // must be given its parent, as the reference can't lead to it.
    if (parent == nullptr && reference != nullptr && IsSet(*reference))
        parent = MakeListColumnsGroupItem(*reference);
    item->SetParent(parent);
    return item;
}
