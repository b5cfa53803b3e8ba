/*
 * Reads and assigns the numbered properties of one object of a window or report class, on the row
 * where the caller has placed a ClassObjectIterator. The groups of a repeating-row field go to
 * handlers of their own; other requests are packed into an ObjectRequest, which Dispatch matches
 * first against constant tables and then in a switch. The handlers share one set of request codes
 * (0 reads, 9 assigns, 10 asks whether assigning is possible) and pass on what they do not take to
 * the item's base. The iterator is the caller's own, so the handlers for order, part heights and
 * design group seek back to the object after visiting other rows. Assignments change the rows and
 * leave saving to the caller, which recognises a change by answer 0 with result 1.
 */
#include "fields/items/class_object_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/items/class_item_properties.h"
#include "fields/items/container_groups.h"
#include "fields/items/field_entry_items.h"
#include "fields/items/row_layout_edit.h"
#include "fields/items/window_instance_items.h"
#include "fields/row_layout_text.h"
#include "library/manage/colours.h"
#include "library/manage/format_tables.h"
#include "library/manage/style_value.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_item.h"
#include "notation/items/class_member_item.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace {

// RequestAvailable is compared with the third code of a request, the other three with the second.
constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestAvailable = 11;
// The container groups: fields of parts 1 to 3, then background objects.
constexpr int16_t FirstContainerGroup = 479;
// Appearance codes of the properties.
constexpr int16_t AppearanceFore = 1, AppearanceBack = 2, AppearancePattern = 3, AppearanceLine = 4,
                  AppearanceFont = 5, AppearanceSize = 6, AppearanceStyle = 7, Appearance8 = 8,
                  Appearance9 = 9, Appearance10 = 10, Appearance12 = 12, Appearance13 = 13,
                  AppearancePacked = 14, AppearanceFontAndSize = 11;
// Colour numbers a property takes.
constexpr int32_t LastPaletteColourNumber = 272;
constexpr int32_t FirstSystemColourNumber = 2000, LastSystemColourNumber = 2016;
// Geometry limits of a window class.
constexpr int32_t GeometryLimit = 30000;
// Heights from here to -1 count text lines instead of giving a size. The value bounds the heights
// of window objects below and marks off line counts in reports.
constexpr int32_t LowestLineCount = -10;
// Bits of the flag word that other properties reach.
constexpr int32_t FlagColumn39Set = 1 << 12;
constexpr int32_t FlagScrollsDown = 1 << 13;
constexpr int32_t FlagScrollsAcross = 1 << 14;
// The state column of entry fields: 1 plain, 2 and 4 scroll across, 3 and
// 4 scroll down.
constexpr int16_t EntryStatePlain = 1, EntryStateAcross = 2, EntryStateDown = 3, EntryStateBoth = 4;
constexpr int16_t ObjectTypeCheckBox = 1, ObjectTypeRadioButton = 2;

// One option flag: a bit of the flag word (column 12) or of the option
// word (13), read inverted where the flag means the bit's absence, and
// answered only for the object types named (none: every object).
struct OptionFlag {
    // The same entry serves reading and assigning, so a new flag needs a table line and no code of
    // its own.
    int16_t property;
    int16_t column;
    int8_t bit;
    bool inverted;
    // A value of -1 here switches the type test off. orType is looked at only when onlyType names
    // a type, and then allows a second one.
    int16_t onlyType = -1;
    int16_t orType = -1;
};
constexpr int16_t OptionFlagsColumn = ObjectColumnFlags, OptionWordColumn = ObjectColumnOptions;
// Two properties may share a bit: 447 and 506 both use bit 1 of the flag word in opposite senses,
// so assigning 1 to one makes the other read 0. Property 462 reaches bit 12, which AnswerColumn39
// also sets and clears.
constexpr OptionFlag OptionFlags[] = {
    {446, OptionFlagsColumn, 0, true},
    {447, OptionFlagsColumn, 1, false},
    {448, OptionFlagsColumn, 2, false},
    {450, OptionFlagsColumn, 3, false},
    {451, OptionFlagsColumn, 4, false},
    {452, OptionFlagsColumn, 5, false},
    {453, OptionFlagsColumn, 6, false},
    {454, OptionFlagsColumn, 7, false},
    {455, OptionFlagsColumn, 8, false},
    {456, OptionFlagsColumn, 9, false},
    {457, OptionFlagsColumn, 10, false},
    {458, OptionFlagsColumn, 11, false},
    {459, OptionFlagsColumn, 17, false},
    {461, OptionFlagsColumn, 19, false},
    {462, OptionFlagsColumn, 12, false},
    {463, OptionFlagsColumn, 18, false},
    {471, OptionWordColumn, 2, false},
    {474, OptionFlagsColumn, 29, false, ObjectTypeRepeatingRow},
    {475, OptionFlagsColumn, 31, false, ObjectTypeRepeatingRow},
    {476, OptionFlagsColumn, 30, false, ObjectTypeRepeatingRow},
    {477, OptionWordColumn, 0, false, ObjectTypeRepeatingRow},
    {478, OptionWordColumn, 1, false, ObjectTypeRepeatingRow},
    {493, OptionWordColumn, 5, true, ObjectTypeRepeatingRow},
    {506, OptionFlagsColumn, 1, true},
    {514, OptionWordColumn, 9, true},
    {552, OptionFlagsColumn, 20, false},
    {553, OptionFlagsColumn, 21, false},
    {554, OptionFlagsColumn, 22, false},
    {555, OptionFlagsColumn, 23, false},
    {556, OptionFlagsColumn, 24, false},
    {557, OptionFlagsColumn, 25, false},
    {563, OptionFlagsColumn, 27, false},
    {565, OptionFlagsColumn, 26, false},
    {566, OptionWordColumn, 7, false, ObjectTypeEntry, ObjectTypeText},
    {567, OptionWordColumn, 8, true},
};
// Assigning 0 to the report offset flag clears the offset it enables.
constexpr int16_t PropertyReportOffsetFlag = 565;

// A section marker's kind values: the column and the constants it takes.
struct SectionValue {
    // One constant range serves both directions: first and last bound the constants accepted on
    // assignment and those by which a read value is shown.
    int16_t property;
    int16_t column;
    int32_t first;
    int32_t last;
};
constexpr SectionValue SectionValues[] = {
    {ObjectPropertySectionKind, 22, 200, 229},
    {ObjectPropertySection23, 23, 230, 239},
    {ObjectPropertySection24, 24, 240, 249},
};

// A property read from an appearance value plus one and assigned from 1 to
// 16: the pattern, the font number and the line style.
struct IndexedAppearance {
    int16_t property;
    int16_t code;
};
constexpr IndexedAppearance IndexedAppearances[] = {
    {ObjectPropertyPattern, AppearancePattern},
    {ObjectPropertyFont, AppearanceFont},
    {ObjectPropertyLineStyle, AppearanceLine},
};
constexpr int32_t LastIndexedAppearance = 16;

// The colour properties and their appearance codes.
struct ColourProperty {
    int16_t property;
    int16_t code;
};
constexpr ColourProperty ColourProperties[] = {
    {ObjectPropertyBackColour, AppearanceBack},
    {ObjectPropertyForeColour, AppearanceFore},
    {ObjectPropertyColour12, Appearance12},
    {ObjectPropertyColour13, Appearance13},
};

// A property kept as an integer in a column of its own.
struct ColumnProperty {
    int16_t property;
    int16_t column;
};
constexpr ColumnProperty ColumnProperties[] = {
    {ObjectPropertyColour43, ObjectColumnIcon},
    {ObjectPropertyColumn30, ObjectColumn30},
};

// The lowest and highest property of a table: a property outside them is
// answered without a look into it.
struct PropertySpan {
    int16_t low;
    int16_t high;
    // Both ends belong to the span.
    bool Holds(int16_t p) const { return p >= low && p <= high; }
};
// Starts from the first entry, so a table needs at least one. For OptionFlags the span is 446 to
// 567, which gives PropertyIndex 122 places.
template <class Entry, size_t N> constexpr PropertySpan SpanOf(const Entry (&table)[N]) {
    PropertySpan span{table[0].property, table[0].property};
    for (const Entry& entry : table) {
        span.low = std::min(span.low, entry.property);
        span.high = std::max(span.high, entry.property);
    }
    return span;
}
// A table's entries by property over its span, built when compiled: the
// place of the first entry for each property, -1 for none.
template <const auto& Table> struct PropertyIndex {
    static constexpr PropertySpan span = SpanOf(Table);
    static constexpr auto places = [] {
        std::array<int16_t, static_cast<size_t>(span.high - span.low + 1)> at{};
        // Place 0 is a real entry, so gaps need a value of their own.
        at.fill(-1);
        // Runs from the last entry to the first, so that with a repeated property the earlier
        // entry overwrites the later one, as a search from the top would find it.
        for (size_t n = std::size(Table); n-- > 0;)
            at[static_cast<size_t>(Table[n].property - span.low)] = static_cast<int16_t>(n);
        return at;
    }();
};
// The entry of the table for the property, or null.
template <const auto& Table> const auto* FindProperty(int16_t p) {
    using Index = PropertyIndex<Table>;
    using Entry = std::remove_reference_t<decltype(Table[0])>;
    // Must come before the subtraction below: a number under the span would turn into a huge array
    // index when cast to size_t.
    if (!Index::span.Holds(p))
        return static_cast<Entry*>(nullptr);
    const int16_t place = Index::places[static_cast<size_t>(p - Index::span.low)];
    return place < 0 ? static_cast<Entry*>(nullptr) : &Table[place];
}

