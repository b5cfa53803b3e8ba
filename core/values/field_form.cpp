// Values in packed field form.
//
// Wherever a value is kept outside a cell (a slot of a data file record, a
// segment of an index key, a line of an older stored list) it is written in
// the byte form of a field type (field_types.h lists the forms). This file
// converts a cell's value to and from those forms.
//
// A form may be led by a presence byte: 1 when a value follows, 0 for a null
// value (which reads back as a null character value whatever the type).
// Fixed-width forms are cut to the maximum given; a variable form is cut
// (texts and bytes) or, for lists, definitions, rows and objects, not
// written at all when it does not fit. Values beyond the range of a form
// are clamped, never refused:
//
//   type    form                               out of range
//   7       one unsigned byte                  below 0 -> 0, above 255 -> 255
//   17, 20  signed 16 bits                     beyond +-32767 -> -32767 (80 01)
//   36, 37  date word, little-endian:          before the base -> 0,
//           day bits 0-4, month 5-8,           100 years or more after it ->
//           year - base 9-15 (1900 / 1980)     C7 9F read as 9F C7 (99-12-31)
//   40-59   12 decimal digits, two a byte,     above 99999999999 -> 199999999998,
//           value * 10^(type-40) + 99999999999 below -99999999999 -> 0;
//                                              zero is 09 99 99 99 99 99
//   60-79   unsigned 32 bits,                  above 999999999 -> 1999999998,
//           value * 10^(type-60) + 999999999   below -999999999 -> 0
//
// The date-time form 10 writes every part from the first present one on, so
// a date-only value has its time marked present (hour byte 1); the packed
// row writes such a value as type 8 instead and does not share this code.
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/text/number_text.h"
#include "core/values/container_stand_ins.h"
#include "core/values/stored_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

constexpr uint8_t PresenceNull = 0;
constexpr uint8_t PresenceValue = 1;
// The limit is symmetric, so -32768 counts as out of range too although 16 bits could hold it, and
// it is stored as the same pattern as 40000.
constexpr int32_t ShortLimit = 32767;
constexpr int32_t ShortOutOfRange = -32767; // written as the pattern 0x8001
constexpr int32_t Date1900Base = 1900;
constexpr int32_t Date1980Base = 1980;
// Built like any other date word: 99 << 9 is 0xC600, 12 << 5 is 0x0180 and day 31 is 0x001F,
// together 0xC79F.
constexpr uint16_t DateWordLast = 0xC79F; // year offset 99, December 31
// Adding this offset turns the signed range into non-negative numbers. The largest sum, twice the
// offset, is 199999999998 and still fits the twelve digits.
constexpr double PackedDecimalOffset = 99999999999.0;
constexpr int32_t PackedDecimalDigits = 12;
constexpr int32_t PackedDecimalWidth = 6;
constexpr double OffsetIntegerOffset = 999999999.0;

// The distance from the first type of the range is the number of decimals kept, 0 to 19, so the
// writer and the reader both derive their scale from the type number alone.
bool IsPackedDecimal(int32_t fieldType) {
    return fieldType >= FieldTypePackedDecimal && fieldType < FieldTypeOffsetInteger;
}

bool IsOffsetInteger(int32_t fieldType) {
    return fieldType >= FieldTypeOffsetInteger && fieldType < FieldTypeOffsetInteger + 20;
}

int32_t DateBase(int32_t fieldType) {
    return fieldType == FieldTypeDate1900 ? Date1900Base : Date1980Base;
}

// Returns 0 for a missing date, which the reader recognises by its month of 0. Example with base
// 1980: 2024-03-15 gives offset 44, so 44 << 9 | 3 << 5 | 15 = 0x586F, stored as 6F 58.
uint16_t DateWord(const DateTime& date, int32_t base) {
    if (!date.hasDate || date.year < base)
        return 0;
    int32_t offset = date.year - base;
    // Seven bits could hold offsets up to 127, but the form ends at 99, so later years become the
    // last date of the range instead of spilling over.
    if (offset >= 100)
        return DateWordLast;
    return static_cast<uint16_t>((offset << 9) | ((date.month & 0x0F) << 5) | (date.day & 0x1F));
}

