/*
 * Prints the definitions of window, report and line-item classes as tables through a listing job.
 * Each runner opens its class, gets a job from StartListingJob, aligns the heading, fits the name
 * column to the names and moves the heading to match, then prints line by line. The iterator has
 * to stand on an object before its properties are read, so the loops seek first. A false from
 * PrintLine or PrintMethod means that the job has already been ended and may be deleted: the
 * runners then return at once, and end the job themselves only after a full run or a class that
 * did not open.
 */
#include "output/listing_definitions.h"

#include <algorithm>

#include "core/host/listing_host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/item_kinds.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/line_item_reader.h"
#include "library/store/library.h"
#include "output/listing_job.h"
#include "output/listings.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"

namespace {

// The closing texts of a method listing (listings.h).
constexpr int32_t ClosingTableCount = 4;
// The report settings printed by name: columns 1 to 16 of the record.
constexpr int32_t ReportSettingCount = 16;
constexpr int32_t ReportSettingValueColumn = 30;
constexpr int32_t TextYes = 700;
constexpr int32_t TextNo = 701;

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(text.CText());
}

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

std::string Property(const ClassObjectIterator& it, int16_t mode) {
    String255 text;
    it.DescribeObject(mode, text);
    return Text(text);
}

// Only the first mark is replaced, and a text without one stays as it is.
void ReplaceMark(std::string& text, const std::string& insert) {
    size_t at = text.find('$');
    if (at != std::string::npos)
        text.replace(at, 1, insert);
}

// Shows the error of a class that did not open, ends the job and gives
// false.
bool Abandon(ListingJob* job, int16_t error) {
    // End may delete the job, so the pointer must not be used after it. Errors below 100 end the
    // listing without a message.
    job->End();
    if (error >= 100)
        ShowOkMessage(error, nullptr);
    return false;
}

// The line of a field or report object: its number, then the properties
// at the heading's columns from `first` on, the option letters (broken
// into pieces) with the justification beside the first piece; then, when
// the object has a second text, a line with its value text and that text.
bool PrintObjectLines(ListingJob& job, const ClassObjectIterator& it, int32_t number,
                      const std::vector<int16_t>& properties, const int16_t* columns) {
    std::string line = std::to_string(number);
    // The columns count from 1, since the number opens the line. The properties take the first
    // entries, the letters and the justification the next two: {5, 1, 7, 6} fills columns 1 to 4
    // and leaves 5 and 6 to them, {1, 7, 6} fills 1 to 3 and leaves 4 and 5. The array must
    // therefore reach two entries past the properties.
    int32_t c = 1;
    for (int16_t property : properties)
        AppendListingCell(line, columns[c++], Property(it, property));
    const int32_t letterColumn = columns[c];
    const int32_t justificationColumn = columns[c + 1];
    // The limit is the width of 30 zeros in the listing font, so it follows the font and is no
    // count of letters.
    std::vector<std::string> pieces =
        WrapOptionLetters(job, Property(it, 8), job.MeasureText(std::string(ListingOptionCharacters, '0')));
    if (!pieces.empty())
        AppendListingCell(line, letterColumn, pieces.front());
    AppendListingCell(line, justificationColumn, Property(it, 98));
    if (!job.PrintLine(line))
        return false;
    for (size_t k = 1; k < pieces.size(); ++k) {
        std::string more;
        AppendListingCell(more, letterColumn, pieces[k]);
        if (!job.PrintLine(more))
            return false;
    }
    // Property 2 decides whether this line is printed at all; property 3 alone does not bring it
    // about.
    std::string second = Property(it, 2);
    if (!second.empty()) {
        std::string calculation;
        AppendListingCell(calculation, columns[3], Property(it, 3) + " " + second);
        if (!job.PrintLine(calculation))
            return false;
    }
    return true;
}

// The closing table of the window and report class listings (the counts
// of methods with lines, fields, objects and errors, right-aligned under
// their headings), then the closing line of the method listing.
bool PrintClosing(ListingJob& job, size_t methods, int32_t fields, int32_t objects, int32_t errors) {
    int16_t columns[ClosingTableCount + 1] = {};
    AlignHeadingToColumns(ClosingTableCount, columns, TextClassClosingColumns, TextClassClosingHeading,
                          job.SubHeading(), true);
    // The new sub-heading has replaced that of the object table, and a heading-only call shows it
    // on the current page. If that page is full, PrintLine starts a new one with the whole heading
    // and an empty line instead.
    if (!job.PrintLine(std::string(), true))
        return false;
    std::string counts;
    int32_t c = 1;
    for (int64_t count : {static_cast<int64_t>(methods), int64_t{fields}, int64_t{objects}, int64_t{errors}})
        AppendListingCell(counts, columns[c++], std::to_string(count), true);
    if (!job.PrintLine(counts))
        return false;
    std::string closing = ResourceString(errors == 0 ? TextMethodsWithoutErrors : TextMethodsWithErrors);
    ReplaceMark(closing, std::to_string(errors));
    return job.PrintLine(std::string()) && job.PrintLine(closing);
}

