// WindowClassPartsTest: a library window test with one new window class,
// Parts, and an iterator over it, with readers of the class's columns and
// of the cells of its pane list: the set-up the tests of a window class's
// toolbar, strip and menu bar settings share. The 3D look a test turns on
// is turned off again at tear-down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/store/library.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "tests/support/library_window_fixture.h"

class WindowClassPartsTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_class = Create(m_library, "Parts", ClassTypeWindow);
        m_iterator = std::make_unique<ClassObjectIterator>(m_library, m_class, false);
    }
    void TearDown() override {
        m_iterator.reset();
        GraphicsSettings().threeDLook = false;
        LibraryWindowTest::TearDown();
    }
    int32_t Column(int16_t column) { return m_iterator->PropertiesRow(false)->GetColumnInteger(column); }
    ListObject* Panes() {
        ValueCell* cell = m_iterator->PropertiesRow(false)->ColumnCell(ClassColumnPaneList, false);
        return cell != nullptr && cell->Type() == TypeList ? static_cast<ListObject*>(cell->GetList(false))
                                                           : nullptr;
    }
    int32_t Cell(ListObject* list, int32_t line, int16_t column) {
        FullValueCell value;
        list->GetCellValue(line, column, TypeAsStored, 0, value, false);
        return value.GetInteger();
    }

    int32_t m_class = 0;
    std::unique_ptr<ClassObjectIterator> m_iterator;
};
