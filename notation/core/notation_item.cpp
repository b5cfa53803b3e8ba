/*
 * Implements the items of a notation path: an item has a code and a link to its parent, so a chain
 * runs from the last element of the path back to the first. A request enters through Invoke, folds
 * the codes of trailing plain items into at most three, and reaches InvokeProperty of the item
 * below them; what is left over ends in AnswerBase. The call record keeps the head of the chain,
 * from which AnswerBase finds the item a question was put to. An item owns the chain above it.
 * Chains can also be written as tokens, and value cells reach them through the operations
 * installed at the end.
 */
#include "notation/core/notation_item.h"

#include <cstring>
#include <deque>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "notation/core/call_arguments.h"
#include "notation/core/chain_references.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/core/item_group_property.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"

// ---------------------------------------------------------------------------
// Property tables

namespace {

// The common numbers, in the order every table begins with.
constexpr int16_t CommonNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14,
                                     15, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 42,
                                     47, 40, 41, 44, 45, 46, 49, 50, 51, 53, 52, 830};

// The numbers of the full table after the common ones; a pair {a, -b} is
// the range a to b.
constexpr int16_t FullNumbers[] = {
    61,   62,   63,   64,   65,   66,  76,   67,   68,   69,  70,   71,   72,  73,   74,  75,   114, 100,
    -113, 140,  -154, 180,  -184, 190, -196, 400,  -408, 426, 409,  -424, 427, 425,  440, -478, 493, 479,
    -484, 512,  513,  485,  -489, 515, 516,  517,  495,  496, 497,  722,  723, 490,  491, 492,  500, -509,
    520,  -529, 534,  530,  531,  532, 540,  -543, 550,  551, 565,  566,  552, -564, 570, 580,  581, 582,
    585,  586,  590,  591,  592,  595, 596,  600,  -605, 620, -625, 630,  631, 632,  640, -646, 648, 660,
    -670, 680,  -695, 647,  671,  672, 510,  511,  696,  697, 698,  649,  699, 519,  428, 429,  700, 701,
    720,  721,  498,  499,  430,  730, -734, 533,  518,  702, 653,  210,  211, 212,  231, 232,  233, 230,
    234,  250,  -255, 270,  271,  231, 257,  256,  260,  259, 258,  261,  652, 514,  567, 703,  704, 439,
    494,  705,  -708, 535,  724,  725, 606,  654,  -657, 735, -738, 726,  659, 713,  658, 800,  801, 803,
    804,  802,  806,  -811, 677,  235, 262,  678,  714,  679, 799,  869,  246, 369,  934};

// Words of a table: the count, the numbers, then 0.
std::vector<int16_t> TableWords(const std::vector<int16_t>& numbers) {
    std::vector<int16_t> words;
    // The count takes word 0, so entries are numbered from 1: the numbers 61 and 62 become the
    // words 2, 61, 62, 0.
    words.push_back(static_cast<int16_t>(numbers.size()));
    words.insert(words.end(), numbers.begin(), numbers.end());
    words.push_back(0);
    return words;
}

std::vector<int16_t> CommonList() {
    return std::vector<int16_t>(std::begin(CommonNumbers), std::end(CommonNumbers));
}

} // namespace

bool PropertyTable::Holds(int16_t code) const {
    // Starts at 1 because word 0 is the count, which must not be mistaken for a code.
    for (int32_t n = 1; n <= Count(); ++n)
        if (words[n] == code)
            return true;
    return false;
}

const PropertyTable& DefaultPropertyTable() {
    // The table merely points at these words, so they are static too and are made before it.
    static const std::vector<int16_t> words = TableWords(CommonList());
    static const PropertyTable table{words.data()};
    return table;
}

const PropertyTable& FullPropertyTable() {
    static const std::vector<int16_t> words = [] {
        std::vector<int16_t> numbers = CommonList();
        for (size_t i = 0; i < std::size(FullNumbers); ++i) {
            int16_t number = FullNumbers[i];
            // A negative successor marks a range: 100 followed by -113 appends 100, 101 and so on
            // up to 113, while 61 followed by 62 appends just 61.
            if (i + 1 < std::size(FullNumbers) && FullNumbers[i + 1] < 0) {
                for (int16_t n = number; n <= -FullNumbers[i + 1]; ++n)
                    numbers.push_back(n);
                // Steps over the end of the range; otherwise the next round would add -113 itself
                // as a number.
                ++i;
            } else {
                numbers.push_back(number);
            }
        }
        return TableWords(numbers);
    }();
    static const PropertyTable table{words.data()};
    return table;
}

const PropertyTable& EmptyPropertyTable() {
    static const int16_t words[] = {0, 0};
    static const PropertyTable table{words};
    return table;
}

