// What the tests of button strips and menus in notation share: a library
// with window classes, open windows of them, and requests on items with
// their arguments, read as integers, texts and members.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/manage/open_libraries.h"
#include "notation/core/notation_item.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace strip_and_menu {

// Sets up an open, current library for tests of strips and menus and gives them short calls for
// notation requests. A test makes a class with WindowClass, opens it with Open and asks items
// through Integer, Text, Assign or Member, all of which end in Ask. Value cells carry the
// arguments and release what they hold when they go out of scope. Windows and kept items are
// recorded in the fixture and disposed of at tear-down, so tests don't delete them.
struct TextValue : FullValueCell {
    explicit TextValue(const std::string& text) {
        SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    }
    ~TextValue() { Release(); }
};
struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};
// An object value that owns the item given.
struct ObjectValue : FullValueCell {
    explicit ObjectValue(NotationItem* item) { SetObject(item, true); }
    ~ObjectValue() { Release(); }
};

// Copies exactly Length bytes, so the text needs no closing zero.
inline std::string Plain(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

class StripAndMenuTest : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        // A fatal failure in the base leaves only the base function; going on would register a
        // library that may not have been set up.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_texts.Module(), nullptr);
        m_caller.m_library = m_library;
        // The classes' library is open, and the application's.
        AppendOpenLibrary(m_library);
        SetCurrentLibrary(nullptr, m_library, false);
    }
    void TearDown() override {
        // Items go first, while the library and the windows they may refer to still exist. The
        // library then stops being current before it leaves the open list, and the windows close
        // before the base fixture ends.
        for (NotationItem* item : m_items)
            delete item;
        SetCurrentLibrary(nullptr, nullptr, false);
        UnlinkOpenLibrary(m_library);
        for (WindowInstance* open : m_windows)
            CloseWindow(open);
        WindowRunTest::TearDown();
    }
    // A window class; with a strip it shows one and keeps strip settings.
    int32_t WindowClass(const char* name, bool strip) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        if (strip) {
            ClassObjectIterator it(m_library, item, false);
            SetClassOption19Bit2(it, true);
            ButtonStripSettings settings;
            // The stored settings are read first so that only the two fields set below change and
            // the rest keep their values.
            GetClassButtonStripSettings(it, settings);
            settings.paneCount = 2;
            settings.helpPane = 0;
            SetClassButtonStripSettings(it, settings);
            // The option bit and the settings are both changed through this iterator, and one save
            // covers the two.
            it.Save(true);
        }
        return item;
    }
    WindowInstance* Open(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        // Recorded at once, so that tear-down closes the window even if the test fails later; the
        // test must not close it as well.
        m_windows.push_back(window);
        m_display.Pump();
        return window;
    }
    // The item is deleted at tear-down.
    NotationItem* Keep(NotationItem* item) {
        // Null passes through unrecorded, so the result of a request that found nothing can be
        // handed in directly.
        if (item != nullptr)
            m_items.push_back(item);
        return item;
    }
    void Ask(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result, int16_t d = 0) {
        std::vector<ValueCell*> cells(arguments);
        // Releasing first lets a test use one result cell for several requests in a row. Whatever
        // the cell held before is gone after this call.
        result.Release();
        // The third code, d, is the last parameter of Ask but goes to Invoke right after c. The
        // count is negated, and no arguments means a null pointer.
        item->Invoke(p, c, d, m_caller, NotationAnyType, NotationAnySubtype,
                     cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    int32_t Integer(NotationItem* item, int16_t p, int16_t c = 0,
                    std::initializer_list<ValueCell*> arguments = {}, int16_t d = 0) {
        FullValueCell result;
        Ask(item, p, c, arguments, result, d);
        // The number is taken out before the cell is released.
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    std::string Text(NotationItem* item, int16_t p) {
        FullValueCell result;
        Ask(item, p, 0, {}, result);
        String255 text;
        result.FormatText(text, false);
        result.Release();
        return Plain(text);
    }
    int32_t Assign(NotationItem* item, int16_t p, int32_t n) {
        IntegerValue value(n);
        // Gives back the answer to the request, not the value now stored; a test reads the
        // property again to see that.
        return Integer(item, p, PropertyAssign, {&value});
    }
    int32_t AssignText(NotationItem* item, int16_t p, const std::string& text) {
        TextValue value(text);
        return Integer(item, p, PropertyAssign, {&value});
    }
    // The member a request answers, copied out and kept (null for none).
    NotationItem* Member(NotationItem* item, int16_t p, int16_t c,
                         std::initializer_list<ValueCell*> arguments) {
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        NotationItem* held = HeldItem(result);
        // The held item belongs to the result cell, so the chain is cloned before the release, and
        // the clone lives until tear-down.
        NotationItem* copy = held != nullptr ? held->CloneChain() : nullptr;
        result.Release();
        return Keep(copy);
    }

    test_support::ResourceLibraryScope m_texts;
    ItemAddress m_caller;
    std::vector<WindowInstance*> m_windows;
    std::vector<NotationItem*> m_items;
};

} // namespace strip_and_menu
