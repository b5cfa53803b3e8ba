/*
 * Carries an output job from its setup to its end: print items are placed in a store of pages in
 * memory, and completed pages go to the printer, to the page files behind a screen window, or as
 * text lines to a channel. Init links the job into the list of live jobs and OpenDestination sets
 * its measures and makes it current. AddPrintItem and CloseStretchItems then fill pages,
 * FlushPages hands them on and moves the rest to the front, and Finish closes the destination. The
 * member position, a page index joined with a vertical place, ties these steps together. Failures
 * and cancels set stopped and clear complete, which the loops test.
 */
#include "output/output_job.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "output/page_drawing.h"
#include "output/report_settings.h"
#include "output/screen_report_native_window.h"
#include "output/screen_report_views.h"
#include "platform/base/code_pages.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The jobs are chained from the newest to the older ones. The pointers own nothing: the destructor
// of a job takes it out of each place that names it. The two last numbers outlive the job they
// came from.
struct JobList {
    OutputJob* newest = nullptr;
    OutputJob* current = nullptr;
    OutputJob* pending = nullptr;
    int32_t lastPageNumber = 0;
    int32_t lastRecordCount = 0;
};

JobList& Jobs() {
    static JobList list;
    return list;
}

// The window field a report's screen output is to go into must still be
// there, in the window it was chosen in: 9118 when it is not. The report's
// window then takes the field's place.
int16_t CheckOutputField(const ReportRunSettings& settings) {
    if (settings.outputWindowField == nullptr)
        return 0;
    auto* field = static_cast<VisualObject*>(settings.outputWindowField);
    // The pointer was stored earlier, so IsVisualObject is asked before any member is read through
    // it. The serial then tells whether the field still sits in the window it was chosen in, and
    // not in another one.
    if (!VisualObject::IsVisualObject(field) || field->m_nativeWindow == nullptr ||
        static_cast<uint32_t>(field->m_nativeWindow->m_serial) != settings.outputWindowSerial)
        return ErrorOutputFieldGone;
    return 0;
}

void ShowMessage(int32_t number) {
    UserDialogs().messageBox(true, false, MessageBoxOk, true, number, nullptr);
}

} // namespace

OutputJob* NewestOutputJob() {
    return Jobs().newest;
}
OutputJob* CurrentOutputJob() {
    return Jobs().current;
}
void SetCurrentOutputJob(OutputJob* job) {
    Jobs().current = job;
}
OutputJob* PendingOutputJob() {
    return Jobs().pending;
}
void SetPendingOutputJob(OutputJob* job) {
    Jobs().pending = job;
}
// Finish calls this so that the page number and the record count can still be asked for when no
// job is current.
void NoteEndedJob(const OutputJob& job) {
    Jobs().lastPageNumber = job.pageNumber;
    Jobs().lastRecordCount = job.recordCount;
}

// ---- Life of a job ----

void OutputJob::Init(int32_t kind, int32_t destination, int16_t& error) {
    // Pages and page counters are reset first, so a job can also be set up a second time.
    FreePages();
    pageFilesInUse = false;
    storedPages = 0;
    itemFileOffset = 0;
    // A preview is a screen job with a flag: from here on type holds the screen, and the preview
    // member alone tells the two apart.
    preview = destination == OutputToPreview;
    type = preview ? OutputToScreen : destination;
    outputKind = type == OutputToScreen ? 1 : 0;
    jobKind = kind;
    pageEnded = true;
    columnCount = 1;
    columnWidth = 3500;
    popupMenu = true;
    // Without usable screen measures the job keeps the resolution it already has.
    if (const ScreenMeasures* screen = ScreenValues().screenMeasures();
        screen != nullptr && screen->resolutionX > 0 && screen->resolutionY > 0) {
        screenDpiX = screen->resolutionX;
        screenDpiY = screen->resolutionY;
    }
    dpiX = screenDpiX;
    dpiY = screenDpiY;
    // The printer draws the page being printed, one piece across at a time.
    drawPage = [](PrinterJobState& base, DrawingPort& port, int32_t leftOffset, Rect rect, int32_t piece) {
        // The cast holds because this function is set on an OutputJob and is handed that same
        // object as its base.
        auto& job = static_cast<OutputJob&>(base);
        PageDrawRequest request;
        request.horizontalOffset = leftOffset;
        request.clip = rect;
        request.printing = true;
        request.piece = piece;
        // m_printedPage is set while PrintStoredPage prints a page read back from the page files;
        // otherwise the page comes from the store in memory.
        DrawPage(job, job.m_printedPage != nullptr ? *job.m_printedPage : job.Page(job.m_printingPage), port,
                 request);
    };
    // A setting that is missing or zero leaves the job's own value in place.
    uint8_t value = 0;
    if (ProgramState().settings.settingsByte(SettingsCharsPerInchOffset, &value) && value > 0)
        charsPerInch = value;
    if (ProgramState().settings.settingsByte(SettingsLinesPerInchOffset, &value) && value > 0)
        linesPerInch = value;
    oemOutput = ProgramState().settings.settingsByte(SettingsCommandOptionOffset, &value) && value != 0;
    // Taking the job out of the list first keeps a second Init from linking it twice, which could
    // close the chain into a loop.
    Unlink();
    m_older = Jobs().newest;
    if (m_older != nullptr)
        m_older->m_newer = this;
    Jobs().newest = this;
    error = 0;
}