// What every branch of the handler works with.
struct ObjectRequest {
    // Filled by position in GetSetClassObjectProperty, so the order of these fields must match
    // that list. The iterator is held by reference, and a seek made by a handler moves the
    // caller's iterator too.
    ClassObjectIterator& it;
    NotationItem* item;
    int16_t p;
    int16_t c;
    int16_t d;
    NotationCallRecord& record;
    ValueCell& result;
    // The open window whose working copy the iterator walks, or null.
    WindowInstance* window = nullptr;

    // The qualified name bypasses virtual dispatch, so the base handling runs even where the item
    // overrides InvokeProperty.
    int16_t Base() { return item->NotationItem::InvokeProperty(p, c, d, record, result); }
    // The returned 0 says that the request was answered, not that a change was made. For an
    // assignment the integer tells the two apart: 1 taken, 0 refused.
    int16_t Integer(int32_t value) {
        result.SetInteger(value);
        return 0;
    }
    int16_t Taken(bool taken) { return Integer(taken ? 1 : 0); }
    // Argument 1 as an integer.
    int32_t ArgumentInteger() { return EvaluateCallArgumentAsInteger(item, 1, record); }
    // Argument 1 as one of the constants first to last; false when it
    // denotes none of them.
    bool ArgumentConstant(int32_t first, int32_t last, int32_t& value) {
        // The cell is released before the result is judged, so that both outcomes free it. The
        // value is written even when false is returned; test the result before using it.
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        bool ok = false;
        value = argument.ConstantValueOf(first, last, ok);
        argument.Release();
        return ok;
    }
    bool IsReport() const { return it.IsReport(); }
    // Fields are numbered below BackgroundIndexBase and background objects above it, so the index
    // alone tells them apart in a window class.
    bool IsWindowField() const { return !it.IsReport() && it.CurrentIndex() < BackgroundIndexBase; }
    int32_t Appearance(int16_t code) const {
        StyleValue value;
        it.GetAppearance(code, value);
        return value.a;
    }
    void SetAppearance(int16_t code, int32_t a) {
        StyleValue value;
        // The stored value is read first so that the members of StyleValue other than kind and a
        // go back unchanged.
        it.GetAppearance(code, value);
        value.kind = code;
        value.a = a;
        it.SetAppearance(value);
    }
};

bool HasBit(int32_t word, int bit) {
    // The word is shifted as unsigned so that bit 31, which property 475 uses, gives 1 and no sign
    // bits are drawn in.
    return (static_cast<uint32_t>(word) >> bit & 1U) != 0;
}

// Works on unsigned values because 1 << 31 does not fit a signed int. Setting bit 1 of 5 gives 7;
// clearing bit 0 of 7 gives 6.
int32_t WithBit(int32_t word, int bit, bool on) {
    const uint32_t mask = 1U << bit;
    return static_cast<int32_t>(on ? static_cast<uint32_t>(word) | mask
                                   : static_cast<uint32_t>(word) & ~mask);
}

// Stores the flag and option words; when the object's value kind changes
// with them its text becomes an empty text of the new kind.
void StoreOptionWords(ClassObjectIterator& it, int32_t flags, int32_t options) {
    int32_t oldFlags = 0, oldOptions = 0;
    it.GetColumns12And13(oldFlags, oldOptions);
    // Unchanged words leave the row untouched, and the object text with it.
    if (flags == oldFlags && options == oldOptions)
        return;
    // The value kind has to be read before the words are stored, as it can depend on them. Text
    // bytes belong to one kind and would be misread under another, which is why they are emptied
    // below.
    const uint8_t oldKind = it.ValueKind();
    it.SetColumns12And13(flags, options);
    const uint8_t newKind = it.ValueKind();
    if (newKind != oldKind)
        it.SetObjectText(newKind, nullptr, 0);
}

int16_t AnswerOptionFlag(ObjectRequest& r, const OptionFlag& flag) {
    const int16_t type = r.it.ObjectType();
    // For another object type the property does not exist, so even the question whether it can be
    // assigned goes to the base.
    if (flag.onlyType >= 0 && type != flag.onlyType && type != flag.orType)
        return r.Base();
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    int32_t flags = 0, options = 0;
    r.it.GetColumns12And13(flags, options);
    // A reference to one of the two local words: changing it alters that word, and both are then
    // stored together with the other one as it was.
    int32_t& word = flag.column == OptionFlagsColumn ? flags : options;
    // With inverted set, a clear bit reads as 1: property 446 answers 1 while bit 0 is 0.
    if (r.c == RequestRead)
        return r.Integer(HasBit(word, flag.bit) != flag.inverted ? 1 : 0);
    if (r.c != RequestAssign)
        return r.Base();
    const bool yes = r.ArgumentInteger() != 0;
    // The same comparison turns the value back for storing: assigning 1 to 446 gives true != true,
    // so bit 0 is cleared.
    word = WithBit(word, flag.bit, yes != flag.inverted);
    StoreOptionWords(r.it, flags, options);
    if (flag.property == PropertyReportOffsetFlag && !yes)
        r.it.SetColumn(ObjectColumnReportOffset, 0);
    return r.Integer(1);
}

