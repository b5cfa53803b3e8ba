// The button fields of a window: check boxes and radio buttons bound to a
// variable, and push buttons (with the press area, the push button of
// style 4), each in a text form on the text button control and an icon
// form on the icon button control.
//
// A check box stores 1 or 0, a radio button the 0-based place of the
// checked button in its group (a run of neighbouring radio buttons started
// by one with the group-start flag); each stores only a value that differs
// from the variable's, and shows the variable's value again when the data
// changes. A push button carries a button kind (1 the default button, 2 the
// cancel button, 0 an ordinary one, up to 19): while enabled and visible
// the default and cancel buttons take their container's slots, and a click
// on a button of kind k sets the application's event code value to
// 5000 + k, which the window reports in place of the click's own code. A
// disabled push button that is not drawn greyed is hidden, unless setting
// 15 of its library is on.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/button_control.h"
#include "fields/field_binding.h"
#include "fields/text_button_control.h"

class ContainerObject;

// The button kinds with a role in their container.
constexpr int16_t ButtonKindDefault = 1;
constexpr int16_t ButtonKindCancel = 2;
constexpr int16_t LastButtonKind = 19;
// The event code value a click on a push button of button kind k gives:
// this plus k.
constexpr int32_t PushButtonEventCodeBase = 5000;
// The library setting that keeps a disabled push button shown.
constexpr int16_t LibrarySettingShowDisabledButtons = 15;

// What the two forms of button differ in, by control.
inline bool DrawsGreyed(const TextButtonControl& control) {
    return control.RedrawsOnEnable();
}
inline bool DrawsGreyed(const ButtonControl& control) {
    return control.DrawsGreyed();
}
inline void SetDrawsGreyed(TextButtonControl& control, bool on) {
    control.SetRedrawOnEnable(on);
}
inline void SetDrawsGreyed(ButtonControl& control, bool on) {
    control.SetDrawGreyed(on);
}
inline void SetCheckedSilently(TextButtonControl& control, int32_t value) {
    control.SetCheckedValue(value);
}
inline void SetCheckedSilently(ButtonControl& control, int32_t value) {
    control.SetCheckedFromValue(value);
}
inline void LayOutAfterText(TextButtonControl&) {}
inline void LayOutAfterText(ButtonControl& control) {
    control.Relayout();
}

// The event kind and code the field's event gives; false when the field is
// not to work on it (an earlier handler produced a result, or kind 0).
bool FieldEventInfo(VisualObject& field, PendingAction& action, const ActionResult& result, int32_t& kind,
                    int32_t& code);
// Whether setting 15 of the library of the field's window class is on.
bool ShowsDisabledButtons(const VisualObject& field);
// A click on a push button of the kind: the application's event code value
// becomes 5000 + kind.
void ReportPushButtonClick(int16_t kind);
// Stores a button's new value as a number; in the record-navigation wait an
// indexed main-file field becomes the search variable; the window writes an
// open line back, and the list-line fields that follow show their data.
void StoreButtonValue(VisualObject& field, FieldBinding& binding, FieldLineScope& scope, int32_t value);
// The button leaves whichever of its container's default, current-default
// and cancel slots holds it; or takes the empty slots of its button kind.
void LeaveButtonSlots(VisualObject& button);
void TakeButtonSlots(VisualObject& button, int16_t kind);

// Check boxes and radio buttons of either form.
template <class Control> class CheckedButtonField : public DataField<Control> {
public:
    template <class... Arguments>
    CheckedButtonField(bool radio, Arguments&&... arguments)
        : DataField<Control>(static_cast<Arguments&&>(arguments)...), m_radio(radio) {}

    bool IsRadio() const { return m_radio; }

    // Kinds 1 and 2 show the data again; kind 4 (a click) stores the
    // checked state or the group place; then the control's own handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        int32_t kind = 0, code = 0;
        if (FieldEventInfo(*this, action, result, kind, code)) {
            if (kind == 1 || kind == 2)
                OnDataChanged(true);
            else if (kind == 4)
                StoreValue();
        }
        Control::HandleEvent(action, result);
    }

    void OnDataChanged(bool full) override {
        FieldLineScope scope(*this, this->m_binding);
        String255 text;
        if (this->m_binding.EvaluateText(*this, text)) {
            this->SetText(text, full);
            LayOutAfterText(*this);
        }
        if (!this->m_binding.IsBound())
            return;
        int32_t value = this->m_binding.ReadInteger();
        if (!full)
            SetCheckedSilently(*this, value);
        else if (m_radio)
            this->SetChecked(PlaceInGroup(this) == value);
        else
            this->SetChecked(value != 0);
    }

    // The value the button shows: 1 or 0 for a check box; for a radio
    // button the place of its group's checked button, -1 when none is.
    int32_t ShownValue() const {
        if (!m_radio)
            return this->IsChecked() ? 1 : 0;
        VisualObject *first = nullptr, *last = nullptr;
        this->GetRadioGroup(first, last);
        for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
            if (static_cast<Control*>(other)->IsChecked())
                return PlaceInGroup(static_cast<Control*>(other));
            if (other == last)
                break;
        }
        return -1;
    }