OutputJob::~OutputJob() {
    // The views refer to this job, so they are detached before its files and pages go.
    DetachScreenReportViews(*this);
    // A job deleted unfinished leaves no document open on the printer.
    if (documentOpen)
        PrinterOutput::Close(*this);
    pageIndexFile.Close();
    pageItemFile.Close();
    FreePages();
    Unlink();
    // The shared list must not keep a pointer to a deleted job.
    if (Jobs().current == this)
        Jobs().current = nullptr;
    if (Jobs().pending == this)
        Jobs().pending = nullptr;
}

// Joins the neighbours of the job in the chain. For a job that is not in the list it changes
// nothing, so both Init and the destructor can call it without asking first.
void OutputJob::Unlink() {
    JobList& list = Jobs();
    if (m_newer != nullptr)
        m_newer->m_older = m_older;
    else if (list.newest == this)
        list.newest = m_older;
    if (m_older != nullptr)
        m_older->m_newer = m_newer;
    m_older = m_newer = nullptr;
}

void OutputJob::FreePages() {
    for (PageHeader& page : pages)
        page.Clear();
    m_pagesInUse = 0;
}

// Closes the destination and gives the error the job has kept. Once finished is set, further calls
// just repeat that error. deleteJob is also a result: the caller learns through it whether the job
// is to be deleted.
int16_t OutputJob::Finish(bool& deleteJob) {
    if (finished)
        return channelError;
    // Only a screen job may live on after its run, for its window to show the stored pages.
    if (type != OutputToScreen)
        deleteJob = true;
    if (int16_t error = PrinterOutput::Close(*this))
        KeepError(error);
    // A screen job that is kept is not marked finished, so Finish can run again when it is to go
    // for good.
    if (deleteJob)
        finished = true;
    // With no stored pages left, ReadStoredPage refuses every page of a screen job being thrown
    // away.
    if (type == OutputToScreen && deleteJob) {
        stopped = true;
        complete = false;
        storedPages = 0;
    }
    Channels& channels = Channels::Instance();
    if (type == OutputToFile) {
        // The channel's buffered bytes have to reach the file before the file is synchronised.
        if (int16_t error = channels.Flush(ChannelOutputFile)) {
            KeepError(error);
            ShowMessage(error);
        }
        channels.File(ChannelOutputFile).SyncData();
    } else if (type >= OutputToClipboard && type <= OutputToDdeServer) {
        // OpenDestination opened these channels for the job, so they are closed with it; the file
        // and the port were open before and stay open. The test relies on the destinations from
        // the clipboard to the DDE server having adjacent numbers.
        if (int16_t error = channels.Close(static_cast<int16_t>(type)))
            KeepError(error);
    }
    FreePages();
    NoteEndedJob(*this);
    if (Jobs().current == this)
        Jobs().current = nullptr;
    return channelError;
}

