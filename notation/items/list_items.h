// List items: a single cell of a list held by a variable (or by a cell of
// such a list, nested at most 20 deep), and the list properties that list
// variables and cells holding lists share.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "notation/core/kinded_item.h"

class ListObject;

constexpr int32_t NotationListColumnItem = 27;
constexpr int32_t NotationListCellItem = 28;
// Cell items of nested lists reach at most this deep.
constexpr int32_t NestedCellLimit = 20;
// Columns of a list are numbered 1 to this.
constexpr int16_t ListColumnLimit = 400;

// "C", a column number and "R", a line number, in either order and either
// case; both at least 1 and the column at most 400.
bool ParseCellName(const uint8_t* text, int32_t length, int16_t& column, int32_t& line);

// The base of the list items: a place in one list, reached through the
// list's variable (m_reference of the state; unset for a place in a nested
// list, which the parent chain reaches). The item holds its own copy of the
// reference; two items are the same when their states are and they reach
// the same list (Derived::GetList).
template <class Derived, class State> class ListPlaceItem : public KindedItem<Derived, State> {
public:
    ~ListPlaceItem() override { this->m_reference.ClearIfSet(); }

    bool Equals(const VariableReference* caller, const NotationItem* other) const override {
        if (!KindedItem<Derived, State>::Equals(caller, other))
            return false;
        auto* self = const_cast<Derived*>(static_cast<const Derived*>(this));
        auto* that = const_cast<Derived*>(static_cast<const Derived*>(other));
        return self->GetList(nullptr, false) == that->GetList(nullptr, false);
    }

protected:
    ListPlaceItem(int32_t kind, const PropertyTable* table, const VariableReference* reference)
        : KindedItem<Derived, State>(kind, table) {
        this->m_reference.Init();
        if (reference != nullptr)
            this->m_reference.Assign(*reference);
    }
};

// A cell by its list's variable (unset for a cell of a nested list, which
// its parent chain reaches), column and line. Two cells are the same when
// they are at one place of one list: the item compares the lists.
struct ListCellItemState {
    VariableReference m_reference;
    int16_t m_column = 0;
    int32_t m_line = 0;
    bool operator==(const ListCellItemState& other) const {
        return m_column == other.m_column && m_line == other.m_line;
    }
};

class ListCellItem : public ListPlaceItem<ListCellItem, ListCellItemState> {
public:
    explicit ListCellItem(const ListCellItemState& state);
    ListCellItem(const VariableReference* reference, int16_t column, int32_t line);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    // The list the cell belongs to; null when it cannot be reached.
    ListObject* GetList(ItemAddress* address, bool forChange);
    const VariableReference& Reference() const { return m_reference; }
    int16_t Column() const { return m_column; }
    int32_t Line() const { return m_line; }
};

struct ListColumnItemState {
    VariableReference m_reference;
    int16_t m_column = 0;
    bool operator==(const ListColumnItemState& other) const { return m_column == other.m_column; }
};

class ListColumnItem : public ListPlaceItem<ListColumnItem, ListColumnItemState> {
public:
    explicit ListColumnItem(const ListColumnItemState& state);
    ListColumnItem(const VariableReference* reference, int16_t column);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    // The list of the column; null when it cannot be reached.
    ListObject* GetList(ItemAddress* address, bool forChange);
    int16_t Column() const { return m_column; }
};

NotationItem* MakeListColumnItem(const VariableReference* reference, int16_t column, NotationItem* parent,
                                 int16_t code);
// The columns group of a list variable: its item and the child of code 624.
NotationItem* MakeListColumnsGroupItem(const VariableReference& reference);

// A new cell item; without a parent a set reference gets its variable's
// item as parent.
NotationItem* MakeListCellItem(const VariableReference* reference, int16_t column, int32_t line,
                               NotationItem* parent, int16_t code);
// The list of the nested cells from the item outward; null when a step
// fails.
ListObject* ResolveNestedCellList(NotationItem* item, ItemAddress* address, bool forChange);
// The cell that the two arguments of a call name in the list, as an
// object (holding null when they name none).
void MakeCellItemFromArguments(NotationItem* item, const ItemAddress& address,
                               const VariableReference* reference, ListObject* list,
                               NotationCallRecord& record, ValueCell& result);
// The properties 620 to 625 of a list.
int16_t AnswerListProperty(NotationItem* item, const ItemAddress& address, const VariableReference* reference,
                           ListObject* list, int16_t property, int16_t code2, int16_t code3,
                           NotationCallRecord& record, ValueCell& result);
