/*
 * Answers reads, assignments, may-assign requests and type questions for the properties of a
 * window or report class, and stores changes through the class iterator. GetSetClassProperty
 * bundles the request into a ClassRequest, looks in the report settings table first, then switches
 * to a handler by property and leaves the remaining codes to AnswerClassStyle. A handler returns
 * true with answer 0 and a filled result cell, or false so that the base answers. Where several
 * values share one record or word, a handler reads it whole, changes one part and writes it whole
 * again. Measurements are converted by MeasurementToUnits and UnitsToMeasurement, which follow the
 * metric option.
 */
#include "fields/items/class_item_properties.h"

#include <cmath>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/named_constants.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/window_class_parts.h"
#include "library/manage/colours.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_item.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"
#include "windows/window_parts.h"

namespace {

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10;
constexpr int32_t TitleLimit = 255;
// A class title is a calculation, evaluated into the caption of the
// class's windows.
constexpr int16_t TitleKind = 1;
constexpr int32_t WindowRectLimit = 16000;
constexpr int32_t LastPaletteColourNumber = 272, FirstSystemColourNumber = 2000,
                  LastSystemColourNumber = 2016;
constexpr int32_t LastPattern = 16;
constexpr int16_t StoredNoPattern = 15;
// Grid size limits, both ends allowed. The report pair is compared after conversion to stored
// units, thousandths of an inch, so 20 is 0.02 inch and 4000 is 4 inches.
constexpr int32_t GridSizeLow = 2, GridSizeHigh = 200, ReportGridLow = 20, ReportGridHigh = 4000;
constexpr int32_t MeasureUnitLimit = 30000;
constexpr uint8_t MeasureDecimals = 3;

// Without shell flags the option counts as off, and measurements are then taken as inches.
bool MetricOption() {
    ShellFlags* flags = ProgramState().settings.shellFlags();
    return flags != nullptr && flags->metricOption != 0;
}

// Half away from zero.
double RoundHalfAway(double value) {
    // The negative branch rounds the magnitude, so -2.5 gives -3 just as 2.5 gives 3; a plain
    // floor of value + 0.5 would give -2.
    return value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
}

// Columns 20 and 21 of the properties row.
constexpr int16_t ClassColumnFree20 = 20, ClassColumnFree21 = 21;

// One property request: p is the property, c the kind of request. It holds references to the
// caller's iterator, record, result and answer, so it must not outlive the call. The helpers
// return what a handler returns, which lets a handler end with one return statement.
struct ClassRequest {
    ClassObjectIterator& it;
    NotationItem* item;
    int16_t p;
    int16_t c;
    NotationCallRecord& record;
    ValueCell& result;
    int16_t& answer;

