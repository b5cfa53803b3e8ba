// Dialog templates as modules store them.
//
// The resource compiler writes each dialog of a .dlg source in this stored
// form (all numbers little-endian; coordinates in dialog units):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    window style
//   4      2    x
//   6      2    y
//   8      2    width
//   10     2    height
//   12     2    font size in points, 0 for the system font
//   14     2    item count n
//   16     ...  font face name, zero-terminated
//   ...    ...  window class name, zero-terminated (empty: the standard dialog class)
//   ...    ...  title, zero-terminated
//   ...    ...  n items, each:
//                 0  4  style
//                 4  2  x
//                 6  2  y
//                 8  2  width
//                 10 2  height
//                 12 2  control id
//                 14 .. class name, zero-terminated ("Button", "Static", "Edit", ...)
//                 .. .. text, zero-terminated
//
// Example: a dialog of style 0x80C80000 at 0,0 sized 100 x 40 with the font
// 8 "Helv", the standard class, title "T" and no items is
//   00 00 C8 80 00 00 00 00 64 00 28 00 08 00 00 00 48 65 6C 76 00 00 54 00
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DialogItem {
    uint32_t style = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t id = 0;
    std::string className;
    std::string text; // Windows-1252
};

struct DialogTemplate {
    uint32_t style = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t fontSize = 0;
    std::string fontName;
    std::string className; // empty for the standard dialog class
    std::string title;     // Windows-1252
    std::vector<DialogItem> items;
};

// Decodes the stored form; false when the bytes end early or hold more.
bool ReadDialogTemplate(const void* bytes, uint32_t size, DialogTemplate& out);

// The stored form of a template (used by the resource compiler).
std::vector<uint8_t> WriteDialogTemplate(const DialogTemplate& dialog);

} // namespace platform
