// Row properties: overrides of one numbered property of one object of a
// repeating-row field, on one line only (a red amount on one line, a cell
// hidden on another).
//
// The overrides of the lines live in the field's RowPropertyList, a list of
// storage kind 1 attached to the field's line list, so that it keeps one
// line for every line of the list as lines come and go. Its column 1 holds
// the line's records, column 2 (both binary) the data of the records whose
// value is data, one after another in the order of the records.
//
// A record (14 bytes, in the machine's byte order, little-endian here):
//   0-3    field ident of the object (column 1 + 1000)
//   4-7    property number; negated when the value is data in column 2
//   8-9    object index in the class (background objects above 0x4000)
//   10-13  the value; for a negated property the length of its data
// A record is found by its first 8 bytes. The data of a record starts at
// the sum of the data lengths of the negated records before it.
//
// A PropertyApplier applies the records of one line to a child field (field
// mode) or to a background object's class object (class-definition mode)
// and keeps the previous values as undo records, which it puts back
// afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lists/list_attached.h"
#include "library/store/drawing_specs.h"

class ClassObjectIterator;
class Library;
class ListHandle;
class ValueCell;
class VisualObject;
struct ItemAddress;

constexpr int32_t RowPropertyRecordSize = 14;

// The properties that row overrides give meaning to.
constexpr int32_t RowPropertyBackColour = 416;
constexpr int32_t RowPropertyFillPattern = 417;
constexpr int32_t RowPropertyDataName = 443;
constexpr int32_t RowPropertyVisible = 446;
constexpr int32_t RowPropertyIcon = 250;
constexpr int32_t RowPropertyUnique = 451;
constexpr int32_t RowPropertyLookUp = 452;
constexpr int32_t RowPropertyNegativeNumbers = 454;
constexpr int32_t RowPropertyZeroAsEmpty = 455;
constexpr int32_t RowPropertyActiveWhileEntering = 456;
constexpr int32_t RowPropertyActiveWhenNotEntering = 457;
constexpr int32_t RowPropertyNeedsCurrentRecord = 458;
constexpr int32_t RowPropertyButtonConstant = 460;
constexpr int32_t RowPropertyHideWhenDisabled = 461;
constexpr int32_t RowPropertyStretchToFit = 462;
constexpr int32_t RowPropertyNullText = 471;
constexpr int32_t RowPropertyKeepsLine = 450;
constexpr int32_t RowPropertyUpperCase = 453;
constexpr int32_t RowPropertyNoPressFeedback = 459;
constexpr int32_t RowPropertyState = 508;
constexpr int32_t RowPropertyValueWord = 509;
constexpr int32_t RowPropertyForeColour = 464;
constexpr int32_t RowPropertyFont = 465;
constexpr int32_t RowPropertyFontSize = 466;
constexpr int32_t RowPropertyFontStyle = 467;
constexpr int32_t RowPropertyFrameStyle = 494;
constexpr int32_t RowPropertyMultipleSelection = 463;
constexpr int32_t RowPropertyText = 500;
constexpr int32_t RowPropertySelectionStart = 501;
constexpr int32_t RowPropertySelectionEnd = 502;
constexpr int32_t RowPropertyEnabled = 506;
constexpr int32_t RowProperty511 = 511;
constexpr int32_t RowPropertyAutoTabLength = 519;
constexpr int32_t RowPropertyFrameColour = 720;
constexpr int32_t RowPropertyTextColour = 721;
constexpr int32_t RowPropertyDisplayFormat = 724;
constexpr int32_t RowPropertyInputMask = 725;
constexpr int32_t RowPropertyFormatKind = 726;

// The size of the data of a data name: the group code (32-bit) and the
// field number (16-bit).
constexpr int32_t RowDataNameSize = 6;

struct RowPropertyRecord {
    int32_t fieldIdent = 0;
    int32_t property = 0; // negated for data
    int16_t objectIndex = 0;
    int32_t value = 0;

    static RowPropertyRecord Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    // The property's number with the data mark taken off; the one negative
    // number that has no positive counterpart is no property (0).
    int32_t Number() const {
        if (property == INT32_MIN)
            return 0;
        return property < 0 ? -property : property;
    }
};

// Whether the property's value is data kept in column 2.
bool IsDataRowProperty(int32_t property);

// Whether a property number has a name: 1 to 682 whose constant text,
// after its group prefix, is not empty.
bool PropertyNumberIsNamed(int32_t number);

// The records of one line and their data.
struct RowPropertyCells {
    std::vector<uint8_t> records;
    std::vector<uint8_t> data;

