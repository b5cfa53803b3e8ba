#include "fields/text_edit_lines.h"

#include <algorithm>
#include <cstring>

namespace {

// Measured runs stay short enough for the port's 16-bit lengths and widths.
constexpr int32_t MeasureRunLength = 1024;

bool BelowExclamation(uint8_t character) {
    return character < '!';
}

} // namespace

bool TextEditLines::IsCode(int32_t position) const {
    if (!m_styled || position >= m_source.LineTextLength())
        return false;
    uint8_t c = m_source.LineText()[position];
    return c < 32 && c != CarriageReturn;
}

int32_t TextEditLines::StepForward(int32_t position, bool skipCodes) const {
    const uint8_t* text = m_source.LineText();
    int32_t length = m_source.LineTextLength();
    if (position >= length)
        return length;
    if (position < 0)
        position = 0;
    auto one = [&](int32_t at) {
        uint8_t c = text[at];
        int32_t step = 1;
        if (c == CarriageReturn && at + 1 < length && text[at + 1] == LineFeed)
            step = 2;
        else if (m_styled && c < 32 && c != CarriageReturn)
            step = c == LongColourCode ? 3 : 2;
        // A code cut short at the end of the text ends there.
        return std::min(at + step, length);
    };
    position = one(position);
    while (skipCodes && position < length && IsCode(position))
        position = one(position);
    return position;
}

int32_t TextEditLines::StepBack(int32_t position) {
    if (position <= 0)
        return 0;
    int32_t length = m_source.LineTextLength();
    if (position > length)
        position = length;
    // Walk forward from the start of the line that holds the step before.
    int32_t line = LineOfOffset(position - 1);
    int32_t at = std::min(LineStart(line), position - 1);
    int32_t last = at;
    while (at < position) {
        last = at;
        at = StepForward(at, false);
    }
    return last;
}

int32_t TextEditLines::StepStart(int32_t position) {
    int32_t length = m_source.LineTextLength();
    if (position <= 0)
        return 0;
    if (position >= length)
        return length;
    return StepBack(position + 1);
}

int32_t TextEditLines::Width(int32_t from, int32_t to) {
    const uint8_t* text = m_source.LineText();
    int32_t width = 0;
    int32_t at = from;
    while (at < to) {
        int32_t end = at;
        while (end < to && end - at < MeasureRunLength && !IsCode(end))
            ++end;
        if (end > at) {
            width += m_source.MeasureWidth(text + at, end - at);
            at = end;
        } else {
            at = std::min(StepForward(at, false), to);
        }
    }
    return width;
}

int32_t TextEditLines::FitPosition(int32_t from, int32_t to, int32_t width, int32_t& fitWidth) {
    fitWidth = 0;
    if (to <= from)
        return from;
    int32_t unit = std::max<int32_t>(m_source.DigitAdvance(), 1);
    // Guided search: lo always fits and hi never does (to + 1 stands for
    // past the range); each guess lies between them and is measured from
    // the last measured position, so a long range is never measured whole.
    int32_t lo = from, loWidth = 0;
    int32_t hi = to + 1;
    int32_t measuredAt = from, measured = 0;
    int32_t guess = from + std::max<int32_t>(width / unit, 1);
    while (hi - lo > 1) {
        guess = std::clamp(guess, lo + 1, hi - 1);
        if (guess > measuredAt)
            measured += Width(measuredAt, guess);
        else
            measured -= Width(guess, measuredAt);
        measuredAt = guess;
        if (measured <= width) {
            lo = guess;
            loWidth = measured;
            guess += std::max<int32_t>((width - measured) / unit, 1);
        } else {
            hi = guess;
            guess -= std::max<int32_t>((measured - width) / unit, 1);
        }
    }
    fitWidth = loWidth;
    return lo;
}

