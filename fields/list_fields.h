// The list box field and the list part of the combo boxes: list fields that
// show the lines of a list variable.
//
// A list box field is bound to a list variable (its data name). Until a
// program gives it lines by text it takes the variable's own list at every
// resync, and each line shows the field's line calculation evaluated with
// that line in scope (a list-line scope), so that a calculation naming the
// list's columns reads the line being shown. Lines given by text
// (SetLinesFromText, AddLine) are the field's own and stay until the list
// is taken from the variable again.
//
// The list part of a combo box (fields/combo_parts.h) is a list box field
// that shows its list's own line texts when it has no data name.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "fields/field_binding.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"

class ListLineScope;

// The line count above which a type-ahead search shows the wait cursor, and
// the lines between its polls for a stop.
constexpr int32_t TypeAheadWaitCursorLines = 200;
constexpr int32_t TypeAheadPollInterval = 20;
// The hash variable field whose change redraws every line of a list field.
constexpr int16_t ListRedrawHashField = 102;
// The separator of the lines of a list given by text.
constexpr uint8_t ListTextLineSeparator = '+';

class ListBoxField : public DataField<ListFieldBase> {
public:
    ZERVA_ALLOCATED_CLASS

    ListBoxField(int16_t identifier, VisualObject* parent, Rect rect, int32_t kindCode = ObjectKindList);
    ~ListBoxField() override = default;

    // --- Binding ---
    // The list variable (copied); an unset reference unbinds the field.
    void SetDataName(const VariableReference& reference);
    bool IsBound() const { return m_binding.IsBound(); }
    // The compiled calculation each line shows (replacing the one held) and
    // the class it is evaluated in.
    void SetLineCalculation(int16_t kind, const uint8_t* bytes, int32_t length);
    void SetClassAddress(const ItemAddress& address) { m_classAddress.Copy(address); }
    const ItemAddress& ClassAddressOfLines() const { return m_classAddress; }
    // The list is taken from the variable again at the next access.
    void MarkStale() { m_stale = 1; }
    // The lines are the variable's again (those given by text are dropped).
    void UseVariableList();
    bool OwnsLines() const { return m_ownsList != 0; }
    // The first line the view shows and the whole lines it holds.
    int32_t FirstShownLine() const;
    int32_t ShownLineCount() const { return LinesInView(); }

    // --- The list protocol ---
    // The variable's list becomes the line list (not owned).
    void ResyncContents() override;
    // Unbound: the list's line text; bound: the line calculation evaluated
    // with the line in scope, as text.
    void GetLineText(int32_t line, CountedString& out) override;
    // The base's search over the line texts, with the wait cursor above 200
    // lines and a poll for a stop every 20 lines (a stop ends it without a
    // match).
    bool FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                      ActionResult& result) override;
    // Rows below the last line: a press there (without Control, on an
    // enabled list) deselects a multiple-selection list and leaves a plain
    // list box without a current line; the list part of a combo ignores it.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // The visible lines with one list-line scope moved from line to line:
    // a bound field shows its line calculation on each, an unbound one
    // empty lines (the list part of a combo its list's own texts).
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // A full re-display redraws every visible line (a list-line field's
    // lines with its line in scope).
    void OnDataChanged(bool full) override;
    // A click re-displays the list-line fields that follow the field; then
    // the list's own handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override;

    // A field that stored into a line of the list tells the list: the line
    // is redrawn without changing the line list; a change of hash field 102
    // redraws every line, keeping what is drawn.
    void ListLineChanged(VariableReference& reference, int32_t line);
    // The numbered properties (fields/list_entry_properties.cpp).
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

    // The type of the field events a click raises.
    static constexpr int32_t ClickEventKind = 4;

    // --- Lines given by text ---
    // The text is split at every "+" (the caller's text is left as it is);
    // the pieces up to the first empty one become the lines, line 1 current.
    // The field then owns its lines until the list is taken from the
    // variable again.
    void SetLinesFromText(const uint8_t* text, int32_t length);
    void SetLinesFromText(const CountedString& text) { SetLinesFromText(text.Text(), text.Length()); }
    void ClearLines();
    void AddLine(const CountedString& text);
    void SelectFirstLine();
    // The current line and its text; false (line -1, empty text) when there
    // is none or it lies beyond the last line.
    bool GetSelectedLine(int32_t& line, CountedString& text);

protected:
    // The calculation's text for the line, evaluated with it in the scope.
    void EvaluateLine(ListLineScope& scope, int32_t line, CountedString& out);
    // An empty line list of the field's own in place of the variable's.
    void TakeOwnLines();
    // Whether the field is the list part of a combo control, and whether
    // that combo reports each move in its list at once.
    virtual bool IsComboListPart() const { return IsComboList(); }
    virtual bool ComboSelectsImmediately() const { return false; }

    bool DisabledByMode(int16_t mode) override;
    // The list-line fields after this one show their data again.
    void RefreshFollowingFields();

    ItemAddress m_classAddress;
    // While the visible lines are painted: the scope moved from line to line.
    ListLineScope* m_paintScope = nullptr;
};

// The pop-up list (kind 9): a pop-up list control whose lines are a copy of
// its list variable's lines, taken whenever they are stale, each shown as
// the line calculation evaluated with that line in scope.
class PopupListField : public DataField<PopupListControl> {
public:
    ZERVA_ALLOCATED_CLASS

    PopupListField(int16_t identifier, ContainerObject* parent, Rect rect);

    void SetDataName(const VariableReference& reference);
    // The compiled line calculation (replacing the one held) and the class
    // it is evaluated in.
    void SetLineCalculation(int16_t kind, const uint8_t* bytes, int32_t length);
    void SetClassAddress(const ItemAddress& address) { m_classAddress.Copy(address); }

    // The list variable's lines.
    void ResyncContents() override;
    // The line calculation on the variable's line (the list's own text
    // without a calculation).
    void GetLineText(int32_t line, CountedString& out) override;
    void OnDataChanged(bool full) override;
    // A click re-displays the list-line fields that follow the field.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // A field stored into a line of the list.
    void ListLineChanged(VariableReference& reference, int32_t line);
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

protected:
    bool DisabledByMode(int16_t mode) override;

private:
    ItemAddress m_classAddress;
};
