// The list part and the typed entry part of a combo control.
//
// The list part is a list box field that the combo drops and closes: it
// keeps lines of its own until a combo box field gives it the lines of a
// list variable, and a combo in the pop-up mode drops it into the program's
// drop-down area instead of below itself. The typed entry part is an entry
// field that scrolls sideways as it is typed.
#pragma once

#include <cstdint>

#include "fields/entry_field.h"
#include "fields/list_fields.h"

class ComboControl;

class ComboListPart : public ListBoxField {
public:
    ComboListPart(int16_t identifier, ComboControl* combo, Rect rect);
    ~ComboListPart() override;

    ComboControl* Combo() const;
    // The list's line height (measured from its font first when unknown).
    int16_t MeasuredLineHeight();

    // Show: the part is moved into the drop-down area, which is placed at
    // the rectangle (the part fills it one pixel in from each side), and
    // shown. Hide: the area is hidden, the combo invalidated and the part
    // given back to the combo.
    void ShowDropDown(bool show, Rect rect);
    bool IsDroppedDown() const { return m_droppedDown; }
    // The part taken back from the drop-down area without drawing (the
    // combo is going).
    void TakeBackFromDropDown();

    // Always its combo's list, also while it is in the drop-down area.
    bool IsComboList() const override { return true; }

protected:
    bool IsComboListPart() const override { return true; }
    bool ComboSelectsImmediately() const override;

private:
    // The combo that owns the part (its parent, except while the part is
    // in the drop-down area).
    ComboControl* m_combo;
    bool m_droppedDown = false;
};

class ComboEntryFieldPart : public EntryField {
public:
    ComboEntryFieldPart(int16_t identifier, ComboControl* combo, Rect rect);
};
