// The application state item (member 75 of the root item): the switches of
// the application's run state, the stop-on-break, key-handling and
// lock-wait switches the run-state commands set (read and assigned
// inverted), the current record, the current list and the current classes
// of two class types by name, the mouse cursor and the cursor lock, and the
// size of the main window's client area.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

template <class Item> class PropertyRows;

constexpr int32_t NotationApplicationStateItem = 3;
constexpr int16_t RootMemberApplicationState = 75;

// The item stands for the running program's one set of them: it holds no
// state, and any two are the same.
struct ApplicationStateItemState {
    bool operator==(const ApplicationStateItemState&) const = default;
};

class ApplicationStateItem : public KindedItem<ApplicationStateItem, ApplicationStateItemState> {
public:
    explicit ApplicationStateItem(const ApplicationStateItemState&);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

private:
    static const PropertyRows<ApplicationStateItem>& Rows();
};

// A new application state item; without a parent its parent is a new root
// item.
NotationItem* MakeApplicationStateItem(NotationItem* parent, int16_t code = RootMemberApplicationState);

// Registers the item as member ApplicationState of the root.
void RegisterApplicationStateItem();
