/*
 * Carries values between the host's cells and the raw memory layouts that components use, with a
 * type number choosing the layout. ValueToComponentType converts a cell and writes to the
 * component's buffer; ValueFromComponentType reads a word that is an address or a handle,
 * depending on the type, and fills a cell. Variable-length data can travel in global blocks that
 * begin with a 4-byte count, written and read by the binary block functions here. Bitmaps and
 * metafiles are passed on to the picture functions.
 */
#include "externals/host/component_values.h"

#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/base/global_memory.h"

namespace HostServices {

namespace {

// A length cut to max when max is above 0 and below it.
int32_t CutToMax(int32_t length, int32_t max) {
    // A max of 0 or less sets no limit: length 10 stays 10 with max 0 and becomes 4 with max 4.
    return max > 0 && max < length ? max : length;
}

void WriteWord16(void* at, int32_t value) {
    auto word = static_cast<int16_t>(value);
    // Copied as bytes, so the component's address need not be aligned.
    std::memcpy(at, &word, 2);
}

int16_t ReadWord16(const uint8_t* at) {
    int16_t word;
    std::memcpy(&word, at, 2);
    return word;
}

double NumberOf(ValueCell& value) {
    FullValueCell copy;
    // The conversion changes the cell it works on, so it is done on a copy made independent of the
    // original; the caller's value keeps its type. A value that gives no number counts as 0.
    copy.AssignShared(value);
    copy.MakeIndependent();
    copy.ConvertTo(TypeNumber, SubtypeNotGiven);
    double number = 0;
    int16_t decimals = 0;
    bool ok = false;
    copy.GetNumber(number, decimals, ok);
    return ok ? number : 0;
}

void TextOf(ValueCell& value, const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    value.GetText(bytes, length, false);
    // Keeps the pair consistent: callers copy whenever the length is above 0, without testing the
    // pointer.
    if (bytes == nullptr)
        length = 0;
}

DateTime DateTimeOf(ValueCell& value) {
    DateTime when;
    // Other types, numbers included, are not tried and give an empty date and time.
    if (value.Type() != TypeDateTime && value.Type() != TypeCharacter)
        return when;
    FullValueCell copy;
    copy.AssignShared(value);
    copy.MakeIndependent();
    bool ok = false;
    copy.GetDateTime(when, SubtypeNotGiven, ok);
    // A failed reading may have filled some parts, so the whole result is reset.
    if (!ok)
        when = DateTime{};
    return when;
}

// The length answer of types 4 and 11.
void WriteLength(int32_t length, int32_t max, void* buffer) {
    // Here max is the size of the answer, not a limit on the text. A length of 40000 is written as
    // 40000 in four bytes when max is 4, but as 32767 in two bytes when max is 2.
    if (max > 3) {
        std::memcpy(buffer, &length, 4);
        return;
    }
    WriteWord16(buffer, length > 32767 ? 32767 : length);
}

platform::HGLOBAL LiveHandle(ComponentWord word) {
    auto handle = reinterpret_cast<platform::HGLOBAL>(word);
    if (handle == nullptr || platform::GlobalFlags(handle) == platform::GMEM_INVALID_HANDLE)
        return nullptr;
    return handle;
}

// Fills a BinaryBlock; the handle in the buffer is used again when it is a
// live one (grown when too small), else a new one is made.
void WriteBinaryBlock(const uint8_t* bytes, int32_t count, void* buffer, bool reuse) {
    ComponentWord word = 0;
    // The buffer is read before it is written, so with reuse it must hold a handle from earlier or
    // a word that names no live block, such as 0.
    std::memcpy(&word, buffer, sizeof word);
    platform::HGLOBAL handle = reuse ? LiveHandle(word) : nullptr;
    size_t size = static_cast<size_t>(count) + BinaryBlockCountSize;
    // A block that is large enough keeps its size, so the count in front, not the size of the
    // handle, tells how much of it is valid.
    if (handle != nullptr && platform::GlobalSize(handle) < size) {
        platform::HGLOBAL grown = platform::GlobalReAlloc(handle, size, platform::GMEM_MOVEABLE);
        if (grown == nullptr)
            FatalOutOfMemory();
        // Reallocation may return another handle, which is why the word is written back to the
        // buffer in every case.
        handle = grown;
    }
    if (handle == nullptr) {
        word = MakeBinaryBlock(bytes, count);
    } else {
        auto* at = static_cast<uint8_t*>(platform::GlobalLock(handle));
        std::memcpy(at, &count, 4);
        if (count > 0)
            std::memcpy(at + BinaryBlockCountSize, bytes, static_cast<size_t>(count));
        platform::GlobalUnlock(handle);
        word = reinterpret_cast<ComponentWord>(handle);
    }
    std::memcpy(buffer, &word, sizeof word);
}

void WriteText(ValueCell& value, int16_t type, int32_t max, uint8_t* out) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    TextOf(value, bytes, length);
    switch (type) {
    case ComponentValueCountedText:
        // The format's own limit comes first, then max: 300 bytes become 255 with max 0 and 20
        // with max 20. The length byte is not part of max.
        length = CutToMax(length > 255 ? 255 : length, max);
        out[0] = static_cast<uint8_t>(length);
        if (length > 0)
            std::memcpy(out + 1, bytes, static_cast<size_t>(length));
        return;
    case ComponentValueCText:
        // The cut counts text only. The closing zero follows it, so the buffer takes one byte more
        // than the cut length.
        length = CutToMax(length, max);
        if (length > 0)
            std::memcpy(out, bytes, static_cast<size_t>(length));
        out[length] = 0;
        return;
    case ComponentValueWordText:
        // The length is unsigned although it is stored through a signed word: 40000 is stored as
        // -25536, the same 16 bits, and the reading side casts it back to 40000.
        length = CutToMax(length > 65535 ? 65535 : length, max);
        WriteWord16(out, length);
        if (length > 0)
            std::memcpy(out + 2, bytes, static_cast<size_t>(length));
        return;
    case ComponentValueTextLength:
        WriteLength(length, max, out);
        return;
    case ComponentValueTextBlock:
        WriteBinaryBlock(bytes, CutToMax(length, max), out, true);
        return;
    default:
        return;
    }
}

void BinaryOf(ValueCell& value, const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    // The binary types give their bytes as stored; any other value is taken as its text, so a
    // number or a character value can still fill a binary block.
    if (value.Type() == TypeBinary || value.Type() == TypeBinary27 || value.Type() == TypeBinary36 ||
        value.Type() == TypeBinary37)
        value.GetBytes(bytes, length);
    else
        TextOf(value, bytes, length);
    if (bytes == nullptr)
        length = 0;
}

} // namespace

