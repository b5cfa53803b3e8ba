#include "fields/popup_menu_field.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "fields/field_properties.h"
#include "library/store/library.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/menu_line_text.h"

bool OpenMenuByName(MenuRef& menu, Library* library, const CountedString& name) {
    if (name.Length() >= 2 && name.At(1) == '*') {
        int32_t number = 0;
        for (int i = 2; i <= name.Length(); ++i) {
            if (i > 1 + MaximumMenuCommandDigits || name.At(i) < '0' || name.At(i) > '9')
                return false;
            number = number * 10 + (name.At(i) - '0');
        }
        MenuRef opened;
        if (!opened.OpenBuiltIn(number))
            return false;
        menu.Assign(opened);
        return true;
    }
    int32_t item = 0, type = 0;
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
    std::unique_ptr<PendingAction> chosen = result.Take();
    EventObject::RetypeAction(EventNavigationResult, chosen);
    if (auto* event = dynamic_cast<EventObject*>(chosen.get()))
        event->SetTarget(this, true);
    result.Replace(std::move(chosen));
}

bool PopupMenuField::AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                                    NotationCallRecord* call, ValueCell* result) {
    return AccessPopupMenuProperty(*this, item, property, operation, flag, call, result);
}
