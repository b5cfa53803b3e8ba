/*
 * Carries one report run from the user's settings to printed sections. The constructor copies the
 * settings, opens the class's object list, sorts it and cuts it at its section markers into object
 * and line ranges, then registers the columns that totals and subtotals need. PrintSection then
 * places a section, prints its lines through OutputReportObject and starts pages as room runs out.
 * Those steps share the current position, lowestBottom and m_lastSection, so the order in which
 * they are updated matters. Objects are read once into a cache, and the shared iterator is put
 * back where it stood after each load.
 */
#include "output/report_instance.h"

#include <algorithm>

#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_calculations.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "output/import_export_format.h"
#include "output/report_fields.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace {

// The report options the sections read.
constexpr int16_t OptionTotalled = 13;
// Tested on object 1 of the class alone; BuildSections keeps that index in
// m_recordCalculationIndex.
constexpr int16_t OptionCalculated = 14;
// Read from the marker of the record section: record spacing then replaces the marker's own
// placement between two records in a row.
constexpr int16_t OptionSpacingWhenConsecutive = 35;
// Read from the marker of the page footer: without it the first page prints no footer and its
// frame reserves no height for one.
constexpr int16_t OptionFooterOnFirstPage = 36;
// The built-in variables of group 100 that a run sets: the record count of
// a group while its subtotal prints, and the reference to the sort field of
// the level being subtotalled.
constexpr int16_t HashRecordCount = 62;
constexpr int16_t HashSortFieldReference = 123;
// The height of a line that holds no object with a font: 12 points.
constexpr int32_t EmptyLinePoints = 12;
// The ticks between two cancel polls of the printed lines (0: at most one
// poll a tick).
constexpr int32_t LinePollTicks = 0;
// The appearance codes of an object's look.
constexpr int16_t AppearanceForeground = 1;
constexpr int16_t AppearanceStyleByte = 8;
// Of the values read here, 1 and 2 let a floating object join a right-to-left run, and 3 on a
// graphic object makes it stretch with its section.
constexpr int16_t AppearanceAlignment = 9;
constexpr int16_t AppearanceFont = 11;
// Takes the place of the foreground code for objects that carry ObjectOptionNew in their options
// column.
constexpr int16_t AppearanceColour13 = 13;

// The objects of one report line, in print order. A line holds a few
// objects, and a section is printed for every record: they are kept in the
// list itself until it runs out of room.
class LineObjects {
public:
    // The first 16 indices go to the local array. The 17th finds m_count at 16, so Spill first
    // copies those 16 to the vector and the new one lands behind them, leaving the vector with the
    // complete list.
    void push_back(int16_t index) {
        if (m_count < LocalRoom)
            m_local[m_count] = index;
        else
            Spill().push_back(index);
        ++m_count;
    }
    size_t size() const { return m_count; }
    // Exactly 16 objects still live in the local array, since the vector is filled only by the
    // 17th. A pointer taken before a push_back may therefore point at the wrong storage
    // afterwards.
    int16_t* begin() { return m_count <= LocalRoom ? m_local : m_more.data(); }
    int16_t* end() { return begin() + m_count; }
    int16_t& operator[](size_t n) { return begin()[n]; }

private:
    static constexpr size_t LocalRoom = 16;
    // An empty vector means nothing has spilled yet. That test holds because indices are only
    // added, so the local part is copied over once.
    std::vector<int16_t>& Spill() {
        if (m_more.empty())
            m_more.assign(m_local, m_local + LocalRoom);
        return m_more;
    }
    int16_t m_local[LocalRoom];
    std::vector<int16_t> m_more;
    size_t m_count = 0;
};

// Init comes first because the address and the other members are set on an initialised reference.
// The result belongs to the caller: it is either moved into a column or cleared after use.
VariableReference HashVariable(const ItemAddress& scope, int16_t number) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    reference.m_group = GroupHashVariables;
    reference.m_field = number;
    return reference;
}

} // namespace

// The loop covers slot 0 of sortFields too, although a run reads its levels from slot 1 on:
// CopyFrom and the destructor touch every slot, so each must be initialised.
ReportRunSettings::ReportRunSettings() {
    mainFile.Init();
    reportList.Init();
    for (ReportSortField& field : sortFields)
        field.reference.Init();
}

ReportRunSettings::~ReportRunSettings() {
    mainFile.Clear();
    reportList.Clear();
    for (ReportSortField& field : sortFields)
        field.reference.Clear();
}

// The defaults are whatever a newly constructed object holds, brought over by CopyFrom. A new
// setting that is left out of CopyFrom would survive a reset.
void ReportRunSettings::Reset() {
    ReportRunSettings defaults;
    CopyFrom(defaults);
}