    int32_t RecordCount() const { return static_cast<int32_t>(records.size()) / RowPropertyRecordSize; }
    // Whether every record's data lies inside the data and no data is left
    // over.
    bool IsConsistent() const;
    // The offset of the record of the ident and (signed) property, and where
    // its data starts; -1 when there is none or its data runs past the
    // data.
    int32_t FindRowPropertyRecord(int32_t fieldIdent, int32_t property, bool data, int32_t& dataOffset) const;
    // Stores a record: an integer value, or the bytes as data.
    void StoreRowProperty(int32_t fieldIdent, int16_t objectIndex, int32_t property, int32_t value);
    void StoreRowProperty(int32_t fieldIdent, int16_t objectIndex, int32_t property, const uint8_t* bytes,
                          int32_t length);
    // Removes the records of the ident (and their data); whether any was
    // removed.
    bool RemoveIdent(int32_t fieldIdent);
    // The records from column 1 of the list's line and the data from
    // column 2; a part whose cell is missing or empty is left as it was.
    void ReadLine(ListHandle& list, int32_t line);
};

// The list attached to a field's line list that holds the overrides.
class RowPropertyList {
public:
    RowPropertyList() = default;
    ~RowPropertyList() { Destroy(); }
    RowPropertyList(const RowPropertyList&) = delete;
    RowPropertyList& operator=(const RowPropertyList&) = delete;

    // The list (null before the first override, or after the list it hung
    // on was deleted).
    AttachedList* List() const { return m_owner.attachedList; }
    AttachedListOwner& Owner() { return m_owner; }
    // Makes the empty list of two binary columns and attaches it to the
    // line list; 0 or the error (nothing made).
    int16_t Create(ListObject& lines);
    // Detaches and deletes the list.
    void Destroy();
    // The cells of a line (empty beyond the list).
    void Read(int32_t line, RowPropertyCells& out) const;
    void Write(int32_t line, const RowPropertyCells& cells);
    // Defines the two binary columns of a row property list.
    static int16_t DefineColumns(ListObject& list);

private:
    AttachedListOwner m_owner;
};

// The checks and conversions of assigned values. The stored value comes
// back as an integer, or as data for the data properties; false (with the
// error, 0 when the value is only refused) when the value is not taken.
bool ValidateRowPropertyValue(const ItemAddress& window, int32_t property, ValueCell& value, int32_t& stored,
                              std::vector<uint8_t>& data, int16_t& error);
// The value of a stored override as a method reads it.
void RowPropertyToValue(const ItemAddress& window, int32_t property, const uint8_t* data,
                        int32_t valueOrLength, ValueCell& out);

class PropertyApplier {
public:
    PropertyApplier(Library* library, VisualObject* field) : m_library(library), m_field(field) {}
    // A class-definition applier: the object at the index of the iterator's
    // class.
    PropertyApplier(Library* library, ClassObjectIterator* iterator, int16_t objectIndex)
        : m_library(library), m_iterator(iterator), m_objectIndex(objectIndex), m_classMode(true) {}

    // Applies the records of the target's ident, keeping undo records; with
    // apply off, puts the undo records back as they are. The text flag lets
    // a text override (500) set the field's text.
    void Apply(const RowPropertyCells& cells, bool apply, bool text);
    // Puts back what was applied.
    void Undo() { Apply(m_undo, false, true); }
    bool HasApplied() const { return !m_undo.records.empty(); }
    // The records that put back what was applied, with the values before.
    const RowPropertyCells& UndoCells() const { return m_undo; }

private:
    void ApplyToField(const RowPropertyRecord& record, const uint8_t* data, bool apply, bool text);
    void ApplyToClass(const RowPropertyRecord& record, bool apply);
    void KeepUndo(const RowPropertyRecord& record, int32_t previous, const uint8_t* data, int32_t length);
    // The font and selection properties act together after the records.
    void ApplyFont(const RowPropertyRecord& record, bool apply);
    void Finish(bool apply, bool text);

    Library* m_library;
    VisualObject* m_field = nullptr;
    ClassObjectIterator* m_iterator = nullptr;
    int16_t m_objectIndex = 0;
    bool m_classMode = false;
    bool m_textApplied = false;
    RowPropertyCells m_undo;
    // The field's font and style before the first font override, and the
    // ones the overrides make.
    bool m_fontSaved = false;
    bool m_fontChanged = false;
    FontSpec m_savedFont{};
    uint8_t m_savedStyle = 0;
    FontSpec m_font{};
    uint8_t m_style = 0;
    // The text selection the overrides ask for (-1: not asked).
    int32_t m_selectionStart = -1;
    int32_t m_selectionEnd = -1;
};
