// The PDF tools that tests of printed documents check them with, when they
// are installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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