// These columns have a meaning for section markers alone, so the type test comes before the
// request is looked at.
int16_t AnswerSectionValue(ObjectRequest& r, const SectionValue& value) {
    if (!r.it.IsType32())
        return r.Base();
    if (r.c == RequestRead) {
        r.result.SetConstantOrInteger(value.first, value.last, r.it.GetColumn(value.column));
        return 0;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    int32_t stored = 0;
    // The argument is evaluated only once the request is known to be an assignment; the order of
    // the two tests matters, since evaluating may run the caller's expression.
    if (r.c != RequestAssign || !r.ArgumentConstant(value.first, value.last, stored))
        return r.Base();
    r.it.SetColumn(value.column, stored);
    return r.Integer(1);
}

// The stored form of a colour number: palette entries and numbers from
// 2017 on one less, system colours the palette index that shows them. A
// negative number, and one from 273 to 1999, is refused.
bool ColourNumberToStored(int32_t n, int32_t& stored) {
    // Number 1 is stored as 0 and 272 as 271. Number 0 becomes -1, which AnswerColour reads back
    // as 0 by adding one.
    if (n < 0 || (n > LastPaletteColourNumber && n < FirstSystemColourNumber))
        return false;
    // The conversion is made once, when the colour is assigned; a later read gives the converted
    // index plus one.
    if (n >= FirstSystemColourNumber && n <= LastSystemColourNumber)
        stored = PaletteIndexOfColour(nullptr, n);
    else
        stored = n - 1;
    return true;
}

// An assigned number that has no stored form goes to the base and leaves the appearance as it was.
int16_t AnswerColour(ObjectRequest& r, int16_t code) {
    if (r.c == RequestRead)
        return r.Integer(r.Appearance(code) + 1);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    int32_t stored = 0;
    if (r.c != RequestAssign || !ColourNumberToStored(r.ArgumentInteger(), stored))
        return r.Base();
    r.SetAppearance(code, stored);
    return r.Integer(1);
}

int16_t AnswerIndexedAppearance(ObjectRequest& r, int16_t code) {
    if (r.c == RequestRead)
        return r.Integer(r.Appearance(code) + 1);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // Numbers count from 1 while the stored value counts from 0, so 1 to 16 are kept as 0 to 15; 0
    // and 17 are refused before the subtraction.
    if (n < 1 || n > LastIndexedAppearance)
        return r.Base();
    r.SetAppearance(code, n - 1);
    return r.Integer(1);
}

// An appearance value assigned as an integer of a range, or as one of the
// named constants of a range.
int16_t AnswerRangedAppearance(ObjectRequest& r, int16_t code, int32_t low, int32_t high) {
    if (r.c == RequestRead)
        return r.Integer(r.Appearance(code));
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // Both bounds are accepted: 2 to 500 for the font size, 0 to 72 for the font style. The value
    // is stored as typed, without the shift by one that colours and patterns have.
    if (n < low || n > high)
        return r.Base();
    r.SetAppearance(code, n);
    return r.Integer(1);
}

int16_t AnswerConstantAppearance(ObjectRequest& r, int16_t code, int32_t first, int32_t last) {
    if (r.c == RequestRead) {
        r.result.SetConstantOrInteger(first, last, r.Appearance(code));
        return 0;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    int32_t value = 0;
    if (r.c != RequestAssign || !r.ArgumentConstant(first, last, value))
        return r.Base();
    // A window class keeps the third value of the border constants as 0.
    if (code == Appearance9 && value == 3 && !r.IsReport())
        value = 0;
    // After the replacement above, a window class that was assigned value 3 of appearance 9 reads
    // back 0, while a report keeps 3.
    r.SetAppearance(code, value);
    return r.Integer(1);
}

// 467: a named constant of its range, or an integer 0 to 31.
int16_t AnswerAppearance8(ObjectRequest& r) {
    // Reading and the may-assign question need no constants, so the ranged handler answers them;
    // the assignment is the part that differs.
    if (r.c != RequestAssign)
        return AnswerRangedAppearance(r, Appearance8, 0, 31);
    FullValueCell argument;
    EvaluateCallArgument(r.item, 1, r.record, argument);
    int32_t value = 0;
    bool ok = true;
    // Text and constants are looked up among the named constants. Other types are taken as an
    // integer and have to pass the range test themselves.
    if (argument.Type() == TypeCharacter || argument.Type() == TypeConstant) {
        value = argument.ConstantValueOf(FirstAppearance8Constant, LastAppearance8Constant, ok);
    } else {
        value = argument.GetInteger();
        ok = value >= 0 && value <= 31;
    }
    argument.Release();
    if (!ok)
        return r.Base();
    r.SetAppearance(Appearance8, value);
    return r.Integer(1);
}

// The packed value of appearance 14: the group in the top 4 bits, the
// value in the low 28.
constexpr uint32_t PackedValueMask = 0x0FFFFFFF;
// The two properties share one word: 0x30000005 reads as group 3 and value 5. The unsigned type
// keeps a group of 8 or more from reading as negative.
int16_t AnswerPackedPart(ObjectRequest& r, bool group) {
    const auto packed = static_cast<uint32_t>(r.Appearance(AppearancePacked));
    if (r.c == RequestRead)
        return r.Integer(group ? static_cast<int32_t>(packed >> 28)
                               : static_cast<int32_t>(packed & PackedValueMask));
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const auto n = static_cast<uint32_t>(r.ArgumentInteger());
    // The other part of the word is carried over unchanged. Bits that do not fit are dropped
    // without a refusal: group 17 shifted by 28 leaves 1 in the top 4 bits.
    const uint32_t word =
        group ? (packed & PackedValueMask) | (n << 28) : (packed & ~PackedValueMask) | (n & PackedValueMask);
    r.SetAppearance(AppearancePacked, static_cast<int32_t>(word));
    return r.Integer(1);
}

// The geometry of a window class object, through its descriptor.
int16_t* GeometryValue(ObjectDescriptor& descriptor, int16_t p) {
    // Returns a pointer into the descriptor, which AnswerGeometry uses both to read and to write,
    // so it is valid only as long as that descriptor. The report line and the top share one
    // member.
    switch (p) {
    case ObjectPropertyTop:
        return &descriptor.top;
    case ObjectPropertyLeft:
        return &descriptor.left;
    case ObjectPropertyHeight:
        return &descriptor.height;
    case ObjectPropertyWidth:
        return &descriptor.width;
    case ObjectPropertyReportLine:
        return &descriptor.top;
    default:
        return nullptr;
    }
}

// The geometry of a report object: measures of thousandths of an inch
// (the height and the vertical offset kept in points), its line a number
// 0 to 239, and a height of -10 to -1 a count of text lines.
constexpr int32_t LastReportLine = 239;
// 0 means that the property has no column here. The top and the line of a report object lie in the
// same column; only the way they are read and checked differs.
int16_t ReportGeometryColumn(int16_t p) {
    switch (p) {
    case ObjectPropertyTop:
    case ObjectPropertyReportLine:
        return ObjectColumnTop;
    case ObjectPropertyLeft:
        return ObjectColumnLeft;
    case ObjectPropertyHeight:
        return ObjectColumnHeight;
    case ObjectPropertyWidth:
        return ObjectColumnWidth;
    case ObjectPropertyReportOffset:
        return ObjectColumnReportOffset;
    default:
        return 0;
    }
}

int16_t AnswerReportGeometry(ObjectRequest& r) {
    const int16_t column = ReportGeometryColumn(r.p);
    if (column == 0)
        return r.Base();
    // Height and offset are kept in points and converted on the way in and out; left and width
    // stay in thousandths of an inch.
    const bool inPoints = r.p == ObjectPropertyHeight || r.p == ObjectPropertyReportOffset;
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    // The measures describe themselves as numbers with 3 decimals. The line is a whole number and
    // leaves this question to the base.
    if (IsTypeQuestion(r.c) && r.p != ObjectPropertyReportLine) {
        DescribeDataTypeAttribute(r.c, TypeNumber, 3, 0, r.result);
        return 0;
    }
    const int32_t stored = r.it.GetColumn(column);
    if (r.c == RequestRead) {
        // A height below 1 is 0 or a count of lines, not a size, and is answered without
        // conversion.
        if (r.p == ObjectPropertyReportLine || (r.p == ObjectPropertyHeight && stored < 1))
            return r.Integer(stored);
        // 36 points give 36 * 1000 / 72 = 500 thousandths. The division cuts off, so 1 point reads
        // as 13.
        const int32_t units = inPoints ? stored * 1000 / 72 : stored;
        r.result.SetNumber(UnitsToMeasurement(static_cast<int16_t>(units)), 3);
        return 0;
    }
    if (r.c != RequestAssign)
        return r.Base();
    int32_t value = 0;
    if (r.p == ObjectPropertyReportLine) {
        value = r.ArgumentInteger();
        if (value < 0 || value > LastReportLine)
            return r.Base();
    } else {
        FullValueCell argument;
        EvaluateCallArgument(r.item, 1, r.record, argument);
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        argument.GetNumber(number, decimals, ok);
        argument.Release();
        if (r.p == ObjectPropertyHeight && number >= LowestLineCount && number < 0) {
            // Line counts are rounded half away from zero, as when a report object is added: -2.5
            // becomes -3.
            value = static_cast<int32_t>(number < 0 ? -std::floor(-number + 0.5) : std::floor(number + 0.5));
        } else {
            int16_t units = 0;
            if (!MeasurementToUnits(number, units))
                return r.Base();
            // Adding 500 rounds to the nearest point and undoes the cut made on reading: 13
            // thousandths give (936 + 500) / 1000 = 1 point again.
            value = inPoints ? (units * 72 + 500) / 1000 : units;
        }
    }
    // An equal value is not written, but the assignment still counts as taken.
    if (value != stored)
        r.it.SetColumn(column, value);
    return r.Integer(1);
}

int16_t AnswerGeometry(ObjectRequest& r) {
    if (r.IsReport())
        return AnswerReportGeometry(r);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    ObjectDescriptor descriptor;
    r.it.GetObjectDescriptor(descriptor, false);
    int16_t* value = GeometryValue(descriptor, r.p);
    // A window object has no vertical report offset, so that property finds no member and goes to
    // the base.
    if (value == nullptr)
        return r.Base();
    if (r.c == RequestRead)
        return r.Integer(*value);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // The lower bound depends on the property: -10 for a height, since -10 to -1 count text lines,
    // -30000 for the width of a type-22 object, and 0 otherwise. The upper bound of 30000 keeps
    // the value within 16 bits.
    int32_t low = 0;
    if (r.p == ObjectPropertyHeight)
        low = LowestLineCount;
    else if (r.p == ObjectPropertyWidth && r.it.IsType22())
        low = -GeometryLimit;
    if (n < low || n > GeometryLimit)
        return r.Base();
    *value = static_cast<int16_t>(n);
    bool redraw = false, reload = false, changed = false;
    // The descriptor goes back whole, so members other than the one changed are stored as they
    // were read. The three flags it reports are not used here.
    r.it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    return r.Integer(1);
}

// 409 and 410: an entry field of a window class keeps them in its state
// column; other objects in bits 13 and 14 of the flag word.
int16_t AnswerScrolling(ObjectRequest& r, bool down) {
    // Entry fields of a report do not count as entries here; they keep their scrolling in the flag
    // word like other objects.
    const bool entry = !r.IsReport() && r.it.ObjectType() == ObjectTypeEntry;
    const int16_t state = static_cast<int16_t>(r.it.GetColumn(ObjectColumnSubKind));
    int32_t flags = 0, options = 0;
    r.it.GetColumns12And13(flags, options);
    const int32_t bit = down ? FlagScrollsDown : FlagScrollsAcross;
    if (r.c == RequestRead) {
        // State 4 means both directions, so it answers 1 to either property.
        if (entry)
            return r.Integer(down ? (state == EntryStateDown || state == EntryStateBoth)
                                  : (state == EntryStateAcross || state == EntryStateBoth));
        return r.Integer((flags & bit) != 0 ? 1 : 0);
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const bool yes = r.ArgumentInteger() != 0;
    if (entry) {
        // Scrolling down adds 2 to the state, scrolling across 1.
        const int16_t plain = EntryStatePlain;
        const int16_t other = down ? EntryStateAcross : EntryStateDown;
        const int16_t plainOn = down ? EntryStateDown : EntryStateAcross;
        // One direction is switched while the other stays: in state 2 (across), switching down on
        // gives 4, and switching it off again gives 2. A direction that already has the wanted
        // setting keeps its state.
        int16_t next = state;
        if (yes && state == plain)
            next = plainOn;
        else if (yes && state == other)
            next = EntryStateBoth;
        else if (!yes && state == plainOn)
            next = plain;
        else if (!yes && state == EntryStateBoth)
            next = other;
        if (next != state)
            r.it.SetColumn(ObjectColumnSubKind, next);
        return r.Integer(1);
    }
    // Goes through StoreOptionWords rather than straight to the column, so that the object text is
    // emptied if the value kind changes with the flags.
    StoreOptionWords(r.it, yes ? flags | bit : flags & ~bit, options);
    return r.Integer(1);
}

// 449: entry fields, and check boxes, radio buttons and push buttons with
// an icon, of window classes: state 1.
int16_t AnswerState1(ObjectRequest& r) {
    const int16_t type = r.it.ObjectType();
    uint8_t frame = 0;
    int32_t icon = 0;
    r.it.GetIcon(frame, icon);
    // For buttons the state has a meaning only with an icon, so the icon is fetched before the
    // request is looked at.
    const bool applies =
        !r.IsReport() &&
        (type == ObjectTypeEntry ||
         ((type == ObjectTypeCheckBox || type == ObjectTypeRadioButton || type == ObjectTypePushButton) &&
          icon != 0));
    const int32_t state = r.it.GetColumn(ObjectColumnSubKind);
    if (r.c == RequestRead)
        return r.Integer(applies && state == 1 ? 1 : 0);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign || !applies)
        return r.Base();
    // The column is shared with the scrolling states of entry fields: switching on replaces a
    // state of 2 to 4 by 1, while switching off touches the column only when it holds 1, so a
    // scrolling state survives it.
    if (r.ArgumentInteger() != 0)
        r.it.SetColumn(ObjectColumnSubKind, 1);
    else if (state == 1)
        r.it.SetColumn(ObjectColumnSubKind, 0);
    return r.Integer(1);
}

// 440: the order number of a window field; assigning another exchanges
// the two fields, their methods with them, and the objects of a
// repeating-row field follow it to its new number.
int16_t AnswerOrder(ObjectRequest& r) {
    const bool field = r.IsWindowField();
    if (r.c == RequestRead)
        return r.Integer(field ? r.it.CurrentIndex() : 0);
    if (r.c == RequestMayAssign)
        return r.Integer(field ? 1 : 0);
    if (r.c != RequestAssign || !field)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // The new number must belong to an existing field. With 5 fields, 6 is refused, and background
    // objects cannot be named here.
    if (n < 1 || n > r.it.FieldCount())
        return r.Base();
    const int16_t current = r.it.CurrentIndex();
    if (n == current)
        return r.Integer(1);
    const auto other = static_cast<int16_t>(n);
    // It is enough that one of the two fields is a repeating-row field. The second test seeks to
    // the other field and may leave the iterator there, hence the seek back that follows.
    const bool rows = r.it.IsRepeatingRowField() || (r.it.SeekIndex(other) && r.it.IsRepeatingRowField());
    r.it.SeekIndex(current);
    // Must be fetched while the iterator stands on the field itself, before the lines change
    // places.
    ListObject* list = r.it.CurrentRowForEdit();
    if (list == nullptr)
        return r.Base();
    list->SwapLines(current, other);
    // Method n belongs to field n: the two methods change places too.
    const int16_t higher = std::max(current, other);
    const int16_t methods = r.it.GetMethodCount();
    // Nothing has to move when neither field has a method row: with 2 methods, exchanging fields 3
    // and 5 leaves the methods alone.
    if (methods > std::min(current, other)) {
        if (methods < higher + 1)
            r.it.InsertMethodRow(higher);
        r.it.MoveMethodRow(current, other);
    }
    // Contained objects refer to their container by its order number, so their references have to
    // be exchanged as well, or they would end up in the other field.
    if (rows)
        r.it.SwapContainerNumbers(current, other);
    // The object now lives under its new number, and the caller goes on working with the
    // iterator's row.
    r.it.SeekIndex(other);
    return r.Integer(1);
}

int16_t AnswerTypeChange(ObjectRequest& r) {
    if (r.c == RequestRead) {
        r.result.SetConstantOrInteger(FirstObjectTypeConstant, LastObjectTypeConstant, r.it.ObjectType());
        return 0;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    int32_t type = 0;
    // A value that is no object type is answered with 0, not passed to the base, and nothing
    // changes.
    if (!r.ArgumentConstant(FirstObjectTypeConstant, LastObjectTypeConstant, type))
        return r.Integer(0);
    // The type may change only within the range that the index belongs to: a window field stays a
    // field, and a background object stays one and cannot become a section. A report takes types 0
    // and 6 and the background types.
    bool allowed = false;
    if (r.IsReport())
        allowed = type == 0 || type == 6 || type >= ObjectTypeFirstBackground;
    else if (r.it.CurrentIndex() < BackgroundIndexBase)
        allowed = type < ObjectTypeFirstBackground;
    else
        allowed = type >= ObjectTypeFirstBackground && type != ObjectTypeSection;
    if (!allowed)
        return r.Integer(0);
    // The descriptor is read in full and stored with a new type, so position, variable and the
    // rest carry over.
    ObjectDescriptor descriptor;
    r.it.GetObjectDescriptor(descriptor, true);
    descriptor.type = static_cast<int16_t>(type);
    bool redraw = false, reload = false, changed = false;
    r.it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    // These four types keep no icon, so an icon from the former type is removed. AnswerIconKind
    // refuses them a kind other than 0 as well.
    if (type == 4 || type == 7 || type == 9 || type == 10)
        r.it.SetIcon(0, 0);
    return r.Integer(1);
}

// 1: the field's name, kept as the name of its method row.
int16_t AnswerName(ObjectRequest& r) {
    if (r.c == RequestMayAssign)
        return r.Integer(r.it.IsBackgroundObject() ? 0 : 1);
    if (r.c == RequestRead) {
        // An item with a code of its own has its name answered by the base.
        if (r.item->Code() != 0)
            return r.Base();
        String255 name;
        if (!r.IsReport())
            r.it.GetFieldNameText(name);
        // A report object or a field without a name answers its ident as digits, so ident 1005
        // reads "1005" and the result is not empty.
        if (name.Length() == 0)
            name.SetText(std::to_string(r.it.CurrentFieldIdent()).c_str());
        SetTextResult(r.result, name);
        return 0;
    }
    if (r.c != RequestAssign)
        return r.Base();
    // Names are kept in method rows that belong to window fields, so report and background objects
    // have nowhere to store one.
    if (r.IsReport() || r.it.IsBackgroundObject())
        return r.Integer(0);
    String255 name;
    // The argument is compiled as a name in the scope of the class; a text that is no valid name
    // is refused before a row is touched.
    if (!CompileCallArgumentAsName(r.item, 1, r.record, r.it.GetClassAddress(), name))
        return r.Integer(0);
    // SetMethodName works on the selected method, so the selection has to come first. The field's
    // index is the right number because method n belongs to field n.
    r.it.SelectMethod(r.it.CurrentIndex());
    r.it.SetMethodName(name);
    return r.Integer(1);
}

// 443: the name of the object's variable; assigned a reference by name.
int16_t AnswerVariable(ObjectRequest& r) {
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeCharacter, 0, 255, r.result);
        return 0;
    }
    ObjectDescriptor descriptor;
    r.it.GetObjectDescriptor(descriptor, true);
    if (r.c == RequestRead) {
        String255 name;
        GetVariableName(descriptor.variable, true, name, true);
        SetTextResult(r.result, name);
        return 0;
    }
    if (r.c != RequestAssign)
        return r.Base();
    VariableReference reference;
    // The reference is set up before the call and cleared on both ways out, since it may hold
    // something even when evaluating failed.
    reference.Init();
    if (EvaluateCallArgumentAsReference(r.item, 1, r.record, r.it.GetClassAddress(), reference) != 0) {
        reference.Clear();
        return r.Base();
    }
    // The descriptor takes its own copy, so that the local reference can be cleared before the
    // descriptor is stored.
    descriptor.variable.CopyFrom(reference);
    reference.Clear();
    bool redraw = false, reload = false, changed = false;
    r.it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    return r.Integer(1);
}

// 444: the object text, typed in the object's value kind. A type-11
// object keeps the text before its first "/" as it stands and the rest in
// token form; a repeating-row field answers and replaces its title part.
// A push button's line count (lines are split by "//") follows its text.
constexpr int16_t ObjectTypeSlashText = 11, ObjectTypeRawText = 24;
constexpr int16_t ObjectColumnButtonLines = ObjectColumn40;

// Where the literal part of a type-11 text ends: the position after its
// first "/" when that is not the first character, else 0.
int32_t LiteralPartLength(const uint8_t* bytes, int32_t length) {
    // The first "/" decides: "AB/C" gives 3, the slash included, while "/C" and "ABC" give 0.
    for (int32_t n = 0; n < length; ++n)
        if (bytes[n] == '/')
            return n >= 1 ? n + 1 : 0;
    return 0;
}

// Appends bytes to a block (out of memory is fatal).
void AppendBytes(MemoryBlock& block, const uint8_t* bytes, int32_t length) {
    // Leaves early for an empty piece, whose pointer may be null and must not reach memcpy.
    if (length <= 0)
        return;
    const int32_t at = block.Length();
    if (!block.Resize(at + length))
        FatalOutOfMemory();
    // Data is asked for again after Resize, because the block may have moved.
    std::memcpy(block.Data() + at, bytes, static_cast<size_t>(length));
    block.SetLength(at + length);
}

int32_t LineCount(const std::string& text) {
    // Empty text counts as one line and "a//b" as two. The search goes on after both characters of
    // a pair, so "///" holds one separator.
    int32_t lines = 1;
    for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at + 2))
        ++lines;
    return lines;
}

