/*
 * Prints file classes, methods, free text and the profiler's report as listings, and picks the
 * kind of listing for a class by its type. A runner takes a job from StartListingJob, sets or
 * clears its column heading, sends its rows through the job one at a time and closes with End.
 * Table rows take their tab positions from the same column array as the heading, so the two stay
 * aligned. Job ownership steers the early exits: after a print call returns false the job has
 * already been ended and must not be touched, while a failure noticed between print calls has to
 * call End itself.
 */
#include "output/listings.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/host/listing_host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/number_text.h"
#include "core/text/profiler.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/manage/library_commands.h"
#include "library/store/library.h"
#include "output/listing_definitions.h"
#include "output/listing_files.h"
#include "output/listing_job.h"
#include "output/report_settings.h"

namespace {

// The columns of the profiler's report (positions 1 to 7 of its pattern).
constexpr int16_t ProfilerColumnCount = 7;
constexpr int32_t ProfilerNameIndent = 3;
// One tick is a sixtieth of a second: 1,000,000 / 60 gives 16666.67 microseconds.
constexpr double MicrosecondsPerTick = 16666.67;
constexpr int16_t ReportDigits = 12;

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// Fills only the first "$" still in the text, so successive calls fill the marks from left to
// right and their order must match the resource text. A call that finds no mark changes nothing,
// which lets one sequence of calls serve texts with fewer marks.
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

// Converts at 60 ticks a second: 90 ticks are 1.5 seconds.
std::string SecondsText(uint32_t ticks) {
    return NumberText(static_cast<double>(ticks) / 60.0, 2);
}

} // namespace

// Sets column c so that the widest name fits between columns c - 1 and c, then shifts the later
// columns along with their old spacing. The columns are in digit widths while names are measured
// in the job's font, hence the division. With a digit width of 5 and a widest name of 83, width is
// (83 + 10) / 5 = 18 and column c lands 20 after column c - 1. The array needs count + 1 entries,
// and c must be at least 1.
void FitNameColumn(ListingJob& job, const std::vector<std::string>& names, int16_t* columns, int32_t c,
                   int32_t count) {
    // Fifteen digits are the minimum width, so short names or an empty list still leave a usable
    // column.
    int32_t widest = job.MeasureText("000000000000000");
    for (const std::string& name : names)
        widest = std::max<int32_t>(widest, job.MeasureText(name));
    int32_t digit = std::max<int16_t>(1, job.DigitWidth());
    int32_t width = (widest + 2 * digit) / digit;
    // The spacing is saved before column c moves, because the loop below overwrites the positions
    // it is derived from.
    std::vector<int32_t> distances;
    for (int32_t k = c + 1; k <= count; ++k)
        distances.push_back(columns[k] - columns[k - 1]);
    columns[c] = static_cast<int16_t>(columns[c - 1] + width + 2);
    for (int32_t k = c + 1; k <= count; ++k)
        columns[k] = static_cast<int16_t>(columns[k - 1] + distances[static_cast<size_t>(k - c - 1)]);
}

// Returns the names in field order, so field n is at index n - 1. It opens a reader of its own and
// leaves the caller's selected field alone. A class that cannot be opened gives an empty list, the
// same as one without fields.
std::vector<std::string> FileClassFieldNames(Library* library, int32_t item) {
    std::vector<std::string> names;
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(library, item, &error);
    if (error != 0)
        return names;
    for (int16_t n = 1; n <= reader.FieldCount(); ++n) {
        reader.SelectField(n);
        String255 name;
        reader.GetFieldName(name, true);
        names.emplace_back(name.CText());
    }
    return names;
}

// Rewrites the column byte after each tab marker from its old position to the new one. A column
// that matches no old position stays as it is, and so does one whose new position is negative or
// would reach 255, the end-of-line byte.
void MoveLineColumns(CountedString& line, const int16_t* before, const int16_t* after, int32_t count) {
    for (int32_t i = 1; i + 1 <= line.Length(); ++i) {
        if (line.At(i) != TabMarker)
            continue;
        uint8_t column = line.At(i + 1);
        for (int32_t k = 1; k <= count; ++k)
            if (before[k] == column && after[k] >= 0 && after[k] < ListingLineEnd) {
                // At counts from 1 and Text from 0, so Text()[i] is the byte read above as At(i +
                // 1). Stopping at the first match keeps a column just moved from being matched
                // again.
                line.Text()[i] = static_cast<uint8_t>(after[k]);
                break;
            }
        // Steps over the column byte, since a cell at column 9 has the same byte value as the tab
        // marker.
        ++i;
    }
}