// Sets the page measures for the destination and makes the job current. Init must have run, as
// type and the screen resolution are read here.
int16_t OutputJob::OpenDestination(bool screenRequest) {
    switch (type) {
    case OutputToPrinter:
        outputKind = 0;
        if (int16_t error = PrinterOutput::Open(*this, true))
            return error;
        break;
    case OutputToScreen: {
        outputKind = 1;
        targetX = screenDpiX;
        targetY = screenDpiY;
        // When either file cannot be made both are closed, so no half-open pair remains.
        if (pageIndexFile.CreateTemporary() != 0 || pageItemFile.CreateTemporary() != 0) {
            pageIndexFile.Close();
            pageItemFile.Close();
            return ErrorPageFiles;
        }
        pageFilesInUse = true;
        int32_t width = 0, height = 0;
        PrinterOutput::ReadPrintableArea(*this, width, height);
        pageWidth = width;
        pageHeight = height;
        colour = true;
        // Screen pages are 30 inches wide, and at least an inch high.
        bodyWidth = ThousandthsToHorizontal(30000);
        bodyHeight = std::max(pageHeight - topMargin - bottomMargin, screenDpiY);
        // A report shows its pages in a window of its own; a program without
        // a main window (a test of the pages alone) keeps them stored.
        if (screenRequest && ProgramMainWindow() != nullptr) {
            // A report takes its window's title and place from the report
            // settings the destination commands set.
            if (jobKind == OutputJobReport) {
                const ReportRunSettings& settings = CurrentReportRunSettings();
                if (int16_t error = CheckOutputField(settings); error != 0)
                    return error;
                // A title already set on the job wins over the report settings, and the job's own
                // placement is then kept with it.
                if (screenTitle.IsEmpty()) {
                    screenTitle.Copy(settings.title);
                    screenPlacement = ScreenPlacementOf(settings);
                }
            }
            ScreenReportRequest request;
            if (jobKind == OutputJobReport)
                request.field = CurrentReportRunSettings().outputWindowField;
            request.preview = preview;
            request.pageMode = pageMode || preview;
            request.popupMenu = popupMenu;
            request.placement = screenPlacement;
            request.title.Copy(screenTitle);
            // The job is current while its window opens. If that fails it remains so until Finish
            // or the destructor clears it.
            SetCurrentOutputJob(this);
            if (int16_t error = OpenScreenOutput(*this, request); error != 0)
                return error;
            // In page mode the window has made the page its view's height:
            // the body follows, so that the pages fill the view.
            bodyHeight = std::max(pageHeight - topMargin - bottomMargin, screenDpiY);
        }
        break;
    }
    case OutputToFile:
    case OutputToPort:
        // An export has no pages: length 0 makes the output continuous below.
        if (exportMode) {
            pageLength = 0;
            formFeed = false;
            lineWidth = DefaultLineWidth;
        } else {
            // The settings pack three values: bits 0 to 9 the page length, bit 10 the form feed,
            // the upper 16 bits the line width. 0x00500442 means 66 lines, a form feed and a width
            // of 80.
            pageLength = static_cast<int32_t>(destinationSettings & 0x3FF);
            formFeed = (destinationSettings & 0x400) != 0;
            lineWidth = static_cast<int32_t>(destinationSettings >> 16);
            if (lineWidth == 0)
                lineWidth = DefaultLineWidth;
        }
        break;
    case OutputToClipboard:
    case OutputToDde:
    case OutputToDdeServer: {
        pageLength = 0;
        lineWidth = DefaultLineWidth;
        formFeed = false;
        CountedText<1> empty;
        if (int16_t error = Channels::Instance().Open(static_cast<int16_t>(type), empty, nullptr))
            return error;
        break;
    }
    default:
        return ChannelNotValidOrEnded;
    }
    // Relies on the printer and the screen having the lowest numbers: every type above the screen
    // is written as lines of characters.
    if (type > OutputToScreen) {
        continuous = pageLength == 0;
        if (continuous) {
            bodyHeight = ContinuousBodyHeight;
            // Continuous text has one top margin, spent here as lines before the first item. It is
            // then set to 0, or RenderTextPage would add it again each time it writes.
            position += topMargin;
            topMargin = 0;
        } else {
            // Margins that use up the page still leave one line. With 66 lines and margins of 3
            // and 3 the body has 60.
            bodyHeight = std::max(1, pageLength - topMargin - bottomMargin);
        }
        // The body may be wider than lineWidth; WriteLineToChannel cuts the lines.
        bodyWidth = DefaultLineWidth;
    } else if (type == OutputToPrinter) {
        // The body until a report lays out its pages (channel output).
        bodyHeight = std::max(1, pageHeight - topMargin - bottomMargin);
        bodyWidth = pageWidth;
    }
    SetCurrentOutputJob(this);
    return 0;
}

// ---- Units ----

int32_t OutputJob::VerticalResolution() const {
    // Units to the inch: dots for the printer and the screen, text lines for every other
    // destination.
    if (type == OutputToPrinter)
        return dpiY;
    if (type == OutputToScreen)
        return screenDpiY;
    return linesPerInch;
}

int32_t OutputJob::ThousandthsToVertical(int32_t value) const {
    // Adding 500 rounds to the nearest unit: at 6 lines per inch, 1600 thousandths give 10100 /
    // 1000 = 10 lines.
    return (VerticalResolution() * value + 500) / 1000;
}
int32_t OutputJob::PointsToVertical(int32_t value) const {
    // Half of 72 is added to round: 10 points at 96 dots per inch give 996 / 72 = 13.
    return value == 0 ? 0 : (value * VerticalResolution() + 36) / 72;
}

int32_t OutputJob::UsableHeight(int32_t pageIndex) const {
    // The lowest place an item may reach, counted from below the top margin. The header is not
    // taken off because the items of an opened page have its height in their tops. A page of 66
    // lines with margins of 3 and 3 and a footer of 2 gives 58.
    int32_t height = IsCharacterDestination() && !continuous ? pageLength : pageHeight;
    return height - topMargin - bottomMargin - pages[pageIndex].fields.footerHeight;
}

// ---- The page store ----

