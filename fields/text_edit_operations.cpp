// Operations that other parts of the program call on a text edit control:
// selecting to line and text ends, lines and their character ranges, the
// caret's line and column, inserting, clearing and copying ranges.
#include <algorithm>
#include <cstring>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "fields/text_edit_control.h"

// Most commands here turn a line or offset into a new anchor and caret and hand them to
// SetSelection; edits then act on that selection, so it must be set before the delete or typing
// call. Line questions go to the table from Lines(), which computes entries on demand and gives
// text length + 1 as the start of a line past the text. CopyTextRange instead writes the two
// members directly, lends them to CopySelection and restores them, even when the copy answers an
// error. Its offsets are clamped first, and an empty or reversed range empties the block and
// answers 0.
int16_t TextEditControl::CopyTextRange(MemoryBlock& out, int32_t from, int32_t to) {
    int32_t savedAnchor = m_anchor, savedCaret = m_caret;
    int32_t length = TextLength();
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    if (to <= from) {
        out.Resize(0);
        return 0;
    }
    m_anchor = from;
    m_caret = to;
    int16_t error = CopySelection(out);
    m_anchor = savedAnchor;
    m_caret = savedCaret;
    return error;
}

void TextEditControl::SelectToLineStart(bool extend) {
    TextEditLines& lines = Lines();
    int32_t oldAnchor = m_anchor;
    int32_t start = lines.LineStart(lines.LineOfOffset(m_anchor));
    SetSelection(start, extend ? oldAnchor : start);
}

void TextEditControl::SelectToLineEnd(bool extend) {
    TextEditLines& lines = Lines();
    int32_t oldAnchor = m_anchor;
    int32_t end = std::min(lines.LineStart(lines.LineOfOffset(m_anchor) + 1) - 1, TextLength());
    SetSelection(extend ? oldAnchor : end, end);
}

void TextEditControl::SelectToTextStart(bool extend) {
    SetSelection(0, extend ? m_caret : 0);
}

void TextEditControl::SelectToTextEnd(bool extend) {
    SetSelection(extend ? m_anchor : TextEndOffset, TextEndOffset);
}

int32_t TextEditControl::LineAtOffset(int32_t offset) {
    TextEditLines& lines = Lines();
    // The text length itself is accepted, since a caret can stand after the last character.
    if (offset < 0 || offset > TextLength())
        return -1;
    return lines.LineOfOffset(offset);
}

// Both ends come from line starts, so a line past the text gives text length + 1 and text length:
// last is then below first.
void TextEditControl::GetLineCharRange(int32_t line, int32_t& first, int32_t& last) {
    TextEditLines& lines = Lines();
    first = lines.LineStart(line);
    last = lines.LineStart(line + 1) - 1;
}

void TextEditControl::SetCaretOffset(int32_t offset) {
    if (offset <= 0)
        return;
    SetSelection(offset, offset);
}

void TextEditControl::GetSelectedLines(int32_t& firstLine, int32_t& lastLine) {
    TextEditLines& lines = Lines();
    int32_t anchorLine = lines.LineOfOffset(m_anchor);
    int32_t caretLine = anchorLine;
    if (m_caret > m_anchor) {
        // The line before the first line that starts at or after the caret.
        caretLine = lines.LineOfOffset(std::max(m_caret - 1, 0));
    } else if (m_caret < m_anchor) {
        caretLine = m_caret == 0 ? 0 : lines.LineOfOffset(m_caret);
    }
    firstLine = std::min(anchorLine, caretLine);
    lastLine = std::max(anchorLine, caretLine);
}

void TextEditControl::DeleteSelection() {
    if (m_anchor == m_caret)
        return;
    // The undo state is taken while the selected text is still present.
    SaveUndo();
    ReplaceSelection(nullptr, 0);
}

void TextEditControl::SetSelectionOffsets(int32_t anchor, int32_t caret) {
    SetSelection(anchor, caret);
}

void TextEditControl::SelectLine(int32_t line) {
    TextEditLines& lines = Lines();
    if (line < 0)
        line = lines.LineOfOffset(m_anchor);
    int32_t first = 0, last = 0;
    GetLineCharRange(line, first, last);
    SetSelection(first, std::min(last, TextLength()));
}

void TextEditControl::InsertLineBreakAt(int32_t line) {
    int32_t at = line == 0 ? TextLength() : Lines().LineStart(line);
    SetSelection(at, at);
    if (TextLength() > 0)
        TypeCharacter(CarriageReturn);
}

int32_t TextEditControl::GetCaretLine() {
    return Lines().LineOfOffset(m_anchor);
}

int32_t TextEditControl::CaretColumn() {
    TextEditLines& lines = Lines();
    return m_anchor - lines.LineStart(lines.LineOfOffset(m_anchor));
}

void TextEditControl::MoveCaretToLineStart(int32_t line) {
    int32_t at = line < 0 ? TextEndOffset : Lines().LineStart(line);
    SetSelection(at, at);
}

void TextEditControl::InsertText(const uint8_t* bytes, int32_t length, bool redraw) {
    if (!m_text || length <= 0)
        return;
    int32_t savedCaret = m_caret;
    // Collapsing to the anchor keeps selected text from being replaced: with anchor 2 and caret 5
    // the bytes go in at 2.
    m_caret = m_anchor;
    ReplaceSelection(bytes, length);
    (void)savedCaret;
    if (redraw && m_realised)
        Invalidate(true, false);
}

void TextEditControl::ClearText() {
    SetSelection(0, TextEndOffset);
    DeleteSelection();
}

void TextEditControl::SelectWords(int32_t anchor, int32_t caret) {
    int32_t low = std::min(anchor, caret), high = std::max(anchor, caret);
    const uint8_t* text = LineText();
    int32_t length = TextLength();
    // The range test comes first, so offsets outside the text never read it.
    auto inWord = [&](int32_t at) {
        return at >= 0 && at < length && text[at] > ' ' && !IsWordBreak(text[at]);
    };
    while (low > 0 && inWord(low - 1))
        --low;
    while (high < length && inWord(high))
        ++high;
    // The wider range keeps the direction given. In "one two", 5 and 5 become 4 and 7.
    if (anchor <= caret)
        SetSelection(low, high);
    else
        SetSelection(high, low);
}

void TextEditControl::SelectWordToCaret() {
    int32_t start = WordBoundary(m_anchor, false);
    SetSelection(start, m_caret);
}
