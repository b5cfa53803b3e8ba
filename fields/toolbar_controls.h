// The controls of a toolbar panel: ToolbarButton, a button control for the
// push, check and radio buttons of a toolbar (and, in design mode, the
// placeholder of a separator), and ToolbarField, a combo box field in the
// pop-up style that shows the lines of a list variable. Both remember what
// their item runs, the item's row and its tip, and run through their
// panel (ToolbarPanel::RunItem).
//
// MakeToolbarControl makes the control of one item: a button of the
// item's type and icon, captioned when the part shows large buttons, down
// for a check button with the down flag, selected for the first flagged
// radio button of its group; or a list field bound to the item's list
// name, hidden on vertical docks. Outside design mode an item with the
// disabled flag makes a disabled control.
#pragma once

#include <cstdint>

#include "core/host/toolbar_services.h"
#include "fields/button_control.h"
#include "fields/combo_fields.h"
#include "windows/toolbar_panel.h"

// The button mode of the separator placeholder: drawn by the panel, never
// by the button.
constexpr int16_t ToolbarPlaceholderMode = 4;

class ToolbarButton : public ButtonControl, public ToolbarControl {
public:
    ZERVA_ALLOCATED_CLASS
    ToolbarButton(int16_t mode, int32_t iconId, int32_t ident, ToolbarPanel* panel, Rect rect);

    void GetTip(CountedString& out) const override { out.Copy(m_tip); }
    void SetTip(const CountedString& tip) override { m_tip.Copy(tip); }
    void SetMethodAddress(const ToolbarMethodAddress& address) override { m_method = address; }
    const ToolbarMethodAddress& MethodAddress() const override { return m_method; }
    void Run() override;

    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // In design mode a press selects and drags the item.
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;

    int32_t m_row = 0;

private:
    ToolbarPanel* m_panel;
    ToolbarMethodAddress m_method;
    CountedText<80> m_tip;
};

class ToolbarField : public ComboBoxField, public ToolbarControl {
public:
    ZERVA_ALLOCATED_CLASS
    // Bound to the list when the name is not empty.
    ToolbarField(const CountedString& listName, int32_t ident, ToolbarPanel* panel, Rect rect,
                 Library* library);

    // Binds the field to the list variable of the name (relative to the
    // library when it is open, else the current library), then loads its
    // lines.
    void BindList(const CountedString& name, Library* library);
    bool IsBound() const { return m_bound; }
    // When the bound variable holds a list, its lines are shown through the
    // text as their calculation, or, when the text is empty, through the
    // variable behind the list's first column, evaluated where the list
    // variable lives.
    void LoadList(const CountedString& text);
    // The column of the bound reference (its field number).
    int16_t Column() const { return m_column; }

    // Keeps the line shown: -1 takes the combo's own selection; otherwise
    // the list's current line becomes the selected line, and a list
    // without one is given the selected line back (when it still has it).
    void KeepSelectedLine();
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // In design mode a press selects the item and drags or resizes it.
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;
    // In design mode the arrow, and over the sizing bar of the selected
    // field the sizing cursor.
    void UpdateCursor(Point point) override;

    void GetTip(CountedString& out) const override { out.Copy(m_tip); }
    void SetTip(const CountedString& tip) override { m_tip.Copy(tip); }
    void SetMethodAddress(const ToolbarMethodAddress& address) override { m_method = address; }
    const ToolbarMethodAddress& MethodAddress() const override { return m_method; }
    void Run() override;

    int32_t m_row = 0;
    // The line shown in the entry part; -1: the combo's own selection.
    int32_t m_selectedLine = -1;

private:
    ToolbarPanel* m_panel;
    ToolbarMethodAddress m_method;
    CountedText<80> m_tip;
    bool m_bound = false;
    int16_t m_column = 0;
};

// What an item runs, from its method text (empty when the text names no
// method of the library or the program).
ToolbarMethodAddress ResolveItemMethod(const ToolbarItem& item, Library* library);

// The control of one item (see ToolbarServiceTable::makeControl).
VisualObject* MakeToolbarControl(ContainerObject& panel, const ToolbarItem& item,
                                 const ToolbarControlSetup& setup, const Rect& rect);
