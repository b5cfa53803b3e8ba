// What the example tools share for the length of a run: settings in a
// temporary folder of their own, so that the user's stay untouched, and the
// resource library the texts come from.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/text/resource_text.h"
#include "platform/modules/modules.h"

class ExampleToolRun {
public:
    // Loads the resource library at the path; Loaded() tells whether it
    // could be, which is told on the standard error otherwise.
    explicit ExampleToolRun(const char* resources) {
        char pattern[] = "/tmp/zerva-example-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            m_settings = made;
        ::setenv("XDG_CONFIG_HOME", m_settings.c_str(), 1);
        m_texts = platform::LoadLibrary(resources);
        if (m_texts == nullptr)
            std::fprintf(stderr, "%s: cannot load the resource library\n", resources);
        else
            SetResourceLibrary(m_texts);
    }
    ~ExampleToolRun() {
        if (m_texts != nullptr) {
            SetResourceLibrary(nullptr);
            platform::FreeLibrary(m_texts);
        }
        if (!m_settings.empty())
            std::filesystem::remove_all(m_settings);
    }
    ExampleToolRun(const ExampleToolRun&) = delete;
    ExampleToolRun& operator=(const ExampleToolRun&) = delete;

    bool Loaded() const { return m_texts != nullptr; }

private:
    std::string m_settings;
    platform::HMODULE m_texts = nullptr;
};
