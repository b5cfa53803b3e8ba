/*
 * Answers requests about single entries of a library's tables of fonts, colours, date formats and
 * formats and of its colour map, and saves a table after an entry is assigned. One class serves
 * all kinds: the kind in its state selects the property table, entry count, own property and
 * group. InvokeProperty handles the shared requests and OwnProperty passes the rest to the kind's
 * method, where an empty optional means the base class should answer. The functions at the end
 * create entries and recognise them for a member group. Methods check that the library is open
 * before reading or changing its tables.
 */
#include "notation/items/library_table_items.h"

#include <optional>

#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/format_tables.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/kinded_item.h"
#include "notation/core/notation_token.h"
#include "notation/items/library_preferences_item.h"

namespace {

constexpr int16_t PropertyContainer = 24;
constexpr int16_t PropertyIdentText = 25;
constexpr int16_t PropertyFontName = 690;
constexpr int16_t PropertyColourValue = 691;
constexpr int16_t PropertyEntryText = 444;
constexpr int16_t PropertyPaletteEntry = 701;
// The property whose description describes a date format entry.
constexpr int16_t PropertyDateFormatText = 926;
// Entries are numbered from 1 to these counts inclusive; InvokeProperty checks the number against
// them before any table is indexed.
constexpr int16_t FontEntries = 16, ColourEntries = 16, FormatEntries = 30;
constexpr int16_t PaletteEntries = ColourMapEntries;

// What every entry item is: the library, the entry number, the kind (the
// format kinds name their table) and, for fonts, the set.
struct TableEntryState {
    // Two states are equal when all four fields match, so entry 3 of the window fonts and entry 3
    // of the report fonts differ by m_reportSet alone.
    Library* m_library;
    int16_t m_number;
    int16_t m_entryKind;
    uint8_t m_reportSet;
    bool operator==(const TableEntryState&) const = default;
};

const int16_t FontNumbers[] = {PropertyFontName, 0};
const int16_t ColourNumbers[] = {PropertyColourValue, 0};
const int16_t TextNumbers[] = {PropertyEntryText, 0};
const int16_t PaletteNumbers[] = {PropertyPaletteEntry, 0};

// The date formats and the format kinds share the table of texts through the default case. The
// tables are static because the items are given their addresses.
const PropertyTable& TableOfKind(int32_t kind) {
    static const PropertyTable fonts = MakeKindPropertyTable(FontNumbers);
    static const PropertyTable colours = MakeKindPropertyTable(ColourNumbers);
    static const PropertyTable texts = MakeKindPropertyTable(TextNumbers);
    static const PropertyTable palette = MakeKindPropertyTable(PaletteNumbers);
    switch (kind) {
    case NotationFontMappingItem:
        return fonts;
    case NotationColourTableItem:
        return colours;
    case NotationPaletteEntryItem:
        return palette;
    default:
        return texts;
    }
}

// The default covers the date formats and every format kind, but also any unknown kind, so a
// caller that may hold kind 0 must test for it first, as TableEntryCount does.
int16_t EntryCountOfKind(int32_t kind) {
    switch (kind) {
    case NotationFontMappingItem:
        return FontEntries;
    case NotationColourTableItem:
        return ColourEntries;
    case NotationPaletteEntryItem:
        return PaletteEntries;
    default:
        return FormatEntries;
    }
}

int16_t OwnPropertyOfKind(int32_t kind) {
    switch (kind) {
    case NotationFontMappingItem:
        return PropertyFontName;
    case NotationColourTableItem:
        return PropertyColourValue;
    case NotationPaletteEntryItem:
        return PropertyPaletteEntry;
    default:
        return PropertyEntryText;
    }
}

// The reverse of TableEntryKind. The kind alone does not settle the group for fonts, which is why
// the report flag is needed; the other kinds ignore it.
int16_t GroupOfKind(int32_t kind, bool report) {
    switch (kind) {
    case NotationFontMappingItem:
        return report ? GroupPropertyReportFonts : GroupPropertyWindowFonts;
    case NotationColourTableItem:
        return GroupPropertyColours;
    case NotationDateFormatTableItem:
        return GroupPropertyDateFormats;
    case NotationPaletteEntryItem:
        return GroupPropertyColourMap;
    default:
        // Works by offset, so the format kinds and their group codes must run in the same order
        // without gaps: the third format kind gives the group code two above
        // GroupPropertyNumberFormats.
        return static_cast<int16_t>(GroupPropertyNumberFormats + (kind - NotationFormatTableItem));
    }
}

void AnswerCharacterType(int16_t attribute, ValueCell& result) {
    DescribeDataTypeAttribute(attribute, TypeCharacter, 0, 255, result);
}

// One entry of one of the tables. The requests every kind shares are
// answered here; the kind's own property by OwnProperty.
class LibraryTableEntryItem : public KindedItem<LibraryTableEntryItem, TableEntryState> {
public:
    // The kind is read from the state, so the item's kind and its property table cannot disagree.
    explicit LibraryTableEntryItem(const TableEntryState& state)
        : KindedItem(state.m_entryKind, &TableOfKind(state.m_entryKind), state) {}

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    // An entry with a code is written as that code, one without as its number: entry 3 made by
    // NewTableEntry has code 0 and is written as number 3.
    bool WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) override {
        if (Code() != 0)
            return WriteNotationCodeElement(room, buffer, position, NotationElementCode,
                                            static_cast<uint16_t>(Code()), m_hidden, m_textByProperty25);
        return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                        static_cast<uint32_t>(m_number), m_hidden, m_textByProperty25);
    }

    Library* GetLibrary() const { return m_library; }
    int16_t Entry() const { return m_number; }
    bool IsReport() const { return m_reportSet != 0; }
    // Rebuilt from the kind and the set on each call; the group code is not stored in the entry.
    int16_t Group() const { return GroupOfKind(m_entryKind, m_reportSet != 0); }

