// The layout of a query's result report (see query_report_layout.h).

#include "sql/query_report_layout.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"

namespace {

// Positions in the format letters that steer the parse (counted from 1).
constexpr size_t LetterRight = 1;
constexpr size_t LetterCenter = 2;
constexpr size_t LetterNumberFirst = 3;
constexpr size_t LetterNumberSecond = 4;
// Numbers count from 1 while find counts from 0, so the parse adds 1 before comparing. Text 716
// may change its letters but must keep their order.
constexpr size_t LetterSkipNext = 8;
constexpr size_t LetterLiteralRest = 9;
constexpr size_t LetterLeft = 21;

constexpr int32_t NumberOptionLimit = 20;
// Stops the digits before the number can overflow: the largest value kept is 99999989, which fits
// 32 bits and is still far above the width cap, so it is rejected at the end.
constexpr int32_t WidthDigitsLimit = 9999999;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Digits collect into one number across the whole text, even with other characters between them:
// "1,2" gives 12. The last alignment letter wins.
void ParseColumnFormat(const std::string& format, const std::string& letters, int32_t& width,
                       int32_t& alignment) {
    int32_t number = 0;
    bool digits = false;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (IsDigit(c)) {
            digits = true;
            if (number < WidthDigitsLimit)
                number = number * 10 + (c - '0');
            continue;
        }
        // Only the format's character is raised, so a lower-case letter in letters would never
        // match.
        char upper = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
        size_t found = letters.find(upper);
        if (found == std::string::npos)
            continue;
        size_t position = found + 1;
        if (position == LetterRight) {
            alignment = QueryAlignmentRight;
        } else if (position == LetterCenter) {
            alignment = QueryAlignmentCenter;
        } else if (position == LetterLeft) {
            alignment = QueryAlignmentLeft;
        } else if (position == LetterNumberFirst || position == LetterNumberSecond) {
            // The option's own number, "-" allowed, is no width.
            size_t at = i + 1;
            // The option takes digits only while it stays within 20, and the rest count towards
            // the width: after such a letter, "215" gives option 2 and width 15.
            if (at < format.size() && format[at] == '-')
                ++at;
            int32_t option = 0;
            while (at < format.size() && IsDigit(format[at]) &&
                   option * 10 + (format[at] - '0') <= NumberOptionLimit) {
                option = option * 10 + (format[at] - '0');
                ++at;
            }
            // Stands on the last character consumed, because the loop's own increment moves on.
            i = at - 1;
        } else if (position == LetterSkipNext) {
            ++i;
        } else if (position == LetterLiteralRest) {
            break;
        }
    }
    // A number of 0 or above 30000 leaves the caller's width as it was.
    if (digits && number >= 1 && number <= QueryReportWidthCap)
        width = number;
}

void ParseColumnFormat(const std::string& format, int32_t& width, int32_t& alignment) {
    ParseColumnFormat(format, ResourceTextString(TextFormatLetters), width, alignment);
}

// The order of the tests decides mixed lines: two values win over headings, so value1, value2 and
// heading1 give 1. A line with only second samples gives 0.
int32_t BandKindOf(const BandSamples& s) {
    if (s.value1 && s.value2)
        return 1;
    if (s.heading1 && s.heading2)
        return 2;
    if (s.value1 && !s.value2 && !s.heading1)
        return 3;
    if (s.heading1 && !s.value1 && !s.heading2)
        return 4;
    if (s.value1 && s.heading1 && !s.value2 && !s.heading2)
        return 5;
    return 0;
}

// Overlapping samples give a negative gap and so also the default: right 1000 with left 1019 gives
// 200, with left 1020 gives 20.
int32_t SampleGap(int32_t firstRight, int32_t secondLeft) {
    int32_t gap = secondLeft - firstRight;
    return gap < QueryReportSmallGap ? QueryReportDefaultGap : gap;
}

int32_t PixelsToThousandths(int32_t pixels, int32_t resolution) {
    if (resolution <= 0)
        return 0;
    // Half the resolution is added to round: 100 pixels at 96 give 100048 / 96 = 1042.
    int64_t value = (static_cast<int64_t>(pixels) * 1000 + resolution / 2) / resolution;
    return static_cast<int32_t>(std::min<int64_t>(value, QueryReportWidthCap));
}

int32_t CharacterWidth(int32_t characters, int32_t zeroAdvance, int32_t resolution) {
    // Adds a fifth as slack, multiplying before dividing to keep precision: 10 characters of 8
    // pixels at 96 give 10 * 83 * 6 / 5 = 996.
    int64_t value = static_cast<int64_t>(characters) * PixelsToThousandths(zeroAdvance, resolution) * 6 / 5;
    return static_cast<int32_t>(std::min<int64_t>(value, QueryReportWidthCap));
}

int32_t ValueSampleColumn(int32_t group, int16_t field) {
    bool hash = (group >= 100 && group <= 117) || group == 124;
    return hash && (field == 1 || field == 2) ? field : 0;
}

int32_t HeadingSampleColumn(const std::string& text) {
    // Only the first "#" counts: "#3 #1" gives 0.
    size_t hash = text.find('#');
    if (hash == std::string::npos || hash + 1 >= text.size())
        return 0;
    char digit = text[hash + 1];
    return digit == '1' ? 1 : digit == '2' ? 2 : 0;
}

// The entries keep the lines' reference pointers, so the variables must outlive the list.
std::vector<QueryColumnEntry> BuildColumnList(const std::vector<QueryColumnLine>& lines, int32_t& mode,
                                              int32_t changedLine, int32_t& changedIndex) {
    std::vector<QueryColumnEntry> columns;
    changedIndex = -1;
    for (const QueryColumnLine& line : lines) {
        if (columns.size() >= static_cast<size_t>(QueryReportColumnLimit))
            break;
        if (line.kind != 1 || line.reference == nullptr)
            continue;
        // Compares with columns already taken, so a skipped hidden line does not block a later
        // visible line of the same variable. A changed line that repeats a column leaves
        // changedIndex at -1.
        bool seen = false;
        for (const QueryColumnEntry& column : columns)
            seen = seen || column.reference->Equals(*line.reference, false);
        if (seen)
            continue;
        bool changed = line.line == changedLine;
        if ((line.flags & 1) != 0) {
            if (!(changed && mode == QueryLayoutHidden))
                continue;
            mode = QueryLayoutRemoved;
        }
        // Must come before the push, while the size is still the new entry's index.
        if (changed)
            changedIndex = static_cast<int32_t>(columns.size());
        columns.push_back({line.line, line.reference, (line.flags & 2) != 0});
    }
    return columns;
}

Service<int16_t(const QueryReportRequest& request)>& QueryReportGenerator() {
    // Built on the first call, so installing it does not depend on the order of static
    // initialisation.
    static Service<int16_t(const QueryReportRequest& request)> generator{"QueryReportGenerator", "generate"};
    return generator;
}

int16_t GenerateReport(const QueryReportRequest& request) {
    return QueryReportGenerator()(request);
}
