/*
 * Reads window, report and search classes stored in the older library format and rebuilds them as
 * current classes. A record is opened from an old library or attached as a block, and its bytes
 * are turned and its characters translated in place. After that the reading methods treat it as
 * plain little records: a header, fixed-size entries, and texts reached by offset. Both
 * ConvertToClass methods walk the entries and feed each one to a target iterator or line reader,
 * then save. For window and report classes the walk is held in m_object, the current object that
 * Describe, GetAppearance and TextKind read.
 */
#include "windows/old_class_definition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "data/context/variable_reference.h"
#include "library/content/line_item_reader.h"
#include "library/content/old_search_record.h"
#include "library/library_errors.h"
#include "library/manage/style_value.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

constexpr uint8_t NewRecordVersion = 3;

// Window class header.
constexpr int32_t CountOffset = 24;
// The background objects stand first in the array, so this count also marks where the others
// begin.
constexpr int32_t BackgroundCountOffset = 26;
constexpr int32_t StyleOffset = 28;
constexpr int32_t FurtherFlagsOffset = 30;
constexpr int32_t WindowRectOffset = 32;
constexpr int32_t ColourOffset = 42;
// Two single bytes rather than a word, which is why ConvertOwnSections leaves offset 44 out of the
// words it turns.
constexpr int32_t GridSizesOffset = 44;
constexpr int32_t GridFlagsOffset = 46;
constexpr int16_t DefaultGridSize = 16;
// Report class header.
constexpr int32_t PageValuesOffset = 26;
constexpr int32_t SeveralColumnsOffset = 34;
constexpr int32_t ColumnCountOffset = 36;
constexpr int32_t ExportFlagOffset = 38;
constexpr int32_t RepeatCountOffset = 39;
constexpr int32_t ColumnWidthOffset = 40;
constexpr int32_t NoTotalsOffset = 42;
constexpr int32_t ExportKindOffset = 43;
constexpr int32_t MainVariableOffset = 44;
// Entries of single bytes: two for the variable and four flags. The 54 bytes up to
// LayoutSizesOffset have room for nine of them, and having no words they are not turned.
constexpr int32_t SortEntriesOffset = 46;
constexpr int32_t SortEntrySize = 6;
constexpr int32_t LayoutSizesOffset = 100;
constexpr int32_t LayoutFlagsOffset = 104;
constexpr int32_t ListVariableOffset = 106;
constexpr int16_t DefaultReportLayoutWidth = 200, DefaultReportLayoutHeight = 12;
constexpr int16_t DefaultColumnCount = 1, DefaultRepeatCount = 1, DefaultColumnWidth = 3500;
// Read as a word with the group in the high byte and the field in the low one, 255 is group 0,
// field 255.
constexpr int16_t DefaultMainVariable = 255;

// Object entry.
constexpr int32_t ObjectLeft = 0, ObjectTop = 2, ObjectWidth = 4, ObjectHeight = 6, ObjectGroup = 8,
                  ObjectField = 9, ObjectType = 10, ObjectSubType = 11, ObjectColours = 12,
                  ObjectPointOffset = 13, ObjectAttribute = 14, ObjectFlags = 16, ObjectTextOffset = 18;

// Texts.
constexpr uint16_t LongTextMark = 0xFFFF;
// Two of these bytes at the start of a text mean that a 4-byte value follows instead of
// characters.
constexpr uint8_t ValueTextMark = 0xFF;

// Object types of the older format.
constexpr int16_t OldTypeEntry = 0, OldTypePushButton = 3, OldTypeStyledButton = 4, OldTypeList = 5,
                  OldTypeText16 = 16, OldTypeBox = 17, OldTypeLine = 22, OldTypeGraphic = 32,
                  OldTypeText = 33;

constexpr int16_t FirstAppearance = 1, LastAppearance = 14;
// A report object's top is counted in lines of this many points.
constexpr int16_t LineHeightPoints = 12;

// The cast brings back the sign: a stored 0xFFFE becomes -2, which matters for heights, where a
// negative number counts lines.
int16_t Read16(const uint8_t* at) {
    return static_cast<int16_t>(ReadOld16(at, false));
}

// ---- What Describe reads, as tables ----

// One flag bit that turns an option on (and, with clears, off).
struct FlagOption {
    int8_t bit;
    int8_t option;
    // Needed for an option that is already on before the table is applied, as 31 and 34 are
    // through WindowFieldAlways; a clear bit then takes it off again.
    bool clears = false;
};

// One row serves up to three types; -1 fills the unused places and matches nothing, because types
// are read from an unsigned byte.
struct TypeDescription {
    int16_t types[3];
    std::vector<int16_t> supported;
    std::vector<FlagOption> options;
};

// Window classes, every field.
const std::vector<FlagOption> WindowFieldOptions = {{0, 17}, {4, 26}, {13, 27}};
// Turned on for a window field before its own row is applied, so that a row can still remove them.
constexpr int16_t WindowFieldAlways[] = {31, 34};

const std::vector<TypeDescription>& WindowTypeDescriptions() {
    static const std::vector<TypeDescription> table = {
        {{0, -1, -1},
         {2, 10, 11, 17, 18, 27, 28, 29, 30, 31, 32},
         {{6, 28}, {7, 29}, {8, 30}, {9, 31, true}, {10, 32}}},
        {{1, 2, -1}, {2, 10, 11, 17, 27, 43}, {{14, 43}}},
        {{3, -1, -1}, {2, 10, 17, 33, 34, 35, 36, 43}, {{11, 33}, {12, 34, true}, {13, 35}, {14, 43}}},
        {{4, -1, -1}, {2, 17, 33, 34, 35, 36, 40}, {{11, 33}, {12, 34, true}, {13, 35}, {6, 40}}},
        {{5, -1, -1}, {2, 10, 11, 17, 42, 38}, {{6, 42}, {7, 38}}},
        {{8, 9, -1}, {2, 10, 11, 17, 42}, {{6, 42}}},
        {{6, -1, -1}, {2, 11, 17, 37, 38, 39}, {{7, 38}, {8, 39}, {6, 37}}},
        {{7, -1, -1}, {2, 10, 17, 41}, {}},
        {{10, -1, -1}, {2, 10, 11, 43}, {}},
    };
    return table;
}