int32_t OutputJob::AddPrintItem(const PrintItemHeader& header, const uint8_t* data) {
    // The header is stored as given but for its place on the page, its
    // data length and its links, which are written over it.
    int32_t pageIndex = PositionPage(position);
    const int16_t top = static_cast<int16_t>(header.top + PositionVertical(position));
    // A position past the store places nothing; the page index given back is then above 0, which
    // callers read as failure.
    if (pageIndex >= PageStoreCount)
        return pageIndex;
    // A missing data pointer or a negative length is stored as an item without data.
    const int32_t dataLength = header.dataLength < 0 || data == nullptr ? 0 : header.dataLength;
    NotePageInUse(pageIndex);
    PageHeader& page = pages[pageIndex];
    PageHeaderFields& fields = page.fields;
    if (page.IsEmpty()) {
        // The slack lets further items follow without growing the block for each one.
        fields.capacity = dataLength + PageBlockSlack;
        if (m_spareBlock.HasMemory())
            page.block = std::move(m_spareBlock);
        if (!page.block.ResizeZeroed(fields.capacity))
            FatalOutOfMemory();
        // A kept block holds the bytes of the page it was: a new page is
        // zero-filled as if just allocated.
        std::memset(page.block.Data(), 0, static_cast<size_t>(fields.capacity));
        // Offset 0 stays unused so that 0 can mean "no item" in the links and in first and last.
        fields.used = 1;
        fields.first = fields.last = 0;
        fields.piecesAcross = 1;
    }
    if (fields.used + dataLength + PrintItemHeaderSize > fields.capacity) {
        fields.capacity = fields.used + dataLength + PageBlockSlack;
        if (!page.block.ResizeZeroed(fields.capacity))
            FatalOutOfMemory();
    }
    // Fetched after the block has grown, since growing may move its memory.
    uint8_t* block = page.block.Data();
    using namespace page_bytes;
    // Where it goes: after `before`, before `after` (0 for the ends). The
    // walk reads only the fields of the items it passes that it compares.
    int32_t before = 0, after = 0;
    // Graphic items stand at the front of the chain by rising object index, a new one after those
    // of equal index. The others follow by top and then left, searched from the end: an item at
    // top 10, left 5 goes between those at left 3 and left 8 of the same top. RenderTextPage needs
    // this order to write its lines from top to bottom.
    if (IsGraphicKind(header.kind)) {
        after = fields.first;
        while (after != 0) {
            const uint8_t* other = block + after;
            if (!IsGraphicKind(Get16(other)) || Get16(other + 50) > header.objectIndex)
                break;
            before = after;
            after = GetInt32(other + 56);
        }
    } else {
        before = fields.last;
        while (before != 0) {
            const uint8_t* other = block + before;
            const int16_t otherTop = Get16(other + 4);
            if (IsGraphicKind(Get16(other)) || otherTop < top ||
                (otherTop == top && Get16(other + 6) <= header.left))
                break;
            after = before;
            before = GetInt32(other + 52);
        }
    }
    int32_t offset = fields.used;
    uint8_t* out = block + offset;
    EncodePrintItem(header, out);
    Put16(out + 4, top);
    // Bytes 52 and 56 of a stored item link to the item before and after it, and byte 60 holds its
    // data length. The links are offsets within the block, so they stay valid when the block moves
    // or goes to a page file.
    Put32(out + 52, static_cast<uint32_t>(before));
    Put32(out + 56, static_cast<uint32_t>(after));
    Put32(out + 60, static_cast<uint32_t>(dataLength));
    if (dataLength > 0)
        std::memcpy(out + PrintItemHeaderSize, data, static_cast<size_t>(dataLength));
    // The neighbours are linked to the new item; where there is none, it becomes the first or last
    // of the page.
    if (before != 0)
        Put32(block + before + 56, static_cast<uint32_t>(offset));
    else
        fields.first = offset;
    if (after != 0)
        Put32(block + after + 52, static_cast<uint32_t>(offset));
    else
        fields.last = offset;
    fields.used += PrintItemHeaderSize + dataLength;

    // Counts the sheets needed side by side. With a page width of 1000 and a left margin of 100,
    // an item from 850 to 950 gives 949 / 900 + 1 = 2. Equal width and margin would divide by
    // zero, hence the test.
    if (horizontalPaging) {
        int32_t across =
            pageWidth == leftMargin ? 1 : (header.left + header.width - 1) / (pageWidth - leftMargin) + 1;
        fields.piecesAcross = std::max(fields.piecesAcross, across);
    }
    // Splits an item that reaches below the page, provided the page's frame is open and the item's
    // height is settled (kind above 0). With top 50, height 20 and limit 58, the next page gets
    // the whole item again at top -8. The negated section marks the copy as waiting for that
    // page's header height, and keeps this test from splitting it again before then.
    if (fields.bodyHeight != 0 && header.kind > 0 && header.section > 0 &&
        !IsUnsplitSection(header.section) && HasPages()) {
        int32_t limit = UsableHeight(pageIndex);
        if (top + header.height > limit) {
            PrintItemHeader rest = header;
            rest.top = static_cast<int16_t>(top - limit);
            rest.section = static_cast<int16_t>(-header.section);
            rest.previous = before;
            rest.next = after;
            rest.dataLength = dataLength;
            AddContinuation(rest, data, pageIndex);
        }
    }
    return 0;
}

void OutputJob::AddContinuation(const PrintItemHeader& item, const uint8_t* data, int32_t pageIndex) {
    // AddPrintItem places items by the member position, so it is set to the top of the next page
    // for the call and then put back. The data may lie in the block of page pageIndex; that block
    // does not move, because the copy goes into another page's block.
    int32_t saved = position;
    position = MakePosition(pageIndex + 1, 0);
    AddPrintItem(item, data);
    position = saved;
}

