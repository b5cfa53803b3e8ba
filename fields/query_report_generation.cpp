// The generation of a query's result report (see query_report_generation.h
// and sql/query_report_layout.h).
//
// The template is read as it is stored: its objects grouped by line (column
// 5), its section markers giving each line its section. Mode 1 copies the
// template into the report, gives every line a line marker, sorts the
// report, takes out the template's band lines and the lines above the first
// section marker, then lays out the bands in line order: a horizontal band
// gets one new line with a copy of its samples per column, a vertical band
// its lines once per column. The update modes find each band's place in the
// report by the objects that already show a column there (their variable is
// the column's reference) and handle the changed column alone.
#include "fields/query_report_generation.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/field_type_predicates.h"
#include "fields/object_order.h"
#include "library/content/line_item_reader.h"
#include "library/manage/style_value.h"
#include "library/store/class_transfer.h"
#include "library/store/library.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// Lines run from 0 to 239. PrepareFreshReport clamps the lines of objects into this range before
// they index its table of markers.
constexpr int32_t ReportLineCount = 240;
constexpr int16_t ObjectTypePicture = 6;
constexpr int16_t AppearanceAlignment = 9;
// The four appearance values a style set holds.
constexpr int16_t StyleCodes[4] = {11, 8, 1, 2};
// Options of a report field: a flagged column is totalled; in the
// subtotal and total sections (kinds 3 to 12) an unflagged one is hidden.
constexpr int16_t OptionHidden = 12;
constexpr int16_t OptionTotalled = 13;
constexpr int32_t FirstTotalsSection = 3;
constexpr int32_t LastTotalsSection = 12;
constexpr int32_t CalculationKind = 1;
constexpr int32_t TextOfTextObject = 16;

// One column of the report, with what the query says about it and the place worked out for it. It
// owns its reference, set up in the constructor and cleared in the destructor, so it can't be
// copied and is held by pointer. An x or width of -1 means not worked out yet.
struct Column {
    int32_t line = 0;
    VariableReference reference;
    bool flagged = false;
    std::string heading;
    std::string format;
    int32_t formatWidth = -1;
    int32_t formatAlignment = QueryAlignmentNone;
    FieldType type;
    int32_t x = -1;
    int32_t width = -1;
    Column() { reference.Init(); }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    ~Column() { reference.Clear(); }
};

// An object of the template: its index, type, line and left edge.
struct TemplateObject {
    int16_t index = 0;
    int16_t type = 0;
    int32_t line = 0;
    int32_t sampleColumn = 0; // 1 or 2 for samples
    bool valueSample = false;
};

// A run of template lines that is repeated for the columns. Its line range includes both ends, and
// a horizontal band has the same first and last line.
struct Band {
    int32_t kind = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t section = 0; // the kind of the section marker above it
    // Template indexes of the samples, 0 where the band has none; indexes count from 1, so 0 is
    // free for that.
    int16_t value1 = 0, value2 = 0, heading1 = 0, heading2 = 0;
    std::vector<TemplateObject> objects; // on lines first to last
    // Where the band stands in the report: its (first) line, -1 unknown.
    int32_t reportLine = -1;
};

// The entries stand in the order of StyleCodes. The first one also supplies the font for measuring
// texts and marks whether the set has been read.
struct StyleSet {
    StyleValue values[4];
};

// Everything one generation works with.
class Generation {
public:
    // Only a reference to the request is kept, so the request must outlive the generation.
    explicit Generation(const QueryReportRequest& request) : m_request(request) {}
    int16_t Run();

private:
    int16_t ReadColumns();
    void AnalyseTemplate();
    void ReadStyles();
    int16_t PrepareFreshReport();
    void FindBandsInReport();
    void ComputeWidths();
    int16_t BuildBand(Band& band);
    int16_t BuildHorizontal(Band& band, bool values, size_t column);
    int16_t BuildVertical(Band& band, size_t column);
    void RemoveColumn(Band& band);
    int16_t FinishObject(Band& band, bool values, size_t column, bool fresh);

    int32_t TextWidth(const std::string& text);
    int32_t CharactersWidth(int32_t characters);
    // The width of the band's first value sample when it limits its text's
    // width, else -1.
    int32_t SampleWidthLimit(const Band& band) const;
    int32_t CharactersOf(const Column& column) const;
    int16_t SampleAlignment(const Column& column) const;
    int32_t SectionOfLine(ClassObjectIterator& it, int32_t line) const;
    bool ObjectShowsColumn(ClassObjectIterator& it, const Column& column, bool values) const;
    int16_t FindObjectOnLine(const Column& column, bool values, int32_t first, int32_t last);
    int32_t InsertLineWithMarker(int32_t line, int32_t templateLine);
    bool IsUpdate() const { return m_mode != QueryLayoutFresh; }
    // A fresh report handles every column, an update only the changed one. A move goes beyond this
    // test and lays out whole horizontal bands, see BuildBand.
    bool Handles(size_t column) const {
        return !IsUpdate() || static_cast<int32_t>(column) == m_changedIndex;
    }

    const QueryReportRequest& m_request;
    int32_t m_mode = QueryLayoutFresh;
    // An index into m_columns, not a line of the query; -1 when no column is affected.
    int32_t m_changedIndex = -1;
    std::vector<std::unique_ptr<Column>> m_columns;
    // Each iterator has one current object, and the helpers move it, even those marked const. Code
    // that still needs its object after such a call has to seek it again.
    std::unique_ptr<ClassObjectIterator> m_template;
    std::unique_ptr<ClassObjectIterator> m_report;
    std::vector<TemplateObject> m_templateObjects;
    // Sorted by line once the template has been analysed; the searches for a line's section and
    // for the end of a band rely on that order.
    std::vector<std::pair<int32_t, int32_t>> m_markers; // line, section kind
    std::vector<Band> m_bands;
    StyleSet m_valueStyle;
    StyleSet m_headingStyle;
    bool m_geometry = false;
    int32_t m_xStart = 0;
    int32_t m_gap = QueryReportDefaultGap;
    std::unique_ptr<DrawingPort> m_ownPort;
    int32_t m_templateItem = 0;
};