// Copies member by member, with the references, address and title going through their own copy
// methods. The level loop includes ReportSortLevels itself, as the slots run from 0 to that
// number.
void ReportRunSettings::CopyFrom(const ReportRunSettings& other) {
    classAddress.Copy(other.classAddress);
    destination = other.destination;
    destinationSettings = other.destinationSettings;
    title.Copy(other.title);
    leftMargin = other.leftMargin;
    topMargin = other.topMargin;
    bottomMargin = other.bottomMargin;
    multiColumn = other.multiColumn;
    columnCount = other.columnCount;
    columnWidth = other.columnWidth;
    exportMode = other.exportMode;
    recordSpacing = other.recordSpacing;
    repeatCount = other.repeatCount;
    exportType = other.exportType;
    sortCount = other.sortCount;
    for (int n = 0; n <= ReportSortLevels; ++n) {
        sortFields[n].reference.CopyFrom(other.sortFields[n].reference);
        sortFields[n].descending = other.sortFields[n].descending;
        sortFields[n].upperCase = other.sortFields[n].upperCase;
        sortFields[n].newPage = other.sortFields[n].newPage;
        sortFields[n].subtotal = other.sortFields[n].subtotal;
        sortFields[n].calculation = other.sortFields[n].calculation;
    }
    mainFile.CopyFrom(other.mainFile);
    reportList.CopyFrom(other.reportList);
    printFromList = other.printFromList;
    noTotals = other.noTotals;
    continueOption = other.continueOption;
    quiet = other.quiet;
    pageMode = other.pageMode;
    popupMenu = other.popupMenu;
    outputWindowField = other.outputWindowField;
    outputWindowSerial = other.outputWindowSerial;
    placed = other.placed;
    cascade = other.cascade;
    centre = other.centre;
    for (int n = 0; n < 4; ++n)
        placement[n] = other.placement[n];
    unused = other.unused;
    horizontalPaging = other.horizontalPaging;
}

// Touches only how the output is shown: margins, columns, sort fields and files keep their values.
// The popup menu is the one option that is switched on regardless of the argument.
void ReportRunSettings::ResetScreenOptions(bool continueOn) {
    continueOption = continueOn ? 1 : 0;
    popupMenu = 1;
    quiet = 0;
    pageMode = 0;
    placed = cascade = centre = 0;
    for (int16_t& value : placement)
        value = 0;
    // The window's field and its serial are cleared together, so that no serial is left without
    // its window.
    outputWindowField = nullptr;
    outputWindowSerial = 0;
}