const std::vector<TypeDescription>& ReportTypeDescriptions() {
    static const std::vector<TypeDescription> table = {
        {{0, -1, -1},
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23},
         {{1, 13}, {3, 15}, {4, 16}, {5, 17}, {6, 18}, {7, 19}, {8, 20}, {9, 21}}},
        {{6, -1, -1}, {11, 12, 23, 24}, {{1, 24}}},
    };
    return table;
}

// Returns null for a type without a row; Describe then leaves out the options a row would have
// given.
const TypeDescription* DescriptionOf(const std::vector<TypeDescription>& table, int16_t type) {
    for (const TypeDescription& entry : table)
        for (int16_t t : entry.types)
            if (t == type)
                return &entry;
    return nullptr;
}

// Bits are counted from 0. With WindowFieldOptions and flags 0x0011, bits 0 and 4 are set, so
// options 17 and 26 go on; bit 13 is clear, but its entry does not clear, so option 27 stays as it
// was.
void ApplyOptions(const std::vector<FlagOption>& options, uint16_t flags, BitSet& on) {
    for (const FlagOption& option : options) {
        if ((flags & (1u << option.bit)) != 0)
            on.Add(option.option);
        else if (option.clears)
            on.Remove(option.option);
    }
}

bool IsWindowField(int16_t type) {
    return (type >= 0 && type <= 10) || type == OldTypeText16 || type == OldTypeLine;
}

// The text kind of an object's text by its type.
uint8_t TextKindOf(int16_t type, uint16_t flags, bool report) {
    // The kind decides how a text's characters are translated and converted, so ConvertOwnSections
    // and TextKind both take it from here and cannot disagree.
    switch (type) {
    case 0:
        // The calculation bit differs by class: bit 2 in a report, bit 4 in a window, where bits 2
        // and 3 hold the sub-kind instead.
        return (flags & (report ? 0x4 : 0x10)) != 0 ? 1 : 0;
    case 1:
    case 2:
    case 3:
    case 7:
        return 0;
    case 5:
    case 8:
    case 9:
        return 1;
    case 10:
    case 16:
        return 14;
    default:
        return 16;
    }
}

} // namespace

// ---- OldClassDefinition ----

int16_t OldClassDefinition::OpenFromOldLibrary(OldLibraryReader& reader, int32_t item) {
    m_object = 0;
    return OpenRecord(reader, item, OldObjectSize, m_report ? OldReportKind : OldWindowKind,
                      m_report ? OldReportHeaderLength : OldWindowHeaderLength);
}

// Whether the holder was empty is settled before Attach is given it. An empty holder gets a new
// header, while an existing record with a shorter header than its kind needs is refused as
// damaged. On failure m_block is dropped, so the object is not left attached to a record that was
// turned down.
int16_t OldClassDefinition::AttachBlock(MemoryBlock& holder, Library* library) {
    m_object = 0;
    m_entry = -1;
    int16_t code = 0;
    bool fresh = holder.Data() == nullptr || holder.Capacity() == 0;
    int16_t header = m_report ? OldReportHeaderLength : OldWindowHeaderLength;
    Attach(holder, library, OldObjectSize, m_report ? OldReportKind : OldWindowKind, header, &code);
    if (code == 0 && fresh)
        code = InitHeader();
    else if (code == 0 && HeaderLength() < header)
        code = LibraryRecordDamaged;
    if (code != 0)
        m_block = nullptr;
    return code;
}

// Writes the defaults a new report needs and ends with no objects. Layout sizes get no default
// here; ConvertToClass supplies them when it finds none.
int16_t OldClassDefinition::InitHeader() {
    if (!HasBlock())
        return LibraryRecordDamaged;
    int16_t header = m_report ? OldReportHeaderLength : OldWindowHeaderLength;
    int16_t code = SectionedRecord::InitRecord(*m_block, NewRecordVersion,
                                               m_report ? OldReportKind : OldWindowKind, header);
    if (code != 0)
        return code;
    uint8_t* bytes = Bytes();
    if (m_report) {
        WriteOld16(bytes + ColumnCountOffset, DefaultColumnCount, false);
        bytes[RepeatCountOffset] = DefaultRepeatCount;
        WriteOld16(bytes + ColumnWidthOffset, DefaultColumnWidth, false);
        WriteOld16(bytes + MainVariableOffset, DefaultMainVariable, false);
    }
    return Resize(0);
}

// Gives 0 for a word that does not lie wholly inside the header, so a short header reads as zeros
// instead of running into the object array.
int32_t OldClassDefinition::Word(int32_t at) const {
    if (!HasBlock() || at + 2 > HeaderLength())
        return 0;
    return Read16(Bytes() + at);
}

// The stored count is held between 0 and the elements really present, so a wrong count word cannot
// lead Object past the array.
int32_t OldClassDefinition::ObjectCount() const {
    if (!HasBlock())
        return 0;
    return std::clamp<int32_t>(Word(CountOffset), 0, ElementCount());
}

int32_t OldClassDefinition::BackgroundCount() const {
    if (m_report)
        return 0;
    return std::clamp<int32_t>(Word(BackgroundCountOffset), 0, ObjectCount());
}

// Numbers start at 1: object 3 lies two entries after the header. Number 0, which m_object uses
// for no current object, gives null, as does a number above the count.
const uint8_t* OldClassDefinition::Object(int32_t n) const {
    if (n < 1 || n > ObjectCount())
        return nullptr;
    return Bytes() + HeaderLength() + static_cast<int64_t>(n - 1) * OldObjectSize;
}

uint8_t* OldClassDefinition::MutableObject(int32_t n) {
    return const_cast<uint8_t*>(Object(n));
}

