/*
 * Translates between the packed columns of an object's line and an ObjectDescriptor, in which
 * options are numbers in bit sets. Tables for window and report kinds say which options apply and
 * which bit of the flag or option word holds them; reading and writing walk the same tables, so
 * the two directions agree. GetObjectDescriptor fills a descriptor from the line, and
 * StoreObjectDescriptor writes one back step by step, kind first and the two option words last,
 * reading the line again when a step changed what the descriptor should hold. CopyObjectFrom joins
 * both: it inserts a new object, reads the source's descriptor, stores it in the new line and sets
 * the text after that.
 */
#include "windows/object_descriptor.h"

#include <initializer_list>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"

namespace {

// One option kept in one bit: of the flag word (column 12), or of the
// option word (column 13); inverted options are on while the bit is clear.
struct OptionBit {
    int16_t option;
    // Counted from the lowest bit, 0 to 31. Bit 31 is in use (option 48 of the Rows kind), so the
    // helpers below have to cope with the sign bit.
    int8_t bit;
    bool optionWord = false;
    bool inverted = false;
};

using OptionBits = std::initializer_list<OptionBit>;
using Options = std::initializer_list<int16_t>;

// ---- Window classes ----

// The options that every window-class object reads and stores alike.
const OptionBits WindowCommonBits = {{17, 0}, {27, 3}, {52, 9, true}};

// The applicable list is separate from the bit tables: it says which options are offered for the
// kind, and it neither limits nor widens what is read or stored. An option may therefore be
// applicable without a bit here, as option 2 is, because it is handled elsewhere or by the common
// table.
struct WindowKind {
    Options applicable;
    // Read and stored.
    OptionBits bits;
    // Stored without being reported.
    OptionBits storedOnly;
    // Option 31 and 34 read from a bit (else always on).
    bool own31 = false;
    // An option marked as owned needs an entry in bits as well; without one it would read as off
    // for the kind.
    bool own34 = false;
};

// Returns a reference to a table built on the first call. A type without a table gets None: just
// the common bits are then read and stored, nothing is offered, and options 31 and 34 read as on.
const WindowKind& WindowKindOf(int16_t type) {
    static const WindowKind None{{}, {}, {}};
    // Options 28 to 32 lie in bits 4 to 8, the option number less 24. Option 31 thus has a real
    // bit (7), which is why the last member is true here and in EntryCombo.
    static const WindowKind Entry{{2, 10, 11, 17, 18, 27, 28, 29, 30, 31, 32, 49},
                                  {{28, 4}, {29, 5}, {30, 6}, {31, 7}, {32, 8}, {49, 2, true}},
                                  {},
                                  true};
    static const WindowKind Check{{2, 10, 11, 17, 27, 43}, {{43, 19}}, {}};
    static const WindowKind Push{
        {2, 10, 17, 33, 34, 35, 36, 43}, {{33, 9}, {34, 10}, {35, 11}, {43, 19}}, {}, false, true};
    static const WindowKind Type4{
        {2, 17, 33, 34, 35, 36, 40}, {{33, 9}, {34, 10}, {35, 11}, {40, 17}}, {}, false, true};
    static const WindowKind ListBox{{2, 10, 11, 17, 38, 42}, {{38, 13}, {42, 18}}, {}};
    static const WindowKind Picture{{2, 10, 11, 17, 26, 37, 38, 39}, {{38, 13}, {39, 14}, {37, 12}}, {}};
    static const WindowKind PopupMenu{{2, 10, 17, 41}, {}, {}};
    static const WindowKind Combo{{2, 10, 11, 17, 42}, {}, {}};
    static const WindowKind PopupList{{2, 10, 11, 17, 42}, {{42, 18}}, {}};
    static const WindowKind Type10{{2, 10, 11, 43}, {}, {{38, 13}, {39, 14}, {43, 19}}};
    static const WindowKind EntryCombo{
        {2, 10, 11, 17, 27, 28, 29, 30, 31, 32}, {{28, 4}, {29, 5}, {30, 6}, {31, 7}, {32, 8}}, {}, true};
    // This kind spreads over both words: bits 13, 14, 18 and 29 to 31 of the flag word, and bits
    // 0, 1 and 5 of the option word. Option 50 is inverted, so an option word of 0 reads as option
    // 50 on and options 46 and 47 off.
    static const WindowKind Rows{{2, 10, 11, 17, 38, 39, 42, 44, 45, 46, 47, 48, 50},
                                 {{38, 13},
                                  {39, 14},
                                  {42, 18},
                                  {44, 29},
                                  {45, 30},
                                  {48, 31},
                                  {46, 0, true},
                                  {47, 1, true},
                                  {50, 5, true, true}},
                                 {}};
    switch (type) {
    case 0:
        return Entry;
    case 1:
    case 2:
        return Check;
    case 3:
        return Push;
    case 4:
        return Type4;
    case 5:
        return ListBox;
    case 6:
        return Picture;
    case 7:
        return PopupMenu;
    case 8:
        return Combo;
    case 9:
        return PopupList;
    case 10:
        return Type10;
    case 11:
        return EntryCombo;
    case 12:
        return Rows;
    default:
        return None;
    }
}

// ---- Report classes ----

const OptionBits ReportCommonBits = {{12, 0}, {14, 2}};

// Report options have their own numbering, so a number here does not mean what it means in a
// window table: 17 is bit 22 for a report entry but bit 0 for window objects.
struct ReportKind {
    Options applicable;
    OptionBits bits;
};

const ReportKind& ReportKindOf(int16_t type) {
    static const ReportKind None{{}, {}};
    static const ReportKind Entry{{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 37, 38},
                                  {{13, 20},
                                   {15, 5},
                                   {16, 21},
                                   {17, 22},
                                   {18, 23},
                                   {19, 8},
                                   {20, 24},
                                   {21, 25},
                                   {25, 2, true},
                                   {38, 7, true},
                                   {37, 8, true}}};
    static const ReportKind Picture{{10, 11, 12, 14, 17, 23, 24}, {{24, 12}, {17, 22}}};
    static const ReportKind Text{{38}, {{38, 7, true}}};
    // Options 35 and 36 have bits but are missing from the applicable list, because whether they
    // apply depends on the section's kind; SectionApplicable adds them.
    static const ReportKind Section{{30, 31, 32, 33, 34}, {{35, 27}, {36, 28}}};
    switch (type) {
    case 0:
        return Entry;
    case 6:
        return Picture;
    case 16:
        return Text;
    case 32:
        return Section;
    default:
        return None;
    }
}

// Tells whether the option is on, which for an inverted entry is the opposite of the bit. For {50,
// 5, true, true} an option word of 0x20 has the bit set and gives false, while 0 gives true.
// Masking with 1 after the shift drops the sign copies that a negative word brings in.
bool BitOf(const OptionBit& entry, int32_t flags, int32_t options) {
    int32_t word = entry.optionWord ? options : flags;
    bool set = ((word >> entry.bit) & 1) != 0;
    return set != entry.inverted;
}

// The reverse of BitOf. The word is taken by reference, so just the one that the entry names
// changes, and its other bits stay. The work is done unsigned because bit 31 would otherwise touch
// the sign.
void PutBit(const OptionBit& entry, bool on, int32_t& flags, int32_t& options) {
    int32_t& word = entry.optionWord ? options : flags;
    bool set = on != entry.inverted;
    uint32_t mask = 1u << entry.bit;
    word =
        static_cast<int32_t>(set ? static_cast<uint32_t>(word) | mask : static_cast<uint32_t>(word) & ~mask);
}

// Adds options that are on but removes none, so the caller has to start with an empty set;
// GetObjectDescriptor does this with Init.
void ReadBits(const OptionBits& bits, int32_t flags, int32_t options, BitSet& on) {
    for (const OptionBit& entry : bits) {
        if (BitOf(entry, flags, options))
            on.Add(entry.option);
    }
}

// Stores both states: an option missing from the set clears its bit, or sets it when the entry is
// inverted. A set that was not filled for this kind would therefore switch options off.
void WriteBits(const OptionBits& bits, const BitSet& on, int32_t& flags, int32_t& options) {
    for (const OptionBit& entry : bits)
        PutBit(entry, on.Test(entry.option), flags, options);
}

// The options of a section marker by its kind (column 22) and columns 23
// and 24.
void SectionApplicable(const int16_t section[5], BitSet& applicable) {
    // Starts from the full range 30 to 34 and takes options away. Kind 2 with second value 3 and
    // third value 0, for example, ends with 30, 31, 32, 33 and 35: the kind adds 35 and the zero
    // removes 34.
    for (int16_t option = 30; option <= 34; ++option)
        applicable.Add(option);
    switch (section[0]) {
    case 1:
    case 16:
        applicable.Remove(31);
        applicable.Remove(32);
        break;
    case 2:
        applicable.Add(35);
        break;
    case 14:
    case 17:
        // Kinds 14 and 17 keep option 30 alone out of the range, and 17 gains 36.
        for (int16_t option = 31; option <= 34; ++option)
            applicable.Remove(option);
        if (section[0] == 17)
            applicable.Add(36);
        break;
    default:
        break;
    }
    // These two tests come after the switch and apply whatever the kind, so they can narrow the
    // set further but never bring back an option that the kind took away.
    if (section[1] == 0 || section[1] == 1)
        applicable.Remove(32);
    if (section[2] == 0)
        applicable.Remove(34);
}

const int16_t ReportLineOffsetColumn = ObjectColumnReportOffset;

} // namespace

