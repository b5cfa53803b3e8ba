// Attached lists: lists that other parts of the program hang on a list to
// keep values of their own for each of its lines.
//
// An attached list is a list of storage kind 1 with three links behind the
// list half: the next and previous attached list of the chain that hangs
// from its list's first-attached-list field, and its owner. It always has
// its list's line count and maximum line count: every operation of the list
// that adds, removes, exchanges or moves lines (sorting included) does the
// same to each attached list, so the attached list's line n stays with the
// list's line n. Clearing the list, copying another list into it and
// destroying it delete its attached lists.
//
// The owner keeps a pointer back to its attached list; the list clears it
// when it deletes the attached list, so the owner never holds a pointer to a
// list that is gone.
#pragma once

#include "core/rows/list_object.h"

class AttachedList;

// What an attached list belongs to.
struct AttachedListOwner {
    AttachedList* attachedList = nullptr;
};

class AttachedList : public ListObject {
public:
    // A new empty attached list of kind 1 for the owner, not yet attached;
    // null with the error when it cannot be made. The owner's pointer is set.
    static AttachedList* Create(AttachedListOwner* owner, int16_t& error);

    AttachedList() { m_attached.isAttachedList = true; }
    // An attached list deleted while attached leaves its chain first.
    ~AttachedList();

    AttachedList* NextAttached() const { return m_nextAttached; }
    AttachedList* PreviousAttached() const { return m_previousAttached; }
    AttachedListOwner* Owner() const { return m_owner; }

    AttachedList* m_nextAttached = nullptr;
    AttachedList* m_previousAttached = nullptr;
    AttachedListOwner* m_owner = nullptr;
    ListObject* m_attachedTo = nullptr; // the list whose chain holds it
};
