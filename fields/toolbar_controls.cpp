/*
 * Builds the live controls of a toolbar from its item records and gives them their toolbar
 * behaviour. MakeToolbarControl picks a button or a list field by the item's type, resolves the
 * item's method text to an address, sets state and flags, and realises the control before
 * returning it. Running either control passes its ident and stored address to the panel. A list
 * field binds to a list variable first, then loads its lines, and settles its shown line at each
 * paint. The panel's design flag, read on every mouse event, diverts presses from the controls to
 * the panel.
 */
#include "fields/toolbar_controls.h"

#include "core/host/action_result.h"
#include "core/host/toolbar_services.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/combo_parts.h"
#include "library/store/toolbar_item.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/mouse_tracking.h"
#include "windows/toolbar_design.h"

namespace {

int16_t ModeOfType(int16_t type) {
    switch (type) {
    case ToolbarCheckButton:
        return ButtonModeCheck;
    case ToolbarRadioButton:
        return ButtonModeRadio;
    case ToolbarSeparator:
        return ToolbarPlaceholderMode;
    default:
        return ButtonModePush;
    }
}

} // namespace

// The lookup writes to locals that are copied over only when it reports success, so a failed
// lookup returns the same default address as an empty method text.
ToolbarMethodAddress ResolveItemMethod(const ToolbarItem& item, Library* library) {
    ToolbarMethodAddress address;
    if (item.method.Length() == 0)
        return address;
    Library* found = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    if (ToolbarServices().resolveMethod(item.method, library, found, classItem, method)) {
        address.library = found;
        address.classItem = classItem;
        address.method = method;
    }
    return address;
}

ToolbarButton::ToolbarButton(int16_t mode, int32_t iconId, int32_t ident, ToolbarPanel* panel, Rect rect)
    : ButtonControl(mode, 0, iconId, static_cast<int16_t>(ident), panel, rect), m_panel(panel) {
    if (mode == ToolbarPlaceholderMode)
        SetFace(false);
}

void ToolbarButton::Run() {
    if (m_panel != nullptr)
        m_panel->RunItem(m_fieldId, m_method);
}

void ToolbarButton::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (ButtonMode() == ToolbarPlaceholderMode)
        return;
    ButtonControl::PaintSelf(cursor, piece, frameOnly);
}

ToolbarField::ToolbarField(const CountedString& listName, int32_t ident, ToolbarPanel* panel, Rect rect,
                           Library* library)
    : ComboBoxField(static_cast<int16_t>(ident), panel, rect, ComboEntryPopUp, true), m_panel(panel) {
    m_kindCode = ToolbarListFieldKind;
    if (listName.Length() != 0)
        BindList(listName, library);
}

// m_bound turns true only after the name has resolved, so a name that fails leaves an earlier
// binding and its lines as they were. LoadList depends on the data name set here and returns at
// once while m_bound is false.
void ToolbarField::BindList(const CountedString& name, Library* library) {
    ItemAddress scope;
    scope.m_library = library;
    VariableReference reference;
    reference.Init();
    if (ResolveVariableName(scope, name, reference, 0, true) == 0 || reference.IsUnset())
        return;
    Binding().SetDataName(reference);
    m_bound = true;
    m_column = reference.m_field;
    LoadList(String255());
}

void ToolbarField::LoadList(const CountedString& text) {
    if (!m_bound)
        return;
    VariableReference& reference = Binding().DataName();
    ListHandle list(&reference);
    ListObject* held = list.List();
    if (held == nullptr)
        return;
    String255 source;
    if (text.Length() != 0) {
        source.Copy(text);
    } else {
        // With no text given, the source is worked out from the list itself: the variable behind
        // column 1 is turned back into its name. If that column has no variable, source stays
        // empty and is still set as the line calculation.
        VariableReference column;
        column.Init();
        held->GetColumnSource(1, column);
        if (!column.IsUnset())
            GetVariableName(column, true, source, false);
    }
    ItemAddress scope;
    scope.m_library = reference.m_library;
    SetClassAddress(scope);
    SetLineCalculationText(source);
    ConfigureListPart();
    Invalidate(true, false);
}