PropertyTable MakeKindPropertyTable(const int16_t* ownNumbers) {
    std::vector<int16_t> numbers = CommonList();
    // A kind's list ends at its first 0 and is copied number by number. The negative range ends of
    // the full table are not expanded here, so a kind has to write out its ranges.
    for (const int16_t* n = ownNumbers; *n != 0; ++n)
        numbers.push_back(*n);
    // Kinds make their table once, in a function-local static; the words
    // are kept here for the run (a deque never moves what it holds).
    static std::deque<std::vector<int16_t>> kept;
    kept.push_back(TableWords(numbers));
    return PropertyTable{kept.back().data()};
}

// ---------------------------------------------------------------------------
// Items

NotationItem::NotationItem(int32_t kind, NotationItem* parent, int16_t code, const PropertyTable* table,
                           LiveObjectId* outId)
    : m_entry(this, LiveObjectKind::OwnerObject, LiveObjectLookup::ByNumber), m_kind(kind),
      m_table(table != nullptr
                  ? table
                  : (code == NotationFullTableCode ? &FullPropertyTable() : &DefaultPropertyTable())),
      m_code(code) {
    if (parent != nullptr)
        SetParent(parent);
    if (outId != nullptr)
        *outId = Id();
}

namespace {

// The parent an item keeps while it is still the live object of the number
// kept with it. Inline for the walks along a chain that every request
// makes.
[[gnu::always_inline]] inline NotationItem* LiveParent(NotationItem* parent, LiveObjectId id) {
    // The pointer alone is not enough: once the parent is deleted, another item may be made at the
    // same address. That item has another number, so looking up the kept number no longer gives
    // this pointer and the link counts as empty.
    if (parent == nullptr || id == 0 || FindLiveObject(id, LiveObjectKind::OwnerObject) != parent)
        return nullptr;
    return parent;
}

} // namespace

NotationItem::~NotationItem() {
    // Deleting an item deletes its live parent, whose destructor does the same, so the whole chain
    // above goes. Code that wants to keep the parent must cut the link with SetParent(nullptr)
    // first.
    delete LiveParent(m_parent, m_parentId);
}

NotationItem* NotationItem::Parent() const {
    return LiveParent(m_parent, m_parentId);
}

// Changes the link and nothing else: the former parent is not deleted, so whoever calls this must
// already have dealt with it. The number is stored with the pointer so that a later deletion of
// the parent is noticed.
void NotationItem::SetParent(NotationItem* parent) {
    m_parent = parent;
    m_parentId = parent != nullptr ? parent->Id() : 0;
}

void NotationItem::SetNext(NotationItem* parent, bool carryOver) {
    // The same pointer with another number means the old parent is gone and a new item stands at
    // its address; the link must then be renewed, not left alone.
    if (parent == m_parent && (parent == nullptr || m_parentId == parent->Id()))
        return;
    if (carryOver) {
        // Runs before SetParent, while the old link can still be read. With the parents B, C, D
        // and C as the new parent, B is deleted and C stays with D above it; a new parent from
        // outside the old chain makes all of the old chain go.
        if (NotationItem* old = Parent(); old != nullptr)
            DeleteChainUpTo(parent, old);
    }
    SetParent(parent);
}

NotationItem* NotationItem::Root() {
    NotationItem* item = this;
    while (NotationItem* parent = item->Parent())
        item = parent;
    return item;
}

// Takes over the copy and deletes it together with its chain, so the caller must not use it
// afterwards. A copy without a parent answers an object holding null.
int16_t AnswerByParentOfCopy(NotationItem* copy, int16_t code, NotationCallRecord& record,
                             ValueCell& result) {
    int16_t answer = 0;
    if (NotationItem* parent = copy->Parent()) {
        NotationItem* head = record.head;
        answer = parent->InvokeWithRecord(code, 0, 0, record, result);
        // InvokeWithRecord made the parent the head of the record. The parent is deleted with the
        // copy below, so the caller's head is put back first.
        record.head = head;
    } else {
        result.SetObject(nullptr, true);
    }
    delete copy;
    return answer;
}

// Deletes from first upwards and leaves stop and what lies above it alone. If stop is null or not
// in the chain, the deletion runs to the end of the chain.
void DeleteChainUpTo(NotationItem* stop, NotationItem* first) {
    NotationItem* item = first;
    while (item != nullptr && item != stop) {
        NotationItem* next = item->Parent();
        // The link is cut before the delete, or the destructor would take the rest of the chain
        // with it, stop included. For the same reason the next item is read beforehand.
        item->SetParent(nullptr);
        delete item;
        item = next;
    }
}

void NotationItem::CopyFlagsTo(NotationItem& copy) const {
    copy.m_hidden = m_hidden;
    copy.m_textByProperty25 = m_textByProperty25;
}

bool NotationItem::WriteMemberNumber(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                     int32_t& position, uint32_t number) {
    // An item with a code is written by its code, not by its number. The call names NotationItem
    // so that an override of WriteToken that uses this helper is not entered again.
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber, number, m_hidden,
                                    m_textByProperty25);
}

// The copy has no parent and gets the default table and no further state, so a kind with a table
// or state of its own needs its own Clone, as VariableReferenceItem has.
NotationItem* NotationItem::Clone() const {
    NotationItem* copy = new NotationItem(m_kind, nullptr, m_code, &DefaultPropertyTable());
    if (copy == nullptr)
        FatalOutOfMemory();
    CopyFlagsTo(*copy);
    return copy;
}

