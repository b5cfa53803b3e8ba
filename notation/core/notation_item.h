// Notation items: the chains by which methods reach the objects of a running
// application.
//
// A chain stands for one path such as root, library, class, method: its head
// is the last element, and every item points to the item it was reached from
// (its parent), so that the chain runs from the head back to the root. An
// item either stands for an object (a kinded item, one class per kind) or is
// a plain item that only carries the code of a property or member applied to
// its parent.
//
// Every item is registered with the live-object registry for its lifetime;
// its serial number is its id. A link to a parent counts only while the
// parent's id is still registered to that parent, so a child that outlives
// its parent sees a dead link, treats itself as the root and never reads the
// freed parent. An item owns its parent chain as far as the link is live.
//
// All reading and writing of properties goes through Invoke, which folds up
// to three codes of plain items into one request on the nearest kinded item
// and calls its InvokeProperty. Property n is named and described by
// resource text 26000 + n ("name:description").
#pragma once

#include <cstdint>
#include <utility>

#include "core/memory/allocation.h"
#include "core/memory/fatal_error.h"
#include "core/memory/live_objects.h"
#include "notation/core/item_memory.h"
#include "notation/core/notation_errors.h"

class CountedString;
class Library;
class ValueCell;
class VariableReference;
struct ItemAddress;
struct KeptCompiledArgument;
template <class Item> class PropertyRows;

// Item kinds.
constexpr int32_t NotationPlainItem = 0;
constexpr int32_t NotationRootItem = 1;
constexpr int32_t NotationPendingNameItem = 4;
constexpr int32_t NotationNumberItem = 5;
constexpr int32_t NotationCalculatedNameItem = 6;
constexpr int32_t NotationCallArgumentsItem = 7;
constexpr int32_t NotationValueItem = 8;
constexpr int32_t NotationVariableReferenceItem = 26;

// Property and member codes the notation core itself works with.
constexpr int16_t PropertyName = 1;
constexpr int16_t PropertyDescription = 2;
constexpr int16_t PropertyPath = 3;
constexpr int16_t PropertyType = 4;
constexpr int16_t PropertySubtype = 5;
constexpr int16_t PropertyLength = 6;
constexpr int16_t PropertyMinimumArguments = 7;
constexpr int16_t PropertyMaximumArguments = 8;
constexpr int16_t PropertyAssign = 9;
constexpr int16_t PropertyCanAssign = 10;
constexpr int16_t PropertyAvailable = 11;
constexpr int16_t PropertySearchedGroup = 12;
constexpr int16_t PropertyCurrentItem = 13;
constexpr int16_t PropertyTableCount = 14;
constexpr int16_t PropertyTableEntry = 15;
constexpr int16_t PropertyObjectAssign = 17;
constexpr int16_t PropertyDataFile = 22;
constexpr int16_t PropertyIdentText = 25;
constexpr int16_t MemberByName = 40;
constexpr int16_t MemberByNumber = 41;
constexpr int16_t MemberFirst = 42;
constexpr int16_t MemberNext = 47;
constexpr int16_t NotationRootCode = 60;
// A plain item made with this code carries the full table.
constexpr int16_t NotationFullTableCode = 150;

// Value type and subtype that ask for a property as it gives them.
constexpr int32_t NotationAnyType = 127;
constexpr uint8_t NotationAnySubtype = 255;

// The first byte of a notation token and its element kinds.
constexpr uint8_t NotationTokenByte = 126;
constexpr uint8_t NotationElementCode = 0;
constexpr uint8_t NotationElementText = 1;
constexpr uint8_t NotationElementNumber = 3;
constexpr uint8_t NotationElementPendingName = 4;
constexpr uint8_t NotationElementCalculatedName = 5;
constexpr uint8_t NotationElementArguments = 6;
constexpr uint8_t NotationElementNumberItem = 7;
constexpr uint8_t NotationElementHidden = 0x40;
constexpr uint8_t NotationElementTextByProperty25 = 0x80;
// Longest element data that a token can hold.
constexpr int32_t NotationElementLimit = 65534;
// The element count of a token is one byte.
constexpr int32_t NotationElementCountLimit = 255;