std::string TextOf(const CountedString& text) {
    // The length is passed along, so the copy does not depend on a closing zero byte.
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Reads the query's lines in two steps: first each column line with its reference and texts, then
// the list BuildColumnList makes of them. Heading, format and type are added to the entries of
// that list.
int16_t Generation::ReadColumns() {
    int16_t error = 0;
    LineItemReader reader;
    reader.LineItemReaderForItem(m_request.document, m_request.queryItem, &error);
    if (error != 0)
        return error;
    // Each reference sits in its own allocation, so the pointers stored in the lines stay good
    // while this vector grows. It has to live until the entries' references have been assigned to
    // the columns.
    std::vector<std::unique_ptr<HeldReference>> held;
    std::vector<QueryColumnLine> lines;
    struct Texts {
        std::string heading, format;
    };
    std::map<int32_t, Texts> texts;
    int32_t count = reader.UsedLineCount(true);
    for (int32_t n = 1; n <= count; ++n) {
        reader.SetCurrentLine(n);
        if (!reader.IsKind1())
            continue;
        held.push_back(std::make_unique<HeldReference>());
        reader.GetReference(held.back()->reference);
        QueryColumnLine line;
        line.line = n;
        line.kind = 1;
        line.reference = &held.back()->reference;
        line.flags = (reader.Column7Bit0() ? 1 : 0) | (reader.Column7Bit1() ? 2 : 0);
        lines.push_back(line);
        String255 text;
        reader.GetColumn4Text(text, true);
        // Kept by line number, because the entries coming back from BuildColumnList name their
        // line but carry no texts.
        texts[n].heading = TextOf(text);
        reader.GetColumn5Text(text, true);
        texts[n].format = TextOf(text);
    }
    m_mode = m_request.mode;
    // The changed column's index is passed in here to be filled; no other step assigns it, and Run
    // relies on it for every update.
    std::vector<QueryColumnEntry> entries = BuildColumnList(lines, m_mode, m_request.changedLine, m_changedIndex);
    DataContext* context = CurrentDataContext();
    for (const QueryColumnEntry& entry : entries) {
        auto column = std::make_unique<Column>();
        column->line = entry.line;
        column->reference.Assign(*entry.reference);
        column->flagged = entry.flagged;
        column->heading = texts[entry.line].heading;
        column->format = texts[entry.line].format;
        // A column without a heading of its own is headed by its variable's name, which is
        // qualified only when the request asks for both SQL and qualified names.
        if (column->heading.empty()) {
            String255 name;
            GetVariableName(column->reference, m_request.sql && m_request.qualifiedNames, name, true);
            column->heading = TextOf(name);
        }
        ParseColumnFormat(column->format, column->formatWidth, column->formatAlignment);
        // An unknown type falls back to an empty one, so the column still gets a width and an
        // alignment later.
        if (context == nullptr || !context->GetReferenceType(column->reference, column->type))
            column->type = FieldType{};
        m_columns.push_back(std::move(column));
    }
    return 0;
}

// Sorts the template's objects into section markers, samples and the rest, then builds the bands.
// Samples on one line form one band, and the combination of samples found there decides its kind.
void Generation::AnalyseTemplate() {
    ClassObjectIterator& it = *m_template;
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        TemplateObject object;
        object.index = index;
        object.type = it.ObjectType();
        object.line = it.GetColumn(ObjectColumnTop);
        if (object.type == ObjectTypeSection) {
            m_markers.emplace_back(object.line, it.GetColumn(ObjectColumnSectionKind));
        } else if (object.type == ObjectTypeText) {
            // A heading sample is recognised by the text it shows, a value sample by the variable
            // it is bound to.
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            it.GetObjectText(kind, bytes, length);
            object.sampleColumn =
                HeadingSampleColumn(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
        } else if (object.type != ObjectTypeReportValue) {
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, false);
            object.sampleColumn = ValueSampleColumn(descriptor.variable.m_group, descriptor.variable.m_field);
            object.valueSample = object.sampleColumn != 0;
        }
        m_templateObjects.push_back(object);
    }
    std::sort(m_markers.begin(), m_markers.end());
    // A stable sort keeps the stored order of objects on the same line, which decides below which
    // of two equal samples counts.
    std::stable_sort(m_templateObjects.begin(), m_templateObjects.end(),
                     [](const TemplateObject& a, const TemplateObject& b) { return a.line < b.line; });
    // The samples of each line make its band.
    std::map<int32_t, Band> byLine;
    for (const TemplateObject& object : m_templateObjects) {
        if (object.sampleColumn == 0)
            continue;
        Band& band = byLine[object.line];
        band.first = band.last = object.line;
        int16_t& slot = object.valueSample ? (object.sampleColumn == 1 ? band.value1 : band.value2)
                                           : (object.sampleColumn == 1 ? band.heading1 : band.heading2);
        // The first sample of its sort on a line takes the slot; a second one is ignored.
        if (slot == 0)
            slot = object.index;
    }
    std::vector<int32_t> sampleLines;
    for (auto& [line, band] : byLine)
        sampleLines.push_back(line);
    for (auto& [line, band] : byLine) {
        band.kind = BandKindOf({band.value1 != 0, band.value2 != 0, band.heading1 != 0, band.heading2 != 0});
        // This combination of samples makes no band, so the line is treated like ordinary template
        // content.
        if (band.kind == 0)
            continue;
        band.section = 0;
        // The markers are sorted, so the last one at or above the line wins. A marker on the
        // band's own line counts as above it; with no marker the section stays 0.
        for (const auto& [markerLine, kind] : m_markers)
            if (markerLine <= line)
                band.section = kind;
        if (IsVerticalBand(band.kind)) {
            // Down to the next section marker of a kind other than 15 or
            // the next line with a sample.
            int32_t end = ReportLineCount - 1;
            for (const auto& [markerLine, kind] : m_markers)
                if (markerLine > line && kind != SectionKindIgnored) {
                    end = std::min(end, markerLine - 1);
                    break;
                }
            // All sample lines count here, including those that form no band themselves.
            for (int32_t other : sampleLines)
                if (other > line) {
                    end = std::min(end, other - 1);
                    break;
                }
            int32_t lastUsed = line;
            for (const TemplateObject& object : m_templateObjects)
                if (object.line > line && object.line <= end && object.type != ObjectTypeReportValue)
                    lastUsed = std::max(lastUsed, object.line);
            band.last = lastUsed;
        }
        // Section markers stay out of the band, so that copying it once per column can't start new
        // sections.
        for (const TemplateObject& object : m_templateObjects)
            if (object.line >= band.first && object.line <= band.last && object.type != ObjectTypeSection)
                band.objects.push_back(object);
        m_bands.push_back(band);
    }
}