protected:
    bool DisabledByMode(int16_t mode) override {
        return IsDisabledByModeRule(FieldModeRule::Button, this->BasicFacts(mode));
    }

private:
    // The steps back to the group's first button: the walk stops at a
    // group start or at a sibling that is no radio button of the group.
    static int32_t PlaceInGroup(const Control* button) {
        VisualObject *first = nullptr, *last = nullptr;
        button->GetRadioGroup(first, last);
        return PlaceInRadioGroup(button, first);
    }

    void StoreValue() {
        FieldBinding& binding = this->m_binding;
        if (!binding.IsBound() || this->IsDisabled())
            return;
        FieldLineScope scope(*this, binding);
        int32_t current = binding.ReadInteger();
        int32_t value = ShownValue();
        if (value >= 0 && value != current)
            StoreButtonValue(*this, binding, scope, value);
    }

    bool m_radio;
};

// Push buttons of either form.
template <class Control> class PushButtonFieldBase : public DataField<Control> {
public:
    using DataField<Control>::DataField;

    int16_t ButtonKind() const { return m_buttonKind; }
    void SetButtonKind(int16_t kind) { m_buttonKind = kind; }
    void SetActiveWhenNotEntering(bool on) { m_activeWhenNotEntering = on; }
    void SetActiveWhileEntering(bool on) { m_activeWhileEntering = on; }
    void SetNeedsCurrentRecord(bool on) { m_needsCurrentRecord = on; }
    bool IsActiveWhenNotEntering() const { return m_activeWhenNotEntering; }
    bool IsActiveWhileEntering() const { return m_activeWhileEntering; }
    bool NeedsCurrentRecord() const { return m_needsCurrentRecord; }

    // A click (kind 4) on an enabled button of a kind above 0 sets the
    // application's event code value; then the control's own handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        int32_t kind = 0, code = 0;
        if (FieldEventInfo(*this, action, result, kind, code) && kind == 4 && m_buttonKind > 0 &&
            !this->IsDisabled())
            ReportPushButtonClick(m_buttonKind);
        Control::HandleEvent(action, result);
    }

    // Only the text calculation shows.
    void OnDataChanged(bool full) override {
        String255 text;
        if (this->m_binding.EvaluateText(*this, text)) {
            this->SetText(text, full);
            LayOutAfterText(*this);
        }
    }

protected:
    bool DisabledByMode(int16_t mode) override {
        FieldModeFacts facts;
        facts.mode = mode;
        facts.buttonKind = m_buttonKind;
        facts.activeWhenNotEntering = m_activeWhenNotEntering;
        facts.activeWhileEntering = m_activeWhileEntering;
        facts.needsCurrentRecord = m_needsCurrentRecord;
        if (m_needsCurrentRecord) {
            FieldWindow* window = FindFieldWindow(*this);
            facts.hasCurrentRecord = window != nullptr && window->HasCurrentRecord();
        }
        return IsDisabledByModeRule(FieldModeRule::PushButton, facts);
    }
    bool IsHidden(bool disabled) const override {
        if (this->IsHiddenInChain())
            return true;
        return disabled && !DrawsGreyed(*this) && !ShowsDisabledButtons(*this);
    }
    // An enabled, visible button takes its slots; any other leaves them.
    void AfterStateApplied() override {
        if (!this->IsDisabled() && this->IsVisible())
            TakeButtonSlots(*this, m_buttonKind);
        else
            LeaveButtonSlots(*this);
    }

private:
    int16_t m_buttonKind = 0;
    bool m_activeWhenNotEntering = false;
    bool m_activeWhileEntering = false;
    bool m_needsCurrentRecord = false;
};

class CheckBoxField : public CheckedButtonField<TextButtonControl> {
public:
    CheckBoxField(int16_t identifier, ContainerObject* container, Rect rect)
        : CheckedButtonField(false, TextButtonCheckBox, identifier, container, rect) {}

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};

class RadioButtonField : public CheckedButtonField<TextButtonControl> {
public:
    RadioButtonField(int16_t identifier, ContainerObject* container, Rect rect)
        : CheckedButtonField(true, TextButtonRadio, identifier, container, rect) {}

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};

// The icon forms take the focus unless the window's library asks for the
// flat look.
class IconCheckBoxField : public CheckedButtonField<ButtonControl> {
public:
    IconCheckBoxField(int16_t identifier, ContainerObject* container, Rect rect, int32_t iconId);

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};

class IconRadioButtonField : public CheckedButtonField<ButtonControl> {
public:
    IconRadioButtonField(int16_t identifier, ContainerObject* container, Rect rect, int32_t iconId);

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};

// Style 0, 1 for the default button, 4 for the press area.
class PushButtonField : public PushButtonFieldBase<TextButtonControl> {
public:
    PushButtonField(int16_t style, int16_t identifier, ContainerObject* container, Rect rect)
        : PushButtonFieldBase(style, identifier, container, rect) {}

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};

// Mode 0, 1 for the default button.
class IconPushButtonField : public PushButtonFieldBase<ButtonControl> {
public:
    IconPushButtonField(int16_t mode, int16_t identifier, ContainerObject* container, Rect rect,
                        int32_t iconId);

    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;
};
