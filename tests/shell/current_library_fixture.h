// CurrentLibraryTest: a library test with the headless main window open,
// the program's texts loaded and one new library open and current, the
// set-up of the tests of the built-in windows over a library. A fixture that
// adds its own set-up runs it after this one's and returns when this one
// failed; its tear-down closes its windows before this one's. Libraries a
// test opens besides go in m_open and are unlinked at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "library/manage/open_libraries.h"
#include "shell/native_windows/window_activation.h"
#include "tests/library/library_fixture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

class CurrentLibraryTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        m_library = CreateLibrary();
        AppendOpenLibrary(m_library);
        SetCurrentLibrary(nullptr, m_library, false);
    }
    void TearDown() override {
        DeleteClosedWindows();
        SetCurrentLibrary(nullptr, nullptr, false);
        for (Library* library : m_open)
            UnlinkOpenLibrary(library);
        if (m_library != nullptr)
            UnlinkOpenLibrary(m_library);
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
        CloseAll();
        LibraryTest::TearDown();
    }

    platform::HWND m_main = nullptr;
    std::unique_ptr<test_support::ResourceLibraryScope> m_texts;
    LibraryFile* m_library = nullptr;
    std::vector<Library*> m_open;
};
