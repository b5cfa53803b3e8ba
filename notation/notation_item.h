// Notation items: the chains by which methods reach the objects of a running
// application, as far as the variable references need them.
//
// A chain stands for one path: its head is the last element, and every item
// points to the item it was reached from (its parent). An item either stands
// for an object (a kinded item) or is a plain item that only carries the
// code of a property or member applied to its parent. A variable reference
// may hold a chain as its owner object and asks it to resolve to a plain
// variable or field.
//
// Every item is registered with the live-object registry for its lifetime;
// its serial number is its id, which a variable reference keeps to know
// whether the item is still there. A link to a parent counts only while the
// parent's id is still registered, so a child that outlives its parent sees
// a dead link and never reads the freed parent.
//
// Only the item base, plain items, variable reference items and the token
// form of plain chains exist so far. The object kinds of the application,
// path text parsing and chain resolution come with the object model; until
// then a path does not parse and a chain resolves only when its head stands
// for a plain reference. Two stand-ins (NotationStandIns) let the object
// model's root item and path parser be supplied.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"
#include "notation/notation_errors.h"

class CountedString;
class Library;
class VariableReference;
struct ItemAddress;

// Item kinds that exist so far.
constexpr int32_t NotationPlainItem = 0;
constexpr int32_t NotationVariableReferenceItem = 26;

// Property code of the root of a path.
constexpr int16_t NotationRootCode = 60;

// The first byte of a notation token and its element kinds.
constexpr uint8_t NotationTokenByte = 126;
constexpr uint8_t NotationElementCode = 0;
constexpr uint8_t NotationElementHidden = 0x40;
constexpr uint8_t NotationElementTextByProperty25 = 0x80;
// Longest element data that a token can hold.
constexpr int32_t NotationElementLimit = 65534;

class NotationItem {
public:
    ZERVA_ALLOCATED_CLASS

    explicit NotationItem(int32_t kind = NotationPlainItem, int16_t code = 0);
    // Deletes the live parent first.
    virtual ~NotationItem();
    NotationItem(const NotationItem&) = delete;
    NotationItem& operator=(const NotationItem&) = delete;

    // A new item of the same kind and code and flags, without parent; null
    // when memory is exhausted.
    virtual NotationItem* Clone() const;
    // Same kind and code, and equal live parents or none on either side.
    virtual bool Equals(const VariableReference* caller, const NotationItem* other) const;
    // Whether the chain stands for a plain variable or field, which is then
    // written out (the address's library on entry is the caller's). The base
    // clears group and field and answers false.
    virtual bool GetAsReference(bool mode1, bool mode2, ItemAddress& address, int32_t& group, int16_t& field);
    // Appends this item's element to a token: a code element for an item
    // with a code. False when the room does not suffice or the item has no
    // element form.
    virtual bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) const;
    // The child of a code under this item (a new plain item linked to it).
    virtual NotationItem* FindChild(const ItemAddress& caller, int16_t code);

    LiveObjectId Id() const { return m_entry.Id(); }
    int32_t Kind() const { return m_kind; }
    int16_t Code() const { return m_code; }
    // The parent while the link is live, else null.
    NotationItem* Parent() const;
    void SetParent(NotationItem* parent);

    // A copy of the item and its live parent chain; null when memory is
    // exhausted (the partial copy is deleted).
    NotationItem* CloneChain() const;
    // Writes the token of the chain ending at this item. With top set, a
    // chain that stands for a plain reference is written as a reference
    // token instead.
    bool WriteChainTokens(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& length,
                          bool top);

    bool m_hidden = false;
    bool m_textByProperty25 = false;

protected:
    void CopyFlagsTo(NotationItem& copy) const;

private:
    LiveObjectEntry m_entry;
    int32_t m_kind;
    int16_t m_code;
    NotationItem* m_parent = nullptr;
    LiveObjectId m_parentId = 0;
};

// The item of a plain variable or field: it resolves to its reference.
class VariableReferenceItem : public NotationItem {
public:
    VariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field);

    NotationItem* Clone() const override;
    bool Equals(const VariableReference* caller, const NotationItem* other) const override;
    bool GetAsReference(bool mode1, bool mode2, ItemAddress& address, int32_t& group, int16_t& field) override;

private:
    Library* m_library;
    uint32_t m_word1;
    uint32_t m_word2;
    int32_t m_group;
    int16_t m_field;
};

// True when the chain from the item holds no kinded item.
bool IsChainEnd(const NotationItem* item);

// A new variable reference item for a group and field of the reference's
// address; null when memory is exhausted.
NotationItem* MakeNotationItemForReference(const VariableReference& reference, int32_t group, int16_t field);

// Builds the chain of the notation token at position (the end position is
// the end of the bytes on entry, the position after the last element read
// on return). False and a null chain when there is none or it is malformed.
bool BuildNotationChainFromTokens(NotationItem*& chain, const ItemAddress& caller, const uint8_t* bytes,
                                  int32_t position, int32_t& end);

// Parses path text from start into a chain; answers 0 or an error code with
// its range, and how many characters it consumed. namesTried tells that the
// text was already looked up as a plain name.
int16_t ParseNotationPath(NotationItem*& chain, const VariableReference& reference, const uint8_t* text,
                          int32_t start, int32_t length, int32_t& consumed, int32_t& errorStart,
                          int32_t& errorEnd, bool namesTried, int32_t option);

// Resolves a chain as a whole into a new chain; false (resolved null) when
// it does not resolve.
bool ResolveChainWithError(NotationItem* item, const VariableReference& reference, NotationItem*& resolved);

// The notation's field-name step: an empty step that always answers false.
bool ResolveFieldNameStep(NotationItem* owner, VariableReference& reference, const CountedString& text,
                          int32_t option1, int32_t option2, int32_t option3);

// What the object model supplies once it exists: the root item of a chain
// built from a token, and the path parser. While unset, a root is a plain
// item and no path parses.
struct NotationStandIns {
    NotationItem* (*makeRoot)(int16_t code) = nullptr;
    int16_t (*parsePath)(NotationItem*& chain, const VariableReference& reference, const uint8_t* text,
                         int32_t start, int32_t length, int32_t& consumed, int32_t& errorStart,
                         int32_t& errorEnd, bool namesTried, int32_t option) = nullptr;
};
NotationStandIns& NotationStandInOperations();
