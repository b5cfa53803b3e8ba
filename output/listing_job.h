// A listing job: program text printed as lines of cells under a page
// heading.
//
// A listing is an output job (job kind 1) that prints text rather than
// application data: the definition of a class, the methods of a class, a
// list of text lines, the profiler's report. Each line is a row of cells
// separated by tab markers: the byte 9, one byte giving the column of the
// next cell in digit widths (255 ends the line: nothing after it is
// printed), then optionally the byte 1, which makes the next cell end at
// that column instead of starting there. The first cell starts at column 0.
//
// Every page begins with a rule of "-", the title line (the job's name, and
// the page number ending at column 78), the column heading when the
// listing has one, and a second rule. The rules are 200 characters wide on
// the printer and the screen, 78 on every other destination; the character
// destinations get half an inch of top and bottom margin.
//
// A combined listing collects several listings into one print-out: while
// one is open (BeginCombinedListing), every listing that is started writes
// into it under its own title (Retitle) and ends only its page; it is
// finished once, by EndCombinedListing.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "output/output_job.h"

class Library;

// The resource texts of the page heading and of the working messages.
constexpr int32_t TextListingPageNumber = 713; // "$": the page number
constexpr int32_t TextListingWorkingPrinter = 9102;
constexpr int32_t TextListingWorkingFile = 9103;
constexpr int32_t TextListingWorkingClipboard = 9104;
constexpr int32_t TextListingWorkingDdeServer = 24014;
// The column at which the page number ends, and the widths of the rules.
constexpr int32_t ListingPageNumberColumn = 78;
constexpr int32_t ListingWideLine = 200;
constexpr int32_t ListingNarrowLine = 78;
// The top and bottom margin of a character destination, in thousandths of
// an inch.
constexpr int32_t ListingCharacterMargin = 500;
// The column byte that ends a line.
constexpr uint8_t ListingLineEnd = 255;

// The font listings are printed in (Helv, 8 points, unless changed).
FontSpec& DefaultListingFont();

// Appends a tab marker for the column (right-aligned: the next cell ends
// there) and the cell.
void AppendListingCell(std::string& line, int32_t column, const std::string& cell, bool rightAligned = false);
void AppendListingCell(std::string& line, int32_t column, const CountedString& cell,
                       bool rightAligned = false);

class ListingJob : public OutputJob {
public:
    // Prepares the job on the destination for the class (none: a null
    // library) under the title: the given text, or else resource text
    // titleText with its first "$" replaced by the class's name; the next
    // "$" of either takes the date and time. error receives 0 or the error
    // of the destination.
    ListingJob(int32_t destination, Library* library, int32_t item, int32_t titleText, void* owner,
               int16_t& error, const CountedString* title = nullptr);
    ~ListingJob() override;

    // Reuses the job for another class: page number 0, the new title.
    void Retitle(Library* library, int32_t item, int32_t titleText);

    // Prints the line (with heading-only, only the column heading block);
    // false when the job was stopped, and has then been ended.
    bool PrintLine(const std::string& line, bool headingOnly = false);
    bool PrintLine(const CountedString& line, bool headingOnly = false);
    // Prints method n of the class: with the heading, its number and name
    // over a rule; every line indented by its block level, each followed by
    // the block check's error when it has one (counted in errorCount). False
    // when the job was stopped.
    bool PrintMethod(bool withHeading, Library* library, int32_t classItem, int16_t method,
                     int32_t& errorCount);
    void PageHeading(bool continuation);
    // Places the cells of the line at the current position.
    void PlaceLine(const uint8_t* line, int32_t length);
    // Ends the listing. Unless a combined listing goes on in it, the job is
    // finished and, but for a screen listing kept browsable, deleted: the
    // caller does not touch it afterwards.
    void End();

    // The characters of a line: 200 on the printer and the screen, else 78.
    int32_t LineCharacters() const;
    const std::string& Name() const { return m_name; }
    String255& SubHeading() { return m_subHeading; }
    int16_t ListingLineHeight() const { return m_lineHeight; }
    int16_t DigitWidth() const { return m_digitWidth; }
    const PrintItemHeader& ItemTemplate() const { return m_template; }
    int16_t MeasureText(const std::string& text);

private:
    void BuildName(const CountedString* title);
    void PlaceText(const std::string& text);

    Library* m_library = nullptr;
    int32_t m_titleText = 0;
    void* m_owner = nullptr;
    PrintItemHeader m_template;
    int16_t m_lineHeight = 1;
    int16_t m_digitWidth = 1;
    String255 m_subHeading;
    std::string m_name;
};

// The combined listing job; null when none is open.
ListingJob* CombinedListingJob();
// Ends a combined listing still open and opens one on the destination; an
// error of 100 or above is shown; false when none could be made.
bool BeginCombinedListing(int32_t destination, Library* library, int32_t item);
void EndCombinedListing();

// Makes the job of a listing runner: the combined listing retitled, or a new
// job. Null, with the error (1109 when out of memory) in error and shown
// when it is 100 or above, when the job could not be made.
ListingJob* StartListingJob(int32_t destination, Library* library, int32_t item, int32_t titleText,
                            void* owner, const CountedString* title = nullptr, int16_t* error = nullptr);