// Works field by field, so a new descriptor field needs a line here as well as in both branches of
// GetObjectDescriptor, the empty one and the filled one.
void ObjectDescriptor::CopyFrom(const ObjectDescriptor& other) {
    type = other.type;
    top = other.top;
    lineOffset = other.lineOffset;
    left = other.left;
    height = other.height;
    width = other.width;
    subKind = other.subKind;
    variable.Assign(other.variable);
    buttonValue = other.buttonValue;
    listFlag = other.listFlag;
    applicable = other.applicable;
    on = other.on;
    for (int n = 0; n < 5; ++n)
        section[n] = other.section[n];
    value33 = other.value33;
    value10 = other.value10;
}

// Adds to the sets it is given and clears neither. A null applicable means that the caller wants
// the states alone. The section values are looked at just for a section marker whose applicable
// options are wanted, and have to be filled in by then.
void ReadObjectOptions(int16_t type, bool report, int32_t flags, int32_t options, const int16_t section[5],
                       BitSet* applicable, BitSet& on) {
    if (report) {
        const ReportKind& kind = ReportKindOf(type);
        ReadBits(ReportCommonBits, flags, options, on);
        ReadBits(kind.bits, flags, options, on);
        // The line offset counts just for kinds that can take a font style. For the others flag 26
        // is ignored, and options 22 and 27 to 29 are not offered.
        bool offsets = ClassObjectIterator::SupportsAppearance(type, true, AppearanceFontStyle);
        if (offsets && (flags & ObjectFlag26) != 0)
            on.Add(ReportOptionOffset);
        if (applicable == nullptr)
            return;
        for (int16_t option : kind.applicable)
            applicable->Add(option);
        // Has to follow the loop above: the section table has already added 30 to 34, and
        // SectionApplicable works by removing some of them again.
        if (type == ObjectTypeSection)
            SectionApplicable(section, *applicable);
        if (offsets) {
            for (int16_t option : {22, 27, 28, 29})
                applicable->Add(option);
        }
        return;
    }
    const WindowKind& kind = WindowKindOf(type);
    ReadBits(WindowCommonBits, flags, options, on);
    // Bit 1 is trusted as it stands for an entry field. For the other kinds it counts just when
    // the option word also carries ObjectOptionNew; otherwise the option reads as off even though
    // the bit is set.
    if ((flags & (1 << 1)) != 0 && ((options & ObjectOptionNew) != 0 || type == ObjectTypeEntry))
        on.Add(WindowOptionEntered);
    if ((flags & ObjectFlagCalculated) != 0)
        on.Add(WindowOptionCalculated);
    ReadBits(kind.bits, flags, options, on);
    // Kinds without a bit of their own for 31 or 34 report the option as on, so code that tests
    // the set needs no special case for them.
    if (!kind.own31)
        on.Add(31);
    if (!kind.own34)
        on.Add(34);
    if (applicable == nullptr)
        return;
    for (int16_t option : kind.applicable)
        applicable->Add(option);
    // An entry field is offered the choice of being calculated just while its entered bit is set.
    if (type == ObjectTypeEntry && (flags & (1 << 1)) != 0)
        applicable->Add(WindowOptionCalculated);
}

