// A class's methods as the listings print them.
//
// Each line of a method is the text the method editor shows for it
// (method_line_formatter.h), formatted in a context of the method so that
// its local names resolve, with its block level and the block structure
// check's answer (block_structure.h); after the last line the check answers
// once more for the method as a whole. InstallMethodListingSource puts these
// into the listing host (core/host/listing_host.h), through which the
// output subsystem's method listings read them.
#pragma once

#include <cstdint>
#include <vector>

class Library;
struct MethodListing;

// The numbers of the methods of the class that hold lines, ascending; 0, or
// the error that kept the class from opening.
int16_t ListedMethodNumbers(Library* library, int32_t classItem, std::vector<int16_t>& numbers);
// Method n of the class as a listing prints it; false when it has no lines.
bool ReadMethodListing(Library* library, int32_t classItem, int16_t method, MethodListing& out);

void InstallMethodListingSource();
