/*
 * Builds the short texts that describe the iterator's current object, from its type, its stored
 * columns and the bits of its flag words. DescribeObject picks the text by mode and then by object
 * type. Most wording comes from resource texts, whose numbers are a base plus a small offset, with
 * a "$" in some of them replaced by a number or a measure. The option-letter mode leaves the
 * switch and continues in the second half, where flag bits pick letters out of a table text.
 * Reports and windows differ throughout, so m_report is tested in many branches. RenameField and
 * HasDefaultName use the text of mode 0 as the name a field has by default.
 */
#include "windows/object_descriptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace {

// Resource texts of the value modes.
constexpr int32_t TextPopupMenuKind = 4005;
constexpr int32_t TextCalculatedEntry = 4022;
constexpr int32_t TextEntry = 4023;
constexpr int32_t TextCalculated = 4024;
constexpr int32_t TextValue = 4025;
constexpr int32_t TextEntryList = 4037;
constexpr int32_t TextRows = 4038;
// A base, not a text of its own: the object's stored button value is added to it.
constexpr int32_t TextButtonKinds = 4040;
constexpr int32_t TextIconKind = 4058;
constexpr int32_t TextField = 4125;
constexpr int32_t TextVariable = 4128;
constexpr int32_t TextJustifications = 4166;
constexpr int32_t TextTypeNames = 4400;
constexpr int32_t TextGroupNames = 4520;
constexpr int32_t TextCustomGroup = 4530;
constexpr int32_t TextGroupBitNames = 4531;
constexpr int32_t TextNoGroupBits = 4539;
// Base for section names. The offsets in use are 1 to 7 and 18 to 20, because 5307 to 5314, in
// between, hold the spacing texts below.
constexpr int32_t TextSectionNames = 5299;
constexpr int32_t TextSectionFirstSpace = 5307;
constexpr int32_t TextSectionSecondSpace = 5310;
constexpr int32_t TextSectionNewPage = 5340;
constexpr int32_t TextLinesShown = 5499;
// The code of a digit character is added here, not its value: '1' is 49, so the first text used is
// 16030.
constexpr int32_t TextStandardMasks = 15981;

constexpr int16_t AppearanceJustification = 9;
constexpr int16_t AppearanceGroup = 14;

void Load(int32_t number, CountedString& out) {
    LoadResourceText(number, out);
}

// Text base + offset, where the offset comes from a stored value of any
// size: empty when the sum is no text number.
void LoadOffset(int32_t base, int64_t offset, CountedString& out) {
    // Summed in 64 bits, so a stored value near the 32-bit limits cannot wrap round to a valid
    // text number.
    int64_t number = base + offset;
    if (number < 0 || number > INT32_MAX) {
        out.SetLength(0);
        return;
    }
    Load(static_cast<int32_t>(number), out);
}

// Letter base + a stored value: 0 (no letter) when far past any table.
int32_t LetterNumber(int32_t base, int32_t stored) {
    // The 0 returned here is dropped by AppendOptionLetter, which also drops a number beyond the
    // end of the letter table. With base 27, a stored 2 gives letter 29 and a stored 1000 gives
    // none.
    int64_t n = base + int64_t{stored};
    return n < 0 || n > 255 ? 0 : static_cast<int32_t>(n);
}

void AppendText(CountedString& out, const char* text) {
    String255 piece;
    piece.SetText(text);
    out.Append(piece);
}

void AppendNumber(CountedString& out, int64_t value) {
    // The longest 64-bit number, with its sign, takes 20 characters and a terminator, so 24 are
    // enough.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    AppendText(out, digits);
}

// The text with its first "$" replaced by the insert.
void ReplaceDollar(CountedString& text, const CountedString& insert) {
    // Positions count from 1. The return after the first replacement keeps a "$" inside the
    // inserted text from being replaced in turn; a text without "$" stays as it is.
    for (int position = 1; position <= text.Length(); ++position) {
        if (text.At(position) == '$') {
            text.Delete(position, 1);
            text.Insert(insert, position);
            return;
        }
    }
}

void ReplaceDollarByNumber(CountedString& text, int64_t value) {
    String255 number;
    AppendNumber(number, value);
    ReplaceDollar(text, number);
}

// Joins a part to the text with a backslash between them.
void Join(CountedString& out, const CountedString& part) {
    // The first part gets no backslash, so a text whose earlier parts were left out does not start
    // with one.
    if (!out.IsEmpty())
        AppendText(out, "\\");
    out.Append(part);
}