// The conversion order as one sequence: window classes first the objects
// after the background ones whose type is not 16, then those of type 16,
// then the background objects; report classes in stored order.
int32_t OldClassDefinition::NextInOrder(int32_t from, int step) const {
    // The sequence is built anew at each call, so it follows the present count and types. With
    // five objects, two of them background, and object 4 of type 16, it runs 3, 5, 4, 1, 2.
    int32_t count = ObjectCount();
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(count));
    if (m_report) {
        for (int32_t n = 1; n <= count; ++n)
            order.push_back(n);
    } else {
        int32_t background = BackgroundCount();
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t n = background + 1; n <= count; ++n)
                if ((Object(n)[ObjectType] == OldTypeText16) == (pass == 1))
                    order.push_back(n);
        for (int32_t n = 1; n <= background; ++n)
            order.push_back(n);
    }
    if (order.empty())
        return 0;
    auto at = std::find(order.begin(), order.end(), from);
    // 0 is not in the sequence, so it has to be dealt with before the test for an unknown number;
    // otherwise a walk could not start. It means before the first going forward and after the last
    // going back.
    if (from == 0)
        return step > 0 ? order.front() : order.back();
    if (at == order.end())
        return 0;
    if (step > 0)
        return at + 1 == order.end() ? 0 : *(at + 1);
    return at == order.begin() ? 0 : *(at - 1);
}

// Steps first and tests afterwards, so the current object itself is not returned again. At the end
// m_object is 0, and the next call starts over from the first object. With markedOnly, objects
// without the mark bit are passed over.
bool OldClassDefinition::NextObject(bool markedOnly) {
    do
        m_object = NextInOrder(m_object, 1);
    while (m_object != 0 && markedOnly &&
           (ReadOld16(Object(m_object) + ObjectFlags, false) & OldObjectMark) == 0);
    return m_object != 0;
}

// The mirror of NextObject: from 0 it starts at the last object in conversion order, and running
// off the front leaves 0.
bool OldClassDefinition::PreviousObject(bool markedOnly) {
    do
        m_object = NextInOrder(m_object, -1);
    while (m_object != 0 && markedOnly &&
           (ReadOld16(Object(m_object) + ObjectFlags, false) & OldObjectMark) == 0);
    return m_object != 0;
}

// Changes the mark bit alone in the stored flag word and does nothing when there is no current
// object.
void OldClassDefinition::SetMarked(bool on) {
    uint8_t* object = MutableObject(m_object);
    if (object == nullptr)
        return;
    uint16_t flags = ReadOld16(object + ObjectFlags, false);
    flags = static_cast<uint16_t>(on ? flags | OldObjectMark : flags & ~OldObjectMark);
    WriteOld16(object + ObjectFlags, flags, false);
}

bool OldClassDefinition::IsPushButtonMethod(int32_t n) const {
    const uint8_t* object = Object(n);
    return object != nullptr &&
           (object[ObjectType] == OldTypePushButton || object[ObjectType] == OldTypeStyledButton);
}

// The sets and the variable are emptied first, but the plain fields are written only where the
// type has them. The caller should therefore pass a new descriptor for each object, as
// ConvertToClass does. Without a current object the sets come back empty.
void OldClassDefinition::Describe(ObjectDescriptor& out, const ItemAddress& address) const {
    out.applicable.Init512();
    out.on.Init512();
    // Clear releases what the reference may own before Init blanks it; Init alone would lose it.
    out.variable.Clear();
    out.variable.Init();
    const uint8_t* object = Object(m_object);
    if (object == nullptr)
        return;
    int16_t type = object[ObjectType];
    uint16_t flags = ReadOld16(object + ObjectFlags, false);
    out.type = type;
    out.left = Read16(object + ObjectLeft);
    out.top = Read16(object + ObjectTop);
    out.width = Read16(object + ObjectWidth);
    out.height = Read16(object + ObjectHeight);
    // A graphic packs its shape and line style into the group byte, so reading that byte as part
    // of a variable would give a false reference.
    if (type != OldTypeGraphic)
        MakeVariableReference(object[ObjectGroup], object[ObjectField], address, out.variable, false);
    auto supported = [&](std::initializer_list<int16_t> numbers) {
        for (int16_t n : numbers)
            out.applicable.Add(n);
    };
    if (!m_report) {
        if (IsWindowField(type)) {
            ApplyOptions(WindowFieldOptions, flags, out.on);
            for (int16_t n : WindowFieldAlways)
                out.on.Add(n);
        }
        // Must follow the options that are on for window fields in general. For type 0 with flags
        // 0, option 31 was just added and is removed here because bit 9 is clear.
        if (const TypeDescription* entry = DescriptionOf(WindowTypeDescriptions(), type)) {
            for (int16_t n : entry->supported)
                out.applicable.Add(n);
            ApplyOptions(entry->options, flags, out.on);
        }
        switch (type) {
        case OldTypeEntry:
            // Bits 2 and 3 as a number from 0 to 3: flags 0x0008 give 2.
            out.subKind = (flags >> 2) & 3;
            // Bit 1 marks an entered field. It turns on option 18 and also makes the calculation
            // option, 26, applicable, which the row for type 0 does not list.
            if ((flags & 0x2) != 0) {
                out.applicable.Add(26);
                out.on.Add(18);
            }
            break;
        case OldTypePushButton:
        case OldTypeStyledButton:
            out.buttonValue = object[ObjectGroup];
            break;
        case OldTypeList:
        case 8:
        case 9:
            out.listFlag = 1;
            break;
        // A line stored with left 10 and right 60 comes out 50 wide. GetPixelRect reads the same
        // two words but keeps them as an end point.
        case OldTypeLine:
            // Stored as a rectangle: the end point relative to the start.
            out.width = static_cast<int16_t>(out.width - out.left);
            out.height = static_cast<int16_t>(out.height - out.top);
            break;
        default:
            break;
        }
        // Option numbers mean something else in reports, so window classes must not reach the code
        // below.
        return;
    }
    // Bit 10 says that the object has its own vertical offset in points. The byte counts only with
    // that bit set, and GetPixelRect applies the same test.
    if ((type == OldTypeEntry || type == OldTypeText16) && (flags & 0x400) != 0)
        out.lineOffset = object[ObjectPointOffset];
    if ((flags & 0x1) != 0)
        out.on.Add(12);
    if ((flags & 0x4) != 0)
        out.on.Add(14);
    // Having a font style stands for being a text object here; types 0 and 16 are among those that
    // pass, the graphic and text markers are not.
    if (TypeHasAppearance(type, true, AppearanceFontStyle)) {
        supported({22, 27, 28, 29});
        if ((flags & 0x400) != 0)
            out.on.Add(22);
    }
    if (const TypeDescription* entry = DescriptionOf(ReportTypeDescriptions(), type)) {
        for (int16_t n : entry->supported)
            out.applicable.Add(n);
        ApplyOptions(entry->options, flags, out.on);
    }
    // The group byte holds three things. For 0xA3 the low four bits give shape 3, the next three
    // give line style 2, and the top bit turns option 35 on.
    if (type == OldTypeGraphic) {
        supported({30, 31, 32, 33, 34});
        int16_t kind = object[ObjectSubType];
        int16_t shape = object[ObjectGroup] & 0x0F;
        int16_t lineStyle = (object[ObjectGroup] >> 4) & 0x07;
        out.section[0] = kind;
        out.section[1] = shape;
        out.section[2] = lineStyle;
        out.section[3] = Read16(object + ObjectAttribute);
        out.section[4] = static_cast<int16_t>(flags & 0x7FFF);
        if ((object[ObjectGroup] & 0x80) != 0)
            out.on.Add(35);
        if (kind == 1 || kind == 16)
            supported({31, 32});
        if (kind == 2)
            supported({35});
        if (kind == 14 || kind == 17)
            supported({31, 32, 33, 34});
        if (kind == 17)
            out.on.Add(36);
        // The removals come after the additions above, which would otherwise put the options back.
        // A graphic of kind 1 with shape 0 is given option 32 and loses it here; line style 0
        // likewise takes away option 34.
        if (shape == 0 || shape == 1)
            out.applicable.Remove(32);
        if (lineStyle == 0)
            out.applicable.Remove(34);
    } else if (type == OldTypeText) {
        out.value33 = Read16(object + ObjectAttribute);
    }
}

