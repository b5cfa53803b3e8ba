// The list part and the typed entry part of a combo control.
//
// These are the least of the two parts: the list part is a list field base
// that the combo drops and closes, the typed entry part a text edit control
// that scrolls sideways as it is typed. The list box and entry fields take
// their place as the parts' bases once they exist.
#pragma once

#include <cstdint>

#include "fields/list_field_base.h"
#include "fields/text_edit_control.h"

class ComboControl;

class ComboListPart : public ListFieldBase {
public:
    ComboListPart(int16_t identifier, ComboControl* combo, Rect rect);

    ComboControl* Combo() const;
    // The rows the tracking reports count from 0 at the list's top line,
    // which shows line 1 (or the first line of the view).
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // The list's line height (measured from its font first when unknown).
    int16_t MeasuredLineHeight();
};

class ComboEntryFieldPart : public TextEditControl {
public:
    ComboEntryFieldPart(int16_t identifier, ComboControl* combo, Rect rect);
};