// Takes the looks of values and headings from the first band that has such a sample. It also
// derives the left start and the gap between columns, which ComputeWidths uses to place them.
void Generation::ReadStyles() {
    ClassObjectIterator& it = *m_template;
    for (const Band& band : m_bands) {
        // An empty first entry means the style hasn't been read yet, so later bands don't replace
        // what the first one gave.
        if (band.value1 != 0 && m_valueStyle.values[0].kind == StyleNone) {
            it.SeekIndex(band.value1);
            for (int n = 0; n < 4; ++n)
                it.GetAppearance(StyleCodes[n], m_valueStyle.values[n]);
        }
        if (band.heading1 != 0 && m_headingStyle.values[0].kind == StyleNone) {
            it.SeekIndex(band.heading1);
            for (int n = 0; n < 4; ++n)
                it.GetAppearance(StyleCodes[n], m_headingStyle.values[n]);
        }
        // The first horizontal band fixes the x start and the gap.
        if (!m_geometry && (band.kind == 1 || band.kind == 2)) {
            // In a horizontal band the two samples stand side by side: the first one's left edge
            // is the start, and the distance from its right edge to the second one's left edge is
            // turned into the gap.
            int16_t first = band.kind == 1 ? band.value1 : band.heading1;
            int16_t second = band.kind == 1 ? band.value2 : band.heading2;
            it.SeekIndex(first);
            m_xStart = it.GetColumn(ObjectColumnLeft);
            int32_t right = m_xStart + it.GetColumn(ObjectColumnWidth);
            it.SeekIndex(second);
            m_gap = SampleGap(right, it.GetColumn(ObjectColumnLeft));
            m_geometry = true;
        }
    }
    // Vertical bands show no second column to measure against. The start then comes from the first
    // band's sample and the default gap stays; without any band the start stays 0.
    if (!m_geometry) {
        for (const Band& band : m_bands) {
            it.SeekIndex(band.value1 != 0 ? band.value1 : band.heading1);
            m_xStart = it.GetColumn(ObjectColumnLeft);
            break;
        }
    }
}

// Measures a heading in the font of the heading sample. At most 255 bytes are measured, and the
// pixels are converted to the thousandths used by the objects' columns.
int32_t Generation::TextWidth(const std::string& text) {
    FontSpec font{};
    m_headingStyle.values[0].GetFontSpec(font, m_request.document, true);
    // Run creates the own port whenever the request brings none, so one of the two exists by the
    // time anything is measured.
    DrawingPort& port = m_request.port != nullptr ? *m_request.port : *m_ownPort;
    int16_t pixels = port.TextWidth(reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<int16_t>(std::min<size_t>(text.size(), 255)), font,
                                    static_cast<uint8_t>(m_headingStyle.values[0].GetFontStyle()));
    return PixelsToThousandths(pixels, ScreenValuesOfObjects().horizontalDpi);
}

int32_t Generation::CharactersWidth(int32_t characters) {
    FontSpec font{};
    m_valueStyle.values[0].GetFontSpec(font, m_request.document, true);
    DrawingPort& port = m_request.port != nullptr ? *m_request.port : *m_ownPort;
    // The advance of the digit 0 in the value sample's font stands for the width of one character.
    int16_t zero = port.CharAdvance('0', font, static_cast<uint8_t>(m_valueStyle.values[0].GetFontStyle()));
    return CharacterWidth(characters, zero, ScreenValuesOfObjects().horizontalDpi);
}

int32_t Generation::SampleWidthLimit(const Band& band) const {
    if (band.value1 == 0)
        return -1;
    m_template->SeekIndex(band.value1);
    ObjectDescriptor descriptor;
    m_template->GetObjectDescriptor(descriptor, false);
    // A height of -1 is one line that runs on to the body's edge; any other
    // keeps the text inside the sample's width.
    return descriptor.height == -1 ? -1 : m_template->GetColumn(ObjectColumnWidth);
}

int32_t Generation::CharactersOf(const Column& column) const {
    // A copy is changed here, so that the column's own type stays as it was read.
    FieldType type = column.type;
    if (type.valueType == TypeInteger2)
        type.valueType = TypeInteger;
    // The width a type asks for is held between 7 and 40 characters: 3 becomes 7 and 60 becomes
    // 40. A width given in the column's format replaces the result and isn't held to those bounds,
    // so a format width of 3 stays 3.
    int32_t characters = std::clamp(ClampToTypeWidth(type, QueryReportColumnLimit), 7, 40);
    if (column.formatWidth > 0)
        characters = column.formatWidth;
    return characters;
}

// Picks a value column's alignment. Two value samples in one band that agree set it for every
// column; if they differ, the column's format decides, and after that its type, with characters to
// the left and the rest to the right.
int16_t Generation::SampleAlignment(const Column& column) const {
    auto alignmentOf = [this](int16_t index) {
        m_template->SeekIndex(index);
        StyleValue value;
        m_template->GetAppearance(AppearanceAlignment, value);
        int32_t a = value.GetIntegerKind9();
        // An alignment of 3 is treated as 0, both in comparing the samples and in the result.
        return a == 3 ? 0 : a;
    };
    for (const Band& band : m_bands) {
        if (band.value1 != 0 && band.value2 != 0) {
            int32_t first = alignmentOf(band.value1);
            if (first == alignmentOf(band.value2))
                return static_cast<int16_t>(first);
            // Only the first band with two value samples is consulted, even when its samples
            // disagree.
            break;
        }
    }
    if (column.formatAlignment != QueryAlignmentNone)
        return static_cast<int16_t>(column.formatAlignment);
    return column.type.valueType == TypeCharacter ? QueryAlignmentLeft : QueryAlignmentRight;
}

// Finds the nearest section marker at or above the line and returns its kind, or 0 if there is
// none. The search scans the whole class and leaves the iterator on another object, so callers
// must seek theirs again.
int32_t Generation::SectionOfLine(ClassObjectIterator& it, int32_t line) const {
    int32_t kind = 0;
    int32_t best = -1;
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        if (it.ObjectType() != ObjectTypeSection)
            continue;
        int32_t at = it.GetColumn(ObjectColumnTop);
        if (at <= line && at > best) {
            best = at;
            kind = it.GetColumn(ObjectColumnSectionKind);
        }
    }
    return kind;
}

// Tells whether the current object shows the column. A value is an entry or a picture, a heading
// is a text; both carry the column's variable in their descriptor, because FinishObject puts it
// there.
bool Generation::ObjectShowsColumn(ClassObjectIterator& it, const Column& column, bool values) const {
    int16_t type = it.ObjectType();
    if (values ? (type != ObjectTypeEntry && type != ObjectTypePicture) : type != ObjectTypeText)
        return false;
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, false);
    // FinishObject clears the variable of a formatted column, so such an object can only be
    // recognised by the column's encoded reference inside its calculation.
    if (values && descriptor.variable.IsUnset() && it.IsCalculated()) {
        // A formatted column: its calculation names the column's variable.
        uint8_t token[LongReferenceLength + 1];
        int32_t tokenLength = 0;
        if (!column.reference.EncodeToken(static_cast<int32_t>(sizeof token), token, tokenLength) ||
            tokenLength <= 0)
            return false;
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        return length > 0 && std::search(bytes, bytes + length, token, token + tokenLength) != bytes + length;
    }
    return descriptor.variable.m_group == column.reference.m_group &&
           descriptor.variable.m_field == column.reference.m_field &&
           descriptor.variable.Equals(column.reference, false);
}

