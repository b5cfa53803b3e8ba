// An output job: one piece of output in progress, and the job list.
//
// A report run or a listing derives from OutputJob. The job owns its
// destination (printer, screen, file, port, clipboard, DDE, memory), the
// conversions from report units (thousandths of an inch, points) to the
// destination's device units (printer or screen pixels, or characters and
// lines for the character destinations 2 to 6), and the page store: up to
// 40 pages composed at once (page_store.h). Producers add print items at
// the current position; the job keeps each page's chain in drawing order,
// continues items that run past the bottom of a page on the next one, and
// hands finished pages to the destination.
//
// The position is 32 bits: the page index in the store in the high 16, the
// vertical position on that page (from the top margin) in the low 16. Page
// index 0 is the oldest page not yet handed on.
//
// Jobs live in one list, newest first; at most one is the current output
// job, the one channel output and the print commands address.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/files/disk_file.h"
#include "output/page_store.h"
#include "output/screen_report_window.h"
#include "shell/drawing/drawing_port.h"
#include "shell/printer/printer_device.h"

// Destination types (also channel kinds).
constexpr int32_t OutputToPrinter = 0;
constexpr int32_t OutputToScreen = 1;
constexpr int32_t OutputToFile = 2;
constexpr int32_t OutputToPort = 3;
constexpr int32_t OutputToClipboard = 4;
constexpr int32_t OutputToDde = 5;
constexpr int32_t OutputToDdeServer = 6;
constexpr int32_t OutputToPreview = 7; // kept as the screen with the preview flag
// Job kinds.
constexpr int32_t OutputJobReport = 0;
constexpr int32_t OutputJobListing = 1;
// The body height of continuous character output, and the line width used
// when none is set.
constexpr int16_t ContinuousBodyHeight = 30000;
constexpr int16_t DefaultLineWidth = 301;

inline int32_t PositionPage(int32_t position) {
    return static_cast<uint32_t>(position) >> 16;
}
inline int32_t PositionVertical(int32_t position) {
    return position & 0xFFFF;
}
inline int32_t MakePosition(int32_t page, int32_t vertical) {
    return static_cast<int32_t>(static_cast<uint32_t>(page) << 16 |
                                (static_cast<uint32_t>(vertical) & 0xFFFF));
}

class OutputJob : public PrinterJobState {
public:
    OutputJob() = default;
    OutputJob(const OutputJob&) = delete;
    OutputJob& operator=(const OutputJob&) = delete;
    virtual ~OutputJob();

    // Clears the store, sets the destination (7 becomes 1 with the preview
    // flag) and the defaults, and puts the job at the head of the list.
    void Init(int32_t jobKind, int32_t destination, int16_t& error);
    // Ends the output; sets deleteJob for every type but the screen.
    // Answers the first error the destination gave (a failed line, a
    // document that could not be finished), so that the run can return it.
    virtual int16_t Finish(bool& deleteJob);
    // Opens the destination and makes the job the current output job.
    int16_t OpenDestination(bool screenRequest);

    // Adds an item at the current position: 0, or the page index when the
    // position lies beyond the store.
    int32_t AddPrintItem(const PrintItemHeader& header, const uint8_t* data);
    void OpenPageFrame(int32_t pageIndex, int16_t headerHeight, int16_t footerHeight);
    void EndPage();
    void CloseStretchItems(int32_t firstPosition, int32_t referencePosition, int16_t section);

    // One line of channel output, as a text item at the current position.
    void AppendTextLine(const uint8_t* text, int32_t length);
    // Hands the finished pages to the destination.
    void FlushPages();
    // Tells the job's screen windows that pages were added.
    void NotifyScreenWindows();
    // Writes a page of a character destination as lines of text; false when
    // a line could not be written (the job is then stopped).
    bool RenderTextPage(int32_t pageIndex);
    // Writes one line (cut at the line width) with a line end; false, the
    // job stopped and the error kept, when the channel refuses it.
    bool WriteLineToChannel(uint8_t* line, int32_t length);

