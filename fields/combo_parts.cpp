#include "fields/combo_parts.h"

#include "fields/combo_control.h"

ComboListPart::ComboListPart(int16_t identifier, ComboControl* combo, Rect rect)
    : ListFieldBase(identifier, combo, rect) {}

ComboControl* ComboListPart::Combo() const {
    return static_cast<ComboControl*>(m_parent);
}

void ComboListPart::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                               bool doubleClick, ActionResult& result) {
    int32_t origin = ScrolledOriginV();
    if (origin < 1)
        row += 1 - origin;
    ListFieldBase::TrackMouse(phase, point, column, row, keys, doubleClick, result);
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
