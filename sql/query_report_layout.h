// The layout of a query's result report: the template's sample objects
// stand for the first and the second column, and the report repeats them
// once per query column, side by side (a horizontal band) or one below the
// other (a vertical band). Positions are in thousandths of an inch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/service.h"

class VariableReference;

// The most columns a result report lays out.
constexpr int32_t QueryReportColumnLimit = 240;
// No column may end beyond this x.
constexpr int32_t QueryReportRightEdge = 29999;
// Every width and position is capped here.
constexpr int32_t QueryReportWidthCap = 30000;
// A gap between the two sample columns below this is taken as this.
constexpr int32_t QueryReportSmallGap = 20;
constexpr int32_t QueryReportDefaultGap = 200;

// The format letters, by position (resource text 716).
constexpr int32_t TextFormatLetters = 716;

// Alignment codes of a column; QueryAlignmentNone when the format gives
// none.
constexpr int32_t QueryAlignmentLeft = 0;
constexpr int32_t QueryAlignmentRight = 1;
constexpr int32_t QueryAlignmentCenter = 2;
constexpr int32_t QueryAlignmentNone = 15;

// Reads a column's display format text: a width in characters (1 to
// 30000) and an alignment letter. Width and alignment keep what they held
// when the text gives none. The letters are those of text 716.
void ParseColumnFormat(const std::string& format, const std::string& letters, int32_t& width,
                       int32_t& alignment);
void ParseColumnFormat(const std::string& format, int32_t& width, int32_t& alignment);

// The samples found on one line of the template.
struct BandSamples {
    bool value1 = false;
    bool value2 = false;
    bool heading1 = false;
    bool heading2 = false;
};

// Band kinds: 1 horizontal values, 2 horizontal headings, 3 to 5 vertical
// (value, heading, both), 0 no column band.
int32_t BandKindOf(const BandSamples& samples);
inline bool IsVerticalBand(int32_t kind) {
    return kind >= 3 && kind <= 5;
}

// The gap between the two sample columns: the second's left edge minus the
// first's right edge.
int32_t SampleGap(int32_t firstRight, int32_t secondLeft);

// A width of pixels on a device of the resolution given, in thousandths of
// an inch, rounded and capped.
int32_t PixelsToThousandths(int32_t pixels, int32_t resolution);
// The width of n characters whose "0" is the advance given (in pixels).
int32_t CharacterWidth(int32_t characters, int32_t zeroAdvance, int32_t resolution);

// Sample objects of a template: the column (1 or 2) a value sample's
// reference stands for (a hash variable, groups 100 to 117 or 124, field 1
// or 2), and the column a heading sample's text names (its first "#"
// followed by 1 or 2); 0 for any other object.
int32_t ValueSampleColumn(int32_t group, int16_t field);
int32_t HeadingSampleColumn(const std::string& text);

// Generation modes.
constexpr int32_t QueryLayoutFresh = 1;
constexpr int32_t QueryLayoutHidden = 3;
constexpr int32_t QueryLayoutRemoved = 8;

// A line of the query class as the column table reads it.
struct QueryColumnLine {
    int32_t line = 0;
    int32_t kind = 0;                             // 1: a column
    const VariableReference* reference = nullptr; // the column's variable
    int32_t flags = 0;                            // column 7: bit 0 hidden, bit 1 flagged
};

struct QueryColumnEntry {
    int32_t line = 0;
    const VariableReference* reference = nullptr;
    bool flagged = false;
};

// The columns of a query: each reference once, at its first line, hidden
// lines left out but for the changed line of mode 3 (which turns the mode
// into 8), at most 240. changedIndex is the changed line's column, -1 when
// it is none.
std::vector<QueryColumnEntry> BuildColumnList(const std::vector<QueryColumnLine>& lines, int32_t& mode,
                                              int32_t changedLine, int32_t& changedIndex);

// ---- Generating the result report ----

class DrawingPort;
class Library;

// More generation modes: a hidden column shown again, another change of a
// column's line, a column moved (6, 7), a column added or its reference
// replaced.
constexpr int32_t QueryLayoutShown = 2;
constexpr int32_t QueryLayoutLineChanged = 4;
constexpr int32_t QueryLayoutMoved = 6;
constexpr int32_t QueryLayoutMovedAgain = 7;
constexpr int32_t QueryLayoutAdded = 9;

// The report was generated as far as it fits: a column would end beyond
// x 29999.
constexpr int16_t ErrorQueryReportTooWide = 22060;
// A column's calculation with a display format: "$" the variable's name,
// the second "$" the format text as a quoted literal.
constexpr int32_t TextFormattedColumnCalculation = 22026;

// One generation of a query document's result report.
struct QueryReportRequest {
    int32_t mode = QueryLayoutFresh;
    // The query-class line of the column concerned (update modes); -1 none.
    int32_t changedLine = -1;
    // The query window's drawing port, on which texts are measured; null
    // measures on a screen port of the program's own.
    DrawingPort* port = nullptr;
    // The query document: its query class (a search class), its result
    // report (a report class) and its layout template (a report class; 0
    // finds it by its name, text 22028).
    Library* document = nullptr;
    int32_t queryItem = 0;
    int32_t reportItem = 0;
    int32_t templateItem = 0;
    // Column names: an SQL document with the qualified-names option names a
    // variable with its file-class name first.
    bool sql = false;
    bool qualifiedNames = false;
};

// Generates (mode 1) or updates (the other modes) the result report from
// the layout template and the query's columns. 0, 22060 (generated as far
// as it fits), 22062 (no layout template) or an error of the library and
// class layers. The work needs the report objects of the field classes,
// which install it when the program starts (a call before that is a fatal
// error naming the service).
int16_t GenerateReport(const QueryReportRequest& request);

// The generator behind GenerateReport.
Service<int16_t(const QueryReportRequest& request)>& QueryReportGenerator();