// False means there is no usable block: a dead handle, or one too small to hold the count. An
// empty block is a success with length 0, so callers that care must test the length too.
bool ReadBinaryBlock(ComponentWord word, MemoryBlock& out) {
    platform::HGLOBAL handle = LiveHandle(word);
    if (handle == nullptr)
        return false;
    size_t size = platform::GlobalSize(handle);
    if (size < static_cast<size_t>(BinaryBlockCountSize))
        return false;
    const auto* at = static_cast<const uint8_t*>(platform::GlobalLock(handle));
    int32_t count = 0;
    std::memcpy(&count, at, 4);
    // The count is the component's: never read past the handle.
    int64_t room = static_cast<int64_t>(size) - BinaryBlockCountSize;
    // The limits are applied in turn: a negative count becomes 0, then the longest text and the
    // room behind the count cap it. A count of 100 in a block with room for 6 reads 6 bytes.
    if (count < 0)
        count = 0;
    if (count > ComponentLongestText)
        count = ComponentLongestText;
    if (count > room)
        count = static_cast<int32_t>(room);
    // An empty block still asks for one byte of storage, while its length is set to 0.
    if (!out.Resize(count > 0 ? count : 1))
        FatalOutOfMemory();
    if (count > 0)
        std::memcpy(out.Data(), at + BinaryBlockCountSize, static_cast<size_t>(count));
    out.SetLength(count);
    platform::GlobalUnlock(handle);
    return true;
}