// The twelve digits of a non-negative whole number below 10^12, most
// significant pair first.
void WritePackedDecimal(double value, uint8_t* out) {
    // The cast needs a value that is not negative; the callers clamp before they come here. A
    // fraction would be dropped, so rounding also has to be done beforehand.
    auto whole = static_cast<uint64_t>(value);
    uint8_t digits[PackedDecimalDigits];
    // Digits are taken from the low end, so the array is filled backwards. Small numbers get their
    // leading zeros from this loop, as it runs through the twelve places whatever the value.
    for (int i = PackedDecimalDigits - 1; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(whole % 10);
        whole /= 10;
    }
    for (int i = 0; i < PackedDecimalWidth; ++i)
        out[i] = static_cast<uint8_t>((digits[2 * i] << 4) | digits[2 * i + 1]);
}

// Each byte adds two decimal digits, high half first. Twelve digits stay far below 2^53, so the
// double holds the sum exactly and subtracting the offset afterwards loses nothing.
double ReadPackedDecimal(const uint8_t* bytes) {
    double sum = 0;
    for (int i = 0; i < PackedDecimalWidth; ++i)
        sum = sum * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return sum;
}

// The success flag is dropped: a failed conversion is not reported, and whatever GetNumber left in
// value, which starts at 0, is what gets written.
double CellNumber(ValueCell& cell) {
    double value = 0;
    int16_t decimals = 0;
    bool ok = true;
    cell.GetNumber(value, decimals, ok);
    return value;
}

// As with CellNumber, failure is not passed on. Callers look at the has... flags of the result to
// learn which parts exist.
DateTime CellDate(ValueCell& cell, uint8_t subtype) {
    DateTime date;
    bool ok = true;
    cell.GetDateTime(date, subtype, ok);
    return date;
}

// The fixed-width form of the cell's value; out holds at least 16 bytes.
// Date subtypes follow the form: 1 for dates, 6 for times, 4 for both.
void WriteFixedForm(ValueCell& cell, int32_t fieldType, uint8_t* out, const uint8_t inlineBytes[2]) {
    // The buffer must arrive filled with zeros: the date and time cases write nothing for a
    // missing part, and the zero bytes left there are what the reader takes as "absent".
    switch (fieldType) {
    case FieldTypeNumber: {
        double value = CellNumber(cell);
        WriteUnaligned8(&value, out);
        return;
    }
    case FieldTypeInteger:
    case FieldTypeInteger2:
        WriteBigEndian32(static_cast<uint32_t>(cell.GetInteger()), out);
        return;
    // Two decimals are kept in a whole number, so 12.34 is stored as 1234, bytes 00 00 04 D2.
    case FieldTypeHundredths:
        WriteBigEndian32(static_cast<uint32_t>(NumberToInteger(CellNumber(cell) * 100)), out);
        return;
    case FieldTypeByte: {
        int32_t value = cell.GetInteger();
        out[0] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        return;
    }
    case FieldTypeDate: {
        DateTime date = CellDate(cell, 1);
        if (date.hasDate) {
            WriteBigEndian16(static_cast<uint16_t>(date.year), out);
            out[2] = date.month;
            out[3] = date.day;
        }
        return;
    }
    // The hour is stored plus one so that 0 can mean "no time". Half past midnight becomes 01 1E,
    // which stays distinct from an absent time.
    case FieldTypeTime: {
        DateTime date = CellDate(cell, 6);
        if (date.hasTime) {
            out[0] = static_cast<uint8_t>(date.hour + 1);
            out[1] = date.minute;
        }
        return;
    }
    // The flag from stays set once a part is present, so the later parts are written as well. With
    // its other parts zero, the date 2024-03-15 gives 07 E9 03 0F 01 00 01 01: year, hour, second
    // and hundredths are stored plus one, month, day and minute as they are.
    case FieldTypeDateTime: {
        DateTime date = CellDate(cell, SubtypeDefaultDate);
        bool from = date.hasDate != 0;
        if (from) {
            WriteBigEndian16(static_cast<uint16_t>(date.year + 1), out);
            out[2] = date.month;
            out[3] = date.day;
        }
        from = from || date.hasTime;
        if (from) {
            out[4] = static_cast<uint8_t>(date.hour + 1);
            out[5] = date.minute;
        }
        from = from || date.hasSeconds;
        if (from)
            out[6] = static_cast<uint8_t>(date.second + 1);
        from = from || date.hasHundredths;
        if (from)
            out[7] = static_cast<uint8_t>(date.hundredths + 1);
        return;
    }
    case FieldTypeBoolean: {
        bool ok = true;
        out[0] = static_cast<uint8_t>(cell.GetBoolean(ok));
        return;
    }
    case FieldTypeShort:
    case FieldTypeConstant: {
        int32_t value = cell.GetInteger();
        if (value < -ShortLimit || value > ShortLimit)
            value = ShortOutOfRange;
        WriteBigEndian16(static_cast<uint16_t>(value), out);
        return;
    }
    // A reference token is copied as it stands, without conversion. The caller has already
    // replaced it with zeros for a cell that holds no inline token.
    case FieldTypeReference:
        out[0] = inlineBytes[0];
        out[1] = inlineBytes[1];
        return;
    case FieldTypeDate1900:
    case FieldTypeDate1980: {
        // This word goes out low byte first, unlike the big-endian integers above, and the reader
        // puts it together in the same order.
        uint16_t word = DateWord(CellDate(cell, fieldType == FieldTypeDate1900 ? 0 : 1), DateBase(fieldType));
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        return;
    }
    default:
        break;
    }
    if (IsPackedDecimal(fieldType)) {
        double value = CellNumber(cell);
        // Zero is stored as the bare offset, with no need to scale or round it.
        if (value == 0) {
            WritePackedDecimal(PackedDecimalOffset, out);
            return;
        }
        // Scaling comes before the range check, so the limit applies to the scaled number: with
        // type 42 a value of 1000000000 becomes 100000000000 and is already too large. An ordinary
        // case is -1.25, which becomes -125, then 99999999874, stored as 09 99 99 99 98 74.
        RescaleNumber(value, fieldType - FieldTypePackedDecimal, 0);
        if (value > PackedDecimalOffset) {
            value = 2 * PackedDecimalOffset;
        } else {
            value = RoundNumber(value + PackedDecimalOffset);
            // Values under the lower limit show up here as a negative sum. They must become 0
            // before WritePackedDecimal casts to an unsigned type.
            if (value < 0)
                value = 0;
        }
        WritePackedDecimal(value, out);
        return;
    }
    if (IsOffsetInteger(fieldType)) {
        double value = CellNumber(cell);
        RescaleNumber(value, fieldType - FieldTypeOffsetInteger, 0);
        uint32_t stored;
        // Both limits are tested before the cast because converting a negative or too large double
        // to uint32_t is undefined in C++. With type 62, -1.25 becomes -125 and then 999999874,
        // stored as 3B 9A C9 82.
        if (value > OffsetIntegerOffset)
            stored = static_cast<uint32_t>(2 * OffsetIntegerOffset);
        else if (value < -OffsetIntegerOffset)
            stored = 0;
        else
            stored = static_cast<uint32_t>(RoundNumber(value) + OffsetIntegerOffset);
        WriteBigEndian32(stored, out);
    }
    // Every other fixed-width form (39 among them) is written as zero bytes.
}

