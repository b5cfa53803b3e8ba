// Tests over one window class of a new library file: the library made in
// the test's folder, the class created in it, and the method cache emptied
// before and after, so that no class of another test is found in it. The
// second fixture also opens the class's methods table for the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "tests/library/library_fixture.h"

class WindowClassTest : public LibraryTest {
protected:
    explicit WindowClassTest(const char* className = "Tools") : m_className(className) {}
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        MethodCache::Destroy();
        m_library = CreateLibrary();
        m_class = Create(m_library, m_className, ClassTypeWindow);
    }
    void TearDown() override {
        MethodCache::Destroy();
        LibraryTest::TearDown();
    }

    const char* m_className;
    LibraryFile* m_library = nullptr;
    int32_t m_class = 0;
};

class WindowClassTableTest : public WindowClassTest {
protected:
    void SetUp() override {
        WindowClassTest::SetUp();
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
    }
    void TearDown() override {
        m_table.reset();
        WindowClassTest::TearDown();
    }

    std::unique_ptr<ClassMethodTable> m_table;
};
