// The value cell: the one tagged value of the program.
//
// Every variable, every column of a row or list line, every parameter and
// result of a command and every operand of a calculation is a ValueCell. A
// cell carries
//   - a value type (value_types.h: 20 empty, 21 character, 22 boolean, 23
//     date and time, 25 number, 26 integer, 27 to 37 binaries, containers,
//     tokens and named constants),
//   - a subtype that refines it (decimals, date format number, ...; 255
//     passed in means "not given" and stores the type's default),
//   - a storage kind 0 to 12 that says where the value's bytes are,
//   - the payload, and for the pointer kinds 6 to 12 an owns flag.
//
// Storage kinds and who owns what:
//   0 empty, 1 null       no payload
//   2 inline              boolean, integer, constant number, double,
//                         DateTime or reference token in the payload
//   3 inline text         the full cell's inline text (full cells only)
//   4, 5 row column       column and row; the row owns the bytes
//   6 block               MemoryBlock*      owned when the owns flag is set
//   7 heap text           String255* (Allocate)       "
//   8 reference           variable reference          "
//   9 list, 10 definition, 11 row, 12 object chain    "
// Texts of at most 255 bytes live inline (full cells) or in a heap text
// (compact cells); longer texts and binary bytes live in a block sized to
// the length plus 20.
//
// A compact cell is what rows and lists keep in arrays, one per column. A
// FullValueCell adds an inline text of 255 characters (the value of a
// character cell in kind 3, else the cached text form), a text-valid flag,
// and a date format of its own that overrides the default.
//
// A cell frees only what it owns; holders call Release (the destructor does)
// before a cell's memory goes away. Every allocation failure ends in
// FatalOutOfMemory.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/text/date_time.h"
#include "core/values/value_types.h"

class MemoryBlock;
class FullValueCell;
class VariableReference;
struct FieldValueRecord;
struct CellFigure;
struct ItemAddress;

class ValueCell {
public:
    // A cell starts as InitEmpty leaves it and ends with FreeIfOwning, also
    // each cell of the arrays that rows and lists keep.
    ValueCell() { InitEmpty(); }
    ~ValueCell() { FreeIfOwning(); }
    ValueCell(const ValueCell&) = delete;
    ValueCell& operator=(const ValueCell&) = delete;

    // Fields.
    int32_t Type() const { return m_type; }
    uint8_t Subtype() const { return m_subtype; }
    int32_t Kind() const { return m_kind; }
    bool IsFull() const { return m_full != 0; }
    bool Owns() const { return m_owns != 0; }
    void SetSubtype(uint8_t subtype) { m_subtype = subtype; }
    void* Pointer() const { return m_payload.ref.pointer; }
    int16_t Column() const { return m_payload.ref.column; }
    // The full cell this is, or null for a compact cell.
    FullValueCell* Full();
    const FullValueCell* Full() const;

    // Life cycle.
    void InitCompact();
    // The first state of each compact cell of an array as it is made or
    // grown: the empty value (type 20, subtype 255, kind 0), a compact cell,
    // owning nothing. The payload is not touched. Answers the cell.
    ValueCell& InitEmpty() {
        m_type = TypeEmpty;
        m_subtype = SubtypeNotGiven;
        m_kind = KindEmpty;
        m_full = 0;
        m_owns = 0;
        ClearTextFlags();
        return *this;
    }
    // The last step of each compact cell of an array: a payload of the
    // pointer kinds (6 and above) is freed when owned and let go of when
    // borrowed (ReleaseStorage), unless the type is 255, whose payload
    // belongs elsewhere; cells of kinds 5 and below are left untouched.
    void FreeIfOwning() {
        if (m_kind >= KindBlock && m_type != TypeNoRelease)
            ReleaseOwnedStorage();
    }
    void SetEmpty();
    void Release() { FreeIfOwning(); }
    void ReleaseStorage() {
        if (m_kind >= KindBlock)
            ReleaseOwnedStorage();
    }
    void SetEmptyOfType(int32_t type, uint8_t subtype);
    void SetNullOfType(int32_t type, uint8_t subtype);
    void SetEmptyOrNull(int32_t type, uint8_t subtype, int32_t flags);
    bool IsEmpty() const;
    bool IsNull() const { return m_kind == 1; }

