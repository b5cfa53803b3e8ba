// The members of a root group that are the program's open objects of one
// kind: the open libraries, the open data files.
//
// Such a group finds a member by its object's name, walks the objects in the
// order the program keeps them, adds a member only at the end (opening an
// object) and removes one by closing it; a member is an item of the kind
// standing for its object, its own while the object is open. What differs
// between the kinds is said by the traits the group is made with:
//
//   Item, Object               the item kind and what it stands for
//   Kind                       the item kind's number
//   AddArgumentCounts          the argument-count word of the add codes
//   OpenText, CloseText        the description texts of the add codes and of
//                              the remove code
//   Find(name)                 the open object of the name, or null
//   Next(object)               the open object after it (the first after
//                              null); false after the last
//   ObjectOf(item), IsOpen(item)
//
// and the group of a kind adds its own Add and Remove.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "notation/core/member_groups.h"

template <class Traits> class OpenObjectsGroup : public MemberGroup {
public:
    using Item = typename Traits::Item;
    using Object = typename Traits::Object;

    int32_t MemberKind() const override { return Traits::Kind; }
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberFirst ||
               (member >= AddAtEnd && member <= MemberNext) || member == Remove;
    }
    int32_t AddArgumentCounts() const override { return Traits::AddArgumentCounts; }
    int32_t DescriptionText(int16_t member) const override {
        return member == Remove                          ? Traits::CloseText
               : member >= AddAtEnd && member <= AddLast ? Traits::OpenText
                                                         : 0;
    }
    bool CanAdd(int16_t member) const override { return member == AddAtEnd; }
    bool AddNeedsPosition() const override { return false; }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        CountedText<255> text;
        name.FormatText(text, false);
        return Member(Traits::Find(text));
    }
    NotationItem* First(NotationCallRecord&) override {
        Object* object = nullptr;
        return Traits::Next(object) ? Member(object) : nullptr;
    }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        Object* object = Traits::ObjectOf(static_cast<Item*>(member));
        return Traits::Next(object) ? Member(object) : nullptr;
    }
    bool IsOwnMember(NotationItem* item) const override {
        return item != nullptr && item->Kind() == Traits::Kind && Traits::IsOpen(static_cast<Item*>(item));
    }

protected:
    // The member codes: add at the end, before, after (the last add code),
    // remove.
    static constexpr int16_t AddAtEnd = 44, AddLast = 46, Remove = 49;

    NotationItem* Member(Object* object) {
        if (object == nullptr)
            return nullptr;
        return NewItem<Item>(object);
    }
};
