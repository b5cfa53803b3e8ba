// The combo box fields: a combo control whose list part shows the lines of
// a list variable.
//
// The combo box (kind 8) is bound to its list variable; its entry part
// shows the text of the list's current line. The entry combo box (kind 11)
// has a typed entry part, an entry field bound to the field's own data
// name, and names its list variable separately. Both keep the line
// calculation as text and compile it again whenever they configure the
// list part (each time the list drops and before it paints dropped), so
// that the part always shows the variable's list as it stands. Lines given
// by text (SetLinesFromText, ClearLines, SelectLine) stop the configuring
// until the list is taken from the variable again (ClearListFromVariable).
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "fields/combo_control.h"
#include "fields/field_binding.h"

class EntryField;

// The drop-down line counts a combo box takes, and the count any other
// value gives.
constexpr int16_t ComboFewestLines = 1;
constexpr int16_t ComboMostLines = 50;
constexpr int16_t ComboDefaultLines = 5;
// What separates the list variable's name from the line calculation in an
// entry combo box's title.
constexpr uint8_t ComboListNameSeparator = '/';

class ComboBoxField : public DataField<ComboControl> {
public:
    ZERVA_ALLOCATED_CLASS

    // Entry kind 0 shows the chosen line (99 drops into the drop-down
    // area); keep height leaves a rectangle given in pixels as it is.
    ComboBoxField(int16_t identifier, VisualObject* parent, Rect rect,
                  int16_t entryKind = ComboEntryShowsChoice, bool keepHeight = false);
    ~ComboBoxField() override = default;

    // --- Settings ---
    // The line calculation's text (at most 255 characters), compiled in the
    // class at each configuring.
    void SetLineCalculationText(const CountedString& text);
    const CountedString& LineCalculationText() const { return m_lineCalculation; }
    void SetClassAddress(const ItemAddress& address) { m_classAddress.Copy(address); }
    void SetMultipleSelection(bool on) { m_multipleSelection = on; }
    // 1 to 50; any other count gives 5.
    void SetDropDownLines(int32_t lines);
    int16_t DropDownLines() const { return m_dropDownLines; }
    // A selector takes only the values of its list (a dialog's combo box).
    void SetSelector(bool on) { m_selector = on; }
    bool IsSelector() const { return m_selector; }
    bool ListFromVariable() const { return m_listFromVariable; }
    // The reference of the list variable the list part shows.
    virtual VariableReference& ListReference() { return m_binding.DataName(); }

    // --- The combo's operations ---
    // The list part takes the multiple-selection flag, the line
    // calculation, the list variable and the class; a stale part takes the
    // variable's lines.
    virtual void ConfigureListPart();
    void AfterDrop() override;
    // The list part's text of the line.
    void GetChoiceText(int32_t line, CountedString& out) override;

    // --- Lines given by text ---
    void ClearListFromVariable();
    void SetLinesFromText(const CountedString& text);
    void ClearLines();
    void AddLine(const CountedString& text);
    void SelectFirstLine();
    void SelectLine(int32_t line);
    // The current line and its text; -1 and an empty text when there is
    // none or it lies beyond the last line.
    bool GetSelectedLine(int32_t& line, CountedString& text);

    // --- The field's work ---
    void OnDataChanged(bool full) override;
    // Kinds 1 and 2 show the data again (not in the import wait); a click
    // re-displays the list-line fields that follow. Then the combo's own
    // handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // A field stored into a line of the list.
    void ListLineChanged(VariableReference& reference, int32_t line);
    // Fits the parts inside a three-dimensional frame: the entry part
    // shrinks by 2 pixels on every side and loses its frame; the drop
    // button moves 1 pixel down and in at the right and bottom, and 1 pixel
    // out at the left (2 in the 3-D look).
    void PlaceParts(bool threeDLook);
    // The same with the drop button moved out at the left by the pixels
    // given.
    void FitPartsInFrame(int16_t buttonLeftOut);
    int32_t LineShown() const { return m_lineShown; }
    const ItemAddress& ClassAddressOfLines() const { return m_classAddress; }
    // The numbered properties (fields/list_entry_properties.cpp).
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

protected:
    bool DisabledByMode(int16_t mode) override;
    // An open list closes whenever the state is applied again.
    void AfterStateApplied() override { SetDropped(false); }
    // The entry part's text becomes the line's (none: empty).
    void ShowLine(int32_t line, bool redraw);

    String255 m_lineCalculation;
    ItemAddress m_classAddress;
    bool m_multipleSelection = false;
    bool m_listFromVariable = true;
    bool m_selector = false;
    int16_t m_dropDownLines = ComboDefaultLines;
    int32_t m_lineShown = 0;
};

class EntryComboBoxField : public ComboBoxField {
public:
    EntryComboBoxField(int16_t identifier, VisualObject* parent, Rect rect, bool keepHeight = false);

    VariableReference& ListReference() override { return m_listReference.reference; }
    void SetListReference(const VariableReference& reference) { m_listReference.reference.Assign(reference); }
    EntryField& Entry() const;

    // Also gives the entry part the combo's data name.
    void ConfigureListPart() override;
    // The entry part shows its own data; an empty entry shows the list's
    // current line.
    void OnDataChanged(bool full) override;
    // Refused (false) when the data name is bound to a numeric field.
    bool SetInputMask(const CountedString& picture, bool apply);
    // Reported to the entry part.
    void NotifyTyping() override;

protected:
    bool DisabledByMode(int16_t mode) override;
    // Also, while the entry part is the combo's current part: a disabled
    // part is told that it lost the focus, an enabled one is made the
    // current part again (and so regains a focus it lost).
    void AfterStateApplied() override;

private:
    HeldReference m_listReference;
};
