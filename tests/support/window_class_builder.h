// Window classes made in a real library file the way the design surface
// makes them: objects inserted through the class object iterator, then
// their columns, options, texts and variables set, and the class saved.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/memory/memory_block.h"
#include "core/text/bit_set.h"
#include "data/context/data_facade.h"
#include "library/store/library.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace test_support {

class WindowClassBuilder {
public:
    WindowClassBuilder(Library* library, int32_t classItem) : m_iterator(library, classItem, false) {}

    ClassObjectIterator& Iterator() { return m_iterator; }

    // Appends a field of the kind at the stored position and size (a
    // negative height counts lines); kinds a window class takes no field of
    // (13 to 16) are made as entry fields and given the kind afterwards.
    // The new object is current; answers its index.
    int16_t Add(int16_t kind, int16_t left, int16_t top, int16_t width, int16_t height) {
        int16_t made = kind >= 0 && kind <= 12 ? kind : 0;
        EXPECT_EQ(m_iterator.InsertObject(made, true, top, left, height, width, true), 0) << kind;
        if (made != kind)
            m_iterator.SetColumn(ObjectColumnType, kind);
        m_iterator.SetColumn(ObjectColumnLeft, left);
        m_iterator.SetColumn(ObjectColumnTop, top);
        m_iterator.SetColumn(ObjectColumnWidth, width);
        m_iterator.SetColumn(ObjectColumnHeight, height);
        return m_iterator.CurrentIndex();
    }
    void Column(int16_t column, int32_t value) { m_iterator.SetColumn(column, value); }
    void Icon(uint8_t frameStyle, int32_t icon) { m_iterator.SetIcon(frameStyle, icon); }
    // The object text as a token of the kind, its bytes as they stand.
    void Text(uint8_t kind, const std::string& bytes) {
        m_iterator.SetObjectText(kind, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size()));
    }
    // The object text compiled in the class from what the developer types.
    void TypedText(uint8_t kind, const std::string& text) {
        MemoryBlock compiled;
        int32_t errorStart = 0, errorEnd = 0;
        ASSERT_EQ(TokeniseMethodText(m_iterator.GetClassAddress(), kind,
                                     reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true),
                  0)
            << text;
        m_iterator.SetObjectText(kind, compiled.Data(), compiled.Length());
    }
    // Turns the options on and sets the variable (when given) through the
    // object descriptor, as the design surface stores them.
    void Options(std::initializer_list<int32_t> on, const VariableReference* variable = nullptr) {
        ObjectDescriptor descriptor;
        m_iterator.GetObjectDescriptor(descriptor, true);
        for (int32_t option : on)
            descriptor.on.Add(option);
        if (variable != nullptr)
            descriptor.variable.CopyFrom(*variable);
        bool redraw = false, reload = false, changed = false;
        m_iterator.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    }
    void Variable(const VariableReference& variable) { Options({}, &variable); }

private:
    ClassObjectIterator m_iterator;
};

} // namespace test_support
