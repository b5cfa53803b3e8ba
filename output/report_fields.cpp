/*
 * Reads or calculates the values of a report's objects, formats them and turns them into print
 * items. OutputReportObject handles one object: for a field it has EvaluateReportField fetch and
 * format the value, then LayoutReportText breaks the text into lines and adds them to the job.
 * Variables are read from an SQL session that binds them, otherwise from their record buffer. The
 * job carries what objects share: the print position, the shifts that floating objects pass on,
 * and the page breaks. The iterator has to stand on the object being printed, since text, font and
 * alignment are taken from its current index.
 */
#include "output/report_fields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/method_access.h"
#include "data/data_errors.h"
#include "library/manage/colours.h"
#include "library/manage/style_value.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "shell/drawing/picture_block.h"
#include "shell/native_windows/class_objects.h"
#include "sql/sql_session_services.h"
#include "sql/sql_sessions.h"
#include "windows/object_descriptor.h"

namespace {

constexpr int16_t OptionCalculated = 14;
// Appearance codes of a report object.
constexpr int16_t AppearanceForeground = 1;
constexpr int16_t AppearanceStyle = 8;
constexpr int16_t AppearanceAlignment = 9;
constexpr int16_t AppearanceFont = 11;
constexpr int16_t AppearanceColour13 = 13;
// Alignments.
constexpr int32_t AlignLeft = 0;
constexpr int32_t AlignRight = 1;
constexpr int32_t AlignCentre = 2;
constexpr int32_t AlignGrow = 3;
// The lines of a box without a limit.
constexpr int32_t UnlimitedLines = 32000;
// A value map is looked up in the first 240 characters of the value.
constexpr int32_t ValueMapLimit = 240;
// Line breaks may fall after these characters (and after a space).
constexpr const char* BreakCharacters = "-/\\,;:!?)]}";
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t StyleCode = 14;
constexpr uint8_t ColourCode = 15;
// A colour value of palette entry n is this plus n.
constexpr uint32_t PaletteEntryBase = 0x1000000;

// The result is a copy, so it outlives the value; a null or empty text gives an empty string.
std::string TextOf(ValueCell& value, bool blankZero) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, blankZero);
    return bytes == nullptr || length <= 0 ? std::string()
                                           : std::string(reinterpret_cast<const char*>(bytes), length);
}

// Whether the value's text is empty, without copying it.
bool HasNoText(ValueCell& value) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    return bytes == nullptr || length <= 0;
}

