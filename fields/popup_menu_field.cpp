/*
 * Finds the menu a name stands for, and lets a field's menu be worked by mouse and by key.
 * FindKeyTarget tells whether the field wants a key, and HandleEvent then acts on it. A mnemonic
 * goes through TrackMouse like a press, so its choice is re-typed and aimed at the field; a
 * command key skips the menu and its action becomes the result as it is.
 */
#include "fields/popup_menu_field.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/field_properties.h"
#include "library/store/library.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "core/text/menu_line_text.h"
#include "shell/native_windows/mouse_tracking.h"

bool OpenMenuByName(MenuRef& menu, Library* library, const CountedString& name) {
    // Positions count from 1. A lone "*" is too short for a number and is looked up in the library
    // like any other name.
    if (name.Length() >= 2 && name.At(1) == '*') {
        int32_t number = 0;
        for (int i = 2; i <= name.Length(); ++i) {
            // One bad character or one digit too many refuses the whole name. "*123" builds up 1,
            // 12, 123, while "*12a" returns false.
            if (i > 1 + MaximumMenuCommandDigits || name.At(i) < '0' || name.At(i) > '9')
                return false;
            number = number * 10 + (name.At(i) - '0');
        }
        // The menu is opened into a local reference and assigned only on success, so a failure
        // leaves the caller's menu alone.
        MenuRef opened;
        if (!opened.OpenBuiltIn(number))
            return false;
        menu.Assign(opened);
        return true;
    }
    int32_t item = 0, type = 0;
    // The null test comes first and guards the lookup; an item of another class type is refused
    // even when the name matches.
    if (library == nullptr || !library->FindItem(name, item, type, true, true) || type != ClassTypeMenu)
        return false;
    MenuRef opened;
    if (!opened.OpenNamed(library, item))
        return false;
    menu.Assign(opened);
    return true;
}

void PopupMenuField::OnDataChanged(bool) {
    if (Menu().IsSet())
        Menu().Rebuild();
}

void PopupMenuField::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                                bool doubleClick, ActionResult& result) {
    PopupMenuControl::TrackMouse(phase, point, column, row, keys, doubleClick, result);
    if (result.Action() == nullptr)
        return;
    // The action is taken out of the result, re-typed and put back. The cast follows the re-typing
    // so that it looks at what the pointer holds by then.
    std::unique_ptr<PendingAction> chosen = result.Take();
    EventObject::RetypeAction(EventNavigationResult, chosen);
    if (auto* event = dynamic_cast<EventObject*>(chosen.get()))
        event->SetTarget(this, true);
    result.Replace(std::move(chosen));
}

bool PopupMenuField::IsMnemonicKey(uint32_t key) const {
    // Control together with Alt does not count as a mnemonic. The cheap tests on the key come
    // before the lookup in the menu.
    KeyCode code{key};
    return code.IsCharacter() && code.HasAlt() && !code.HasControl() &&
           InstalledMenus().HasMnemonic(const_cast<PopupMenuField*>(this)->Menu().Instance(), key);
}

void PopupMenuField::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    // The parent is asked last, so it prepares the menu only for a key this field could really
    // use. A result already set by someone else is left alone.
    if (event != nullptr && event->Type() == EventKey && !result.IsSet() && !m_disabled && Menu().IsSet() &&
        (m_parent == nullptr || m_parent->PrepareContextMenu(static_cast<int16_t>(Menu().Instance())))) {
        uint32_t key = event->Value2();
        if (IsMnemonicKey(key)) {
            // The point can be 0,0 because the control's tracking ignores it and anchors the menu
            // to the face.
            TrackMouse(TrackPressed, Point{0, 0}, 0, 0, 0, false, result);
            // Closing the menu without a choice still marks the key as handled, so that it isn't
            // offered further.
            if (!result.IsSet())
                result.SetHandled();
            return;
        }
        if (std::unique_ptr<PendingAction> chosen = InstalledMenus().HandleCommand(Menu().Instance(), key)) {
            result.Replace(std::move(chosen));
            return;
        }
    }
    PopupMenuControl::HandleEvent(action, result);
}

VisualObject* PopupMenuField::FindKeyTarget(uint32_t key) {
    // The parent is not asked here; HandleEvent does that before it acts on the key.
    if (!m_enterable || m_disabled || !IsShowing() || !Menu().IsSet())
        return nullptr;
    if (IsMnemonicKey(key))
        return this;
    // The probe's action goes at once.
    return InstalledMenus().HandleCommand(Menu().Instance(), key) != nullptr ? this : nullptr;
}

bool PopupMenuField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                    NotationCallRecord* call, ValueCell* result) {
    return AccessPopupMenuProperty(*this, item, property, operation, flag, call, result);
}
