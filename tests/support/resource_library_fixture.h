// The built resource library for tests: where it lies, a scoped load of it,
// and a fixture that installs it as the program's resource library the way
// start-up does and puts back what was there before.
//
// The library is built into bin/ beside the tests/ folder of the test
// binaries.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "core/text/resource_text.h"
#include "platform/modules/modules.h"

namespace test_support {

inline std::string ResourceLibraryPath() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/bin/zervares.so";
}

// Loads the library for its own life; Module() is null when it could not be
// loaded. With install, it is also the program's resource library meanwhile.
class ResourceLibraryScope {
public:
    explicit ResourceLibraryScope(bool install = true)
        : m_installed(install), m_previous(ResourceLibrary()),
          m_module(platform::LoadLibrary(ResourceLibraryPath().c_str())) {
        if (m_installed && m_module)
            SetResourceLibrary(m_module);
    }
    ~ResourceLibraryScope() {
        if (m_installed && m_module)
            SetResourceLibrary(m_previous);
        if (m_module)
            platform::FreeLibrary(m_module);
    }
    ResourceLibraryScope(const ResourceLibraryScope&) = delete;
    ResourceLibraryScope& operator=(const ResourceLibraryScope&) = delete;

    platform::HMODULE Module() const { return m_module; }

private:
    bool m_installed;
    platform::HMODULE m_previous;
    platform::HMODULE m_module;
};

// A test with the resource library loaded and installed as start-up does.
class ResourceLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = ResourceLibrary();
        m_module = platform::LoadLibrary(ResourceLibraryPath().c_str());
        ASSERT_NE(m_module, nullptr) << ResourceLibraryPath();
        if (m_install)
            SetResourceLibrary(m_module);
    }
    void TearDown() override {
        if (m_install)
            SetResourceLibrary(m_previous);
        if (m_module)
            platform::FreeLibrary(m_module);
    }

    // Off for tests of the module itself, which only load it.
    bool m_install = true;
    platform::HMODULE m_module = nullptr;
    platform::HMODULE m_previous = nullptr;
};

} // namespace test_support
