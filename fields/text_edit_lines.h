// The display lines of a text edit control.
//
// A text is a run of bytes; its display lines are found by breaking it at
// carriage returns (a line feed after one belongs to the break) and, where a
// line is wider than the text width, after the last blank or word-break
// character that still fits (or at the last character that fits when a
// word alone is wider). The table keeps one entry per line: the offset of its
// first character and the style and colour in effect there. Entries are
// computed on demand from the one before, up to the line limit; the entry
// at the line limit, and every entry past the end of the text, holds the
// text length + 1. Typing recomputes from the line it changed and stops
// where a line start moved by exactly the length change, shifting the rest.
//
// The text, its measuring and the word-break characters come from a
// TextLineSource, so the table serves the control and can be tried alone.
#pragma once

#include <cstdint>
#include <vector>

// Offsets are 32-bit into the text; the end of the text may be written as
// this and is clamped to the text length.
constexpr int32_t TextEndOffset = 10000000;
// The text width of a control that does not wrap.
constexpr int32_t NoWrapTextWidth = 30000;
// The line limit of a control that scrolls vertically or grows.
constexpr int32_t ManyLinesLimit = 30000;

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
// Style codes of styled text: 14 n (style n - 1), 15 n (colour n - 1),
// 16 hi lo (colour hi * 256 + lo - 1); any other code below 32 but 13 is a
// 2-byte unit.
constexpr uint8_t StyleCode = 14;
constexpr uint8_t ColourCode = 15;
constexpr uint8_t LongColourCode = 16;

struct TextLineEntry {
    int32_t start = 0;
    int16_t style = 0;
    int16_t colour = 0;
};

class TextLineSource {
public:
    virtual ~TextLineSource() = default;
    virtual const uint8_t* LineText() const = 0;
    virtual int32_t LineTextLength() const = 0;
    // The width in pixels of the bytes (no codes among them).
    virtual int32_t MeasureWidth(const uint8_t* text, int32_t length) = 0;
    // The advance of the digit "0", the unit of the first guesses.
    virtual int32_t DigitAdvance() = 0;
    virtual bool IsWordBreak(uint8_t character) const = 0;
};

class TextEditLines {
public:
    explicit TextEditLines(TextLineSource& source) : m_source(source) {}

    void SetTextWidth(int32_t width) { m_textWidth = width < 0 ? 0 : width; }
    int32_t TextWidth() const { return m_textWidth; }
    void SetLineLimit(int32_t limit) { m_lineLimit = limit < 1 ? 1 : limit; }
    int32_t LineLimit() const { return m_lineLimit; }
    void SetStyled(bool styled) { m_styled = styled; }
    bool IsStyled() const { return m_styled; }
    void SetFirstStyle(int16_t style, int16_t colour) {
        m_firstStyle = style;
        m_firstColour = colour;
    }

    // Every entry beyond the first must be computed again.
    void Invalidate() { m_lastComputed = -1; }
    bool IsValid() const { return m_lastComputed >= 0; }
    int32_t LastComputedLine() const { return m_lastComputed; }

    // The start of the line, computing entries up to it. Past the line
    // limit or the text, the text length + 1.
    int32_t LineStart(int32_t line);
    const TextLineEntry& Entry(int32_t line);
    // The lines up to the text end (at least 1).
    int32_t LineCount();
    // The line whose range holds the offset (the line before the first
    // line that starts after it); the last line for offsets past the end.
    int32_t LineOfOffset(int32_t offset);
    // The offset just past the line's shown characters: before its CR, or
    // the next line's start.
    int32_t LineEnd(int32_t line);
    // The characters of the line that are drawn and justified: without its
    // break and, on a wrapped line, without its trailing blanks.
    int32_t LineDrawnEnd(int32_t line);

    // Where the line that starts at the offset ends: the start of the next
    // line, or the text length + 1 when the next would begin at the end.
    // Every line takes at least one step of the text.
    int32_t FindLineEnd(int32_t start);

    // One step forward or back: a CR LF pair is one step and, in styled
    // mode, each code; with skip codes, the codes after the step as well.
    int32_t StepForward(int32_t position, bool skipCodes) const;
    int32_t StepBack(int32_t position);
    // The start of the step that holds the position (a position inside a
    // CR LF pair or a code moves back to its start).
    int32_t StepStart(int32_t position);

    // The width of the bytes from..to, codes not counted (32-bit; measured
    // in runs).
    int32_t Width(int32_t from, int32_t to);
    // The largest position in from..to whose characters from `from` fit the
    // width, and their width.
    int32_t FitPosition(int32_t from, int32_t to, int32_t width, int32_t& fitWidth);

    // After an edit that replaced `removed` bytes at the offset with
    // `inserted` ones: recomputes the lines from the one before the edit on,
    // stopping at a line that starts past the edit where its old start moved
    // by exactly the change, with the same style, and shifting the rest.
    // Answers the last line to draw again (the line limit when the
    // recomputation ran past the known lines) and the first one recomputed.
    int32_t Retype(int32_t offset, int32_t removed, int32_t inserted, int32_t& firstLine);

private:
    bool IsCode(int32_t position) const;
    void ComputeUpTo(int32_t line);

    TextLineSource& m_source;
    std::vector<TextLineEntry> m_entries{TextLineEntry{}};
    int32_t m_lastComputed = -1;
    int32_t m_textWidth = NoWrapTextWidth;
    int32_t m_lineLimit = 1;
    bool m_styled = false;
    int16_t m_firstStyle = 0;
    int16_t m_firstColour = 0;
};