int16_t AnswerText(ObjectRequest& r) {
    const int16_t type = r.it.ObjectType();
    // Type 24 holds binary bytes, which AnswerRawText serves; they cannot be shown or compiled as
    // text.
    if (type == ObjectTypeRawText)
        return r.Base();
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeCharacter, 0, 10000000, r.result);
        return 0;
    }
    const ItemAddress& scope = r.it.GetClassAddress();
    if (r.c == RequestRead) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        String255 title;
        if (type == ObjectTypeRepeatingRow) {
            if (r.it.GetTextObjectTitle(kind, title)) {
                bytes = title.Text();
                length = title.Length();
            } else {
                // Without a title the bytes stay null and the length 0; the kind is still needed
                // for the conversion below, which then yields empty text.
                kind = r.it.ValueKind();
            }
        } else {
            r.it.GetObjectText(kind, bytes, length);
        }
        auto* text = new MemoryBlock();
        // For types other than 11 the literal part is 0 bytes long, so the whole text goes through
        // the conversion.
        int32_t literal = type == ObjectTypeSlashText ? LiteralPartLength(bytes, length) : 0;
        if (literal > 0)
            AppendBytes(*text, bytes, literal);
        MemoryBlock rest;
        // Only the bytes after the literal part are in token form; the literal part has already
        // been copied as it stands.
        DetokeniseMethodText(scope, kind, bytes + literal, length - literal, rest, true);
        AppendBytes(*text, rest.Data(), rest.Length());
        // The block is handed over to the result cell, which is why it was made with new and is
        // not deleted here.
        r.result.AdoptBlock(TypeCharacter, text, true, 0);
        return 0;
    }
    if (r.c != RequestAssign)
        return r.Base();
    // The kind comes from the type and the flag word, not from the text stored now, so an object
    // that is still empty gets the right one.
    const uint8_t kind = ClassObjectIterator::ValueKindOf(type, r.it.GetColumn(ObjectColumnFlags));
    MemoryBlock compiled;
    // The bytes to store: built here for a "/" text, else the argument's
    // compiled bytes as the request keeps them.
    const MemoryBlock* stored = &compiled;
    if (type == ObjectTypeSlashText) {
        const std::string typed = EvaluateCallArgumentAsString(r.item, 1, r.record);
        const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
        const auto length = static_cast<int32_t>(typed.size());
        const int32_t literal = LiteralPartLength(bytes, length);
        // A "/" standing first is dropped.
        const int32_t from = literal > 0 ? literal : (length > 0 && bytes[0] == '/' ? 1 : 0);
        MemoryBlock rest;
        int32_t errorStart = 0, errorEnd = 0;
        // Text that cannot be put into token form goes to the base, and the object keeps its old
        // text, as nothing has been stored yet.
        if (TokeniseMethodText(scope, kind, bytes + from, length - from, rest, errorStart, errorEnd, true) !=
            0)
            return r.Base();
        AppendBytes(compiled, bytes, literal);
        AppendBytes(compiled, rest.Data(), rest.Length());
    } else {
        int16_t error = 0;
        stored = &CompiledCallArgument(r.item, 1, r.record, scope, kind, true, compiled, error);
        if (error != 0)
            return r.Base();
    }
    // The text of a repeating-row field also holds its layout, so the title part alone is
    // replaced; storing the bytes whole would overwrite the layout.
    if (type == ObjectTypeRepeatingRow) {
        bool redraw = false, changed = false;
        r.it.ReplaceTextPart(kind, stored->Data(), stored->Length(), redraw, changed);
    } else {
        r.it.SetObjectText(kind, stored->Data(), stored->Length());
    }
    if (type == ObjectTypePushButton) {
        const int32_t lines = LineCount(EvaluateCallArgumentAsString(r.item, 1, r.record));
        const int32_t stored = r.it.GetColumn(ObjectColumnButtonLines);
        // A stored count of 0 means one line, so a text of one line on a fresh button does not
        // count as a change.
        if (lines != (stored == 0 ? 1 : stored)) {
            // With an owner object the button is fitted to its new text; without one only the line
            // count is noted.
            if (r.it.OwnerObject() != nullptr)
                r.it.SizeToFit(true, false);
            else
                r.it.SetColumn(ObjectColumnButtonLines, lines);
        }
    }
    return r.Integer(1);
}