    // Metrics in device units: for the character destinations 1 a line and
    // a character.
    int16_t LineHeight(const FontSpec& font, uint8_t style);
    int16_t TextWidth(const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style);
    int16_t CharAdvance(uint8_t character, const FontSpec& font, uint8_t style);
    // The port texts are measured with: the printer's, else the screen's.
    DrawingPort& MeasuringPort();

    // Conversions to device units.
    int32_t ThousandthsToVertical(int32_t value) const;
    int32_t ThousandthsToHorizontal(int32_t value) const { return (HorizontalResolution() * value + 500) / 1000; }
    int32_t PointsToVertical(int32_t value) const;

    bool IsCharacterDestination() const { return type >= OutputToFile; }
    // Character output with pages (not continuous).
    bool HasPages() const { return !(IsCharacterDestination() && continuous); }
    // The usable height of a page below its header: page height (the page
    // length for characters) less margins and the footer.
    int32_t UsableHeight(int32_t pageIndex) const;

    PageHeader& Page(int32_t index) {
        NotePageInUse(index);
        return pages[index];
    }
    const PageHeader& Page(int32_t index) const { return pages[index]; }
    OutputJob* Older() const { return m_older; }
    OutputJob* Newer() const { return m_newer; }

    // --- The job's state (public: the report run, the printer and the
    // screen window read and set it) ---
    int32_t type = 0;
    bool preview = false;
    bool finished = false;
    int32_t jobKind = 0;
    int32_t classLibrary = 0;
    int32_t classItem = 0;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
    bool multiColumn = false;
    int16_t columnCount = 1;
    int16_t columnWidth = 3500;
    int16_t columnIndex = 0;
    int32_t columnRowPosition = 0;
    bool exportMode = false;
    bool continueOption = false;
    bool quiet = false;
    bool pageMode = false;
    bool popupMenu = true;
    int16_t pagesPrinted = 0;
    int32_t pageNumber = 0;
    int32_t recordCount = 0;
    int16_t lastSectionPosition = 0;
    bool pageEnded = true;
    bool complete = false;
    bool stopped = false;
    int32_t position = 0;
    int32_t bodyWidth = 0;
    int32_t bodyHeight = 0;
    int32_t screenDpiX = 96;
    int32_t screenDpiY = 96;
    int32_t printableWidth = 0;
    bool continuous = false;
    int32_t pageLength = 0;
    int32_t lineWidth = DefaultLineWidth;
    bool formFeed = false;
    int32_t charsPerInch = 10;
    int32_t linesPerInch = 6;
    bool horizontalPaging = false;
    // The page settings word of a file or port destination: bits 0 to 9 the
    // page length in lines (0: continuous), bit 10 a form feed after each
    // page, bits 16 to 31 the line width (0: 301).
    uint32_t destinationSettings = 0;
    // Lines of the file and port destinations go out in the OEM code page.
    bool oemOutput = false;
    // Where the window of a screen job goes on the main window, and its
    // title (empty: the window's own).
    ScreenReportPlacement screenPlacement;
    String255 screenTitle;
    // The first error a channel gave this job; Finish answers it.
    int16_t channelError = 0;
    // The operations of the job now on the stack (its run, the wait for its
    // windows); a deletion asked for meanwhile waits until the last of them
    // lets go (OutputJobHold).
    int32_t holds = 0;
    bool deleteWhenFree = false;

    // Page files of screen output.
    bool pageFilesInUse = false;
    DiskFile pageIndexFile;
    DiskFile pageItemFile;
    int32_t storedPages = 0;
    int32_t itemFileOffset = 0;