    bool Integer(int32_t value) {
        result.SetInteger(value);
        answer = 0;
        return true;
    }
    bool Text(const String255& value) {
        SetTextResult(result, value);
        answer = 0;
        return true;
    }
    // Answers a stored length as a number with three decimals, in inches or centimetres by the
    // metric option.
    bool Measure(int16_t units) {
        result.SetNumber(UnitsToMeasurement(units), MeasureDecimals);
        answer = 0;
        return true;
    }
    // The base answers.
    bool Base() { return false; }
    int32_t ArgumentInteger() { return EvaluateCallArgumentAsInteger(item, 1, record); }
    // Argument 1 as a number.
    double ArgumentNumber() {
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        argument.GetNumber(value, decimals, ok);
        // The number has been copied out by now, so the cell can give up what the evaluation left
        // in it.
        argument.Release();
        return value;
    }
};

// The stored palette index of a colour number: negative numbers and 273 to
// 1999 are refused.
bool ColourValueToIndex(int32_t n, int32_t& index) {
    if (n < 0 || (n > LastPaletteColourNumber && n < FirstSystemColourNumber))
        return false;
    // Stored indexes lie one below the colour numbers: 1 becomes 0 and 272 becomes 271. The system
    // colours 2000 to 2016 are looked up in the palette instead.
    index = n >= FirstSystemColourNumber && n <= LastSystemColourNumber ? PaletteIndexOfColour(nullptr, n)
                                                                        : n - 1;
    return true;
}

// Top, left, height and width all come from one stored rectangle. Height and width are not kept
// themselves; they are the differences of the edges, taken on a read and added back on an
// assignment.
bool AnswerWindowRect(ClassRequest& r) {
    Rect rect;
    ClassDefinition::GetWindowRect(r.it, rect);
    if (r.c == RequestRead) {
        switch (r.p) {
        case ClassPropertyNumberTop:
            return r.Integer(rect.top);
        case ClassPropertyNumberLeft:
            return r.Integer(rect.left);
        case ClassPropertyNumberHeight:
            return r.Integer(rect.bottom - rect.top);
        default:
            return r.Integer(rect.right - rect.left);
        }
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (r.c != RequestAssign)
        return r.Base();
    const int32_t n = r.ArgumentInteger();
    // A value outside 0 to 16000 leaves the rectangle alone and goes to the base. With both terms
    // held to that limit, an edge plus a size reaches at most 32000, which still fits 16 bits.
    if (n < 0 || n > WindowRectLimit)
        return r.Base();
    const auto value = static_cast<int16_t>(n);
    // Assigning top or left moves that edge alone. With top 10 and bottom 110, a new top of 30
    // leaves the bottom at 110, so the height then reads as 80. To place and size a window, assign
    // the edge first and the size after it.
    switch (r.p) {
    case ClassPropertyNumberTop:
        rect.top = value;
        break;
    case ClassPropertyNumberLeft:
        rect.left = value;
        break;
    case ClassPropertyNumberHeight:
        rect.bottom = static_cast<int16_t>(rect.top + value);
        break;
    default:
        rect.right = static_cast<int16_t>(rect.left + value);
        break;
    }
    ClassDefinition::SetWindowRect(r.it, rect.PackedFirst(), rect.PackedSecond());
    return r.Integer(1);
}

// Three flags and two sizes are read and written together, so the four values not asked for are
// fetched first and stored back unchanged. Sizes are plain integers for a window class and
// measurements for a report class.
bool AnswerGrid(ClassRequest& r) {
    bool flags[3] = {false, false, false};
    int16_t sizes[2] = {0, 0};
    ClassDefinition::GetLayoutSettings(r.it, flags[0], flags[1], flags[2], sizes[0], sizes[1]);
    const bool isFlag = r.p <= ClassPropertyNumberGridFlag3;
    // The index arithmetic needs the three flag codes to be consecutive, the two size codes to be
    // consecutive, and the flags to be numbered below the sizes.
    const int n = isFlag ? r.p - ClassPropertyNumberGridFlag1 : r.p - ClassPropertyNumberGridSize1;
    if (r.c == RequestRead) {
        if (isFlag)
            return r.Integer(flags[n] ? 1 : 0);
        return r.it.IsReport() ? r.Measure(sizes[n]) : r.Integer(sizes[n]);
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    // The report sizes alone describe themselves as numbers with three decimals; type questions
    // about the flags or a window class's sizes fall through to the base.
    if (!isFlag && r.it.IsReport() && IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeNumber, MeasureDecimals, 0, r.result);
        r.answer = 0;
        return true;
    }
    if (r.c != RequestAssign)
        return r.Base();
    if (isFlag) {
        flags[n] = r.ArgumentInteger() != 0;
    } else if (r.it.IsReport()) {
        int16_t units = 0;
        // The limits apply to converted units. With the metric option on, 0.05 becomes 19.69,
        // rounds to 20 and is accepted, while 0.02 becomes 8 and is refused. A refusal here is
        // answered with 0 and does not go to the base.
        if (!MeasurementToUnits(r.ArgumentNumber(), units) || units < ReportGridLow || units > ReportGridHigh)
            return r.Integer(0);
        sizes[n] = units;
    } else {
        const int32_t value = r.ArgumentInteger();
        if (value < GridSizeLow || value > GridSizeHigh)
            return r.Integer(0);
        sizes[n] = static_cast<int16_t>(value);
    }
    ClassDefinition::SetLayoutSettings(r.it, flags[0], flags[1], flags[2], sizes[0], sizes[1]);
    return r.Integer(1);
}

// The values of the report settings record.
enum class RecordValue { Measure, Count, Flag, Small };
// The kind chooses how AnswerReportValue converts and checks: Measure goes through the unit
// conversion, Count allows 0 to 999, Small allows 0 to 99, and Flag stores 1 for anything but 0.
struct ReportValue {
    int16_t property;
    RecordValue kind;
};
// A property added here also needs a case in RecordFlag when its kind is Flag, and in RecordWord
// otherwise, because AnswerReportValue follows the pointer it gets from them.
constexpr ReportValue ReportValues[] = {
    {ClassPropertyNumberReportValue0, RecordValue::Measure},
    {ClassPropertyNumberReportValue1, RecordValue::Measure},
    {ClassPropertyNumberReportValue2, RecordValue::Measure},
    {ClassPropertyNumberReportValue3, RecordValue::Measure},
    {ClassPropertyNumberReportCount, RecordValue::Count},
    {ClassPropertyNumberReportFlag6, RecordValue::Flag},
    {ClassPropertyNumberReportValue7, RecordValue::Small},
    {ClassPropertyNumberReportValue8, RecordValue::Measure},
    {ClassPropertyNumberReportFlag9, RecordValue::Flag},
    {ClassPropertyNumberReportFlag12, RecordValue::Flag},
    {ClassPropertyNumberReportFlag16, RecordValue::Flag},
};

// Where the property's value lives in the record.
int16_t* RecordWord(ReportClassSettings& s, int16_t p) {
    // Returns a pointer into the caller's record, valid only as long as that record; null means
    // the property is not kept as a word.
    switch (p) {
    case ClassPropertyNumberReportValue0:
        return &s.values[0];
    case ClassPropertyNumberReportValue1:
        return &s.values[1];
    case ClassPropertyNumberReportValue2:
        return &s.values[2];
    case ClassPropertyNumberReportValue3:
        return &s.values[3];
    case ClassPropertyNumberReportCount:
        return &s.values[4];
    case ClassPropertyNumberReportValue7:
        return &s.value7;
    case ClassPropertyNumberReportValue8:
        return &s.value8;
    default:
        return nullptr;
    }
}
uint8_t* RecordFlag(ReportClassSettings& s, int16_t p) {
    // The counterpart of RecordWord for values kept as a byte; null for a property that is not a
    // flag, which is how a read tells the two apart.
    switch (p) {
    case ClassPropertyNumberReportFlag6:
        return &s.flag6;
    case ClassPropertyNumberReportFlag9:
        return &s.flag9;
    case ClassPropertyNumberReportFlag12:
        return &s.flag11;
    case ClassPropertyNumberReportFlag16:
        return &s.flag16;
    default:
        return nullptr;
    }
}

// Works on a local copy of the report settings: the word or flag pointer leads into that copy, and
// nothing reaches the class until WriteClassSettings. A refused value therefore returns early with
// the stored settings unchanged.
bool AnswerReportValue(ClassRequest& r, RecordValue kind) {
    if (!r.it.IsReport())
        return r.Base();
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (kind == RecordValue::Measure && IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeNumber, MeasureDecimals, 0, r.result);
        r.answer = 0;
        return true;
    }
    if (r.c != RequestRead && r.c != RequestAssign)
        return r.Base();
    ReportClassSettings settings;
    ReadClassSettings(r.it, settings);
    int16_t* word = RecordWord(settings, r.p);
    uint8_t* flag = RecordFlag(settings, r.p);
    if (r.c == RequestRead) {
        if (kind == RecordValue::Measure)
            return r.Measure(*word);
        return r.Integer(flag != nullptr ? (*flag != 0 ? 1 : 0) : *word);
    }
    switch (kind) {
    case RecordValue::Measure: {
        int16_t units = 0;
        if (!MeasurementToUnits(r.ArgumentNumber(), units))
            return r.Base();
        *word = units;
        break;
    }
    case RecordValue::Count:
    case RecordValue::Small: {
        const int32_t n = r.ArgumentInteger();
        if (n < 0 || n > (kind == RecordValue::Count ? 999 : 99))
            return r.Base();
        *word = static_cast<int16_t>(n);
        break;
    }
    case RecordValue::Flag:
        *flag = r.ArgumentInteger() != 0 ? 1 : 0;
        break;
    }
    WriteClassSettings(r.it, settings);
    return r.Integer(1);
}

// The questions 531 and 664 answer alike: report classes only, a name of
// up to 255 characters, may-assign 1. False for a read or an assignment,
// which go on with the settings record.
bool AnswerReportNameQuestion(ClassRequest& r, bool& done) {
    // There are two outcomes to tell apart: the return value says whether the request is finished,
    // and done carries what the handler must return. A window class gives true with done false, so
    // the handler returns false and the base answers.
    if (!r.it.IsReport())
        done = r.Base();
    else if (r.c == RequestMayAssign)
        done = r.Integer(1);
    else if (IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeCharacter, 0, TitleLimit, r.result);
        r.answer = 0;
        done = true;
    } else if (r.c != RequestRead && r.c != RequestAssign)
        done = r.Base();
    else
        return false;
    return true;
}

