/*
 * Lays out lines of text as pages for a printer, the screen, a file, the clipboard or a DDE
 * server, and manages the life of the job that does so. StartListingJob makes a job or hands out
 * the open combined one under a new title. A line is a string with markers in it:
 * AppendListingCell writes them and PlaceLine turns each cell into a print item. PrintLine drives
 * the pages, their headings and the check for a cancel. End finishes the job and may delete it,
 * but a combined job only closes its page and lives on until EndCombinedListing.
 */
#include "output/listing_job.h"

#include <algorithm>
#include <new>

#include "core/core_errors.h"
#include "core/host/listing_host.h"
#include "core/host/user_dialogs.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/library_access.h"
#include "data/context/variable_reference.h"
#include "library/store/library.h"
#include "output/channels.h"
#include "output/report_settings.h"
#include "output/screen_report_views.h"

namespace {

// The "#" items the job's name shows: the date and the time.
constexpr int16_t HashDate = 63;
constexpr int16_t HashTime = 100;
// The text before each block check error of a method line.
constexpr int32_t TextMethodLineError = 2950;
// Where the line break of a wide method line is sought from (0-based), and
// the room kept at the right of the body.
constexpr size_t MethodBreakSearchStart = 40;
constexpr int32_t MethodBreakReserve = 8;

// Null while no combined listing is open. StartListingJob and End decide by this pointer, so it
// must not outlive the job.
ListingJob*& CombinedJob() {
    static ListingJob* job = nullptr;
    return job;
}

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return Text(text);
}

// Replaces the first "$" of the text by the insert.
void ReplaceMark(std::string& text, const std::string& insert) {
    size_t at = text.find('$');
    if (at != std::string::npos)
        text.replace(at, 1, insert);
}

std::string HashItemText(int16_t number) {
    VariableReference reference;
    reference.Init();
    reference.m_group = GroupHashVariables;
    reference.m_field = number;
    FullValueCell value;
    GetVariableValue(reference, TypeAsStored, 0, value, false);
    String255 text;
    value.FormatText(text, false);
    value.Release();
    reference.Clear();
    return Text(text);
}

// The separator between a library's name and a class's name.
uint8_t LibrarySeparator() {
    CountedText<15> separators;
    LoadResourceText(TextNationalCharacters, separators);
    return separators.Length() >= NationalLibrarySeparator ? separators.At(NationalLibrarySeparator) : '.';
}

int32_t WorkingMessageOf(int32_t type) {
    switch (type) {
    case OutputToFile:
        return TextListingWorkingFile;
    case OutputToClipboard:
        return TextListingWorkingClipboard;
    case OutputToDdeServer:
        return TextListingWorkingDdeServer;
    default:
        return TextListingWorkingPrinter;
    }
}

} // namespace

// Made on the first call and shared from then on. Each job copies it into its template, so a
// change made through the reference reaches later jobs only.
FontSpec& DefaultListingFont() {
    static FontSpec font = [] {
        FontSpec spec{};
        FontSpec::Set(spec, "Helv", 8, 0, 0, 0);
        return spec;
    }();
    return font;
}

// Writes the marker byte, one byte for the column, the right-align mark if wanted, then the text.
// The column has a single byte, hence the clamp. PlaceLine ends the line at a column equal to
// ListingLineEnd, so a cell clamped to that value is not placed.
void AppendListingCell(std::string& line, int32_t column, const std::string& cell, bool rightAligned) {
    line += static_cast<char>(TabMarker);
    line += static_cast<char>(std::clamp<int32_t>(column, 0, ListingLineEnd));
    if (rightAligned)
        line += static_cast<char>(RightAlignMark);
    line += cell;
}

void AppendListingCell(std::string& line, int32_t column, const CountedString& cell, bool rightAligned) {
    AppendListingCell(line, column, Text(cell), rightAligned);
}

// ---------------------------------------------------------------------------
// Making the job