// Returns the index of the first matching object between the two lines, both included, or 0.
// Passing 0 and the last report line searches the whole report.
int16_t Generation::FindObjectOnLine(const Column& column, bool values, int32_t first, int32_t last) {
    ClassObjectIterator& it = *m_report;
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        int32_t line = it.GetColumn(ObjectColumnTop);
        if (line >= first && line <= last && ObjectShowsColumn(it, column, values))
            return index;
    }
    return 0;
}

// Opens an empty line in the report and gives it a line marker like the one on the template line.
// What stood on that line and below moves down, so line numbers kept by callers have to be
// adjusted.
int32_t Generation::InsertLineWithMarker(int32_t line, int32_t templateLine) {
    ClassObjectIterator& it = *m_report;
    it.InsertReportLine(line);
    int32_t value = 0;
    for (const TemplateObject& object : m_templateObjects)
        if (object.type == ObjectTypeReportValue && object.line == templateLine) {
            m_template->SeekIndex(object.index);
            value = m_template->GetColumn(ObjectColumnValue33);
        }
    // Zero from InsertObject means success. The new marker is then the current object, so the
    // value is set on it.
    if (it.InsertObject(ObjectTypeReportValue, true, line, 0, 0, 0, true) == 0 && value != 0)
        it.SetColumn(ObjectColumnValue33, value);
    return line;
}

// Turns the report into a copy of the template without its band lines, and notes where each band
// has to be put back. Run later inserts the generated lines at those places.
int16_t Generation::PrepareFreshReport() {
    ClassLocator source{m_request.document, m_templateItem};
    ClassLocator destination{m_request.document, m_request.reportItem};
    // The report's iterator is let go before its class content is overwritten, and a new one is
    // opened on the copied content.
    m_report.reset();
    int16_t error = CopyClassContent(source, destination);
    if (error != 0)
        return error;
    m_report = std::make_unique<ClassObjectIterator>(m_request.document, m_request.reportItem, true, &error);
    if (error != 0)
        return error;
    ClassObjectIterator& it = *m_report;
    // A line marker for every line up to the last one used.
    int32_t lastLine = -1;
    std::vector<bool> marked(ReportLineCount, false);
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        int32_t line = std::clamp(it.GetColumn(ObjectColumnTop), 0, ReportLineCount - 1);
        lastLine = std::max(lastLine, line);
        if (it.ObjectType() == ObjectTypeReportValue)
            marked[static_cast<size_t>(line)] = true;
    }
    // Lines that already have a marker are passed over, so no line gets a second one here.
    for (int32_t line = 0; line <= lastLine; ++line)
        if (!marked[static_cast<size_t>(line)]) {
            error = it.InsertObject(ObjectTypeReportValue, true, line, 0, 0, 0, true);
            if (error != 0)
                return error;
        }
    int16_t current = 0;
    it.SortReportObjects(false, current);
    // Out go the band lines and the lines above the first section marker,
    // the lowest run first so the lines above keep their numbers.
    std::vector<bool> dropped(ReportLineCount, false);
    for (const Band& band : m_bands)
        for (int32_t line = band.first; line <= band.last; ++line)
            dropped[static_cast<size_t>(line)] = true;
    // Without any section marker this is 0 and no leading lines are dropped.
    int32_t firstMarker = m_markers.empty() ? 0 : std::clamp(m_markers.front().first, 0, ReportLineCount);
    for (int32_t line = 0; line < firstMarker; ++line)
        dropped[static_cast<size_t>(line)] = true;
    for (int32_t line = ReportLineCount - 1; line >= 0;) {
        if (!dropped[static_cast<size_t>(line)]) {
            --line;
            continue;
        }
        int32_t last = line;
        while (line >= 0 && dropped[static_cast<size_t>(line)])
            --line;
        it.DeleteReportLines(line + 1, last);
    }
    // Where each band's lines begin now; a band above the first marker goes
    // with those lines.
    for (Band& band : m_bands) {
        int32_t removed = 0;
        for (int32_t line = 0; line < band.first; ++line)
            removed += dropped[static_cast<size_t>(line)] ? 1 : 0;
        band.reportLine = band.first < firstMarker ? -1 : band.first - removed;
    }
    return 0;
}

void Generation::FindBandsInReport() {
    // The lines of the report that hold objects of listed columns, by
    // section and object kind, in line order.
    ClassObjectIterator& it = *m_report;
    std::map<std::pair<int32_t, bool>, std::vector<int32_t>> lines;
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        int32_t line = it.GetColumn(ObjectColumnTop);
        for (size_t n = 0; n < m_columns.size(); ++n) {
            // The changed column does not help to find a band, since bands are located by the
            // columns around it. A removed column does count, because its objects are still in the
            // report and may be the only ones on their line.
            if (static_cast<int32_t>(n) == m_changedIndex && m_mode != QueryLayoutRemoved)
                continue;
            for (bool values : {true, false}) {
                // The object is sought again each time, because SectionOfLine moves the iterator.
                it.SeekIndex(index);
                if (!ObjectShowsColumn(it, *m_columns[n], values))
                    continue;
                int32_t section = SectionOfLine(it, line);
                std::vector<int32_t>& found = lines[{section, values}];
                // A line usually holds several columns but is listed once, or the pairing with
                // bands below would slip.
                if (std::find(found.begin(), found.end(), line) == found.end())
                    found.push_back(line);
            }
        }
    }
    for (auto& [key, found] : lines)
        std::sort(found.begin(), found.end());
    std::map<std::pair<int32_t, bool>, size_t> used;
    for (Band& band : m_bands) {
        if (IsVerticalBand(band.kind)) {
            band.reportLine = -1; // a vertical band is found column by column
            continue;
        }
        bool values = band.kind == 1;
        auto found = lines.find({band.section, values});
        size_t& n = used[{band.section, values}];
        if (found != lines.end() && n < found->second.size())
            band.reportLine = found->second[n++];
    }
}