bool NotationItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->m_kind != m_kind || other->m_code != m_code)
        return false;
    const NotationItem* parent = Parent();
    const NotationItem* otherParent = other->Parent();
    // Both chains must end at the same step; if one still has a parent where the other has none,
    // they differ.
    if (parent == nullptr || otherParent == nullptr)
        return parent == nullptr && otherParent == nullptr;
    // The call is virtual, so a parent with a state compares that as well. A KindedItem whose
    // identity is State ends the walk there, and the items above it are not compared.
    return parent->Equals(caller, otherParent);
}

// A plain item stands for no variable: group and field are cleared, and the address is left as the
// caller passed it.
bool NotationItem::GetAsReference(bool, bool, ItemAddress&, int32_t& group, int16_t& field) {
    group = 0;
    field = 0;
    return false;
}

bool NotationItem::IsResolvable(int32_t) const {
    return !(m_code == PropertyCurrentItem && m_parent == nullptr);
}

NotationItem* NotationItem::MakeChild(const ItemAddress&, int16_t code) {
    // The child is linked to this very item, not to a copy, and will delete it along with itself.
    // A caller that must keep its chain clones it first, as MakeGroupItem does.
    return MakePlainItem(code, this);
}

NotationItem* NotationItem::FindChild(const ItemAddress& caller, int16_t code, bool check) {
    // With check set, the code must be in this item's table. Below a current item element the
    // table is not asked and any code is accepted.
    if (check && m_code != PropertyCurrentItem && !m_table->Holds(code))
        return nullptr;
    return MakeChild(caller, code);
}

NotationItem* NotationItem::CloneChain() const {
    NotationItem* copy = Clone();
    if (copy == nullptr)
        return nullptr;
    // The tail is the topmost copy so far; the copy of the next parent is hung on it, so the new
    // chain keeps the order of the old one.
    NotationItem* tail = copy;
    for (const NotationItem* item = Parent(); item != nullptr; item = item->Parent()) {
        NotationItem* parent = item->Clone();
        if (parent == nullptr) {
            // The copies made so far are already linked, so deleting the first one deletes them
            // all.
            delete copy;
            return nullptr;
        }
        tail->SetParent(parent);
        tail = parent;
    }
    return copy;
}

// Searches from this item upwards, this item included, and gives the nearest match. Both bounds
// count, so equal bounds look for a single code, and 40 and 49 would find the nearest member code.
NotationItem* NotationItem::FindInChain(int16_t lowest, int16_t highest) {
    for (NotationItem* item = this; item != nullptr; item = item->Parent())
        if (item->m_code >= lowest && item->m_code <= highest)
            return item;
    return nullptr;
}

bool NotationItem::IsChainResolvable(int32_t mode) {
    for (NotationItem* item = this; item != nullptr; item = LiveParent(item->m_parent, item->m_parentId))
        if (!item->IsResolvable(mode))
            return false;
    return true;
}

// Lays out the kind in bytes 0 to 3, the code in 4 and 5 and the object number in 8 to 11; bytes 6
// and 7 are not written here. The buffer is the item's own, so the pointer is good while the item
// lives. Because of the object number, two equal items still have different bytes.
const uint8_t* NotationItem::OrderBytes() const {
    LiveObjectId id = Id();
    std::memcpy(m_orderBytes, &m_kind, 4);
    std::memcpy(m_orderBytes + 4, &m_code, 2);
    std::memcpy(m_orderBytes + 8, &id, 4);
    return m_orderBytes;
}

bool NotationItem::IsPlainTail() const {
    return m_kind == NotationPlainItem && m_code == 0 && Parent() == nullptr;
}

// Wider than IsPlainTail: a chain of several plain items passes too, whatever their codes, and so
// does null. One item of another kind anywhere above is enough to fail.
bool IsChainEnd(const NotationItem* item) {
    for (; item != nullptr; item = item->Parent())
        if (item->Kind() != NotationPlainItem)
            return false;
    return true;
}

// The cell keeps its ownership. Null comes back for a cell of another type or kind, and also for
// an object cell that holds null.
NotationItem* HeldItem(const ValueCell& cell) {
    if (cell.Type() != TypeObject || cell.Kind() != KindObject)
        return nullptr;
    return static_cast<NotationItem*>(cell.Pointer());
}

// A parent passed in belongs to the new item from then on, since the destructor deletes the chain
// above.
NotationItem* MakePlainItem(int16_t code, NotationItem* parent) {
    NotationItem* item = new NotationItem(NotationPlainItem, parent, code);
    if (item == nullptr)
        FatalOutOfMemory();
    return item;
}

// ---------------------------------------------------------------------------
// Requests