// 535: column 39, 0 to 5, with bit 12 of the flag word telling that it is
// set.
int16_t AnswerColumn39(ObjectRequest& r) {
    if (r.c == RequestRead)
        return r.Integer(r.it.GetColumn39());
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // A value outside 0 to 5 is answered with 0 and leaves both the column and the flag as they
    // were.
    if (n < 0 || n > 5)
        return r.Integer(0);
    r.it.SetColumn39(n);
    int32_t flags = 0, options = 0;
    r.it.GetColumns12And13(flags, options);
    // Column and flag have to agree: 1 to 5 set bit 12 (4096) and 0 clears it. The other bits are
    // kept from the word just read.
    StoreOptionWords(r.it, n != 0 ? flags | FlagColumn39Set : flags & ~FlagColumn39Set, options);
    return r.Integer(1);
}

int16_t AnswerPositionLock(ObjectRequest& r) {
    if (r.c == RequestRead)
        return r.Integer(r.it.IsPositionLocked() ? 1 : 0);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    int32_t flags = 0, options = 0;
    r.it.GetColumns12And13(flags, options);
    const bool yes = r.ArgumentInteger() != 0;
    // The lock is one bit of the option word; the flag word is read and stored again unchanged
    // because the two are written together.
    options = yes ? options | ObjectOptionLocked : options & ~ObjectOptionLocked;
    StoreOptionWords(r.it, flags, options);
    return r.Integer(1);
}

int16_t AnswerColumn(ObjectRequest& r, int16_t column) {
    if (r.c == RequestRead)
        return r.Integer(r.it.GetColumn(column));
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    // No range applies to these columns, so an integer is stored as it comes; an equal value is
    // not written.
    const int32_t n = r.ArgumentInteger();
    if (n != r.it.GetColumn(column))
        r.it.SetColumn(column, n);
    return r.Integer(1);
}

// 487 to 489: the line styles of the header, 1 to 16.
int16_t AnswerHeaderStyle(ObjectRequest& r, int32_t offset) {
    RowLayoutEdit text(r.it);
    // The styles live inside the layout text, so an object whose text cannot be read as a layout
    // has none, and even the may-assign question goes to the base.
    if (!text.IsParsed())
        return r.Base();
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    StyleValue style;
    if (r.c == RequestRead) {
        style.UnpackFontWord(StyleLine, text.StyleWord(offset));
        // The stored line style counts from 0 and the property from 1.
        return r.Integer(style.a + 1);
    }
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    if (n < 1 || n > LastIndexedAppearance)
        return r.Base();
    // The current word is read first because other settings are packed into it; packing the line
    // style changes its own bits and leaves those.
    uint32_t word = text.StyleWord(offset);
    style.kind = StyleLine;
    style.a = n - 1;
    style.PackFontWord(StyleLine, word);
    // This changes the parsed copy. The object itself changes when Store writes the layout back
    // through the iterator.
    text.SetStyleWord(offset, word);
    text.Store(r.it);
    return r.Integer(1);
}