// Tells whether an object of the type stores the appearance kind at all. The range and the two
// class rules come first: kind 10 is for windows only and the font style for reports only. So type
// 0 has kind 10 in a window and lacks it in a report, although the switch would allow it.
bool OldClassDefinition::TypeHasAppearance(int16_t type, bool report, int16_t kind) {
    if (kind < FirstAppearance || kind > LastAppearance)
        return false;
    if ((kind == 10 && report) || (kind == AppearanceFontStyle && !report))
        return false;
    // Sound only because kind has already been held to 1 to 14; without that, any unknown number
    // would count as not excluded.
    auto allBut = [kind](std::initializer_list<int16_t> excluded) {
        return std::find(excluded.begin(), excluded.end(), kind) == excluded.end();
    };
    switch (type) {
    case 0:
    case 16:
        return report ? allBut({2, 3, 4}) : allBut({3, 4});
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
        return allBut({3, 4, 9});
    case 5:
        return allBut({3, 4});
    case 6:
        return kind == 1 || kind == 2 || kind == 9;
    case 22:
        return kind == 1 || kind == 4;
    case 4:
    case 32:
    case 33:
        return false;
    default:
        return kind >= 1 && kind <= 4;
    }
}

bool OldClassDefinition::HasAppearance(int16_t kind) const {
    const uint8_t* object = Object(m_object);
    return object != nullptr && TypeHasAppearance(object[ObjectType], m_report, kind);
}

// Several kinds share one stored place: 1 and 2 the colour byte, 3, 8 and 9 the sub-type byte. The
// raw value is therefore passed on with its kind, so that UnpackAttributeWord can choose its part.
// Whether the type has the kind is not tested here; callers ask HasAppearance or
// TypeHasAppearance.
void OldClassDefinition::GetAppearance(int16_t kind, StyleValue& out) const {
    out = StyleValue();
    const uint8_t* object = Object(m_object);
    if (object == nullptr)
        return;
    uint16_t source = 0;
    switch (kind) {
    case 1:
    case 2:
        source = object[ObjectColours];
        break;
    case 3:
    case 8:
    case 9:
        source = object[ObjectSubType];
        break;
    case 10:
        source = object[ObjectPointOffset];
        break;
    default:
        source = ReadOld16(object + ObjectAttribute, false);
        break;
    }
    out.UnpackAttributeWord(kind, source);
}