ListingJob::ListingJob(int32_t destination, Library* library, int32_t item, int32_t titleText, void* owner,
                       int16_t& error, const CountedString* title) {
    error = 0;
    Init(OutputJobListing, destination, error);
    m_template = PrintItemHeader{};
    m_template.kind = PrintItemText;
    FontSpec::Copy(m_template.font, DefaultListingFont());
    if (error != 0)
        return;
    m_library = library;
    classItem = library != nullptr ? item : 0;
    m_titleText = titleText;
    m_owner = owner;
    if (type == OutputToPrinter) {
        error = ThePrinterDevice().ReadPageMetrics(*this, false, true);
        if (error != 0)
            return;
    } else if (type == OutputToScreen && library != nullptr) {
        StopJobsOfClass(classLibrary, classItem, true, false, this);
    }
    error = CheckChannelOpen(static_cast<int16_t>(type), true);
    if (error != 0)
        return;
    if (IsCharacterDestination()) {
        topMargin = ThousandthsToVertical(ListingCharacterMargin);
        bottomMargin = ThousandthsToVertical(ListingCharacterMargin);
        // The page settings are taken over only from a current destination of the job's own type.
        const ReportDestination& current = CurrentReportDestination();
        if (current.type == type)
            destinationSettings = current.pageSettings;
    }
    BuildName(title);
    screenTitle.AssignBytes(255, static_cast<int32_t>(std::min<size_t>(m_name.size(), 255)), m_name.data());
    // A screen listing does not hold up the method that started it.
    continueOption = true;
    error = OpenDestination(type == OutputToScreen);
    if (error != 0) {
        StopCurrentOutput(false);
        return;
    }
    // Neither may be 0: the height moves the position down the page, which would otherwise never
    // fill, and the digit width is the unit in which columns are counted.
    m_lineHeight = std::max<int16_t>(1, LineHeight(m_template.font, m_template.style));
    m_digitWidth = std::max<int16_t>(1, CharAdvance('0', m_template.font, m_template.style));
    if (type != OutputToScreen)
        UserDialogs().showWorkingMessage(false, false, true, false, WorkingMessageOf(type), nullptr);
}

ListingJob::~ListingJob() {
    // A job deleted on whatever path takes itself out of the combined slot, so that
    // StartListingJob cannot hand out a dead pointer.
    if (CombinedJob() == this)
        CombinedJob() = nullptr;
}

// Fills the marks from left to right. Without a given title the first "$" takes the class name and
// the next one the date and time, so "Class $, $" becomes "Class LIB.Name, " and the stamp when
// the separator is a full stop. The first mark is filled even when there is no class, or the stamp
// would land there. A given title has its name in place already, so its first mark takes the
// stamp.
void ListingJob::BuildName(const CountedString* title) {
    std::string stamp = HashItemText(HashDate) + " (" + HashItemText(HashTime) + ")";
    if (title != nullptr) {
        m_name = Text(*title);
    } else {
        m_name = ResourceString(m_titleText);
        std::string className;
        if (m_library != nullptr && classItem != 0) {
            String255 name;
            LibraryAccess().name(m_library, name);
            if (!name.IsEmpty()) {
                className = Text(name);
                className += static_cast<char>(LibrarySeparator());
            }
            m_library->GetItemName(classItem, name);
            className += Text(name);
        }
        ReplaceMark(m_name, className);
    }
    ReplaceMark(m_name, stamp);
}

void ListingJob::Retitle(Library* library, int32_t item, int32_t titleText) {
    // PageHeading counts up before it prints, so the next listing starts at page 1. The stopped
    // flag is left alone: once a combined job is cancelled, the listings that follow fail at their
    // first line.
    pageNumber = 0;
    m_library = library;
    classItem = library != nullptr ? item : 0;
    m_titleText = titleText;
    BuildName(nullptr);
}

int32_t ListingJob::LineCharacters() const {
    return type == OutputToPrinter || type == OutputToScreen ? ListingWideLine : ListingNarrowLine;
}

int16_t ListingJob::MeasureText(const std::string& text) {
    int16_t length = static_cast<int16_t>(std::min<size_t>(text.size(), 32767));
    return TextWidth(reinterpret_cast<const uint8_t*>(text.data()), length, m_template.font,
                     m_template.style);
}

// ---------------------------------------------------------------------------
// Lines

bool ListingJob::PrintLine(const CountedString& line, bool headingOnly) {
    return PrintLine(Text(line), headingOnly);
}

