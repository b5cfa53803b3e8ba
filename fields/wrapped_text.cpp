/*
 * Breaks styled text into lines of uniformly styled runs, either to draw them or to measure the
 * space they need. Both entry points call LineBreaker::Break in a loop, each time from the
 * position where the previous line ended. Style and colour travel in a RunState changed by each
 * call, so lines have to be broken in order from the start of the text. Widths come from the
 * port's current font, which must therefore be set beforehand and stay the same throughout.
 */
#include "fields/wrapped_text.h"

#include <algorithm>
#include <vector>

#include "core/host/program_state.h"
#include "core/text/bit_set.h"
#include "fields/text_edit_lines.h"
#include "library/manage/style_value.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"

namespace {

// The window text colour, which the default colour draws as in the 3-D look.
constexpr ColourValue WindowTextColour = 0xFF000008;
constexpr ColourValue DefaultTextColour = 0xFFFFFFFF;

// Covers the half-open range from start to end of the text. Codes and control characters fall
// between runs, never inside one, so a run can be drawn as it stands.
struct TextRun {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t style = 0;
    ColourValue colour = 0;
    int32_t width = 0;
};

struct RunState {
    uint8_t style = 0;
    ColourValue colour = 0;
};

// The next position may lie beyond the end of the last run, because trailing blanks, codes and
// line ends are consumed without being part of a run.
struct WrappedLine {
    std::vector<TextRun> runs;
    int32_t next = 0;  // where the next line starts
    int32_t width = 0; // without trailing blanks
};

// Keeps the text pointer without copying, so the text must outlive the breaker.
class LineBreaker {
public:
    LineBreaker(DrawingPort& port, Library* library, const uint8_t* text, int32_t length,
                bool defaultToWindowText)
        : m_port(port), m_library(library), m_text(text), m_length(length),
          m_defaultToWindowText(defaultToWindowText) {
        const BitSet* breaks = ProgramState().files.wordSeparators();
        m_breaks = breaks;
    }

    // Without a separator set no character counts as a break, and lines can then wrap only after
    // blanks.
    bool IsBreak(uint8_t c) const { return m_breaks != nullptr && m_breaks->Test(c); }

    // Applied only when a run is opened; the RunState keeps the unresolved colour.
    ColourValue Resolve(ColourValue colour) const {
        return m_defaultToWindowText && colour == DefaultTextColour ? WindowTextColour : colour;
    }

    ColourValue PaletteColour(int32_t index) const {
        StyleValue value;
        value.kind = StyleColour13;
        value.a = index;
        return value.GetColourKind13(m_library);
    }