// Built at the first call and shared by all callers, who change it in place; a run copies what it
// needs in its constructor.
ReportRunSettings& CurrentReportRunSettings() {
    static ReportRunSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------
// Construction

ReportInstance::ReportInstance(const ItemAddress* dataAddress, int32_t destination,
                               const ReportRunSettings& settings, const VariableReference& mainFile,
                               int16_t& error, void* ownerObject) {
    // The references are initialised before the first possible return: a constructor that returns
    // with an error still leaves an object whose destructor clears them.
    m_mainFile.Init();
    for (ReportSortLevel& level : m_levels)
        level.reference.Init();
    // Errors are reported through the argument and not thrown, so a caller must test it before
    // using the job; after an early return m_objects may still be null.
    Init(OutputJobReport, destination, error);
    if (error != 0)
        return;
    // These values stand for exports, which skip the layout block below: no spacing between
    // records and one copy of each.
    recordSpacingUnits = 0;
    repeatCount = 1;
    exportType = 1;
    exportMode = settings.exportMode != 0;
    horizontalPaging = settings.horizontalPaging != 0;
    if (type == OutputToPrinter) {
        error = ThePrinterDevice().ReadPageMetrics(*this, false, true);
        if (error != 0)
            return;
    }
    m_mainFile.CopyFrom(mainFile);
    Library* library = settings.classAddress.m_library;
    int32_t item = static_cast<int32_t>(settings.classAddress.m_word2 - LibraryItemBias);
    classLibrary = 0;
    classItem = item;
    // The data address counts only while its library is open; otherwise the class's own address is
    // used. The same flag decides below whether the sort fields are moved to that address.
    bool methodAddress = dataAddress != nullptr && dataAddress->m_library != nullptr &&
                         OpenLibraries::IsOpenLibrary(dataAddress->m_library);
    m_dataAddress.Copy(methodAddress ? *dataAddress : settings.classAddress);
    // Both DDE destinations force export mode with type 6, whatever the settings ask for. Any
    // other export uses the chosen type, raised to at least 1.
    if (type == OutputToDde || type == OutputToDdeServer) {
        exportMode = true;
        exportType = 6;
    } else if (exportMode) {
        exportType = std::max<int16_t>(1, settings.exportType);
    }
    if (!exportMode) {
        leftMargin = ThousandthsToHorizontal(settings.leftMargin);
        topMargin = ThousandthsToVertical(settings.topMargin);
        bottomMargin = ThousandthsToVertical(settings.bottomMargin);
        recordSpacingUnits = static_cast<int16_t>(ThousandthsToVertical(settings.recordSpacing));
        repeatCount = settings.repeatCount;
        multiColumn = settings.multiColumn != 0;
        // The minimum of 200 also keeps the division below from dividing by zero.
        int32_t width = std::max<int32_t>(200, settings.columnWidth);
        columnWidth = static_cast<int16_t>(ThousandthsToHorizontal(width));
        // The columns have to fit in 30000 thousandths: with a width of 2500 at most 12 fit, so a
        // setting of 20 becomes 12.
        columnCount = static_cast<int16_t>(std::min<int32_t>(settings.columnCount, 30000 / width));
        // Reached by a count of zero or less, and by a width above 30000, for which the division
        // gives 0. The report then runs in a single column.
        if (columnCount <= 0) {
            columnCount = 1;
            multiColumn = false;
        }
    }
    noTotals = settings.noTotals != 0;
    // Levels are numbered from 1; slot 0 of m_levels stays unused by the loops over levels.
    m_levelCount = std::clamp<int16_t>(settings.sortCount, 0, ReportSortLevels);
    for (int16_t n = 1; n <= m_levelCount; ++n) {
        const ReportSortField& field = settings.sortFields[n];
        ReportSortLevel& level = m_levels[n];
        level.reference.CopyFrom(field.reference);
        if (methodAddress)
            level.reference.SetAddress(m_dataAddress);
        level.upperCase = field.upperCase;
        level.newPage = field.newPage;
        level.subtotal = field.subtotal;
        level.calculation = field.calculation;
    }
    continueOption = settings.continueOption != 0;
    quiet = settings.quiet != 0;
    pageMode = settings.pageMode != 0;
    popupMenu = settings.popupMenu != 0;
    // The object list is opened before the destination, so a class that can't be read never opens
    // an output.
    m_objects = std::make_unique<ClassObjectIterator>(library, item, true, &error);
    if (error != 0)
        return;
    (void)ownerObject;
    destinationSettings = settings.destinationSettings;
    error = OpenDestination(type == OutputToScreen);
    if (error != 0)
        return;
    // The first totals column counts the records.
    TotalColumn count;
    // Pushed before BuildSections registers any other column, which is what gives the record count
    // index 0.
    count.source = HashVariable(m_dataAddress, HashRecordCount);
    count.kind = TotalRecordCount;
    m_totalColumns.push_back(std::move(count));
    int16_t current = m_objects->CurrentIndex();
    // BuildSections takes each section as a run of neighbouring indices and PrintLines walks the
    // lines in one pass, so both need the sorted list.
    m_objects->SortReportObjects(false, current);
    BuildSections();
    // Has to come after BuildSections, which finds the sections to copy from, and before
    // AssignTotalsRows: the copies get row 0 here and their real row there.
    FillMissingSubtotals();
    m_headingsDue = true;
    recordCount = 0;
    if (!exportMode) {
        AssignTotalsRows();
        ComputeLineHeights();
        int32_t footer = 0;
        if (m_sections[SectionPageFooter].present)
            for (int16_t line = m_sections[SectionPageFooter].firstLine;
                 line <= m_sections[SectionPageFooter].lastLine && line < ReportLineCount; ++line)
                footer += m_lineHeights[line];
        // The footer's offset becomes its own height, replacing the one from its marker. With a
        // body of 700 and two footer lines of 12, the footer starts at 700 - 24 = 676 and ends at
        // the bottom.
        m_footerHeight = static_cast<int16_t>(footer);
        m_sections[SectionPageFooter].offset = m_footerHeight;
    }
}

// Also runs for a job whose constructor gave up early, where the column lists may be empty.
ReportInstance::~ReportInstance() {
    m_mainFile.Clear();
    for (ReportSortLevel& level : m_levels)
        level.reference.Clear();
    for (TotalColumn& column : m_totalColumns)
        column.source.Clear();
    for (ValueColumn& column : m_valueColumns)
        column.source.Clear();
}

int16_t ReportInstance::Finish(bool& deleteJob) {
    int16_t error = OutputJob::Finish(deleteJob);
    m_totalColumns.clear();
    m_valueColumns.clear();
    return error;
}

// Opens a section just behind its marker: objects from the next index, lines from the next line.
// Its end stays at the open values until BuildSections meets another marker; a section that is
// never closed is bounded by the field count and ReportLineCount when it is read. The marker's
// slots 1 to 4 hold break mode, position mode, room and offset, the last two in thousandths.
void ReportInstance::RegisterSection(int16_t number, int16_t index, int16_t line,
                                     const ObjectDescriptor& marker) {
    ReportSection& section = m_sections[number];
    section.present = true;
    section.firstObject = static_cast<int16_t>(index + 1);
    section.firstLine = static_cast<int16_t>(line + 1);
    section.lastObject = SectionOpenLastObject;
    section.lastLine = SectionOpenLastLine;
    section.breakMode = marker.section[1];
    section.positionMode = marker.section[2];
    section.room = static_cast<int16_t>(ThousandthsToVertical(marker.section[3]));
    section.offset = static_cast<int16_t>(ThousandthsToVertical(marker.section[4]));
    if (number == SectionRecord)
        m_spacingWhenConsecutive = marker.on.Test(OptionSpacingWhenConsecutive);
    if (number == SectionPageFooter) {
        // The footer sits at the bottom whatever its marker says; the constructor supplies the
        // matching offset.
        section.positionMode = PositionFromBottom;
        m_footerOnFirstPage = marker.on.Test(OptionFooterOnFirstPage);
    }
}

void ReportInstance::BuildSections() {
    ClassObjectIterator& it = *m_objects;
    int16_t collecting = -1;
    int16_t owner = -1; // the section the objects visited belong to
    int32_t count = it.FieldCount();
    for (int16_t index = 1; index <= count; ++index) {
        it.SeekIndex(index);
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, false);
        if (descriptor.type == ObjectTypeSection) {
            int16_t number = descriptor.section[0];
            // Position markers and unknown numbers neither close nor open a section: they stay
            // inside the one being collected, and PrintLines acts on the position markers.
            if (number == SectionPositionMarker || number > SectionLastGroupHeading || number < 0)
                continue;
            // Any other marker closes the open section, even when it opens none itself. The
            // objects after a repeated or excluded marker therefore belong to no printed section.
            if (collecting >= 0) {
                m_sections[collecting].lastObject = static_cast<int16_t>(index - 1);
                m_sections[collecting].lastLine = static_cast<int16_t>(descriptor.top - 1);
                collecting = -1;
            }
            if (number == SectionEndOfLayout)
                break;
            // Set for repeated and excluded sections too, unlike collecting, so their objects are
            // still scanned for columns.
            owner = number;
            bool excluded = noTotals && number >= SectionFirstSubtotal && number <= SectionTotals;
            // The first marker of a number wins. With noTotals the subtotal and total sections are
            // never marked present, which also leaves FillMissingSubtotals nothing to copy.
            if (!m_sections[number].present && !excluded) {
                RegisterSection(number, index, descriptor.top, descriptor);
                collecting = number;
            }
            continue;
        }
        if (descriptor.type == ObjectTypeEntry && descriptor.on.Test(OptionTotalled) &&
            !descriptor.variable.IsUnset()) {
            // A variable totalled in several objects gets one column, with the kind of the first;
            // a kind outside the range from TotalSum to TotalMaximum counts as a sum.
            bool known = false;
            for (TotalColumn& column : m_totalColumns)
                known = known || column.source.Equals(descriptor.variable, true);
            if (!known) {
                int16_t kind = static_cast<int16_t>(it.GetColumn39());
                RegisterTotalsColumn(descriptor, kind < TotalSum || kind > TotalMaximum ? TotalSum : kind);
            }
            RegisterValueColumns(descriptor.variable, nullptr, 0, true);
        }
        bool inTotals = owner >= SectionFirstSubtotal && owner <= SectionTotals;
        // Subtotals print after the next record has been read, so what their fields and texts
        // refer to needs a column that keeps the previous record's value.
        if (inTotals && (descriptor.type == ObjectTypeEntry || descriptor.type == 6 ||
                         descriptor.type == ObjectTypeText)) {
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            it.GetObjectText(kind, bytes, length);
            RegisterValueColumns(descriptor.variable, bytes, length, true);
        }
        if (index == 1 && descriptor.type == ObjectTypeEntry && descriptor.on.Test(OptionCalculated))
            m_recordCalculationIndex = index;
    }
}

