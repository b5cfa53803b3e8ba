// The root item: where every path that does not begin at a given item
// starts. Written as the name of property 60 it is visible; implied by a
// path that begins with another name it is hidden.
#pragma once

#include "notation/core/notation_item.h"

class RootItem : public NotationItem {
public:
    explicit RootItem(LiveObjectId* outId = nullptr);
    NotationItem* Clone() const override;
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;
};

// A new root item without parent (out of memory is fatal).
NotationItem* MakeRootItem();
