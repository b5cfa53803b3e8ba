// The text control: a field that shows a text (the working message's text
// and count, the About window's text).
//
// This is the least of the text field: it keeps its text, its
// justification, its longest length and its selection, and paints the text
// over its background in its port's font and text colour, with the inset
// and the sunken border it was given. Lines are separated by carriage
// returns (a line feed after one is part of the break). Typing into it is
// not part of it yet.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

enum class TextJustification : uint8_t { Left, Right, Centre };

class TextEditControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    // Linked into the container (which owns it) at the rectangle.
    TextEditControl(int16_t identifier, ContainerObject* container, Rect rect);

    void SetText(const CountedString& text, bool redraw) override;
    void GetText(CountedString& out) const override;
    // The control's face and text, drawn where the piece puts it.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;

    void SetJustification(TextJustification justification) { m_justification = justification; }
    TextJustification Justification() const { return m_justification; }
    // The most characters the text takes (0: 255).
    void SetMaxLength(int16_t length) { m_maxLength = length; }
    void SelectRange(int16_t from, int16_t to);
    void GetSelection(int16_t& start, int16_t& end) const {
        start = m_selectionStart;
        end = m_selectionEnd;
    }
    int16_t CaretPosition() const { return m_selectionEnd; }
    bool HasTextSelection() const override { return m_selectionStart != m_selectionEnd; }

    // Pixels left free inside the rectangle before the text, and whether a
    // sunken border is drawn around it.
    void SetInset(int16_t inset) { m_inset = inset; }
    void SetBorder(bool border) { m_border = border; }
    bool HasBorder() const { return m_border; }
    // Options of the text: more than one line, scrolling sideways as it is
    // typed, the selection kept shown without the focus.
    void SetMultiLine(bool on) { m_multiLine = on; }
    bool IsMultiLine() const { return m_multiLine; }
    void SetAutoScroll(bool on) { m_autoScroll = on; }
    bool ScrollsAutomatically() const { return m_autoScroll; }
    void SetKeepSelection(bool on) { m_keepSelection = on; }
    bool KeepsSelection() const { return m_keepSelection; }

private:
    String255 m_text;
    TextJustification m_justification = TextJustification::Left;
    int16_t m_maxLength = 0;
    int16_t m_selectionStart = 0;
    int16_t m_selectionEnd = 0;
    int16_t m_inset = 0;
    bool m_border = false;
    bool m_multiLine = false;
    bool m_autoScroll = false;
    bool m_keepSelection = false;
};

// The colour a port's colour value is drawn in (system and default colours
// resolved; palette entries as black).
uint32_t FieldColourRgb(ColourValue colour);
