/*
 * Handles text whose style and colour changes are stored as short codes among the characters. One
 * half strips the codes out; the other lets the text edit control read what is in effect at an
 * offset and rewrite the codes over a range. SetStyleOrColour is the entry for changes: it saves
 * the undo state, updates the current or first-line values and passes a selection to ApplyStyle,
 * which uses StyleAt and InsertCode. Every edit of the codes makes the line table out of date, so
 * ApplyStyle invalidates it once at the end.
 */
#include "fields/styled_text.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_block.h"
#include "fields/text_edit_control.h"
#include "fields/text_edit_lines.h"
#include "library/manage/style_value.h"

// Works in place: kept never passes at, so no byte is overwritten before it is read. A style code
// with its value, then A, a colour code with its value, then B, comes out as A and B with the
// answer 2. A code cut off at the end of the text is dropped, because the step past it ends the
// loop.
int32_t StripStyleCodes(uint8_t* text, int32_t length) {
    int32_t kept = 0;
    for (int32_t at = 0; at < length;) {
        uint8_t c = text[at];
        if (c == StyleCode || c == ColourCode) {
            at += 2;
        } else if (c == LongColourCode) {
            at += 3;
        } else {
            text[kept++] = c;
            ++at;
        }
    }
    return kept;
}

void StripStyleCodes(MemoryBlock& block) {
    if (block.Data() != nullptr)
        block.SetLength(StripStyleCodes(block.Data(), block.Length()));
}

// --- The styled mode of the text edit control ---

namespace {

// The code that sets a colour: 15 n for colours up to 15, 16 hi lo above.
int32_t ColourCodeBytes(int16_t colour, uint8_t* code) {
    // The stored number is the colour plus one, and the readers subtract it again. Colour 15
    // becomes 15 16; colour 300 is stored as 301, which is 1 * 256 + 45, and becomes 16 1 45.
    int32_t value = colour + 1;
    if (colour <= 15) {
        code[0] = ColourCode;
        code[1] = static_cast<uint8_t>(value);
        return 2;
    }
    code[0] = LongColourCode;
    code[1] = static_cast<uint8_t>(value >> 8);
    code[2] = static_cast<uint8_t>(value);
    return 3;
}

} // namespace

void TextEditControl::SetStyleSource(TextStyleSource* source) {
    m_styleSource = source;
    m_lines.SetStyled(source != nullptr);
    // Lines laid out under the other mode no longer fit, because codes are treated differently
    // there.
    m_lines.Invalidate();
}

void TextEditControl::TellStyleSource() {
    if (m_styleSource == nullptr)
        return;
    StyleValue value;
    // In plain style only the colour is told; otherwise the style and the colour go out as two
    // separate calls.
    if (m_plainStyle) {
        value.kind = StyleForeColour;
        value.a = m_currentColour;
        m_styleSource->StyleChanged(value);
        return;
    }
    value.kind = StyleByte8;
    value.a = m_currentStyle;
    m_styleSource->StyleChanged(value);
    value.kind = StyleColour13;
    value.a = m_currentColour;
    m_styleSource->StyleChanged(value);
}

void TextEditControl::StyleAt(int32_t offset, int16_t& style, int16_t& colour) {
    TextEditLines& lines = Lines();
    offset = std::clamp(offset, 0, TextLength());
    int32_t line = lines.LineOfOffset(offset);
    const TextLineEntry& entry = lines.Entry(line);
    // The line entry holds the values in effect at the start of the line, so only the codes
    // between there and the offset need reading. A code that begins exactly at the offset does not
    // count yet.
    style = entry.style;
    colour = entry.colour;
    if (!IsStyled())
        return;
    const uint8_t* text = LineText();
    int32_t length = TextLength();
    for (int32_t at = entry.start; at < offset && at < length; at = lines.StepForward(at, false)) {
        uint8_t c = text[at];
        if (c == StyleCode && at + 1 < length)
            style = static_cast<int16_t>(text[at + 1] - 1);
        else if (c == ColourCode && at + 1 < length)
            colour = static_cast<int16_t>(text[at + 1] - 1);
        else if (c == LongColourCode && at + 2 < length)
            colour = static_cast<int16_t>(text[at + 1] * 256 + text[at + 2] - 1);
    }
}

