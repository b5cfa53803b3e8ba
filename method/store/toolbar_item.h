// ToolbarItem: the record of one item of a toolbar (a button or another
// control), as toolbar classes store it and toolbars are built from it. It
// lives with the stores of toolbar classes, below the toolbars that read it.
//
// What the kinds, the value, the texts and the three flags mean belongs to
// the toolbars themselves; the stores of toolbar classes keep them as they
// are given.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

// Item kinds run from 1 to 5.
constexpr int16_t FirstToolbarItemKind = 1;
constexpr int16_t LastToolbarItemKind = 5;
// The kind whose width can be set.
constexpr int16_t ToolbarItemKindWide = 5;

struct ToolbarItem {
    int16_t kind = 0;
    int16_t value = 0;
    String255 name;
    String255 text1;
    String255 text2;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    uint8_t flag3 = 0;
    int16_t width = 0;
    String255 text3;
    CountedText<80> text4;

    // Empties the record.
    void Init() { *this = ToolbarItem(); }
    // Sets the kind and the kind's default width: 5 for kind 1, 24 for
    // kinds 2 to 4, 70 for kind 5.
    void SetKind(int16_t newKind) {
        kind = newKind;
        if (newKind == 1)
            width = 5;
        else if (newKind >= 2 && newKind <= 4)
            width = 24;
        else if (newKind == ToolbarItemKindWide)
            width = 70;
    }
};