// A table of property numbers: word 0 the count, then the numbers, then 0.
// Tables are made once and never change.
struct PropertyTable {
    const int16_t* words;
    int16_t Count() const { return words[0]; }
    int16_t Entry(int32_t n) const { return words[n]; }
    bool Holds(int16_t code) const;
};
// The 38 common numbers every table begins with.
const PropertyTable& DefaultPropertyTable();
// The 395 numbers of plain items of code 150 and the value-holder kinds.
const PropertyTable& FullPropertyTable();
// A table of the common numbers followed by the kind's own (ending with 0).
PropertyTable MakeKindPropertyTable(const int16_t* ownNumbers);
// The table of no numbers (value items).
const PropertyTable& EmptyPropertyTable();

class NotationItem;

// What every property handler receives beside its codes.
struct NotationCallRecord {
    NotationItem* head = nullptr;
    const ItemAddress* caller = nullptr;
    int32_t valueType = NotationAnyType;
    uint16_t subtype = NotationAnySubtype;
    // Token arguments (count >= 0 bytes of a compound parameter), or -count
    // pointers to evaluated cells, or none (null, 0).
    const void* arguments = nullptr;
    int32_t argumentCount = 0;
    uint8_t flag = 0;
    // When set, the chain ending at *donated (the item the request was made
    // on) is the requester's to give away: a member that would be made under
    // a copy of that whole chain takes it instead (TakeOrCloneChain) and
    // nulls the pointer, and the requester no longer deletes it.
    NotationItem** donated = nullptr;
    // The argument compiled once for the request, when its handler asked
    // for that (ScopedArgumentCompilation, call_arguments.h).
    KeptCompiledArgument* compiled = nullptr;
};

// The chain ending at item, for a member made under it: the requester's own
// chain when it gave it and item is its end, else a copy.
NotationItem* TakeOrCloneChain(NotationCallRecord& record, NotationItem* item);
// The member a request answered (an object that is no plain tail), the
// caller's to own: taken from the result, or a copy when the result does not
// own it; else null. When the request took the given chain (chain is null)
// and no member is kept, the chain is detached from the result's and comes
// back into chain.
NotationItem* TakeAnsweredMember(ValueCell& result, NotationItem*& chain, NotationItem* given);