// Window coordinates are taken as pixels, while report ones are scaled to the screen. The
// rectangle is then adjusted by type, put in order and moved by one. Without a current object it
// stays empty.
void OldClassDefinition::GetPixelRect(Rect& out) const {
    out.SetEmpty();
    const uint8_t* object = Object(m_object);
    if (object == nullptr)
        return;
    const ObjectScreenValues& screen = ScreenValuesOfObjects();
    int32_t horizontal = screen.horizontalDpi, vertical = screen.verticalDpi;
    int16_t type = object[ObjectType];
    uint16_t flags = ReadOld16(object + ObjectFlags, false);
    int32_t left = Read16(object + ObjectLeft), top = Read16(object + ObjectTop);
    int32_t width = Read16(object + ObjectWidth), height = Read16(object + ObjectHeight);
    // Adding 36, half of 72, rounds to the nearest pixel for positive values: 9 points at 96 dots
    // per inch are (864 + 36) / 72 = 12.
    auto points = [vertical](int32_t value) { return (value * vertical + 36) / 72; };
    int32_t right = 0;
    if (m_report) {
        left = (left * horizontal + 500) / 1000;
        right = left + (width * horizontal + 500) / 1000;
        top = (top * LineHeightPoints * vertical + 36) / 72;
        if ((type == OldTypeEntry || type == OldTypeText16) && (flags & 0x400) != 0)
            top += points(object[ObjectPointOffset]);
    } else {
        right = left + width;
    }
    // These two types are given a height of 2 whatever they store. The negative test must come
    // before the scaling of reports, since a negative height is a number of lines and not a
    // measure.
    if (type == OldTypeText || type == OldTypeGraphic) {
        height = 2;
    } else if (height < 0) {
        // Height -3 with font.b 10 at 96 dots per inch gives lines of 12 points, 16 pixels each,
        // and 48 in all.
        StyleValue font;
        GetAppearance(StyleFontSizeStyle, font);
        height = points(font.b + 2) * -height;
    } else if (m_report) {
        height = points(height);
    }
    int32_t bottom = top + height;
    auto inset = [&](int32_t dx, int32_t dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    };
    switch (type) {
    case OldTypeEntry:
        if (object[ObjectSubType] == 1)
            inset(4, 3);
        else if (object[ObjectSubType] == 2 && object[ObjectGroup] != 0)
            inset(2, 2);
        break;
    case OldTypePushButton:
        // The button's frame around its face.
        left -= 2;
        top -= 2;
        right += 1;
        bottom += 1;
        break;
    case OldTypeList:
        inset(2, 1);
        break;
    case 7:
    case 8:
    case 9:
        inset(2, 2);
        break;
    case OldTypeBox:
        inset(4, 4);
        break;
    case OldTypeLine:
        // Its width and height are the rectangle's right and bottom.
        right = width;
        // Read from the entry again because height may have been turned from lines into pixels
        // above, whereas a line needs the stored end point.
        bottom = Read16(object + ObjectHeight);
        break;
    default:
        break;
    }
    // A line may run up or to the left, and an inset can push the edges of a small object past
    // each other: a box 6 wide, inset by 4 on both sides, ends with left 4 and right 2.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    out = Rect::Make(left + 1, top + 1, right + 1, bottom + 1);
}

// Leaves out untouched for a window class, without a block or with a short header. That one test
// stands for the fixed offsets below, which are read without further checks.
void OldClassDefinition::ReadReportSettings(ReportClassSettings& out, const ItemAddress& address) const {
    if (!m_report || !HasBlock() || HeaderLength() < OldReportHeaderLength)
        return;
    const uint8_t* bytes = Bytes();
    for (int n = 0; n < 4; ++n)
        out.values[n] = Read16(bytes + PageValuesOffset + 2 * n);
    out.values[4] = bytes[RepeatCountOffset];
    out.flag6 = bytes[SeveralColumnsOffset];
    out.value7 = Read16(bytes + ColumnCountOffset);
    out.flag9 = bytes[ExportFlagOffset];
    out.value8 = Read16(bytes + ColumnWidthOffset);
    out.flag11 = bytes[NoTotalsOffset];
    out.value10 = bytes[ExportKindOffset];
    // Group and field share one word, group high: 0x0203 is group 2, field 3. The sort entries
    // below store them as two separate bytes instead. Each reference is cleared before it is made
    // again, so an earlier one is released.
    uint16_t main = ReadOld16(bytes + MainVariableOffset, false);
    out.first.Clear();
    MakeVariableReference(main >> 8, static_cast<int16_t>(main & 0xFF), address, out.first, false);
    uint16_t list = ReadOld16(bytes + ListVariableOffset, false);
    out.second.Clear();
    MakeVariableReference(list >> 8, static_cast<int16_t>(list & 0xFF), address, out.second, true);
    for (int n = 0; n < ReportSettingEntryCount; ++n) {
        const uint8_t* entry = bytes + SortEntriesOffset + SortEntrySize * n;
        out.entries[n].reference.Clear();
        MakeVariableReference(entry[0], entry[1], address, out.entries[n].reference, false);
        std::memcpy(out.entries[n].flags, entry + 2, 4);
    }
}

// A text is a 2-byte length and its characters; the mark 0xFFFF means that a 4-byte length
// follows. Offset 0 stands for no text. A text of 5 at offset 1 has its characters at 3 to 7 and
// needs a section of at least 8 bytes; anything reaching past the end is refused with null and 0.
bool OldClassDefinition::TextAt(int64_t offset, const uint8_t*& bytes, int32_t& length) const {
    bytes = nullptr;
    length = 0;
    int64_t size = SectionSize(Section::ElementData);
    if (offset <= 0 || offset + 2 > size)
        return false;
    const uint8_t* data = Bytes() + SectionStart(Section::ElementData);
    int64_t first = offset + 2;
    int64_t count = ReadOld16(data + offset, false);
    if (count == LongTextMark) {
        if (offset + 6 > size)
            return false;
        count = ReadOld32(data + offset + 2, false);
        first = offset + 6;
    }
    if (first + count > size)
        return false;
    bytes = data + first;
    length = static_cast<int32_t>(count);
    return true;
}

// Number 0 is the class title, which has no entry and sits at offset 1 of the data. The pointer
// leads into the record's own block, so it must not be used once the block has been changed or
// released.
bool OldClassDefinition::GetObjectText(int32_t n, const uint8_t*& bytes, int32_t& length) const {
    bytes = nullptr;
    length = 0;
    if (!HasBlock())
        return false;
    if (n == 0)
        return TextAt(1, bytes, length);
    const uint8_t* object = Object(n);
    return object != nullptr && TextAt(ReadOld32(object + ObjectTextOffset, false), bytes, length);
}

uint8_t OldClassDefinition::TextKind() const {
    const uint8_t* object = Object(m_object);
    if (object == nullptr)
        return 0;
    return TextKindOf(object[ObjectType], ReadOld16(object + ObjectFlags, false), m_report);
}