// Reads the variable held in the second reference of the report settings as a name, and assigns it
// from an argument that must itself be a variable reference, not a text holding a name.
bool AnswerReportVariable(ClassRequest& r) {
    bool done = false;
    if (AnswerReportNameQuestion(r, done))
        return done;
    ReportClassSettings settings;
    ReadClassSettings(r.it, settings);
    if (r.c == RequestRead) {
        String255 name;
        GetVariableName(settings.second, true, name, true);
        return r.Text(name);
    }
    VariableReference reference;
    reference.Init();
    // An evaluation result of 0 means the argument resolved, and the settings are written only
    // then. The local reference is cleared on both paths, after its content has been copied into
    // the settings.
    const bool resolved =
        EvaluateCallArgumentAsReference(r.item, 1, r.record, r.it.GetClassAddress(), reference) == 0;
    if (resolved) {
        settings.second.CopyFrom(reference);
        WriteClassSettings(r.it, settings);
    }
    reference.Clear();
    return resolved ? r.Integer(1) : r.Base();
}

// 664: the file class the report's settings name, by its name; a name of
// no file class of the library is refused.
bool AnswerReportFileClass(ClassRequest& r) {
    bool done = false;
    if (AnswerReportNameQuestion(r, done))
        return done;
    ReportClassSettings settings;
    ReadClassSettings(r.it, settings);
    if (r.c == RequestRead) {
        String255 name;
        GetFileClassNameOfReference(settings.first, name, true);
        return r.Text(name);
    }
    String255 name;
    EvaluateCallArgumentAsText(r.item, 1, r.record, name);
    int32_t group = 0;
    // An empty name is refused before the lookup, so assigning an empty text does not remove the
    // file class already set.
    if (name.Length() == 0 || !FindUserFileClassGroup(r.it.GetClassAddress(), name, group, true))
        return r.Base();
    VariableReference reference;
    reference.Init();
    // The class's own address supplies the reference's address, the lookup its group, and the
    // field stays 0.
    reference.SetAddress(r.it.GetClassAddress());
    reference.m_group = group;
    reference.m_field = 0;
    settings.first.CopyFrom(reference);
    WriteClassSettings(r.it, settings);
    reference.Clear();
    return r.Integer(1);
}