    // Bytes.
    void SetData(int32_t type, const void* bytes, int32_t length, uint8_t subtype);
    void ClearToType(int32_t type, uint8_t subtype) { SetData(type, nullptr, 0, subtype); }
    void AdoptBlock(int32_t type, MemoryBlock* block, bool owns, uint8_t subtype);
    void SetBorrowedText(CountedString* text, uint8_t subtype);
    void SetTextLength(int32_t length);
    int32_t DataLength() const;
    void GetBytes(const uint8_t*& bytes, int32_t& length);
    MemoryBlock* TakeBlock(bool detach);
    MemoryBlock* TakeBinaryBlock(bool detach);
    void UnpackNumber();

    // Typed setters.
    void SetInteger(int32_t value);
    void SetNumber(double value, uint8_t decimals);
    void SetBoolean(int16_t value, uint8_t subtype);
    void SetDateTime(const DateTime& value, uint8_t subtype);
    void SetConstant(int16_t number);
    void SetReferenceToken(uint8_t group, uint8_t field);
    void SetColumnReference(int32_t type, uint8_t subtype, void* row, int16_t column, bool alternate);
    void SetList(void* list, bool owns);
    void SetDefinition(void* definition, bool owns);
    void SetRow(void* row, bool owns);
    void SetObject(void* object, bool owns);
    // A variable reference (type 32, kind 8).
    void SetReference(void* reference, bool owns);

    // The inline payload as it stands (kind 2).
    int16_t InlineBoolean() const { return m_payload.boolean; }
    int32_t InlineInteger() const { return m_payload.integer; }
    double InlineNumber() const { return m_payload.number; }
    const DateTime& InlineDateTime() const { return m_payload.date; }

    // Copying.
    void AssignShared(ValueCell& source);
    void Assign(ValueCell& source);
    // What Assign of a cell that Write of the figure made leaves, without
    // making that cell first for a compact cell.
    void AssignFigure(const CellFigure& figure);
    void MakeIndependent();

    // Empties the cell and loads the record's value (type 24 read as 26).
    void LoadFromFieldValue(const FieldValueRecord& record);

    // Text cache of full cells.
    void ClearTextCache();
    void ClearTextValid();
    void SetCachedText(const CountedString& text);

    // Conversions in place.
    bool ConvertTo(int32_t type, uint8_t subtype);
    bool ConvertToCharacter(uint8_t subtype, bool blankZero);
    bool ConvertToNumber(uint8_t decimals);
    bool ConvertToInteger(uint8_t subtype);
    bool ConvertToDate(uint8_t subtype);
    bool ConvertToBoolean(uint8_t subtype);
    bool ConvertTextToNumber();
    // The figure that ConvertTo(type, subtype) makes of a text of this cell
    // when it makes an integer of it, for the types of numbers and of
    // integers: the cell is left as it stands, and Write of the figure
    // leaves it as the conversion does. False, nothing read, for any other
    // cell or type, and for a text that a conversion to numbers reads with
    // its places.
    bool TextConvertedFigure(int32_t type, uint8_t subtype, CellFigure& out);

    // Reading as a type.
    int32_t GetInteger();
    int32_t ToInteger(bool& ok);
    void GetNumber(double& value, int16_t& decimals, bool& ok);
    int16_t GetBoolean(bool& ok);
    void GetDateTime(DateTime& out, uint8_t subtype, bool& ok);
    // The value's date format in coded form (own or default by subtype).
    void GetDateFormat(CountedString& out, uint8_t subtype) const;