// Works on the bytes it is given, not on the attached block. The header and section lengths are
// read plainly, so they must already be in readable order. A false result can come after part of
// the bytes has been turned, so the caller must not go on using them.
bool OldClassDefinition::ConvertOwnSections(uint8_t* bytes, int32_t length, const CharacterTable* table,
                                            bool swap, bool toThisOrder) const {
    OrderTurn turn{swap, toThisOrder};
    int32_t header = static_cast<int16_t>(ReadOld16(bytes + SectionedHeaderLengthOffset, false));
    if (header < (m_report ? OldReportHeaderLength : OldWindowHeaderLength))
        return false;
    int64_t elements = ReadOld32(bytes + SectionedElementArrayOffset, false);
    int64_t dataSize = ReadOld32(bytes + SectionedElementDataOffset, false);
    // The element data is the last section, after the header, the elements, the entry table and
    // the entry data.
    int64_t dataStart = header + elements + ReadOld32(bytes + SectionedEntryTableOffset, false) +
                        ReadOld32(bytes + SectionedEntryDataOffset, false);
    if (dataStart + dataSize > length)
        return false;
    // The header's words.
    int32_t count = static_cast<int16_t>(turn.Word(bytes + CountOffset));
    // The product is taken in 64 bits, so a large count cannot wrap and slip under the section's
    // size.
    if (count < 0 || count * static_cast<int64_t>(OldObjectSize) > elements)
        return false;
    if (m_report) {
        // Offsets 34, 38, 39, 42 and 43 are single bytes and the sort entries from 46 hold bytes
        // only; turning them as words would exchange neighbours.
        for (int32_t at : {26, 28, 30, 32, 36, 40, 44, 100, 102, 104, 106})
            turn.Word(bytes + at);
    } else {
        int32_t background = static_cast<int16_t>(turn.Word(bytes + BackgroundCountOffset));
        if (background < 0 || background > count)
            return false;
        for (int32_t at : {28, 30, 32, 34, 36, 38, 40, 42, 46})
            turn.Word(bytes + at);
    }
    uint8_t* data = bytes + dataStart;
    // A text at an offset: its length turned and checked, its 4-byte value
    // turned, its characters translated by the kind; a text two objects
    // share is turned once.
    TurnedParts parts;
    auto convertText = [&](int64_t offset, int16_t kind) {
        bool seen = false;
        if (offset + 2 > dataSize || !parts.Begin(offset, seen))
            return false;
        // Turning the length a second time would put it back in the former order and translate the
        // characters twice.
        if (seen)
            return true;
        int64_t first = offset + 2;
        int64_t textLength = turn.Word(data + offset);
        if (textLength == LongTextMark) {
            if (offset + 6 > dataSize)
                return false;
            textLength = turn.Long(data + offset + 2);
            first = offset + 6;
        }
        if (first + textLength > dataSize || !parts.End(offset, first + textLength))
            return false;
        uint8_t* text = data + first;
        // Such a text holds a number, so its 4 bytes are turned and kept away from the character
        // table, which would alter them.
        if (textLength >= 6 && text[0] == ValueTextMark && text[1] == ValueTextMark) {
            turn.Long(text + 2);
        } else if (TranslationActive(table)) {
            table->TranslateTextRuns(text, static_cast<int32_t>(textLength), kind);
        }
        return true;
    };
    // The title has no entry pointing to it, so it is converted by its fixed offset; a data
    // section of one byte or less has none.
    if (dataSize > 1 && !convertText(1, 0))
        return false;
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* object = bytes + header + static_cast<int64_t>(n) * OldObjectSize;
        for (int32_t at : {ObjectLeft, ObjectTop, ObjectWidth, ObjectHeight, ObjectAttribute})
            turn.Word(object + at);
        uint16_t flags = turn.Word(object + ObjectFlags);
        int64_t offset = turn.Long(object + ObjectTextOffset);
        // The kind depends on the flags, so it is worked out from the value turn.Word returned and
        // not from the stored bytes, whose order depends on the direction of the turn.
        if (offset != 0 && !convertText(offset, TextKindOf(object[ObjectType], flags, m_report)))
            return false;
    }
    return true;
}