private:
    bool IsLive() const { return OpenLibraries::IsOpenLibrary(m_library); }
    // The answer of the kind's own property; none leaves it to the base.
    std::optional<int16_t> OwnProperty(int16_t code2, NotationCallRecord& record, ValueCell& result);
    std::optional<int16_t> FontName(int16_t code2, NotationCallRecord& record, ValueCell& result);
    std::optional<int16_t> ColourValue(int16_t code2, NotationCallRecord& record, ValueCell& result);
    std::optional<int16_t> DateFormat(int16_t code2, NotationCallRecord& record, ValueCell& result);
    std::optional<int16_t> FormatEntry(int16_t code2, NotationCallRecord& record, ValueCell& result);
    std::optional<int16_t> PaletteEntry(int16_t code2, NotationCallRecord& record, ValueCell& result);
};

// Without a parent it builds the default chain: a preferences item of the library, then that
// item's child for the group the entry belongs to.
NotationItem* MakeEntry(const ItemAddress& caller, const TableEntryState& state, NotationItem* parent,
                        int16_t code) {
    if (parent == nullptr) {
        NotationItem* preferences = MakeLibraryPreferencesItem(caller, state.m_library, nullptr, 0);
        parent =
            preferences->FindChild(caller, GroupOfKind(state.m_entryKind, state.m_reportSet != 0), false);
    }
    return LibraryTableEntryItem::Make(state, code, parent);
}

