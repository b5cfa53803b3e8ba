// A folder of test components for one test: the built test components
// copied in under the names a test gives them (so that a test chooses the
// order of the scan), other files written by hand, and the log the
// components write their messages to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace component_test {

inline std::string BuiltComponent(const std::string& name) {
    return std::string(ZERVA_TEST_EXTERNALS) + "/" + name + ".so";
}

class ComponentFolder {
public:
    ComponentFolder() {
        char pattern[] = "/tmp/zerva-components-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_log = m_folder + "/messages.log";
        if (const char* previous = std::getenv("ZERVA_COMPONENT_LOG"))
            m_previousLog = previous;
        ::setenv("ZERVA_COMPONENT_LOG", m_log.c_str(), 1);
    }
    ~ComponentFolder() {
        if (m_previousLog.empty())
            ::unsetenv("ZERVA_COMPONENT_LOG");
        else
            ::setenv("ZERVA_COMPONENT_LOG", m_previousLog.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    ComponentFolder(const ComponentFolder&) = delete;
    ComponentFolder& operator=(const ComponentFolder&) = delete;

    const std::string& Path() const { return m_folder; }
    // Copies the built component in as the file name (its own name and
    // ".so" by default).
    void Add(const std::string& component, std::string fileName = std::string()) {
        if (fileName.empty())
            fileName = component + ".so";
        std::filesystem::copy_file(BuiltComponent(component), m_folder + "/" + fileName);
    }
    void Write(const std::string& fileName, const std::string& bytes) {
        std::ofstream(m_folder + "/" + fileName, std::ios::binary) << bytes;
    }
    // The lines the components logged, and forgetting them.
    std::vector<std::string> Messages() const {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearMessages() { std::filesystem::remove(m_log); }

private:
    std::string m_folder;
    std::string m_log;
    std::string m_previousLog;
};

} // namespace component_test