// Gives each column the largest width any band needs for it, so that headings and values on
// different lines share one width, and then places the columns from left to right.
void Generation::ComputeWidths() {
    for (int pass = 0; pass < 2; ++pass) {
        for (const Band& band : m_bands) {
            bool inRecord = band.section == SectionKindRecord;
            if ((pass == 0) != inRecord)
                continue;
            bool values = band.kind == 1 || band.kind == 3 || band.kind == 5;
            bool headings = band.kind == 2 || band.kind == 4 || band.kind == 5;
            for (size_t n = 0; n < m_columns.size(); ++n) {
                // When one column is added or removed, the others stay where the report has them,
                // so no band is measured for them. A move lays them out again and needs their
                // widths.
                if (!Handles(n) && m_mode != QueryLayoutMoved && m_mode != QueryLayoutMovedAgain)
                    continue;
                Column& column = *m_columns[n];
                int32_t width = -1;
                if (values) {
                    width = CharactersWidth(CharactersOf(column));
                    // The sample's limit holds for the value only; a heading can still widen the
                    // column. A value of 1500 with a limit of 1200 and a heading of 1400 gives
                    // 1400.
                    if (int32_t limit = SampleWidthLimit(band); limit >= 0)
                        width = std::min(width, limit);
                }
                if (headings)
                    width = std::max(width, TextWidth(column.heading));
                column.width = std::min(std::max(column.width, width), QueryReportWidthCap);
            }
        }
    }
    // A column that no band has measured gets the width of its values, so that the placing below
    // doesn't add a -1.
    for (auto& column : m_columns)
        if (column->width < 0)
            column->width = CharactersWidth(CharactersOf(*column));
    // Placed left to right from the x start, each column's width and the
    // gap apart.
    int32_t x = m_xStart;
    // From a start of 500 with a gap of 100, columns 1000 and 800 wide stand at 500 and 1600, and
    // the next one at 2500, as long as that stays under the cap.
    for (auto& column : m_columns) {
        column->x = std::min(x, QueryReportWidthCap);
        x = std::min(x + column->width + m_gap, QueryReportWidthCap);
    }
}

