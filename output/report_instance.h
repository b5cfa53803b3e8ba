// A report run: an output job that prints the sections of a report class.
//
// A report class is a layout of objects (fields, texts, pictures, lines and
// boxes) on up to 240 lines, divided into sections by section markers. A
// ReportInstance is one run of it: the output job, extended with the table
// of the class's sections, the height of every line, the sort levels with
// their previous values, and two lists: the value list (the values saved
// around subtotals) and the totals list (line n the accumulators of totals
// row n). It builds the table from the class when it is made and prints
// sections onto pages: positioning, page breaks with the page header and
// footer, lines with their suppression and floating objects. The fields
// and texts of a line are laid out by report_fields.h; records, subtotals
// and whole runs are report_run.h.
//
// Section numbers:
//   SECTION  ROLE
//   1        page header
//   2        record
//   3-11     subtotals: section 12 - n for sort level n
//   12       totals
//   13       record heading, printed when headings are due
//   14       end of the layout: objects after this marker are not printed
//   15       position marker: repositions the lines after it
//   16       report heading, first page only
//   17       page footer
//   18-26    group headings: section 17 + n for sort level n
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/store/drawing_specs.h"
#include "output/output_job.h"
#include "windows/object_descriptor.h"

class ClassObjectIterator;
class FullValueCell;
class ImportExportFormat;
class ValueCell;
struct StoredCalculation;

constexpr int16_t SectionRecord = 2;
constexpr int16_t SectionFirstSubtotal = 3;
constexpr int16_t SectionLastSubtotal = 11;
constexpr int16_t SectionTotals = 12;
constexpr int16_t SectionRecordHeading = 13;
constexpr int16_t SectionEndOfLayout = 14;
constexpr int16_t SectionPositionMarker = 15;
constexpr int16_t SectionFirstGroupHeading = 18;
constexpr int16_t SectionLastGroupHeading = 26;
constexpr int16_t ReportSectionCount = 27;
constexpr int16_t ReportLineCount = 240;
constexpr int16_t ReportSortLevels = 9;
// What a section's last object and last line are until a marker closes it.
constexpr int16_t SectionOpenLastObject = 1500;
constexpr int16_t SectionOpenLastLine = 239;

// Total kinds of a totalled field (column 39 of the object; 0 counts as 1).
constexpr int16_t TotalSum = 1;
constexpr int16_t TotalAverage = 2;
constexpr int16_t TotalCount = 3;
constexpr int16_t TotalMinimum = 4;
constexpr int16_t TotalMaximum = 5;
// The kind of the first totals column, which counts the records.
constexpr int16_t TotalRecordCount = 0;

// Position modes of a section.
constexpr int16_t PositionBelowPrevious = 1;
constexpr int16_t PositionBelowCurrent = 2;
constexpr int16_t PositionFromTop = 3;
constexpr int16_t PositionFromBottom = 4;
// Break modes of a section.
constexpr int16_t BreakAlways = 1;
constexpr int16_t BreakWhenNoRoom = 2;

// The sort level of a report: the field, its option bytes, and the stored
// calculation it sorts by while a run has one.
struct ReportSortField {
    VariableReference reference;
    uint8_t descending = 0;
    uint8_t upperCase = 0;
    uint8_t newPage = 0;
    uint8_t subtotal = 0;
    StoredCalculation* calculation = nullptr;
};

// The settings of the current report that a run reads: the report class,
// its layout options and the destination's screen options. The report
// commands keep them (and fill them from the class when it is made
// current); a run copies what it needs when it is made.
struct ReportRunSettings {
    ReportRunSettings();
    ~ReportRunSettings();
    ReportRunSettings(const ReportRunSettings&) = delete;
    ReportRunSettings& operator=(const ReportRunSettings&) = delete;
    // The defaults: column count 1, repeat count 1, popup menu on, every
    // other field 0 or empty and both references cleared.
    void Reset();
    // Copies every field; references by the copy that duplicates an owned
    // one.
    void CopyFrom(const ReportRunSettings& other);
    // Before a report is printed from the class tools: continue as given,
    // the popup menu on, quiet, page mode, placement and the output window
    // field cleared.
    void ResetScreenOptions(bool continueOn);

    ItemAddress classAddress;
    // The destination type of the next run and its page settings word (see
    // OutputJob::destinationSettings).
    int32_t destination = OutputToPrinter;
    uint32_t destinationSettings = 0;
    String255 title;
    // Margins in thousandths of an inch.
    int16_t leftMargin = 0;
    int16_t topMargin = 0;
    int16_t bottomMargin = 0;
    uint8_t multiColumn = 0;
    int16_t columnCount = 1;
    int16_t columnWidth = 0;
    uint8_t exportMode = 0;
    int16_t recordSpacing = 0;
    int16_t repeatCount = 1;
    int16_t exportType = 0;
    // Levels 1 to sortCount; entry 0 is not used.
    int16_t sortCount = 0;
    ReportSortField sortFields[ReportSortLevels + 1];
    VariableReference mainFile;
    VariableReference reportList;
    uint8_t printFromList = 0;
    uint8_t noTotals = 0;
    uint8_t continueOption = 0;
    uint8_t quiet = 0;
    uint8_t pageMode = 0;
    uint8_t popupMenu = 1;
    // Screen output into a window field (one use).
    void* outputWindowField = nullptr;
    uint32_t outputWindowSerial = 0;
    uint8_t placed = 0;
    uint8_t cascade = 0;
    uint8_t centre = 0;
    int16_t placement[4] = {0, 0, 0, 0};
    uint8_t unused = 0;
    uint8_t horizontalPaging = 0;
};

