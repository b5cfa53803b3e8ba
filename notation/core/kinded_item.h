// The base of the items that stand for an object (a kinded item).
//
// Such an item is its kind, its code and the object's state: a library,
// a class number, a data file link and so on. The item states that data as
// a struct of its own, which the base holds and from which the item can be
// made again; the base gives the copy (Clone: a new item from the same state,
// with the same code and flags, without parent) and the comparison (Equals:
// same kind and the same state by the state's own operator==, which names
// what makes two items stand for the same object).
//
// A kind is written in three parts (the library item is the model):
//   - its state and class:
//       struct LibraryItemState { Library* m_library; bool operator==(...) const = default; };
//       class LibraryItem : public KindedItem<LibraryItem, LibraryItemState> { ... };
//     with a constructor from its state; its members are the state's fields,
//     and Make gives a new item of a state under a parent;
//   - its properties as rows (notation/core/property_rows.h), which its
//     InvokeProperty asks after what the kind answers as a whole (the item
//     itself, its type, its groups) and before the base;
//   - a registration function of its folder that registers its makers with
//     the registry of item kinds (notation/core/item_kind_registry.h).
#pragma once

#include <cstdint>

#include "notation/core/notation_item.h"

// Whether two items of a kind are the same by their state alone (objects)
// or also need equal codes and parent chains (the notation's own values).
enum class ItemIdentity { State, StateAndChain };

template <class Derived, class State, ItemIdentity Identity = ItemIdentity::State>
class KindedItem : public NotationItem, protected State {
public:
    NotationItem* Clone() const override {
        Derived* copy = NewItem<Derived>(static_cast<const State&>(*this));
        copy->SetCode(Code());
        CopyFlagsTo(*copy);
        return copy;
    }

    bool Equals(const VariableReference* caller, const NotationItem* other) const override {
        if (other == nullptr || other->Kind() != Kind())
            return false;
        const State& that = *static_cast<const KindedItem*>(other);
        if (!(static_cast<const State&>(*this) == that))
            return false;
        return Identity == ItemIdentity::State || NotationItem::Equals(caller, other);
    }

    // A new item of the state with its code, under the parent (none for
    // null); out of memory is fatal.
    static Derived* Make(const State& state, int16_t code, NotationItem* parent) {
        Derived* item = NewItem<Derived>(state);
        item->SetCode(code);
        if (parent != nullptr)
            item->SetParent(parent);
        return item;
    }

protected:
    KindedItem(int32_t kind, const PropertyTable* table, const State& state, int16_t code = 0,
               LiveObjectId* outId = nullptr)
        : NotationItem(kind, nullptr, code, table, outId), State(state) {}
    // For states that the item sets up in its own constructor.
    KindedItem(int32_t kind, const PropertyTable* table) : NotationItem(kind, nullptr, 0, table) {}
};