int16_t LibraryTableEntryItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                              NotationCallRecord& record, ValueCell& result) {
    // The functions that make entries accept any number, so the range is enforced here. Font entry
    // 17, or entry 0 of any table, falls to the base class and does not reach the table code.
    if (code3 != 0 || m_number < 1 || m_number > EntryCountOfKind(m_entryKind))
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const bool live = IsLive();
    const ItemAddress& caller = *record.caller;
    switch (code1) {
    case 0:
        // The item passes itself as the state, which copies library, number, kind and set into a
        // new entry that gets the default parent chain and no code.
        if (live)
            result.SetObject(MakeEntry(caller, *this, nullptr, 0), true);
        else
            result.SetObject(nullptr, true);
        return 0;
    case PropertyName:
        if (code2 != 0)
            break;
        {
            // The name of an entry is its number as text, so entry 7 is named 7. The library is
            // not consulted, and the answer is the same once it is closed.
            CountedText<16> text;
            IntegerToText(m_number, text);
            SetTextResult(result, text);
        }
        return 0;
    case PropertyContainer:
        // Availability is answered whether or not the library is open; reading the container below
        // needs an open one.
        if (code2 == PropertyAvailable) {
            result.SetInteger(1);
            return 0;
        }
        if (code2 != 0 || !live)
            break;
        {
            NotationItem* preferences = MakeLibraryPreferencesItem(caller, m_library, nullptr, 0);
            // The container is the group and not the preferences item, so it is looked up as a
            // child of newly made preferences.
            result.SetObject(preferences->FindChild(caller, Group(), false), true);
            result.MakeIndependent();
        }
        return 0;
    case PropertyIdentText:
        if (code2 == 0 || code2 == PropertyAvailable) {
            // Reading gives the entry number as an integer, where the name gives it as text;
            // asking for availability gives 1.
            result.SetInteger(code2 == 0 ? m_number : 1);
            return 0;
        }
        break;
    default:
        // Each kind recognises its own property alone: the font name property asked of a colour
        // entry goes to the base class.
        if (code1 == OwnPropertyOfKind(m_entryKind)) {
            // The test is whether an answer exists, not whether it is zero. An optional holding 0
            // means answered without error and ends the request here.
            if (std::optional<int16_t> answer = OwnProperty(code2, record, result))
                return *answer;
        }
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

std::optional<int16_t> LibraryTableEntryItem::OwnProperty(int16_t code2, NotationCallRecord& record,
                                                          ValueCell& result) {
    // Answered before any check of the library, so a closed library also gives 1.
    if (code2 == PropertyCanAssign) {
        result.SetInteger(1);
        return 0;
    }
    // The kinds that hold text answer as character data. Colours and colour map entries hold
    // numbers, so their type questions drop through to the filter below and on to the base class.
    if (IsTypeQuestion(code2) && m_entryKind != NotationColourTableItem &&
        m_entryKind != NotationPaletteEntryItem) {
        AnswerCharacterType(code2, result);
        return 0;
    }
    // Lets through reading, assigning and describing only. The methods below rely on this: once
    // they have dealt with reading and describing, they treat what remains as an assignment
    // without testing the code.
    if (code2 != 0 && code2 != PropertyAssign && code2 != PropertyDescription)
        return std::nullopt;
    switch (m_entryKind) {
    case NotationFontMappingItem:
        return FontName(code2, record, result);
    case NotationColourTableItem:
        return ColourValue(code2, record, result);
    case NotationDateFormatTableItem:
        return DateFormat(code2, record, result);
    case NotationPaletteEntryItem:
        return PaletteEntry(code2, record, result);
    default:
        return FormatEntry(code2, record, result);
    }
}

std::optional<int16_t> LibraryTableEntryItem::FontName(int16_t code2, NotationCallRecord& record,
                                                       ValueCell& result) {
    if (!IsLive() || code2 == PropertyDescription)
        return std::nullopt;
    CountedText<255> face;
    if (code2 == 0) {
        // The font functions count from 0, so entry 1 is passed as 0 and entry 16 as 15.
        FontMapping::GetPlatformFontName(m_library, IsReport(), m_number - 1, face);
        SetTextResult(result, face);
        return 0;
    }
    EvaluateCallArgumentAsText(this, 1, record, face);
    // An empty or refused name is left to the base class to answer, unlike a refused format, which
    // FormatEntry answers with 0. The mapping is saved only after the name has been taken.
    if (face.IsEmpty() || !FontMapping::SetPlatformFontName(m_library, IsReport(), m_number - 1, face))
        return std::nullopt;
    SaveFontMapping(m_library, IsReport());
    result.SetInteger(1);
    return 0;
}

// Colour n of the table is the library's user colour n - 1: colour 1 is the
// fixed colour 0, which no assignment changes.
std::optional<int16_t> LibraryTableEntryItem::ColourValue(int16_t code2, NotationCallRecord& record,
                                                          ValueCell& result) {
    if (!IsLive() || code2 == PropertyDescription)
        return std::nullopt;
    if (code2 == 0) {
        // The number is already known to lie between 1 and 16, so the index runs from 0 to 15.
        result.SetInteger(static_cast<int32_t>(m_library->m_colours[m_number - 1]));
        return 0;
    }
    SetLibraryUserColour(m_library, m_number - 1,
                         static_cast<uint32_t>(EvaluateCallArgumentAsInteger(this, 1, record)));
    // The colour is changed in the open library first and then saved, so the save has to follow
    // the change.
    SaveColours(m_library);
    result.SetInteger(1);
    return 0;
}

std::optional<int16_t> LibraryTableEntryItem::DateFormat(int16_t code2, NotationCallRecord& record,
                                                         ValueCell& result) {
    CountedText<255> text;
    // Handled before the check for an open library because the description belongs to a property
    // and needs no table.
    if (code2 == PropertyDescription) {
        GetPropertyDescriptionText(PropertyDateFormatText, text);
        SetTextResult(result, text);
        return 0;
    }
    if (!IsLive())
        return std::nullopt;
    if (code2 == 0) {
        // The date format functions take the entry number as it is, counted from 1, unlike the
        // font and colour functions, which take one less.
        GetDateFormatEntry(m_library, m_number, text, true);
        SetTextResult(result, text);
        return 0;
    }
    EvaluateCallArgumentAsText(this, 1, record, text);
    SetDateFormatEntry(m_library, m_number, text);
    SaveDateFormats(m_library);
    result.SetInteger(1);
    return 0;
}

// Table t of the kind 43 + t. An entry must pass its table's check before
// it is stored: a display picture of its kind, or for the input masks an
// empty text or a display picture, as the tables' own editor checks them.
std::optional<int16_t> LibraryTableEntryItem::FormatEntry(int16_t code2, NotationCallRecord& record,
                                                          ValueCell& result) {
    if (!IsLive() || code2 == PropertyDescription)
        return std::nullopt;
    // Turns the kind into a table number counted from 1: the first format kind gives 1 and the
    // third gives 3.
    const int16_t table = static_cast<int16_t>(m_entryKind - NotationFormatTableItem + 1);
    CountedText<255> text;
    if (code2 == 0) {
        GetFormatTableEntry(m_library, table, m_number, text);
        SetTextResult(result, text);
        return 0;
    }
    EvaluateCallArgumentAsText(this, 1, record, text);
    CountedText<255> message;
    // The masks have a check of their own because they may be empty; the other tables pass their
    // number so that the picture is checked for the right kind.
    bool valid = table == FormatTableMasks ? ValidateMaskPicture(text, message)
                                           : ValidateFormatPicture(text, table, message);
    // The buffer holds 255 characters and an entry may hold fewer, so a valid picture can still be
    // too long. Refusal is a complete answer of 0, and neither the table nor its saved form is
    // touched.
    if (!valid || text.Length() > FormatEntryCapacity) {
        result.SetInteger(0);
        return 0;
    }
    SetFormatTableEntry(m_library, table, m_number, text);
    SaveFormatTable(m_library, table);
    result.SetInteger(1);
    return 0;
}

// Word n of the colour map is map entry n - 1. A value of 2000 or more names
// a standard colour, which the map keeps as its nearest palette colour.
std::optional<int16_t> LibraryTableEntryItem::PaletteEntry(int16_t code2, NotationCallRecord& record,
                                                           ValueCell& result) {
    if (!IsLive() || code2 == PropertyDescription)
        return std::nullopt;
    if (code2 == 0) {
        // The array is indexed by the number itself, while SetColourMapEntryFromSystemColour takes
        // the number less one; both forms mean the same entry.
        result.SetInteger(m_library->m_colourMap[m_number]);
        return 0;
    }
    int32_t value = EvaluateCallArgumentAsInteger(this, 1, record);
    // A value of 1999 is stored as it stands, while 2000 goes through the conversion to a palette
    // colour.
    if (value < FirstStandardColour)
        m_library->m_colourMap[m_number] = static_cast<uint16_t>(value);
    else
        SetColourMapEntryFromSystemColour(m_library->m_colourMap, value, m_number - 1);
    // Saving returns 0 for success, which is turned into the answer 1. The map of the open library
    // has been changed by then, whatever the save returns.
    result.SetInteger(SaveLibraryColourMap(m_library) == 0 ? 1 : 0);
    return 0;
}

} // namespace

// The flag is stored as exactly 0 or 1, so entries made here and by NewTableEntry compare equal
// when they stand for the same font.
NotationItem* MakeFontMappingItem(const ItemAddress& caller, Library* library, int16_t n, bool report,
                                  NotationItem* parent, int16_t code) {
    return MakeEntry(
        caller, {library, n, static_cast<int16_t>(NotationFontMappingItem), report ? uint8_t{1} : uint8_t{0}},
        parent, code);
}

NotationItem* MakeColourTableItem(const ItemAddress& caller, Library* library, int16_t n,
                                  NotationItem* parent, int16_t code) {
    return MakeEntry(caller, {library, n, static_cast<int16_t>(NotationColourTableItem), 0}, parent, code);
}

NotationItem* MakeDateFormatTableItem(const ItemAddress& caller, Library* library, int16_t n,
                                      NotationItem* parent, int16_t code) {
    return MakeEntry(caller, {library, n, static_cast<int16_t>(NotationDateFormatTableItem), 0}, parent,
                     code);
}

NotationItem* MakePaletteEntryItem(const ItemAddress& caller, Library* library, int16_t n,
                                   NotationItem* parent, int16_t code) {
    return MakeEntry(caller, {library, n, static_cast<int16_t>(NotationPaletteEntryItem), 0}, parent, code);
}

NotationItem* MakeFormatTableItem(const ItemAddress& caller, Library* library, int16_t n, int32_t kind,
                                  NotationItem* parent, int16_t code) {
    // A kind outside the format range becomes the first format kind; otherwise a colour kind
    // passed here would make a colour entry.
    if (kind < NotationFormatTableItem || kind > NotationLastFormatTableItem)
        kind = NotationFormatTableItem;
    return MakeEntry(caller, {library, n, static_cast<int16_t>(kind), 0}, parent, code);
}

bool IsTableGroup(int16_t groupCode) {
    // Relies on 0 being the answer for codes that belong to no table.
    return TableEntryKind(groupCode) != 0;
}

// Both font groups give the same kind, so whoever makes an entry from a group code must also
// record which set it came from.
int32_t TableEntryKind(int16_t groupCode) {
    switch (groupCode) {
    case GroupPropertyWindowFonts:
    case GroupPropertyReportFonts:
        return NotationFontMappingItem;
    case GroupPropertyColours:
        return NotationColourTableItem;
    case GroupPropertyDateFormats:
        return NotationDateFormatTableItem;
    case GroupPropertyColourMap:
        return NotationPaletteEntryItem;
    default:
        // The codes from the number formats to the input masks map by offset: the second of these
        // groups gives the second format kind.
        if (groupCode >= GroupPropertyNumberFormats && groupCode <= GroupPropertyInputMasks)
            return NotationFormatTableItem + (groupCode - GroupPropertyNumberFormats);
        return 0;
    }
}

int16_t TableEntryCount(int16_t groupCode) {
    int32_t kind = TableEntryKind(groupCode);
    // The test for 0 is needed because EntryCountOfKind would count an unknown kind as a format
    // table and give 30.
    return kind != 0 ? EntryCountOfKind(kind) : 0;
}

// Makes an entry with neither parent nor code, so unlike MakeEntry it builds no chain above it.
// The number is not checked, and the group code must be that of a table, or the kind would be 0.
NotationItem* NewTableEntry(Library* library, int16_t groupCode, int16_t n) {
    int32_t kind = TableEntryKind(groupCode);
    TableEntryState state{library, n, static_cast<int16_t>(kind),
                          groupCode == GroupPropertyReportFonts ? uint8_t{1} : uint8_t{0}};
    return LibraryTableEntryItem::Make(state, 0, nullptr);
}

// Tells whether an item is an entry of this group in this library and, if so, gives its number; n
// is left unchanged when the answer is false.
bool IsEntryOfTable(const NotationItem* item, int16_t groupCode, Library* library, int16_t& n) {
    int32_t kind = TableEntryKind(groupCode);
    // The kind is compared before the cast below, which is valid only for the kinds that
    // LibraryTableEntryItem stands for.
    if (item == nullptr || kind == 0 || item->Kind() != kind)
        return false;
    const auto* entry = static_cast<const LibraryTableEntryItem*>(item);
    // The group has to be compared as well as the kind, since a report font passes the kind test
    // for the window fonts. The same entry of another library is refused too.
    if (entry->GetLibrary() != library || entry->Group() != groupCode)
        return false;
    n = entry->Entry();
    return true;
}