    // The line from the position, in runs; the state carries the style and
    // colour from line to line.
    WrappedLine Break(int32_t position, int32_t width, bool lastLine, RunState& state) {
        WrappedLine line;
        TextRun run{position, position, state.style, Resolve(state.colour), 0};
        int32_t x = 0;
        // The candidate variables are a snapshot of the last place where the line may break, taken
        // so that an overflow can return there; -1 means none yet.
        int32_t candidate = -1;
        size_t candidateRuns = 0;
        int32_t candidateX = 0, candidateRunX = 0;
        RunState candidateState;
        int32_t runX = 0;
        // A run's width is the distance x moved since it was opened, so x and runX must be right
        // before closing. Empty runs, as between two adjacent codes, are dropped.
        auto close = [&](int32_t at) {
            run.end = at;
            run.width = x - runX;
            if (run.end > run.start)
                line.runs.push_back(run);
        };
        auto open = [&](int32_t at) {
            run = TextRun{at, at, state.style, Resolve(state.colour), 0};
            runX = x;
        };
        int32_t at = position;
        while (at < m_length) {
            uint8_t c = m_text[at];
            // The line end is consumed here, so text that finishes with one leaves next at the
            // text's length and yields no extra empty line.
            if (c == 0 || c == CarriageReturn) {
                close(at);
                line.next = at + 1;
                if (c == CarriageReturn && line.next < m_length && m_text[line.next] == LineFeed)
                    ++line.next;
                Finish(line, position);
                return line;
            }
            if (c == StyleCode || c == ColourCode || c == LongColourCode) {
                close(at);
                int32_t size = c == LongColourCode ? 3 : 2;
                // Parameter bytes are stepped over together with their code, so a 0 or 13 among
                // them does not end the line. Numbers are stored one too high: bytes 1 and 44
                // after LongColourCode select palette colour 1 * 256 + 44 - 1 = 299.
                if (at + size <= m_length) {
                    if (c == StyleCode)
                        state.style = static_cast<uint8_t>(m_text[at + 1] - 1);
                    else if (c == ColourCode)
                        state.colour = PaletteColour(m_text[at + 1] - 1);
                    else
                        state.colour = PaletteColour(m_text[at + 1] * 256 + m_text[at + 2] - 1);
                }
                // A code cut short at the end ends there.
                at = std::min(at + size, m_length);
                open(at);
                continue;
            }
            // Other control characters take no width; splitting the run around them keeps them
            // from being drawn.
            if (c < 32) {
                close(at);
                ++at;
                open(at);
                continue;
            }
            // Checked before the width, so a character that itself overflows can still be the
            // break. The line's first character is excluded, as breaking there would make no
            // progress.
            if (at > position) {
                uint8_t before = m_text[at - 1];
                if ((c != ' ' && before == ' ') || (!IsBreak(c) && IsBreak(before))) {
                    candidate = at;
                    candidateRuns = line.runs.size();
                    candidateX = x;
                    candidateRunX = runX;
                    candidateState = state;
                    // Runs closed so far are covered by their count, but the run still open is not
                    // in the vector, so its start is remembered separately.
                    candidateRunStart = run.start;
                }
            }
            int32_t advance = m_port.CharAdvance(c, m_port.m_font, state.style);
            // With characters 10 wide and a width of 50, "abc def" overflows at "e". The candidate
            // at "d" takes the line back to "abc ", the next line starts at offset 4, and Finish
            // reduces the width from 40 to 30.
            if (x + advance > width) {
                if (c == ' ') {
                    // Blanks at the end stay on the line.
                    close(at);
                    while (at < m_length && m_text[at] == ' ')
                        ++at;
                    // The last line to be drawn does not go back to a word start; it is cut at the
                    // character that overflows, so the remaining room is filled.
                    line.next = at;
                } else if (candidate > position && !lastLine) {
                    // Undoes everything after the candidate: later runs are dropped and the open
                    // run is rebuilt with its old start, style and colour. The state goes back as
                    // well, since the next line reads any codes after the candidate again.
                    line.runs.resize(candidateRuns);
                    x = candidateX;
                    runX = candidateRunX;
                    RunState saved = candidateState;
                    run = TextRun{candidateRunStart, candidate, saved.style, Resolve(saved.colour), 0};
                    close(candidate);
                    state = saved;
                    line.next = candidate;
                } else {
                    // A word wider than the line: as many characters as fit,
                    // and at least one.
                    if (at == position) {
                        x += advance;
                        ++at;
                    }
                    close(at);
                    line.next = at;
                }
                Finish(line, position);
                return line;
            }
            x += advance;
            ++at;
        }
        close(at);
        line.next = m_length;
        Finish(line, position);
        return line;
    }

private:
    // Trailing blanks do not count for the line's width.
    void Finish(WrappedLine& line, int32_t) {
        // Blanks may be spread over several runs, so a run that was all blanks is removed and the
        // one before it trimmed too. Each blank is subtracted in its run's style, the same one it
        // was added with.
        while (!line.runs.empty()) {
            TextRun& last = line.runs.back();
            while (last.end > last.start && m_text[last.end - 1] == ' ') {
                --last.end;
                last.width -= m_port.CharAdvance(' ', m_port.m_font, last.style);
            }
            if (last.end > last.start)
                break;
            line.runs.pop_back();
        }
        line.width = 0;
        for (const TextRun& run : line.runs)
            line.width += run.width;
    }

