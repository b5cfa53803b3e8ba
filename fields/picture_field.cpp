/*
 * Carries a picture between a bound data value and the control's m_text. OnDataChanged reads the
 * value and shows it; StorePicture writes the shown bytes back, then reads them again and
 * refreshes dependent fields. A class picture overrides both directions: it is what gets shown,
 * and storing is refused. SamePicture serves both ways, sparing a redraw when loading and deciding
 * the value-changed flag when storing.
 */
#include "fields/picture_field.h"

#include <cstring>

#include "core/host/action_result.h"
#include "core/host/ui_component_drawing.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "fields/button_fields.h"
#include "fields/field_properties.h"

namespace {

// Equal bytes, or one object of a UI component by its library's answer.
bool SamePicture(const uint8_t* first, int32_t firstLength, const uint8_t* second, int32_t secondLength) {
    // Different lengths settle the answer without asking the library. Two empty pictures are
    // equal, and testing for 0 first keeps null pointers out of memcmp.
    if (firstLength != secondLength)
        return false;
    return firstLength == 0 || std::memcmp(first, second, static_cast<size_t>(firstLength)) == 0 ||
           UiComponentDrawing().sameObject(first, static_cast<uint32_t>(firstLength), second,
                                           static_cast<uint32_t>(secondLength));
}

} // namespace

// The bytes are copied, and must not lie in m_classPicture itself, which is emptied first. The new
// picture appears at the next OnDataChanged.
void PictureField::SetClassPicture(const uint8_t* bytes, int32_t length) {
    m_hasClassPicture = bytes != nullptr && length > 0;
    m_classPicture.Resize(0);
    if (m_hasClassPicture) {
        if (!m_classPicture.Resize(length))
            FatalOutOfMemory();
        m_classPicture.SetLength(length);
        std::memcpy(m_classPicture.Data(), bytes, static_cast<size_t>(length));
        SetDisabled(true);
    }
}

bool PictureField::DisabledByMode(int16_t mode) {
    return m_hasClassPicture || IsDisabledByModeRule(FieldModeRule::Picture, BasicFacts(mode));
}

void PictureField::ApplyEnabled() {
    PictureControl::ApplyEnabled();
    if (m_hasClassPicture)
        m_disabled = 1;
}

void PictureField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0;
    if (FieldEventInfo(*this, action, result, kind, code)) {
        // Kind 3 with code 7 reloads the value, while kind 3 with code 4, say, stores it. Either
        // way the base control still gets the action afterwards.
        if (kind == 1 || kind == 2 || (kind == 3 && code == 7))
            OnDataChanged(true);
        else if (kind == 3)
            StorePicture();
    }
    PictureControl::HandleEvent(action, result);
}

void PictureField::StorePicture() {
    if (!m_binding.IsBound() || IsDisabled() || m_hasClassPicture ||
        FieldWindowModeOf(*this) == WindowModeImportExportWait)
        return;
    {
        // The inner block ends this line scope before OnDataChanged opens its own.
        FieldLineScope scope(*this, m_binding);
        const uint8_t* shown = m_text != nullptr ? m_text->Data() : nullptr;
        int32_t shownLength = m_text != nullptr ? m_text->Length() : 0;
        FullValueCell current;
        m_binding.ReadValue(TypeBinary27, current);
        const uint8_t* stored = nullptr;
        int32_t storedLength = 0;
        if (current.Type() == TypeBinary27)
            current.GetBytes(stored, storedLength);
        // The comparison needs the value read before StoreValue overwrites it. A value of another
        // type counts as an empty picture. The store below happens even when nothing differs.
        TheFieldValueChangedFlag().Set(!SamePicture(shown, shownLength, stored, storedLength));
        FullValueCell value;
        value.SetData(TypeBinary27, shown, shownLength, 0);
        m_binding.StoreValue(value);
        m_binding.RecordSearchVariable(FieldWindowModeOf(*this));
        scope.NotifyStored();
    }
    OnDataChanged(true);
    if (FieldWindow* window = FindFieldWindow(*this))
        window->RefreshDependentFieldsAfter(*this);
}

void PictureField::OnDataChanged(bool) {
    if (m_hasClassPicture) {
        SetPictureBytes(m_classPicture.Data(), m_classPicture.Length());
        return;
    }
    if (!m_binding.IsBound()) {
        SetPictureBytes(nullptr, 0);
        return;
    }
    FieldLineScope scope(*this, m_binding);
    bool read = scope.IsOpen();
    // Without an open line scope, a missing session or a failed status query still allows reading.
    // A status found with both flags false blanks the control.
    if (!read) {
        bool namesRecord = false, changed = false;
        int32_t count = 0;
        DataSession* session = CurrentDataSession();
        read = session == nullptr ||
               !session->GetRecordStatus(m_binding.DataName(), namesRecord, changed, count) || namesRecord ||
               changed;
    }
    if (!read) {
        SetPictureBytes(nullptr, 0);
        return;
    }
    FullValueCell value;
    m_binding.ReadValue(TypeBinary27, value);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (value.Type() == TypeBinary27)
        value.GetBytes(bytes, length);
    SetPictureBytes(bytes, length);
}

// An equal picture returns early, so a reload that changes nothing causes no redraw. The same
// holds for differing bytes of equal length that the component library calls one object.
void PictureField::SetPictureBytes(const uint8_t* bytes, int32_t length) {
    const uint8_t* shown = m_text != nullptr ? m_text->Data() : nullptr;
    int32_t shownLength = m_text != nullptr ? m_text->Length() : 0;
    if (SamePicture(shown, shownLength, bytes, length))
        return;
    if (length <= 0) {
        SetTextBlock(nullptr, true);
        return;
    }
    SetTextBytes(bytes, length, true);
}

bool PictureField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                  NotationCallRecord* call, ValueCell* result) {
    return AccessPictureProperty(*this, item, property, operation, flag, call, result);
}