    // Text forms.
    void FormatText(CountedString& out, bool blankZero);
    void GetText(const uint8_t*& bytes, int32_t& length, bool blankZero);
    bool TextPointer(CountedString*& out);
    CountedString& TextAsCountedString(bool blankZero);
    MemoryBlock* TakeTextBlock(bool detach, bool blankZero);
    int32_t CopyText(int32_t maximum, void* destination, bool blankZero);
    bool IsLongText() const;
    void DisplayText(int32_t maximum, CountedString& out, bool& changed);

    // Text operations (positions 1-based, 0 absent).
    void AppendText(const void* bytes, int32_t length);
    void AppendValueText(ValueCell& other);
    int32_t FindTextOf(ValueCell& other);
    int32_t FindBytes(const void* bytes, int32_t length);
    int32_t FindCountedString(const CountedString& text);
    int32_t FindChar(uint8_t character);
    void KeepSubstring(int32_t start, int32_t count);
    bool CharactersWithinBound(ValueCell& bound, bool lower);

    // Display pictures (picture_format.cpp). Writes the value through the
    // picture of the format kind, converting the cell to the picture's type
    // first; answers whether the picture showed it (false: out holds the
    // plain text) and the colour of the section that showed it.
    bool FormatWithPicture(CountedString& out, const CountedString& picture, int16_t kind, bool blankZero,
                           int32_t& colour);
    // The same into a block, for texts longer than a counted string.
    bool FormatWithPictureToBlock(MemoryBlock& out, const CountedString& picture, int16_t kind,
                                  int32_t& colour, bool blankZero);

    // Ordering: -1, 0 or 1.
    int Compare(ValueCell& other);

    // Named constants.
    int32_t ConstantIndex(int32_t first, int32_t last, bool& ok);
    int32_t ConstantValueOf(int32_t first, int32_t last, bool& ok);
    void SetConstantOrInteger(int32_t first, int32_t last, int32_t value);

    // Token values (token_value.cpp): a type-34 value of a kind byte
    // followed by token bytes. A cell that holds none gives kind 16 and no
    // bytes; setting no bytes makes an empty token value. A short reference
    // (group and field kept in the cell) and an object value are rewritten
    // in the cell into kind-2 token bytes when their bytes are asked for.
    void GetTokenBytes(uint8_t& kind, const uint8_t*& bytes, int32_t& length);
    void SetTokenBytes(uint8_t kind, const uint8_t* bytes, int32_t length);
    // The reference as a token value: empty when it names nothing, the
    // short form for groups to 127 and fields to 255, else kind 2 and its
    // token.
    void SetReferenceToken(const ItemAddress& context, const VariableReference& reference);
    // The reference a token value or an object value stands for, read in the
    // context; anything else clears it.
    void GetReferenceFromToken(const ItemAddress& context, VariableReference& out);
    // The value's raw bytes, at most maximum of them, copied when a buffer
    // is given; their count in length.
    void CopyBytes(int32_t maximum, void* buffer, int32_t& length);
    // The own date format of a full cell (cut to 80 characters, kept in
    // coded form); an empty text clears it. Compact cells have none.
    void SetDateFormat(uint8_t subtype, const CountedString& format);
    void ClearDateFormat();

    // Packed field form (field_form.cpp): the value written in the byte form
    // of a field type, optionally led by a presence byte (1 present, 0 null)
    // and cut to maximum bytes. With out null only the size is answered.
    // With keepCell a conversion the form needs is made on a copy.
    void PackForField(int16_t fieldType, bool withPresence, int32_t maximum, uint8_t* out, int32_t& size,
                      bool keepCell);
    // Sets the cell from length bytes in the form of the field type.
    void UnpackFromField(int16_t fieldType, uint8_t subtype, bool withPresence, const uint8_t* bytes,
                         int32_t length);

