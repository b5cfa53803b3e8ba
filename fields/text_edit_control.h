// The text edit control: the program's own single-line and multi-line text
// editor, drawn entirely by the program.
//
// Its characters are the object's text block, addressed by 32-bit offsets
// (at most 10,000,000 characters). The control keeps a selection (the anchor,
// where the caret shows, and the caret end), a table of display lines with
// word wrap (TextEditLines), a justification, a line limit and a text width,
// and paints the lines over its background in its port's font and text
// colour, with the inset and the sunken border it was given. A control that
// scrolls (a scroll bar, or sideways as it is typed) shows its lines through
// a view of its own: a pixel a step sideways, a line a step down. Typing,
// keys and undo (text_edit_typing.cpp) change the text through the
// selection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/values/input_mask.h"
#include "fields/text_edit_lines.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;
class EventObject;
struct KeyCode;
struct StyleValue;
struct TextEditMeasure;

// The notice that hands a text edit control bytes to insert.
constexpr int16_t NotifyInsertBytes = 8;

// Messages of the edit commands.
constexpr int32_t MessageFieldNotChangeable = 1260;
constexpr int32_t MessageCopyFailed = 4065;

// The object a styled control takes its colours from and tells of the style
// at the anchor: a kind-8 value with the style, a kind-13 value with the
// colour, or kind 1 when the control draws in the plain style.
class TextStyleSource {
public:
    virtual void StyleChanged(const StyleValue& value) = 0;

protected:
    ~TextStyleSource() = default;
};

// ApplyStyle's values: the style (or colour) in effect at the range's
// start, or the present one left alone.
constexpr int16_t StyleAtStart = 999;
constexpr int16_t StyleLeftAlone = 998;

enum class TextJustification : uint8_t { Left, Right, Centre };

class TextEditControl : public VisualObject, private TextLineSource, private MaskedFieldOwner {
public:
    ZERVA_ALLOCATED_CLASS

    // Linked into the container (which owns it) at the rectangle.
    TextEditControl(int16_t identifier, ContainerObject* container, Rect rect);
    ~TextEditControl() override;