// Settings go first, then the objects one by one, and the target is saved last. If an object
// cannot be inserted, the work stops with that code and without saving, while what was already set
// stays in the target. The walk uses m_object, so the caller's current object is lost and is 0
// afterwards.
int16_t OldClassDefinition::ConvertToClass(ClassObjectIterator& target) {
    if (!HasBlock())
        return LibraryRecordDamaged;
    ItemAddress address = target.GetClassAddress();
    const uint8_t* bytes = Bytes();
    // 1. The class's own settings.
    if (!m_report) {
        uint16_t style = ReadOld16(bytes + StyleOffset, false);
        uint16_t further = ReadOld16(bytes + FurtherFlagsOffset, false);
        uint16_t colour = ReadOld16(bytes + ColourOffset, false);
        const uint8_t* rect = bytes + WindowRectOffset;
        // The casts to unsigned words keep a negative low half from spreading into the high half:
        // -1 and 5 pack to 0x0005FFFF.
        auto pack = [](int16_t low, int16_t high) {
            return static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                   (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
        };
        ClassDefinition::SetWindowRect(target, pack(Read16(rect), Read16(rect + 2)),
                                       pack(Read16(rect + 4), Read16(rect + 6)));
        // Bits 0 and 1 stay in place and bits 2 to 4 move to bits 8 to 10: style 0x000D becomes
        // 0x0301.
        uint16_t packed = static_cast<uint16_t>((style & 0x3) | (((style >> 2) & 0x7) << 8));
        uint8_t separate[6] = {
            static_cast<uint8_t>((style >> 5) & 1),    static_cast<uint8_t>((style >> 6) & 1),
            static_cast<uint8_t>((further >> 8) != 0), static_cast<uint8_t>(further & 1),
            static_cast<uint8_t>((colour >> 8) != 0),  static_cast<uint8_t>((further >> 1) & 1),
        };
        ClassDefinition::SetStyleFlags(target, packed, separate);
        ClassDefinition::SetFlag16(target, (further & 0x4) != 0);
        // The second group of four bits wins when it is not 0: colour 0x0035 gives 3, and 0x0005
        // gives 5. In the lowest group 0, 1 and 15 count as no colour.
        int32_t pattern = colour & 0xF;
        int32_t index = (colour >> 4) & 0xF;
        if (index != 0)
            ClassDefinition::SetColourProperty(target, static_cast<uint32_t>(index), false, false);
        else if (pattern != 0 && pattern != 1 && pattern != 15)
            ClassDefinition::SetColourProperty(target, static_cast<uint32_t>(pattern), false, false);
        else
            // None: the class shows white, as a class without a colour does.
            ClassDefinition::SetColourProperty(target, 0, false, false);
        ClassDefinition::SetColumn13(target, static_cast<int16_t>(further));
        const uint8_t* title = nullptr;
        int32_t titleLength = 0;
        if (GetObjectText(0, title, titleLength)) {
            MemoryBlock converted;
            ConvertOldEntryText(0, title, titleLength, address, converted);
            String255 text;
            // A longer title is cut to what the string can hold.
            text.SetBytes(converted.Data(), std::min<int32_t>(converted.Length(), text.Capacity()));
            ClassDefinition::SetTitle(target, text);
        }
        int16_t size1 = bytes[GridSizesOffset], size2 = bytes[GridSizesOffset + 1];
        // A zero second size means that no grid was stored, and then both sizes are replaced, even
        // if the first is set.
        if (size2 == 0)
            size1 = size2 = DefaultGridSize;
        uint16_t grid = ReadOld16(bytes + GridFlagsOffset, false);
        ClassDefinition::SetLayoutSettings(target, (grid & 1) != 0, (grid & 2) != 0, (grid & 4) != 0, size1,
                                           size2);
    } else {
        ReportClassSettings settings;
        ReadReportSettings(settings, address);
        WriteClassSettings(target, settings);
        int16_t size1 = Read16(bytes + LayoutSizesOffset), size2 = Read16(bytes + LayoutSizesOffset + 2);
        // The pair is replaced together here too, but by the first size: a width of 0 or less
        // discards the stored height as well.
        if (size1 <= 0) {
            size1 = DefaultReportLayoutWidth;
            size2 = DefaultReportLayoutHeight;
        }
        uint16_t flags = ReadOld16(bytes + LayoutFlagsOffset, false);
        ClassDefinition::SetLayoutSettings(target, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                                           size1, size2);
    }
    // 3. The objects in conversion order.
    m_object = 0;
    // GetAppearance, Describe and TextKind find the object through m_object, so nothing inside the
    // loop may move it.
    while (NextObject()) {
        const uint8_t* object = Object(m_object);
        int16_t type = object[ObjectType];
        int16_t code =
            target.InsertObject(type, true, Read16(object + ObjectTop), Read16(object + ObjectLeft),
                                Read16(object + ObjectHeight), Read16(object + ObjectWidth), true);
        if (code != 0) {
            m_object = 0;
            return code;
        }
        // A kind is carried over when the old type stores it and the new class supports it; asking
        // the first alone would offer the target appearances it does not have.
        for (int16_t kind = FirstAppearance; kind <= LastAppearance; ++kind)
            if (TypeHasAppearance(type, m_report, kind) &&
                ClassObjectIterator::SupportsAppearance(type, m_report, kind)) {
                StyleValue value;
                GetAppearance(kind, value);
                target.SetAppearance(value);
            }
        // Made inside the loop so that fields Describe skips for this type start at zero and do
        // not carry over from the object before.
        ObjectDescriptor descriptor;
        Describe(descriptor, address);
        bool redrawNeeded = false, reload = false, changed = false;
        target.StoreObjectDescriptor(descriptor, false, redrawNeeded, reload, changed, false);
        const uint8_t* text = nullptr;
        int32_t length = 0;
        if (GetObjectText(m_object, text, length)) {
            // One kind serves both the conversion and the storing, so the target reads the bytes
            // as what they were converted to.
            uint8_t kind = TextKind();
            MemoryBlock converted;
            ConvertOldEntryText(kind, text, length, address, converted);
            target.SetObjectText(kind, converted.Data(), converted.Length());
        }
    }
    // 4. The class saved.
    return target.Save(true);
}

// ---- OldSearchDefinition ----

namespace {

constexpr int32_t SearchCountOffset = 24;
constexpr int32_t EntryGroup = 0, EntryField = 1, EntryCriterion = 2, EntryTextOffset = 4;
// The text of an entry with this criterion is translated by runs and converted as kind 7; other
// texts are plain characters of kind 0.
constexpr uint8_t StyledTextCriterion = 8;
constexpr int16_t StyledTextKind = 7;

} // namespace

// Reads the record into the object's own block and accepts it only with the expected kind and
// exactly the expected header length, longer and shorter both being refused. The length is tested
// before the kind byte is read, since a shorter block might not contain it.
int16_t OldSearchDefinition::OpenFromOldLibrary(OldLibraryReader& reader, int32_t item) {
    m_block = nullptr;
    int16_t code = reader.ReadRecord(item, m_ownBlock, false, true);
    if (code != 0)
        return code;
    if (m_ownBlock.Length() < SectionedHeaderMinimum)
        return LibraryRecordDamaged;
    if (m_ownBlock.Data()[SectionedKindOffset] != OldEarlierSearchKind)
        return LibraryNotALibrary;
    Attach(m_ownBlock, &reader, OldEarlierSearchEntrySize, OldEarlierSearchKind, OldEarlierSearchHeaderLength,
           &code);
    if (code != 0)
        return code;
    if (HeaderLength() > OldEarlierSearchHeaderLength) {
        m_block = nullptr;
        return LibraryNotALibrary;
    }
    if (HeaderLength() < OldEarlierSearchHeaderLength) {
        m_block = nullptr;
        return LibraryNotALibrary;
    }
    bool otherOrder = InOtherOrder();
    // Called even when the order already fits, because the characters still have to be translated
    // to the Windows table.
    code = ConvertByteOrder(&StoredToWindowsTable(), otherOrder);
    if (code != 0)
        m_block = nullptr;
    return code;
}

int16_t OldSearchDefinition::AttachBlock(MemoryBlock& holder, Library* library) {
    return AttachOrMake(holder, library, OldEarlierSearchEntrySize, OldEarlierSearchKind,
                        OldEarlierSearchHeaderLength, NewRecordVersion);
}

// Held to the entries present and to the format's limit, whichever is smaller; a negative stored
// count gives 0.
int32_t OldSearchDefinition::Count() const {
    if (!HasBlock() || HeaderLength() < OldEarlierSearchHeaderLength)
        return 0;
    return std::clamp<int32_t>(Read16(Bytes() + SearchCountOffset), 0,
                               std::min<int32_t>(ElementCount(), OldEarlierSearchEntryLimit));
}

const uint8_t* OldSearchDefinition::Entry(int32_t n) const {
    if (n < 1 || n > Count())
        return nullptr;
    return Bytes() + HeaderLength() + static_cast<int64_t>(n - 1) * OldEarlierSearchEntrySize;
}

// Unlike object texts, these have a 1-byte length, so 255 is the longest. A text of 4 at offset 10
// has its characters at 11 to 14 and needs a section of at least 15 bytes. Offset 0 means no text.
bool OldSearchDefinition::GetText(int32_t n, const uint8_t*& bytes, int32_t& length) const {
    bytes = nullptr;
    length = 0;
    const uint8_t* entry = Entry(n);
    if (entry == nullptr)
        return false;
    int64_t offset = ReadOld32(entry + EntryTextOffset, false);
    int64_t size = SectionSize(Section::ElementData);
    if (offset <= 0 || offset + 1 > size)
        return false;
    const uint8_t* data = Bytes() + SectionStart(Section::ElementData) + offset;
    if (offset + 1 + data[0] > size)
        return false;
    bytes = data + 1;
    length = data[0];
    return true;
}

// Criteria 1 to 6 follow the line kinds in step, 1 giving ItemAtLeast and 6 the kind five above
// it. This relies on those six constants staying consecutive. Numbers without a meaning here, such
// as 0 and 7, give an empty line.
int16_t OldSearchDefinition::LineKindOf(uint8_t criterion) {
    if (criterion >= 1 && criterion <= 6)
        return static_cast<int16_t>(ItemAtLeast + criterion - 1);
    switch (criterion) {
    case 8:
        return LineCalculation;
    case 9:
        return LineAnd;
    case 10:
        return LineOr;
    default:
        return LineEmpty;
    }
}

void OldSearchDefinition::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    // The sections are moved first, so ConvertByteOrder takes their starts from the new layout.
    MoveSectionToEnd(oldOrder);
    ConvertByteOrder(table, swap);
}

