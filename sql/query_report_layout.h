// The layout of a query's result report: the template's sample objects
// stand for the first and the second column, and the report repeats them
// once per query column, side by side (a horizontal band) or one below the
// other (a vertical band). Positions are in thousandths of an inch.
#pragma once

#include <cstdint>
#include <string>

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
