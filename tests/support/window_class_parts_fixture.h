// WindowClassPartsTest: a library window test with one new window class,
// Parts, and an iterator over it, with readers of the class's columns and
// of the cells of its pane list: the set-up the tests of a window class's
// toolbar, strip and menu bar settings share. The 3D look a test turns on
// is turned off again at tear-down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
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

    // Gives the class the menu bar list of the lines (menu names, or "*"
    // and a built-in menu's number), texts of at most width characters.
    void SetMenuLines(const std::vector<std::string>& lines, int16_t width = 255) {
        ListHandle menus;
        ASSERT_EQ(menus.ResetList(1), 0);
        FieldType type{TypeCharacter, width, 0};
        ASSERT_EQ(menus.DefineColumn(1, type), 1);
        ASSERT_EQ(menus.SetLineCount(static_cast<int32_t>(lines.size())), 0);
        for (size_t n = 0; n < lines.size(); ++n) {
            FullValueCell text;
            text.SetData(TypeCharacter, lines[n].data(), static_cast<int32_t>(lines[n].size()), 0);
            menus.SetCellValue(static_cast<int32_t>(n + 1), 1, text, false);
        }
        SetClassMenuList(*m_iterator, *menus.List());
        menus.DestroyList();
    }

    int32_t m_class = 0;
    std::unique_ptr<ClassObjectIterator> m_iterator;
};
