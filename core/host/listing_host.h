// What the listings read of the method language, and what the method
// language asks of the listings.
//
// A method listing prints each line of a method as the method editor shows
// it, indented by its block level, with the block structure check's answer
// for it; the method language knows those and installs methodNumbers and
// methodListing (InstallMethodListingSource, method/text/method_listing.h).
// The profiler's report is a listing of the output subsystem, which the
// system information of a method prints; the output subsystem installs
// printProfilerReport (InstallListingServices, output/listings.h). The
// headless host's stand-ins list no methods and print no report (they say
// so on standard error).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"

class Library;

// One line of a method as a listing prints it: its text, its block level
// and the number of the text that tells what is wrong with it (0: nothing).
struct MethodListingLine {
    std::string text;
    int16_t level = 0;
    int16_t errorText = 0;
};

// A method as a listing prints it: its name, its lines, and the block
// check's answer for the method as a whole (a block left open).
struct MethodListing {
    String255 name;
    std::vector<MethodListingLine> lines;
    int16_t finalErrorText = 0;
};

struct ListingHostServices {
    // The numbers of the class's methods that hold lines, ascending; 0, or
    // the error that kept the class from opening.
    Service<int16_t(Library* library, int32_t classItem, std::vector<int16_t>& numbers)> methodNumbers{
        "ListingHost()", "methodNumbers"};
    // Method n of the class; false when it has no lines (or the class does
    // not open).
    Service<bool(Library* library, int32_t classItem, int16_t method, MethodListing& out)> methodListing{
        "ListingHost()", "methodListing"};
    // Prints the profiler's report to the current report destination: 0
    // printed, 1109 out of memory, 1 not made or stopped.
    Service<int16_t()> printProfilerReport{"ListingHost()", "printProfilerReport"};
};

ListingHostServices& ListingHost();
