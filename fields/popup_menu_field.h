// The pop-up menu field: a pop-up menu control on a window whose menu comes
// from a menu class or is a built-in menu.
//
// Alt with the mnemonic of the menu's title opens the menu as a press does;
// the command keys of the menu's lines choose their lines without it.
//
// The field holds no data of its own: showing its data again rebuilds its
// menu's lines from the menu's source, and its state follows the stored
// flags alone, whatever the window's mode. The line chosen from the menu
// comes back as an event of type 21 (a command line carried in it) aimed
// at the field, which the window reports as the field's menu choice.
#pragma once

#include <cstdint>

#include "fields/field_binding.h"
#include "fields/popup_controls.h"

class Library;

// Opens the menu the name names into the reference: "*" and a number, a
// built-in menu; else a menu class of the library. False when it names
// none (the reference is left as it was).
bool OpenMenuByName(MenuRef& menu, Library* library, const CountedString& name);

class PopupMenuField : public DataField<PopupMenuControl> {
public:
    PopupMenuField(int16_t identifier, ContainerObject* container, Rect rect)
        : DataField<PopupMenuControl>(identifier, container, rect) {}

    void OnDataChanged(bool full) override;
    // The control's tracking; a chosen line's action is re-typed 21 with
    // the field as its target.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // Keys of an enabled field whose parent lets its menu show: Alt with
    // the menu title's mnemonic opens the menu as a press would, any other
    // key is looked up among the command keys of the menu's lines, whose
    // action becomes the result. Then the control's own handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // The field, when it is enterable, enabled, showing and holds a menu,
    // for Alt with its title's mnemonic or a command key of its menu.
    VisualObject* FindKeyTarget(uint32_t key) override;
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

protected:
    bool DisabledByMode(int16_t) override { return false; }

private:
    // Whether the key is Alt with the title's mnemonic.
    bool IsMnemonicKey(uint32_t key) const;
};
