// WindowClassFieldsTest: a window class of the fixture's name in a new
// library, the builder that adds its objects, and the test window (with its
// native window) the factory builds the class's fields into.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fields/field_factory.h"
#include "library/store/library.h"
#include "shell/native_windows/native_window.h"
#include "tests/fields/field_test_window.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_builder.h"

namespace field_test {

class WindowClassFieldsTest : public LibraryWindowTest {
protected:
    explicit WindowClassFieldsTest(const char* className) : m_className(className) {}

    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_class = Create(m_library, m_className, ClassTypeWindow);
        builder = std::make_unique<test_support::WindowClassBuilder>(m_library, m_class);
        window = new TestFieldWindow();
        native = new NativeWindow(window, Rect::Make(20, 20, 620, 460), native_test::DocumentKind, true);
        owner.SetFromLibraryItem(m_library, m_class);
        TheFieldFactory().ClearRadioGroup();
    }
    void TearDown() override {
        builder.reset();
        LibraryWindowTest::TearDown();
    }

    const char* m_className;
    int32_t m_class = 0;
    std::unique_ptr<test_support::WindowClassBuilder> builder;
    TestFieldWindow* window = nullptr;
    NativeWindow* native = nullptr;
    ItemAddress owner;
};

} // namespace field_test