int32_t TextEditLines::FindLineEnd(int32_t start) {
    const uint8_t* text = m_source.LineText();
    int32_t length = m_source.LineTextLength();
    if (start >= length)
        return length + 1;
    auto afterBreak = [&](int32_t at) {
        // At the CR: the next line starts after it and its LF; at the end
        // of the text there is no next line.
        if (at >= length)
            return length + 1;
        int32_t next = at + 1;
        if (next < length && text[next] == LineFeed)
            ++next;
        return next;
    };
    // The line's CR is looked for only as far as characters may fit, the
    // window widening while all of it fits.
    int32_t unit = std::max<int32_t>(m_source.DigitAdvance(), 1);
    int64_t window = 2 * static_cast<int64_t>(m_textWidth / unit) + 16;
    int32_t lineEnd = start;
    int32_t fit = start;
    for (;;) {
        int32_t limit = static_cast<int32_t>(std::min<int64_t>(length, start + window));
        const void* cr = std::memchr(text + start, CarriageReturn, static_cast<size_t>(limit - start));
        lineEnd = cr != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(cr) - text) : limit;
        int32_t fitWidth = 0;
        fit = FitPosition(start, lineEnd, m_textWidth, fitWidth);
        if (fit < lineEnd || lineEnd >= length || text[lineEnd] == CarriageReturn)
            break;
        window *= 2;
    }
    // Never fit in the middle of a step.
    if (fit < lineEnd && fit > start && m_styled) {
        int32_t at = start;
        while (StepForward(at, false) <= fit)
            at = StepForward(at, false);
        fit = at;
    }
    if (fit >= lineEnd)
        return afterBreak(lineEnd);
    // Blanks at the fit point stay on this line.
    while (fit < length && text[fit] == ' ')
        ++fit;
    if (fit >= length || text[fit] == CarriageReturn)
        return afterBreak(fit);
    if (fit > start && (fit > lineEnd || text[fit - 1] == ' ') && !m_styled)
        return fit;
    int32_t back = fit;
    while (back > start && !BelowExclamation(text[back - 1]) && !m_source.IsWordBreak(text[back - 1]))
        --back;
    int32_t next = back > start ? back : fit;
    // A text width of nothing or a character wider than the line: the line
    // still takes one step.
    if (next <= start)
        next = StepForward(start, false);
    // In styled text a line starts on a step, never inside a code (codes
    // take no width, so the break moves past one).
    if (m_styled) {
        int32_t at = start;
        while (at < next)
            at = StepForward(at, false);
        next = at;
    }
    return next >= length ? length + 1 : next;
}

void TextEditLines::ComputeUpTo(int32_t line) {
    if (line > m_lineLimit)
        line = m_lineLimit;
    if (m_lastComputed < 0) {
        m_entries.resize(1);
        m_entries[0] = TextLineEntry{0, m_firstStyle, m_firstColour};
        m_lastComputed = 0;
    }
    int32_t length = m_source.LineTextLength();
    const uint8_t* text = m_source.LineText();
    while (m_lastComputed < line) {
        const TextLineEntry& previous = m_entries[static_cast<size_t>(m_lastComputed)];
        TextLineEntry next = previous;
        if (previous.start > length || m_lastComputed + 1 >= m_lineLimit) {
            next.start = length + 1;
        } else {
            next.start = FindLineEnd(previous.start);
            if (m_styled) {
                int32_t end = std::min(next.start, length);
                for (int32_t at = previous.start; at < end; at = StepForward(at, false)) {
                    uint8_t c = text[at];
                    if (c == StyleCode && at + 1 < length)
                        next.style = static_cast<int16_t>(text[at + 1] - 1);
                    else if (c == ColourCode && at + 1 < length)
                        next.colour = static_cast<int16_t>(text[at + 1] - 1);
                    else if (c == LongColourCode && at + 2 < length)
                        next.colour = static_cast<int16_t>(text[at + 1] * 256 + text[at + 2] - 1);
                }
            }
        }
        m_entries.resize(static_cast<size_t>(m_lastComputed) + 2);
        m_entries[static_cast<size_t>(m_lastComputed) + 1] = next;
        ++m_lastComputed;
    }
}

const TextLineEntry& TextEditLines::Entry(int32_t line) {
    line = std::clamp(line, 0, m_lineLimit);
    ComputeUpTo(line);
    return m_entries[static_cast<size_t>(line)];
}

int32_t TextEditLines::LineStart(int32_t line) {
    if (line > m_lineLimit)
        return m_source.LineTextLength() + 1;
    return Entry(line).start;
}

int32_t TextEditLines::LineCount() {
    int32_t length = m_source.LineTextLength();
    int32_t line = 0;
    while (line + 1 < m_lineLimit && LineStart(line + 1) <= length)
        ++line;
    return line + 1;
}