// The new handle is given up to the caller as a plain word; nothing here keeps or frees it. The
// count must not be negative, as it is added to the size unchecked.
ComponentWord MakeBinaryBlock(const uint8_t* bytes, int32_t count) {
    platform::HGLOBAL handle =
        platform::GlobalAlloc(platform::GMEM_MOVEABLE, static_cast<size_t>(count) + BinaryBlockCountSize);
    if (handle == nullptr)
        FatalOutOfMemory();
    auto* at = static_cast<uint8_t*>(platform::GlobalLock(handle));
    std::memcpy(at, &count, 4);
    if (count > 0)
        std::memcpy(at + BinaryBlockCountSize, bytes, static_cast<size_t>(count));
    platform::GlobalUnlock(handle);
    return reinterpret_cast<ComponentWord>(handle);
}

void ValueToComponentType(ValueCell& value, int16_t type, int32_t max, void* buffer) {
    // Without a buffer nothing is converted, so no handle is made that nobody could receive.
    if (buffer == nullptr)
        return;
    auto* out = static_cast<uint8_t*>(buffer);
    switch (type) {
    case ComponentValueNumber: {
        double number = NumberOf(value);
        std::memcpy(out, &number, 8);
        return;
    }
    case ComponentValueCountedText:
    case ComponentValueCText:
    case ComponentValueWordText:
    case ComponentValueTextLength:
    case ComponentValueTextBlock:
        WriteText(value, type, max, out);
        return;
    case ComponentValueDate:
    case ComponentValueTime:
    case ComponentValueDateTime: {
        DateTime when = DateTimeOf(value);
        // Parts the value lacks stay 0 in the record, so a time without a date goes out with year,
        // month and day 0.
        ComponentDateTime record{};
        if (when.hasDate != 0) {
            record.year = when.year;
            record.month = when.month;
            record.day = when.day;
        }
        if (when.hasTime != 0) {
            record.hour = when.hour;
            record.minute = when.minute;
        }
        if (when.hasSeconds != 0)
            record.second = when.second;
        if (when.hasHundredths != 0)
            record.hundredths = when.hundredths;
        // Each copy runs over neighbouring 16-bit members: three from year for a date, two from
        // hour for a time. The record must keep year, month, day and hour, minute together in that
        // order.
        if (type == ComponentValueDate)
            std::memcpy(out, &record.year, 6);
        else if (type == ComponentValueTime)
            std::memcpy(out, &record.hour, 4);
        else
            std::memcpy(out, &record, sizeof record);
        return;
    }
    case ComponentValueBinaryBlock:
    case ComponentValuePictureBlock: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        BinaryOf(value, bytes, length);
        // Unlike the text block, this always makes a new handle: the old word in the buffer is not
        // taken for one.
        WriteBinaryBlock(bytes, CutToMax(length, max), out, false);
        return;
    }
    case ComponentValueBinaryLength: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        BinaryOf(value, bytes, length);
        WriteLength(length, max, out);
        return;
    }
    case ComponentValueBitmap:
    case ComponentValueMetafile:
    case ComponentValueMetafilePicture:
        PictureToComponentType(value, type, out);
        return;
    case ComponentValueInteger: {
        double number = NumberOf(value);
        // Only a max of 2 asks for a 16-bit integer. The limits are applied before the cast, since
        // a double outside the integer's range has no defined conversion: 40000 gives 32767, and
        // -3.9 gives -3. Any other max gets the number as an 8-byte double, fraction kept.
        if (max == 2) {
            int32_t whole = number >= 32767    ? 32767
                            : number <= -32768 ? -32768
                                               : static_cast<int32_t>(number);
            WriteWord16(out, whole);
        } else {
            std::memcpy(out, &number, 8);
        }
        return;
    }
    default:
        return;
    }
}