    void SetText(const CountedString& text, bool redraw) override;
    // Any length of text (up to the maximum length).
    void SetTextBytesAndLines(const uint8_t* bytes, int32_t length, bool redraw);
    void OnTextChanged(bool redraw) override;
    void Realise() override;
    // The control's face, its border and its lines, drawn where the piece
    // puts it.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // A control that scrolls (a scroll bar, or sideways as it is typed)
    // shows its lines through a view of its own: the lines of the view's
    // piece from its vertical position (in lines), moved left by its
    // horizontal one (in pixels).
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;
    // The scroll range: sideways 1000 line heights for a control that
    // scrolls that way, else 0; down, the lines up to the text end once
    // they are laid out (positions 0 to the last line).
    void UpdateScrollRange();
    // The view's pixels moved; the caret is shown again at its new place.
    void ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                        int32_t verticalSteps) override;
    // The primary view scrolled so that the selection's ends (the caret's
    // end first when both do not fit), 4 pixels and a line beyond, show.
    void ScrollSelectionIntoView();
    // The primary view's positions: pixels sideways and lines down (0 and
    // 0 without a view).
    void ScrollPosition(int32_t& x, int32_t& line) const;
    // Draws the control on another context (a printer's) as if its text
    // were the bytes: its face and border in the piece, and its lines from
    // the first, unscrolled, where they meet the update Rect. Its own text,
    // views and selection are left as they were; the lines are laid out
    // again when next asked.
    void PaintWithText(platform::HDC dc, Rect piece, const uint8_t* bytes, int32_t length, Rect update);
    // Every visible piece erased and painted again at once.
    void RepaintAll();

    // A new rectangle recomputes the text width and the line limit; when
    // either changed (and the control is not resizing itself) the control is
    // redrawn, its lines are laid out again and the caret follows.
    void AdjustRequestedRect(Rect rect, Rect inner, bool& handled) override;
    // The inner Rect: a control with a scroll bar, or without a border, as
    // every object; a bordered one inside its border (1 pixel, 2 at the
    // top, and the frame pen less 1 unless plain). A bordered control's
    // text then keeps 2 more pixels from its left edge and 1 from its right.
    void AdjustInnerRect(Rect& rect) override;
    // The rectangle enlarged to fit the text: a multi-line control grows
    // downwards by the lines past the last visible one, a single-line one
    // widens by what the text needs beyond its width (to the left when
    // right-justified, by half each side when centred, else to the right).
    // Forced, the rectangle is fitted exactly, narrower or shorter too.
    void GrowToFit(bool force);
    // The border and scroll-bar setting of the field's record in its window
    // class: 0 none, 1 a border, 2 a vertical bar, 3 a horizontal bar, 4
    // both (a bar comes with a border). The field's builder gives it; until
    // then the control's present border and bars stand for it.
    void SetClassBorderSetting(int16_t setting) { m_classBorderSetting = setting; }
    int16_t ClassBorderSetting() const;
    // Fits the control to its class's setting and its present height: a
    // horizontal bar stays only while the height exceeds the bar's height
    // plus a line (the bar alone with the no-bar-minimum flag) and takes
    // its height; what is left decides one line scrolling sideways (less
    // than 2 line heights) or several scrolling down, a vertical bar only
    // with several lines. When anything changed the control is realised
    // again and redrawn.
    void FitToClassDefinition();
    // Told of another text edit control whose multi-line state differs
    // from this one's: a control whose height grows with its parent fits
    // itself to its class again.
    void NoticeObject(VisualObject* object) override;

    void SetJustification(TextJustification justification);
    TextJustification Justification() const { return m_justification; }
    // The most characters the text takes: 1 to 10,000,000.
    void SetMaxLength(int32_t length);
    int32_t MaxLength() const { return m_maxLength; }

    // --- The selection (offsets clamped to the text; 10,000,000 is the end) ---
    // The anchor is where the caret shows.
    void SetSelection(int32_t anchor, int32_t caret);
    // --- Focus and the caret (text_edit_selection.cpp) ---
    // Gaining the focus saves the text for undo and shows the caret; losing
    // it releases the caret.
    void OnFocusGained(bool quiet) override;
    void OnFocusLost(bool quiet) override;
    // The caret is released first; with show it is made again in the first
    // visible piece: one line high and 2 pixels wide at the anchor with an
    // empty selection (in the 3-D look at the caret end of any selection),
    // a block 3 pixels wide at the text's top-left corner when disabled.
    void ShowSelection(bool show);
    // The caret shown again where the selection now is, while focused.
    void UpdateSelectionShown();
    // Whether the selection is highlighted: a non-empty one while focused,
    // or kept shown without the focus in an enabled control, unless a
    // StandInText is painting in its place.
    bool SelectionShown() const;
    // While it lives, the control may be given another text to paint (a
    // row of a repeating-row field paints other lines' values through it):
    // no selection is highlighted, and the control's own text, selection
    // and shown form are put back when it ends.
    class StandInText {
    public:
        explicit StandInText(TextEditControl& control);
        ~StandInText();
        StandInText(const StandInText&) = delete;
        StandInText& operator=(const StandInText&) = delete;

    private:
        TextEditControl& m_control;
        ScopedValue<bool> m_hidden;
        MemoryBlock m_text;
        int32_t m_anchor;
        int32_t m_caret;
        bool m_formatted;
    };
    // The highlight: one rectangle per line from the smaller end to the
    // larger (the first from its x to the right edge, the last from the
    // left edge to its x, middle lines whole), within the text area given.
    void SelectionRects(Rect area, std::vector<Rect>& out);
    // Mouse selection: a press places the caret (with Shift, or phase 5,
    // it extends the selection; a double click selects the words), a drag
    // moves the caret end (by words after a double click) and repaints
    // what changed. From a press until the release the control is mouse
    // selecting and shows no caret; the release shows it again.
    void TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys, bool doubleClick,
                    ActionResult& result) override;
    // The text beam over the text of an enabled, enterable control; the
    // base's cursors elsewhere.
    void UpdateCursor(Point point) override;
    // The Edit menu as the control allows it: undo with an undo text, cut
    // and clear for a selection of an enabled control, paste when the
    // clipboard holds text it takes, copy for a selection or a data
    // reference, select all for a text.
    void UpdateEditMenuFor();
    // The simulated mouse events 47 (select at the value's offset, from the
    // anchor with Shift), 48 (nothing) and 49 (widen to words) when they
    // name this control as the current field in its window; one naming
    // another object of the window goes to that object. Answers whether
    // the event was answered.
    bool HandleSimulatedMouse(EventObject& event, PendingAction& action, ActionResult& result);
    // to < 0 selects the whole text.
    void SelectRange(int32_t from, int32_t to);
    void GetSelection(int32_t& anchor, int32_t& caret) const {
        anchor = m_anchor;
        caret = m_caret;
    }
    int32_t Anchor() const { return m_anchor; }
    // Where typing goes: the start of the selection (the masked field's
    // caret).
    int32_t CaretPosition() const override { return std::min(m_anchor, m_caret); }
    void SetCaretPosition(int32_t position) override { m_anchor = m_caret = position; }
    bool HasTextSelection() const override { return m_anchor != m_caret; }
    bool IsMouseSelecting() const { return m_mouseSelecting; }

    // --- Lines and positions ---
    TextEditLines& Lines();
    int32_t LineHeight();
    int32_t TextAreaWidth() const;
    int32_t TextAreaHeight() const;
    // The whole lines the text area shows, at least 1.
    int32_t VisibleLineCount();
    // The point of an offset: x within the text area (justified) and its
    // line; clipped is set when x was cut to the text width.
    void PositionToPoint(int32_t offset, int32_t& x, int32_t& line, bool& clipped);
    // The offset nearest to x on the line (ties to the left edge).
    int32_t PointToPosition(int32_t x, int32_t line);

    // Draws the lines first to last with the first line's top at the point
    // (as a view scrolled to it shows them), in the port's font and text
    // colour.
    void PaintLines(platform::HDC dc, Point topLeft, int32_t first, int32_t last);
    // The lines the last edit changed: typing recomputes from the edited
    // line and stops where a start moved by exactly the change.
    void ChangedLines(int32_t& first, int32_t& last) const {
        first = m_changedFirst;
        last = m_changedLast;
    }

    // --- Typing, keys and undo (text_edit_typing.cpp) ---
    // 8 is Backspace, 5 is Delete. Answers false when refused (a beep).
    bool TypeCharacter(uint8_t character);
    // A special or character key; answers whether the control took it.
    bool HandleKey(const KeyCode& key);
    // --- Edit commands and the clipboard ---
    // The selected bytes (empty for an empty selection); 0, 1 without a
    // text, 1109 out of memory.
    int16_t CopySelection(MemoryBlock& out);
    // The selection onto the clipboard (message 4065 when that fails); cut,
    // paste and clear of a disabled control show message 1260.
    int16_t Copy();
    void Cut();
    void Paste();
    void Clear();
    void SaveUndo();
    // The edit commands (events 9 cut, 10 copy, 11 paste, 12 clear, 13
    // select all, 14 undo) are answered as handled; everything else goes
    // the object's way.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void Undo();
    bool HasUndo() const { return m_hasUndo; }
    // The bytes a notification hands the control, inserted in place of the
    // selection (undo saved first) within the maximum length, in the current
    // style, upper-cased with upper case; the caret goes after them and a
    // growing control fits them.
    void InsertNotifiedBytes(const uint8_t* bytes, int32_t length);
    // Notice 8 (sent to the control itself, never broadcast) carries the
    // bytes' address and their count: they are inserted as
    // InsertNotifiedBytes does. Other notices go the object's way.
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    // Pending typing reported: a control showing the formatted form of its
    // value, with a display format or an active input mask, has its data
    // shown again for editing, unless the interaction mode is 0.
    void NotifyTyping() override;
    // Set by the field's display while the text is the formatted form.
    void SetShowsFormattedForm(bool on) { m_showsFormattedForm = on; }
    bool ShowsFormattedForm() const { return m_showsFormattedForm; }
    // The display format the field's value is written in; empty for none.
    void SetDisplayFormat(const CountedString& format) { m_displayFormat.Copy(format); }
    bool HasDisplayFormat() const { return m_displayFormat.Length() > 0; }
    const CountedString& DisplayFormat() const { return m_displayFormat; }

    // --- Operations on the selection, lines and text (text_edit_operations.cpp) ---
    // Offsets into the text; "the end" may be written as 10,000,000.
    int16_t CopyTextRange(MemoryBlock& out, int32_t from, int32_t to);
    void SelectToLineStart(bool extend);
    void SelectToLineEnd(bool extend);
    void SelectToTextStart(bool extend);
    void SelectToTextEnd(bool extend);
    // The line whose range holds the offset, among the lines known; -1
    // beyond them.
    int32_t LineAtOffset(int32_t offset);
    void GetLineCharRange(int32_t line, int32_t& first, int32_t& last);
    // An empty selection at the offset; ignored at 0 or less.
    void SetCaretOffset(int32_t offset);
    void GetSelectedLines(int32_t& firstLine, int32_t& lastLine);
    void DeleteSelection();
    void SetSelectionOffsets(int32_t anchor, int32_t caret);
    // Line -1: the anchor's line.
    void SelectLine(int32_t line);
    // Line 0: the end of the text.
    void InsertLineBreakAt(int32_t line);
    int32_t GetCaretLine();
    int32_t CaretColumn();
    // Line -1: the end of the text.
    void MoveCaretToLineStart(int32_t line);
    // Inserts at the anchor within the maximum length, in the current style.
    void InsertText(const uint8_t* bytes, int32_t length, bool redraw);
    void ClearText();
    // Both ends widened to word boundaries.
    void SelectWords(int32_t anchor, int32_t caret);
    void SelectWordToCaret();

    // --- Styled text (styled_text.cpp) ---
    // Styled mode is on exactly while a style source is set.
    void SetStyleSource(TextStyleSource* source);
    bool IsStyled() const { return m_styleSource != nullptr; }
    // The style and colour in effect at an offset.
    void StyleAt(int32_t offset, int16_t& style, int16_t& colour);
    // Puts the style and colour on from..to with codes, removing codes of
    // the kinds set inside the range and restoring after it what was in
    // effect there. Styled mode only.
    void ApplyStyle(int32_t from, int32_t to, int16_t style, int16_t colour);
    // The current style or colour (for the first line, its first-line
    // value); with a selection it is applied to it.
    void SetStyleNumber(int16_t style, bool firstLine);
    void SetColourNumber(int16_t colour, bool firstLine);
    int16_t CurrentStyle() const { return m_currentStyle; }
    int16_t CurrentColour() const { return m_currentColour; }

    // --- The input mask (text_edit_mask.cpp) ---
    // An empty picture removes the mask and answers true; a picture the mask
    // refuses leaves no mask and answers false. With apply the text is
    // entered into the mask and shown as it writes it.
    bool SetInputMask(const CountedString& picture, bool apply);
    void RemoveInputMask() { m_mask.reset(); }
    bool HasInputMask() const { return m_mask != nullptr && m_mask->IsValid(); }
    FormatPicture* InputMask() const { return m_mask.get(); }
    // The text becomes what the mask writes from its entered characters.
    void ApplyInputMask(bool redraw);
    // The present text is entered into the mask again, then shown.
    void ReapplyInputMask(bool redraw);
    // The display pattern of the mask, else empty.
    void GetMaskPattern(CountedString& out) const;
    // Whether typing follows the number rules (the bound item is numeric):
    // the entry field decides; an unbound control takes the general rules.
    virtual bool UsesNumberRules() const { return false; }

    // Pixels left free inside the rectangle before the text, and whether a
    // sunken border is drawn around it.
    void SetInset(int16_t inset) { m_inset = inset; }
    void SetBorder(bool border) { m_border = border; }
    bool HasBorder() const { return m_border; }
    // Options of the text: more than one line, scrolling sideways as it is
    // typed, the selection kept shown without the focus.
    void SetMultiLine(bool on);
    bool IsMultiLine() const { return m_multiLine; }
    void SetAutoScroll(bool on) { m_autoScroll = on; }
    bool ScrollsAutomatically() const { return m_autoScroll; }
    void SetKeepSelection(bool on) { m_keepSelection = on; }
    bool KeepsSelection() const { return m_keepSelection; }
    // Options of typing.
    void SetUpperCase(bool on) { m_upperCase = on; }
    bool IsUpperCase() const { return m_upperCase; }
    void SetNumbersOnly(bool on, bool minus, bool decimal, bool exponent) {
        m_numbersOnly = on;
        m_minusAllowed = minus;
        m_decimalAllowed = decimal;
        m_exponentAllowed = exponent;
    }
    // Typing that makes the text exactly this long posts a Tab key press.
    void SetAutoTabLength(int32_t length) { m_autoTabLength = length; }
    int32_t AutoTabsPosted() const { return m_autoTabs; }
    void SetGrowWhileTyping(bool on) { m_growWhileTyping = on; }
    // A single-line text keeps its blanks at both ends when the field is
    // left.
    void SetKeepBlanks(bool on) { m_keepBlanks = on; }
    // A double click delivered to the control becomes a field event of
    // type 22, sub type 4.
    void SetDoubleClickRaisesEvent(bool on) { m_doubleClickEvent = on; }

    // --- The transparent fill while editing ---
    // A control whose port fills with pattern 15 (nothing: its parent shows
    // through) puts that pattern aside while it is edited, filling solidly
    // (pattern 0), and redraws; restoring puts it back and redraws.
    void PutAsideFillPattern();
    void RestoreFillPattern();
    bool FillPatternPutAside() const { return m_patternSaved; }