// The title is stored in compiled form, so a read turns it back into source text and an assignment
// compiles the argument without evaluating it. Both use the class's address as the scope for
// names.
bool AnswerTitle(ClassRequest& r) {
    if (IsTypeQuestion(r.c)) {
        DescribeDataTypeAttribute(r.c, TypeCharacter, 0, TitleLimit, r.result);
        r.answer = 0;
        return true;
    }
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    const ItemAddress& scope = r.it.GetClassAddress();
    if (r.c == RequestRead) {
        String255 stored;
        ClassDefinition::GetTitle(r.it, stored);
        MemoryBlock text;
        DetokeniseMethodText(scope, TitleKind, stored.Text(), stored.Length(), text, true);
        String255 title;
        // The text can grow longer than its stored form, so a read is cut to the 255 characters a
        // String255 holds.
        title.SetBytes(text.Data(), text.Length() > TitleLimit ? TitleLimit : text.Length());
        return r.Text(title);
    }
    if (r.c != RequestAssign)
        return r.Base();
    MemoryBlock compiled;
    // Any result but 0 means the argument did not compile; the old title is then kept and the base
    // answers.
    if (CompileCallArgument(r.item, 1, r.record, scope, TitleKind, compiled, true) != 0)
        return r.Base();
    String255 title;
    title.SetBytes(compiled.Data(), compiled.Length() > TitleLimit ? TitleLimit : compiled.Length());
    ClassDefinition::SetTitle(r.it, title);
    return r.Integer(1);
}

