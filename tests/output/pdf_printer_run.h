// A print on the "PDF file" printer into a folder of the test's own: the
// configuration home is pointed at a new folder under /tmp for the run, the
// printer writes its documents into the folder's "out", nothing cancels the
// output, and the printer is reset before and after. The caller reads the
// documents and removes the folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings/profile.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/printer/printer_device.h"

namespace pdf_printer_test {

struct PdfPrinterRun {
    std::string home;                   // the folder made for the run
    bool printed = false;               // what the print returned
    std::vector<std::string> documents; // the files the printer wrote
};

inline bool NeverCancelPdfOutput(bool, bool& answer) {
    answer = false;
    return true;
}

// Makes a folder from the mkdtemp pattern, runs print with the printer set up
// to write there, and gives back what it wrote. The configuration home is
// restored before this returns.
inline PdfPrinterRun PrintToPdfFolder(const char* pattern, const std::function<bool()>& print) {
    PdfPrinterRun run;
    std::string name = pattern;
    run.home = ::mkdtemp(name.data());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string previous = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", run.home.c_str(), 1);
    std::string out = run.home + "/out";
    std::filesystem::create_directories(out);
    platform::WriteProfileString("zervapdf", "Folder", out.c_str());
    SetReportOutputPoll(NeverCancelPdfOutput);
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    run.printed = print();
    for (const auto& file : std::filesystem::directory_iterator(out))
        run.documents.push_back(file.path().string());
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    SetReportOutputPoll(nullptr);
    if (old != nullptr)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    return run;
}

} // namespace pdf_printer_test