// Gives setting n, from 1 to 16, as text: flags as the yes or no text, variable references by
// name, the rest as decimal numbers. The default case serves 1 to 5, which come from values[0] to
// values[4]; a setting added without a case of its own would be looked up in that array too.
std::string SettingValue(const ReportClassSettings& settings, int32_t n) {
    auto flag = [](uint8_t on) { return ResourceString(on != 0 ? TextYes : TextNo); };
    auto name = [](const VariableReference& reference) {
        String255 text;
        GetVariableName(reference, true, text, true);
        return Text(text);
    };
    switch (n) {
    case 6:
        return flag(settings.flag6);
    case 7:
        return std::to_string(settings.value7);
    case 8:
        return std::to_string(settings.value8);
    case 9:
        return flag(settings.flag9);
    case 10:
        return std::to_string(settings.value10);
    case 11:
        return flag(settings.flag11);
    case 12:
        return flag(settings.flag12);
    case 13:
        return name(settings.first);
    case 14:
        return name(settings.second);
    case 15:
        return flag(settings.flag15);
    case 16:
        return flag(settings.flag16);
    default:
        return std::to_string(settings.values[n - 1]);
    }
}

} // namespace

// Cuts pieces off the front until the rest fits. Each round looks for the last break character
// whose prefix still fits, and the break stays at the end of its piece. With characters of equal
// width and room for 10, "abc,defghijkl" gives "abc," and then "defghijkl". An empty text gives no
// pieces.
std::vector<std::string> WrapOptionLetters(ListingJob& job, const std::string& text, int32_t limit) {
    static const std::string breaks = ".,;]& :";
    std::vector<std::string> pieces;
    std::string rest = text;
    while (!rest.empty()) {
        if (job.MeasureText(rest) <= limit) {
            pieces.push_back(rest);
            break;
        }
        size_t cut = 0;
        for (size_t k = 0; k < rest.size(); ++k)
            if (breaks.find(rest[k]) != std::string::npos && job.MeasureText(rest.substr(0, k + 1)) <= limit)
                cut = k + 1;
        // No break fits, so the cut grows from one character while the next still fits. Starting
        // at 1 keeps the loop moving even when a single character is wider than the limit.
        if (cut == 0) {
            cut = 1;
            while (cut < rest.size() && job.MeasureText(rest.substr(0, cut + 1)) <= limit)
                ++cut;
        }
        pieces.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    return pieces;
}

// Moves the iterator, so callers must seek again before they read a property. Positions that
// cannot be reached are left out, so an index into the result is no field number.
std::vector<std::string> ClassObjectNames(ClassObjectIterator& it) {
    std::vector<std::string> names;
    for (int32_t n = 1; n <= it.FieldCount(); ++n)
        if (it.SeekIndex(n))
            names.push_back(Property(it, 1));
    return names;
}

bool PrintWindowClassListing(int32_t destination, Library* library, int32_t item, void* owner) {
    ListingJob* job = StartListingJob(destination, library, item, TextWindowClassTitle, owner);
    if (job == nullptr)
        return false;
    int16_t error = 0;
    ClassObjectIterator it(library, item, false, &error);
    std::vector<int16_t> numbers;
    // The method numbers are asked for only when the class opened; either failure reaches Abandon
    // before a line is printed.
    if (error == 0)
        error = ListingHost().methodNumbers(library, item, numbers);
    if (error != 0)
        return Abandon(job, error);
    int16_t columns[7] = {};
    AlignHeadingToColumns(6, columns, TextWindowObjectColumns, TextWindowObjectHeading, job->SubHeading(),
                          false);
    // The old columns are kept because FitNameColumn works on the array in place, and
    // MoveLineColumns needs both states to shift the heading. Index 3 is the column after the
    // names, which stand in column 2.
    std::vector<int16_t> before(columns, columns + 7);
    FitNameColumn(*job, ClassObjectNames(it), columns, 3, 6);
    MoveLineColumns(job->SubHeading(), before.data(), columns, 6);
    int32_t errors = 0;
    // Method 0 is printed ahead of the fields. The errors add up over all PrintMethod calls for
    // the closing table.
    if (!job->PrintMethod(true, library, item, 0, errors))
        return false;
    const int32_t fields = it.FieldCount();
    for (int32_t n = 1; n <= fields; ++n) {
        if (!it.SeekIndex(n))
            continue;
        // The field's method is printed without a heading, since the object's own lines stand
        // above it.
        if (!PrintObjectLines(*job, it, n, {5, 1, 7, 6}, columns) ||
            !job->PrintMethod(false, library, item, static_cast<int16_t>(n), errors) ||
            !job->PrintLine(std::string()))
            return false;
    }
    // Methods numbered up to the field count belong to the loop above, so only the higher ones are
    // left to print.
    for (int16_t n : numbers)
        if (n > fields && !job->PrintMethod(true, library, item, n, errors))
            return false;
    if (!PrintClosing(*job, numbers.size(), fields, it.ObjectCount(), errors))
        return false;
    job->End();
    return true;
}

bool PrintReportClassListing(int32_t destination, Library* library, int32_t item, void* owner) {
    ListingJob* job = StartListingJob(destination, library, item, TextReportClassTitle, owner);
    if (job == nullptr)
        return false;
    int16_t error = 0;
    ClassObjectIterator it(library, item, true, &error);
    std::vector<int16_t> numbers;
    if (error == 0)
        error = ListingHost().methodNumbers(library, item, numbers);
    if (error != 0)
        return Abandon(job, error);
    int16_t columns[6] = {};
    AlignHeadingToColumns(5, columns, TextReportObjectColumns, TextReportObjectHeading, job->SubHeading(),
                          false);
    std::vector<int16_t> before(columns, columns + 6);
    FitNameColumn(*job, ClassObjectNames(it), columns, 2, 5);
    MoveLineColumns(job->SubHeading(), before.data(), columns, 5);
    for (int32_t n = 1; n <= it.FieldCount(); ++n) {
        if (!it.SeekIndex(n))
            continue;
        if (it.IsType32()) {
            std::string name = Property(it, 1);
            // The underline takes the number of dashes nearest to the name's width: a name 50 wide
            // and a dash 4 wide give (50 + 2) / 4 = 13. The first lower bound of 1 prevents a
            // division by zero, the second leaves a dash under an empty name.
            int16_t dash = std::max<int16_t>(1, job->MeasureText("-"));
            int32_t count = std::max<int32_t>(1, (job->MeasureText(name) + dash / 2) / dash);
            if (!job->PrintLine(std::string()) || !job->PrintLine(name) ||
                !job->PrintLine(std::string(static_cast<size_t>(count), '-')) ||
                !job->PrintLine(Property(it, 2)))
                return false;
        } else if (!PrintObjectLines(*job, it, n, {1, 7, 6}, columns)) {
            return false;
        }
    }
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    if (!job->PrintLine(std::string()))
        return false;
    for (int32_t n = 1; n <= ReportSettingCount; ++n) {
        std::string line = ResourceString(TextReportSettingNames + n);
        AppendListingCell(line, ReportSettingValueColumn, SettingValue(settings, n));
        if (!job->PrintLine(line))
            return false;
    }
    // Method lines are not printed in this listing, so there are no errors to count and the
    // closing text is the one for none.
    if (!PrintClosing(*job, numbers.size(), it.FieldCount(), it.ObjectCount(), 0))
        return false;
    job->End();
    return true;
}

bool PrintLineItemClassListing(int32_t destination, Library* library, int32_t item, void* owner) {
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(library, item, &error);
    // Checked before a job exists, so that a line list leaves no empty listing behind. A reader
    // error waits until there is a job for Abandon to end.
    if (error == 0 && reader.LineListFlag()) {
        ShowOkMessage(MessageLineListNotListed, nullptr);
        return false;
    }
    ListingJob* job = StartListingJob(destination, library, item, TextLineItemClassTitle, owner);
    if (job == nullptr)
        return false;
    if (error != 0)
        return Abandon(job, error);
    int16_t columns[4] = {};
    AlignHeadingToColumns(3, columns, TextLineItemColumns, TextLineItemHeading, job->SubHeading(), false);
    ItemAddress scope;
    scope.SetFromLibraryItem(library, item);
    const int32_t lines = std::max<int32_t>(1, reader.UsedLineCount(true));
    std::vector<LineItem> items(static_cast<size_t>(lines));
    std::vector<std::string> variables(static_cast<size_t>(lines));
    // All lines are decoded before the first is printed, because the name column has to be fitted
    // to the variable names beforehand. Lines of other kinds keep an empty name, so that n - 1
    // serves as the index of both vectors.
    for (int32_t n = 1; n <= lines; ++n) {
        reader.SetCurrentLine(n);
        LineItem& decoded = items[static_cast<size_t>(n - 1)];
        reader.DecodeItem(decoded);
        if (IsFunctionItemKind(decoded.kind)) {
            String255 name;
            GetVariableName(decoded.reference, true, name, true);
            variables[static_cast<size_t>(n - 1)] = Text(name);
        }
    }
    std::vector<int16_t> before(columns, columns + 4);
    FitNameColumn(*job, variables, columns, 2, 3);
    MoveLineColumns(job->SubHeading(), before.data(), columns, 3);
    for (int32_t n = 1; n <= lines; ++n) {
        const LineItem& decoded = items[static_cast<size_t>(n - 1)];
        std::string line = std::to_string(n);
        if (IsFunctionItemKind(decoded.kind))
            AppendListingCell(line, columns[1], variables[static_cast<size_t>(n - 1)]);
        String255 kind;
        ItemKindName(decoded.kind, kind);
        AppendListingCell(line, columns[2], kind);
        // A comment keeps its text as typed; the value of a comparison and
        // a calculation are stored compiled.
        if (decoded.kind == LineComment) {
            AppendListingCell(line, columns[3], decoded.text);
        } else if (!decoded.text.IsEmpty()) {
            MemoryBlock text;
            DetokeniseMethodText(scope, 1, decoded.text.Text(), decoded.text.Length(), text, true);
            AppendListingCell(
                line, columns[3],
                std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length())));
        }
        if (!job->PrintLine(line))
            return false;
    }
    job->End();
    return true;
}
