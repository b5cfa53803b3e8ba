/*
 * Moves a combo's list part into and out of the shared drop-down area, and sets up the list and
 * typed entry parts. The flag m_droppedDown records that the area has the part; hiding, taking
 * back and destroying turn to the area only while it is set.
 */
#include "fields/combo_parts.h"

#include "fields/combo_control.h"
#include "fields/drop_down_area.h"

ComboListPart::ComboListPart(int16_t identifier, ComboControl* combo, Rect rect)
    : ListBoxField(identifier, combo, rect), m_combo(combo) {
    // Lines of its own until a combo box field gives it a list variable.
    SetLineList(nullptr, true);
    m_stale = 0;
}

ComboListPart::~ComboListPart() {
    if (m_droppedDown)
        TheDropDownArea().Release(this);
}

ComboControl* ComboListPart::Combo() const {
    return m_combo;
}

bool ComboListPart::ComboSelectsImmediately() const {
    return m_combo != nullptr && m_combo->HasImmediateSelection();
}

int16_t ComboListPart::MeasuredLineHeight() {
    if (m_lineHeight <= 0)
        MeasureLines();
    return m_lineHeight;
}

void ComboListPart::ShowDropDown(bool show, Rect rect) {
    DropDownArea& area = TheDropDownArea();
    if (show) {
        area.Show(this, m_combo, rect);
        m_droppedDown = true;
        return;
    }
    // A repeated hide ends here, so that the area is not hidden on behalf of a part that is not in
    // it.
    if (!m_droppedDown)
        return;
    area.Hide(this);
    m_droppedDown = false;
    if (VisualObject::IsVisualObject(m_combo))
        m_combo->Invalidate(true, true);
}

void ComboListPart::TakeBackFromDropDown() {
    if (!m_droppedDown)
        return;
    TheDropDownArea().Hide(this);
    m_droppedDown = false;
}

ComboEntryFieldPart::ComboEntryFieldPart(int16_t identifier, ComboControl* combo, Rect rect)
    : EntryField(identifier, combo, rect) {
    SetAutoScroll(true);
}