namespace {

// The item a request reaches and its codes: plain items fold their codes in,
// at most three, the nearest to the kinded item first.
NotationItem* FoldCodes(NotationItem* item, int16_t& code1, int16_t& code2, int16_t& code3) {
    NotationItem* current = item;
    // An item of code 0 has nothing to fold in and answers the request itself.
    if (current->Code() == 0)
        return current;
    // Each round moves the codes one place back and puts the item's own code in front. For an item
    // K with plain items 13 and 42 below it, a request for PropertyName at 42 becomes (42, name,
    // 0) and then (13, 42, name), put to K. A filled third code ends the folding, as another round
    // would push it out.
    while (current->Kind() == NotationPlainItem && code3 == 0) {
        NotationItem* parent = current->Parent();
        // A plain item at the root has no item to pass its code to, so it stays the target itself.
        if (parent == nullptr)
            break;
        code3 = code2;
        code2 = code1;
        code1 = current->Code();
        current = parent;
        if (current->Code() == 0)
            break;
    }
    return current;
}

} // namespace

int16_t NotationItem::Invoke(int16_t code1, int16_t code2, int16_t code3, const ItemAddress& caller,
                             int32_t valueType, uint16_t subtype, const void* arguments,
                             int32_t argumentCount, ValueCell& result, uint8_t flag, NotationItem** donated) {
    NotationItem* target = FoldCodes(this, code1, code2, code3);
    NotationCallRecord record;
    record.donated = donated;
    // The head is the item the request was made on, not the target after folding, so that answers
    // can still find the folded items and their parents by code.
    record.head = this;
    record.caller = &caller;
    record.valueType = valueType;
    record.subtype = subtype;
    record.arguments = arguments;
    record.argumentCount = argumentCount;
    record.flag = flag;
    NotationState& state = Notation();
    // The object operations of value cells have no caller parameter and read this address instead,
    // so it is set before the request runs.
    InterpreterItemAddress::Of(state).SetAddress(caller);
    ScopedNotationByte skip(state.skipNameConversion, 1);
    return target->InvokeProperty(code1, code2, code3, record, result);
}

// Puts a further request with the caller, arguments and type of a running one. The record's head
// becomes this item and is not put back, so a caller that goes on with the record, or deletes this
// item, must save the head first.
int16_t NotationItem::InvokeWithRecord(int16_t code1, int16_t code2, int16_t code3,
                                       NotationCallRecord& record, ValueCell& result) {
    NotationItem* target = FoldCodes(this, code1, code2, code3);
    record.head = this;
    ScopedNotationByte skip(Notation().skipNameConversion, 1);
    return target->InvokeProperty(code1, code2, code3, record, result);
}

int16_t NotationItem::InvokeWithValue(int16_t code1, int16_t code2, int16_t code3, const ItemAddress& caller,
                                      ValueCell& argument, ValueCell& result, uint8_t flag,
                                      NotationItem** donated) {
    // The array lives on the stack for the length of this call, so nothing may keep a pointer to
    // it. The count -1 goes with this form, an array of cell pointers.
    ValueCell* arguments[1] = {&argument};
    return Invoke(code1, code2, code3, caller, NotationAnyType, NotationAnySubtype, arguments, -1, result,
                  flag, donated);
}

// Gives the caller an item of its own, or null when the request answered no member. If the request
// had taken over the caller's chain by then, given is put back into chain, so that the caller
// still has its path.
NotationItem* TakeAnsweredMember(ValueCell& result, NotationItem*& chain, NotationItem* given) {
    NotationItem* item = result.Type() == TypeObject ? HeldItem(result) : nullptr;
    if (item != nullptr && !item->IsPlainTail()) {
        // An item the cell does not own belongs to someone else, so the caller gets a copy of its
        // chain.
        if (!result.Owns())
            return item->CloneChain();
        // The cell is made a mere holder, so that the item now owned by the caller is not deleted
        // a second time when the cell is released.
        result.SetObject(item, false);
        return item;
    }
    if (chain == nullptr && given != nullptr) {
        for (NotationItem* at = item; at != nullptr; at = at->Parent())
            if (at->Parent() == given) {
                at->SetParent(nullptr);
                break;
            }
        chain = given;
    }
    return nullptr;
}

NotationItem* TakeOrCloneChain(NotationCallRecord& record, NotationItem* item) {
    // Clearing the donor's pointer is the sign that the chain has a new owner; without it both
    // sides would delete the chain. It works for the donated head alone, and any other item is
    // copied.
    if (record.donated != nullptr && *record.donated == item) {
        *record.donated = nullptr;
        return item;
    }
    NotationItem* copy = item->CloneChain();
    if (copy == nullptr)
        FatalOutOfMemory();
    return copy;
}

int16_t NotationItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                     ValueCell& result) {
    // Moves the question into the third place and fills the front with the item's own code. An
    // item of code 42 asked (name, 0, 0) reaches AnswerBase as (42, 42, name); asked (13, name, 0)
    // it stops after one round with (42, 13, name). A request with three codes passes unchanged.
    for (int shifts = 0; shifts < 2 && code3 == 0; ++shifts) {
        code3 = code2;
        code2 = code1;
        code1 = m_code;
    }
    return AnswerBase(code1, code2, code3, record, result);
}

