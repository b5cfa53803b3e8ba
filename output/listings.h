// The listing runners: one for each kind of listing, each printing through
// a listing job (listing_job.h) on a destination.
//
// Every runner starts the same way: the combined listing when one is open
// (retitled for its class), else a new job; an error of 100 or above that
// keeps the job from being made is shown, and the runner gives false. A
// runner gives false too when its job was stopped (a user break, a
// destination error): it then prints nothing further.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CountedString;
class Library;
class ListingJob;

// The titles of the listings and the closing texts of a method listing.
constexpr int32_t TextMethodListingTitle = 2900;
constexpr int32_t TextSelectedMethodsTitle = 2902;
constexpr int32_t TextMethodsWithoutErrors = 2910;
constexpr int32_t TextMethodsWithErrors = 2911; // "$": the number of errors
// The profiler's report: its title, the column heading and its pattern, and
// the two closing lines ("$" the ticks, "$" the seconds).
constexpr int32_t TextProfilerTitle = 25040;
constexpr int32_t TextProfilerHeading = 25041;
constexpr int32_t TextProfilerColumns = 25042;
constexpr int32_t TextProfilerSectionTotal = 25043;
constexpr int32_t TextProfilerOverallTotal = 25044;

// The file class listing: its title, the texts of its field table and its
// index table (pattern and heading), and the texts of its closing lines.
constexpr int32_t TextFileClassTitle = 3205;
constexpr int32_t TextConnectedClasses = 3208;
constexpr int32_t TextConnectedClassesEnd = 3209;
constexpr int32_t TextSizeRange = 3210;   // "$" "$": the fixed and the full record size
constexpr int32_t TextSizeFixed = 3211;   // "$": the record size
constexpr int32_t TextSpaceNeeded = 3212; // "$" records, "$" "$" the space estimates
constexpr int32_t TextFlagClear = 3268;
constexpr int32_t TextFlagSet = 3269;
constexpr int32_t TextFirstFlagClear = 3273;
constexpr int32_t TextFieldHeading = 3274;
constexpr int32_t TextFieldColumns = 3275;
constexpr int32_t TextIndexHeading = 3276;
constexpr int32_t TextIndexColumns = 3277;
constexpr int32_t TextIndexSizeNone = 3278;
constexpr int32_t TextNotIndexed = 4035;

// Widens column c of a position array (count + 1 positions, 0 the left
// edge) to the widest of the names, at least fifteen zeros, measured in the
// listing's font: position c becomes position c - 1 plus that width in
// digit widths plus 2, and every later position keeps its distance to the
// one before it.
void FitNameColumn(ListingJob& job, const std::vector<std::string>& names, int16_t* columns, int32_t c,
                   int32_t count);
// The field names of a file class, for FitNameColumn.
std::vector<std::string> FileClassFieldNames(Library* library, int32_t item);
// Moves the tab markers of a line built on the old columns to the new ones.
void MoveLineColumns(CountedString& line, const int16_t* before, const int16_t* after, int32_t count);

// Every field of the file class with its type, index and flags, every index
// with its parts, the connected classes and the size estimates.
bool PrintFileClassListing(int32_t destination, Library* library, int32_t item, void* owner = nullptr);

// Every method of the class in number order, or those of the set, leaving
// out methods without lines; then whether any line had an error.
bool PrintMethodListing(int32_t destination, Library* library, int32_t item,
                        const std::vector<int16_t>* methods = nullptr, void* owner = nullptr);
// Each text as a line, under the title given.
bool PrintTextListing(int32_t destination, const std::string& title, const std::vector<std::string>& lines,
                      void* owner = nullptr);
// The profiler's entries and totals on the current report destination: 0
// printed, 1109 out of memory, 1 when the job was not made (its error shown
// when 100 or above) or printing stopped.
int16_t PrintProfilerReport();

// The listings that the class commands print: "Print class" prints the
// class's listing to the current report destination.
bool PrintClassListing(int32_t type, Library* library, int32_t item);

// Installs the runners where the lower layers reach them: the print of a
// class listing (library/manage/library_commands.h) and the profiler's
// report (core/host/listing_host.h).
void InstallListingServices();
