/*
 * Shows a value cell through a picture: the kind selects a helper that converts the cell in place
 * and writes its text. A helper's false sends FormatWithPicture to the cell's plain text, with
 * text and colour reset first. The block variant formats a character cell with a text picture
 * directly in the block, while other cells are formatted into a counted string and then copied.
 */
#include "core/values/picture_format.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/boolean_picture.h"
#include "core/values/date_format.h"
#include "core/values/number_picture.h"
#include "core/values/text_picture.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// The picture is parsed before the cell is converted, so one that does not parse leaves the cell's
// type as it was. After the conversion the cell may hold a number or an integer, and each goes to
// its own formatter; any other type answers false.
bool FormatNumberKind(ValueCell& cell, CountedString& out, const CountedString& picture, bool blankZero,
                      int32_t& colour) {
    NumberPicture numbers(picture);
    if (!numbers.ParsedWell())
        return false;
    cell.ConvertTo(TypeNumber, SubtypeNotGiven);
    // Null is tested before blankZero, so a null value still reaches the picture when zeros are to
    // be blank.
    if (cell.IsNull())
        return numbers.FormatNumber(0, out, true, colour);
    if (cell.Type() == TypeNumber) {
        double value = 0;
        int16_t decimals = 0;
        bool ok = true;
        cell.GetNumber(value, decimals, ok);
        // This false is not an error: it leads FormatWithPicture to FormatText, which gets
        // blankZero too. The picture's zero section is therefore not used.
        if (value == 0 && blankZero)
            return false;
        return numbers.FormatNumber(value, out, false, colour);
    }
    if (cell.Type() == TypeInteger || cell.Type() == TypeInteger2) {
        const int32_t value = cell.GetInteger();
        if (value == 0 && blankZero)
            return false;
        return numbers.FormatInteger(value, out, false, colour);
    }
    return false;
}

// The format words are converted in a copy, because the picture is const. A cell that is not an
// inline date after conversion leaves the default DateTime to be formatted. The answer is always
// true, so a date picture never falls back to plain text.
bool FormatDateKind(ValueCell& cell, CountedString& out, const CountedString& picture) {
    String255 format;
    format.Copy(picture);
    ConvertDateFormatWords(format, false);
    cell.ConvertToDate(SubtypeNotGiven);
    DateTime date;
    if (cell.Kind() == KindInline && cell.Type() == TypeDateTime)
        date = cell.InlineDateTime();
    FormatDateTime(date, format, out);
    return true;
}

bool FormatBooleanKind(ValueCell& cell, CountedString& out, const CountedString& picture, int32_t& colour) {
    BooleanPicture booleans(picture);
    if (!booleans.ParsedWell())
        return false;
    cell.ConvertTo(TypeBoolean, SubtypeNotGiven);
    bool ok = true;
    return booleans.FormatBoolean(cell.GetBoolean(ok), out, colour);
}

bool FormatTextKind(ValueCell& cell, CountedString& out, const CountedString& picture, int32_t& colour) {
    TextPicture texts(picture);
    if (!texts.ParsedWell())
        return false;
    cell.ConvertTo(TypeCharacter, SubtypeNotGiven);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // An empty or null cell is not asked for bytes; the text picture gets a null pointer, length 0
    // and the isEmpty flag.
    const bool isEmpty = cell.Kind() == KindEmpty || cell.Kind() == KindNull;
    if (!isEmpty)
        cell.GetBytes(bytes, length);
    PictureWriter writer(out);
    return texts.FormatText(bytes, length, writer, isEmpty, colour);
}

} // namespace

bool ValueCell::FormatWithPicture(CountedString& out, const CountedString& picture, int16_t kind,
                                  bool blankZero, int32_t& colour) {
    ValueCell& cell = *this;
    out.SetLength(0);
    colour = 0;
    bool done = false;
    if (!picture.IsEmpty()) {
        switch (kind) {
        case FormatKindNumber:
            done = FormatNumberKind(cell, out, picture, blankZero, colour);
            break;
        case FormatKindDate:
            done = FormatDateKind(cell, out, picture);
            break;
        case FormatKindBoolean:
            done = FormatBooleanKind(cell, out, picture, colour);
            break;
        case FormatKindText:
            done = FormatTextKind(cell, out, picture, colour);
            break;
        default:
            break;
        }
    }
    // An empty picture and an unknown kind end here as well. After a failed helper the cell may
    // already be converted, so the plain text is that of the converted value.
    if (!done) {
        colour = 0;
        out.SetLength(0);
        cell.FormatText(out, blankZero);
    }
    return done;
}

bool ValueCell::FormatWithPictureToBlock(MemoryBlock& out, const CountedString& picture, int16_t kind,
                                         int32_t& colour, bool blankZero) {
    ValueCell& cell = *this;
    colour = 0;
    // The type is tested before any conversion, so a number shown through a text picture takes the
    // longer way through FormatWithPicture below.
    if (cell.Type() == TypeCharacter && kind == FormatKindText) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        const bool isEmpty = cell.Kind() == KindEmpty || cell.Kind() == KindNull;
        if (!isEmpty)
            cell.GetBytes(bytes, length);
        // The writer may use the text's length plus the picture's, 310 bytes for a text of 300 and
        // a picture of 10. The block itself gets 4 bytes more.
        const int32_t capacity = length + picture.Length();
        if (!out.Resize(capacity + 4)) {
            FatalOutOfMemory();
            return false;
        }
        TextPicture texts(picture);
        PictureWriter writer(out.Data(), capacity);
        bool done = !picture.IsEmpty() && texts.FormatText(bytes, length, writer, isEmpty, colour);
        // Whatever the picture wrote is dropped and the text is copied unchanged. It always fits,
        // since the capacity is at least its length.
        if (!done) {
            colour = 0;
            writer.Clear();
            writer.PutBytes(bytes, length);
        }
        out.SetLength(writer.Count());
        return done;
    }
    String255 text;
    const bool done = FormatWithPicture(text, picture, kind, blankZero, colour);
    if (!out.Resize(text.Length() + 4)) {
        FatalOutOfMemory();
        return false;
    }
    for (int32_t k = 0; k < text.Length(); ++k)
        out.Data()[k] = text.Text()[k];
    out.SetLength(text.Length());
    return done;
}