namespace {

void SetNullObject(ValueCell& result) {
    result.SetObject(nullptr, true);
}

// An item of the chain as an object the cell does not own, made
// independent at once so that it outlives the request.
void SetChainItem(ValueCell& result, NotationItem* item) {
    result.SetObject(item, false);
    result.MakeIndependent();
}

// The parent of the first item of a code, from the record's head.
NotationItem* ParentOfCode(const NotationCallRecord& record, int16_t code) {
    if (record.head == nullptr)
        return nullptr;
    // The element of the question itself carries the code, so its parent is the item the question
    // was put to. The nearest such element counts when the code occurs more than once.
    NotationItem* item = record.head->FindInChain(code, code);
    return item != nullptr ? item->Parent() : nullptr;
}

bool InList(int16_t code, std::initializer_list<int16_t> codes) {
    for (int16_t c : codes)
        if (c == code)
            return true;
    return false;
}

// Type, subtype and length the base gives for a property.
void BaseTypeOf(int16_t a, int32_t& type, int32_t& subtype, int32_t& length) {
    // Both stay 0 unless a branch below sets them, so an integer or list property has neither a
    // subtype nor a length.
    subtype = 0;
    length = 0;
    if (a == 0)
        type = 126;
    else if (a == PropertyName) {
        type = TypeCharacter;
        length = 255;
    } else if (a == PropertyDescription || a == PropertyPath) {
        type = TypeCharacter;
        length = 10000000;
    } else if (InList(a, {13, 15, 17, 19, 24}) || (a >= 40 && a <= 48))
        type = TypeObject;
    else if (a >= 18 && a <= 23 && a != 19) {
        type = TypeObject;
        // Property 18 gives subtype 19, 20 gives 11, 21 gives 9 and 23 gives 24. Property 19 was
        // caught by the branch above and keeps subtype 0.
        subtype = a == 18 ? 19 : a == 20 ? 11 : a == 21 ? 9 : a == 22 ? 30 : 24;
    } else if (a == 50)
        type = TypeList;
    else
        type = TypeInteger;
}

} // namespace

