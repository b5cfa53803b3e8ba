// The registry of item kinds: what the root item makes and answers through
// the kinds that registered with it.
//
// The root item knows no kind of item by itself. Each kind registers, from
// the registration function of its own folder, the makers of the items it
// stands for under the root (a member code such as the caller's library or
// the running method, and the function that makes that item) and the groups
// it answers under the root (a group code such as the open libraries, and
// the function that answers the group's requests), and the items it stands
// for under a class item (a child code such as the toolbar of a class, and
// its maker). The notation's installer
// calls the registration functions once at start-up; the kinds of the upper
// subsystems register theirs from their own items/ folders the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

class Library;
class NotationItem;
class ValueCell;
struct ItemAddress;
struct NotationCallRecord;

// Makes the item of a member code under the root (the root becomes its
// parent).
using RootMemberMaker = NotationItem* (*)(const ItemAddress& caller, NotationItem* root, int16_t code);
// Answers a request on a group of the root; no answer leaves the request to
// the root itself.
using RootGroupAnswer = std::optional<int16_t> (*)(NotationItem* root, int16_t code1, int16_t code2,
                                                   int16_t code3, NotationCallRecord& record,
                                                   ValueCell& result);

// Makes the item of a child code under a class item (the class item becomes
// its parent).
using ClassChildMaker = NotationItem* (*)(const ItemAddress& caller, Library* library, int32_t classNumber,
                                          int32_t classType, NotationItem* classItem, int16_t code);

// Answers a group request (p, c, d) on a live class seen by its type; no
// answer leaves the request to the item.
using TypedClassGroupAnswer = std::optional<int16_t> (*)(NotationItem* item, Library* library,
                                                         int32_t classNumber, int32_t classType, int16_t p,
                                                         int16_t c, int16_t d, NotationCallRecord& record,
                                                         ValueCell& result);

class NotationItemKinds {
public:
    // A later registration of a code replaces the earlier one.
    void RegisterMember(int16_t code, RootMemberMaker maker);
    void RegisterGroup(int16_t code, RootGroupAnswer answer);
    void RegisterClassChild(int16_t code, ClassChildMaker maker);
    // A group of an item of the kind that an upper subsystem answers (the
    // toolbar hosts of the application item); the item is given as root.
    void RegisterKindGroup(int32_t kind, int16_t code, RootGroupAnswer answer);
    // The same under a class seen by its type (a window class's strip); a
    // maker that answers null leaves the code to the base.
    void RegisterTypedClassChild(int16_t code, ClassChildMaker maker);
    // A group of a class seen by its type (a window class's menus).
    void RegisterTypedClassGroup(int16_t code, TypedClassGroupAnswer answer);
    // Null when no kind registered the code.
    RootMemberMaker Member(int16_t code) const;
    RootGroupAnswer Group(int16_t code) const;
    ClassChildMaker ClassChild(int16_t code) const;
    RootGroupAnswer KindGroup(int32_t kind, int16_t code) const;
    ClassChildMaker TypedClassChild(int16_t code) const;
    TypedClassGroupAnswer TypedClassGroup(int16_t code) const;

private:
    std::unordered_map<int16_t, RootMemberMaker> m_members;
    std::unordered_map<int16_t, RootGroupAnswer> m_groups;
    std::unordered_map<int16_t, ClassChildMaker> m_classChildren;
    std::unordered_map<int64_t, RootGroupAnswer> m_kindGroups;
    std::unordered_map<int16_t, ClassChildMaker> m_typedClassChildren;
    std::unordered_map<int16_t, TypedClassGroupAnswer> m_typedClassGroups;
};

// The registry of the running program.
NotationItemKinds& ItemKinds();