// The settings of the current report; the report commands own what is in
// them.
ReportRunSettings& CurrentReportRunSettings();

// One entry of the section table; objects and lines are the class's.
struct ReportSection {
    int16_t firstObject = 0;
    int16_t lastObject = SectionOpenLastObject;
    int16_t firstLine = 0;
    int16_t lastLine = SectionOpenLastLine;
    int16_t breakMode = 0;
    int16_t positionMode = 0;
    // Both in device units.
    int16_t room = 0;
    int16_t offset = 0;
    int16_t totalsRow = 0;
    bool present = false;
    // Whether the section holds graphic objects that stretch to its end:
    // -1 until known.
    int8_t stretching = -1;
};

// A sort level of a run: its field, the value of the previous record and
// whether this record left it unchanged.
struct ReportSortLevel {
    VariableReference reference;
    uint8_t upperCase = 0;
    uint8_t newPage = 0;
    uint8_t subtotal = 0;
    StoredCalculation* calculation = nullptr;
    CountedText<80> previous;
    bool unchanged = false;
    // The way to the field's record buffer, kept for the read at every
    // record.
    DirectValueSlot way;
};

// What a run reads of one object of its class for every record, read from
// the class once: its descriptor, text, display format and look.
struct ReportObject {
    ObjectDescriptor descriptor;
    int16_t type = 0;
    int16_t line = 0;
    uint8_t textKind = 0;
    std::vector<uint8_t> text;
    String255 picture;
    FontSpec font{};
    uint8_t style = 0;
    uint32_t colour = 0;
    int32_t alignment = 0;
    // The field's variable as read at every record, when it names no owner
    // object (a copy of such a reference is plain data, so one copy serves
    // the run), and the way to its record buffer kept for that read; the
    // descriptor's own reference is left as the class gave it.
    bool readThroughWay = false;
    mutable VariableReference variable;
    mutable DirectValueSlot way;
};

class ReportInstance : public OutputJob {
public:
    // Builds and opens the run over the class of the settings: data address
    // of the calculations (the running method's, or null for the class's
    // own), destination type, main file, owner object of screen output.
    // A construction error is left in error; the caller deletes the job.
    ReportInstance(const ItemAddress* dataAddress, int32_t destination, const ReportRunSettings& settings,
                   const VariableReference& mainFile, int16_t& error, void* ownerObject);
    ~ReportInstance() override;

    int16_t Finish(bool& deleteJob) override;

    // ---- Sections and pages ----
    void PositionSection(int16_t section, int16_t breakMode, int16_t positionMode, int16_t room,
                         int16_t offset);
    void NewPage(int16_t cause);
    void PrintSection(int16_t section);
    void EndColumnRow();
    void UpdatePageNumber();
    void ComputeLineHeights();
    // Adds the variable as a value column (of group 100 for a hash
    // variable, only when named directly), then every variable the compiled
    // text names.
    void RegisterValueColumns(const VariableReference& reference, const uint8_t* compiled, int32_t length,
                              bool direct);
    // Makes the built-in reference variable of the subtotalled level refer
    // to the level's sort field.
    void ReferToSortField(int16_t level);

    // ---- Records and runs (report_run.cpp) ----
    void PrintRecord();
    void PrintSubtotals(int16_t lastSection, int16_t& levelsPrinted);
    void EndReport();

    // ---- Export (report_run.cpp): the values of the record section's
    // fields and pictures, one record a row, through the export format of
    // the run's type on the destination's channel. 0 or an error; 3 when
    // the user breaks. ----
    int16_t StartExport();
    int16_t ExportRecord();
    int16_t EndExport();