// Reads the variable once, just to learn its type. Number and integer add up exactly and anything
// else in floating point; a number also passes on its decimals.
void ReportInstance::RegisterTotalsColumn(const ObjectDescriptor& descriptor, int16_t kind) {
    TotalColumn column;
    column.source.Init();
    column.source.CopyFrom(descriptor.variable);
    column.kind = kind;
    FullValueCell value;
    GetVariableValue(column.source, TypeAsStored, 0, value, false);
    column.floating = value.Type() != TypeNumber && value.Type() != TypeInteger;
    if (value.Type() == TypeNumber)
        column.decimals = static_cast<int16_t>(value.Subtype() & SubtypeDecimalsMask);
    value.Release();
    m_totalColumns.push_back(std::move(column));
    if (kind == TotalAverage) {
        TotalColumn counter;
        counter.source.Init();
        counter.kind = TotalCount;
        // Set before the counter is pushed, while back() is still the average and size() is the
        // index the counter will get: an average at index 1 makes the size 2, and the counter
        // lands at 2.
        m_totalColumns.back().countColumn = static_cast<int32_t>(m_totalColumns.size());
        m_totalColumns.push_back(std::move(counter));
    }
}

// Registers the variable itself, then the variables named in a compiled calculation or text. Those
// go through a recursive call with direct false, so built-in variables named inside a text get no
// column, whereas one that an object shows directly does.
void ReportInstance::RegisterValueColumns(const VariableReference& reference, const uint8_t* compiled,
                                          int32_t length, bool direct) {
    // Adds a variable once only. The two cells are allocated on their own, so they keep their
    // addresses when the column list grows.
    auto add = [this](const VariableReference& variable) {
        for (ValueColumn& column : m_valueColumns)
            if (column.source.Equals(variable, true))
                return;
        ValueColumn column;
        column.source.Init();
        column.source.CopyFrom(variable);
        column.previous = std::make_unique<FullValueCell>();
        column.saved = std::make_unique<FullValueCell>();
        m_valueColumns.push_back(std::move(column));
    };
    bool hash = IsHashGroup(reference.m_group);
    if (hash && direct && reference.m_group != GroupConstants &&
        reference.m_field == HashSortFieldReference) {
        // The reference shows a sort field: the fields themselves keep the
        // previous record's values while a subtotal prints.
        for (int16_t level = 1; level <= m_levelCount; ++level)
            if (!m_levels[level].reference.IsUnset())
                RegisterValueColumns(m_levels[level].reference, nullptr, 0, true);
    } else if (hash) {
        // Stored under group 100 whichever group it was named by, so the same built-in variable
        // never gets two columns. Constants don't change between records and get none.
        if (direct && reference.m_group != GroupConstants) {
            VariableReference asGroup100;
            asGroup100.Init();
            asGroup100.CopyFrom(reference);
            asGroup100.m_group = GroupHashVariables;
            add(asGroup100);
            asGroup100.Clear();
        }
    } else if (!reference.IsUnset()) {
        add(reference);
    }
    if (compiled == nullptr)
        return;
    // Steps from element to element and not byte by byte, so that the contents of a longer element
    // are not taken for a reference.
    for (int32_t at = 0; at < length;) {
        int32_t end = CalculationElementEnd(compiled, length, at);
        if (compiled[at] >= CalculationFirstReference) {
            VariableReference named;
            named.Init();
            int32_t tokenEnd = length;
            if (named.DecodeToken(m_dataAddress, compiled, at, tokenEnd))
                RegisterValueColumns(named, nullptr, 0, false);
            named.Clear();
        }
        // An element end that does not move forward still advances one byte, so the loop comes to
        // an end.
        at = end > at ? end : at + 1;
    }
}