bool ListingJob::PrintLine(const std::string& line, bool headingOnly) {
    // The room is checked before the line is placed. With a body 100 high and lines of 12, a line
    // at 84 fits (96) and one at 96 does not (108), so it goes to a new page. That page needs its
    // whole heading, which is why headingOnly is dropped there: the line then follows, even an
    // empty one.
    if (!stopped) {
        if (pageEnded || PositionVertical(position) + m_lineHeight > bodyHeight) {
            EndPage();
            headingOnly = false;
        }
        if (pageEnded || headingOnly)
            PageHeading(headingOnly);
        if (!headingOnly) {
            PlaceText(line);
            position += m_lineHeight;
            FlushPages();
        }
        if (UserDialogs().pollForCancel(false))
            stopped = true;
    }
    // End may delete the job, so a caller that gets false must not touch it again.
    if (stopped) {
        End();
        return false;
    }
    return true;
}

void ListingJob::PlaceText(const std::string& text) {
    PlaceLine(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// A new page gets 5 lines of heading when there is a sub-heading (rule, title, blank, sub-heading,
// rule) and 3 when there is none. A continuation leaves out the first two and the page count, for
// a table whose columns change in the middle of a page.
void ListingJob::PageHeading(bool continuation) {
    const std::string rule(static_cast<size_t>(LineCharacters()), '-');
    if (!continuation) {
        pageEnded = false;
        ++pageNumber;
        PlaceText(rule);
        position += m_lineHeight;
        std::string page = ResourceString(TextListingPageNumber);
        ReplaceMark(page, std::to_string(pageNumber));
        std::string title = m_name;
        AppendListingCell(title, ListingPageNumberColumn, page, true);
        PlaceText(title);
        position += m_lineHeight;
    }
    if (!m_subHeading.IsEmpty()) {
        position += m_lineHeight;
        PlaceLine(m_subHeading.Text(), m_subHeading.Length());
        position += m_lineHeight;
    }
    PlaceText(rule);
    position += m_lineHeight;
}

// Cuts the line at its markers and places each stretch of text as an item of its own; text before
// the first marker starts at column 0. Columns count digit widths: with digits 6 wide, column 20
// lies at 120, and a right-aligned cell 30 wide starts at 90 so that it ends there.
void ListingJob::PlaceLine(const uint8_t* line, int32_t length) {
    int32_t column = 0;
    bool rightAligned = false;
    int32_t i = 0;
    while (i <= length) {
        int32_t end = i;
        while (end < length && line[end] != TabMarker)
            ++end;
        if (end > i) {
            PrintItemHeader item = m_template;
            int16_t count = static_cast<int16_t>(std::min<int32_t>(end - i, 32767));
            item.width = TextWidth(line + i, count, item.font, item.style);
            item.height = m_lineHeight;
            item.left = static_cast<int16_t>(column * m_digitWidth);
            if (rightAligned)
                item.left = static_cast<int16_t>(item.left - item.width);
            item.top = 0;
            item.dataLength = count;
            AddPrintItem(item, line + i);
        }
        // A marker needs its column and at least one byte behind it.
        if (end >= length || length - end - 1 < 2 || line[end + 1] == ListingLineEnd)
            break;
        column = line[end + 1];
        // Both bytes are passed over at once, so a column whose value equals the marker is not
        // read as another marker.
        i = end + 2;
        rightAligned = line[i] == RightAlignMark;
        if (rightAligned)
            ++i;
    }
}

bool ListingJob::PrintMethod(bool withHeading, Library* library, int32_t item, int16_t method,
                             int32_t& errorCount) {
    MethodListing listing;
    bool hasLines = ListingHost().methodListing(library, item, method, listing);
    // A method with neither a name nor lines gets no heading.
    if (withHeading && (!listing.name.IsEmpty() || hasLines)) {
        if (!PrintLine(std::string()))
            return false;
        std::string heading = std::to_string(method);
        if (!listing.name.IsEmpty())
            heading += "  " + Text(listing.name);
        if (!PrintLine(heading))
            return false;
        int16_t dash = std::max<int16_t>(1, MeasureText("-"));
        int32_t count = (MeasureText(heading) + dash / 2) / dash;
        if (!PrintLine(std::string(static_cast<size_t>(std::max(count, 1)), '-')))
            return false;
    }
    // Text number 0 means no error and counts as success. The total belongs to the caller and runs
    // on across methods.
    auto printError = [&](int16_t errorText) {
        if (errorText == 0)
            return true;
        ++errorCount;
        return PrintLine(ResourceString(TextMethodLineError) + "   " + ResourceString(errorText));
    };
    for (const MethodListingLine& line : listing.lines) {
        // Each level indents by 2 columns, and a method printed under its field, without a
        // heading, by 2 more: level 3 then stands at column 8.
        int32_t column = 2 * line.level + (withHeading ? 0 : 2);
        std::string rest = line.text;
        // Only lines for the printer are broken; other destinations get them whole. With a body
        // 500 wide, column 4 and digits 6 wide, the room is 500 - 24 - 8 = 468.
        if (type == OutputToPrinter) {
            int32_t room = bodyWidth - column * m_digitWidth - MethodBreakReserve;
            while (!rest.empty() && MeasureText(rest) > room) {
                // The part that fits: up to the first blank from character
                // 41 on when that part fits, else as many characters as fit
                // (at least one), so that every character is printed once.
                size_t cut = rest.find(' ', MethodBreakSearchStart);
                if (cut == std::string::npos || MeasureText(rest.substr(0, cut)) > room) {
                    cut = 1;
                    while (cut < rest.size() && MeasureText(rest.substr(0, cut + 1)) <= room)
                        ++cut;
                }
                std::string piece;
                AppendListingCell(piece, column, rest.substr(0, cut));
                if (!PrintLine(piece))
                    return false;
                rest.erase(0, cut);
                // Blanks at the break are dropped, so that the next piece starts flush at the same
                // column. If only blanks are left, the rest becomes empty and the loop ends.
                rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                               : rest.find_first_not_of(' '));
            }
        }
        std::string printed;
        AppendListingCell(printed, column, rest);
        if (!PrintLine(printed) || !printError(line.errorText))
            return false;
    }
    return printError(listing.finalErrorText);
}

// ---------------------------------------------------------------------------
// Ending

void ListingJob::End() {
    // While the job is the combined one, a runner's End only closes the page, so that the next
    // listing starts on a fresh one.
    if (CombinedJob() != nullptr && CombinedJob() == this) {
        EndPage();
        FlushPages();
        return;
    }
    EndPage();
    complete = true;
    FlushPages();
    bool deleteJob = true;
    if (type == OutputToScreen) {
        if (documentOpen) {
            PrinterOutput::Close(*this);
            UserDialogs().closeWorkingMessage();
        }
        // The job is kept only while a view shows it and it has stored pages; otherwise a screen
        // listing is deleted like the others.
        if (CountScreenReportViews(*this) > 0 && storedPages > 0) {
            UpdateScreenReportViews(*this);
            if (!continueOption)
                while (!stopped && CountScreenReportViews(*this) > 0)
                    if (UserDialogs().pollForCancel(false))
                        stopped = true;
            // The listing stays browsable in its window.
            deleteJob = false;
        }
    }
    UserDialogs().closeWorkingMessage();
    // Finish deletes the job unless it is kept.
    StopOutputJob(this, deleteJob);
}

// ---------------------------------------------------------------------------
// Combined listings and the runners' start

ListingJob* CombinedListingJob() {
    return CombinedJob();
}

ListingJob* StartListingJob(int32_t destination, Library* library, int32_t item, int32_t titleText,
                            void* owner, const CountedString* title, int16_t* errorOut) {
    if (errorOut != nullptr)
        *errorOut = 0;
    // The combined job keeps its own destination and owner; those passed in are used only for a
    // new job.
    if (ListingJob* combined = CombinedJob()) {
        combined->Retitle(library, item, titleText);
        return combined;
    }
    int16_t error = 0;
    auto* job = new (std::nothrow) ListingJob(destination, library, item, titleText, owner, error, title);
    if (job == nullptr)
        error = ErrorOutOfMemory;
    if (error != 0) {
        // Deleting null does nothing, so a failed allocation and a failed constructor share this
        // path. The caller can learn every error through errorOut, while a message is shown only
        // from 100 on.
        delete job;
        if (errorOut != nullptr)
            *errorOut = error;
        if (error >= 100)
            ShowOkMessage(error, nullptr);
        return nullptr;
    }
    return job;
}

bool BeginCombinedListing(int32_t destination, Library* library, int32_t item) {
    // An open combined job has to end first, or StartListingJob would hand it back instead of
    // making a new one.
    EndCombinedListing();
    ListingJob* job = StartListingJob(destination, library, item, 0, nullptr);
    CombinedJob() = job;
    return job != nullptr;
}

void EndCombinedListing() {
    ListingJob* job = CombinedJob();
    // Cleared before End is called, which would otherwise take the combined branch and leave the
    // job alive.
    CombinedJob() = nullptr;
    if (job != nullptr)
        job->End();
}