    // ---- What the fields and the run read ----
    const ReportSection& Section(int16_t n) const { return m_sections[n]; }
    ReportSection& Section(int16_t n) { return m_sections[n]; }
    int16_t LineHeightOf(int16_t line) const { return m_lineHeights[line]; }
    ClassObjectIterator& Objects() { return *m_objects; }
    // Object n of the class (1 to the object count), read on first use.
    const ReportObject& Object(int16_t index) {
        // Read once, then taken from the cache at every record.
        if (index >= 0 && static_cast<size_t>(index) < m_objectCache.size() && m_objectCache[index])
            return *m_objectCache[index];
        return LoadObject(index);
    }
    const ItemAddress& DataAddress() const { return m_dataAddress; }
    // The group of the file whose records the run prints (0 for none).
    int32_t MainFileGroup() { return m_mainFile.IsUnset() ? 0 : m_mainFile.GetGroup(); }
    int16_t LastPrintedSection() const { return m_lastSection; }
    int16_t FooterHeight() const { return m_footerHeight; }
    // The sort level whose field is the variable, 0 when none.
    int16_t SortLevelOf(const VariableReference& reference) const;
    const ReportSortLevel& SortLevel(int16_t level) const { return m_levels[level]; }
    int16_t SortLevelCount() const { return m_levelCount; }
    bool HeadingsDue() const { return m_headingsDue; }
    int32_t TotalsColumnCount() const { return static_cast<int32_t>(m_totalColumns.size()); }
    int16_t TotalKind(int32_t column) const { return m_totalColumns[column].kind; }
    int16_t TotalsRowCount() const { return m_totalsRows; }
    int32_t ValueColumnCount() const { return static_cast<int32_t>(m_valueColumns.size()); }
    // The horizontal offset of the current column of multi-column output.
    int32_t ColumnOffset() const;
    bool HasRecordCalculation() const { return m_recordCalculationIndex != 0; }
    // A screen run that waited at its end until its windows stopped it.
    bool EndsAfterWait() const { return m_endAfterWait; }

    // Floating objects of the line being printed: the widths left unused.
    int16_t leftShift = 0;
    int16_t rightShift = 0;
    // The lowest bottom reached by the line being printed.
    int32_t lowestBottom = 0;
    int16_t recordSpacingUnits = 0;
    int16_t repeatCount = 1;
    int16_t exportType = 1;
    bool noTotals = false;

private:
    // A total so far: nothing until a value is added.
    struct Accumulator {
        bool set = false;
        double value = 0;
        int16_t decimals = 0;
    };
    // A totals column: its source, its kind and, per totals row, the
    // accumulator (empty until a value is added).
    struct TotalColumn {
        VariableReference source;
        int16_t kind = TotalSum;
        int16_t decimals = 0;
        bool floating = false;
        // The count column of an average, or -1.
        int32_t countColumn = -1;
        // Row n's accumulator at n (row 0 is not used).
        std::vector<Accumulator> rows;
        // The way to the source's record buffer, for the read at every
        // record.
        DirectValueSlot way;
    };
    // A value saved around subtotals: the previous record's value and the
    // current one while a subtotal prints.
    struct ValueColumn {
        VariableReference source;
        std::unique_ptr<FullValueCell> previous;
        std::unique_ptr<FullValueCell> saved;
        // The way to the source's record buffer, for the read at every
        // record.
        DirectValueSlot way;
    };

    void BuildSections();
    void RegisterSection(int16_t number, int16_t index, int16_t line, const ObjectDescriptor& marker);
    void RegisterTotalsColumn(const ObjectDescriptor& descriptor, int16_t kind);
    void FillMissingSubtotals();
    void AssignTotalsRows();
    void LayOutFrame(int32_t pageIndex, int16_t headerHeight);
    int16_t FooterHeightForPage() const;
    void PrintLines(int16_t section, int32_t& y);
    bool HasStretchingObjects(int16_t section);
    // Records and totals (report_run.cpp).
    void AccumulateTotals();
    static void AddInto(Accumulator& into, const Accumulator& value, int16_t kind);
    void CarryTotals(int32_t fromRow, int32_t toRow);
    void SetTotalledVariables(int32_t row);
    void EvaluateCalculatedFields(int16_t section, bool firstOnly);
    void SortValueText(int16_t level, CountedString& out);

    ItemAddress m_dataAddress;
    VariableReference m_mainFile;
    std::unique_ptr<ClassObjectIterator> m_objects;
    // Reads an object of the class into the cache.
    const ReportObject& LoadObject(int16_t index);
    std::vector<std::unique_ptr<ReportObject>> m_objectCache;
    ReportSection m_sections[ReportSectionCount];
    int16_t m_lineHeights[ReportLineCount] = {};
    int16_t m_lastSection = 0;
    bool m_headingsDue = true;
    // The printed lines that the last test of the clock for a cancel poll
    // still serves (SharedIdleWait).
    int32_t m_linePollsUnread = 0;
    int16_t m_levelCount = 0;
    ReportSortLevel m_levels[ReportSortLevels + 1];
    int16_t m_recordCalculationIndex = 0;
    std::vector<TotalColumn> m_totalColumns;
    std::vector<ValueColumn> m_valueColumns;
    int16_t m_totalsRows = 0;
    int16_t m_footerHeight = 0;
    bool m_footerOnFirstPage = false;
    bool m_spacingWhenConsecutive = false;
    int32_t m_pageOffset = 0;
    bool m_columnRowOpen = false;
    int32_t m_columnRowEnd = 0;
    bool m_endAfterWait = false;
    // The section whose lines are being printed.
    int16_t m_printingSection = 0;
    // The levels the last subtotals printed (bit n for level n).
    uint32_t m_levelsSubtotalled = 0;
    // The export format of a run in export mode, made at its first record.
    std::unique_ptr<ImportExportFormat> m_exporter;
    // The objects of the record section that are export columns, in order.
    std::vector<int16_t> m_exportObjects;
};