// Points the built-in sort field reference at the field of this level. A level out of range or
// without a field leaves the reference as it was.
void ReportInstance::ReferToSortField(int16_t level) {
    if (level < 1 || level > m_levelCount || m_levels[level].reference.IsUnset())
        return;
    VariableReference variable = HashVariable(m_dataAddress, HashSortFieldReference);
    if (DataSession* session = CurrentDataSession(); session != nullptr)
        session->SetFieldReference(variable, m_levels[level].reference);
    variable.Clear();
}

// A subtotal without a layout of its own borrows the nearest higher one, in the end that of the
// totals. Going down from the last subtotal lets each borrow from a neighbour that has just been
// filled: with only the totals laid out, every subtotal gets a copy of them.
void ReportInstance::FillMissingSubtotals() {
    for (int16_t s = SectionLastSubtotal; s >= SectionFirstSubtotal; --s) {
        if (m_sections[s].present)
            continue;
        for (int16_t higher = static_cast<int16_t>(s + 1); higher <= SectionTotals; ++higher) {
            if (m_sections[higher].present) {
                m_sections[s] = m_sections[higher];
                m_sections[s].totalsRow = 0;
                break;
            }
        }
    }
}

// Numbers the rows from the deepest level up, with the totals last. Subtotals on levels 1 and 3
// give level 3 row 1, level 1 row 2 and the totals row 3. Rows count from 1, so each column gets
// one accumulator more than there are rows.
void ReportInstance::AssignTotalsRows() {
    int16_t row = 0;
    for (int16_t level = ReportSortLevels; level >= 1; --level) {
        if (level > m_levelCount || m_levels[level].subtotal == 0)
            continue;
        // Level 1 lies just before the totals and deeper levels lie further down, hence the
        // subtraction.
        m_sections[SectionTotals - level].totalsRow = ++row;
        RegisterValueColumns(m_levels[level].reference, nullptr, 0, true);
    }
    m_sections[SectionTotals].totalsRow = ++row;
    m_totalsRows = row;
    for (TotalColumn& column : m_totalColumns)
        column.rows.assign(static_cast<size_t>(row) + 1, Accumulator());
}

// A line is as high as its tallest font: objects in 10 and 14 points give the height of the 14.
// Graphic objects and those with flag 26 don't count, so a line holding nothing else gets the
// height of an empty one.
void ReportInstance::ComputeLineHeights() {
    ClassObjectIterator& it = *m_objects;
    int32_t empty = PointsToVertical(EmptyLinePoints);
    bool seen[ReportLineCount] = {};
    bool marker[ReportLineCount] = {};
    for (int16_t& height : m_lineHeights)
        height = 0;
    int32_t count = it.FieldCount();
    for (int16_t index = 1; index <= count; ++index) {
        it.SeekIndex(index);
        int16_t type = it.ObjectType();
        int32_t line = it.GetColumn(ObjectColumnTop);
        if (line < 0 || line >= ReportLineCount)
            continue;
        if (type == ObjectTypeSection) {
            marker[line] = true;
            continue;
        }
        if (!ClassObjectIterator::SupportsAppearance(type, true, AppearanceFont) || it.TestFlag26())
            continue;
        if (type >= ObjectTypeFirstBackground && type != ObjectTypeText)
            continue;
        StyleValue style;
        it.GetAppearance(AppearanceFont, style);
        FontSpec font{};
        style.GetFontSpec(font, it.GetClassAddress().m_library, true);
        m_lineHeights[line] = std::max(m_lineHeights[line], LineHeight(font, 0));
        seen[line] = true;
    }
    for (int line = 0; line < ReportLineCount; ++line) {
        // A marker takes precedence: its line has no height even when other objects stand on it.
        if (marker[line])
            m_lineHeights[line] = 0;
        else if (!seen[line])
            m_lineHeights[line] = static_cast<int16_t>(empty);
    }
}

// ---------------------------------------------------------------------------
// Sections and pages

int32_t ReportInstance::ColumnOffset() const {
    // Zero in a single-column report; with columns 300 wide, the third one (index 2) starts at
    // 600.
    return multiColumn ? static_cast<int32_t>(columnIndex) * columnWidth : 0;
}

