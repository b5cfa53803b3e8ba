// The entry part of a combo whose entry only shows the chosen line: a text
// edit control that cannot be typed into (it stays disabled unless its
// combo is a typed entry, 1034), which paints the chosen text highlighted
// with a focus rectangle while its combo has the focus, and whose press
// toggles the combo's list (in the 3-D look the list's tracking then takes
// the press, so that dragging into the list and releasing chooses a line).
#pragma once

#include <cstdint>

#include "fields/text_edit_control.h"

class ComboControl;
class ComboListPart;

class ComboEditPart : public TextEditControl {
public:
    ComboEditPart(int16_t identifier, ComboControl* combo, ComboListPart* listPart, Rect rect);

    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    void UpdateScrollFlags() override;
    // The focus rectangle around the text area.
    virtual void DrawFocus(DrawingPort& port, Rect area);

    // The text area of a piece: less 2 pixels at the left and 1 at the top.
    static Rect TextArea(Rect piece);

private:
    ComboControl* Combo() const;
    // Whether the press is followed by the list's tracking: a guard set by
    // the press until its release.
    bool m_clickGuard = false;
    ComboListPart* m_listPart;
};