namespace {

// The column heading of a table: the heading text pinned to the pattern's
// columns, the name column widened to the class's field names.
void TableHeading(ListingJob& job, int32_t pattern, int32_t heading, int32_t count, int16_t* columns,
                  const std::vector<std::string>& names) {
    AlignHeadingToColumns(static_cast<int16_t>(count), columns, pattern, heading, job.SubHeading(), false);
    // The heading already holds these positions as column bytes; the copy is what MoveLineColumns
    // looks them up by once FitNameColumn has changed the array.
    std::vector<int16_t> before(columns, columns + count + 1);
    FitNameColumn(job, names, columns, 2, count);
    MoveLineColumns(job.SubHeading(), before.data(), columns, count);
}

std::string FlagText(bool set) {
    return ResourceString(set ? TextFlagSet : TextFlagClear);
}

// Prints the field table, the index table, the connected classes and the size estimate, in that
// order. False means a print call was refused and the job is already ended. The reader must be
// open on the same class; its getters without a number read whichever field or index was selected
// last.
bool PrintFileClassLines(ListingJob& job, Library* library, int32_t item, DefinitionReader& reader) {
    std::vector<std::string> names = FileClassFieldNames(library, item);
    int16_t columns[8] = {};
    TableHeading(job, TextFieldColumns, TextFieldHeading, 6, columns, names);
    for (int16_t n = 1; n <= reader.FieldCount(); ++n) {
        reader.SelectField(n);
        String255 name, text, type, detail;
        reader.GetFieldName(name, true);
        reader.GetFieldText(text, true);
        DefinitionFieldType fieldType;
        reader.GetFieldType(fieldType);
        DataTypeText(fieldType, library, type, true, false, false);
        DataTypeText(fieldType, library, detail, false, true, true);
        bool first = false, second = false;
        reader.GetFieldFlags(first, second);
        std::string flags = FlagText(second);
        if (!first)
            flags += "/" + ResourceString(TextFirstFlagClear);
        int16_t index = reader.IndexOfField(n);
        std::string line = std::to_string(n);
        AppendListingCell(line, columns[1], name);
        AppendListingCell(line, columns[2], type);
        AppendListingCell(line, columns[3], detail);
        // An index number of 0 or less means the field has no index to show, and a text stands in
        // its place.
        AppendListingCell(line, columns[4],
                          index > 0 ? std::to_string(index) : ResourceString(TextNotIndexed));
        AppendListingCell(line, columns[5], flags);
        AppendListingCell(line, columns[6], text);
        if (!job.PrintLine(line))
            return false;
    }
    // These blank lines go out before the heading is exchanged, so a page break here still belongs
    // to the field table.
    if (!job.PrintLine(std::string()) || !job.PrintLine(std::string()))
        return false;
    // Refills the same array for the index table; the field table's positions are gone from here
    // on.
    TableHeading(job, TextIndexColumns, TextIndexHeading, 5, columns, names);
    // Setting the heading prints nothing by itself, so the heading block is requested here to
    // stand above the first index row.
    if (!job.PrintLine(std::string(), true))
        return false;
    for (int16_t n = 1; n <= reader.IndexCount(); ++n) {
        reader.SelectIndex(n);
        String255 name;
        reader.GetIndexName(name, true);
        std::string fields;
        int16_t parts = 0;
        uint8_t onlyLength = 0;
        bool partFlag = false;
        // Without a definition the index counts as having no segments, and its row is printed with
        // an empty field list.
        const int16_t segments =
            reader.Definition() != nullptr ? reader.Definition()->IndexSegmentCount(n) : 0;
        for (int16_t segment = 1; segment <= segments; ++segment) {
            int16_t field = 0;
            uint8_t length = 0, start = 0;
            bool flag = false;
            reader.GetIndexParts(segment, field, length, start, flag);
            // Only the first segment's length and flag are kept; later segments add just their
            // field names.
            if (++parts == 1) {
                onlyLength = length;
                partFlag = flag;
            }
            if (!fields.empty())
                fields += ",";
            // Field numbers start at 1. A number outside the list, as when the names could not be
            // read, adds no name.
            if (field >= 1 && static_cast<size_t>(field) <= names.size())
                fields += names[static_cast<size_t>(field - 1)];
        }
        std::string line = std::to_string(n);
        AppendListingCell(line, columns[1], name);
        // A size is shown only for an index of a single part with a nonzero length: one part of
        // length 20 prints 20, while parts of 20 and 10 print the text for no size.
        AppendListingCell(line, columns[2],
                          parts == 1 && onlyLength != 0 ? std::to_string(onlyLength)
                                                        : ResourceString(TextIndexSizeNone));
        AppendListingCell(line, columns[3], FlagText(reader.IndexFlag() != 0));
        AppendListingCell(line, columns[4], FlagText(!partFlag));
        AppendListingCell(line, columns[5], fields);
        if (!job.PrintLine(line))
            return false;
    }
    if (reader.ConnectionCount() > 0) {
        std::string line = ResourceString(TextConnectedClasses);
        ItemAddress address;
        address.SetFromLibraryItem(library, item);
        // NextConnectedFile carries its place in these two variables between calls, so both start
        // at 0 and are not changed in the loop.
        int32_t position = 0, group = 0;
        bool firstName = true;
        while (reader.NextConnectedFile(position, group)) {
            String255 name;
            GetFileClassName(address, group, name, true);
            line += (firstName ? " " : ", ") + std::string(name.CText());
            firstName = false;
        }
        line += ResourceString(TextConnectedClassesEnd);
        if (!job.PrintLine(std::string()) || !job.PrintLine(line))
            return false;
    }
    int32_t expected = reader.GetExpectedRecordCount();
    // Counts outside 1 to 99999 are replaced by the default before the estimate, so 0 and 100000
    // give the same figures. The printed text names the count actually used.
    if (expected < 1 || expected > 99999)
        expected = DefaultExpectedRecords;
    int32_t low = 0, high = 0, fixedSize = 0, fullSize = 0;
    reader.EstimateDataSize(expected, low, high, fixedSize, fullSize);
    std::string sizes = ResourceString(low != high ? TextSizeRange : TextSizeFixed);
    ReplaceMark(sizes, std::to_string(fixedSize));
    ReplaceMark(sizes, std::to_string(fullSize));
    std::string space = ResourceString(TextSpaceNeeded);
    ReplaceMark(space, std::to_string(expected));
    ReplaceMark(space, std::to_string(low));
    ReplaceMark(space, std::to_string(high));
    for (const std::string& line : {std::string(), sizes, space})
        if (!job.PrintLine(line))
            return false;
    return true;
}

} // namespace