// Writes the form (after its presence byte) if it fits the maximum; the
// size is 0 when it does not.
void WriteWholeForm(const uint8_t* bytes, int32_t length, bool withPresence, int32_t maximum, uint8_t* out,
                    int32_t& size) {
    // The whole size is settled before a byte is written, so a form that does not fit leaves the
    // output untouched. With a null output just the size is reported, and bytes may then be null
    // as well.
    int32_t total = length + (withPresence ? 1 : 0);
    if (total > maximum) {
        size = 0;
        return;
    }
    size = total;
    if (out == nullptr)
        return;
    if (withPresence)
        *out++ = PresenceValue;
    if (length > 0)
        std::memcpy(out, bytes, static_cast<size_t>(length));
}

} // namespace

// The field type plays no part: the slot is filled with zeros whatever it holds. A null
// destination or a size of 0 or less does nothing.
void ClearPackedField(int16_t /*fieldType*/, int32_t size, uint8_t* destination) {
    if (destination != nullptr && size > 0)
        std::memset(destination, 0, static_cast<size_t>(size));
}

// Forms of a fixed width are built by WriteFixedForm; the rest are chosen by the kind of the cell.
// A null out asks for the size alone. A size of 0 on return means that nothing was written. Unless
// keepCell is set, the cell itself may be converted to the type of the field.
void ValueCell::PackForField(int16_t fieldType, bool withPresence, int32_t maximum, uint8_t* out,
                             int32_t& size, bool keepCell) {
    size = 0;
    int32_t width = FieldTypeStorageSize(fieldType);
    // A reference cell of another kind, such as one holding its bytes in a block, is not a
    // two-byte token, so it is left to the variable forms below.
    bool inlineToken = m_kind == KindInline || m_kind == KindEmpty || m_kind == KindNull;
    if (width > 0 && (fieldType != FieldTypeReference || inlineToken)) {
        // The size reported for a fixed form is its full width and does not take maximum into
        // account, whereas writing cuts the form to it.
        if (out == nullptr) {
            size = width + (withPresence ? 1 : 0);
            return;
        }
        int32_t room = withPresence ? maximum - 1 : maximum;
        if (room < 0)
            return; // not even the presence byte fits
        // A form of width 4 with a presence byte and a maximum of 3 has room for 2: the presence
        // byte and the first two form bytes go out and size is 3.
        int32_t written = room < width ? room : width;
        // The form is built here at full width and then copied as far as it fits, so
        // WriteFixedForm need not know about the maximum.
        uint8_t form[16] = {};
        uint8_t token[2] = {m_payload.bytes[0], m_payload.bytes[1]};
        // The payload bytes are a token just for inline cells; for an empty or null cell the token
        // is zeros.
        if (m_kind != KindInline)
            token[0] = token[1] = 0;
        WriteFixedForm(*this, fieldType, form, token);
        if (withPresence)
            *out++ = PresenceValue;
        std::memcpy(out, form, static_cast<size_t>(written));
        size = written + (withPresence ? 1 : 0);
        return;
    }

    ValueContainerOperations& containers = ValueContainers();
    void* pointer = m_payload.ref.pointer;
    switch (m_kind) {
    case KindInline:
    case KindInlineText:
    case KindRowColumn:
    case KindRowColumnAlternate:
    case KindBlock:
    case KindHeapText: {
        int32_t valueType = FieldTypeToValueType(fieldType);
        FullValueCell copy;
        ValueCell* source = this;
        if (m_type != valueType) {
            // ConvertTo changes the cell it is called on. To keep the caller's cell, a copy is
            // made, and it is detached from the shared data before it is converted.
            if (keepCell) {
                copy.AssignShared(*this);
                copy.MakeIndependent();
                source = &copy;
            }
            source->ConvertTo(valueType, SubtypeNotGiven);
        }
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        source->GetBytes(bytes, length);
        int32_t room = maximum < 0 ? 0 : maximum;
        if (withPresence) {
            if (room < 1)
                return;
            --room;
        }
        // The presence byte has already been taken off the room: a text of 10 bytes with a maximum
        // of 6 is cut to 5, and size is 6. Measuring gives the same cut size as writing.
        if (length > room)
            length = room;
        size = length + (withPresence ? 1 : 0);
        if (out == nullptr)
            return;
        if (withPresence)
            *out++ = PresenceValue;
        if (length > 0)
            std::memcpy(out, bytes, static_cast<size_t>(length));
        return;
    }
    case KindList:
    case KindDefinition: {
        // A container goes only into the field type made for it. Otherwise size stays 0 and not
        // even a presence byte is written.
        bool matches = m_kind == KindList ? fieldType == FieldTypeList : fieldType == FieldTypeDefinition;
        ContainerOperations& container = m_kind == KindList ? containers.lists : containers.definitions;
        if (!matches || pointer == nullptr)
            return;
        int32_t length = container.storedSize(pointer);
        if (length == NoStoredForm)
            return;
        // The stored form is not built when just its size is wanted or when it cannot fit;
        // WriteWholeForm then reports the total or 0.
        if (out == nullptr || length + (withPresence ? 1 : 0) > maximum) {
            WriteWholeForm(nullptr, length, withPresence, maximum, nullptr, size);
            return;
        }
        MemoryBlock block;
        if (!container.writeStored(pointer, block))
            return;
        // The length of the bytes really produced is used here, not the one measured before, so
        // the fit is tested again.
        WriteWholeForm(block.Data(), block.Length(), withPresence, maximum, out, size);
        return;
    }
    case KindRow: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (fieldType != FieldTypeRow || pointer == nullptr ||
            !containers.rows.packedBytes(pointer, &bytes, &length))
            return;
        WriteWholeForm(bytes, length, withPresence, maximum, out, size);
        return;
    }
    case KindObject: {
        ObjectOperations& objects = containers.objects;
        if (fieldType != FieldTypeObject || pointer == nullptr)
            return;
        // The first call, without a buffer, measures; the second one fills a block of that length.
        // NoStoredForm has to be told apart before other negative results are taken as an empty
        // form.
        int32_t length = objects.writeTokens(pointer, nullptr, 0, ObjectTokenLimit);
        if (length == NoStoredForm)
            return;
        if (length < 0)
            length = 0;
        if (out == nullptr || length + (withPresence ? 1 : 0) > maximum) {
            WriteWholeForm(nullptr, length, withPresence, maximum, nullptr, size);
            return;
        }
        MemoryBlock block;
        if (!block.Resize(length > 0 ? length : 1)) {
            FatalOutOfMemory();
            return;
        }
        int32_t written = objects.writeTokens(pointer, block.Data(), length, ObjectTokenLimit);
        // If the second pass fails or claims more than was measured, nothing is written and size
        // stays 0.
        if (written < 0 || written > length)
            return;
        WriteWholeForm(block.Data(), written, withPresence, maximum, out, size);
        return;
    }
    default:
        // Empty, null, references: only the presence byte tells of them.
        if (!withPresence || maximum < 1)
            return;
        size = 1;
        if (out != nullptr)
            *out = m_kind == KindNull ? PresenceNull : PresenceValue;
        return;
    }
}