void AppendBracketed(CountedString& out, const CountedString& text) {
    AppendText(out, "[");
    out.Append(text);
    AppendText(out, "]");
}

bool Bit(int32_t word, int bit) {
    // The shift is done unsigned so that bit 31, the sign bit, can be tested like the others; bit
    // must be 0 to 31.
    return ((static_cast<uint32_t>(word) >> bit) & 1) != 0;
}

} // namespace

// Adds letter n, counted from 1, of the table text. A clear flag adds nothing, and neither does an
// n outside the table, so callers may pass computed numbers unchecked.
void ClassObjectIterator::AppendOptionLetter(bool flag, CountedString& out, const CountedString& letters,
                                             int32_t n) {
    if (!flag || n < 1 || n > letters.Length())
        return;
    out.AppendChar(letters.At(n));
}

// Writes the description of the given mode into out, replacing what was there. The result is empty
// when there is no object, the mode is unknown or the type has nothing to say. It calls itself for
// modes that borrow another mode's text: the default mode goes on to the name or the second text,
// and the second text of a report may go on to the type name.
void ClassObjectIterator::DescribeObject(int16_t mode, CountedString& out) const {
    out.SetLength(0);
    if (!HasObject() || mode < 0 || mode > 98)
        return;
    int16_t type = ObjectType();
    int32_t flags = GetColumn(ObjectColumnFlags);
    int32_t options = GetColumn(ObjectColumnOptions);
    // Turns the object's stored, tokenised text back into readable text. Without stored bytes the
    // result is empty and nothing is detokenised.
    auto objectText = [&](CountedString& text) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetObjectText(kind, bytes, length);
        text.SetLength(0);
        if (length == 0)
            return;
        MemoryBlock block;
        DetokeniseMethodText(m_address, kind, bytes, length, block, true);
        text.SetBytes(block.Data(), block.Length());
    };

    switch (mode) {
    case DescribeDefault:
        if (type == 4)
            return;
        // Types 1 to 3 are described by their own text, the remaining ones by their name; type 4
        // has left above with an empty text.
        DescribeObject(type >= 1 && type <= 3 ? DescribeSecondText : DescribeName, out);
        return;
    case DescribeName:
        switch (type) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 6:
        case 8:
        case 9:
        case 11:
        case 12: {
            ObjectDescriptor descriptor;
            GetObjectDescriptor(descriptor, false);
            if (!descriptor.variable.IsUnset())
                GetVariableName(descriptor.variable, true, out, true);
            return;
        }
        case 3:
        case 4:
            // Just the low 16 bits of the column count, taken as signed: a stored 65537 is read as
            // 1 and loads text 4041.
            LoadOffset(TextButtonKinds, static_cast<int16_t>(GetColumn(ObjectColumnButtonValue)), out);
            return;
        case 7:
            objectText(out);
            return;
        case ObjectTypeSection: {
            int32_t kind = GetColumn(ObjectColumnSectionKind);
            // Offset 7 is the numbered text used when no case below matches. Its number runs
            // against the kind: kind 3 loads text 5306 with 9 in place of "$", kind 11 the same
            // text with 1.
            int32_t m = 7;
            int64_t number = 12 - int64_t{kind};
            switch (kind) {
            case 1:
                m = 1;
                break;
            case 2:
                m = 3;
                break;
            case 12:
                m = 4;
                break;
            case 13:
                m = 2;
                break;
            case 14:
                m = 5;
                break;
            case 15:
                m = 6;
                break;
            case 16:
                m = 18;
                break;
            case 17:
                m = 19;
                break;
            default:
                // A second numbered series, counting upwards: kind 18 loads text 5319 with 1, kind
                // 26 with 9.
                if (kind >= 18 && kind <= 26) {
                    m = 20;
                    number = kind - 17;
                }
                break;
            }
            Load(TextSectionNames + m, out);
            if (m == 7 || m == 20)
                ReplaceDollarByNumber(out, number);
            return;
        }
        default:
            return;
        }
    case DescribeSecondText:
        if (type == 6 || type == 7) {
            if (m_report)
                DescribeObject(DescribeTypeName, out);
            return;
        }
        if (type == ObjectTypeRepeatingRow)
            return;
        if (type == ObjectTypeSection) {
            int32_t kind = GetColumn(ObjectColumnSectionKind);
            // These two kinds have no spacing to describe.
            if (kind == 1 || kind == 14)
                return;
            int32_t first = GetColumn(ObjectColumnSectionKind + 1);
            int32_t second = GetColumn(ObjectColumnSectionKind + 2);
            String255 part;
            String255 measure;
            // The two columns after the kind select the wording, the next two hold the measures. A
            // selector out of range skips its part. With first 1 and second 0, texts 5308 and 5310
            // are filled in and joined by a backslash.
            if (first >= 0 && first < 3) {
                Load(TextSectionFirstSpace + first, part);
                FormatMeasure(GetColumn(ObjectColumnSectionKind + 3), true, measure, false);
                ReplaceDollar(part, measure);
                out.Append(part);
            }
            if (second >= 0 && second < 5) {
                Load(TextSectionSecondSpace + second, part);
                FormatMeasure(GetColumn(ObjectColumnSectionKind + 4), true, measure, false);
                ReplaceDollar(part, measure);
                Join(out, part);
            }
            if (kind == 2 && Bit(flags, 27)) {
                Load(TextSectionNewPage, part);
                Join(out, part);
            }
            return;
        }
        objectText(out);
        return;
    case DescribeValue:
    case DescribeValueKind: {
        bool calculated = IsCalculated();
        int32_t number = 0;
        if (m_report) {
            number = calculated ? TextCalculated : (mode == DescribeValue ? TextField : TextEntry);
        } else if (type == ObjectTypeRepeatingRow && mode == DescribeValueKind) {
            number = TextRows;
        } else if (calculated) {
            // Decides the text for a calculated object of type 0: 4022 needs bit 1 clear, and for
            // DescribeValue bit 4 clear too. Other types ignore it.
            bool entered = mode == DescribeValue ? Bit(flags, 1) || Bit(flags, 4) : Bit(flags, 1);
            if (type == 0 && !entered)
                number = TextCalculatedEntry;
            else if (mode == DescribeValueKind && type == 11)
                number = TextEntryList;
            else
                number = TextCalculated;
        } else if (type == 0) {
            number = mode == DescribeValue ? TextField : TextEntry;
        } else if (mode == DescribeValue) {
            number = TextVariable;
        } else {
            number = type == 7    ? TextPopupMenuKind
                     : type == 11 ? TextEntryList
                     : type == 10 ? TextIconKind
                                  : TextValue;
        }
        Load(number, out);
        return;
    }
    case DescribeTypeName: {
        // Offset into the type names; 0 means no name. In a window, type 0 takes 1 to 3 by its
        // sub-kind and 4 to 6 with bit 1 set, so sub-kind 2 with that bit loads 4406. Types 1 to 9
        // follow as 7 to 15.
        int32_t d = 0;
        if (type == 0) {
            if (m_report) {
                d = 1;
            } else {
                int32_t subKind = GetColumn(ObjectColumnSubKind);
                d = subKind == 1 ? 2 : subKind == 2 ? 3 : 1;
                if (Bit(flags, 1))
                    d += 3;
            }
        } else if (type >= 1 && type <= 9) {
            d = type + 6;
        } else if (type == 10) {
            d = 18;
        } else if (type == 11) {
            d = 16;
        } else if (type == ObjectTypeRepeatingRow) {
            d = 17;
        }
        if (d != 0)
            Load(TextTypeNames + d, out);
        return;
    }
    case DescribeLeft:
        if (m_report)
            FormatMeasure(GetColumn(ObjectColumnLeft), false, out, false);
        else
            AppendNumber(out, GetColumn(ObjectColumnLeft));
        return;
    case DescribeTop:
        // A report gives the line offset worked out by ReportLineOffset instead of the stored top
        // column.
        AppendNumber(out, m_report ? ReportLineOffset(true) : GetColumn(ObjectColumnTop));
        return;
    case DescribeJustification:
        // Objects without this capability leave the text empty. The stored value is not
        // range-checked here, which is why it goes through LoadOffset.
        if (HasCapability(AppearanceJustification)) {
            StyleValue value;
            GetAppearance(AppearanceJustification, value);
            LoadOffset(TextJustifications, value.a, out);
        }
        return;
    case DescribeOptionLetters:
        // Leaves the switch for the letter code below; every other mode has returned by then.
        break;
    default:
        return;
    }

    // Mode 8: option letters.
    String255 letters;
    // Reports and windows have separate tables, so a letter number has a meaning only within its
    // own branch: 3 stands for flag bit 5 in a report field but for bit 6 in a window field.
    // Letters appear in the order of the calls, not of their numbers.
    Load(m_report ? TextReportOptionLetters : TextWindowOptionLetters, letters);
    auto letter = [&](bool flag, int32_t n) { AppendOptionLetter(flag, out, letters, n); };
    String255 text;
    if (m_report) {
        if (type == 0) {
            letter(Bit(flags, 0), 1);
            letter(Bit(flags, 5), 3);
            letter(Bit(flags, 21), 4);
            letter(Bit(flags, 22), 5);
            letter(Bit(flags, 23), 6);
            letter(Bit(flags, 8), 7);
            letter(Bit(flags, 24), 8);
            letter(Bit(flags, 25), 9);
            letter(Bit(options, 2), 18);
            letter(Bit(options, 7), 19);
            letter(!Bit(options, 8) && GetColumn(ObjectColumnHeight) == -1, 20);
            // Indexed by the column value, so entry 0 is just a filler: value 1 gives letter 2,
            // value 5 letter 24.
            static constexpr int32_t ByColumn39[6] = {0, 2, 21, 22, 23, 24};
            int32_t value39 = GetColumn(ObjectColumn39);
            if (value39 >= 1 && value39 <= 5)
                letter(true, ByColumn39[value39]);
            GetLimitedText(text, true);
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            GetTokenAt(ObjectColumnDisplayFormat, kind, bytes, length);
            // The letter and the bracketed format appear just when a display format is stored. The
            // format table moves the letter on from 25, so table 1 gives 26.
            if (length > 0) {
                letter(true, LetterNumber(25, GetColumn(ObjectColumnFormatTable)));
                AppendBracketed(out, text);
            }
        } else if (type == 6) {
            letter(Bit(flags, 0), 1);
            letter(Bit(flags, 22), 5);
        }
        return;
    }
    // These three apply to window objects whatever their type; a type without a case below gets no
    // others.
    letter(Bit(flags, 0), 1);
    letter(Bit(options, 9), 30);
    letter(Bit(flags, 1) && Bit(options, 4), 31);
    switch (type) {
    case 0: {
        // Stays 0 when the variable is unset, there is no data context or the type cannot be
        // found. The context is tested before it is used for the lookup.
        int32_t valueType = 0;
        ObjectDescriptor descriptor;
        GetObjectDescriptor(descriptor, false);
        DataContext* context = CurrentDataContext();
        FieldType fieldType;
        if (!descriptor.variable.IsUnset() && context != nullptr &&
            context->GetReferenceType(descriptor.variable, fieldType))
            valueType = fieldType.valueType == 24 ? TypeInteger : fieldType.valueType;
        bool entered = Bit(flags, 1);
        if (valueType == TypeCharacter && !entered)
            letter(Bit(flags, 6), 3);
        if (valueType == TypeNumber) {
            letter(!entered && Bit(flags, 7), 4);
            letter(Bit(flags, 8), 5);
        }
        letter(Bit(flags, 3), 6);
        letter(!entered && Bit(flags, 4), 7);
        letter(Bit(flags, 5), 8);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetTokenAt(ObjectColumnDisplayFormat, kind, bytes, length);
        if (length > 0) {
            letter(true, LetterNumber(27, GetColumn(ObjectColumnFormatTable)));
            GetLimitedText(text, true);
            AppendBracketed(out, text);
        }
        // A nonzero column only shows that a group setting exists; its parts come from the
        // appearance value. Group 2 with bits 0 and 3 gives texts 4522, "&", 4531, "," and 4534,
        // all in one pair of brackets.
        int32_t packed = GetColumn(34);
        if (packed != 0) {
            letter(true, 25);
            StyleValue value;
            GetAppearance(AppearanceGroup, value);
            int32_t group = 0;
            int32_t bits = 0;
            value.GetPackedParts(group, bits);
            String255 part;
            Load(TextGroupNames + group, part);
            AppendText(part, "&");
            // Puts commas between names but not before the first, and tells afterwards whether a
            // name was found at all.
            bool any = false;
            String255 name;
            for (int i = 0; i < 8; ++i) {
                if (!Bit(bits, i))
                    continue;
                if (any)
                    AppendText(part, ",");
                Load(TextGroupBitNames + i, name);
                part.Append(name);
                any = true;
            }
            if (!any) {
                // With none of the low eight bits set, the top byte decides: below 16 loads 4539,
                // from 16 up 4530. The unsigned shift keeps a set sign bit from making it
                // negative.
                Load((static_cast<uint32_t>(bits) >> 24) < 16 ? TextNoGroupBits : TextCustomGroup, name);
                part.Append(name);
            }
            AppendBracketed(out, part);
        }
        int32_t value30 = GetColumn(ObjectColumn30);
        if (value30 != 0) {
            letter(true, 26);
            String255 number;
            AppendNumber(number, value30);
            AppendBracketed(out, number);
        }
        GetColumn37Text(text, false);
        if (!text.IsEmpty()) {
            letter(true, 24);
            // "01" to "07" stand for standard masks and are shown by their resource text, so "03"
            // loads 16032. Other texts are shown as stored. The length is tested first, so both
            // characters exist when they are read.
            if (text.Length() == 2 && text.At(1) == '0' && text.At(2) >= '1' && text.At(2) <= '7')
                Load(TextStandardMasks + text.At(2), text);
            AppendBracketed(out, text);
        }
        return;
    }
    case 1:
    case 2:
        letter(Bit(flags, 3), 6);
        letter(Bit(flags, 19), 17);
        return;
    case 3:
    case 4:
        letter(Bit(flags, 9), 9);
        letter(Bit(flags, 10), 10);
        letter(Bit(flags, 11), 11);
        // The one difference between the two types: type 3 shows bit 19 as letter 17, type 4 bit
        // 17 as letter 15.
        letter(Bit(flags, type == 3 ? 19 : 17), type == 3 ? 17 : 15);
        return;
    case 5:
        letter(Bit(flags, 18), 16);
        letter(Bit(flags, 13), 13);
        return;
    case 6:
        letter(Bit(flags, 12), 12);
        letter(Bit(flags, 13), 13);
        letter(Bit(flags, 14), 14);
        return;
    case 8:
        if (GetColumn(ObjectColumn35) != 0) {
            Load(TextLinesShown, out);
            AppendNumber(out, GetColumn(ObjectColumn35));
        }
        return;
    case 9:
        letter(Bit(flags, 18), 16);
        return;
    case 11:
        letter(Bit(flags, 3), 6);
        letter(Bit(flags, 6), 3);
        letter(Bit(flags, 5), 8);
        letter(Bit(flags, 8), 5);
        return;
    case ObjectTypeRepeatingRow:
        letter(Bit(flags, 0), 1);
        letter(Bit(flags, 13), 13);
        letter(Bit(flags, 14), 14);
        letter(Bit(flags, 18), 16);
        letter(Bit(flags, 29), 19);
        letter(Bit(flags, 30), 20);
        letter(Bit(flags, 31), 21);
        letter(Bit(options, 0), 22);
        letter(Bit(options, 1), 23);
        return;
    default:
        return;
    }
}