// Reads an object on first use and keeps it for the run. The entries are held by pointer, so a
// reference given out stays valid when the cache is resized. Callers may be in the middle of a
// walk with the same iterator, so its index is saved and restored.
const ReportObject& ReportInstance::LoadObject(int16_t index) {
    size_t at = static_cast<size_t>(std::max<int16_t>(index, 0));
    if (at >= m_objectCache.size())
        m_objectCache.resize(std::max<size_t>(at + 1, static_cast<size_t>(m_objects->FieldCount()) + 1));
    std::unique_ptr<ReportObject>& entry = m_objectCache[at];
    if (entry)
        return *entry;
    entry = std::make_unique<ReportObject>();
    ClassObjectIterator& it = *m_objects;
    int16_t current = it.CurrentIndex();
    if (it.SeekIndex(index)) {
        it.GetObjectDescriptor(entry->descriptor, false);
        entry->type = entry->descriptor.type;
        entry->variable.Init();
        // A variable tied to an owner object is not copied here and so is not read through a kept
        // way.
        entry->readThroughWay = entry->descriptor.variable.m_ownerObject == nullptr;
        if (entry->readThroughWay)
            entry->variable.CopyFrom(entry->descriptor.variable);
        entry->line = static_cast<int16_t>(it.GetColumn(ObjectColumnTop));
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(entry->textKind, bytes, length);
        if (bytes != nullptr && length > 0)
            entry->text.assign(bytes, bytes + length);
        it.GetLimitedText(entry->picture, true);
        Library* library = it.GetClassAddress().m_library;
        StyleValue value;
        it.GetAppearance(AppearanceFont, value);
        value.GetFontSpec(entry->font, library, true);
        it.GetAppearance(AppearanceStyleByte, value);
        entry->style = value.GetByteKind8();
        bool kind13 = (it.GetColumn(ObjectColumnOptions) & ObjectOptionNew) != 0;
        it.GetAppearance(kind13 ? AppearanceColour13 : AppearanceForeground, value);
        entry->colour = kind13 ? value.GetColourKind13(library) : value.GetForeColour(library);
        it.GetAppearance(AppearanceAlignment, value);
        // An object that has no alignment of its own yields another kind of value, and counts as
        // 0.
        entry->alignment = value.kind == AppearanceAlignment ? value.a : 0;
    } else {
        // Line -1 lies before every printed line, so PrintLines passes over the entry.
        entry->line = -1;
    }
    it.SeekIndex(current);
    return *entry;
}

// The answer is worked out once per section: a negative value means not looked at yet, after that
// it is 0 or 1. The search stops at the first graphic object with alignment 3.
bool ReportInstance::HasStretchingObjects(int16_t section) {
    ReportSection& entry = m_sections[section];
    if (entry.stretching < 0) {
        entry.stretching = 0;
        int32_t last = std::min<int32_t>(entry.lastObject, m_objects->FieldCount());
        for (int32_t index = entry.firstObject; index <= last && entry.stretching == 0; ++index) {
            const ReportObject& object = Object(static_cast<int16_t>(index));
            if (object.type > ObjectTypeText && object.type < ObjectTypeSection && object.alignment == 3)
                entry.stretching = 1;
        }
    }
    return entry.stretching != 0;
}

// Returns the first level that sorts by the variable, or 0 when none does.
int16_t ReportInstance::SortLevelOf(const VariableReference& reference) const {
    for (int16_t n = 1; n <= m_levelCount; ++n)
        if (!m_levels[n].reference.IsUnset() && m_levels[n].reference.Equals(reference, false))
            return n;
    return 0;
}

int16_t ReportInstance::FooterHeightForPage() const {
    return pageNumber > 1 || m_footerOnFirstPage ? m_footerHeight : 0;
}

void ReportInstance::LayOutFrame(int32_t pageIndex, int16_t headerHeight) {
    OpenPageFrame(pageIndex, headerHeight, FooterHeightForPage());
}

// m_pageOffset is the gap between the printed page number and the index in the page store: with an
// offset of 1, a move to page index 3 gives page number 4.
void ReportInstance::UpdatePageNumber() {
    pageNumber = PositionPage(position) + m_pageOffset;
}

// Works in a fixed order: placement relative to what was printed, then the page break, then
// absolute placement on the page that resulted. Right behind a page header the first two are left
// out, so a section starts directly below the header and cannot break the page again at once.
void ReportInstance::PositionSection(int16_t section, int16_t breakMode, int16_t positionMode, int16_t room,
                                     int16_t offset) {
    int32_t y = PositionVertical(position);
    if (m_lastSection != SectionPageHeader || section == SectionPageHeader) {
        if (section == SectionRecord && m_lastSection == SectionRecord && m_spacingWhenConsecutive) {
            positionMode = PositionBelowCurrent;
            offset = recordSpacingUnits;
        }
        if (positionMode == PositionBelowPrevious)
            y = std::max(0, lastSectionPosition + offset);
        else if (positionMode == PositionBelowCurrent)
            y += offset;
        position = MakePosition(PositionPage(position), y);
        // The page header, the report heading and the footer are never
        // split: a marker inside them breaks no page.
        bool inUnsplit = section == SectionPositionMarker && IsUnsplitSection(m_printingSection);
        // With a body of 700, a footer of 24 and a room of 50, a break happens once y is above
        // 626.
        if (!inUnsplit && (breakMode == BreakAlways ||
                           (breakMode == BreakWhenNoRoom && bodyHeight - m_footerHeight < room + y))) {
            NewPage(section);
            // NewPage moves the position, so the height worked out before the break no longer
            // holds.
            y = PositionVertical(position);
        }
    }
    // Continuous output has no page bottom to measure from, so absolute placement is ignored
    // there.
    if (!continuous) {
        if (positionMode == PositionFromTop)
            y = offset;
        else if (positionMode == PositionFromBottom)
            y = offset > bodyHeight ? 0 : bodyHeight - offset;
    }
    // The base from which the next section with PositionBelowPrevious measures its offset.
    lastSectionPosition = static_cast<int16_t>(y);
    position = MakePosition(PositionPage(position), y);
}