// The flags of the style word by property: the bit, whether it reads
// inverted, and what it reads as while bit 11 (the kind-4 window) is set
// (-1: its own value).
struct StyleFlag {
    int16_t property;
    int bit;
    // An inverted flag is turned over on reads and on assignments alike: for 414, assigning 1
    // clears bit 10, and a clear bit reads as 1.
    bool inverted;
    int8_t underKind4;
    // Set when the flag may also be read with ofWindow true; the others are then treated as
    // unknown properties.
    bool ofWindow;
};
// For example, 412 reads as 1 and 414 as 0 while bit 11 is set, whatever bits 8 and 10 hold. Bit
// 11 has no row because it belongs to the window kind, property 405.
constexpr StyleFlag StyleFlags[] = {
    {406, 0, false, -1, true},  {407, 1, false, 0, true},    {408, 2, false, 0, true},
    {409, 3, false, 0, true},   {410, 4, false, 0, true},    {411, 7, false, -1, false},
    {412, 8, false, 1, false},  {413, 9, false, 1, false},   {414, 10, true, 0, false},
    {424, 12, false, -1, true}, {415, 13, false, -1, false}, {425, 14, false, -1, false},
    {426, 15, false, 0, true},
};
constexpr int16_t PropertyWindowKind = 405;
constexpr int StyleBitKind4 = 11;
constexpr int32_t Kind4Window = 4;
constexpr int32_t FirstWindowKindConstant = 130, LastWindowKindConstant = 139;
constexpr int16_t StyleKindColumn = 1, StyleWordColumn = 2;

// 212, 430, 533, 653, 811: the toolbar and menu bar the class's windows
// get, and the two free values.
bool AnswerClassParts(ClassRequest& r) {
    if (r.c == RequestMayAssign)
        return r.Integer(1);
    if (IsTypeQuestion(r.c)) {
        if (r.p != ClassPropertyNumberToolbarPosition)
            return r.Base();
        DescribeDataTypeAttribute(r.c, TypeCharacter, 0, TitleLimit, r.result);
        r.answer = 0;
        return true;
    }
    if (r.c != RequestRead && r.c != RequestAssign)
        return r.Base();
    const bool read = r.c == RequestRead;
    // One value packs the large-buttons flag and the toolbar side. Each of the two assignments
    // masks out its own part and carries the other over, so changing the side keeps the button
    // size and the reverse.
    const uint8_t toolbar = GetClassOption19Bits3To5(r.it, true);
    switch (r.p) {
    case ClassPropertyNumberLargeButtons:
        if (read)
            return r.Integer((toolbar & ToolbarSettingLarge) != 0 ? 1 : 0);
        SetClassOption19Bits3To5(r.it,
                                 static_cast<uint8_t>((toolbar & ~ToolbarSettingLarge) |
                                                      (r.ArgumentInteger() != 0 ? ToolbarSettingLarge : 0)));
        return r.Integer(1);
    case ClassPropertyNumberColumn20:
        if (read)
            return r.Integer(GetClassColumn20(r.it));
        SetClassColumn20(r.it, r.ArgumentInteger());
        return r.Integer(1);
    case ClassPropertyNumberColumn21Clear:
        if (read)
            return r.Integer(IsClassColumn21Clear(r.it) ? 1 : 0);
        SetClassColumn21Clear(r.it, r.ArgumentInteger() != 0);
        return r.Integer(1);
    case ClassPropertyNumberToolbarPosition: {
        if (read) {
            ToolbarPositionText(toolbar & ToolbarSettingSideMask, r.result);
            r.answer = 0;
            return true;
        }
        int32_t position = 0;
        // A position out of range is answered with 0 and leaves the stored option as it was.
        if (!ToolbarPositionArgument(r.item, r.record, position))
            return r.Integer(0);
        SetClassOption19Bits3To5(r.it, static_cast<uint8_t>((toolbar & ToolbarSettingLarge) | position));
        return r.Integer(1);
    }
    default:
        if (read)
            return r.Integer(GetClassOption19Bit1(r.it) ? 1 : 0);
        SetClassOption19Bit1(r.it, r.ArgumentInteger() != 0);
        return r.Integer(1);
    }
}

} // namespace