// ---- Field names given by the describing text ----

void ClassObjectIterator::RenameField(const CountedString* name) {
    // Does nothing in a report or when the current index is not that of a field, 1 to
    // FieldCount().
    if (m_report || m_index < 1 || m_index > FieldCount())
        return;
    // Without a name the field is named by its describing text.
    String255 described;
    // The described text is declared outside this block because name points to it until the end of
    // the method.
    if (name == nullptr) {
        DescribeObject(0, described);
        name = &described;
    }
    // Covers an empty name passed in as well as an object with an empty description; the field
    // then keeps its old name.
    if (name->IsEmpty())
        return;
    // SetMethodName takes no field number and works through the selected method, so the selection
    // is moved to this field and then put back for the caller. The early returns above come before
    // the selection is touched.
    int16_t selected = SelectedMethod();
    SelectMethod(m_index);
    SetMethodName(*name);
    SelectMethod(selected);
}

// Tells whether the field still has the name its description would give it; a field without a name
// counts as such. The description is built afresh, so a change to the object that alters it makes
// a formerly default name count as a chosen one.
bool ClassObjectIterator::HasDefaultName() const {
    String255 name;
    GetFieldNameText(name);
    if (name.IsEmpty())
        return true;
    String255 described;
    DescribeObject(0, described);
    // Lengths are compared first, so that std::equal cannot read past the end of the described
    // text. The match is exact, including upper and lower case.
    return name.Length() == described.Length() &&
           std::equal(name.Text(), name.Text() + name.Length(), described.Text());
}