// 515 to 517: the heights of parts 1 to 3. A new height moves every start,
// second-array rule and contained object from the next part's start on by
// the change; a change that takes any of them past the limit of a position
// is refused and changes nothing.
int16_t AnswerPartHeight(ObjectRequest& r, int part) {
    RowLayoutEdit text(r.it);
    if (!text.IsParsed())
        return r.Base();
    // A part ends where the next one starts, so its height is the difference of two starts; part 3
    // needs a start number 4 for this.
    const int32_t threshold = text.PartStart(part + 1);
    const int32_t height = threshold - text.PartStart(part);
    if (r.c == RequestRead)
        return r.Integer(height);
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    if (n < 0)
        return r.Base();
    // If part 2 runs from 300 to 500 and gets height 260, the change is 60, and what stands at 500
    // or below it on the page moves down by 60.
    const int32_t change = n - height;
    // Positions above the threshold do not move and pass as they are. With a change of 60, a rule
    // at 29980 would land on 30040, beyond 30000, and the request is refused.
    auto fits = [&](int32_t value) {
        return value < threshold || (value + change >= 0 && value + change <= GeometryLimit);
    };
    // Start 1 is left out because no part height moves it.
    for (int k = 2; k <= 4; ++k)
        if (!fits(text.PartStart(k)))
            return r.Base();
    for (int32_t rule = 0; rule < text.EntryCount(false); ++rule)
        if (!fits(text.EntryPosition(false, rule)))
            return r.Base();
    // Taken before the loops below move the iterator away; it is also the way back to the field.
    const int16_t container = r.it.CurrentIndex();
    std::vector<int16_t> moved;
    for (int32_t index = 1; index <= r.it.FieldCount(); ++index)
        moved.push_back(static_cast<int16_t>(index));
    // Background objects are numbered from BackgroundIndexBase + 1, so they need a loop of their
    // own beside the fields.
    for (int32_t n2 = 1; n2 <= r.it.BackgroundCount(); ++n2)
        moved.push_back(static_cast<int16_t>(BackgroundIndexBase + n2));
    std::vector<int16_t> members;
    // This pass only tests and collects. Changing rows here would leave part of the objects moved
    // if a later one did not fit.
    for (int16_t index : moved) {
        if (!r.it.SeekIndex(index) || r.it.GetContainerNumber() != container)
            continue;
        if (!fits(r.it.GetColumn(ObjectColumnTop))) {
            // The caller's iterator has to stand on the field again before the base answers.
            r.it.SeekIndex(container);
            return r.Base();
        }
        members.push_back(index);
    }
    // By now the tests have passed, so this pass can write. Objects above the threshold keep their
    // place.
    for (int16_t index : members) {
        r.it.SeekIndex(index);
        const int32_t top = r.it.GetColumn(ObjectColumnTop);
        if (top >= threshold)
            r.it.SetColumn(ObjectColumnTop, top + change);
    }
    // Store writes to the row where the iterator stands, so it must be back on the repeating-row
    // field.
    r.it.SeekIndex(container);
    // The threshold was copied before the first change, so moving start 2 does not disturb the
    // test for 3 and 4. Starts equal to the threshold move too, which keeps a part of height 0 in
    // step.
    for (int k = 2; k <= 4; ++k)
        if (text.PartStart(k) >= threshold)
            text.SetPartStart(k, text.PartStart(k) + change);
    for (int32_t rule = 0; rule < text.EntryCount(false); ++rule)
        if (text.EntryPosition(false, rule) >= threshold)
            text.SetEntryPosition(false, rule, text.EntryPosition(false, rule) + change);
    text.Store(r.it);
    return r.Integer(1);
}

// The library and class of the iterator's class address.
void ClassOfIterator(const ClassObjectIterator& it, Library*& library, int32_t& classItem) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(it.GetClassAddress());
    // Set first, so that the caller finds null and 0 if the address leads to no library item.
    library = nullptr;
    classItem = 0;
    reference.GetLibraryItem(library, classItem);
}

// 473: the repeating-row field that holds the object, as an item of the
// class (or of the open window); null for an object on the window itself.
int16_t AnswerContainerObject(ObjectRequest& r) {
    if (IsTypeQuestion(r.c)) {
        // The kind of object promised here has to match what the read makes: a field instance for
        // an open window, a member of the class otherwise.
        DescribeDataTypeAttribute(r.c, TypeObject,
                                  r.window != nullptr ? NotationFieldInstanceItem : NotationWindowObjectItem,
                                  0, r.result);
        return 0;
    }
    if (r.c != RequestRead)
        return r.Base();
    const auto container = static_cast<int16_t>(r.it.GetContainerNumber());
    // Reports have no containers. A null object is a proper answer here, not a refusal.
    if (container == 0 || r.it.IsReport()) {
        r.result.SetObject(nullptr, true);
        return 0;
    }
    const ItemAddress& caller = *r.record.caller;
    NotationItem* made = nullptr;
    // With an open window the iterator walks that window's working copy, so the container has to
    // be an item of the window rather than of the stored class.
    if (r.window != nullptr) {
        made = MakeFieldInstanceItem(caller, r.window, container, false, nullptr, 0);
    } else {
        Library* library = nullptr;
        int32_t classItem = 0;
        ClassOfIterator(r.it, library, classItem);
        made = MakeClassMemberItem(caller, library, classItem, MemberOfWindowClass, container, false, nullptr,
                                   0);
    }
    r.result.SetObject(made, true);
    r.result.MakeIndependent();
    return 0;
}

