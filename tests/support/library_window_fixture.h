// LibraryWindowTest: a library test with the headless display open and one
// new library to build window classes in, the set-up the tests of windows
// and of their fields share. A fixture that adds its own set-up runs it
// after this one's and returns when this one failed; its tear-down runs
// before this one's.
#pragma once

#include <gtest/gtest.h>

#include "tests/library/library_fixture.h"
#include "tests/support/field_records_fixture.h"

class LibraryWindowTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        m_display.Open();
        m_library = CreateLibrary();
    }
    void TearDown() override {
        m_display.Close();
        LibraryTest::TearDown();
    }

    field_records::HeadlessDisplay m_display;
    LibraryFile* m_library = nullptr;
};