// Changes the words in place from the values passed in, so bits that no table entry of the kind
// names survive. The columns are not touched; the caller compares the words and writes them. The
// calculated state and the report offset flag are left to StoreObjectDescriptor, which has more to
// do when they change.
void WriteObjectOptions(int16_t type, bool report, const BitSet& on, int32_t& flags, int32_t& options) {
    if (report) {
        // Option 14, the other common report option, is not written, so bit 2 of the flag word
        // passes through unchanged.
        PutBit({12, 0}, on.Test(12), flags, options);
        WriteBits(ReportKindOf(type).bits, on, flags, options);
        return;
    }
    WriteBits(WindowCommonBits, on, flags, options);
    // For an entry field the bit is left as it was, because StoreObjectDescriptor compares it with
    // the wanted state and asks for a reload when they differ.
    if (type != ObjectTypeEntry)
        PutBit({WindowOptionEntered, 1}, on.Test(WindowOptionEntered), flags, options);
    const WindowKind& kind = WindowKindOf(type);
    WriteBits(kind.bits, on, flags, options);
    // These options go into their bits but are not reported by ReadObjectOptions, so a caller has
    // to put them in the set itself if they are to be on.
    WriteBits(kind.storedOnly, on, flags, options);
}

// ---- The iterator's descriptor operations ----

