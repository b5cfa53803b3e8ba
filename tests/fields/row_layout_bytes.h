// Field object texts holding a repeating-row layout, written byte by byte
// from the offset table of row_layout_text.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fields/row_layout_text.h"

namespace row_layout_bytes {

inline void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value >> 16));
    Put16(out, static_cast<uint16_t>(value));
}

struct Rule {
    uint32_t pen = 0; // a line style: 0 to 6 are solid pens of 1 to 7 pixels
    uint32_t colour = 0;
    uint16_t position = 0;
    uint8_t style = 0;
    uint8_t fallback = 0;
};

inline void PutRule(std::vector<uint8_t>& out, const Rule& rule) {
    Put32(out, rule.pen);
    Put32(out, rule.colour);
    Put32(out, 0xDEADBEEF); // not read
    Put16(out, rule.position);
    out.push_back(rule.style);
    out.push_back(rule.fallback);
}

struct Layout {
    std::string title;
    uint32_t pens[3] = {0, 0, 0}; // title, heading and row separators
    uint16_t ends[3] = {0, 0, 0}; // title, heading and row band ends
    std::vector<Rule> columns;
    std::vector<Rule> rows;
};

inline std::vector<uint8_t> LayoutBytes(const Layout& layout) {
    std::vector<uint8_t> text;
    Put32(text, static_cast<uint32_t>(layout.title.size()));
    for (char c : layout.title)
        text.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < RowLayoutTitlePen; ++i)
        text.push_back(0xEE); // written by the class editor
    for (uint32_t pen : layout.pens)
        Put32(text, pen);
    for (uint16_t end : layout.ends)
        Put16(text, end);
    Put16(text, static_cast<uint16_t>(layout.columns.size()));
    for (const Rule& rule : layout.columns)
        PutRule(text, rule);
    Put16(text, static_cast<uint16_t>(layout.rows.size()));
    for (const Rule& rule : layout.rows)
        PutRule(text, rule);
    return text;
}

} // namespace row_layout_bytes