// Opens a gap at the offset and writes the code into it; the offset must lie within the text. The
// answer is false, with nothing inserted, when the length limit or the memory does not allow it.
// The line table is left to the caller.
bool TextEditControl::InsertCode(int32_t at, const uint8_t* code, int32_t length) {
    int32_t textLength = TextLength();
    if (textLength + length > m_maxLength)
        return false;
    if (m_text->Capacity() < textLength + length) {
        if (!m_text->Resize(textLength + length + 100))
            return false;
        m_text->SetLength(textLength);
    }
    // Fetched only after the possible Resize, which may have moved the block.
    uint8_t* data = m_text->Data();
    std::memmove(data + at + length, data + at, static_cast<size_t>(textLength - at));
    std::memcpy(data + at, code, static_cast<size_t>(length));
    m_text->SetLength(textLength + length);
    return true;
}

// Makes the style, the colour or both uniform over a range in three steps: remove the old codes of
// those kinds, insert the new ones at the start, and put back the former values at the end. Giving
// style 1 to "cd" in "abcdef", where style 0 is in effect, puts a code with value 2 before c and
// one with value 1 before e. StyleLeftAlone keeps a kind out of all three steps.
void TextEditControl::ApplyStyle(int32_t from, int32_t to, int16_t style, int16_t colour) {
    if (!IsStyled() || !m_text)
        return;
    TextEditLines& lines = Lines();
    int32_t length = TextLength();
    from = lines.StepStart(std::clamp(from, 0, length));
    to = lines.StepStart(std::clamp(to, 0, length));
    if (to < from)
        std::swap(from, to);
    const uint8_t* text = LineText();
    // The start moves off codes.
    while (from < length && text[from] < 32 && text[from] != CarriageReturn)
        from = lines.StepForward(from, false);
    to = std::max(to, from);
    int16_t styleBefore = 0, colourBefore = 0;
    StyleAt(from, styleBefore, colourBefore);
    bool setStyle = style != StyleLeftAlone;
    bool setColour = colour != StyleLeftAlone;
    // Taking the value already in effect means no code is needed at the start, but setStyle stays
    // true, so differing codes inside the range are still removed.
    if (style == StyleAtStart)
        style = styleBefore;
    if (colour == StyleAtStart)
        colour = colourBefore;
    // Inside the range the codes of the kinds set go; the last one removed
    // is what was in effect at the end.
    int16_t styleAtEnd = styleBefore, colourAtEnd = colourBefore;
    bool changed = false;
    for (int32_t at = from; at < to;) {
        uint8_t* data = m_text->Data();
        uint8_t c = data[at];
        int32_t step = lines.StepForward(at, false) - at;
        bool isStyle = c == StyleCode, isColour = c == ColourCode || c == LongColourCode;
        if ((isStyle && setStyle) || (isColour && setColour)) {
            if (isStyle && at + 1 < TextLength())
                styleAtEnd = static_cast<int16_t>(data[at + 1] - 1);
            else if (c == ColourCode && at + 1 < TextLength())
                colourAtEnd = static_cast<int16_t>(data[at + 1] - 1);
            else if (c == LongColourCode && at + 2 < TextLength())
                colourAtEnd = static_cast<int16_t>(data[at + 1] * 256 + data[at + 2] - 1);
            // The following bytes slide down to the same offset, so at stays while the end moves
            // back: removing a 2-byte code from 10 to 20 leaves 10 to 18.
            RemoveRange(at, at + step);
            to -= step;
            changed = true;
            continue;
        }
        if (isStyle && at + 1 < TextLength())
            styleAtEnd = static_cast<int16_t>(data[at + 1] - 1);
        else if (c == ColourCode && at + 1 < TextLength())
            colourAtEnd = static_cast<int16_t>(data[at + 1] - 1);
        else if (c == LongColourCode && at + 2 < TextLength())
            colourAtEnd = static_cast<int16_t>(data[at + 1] * 256 + data[at + 2] - 1);
        at += step;
    }
    int32_t inserted = 0;
    uint8_t code[3];
    // What is in effect after the start: the new values where their codes
    // went in.
    int16_t styleInRange = styleBefore, colourInRange = colourBefore;
    if (setStyle && style != styleBefore) {
        code[0] = StyleCode;
        code[1] = static_cast<uint8_t>(style + 1);
        if (InsertCode(from, code, 2)) {
            inserted += 2;
            styleInRange = style;
            changed = true;
        }
    }
    if (setColour && colour != colourBefore) {
        // A colour whose code does not fit gets none: a shorter code could
        // not hold it and would give another colour.
        int32_t n = ColourCodeBytes(colour, code);
        // Goes in behind the style code if one was inserted, hence the added offset.
        if (InsertCode(from + inserted, code, n)) {
            inserted += n;
            colourInRange = colour;
            changed = true;
        } else if (n == 3 && colour + 1 <= 255) {
            // Colours 16 to 254 can also be held in the 2-byte form, which may fit where 3 bytes
            // did not; colour 40 is then stored as 15 41.
            code[0] = ColourCode;
            code[1] = static_cast<uint8_t>(colour + 1);
            if (InsertCode(from + inserted, code, 2)) {
                inserted += 2;
                colourInRange = colour;
                changed = true;
            }
        }
    }
    to += inserted;
    // After the range what was in effect there comes back.
    if (to < TextLength()) {
        int32_t at = to;
        // The comparison is with what really took effect: if the new code could not be inserted,
        // styleInRange is still the old value.
        if (setStyle && styleAtEnd != styleInRange) {
            code[0] = StyleCode;
            code[1] = static_cast<uint8_t>(styleAtEnd + 1);
            if (InsertCode(at, code, 2)) {
                at += 2;
                changed = true;
            }
        }
        if (setColour && colourAtEnd != colourInRange) {
            int32_t n = ColourCodeBytes(colourAtEnd, code);
            if (InsertCode(at, code, n))
                changed = true;
        }
    }
    if (changed) {
        m_lines.Invalidate();
        if (m_realised)
            Invalidate(true, false);
    }
}

