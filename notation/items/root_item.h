// The root item: where every path that does not begin at a given item
// starts. Written as the name of property 60 it is visible; implied by a
// path that begins with another name it is hidden.
#pragma once

#include "notation/core/kinded_item.h"

// The root stands for the running program: it holds no state of its own.
struct RootItemState {
    bool operator==(const RootItemState&) const = default;
};

class RootItem : public KindedItem<RootItem, RootItemState, ItemIdentity::StateAndChain> {
public:
    explicit RootItem(const RootItemState&);
    explicit RootItem(LiveObjectId* outId = nullptr);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
};

// A new root item without parent (out of memory is fatal).
NotationItem* MakeRootItem();
