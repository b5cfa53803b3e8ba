// Toolbar class items: a class that describes a toolbar (reached from its
// class item by code 230), and one item of it, a member of the toolbar
// class's items group 234.
//
// The items keep the class's identity (library, class, class type) and the
// item number only. Every request opens the class's method table and reads
// or writes the toolbar description it keeps (method/store/
// toolbar_class_storage.h), and closes it before answering; a class that is
// not live (class 0 or library closed) reads as an empty description and
// takes no change.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class Library;
struct ToolbarItem;

constexpr int32_t NotationToolbarClassItem = 42;
constexpr int32_t NotationToolbarButtonItem = 43;
// Properties of a toolbar class.
constexpr int16_t PropertyToolbarFlagA = 231;
constexpr int16_t PropertyToolbarItems = 234;
constexpr int16_t PropertyToolbarFlagB = 235;
constexpr int16_t PropertyToolbarName = 270;
constexpr int16_t PropertyToolbarNumber = 271;
// Properties of a toolbar item.
constexpr int16_t PropertyToolbarItemValue = 250;
constexpr int16_t PropertyToolbarItemText3 = 253;
constexpr int16_t PropertyToolbarItemText2 = 254;
constexpr int16_t PropertyToolbarItemText1 = 256;
constexpr int16_t PropertyToolbarItemKind = 257;
constexpr int16_t PropertyToolbarItemFlag1 = 258;
constexpr int16_t PropertyToolbarItemFlag2 = 259;
constexpr int16_t PropertyToolbarItemFlag3 = 260;
constexpr int16_t PropertyToolbarItemWidth = 261;
constexpr int16_t PropertyToolbarItemText4 = 262;
// The description of the add member of the items group.
constexpr int32_t TextAddToolbarItemDescription = 931;
// The width of a wide item lies in this range.
constexpr int16_t ToolbarItemWidthMinimum = 40;
constexpr int16_t ToolbarItemWidthMaximum = 450;

// A toolbar class by library and item number; its class type does not make
// two items of one class differ.
struct ToolbarClassItemState {
    Library* m_library;
    int32_t m_class;
    int32_t m_type;
    bool operator==(const ToolbarClassItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class;
    }
};

class ToolbarClassItem : public KindedItem<ToolbarClassItem, ToolbarClassItemState> {
public:
    explicit ToolbarClassItem(const ToolbarClassItemState& state);
    ToolbarClassItem(Library* library, int32_t classItem, int32_t classType);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int32_t ClassType() const { return m_type; }

private:
    struct OpenToolbar;
    static const PropertyRows<OpenToolbar>& Rows();
    int16_t AnswerItems(int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result);
};

struct ToolbarClassButtonItemState {
    Library* m_library;
    int32_t m_class;
    int32_t m_type;
    int16_t m_number;
    bool operator==(const ToolbarClassButtonItemState& other) const {
        return m_library == other.m_library && m_class == other.m_class && m_number == other.m_number;
    }
};

class ToolbarClassButtonItem : public KindedItem<ToolbarClassButtonItem, ToolbarClassButtonItemState> {
public:
    explicit ToolbarClassButtonItem(const ToolbarClassButtonItemState& state);
    ToolbarClassButtonItem(Library* library, int32_t classItem, int32_t classType, int16_t n);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    bool WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) override;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_class; }
    int16_t Number() const { return m_number; }

private:
    struct OpenButton;
    // Changes the item's record to an assigned value (as text and as a
    // number); false when the value is refused.
    using EntryChange = bool (*)(ToolbarItem& entry, const String255& text, int32_t value);
    static const PropertyRows<OpenButton>& Rows();
    PropertyAnswer AssignEntry(OpenButton& open, PropertyCall& call, EntryChange change);
};

// A new toolbar class item (code 0 becomes 230); without a parent it hangs
// from a class item of the class.
NotationItem* MakeToolbarClassItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int32_t classType, NotationItem* parent, int16_t code);
// A new toolbar item; without a parent it hangs from the items group (234)
// of a new toolbar class item.
NotationItem* MakeToolbarClassButtonItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                         int32_t classType, int16_t n, NotationItem* parent, int16_t code);

// Registers the toolbar of a class (child 230 of a class item).
void RegisterToolbarClassItems();
