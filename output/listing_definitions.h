// The listings of class definitions that are built of objects and lines:
// window classes, report classes and line-item (search) classes.
//
// A window class listing prints the class method, then each field of the
// class in list order (its number, type, name, position and option
// letters, its calculation when it has one, then the field's own method),
// then the class's further methods and the closing line of the method
// listing. A report class listing prints each object in list order, a
// section marker as a heading of its own, then the report's settings. A
// line-item class listing prints one line per used line of the class.
// Every runner works as those of listings.h: the combined listing when one
// is open, else a job of its own; false when the job was not made or was
// stopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ClassObjectIterator;
class Library;
class ListingJob;

// The titles, the object tables (pattern and heading) and the closing
// table of the window and report class listings.
constexpr int32_t TextWindowClassTitle = 4121;
constexpr int32_t TextWindowObjectHeading = 4132;
constexpr int32_t TextWindowObjectColumns = 4133;
constexpr int32_t TextReportClassTitle = 5400;
constexpr int32_t TextReportObjectHeading = 5404;
constexpr int32_t TextReportObjectColumns = 5405;
constexpr int32_t TextClassClosingColumns = 5439;
constexpr int32_t TextClassClosingHeading = 5440;
// The name of report setting n is text 6102 + n.
constexpr int32_t TextReportSettingNames = 6102;
// The line-item class listing: its title and its line table, and the
// message shown instead of a listing for a class kept as a line list.
constexpr int32_t TextLineItemClassTitle = 6010;
constexpr int32_t TextLineItemHeading = 6011;
constexpr int32_t TextLineItemColumns = 6012;
constexpr int32_t MessageLineListNotListed = 22052;

// The widest option letters printed on one line, in "0" characters.
constexpr int32_t ListingOptionCharacters = 30;

// The pieces the option letters are printed in: each at most the width of
// `limit` (a measure of the listing font) wide, broken after the last of
// ".,;]& :" that fits, else where the text stops fitting (at least one
// character a piece), so that every character is printed once.
std::vector<std::string> WrapOptionLetters(ListingJob& job, const std::string& text, int32_t limit);

// The names of the fields (window classes) or objects (report classes)
// of the class, for FitNameColumn.
std::vector<std::string> ClassObjectNames(ClassObjectIterator& it);

bool PrintWindowClassListing(int32_t destination, Library* library, int32_t item, void* owner = nullptr);
bool PrintReportClassListing(int32_t destination, Library* library, int32_t item, void* owner = nullptr);
bool PrintLineItemClassListing(int32_t destination, Library* library, int32_t item, void* owner = nullptr);