class NotationItem {
public:
    // Zero-filled blocks kept for the next item (notation/core/item_memory.h);
    // null when memory is exhausted.
    static void* operator new(std::size_t size) noexcept { return AllocateItemBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { ReleaseItemBlock(block, size); }

    // A null table selects the full table for code 150, else the default.
    NotationItem(int32_t kind, NotationItem* parent, int16_t code, const PropertyTable* table = nullptr,
                 LiveObjectId* outId = nullptr);
    explicit NotationItem(int32_t kind = NotationPlainItem, int16_t code = 0)
        : NotationItem(kind, nullptr, code) {}
    // Deletes the live parent first.
    virtual ~NotationItem();
    NotationItem(const NotationItem&) = delete;
    NotationItem& operator=(const NotationItem&) = delete;

    // A new item of the same kind and code and flags, without parent; the
    // base gives the copy the default table.
    virtual NotationItem* Clone() const;
    // Same kind and code, and equal live parents or none on either side.
    virtual bool Equals(const VariableReference* caller, const NotationItem* other) const;
    // Whether the chain stands for a plain variable or field, which is then
    // written out (the address's library on entry is the caller's). The base
    // clears group and field and answers false.
    virtual bool GetAsReference(bool mode1, bool mode2, ItemAddress& address, int32_t& group, int16_t& field);
    // Answers or performs a request (codes right-aligned by the base).
    virtual int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                   ValueCell& result);
    // The item's own text for the path.
    virtual void GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted,
                          bool& quoteCheckWanted, uint8_t flag);
    // Whether the item can answer without resolution.
    virtual bool IsResolvable(int32_t mode) const;
    // The resolved counterpart of this item under the resolved parent
    // (which the item may take over and set to null).
    virtual NotationItem* ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                       int16_t& error, CountedString& name);
    // A new item for a member or property code under this item.
    virtual NotationItem* MakeChild(const ItemAddress& caller, int16_t code);
    // Appends this item's element to a token.
    virtual bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position);

    LiveObjectId Id() const { return m_entry.Id(); }
    int32_t Kind() const { return m_kind; }
    int16_t Code() const { return m_code; }
    void SetCode(int16_t code) { m_code = code; }
    const PropertyTable& Table() const { return *m_table; }
    // The parent while the link is live, else null.
    NotationItem* Parent() const;
    // The parent pointer as stored, live or not.
    NotationItem* StoredParent() const { return m_parent; }
    // Links a parent without touching the old one.
    void SetParent(NotationItem* parent);
    // Links a new parent; with carryOver the old live parent chain is
    // deleted up to (not including) the new parent.
    void SetNext(NotationItem* parent, bool carryOver);
    // The root of the chain along live links.
    NotationItem* Root();

    // A copy of the item and its live parent chain; null when memory is
    // exhausted (the partial copy is deleted).
    NotationItem* CloneChain() const;
    // The first item from this one whose code lies in the range.
    NotationItem* FindInChain(int16_t lowest, int16_t highest);
    // The child of a code: with check (and unless this item's code is 13)
    // only a code of the table; null otherwise.
    NotationItem* FindChild(const ItemAddress& caller, int16_t code, bool check = false);
    bool IsChainResolvable(int32_t mode);
    // Kind 0, code 0, no live parent: what lookups give when they find
    // nothing.
    bool IsPlainTail() const;

    // The single entry of property requests.
    int16_t Invoke(int16_t code1, int16_t code2, int16_t code3, const ItemAddress& caller, int32_t valueType,
                   uint16_t subtype, const void* arguments, int32_t argumentCount, ValueCell& result,
                   uint8_t flag, NotationItem** donated = nullptr);
    // Passes a request on with a ready record (the record's head becomes this
    // item; the caller address is left as it is).
    int16_t InvokeWithRecord(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                             ValueCell& result);
    // Invoke with one pre-evaluated argument. With donated set (to a pointer
    // to this item), the chain ending here is given away to the member the
    // request makes, if it takes it (NotationCallRecord::donated).
    int16_t InvokeWithValue(int16_t code1, int16_t code2, int16_t code3, const ItemAddress& caller,
                            ValueCell& argument, ValueCell& result, uint8_t flag,
                            NotationItem** donated = nullptr);

    // Writes the token of the chain ending at this item. With top set, a
    // chain that stands for a plain reference is written as a reference
    // token instead. False when the room does not suffice or the chain has
    // more elements than a token counts.
    bool WriteChainTokens(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& length,
                          bool top);

    // The path text of the chain (notation_path.cpp).
    void FormatPath(const ItemAddress& caller, ValueCell& result, uint8_t flag, bool includeHidden,
                    bool outputConversion, bool clear);
    // The item's own text, quoted on request when it asked for it.
    void GetValueText(const ItemAddress& caller, ValueCell& result, bool quote, uint8_t flag,
                      bool outputConversion);

    // Resolution, evaluation and assignment (notation_resolve.cpp).
    bool ResolveChain(const ItemAddress& caller, NotationItem*& resolved, int16_t& error,
                      CountedString& name);
    void Evaluate(const ItemAddress& caller, int32_t valueType, uint16_t subtype, const void* arguments,
                  int32_t argumentCount, ValueCell& result, uint8_t flag, bool outputConversion);
    bool AssignValue(const ItemAddress& caller, ValueCell& value, uint8_t flag, bool inputConversion);

    // The 28 bytes that order two object values by their heads: kind, code
    // and id.
    const uint8_t* OrderBytes() const;

    bool m_hidden = false;
    bool m_textByProperty25 = false;