// The shared answers, chosen by h, the question; a is the property it is about and c the code in
// front of that. InvokeProperty has arranged the three, so for a question put straight to the
// item, c and a are both the item's own code.
int16_t NotationItem::AnswerBase(int16_t c, int16_t a, int16_t h, NotationCallRecord& record,
                                 ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    switch (h) {
    case PropertyName: {
        CountedText<255> name;
        if (a != 0)
            GetPropertyName(a, name);
        SetTextResult(result, name);
        // Tells GetValue that this name came from the property texts and not from the item.
        Notation().genericNameFlag = 1;
        return 0;
    }
    case PropertyDescription: {
        CountedText<255> text;
        if (a != 0)
            GetPropertyDescriptionText(a, text);
        SetTextResult(result, text);
        return 0;
    }
    case PropertyPath: {
        NotationItem* x = ParentOfCode(record, PropertyPath);
        if (x != nullptr)
            x->FormatPath(caller, result, record.flag, true, false, true);
        else
            result.SetData(TypeCharacter, nullptr, 0, 0);
        return 0;
    }
    case PropertyType:
    case PropertySubtype:
    case PropertyLength: {
        int32_t type, subtype, length;
        BaseTypeOf(a, type, subtype, length);
        DescribeDataTypeAttribute(h, type, subtype, length, result);
        return 0;
    }
    case PropertyMinimumArguments:
        // Read together with the maximum below: property 40 takes exactly 1 argument, 44 from 0 to
        // 999, 45 from 1 to 999 and 731 exactly 2. A property in neither list takes none.
        result.SetInteger(InList(a, {15, 40, 41, 45, 46, 47, 48, 49, 50, 51, 52, 830}) ? 1
                          : InList(a, {731, 732})                                      ? 2
                                                                                       : 0);
        return 0;
    case PropertyMaximumArguments:
        result.SetInteger(InList(a, {9, 10, 15, 17, 40, 41, 47, 48, 49, 512, 830}) ? 1
                          : InList(a, {481, 484, 731, 732})                        ? 2
                          : InList(a, {44, 45, 46, 50, 51, 52})                    ? 999
                                                                                   : 0);
        return 0;
    case PropertyAssign:
    case PropertyCanAssign:
    case 16:
        result.SetInteger(0);
        return 0;
    case PropertyAvailable:
        // Whether assigning is available is the same question as whether the item can be assigned.
        // It is put as a new request, so that a kind with its own answer to that gets to give it.
        if (a == PropertyAssign)
            return InvokeWithRecord(PropertyCanAssign, 0, 0, record, result);
        // The base has no members, so the member codes are not available unless a kind answers for
        // them before it comes here.
        if (InList(a, {16, 17, 24, 25, 830}) || (a >= 40 && a <= 49)) {
            result.SetInteger(0);
            return 0;
        }
        // The list properties 50 to 53 can be used where a first member can be asked for, so the
        // question is put again about MemberFirst.
        if (a >= 50 && a <= 53) {
            // A c equal to the item's own code is left out, since InvokeProperty puts that code in
            // front again; any other c is part of the request and is passed on.
            if (c == m_code)
                return InvokeProperty(MemberFirst, PropertyAvailable, 0, record, result);
            return InvokeProperty(c, MemberFirst, PropertyAvailable, record, result);
        }
        result.SetInteger(1);
        return 0;
    case PropertySearchedGroup:
        result.SetInteger(IsItemGroupProperty(a) ? 1 : 0);
        return 0;
    case PropertyCurrentItem: {
        NotationItem* x = ParentOfCode(record, PropertyCurrentItem);
        if (x != nullptr)
            SetChainItem(result, x);
        else
            SetNullObject(result);
        return 0;
    }
    case PropertyTableCount: {
        NotationItem* x = ParentOfCode(record, PropertyTableCount);
        result.SetInteger(x != nullptr ? x->Table().Count() : 0);
        return 0;
    }
    case PropertyTableEntry: {
        NotationItem* x = ParentOfCode(record, PropertyTableEntry);
        FullValueCell argument;
        // An argument that cannot be evaluated leaves 0, which the range check below turns into an
        // object holding null.
        int32_t n = 0;
        if (EvaluateCallArgument(this, 1, record, argument))
            n = argument.GetInteger();
        argument.Release();
        if (x == nullptr || n < 1 || n > x->Table().Count()) {
            SetNullObject(result);
            return 0;
        }
        // The entry becomes a plain item on a copy of the chain, so the answer owns all it needs
        // and does not depend on the request's chain.
        NotationItem* parent = x->CloneChain();
        if (parent == nullptr)
            FatalOutOfMemory();
        result.SetObject(MakePlainItem(x->Table().Entry(n), parent), true);
        return 0;
    }
    case PropertyObjectAssign: {
        NotationItem* x = ParentOfCode(record, PropertyObjectAssign);
        FullValueCell argument;
        int32_t n = 0;
        if (EvaluateCallArgument(this, 1, record, argument))
            n = argument.GetInteger();
        argument.Release();
        // Only the number 0 gives the item itself; an argument that cannot be evaluated counts as
        // 0 as well.
        if (x != nullptr && n == 0)
            SetChainItem(result, x);
        else
            SetNullObject(result);
        return 0;
    }
    case 18:
    case 19:
    case 20:
    case 21:
    case 23: {
        NotationItem* target = nullptr;
        bool copied = false;
        // A question about one of the item's properties is put to the item itself, as a copy of
        // its chain with code 0. If the copy has no answer of its own, it arrives here with c and
        // a both 0 and the question climbs to its parent, step by step, until an item answers or
        // the chain ends in null.
        if (c != 0 || a != 0) {
            target = CloneChain();
            if (target == nullptr)
                FatalOutOfMemory();
            target->SetCode(0);
            copied = true;
        } else {
            target = Parent();
        }
        if (target == nullptr) {
            SetNullObject(result);
            return 0;
        }
        // The request makes the target its head. The target may be a copy deleted below, so the
        // old head is put back before anyone else reads the record.
        NotationItem* head = record.head;
        int16_t answer = target->InvokeWithRecord(h, 0, 0, record, result);
        record.head = head;
        // The parent still belongs to this item, so just the copy may be deleted.
        if (copied)
            delete target;
        return answer;
    }
    case PropertyDataFile: {
        // A data file named in the chain goes before the current one; with neither, the answer is
        // an object holding null.
        OpenDataFile* link = DataFileOfChain(record.head != nullptr ? record.head : this);
        if (link == nullptr)
            link = GetCurrentDataFile();
        if (link != nullptr)
            result.SetObject(MakeDataFileItem(caller, link, nullptr, 0), true);
        else
            SetNullObject(result);
        return 0;
    }
    case 24:
    case 830:
        SetNullObject(result);
        return 0;
    case PropertyIdentText:
    case 49:
        result.SetInteger(0);
        return 0;
    case 50:
    case 51:
    case 52:
    case 53: {
        // The item in front of the list element is the one whose properties are listed. Without
        // one, 50 still answers a list, an empty one, and 51 to 53 answer 0, so the type of the
        // answer stays the same.
        NotationItem* x = ParentOfCode(record, h);
        if (x != nullptr)
            return BuildPropertyList(x, h, record, result);
        if (h == 50)
            result.SetList(nullptr, true);
        else
            result.SetInteger(0);
        return 0;
    }
    default:
        // Member codes answer an object holding null, so that a path through a missing member
        // still gets an object; 49 was answered with 0 above. Other unknown questions give empty
        // text.
        if (h >= 40 && h <= 48) {
            SetNullObject(result);
            return 0;
        }
        result.SetData(TypeCharacter, nullptr, 0, 0);
        return 0;
    }
}