int16_t ClassObjectIterator::GetObjectDescriptor(ObjectDescriptor& out, bool forEdit) const {
    // The set must be empty before ReadObjectOptions adds to it. The applicable set is reset and
    // filled just for editing; otherwise it keeps whatever it held.
    out.on.Init(BitSet::CharacterSetWords);
    if (forEdit)
        out.applicable.Init(BitSet::CharacterSetWords);
    out.variable.Clear();
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    // Without an object line the descriptor is zeroed and the result is still 0, so the return
    // value does not tell a caller that there was no object.
    if (list == nullptr) {
        out.type = 0;
        out.top = out.lineOffset = out.left = out.height = out.width = 0;
        out.subKind = 0;
        out.buttonValue = 0;
        out.listFlag = 0;
        out.value33 = 0;
        out.value10 = 0;
        for (int16_t& value : out.section)
            value = 0;
        out.variable.SetAddress(m_address);
        return 0;
    }
    int16_t type = ObjectType();
    out.type = type;
    out.top = static_cast<int16_t>(GetColumn(ObjectColumnTop));
    out.left = static_cast<int16_t>(GetColumn(ObjectColumnLeft));
    out.height = static_cast<int16_t>(GetColumn(ObjectColumnHeight));
    out.width = static_cast<int16_t>(GetColumn(ObjectColumnWidth));
    // Window lines keep their end point in the width and height columns. With left 10 and a width
    // column of 50 the descriptor gets width 40; StoreObjectDescriptor adds left and top back.
    if (!m_report && type == ObjectTypeLine) {
        out.height = static_cast<int16_t>(out.height - out.top);
        out.width = static_cast<int16_t>(out.width - out.left);
    }
    // The column may hold a value while flag 26 is clear; it then reads as 0.
    out.lineOffset = m_report && TestFlag26() ? static_cast<int16_t>(GetColumn(ReportLineOffsetColumn)) : 0;
    bool iconForm = GetColumn(ObjectColumnIcon) != 0;
    // Types 1 and 2 have a sub-kind just in their icon form, types 0 and 3 in any form. Report
    // objects and the other types read as 0.
    out.subKind = !m_report && (type == 0 || type == 3 || ((type == 1 || type == 2) && iconForm))
                      ? GetColumn(ObjectColumnSubKind)
                      : 0;
    out.variable.SetAddress(m_address);
    ValueCell* cell = list->CellAt(line, ObjectColumnVariable, false);
    // A missing cell or one that holds no reference token leaves the variable with its address
    // alone, as the lines before set it.
    if (cell != nullptr && cell->Type() == TypeReferenceToken)
        cell->GetReferenceFromToken(m_address, out.variable);
    out.buttonValue = type == 3 || type == 4 ? static_cast<int16_t>(GetColumn(ObjectColumnButtonValue)) : 0;
    out.listFlag = !m_report && (type == 5 || type == 8 || type == 9 || type == 11) ? 1 : 0;
    // The five section values lie in consecutive columns, so n serves as both array index and
    // column offset. They have to be read before ReadObjectOptions below, which passes them to
    // SectionApplicable.
    for (int n = 0; n < 5; ++n)
        out.section[n] =
            type == ObjectTypeSection ? static_cast<int16_t>(GetColumn(ObjectColumnSectionKind + n)) : 0;
    out.value33 = type == ObjectTypeReportValue ? static_cast<int16_t>(GetColumn(ObjectColumnValue33)) : 0;
    out.value10 = type == 10 ? GetColumn(ObjectColumn41) : 0;
    ReadObjectOptions(type, m_report, GetColumn(ObjectColumnFlags), GetColumn(ObjectColumnOptions),
                      out.section, forEdit ? &out.applicable : nullptr, out.on);
    return 0;
}

