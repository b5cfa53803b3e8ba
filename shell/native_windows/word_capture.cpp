/*
 * Recording starts in the constructor and ends in Finish or, failing that, in the destructor.
 * Finish then searches the recorded texts from the last drawn to the first and cuts the word out
 * of the first one that has a character under the point.
 */
#include "shell/native_windows/word_capture.h"

#include <algorithm>
#include <cstring>

#include "core/memory/counted_string.h"
#include "method/debugger.h"
#include "method/text_capture.h"
#include "shell/drawing/drawing_port.h"

namespace {

// Characters that end a word.
bool EndsWord(char character) {
    // strchr also finds the terminator of the list, so a zero character ends a word too.
    return std::strchr(" \t\r\n,;:()[]{}\"'", character) != nullptr;
}

} // namespace

WordCapture::WordCapture(Point point) : m_point(point) {
    ClearCapturedText();
    BeginTextCapture();
}

WordCapture::~WordCapture() {
    if (m_on)
        EndTextCapture();
}

bool WordCapture::Finish(CountedString& word) {
    if (m_on) {
        EndTextCapture();
        m_on = false;
    }
    word.SetBytes(nullptr, 0);
    // The last text drawn under the point lies on top.
    const std::vector<CapturedText>& texts = CapturedTexts();
    for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
        if (text->port == nullptr || text->text.empty())
            continue;
        auto bytes = reinterpret_cast<const uint8_t*>(text->text.data());
        auto length = static_cast<int16_t>(std::min<size_t>(text->text.size(), 255));
        int16_t height = text->port->LineHeight(text->font);
        if (m_point.y < text->y || m_point.y >= text->y + height || m_point.x < text->x)
            continue;
        // The character whose extent holds the point.
        int16_t index = -1;
        // Prefix widths are compared, not single characters: for "ab cd" at x 10 with characters 8
        // wide, the prefixes end at 18, 26, 34 and 42, so a point at x 37 gives index 3 and the
        // word "cd".
        for (int16_t i = 0; i < length; ++i)
            if (m_point.x < text->x + text->port->TextWidth(bytes, static_cast<int16_t>(i + 1), text->font,
                                                            text->style)) {
                index = i;
                break;
            }
        // The point lies right of the text, so one drawn earlier may still hold it.
        if (index < 0)
            continue;
        if (EndsWord(text->text[static_cast<size_t>(index)]))
            return false;
        int16_t first = index, last = index;
        while (first > 0 && !EndsWord(text->text[static_cast<size_t>(first - 1)]))
            --first;
        while (last + 1 < length && !EndsWord(text->text[static_cast<size_t>(last + 1)]))
            ++last;
        word.SetBytes(bytes + first, last - first + 1);
        return true;
    }
    return false;
}