void NotationItem::GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted,
                            bool& quoteCheckWanted, uint8_t flag) {
    // Cleared first, because AnswerBase sets the flag but does not reset it. If it is still 0
    // afterwards, the name is the item's own and needs the quote check; a name from the property
    // texts does not.
    Notation().genericNameFlag = 0;
    Invoke(PropertyName, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, flag);
    separatorWanted = true;
    quoteCheckWanted = Notation().genericNameFlag == 0;
}

// ---------------------------------------------------------------------------
// Property names

void GetPropertyName(int32_t number, CountedString& out) {
    LoadResourceText(FirstPropertyText + static_cast<int16_t>(number), out);
    int32_t colon = FindChar(':', out);
    // Positions count from 1 and the name stands before the colon: in "abc:def" the colon is at 4
    // and 3 characters are kept. Text without a colon, or with one at the very start, stays whole.
    if (colon >= 2)
        out.SetLength(colon - 1);
}

void GetPropertyDescriptionText(int32_t number, CountedString& out) {
    LoadResourceText(FirstPropertyText + static_cast<int16_t>(number), out);
    int32_t colon = FindChar(':', out);
    // Removes the name and the colon: "abc:def" loses 4 characters and leaves "def". Text without
    // a colon is given whole.
    if (colon > 0)
        out.Delete(1, colon);
}

void GetNotationValueType(NotationItem* item, const ItemAddress& caller, int32_t& type, int16_t& subtype,
                          int32_t& length, uint8_t flag) {
    FullValueCell answer;
    item->Invoke(PropertyType, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, answer, flag);
    type = answer.GetInteger();
    item->Invoke(PropertySubtype, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, answer,
                 flag);
    subtype = static_cast<int16_t>(answer.GetInteger());
    length = 0;
    // The length is asked for character values alone; for other types the caller gets 0.
    if (type == TypeCharacter) {
        item->Invoke(PropertyLength, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, answer,
                     flag);
        length = answer.GetInteger();
    }
    answer.Release();
}

// ---------------------------------------------------------------------------
// Tokens of chains

bool NotationItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    if (m_code != 0)
        return WriteNotationCodeElement(room, buffer, position, NotationElementCode,
                                        static_cast<uint16_t>(m_code), m_hidden, m_textByProperty25);
    // An item of code 0 has no number to be written by, so its value goes into the token as text.
    // The separator and quote answers of GetValue matter for shown paths and are not used here.
    FullValueCell text;
    bool separator = false, quote = false;
    GetValue(caller, text, separator, quote, 1);
    text.ConvertToCharacter(0, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    text.GetText(bytes, length, false);
    bool written = WriteNotationElement(room, buffer, position, NotationElementText, bytes, length, m_hidden,
                                        m_textByProperty25);
    // Released after the element is written, as the bytes may lie inside the cell.
    text.Release();
    return written;
}

// Writes the chain from its root down. The top call writes the header or a plain reference; the
// calls for the parents pass top as false and just add their elements. After a false return the
// buffer may be partly filled and must not be used.
bool NotationItem::WriteChainTokens(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& length,
                                    bool top) {
    if (top) {
        ItemAddress address = caller;
        int32_t group = 0;
        int16_t field = 0;
        // A chain that stands for a variable is written as an ordinary reference instead of a list
        // of elements. Its library comes from the item, but both address words come from the
        // caller.
        if (GetAsReference(true, true, address, group, field)) {
            VariableReference plain;
            plain.m_library = address.m_library;
            plain.m_word1 = caller.m_word1;
            plain.m_word2 = caller.m_word2;
            plain.m_group = group;
            plain.m_field = field;
            return plain.EncodeToken(room, buffer, length);
        }
        if (room < 3)
            return false;
        buffer[0] = NotationTokenByte;
        buffer[1] = 0;
        // The third byte counts the elements. It starts at 0 and goes up by one after an element
        // has been written whole.
        buffer[2] = 0;
        length = 3;
    }
    // The parent goes first, so the elements stand in path order, from the root to this item.
    if (NotationItem* parent = Parent();
        parent != nullptr && !parent->WriteChainTokens(caller, room, buffer, length, false))
        return false;
    // The count is one byte: a longer chain has no token.
    if (buffer[2] >= NotationElementCountLimit)
        return false;
    if (!WriteToken(caller, room, buffer, length))
        return false;
    ++buffer[2];
    return true;
}

