// The query templates library: two report classes that a new query takes
// its result report's layout from, each with a small picture first that
// the template dialog previews.
//
//   ACROSS  "Columns across": headings "#1" and "#2" side by side on the
//           heading line, the value samples of columns 1 and 2 below them
//           in the record section
//   DOWN    "Columns down": in the record section one line per column, its
//           heading "#1:" before the value sample of column 1
//
// The example tool writes it beside the program; the tests of the query
// dialogs build the same library in their own folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "fields/object_order.h"
#include "library/store/library.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace test_support {

constexpr const char* TemplateAcross = "ACROSS";
constexpr const char* TemplateDown = "DOWN";
constexpr const char* TemplateAcrossDescription = "Columns across";
constexpr int16_t TemplatePictureType = 24;
constexpr int16_t TemplateEntryType = 0;
constexpr int16_t TemplateTextType = 16;
constexpr int16_t TemplateMarkerType = 32;

// A picture block of kind 4 (a packed 24-bit DIB behind the 16-byte
// header), white with grey bars: upright ones across, lying ones down.
inline std::vector<uint8_t> TemplatePreviewPicture(bool across) {
    const int width = 96, height = 64, stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b(16 + 40 + static_cast<size_t>(stride) * height, 0xFF);
    std::fill(b.begin(), b.begin() + 56, 0);
    auto put = [&b](size_t at, int64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[1] = 4;
    put(16, 40, 4);
    put(20, width, 4);
    put(24, height, 4);
    put(28, 1, 2);
    put(30, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool bar = across ? (x % 24 >= 4 && x % 24 < 18 && y >= 6 && y < 58)
                              : (y % 16 >= 4 && y % 16 < 12 && x >= 6 && x < 90);
            if (bar)
                for (int c = 0; c < 3; ++c)
                    b[56 + static_cast<size_t>(y) * stride + x * 3 + c] = 0x80;
        }
    return b;
}

struct TemplateObject {
    int16_t type;
    int32_t line, left, width;
    int16_t sample;   // value samples: the column (a hash variable's field)
    const char* text; // texts: what they say
    int32_t section;  // markers: the section kind
};

// Writes the objects into the report class: 0 or the error.
inline int16_t WriteTemplateObjects(Library* library, int32_t item, bool across,
                                    const std::vector<TemplateObject>& objects) {
    int16_t error = 0;
    ClassObjectIterator it(library, item, true, &error);
    if (error != 0)
        return error;
    std::vector<uint8_t> picture = TemplatePreviewPicture(across);
    if ((error = it.InsertObject(TemplatePictureType, true, 0, 3000, 0, 960, true)) != 0)
        return error;
    it.SetObjectText(TemplatePictureType, picture.data(), static_cast<int32_t>(picture.size()));
    for (const TemplateObject& o : objects) {
        if ((error = it.InsertObject(o.type, true, o.line, o.left, 0, o.width, true)) != 0)
            return error;
        if (o.type == TemplateMarkerType)
            it.SetColumn(ObjectColumnSectionKind, o.section);
        if (o.sample != 0) {
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, true);
            descriptor.variable.Init();
            descriptor.variable.m_group = GroupHashVariables;
            descriptor.variable.m_field = o.sample;
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        }
        if (o.text != nullptr)
            it.SetObjectText(TemplateTextType, reinterpret_cast<const uint8_t*>(o.text),
                             static_cast<int32_t>(std::string(o.text).size()));
    }
    return it.Save(true);
}

// Adds the two templates to the library: 0 or the error.
inline int16_t BuildQueryTemplates(Library* library) {
    const std::vector<TemplateObject> across = {
        {TemplateMarkerType, 0, 0, 0, 0, nullptr, 1},
        {TemplateTextType, 1, 200, 1000, 0, "#1", 0},
        {TemplateTextType, 1, 1400, 1000, 0, "#2", 0},
        {TemplateMarkerType, 2, 0, 0, 0, nullptr, SectionKindRecord},
        {TemplateEntryType, 3, 200, 1000, 1, nullptr, 0},
        {TemplateEntryType, 3, 1400, 1000, 2, nullptr, 0},
        {TemplateMarkerType, 4, 0, 0, 0, nullptr, SectionKindEnd},
    };
    const std::vector<TemplateObject> down = {
        {TemplateMarkerType, 0, 0, 0, 0, nullptr, SectionKindRecord},
        {TemplateTextType, 1, 200, 1200, 0, "#1:", 0},
        {TemplateEntryType, 1, 1500, 1500, 1, nullptr, 0},
        {TemplateMarkerType, 2, 0, 0, 0, nullptr, SectionKindEnd},
    };
    int32_t item = 0;
    if (int16_t error = library->CreateItem(String255(TemplateAcross), ClassTypeReport, item))
        return error;
    if (int16_t error = library->SetDescription(item, String255(TemplateAcrossDescription)))
        return error;
    if (int16_t error = WriteTemplateObjects(library, item, true, across))
        return error;
    if (int16_t error = library->CreateItem(String255(TemplateDown), ClassTypeReport, item))
        return error;
    if (int16_t error = library->SetDescription(item, String255("Columns down")))
        return error;
    return WriteTemplateObjects(library, item, false, down);
}

} // namespace test_support