    // Container values, built from the cell's bytes on first use.
    void* GetList(bool copy);
    void* GetDefinition(bool copy, bool noneWhenEmpty);
    void* GetRow(bool copy);
    void* GetRowWithDefinition(bool copy, const void* definition, bool share, bool copyDefinition);
    void* GetObject(bool copy);

protected:
    void SetFullFlag() { m_full = 1; }

private:
    friend class FullValueCell;

    struct Reference {
        void* pointer;
        int16_t column;
    };
    union Payload {
        uint8_t bytes[16];
        int16_t boolean;
        int32_t integer;
        double number;
        DateTime date;
        Reference ref;
    };

    void ClearTextFlags();
    bool SamePayload(const ValueCell& other) const;
    void CopyCompactPart(const ValueCell& source) {
        m_type = source.m_type;
        m_subtype = source.m_subtype;
        m_kind = source.m_kind;
        m_owns = source.m_owns;
        m_payload = source.m_payload;
    }
    void SetInline(int32_t type, uint8_t subtype);
    // The subtype a type takes when none is given.
    static uint8_t DefaultSubtype(int32_t type);
    // What ReleaseStorage frees of a pointer kind (kinds 6 to 12).
    void ReleaseOwnedStorage();
    // Assign of a source of a pointer or row kind, or of any into a full
    // cell: what the inline part leaves.
    void AssignOther(ValueCell& source);
    void TakeContainer(int32_t type, int32_t kind, void* pointer, bool owns);
    void* BuildContainer(int32_t type, int32_t kind, bool copy, void* built);
    bool IsCharacterSide() const;
    void TextSource(CountedString*& text, String255& scratch);
    // Whether the character value's text reads as an integer (empty is 0,
    // one character its digit, longer texts TextToInteger), and which.
    bool TextReadAsInteger(int32_t& value);
    // Whether ConvertToNumber(decimals) makes an integer of the text (an
    // empty text, one that reads as an integer, with no places asked for),
    // and which.
    bool TextNumberAsInteger(uint8_t decimals, int32_t& value);
    int32_t InlineIntegerOrBlock() const;
    void StoreAsHeapText(const uint8_t* bytes, int32_t length);

    int32_t m_type = 20;
    int32_t m_kind = 0;
    uint8_t m_subtype = 255;
    uint8_t m_full = 0;
    uint8_t m_owns = 0;
    // The text flags of a full cell (FullValueCell::TextValid and
    // HasDateFormat), kept here in the room before the payload so that a
    // setter clears them without reaching past a compact cell; a compact
    // cell keeps them 0.
    uint8_t m_textValid = 0;
    uint8_t m_hasDateFormat = 0;
    Payload m_payload{};
};

class FullValueCell : public ValueCell {
public:
    FullValueCell() { InitFull(); }
    void InitFull();

    bool TextValid() const { return m_textValid != 0; }
    bool HasDateFormat() const { return m_hasDateFormat != 0; }
    String255& InlineText() { return m_text; }
    const String255& InlineText() const { return m_text; }
    CountedText<80>& OwnDateFormat() { return m_dateFormat; }
    const CountedText<80>& OwnDateFormat() const { return m_dateFormat; }
    // Sets the cell's own date format (coded or as words).
    void SetOwnDateFormat(const CountedString& format);

private:
    friend class ValueCell;

    String255 m_text;
    CountedText<80> m_dateFormat;
};

inline FullValueCell* ValueCell::Full() {
    return IsFull() ? static_cast<FullValueCell*>(this) : nullptr;
}
inline const FullValueCell* ValueCell::Full() const {
    return IsFull() ? static_cast<const FullValueCell*>(this) : nullptr;
}

// The setters and copies that calculations make at every step are defined
// here, so that their callers make them without a call.
inline void ValueCell::ClearTextFlags() {
    m_textValid = 0;
    m_hasDateFormat = 0;
}

inline void ValueCell::SetInline(int32_t type, uint8_t subtype) {
    ReleaseStorage();
    ClearTextFlags();
    m_type = type;
    m_subtype = subtype;
    m_kind = KindInline;
    m_payload = {};
}