void ValueFromComponentType(ValueCell& out, int16_t type, ComponentWord value) {
    // Set first, so that every early return below, for a null address, a dead handle or an unknown
    // type, leaves an empty character value.
    out.SetEmptyOfType(TypeCharacter, 0);
    // For the block and picture types the word is not the address of the data, so this pointer is
    // read only in the cases that test it for null.
    const auto* in = reinterpret_cast<const uint8_t*>(value);
    switch (type) {
    case ComponentValueNumber:
        if (in != nullptr) {
            double number;
            std::memcpy(&number, in, 8);
            out.SetNumber(number, SubtypeFloating);
        }
        return;
    case ComponentValueCountedText:
        if (in != nullptr)
            out.SetData(TypeCharacter, in + 1, in[0], 0);
        return;
    case ComponentValueCText:
        if (in != nullptr) {
            // The search for the closing zero stops at the longest text allowed; a text without
            // one by then is cut there.
            const void* end = std::memchr(in, 0, static_cast<size_t>(ComponentLongestText));
            int32_t length = end != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - in)
                                            : ComponentLongestText;
            out.SetData(TypeCharacter, in, length, 0);
        }
        return;
    case ComponentValueWordText:
        // The cast to unsigned keeps lengths above 32767 from turning negative.
        if (in != nullptr)
            out.SetData(TypeCharacter, in + 2, static_cast<uint16_t>(ReadWord16(in)), 0);
        return;
    case ComponentValueDate:
    case ComponentValueTime:
    case ComponentValueDateTime: {
        if (in == nullptr)
            return;
        ComponentDateTime record{};
        if (type == ComponentValueDate)
            std::memcpy(&record.year, in, 6);
        else if (type == ComponentValueTime)
            std::memcpy(&record.hour, in, 4);
        else
            std::memcpy(&record, in, sizeof record);
        DateTime when;
        // Month 0 means no date, which matches the zeros that ValueToComponentType writes for a
        // missing one.
        if (type != ComponentValueTime && record.month > 0) {
            when.year = record.year;
            when.month = static_cast<uint8_t>(record.month);
            when.day = static_cast<uint8_t>(record.day);
            when.hasDate = 1;
        }
        if (type != ComponentValueDate) {
            when.hour = static_cast<uint8_t>(record.hour);
            when.minute = static_cast<uint8_t>(record.minute);
            // The time has no such mark for missing, so hour 0 and minute 0 are taken as midnight.
            // Seconds and hundredths are set only for the full record, because the time layout
            // does not carry them.
            when.hasTime = 1;
            if (type == ComponentValueDateTime) {
                when.second = static_cast<uint8_t>(record.second);
                when.hundredths = static_cast<uint8_t>(record.hundredths);
                when.hasSeconds = 1;
                when.hasHundredths = 1;
            }
        }
        // A date record with month 0 leaves nothing set, and out then stays the empty character
        // value.
        if (!when.IsEmpty())
            out.SetDateTime(when, SubtypeDefaultDate);
        return;
    }
    case ComponentValueTextBlock:
    case ComponentValueBinaryBlock:
    case ComponentValuePictureBlock: {
        MemoryBlock bytes;
        // The bytes are copied out of the component's handle, which is neither kept nor freed
        // here.
        if (!ReadBinaryBlock(value, bytes) || bytes.Length() == 0)
            return;
        // The three blocks share one layout; only the type of the resulting cell differs.
        int32_t valueType = type == ComponentValueTextBlock     ? TypeCharacter
                            : type == ComponentValueBinaryBlock ? TypeBinary
                                                                : TypeBinary27;
        out.SetData(valueType, bytes.Data(), bytes.Length(), 0);
        return;
    }
    case ComponentValueBitmap:
    case ComponentValueMetafile:
    case ComponentValueMetafilePicture:
    case ComponentValuePackedDib:
        PictureFromComponentType(out, type, value);
        return;
    default:
        return;
    }
}

} // namespace HostServices