    DrawingPort& m_port;
    Library* m_library;
    const uint8_t* m_text;
    int32_t m_length;
    bool m_defaultToWindowText;
    const BitSet* m_breaks = nullptr;
    // Outlasts a call to Break, but is read only after the same call has set a candidate, so an
    // old value is never used.
    int32_t candidateRunStart = 0;
};

} // namespace

void DrawWrappedText(DrawingPort& port, Library* library, Rect rect, const uint8_t* text, int32_t length,
                     uint8_t startStyle, ColourValue startColour, int16_t alignment, bool keepDefaultColour) {
    if (text == nullptr || length <= 0)
        return;
    // At least 1, because the next line divides by it.
    int32_t lineHeight = std::max<int32_t>(port.LineHeight(port.m_font), 1);
    // Rounds up, so a partly visible last line is drawn: a height of 25 with lines of 10 gives (25
    // + 9) / 10 = 3. Even a rectangle lower than one line gets one.
    int32_t lines = std::max<int32_t>((rect.bottom - rect.top + lineHeight - 1) / lineHeight, 1);
    int32_t width = rect.right - rect.left;
    bool windowText = GraphicsSettings().threeDLook && !keepDefaultColour;
    LineBreaker breaker(port, library, text, length, windowText);
    RunState state{startStyle, startColour};
    int32_t position = 0;
    for (int32_t line = 0; line < lines && position < length; ++line) {
        WrappedLine wrapped = breaker.Break(position, width, line + 1 == lines, state);
        int32_t x = rect.left;
        // A line can be too wide when a single character exceeds the rectangle; it then starts at
        // the left edge whatever the alignment.
        if (wrapped.width <= width) {
            if (alignment == WrappedTextRight)
                x += width - wrapped.width;
            else if (alignment == WrappedTextCentre)
                x += (width - wrapped.width) / 2;
        }
        int32_t y = rect.top + line * lineHeight;
        for (const TextRun& run : wrapped.runs) {
            port.DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text + run.start,
                          static_cast<int16_t>(std::min<int32_t>(run.end - run.start, 32767)), port.m_font,
                          run.style, run.colour);
            x += run.width;
        }
        position = std::max(wrapped.next, position + 1);
    }
}

void MeasureWrappedText(DrawingPort& port, const uint8_t* text, int32_t length, uint8_t startStyle, bool wrap,
                        Rect& rect) {
    int32_t lineHeight = std::max<int32_t>(port.LineHeight(port.m_font), 1);
    // Without wrap the lines still end at CR and 0, but only the first one decides the width.
    int32_t width = wrap ? rect.right - rect.left : NoWrapTextWidth;
    // Colours do not affect widths, so no library is given and the start colour is 0.
    LineBreaker breaker(port, nullptr, text, std::max(length, 0), false);
    RunState state{startStyle, 0};
    int32_t lines = 0;
    int32_t firstWidth = 0;
    int32_t position = 0;
    // The body runs at least once, so empty text measures as one line high.
    do {
        WrappedLine wrapped = breaker.Break(position, width, false, state);
        if (lines == 0)
            firstWidth = wrapped.width;
        ++lines;
        // Every line takes at least one step of the text.
        position = std::max(wrapped.next, position + 1);
    } while (position < length && text != nullptr);
    // Three lines of 12 from a top of 10 give a bottom of 46, and DrawWrappedText finds room for
    // exactly three lines in that height.
    if (wrap)
        rect.bottom = static_cast<int16_t>(rect.top + lineHeight * lines);
    else
        rect.right = static_cast<int16_t>(rect.left + firstWidth);
}