protected:
    // Set while the field that owns the control has handed a re-labelled
    // event to its window already: the control then only ends its editing.
    bool m_relabelledEventForwarded = false;

private:
    // The style or the colour (the other StyleLeftAlone) set as SetStyleNumber
    // and SetColourNumber say.
    void SetStyleOrColour(int16_t style, int16_t colour, bool firstLine);
    // The line source: the text block, the port's measures and the
    // word-break characters.
    const uint8_t* LineText() const override;
    int32_t LineTextLength() const override;
    int32_t MeasureWidth(const uint8_t* text, int32_t length) override;
    int32_t DigitAdvance() override;
    bool IsWordBreak(uint8_t character) const override;

    // The layout for the present rectangle and options: text width and line
    // limit; the table is rebuilt when they changed.
    void UpdateLayout();
    bool DispatchKey(const KeyCode& key);
    int32_t Justify(int32_t line);
    // The lines in the port's text colour, or in textRgb when it is not
    // negative.
    void DrawLines(platform::HDC dc, int32_t left, int32_t top, int32_t bottom, int32_t first, int32_t last,
                   int64_t textRgb = -1, int32_t scrollX = 0);
    // The piece within the inset.
    Rect TextArea(Rect piece) const;
    // Where a control without a view shows its text in a piece of its own
    // Rect: the inner Rect within the view margins, moved with the piece.
    Rect OwnTextBox(Rect piece) const;
    // The face (the back colour unless the fill is transparent) and the
    // border in the box.
    void PaintFace(platform::HDC dc, Rect box);
    // The text block swapped for other bytes while it lives.
    class SwappedText;
    // The view margins: 2 on every side of a control with a scroll bar.
    void SetViewMargins();
    bool ScrollsVertically() const;
    bool ScrollsHorizontally() const;
    // Lines do not wrap (nor are they justified) in a single line that
    // scrolls sideways, nor in several lines with a horizontal bar.
    bool LinesDoNotWrap() const;
    // The highlight over the text area: inverted in the classic look, the
    // lines drawn again in the highlight colours in the 3-D look.
    void DrawSelection(platform::HDC dc, Rect area);
    // The text area of the first visible piece; false when none shows.
    bool VisibleTextArea(Rect& area) const;
    // The lines whose highlight changed from the old ends are painted again.
    void RepaintSelectionChange(int32_t oldLow, int32_t oldHigh);
    TextEditMeasure& Measure();
    // Inserts (or, with length 0, only removes) at the selection, with the
    // maximum length applied; answers the bytes inserted.
    int32_t ReplaceSelection(const uint8_t* bytes, int32_t length);
    bool RemoveRange(int32_t from, int32_t to);
    void AfterEdit(int32_t offset, int32_t removed, int32_t inserted);
    void MoveTo(int32_t offset, bool extend);
    void MoveVertically(int32_t lines, bool extend);
    int32_t WordBoundary(int32_t position, bool forward);
    void PostAutoTab();
    // Inserts the code bytes at the offset when they fit within the maximum
    // length; answers whether they went in.
    bool InsertCode(int32_t at, const uint8_t* code, int32_t length);
    void TellStyleSource();
    bool TypeMaskedCharacter(uint8_t character);
    // What the mask asks of its field.
    bool IsBoundToNumericVariable() const override { return UsesNumberRules(); }
    // Pasted or notified bytes as the options allow: control characters
    // become blanks (tabs stay; in a multi-line control line ends stay),
    // letters are upper-cased, and the text stops at the line limit.
    void FilterInserted(std::vector<uint8_t>& bytes);
    // Blanks at both ends of the text removed.
    void TrimBlanks();

    TextEditLines m_lines{*this};
    std::unique_ptr<TextEditMeasure> m_measure;
    std::unique_ptr<FormatPicture> m_mask;
    TextStyleSource* m_styleSource = nullptr; // not owned
    int16_t m_currentStyle = 0;
    int16_t m_currentColour = 0;
    int16_t m_firstStyle = 0;
    int16_t m_firstColour = 0;
    TextJustification m_justification = TextJustification::Left;
    int32_t m_maxLength = TextEndOffset;
    int32_t m_anchor = 0;
    int32_t m_caret = 0;
    int32_t m_lineHeight = 0;
    int32_t m_changedFirst = 0;
    int32_t m_changedLast = 0;
    std::unique_ptr<MemoryBlock> m_undoText;
    int32_t m_undoAnchor = 0;
    int32_t m_undoCaret = 0;
    bool m_hasUndo = false;
    int32_t m_autoTabLength = 0;
    int32_t m_autoTabs = 0;
    int16_t m_inset = 0;
    bool m_border = false;
    bool m_multiLine = false;
    bool m_autoScroll = false;
    bool m_keepSelection = false;
    bool m_upperCase = false;
    bool m_numbersOnly = false;
    bool m_minusAllowed = false;
    bool m_decimalAllowed = false;
    bool m_exponentAllowed = false;
    bool m_growWhileTyping = false;
    bool m_keepBlanks = false;
    bool m_doubleClickEvent = false;
    int16_t m_savedFillPattern = 0;
    bool m_patternSaved = false;
    int16_t m_classBorderSetting = -1;
    // Set while the control fits itself to its class.
    bool m_fitting = false;
    // Mouse selection: the press's words, kept while dragging by words.
    bool m_selectingWords = false;
    int32_t m_wordAnchor = 0;
    int32_t m_wordAnchorEnd = 0;
    // Set by the guard from a press until the release (or the control's end).
    bool m_mouseSelecting = false;
    // Set by a StandInText while another text paints through the control.
    bool m_selectionHidden = false;
    bool m_showsFormattedForm = false;
    String255 m_displayFormat;
    // Set while GrowToFit applies the control's own new rectangle.
    bool m_resizing = false;
    std::optional<ScopedValue<bool>> m_mouseSelectingGuard;
};

// The colour a port's colour value is drawn in (system and default colours
// resolved; palette entries as black).
uint32_t FieldColourRgb(ColourValue colour);