// Ends the page and prints the next one's header, or returns to a page already begun. The latter
// happens with columns: the first column may have run on to the next page, and a later one starts
// again on the earlier page and follows it.
void ReportInstance::NewPage(int16_t cause) {
    bool lastColumn = !multiColumn || columnIndex >= columnCount - 1;
    // Only the last column closes a page with a footer, since the others still have to print on
    // it. Leaving out the footer as cause keeps a footer that breaks the page from printing itself
    // again.
    if ((pageNumber >= 2 || (pageNumber >= 1 && m_footerOnFirstPage)) && lastColumn &&
        cause != SectionPageFooter)
        PrintSection(SectionPageFooter);
    if (continuous) {
        EndPage();
        pageEnded = false;
        return;
    }
    int32_t next = PositionPage(position) + 1;
    if (next >= PageStoreCount)
        return;
    PageHeader& page = Page(next);
    // The page has a frame already: go on below its header without printing that again. A
    // continuation of 0 means none was recorded, so the page starts at its top.
    if (!page.IsEmpty() && page.fields.bodyHeight != 0) {
        position = page.fields.continuation != 0 ? page.fields.continuation : MakePosition(next, 0);
    } else {
        EndPage();
        // Must come before PrintSection, which derives m_pageOffset from pageNumber; a stale
        // number would be carried on as the offset.
        UpdatePageNumber();
        // A break caused by the page header itself must not print another header, or the two would
        // call each other.
        if (cause != SectionPageHeader) {
            if (m_sections[SectionPageHeader].present) {
                PrintSection(SectionPageHeader);
                int32_t index = PositionPage(position);
                // Recorded once the header is printed, so that later columns reaching this page
                // start below it.
                Page(index).fields.continuation = position;
                LayOutFrame(index, static_cast<int16_t>(PositionVertical(position)));
            } else {
                LayOutFrame(PositionPage(position), 0);
                pageEnded = false;
                // Even without a header layout the page counts as just headed, so that the next
                // section starts at the top with no offset and no further break.
                m_lastSection = SectionPageHeader;
                PrintItemHeader top;
                AddPrintItem(top, nullptr);
            }
        }
    }
    UpdatePageNumber();
}

// Moves below the longest column of the row and goes back to the first column. Taking the larger
// position relies on one on a later page being the greater number.
void ReportInstance::EndColumnRow() {
    if (!multiColumn)
        return;
    if (columnIndex > 0 || m_columnRowOpen) {
        columnIndex = 0;
        position = std::max(position, m_columnRowEnd);
    }
    m_columnRowOpen = false;
}

// Starts a page if the last one has ended, places the section, prints its lines and moves below
// its lowest object. It can re-enter itself through NewPage for headers and footers.
void ReportInstance::PrintSection(int16_t section) {
    if (section == SectionPageHeader || section == SectionReportHeading) {
        // These two are printed while a page is being started: clearing the flag first keeps them
        // from starting it once more.
        pageEnded = false;
    } else if (pageEnded) {
        // Continuous output prints its page header at the start only; later page ends are simply
        // passed over.
        if (continuous && pageNumber >= 1) {
            pageEnded = false;
        } else {
            ++pageNumber;
            m_pageOffset = pageNumber - PositionPage(position);
            int32_t end = position;
            if (pageNumber == 1 && m_sections[SectionReportHeading].present) {
                PrintSection(SectionReportHeading);
                end = position;
            }
            PrintSection(SectionPageHeader);
            // The header must not pull the position back above the end of the report heading.
            position = std::max(position, end);
            LayOutFrame(PositionPage(position), static_cast<int16_t>(PositionVertical(position)));
            pageEnded = false;
        }
    }
    m_pageOffset = pageNumber - PositionPage(position);
    ReportSection& entry = m_sections[section];
    if (!entry.present) {
        // A missing header still counts as printed, for the placement rules of the next section.
        if (section == SectionPageHeader)
            m_lastSection = SectionPageHeader;
        return;
    }
    // The later columns of a row take the position of the first, without placement or a break
    // check of their own, so that the records line up.
    bool rowOpen = multiColumn && section == SectionRecord && columnIndex > 0;
    if (!rowOpen) {
        PositionSection(section, entry.breakMode, entry.positionMode, entry.room, entry.offset);
        columnRowPosition = position;
    } else {
        position = columnRowPosition;
    }
    int32_t start = position;
    lowestBottom = position;
    {
        // Restored on leaving the block, because a page break inside the lines prints other
        // sections that set it too.
        ScopedValue<int16_t> printing(m_printingSection, section);
        PrintLines(section, start);
    }
    position = std::max(position, lowestBottom);
    if (HasStretchingObjects(section))
        CloseStretchItems(start, position, section);
    // The position returns to the top of the row for the next column while m_columnRowEnd keeps
    // the longest one. With three columns the index goes 1, 2, 3, and at 3 the row is closed.
    if (section == SectionRecord && multiColumn) {
        m_columnRowEnd = std::max(m_columnRowEnd, position);
        m_columnRowOpen = true;
        position = columnRowPosition;
        ++columnIndex;
        if (columnIndex >= columnCount)
            EndColumnRow();
    }
    // After a subtotal or total a new group begins, so its headings have to be printed.
    if (section >= SectionFirstSubtotal && section <= SectionTotals)
        m_headingsDue = true;
    UpdatePageNumber();
    m_lastSection = section;
}

