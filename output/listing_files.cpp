/*
 * Prints the classes of a library and the slots of a data file, each listing closed by figures of
 * the space taken. Both runners make a titled job, set the column heading, then print a line per
 * item from cells that each carry their own column, so that a cell can be left out without
 * shifting the others. PrintLine ends the job when it fails, so those paths return without calling
 * End; the data file listing frees the slot shares before it does so.
 */
#include "output/listing_files.h"

#include <algorithm>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/number_ranges.h"
#include "core/text/resource_text.h"
#include "data/context/data_file_admin.h"
#include "data/files/data_file.h"
#include "library/manage/library_commands.h"
#include "library/store/library.h"
#include "output/listing_job.h"

namespace {

// The class types in the order the library listing prints them.
constexpr int32_t ListedClassTypes[] = {ClassTypeFile,   ClassTypeMenu,   ClassTypeWindow,
                                        ClassTypeReport, ClassTypeSearch, ClassTypeSystemTable};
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

// Only the first mark is replaced, which leaves a second one in a title for the job's date and
// time.
std::string WithMark(int32_t number, const std::string& insert) {
    std::string text = ResourceString(number);
    size_t at = text.find('$');
    if (at != std::string::npos)
        text.replace(at, 1, insert);
    return text;
}

// A listing job under the given title (its "$" for the date and time).
ListingJob* StartTitled(int32_t destination, const std::string& title, void* owner) {
    // A title longer than 255 bytes loses its end, which a long path can bring about.
    String255 text;
    text.AssignBytes(255, static_cast<int32_t>(std::min<size_t>(title.size(), 255)), title.data());
    return StartListingJob(destination, nullptr, 0, 0, owner, &text);
}

// Stops at the first line that fails, after which the job must not be used.
bool PrintLines(ListingJob& job, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines)
        if (!job.PrintLine(line))
            return false;
    return true;
}

} // namespace

// The character position of the "=" serves as its column: "Total=12" becomes "Total", then "=12"
// at column 5. Columns are counted in digit widths, so lines whose "=" has the same position line
// up even though the letters before it differ in width.
std::string SpaceFigureLine(const std::string& text) {
    size_t at = text.find('=');
    if (at == std::string::npos)
        return text;
    std::string line = text.substr(0, at);
    AppendListingCell(line, static_cast<int32_t>(at), text.substr(at));
    return line;
}

bool PrintLibraryListing(int32_t destination, Library* library, void* owner) {
    String255 file;
    library->GetFileName(file, false);
    ListingJob* job = StartTitled(destination, WithMark(TextLibraryListingTitle, Text(file)), owner);
    if (job == nullptr)
        return false;
    int16_t columns[6] = {};
    AlignHeadingToColumns(5, columns, TextLibraryColumns, TextLibraryHeading, job->SubHeading(), false);
    for (int32_t type : ListedClassTypes) {
        // Item 0 starts the search for each type; FindItemOfType moves it on, and a false result
        // or an item of 0 ends the loop.
        int32_t item = 0;
        String255 name;
        while (library->FindItemOfType(item, type, &name, true, true) && item != 0) {
            std::string line(name.CText());
            // The type names are consecutive texts that begin with type 1, hence the - 1.
            AppendListingCell(line, columns[2], ResourceString(TextFirstClassTypeName + type - 1));
            if (type == ClassTypeFile) {
                int32_t number = 0;
                library->GetFileClassNumber(item, number);
                AppendListingCell(line, columns[3], std::to_string(number), true);
            }
            AppendListingCell(line, columns[4], std::to_string(item), true);
            String255 description;
            library->GetDescription(item, description);
            AppendListingCell(line, columns[5], description);
            if (!job->PrintLine(line))
                return false;
        }
    }
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    library->GetSpaceFigures(total, freeBlocks, used);
    if (!PrintLines(*job, {std::string(), ResourceString(TextLibrarySpaceTitle), std::string(), std::string(),
                           SpaceFigureLine(WithMark(TextLibraryTotalSpace, std::to_string(total))),
                           SpaceFigureLine(WithMark(TextLibraryUsedSpace, std::to_string(used))),
                           SpaceFigureLine(WithMark(TextLibraryFreeSpace, std::to_string(freeBlocks)))}))
        return false;
    job->End();
    return true;
}

bool PrintDataFileListing(int32_t destination, OpenDataFile* link, void* owner) {
    String255 path;
    GetSegmentPath(link, 1, path, true, false);
    ListingJob* job = StartTitled(destination, WithMark(TextDataFileListingTitle, Text(path)), owner);
    if (job == nullptr)
        return false;
    int32_t* shares = nullptr;
    // The job has been made by now, so it must be ended here. Errors below 100 show no message.
    if (int16_t error = GetSlotSpaceShares(link, shares); error != 0) {
        job->End();
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return false;
    }
    int16_t columns[9] = {};
    AlignHeadingToColumns(8, columns, TextDataFileColumns, TextDataFileHeading, job->SubHeading(), false);
    bool unknownShare = false;
    bool stopped = false;
    int32_t slot = 0;
    // The loop notes a stop instead of returning, because the shares have to be freed whichever
    // way it ends.
    while (!stopped && NextSlotNumber(link, slot)) {
        String255 name;
        SlotFigures figures;
        GetSlotInfo(link, shares, slot, name, figures, true);
        std::string line(name.CText());
        // Column 1 needs no marker, as the name opens the line; the four figures take columns 2 to
        // 5 in this order.
        int32_t c = 2;
        for (int32_t figure :
             {figures.fieldCount, figures.recordCount, figures.averageSize, figures.largestSize})
            AppendListingCell(line, columns[c++], std::to_string(figure), true);
        // A negative count stands for a share that is not known. One such slot is enough to bring
        // in the note below the table and to leave out the line of administrative blocks.
        if (figures.blockCount < 0) {
            unknownShare = true;
            AppendListingCell(line, columns[6], ResourceString(TextSlotShareUnknown), true);
        } else {
            AppendListingCell(line, columns[6], std::to_string(figures.blockCount), true);
        }
        AppendListingCell(line, columns[7], ResourceString(figures.lockListMode ? TextYes : TextNo), true);
        String255 ranges;
        FormatNumberRanges(GetSlotDefinitionTag(link, slot), ranges);
        AppendListingCell(line, columns[8], ranges);
        stopped = !job->PrintLine(line);
    }
    FreeSlotSpaceShares(link, shares);
    // The stop is tested first, so that a job already ended gets no more lines.
    if (stopped || !PrintLines(*job, {std::string(), std::string()}))
        return false;
    if (unknownShare && !PrintLines(*job, {ResourceString(TextSlotSharesUnknown), std::string()}))
        return false;
    int64_t total = 0;
    int32_t freeBlocks = 0, administrative = 0;
    GetDataFileSpaceFigures(link, total, freeBlocks, administrative);
    if (!job->PrintLine(SpaceFigureLine(WithMark(TextDataFileTotalBlocks, std::to_string(total)))))
        return false;
    if (!unknownShare && !job->PrintLine(SpaceFigureLine(
                             WithMark(TextDataFileAdministrativeBlocks, std::to_string(administrative)))))
        return false;
    if (!job->PrintLine(SpaceFigureLine(WithMark(TextDataFileFreeBlocks, std::to_string(freeBlocks)))))
        return false;
    job->End();
    return true;
}
