// The PDF tools that tests of printed documents check them with, when they
// are installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings/profile.h"

// A test that prints into a folder of its own: its settings folder is a new
// temporary one (the environment's is put back at the end) and the "PDF
// file" printer writes into its out folder.
class PrintFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-print-XXXXXX";
        m_home = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        m_old = m_hadOld ? old : "";
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        m_out = m_home + "/out";
        std::filesystem::create_directories(m_out);
        platform::WriteProfileString("zervapdf", "Folder", m_out.c_str());
    }
    void TearDown() override {
        ::chmod(m_out.c_str(), 0755);
        if (m_hadOld)
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_home);
    }

    // The names of the files printed, in order.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_home;
    std::string m_out;
    std::string m_old;
    bool m_hadOld = false;
};

inline bool HavePrintTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
inline std::string RunPrintTool(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// A value of pdfinfo's report on a file ("Pages", "Page size"), blanks
// trimmed; empty when pdfinfo is missing or has no such line.
inline std::string PdfInfoValue(const std::string& file, const std::string& name) {
    std::string report = RunPrintTool("pdfinfo '" + file + "' 2>/dev/null");
    size_t at = report.find("\n" + name + ":");
    if (report.compare(0, name.size() + 1, name + ":") == 0)
        at = 0;
    else if (at == std::string::npos)
        return "";
    else
        ++at;
    size_t start = report.find_first_not_of(' ', at + name.size() + 1);
    size_t end = report.find('\n', start);
    return report.substr(start, end - start);
}