// The calculation of a copied value sample as text, with every reference to
// the first hash variable ("#1", not "#10") naming the column's variable
// instead; empty when the sample names none.
std::string SampleCalculationFor(ClassObjectIterator& it, const std::string& name) {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(kind, bytes, length);
    if (length <= 0)
        return "";
    // The stored calculation is in token form; it is turned back into text so that the variable
    // can be replaced by name and the result compiled again.
    MemoryBlock text;
    DetokeniseMethodText(it.GetClassAddress(), CalculationKind, bytes, length, text, true);
    std::string source(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
    std::string out;
    bool replaced = false;
    for (size_t n = 0; n < source.size(); ++n) {
        bool quoted = false;
        if (source[n] == '"' || source[n] == '\'') {
            // Texts in quotes stay as they are.
            size_t end = source.find(source[n], n + 1);
            // A text without a closing quote runs to the end of the calculation.
            end = end == std::string::npos ? source.size() - 1 : end;
            out.append(source, n, end - n + 1);
            n = end;
            quoted = true;
        }
        if (quoted)
            continue;
        // The character after "#1" must not continue a name or number. For a column named Total,
        // "#1+#10" becomes "Total+#10". The cast matters because isalnum is undefined for negative
        // values.
        bool word = source.compare(n, 2, "#1") == 0 &&
                    (n + 2 >= source.size() || !(std::isalnum(static_cast<unsigned char>(source[n + 2])) ||
                                                 source[n + 2] == '_'));
        if (word) {
            out += name;
            ++n;
            replaced = true;
        } else {
            out += source[n];
        }
    }
    // An empty result tells FinishObject that there is no calculation to set, so the object is
    // bound to the column's variable instead.
    return replaced ? out : "";
}

// Makes the report's current object show the column. A fresh copy gets position, alignment,
// styles, variable or calculation, and options; an object moved within the report gets only
// position and alignment and keeps everything else.
int16_t Generation::FinishObject(Band& band, bool values, size_t n, bool fresh) {
    ClassObjectIterator& it = *m_report;
    Column& column = *m_columns[n];
    bool moved = m_mode == QueryLayoutMoved || m_mode == QueryLayoutMovedAgain;
    // An object already there is only laid out again by a move.
    if (!fresh && !moved)
        return 0;
    // Nothing has been changed on the object yet when this error is returned.
    if (column.x + column.width > QueryReportRightEdge)
        return ErrorQueryReportTooWide;
    it.SetColumn(ObjectColumnLeft, column.x);
    it.SetColumn(ObjectColumnWidth, column.width);
    ItemAddress scope = it.GetClassAddress();
    {
        StyleValue alignment;
        alignment.kind = StyleInteger;
        if (values) {
            alignment.a = SampleAlignment(column);
        } else {
            StyleValue sample;
            // A heading is aligned like the heading sample, or like the value sample when the band
            // has no heading.
            m_template->SeekIndex(band.heading1 != 0 ? band.heading1 : band.value1);
            m_template->GetAppearance(AppearanceAlignment, sample);
            alignment.a = sample.GetIntegerKind9();
        }
        // Binary values are left out, because they are shown as pictures rather than text.
        if (it.HasCapability(AppearanceAlignment) && !(values && column.type.valueType == TypeBinary27))
            it.SetAppearance(alignment);
    }
    if (!fresh)
        return 0;
    const StyleSet& styles = values ? m_valueStyle : m_headingStyle;
    // Only appearance values that were found on the sample and that this object supports are set.
    for (int s = 0; s < 4; ++s)
        if (styles.values[s].kind != StyleNone && it.HasCapability(styles.values[s].kind))
            it.SetAppearance(styles.values[s]);
    // A value object shows its column's variable. A formatted column (or a
    // calculated sample) shows its calculation instead, and names the
    // variable only there: a calculated field with a variable stores its
    // result into the variable, which would put the formatted text into the
    // record being printed.
    String255 name;
    GetVariableName(column.reference, true, name, true);
    std::string calculation;
    bool formatted = false;
    if (values) {
        // A class variable is shown through a calculation with its name in brackets and, unlike a
        // formatted column, also keeps its variable in the descriptor.
        if (column.reference.m_group == GroupClassVariables) {
            calculation = "[" + TextOf(name) + "]";
        } else if (!column.format.empty()) {
            // The format text goes in as a quoted literal.
            std::string literal = "'";
            // Quotes inside the format are doubled so that they don't end the literal: d'm becomes
            // 'd''m'.
            for (char c : column.format)
                literal += c == '\'' ? std::string("''") : std::string(1, c);
            literal += "'";
            std::string text = ResourceTextString(TextFormattedColumnCalculation);
            // The first "$" in the resource text takes the variable's name and the second the
            // format. The second search starts behind the inserted name, so a "$" within the name
            // is not mistaken for a placeholder.
            size_t first = text.find('$');
            if (first != std::string::npos) {
                text.replace(first, 1, TextOf(name));
                size_t second = text.find('$', first + name.Length());
                if (second != std::string::npos)
                    text.replace(second, 1, literal);
            }
            calculation = text;
        } else if (it.IsCalculated()) {
            calculation = SampleCalculationFor(it, TextOf(name));
        }
        formatted = !calculation.empty() && column.reference.m_group != GroupClassVariables;
    }
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    // The copied descriptor still names the sample's variable, so it has to be either cleared or
    // replaced.
    if (formatted)
        descriptor.variable.Init();
    else
        descriptor.variable.CopyFrom(column.reference);
    if (values) {
        // The option is set or removed explicitly, because the copy brings along whatever the
        // sample had.
        if (column.flagged)
            descriptor.on.Add(OptionTotalled);
        else
            descriptor.on.Remove(OptionTotalled);
        if (band.section >= FirstTotalsSection && band.section <= LastTotalsSection && !column.flagged)
            descriptor.on.Add(OptionHidden);
    }
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    if (values) {
        if (!calculation.empty()) {
            MemoryBlock compiled;
            int32_t errorStart = 0, errorEnd = 0;
            int16_t error = TokeniseMethodText(scope, CalculationKind,
                                               reinterpret_cast<const uint8_t*>(calculation.data()),
                                               static_cast<int32_t>(calculation.size()), compiled, errorStart,
                                               errorEnd, true);
            if (error == 0) {
                it.SetObjectText(CalculationKind, compiled.Data(), compiled.Length());
                // The text alone doesn't make the object a calculated one. The flag is added to
                // the others, and both ObjectShowsColumn and IsCalculated users depend on the
                // object counting as calculated.
                it.SetColumn(ObjectColumnFlags, it.GetColumn(ObjectColumnFlags) | ObjectFlagCalculated);
            }
        }
    } else {
        // The heading is compiled as a value of the object's own kind; if it doesn't compile, its
        // characters are stored as plain text, so the heading still appears.
        uint8_t kind = it.ValueKind();
        MemoryBlock compiled;
        int32_t errorStart = 0, errorEnd = 0;
        int16_t error =
            TokeniseMethodText(scope, kind, reinterpret_cast<const uint8_t*>(column.heading.data()),
                               static_cast<int32_t>(column.heading.size()), compiled, errorStart, errorEnd, true);
        if (error == 0)
            it.SetObjectText(kind, compiled.Data(), compiled.Length());
        else
            it.SetObjectText(TextOfTextObject, reinterpret_cast<const uint8_t*>(column.heading.data()),
                             static_cast<int32_t>(column.heading.size()));
    }
    return 0;
}

// A copy of the template object onto the report line; 0 or the error.
int16_t CopyOnto(ClassObjectIterator& report, ClassObjectIterator& source, int16_t index, int32_t line,
                 const ItemAddress& templateClass) {
    source.SeekIndex(index);
    int16_t error = report.CopyObjectFrom(source, true, &templateClass, true);
    if (error != 0)
        return error;
    // The copy is the report's current object now; it arrives with its template line and is moved
    // to the report line.
    report.SetColumn(ObjectColumnTop, line);
    return 0;
}

// The template line of a vertical band's column-1 sample that becomes the
// column's object: its value sample, else its heading sample.
int32_t SampleLineOf(const Band& band) {
    // The sample need not stand on the band's first line, so its distance from there is needed to
    // get from an object found in the report back to the start of its block.
    int16_t sample = band.value1 != 0 ? band.value1 : band.heading1;
    for (const TemplateObject& object : band.objects)
        if (object.index == sample)
            return object.line;
    return band.first;
}

// Puts one column's value or heading on the band's single report line. The object is copied from
// the first sample; one already there is handed to FinishObject, which changes it only for a move.
int16_t Generation::BuildHorizontal(Band& band, bool values, size_t n) {
    ClassObjectIterator& it = *m_report;
    int16_t sample = values ? band.value1 : band.heading1;
    if (sample == 0 || band.reportLine < 0)
        return 0;
    Column& column = *m_columns[n];
    // Tested before copying, so a column that is too wide leaves no half-finished object behind.
    if (column.x + column.width > QueryReportRightEdge)
        return ErrorQueryReportTooWide;
    int16_t existing = FindObjectOnLine(column, values, band.reportLine, band.reportLine);
    if (existing != 0) {
        it.SeekIndex(existing);
        return FinishObject(band, values, n, false);
    }
    int16_t error = CopyOnto(it, *m_template, sample, band.reportLine, m_template->GetClassAddress());
    if (error != 0)
        return error;
    if (values && column.type.valueType == TypeBinary27) {
        // The height is read before the type changes and written back afterwards, so the picture
        // keeps the sample's height.
        int32_t height = it.GetColumn(ObjectColumnHeight);
        it.SetColumn(ObjectColumnType, ObjectTypePicture);
        it.SetColumn(ObjectColumnHeight, height);
    }
    return FinishObject(band, values, n, true);
}

// Puts one copy of the band's lines into the report for the column, or lays out the copy already
// there. Besides the samples, the band's other objects are copied too, such as a frame around the
// value.
int16_t Generation::BuildVertical(Band& band, size_t n) {
    ClassObjectIterator& it = *m_report;
    Column& column = *m_columns[n];
    if (column.x + column.width > QueryReportRightEdge)
        return ErrorQueryReportTooWide;
    int32_t height = band.last - band.first + 1;
    bool values = band.value1 != 0;
    int32_t sampleLine = SampleLineOf(band);
    // Already there: only its geometry and look are set again.
    if (FindObjectOnLine(column, values, 0, ReportLineCount - 1) != 0 && IsUpdate()) {
        for (bool kind : {true, false}) {
            int16_t found = FindObjectOnLine(column, kind, 0, ReportLineCount - 1);
            if (found == 0)
                continue;
            it.SeekIndex(found);
            int32_t line = it.GetColumn(ObjectColumnTop);
            if (SectionOfLine(it, line) == band.section) {
                // SectionOfLine has moved the iterator, and FinishObject works on the current
                // object.
                it.SeekIndex(found);
                int16_t error = FinishObject(band, kind, n, false);
                if (error != 0)
                    return error;
            }
        }
        return 0;
    }
    int32_t at = band.reportLine;
    if (IsUpdate()) {
        // Below the copy of the column before it, else above the copy of the
        // column after it.
        at = -1;
        for (size_t other = 0; other < m_columns.size(); ++other) {
            if (other == n)
                continue;
            int16_t found = FindObjectOnLine(*m_columns[other], values, 0, ReportLineCount - 1);
            if (found == 0)
                continue;
            it.SeekIndex(found);
            int32_t start = it.GetColumn(ObjectColumnTop) - (sampleLine - band.first);
            if (other < n)
                at = start + height;
            else if (at < 0)
                at = start;
            if (other > n)
                break;
        }
        // No other column is shown, so there is nothing to place the new block against and the
        // band is left out.
        if (at < 0)
            return 0;
    } else {
        // The next column's block starts below this one. Run also reads the final value to learn
        // how many lines the band added.
        band.reportLine += height;
    }
    // The whole block of lines is opened before objects are copied, so that each object's line is
    // already final.
    for (int32_t k = 0; k < height; ++k)
        InsertLineWithMarker(at + k, band.first + k);
    for (const TemplateObject& object : band.objects) {
        if (object.type == ObjectTypeReportValue)
            continue;
        int16_t error =
            CopyOnto(it, *m_template, object.index, at + object.line - band.first, m_template->GetClassAddress());
        if (error != 0)
            return error;
        // Only the samples are bound to the column; other objects stay as they are in the
        // template.
        if (object.index == band.value1 || object.index == band.heading1) {
            bool kind = object.index == band.value1;
            if (kind && column.type.valueType == TypeBinary27)
                it.SetColumn(ObjectColumnType, ObjectTypePicture);
            error = FinishObject(band, kind, n, true);
            if (error != 0)
                return error;
        }
    }
    return 0;
}

// Takes the removed column out of one band. A vertical band loses the column's whole block of
// lines; in a horizontal band the objects are deleted and those to the right close up.
void Generation::RemoveColumn(Band& band) {
    ClassObjectIterator& it = *m_report;
    Column& column = *m_columns[static_cast<size_t>(m_changedIndex)];
    if (IsVerticalBand(band.kind)) {
        bool values = band.value1 != 0;
        int32_t sampleLine = SampleLineOf(band);
        int16_t found = FindObjectOnLine(column, values, 0, ReportLineCount - 1);
        if (found == 0)
            return;
        it.SeekIndex(found);
        int32_t line = it.GetColumn(ObjectColumnTop);
        if (SectionOfLine(it, line) != band.section)
            return;
        int32_t start = line - (sampleLine - band.first);
        it.DeleteReportLines(start, start + band.last - band.first);
        return;
    }
    if (band.reportLine < 0)
        return;
    int32_t advance = -1;
    int32_t left = 0;
    for (bool values : {true, false}) {
        int16_t found = FindObjectOnLine(column, values, band.reportLine, band.reportLine);
        if (found == 0)
            continue;
        it.SeekIndex(found);
        left = it.GetColumn(ObjectColumnLeft);
        // Value and heading may both stand on this line; the wider of them decides how far the
        // rest moves.
        advance = std::max(advance, it.GetColumn(ObjectColumnWidth) + m_gap);
        it.DeleteCurrentObject();
    }
    // The column wasn't on this line, so nothing moves.
    if (advance < 0)
        return;
    // With a column at 3000, 900 wide and a gap of 100, an object at 4000 moves to 3000. Line and
    // section markers are left out, since they don't belong to a column.
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        int32_t type = it.ObjectType();
        if (it.GetColumn(ObjectColumnTop) == band.reportLine && type != ObjectTypeReportValue &&
            type != ObjectTypeSection && it.GetColumn(ObjectColumnLeft) > left)
            it.SetColumn(ObjectColumnLeft, std::max(it.GetColumn(ObjectColumnLeft) - advance, 0));
    }
}