// Answers the window kind (405) and the style flags from the style sub-row: column 1 holds the
// kind, column 2 the flag bits. Report classes are turned away. With ofWindow set, only reads are
// answered, and only for flags marked for it and for the kind.
bool AnswerClassStyle(ClassObjectIterator& it, NotationItem* item, int16_t p, int16_t c,
                      NotationCallRecord& record, ValueCell& result, int16_t& answer, bool ofWindow) {
    const StyleFlag* flag = nullptr;
    // Property 405 has no row in the table, so past the next test a null flag stands for the
    // window kind.
    for (const StyleFlag& f : StyleFlags)
        if (f.property == p && (f.ofWindow || !ofWindow))
            flag = &f;
    if ((flag == nullptr && p != PropertyWindowKind) || it.IsReport())
        return false;
    ListObject* style = it.PropertySubRow(ClassPropertyStyle, false);
    // A class without a style row reads as kind 0 with no bits set, so 407 answers 0, while the
    // inverted 414 answers 1.
    const auto word = static_cast<uint32_t>(style != nullptr ? style->GetColumnInteger(StyleWordColumn) : 0);
    const int32_t kind = style != nullptr ? style->GetColumnInteger(StyleKindColumn) & 0xFF : 0;
    const bool kind4 = (word >> StyleBitKind4 & 1U) != 0;
    answer = 0;
    if (c == RequestRead) {
        if (flag == nullptr) {
            result.SetConstantOrInteger(FirstWindowKindConstant, LastWindowKindConstant,
                                        kind4 ? Kind4Window : kind);
            return true;
        }
        bool on = (word >> flag->bit & 1U) != 0;
        // The fixed value takes precedence over the stored bit and the inversion. An assignment
        // made while bit 11 is set still changes the stored bit, so it shows in reads once the
        // window kind changes.
        if (kind4 && flag->underKind4 >= 0)
            on = flag->underKind4 != 0;
        else if (flag->inverted)
            on = !on;
        result.SetInteger(on ? 1 : 0);
        return true;
    }
    if (ofWindow)
        return false;
    if (c == RequestMayAssign) {
        result.SetInteger(1);
        return true;
    }
    if (c != RequestAssign)
        return false;
    uint32_t newWord = word;
    int32_t newKind = kind;
    if (flag == nullptr) {
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        bool ok = false;
        const int32_t value = argument.ConstantValueOf(FirstWindowKindConstant, LastWindowKindConstant, ok);
        argument.Release();
        // An argument that is none of the kind constants is answered with 0, before anything is
        // written.
        if (!ok) {
            result.SetInteger(0);
            return true;
        }
        // A kind-4 window is kept as kind 0 with bit 11 set.
        newKind = value == Kind4Window ? 0 : value;
        // Kind 4 sets bit 11, which adds 2048 to the word; any other kind must clear it, or the
        // class would go on reading as kind 4.
        newWord = value == Kind4Window ? word | 1U << StyleBitKind4 : word & ~(1U << StyleBitKind4);
    } else {
        // Comparing with inverted turns the value over when needed. Assigning 1 to 411 sets bit 7,
        // adding 128 to the word; assigning 1 to 414 clears bit 10.
        const bool on = (EvaluateCallArgumentAsInteger(item, 1, record) != 0) != flag->inverted;
        newWord = on ? word | 1U << flag->bit : word & ~(1U << flag->bit);
    }
    // The row is asked for again with true, since the read above may have found none. Kind and
    // word are written together because one assignment of 405 can change both.
    ListObject* changed = it.PropertySubRow(ClassPropertyStyle, true);
    changed->SetColumnInteger(StyleKindColumn, newKind);
    changed->SetColumnInteger(StyleWordColumn, static_cast<int32_t>(newWord));
    result.SetInteger(1);
    return true;
}