void TextEditControl::SetStyleOrColour(int16_t style, int16_t colour, bool firstLine) {
    // Saved before anything changes, so that the undo state holds the old values.
    SaveUndo();
    if (firstLine) {
        if (style != StyleLeftAlone)
            m_firstStyle = style;
        if (colour != StyleLeftAlone)
            m_firstColour = colour;
        // The first-line values are where the line table starts from; no codes are written into
        // the text for them.
        m_lines.SetFirstStyle(m_firstStyle, m_firstColour);
        m_lines.Invalidate();
        return;
    }
    if (style != StyleLeftAlone)
        m_currentStyle = style;
    if (colour != StyleLeftAlone)
        m_currentColour = colour;
    // Without a selection only the current values change and the text stays untouched.
    if (m_anchor != m_caret)
        ApplyStyle(m_anchor, m_caret, style, colour);
}

// Leaving the colour alone keeps the colour codes inside a selection; SetColourNumber does the
// same for style codes.
void TextEditControl::SetStyleNumber(int16_t style, bool firstLine) {
    SetStyleOrColour(style, StyleLeftAlone, firstLine);
}

void TextEditControl::SetColourNumber(int16_t colour, bool firstLine) {
    SetStyleOrColour(StyleLeftAlone, colour, firstLine);
}