int16_t Generation::BuildBand(Band& band) {
    if (IsUpdate() && (m_mode == QueryLayoutRemoved)) {
        RemoveColumn(band);
        return 0;
    }
    for (size_t n = 0; n < m_columns.size(); ++n) {
        bool moved = m_mode == QueryLayoutMoved || m_mode == QueryLayoutMovedAgain;
        // In a move the other columns of a horizontal band change place too, so all of them are
        // laid out. In a vertical band only the changed column is handled.
        if (!Handles(n) && !(moved && !IsVerticalBand(band.kind)))
            continue;
        int16_t error = 0;
        if (IsVerticalBand(band.kind)) {
            error = BuildVertical(band, n);
        } else {
            for (bool values : {true, false}) {
                if ((values ? band.value1 : band.heading1) == 0)
                    continue;
                error = BuildHorizontal(band, values, n);
                if (error != 0)
                    break;
            }
        }
        if (error != 0)
            return error;
    }
    return 0;
}

// Runs the whole generation: checks the template, reads the columns, analyses the template, opens
// or rebuilds the report, works out widths, makes room for a new column, builds the bands and
// saves. The order matters, since widths need the styles, and building needs both the places and
// the bands' report lines.
int16_t Generation::Run() {
    if (m_request.document == nullptr)
        return ErrorQueryLayoutTemplateMissing;
    int32_t templateItem = m_request.templateItem;
    // A request without a template uses the one with the standard name in the document; either way
    // it has to be a report class.
    if (templateItem == 0)
        templateItem = FindQueryDocumentClass(*m_request.document, TextQueryLayoutTemplateName, ClassTypeReport);
    int32_t templateType = 0;
    if (templateItem != 0)
        m_request.document->GetItemType(templateItem, templateType);
    if (templateItem == 0 || templateType != ClassTypeReport)
        return ErrorQueryLayoutTemplateMissing;
    m_templateItem = templateItem;
    if (m_request.port == nullptr)
        m_ownPort = std::make_unique<DrawingPort>();
    int16_t error = ReadColumns();
    if (error != 0)
        return error;
    m_template = std::make_unique<ClassObjectIterator>(m_request.document, templateItem, true, &error);
    if (error != 0)
        return error;
    AnalyseTemplate();
    ReadStyles();
    // The update concerns no listed column, so it succeeds without opening the report.
    if (IsUpdate() && m_changedIndex < 0)
        return 0;
    if (IsUpdate()) {
        m_report = std::make_unique<ClassObjectIterator>(m_request.document, m_request.reportItem, true, &error);
        if (error != 0)
            return error;
        FindBandsInReport();
    } else {
        error = PrepareFreshReport();
        if (error != 0)
            return error;
    }
    ComputeWidths();
    if (IsUpdate() && m_mode != QueryLayoutRemoved) {
        // The changed column goes where the column after it stands, and
        // what stands from there on moves right by its advance.
        Column& changed = *m_columns[static_cast<size_t>(m_changedIndex)];
        for (Band& band : m_bands) {
            if (IsVerticalBand(band.kind) || band.reportLine < 0)
                continue;
            // A move lays the whole band out again (BuildBand); a column
            // already shown keeps its place.
            bool values = band.kind == 1;
            if (m_mode == QueryLayoutMoved || m_mode == QueryLayoutMovedAgain ||
                FindObjectOnLine(changed, values, band.reportLine, band.reportLine) != 0)
                continue;
            int32_t x = -1;
            // The first later column found on the line marks the spot, so columns missing from
            // this line are stepped over.
            for (size_t n = static_cast<size_t>(m_changedIndex) + 1; n < m_columns.size() && x < 0; ++n) {
                int16_t found = FindObjectOnLine(*m_columns[n], values, band.reportLine, band.reportLine);
                if (found != 0) {
                    m_report->SeekIndex(found);
                    x = m_report->GetColumn(ObjectColumnLeft);
                }
            }
            // Room is made for the column and one gap. With 900 and 100, an object at 3000 moves
            // to 4000 and the new column takes 3000.
            int32_t advance = changed.width + m_gap;
            if (x < 0) {
                // After the rightmost column already there.
                x = m_xStart;
                for (int16_t index = 1; index <= m_report->FieldCount(); ++index) {
                    m_report->SeekIndex(index);
                    if (m_report->GetColumn(ObjectColumnTop) == band.reportLine &&
                        m_report->ObjectType() != ObjectTypeReportValue &&
                        m_report->ObjectType() != ObjectTypeSection)
                        x = std::max(x, m_report->GetColumn(ObjectColumnLeft) +
                                            m_report->GetColumn(ObjectColumnWidth) + m_gap);
                }
            } else {
                for (int16_t index = 1; index <= m_report->FieldCount(); ++index) {
                    m_report->SeekIndex(index);
                    if (m_report->GetColumn(ObjectColumnTop) == band.reportLine &&
                        m_report->ObjectType() != ObjectTypeReportValue &&
                        m_report->ObjectType() != ObjectTypeSection &&
                        m_report->GetColumn(ObjectColumnLeft) >= x)
                        m_report->SetColumn(ObjectColumnLeft,
                                            std::min(m_report->GetColumn(ObjectColumnLeft) + advance,
                                                     QueryReportWidthCap));
                }
            }
            changed.x = std::min(x, QueryReportWidthCap);
        }
    }
    if (!IsUpdate()) {
        // The report's settings tell whether no column is totalled; it
        // prints from the records, not from a list.
        bool anyFlagged = false;
        for (auto& column : m_columns)
            anyFlagged = anyFlagged || column->flagged;
        ReportClassSettings settings;
        // The settings are read first, so that those not touched here are written back as they
        // were copied.
        ReadClassSettings(*m_report, settings);
        settings.flag11 = anyFlagged ? 0 : 1;
        settings.flag12 = 0;
        WriteClassSettings(*m_report, settings);
    }
    // Pointers are sorted instead of copies, because the report lines changed while building must
    // stay in the bands themselves.
    std::vector<Band*> order;
    for (Band& band : m_bands)
        order.push_back(&band);
    std::stable_sort(order.begin(), order.end(), [](const Band* a, const Band* b) { return a->first < b->first; });
    int32_t shift = 0;
    for (Band* band : order) {
        if (!IsUpdate()) {
            if (band->reportLine < 0)
                continue;
            // The lines were worked out with the bands taken out, so everything inserted for
            // earlier bands is added. Bands noted at 2 and 3 go to 2 and, after one inserted line,
            // 4.
            band->reportLine += shift;
            if (!IsVerticalBand(band->kind))
                InsertLineWithMarker(band->reportLine, band->first);
            int32_t startLine = band->reportLine;
            error = BuildBand(*band);
            // A horizontal band adds its one line. A vertical band adds its height for each column
            // built: 3 lines and 4 columns make 12.
            shift += IsVerticalBand(band->kind) ? band->reportLine - startLine : 1;
        } else {
            error = BuildBand(*band);
        }
        // An error of 1 does not stop the work and is cleared; any other ends the loop.
        if (error != 0 && error != 1)
            break;
        error = 0;
    }
    // The report is saved even when a band failed, and the band's error is returned ahead of the
    // one from saving.
    int16_t saved = m_report->Save(true);
    return error != 0 ? error : saved;
}