protected:
    void CopyFlagsTo(NotationItem& copy) const;
    // The token element of an item that stands for member number n of its
    // group; an item that carries a code is written as the base writes it.
    bool WriteMemberNumber(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position,
                           uint32_t number);
    // The path text without conversion.
    void FormatPathText(const ItemAddress& caller, ValueCell& result, uint8_t flag, bool includeHidden,
                        bool clear);
    // The base's own answers of a right-aligned request.
    int16_t AnswerBase(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                       ValueCell& result);

private:
    LiveObjectEntry m_entry;
    int32_t m_kind;
    const PropertyTable* m_table;
    NotationItem* m_parent = nullptr;
    LiveObjectId m_parentId = 0;
    int16_t m_code;
    mutable uint8_t m_orderBytes[28] = {};
};

// The item of a plain variable or field: it resolves to its reference.
class VariableReferenceItem : public NotationItem {
public:
    VariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field);

    NotationItem* Clone() const override;
    bool Equals(const VariableReference* caller, const NotationItem* other) const override;
    bool GetAsReference(bool mode1, bool mode2, ItemAddress& address, int32_t& group,
                        int16_t& field) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;
    // Reading, assigning and the properties of the variable
    // (notation/items/variable_items.cpp).
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    int32_t Group() const { return m_group; }
    int16_t Field() const { return m_field; }
    void SetField(int16_t field) { m_field = field; }
    ItemAddress Address() const;
    // Set on items that stand for one level of an item-reference chain:
    // such an item is never dereferenced.
    bool m_chainLevel = false;

private:
    struct OpenReference;
    static const PropertyRows<OpenReference>& Rows();

    Library* m_library;
    uint32_t m_word1;
    uint32_t m_word2;
    int32_t m_group;
    int16_t m_field;
};

// A new item of a class (out of memory is fatal).
template <class Item, class... Arguments> Item* NewItem(Arguments&&... arguments) {
    auto* item = new Item(std::forward<Arguments>(arguments)...);
    if (item == nullptr)
        FatalOutOfMemory();
    return item;
}

// The item an object value holds, or null (an object holding none, or a
// value of another type).
NotationItem* HeldItem(const ValueCell& cell);

// Whether an item that stands for a member by number writes its name into a
// token rather than its number: while the notation's names-as-text flag is
// set and its chain, along live links, holds a library reached by name.
bool WritesNameAsText(const NotationItem& item);

// Deletes item after item along live links from first until stop (kept).
void DeleteChainUpTo(NotationItem* stop, NotationItem* first);
// True when the chain from the item holds no kinded item.
bool IsChainEnd(const NotationItem* item);
// Answers code on the parent of a new copy of an item's chain, as the owners
// of an item (its method, class, library) are answered, then deletes the
// copy; a copy without parent answers none.
int16_t AnswerByParentOfCopy(NotationItem* copy, int16_t code, NotationCallRecord& record, ValueCell& result);
// A new plain item (out of memory is fatal).
NotationItem* MakePlainItem(int16_t code, NotationItem* parent = nullptr);

// Name and description of property n (resource text 26000 + n).
void GetPropertyName(int32_t number, CountedString& out);
void GetPropertyDescriptionText(int32_t number, CountedString& out);

// Type, subtype and length of what the item gives.
void GetNotationValueType(NotationItem* item, const ItemAddress& caller, int32_t& type, int16_t& subtype,
                          int32_t& length, uint8_t flag);

// A new variable reference item for a group and field of the reference's
// address; null when memory is exhausted.
NotationItem* MakeNotationItemForReference(const VariableReference& reference, int32_t group, int16_t field);

// The notation's field-name step: it answers false in every case, so the
// name resolution drops the owner item it made and goes on without it.
bool ResolveNameAsOwnerMember(NotationItem* owner, VariableReference& reference, const CountedString& text,
                              int32_t option1, int32_t option2, int32_t option3);

// Installs the object operations of value cells (chains held by cells).
void InstallNotationObjectOperations();