bool WritesNameAsText(const NotationItem& item) {
    if (Notation().namesAsTextFlag == 0)
        return false;
    // A library item of code 0 was reached by the library's name.
    for (const NotationItem* at = &item; at != nullptr; at = at->Parent())
        if (at->Kind() == NotationLibraryItem && at->Code() == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Variable reference items

VariableReferenceItem::VariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field)
    : NotationItem(NotationVariableReferenceItem, nullptr, 0, &FullPropertyTable()),
      m_library(address.m_library), m_word1(address.m_word1), m_word2(address.m_word2), m_group(group),
      m_field(field) {}

ItemAddress VariableReferenceItem::Address() const {
    ItemAddress address;
    address.m_library = m_library;
    address.m_word1 = m_word1;
    address.m_word2 = m_word2;
    return address;
}

NotationItem* VariableReferenceItem::Clone() const {
    ItemAddress address;
    address.m_library = m_library;
    address.m_word1 = m_word1;
    address.m_word2 = m_word2;
    VariableReferenceItem* copy = new VariableReferenceItem(address, m_group, m_field);
    if (copy == nullptr)
        FatalOutOfMemory();
    CopyFlagsTo(*copy);
    // The constructor does not take the chain level, so it has to be carried over by hand.
    copy->m_chainLevel = m_chainLevel;
    return copy;
}

bool VariableReferenceItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != Kind())
        return false;
    const auto* item = static_cast<const VariableReferenceItem*>(other);
    // The state is compared first; the base then also asks for equal codes and equal parents, so
    // the same variable reached by two different paths is not equal.
    return item->m_library == m_library && item->m_word1 == m_word1 && item->m_word2 == m_word2 &&
           item->m_group == m_group && item->m_field == m_field && NotationItem::Equals(caller, other);
}

// Overwrites the whole address. Through this answer WriteChainTokens writes a chain headed by such
// an item as a plain reference.
bool VariableReferenceItem::GetAsReference(bool, bool, ItemAddress& address, int32_t& group, int16_t& field) {
    address.m_library = m_library;
    address.m_word1 = m_word1;
    address.m_word2 = m_word2;
    group = m_group;
    field = m_field;
    return true;
}

bool VariableReferenceItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                       int32_t& position) {
    // The field number can stand for the item as long as it has no code and names are not wanted
    // as text; otherwise the base writes the code or the name.
    if (Code() != 0 || WritesNameAsText(*this))
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_field), m_hidden, m_textByProperty25);
}

NotationItem* MakeNotationItemForReference(const VariableReference& reference, int32_t group, int16_t field) {
    // Just the address part of the reference is used. Group and field come from the arguments and
    // may differ from the reference's own.
    return new VariableReferenceItem(reference, group, field);
}

bool ResolveNameAsOwnerMember(NotationItem*, VariableReference&, const CountedString&, int32_t, int32_t,
                              int32_t) {
    return false;
}

// ---------------------------------------------------------------------------
// Chains held by value cells

namespace {

NotationItem* ItemOf(const void* object) {
    return static_cast<NotationItem*>(const_cast<void*>(object));
}

} // namespace

// Value cells know their objects as untyped pointers and reach chains through these functions, so
// they must be in place before a cell copies, compares or destroys a chain.
void InstallNotationObjectOperations() {
    ObjectOperations& objects = ValueContainers().objects;
    objects.destroy = [](void* object) { delete ItemOf(object); };
    objects.clone = [](const void* object, int16_t* error) -> void* {
        NotationItem* copy = ItemOf(object)->CloneChain();
        if (copy == nullptr)
            *error = 0;
        return copy;
    };
    objects.isEmpty = [](const void* object) { return IsChainEnd(ItemOf(object)); };
    objects.isPlainTail = [](const void* object) { return ItemOf(object)->IsPlainTail(); };
    // Two cells are compared without a request, so no caller is passed; an Equals that uses the
    // caller must accept null.
    objects.equals = [](const void* first, const void* second) {
        return ItemOf(first)->Equals(nullptr, ItemOf(second));
    };
    objects.headBytes = [](const void* object) -> const uint8_t* { return ItemOf(object)->OrderBytes(); };
    objects.writeTokens = [](const void* object, uint8_t* buffer, int32_t capacity,
                             int32_t limit) -> int32_t {
        ItemAddress caller = InterpreterItemAddress::Get();
        std::vector<uint8_t> scratch(static_cast<size_t>(limit));
        int32_t length = 0;
        if (!ItemOf(object)->WriteChainTokens(caller, limit, scratch.data(), length, true))
            return 0;
        // The length is returned even when the tokens were not copied, so a caller can ask for the
        // size first: 20 bytes with a capacity of 10 return 20 and leave the buffer untouched. A
        // chain that does not fit into limit returns 0.
        if (buffer != nullptr && length <= capacity)
            std::memcpy(buffer, scratch.data(), static_cast<size_t>(length));
        return length;
    };
    objects.buildFromTokens = [](const uint8_t* bytes, int32_t length, int16_t* error) -> void* {
        ItemAddress caller = InterpreterItemAddress::Get();
        NotationItem* chain = nullptr;
        int32_t end = length;
        // Tokens that cannot be read give an empty item instead of null. Whatever part of the
        // chain was built by then is deleted first.
        if (!BuildNotationChainFromTokens(chain, caller, bytes, 0, end) || chain == nullptr) {
            delete chain;
            chain = MakePlainItem(0);
        }
        (void)error;
        return chain;
    };
    // Empty means a lone plain item of code 0, which both IsPlainTail and IsChainEnd recognise.
    objects.makeEmpty = [](int16_t*) -> void* { return MakePlainItem(0); };
}