void ToolbarField::KeepSelectedLine() {
    ComboListPart* part = ListPart();
    String255 text;
    if (m_selectedLine == -1) {
        // If GetSelectedLine leaves this at -1, m_selectedLine stays -1 and the next call asks the
        // combo again.
        int32_t line = -1;
        GetSelectedLine(line, text);
        m_selectedLine = line;
        EntryPart()->SetText(text, false);
        return;
    }
    ListHandle& lines = part->GetLineList();
    int32_t current = lines.CurrentLine();
    if (current > 0 && current <= part->LineCount()) {
        m_selectedLine = current;
        return;
    }
    if (m_selectedLine > 0 && m_selectedLine <= part->LineCount()) {
        lines.SetCurrentLine(m_selectedLine);
        ShowLine(m_selectedLine, false);
    }
}

void ToolbarField::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                 Rect clip) {
    // Has to come before the base paint, so that the line settled here is the one drawn.
    KeepSelectedLine();
    ComboBoxField::PaintContents(cursor, horizontal, vertical, piece, clip);
}

void ToolbarField::Run() {
    if (m_panel != nullptr)
        m_panel->RunItem(m_fieldId, m_method);
}

namespace {

// In design mode a press on a control selects and drags its item, and the
// control's own tracking is left out; false outside design mode.
bool TrackedInDesign(ToolbarPanel* panel, VisualObject* control, int16_t phase, Point point,
                     ActionResult& result) {
    if (panel == nullptr || panel->m_design == 0)
        return false;
    if (phase == TrackPressed || phase == TrackPressedExtending)
        panel->DesignPress(control, control->m_fieldId, point);
    // Every phase counts as handled in design mode, moves and releases included, though only a
    // press reaches the panel.
    result.SetHandled();
    return true;
}

} // namespace

void ToolbarButton::TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical,
                               uint32_t keys, bool doubleClick, ActionResult& result) {
    if (!TrackedInDesign(m_panel, this, phase, point, result))
        ButtonControl::TrackMouse(phase, point, horizontal, vertical, keys, doubleClick, result);
}

void ToolbarField::TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                              bool doubleClick, ActionResult& result) {
    if (!TrackedInDesign(m_panel, this, phase, point, result))
        ComboBoxField::TrackMouse(phase, point, horizontal, vertical, keys, doubleClick, result);
}

void ToolbarField::UpdateCursor(Point point) {
    if (m_panel == nullptr || m_panel->m_design == 0) {
        ComboBoxField::UpdateCursor(point);
        return;
    }
    // The sizing bar is the last 3 pixels inside the right edge: with m_rect.right at 120 it
    // covers x 117 to 119. Only x is tested, and only the selected item has a bar.
    bool onBar =
        m_panel->m_selectedItem == m_fieldId && point.x >= m_rect.right - 3 && point.x < m_rect.right;
    SetCursorShape(onBar ? CursorSizing : 1);
}

VisualObject* MakeToolbarControl(ContainerObject& container, const ToolbarItem& item,
                                 const ToolbarControlSetup& setup, const Rect& rect) {
    auto& panel = static_cast<ToolbarPanel&>(container);
    // A separator has a control only in design mode, so callers must accept null for this type.
    if (item.type == ToolbarSeparator && !setup.design)
        return nullptr;
    VisualObject* made = nullptr;
    ToolbarControl* control = nullptr;
    if (item.type == ToolbarListField) {
        // In design mode the list name is bound without a library, while the method text is still
        // resolved against setup.library.
        auto* field = new ToolbarField(item.listName, setup.ident, &panel, rect,
                                       setup.design ? nullptr : setup.library);
        field->SetMethodAddress(ResolveItemMethod(item, setup.library));
        if (IsVerticalToolbarSide(setup.side))
            field->SetVisible(false, false);
        made = field;
        control = field;
    } else {
        int32_t icon = item.type == ToolbarSeparator ? 0 : item.number;
        auto* button = new ToolbarButton(ModeOfType(item.type), icon, setup.ident, &panel, rect);
        if (item.type != ToolbarSeparator)
            button->SetMethodAddress(ResolveItemMethod(item, setup.library));
        if (!setup.design) {
            if (item.text.Length() != 0)
                button->SetText(item.text, false);
            button->SetTextShown(setup.largeButtons);
            button->Relayout();
            button->SetDrawGreyed(true);
        }
        if (item.type == ToolbarCheckButton && item.down != 0)
            button->SetChecked(true);
        if (item.type == ToolbarRadioButton) {
            button->SetGroupStart(setup.groupStart);
            button->SetChecked(setup.selected);
        }
        made = button;
        control = button;
    }
    if (setup.design) {
        made->m_noFocus = 1;
        made->m_noKeys = 1;
    }
    made->Realise();
    if (!setup.design && item.disabled != 0)
        made->SetDisabled(true);
    control->SetTip(item.tip);
    return made;
}