// Converts inches, or centimetres under the metric option, to thousandths of an inch: 1.0 inch and
// 2.54 cm both give 1000. A result outside 0 to 30000 sets units to -1 and returns false.
bool MeasurementToUnits(double measure, int16_t& units) {
    double value = measure * 1000;
    if (MetricOption())
        value = value * 100 / 254;
    // Rounding comes before the range test, so a tiny negative such as -0.0004 is taken as 0,
    // while -0.001 inch is refused.
    value = RoundHalfAway(value);
    if (value < 0 || value > MeasureUnitLimit) {
        units = -1;
        return false;
    }
    units = static_cast<int16_t>(value);
    return true;
}

// The way back from stored units: 1000 reads as 1.0 inch or 2.54 cm. Metric values are rounded to
// three decimals, so 1 unit reads as 0.003, and assigning 0.003 gives 1 unit again.
double UnitsToMeasurement(int16_t units) {
    double value = units;
    if (MetricOption())
        value = RoundHalfAway(value * 254 / 100);
    return value / 1000;
}

int32_t GetClassColumn20(ClassObjectIterator& iterator) {
    // A class without a properties row reads as 0.
    ListObject* row = iterator.PropertiesRow(false);
    return row != nullptr ? row->GetColumnInteger(ClassColumnFree20) : 0;
}

void SetClassColumn20(ClassObjectIterator& iterator, int32_t value) {
    if (ListObject* row = iterator.PropertiesRow(true))
        row->SetColumnInteger(ClassColumnFree20, value);
}

bool IsClassColumn21Clear(ClassObjectIterator& iterator) {
    ListObject* row = iterator.PropertiesRow(false);
    // The column is kept the other way round from the property: 0 means clear, and a missing row
    // counts as clear too.
    return row == nullptr || row->GetColumnInteger(ClassColumnFree21) == 0;
}

void SetClassColumn21Clear(ClassObjectIterator& iterator, bool clear) {
    if (ListObject* row = iterator.PropertiesRow(true))
        row->SetColumnInteger(ClassColumnFree21, clear ? 0 : 1);
}

// Turns argument 1 into a position counted from the first toolbar position constant, which is
// position 0. An argument that matches none of the constants also gives position 0. Returns false
// when the position lies beyond the last one.
bool ToolbarPositionArgument(NotationItem* item, NotationCallRecord& record, int32_t& position) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    bool ok = false;
    const int32_t constant =
        argument.ConstantIndex(FirstToolbarPositionConstant, LastToolbarPositionConstant, ok);
    argument.Release();
    position = ok ? constant - FirstToolbarPositionConstant : 0;
    return position >= 0 && position <= LastToolbarPosition;
}

void ToolbarPositionText(int32_t position, ValueCell& result) {
    String255 text;
    int16_t n = 0;
    // A position without a constant is shown as its number.
    if (FindConstantByValue(FirstToolbarPositionConstant, LastToolbarPositionConstant, position, n))
        ConstantName(n, text);
    else
        IntegerToText(position, text);
    SetTextResult(result, text);
}