bool PrintFileClassListing(int32_t destination, Library* library, int32_t item, void* owner) {
    ListingJob* job = StartListingJob(destination, library, item, TextFileClassTitle, owner);
    if (job == nullptr)
        return false;
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(library, item, &error);
    // No print call has failed yet, so the job is still open and is ended before the message
    // appears. Codes below 100 give false without a message.
    if (error != 0) {
        job->End();
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return false;
    }
    if (!PrintFileClassLines(*job, library, item, reader))
        return false;
    job->End();
    return true;
}

// Prints all methods of the class, or with a list only those in it. The order is that of the
// class's own method numbers, not of the list; listed numbers the class lacks are passed over, and
// an empty list prints just the closing lines.
bool PrintMethodListing(int32_t destination, Library* library, int32_t item,
                        const std::vector<int16_t>* methods, void* owner) {
    ListingJob* job =
        StartListingJob(destination, library, item,
                        methods != nullptr ? TextSelectedMethodsTitle : TextMethodListingTitle, owner);
    if (job == nullptr)
        return false;
    // A combined listing hands the same job from runner to runner, so a column heading left by the
    // previous one has to be cleared.
    job->SubHeading().SetLength(0);
    std::vector<int16_t> numbers;
    if (int16_t error = ListingHost().methodNumbers(library, item, numbers); error != 0) {
        job->End();
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return false;
    }
    // Added up over the printed methods; it selects the closing text and fills its mark.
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
    // The title is cut to 255 bytes, the most a String255 can hold.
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

// Returns 0 when the report was printed, the out-of-memory code when that kept the job from being
// made, and 1 for other failures or a stopped job.
int16_t PrintProfilerReport() {
    Profiler& profiler = Profiler::Instance();
    // Copied before the job is made, so the total printed at the end cannot change while the
    // listing runs.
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
        // Each nesting level moves the name 3 columns to the right: level 2 starts 6 columns after
        // the first position.
        AppendListingCell(line, columns[1] + ProfilerNameIndent * entry->level, entry->name);
        // An entry never called prints its name alone, which also keeps the division below from
        // dividing by zero.
        if (entry->calls > 0) {
            AppendListingCell(line, columns[2], std::to_string(entry->calls), true);
            AppendListingCell(line, columns[3], std::to_string(entry->ticks), true);
            AppendListingCell(line, columns[4], SecondsText(entry->ticks), true);
            // Microseconds per call: 6 ticks over 3 calls are 6 * 16666.67 / 3 = 33333.34.
            double perCall = static_cast<double>(entry->ticks) * MicrosecondsPerTick / entry->calls;
            AppendListingCell(line, columns[5], NumberText(perCall, 2), true);
        }
        // Only outermost entries count towards the section total: levels 0, 1, 0 with 60, 20 and
        // 30 ticks give 90.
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

// Sends the class to the runner for its type, on the report destination current at the time of the
// call. The result is the runner's: false when no job could be made, the class could not be read
// or the job was stopped.
bool PrintClassListing(int32_t type, Library* library, int32_t item) {
    int32_t destination = CurrentReportDestination().type;
    switch (type) {
    case ClassTypeFile:
        return PrintFileClassListing(destination, library, item);
    case ClassTypeWindow:
        return PrintWindowClassListing(destination, library, item);
    case ClassTypeReport:
        return PrintReportClassListing(destination, library, item);
    case ClassTypeSearch:
        return PrintLineItemClassListing(destination, library, item);
    default:
        // A menu class and the other kinds are their methods.
        return PrintMethodListing(destination, library, item);
    }
}

// Connects the library commands and the listing host to the runners here, so it must run before
// either calls these entries. It does not set the host's methodNumbers, which PrintMethodListing
// relies on.
void InstallListingServices() {
    LibraryCommandState().printListing = PrintClassListing;
    // The destination is looked up on each call, not fixed at installation.
    LibraryCommandState().printClassList = [](Library* library) {
        return PrintLibraryListing(CurrentReportDestination().type, library);
    };
    ListingHost().printProfilerReport = PrintProfilerReport;
}
