// The toolbars on screen as notation reaches them: the toolbar hosts (the
// four dock areas of the main window, group 653 of the application item),
// an installed toolbar (one toolbar panel in a dock area's part, or the
// toolbar of a window, member 230 of a window) and one control of it (a
// button or a list field, numbered by its line of the toolbar's items).
//
// The items keep the part and panel they stand for with the serial numbers
// those objects had, and test them before every request: a toolbar that was
// closed leaves its items answering their base properties only.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class ToolbarPanel;
class ToolbarPart;
class VisualObject;
class WindowInstance;

constexpr int32_t NotationToolbarHostKind = 39;
constexpr int32_t NotationInstalledToolbarItem = 40;
constexpr int32_t NotationToolbarControlItem = 41;
// The toolbar hosts of the application item, the toolbars of a host, the
// toolbar of a window and the controls of a toolbar.
constexpr int16_t GroupToolbarHosts = 653;
constexpr int16_t GroupHostToolbars = 211;
constexpr int16_t MemberWindowToolbar = 230;
constexpr int16_t GroupToolbarControls = 234;

// A live object of a toolbar: its pointer and the serial it had.
struct ToolbarObjectLink {
    void* object = nullptr;
    uint32_t serial = 0;
};
// The object while it lives, else null.
void* LiveToolbarObject(const ToolbarObjectLink& link);

// What the three kinds keep: their number (a dock area, a toolbar of a
// part, a line of a toolbar's items), the part and, but for a host, the
// toolbar panel. Two items of a kind are the same by their number.
struct ToolbarItemState {
    int16_t m_number = 0;
    ToolbarObjectLink m_panel;
    ToolbarObjectLink m_part;
    bool operator==(const ToolbarItemState& other) const { return m_number == other.m_number; }
};

template <class Derived> class ToolbarObjectItem : public KindedItem<Derived, ToolbarItemState> {
public:
    // An item that carries no code is written as its number.
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override {
        return this->WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(this->m_number));
    }
    int16_t Number() const { return this->m_number; }
    ToolbarPanel* Panel() const { return static_cast<ToolbarPanel*>(LiveToolbarObject(this->m_panel)); }
    ToolbarPart* Part() const { return static_cast<ToolbarPart*>(LiveToolbarObject(this->m_part)); }

protected:
    ToolbarObjectItem(int32_t kind, const PropertyTable* table, const ToolbarItemState& state)
        : KindedItem<Derived, ToolbarItemState>(kind, table, state) {}
};

class ToolbarHostItem : public ToolbarObjectItem<ToolbarHostItem> {
public:
    explicit ToolbarHostItem(const ToolbarItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
};

class InstalledToolbarItem : public ToolbarObjectItem<InstalledToolbarItem> {
public:
    explicit InstalledToolbarItem(const ToolbarItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
};

class ToolbarControlItem : public ToolbarObjectItem<ToolbarControlItem> {
public:
    explicit ToolbarControlItem(const ToolbarItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
};

// A host item of dock area number (1 top, 2 bottom, 3 left, 4 right) with
// the area's part; without a parent it hangs from the toolbar hosts of a
// new application item.
NotationItem* MakeToolbarHostItem(int16_t number, NotationItem* parent, int16_t code);
// An installed toolbar item; a code of 0 becomes 230 unless it is a
// member of a group. Without a parent it hangs from group 211 of a new host
// item of number 0.
NotationItem* MakeInstalledToolbarItem(ToolbarPart* part, ToolbarPanel* panel, int16_t number,
                                       NotationItem* parent, int16_t code, bool groupMember);
// A toolbar control item; without a parent it hangs from group 234 of a new
// installed toolbar item of the toolbar.
NotationItem* MakeToolbarControlItem(ToolbarPart* part, ToolbarPanel* panel, int16_t number,
                                     NotationItem* parent, int16_t code);
// The visual object of the control (by its line in the toolbar's items), or
// null.
VisualObject* FindToolbarControlObject(ToolbarControlItem& item);

// Member 230 of a window: its toolbar, read only.
int16_t AnswerWindowToolbar(WindowInstance& window, NotationItem* item, int16_t code2, int16_t code3,
                            NotationCallRecord& record, ValueCell& result);

// Registers the toolbar hosts group of the application item.
void RegisterToolbarItems();