// Turns and translates a copy and writes it back only after every entry has passed, so a damaged
// record leaves the block as it was. With no block there is nothing to do, and that counts as
// success.
int16_t OldSearchDefinition::ConvertByteOrder(const CharacterTable* table, bool swap) {
    if (!HasBlock())
        return 0;
    int32_t length = std::min(TotalSize(), Block()->Length());
    if (!CheckSectionedHeader(Bytes(), length) || HeaderLength() < OldEarlierSearchHeaderLength)
        return LibraryRecordDamaged;
    bool toThisOrder = InOtherOrder();
    std::vector<uint8_t> copy(Bytes(), Bytes() + length);
    OrderTurn turn{swap, toThisOrder};
    uint8_t* bytes = copy.data();
    int32_t header = HeaderLength();
    int64_t elements = SectionSize(Section::ElementArray);
    int64_t dataSize = SectionSize(Section::ElementData);
    int64_t dataStart = SectionStart(Section::ElementData);
    int32_t count = static_cast<int16_t>(turn.Word(bytes + SearchCountOffset));
    if (count < 0 || count > OldEarlierSearchEntryLimit ||
        count * int64_t{OldEarlierSearchEntrySize} > elements)
        return LibraryRecordDamaged;
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* entry = bytes + header + static_cast<int64_t>(n) * OldEarlierSearchEntrySize;
        int64_t offset = turn.Long(entry + EntryTextOffset);
        if (offset == 0)
            continue;
        // The first test keeps the length byte itself inside the data before the second one reads
        // it.
        if (offset + 1 > dataSize || offset + 1 + bytes[dataStart + offset] > dataSize)
            return LibraryRecordDamaged;
        uint8_t* text = bytes + dataStart + offset;
        if (TranslationActive(table)) {
            if (entry[EntryCriterion] == StyledTextCriterion)
                table->TranslateTextRuns(text + 1, text[0], StyledTextKind);
            else
                table->TranslateBytes(text + 1, text[0]);
        }
    }
    // The order mark must change together with the words, or later readers would take them in the
    // wrong order; a further swap flips it back.
    if (swap)
        copy[SectionedVersionOffset] ^= SectionedOtherOrder;
    std::memcpy(Bytes(), copy.data(), copy.size());
    return 0;
}

// Adds one condition line per entry, in stored order, and saves at the end. A line that cannot be
// inserted ends the work with ErrorOutOfMemory, before the save.
int16_t OldSearchDefinition::ConvertToClass(LineItemReader& reader) {
    ItemAddress address;
    reader.GetAddress(address);
    int32_t count = Count();
    for (int32_t n = 1; n <= count; ++n) {
        const uint8_t* entry = Entry(n);
        // Appended after the lines before it.
        reader.SetCurrentLine(0);
        if (!reader.InsertItemLine(LineFieldCondition, LineLimit))
            return ErrorOutOfMemory;
        LineItem item;
        item.kind = LineKindOf(entry[EntryCriterion]);
        MakeVariableReference(entry[EntryGroup], entry[EntryField], address, item.reference, false);
        const uint8_t* text = nullptr;
        int32_t length = 0;
        if (GetText(n, text, length)) {
            MemoryBlock converted;
            ConvertOldEntryText(entry[EntryCriterion] == StyledTextCriterion ? StyledTextKind : 0, text,
                                length, address, converted);
            item.text.SetBytes(converted.Data(), std::min<int32_t>(converted.Length(), item.text.Capacity()));
        }
        // A calculation line is the one kind whose text is marked as data kind 1.
        item.dataKind = item.kind == LineCalculation ? 1 : 0;
        reader.StoreItem(item);
        // The reference can own what it refers to, so it is released before the item goes out of
        // scope.
        item.reference.Clear();
    }
    return reader.Save(true);
}