    // Writes the page to the page files: 0, or the file's error (the job is
    // then stopped and message 1036 shown).
    int16_t StorePage(int32_t pageIndex);
    // Reads stored page n back into page (its block and numbers): 0, or an
    // error when the files hold no such page or it does not read whole.
    int16_t ReadStoredPage(int32_t n, PageHeader& page);
    // Prints stored page n of a screen job, each piece across, through the
    // printer document opened for the job: false when the page does not
    // read back or was not printed.
    bool PrintStoredPage(int32_t n);

private:
    // Adds a continuation of item (top already reduced) to the next page.
    void AddContinuation(const PrintItemHeader& item, const uint8_t* data, int32_t pageIndex);
    int32_t VerticalResolution() const;
    int32_t HorizontalResolution() const {
        if (type == OutputToPrinter)
            return dpiX;
        if (type == OutputToScreen)
            return screenDpiX;
        return charsPerInch;
    }
    void Unlink();
    void FreePages();

    // Prints a finished page through the printer document.
    bool PrintPage(int32_t pageIndex);
    // Keeps the first error of the destination.
    void KeepError(int16_t error) {
        if (channelError == 0)
            channelError = error;
    }

    // Takes the block of a page that was handed on, keeping its memory for
    // the next page begun, and clears the page.
    void ReleaseHandedPage(PageHeader& page);
    // Widens the pages in use to the page given.
    void NotePageInUse(int32_t index) { m_pagesInUse = std::max(m_pagesInUse, index + 1); }

    PageHeader pages[PageStoreCount];
    // Every page from this one on is clear: no page after the last one
    // written or handed out since the pages last moved up.
    int32_t m_pagesInUse = 0;
    // The memory of the last page handed on: most runs hand on a page per
    // record or line and begin the next at once, and a page block is too
    // large for the allocator's spare small blocks.
    MemoryBlock m_spareBlock;
    // The line a character page is rendered into, one line at a time.
    std::vector<uint8_t> m_lineBuffer;
    std::unique_ptr<DrawingPort> m_screenPort;
    // The line height measured last, with the port, context and font it was
    // measured for: a run measures the few fonts of its layout over and over.
    struct MeasuredLineHeight {
        const DrawingPort* port = nullptr;
        platform::HDC dc = nullptr;
        FontSpec font{};
        int16_t height = 0;
    } m_lastLineHeight;
    // The page PrintPages draws while it prints: a page of the store, or a
    // page read back from the page files.
    int32_t m_printingPage = 0;
    const PageHeader* m_printedPage = nullptr;
    OutputJob* m_older = nullptr;
    OutputJob* m_newer = nullptr;
};

// The job list and its slots.
OutputJob* NewestOutputJob();
OutputJob* CurrentOutputJob();
void SetCurrentOutputJob(OutputJob* job);
OutputJob* PendingOutputJob();
void SetPendingOutputJob(OutputJob* job);
// Keeps the page number and record count of a job that ends.
void NoteEndedJob(const OutputJob& job);

// Queries on the current output job.
bool IsOutputInProgress();
int32_t CurrentOutputType();
bool IsCurrentOutputStopped();
bool IsCurrentOutputComplete();
int32_t CurrentOutputPageNumber();
int32_t CurrentOutputRecordCount();
void SetCurrentOutputRecordCount(int32_t count);

// Deletes the job; one that is held is stopped now and deleted when its
// last hold ends.
void DeleteOutputJob(OutputJob* job);
// Keeps a job alive while an operation of it runs: output, a poll or a wait
// may run an event that stops every output and starts another, and the job
// must outlive the operation's own use of it.
class OutputJobHold {
public:
    explicit OutputJobHold(OutputJob* job) : m_job(job) { ++m_job->holds; }
    ~OutputJobHold() {
        if (--m_job->holds == 0 && m_job->deleteWhenFree)
            delete m_job;
    }
    OutputJobHold(const OutputJobHold&) = delete;
    OutputJobHold& operator=(const OutputJobHold&) = delete;
    // The job goes when the operation ends.
    void DeleteAfter() { m_job->deleteWhenFree = true; }

private:
    OutputJob* m_job;
};
// Finishes the job unless it is finished, deleting it when Finish says so.
void StopOutputJob(OutputJob* job, bool deleteJob);
void StopCurrentOutput(bool deleteJob);
// Deletes every other job of the class whose kind is selected.
void StopJobsOfClass(int32_t library, int32_t item, bool stopListings, bool stopReports, OutputJob* except);