// 494: the icon kind of buttons; check boxes and radio buttons take the
// built-in icon of the kind.
constexpr int32_t FirstIconKindConstant = 475, LastIconKindConstant = 477;
int16_t AnswerIconKind(ObjectRequest& r) {
    if (r.c == RequestRead) {
        r.result.SetConstantOrInteger(FirstIconKindConstant, LastIconKindConstant,
                                      r.it.GetColumn(ObjectColumnFrameStyle));
        return 0;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    int32_t kind = 0;
    if (!r.ArgumentConstant(FirstIconKindConstant, LastIconKindConstant, kind))
        return r.Integer(0);
    const int16_t type = r.it.ObjectType();
    // These types cannot show an icon; they accept kind 0, which means none, and refuse the
    // others.
    if (kind != 0 && (type == 3 || type == 4 || type == 7 || type == 9 || type == 10))
        return r.Integer(0);
    uint8_t frame = 0;
    int32_t icon = 0;
    // The present icon is fetched so that a push button keeps it when the kind alone changes.
    r.it.GetIcon(frame, icon);
    // Check boxes and radio buttons do not keep an icon of their own choice: kind 1 on a check box
    // gives 200, kind 2 on a radio button 203, and kind 0 removes the icon.
    if (type == ObjectTypeCheckBox)
        icon = kind == 0 ? 0 : kind == 1 ? 200 : 201;
    else if (type == ObjectTypeRadioButton)
        icon = kind == 0 ? 0 : kind == 1 ? 202 : 203;
    r.it.SetIcon(static_cast<uint8_t>(kind), icon);
    return r.Integer(1);
}

// 722: the design group, 0 or the ident or order number of a field.
int16_t AnswerDesignGroup(ObjectRequest& r) {
    if (r.c == RequestRead)
        return r.Integer(r.it.GetColumn(ObjectColumnGroup));
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    const int16_t current = r.it.CurrentIndex();
    // 0 takes the object out of its group and needs no search. For other numbers the seek is just
    // a test that such a field exists.
    const bool names = n == 0 || r.it.SeekFieldIdent(n);
    // The seek may have moved the iterator, so it goes back before either way out.
    r.it.SeekIndex(current);
    if (!names)
        return r.Base();
    // The number is stored in the form it was given, ident or order number, not converted.
    r.it.SetColumn(ObjectColumnGroup, n);
    return r.Integer(1);
}

// 518: whether an entry field is at least two text lines high.
int16_t AnswerMultiLine(ObjectRequest& r) {
    if (r.c != RequestRead)
        return r.Base();
    if (r.it.ObjectType() != ObjectTypeEntry)
        return r.Integer(0);
    int32_t height = r.it.GetColumn(ObjectColumnHeight);
    // Here the height is not compared in pixels: -1 means one text line and answers 0, and -3
    // answers 1.
    if (r.it.IsReport() || height < 0)
        return r.Integer(height != -1 ? 1 : 0);
    StyleValue font;
    r.it.GetAppearance(AppearanceFontAndSize, font);
    // One line is the font size plus 2 points, turned into pixels and rounded by the added 36:
    // size 9 at 96 dpi gives (11 * 96 + 36) / 72 = 15.
    const int32_t line = ((font.GetFontSize() + 2) * ScreenValuesOfObjects().verticalDpi + 36) / 72;
    const int32_t state = r.it.GetColumn(ObjectColumnSubKind);
    const int32_t bar = ScreenValuesOfObjects().scrollBar;
    if ((state == 3 || state == 4) && height > bar)
        height -= bar;
    // With a line of 15 pixels, a height of 30 answers 1 and 29 answers 0.
    return r.Integer(height >= 2 * line ? 1 : 0);
}

// 9 with operation 0: the object becomes a copy of another object of a
// class of the same kind; it keeps its ident and its container.
int16_t AnswerCopy(ObjectRequest& r) {
    FullValueCell argument;
    EvaluateCallArgument(r.item, 1, r.record, argument);
    // Only an argument that holds an object is asked for its item; a null item then fails the test
    // below together with items of the wrong kind, which the cast further on relies on.
    NotationItem* held = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
    const int32_t kind = r.it.IsReport() ? NotationReportObjectItem : NotationWindowObjectItem;
    if (held == nullptr || held->Kind() != kind) {
        argument.Release();
        return r.Integer(0);
    }
    auto* source = static_cast<ClassMemberItem*>(held);
    // What is needed from the source item is read before the argument is released, since the item
    // is held by that cell.
    const int16_t sourceIndex = source->CurrentIndex();
    Library* library = source->GetLibrary();
    const int32_t sourceClass = source->ClassItem();
    argument.Release();
    // An item whose class or row no longer exists has nothing to copy.
    if (sourceClass == 0 || sourceIndex == 0)
        return r.Integer(0);
    int16_t error = 0;
    // A second iterator opens the source class, with the same report setting as the target, so
    // that window and report rows are not mixed.
    ClassObjectIterator from(library, sourceClass, r.it.IsReport(), &error);
    if (error != 0 || !from.SeekIndex(sourceIndex))
        return r.Integer(0);
    Library* targetLibrary = nullptr;
    int32_t targetClass = 0;
    ClassOfIterator(r.it, targetLibrary, targetClass);
    const bool sameClass = targetLibrary == library && targetClass == sourceClass;
    const int16_t target = r.it.CurrentIndex();
    // Ident and container are noted now because the row that carries them is deleted further down.
    const int32_t ident = r.it.CurrentFieldIdent();
    const int32_t container = r.it.GetContainerNumber();
    ItemAddress sourceAddress = from.GetClassAddress();
    // In one class the copy is made from the target's own iterator, which
    // sees the rows as they change.
    ClassObjectIterator* copyFrom = &from;
    ClassObjectIterator same;
    if (sameClass) {
        same.CopyFrom(r.it);
        same.SeekIndex(sourceIndex);
        copyFrom = &same;
    }
    // Within one class no source address is passed. An error leaves here before the old object is
    // deleted.
    if (r.it.CopyObjectFrom(*copyFrom, false, sameClass ? nullptr : &sourceAddress, true) != 0)
        return r.Integer(0);
    // The iterator stands on the new object after copying; its index and ident are noted before
    // the search for the old one moves it.
    const int16_t copy = r.it.CurrentIndex();
    const int32_t copyIdent = r.it.CurrentFieldIdent();
    // Makes sure that the row about to be deleted is the old object and not the copy just made.
    if (!r.it.SeekFieldIdent(ident) || r.it.CurrentIndex() == copy)
        return r.Integer(0);
    r.it.DeleteCurrentObject();
    // The copy is sought by its ident, because deleting a row can shift the indexes after it.
    if (!r.it.SeekFieldIdent(copyIdent))
        return r.Integer(0);
    // The copy takes the place, ident and container of the object it
    // replaces; the ident the insertion gave out is taken back.
    r.it.SetColumn(ObjectColumnSerial, ident - FieldIdentBase);
    r.it.SetContainerNumber(container);
    if (ListObject* properties = r.it.PropertiesRow(true))
        properties->SetColumnInteger(ClassPropertySerial,
                                     properties->GetColumnInteger(ClassPropertySerial) - 1);
    // Notation knows the object by its old ident, which the copy now carries, so the iterator is
    // left on it under that ident.
    r.it.SeekFieldIdent(ident);
    (void)target;
    return r.Integer(1);
}

// 724: the display picture of an entry field, kept as a reference into
// the library's format table of the field's format kind when it equals an
// entry there.
// The questions a format text answers alike (724, 725): the stored text
// read, may-assign, other requests to the common handler. False, with the
// assigned text, for an assignment.
bool AnswerFormatQuestion(ObjectRequest& r, void (ClassObjectIterator::*stored)(CountedString&, bool) const,
                          CountedString& assigned, int16_t& answer) {
    if (r.c == RequestRead) {
        String255 text;
        (r.it.*stored)(text, true);
        SetTextResult(r.result, text);
        answer = 0;
        return true;
    }
    // An assignment alone gets past this test; in the cases up to here the answer is complete and
    // true tells the caller to return it.
    if (r.c != RequestAssign) {
        answer = r.c == RequestMayAssign ? r.Integer(1) : r.Base();
        return true;
    }
    // On false the caller holds the assigned text and still has to check and store it; answer has
    // not been set.
    EvaluateCallArgumentAsText(r.item, 1, r.record, assigned);
    return false;
}

int16_t AnswerDisplayFormat(ObjectRequest& r) {
    if (r.it.ObjectType() != ObjectTypeEntry)
        return r.Base();
    String255 text;
    int16_t answer = 0;
    if (AnswerFormatQuestion(r, &ClassObjectIterator::GetLimitedText, text, answer))
        return answer;
    // The format kind decides which table a picture is checked against, so a field's kind (726)
    // should be set before its picture.
    const int32_t formatKind = r.it.GetColumn38();
    Library* library = r.it.GetClassAddress().m_library;
    // Empty text skips the checks and is stored as it is, which removes the picture.
    if (text.Length() != 0) {
        bool encoded = false;
        if (formatKind == FormatKindDate) {
            // Date pictures go to table 0 without the validation that the other kinds get.
            encoded = EncodeFormatReference(library, text, 0, true);
        } else {
            // The table of the kind: 1 numbers, 2 booleans, 3 texts.
            const int16_t table = formatKind == FormatKindNumber    ? 1
                                  : formatKind == FormatKindBoolean ? 2
                                  : formatKind == FormatKindText    ? 3
                                                                    : 0;
            String255 message;
            // The test for table 0 comes first, so a kind without a table is refused before the
            // picture is validated.
            if (table == 0 || !ValidateFormatPicture(text, table, message))
                return r.Integer(0);
            encoded = EncodeFormatReference(library, text, table, false);
        }
        if (!encoded)
            return r.Integer(0);
    }
    // What is stored is the text as the encoding left it, not the text as typed.
    r.it.SetColumn36Text(text);
    return r.Integer(1);
}

// 725: an entry field's input calculation, kept encoded against the
// library's table of calculations; a text that does not compile as a
// calculation is refused.
constexpr int16_t CalculationFormatTable = 4;
constexpr int16_t CalculationKind = 1;
int16_t AnswerInputCalculation(ObjectRequest& r) {
    const int16_t type = r.it.ObjectType();
    // Only entry fields and type-11 objects of window classes have an input calculation.
    if (r.IsReport() || (type != ObjectTypeEntry && type != ObjectTypeSlashText))
        return r.Base();
    String255 text;
    int16_t answer = 0;
    if (AnswerFormatQuestion(r, &ClassObjectIterator::GetColumn37Text, text, answer))
        return answer;
    if (text.Length() != 0) {
        MemoryBlock compiled;
        // Compiling serves as a test: the compiled bytes are dropped and the text itself is
        // encoded and stored. It comes first, so a text that does not compile is not offered to
        // the library's table.
        if (CompileCallArgument(r.item, 1, r.record, r.it.GetClassAddress(), CalculationKind, compiled,
                                false) != 0 ||
            !EncodeFormatReference(r.it.GetClassAddress().m_library, text, CalculationFormatTable, false))
            return r.Integer(0);
    }
    r.it.SetColumn37Text(text);
    return r.Integer(1);
}

// 445: the raw text of an object of type 24, as binary bytes.
constexpr uint8_t RawTextKind = 16;
int16_t AnswerRawText(ObjectRequest& r) {
    if (r.it.ObjectType() != ObjectTypeRawText)
        return r.Base();
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    // Unlike the text properties, this one describes itself as binary data with no length limit
    // given.
    if (IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeBinary27, 0, 0, r.result);
        return 0;
    }
    if (r.c == RequestRead) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        r.it.GetObjectText(kind, bytes, length);
        r.result.SetData(TypeBinary27, bytes, length, 0);
        return 0;
    }
    if (r.c != RequestAssign)
        return r.Base();
    FullValueCell argument;
    EvaluateCallArgument(r.item, 1, r.record, argument);
    // A value of another type is not converted; it goes to the base and the stored bytes stay.
    const bool binary = argument.Type() == TypeBinary27;
    if (binary) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        argument.GetBytes(bytes, length);
        r.it.SetObjectText(RawTextKind, bytes, length);
    }
    // The release waits until the bytes are stored, because they were obtained from this cell.
    argument.Release();
    return binary ? r.Integer(1) : r.Base();
}

