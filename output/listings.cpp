#include "output/listings.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/host/listing_host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/text/profiler.h"
#include "core/text/resource_text.h"
#include "library/manage/library_commands.h"
#include "output/listing_job.h"
#include "output/report_settings.h"

namespace {

// The columns of the profiler's report (positions 1 to 7 of its pattern).
constexpr int16_t ProfilerColumnCount = 7;
constexpr int32_t ProfilerNameIndent = 3;
constexpr double MicrosecondsPerTick = 16666.67;
constexpr int16_t ReportDigits = 12;

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

void ReplaceMark(std::string& text, const std::string& insert) {
    size_t at = text.find('$');
    if (at != std::string::npos)
        text.replace(at, 1, insert);
}

std::string NumberText(double value, int16_t decimals) {
    String255 text;
    NumberToText(value, decimals, text, ReportDigits);
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

std::string SecondsText(uint32_t ticks) {
    return NumberText(static_cast<double>(ticks) / 60.0, 2);
}

} // namespace

bool PrintMethodListing(int32_t destination, Library* library, int32_t item,
                        const std::vector<int16_t>* methods, void* owner) {
    ListingJob* job =
        StartListingJob(destination, library, item,
                        methods != nullptr ? TextSelectedMethodsTitle : TextMethodListingTitle, owner);
    if (job == nullptr)
        return false;
    job->SubHeading().SetLength(0);
    std::vector<int16_t> numbers;
    if (int16_t error = ListingHost().methodNumbers(library, item, numbers); error != 0) {
        job->End();
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return false;
    }
    int32_t errors = 0;
    for (int16_t n : numbers) {
        if (methods != nullptr && std::find(methods->begin(), methods->end(), n) == methods->end())
            continue;
        if (!job->PrintMethod(true, library, item, n, errors))
            return false;
    }
    if (!job->PrintLine(std::string()))
        return false;
    std::string closing = ResourceString(errors == 0 ? TextMethodsWithoutErrors : TextMethodsWithErrors);
    ReplaceMark(closing, std::to_string(errors));
    if (!job->PrintLine(closing))
        return false;
    job->End();
    return true;
}

bool PrintTextListing(int32_t destination, const std::string& title, const std::vector<std::string>& lines,
                      void* owner) {
    String255 titleText;
    titleText.AssignBytes(255, static_cast<int32_t>(std::min<size_t>(title.size(), 255)), title.data());
    ListingJob* job = StartListingJob(destination, nullptr, 0, 0, owner, &titleText);
    if (job == nullptr)
        return false;
    job->SubHeading().SetLength(0);
    for (const std::string& line : lines)
        if (!job->PrintLine(line))
            return false;
    job->End();
    return true;
}

int16_t PrintProfilerReport() {
    Profiler& profiler = Profiler::Instance();
    const uint32_t overall = profiler.OverallTicks();
    int16_t error = 0;
    ListingJob* job = StartListingJob(CurrentReportDestination().type, nullptr, 0, TextProfilerTitle, nullptr,
                                      nullptr, &error);
    if (job == nullptr)
        return error == ErrorOutOfMemory ? ErrorOutOfMemory : int16_t{1};
    int16_t columns[ProfilerColumnCount + 1] = {};
    AlignHeadingToColumns(ProfilerColumnCount, columns, TextProfilerColumns, TextProfilerHeading,
                          job->SubHeading(), false);
    uint32_t topTicks = 0;
    for (const auto& entry : profiler.Entries()) {
        std::string line;
        AppendListingCell(line, columns[1] + ProfilerNameIndent * entry->level, entry->name);
        if (entry->calls > 0) {
            AppendListingCell(line, columns[2], std::to_string(entry->calls), true);
            AppendListingCell(line, columns[3], std::to_string(entry->ticks), true);
            AppendListingCell(line, columns[4], SecondsText(entry->ticks), true);
            double perCall = static_cast<double>(entry->ticks) * MicrosecondsPerTick / entry->calls;
            AppendListingCell(line, columns[5], NumberText(perCall, 2), true);
        }
        if (entry->level == 0)
            topTicks += entry->ticks;
        if (!job->PrintLine(line))
            return 1;
    }
    std::string sections = ResourceString(TextProfilerSectionTotal);
    ReplaceMark(sections, std::to_string(topTicks));
    ReplaceMark(sections, SecondsText(topTicks));
    std::string running = ResourceString(TextProfilerOverallTotal);
    ReplaceMark(running, std::to_string(overall));
    ReplaceMark(running, SecondsText(overall));
    for (const std::string& line : {std::string(), std::string(), sections, running})
        if (!job->PrintLine(line))
            return 1;
    job->End();
    return 0;
}

bool PrintClassListing(int32_t type, Library* library, int32_t item) {
    (void)type;
    // Every class holds methods; the listings of a class's definition are
    // printed by their own runners where they exist.
    return PrintMethodListing(CurrentReportDestination().type, library, item);
}

void InstallListingServices() {
    LibraryCommandState().printListing = PrintClassListing;
    ListingHost().printProfilerReport = PrintProfilerReport;
}