int32_t TextEditLines::LineOfOffset(int32_t offset) {
    int32_t line = 0;
    // Known lines first: a search over the computed entries.
    if (m_lastComputed > 0) {
        auto begin = m_entries.begin();
        auto end = begin + m_lastComputed + 1;
        auto after = std::upper_bound(begin, end, offset,
                                      [](int32_t value, const TextLineEntry& e) { return value < e.start; });
        if (after != end)
            return static_cast<int32_t>(after - begin) - 1;
        line = m_lastComputed;
    }
    int32_t length = m_source.LineTextLength();
    while (line + 1 < m_lineLimit) {
        int32_t next = LineStart(line + 1);
        if (next > offset || next > length)
            break;
        ++line;
    }
    return line;
}

int32_t TextEditLines::LineEnd(int32_t line) {
    const uint8_t* text = m_source.LineText();
    int32_t length = m_source.LineTextLength();
    int32_t start = LineStart(line);
    int32_t next = std::min(LineStart(line + 1), length);
    int32_t end = start;
    while (end < next && text[end] != CarriageReturn)
        ++end;
    return end;
}

int32_t TextEditLines::LineDrawnEnd(int32_t line) {
    const uint8_t* text = m_source.LineText();
    int32_t length = m_source.LineTextLength();
    int32_t start = LineStart(line);
    int32_t end = LineEnd(line);
    bool wrapped = end < length && text[end] != CarriageReturn;
    if (wrapped)
        while (end > start && text[end - 1] == ' ')
            --end;
    return end;
}

int32_t TextEditLines::Retype(int32_t offset, int32_t removed, int32_t inserted, int32_t& firstLine) {
    int32_t delta = inserted - removed;
    if (m_lastComputed < 0) {
        firstLine = 0;
        return m_lineLimit;
    }
    // The line that held the start of the word the edit is in, and the one
    // before it: a word cut over several lines, made shorter or longer, may
    // move the break of the line before its first (an edit at a line start
    // may also join it to the line before).
    const uint8_t* text = m_source.LineText();
    int32_t wordStart = std::min(offset, m_source.LineTextLength());
    while (wordStart > 0 && !BelowExclamation(text[wordStart - 1]) &&
           !m_source.IsWordBreak(text[wordStart - 1]))
        --wordStart;
    int32_t line = 0;
    {
        auto begin = m_entries.begin();
        auto end = begin + m_lastComputed + 1;
        auto after = std::upper_bound(begin, end, wordStart,
                                      [](int32_t value, const TextLineEntry& e) { return value < e.start; });
        line = static_cast<int32_t>(after - begin) - 1;
    }
    if (line > 0)
        --line;
    firstLine = line;
    int32_t known = m_lastComputed;
    int32_t newLength = m_source.LineTextLength();
    int32_t oldLength = newLength - delta;
    std::vector<TextLineEntry> old(m_entries.begin() + line + 1, m_entries.begin() + known + 1);
    m_lastComputed = line;
    auto finish = [&](size_t from) {
        // The known lines after this one moved by the change alone.
        m_entries.resize(static_cast<size_t>(known) + 1);
        for (size_t j = from; j < old.size(); ++j) {
            TextLineEntry shifted = old[j];
            shifted.start = shifted.start <= oldLength ? shifted.start + delta : newLength + 1;
            m_entries[static_cast<size_t>(line + 1) + j] = shifted;
        }
        m_lastComputed = known;
    };
    for (size_t i = 0; i < old.size(); ++i) {
        int32_t index = line + 1 + static_cast<int32_t>(i);
        ComputeUpTo(index);
        const TextLineEntry& entry = m_entries[static_cast<size_t>(index)];
        int32_t now = entry.start;
        int32_t was = old[i].start;
        bool wasEnd = was > oldLength;
        bool nowEnd = now > newLength;
        // A line that starts past the edit where the old one did, with the
        // same style, breaks the same text in the same way from there on.
        bool sameStyle = entry.style == old[i].style && entry.colour == old[i].colour;
        if ((wasEnd && nowEnd) ||
            (!wasEnd && !nowEnd && was >= offset + removed && now == was + delta && sameStyle)) {
            finish(i + 1);
            return index - 1;
        }
    }
    // Lines beyond the known ones are computed when asked.
    return m_lineLimit;
}