void OutputJob::OpenPageFrame(int32_t pageIndex, int16_t headerHeight, int16_t footerHeight) {
    if (pageIndex < 0 || pageIndex >= PageStoreCount)
        return;
    NotePageInUse(pageIndex);
    PageHeader& page = pages[pageIndex];
    page.fields.headerHeight = headerHeight;
    page.fields.footerHeight = footerHeight;
    int32_t height = IsCharacterDestination() && !continuous ? pageLength : pageHeight;
    // A body height other than 0 also marks the frame as open, which AddPrintItem and
    // CloseStretchItems test.
    page.fields.bodyHeight =
        static_cast<int16_t>(height - topMargin - bottomMargin - headerHeight - footerHeight);
    if (page.IsEmpty())
        return;
    int32_t limit = UsableHeight(pageIndex);
    PrintItemWalk walk(page.block.Data(), page.fields.used, page.fields.first);
    PrintItemHeader item;
    int32_t offset = 0;
    while (walk.Next(item, offset)) {
        // A negative section marks a continuation that arrived before this page's header height
        // was known. It is now moved below the header and gets its section back: top -8 under a
        // header of 5 becomes -3.
        if (item.section >= 0)
            continue;
        item.top = static_cast<int16_t>(item.top + headerHeight);
        item.section = static_cast<int16_t>(-item.section);
        EncodePrintItem(item, page.block.Data() + offset);
        // An item taller than this page as well goes on to the next one, again with a negated
        // section, so it can run over several pages as their frames open.
        if (HasPages() && item.top + item.height > limit) {
            PrintItemHeader rest = item;
            rest.top = static_cast<int16_t>(item.top - limit);
            rest.section = static_cast<int16_t>(-item.section);
            AddContinuation(rest, walk.Data(offset), pageIndex);
        }
    }
}

void OutputJob::EndPage() {
    // Ending a page twice would leave an empty page, so a second call does nothing.
    if (pageEnded)
        return;
    // Continuous text has no page break, just the bottom margin as distance. The item added below
    // it keeps the page from counting as empty in FlushPages.
    if (continuous && IsCharacterDestination()) {
        if (bottomMargin > 0) {
            position += bottomMargin;
            PrintItemHeader mark;
            AddPrintItem(mark, nullptr);
        }
    } else {
        position = MakePosition(PositionPage(position) + 1, 0);
        lastSectionPosition = 0;
    }
    pageEnded = true;
}

// Settles the height of the items of a section whose kind is still negative: each grows by the
// distance from referencePosition to the current position. Items already settled are left alone,
// so calling this again does not stretch them twice.
void OutputJob::CloseStretchItems(int32_t firstPosition, int32_t referencePosition, int16_t section) {
    int32_t fromPage = PositionPage(referencePosition);
    int32_t toPage = PositionPage(position);
    int32_t stretch = PositionVertical(position) - PositionVertical(referencePosition);
    // Each page break crossed adds what the page holds less the header of the next page. From
    // place 40 on a page of usable height 58 to place 10 on the next, under a header of 5, the
    // stretch is 10 - 40 + 58 - 5 = 23.
    for (int32_t p = fromPage; p < toPage && p + 1 < PageStoreCount; ++p)
        stretch += UsableHeight(p) - pages[p + 1].fields.headerHeight;
    // Continuations waiting for their page carry the negated section number, so sections are
    // compared without sign.
    int32_t magnitude = section < 0 ? -section : section;
    int32_t lastPage = std::min(PositionPage(referencePosition), PageStoreCount - 1);
    for (int32_t p = PositionPage(firstPosition); p <= lastPage; ++p) {
        PageHeader& page = pages[p];
        if (page.IsEmpty())
            continue;
        int32_t limit = UsableHeight(p);
        PrintItemWalk walk(page.block.Data(), page.fields.used, page.fields.first);
        PrintItemHeader item;
        int32_t offset = 0;
        while (walk.Next(item, offset)) {
            int32_t itemSection = item.section < 0 ? -item.section : item.section;
            if (itemSection != magnitude || item.kind >= 0)
                continue;
            // The positive kind marks the height as settled. A continuation made below carries it
            // too, so the loop passes over the copy when it comes to the next page.
            item.kind = static_cast<int16_t>(-item.kind);
            item.height = static_cast<int16_t>(item.height + stretch);
            EncodePrintItem(item, page.block.Data() + offset);
            if (HasPages() && section > 0 && !IsUnsplitSection(section) && item.top + item.height > limit &&
                p + 1 < PageStoreCount) {
                PrintItemHeader rest = item;
                rest.top = static_cast<int16_t>(item.top - limit);
                // If the next page's frame is open already, OpenPageFrame will not come to add the
                // header height, so it is added here; otherwise the negated section leaves that to
                // OpenPageFrame.
                if (pages[p + 1].fields.bodyHeight != 0)
                    rest.top = static_cast<int16_t>(rest.top + pages[p + 1].fields.headerHeight);
                else
                    rest.section = static_cast<int16_t>(-section);
                AddContinuation(rest, walk.Data(offset), p);
            }
        }
    }
}

// ---- Metrics ----

DrawingPort& OutputJob::MeasuringPort() {
    // A printer job measures on its second port when it has one. Other jobs use a screen port made
    // at the first call and kept with the job.
    if (type == OutputToPrinter && secondPort != nullptr)
        return *secondPort;
    if (!m_screenPort)
        m_screenPort = std::make_unique<DrawingPort>();
    return *m_screenPort;
}

int16_t OutputJob::LineHeight(const FontSpec& font, uint8_t) {
    // On a character destination the unit is one line and one character, so every font is 1 high;
    // TextWidth and CharAdvance count the same way.
    if (type > OutputToScreen)
        return 1;
    DrawingPort& port = MeasuringPort();
    // The last measurement is kept and used again while port, device context and font stay the
    // same. The font is compared byte by byte, so a difference costs no more than a new
    // measurement.
    MeasuredLineHeight& last = m_lastLineHeight;
    if (last.port != &port || last.dc != port.ContextDc() ||
        std::memcmp(&last.font, &font, sizeof font) != 0) {
        last.height = port.LineHeight(font);
        last.port = &port;
        last.dc = port.ContextDc();
        std::memcpy(&last.font, &font, sizeof font);
    }
    return last.height;
}