void SetText(ValueCell& out, const std::string& text) {
    out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// Decides by type what counts as nothing: zero for numbers and integers, no bytes for character
// and binary values. A character value "0" therefore does not count as empty.
bool IsZeroOrEmpty(ValueCell& value) {
    switch (value.Type()) {
    case TypeEmpty:
        return true;
    case TypeNumber: {
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(number, decimals, ok);
        return NumberSign(number, decimals) == 0;
    }
    case TypeInteger:
    case TypeInteger2:
        return value.GetInteger() == 0;
    case TypeCharacter:
    case TypeBinary:
        return HasNoText(value);
    default:
        return value.IsEmpty();
    }
}

// The value of the calculation or text of the current object.
void EvaluateObjectText(ReportInstance& job, ClassObjectIterator& it, ValueCell& out) {
    // The text goes with its length, and an empty one is passed as null.
    const ReportObject& object = job.Object(it.CurrentIndex());
    MethodAccess().evaluateParameterToCell(CurrentDataSession(), job.DataAddress(), object.textKind,
                                           object.text.empty() ? nullptr : object.text.data(),
                                           static_cast<int32_t>(object.text.size()), out);
}

bool HasObjectText(ReportInstance& job, ClassObjectIterator& it) {
    return !job.Object(it.CurrentIndex()).text.empty();
}

// The label of the value in a map "default/value1=label1/...".
std::string MapValue(const std::string& map, const std::string& value, bool& mapped) {
    // Without both a "/" and a "=" the text is no map, and it is returned whole to stand in place
    // of the value.
    mapped = map.find('/') != std::string::npos && map.find('=') != std::string::npos;
    if (!mapped)
        return map;
    // The key includes both delimiters, so that value 1 does not match an entry for 11. In
    // "Other/1=Yes/2=No", value 2 looks for "/2=" and gets "No", the text up to the next "/" or
    // the end; value 7 finds nothing and gets "Other", the part before the first "/".
    std::string key = "/" + value.substr(0, ValueMapLimit) + "=";
    size_t at = map.find(key);
    if (at != std::string::npos) {
        size_t start = at + key.size();
        size_t end = map.find('/', start);
        return map.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return map.substr(0, map.find('/'));
}

int32_t AlignmentOf(ReportInstance& job, ClassObjectIterator& it) {
    return job.Object(it.CurrentIndex()).alignment;
}

} // namespace

namespace {

// The live SQL session whose fields bound to its columns include the
// variable, null when none binds it (nor when the reference names no
// variable, unless it is a class variable).
SqlSession* BindingSqlSession(const VariableReference& reference) {
    if (!SqlSessionsHoldBoundFields() || (reference.IsUnset() && reference.m_group != GroupClassVariables))
        return nullptr;
    for (SqlSession* session = NextSqlSession(nullptr); session != nullptr; session = NextSqlSession(session))
        for (const SqlBoundField& field : session->boundFields)
            if (field.group == reference.m_group && field.field == reference.m_field)
                return session;
    return nullptr;
}

// TakeBoundOrUnset once a session may bind the reference or it may be
// unset.
[[gnu::noinline]] bool TakeBoundOrUnsetAsked(VariableReference& reference, int32_t type, uint8_t subtype,
                                             ValueCell& out) {
    // When the session cannot deliver the column, the reference is treated like one that no
    // session binds.
    if (SqlSession* session = BindingSqlSession(reference);
        session != nullptr && GetSqlBoundColumnValue(*session, reference, type, subtype, out))
        return true;
    if (reference.IsUnset()) {
        out.SetEmptyOfType(TypeCharacter, 0);
        return true;
    }
    return false;
}

// The value an SQL session binds to the reference, or the empty text of an
// unset one; false when the reference is read from its record buffer. A
// variable of its own (no owner object, a group) while no session binds
// any field is read from its record buffer without more ado: each field of
// each printed record asks.
inline bool TakeBoundOrUnset(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out) {
    if (reference.m_ownerObject == nullptr && reference.m_group != 0 && !SqlSessionsHoldBoundFields())
        return false;
    return TakeBoundOrUnsetAsked(reference, type, subtype, out);
}

// A value that shares the storage of its record buffer is copied: the run
// keeps values while it sets the variables they came from.
void KeepApart(ValueCell& out) {
    if (out.Kind() > 3)
        out.MakeIndependent();
}

} // namespace

// The value may share the storage of the record buffer, so it must be used before anything changes
// that record. GetReportVariable is the form for values that are kept.
void PeekReportVariable(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out) {
    if (!TakeBoundOrUnset(reference, type, subtype, out))
        GetVariableValue(reference, type, subtype, out, true);
}

void PeekReportField(VariableReference& reference, DirectValueSlot& way, ValueCell& out) {
    if (!TakeBoundOrUnset(reference, TypeAsStored, SubtypeNotGiven, out))
        GetFieldVariableValue(reference, way, out, true);
}

// Same reading as PeekReportField, but the result no longer depends on the record buffer.
void GetReportField(VariableReference& reference, DirectValueSlot& way, ValueCell& out) {
    PeekReportField(reference, way, out);
    KeepApart(out);
}

void GetReportVariable(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out) {
    PeekReportVariable(reference, type, subtype, out);
    KeepApart(out);
}

void SetReportVariable(VariableReference& reference, ValueCell& value) {
    // A bound variable is written to its session. Only when no session takes the value does it go
    // to the variable itself, and an unset reference then drops it.
    if (SqlSession* session = BindingSqlSession(reference);
        session != nullptr && SetSqlBoundColumnValue(*session, reference, value))
        return;
    if (reference.IsUnset())
        return;
    // The variable gets a copy of its own: a record buffer may take over
    // the storage of the value it is given, and the run sets the same
    // saved values again at the next subtotal.
    FullValueCell copy;
    copy.AssignShared(value);
    copy.MakeIndependent();
    SetVariableValue(reference, copy, false);
    copy.Release();
}

// Works on the text without its leading spaces. Text that is no number returns false and leaves
// text and length as they were. With "," and "." as separators, "-1234567.5" becomes
// "-1,234,567.5" with thousands and "(1,234,567.5)" with parentheses as well. The result is cut at
// capacity, so the caller has to leave room for what is added.
bool DecorateNumberText(uint8_t* text, int32_t& length, int32_t capacity, bool thousands, bool parentheses) {
    std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    size_t first = s.find_first_not_of(' ');
    s = first == std::string::npos ? std::string() : s.substr(first);
    CountedText<255> check;
    check.SetBytes(s.data(), static_cast<int32_t>(std::min<size_t>(s.size(), 255)));
    double number = 0;
    int16_t decimals = 0;
    if (s.empty() || !TextToNumber(check, number, decimals))
        return false;
    bool negative = !s.empty() && s[0] == '-';
    if (thousands) {
        uint8_t separator = ThousandsSeparator();
        size_t digitsStart = negative || s[0] == '+' ? 1 : 0;
        // Grouping covers the whole digits only: they end at the decimal separator, else at an
        // exponent, else at the end of the text.
        size_t end = s.find(static_cast<char>(DecimalSeparator()));
        if (end == std::string::npos)
            end = s.find_first_of("eE");
        if (end == std::string::npos)
            end = s.size();
        // Working from the right keeps the positions still to be visited valid after each
        // insertion. For "-1234567.5" end is 8, so separators go in at 5 and then at 2; the loop
        // stops there because no more than three digits remain on the left.
        for (size_t at = end; at > digitsStart + 3; at -= 3)
            s.insert(at - 3, 1, static_cast<char>(separator));
    }
    if (parentheses) {
        // The minus sign gives way to the parentheses. Other numbers get a pad character at the
        // end, in the place where a negative one has its closing parenthesis.
        if (negative)
            s = "(" + s.substr(1) + ")";
        else
            s.push_back(static_cast<char>(ParenthesesPad));
    }
    length = static_cast<int32_t>(std::min<size_t>(s.size(), static_cast<size_t>(capacity)));
    std::memcpy(text, s.data(), static_cast<size_t>(length));
    return true;
}

namespace {

// The value of a field that is calculated, mapped, or read without a way.
void ReadReportField(ReportInstance& job, ClassObjectIterator& it, const ObjectDescriptor& descriptor,
                     ValueCell& out) {
    // Three cases follow: a calculation, with or without a variable to receive it; a plain
    // variable; and a variable whose value is replaced through the object's text.
    VariableReference variable;
    variable.Init();
    variable.CopyFrom(descriptor.variable);
    bool set = !variable.IsUnset();
    if (descriptor.on.Test(OptionCalculated)) {
        // The result is stored in the variable and read back from there, so what is printed is
        // what the variable holds, not the raw result.
        if (set) {
            FullValueCell value;
            EvaluateObjectText(job, it, value);
            SetReportVariable(variable, value);
            value.Release();
            // A lookup: the record of the other file with that key, or none.
            DataSession* session = CurrentDataSession();
            // The variable just set is the key of the search. It has to be an indexed field of a
            // file other than the main one. If no record has exactly this key, the record is
            // cleared, or fields printed later would show the record found before.
            if (descriptor.on.Test(ReportOptionLookup) && session != nullptr &&
                variable.GetGroup() != job.MainFileGroup() && IsIndexedField(session, variable) &&
                session->FindByIndex(variable, false, nullptr, false) != DataFoundEqual)
                session->ClearRecord(variable);
            GetReportVariable(variable, TypeAsStored, SubtypeNotGiven, out);
        } else {
            EvaluateObjectText(job, it, out);
        }
    } else if (!HasObjectText(job, it)) {
        // Every caller uses the value at once and lets it go, and no code
        // runs before: it may share its record buffer's storage.
        PeekReportVariable(variable, TypeAsStored, SubtypeNotGiven, out);
    } else {
        // The copying read is needed here, because evaluating the map runs before the value is
        // used and could change the record buffer.
        GetReportVariable(variable, TypeAsStored, SubtypeNotGiven, out);
        FullValueCell map;
        EvaluateObjectText(job, it, map);
        std::string mapText = TextOf(map, false);
        map.Release();
        bool mapped = false;
        std::string label = MapValue(mapText, TextOf(out, false), mapped);
        if (!mapped || !label.empty())
            SetText(out, label);
        else if (mapped)
            SetText(out, std::string());
    }
    variable.Clear();
}

} // namespace

// Returns 0 when the object is to be printed, otherwise SuppressLine, SuppressRest or their sum.
// The order of the steps matters: the text for empty values comes before the skip test, and the
// skip test looks at the value before a picture or blanking changes it. styled and colour are set
// only by a picture that yields a colour.
int16_t EvaluateReportField(ReportInstance& job, ClassObjectIterator& it, const ObjectDescriptor& descriptor,
                            bool format, ValueCell& out, bool& styled, uint32_t& colour) {
    styled = false;
    colour = 0;
    const ReportObject& object = job.Object(it.CurrentIndex());
    // The prepared way belongs to the object's own descriptor, hence the comparison of addresses:
    // a caller that passes another descriptor gets the general reading.
    if (!descriptor.on.Test(OptionCalculated) && object.readThroughWay && &object.descriptor == &descriptor &&
        !HasObjectText(job, it)) {
        // Every caller uses the value at once and lets it go, and no code
        // runs before: it may share its record buffer's storage.
        PeekReportField(object.variable, object.way, out);
    } else {
        ReadReportField(job, it, descriptor, out);
    }
    // An export gets the value as read, with no replacement text, suppression or formatting.
    if (job.exportMode)
        return 0;
    // Once the replacement text is in, the field no longer counts as empty for the skip options
    // below.
    if (descriptor.on.Test(ReportOptionEmptyText) &&
        (out.Type() == TypeEmpty || (out.Type() == TypeCharacter && HasNoText(out)))) {
        String255 text;
        LoadResourceText(TextNullValue, text);
        out.SetData(TypeCharacter, text.Text(), text.Length(), 0);
    }
    bool skip17 = descriptor.on.Test(ReportOptionSkipEmpty);
    bool skip18 = descriptor.on.Test(ReportOptionSkipRest);
    if ((skip17 || skip18) && IsZeroOrEmpty(out))
        return static_cast<int16_t>((skip17 ? SuppressLine : 0) + (skip18 ? SuppressRest : 0));
    // Callers that do not ask for formatting still get the suppress code from the test above.
    if (!format)
        return 0;
    const CountedString& picture = object.picture;
    bool blankZero = descriptor.on.Test(ReportOptionBlankZero);
    // A picture takes precedence: the thousands and parentheses options are looked at only when
    // there is none. The format kind comes from the value's type, so it is taken before the value
    // is turned into characters.
    if (!picture.IsEmpty()) {
        String255 shown;
        int32_t pictureColour = 0;
        out.FormatWithPicture(shown, picture, ValueTypeToFormatKind(out.Type()), blankZero, pictureColour);
        out.SetData(TypeCharacter, shown.Text(), shown.Length(), 0);
        if (pictureColour != 0) {
            styled = true;
            colour = StandardColourRGB(pictureColour);
        }
    } else if (descriptor.on.Test(ReportOptionParentheses) || descriptor.on.Test(ReportOptionThousands)) {
        std::string text = TextOf(out, blankZero);
        // Room for one separator per three characters, a parenthesis or pad, and some spare.
        // "1234567" gets 7 + 7 / 3 + 4 = 13 bytes and needs at most 10.
        std::string room = text + std::string(text.size() / 3 + 4, ' ');
        int32_t length = static_cast<int32_t>(text.size());
        if (DecorateNumberText(reinterpret_cast<uint8_t*>(room.data()), length,
                               static_cast<int32_t>(room.size()), descriptor.on.Test(ReportOptionThousands),
                               descriptor.on.Test(ReportOptionParentheses)))
            SetText(out, room.substr(0, static_cast<size_t>(length)));
    }
    // Level 0 means the variable is no sort field, and its repeats are printed. A repeat becomes
    // an empty text but still returns 0, so it does not suppress the line.
    if (descriptor.on.Test(ReportOptionSuppressRepeats)) {
        int16_t level = job.SortLevelOf(descriptor.variable);
        if (level != 0 && job.SortLevel(level).unchanged)
            SetText(out, std::string());
    }
    // Blanking comes last, so a hidden calculated field has still been evaluated and its variable
    // set.
    if (descriptor.on.Test(ReportOptionHidden))
        SetText(out, std::string());
    return 0;
}

// Adds the print items of one object. Only a data field can return a suppress code, and the caller
// acts on it; the other types return 0. it must stand on objectIndex, because the descriptor is
// taken from the index and the text and alignment from the iterator.
int16_t OutputReportObject(ReportInstance& job, int16_t section, int16_t objectIndex,
                           ClassObjectIterator& it) {
    const ObjectDescriptor& descriptor = job.Object(objectIndex).descriptor;
    int32_t left = job.ThousandthsToHorizontal(descriptor.left) + job.ColumnOffset();
    switch (descriptor.type) {
    case ObjectTypeEntry: {
        FullValueCell value;
        bool styled = false;
        uint32_t colour = 0;
        int16_t code = EvaluateReportField(job, it, descriptor, true, value, styled, colour);
        if (code > 0) {
            value.Release();
            return code;
        }
        // The text is laid out from where the value holds it: the layout
        // copies what it prints before anything else runs.
        const uint8_t* text = nullptr;
        int32_t length = 0;
        value.GetText(text, length, descriptor.on.Test(ReportOptionBlankZero));
        // A field without text still leaves an item at its place, but print position and shifts do
        // not move.
        if (text == nullptr || length <= 0) {
            value.Release();
            PrintItemHeader item;
            item.kind = PrintItemDataField;
            item.section = section;
            item.left = static_cast<int16_t>(left);
            item.top = static_cast<int16_t>(job.PointsToVertical(descriptor.lineOffset));
            item.objectIndex = objectIndex;
            job.AddPrintItem(item, nullptr);
            return 0;
        }
        // styled is passed twice: a colour from the picture both turns on the reading of style
        // codes and replaces the object's own colour.
        LayoutReportText(job, section, it, descriptor, text, length, styled, styled, colour);
        value.Release();
        return 0;
    }
    case 6: {
        // Pictures print only on the printer and the screen.
        if (job.IsCharacterDestination() || descriptor.on.Test(ReportOptionHidden))
            return 0;
        FullValueCell value;
        if (descriptor.on.Test(OptionCalculated))
            EvaluateObjectText(job, it, value);
        else {
            VariableReference variable;
            variable.Init();
            variable.CopyFrom(descriptor.variable);
            // The copying read is used, as the bytes must last through a possible NewPage below
            // until the item is added.
            GetReportVariable(variable, TypeAsStored, SubtypeNotGiven, value);
            variable.Clear();
        }
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        // The offset counts even when there turn out to be no picture bytes.
        job.position += job.PointsToVertical(descriptor.lineOffset);
        if (bytes != nullptr && length > 0) {
            // A growing picture takes its natural height and, below the
            // page header, starts a new page when it does not fit above the
            // footer.
            bool grows = AlignmentOf(job, it) == AlignGrow;
            int32_t height = job.PointsToVertical(descriptor.height);
            if (grows) {
                Rect size;
                PictureBlock::GetSize(bytes, static_cast<size_t>(length), size, false);
                height = job.PointsToVertical(std::max(0, size.bottom - size.top));
                if (section >= SectionRecord &&
                    job.bodyHeight - job.FooterHeight() < height + PositionVertical(job.position))
                    job.NewPage(section);
            }
            PrintItemHeader item;
            item.kind = PrintItemPicture;
            item.section = section;
            item.left = static_cast<int16_t>(left);
            item.width = static_cast<int16_t>(job.ThousandthsToHorizontal(descriptor.width));
            item.height = static_cast<int16_t>(height);
            item.objectIndex = objectIndex;
            item.dataLength = length;
            job.AddPrintItem(item, bytes);
            // Only a growing picture pushes down what follows; one of fixed height leaves the
            // position alone.
            if (grows)
                job.position += item.height;
        }
        value.Release();
        return 0;
    }
    case ObjectTypeText: {
        FullValueCell value;
        EvaluateObjectText(job, it, value);
        std::string text = TextOf(value, false);
        value.Release();
        // Style and colour codes inside a text object are obeyed, and the starting colour is the
        // object's own.
        LayoutReportText(job, section, it, descriptor, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<int32_t>(text.size()), true, false, 0);
        return 0;
    }
    case ObjectTypeReportValue:
        return 0;
    default: {
        if (descriptor.type <= ObjectTypeText || descriptor.type >= ObjectTypeSection)
            return 0;
        PrintItemHeader item;
        // The sign of the kind marks growth: an object of type t is recorded as -t when it grows.
        // Its offset goes into the item's top, and the job's position is not moved.
        item.kind =
            AlignmentOf(job, it) == AlignGrow ? static_cast<int16_t>(-descriptor.type) : descriptor.type;
        item.section = section;
        item.top = static_cast<int16_t>(job.PointsToVertical(descriptor.lineOffset));
        item.height = static_cast<int16_t>(job.PointsToVertical(descriptor.height));
        item.left = static_cast<int16_t>(left);
        item.width = static_cast<int16_t>(job.ThousandthsToHorizontal(descriptor.width));
        item.objectIndex = objectIndex;
        job.AddPrintItem(item, nullptr);
        return 0;
    }
    }
}

namespace {

// A stretch of one line that shares style and colour. A line is cut into several where codes
// change them.
struct TextRun {
    std::string text;
    uint8_t style = 0;
    uint32_t colour = 0;
};

void AddTextItem(ReportInstance& job, int16_t section, std::string_view text, uint8_t style, uint32_t colour,
                 int32_t left, int32_t width, const FontSpec& font, int16_t objectIndex) {
    PrintItemHeader item;
    item.kind = PrintItemText;
    item.section = section;
    item.left = static_cast<int16_t>(left);
    item.width = static_cast<int16_t>(width);
    item.font = font;
    item.style = style;
    item.colour = colour;
    item.objectIndex = objectIndex;
    item.dataLength = static_cast<int32_t>(text.size());
    job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
}

bool IsBreakCharacter(uint8_t c) {
    // The zero byte is ruled out first, because strchr would find the string's terminator for it.
    return c != 0 && std::strchr(BreakCharacters, c) != nullptr;
}

} // namespace

// Places a text in the object's box and moves job.position below it. A height of -1 without growth
// takes the short way, one line cut to fit; everything else is filled line by line and may start
// new pages. length may be zero, and the text then still takes the height of at least one line.
void LayoutReportText(ReportInstance& job, int16_t section, ClassObjectIterator& it,
                      const ObjectDescriptor& descriptor, const uint8_t* text, int32_t length, bool styled,
                      bool colourGiven, uint32_t colour) {
    const ReportObject& object = job.Object(it.CurrentIndex());
    const FontSpec& font = object.font;
    uint8_t style = object.style;
    if (!colourGiven)
        colour = object.colour;
    int32_t alignment = AlignmentOf(job, it);
    // At least 1, since the box height is divided by it below.
    int32_t h = std::max<int32_t>(1, job.LineHeight(font, style));
    int32_t maximumLines = 1;
    // A height of zero or more is a measure and is rounded up to whole lines: a box of 25 with
    // lines of 10 gives (25 + 9) / 10 = 3. A negative height is a number of lines, so -3 means 3.
    if (alignment == AlignGrow)
        maximumLines = UnlimitedLines;
    else if (descriptor.height >= 0)
        maximumLines = std::max<int32_t>(1, (job.PointsToVertical(descriptor.height) + h - 1) / h);
    else
        maximumLines = -descriptor.height;
    int32_t left = job.ThousandthsToHorizontal(descriptor.left) + job.ColumnOffset();
    int32_t width = job.ThousandthsToHorizontal(descriptor.width);
    if (descriptor.on.Test(ReportOptionFloating)) {
        // Unused width at the right of earlier left-aligned objects pulls
        // this one left; at the left of right-aligned ones (output right to
        // left) pushes it right.
        if (alignment == AlignRight)
            left += job.rightShift;
        else if (alignment != AlignCentre)
            left -= job.leftShift;
    } else {
        // Shifts add up only along a row of floating objects; one that does not float starts again
        // from zero.
        job.leftShift = job.rightShift = 0;
    }
    job.position += job.PointsToVertical(descriptor.lineOffset);
    auto measureBytes = [&](const char* s, size_t n) {
        // The count is passed as 16 bits, so no more than 32000 bytes are measured at once.
        return static_cast<int32_t>(job.TextWidth(reinterpret_cast<const uint8_t*>(s),
                                                  static_cast<int16_t>(std::min<size_t>(n, 32000)), font,
                                                  style));
    };
    auto measure = [&](const std::string& s) { return measureBytes(s.data(), s.size()); };
    size_t textLength = static_cast<size_t>(std::max(0, length));
    bool ellipsis = descriptor.on.Test(ReportOptionEllipsis);
    if (descriptor.height == -1 && alignment != AlignGrow) {
        // One line: widened to the body unless it ends in periods.
        int32_t boxLeft = left, boxWidth = width;
        if (!ellipsis) {
            // With horizontal paging a line may run past the right edge of the page, up to 30
            // inches.
            int32_t body = job.horizontalPaging ? job.ThousandthsToHorizontal(30000) : job.bodyWidth;
            // The box grows away from the side the text is held to. Right-aligned text keeps its
            // right edge and gains all the room down to 0. Centred text gains the same on both
            // sides to keep its middle: left 100, width 200 in a body of 1000 gives side 100 and a
            // box from 0 to 400, still centred on 200.
            if (alignment == AlignRight) {
                boxWidth = left + width;
                boxLeft = 0;
            } else if (alignment == AlignCentre) {
                int32_t side = std::min(left, std::max(0, body - left - width));
                boxLeft = left - side;
                boxWidth = width + 2 * side;
            } else {
                boxWidth = std::max(width, body - left);
            }
        }
        const void* end = textLength > 0 ? std::memchr(text, CarriageReturn, textLength) : nullptr;
        // The line is printed from the text itself unless it must be cut.
        std::string_view printed(reinterpret_cast<const char*>(text),
                                 end != nullptr ? static_cast<const uint8_t*>(end) - text : textLength);
        // Declared out here because printed may view it until the item has been added.
        std::string line;
        // The longest start of the line that fits the box.
        size_t fit = printed.size();
        int32_t lineWidth = measureBytes(printed.data(), printed.size());
        while (fit > 0 && lineWidth > boxWidth)
            lineWidth = measureBytes(printed.data(), --fit);
        if (fit < printed.size()) {
            line.assign(printed.data(), fit);
            if (ellipsis) {
                // The periods replace the last three characters that fitted: "Johnson" becomes
                // "John...". If that is too wide, the character before the periods goes, giving
                // "Joh...", until the line fits or only three characters are left.
                for (size_t n = line.size() >= 3 ? line.size() - 3 : 0; n < line.size(); ++n)
                    line[n] = '.';
                while (line.size() > 3 && measure(line) > boxWidth)
                    line.erase(line.size() - 4, 1);
            }
            lineWidth = measure(line);
            printed = line;
        }
        // Measured against the object's own width, not the widened box. A text of 120 in a width
        // of 200 passes 80 on to the next floating object; a centred one gives half to each side.
        int32_t unused = std::max(0, width - lineWidth);
        if (alignment == AlignRight)
            job.rightShift = static_cast<int16_t>(job.rightShift + unused);
        else if (alignment == AlignCentre) {
            job.rightShift = static_cast<int16_t>(job.rightShift + unused / 2);
            job.leftShift = static_cast<int16_t>(job.leftShift + unused / 2);
        } else {
            job.leftShift = static_cast<int16_t>(job.leftShift + unused);
        }
        int32_t x = boxLeft;
        if (alignment == AlignRight)
            x = boxLeft + boxWidth - lineWidth;
        else if (alignment == AlignCentre)
            x = boxLeft + (boxWidth - lineWidth) / 2;
        AddTextItem(job, section, printed, style, colour, x, lineWidth, font,
                    static_cast<int16_t>(it.CurrentIndex()));
        job.position += h;
        return;
    }
    // Lines filled one after another.
    std::string all(reinterpret_cast<const char*>(text), textLength);
    // The text was copied into all because NewPage may run in the loop below before it is used up,
    // while the original may still lie in a record buffer.
    bool unsplit = IsUnsplitSection(section);
    size_t at = 0;
    int32_t widest = 0;
    // Kept outside the loop, so a style or colour set by a code stays in force on the following
    // lines.
    uint8_t runStyle = style;
    uint32_t runColour = colour;
    for (int32_t lineNumber = 0; lineNumber < maximumLines; ++lineNumber) {
        // Only long texts ask whether the user wants to cancel, first before the 21st line and
        // then every 20 lines.
        if (lineNumber > 0 && lineNumber % 20 == 0 && UserDialogs().pollForCancel(false)) {
            job.stopped = true;
            job.complete = false;
        }
        // The last line allowed is filled to the edge of the box instead of ending at a word,
        // since nothing follows that could take the rest.
        bool last = lineNumber + 1 == maximumLines;
        std::vector<TextRun> runs;
        TextRun current{std::string(), runStyle, runColour};
        std::string lineText;
        size_t breakAt = std::string::npos; // index into all after which to break
        size_t lineStart = at;
        size_t n = at;
        int32_t boxWidth = width;
        while (n < all.size()) {
            uint8_t c = static_cast<uint8_t>(all[n]);
            if (c == CarriageReturn)
                break;
            if (styled && (c == StyleCode || c == ColourCode) && n + 1 < all.size()) {
                ++n;
                continue;
            }
            std::string trial = lineText + static_cast<char>(c);
            if (measure(trial) > boxWidth) {
                // A first character wider than the box widens the box for this line. Otherwise the
                // line would take nothing and the text would never advance.
                if (lineText.empty()) {
                    boxWidth = measure(trial);
                } else {
                    // Goes back to the last place for a break. If ten equal characters fit,
                    // "report totals" overflows at index 10 and returns to 7, so "totals" starts
                    // the next line. Without such a place the word is cut where it overflows.
                    if (breakAt != std::string::npos && !last)
                        n = breakAt;
                    break;
                }
            }
            lineText = trial;
            ++n;
            // In a group of break characters only the last one allows a break: in "a),b" it falls
            // after the comma, not after the parenthesis.
            if (c == ' ' ||
                (IsBreakCharacter(c) && n < all.size() && !IsBreakCharacter(static_cast<uint8_t>(all[n]))))
                breakAt = n;
        }
        // The runs of the line, with their styles.
        for (size_t k = lineStart; k < n; ++k) {
            uint8_t c = static_cast<uint8_t>(all[k]);
            if (styled && (c == StyleCode || c == ColourCode) && k + 1 < all.size()) {
                uint8_t number = static_cast<uint8_t>(all[k + 1]);
                // The text before a code is closed off as a run with the old style, and what
                // follows starts a new one.
                if (!current.text.empty())
                    runs.push_back(current);
                current.text.clear();
                // The byte after the code is one higher than the value it carries: 3 selects style
                // 2, or palette entry 2.
                if (c == StyleCode)
                    runStyle = static_cast<uint8_t>(number - 1);
                else
                    runColour = PaletteEntryBase + static_cast<uint32_t>(number - 1);
                current.style = runStyle;
                current.colour = runColour;
                ++k;
                continue;
            }
            current.text.push_back(static_cast<char>(c));
        }
        // Spaces at the end are dropped so that right-aligned and centred lines are placed by
        // their visible text.
        while (!current.text.empty() && current.text.back() == ' ')
            current.text.pop_back();
        if (!current.text.empty())
            runs.push_back(current);
        at = n;
        // The return ends the line and is not printed. Two in a row give an empty line, which has
        // no runs but takes its height.
        if (at < all.size() && all[at] == static_cast<char>(CarriageReturn))
            ++at;
        // Tested before the line's items are added, so that the whole line goes to the new page.
        // With a body of 1000, a footer of 100 and lines of 20, a line at 880 still fits and one
        // at 881 does not. Page footers, unsplit sections and those numbered below SectionRecord
        // start no page here.
        if (section >= SectionRecord && section != SectionPageFooter && !unsplit &&
            job.bodyHeight - job.FooterHeight() < h + PositionVertical(job.position))
            job.NewPage(section);
        int32_t lineWidth = 0;
        for (TextRun& run : runs)
            lineWidth += measure(run.text);
        widest = std::max(widest, lineWidth);
        int32_t x = left;
        if (alignment == AlignRight)
            x = left + boxWidth - lineWidth;
        else if (alignment == AlignCentre)
            x = left + (boxWidth - lineWidth) / 2;
        // The runs are set side by side, each starting where the measured width of the one before
        // ends.
        for (TextRun& run : runs) {
            AddTextItem(job, section, run.text, run.style, run.colour, x, widest, font,
                        static_cast<int16_t>(it.CurrentIndex()));
            x += measure(run.text);
        }
        job.position += h;
        // Ends the loop once the text is used up, but only for boxes allowing at least
        // ReportLineCount lines. A smaller box goes on with empty lines, so it takes its full
        // height whatever the text.
        if (at >= all.size() && maximumLines >= ReportLineCount)
            break;
    }
}
