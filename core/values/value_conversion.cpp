// Conversions between value types and the text forms of values.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory/byte_primitives.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/named_constants.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"

namespace {

// SubtypeNotGiven is a marker and must not end up in a cell, so the conversions pass an optional
// subtype through here before they store it.
uint8_t SubtypeOr(uint8_t subtype, uint8_t fallback) {
    return subtype == SubtypeNotGiven ? fallback : subtype;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Types whose plain text form stands for the value, so that a compact cell
// may be turned into its text without losing it.
bool TextFormKeepsValue(int32_t type) {
    // GetText and TextAsCountedString ask this before they rewrite a compact cell as text. A type
    // left to the default keeps its stored value; GetText then answers an empty text, and
    // TextAsCountedString formats into the scratch text.
    switch (type) {
    case TypeEmpty:
    case TypeCharacter:
    case TypeBoolean:
    case TypeDateTime:
    case TypeNumber:
    case TypeInteger:
    case TypeConstant:
        return true;
    default:
        return false;
    }
}

// Where TextAsCountedString answers a text it may not store in the cell;
// valid until the next such answer.
String255& ScratchText() {
    // There is one buffer for the whole process, so a caller that needs two such texts at once
    // must copy the first before it asks for the second.
    static String255 scratch;
    return scratch;
}

// Reads a text as an integer the way character values are read: empty is 0,
// one character its digit, longer texts TextToInteger. False when the text
// is no integer.
bool TextAsInteger(const CountedString& text, int32_t& value) {
    value = 0;
    if (text.Length() == 0)
        return true;
    // A single character is settled here and never reaches TextToInteger: "7" gives 7, while "-"
    // or a blank gives false with value 0.
    if (text.Length() == 1) {
        if (!IsDigit(text.At(1)))
            return false;
        value = text.At(1) - '0';
        return true;
    }
    return TextToInteger(text, value);
}

// Limits a number to the range -2147483647 to 2147483647 before it is turned into an integer:
// 3000000000.0 gives 2147483647 and -3000000000.0 gives -2147483647. The lower limit is one above
// the smallest int32_t, so the range is symmetrical.
int32_t ClampToInteger(double value) {
    if (value > 2147483647.0)
        return 2147483647;
    if (value < -2147483647.0)
        return -2147483647;
    return NumberToInteger(value);
}

} // namespace

// An empty text is a valid 0 with no decimals. An unreadable text also leaves 0 in both outputs,
// so only the answer tells the two apart.
bool ParseNumberText(const CountedString& text, double& value, int16_t& decimals) {
    value = 0;
    decimals = 0;
    if (text.Length() == 0)
        return true;
    if (TextToNumber(text, value, decimals))
        return true;
    // TextToNumber was given both outputs directly, so they are set back to 0 in case it wrote to
    // them before it failed.
    value = 0;
    decimals = 0;
    return false;
}

// The value is 0 for an empty or unreadable text, 1 for false and 2 for true. Only the first
// character is compared with the configured words, without regard to case, so with a true text of
// "Yes" both "y" and "yellow" give 2.
bool ParseBooleanText(const CountedString& text, int16_t& value) {
    value = 0;
    if (text.Length() == 0)
        return true;
    const ValueTexts& texts = GetValueTexts();
    uint8_t first = UpperCaseChar(text.At(1));
    bool single = text.Length() == 1;
    // False is tested before true, so if both configured words begin with the same letter, that
    // letter reads as false. The digits count only when they stand alone: "0" is false, but "01"
    // is not accepted through its digit.
    if ((!texts.falseText.IsEmpty() && first == UpperCaseChar(texts.falseText.At(1))) ||
        (single && text.At(1) == '0')) {
        value = 1;
        return true;
    }
    if ((!texts.trueText.IsEmpty() && first == UpperCaseChar(texts.trueText.At(1))) ||
        (single && text.At(1) == '1')) {
        value = 2;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading the stored value of an inline type

int32_t ValueCell::InlineIntegerOrBlock() const {
    if (m_kind == KindInline)
        return m_payload.integer;
    if (m_kind == KindBlock && m_payload.ref.pointer != nullptr) {
        auto* block = static_cast<MemoryBlock*>(m_payload.ref.pointer);
        int32_t value = 0;
        // A block shorter than four bytes reads as 0 instead of being read past its end. The copy
        // by memcpy makes no demand on the alignment of the block's data.
        if (block->Length() >= 4)
            std::memcpy(&value, block->Data(), 4);
        return value;
    }
    return 0;
}

namespace {

// The inline value of a cell of an inline type: the payload in kind 2, the
// first bytes of a block in kind 6, zero otherwise.
template <typename T> T InlineOf(ValueCell& cell) {
    // A number held inline is its payload (8 bytes): read without the
    // general byte access, which gives the same.
    if constexpr (std::is_same_v<T, double>) {
        if (cell.Kind() == KindInline && cell.Type() == TypeNumber)
            return cell.InlineNumber();
    }
    T value{};
    if (cell.Kind() == KindInline || cell.Kind() == KindBlock) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetBytes(bytes, length);
        // Data shorter than T leaves the zero value in place, so a truncated block reads as 0,
        // never as a partly filled value. Longer data gives its first sizeof(T) bytes.
        if (bytes != nullptr && length >= static_cast<int32_t>(sizeof(T)))
            std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
}

} // namespace

// A format held by the cell itself wins over the subtype, which only selects a default when there
// is none. Word formats are converted in the caller's copy, so the cell keeps its format as it was
// given.
void ValueCell::GetDateFormat(CountedString& out, uint8_t subtype) const {
    const FullValueCell* full = Full();
    if (full != nullptr && full->HasDateFormat()) {
        out.Copy(full->OwnDateFormat());
        if (!IsCodedDateFormat(out))
            ConvertDateFormatWords(out, false);
        return;
    }
    GetDefaultDateFormat(nullptr, subtype, out);
}

// ---------------------------------------------------------------------------
// Conversion in place

bool ValueCell::ConvertTo(int32_t type, uint8_t subtype) {
    // A null cell has no value to convert: it takes the new type and subtype but stays null.
    if (m_kind == KindNull) {
        m_type = type;
        m_subtype = SubtypeOr(subtype, 0);
        return true;
    }
    switch (type) {
    // Asking for either of these types leaves the cell entirely as it is, its present type
    // included.
    case TypeEmpty:
    case TypeBinary:
        return true;
    case TypeCharacter:
        return ConvertToCharacter(subtype, false);
    case TypeBoolean:
        return ConvertToBoolean(subtype);
    case TypeDateTime:
        return ConvertToDate(subtype);
    case TypeInteger2:
    case TypeInteger:
        return ConvertToInteger(subtype);
    case TypeNumber:
        return ConvertToNumber(subtype);
    case TypeBinary27:
    case TypeBinary36:
    case TypeBinary37:
        if (m_type == type || m_type == TypeBinary)
            return true;
        break;
    case TypeList:
        // Binary data may be the stored form of a list, so GetList is called on it instead of
        // dropping the bytes.
        if (m_type == TypeList || m_type == TypeBinary) {
            GetList(false);
            return true;
        }
        break;
    default:
        if (m_type == type)
            return true;
        break;
    }
    // No conversion exists, so the cell ends as an empty value of the new type. The storage is
    // released while m_kind and m_payload still describe it. The cached text has to go as well,
    // because FormatText prefers it to the value and would go on showing the old one.
    ReleaseStorage();
    ClearTextCache();
    m_type = type;
    m_subtype = SubtypeOr(subtype, 0);
    m_kind = KindEmpty;
    m_payload = {};
    return true;
}

bool ValueCell::ConvertToCharacter(uint8_t subtype, bool blankZero) {
    if (m_type == TypeCharacter) {
        if (subtype != SubtypeNotGiven)
            m_subtype = subtype;
        return true;
    }
    FullValueCell* full = Full();
    // The cached text becomes the value without being formatted again: it already lies in m_text,
    // where KindInlineText looks for it. Only the old storage is released, and that must happen
    // before m_payload is cleared or the pointer would be lost. The cell's own date format no
    // longer applies to a text.
    if (full != nullptr && full->TextValid()) {
        ReleaseStorage();
        m_type = TypeCharacter;
        m_subtype = SubtypeOr(subtype, 0);
        m_kind = KindInlineText;
        m_payload = {};
        full->m_hasDateFormat = 0;
        return true;
    }
    if (m_type == TypeEmpty) {
        SetEmptyOfType(TypeCharacter, SubtypeOr(subtype, 0));
        return true;
    }
    // The text is built in a local buffer because SetData replaces the very value that FormatText
    // reads.
    String255 text;
    FormatText(text, blankZero);
    SetData(TypeCharacter, text.Text(), text.Length(), SubtypeOr(subtype, 0));
    return true;
}

bool ValueCell::TextReadAsInteger(int32_t& value) {
    CountedString* text = nullptr;
    // TextPointer leaves text null when it fails, which is what the later test for null relies on.
    // The short cut spares the copy into scratch for the two simplest texts.
    if (!TextPointer(text)) {
        // The text would be a copy of the cell's bytes: an empty text and a
        // digit are read from them as they stand.
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        if (length == 0 || (length == 1 && IsDigit(bytes[0]))) {
            value = length == 0 ? 0 : bytes[0] - '0';
            return true;
        }
    }
    String255 scratch;
    if (text == nullptr)
        TextSource(text, scratch);
    return TextAsInteger(*text, value);
}

// Decides whether a text may become an integer cell instead of a floating one. A request for
// decimals, such as 2, rules it out even for "12"; with none given or 0, "12" qualifies.
[[gnu::always_inline]] inline bool ValueCell::TextNumberAsInteger(uint8_t decimals, int32_t& value) {
    if (decimals != SubtypeNotGiven && decimals != 0)
        return false;
    // An empty text without a cached form reads as 0 as it stands.
    FullValueCell* full = Full();
    value = 0;
    return (m_kind == KindEmpty && (full == nullptr || !full->TextValid())) || TextReadAsInteger(value);
}

// The result is an integer cell where the value allows it, and a number cell otherwise. A text
// that cannot be read is still replaced, by 0, and the answer is then false, so a caller that
// needs the old text must keep it beforehand.
bool ValueCell::ConvertToNumber(uint8_t decimals) {
    if (m_type == TypeEmpty) {
        SetEmptyOfType(TypeInteger, 0);
        return true;
    }
    if (m_type == TypeCharacter) {
        int32_t value = 0;
        if (TextNumberAsInteger(decimals, value)) {
            SetInteger(value);
            return true;
        }
    }
    if (m_type == TypeBoolean || m_type == TypeConstant) {
        bool ok = true;
        SetInteger(ToInteger(ok));
        return true;
    }
    // Both types count as numbers already. Only the decimals in the subtype change; the stored
    // value is not rounded.
    if (m_type == TypeNumber || m_type == TypeInteger) {
        if (decimals != SubtypeNotGiven)
            m_subtype = decimals;
        return true;
    }
    double value;
    int16_t found;
    bool ok;
    GetNumber(value, found, ok);
    SetNumber(value, decimals == SubtypeNotGiven ? static_cast<uint8_t>(found) : decimals);
    return ok;
}

// Answers the figure that ConvertToNumber or ConvertToInteger would store for a text, without
// storing it in the cell. False means that the caller has to take the ordinary conversion, as for
// a number whose text is not a plain integer.
bool ValueCell::TextConvertedFigure(int32_t type, uint8_t subtype, CellFigure& out) {
    if (m_kind == KindNull || m_type != TypeCharacter)
        return false;
    int32_t whole = 0;
    if (type == TypeNumber) {
        if (!TextNumberAsInteger(subtype, whole))
            return false;
        out.subtype = 0;
    } else if (type == TypeInteger) {
        // The outcome of ToInteger is ignored just as in ConvertToInteger, so an unreadable text
        // gives the figure 0 and still answers true.
        bool ok = true;
        whole = ToInteger(ok);
        out.subtype = subtype != SubtypeNotGiven ? subtype : 0;
    } else {
        return false;
    }
    out.integer = true;
    out.whole = whole;
    out.number = 0;
    return true;
}

bool ValueCell::ConvertToInteger(uint8_t subtype) {
    if (m_type == TypeEmpty) {
        SetEmptyOfType(TypeInteger, SubtypeOr(subtype, 0));
        return true;
    }
    if (m_type == TypeInteger) {
        if (subtype != SubtypeNotGiven)
            m_subtype = subtype;
        return true;
    }
    bool ok = true;
    int32_t value = ToInteger(ok);
    SetInteger(value);
    if (subtype != SubtypeNotGiven)
        m_subtype = subtype;
    return true; // an integer always results
}

bool ValueCell::ConvertToDate(uint8_t subtype) {
    subtype = SubtypeOr(subtype, SubtypeDefaultDate);
    if (m_type == TypeEmpty) {
        SetEmptyOfType(TypeDateTime, subtype);
        return true;
    }
    if (m_type == TypeDateTime) {
        m_subtype = subtype;
        return true;
    }
    DateTime value;
    bool ok;
    // The value is read completely before SetDateTime overwrites the cell. The cell becomes a date
    // even when reading failed; the answer reports the failure.
    GetDateTime(value, subtype, ok);
    SetDateTime(value, subtype);
    return ok;
}

bool ValueCell::ConvertToBoolean(uint8_t subtype) {
    if (m_type == TypeEmpty) {
        SetEmptyOfType(TypeBoolean, SubtypeOr(subtype, 0));
        return true;
    }
    if (m_type == TypeBoolean) {
        if (subtype != SubtypeNotGiven)
            m_subtype = subtype;
        return true;
    }
    bool ok;
    int16_t value = GetBoolean(ok);
    SetBoolean(value, 0);
    return ok;
}

// Unlike ConvertToNumber, this reads the cached or inline text of a full cell whatever the cell's
// type, so the text takes precedence over the stored value. A cell without such a text goes
// through ConvertToNumber.
bool ValueCell::ConvertTextToNumber() {
    FullValueCell* full = Full();
    bool holdsText = full != nullptr && (m_kind == KindInlineText || full->TextValid());
    if (!holdsText)
        return ConvertToNumber(SubtypeFloating);
    // The text is copied out first because SetInteger and SetNumber rewrite the cell that holds
    // it.
    String255 text;
    text.Copy(full->m_text);
    int32_t integer;
    bool ok = true;
    if (TextAsInteger(text, integer)) {
        SetInteger(integer);
    } else {
        double value;
        int16_t decimals;
        ok = ParseNumberText(text, value, decimals);
        SetNumber(value, SubtypeFloating);
    }
    // The text that was read must no longer count as the text form, or FormatText would answer it
    // in place of the new number.
    ClearTextValid();
    return ok;
}

// ---------------------------------------------------------------------------
// Reading as a type

void ValueCell::TextSource(CountedString*& text, String255& scratch) {
    if (TextPointer(text))
        return;
    FormatText(scratch, false);
    text = &scratch;
}

int32_t ValueCell::GetInteger() {
    if (m_type != TypeInteger) {
        bool ok = true;
        return ToInteger(ok);
    }
    if (m_kind == KindEmpty || m_kind == KindNull)
        return 0;
    if (m_kind != KindInline)
        UnpackNumber();
    return m_payload.integer;
}

// Reads the value as an integer without converting the cell to one. ok turns false when a text is
// not a number, and the answer is then 0; 0 with ok still true is a real zero or an empty value.
int32_t ValueCell::ToInteger(bool& ok) {
    ok = true;
    switch (m_type) {
    case TypeCharacter: {
        CountedString* text = nullptr;
        String255 scratch;
        TextSource(text, scratch);
        if (text->Length() == 0)
            return 0;
        if (text->Length() == 1) {
            if (IsDigit(text->At(1)))
                return text->At(1) - '0';
            ok = false;
            return 0;
        }
        int32_t value;
        if (TextToInteger(*text, value))
            return value;
        // A text that TextToInteger refuses may still be a number with a fraction or one out of
        // range, so it is read as a number and limited by ClampToInteger.
        double number;
        int16_t decimals;
        if (TextToNumber(*text, number, decimals))
            return ClampToInteger(number);
        ok = false;
        return 0;
    }
    case TypeBoolean:
        // Stored booleans are 0 for unset, 1 for false and 2 for true, so only 2 counts as 1;
        // unset and false both give 0.
        return InlineOf<int16_t>(*this) == 2 ? 1 : 0;
    case TypeDateTime: {
        double number;
        int16_t decimals;
        GetNumber(number, decimals, ok);
        return NumberToInteger(number);
    }
    case TypeNumber:
        return ClampToInteger(InlineOf<double>(*this));
    case TypeInteger:
        return InlineIntegerOrBlock();
    case TypeObject: {
        const ObjectOperations& objects = ValueContainers().objects;
        // An object may still be held in its byte form. GetObject is called first so that the test
        // below has an object to look at; if none results, the answer is 0.
        if (m_kind != KindObject && DataLength() > 0)
            GetObject(false);
        void* object = m_kind == KindObject ? m_payload.ref.pointer : nullptr;
        return object != nullptr && !objects.isPlainTail(object) ? 1 : 0;
    }
    case TypeConstant:
        return ConstantValue(static_cast<int16_t>(InlineIntegerOrBlock()));
    default:
        // A value held as bytes counts as 1 when it has any.
        return m_kind >= KindInlineText && m_kind <= KindHeapText && DataLength() >= 1 ? 1 : 0;
    }
}

// Reads the value as a floating number, with the decimals known for it. An unreadable text gives
// 0, no decimals and ok false.
void ValueCell::GetNumber(double& value, int16_t& decimals, bool& ok) {
    value = 0;
    decimals = 0;
    ok = true;
    switch (m_type) {
    case TypeCharacter: {
        CountedString* text = nullptr;
        String255 scratch;
        TextSource(text, scratch);
        if (text->Length() == 0)
            return;
        if (!TextToNumber(*text, value, decimals)) {
            value = 0;
            decimals = 0;
            ok = false;
        }
        return;
    }
    case TypeBoolean:
        value = InlineOf<int16_t>(*this) == 2 ? 1.0 : 0.0;
        return;
    case TypeDateTime: {
        String255 format;
        GetDateFormat(format, m_subtype);
        DateTimeToNumber(InlineOf<DateTime>(*this), format, value);
        return;
    }
    case TypeNumber:
        value = InlineOf<double>(*this);
        decimals = m_subtype & SubtypeDecimalsMask;
        return;
    case TypeInteger:
        value = InlineIntegerOrBlock();
        return;
    case TypeConstant:
        value = ConstantValue(static_cast<int16_t>(InlineIntegerOrBlock()));
        return;
    default:
        // ToInteger calls back into GetNumber only for dates, which have their own case above.
        // Keep it so, or the two methods would call each other without end.
        value = ToInteger(ok);
        return;
    }
}

// Answers 0 for unset, 1 for false and 2 for true. Only texts and stored booleans can give 0;
// other types compare with zero and give 1 or 2.
int16_t ValueCell::GetBoolean(bool& ok) {
    ok = true;
    switch (m_type) {
    case TypeCharacter: {
        CountedString* text = nullptr;
        String255 scratch;
        TextSource(text, scratch);
        int16_t value;
        ok = ParseBooleanText(*text, value);
        return value;
    }
    case TypeBoolean:
        return InlineOf<int16_t>(*this);
    // The number's own sign is tested instead of its integer form, so the answer does not depend
    // on how fractions are turned into integers.
    case TypeNumber:
        return NumberSign(InlineOf<double>(*this), 0) != 0 ? 2 : 1;
    default:
        return ToInteger(ok) != 0 ? 2 : 1;
    }
}

void ValueCell::GetDateTime(DateTime& out, uint8_t subtype, bool& ok) {
    out = DateTime{};
    ok = true;
    String255 format;
    // The format follows the subtype asked for, not the cell's m_subtype, because it describes how
    // the text or number is to be read as a date.
    GetDateFormat(format, subtype);
    if (m_type == TypeCharacter) {
        CountedString* text = nullptr;
        String255 scratch;
        TextSource(text, scratch);
        ok = ParseDateText(text->Text(), text->Length(), SubtypeOr(subtype, SubtypeDefaultDate), format, out);
        return;
    }
    if (m_type == TypeDateTime) {
        out = InlineOf<DateTime>(*this);
        return;
    }
    double number;
    int16_t decimals;
    GetNumber(number, decimals, ok);
    NumberToDateTime(number, format, out);
}

// ---------------------------------------------------------------------------
// Text forms

void ValueCell::FormatText(CountedString& out, bool blankZero) {
    FullValueCell* full = Full();
    if (full != nullptr && full->TextValid()) {
        // GetText and TextAsCountedString pass m_text itself as the destination; the text is then
        // already in place and needs no copy.
        if (&out != &full->m_text)
            out.Copy(full->m_text);
        return;
    }
    // This empties the destination, so a caller must not pass m_text while it holds the cell's
    // inline bytes without a valid cached form. Types without a text form leave the destination
    // empty.
    out.SetLength(0);
    switch (m_type) {
    case TypeCharacter: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        out.SetBytes(bytes, length < out.Capacity() ? length : out.Capacity());
        return;
    }
    case TypeBoolean: {
        int16_t value = InlineOf<int16_t>(*this);
        const ValueTexts& texts = GetValueTexts();
        if (value == 2)
            out.Copy(texts.trueText);
        else if (value == 1)
            out.Copy(texts.falseText);
        return;
    }
    case TypeDateTime: {
        String255 format;
        GetDateFormat(format, m_subtype);
        DateTime date = InlineOf<DateTime>(*this);
        FormatDateTime(date, format, out);
        return;
    }
    case TypeNumber: {
        double value = InlineOf<double>(*this);
        // blankZero turns a zero into an empty text. It affects numbers and integers only; a false
        // boolean or a zero constant keeps its text.
        if (value == 0 && blankZero)
            return;
        NumberToText(value, m_subtype & SubtypeDecimalsMask, out, ValueDefaults().significantDigits);
        return;
    }
    case TypeInteger: {
        int32_t value = InlineIntegerOrBlock();
        if (value == 0 && blankZero)
            return;
        // An integer whose subtype asks for decimals is formatted as a number so that the decimals
        // appear; without them the plain integer form is enough.
        if ((m_subtype & SubtypeDecimalsMask) != 0)
            NumberToText(value, m_subtype & SubtypeDecimalsMask, out, ValueDefaults().significantDigits);
        else
            IntegerToText(value, out);
        return;
    }
    case TypeObject: {
        bool ok;
        out.SetText(ToInteger(ok) != 0 ? "1" : "0");
        return;
    }
    case TypeConstant:
        ConstantDisplayText(static_cast<int16_t>(InlineIntegerOrBlock()), out);
        return;
    default:
        return;
    }
}

// Answers the bytes of the text form, which belong to the cell and last only until it changes. For
// a compact cell this is no mere reading: the cell itself becomes a character value, and a zero
// read with blankZero becomes an empty text.
void ValueCell::GetText(const uint8_t*& bytes, int32_t& length, bool blankZero) {
    if (m_type == TypeCharacter) {
        GetBytes(bytes, length);
        return;
    }
    static const uint8_t none = 0;
    if (FullValueCell* full = Full()) {
        if (m_kind == KindInlineText && !full->TextValid()) {
            // The inline text holds the bytes of this value; its text form
            // is empty and must not be written over them.
            bytes = &none;
            length = 0;
            return;
        }
        // m_text serves as the buffer here but is not marked valid, so a later call formats again,
        // possibly with another blankZero.
        FormatText(full->m_text, blankZero);
        bytes = full->m_text.Text();
        length = full->m_text.Length();
        return;
    }
    if (!TextFormKeepsValue(m_type)) {
        // Turning a binary, container or token value into its (empty) text
        // would lose it.
        bytes = &none;
        length = 0;
        return;
    }
    ConvertToCharacter(SubtypeNotGiven, blankZero);
    GetBytes(bytes, length);
}

// Finds a text that already exists as a CountedString and builds nothing. A cached text counts for
// any type, an inline or heap text only for character cells. On false, out is left untouched.
bool ValueCell::TextPointer(CountedString*& out) {
    FullValueCell* full = Full();
    if (full != nullptr && (full->TextValid() || (m_type == TypeCharacter && m_kind == KindInlineText))) {
        out = &full->m_text;
        return true;
    }
    if (m_type == TypeCharacter && m_kind == KindHeapText && m_payload.ref.pointer != nullptr) {
        out = static_cast<CountedString*>(m_payload.ref.pointer);
        return true;
    }
    return false;
}

// Answers a text that lies in the cell where possible and in the shared scratch text otherwise.
// The call may change how the cell holds its value, and a compact cell of another type may become
// a character cell.
CountedString& ValueCell::TextAsCountedString(bool blankZero) {
    CountedString* found = nullptr;
    if (TextPointer(found))
        return *found;
    if (FullValueCell* full = Full()) {
        if (m_kind == KindInlineText) {
            FormatText(ScratchText(), blankZero);
            return ScratchText();
        }
        FormatText(full->m_text, blankZero);
        full->m_textValid = 1;
        // A text that fits becomes the value; anything else keeps its value
        // and the text stays as its cached form.
        if (m_type == TypeCharacter && DataLength() <= 255) {
            ReleaseStorage();
            m_kind = KindInlineText;
        }
        return full->m_text;
    }
    if (!TextFormKeepsValue(m_type) || (m_type == TypeCharacter && DataLength() > 255)) {
        FormatText(ScratchText(), blankZero);
        return ScratchText();
    }
    ConvertToCharacter(SubtypeNotGiven, blankZero);
    // ConvertToCharacter leaves a character cell's storage as it is, so the text may still be held
    // in another kind. It is moved into a heap text because the answer has to be a CountedString
    // owned by the cell.
    if (m_kind != KindHeapText || m_payload.ref.pointer == nullptr) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        StoreAsHeapText(bytes, length > 255 ? 255 : length);
    }
    return *static_cast<CountedString*>(m_payload.ref.pointer);
}

// Makes sure the cell holds its text in a MemoryBlock and hands that to TakeBlock. A cell of
// another type or kind is changed into a character cell on the way.
MemoryBlock* ValueCell::TakeTextBlock(bool detach, bool blankZero) {
    if (!(m_type == TypeCharacter && m_kind == KindBlock && m_payload.ref.pointer != nullptr)) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetText(bytes, length, blankZero);
        std::vector<uint8_t> copy(bytes, bytes + length);
        copy.push_back(0);
        auto* block = new (std::nothrow) MemoryBlock();
        if (block == nullptr || !block->Resize(length + 4)) {
            delete block;
            FatalOutOfMemory();
            return nullptr;
        }
        // The text is followed by a zero byte that the block's length does not count. For "abc"
        // the block is sized to 7 bytes, 4 are copied and the length is set to 3.
        MoveBytes(copy.data(), block->Data(), length + 1);
        block->SetLength(length);
        AdoptBlock(TypeCharacter, block, true, 0);
    }
    return TakeBlock(detach);
}