int16_t OutputJob::TextWidth(const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style) {
    return type <= OutputToScreen ? MeasuringPort().TextWidth(text, length, font, style) : length;
}

int16_t OutputJob::CharAdvance(uint8_t character, const FontSpec& font, uint8_t style) {
    return type <= OutputToScreen ? MeasuringPort().CharAdvance(character, font, style) : 1;
}

// ---- Handing pages on ----

void OutputJob::AppendTextLine(const uint8_t* text, int32_t length) {
    FontSpec font{};
    ScreenValues().defaultFontSpec(font);
    int32_t height = LineHeight(font, 0);
    // EndPage does nothing while pageEnded is set, so the flag is cleared before the call; it is
    // cleared again afterwards because this line already goes on the new page.
    if (PositionVertical(position) + height > bodyHeight) {
        pageEnded = false;
        EndPage();
        pageEnded = false;
        ++pageNumber;
    }
    // An empty line stores no item; moving the position is enough, and RenderTextPage writes the
    // gap as blank lines.
    if (length > 0) {
        PrintItemHeader item;
        item.kind = PrintItemText;
        item.font = font;
        item.dataLength = length;
        // When the item could not be placed, the position stays where it was.
        if (AddPrintItem(item, text) != 0)
            return;
    }
    position += height;
    FlushPages();
}

// Hands on the completed pages in order, then moves the pages that remain to the front of the
// store and corrects the positions that name them.
void OutputJob::FlushPages() {
    // Nothing goes out while columnIndex is above 0 or once the job has stopped.
    if (columnIndex > 0 || stopped)
        return;
    bool continuousCharacters = continuous && IsCharacterDestination();
    // The pages before the current one are complete: at page 2 these are pages 0 and 1. Continuous
    // text does not wait for a page to fill, so its current page is handed on as well.
    int32_t n = std::min(PositionPage(position) + (continuousCharacters ? 1 : 0), PageStoreCount);
    // A page without items writes nothing to continuous characters: handing
    // it on only brings the position back to the first page.
    bool emptyPagesWriteNothing = continuousCharacters && !pageFilesInUse;
    if (emptyPagesWriteNothing && m_pagesInUse == 0) {
        if (n > 0)
            position = MakePosition(0, PositionVertical(position));
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (emptyPagesWriteNothing && pages[i].IsEmpty()) {
            position = MakePosition(0, PositionVertical(position));
            pages[i].Clear();
            continue;
        }
        // Pages with page files are stored before anything else, so that ReadStoredPage can fetch
        // them after they have left the store.
        if (pageFilesInUse)
            StorePage(i);
        if (type == OutputToPrinter) {
            PrintPage(i);
        } else if (type == OutputToScreen) {
            // An open document on a screen job means that its pages are printed too as they are
            // completed.
            if (documentOpen && !PrintPage(i)) {
                // Printing from the screen was cancelled: the screen run goes on.
                bool wasStopped = stopped, wasComplete = complete;
                PrinterOutput::Close(*this);
                UserDialogs().closeWorkingMessage();
                stopped = wasStopped;
                complete = wasComplete;
            }
        } else {
            RenderTextPage(i);
        }
        ReleaseHandedPage(pages[i]);
        if (stopped)
            break;
    }
    if (n > 0) {
        // Only the pages in use move up; the ones after them are clear.
        int32_t inUse = m_pagesInUse;
        // With five pages in use and two handed on, pages 2 to 4 move to 0 to 2, and pages 3 and 4
        // are cleared.
        for (int32_t i = 0; i + n < inUse; ++i) {
            pages[i].block = std::move(pages[i + n].block);
            pages[i].fields = pages[i + n].fields;
        }
        for (int32_t i = std::max(0, inUse - n); i < inUse; ++i)
            pages[i].Clear();
        m_pagesInUse = std::max(0, inUse - n);
        // RenderTextPage has already corrected the position of continuous text; elsewhere the page
        // index drops by the number of pages handed on.
        if (!continuous) {
            position = MakePosition(PositionPage(position) - n, PositionVertical(position));
            // A column row that began on a page already handed on has no place in the store any
            // more, so its position is left as it is.
            if (PositionPage(columnRowPosition) >= n)
                columnRowPosition =
                    MakePosition(PositionPage(columnRowPosition) - n, PositionVertical(columnRowPosition));
        }
    }
    // The windows hear of the new pages before the user's cancel is looked for. A quiet job does
    // neither.
    if (type == OutputToScreen && !documentOpen && !quiet) {
        NotifyScreenWindows();
        if (UserDialogs().pollForCancel(false)) {
            stopped = true;
            complete = false;
        }
    }
}

void OutputJob::ReleaseHandedPage(PageHeader& page) {
    // One block is kept for the next new page, where AddPrintItem takes it up and clears it. It
    // has to be moved out before the page is cleared.
    if (!m_spareBlock.HasMemory() && page.block.HasMemory())
        m_spareBlock = std::move(page.block);
    page.Clear();
}

void OutputJob::NotifyScreenWindows() {
    UpdateScreenReportViews(*this);
}