void ValueCell::UnpackFromField(int16_t fieldType, uint8_t subtype, bool withPresence, const uint8_t* bytes,
                                int32_t length) {
    // A null pointer is turned into length 0 at once. The presence test looks at the length before
    // it touches bytes[0], so a null pointer is not read there.
    if (bytes == nullptr || length < 0)
        length = 0;
    if (withPresence) {
        if (length == 0 || bytes[0] == PresenceNull) {
            SetNullOfType(TypeCharacter, SubtypeNotGiven);
            return;
        }
        ++bytes;
        --length;
    }
    // A fixed-width form given fewer bytes than its width reads the missing
    // ones as 0.
    int32_t width = FieldTypeStorageSize(fieldType);
    uint8_t fixed[16] = {};
    const uint8_t* form = bytes;
    // Fixed forms are read from the padded copy and bytes beyond the width are ignored. Variable
    // forms are read from the caller's bytes, where the length itself carries meaning.
    if (width > 0) {
        if (length > 0)
            std::memcpy(fixed, bytes, static_cast<size_t>(length < width ? length : width));
        form = fixed;
    }
    auto integerSubtype = [this, subtype] { SetSubtype(subtype == SubtypeNotGiven ? 0 : subtype); };
    ValueContainerOperations& containers = ValueContainers();
    auto adoptBuilt = [](void* built, int16_t error) { return CheckedContainer(built, error); };

    switch (fieldType) {
    case FieldTypeNumber: {
        double value = 0;
        ReadUnaligned8(form, &value);
        SetNumber(value, subtype);
        return;
    }
    case FieldTypeInteger:
    case FieldTypeInteger2:
        SetInteger(static_cast<int32_t>(ReadBigEndian32(form)));
        integerSubtype();
        return;
    case FieldTypeHundredths:
        // The cast to a signed type restores negative values: FF FF FF 85 is -123 and reads as
        // -1.23. The subtype is set to two decimals whatever the caller passed.
        SetNumber(static_cast<int32_t>(ReadBigEndian32(form)) / 100.0, 2);
        return;
    case FieldTypeByte:
        SetInteger(form[0]);
        return;
    case FieldTypeDate: {
        DateTime date;
        // The month decides whether there is a date, so a slot of zero bytes reads as a date-time
        // without a date part.
        if (form[2] != 0) {
            date.year = static_cast<int16_t>(ReadBigEndian16(form));
            date.month = form[2];
            date.day = form[3];
            date.hasDate = 1;
        }
        SetDateTime(date, subtype);
        return;
    }
    case FieldTypeTime: {
        DateTime date;
        if (form[0] != 0) {
            date.hour = static_cast<uint8_t>(form[0] - 1);
            date.minute = form[1];
            date.hasTime = 1;
        }
        SetDateTime(date, subtype);
        return;
    }
    // Each part is judged by its own marker here, so a form with the time bytes set and the year 0
    // gives a time without a date. The plus one of the writer is taken off again.
    case FieldTypeDateTime: {
        DateTime date;
        int32_t year = ReadBigEndian16(form);
        if (year != 0) {
            date.year = static_cast<int16_t>(year - 1);
            date.month = form[2];
            date.day = form[3];
            date.hasDate = 1;
        }
        if (form[4] != 0) {
            date.hour = static_cast<uint8_t>(form[4] - 1);
            date.minute = form[5];
            date.hasTime = 1;
        }
        if (form[6] != 0) {
            date.second = static_cast<uint8_t>(form[6] - 1);
            date.hasSeconds = 1;
        }
        if (form[7] != 0) {
            date.hundredths = static_cast<uint8_t>(form[7] - 1);
            date.hasHundredths = 1;
        }
        SetDateTime(date, subtype);
        return;
    }
    case FieldTypeBoolean:
        SetBoolean(form[0], subtype);
        return;
    case FieldTypeList:
    case FieldTypeOlderList: {
        auto read =
            fieldType == FieldTypeList ? containers.lists.readStored : containers.lists.readOlderStored;
        int16_t error = 0;
        void* built = read(bytes, length, &error);
        // When PartAbsent holds, the switch is left and SetData at the end keeps the raw bytes
        // under the value type of the field. The other container cases below do the same.
        if (PartAbsent(built, error))
            break;
        SetList(adoptBuilt(built, error), true);
        return;
    }
    case FieldTypeDefinition: {
        int16_t error = 0;
        void* built = containers.definitions.readStored(bytes, length, &error);
        if (PartAbsent(built, error))
            break;
        SetDefinition(adoptBuilt(built, error), true);
        return;
    }
    case FieldTypeRow: {
        int16_t error = 0;
        void* built = containers.rows.makeRow(nullptr, bytes, length, nullptr, false, &error);
        if (PartAbsent(built, error))
            break;
        SetRow(adoptBuilt(built, error), true);
        return;
    }
    case FieldTypeShort:
    case FieldTypeConstant:
        // Going through int16_t brings back the sign: 80 01 reads as -32767 and not as 32769.
        SetInteger(static_cast<int16_t>(ReadBigEndian16(form)));
        integerSubtype();
        return;
    case FieldTypeObject: {
        int16_t error = 0;
        void* built = containers.objects.buildFromTokens(bytes, length, &error);
        if (PartAbsent(built, error))
            break;
        SetObject(adoptBuilt(built, error), true);
        return;
    }
    // The real length is needed here, not the padded form: one byte is an empty reference, two are
    // a token, and more are kept as data.
    case FieldTypeReference:
        if (length < 2)
            SetEmptyOfType(TypeReferenceToken, SubtypeNotGiven);
        else if (length == 2)
            SetReferenceToken(bytes[0], bytes[1]);
        else
            SetData(TypeReferenceToken, bytes, length, subtype);
        return;
    case FieldTypeDate1900:
    case FieldTypeDate1980: {
        // The bytes 6F 58 give 0x586F: day 15, month 3 and year offset 44, which is 2024 with base
        // 1980. A month of 0 means no date.
        uint16_t word = static_cast<uint16_t>(form[0] | (form[1] << 8));
        DateTime date;
        uint8_t month = static_cast<uint8_t>((word >> 5) & 0x0F);
        if (month != 0) {
            date.day = static_cast<uint8_t>(word & 0x1F);
            date.month = month;
            date.year = static_cast<int16_t>((word >> 9) + DateBase(fieldType));
            date.hasDate = 1;
        }
        SetDateTime(date, subtype);
        return;
    }
    case FieldTypeNumber10: {
        double value = 0;
        // Any length other than 8 reads as 0.
        if (length == 8)
            ReadUnaligned8(bytes, &value);
        SetNumber(value, subtype);
        return;
    }
    default:
        if (IsPackedDecimal(fieldType)) {
            int32_t decimals = fieldType - FieldTypePackedDecimal;
            // The offset comes off before the decimals are put back: 09 99 99 99 98 74 is
            // 99999999874, less the offset -125, and type 42 makes it -1.25.
            double value = ReadPackedDecimal(form) - PackedDecimalOffset;
            RescaleNumber(value, 0, decimals);
            SetNumber(value, static_cast<uint8_t>(decimals));
            return;
        }
        if (IsOffsetInteger(fieldType)) {
            // The difference is taken in 64 bits because it can leave the 32-bit range: FF FF FF
            // FF less the offset is 3294967296. Without decimals the result is an integer,
            // otherwise a number.
            int64_t value =
                static_cast<int64_t>(ReadBigEndian32(form)) - static_cast<int64_t>(OffsetIntegerOffset);
            int32_t decimals = fieldType - FieldTypeOffsetInteger;
            if (decimals == 0) {
                // Damaged words beyond the form's range keep to 32 bits.
                if (value > INT32_MAX)
                    value = INT32_MAX;
                SetInteger(static_cast<int32_t>(value));
                return;
            }
            double number = static_cast<double>(value);
            RescaleNumber(number, 0, decimals);
            SetNumber(number, static_cast<uint8_t>(decimals));
            return;
        }
        break;
    }
    SetData(FieldTypeToValueType(fieldType), bytes, length, subtype);
}