// The descriptor is both input and output: a new kind replaces its geometry, and a reload replaces
// its contents with what the line then holds. The three results are cleared first, so they
// describe this call alone, and without an object line nothing is stored and all three stay false.
void ClassObjectIterator::StoreObjectDescriptor(ObjectDescriptor& descriptor, bool redraw, bool& redrawNeeded,
                                                bool& reload, bool& changed, bool keepGeometry) {
    static_cast<void>(redraw);
    redrawNeeded = false;
    reload = false;
    changed = false;
    int32_t line = 0;
    ListObject* list = ListOf(m_index, &line);
    if (list == nullptr)
        return;
    int16_t type = descriptor.type;
    BitSet& on = descriptor.on;

    // 1. A new kind: the object keeps its place on the screen; whether its
    // text is a calculation follows the new kind.
    bool entrySubKind =
        !m_report && type == ObjectTypeEntry && descriptor.subKind != GetColumn(ObjectColumnSubKind);
    // A new sub-kind of a window entry field is handled like a new type, because it too can change
    // how the stored geometry is to be read.
    if (type != ObjectType() || entrySubKind) {
        // The rectangle has to be read before the type column changes and set after it. The other
        // way round, the old numbers would be read by the rules of the new kind and the object
        // would move or change size.
        Rect old;
        GetRectangle(old);
        SetColumn(ObjectColumnType, type);
        if (!m_report)
            SetColumn(ObjectColumnSubKind, descriptor.subKind);
        SetRectangle(old);
        // The place on the screen is what is kept: the stored geometry of
        // the new kind stands for it from here on.
        ObjectDescriptor stored;
        // Geometry that the caller changed together with the kind is dropped here. Step 4 then
        // compares the line with its own values and finds nothing to write.
        GetObjectDescriptor(stored, false);
        descriptor.left = stored.left;
        descriptor.top = stored.top;
        descriptor.width = stored.width;
        descriptor.height = stored.height;
        redrawNeeded = reload = changed = true;
        bool entered = m_report ? false : on.Test(WindowOptionEntered);
        // A window entry field that is entered keeps the caller's choice about being calculated;
        // in the other cases the new kind decides.
        if (type != ObjectTypeEntry || !entered) {
            uint8_t kind = ValueKindOf(type, GetColumn(ObjectColumnFlags));
            // A report has no entered state, so an object that becomes a report entry field comes
            // out as calculated whatever its value kind.
            bool calculated = kind == 1 || kind == 28 || (type == ObjectTypeEntry && !entered);
            if (m_report) {
                // Type 6 differs between the two sides: in a report the option stays as the caller
                // set it, in a window it is removed.
                if (type != 6) {
                    if (calculated)
                        on.Add(ReportOptionCalculated);
                    else
                        on.Remove(ReportOptionCalculated);
                }
            } else if (type != 6 && calculated) {
                on.Add(WindowOptionCalculated);
            } else {
                on.Remove(WindowOptionCalculated);
            }
        }
    }
    // 2. Buttons in their icon form keep their sub-kind.
    if (!m_report && type >= 1 && type <= 3 && descriptor.subKind != GetColumn(ObjectColumnSubKind))
        SetColumn(ObjectColumnSubKind, descriptor.subKind);

    // 3. The variable.
    if (type != ObjectTypeSection) {
        VariableReference stored;
        stored.Init();
        ValueCell* cell = list->CellAt(line, ObjectColumnVariable, false);
        stored.SetAddress(m_address);
        if (cell != nullptr && cell->Type() == TypeReferenceToken)
            cell->GetReferenceFromToken(m_address, stored);
        // The token is written just when the variable differs, so storing an unedited descriptor
        // does not mark the list as changed.
        if (!stored.Equals(descriptor.variable, true)) {
            MarkObjectsChanged(list);
            FullValueCell token;
            token.SetReferenceToken(m_address, descriptor.variable);
            list->SetCellValue(line, ObjectColumnVariable, token, false);
            redrawNeeded = true;
            changed = true;
        }
        stored.Clear();
    }

    // 4 and 5. The geometry, lines as end points.
    int32_t width = descriptor.width;
    int32_t height = descriptor.height;
    if (!m_report && type == ObjectTypeLine) {
        // Turns the size back into an end point, in 32 bits so that the sum cannot wrap: left 10
        // and width 40 give 50. This has to happen before the comparison below, which is made with
        // the column values.
        width = descriptor.left + width;
        height = descriptor.top + height;
    }
    if (GetColumn(ObjectColumnLeft) != descriptor.left || GetColumn(ObjectColumnTop) != descriptor.top ||
        GetColumn(ObjectColumnWidth) != width || GetColumn(ObjectColumnHeight) != height) {
        SetColumn(ObjectColumnLeft, descriptor.left);
        SetColumn(ObjectColumnTop, descriptor.top);
        SetColumn(ObjectColumnWidth, width);
        SetColumn(ObjectColumnHeight, height);
        changed = redrawNeeded = true;
        if (!keepGeometry)
            NormaliseRectangle();
    }

    // 6. The options.
    int32_t flags = GetColumn(ObjectColumnFlags);
    int32_t options = GetColumn(ObjectColumnOptions);
    // Kept because WriteObjectOptions overwrites the local words; the steps below compare with the
    // old state to see what really changed. The words stay local until step 7.
    int32_t oldFlags = flags;
    WriteObjectOptions(type, m_report, on, flags, options);
    // Used when the calculated state flips: the text belonged to the other state, so it is
    // replaced by an empty one, and the reload brings the descriptor in line.
    auto emptyText = [&] {
        SetObjectText(16, nullptr, 0);
        reload = changed = true;
    };
    if (!m_report) {
        bool calculated = on.Test(WindowOptionCalculated);
        // The flag is flipped rather than set, which is right because the test has just shown that
        // it differs from the wanted state, and WriteObjectOptions did not settle it. Repeating
        // rows are left out and keep both flag and text.
        if (type != ObjectTypeRepeatingRow && calculated != ((oldFlags & ObjectFlagCalculated) != 0)) {
            flags ^= ObjectFlagCalculated;
            emptyText();
        }
        if (type == ObjectTypeEntry) {
            bool entered = on.Test(WindowOptionEntered);
            if (entered != ((oldFlags & (1 << 1)) != 0)) {
                flags ^= 1 << 1;
                if (!entered)
                    on.Add(WindowOptionCalculated);
                reload = true;
            }
        }
        // Bits 13 and 14, mask 0x6000, hold options 38 and 39. A change in either has the
        // rectangle normalised again, for the four kinds that store at least one of them.
        if ((type == 5 || type == 6 || type == 10 || type == ObjectTypeRepeatingRow) &&
            (flags & (3 << 13)) != (oldFlags & (3 << 13))) {
            redrawNeeded = true;
            NormaliseRectangle();
        }
        if (type == 3 || type == 4) {
            SetColumn(ObjectColumnButtonValue, descriptor.buttonValue);
            // Type 4 carries neither icon nor frame style, so anything left from an earlier kind
            // or a copy is removed.
            if (type == 4 && (GetColumn(ObjectColumnIcon) != 0 || GetColumn(ObjectColumnFrameStyle) != 0))
                SetIcon(0, 0);
        }
        if (type == 10)
            SetColumn(ObjectColumn41, descriptor.value10);
    } else {
        bool calculated = on.Test(ReportOptionCalculated);
        if (calculated != ((oldFlags & ObjectFlagCalculated) != 0)) {
            flags ^= ObjectFlagCalculated;
            emptyText();
        }
        if (type == ObjectTypeEntry || type == ObjectTypeText) {
            bool offset = on.Test(ReportOptionOffset);
            if (offset != ((oldFlags & ObjectFlag26) != 0)) {
                flags ^= ObjectFlag26;
                redrawNeeded = true;
                // Clearing the column with the flag keeps an old offset from coming back when the
                // option is switched on again.
                if (!offset)
                    SetColumn(ReportLineOffsetColumn, 0);
            }
        }
        // Runs after the flag has been settled, so an offset that was just switched on is stored
        // in the same call: with a column of 0 and a descriptor offset of 3, the column becomes 3.
        int16_t lineOffset = (flags & ObjectFlag26) != 0 ? descriptor.lineOffset : 0;
        if ((flags & ObjectFlag26) != 0 && GetColumn(ReportLineOffsetColumn) != lineOffset) {
            SetColumn(ReportLineOffsetColumn, lineOffset);
            redrawNeeded = true;
        }
        if (type == ObjectTypeSection) {
            // The comparisons have to come before the loop that overwrites the columns. A new kind
            // needs a redraw and a reload, a change in the second or third value just a reload,
            // and the last two values ask for neither.
            if (GetColumn(ObjectColumnSectionKind) != descriptor.section[0])
                redrawNeeded = reload = changed = true;
            if (GetColumn(ObjectColumnSectionKind + 1) != descriptor.section[1] ||
                GetColumn(ObjectColumnSectionKind + 2) != descriptor.section[2])
                reload = changed = true;
            for (int n = 0; n < 5; ++n)
                SetColumn(static_cast<int16_t>(ObjectColumnSectionKind + n), descriptor.section[n]);
            // A section marker has fixed geometry. Of what step 4 stored just the top remains;
            // left, width and height are replaced by these constants.
            SetColumn(ObjectColumnLeft, 0);
            SetColumn(ObjectColumnWidth, 30000);
            SetColumn(ObjectColumnHeight, -1);
            SetColumn(ReportLineOffsetColumn, 0);
        }
        if (type == ObjectTypeReportValue)
            SetColumn(ObjectColumnValue33, descriptor.value33);
        // The first entry field with a variable names the report's file.
        if (type == ObjectTypeEntry && !descriptor.variable.IsUnset()) {
            ReportClassSettings settings;
            ReadClassSettings(*this, settings);
            // Filled just while unset, so later fields leave the first choice alone.
            if (settings.first.IsUnset()) {
                settings.first.Assign(descriptor.variable);
                settings.first.SetFieldNumber(0);
                WriteClassSettings(*this, settings);
            }
        }
    }

    // 7. The two words, and the descriptor read again when asked.
    if (flags != GetColumn(ObjectColumnFlags) || options != GetColumn(ObjectColumnOptions)) {
        // Both words go in together, and just when one differs, so an unedited descriptor does not
        // count as a change here.
        SetColumns12And13(flags, options);
        changed = true;
    }
    // Reads for use rather than for editing, so the states are refreshed while the applicable set
    // stays as the caller had it.
    if (reload)
        GetObjectDescriptor(descriptor, false);
}

