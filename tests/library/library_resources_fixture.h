// LibraryResourcesTest: a library test with the built resource library
// installed as the program's for the test's life (the texts a conversion
// reads by number). A set-up that cannot load it fails; a fixture that adds
// its own set-up returns when this one failed.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/library/library_fixture.h"
#include "tests/support/resource_library_fixture.h"

class LibraryResourcesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        m_resources = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_resources->Module(), nullptr);
    }
    void TearDown() override {
        m_resources.reset();
        LibraryTest::TearDown();
    }

    std::unique_ptr<test_support::ResourceLibraryScope> m_resources;
};
