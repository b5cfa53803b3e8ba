// The application item (member 74 of the root item): application-wide
// settings as numbered properties. Most are switches the shell keeps (some
// shown as check marks of the development environment's menu lines), some
// are bytes of the settings record, and four are the punctuation characters
// the program takes from the national characters at start-up: assigning
// one of those changes how every later number text and path is read and
// written. It is also the group of the toolbar hosts.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

template <class Item> class PropertyRows;

constexpr int32_t NotationApplicationItem = 2;
constexpr int16_t RootMemberApplication = 74;
// The kind of the toolbar hosts' items.
constexpr int32_t NotationToolbarHostItem = 39;

// Connecting the event hooks was refused; the text is the hook manager's.
constexpr int32_t ErrorEventHooksRefused = 8917;

// The item stands for the running program's one set of them: it holds no
// state, and any two are the same.
struct ApplicationItemState {
    bool operator==(const ApplicationItemState&) const = default;
};

class ApplicationItem : public KindedItem<ApplicationItem, ApplicationItemState> {
public:
    explicit ApplicationItem(const ApplicationItemState&);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

private:
    static const PropertyRows<ApplicationItem>& Rows();
    int16_t InvokeToolbarHosts(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                               ValueCell& result);
    int16_t InvokeEventHooks(int16_t operation, NotationCallRecord& record, ValueCell& result);
};

// A new application item; without a parent its parent is a new root item.
NotationItem* MakeApplicationItem(NotationItem* parent, int16_t code = RootMemberApplication);

// Registers the item as member Application of the root.
void RegisterApplicationItem();