inline uint8_t ValueCell::DefaultSubtype(int32_t type) {
    switch (type) {
    case TypeEmpty:
        return SubtypeNotGiven;
    case TypeDateTime:
        return SubtypeDefaultDate;
    case TypeNumber:
        return SubtypeFloating;
    default:
        return 0;
    }
}

inline void ValueCell::SetEmptyOfType(int32_t type, uint8_t subtype) {
    ReleaseStorage();
    if (type == TypeAnyCharacter) {
        type = TypeCharacter;
        subtype = 0;
    }
    m_type = type;
    m_subtype = subtype != SubtypeNotGiven ? subtype : DefaultSubtype(type);
    m_kind = KindEmpty;
    m_payload = {};
    ClearTextFlags();
}

inline void ValueCell::SetInteger(int32_t value) {
    SetInline(TypeInteger, 0);
    m_payload.integer = value;
}

inline void ValueCell::SetNumber(double value, uint8_t decimals) {
    SetInline(TypeNumber, decimals == SubtypeNotGiven ? SubtypeFloating : (decimals & SubtypeDecimalsMask));
    m_payload.number = value;
}

inline void ValueCell::Assign(ValueCell& source) {
    if (source.m_kind <= KindInline && m_full == 0 && &source != this) {
        ReleaseStorage();
        CopyCompactPart(source);
        m_owns = 0;
        return;
    }
    AssignOther(source);
}

// The value of a cell that holds an integer or a number inline, kept
// outside the cell: its type, subtype and payload. A caller that keeps a
// variable's value so across stores that nothing else sees (the turns of a
// cached loop) writes it back before anything could look. Set only by
// Read and by those who make a figure whole (arrays of them are made where
// every turn counts, so they start unset).
struct CellFigure {
    bool integer;
    int32_t whole;
    double number;
    uint8_t subtype;

    // False, nothing read, for any other cell.
    bool Read(const ValueCell& cell) {
        if (cell.Kind() != KindInline || (cell.Type() != TypeInteger && cell.Type() != TypeNumber))
            return false;
        integer = cell.Type() == TypeInteger;
        whole = integer ? cell.InlineInteger() : 0;
        number = integer ? 0 : cell.InlineNumber();
        subtype = cell.Subtype();
        return true;
    }
    // The cell as SetInteger or SetNumber and then SetSubtype leave it.
    void Write(ValueCell& cell) const {
        if (integer)
            cell.SetInteger(whole);
        else
            cell.SetNumber(number, 0);
        cell.SetSubtype(subtype);
    }
};

inline void ValueCell::AssignFigure(const CellFigure& figure) {
    if (m_full != 0) {
        ValueCell made;
        figure.Write(made);
        AssignOther(made);
        return;
    }
    ReleaseStorage();
    m_type = figure.integer ? TypeInteger : TypeNumber;
    m_subtype = figure.subtype;
    m_kind = KindInline;
    m_owns = 0;
    m_payload = {};
    if (figure.integer)
        m_payload.integer = figure.whole;
    else
        m_payload.number = figure.number;
}

// The default date format of a subtype in coded form: subtypes whose low 3
// bits are 0 to 2 take the first default of the current data context, 6 the
// second, the others entry (subtype >> 3) of the current library's table
// when it has one, else the third default. 255 counts as 4.
void GetDefaultDateFormat(const void* dataContext, uint8_t subtype, CountedString& out);

// Writes size zero bytes: the form of every fixed-width field type that has
// no value to write.
void ClearPackedField(int16_t fieldType, int32_t size, uint8_t* destination);

// The plain text form used when parsing numbers from text.
bool ParseNumberText(const CountedString& text, double& value, int16_t& decimals);
// 2 true, 1 false, 0 none; false when the text is neither.
bool ParseBooleanText(const CountedString& text, int16_t& value);