// The entry point for class properties. False means the request was not answered here and the base
// should take it; on true, result and answer are set.
bool GetSetClassProperty(ClassObjectIterator& iterator, NotationItem* item, int16_t p, int16_t c, int16_t d,
                         NotationCallRecord& record, ValueCell& result, int16_t& answer) {
    // These properties have no parts below them, so a request with a third code is left to the
    // base.
    if (d != 0)
        return false;
    ClassRequest r{iterator, item, p, c, record, result, answer};
    // Table properties are settled here, whatever the class; AnswerReportValue itself sends window
    // classes to the base.
    for (const ReportValue& value : ReportValues)
        if (value.property == p)
            return AnswerReportValue(r, value.kind);
    switch (p) {
    case ClassPropertyNumberTitle:
        return AnswerTitle(r);
    case ClassPropertyNumberTop:
    case ClassPropertyNumberLeft:
    case ClassPropertyNumberHeight:
    case ClassPropertyNumberWidth:
        return AnswerWindowRect(r);
    case ClassPropertyNumberColour:
    case ClassPropertyNumberAlternateColour: {
        const bool alternate = p == ClassPropertyNumberAlternateColour;
        if (c == RequestRead)
            return r.Integer(ClassDefinition::GetColourIndex(iterator, alternate) + 1);
        if (c == RequestMayAssign)
            return r.Integer(1);
        int32_t index = 0;
        // The test order matters: the argument is evaluated only for an assignment, so a type
        // question goes to the base without running the caller's expression.
        if (c != RequestAssign || !ColourValueToIndex(r.ArgumentInteger(), index))
            return r.Base();
        ClassDefinition::SetColourProperty(iterator, static_cast<uint32_t>(index), false, alternate);
        return r.Integer(1);
    }
    case ClassPropertyNumberPattern: {
        if (c == RequestRead) {
            const int16_t pattern = ClassDefinition::GetColumn13(iterator);
            // Patterns are stored one below their number, so 3 reads as 4; the stored value 15
            // reads as 1, the same as a stored 0.
            return r.Integer(pattern == StoredNoPattern ? 1 : pattern + 1);
        }
        if (c == RequestMayAssign)
            return r.Integer(1);
        // Requests other than an assignment get 0 here, which the range test below sends to the
        // base.
        const int32_t n = c == RequestAssign ? r.ArgumentInteger() : 0;
        if (n < 1 || n > LastPattern)
            return r.Base();
        ClassDefinition::SetColumn13(iterator, static_cast<int16_t>(n - 1));
        return r.Integer(1);
    }
    case ClassPropertyNumberGridFlag1:
    case ClassPropertyNumberGridFlag2:
    case ClassPropertyNumberGridFlag3:
    case ClassPropertyNumberGridSize1:
    case ClassPropertyNumberGridSize2:
        return AnswerGrid(r);
    case ClassPropertyNumberFlag17Clear:
        // The property is the opposite of the stored flag: it reads 1 while flag 17 is clear, and
        // assigning 0 sets the flag.
        if (c == RequestRead)
            return r.Integer(ClassDefinition::IsFlag17Set(iterator) ? 0 : 1);
        if (c == RequestMayAssign)
            return r.Integer(1);
        if (c != RequestAssign)
            return r.Base();
        ClassDefinition::SetFlag17(iterator, r.ArgumentInteger() == 0);
        return r.Integer(1);
    case ClassPropertyNumberReportVariable:
        return AnswerReportVariable(r);
    case ClassPropertyNumberReportFileClass:
        return AnswerReportFileClass(r);
    case ClassPropertyNumberLargeButtons:
    case ClassPropertyNumberColumn20:
    case ClassPropertyNumberColumn21Clear:
    case ClassPropertyNumberToolbarPosition:
    case ClassPropertyNumberMenuBar:
        return AnswerClassParts(r);
    default:
        return AnswerClassStyle(iterator, item, p, c, record, result, answer, false);
    }
}