// Prints line by line: collect the line's objects, handle markers and suppression, make room, then
// output. A position marker moves start, so that the caller closes stretching objects only from
// the last marker on.
void ReportInstance::PrintLines(int16_t section, int32_t& start) {
    ClassObjectIterator& it = *m_objects;
    const ReportSection entry = m_sections[section];
    int32_t count = std::min<int32_t>(it.FieldCount(), entry.lastObject);
    int16_t index = entry.firstObject;
    bool unsplit = IsUnsplitSection(section);
    for (int16_t line = entry.firstLine; line <= entry.lastLine && line < ReportLineCount; ++line) {
        // The objects of this line, in list order (the list is sorted by line).
        LineObjects objects;
        // The index carries on from line to line, so each object is looked at in one pass; those
        // on lines before the section's first are stepped over.
        while (index <= count) {
            int32_t at = Object(index).line;
            if (at > line)
                break;
            if (at == line)
                objects.push_back(index);
            ++index;
        }
        bool skipLine = false, skipRest = false;
        // Suppression is settled for the whole line before any of its objects is output, as a
        // printed item would not be taken back.
        for (int16_t object : objects) {
            it.SeekIndex(object);
            const ObjectDescriptor& descriptor = Object(object).descriptor;
            if (descriptor.type == ObjectTypeSection && descriptor.section[0] == SectionPositionMarker) {
                position = std::max(position, lowestBottom);
                if (HasStretchingObjects(section))
                    CloseStretchItems(start, position, section);
                // Lines of this section came after the page header: the
                // marker positions relative to them.
                if (m_lastSection == SectionPageHeader && section != SectionPageHeader)
                    m_lastSection = section;
                PositionSection(SectionPositionMarker, descriptor.section[1], descriptor.section[2],
                                static_cast<int16_t>(ThousandthsToVertical(descriptor.section[3])),
                                static_cast<int16_t>(ThousandthsToVertical(descriptor.section[4])));
                m_lastSection = SectionPositionMarker;
                start = position;
                lowestBottom = position;
                continue;
            }
            if (descriptor.type == ObjectTypeEntry && descriptor.on.Test(ReportOptionSkipEmpty)) {
                FullValueCell value;
                bool styled = false;
                uint32_t colour = 0;
                // Called with format false, since only the suppression code matters here; the
                // value is released at once.
                int16_t code = EvaluateReportField(*this, it, descriptor, false, value, styled, colour);
                value.Release();
                if (code != 0) {
                    skipLine = true;
                    // Code 1 drops this line alone; 2 and 3 both contain bit 2 and end the section
                    // as well.
                    skipRest = skipRest || (code & 2) != 0;
                }
            }
        }
        if (skipRest)
            break;
        // A suppressed line takes no height, so the next one moves up into its place.
        if (skipLine)
            continue;
        // With a body of 700, a footer of 24 and a line of 12, a line may start at 664 at the
        // latest. Marker lines have height 0 and never break a page.
        int32_t height = m_lineHeights[line];
        if (!unsplit && height > 0 && bodyHeight - m_footerHeight < height + PositionVertical(position))
            NewPage(section);
        int32_t lineTop = position;
        lowestBottom = std::max(lowestBottom, lineTop);
        bool endSection = false;
        // A run of floating objects aligned right or centred goes from right
        // to left, so that each moves by what the ones right of it left.
        for (size_t n = 0; n < objects.size();) {
            auto floatsLeft = [&](size_t k) {
                const ReportObject& object = Object(objects[k]);
                return object.descriptor.on.Test(ReportOptionFloating) &&
                       (object.alignment == 1 || object.alignment == 2);
            };
            size_t end = n;
            while (end < objects.size() && floatsLeft(end))
                ++end;
            // In a line a, b, c where b and c float, the order becomes a, c, b. A single floating
            // object needs no turning.
            if (end > n + 1)
                std::reverse(objects.begin() + static_cast<std::ptrdiff_t>(n),
                             objects.begin() + static_cast<std::ptrdiff_t>(end));
            n = end > n ? end : n + 1;
        }
        // Graphic objects first, then fields and texts.
        for (int pass = 0; pass < 2 && !endSection; ++pass) {
            for (size_t n = 0; n < objects.size() && !endSection; ++n) {
                int16_t type = Object(objects[n]).type;
                bool graphic = type > ObjectTypeText && type < ObjectTypeSection;
                if (type == ObjectTypeSection || graphic != (pass == 0))
                    continue;
                // Each object starts at the top of the line again, because the one before has
                // moved the position; lowestBottom keeps the deepest point reached.
                position = lineTop;
                it.SeekIndex(objects[n]);
                int16_t code = OutputReportObject(*this, section, objects[n], it);
                lowestBottom = std::max(lowestBottom, position);
                if ((code & 2) != 0)
                    endSection = true;
            }
        }
        // Shifts left by floating objects hold within one line only.
        leftShift = rightShift = 0;
        // The next line follows after the fixed line height, even when a field ran on further
        // down. Only the end of the section or a position marker moves below such a field, by way
        // of lowestBottom.
        position = MakePosition(PositionPage(lineTop), PositionVertical(lineTop) + height);
        lowestBottom = std::max(lowestBottom, position);
        if (endSection)
            break;
        if (DataSession* session = CurrentDataSession(); session != nullptr && session->StopRequested())
            stopped = true;
        // A page header is printed to its end even when a stop is pending; other sections leave
        // after the current line.
        if (section != SectionPageHeader) {
            if (stopped)
                break;
            // At most once a tick, as the break test of loops: the lines
            // of a tick share one poll, and a stop is seen within it.
            if (SharedIdleWait(m_linePollsUnread, false, LinePollTicks)) {
                // A stop found by this poll also marks the output as incomplete, which the
                // session's stop request above does not do here.
                stopped = true;
                complete = false;
                break;
            }
        }
    }
}
