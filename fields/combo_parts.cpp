#include "fields/combo_parts.h"

#include "fields/combo_control.h"

ComboListPart::ComboListPart(int16_t identifier, ComboControl* combo, Rect rect)
    : ListFieldBase(identifier, combo, rect) {}

ComboControl* ComboListPart::Combo() const {
    return static_cast<ComboControl*>(m_parent);
}

int16_t ComboListPart::MeasuredLineHeight() {
    if (m_lineHeight <= 0)
        MeasureLines();
    return m_lineHeight;
}

ComboEntryFieldPart::ComboEntryFieldPart(int16_t identifier, ComboControl* combo, Rect rect)
    : TextEditControl(identifier, combo, rect) {
    SetAutoScroll(true);
}