bool OutputJob::PrintStoredPage(int32_t n) {
    PageHeader page;
    if (ReadStoredPage(n, page) != 0)
        return false;
    // Makes drawPage draw this page for the length of the call. The page is declared first, so it
    // outlives the pointer to it.
    ScopedValue<const PageHeader*> printed(m_printedPage, &page);
    if (!PrinterOutput::PrintPages(*this, std::max(1, page.fields.piecesAcross)))
        return false;
    ++pagesPrinted;
    return true;
}

bool OutputJob::PrintPage(int32_t pageIndex) {
    // drawPage reads this index to find the page while PrintPages runs.
    m_printingPage = pageIndex;
    // A page without items still prints as one blank sheet.
    int32_t pieces = pages[pageIndex].IsEmpty() ? 1 : std::max(1, pages[pageIndex].fields.piecesAcross);
    if (PrinterOutput::PrintPages(*this, pieces)) {
        ++pagesPrinted;
        return true;
    }
    // A failed print ends a printer job. On a screen job the flags stay as they are, and
    // FlushPages just closes the document.
    if (type == OutputToPrinter) {
        stopped = true;
        complete = false;
    }
    return false;
}

bool OutputJob::WriteLineToChannel(uint8_t* line, int32_t length) {
    // Characters beyond the line width are cut off.
    length = std::min(length, lineWidth);
    // The conversion overwrites the caller's buffer in place. The clipboard and the DDE
    // destinations get their text unconverted.
    if ((type == OutputToFile || type == OutputToPort) && oemOutput && length > 0)
        platform::CharToOemBuff(line, static_cast<uint32_t>(length));
    int16_t error = Channels::Instance().Write(static_cast<int16_t>(type), line, length, true);
    if (error == 0)
        return true;
    // Lower numbers, such as 3 for a cancel, stop the job without a message.
    if (error > 99)
        ShowMessage(error);
    KeepError(error);
    stopped = true;
    complete = false;
    return false;
}

bool OutputJob::RenderTextPage(int32_t pageIndex) {
    const PageHeader& page = pages[pageIndex];
    std::vector<uint8_t>& buffer = m_lineBuffer;
    // Every line fills the gaps before its items itself: the buffer only
    // needs its size.
    if (buffer.size() < static_cast<size_t>(DefaultLineWidth) + 1)
        buffer.assign(static_cast<size_t>(DefaultLineWidth) + 1, ' ');
    int32_t length = 0;
    int32_t line = 0; // the page's next line
    // Lines are counted from the top of the page, the top margin included.
    const int32_t bodyEnd = topMargin + bodyHeight;
    // Lines of items past the body are dropped; the padding to the page
    // length is not.
    auto writeLine = [&](bool padding = false) {
        bool ok = (!padding && line >= bodyEnd) || WriteLineToChannel(buffer.data(), length);
        length = 0;
        ++line;
        return ok;
    };
    if (!page.IsEmpty()) {
        PrintItemWalk walk(page.block.Data(), page.fields.used, page.fields.first);
        PrintItemHeader item;
        int32_t offset = 0;
        while (walk.Next(item, offset)) {
            if (item.kind != PrintItemDataField && item.kind != PrintItemText)
                continue;
            int32_t target = topMargin + item.top;
            // Writes the line collected so far and then blank ones until the item's line is
            // reached; a top margin of 3 gives three empty lines before an item at top 0.
            while (line < target)
                if (!writeLine())
                    return false;
            int32_t column = leftMargin + item.left;
            if (column < 0 || column >= DefaultLineWidth)
                continue;
            // Keeps the copy within the line buffer.
            int32_t count = std::min(item.dataLength, DefaultLineWidth - column);
            // Clears the gap after the previous item, where the buffer still holds text of earlier
            // lines. An item that begins inside the one before overwrites it from there, and the
            // line then ends with the later item.
            if (length < column)
                std::fill(buffer.begin() + length, buffer.begin() + column, ' ');
            std::memcpy(buffer.data() + column, walk.Data(offset), static_cast<size_t>(count));
            length = column + count;
        }
    }
    // The last line is still in the buffer, as lines are written when an item further down turns
    // up.
    if (length > 0 && !writeLine())
        return false;
    if (continuous) {
        // The lines written are taken off the position. After 5 lines at position 7, 2 remain,
        // which become blank lines before the next item.
        lastSectionPosition = static_cast<int16_t>(lastSectionPosition - line);
        position = MakePosition(0, PositionVertical(position) - line);
    } else if (formFeed) {
        const uint8_t formFeedByte = 12;
        if (int16_t error = Channels::Instance().Write(static_cast<int16_t>(type), &formFeedByte, 1, false)) {
            if (error > 99)
                ShowMessage(error);
            KeepError(error);
            stopped = true;
            complete = false;
            return false;
        }
    } else {
        // Without a form feed the page is filled up with empty lines: after 40 lines of 66, 26
        // more follow.
        while (line < pageLength)
            if (!writeLine(true))
                return false;
    }
    return true;
}

// ---- Page files ----

