// ToolbarItem: the record of one item of a toolbar (a separator, a button
// or a list field), as toolbar classes store it and toolbars are built from
// it. It lives with the class store, below the stores of toolbar classes
// and the toolbars that read it.
//
// The type says what the item is: 1 separator, 2 push button, 3 check
// button (stays down when pressed), 4 radio button (one of a group of
// adjacent radio buttons), 5 list field (a combo box showing a list). A
// button's number is its icon (0: none). The method is a class name text
// naming what the item runs; a method number of 11000 or more stands for
// a built-in command.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

// Item types.
constexpr int16_t ToolbarSeparator = 1;
constexpr int16_t ToolbarPushButton = 2;
constexpr int16_t ToolbarCheckButton = 3;
constexpr int16_t ToolbarRadioButton = 4;
constexpr int16_t ToolbarListField = 5;
constexpr int16_t FirstToolbarItemKind = ToolbarSeparator;
constexpr int16_t LastToolbarItemKind = ToolbarListField;
// The type whose width can be set.
constexpr int16_t ToolbarItemKindWide = ToolbarListField;
// Default widths in pixels.
constexpr int16_t ToolbarSeparatorWidth = 5;
constexpr int16_t ToolbarButtonWidth = 24;
constexpr int16_t ToolbarListFieldWidth = 70;
// The longest tip text.
constexpr int16_t ToolbarTipLength = 80;

// The default width of an item type; 0 for a type outside 1 to 5.
constexpr int16_t ToolbarDefaultWidth(int16_t type) {
    if (type == ToolbarSeparator)
        return ToolbarSeparatorWidth;
    if (type >= ToolbarPushButton && type <= ToolbarRadioButton)
        return ToolbarButtonWidth;
    if (type == ToolbarListField)
        return ToolbarListFieldWidth;
    return 0;
}

struct ToolbarItem {
    int16_t type = 0;
    // The icon id of a button (0: no icon).
    int16_t number = 0;
    // Items are found by their name.
    String255 name;
    // The button's caption.
    String255 text;
    // For a list field: the name of the list variable it shows.
    String255 listName;
    // The disabled (greyed), down (a check button) and selected (a radio
    // button) flags: bits 0, 1 and 2 of the stored flags.
    uint8_t disabled = 0;
    uint8_t down = 0;
    uint8_t selected = 0;
    int16_t width = 0;
    // What the item runs, as a class name text.
    String255 method;
    // The tip shown while the pointer rests on the item.
    CountedText<ToolbarTipLength> tip;

    // Empties the record.
    void Init() { *this = ToolbarItem(); }
    // Empties the record and makes it an item of the type (with the type's
    // default width) and icon number.
    void InitAs(int16_t newType, int16_t newNumber) {
        Init();
        SetType(newType);
        number = newNumber;
    }
    // Sets the type and the type's default width (a type outside 1 to 5
    // keeps the width).
    void SetType(int16_t newType) {
        type = newType;
        if (int16_t w = ToolbarDefaultWidth(newType); w != 0)
            width = w;
    }
};