// 726: the value type an entry field's display picture is for.
constexpr int32_t FirstValueTypeConstant = 30, LastValueTypeConstant = 49;
int16_t AnswerFormatKind(ObjectRequest& r) {
    if (r.it.ObjectType() != ObjectTypeEntry)
        return r.Base();
    if (r.c == RequestRead) {
        r.result.SetConstantOrInteger(FirstValueTypeConstant, LastValueTypeConstant,
                                      FormatKindToValueType(static_cast<int16_t>(r.it.GetColumn38())));
        return 0;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    int32_t valueType = 0;
    if (!r.ArgumentConstant(FirstValueTypeConstant, LastValueTypeConstant, valueType))
        return r.Integer(0);
    const int16_t kind = ValueTypeToFormatKind(valueType);
    // Some value types in the constant range have no format kind; they are refused with 0 and the
    // column keeps its value.
    if (kind == FormatKindNone)
        return r.Integer(0);
    r.it.SetColumn38(kind);
    return r.Integer(1);
}

// The tables are searched before the switch, so a property listed in one does not reach the cases
// below. A new property goes into a table when it fits one of those patterns, else it needs a
// case.
int16_t Dispatch(ObjectRequest& r) {
    if (const OptionFlag* flag = FindProperty<OptionFlags>(r.p))
        return AnswerOptionFlag(r, *flag);
    if (const SectionValue* value = FindProperty<SectionValues>(r.p))
        return AnswerSectionValue(r, *value);
    if (const ColourProperty* colour = FindProperty<ColourProperties>(r.p))
        return AnswerColour(r, colour->code);
    if (const IndexedAppearance* indexed = FindProperty<IndexedAppearances>(r.p))
        return AnswerIndexedAppearance(r, indexed->code);
    if (const ColumnProperty* column = FindProperty<ColumnProperties>(r.p))
        return AnswerColumn(r, column->column);
    switch (r.p) {
    case PropertyName:
        return AnswerName(r);
    case PropertyAssign:
        // Request 0 on this property copies another object onto this one. InvokeObjectProperty
        // counts it as an assignment, so the class is saved when the copy succeeds.
        if (r.c == RequestRead)
            return AnswerCopy(r);
        return r.Base();
    case ObjectPropertyContainer:
        return AnswerContainerObject(r);
    case ObjectPropertyIconKind:
        return AnswerIconKind(r);
    case ObjectPropertyDesignGroup:
        return AnswerDesignGroup(r);
    case ObjectPropertyMultiLine:
        return AnswerMultiLine(r);
    case ObjectPropertyDisplayFormat:
        return AnswerDisplayFormat(r);
    case ObjectPropertyFormatKind:
        return AnswerFormatKind(r);
    case ObjectPropertyInputMask:
        // The text behind this property is a calculation that has to compile, not a mask, whatever
        // the name of the constant suggests.
        return AnswerInputCalculation(r);
    case ObjectPropertySecondText:
        return AnswerRawText(r);
    case PropertyCanAssign:
        if (r.c == RequestRead)
            return r.Integer(1);
        return r.Base();
    case ObjectPropertyTop:
    case ObjectPropertyLeft:
    case ObjectPropertyHeight:
    case ObjectPropertyWidth:
    case ObjectPropertyReportLine:
    case ObjectPropertyReportOffset:
        return AnswerGeometry(r);
    case ObjectPropertyScrollsDown:
        return AnswerScrolling(r, true);
    case ObjectPropertyScrollsAcross:
        return AnswerScrolling(r, false);
    case ObjectPropertyPixelHeight: {
        // The pixel height follows from the stored geometry, so both the question and the attempt
        // to assign it are answered with 0.
        if (r.c == RequestMayAssign || r.c == RequestAssign)
            return r.Integer(0);
        if (r.c != RequestRead)
            return r.Base();
        Rect rect;
        // The rectangle is used rather than the height column, because that column may hold a
        // count of text lines.
        r.it.GetRectangle(rect);
        return r.Integer(rect.bottom - rect.top);
    }
    case ObjectPropertyOrder:
        return AnswerOrder(r);
    case ObjectPropertyObjectType:
        return AnswerTypeChange(r);
    case ObjectPropertyIsBackground:
        // Can only be read: whether an object is background follows from its index, which
        // AnswerTypeChange does not let it cross.
        if (r.c != RequestRead)
            return r.Base();
        return r.Integer(!r.IsReport() && r.it.CurrentIndex() > BackgroundIndexBase ? 1 : 0);
    case ObjectPropertyVariable:
        return AnswerVariable(r);
    case ObjectPropertyText:
        return AnswerText(r);
    case ObjectPropertyState1:
        return AnswerState1(r);
    case ObjectPropertyValue10: {
        if (r.c == RequestRead) {
            r.result.SetConstantOrInteger(FirstValue10Constant, LastValue10Constant,
                                          r.it.GetColumn(ObjectColumnButtonValue));
            return 0;
        }
        if (r.c == RequestMayAssign)
            return r.Integer(1);
        if (r.c != RequestAssign)
            return r.Base();
        int32_t value = 0;
        // Unlike the constant appearances, an unknown constant is answered with 0 here and not
        // passed to the base.
        if (!r.ArgumentConstant(FirstValue10Constant, LastValue10Constant, value))
            return r.Integer(0);
        r.it.SetColumn(ObjectColumnButtonValue, value);
        return r.Integer(1);
    }
    case ObjectPropertyFontSize:
        return AnswerRangedAppearance(r, AppearanceSize, 2, 500);
    case ObjectPropertyFontStyle:
        return AnswerRangedAppearance(r, AppearanceStyle, 0, 72);
    case ObjectPropertyAppearance8:
        return AnswerAppearance8(r);
    case ObjectPropertyAppearance9:
        return AnswerConstantAppearance(r, Appearance9, FirstAppearance9Constant, LastAppearance9Constant);
    case ObjectPropertyAppearance10:
        return AnswerConstantAppearance(r, Appearance10, FirstAppearance10Constant, LastAppearance10Constant);
    case ObjectPropertyContainerPart:
        // The part follows from the object's position, so it is read-only; moving the object
        // changes it.
        if (r.c != RequestRead)
            return r.Base();
        r.result.SetConstantOrInteger(FirstContainerPartConstant, LastContainerPartConstant,
                                      ContainerPart(r.it));
        return 0;
    case ObjectPropertyGroupPart:
        return AnswerPackedPart(r, true);
    case ObjectPropertyValuePart:
        return AnswerPackedPart(r, false);
    case ObjectPropertyColumn35: {
        if (r.c == RequestRead)
            return r.Integer(r.it.GetColumn35());
        if (r.c == RequestMayAssign)
            return r.Integer(1);
        if (r.c != RequestAssign)
            return r.Base();
        const int32_t n = r.ArgumentInteger();
        // 0 and negative numbers are replaced by 5, and the assignment counts as taken; 12 is
        // stored as 12.
        r.it.SetColumn35(static_cast<int16_t>(n <= 0 ? 5 : n));
        return r.Integer(1);
    }
    case ObjectPropertyColumn39:
        return AnswerColumn39(r);
    case ObjectPropertyPositionLock:
        return AnswerPositionLock(r);
    case ObjectPropertyHeaderStyle1:
        // The three header properties differ only in which style word of the layout they address.
        return AnswerHeaderStyle(r, RowLayoutTitlePen);
    case ObjectPropertyHeaderStyle2:
        return AnswerHeaderStyle(r, RowLayoutHeadingPen);
    case ObjectPropertyHeaderStyle3:
        return AnswerHeaderStyle(r, RowLayoutRowPen);
    case ObjectPropertyPart1Height:
        return AnswerPartHeight(r, 1);
    case ObjectPropertyPart2Height:
        return AnswerPartHeight(r, 2);
    case ObjectPropertyPart3Height:
        return AnswerPartHeight(r, 3);
    default:
        return r.Base();
    }
}

} // namespace

// Finds the part of a repeating-row field that an object lies in by comparing its top with the
// ends of the parts in the container's layout. 0 means in no container.
int16_t ContainerPart(ClassObjectIterator& iterator) {
    if (iterator.IsReport())
        return 0;
    const int32_t container = iterator.GetContainerNumber();
    if (container == 0)
        return 0;
    // Index and top are read before the seek below, which moves the iterator to the container's
    // row.
    const int16_t index = iterator.CurrentIndex();
    // One is added before comparing: with a title end of 300, a stored top of 298 lies in part 1
    // and 299 already in part 2.
    const int32_t top = iterator.GetColumn(ObjectColumnTop) + 1;
    RowLayout layout;
    const bool parsed =
        iterator.SeekIndex(container) && iterator.IsRepeatingRowField() && ParseObjectText(iterator, layout);
    // The iterator goes back whether or not the layout could be read; PlaceOf and the property
    // handlers go on with the object's row.
    iterator.SeekIndex(index);
    // An object whose container has no readable layout is counted in part 3.
    if (!parsed)
        return 3;
    // The ends are tested from the lowest part of the field upwards, so the first match is the
    // right part. 4 means below the end of the rows.
    if (top >= layout.header.rowEnd)
        return 4;
    if (top >= layout.header.headingEnd)
        return 3;
    if (top >= layout.header.titleEnd)
        return 2;
    return 1;
}

// Fields use 479 to 481 and background objects 482 to 484. Parts 3 and 4 share the last code: a
// field in part 4 gets 481. Parts 0 and 1 share the first.
int16_t ContainerGroupCode(int16_t part, bool background) {
    const int16_t base = background ? FirstContainerGroup + 3 : FirstContainerGroup;
    if (part <= 1)
        return base;
    if (part == 2)
        return static_cast<int16_t>(base + 1);
    return static_cast<int16_t>(base + 2);
}

int16_t GetSetClassObjectProperty(ClassObjectIterator& iterator, NotationItem* item, int16_t code1,
                                  int16_t code2, int16_t code3, NotationCallRecord& record, ValueCell& result,
                                  WindowInstance* window) {
    // The values are matched to the fields of ObjectRequest by position. A window given here is
    // passed on to the handlers that make items, so that they make items of the open window.
    ObjectRequest request{iterator, item, code1, code2, code3, record, result, window};
    // The group codes are tested before the third code, because their handlers use that code
    // themselves. An object that is no repeating-row field has no such groups.
    if (code1 == FirstEntryGroup || code1 == SecondEntryGroup)
        return iterator.IsRepeatingRowField()
                   ? AnswerFieldEntryGroup(iterator, window, item, code1, code2, code3, record, result)
                   : request.Base();
    if (code1 >= FirstContainerGroupCode && code1 <= LastContainerGroupCode)
        return iterator.IsRepeatingRowField()
                   ? AnswerContainerGroup(iterator, window, item, code1, code2, code3, record, result)
                   : request.Base();
    // The single properties have nothing below them, so a third code is accepted only when it is 0
    // or the availability request.
    if (code3 != 0 && code3 != RequestAvailable)
        return request.Base();
    return Dispatch(request);
}