int16_t OutputJob::StorePage(int32_t pageIndex) {
    const PageHeader& page = pages[pageIndex];
    // A copy, because the values written to the file differ from those of the page in the store.
    PageHeaderFields fields = page.fields;
    uint8_t header[PageHeaderSize];
    int16_t error = 0;
    if (!page.IsEmpty() && fields.used > 0)
        error = pageItemFile.WriteAt(page.block.Data(), itemFileOffset, fields.used);
    else
        fields.used = 0;
    // In the file this field holds the place of the page's items in the item file; ReadStoredPage
    // reads them from there.
    fields.continuation = itemFileOffset;
    EncodePageHeader(fields, header);
    // The items are written first, so the index gets no entry for items that failed to reach the
    // file. Entry n lies at n times the header size.
    if (error == 0)
        error = pageIndexFile.WriteAt(header, PageHeaderSize * storedPages, PageHeaderSize);
    if (error != 0) {
        ShowMessage(ErrorOutputFileWrite);
        stopped = true;
        complete = false;
        return error;
    }
    // Moved on after both writes have succeeded; a page that failed is not counted.
    itemFileOffset += fields.used;
    ++storedPages;
    return 0;
}

int16_t OutputJob::ReadStoredPage(int32_t n, PageHeader& page) {
    page.Clear();
    if (n < 0 || n >= storedPages)
        return ChannelNotValidOrEnded;
    uint8_t header[PageHeaderSize];
    if (int16_t error = pageIndexFile.ReadAt(header, PageHeaderSize * n, PageHeaderSize))
        return error;
    PageHeaderFields fields = DecodePageHeader(header);
    // The numbers come from a file, so they are checked against its size. Subtracting instead of
    // adding avoids an overflow with large values.
    if (fields.used < 0 || fields.continuation < 0 || fields.used > pageItemFile.Size() - fields.continuation)
        return ChannelNotValidOrEnded;
    // Every offset the page holds is checked against its used length when
    // it is walked (PrintItemWalk); the block gets a few bytes of slack.
    if (!page.block.ResizeZeroed(fields.used + 4))
        FatalOutOfMemory();
    if (fields.used > 0) {
        if (int16_t error = pageItemFile.ReadAt(page.block.Data(), fields.continuation, fields.used)) {
            // The caller gets an empty page rather than one partly read.
            page.Clear();
            return error;
        }
    }
    fields.capacity = fields.used + 4;
    page.fields = fields;
    return 0;
}

// ---- The current job ----

bool IsOutputInProgress() {
    return Jobs().current != nullptr;
}
int32_t CurrentOutputType() {
    return Jobs().current != nullptr ? Jobs().current->type : 0;
}
// Without a current job this answers true, so a loop that tests it ends.
bool IsCurrentOutputStopped() {
    return Jobs().current == nullptr || Jobs().current->stopped;
}
// Gives false just for a current job that was cut short; having no job counts as complete.
bool IsCurrentOutputComplete() {
    return Jobs().current == nullptr || Jobs().current->complete;
}
int32_t CurrentOutputPageNumber() {
    return Jobs().current != nullptr ? Jobs().current->pageNumber : Jobs().lastPageNumber;
}
int32_t CurrentOutputRecordCount() {
    return Jobs().current != nullptr ? Jobs().current->recordCount : Jobs().lastRecordCount;
}
void SetCurrentOutputRecordCount(int32_t count) {
    // Without a current job the count is dropped, and the one noted from the last job stays.
    if (Jobs().current != nullptr)
        Jobs().current->recordCount = count;
}

void DeleteOutputJob(OutputJob* job) {
    if (job == nullptr)
        return;
    // holds counts the operations still using the job. While there are any, the job is stopped and
    // marked with deleteWhenFree instead of being deleted under them.
    if (job->holds == 0) {
        delete job;
        return;
    }
    // Every loop of the operation that holds it tests the stopped flag.
    job->stopped = true;
    job->complete = false;
    job->deleteWhenFree = true;
    // The destination is released now, even though the object has to wait for its holder.
    if (!job->finished) {
        bool deleteJob = true;
        job->Finish(deleteJob);
    }
}

void StopOutputJob(OutputJob* job, bool deleteJob) {
    if (job == nullptr || job->finished)
        return;
    // Finish may turn deleteJob to true, as it does for every destination but the screen, so the
    // job can be deleted although the caller passed false. The caller must not use the pointer
    // afterwards.
    job->Finish(deleteJob);
    if (deleteJob)
        DeleteOutputJob(job);
}

void StopCurrentOutput(bool deleteJob) {
    StopOutputJob(Jobs().current, deleteJob);
}

// Ends the listings, the reports or both of one class, apart from the job in except.
void StopJobsOfClass(int32_t library, int32_t item, bool stopListings, bool stopReports, OutputJob* except) {
    bool again = true;
    while (again) {
        again = false;
        for (OutputJob* job = Jobs().newest; job != nullptr; job = job->Older()) {
            if (job == except || job->classLibrary != library || job->classItem != item)
                continue;
            bool selected = (stopListings && job->jobKind == OutputJobListing) ||
                            (stopReports && job->jobKind == OutputJobReport);
            // A job that is still held stays in the list after DeleteOutputJob. Passing over it
            // here is what lets the outer loop come to an end.
            if (!selected || job->deleteWhenFree)
                continue;
            DeleteOutputJob(job);
            // The job may be gone and its link to the older one with it, so the search starts
            // again from the newest.
            again = true;
            break;
        }
    }
}