// Answers the number of bytes after the limit is applied, not the full length, and adds no closing
// zero. A null destination only asks for that number; a negative maximum counts as 0.
int32_t ValueCell::CopyText(int32_t maximum, void* destination, bool blankZero) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    GetText(bytes, length, blankZero);
    if (length > maximum)
        length = maximum < 0 ? 0 : maximum;
    if (destination != nullptr && length > 0)
        MoveBytes(bytes, destination, length);
    return length;
}

bool ValueCell::IsLongText() const {
    // A text of exactly 255 bytes still fits a counted string; 256 bytes is the first long one.
    return m_type == TypeCharacter && DataLength() > 255;
}

// Builds a single line for showing the value. changed tells the caller that out is not the exact
// text of the value, because it was cut, had control characters replaced or is a notice in place
// of the value.
void ValueCell::DisplayText(int32_t maximum, CountedString& out, bool& changed) {
    if (maximum > out.Capacity())
        maximum = out.Capacity();
    if (maximum < 0)
        maximum = 0;
    if (m_kind == KindList) {
        const ContainerOperations& lists = ValueContainers().lists;
        int32_t lines = m_payload.ref.pointer != nullptr ? lists.lineCount(m_payload.ref.pointer) : 0;
        if (lines > 0) {
            LoadResourceText(TextListLines, out);
            String255 count;
            IntegerToText(lines, count);
            out.SubstituteDollar(count);
        } else {
            LoadResourceText(TextValueEmpty, out);
        }
        changed = true;
        return;
    }
    changed = false;
    std::string text;
    int32_t fullLength;
    if (m_type == TypeCharacter) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetBytes(bytes, length);
        // The whole length is kept apart from the shortened copy, both to detect the cut and to
        // name the true count in the note.
        fullLength = length;
        text.assign(reinterpret_cast<const char*>(bytes),
                    static_cast<size_t>(length < maximum ? length : maximum));
    } else {
        String255 formatted;
        FormatText(formatted, false);
        fullLength = formatted.Length();
        text.assign(reinterpret_cast<const char*>(formatted.Text()),
                    static_cast<size_t>(fullLength < maximum ? fullLength : maximum));
    }
    bool cut = fullLength > maximum;
    if (cut)
        changed = true;
    for (char& c : text) {
        // The cast matters where char is signed: without it, bytes from 128 up would be negative
        // and turn into blanks as well.
        if (static_cast<uint8_t>(c) < 32) {
            c = ' ';
            changed = true;
        }
    }
    if (cut) {
        String255 note;
        LoadResourceText(TextCharacterCount, note);
        String255 count;
        IntegerToText(fullLength, count);
        note.SubstituteDollar(count);
        // Room is kept for the note and the two blanks before it. With a maximum of 40 and a note
        // of 12 characters, 26 characters of the text remain, and 26 + 2 + 12 fills the 40.
        int32_t keep = maximum - note.Length() - 2;
        if (keep < 0)
            keep = 0;
        if (static_cast<int32_t>(text.size()) > keep)
            text.resize(static_cast<size_t>(keep));
        text += "  ";
        text.append(reinterpret_cast<const char*>(note.Text()), note.Length());
    }
    // A cut text has its note by now, so only a value with no text at all arrives here. IsEmpty
    // separates an empty cell from one whose value merely shows as nothing.
    if (text.empty()) {
        LoadResourceText(IsEmpty() ? TextValueEmpty : TextValueBlank, out);
        changed = true;
        return;
    }
    out.SetBytes(text.data(), static_cast<int32_t>(text.size()));
}