int16_t Generate(const QueryReportRequest& request) {
    Generation generation(request);
    return generation.Run();
}

} // namespace

namespace {

// The first section marker of the record section, made current; false when
// the class has none.
bool SeekRecordMarker(ClassObjectIterator& it, ObjectDescriptor& descriptor) {
    for (int16_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        if (it.ObjectType() != ObjectTypeSection)
            continue;
        // The descriptor is read into the caller's variable and the iterator stays on the marker,
        // so the caller can change the descriptor and store it straight back.
        it.GetObjectDescriptor(descriptor, true);
        if (descriptor.section[0] == SectionKindRecord)
            return true;
    }
    return false;
}

constexpr int16_t PositionAfterPrevious = 1;

} // namespace

// Reads the class settings and the size of the record section. The size is 0 when there is no
// record marker or when its position is of another kind, because the stored number is taken as a
// size only for this one.
void ReadRecordSectionSize(ClassObjectIterator& it, ReportClassSettings& settings, int32_t& size) {
    ReadClassSettings(it, settings);
    size = 0;
    ObjectDescriptor descriptor;
    if (SeekRecordMarker(it, descriptor) && descriptor.section[2] == PositionAfterPrevious)
        size = descriptor.section[4];
}

// Counterpart of ReadRecordSectionSize. The settings are written in any case, the size only when
// there is a record marker to hold it.
void WriteRecordSectionSize(ClassObjectIterator& it, const ReportClassSettings& settings, int32_t size) {
    WriteClassSettings(it, settings);
    ObjectDescriptor descriptor;
    if (!SeekRecordMarker(it, descriptor))
        return;
    if (size >= 1) {
        descriptor.section[2] = PositionAfterPrevious;
        // The size is capped before it is narrowed to 16 bits.
        descriptor.section[4] = static_cast<int16_t>(std::min(size, QueryReportWidthCap));
    } else if (descriptor.section[2] == PositionAfterPrevious) {
        descriptor.section[2] = 0;
        descriptor.section[4] = 0;
    } else {
        return;
    }
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
}

int16_t GenerateQueryReport(const QueryReportRequest& request) {
    return Generate(request);
}

// Sets the function the generator slot points to. A call through that slot reaches
// GenerateQueryReport only after this has run.
void InstallQueryReportGeneration() {
    QueryReportGenerator() = &GenerateQueryReport;
}