// Changes the descriptor alone; the caller still has to store it. The result is the basic kind for
// the value type and can differ from the descriptor: a list value on type 8 returns 5 and leaves 8
// in place, and a plain value on type 3 returns 0 and leaves 3. Background kinds and objects
// without a variable return 0 unchanged.
int16_t ClassObjectIterator::FitKindToVariable(ObjectDescriptor& descriptor, int32_t valueType) const {
    if (descriptor.type >= ObjectTypeFirstBackground || descriptor.variable.IsUnset())
        return 0;
    if (valueType == TypeBinary27) {
        descriptor.type = 6;
        return 6;
    }
    if (valueType == TypeList && !m_report) {
        int16_t kind = descriptor.type;
        if (kind != 5 && kind != 8 && kind != 9 && kind != 12)
            descriptor.type = 5;
        return 5;
    }
    // Kinds made for lists or for type 6 do not suit other values and fall back to 0. List values
    // in a report come through here as well.
    int16_t kind = descriptor.type;
    if (kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 12)
        descriptor.type = 0;
    return 0;
}

// --- Copying an object ---

int16_t ClassObjectIterator::CopyObjectFrom(ClassObjectIterator& source, bool append,
                                            const ItemAddress* sourceClass, bool quiet) {
    // Fails just before anything is copied, when there is no source object or the insert is
    // refused. From then on the result is 0, even if a variable name or a method text could not be
    // carried over.
    if (!source.HasObject())
        return ErrorObjectTypeRefused;
    const int16_t type = source.ObjectType();
    const bool field = source.IsField();
    const int32_t ident = field ? source.CurrentFieldIdent() : 0;
    // Type, ident and index are taken before the insert, which may shift the source. With the
    // source at 4 and the new line at 2 of the same list, the source is found again at 5. Fields
    // are found by ident, which needs no such correction.
    const int16_t sourceIndex = source.CurrentIndex();
    const bool sameList = source.Content() == Content();
    int16_t error = InsertObject(type, append, 0, 0, 0, 0, quiet);
    if (error != 0)
        return error;
    // Both iterators may walk one class: the new line may have moved the
    // source's object down by one.
    if (field)
        source.SeekFieldIdent(ident);
    else
        source.SeekIndex(sameList && m_index <= sourceIndex ? sourceIndex + 1 : sourceIndex);

    // HasCapability asks about the new object, so this has to follow the insert. Appearance codes
    // that the new object does not support are skipped.
    for (int16_t code = 1; code <= 14; ++code) {
        if (code == 11 || !HasCapability(code))
            continue;
        StyleValue value;
        source.GetAppearance(code, value);
        value.kind = code;
        SetAppearance(value);
    }
    SetColumn(ObjectColumnGroup, source.GetColumn(ObjectColumnGroup));
    SetContainerNumber(source.GetContainerNumber());
    if (!sameList && !m_report && !source.m_report)
        ClassDefinition::SetFlag17(*this, ClassDefinition::IsFlag17Set(source));

    ObjectDescriptor descriptor;
    source.GetObjectDescriptor(descriptor, false);
    // A source class means that the reference may have no meaning here, so the variable is carried
    // over by name: its name is read, the reference cleared, and the name resolved in this class.
    // If that fails the variable is left unset.
    if (sourceClass != nullptr) {
        String255 name;
        if (!descriptor.variable.IsUnset())
            GetVariableName(descriptor.variable, false, name, false);
        descriptor.variable.Clear();
        descriptor.variable.Init();
        if (name.Length() > 0 &&
            ResolveVariableName(GetClassAddress(), name, descriptor.variable, 0, false) != 0) {
            descriptor.variable.Clear();
            descriptor.variable.Init();
        }
    }
    uint8_t frameStyle = 0;
    int32_t icon = 0;
    source.GetIcon(frameStyle, icon);
    // Comes before the descriptor is stored, so that the rule for type 4, which removes icon and
    // frame style, has the last word.
    SetIcon(frameStyle, icon);
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (type == ObjectTypeEntry) {
        SetColumn38(source.GetColumn38());
        source.GetTokenAt(ObjectColumnDisplayFormat, kind, bytes, length);
        // The bytes are copied first because they may lie in the list being written. The temporary
        // vector lives until the call ends. An empty format leaves the new object's own in place.
        if (length > 0)
            SetTokenAt(ObjectColumnDisplayFormat, kind, std::vector<uint8_t>(bytes, bytes + length).data(),
                       length);
    }
    if (type == ObjectTypeEntry || type == 11) {
        source.GetTokenAt(ObjectColumnInputMask, kind, bytes, length);
        if (length > 0)
            SetTokenAt(ObjectColumnInputMask, kind, std::vector<uint8_t>(bytes, bytes + length).data(),
                       length);
    }
    bool redraw = false, reload = false, changed = false;
    // Has to run before the text is set: if the calculated state differs from that of the fresh
    // object, this call empties the text.
    StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
    if (!m_report && type == ObjectTypePushButton && source.GetColumn(ObjectColumn40) != 0)
        SetColumn(ObjectColumn40, source.GetColumn(ObjectColumn40));

    // The text goes through a copy of its own: within one content row the
    // source's bytes move when the target's cell is written.
    source.GetObjectText(kind, bytes, length);
    // Tokenised text is bound to its class, so between classes it is turned into plain text with
    // the source class and compiled again for this one. If compiling fails, the object keeps the
    // text it had after the store. Kind 16 and empty texts are copied byte for byte.
    if (sourceClass != nullptr && kind != 16 && length > 0) {
        MemoryBlock text;
        DetokeniseMethodText(*sourceClass, kind, bytes, length, text, false);
        MemoryBlock compiled;
        int32_t errorStart = 0, errorEnd = 0;
        if (TokeniseMethodText(GetClassAddress(), kind, text.Data(), text.Length(), compiled, errorStart,
                               errorEnd, false) == 0)
            SetObjectText(kind, compiled.Data(), compiled.Length());
    } else {
        std::vector<uint8_t> copy(bytes, bytes + length);
        SetObjectText(kind, copy.data(), length);
    }
    if (m_report)
        SetColumn39(source.GetColumn39());
    return 0;
}
