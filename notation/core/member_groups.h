// Member groups: the one way a property that stands for a collection of
// members (the classes of a library, the slots of a data file, the methods
// of a class, the indexes of a file class, the buttons of a toolbar ...)
// answers its member codes.
//
// A group property p is asked with the member code in code 2 and, for the
// questions about a member code, a further code in code 3:
//
//   MEMBER  REQUEST                                        ARGUMENTS
//   0       the group itself: a new chain with p applied   none
//   40      the member whose name is argument 1            1
//   41      the member of the number argument 1            1
//   42      the first member                               none
//   44      add a new member at the end                    the add arguments from 1
//   45      add a new member before the member argument 1  1, then the add arguments from 2
//   46      add a new member after the member argument 1   as 45
//   47      the member after the member argument 1         1
//   49      remove the member argument 1 (integer 1 or 0)  1
//
// A member found is answered as an owned object holding the new member
// item; its parent is a copy of the request's chain from the first item
// that carries p (the chain of the group), or, when the request was made on
// the group's owner directly, a copy of the owner's chain with a plain item
// of p on top, so that the member's path reads owner, group, member. A
// member found by number has its path-text flag set, so that its path shows
// it by its number (property 25). When nothing is found, or the member code
// is not the group's, the request goes to AnswerGroupAttribute with the
// group's member kind, argument counts, availability and description texts:
// that answers the questions about member codes and hands the rest to the
// base answers (an object holding null for 40 to 48, integer 0 for 49).
// Asked whether an add code can be used (code 3 = 11), a group that adds
// answers through CanAdd.
//
// A member given as an argument (45, 46, 47, 49) is taken only when it is
// an object holding an item that IsOwnMember accepts: an item of the
// group's member kind that names the same owner (library and class, and
// the same index, window or toolbar where the member kind has one).
//
// A group whose members stand for objects with a place of their own (the
// file classes a file class is connected to) lets them keep the chain they
// were made with.
//
// To add a group, derive from MemberGroup, fill in MemberKind and the
// operations the group has, say which member codes it handles, and call
// AnswerMemberGroup from the owner's InvokeProperty for the group's
// property. Every operation gives a new item without parent (or null for
// none); the helper gives it its parent and hands it back.
#pragma once

#include <cstdint>

#include "notation/core/notation_item.h"

class ValueCell;

class MemberGroup {
public:
    virtual ~MemberGroup() = default;

    // The item kind of the members (the subtype of their object values).
    virtual int32_t MemberKind() const = 0;
    // Whether the group handles the member code (its availability, code 3
    // = 11, for codes 40 to 49).
    virtual bool Handles(int16_t member) const = 0;
    // The argument-count word of the add codes: the count for 44 (45 and 46
    // take one more), or from (low byte) and to (high byte) when above 255.
    virtual int32_t AddArgumentCounts() const { return 0; }
    // The description text of a member code (a property number whose
    // resource text describes it), 0 for the base description.
    virtual int32_t DescriptionText(int16_t member) const {
        (void)member;
        return 0;
    }

    // Member code 0: a new chain standing for the group. The base copies
    // the owner's chain and applies the group's code to it.
    virtual NotationItem* MakeGroupItem(NotationItem* owner, int16_t groupCode, NotationCallRecord& record);
    virtual NotationItem* FindByName(ValueCell& name, NotationCallRecord& record) {
        (void)name;
        (void)record;
        return nullptr;
    }
    virtual NotationItem* FindByNumber(int32_t number, NotationCallRecord& record) {
        (void)number;
        (void)record;
        return nullptr;
    }
    virtual NotationItem* First(NotationCallRecord& record) {
        (void)record;
        return nullptr;
    }
    // The member after one that IsOwnMember accepted.
    virtual NotationItem* Next(NotationItem* member, NotationCallRecord& record) {
        (void)member;
        (void)record;
        return nullptr;
    }
    // Adds a member: position is null for 44 (and for a group whose add
    // needs no position), else the member of argument 1 (accepted by
    // IsOwnMember) with before set for 45; the add arguments begin at
    // argument firstArgument of the record.
    virtual NotationItem* Add(NotationItem* position, bool before, int32_t firstArgument,
                              NotationCallRecord& record) {
        (void)position;
        (void)before;
        (void)firstArgument;
        (void)record;
        return nullptr;
    }
    // Whether 45 and 46 need the member of argument 1 as their position;
    // a group that adds only at the end takes any first argument.
    virtual bool AddNeedsPosition() const { return true; }
    // Whether an add code can be used now (asked with code 3 = 11).
    virtual bool CanAdd(int16_t member) const {
        (void)member;
        return true;
    }
    // Removes a member that IsOwnMember accepted; true when it went.
    virtual bool Remove(NotationItem* member, NotationCallRecord& record) {
        (void)member;
        (void)record;
        return false;
    }
    // Whether the item is a member of this group.
    virtual bool IsOwnMember(NotationItem* item) const {
        return item != nullptr && item->Kind() == MemberKind();
    }
    // The parent a member found gets (MemberParentChain); null lets it keep
    // the chain it was made with (its own default chain).
    virtual NotationItem* MemberParent(NotationItem* owner, int16_t groupCode, NotationCallRecord& record);
    // An attribute question (code 3) about a member code that the group
    // answers itself; false leaves it to the shared answers.
    virtual bool AnswerAttribute(int16_t member, int16_t code3, ValueCell& result) {
        (void)member;
        (void)code3;
        (void)result;
        return false;
    }
};

// Answers a member request of the group property groupCode asked of owner
// (codes as the owner's InvokeProperty received them: the group's code, the
// member code and code 3).
int16_t AnswerMemberGroup(MemberGroup& group, NotationItem* owner, int16_t groupCode, int16_t member,
                          int16_t code3, NotationCallRecord& record, ValueCell& result);

// The parent a member gets: a copy of the chain from the first item of the
// group code in the request's chain, else the owner's chain with a plain
// item of the group code on top.
NotationItem* MemberParentChain(NotationItem* owner, int16_t groupCode, NotationCallRecord& record);

// Argument n of the record as an item that the group accepts as its own
// member; null otherwise. The item stays owned by the value cell given.
NotationItem* MemberArgument(MemberGroup& group, NotationItem* owner, int32_t n, NotationCallRecord& record,
                             ValueCell& holder);
