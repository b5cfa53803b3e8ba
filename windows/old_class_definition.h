// Window, report and search classes as a library of the older format keeps
// them, and their conversion into classes of the current format.
//
// OldClassDefinition is the record of a window class (kind 2, header length
// 48) or a report class (kind 3, header length 112): 22-byte objects
// numbered from 1, their texts in the element data, and beside them the
// method sections of ClassDefinitionRecord (library/content/
// class_definition_record.h), whose byte-order conversion runs first.
//
// Window class header (after the common 24 bytes):
//
//   OFFSET  SIZE   FIELD
//   24      2      number of objects
//   26      2      number of background objects (stored first)
//   28      2      style: bits 0-1 window kind, bits 2-4 three style bits,
//                  bits 5 and 6 window options one and two
//   30      2      further flags: high byte non-zero option three, bit 0
//                  option four, bit 1 option six, bit 2 the column-16 flag
//   32      8      window rectangle: left, top, right, bottom
//   40      2      not read
//   42      2      bits 0-3 fill pattern (1 and 15 none), bits 4-7 palette
//                  index of the background (0 none: white); high byte
//                  non-zero option five
//   44      2      grid sizes, one byte each (byte 45 zero: 16 and 16)
//   46      2      bits 0-2 the three grid flags
//
// Report class header:
//
//   OFFSET  SIZE   FIELD
//   24      2      number of objects
//   26      8      left, top and bottom margins, record spacing
//   34      1      several columns
//   36      2      column count (1)
//   38      1      export flag
//   39      1      repeat count (1)
//   40      2      column width (3500)
//   42, 43  1, 1   no-totals flag, export kind
//   44      2      main file variable: group high byte, field low byte (255)
//   46      54     nine sort entries: group, field, four flag bytes
//   100     4      the two layout sizes (a first size not above 0: 200, 12)
//   104     2      layout flags, bits 0-2
//   106     2      list variable: group high byte, field low byte
//
// Object (22 bytes):
//
//   OFFSET  SIZE   FIELD
//   0       2      left (window pixels; report thousandths of an inch)
//   2       2      top (report classes: a line of 12 points)
//   4       2      width
//   6       2      height; negative a number of text lines
//   8       1      group of the variable (type 32: bits 0-3 shape, 4-6 line
//                  style, bit 7 an option)
//   9       1      field of the variable
//   10      1      type: 0 to 10 and 16 fields, 22 a line, 17 to 31
//                  background objects, 32 a graphic, 33 a text
//   11      1      sub type (type 32 the graphic kind; a border style)
//   12      1      colours: foreground bits 0-3, background bits 4-7
//   13      1      point offset added to the top (report classes)
//   14      2      attribute word (type 33 the text value)
//   16      2      flag bits; bit 15 the conversion walk's mark
//   18      4      offset of the object's text in the element data, 0 none
//
// Element data: a reserved byte, then text entry 0 (the class title), then
// the objects' texts. A text is a 16-bit length and its bytes, or 0xFFFF, a
// 32-bit length and the bytes; a text that begins with 0xFF 0xFF carries a
// 4-byte number after them.
//
// OldSearchDefinition is the earlier form of a search or menu-line record
// (kind 4, header length 26, at most 50 entries of 8 bytes: group, field,
// criterion type, a reserved byte, the 32-bit offset of the entry's text,
// a length byte and its characters, in the element data).
//
// Every stored count, offset and length is taken as it stands and checked
// against its section: a record that does not fit is refused with 1056 and
// nothing of it is written.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"
#include "library/content/class_definition_record.h"
#include "library/content/sectioned_record.h"
#include "shell/drawing/geometry.h"

class ClassObjectIterator;
class LineItemReader;
class OldLibraryReader;
struct ObjectDescriptor;
struct ReportClassSettings;
struct StyleValue;

constexpr uint8_t OldWindowKind = 2;
constexpr uint8_t OldReportKind = 3;
constexpr int16_t OldWindowHeaderLength = 48;
constexpr int16_t OldReportHeaderLength = 112;
constexpr int16_t OldObjectSize = 22;
constexpr uint8_t OldEarlierSearchKind = 4;
constexpr int16_t OldEarlierSearchHeaderLength = 26;
constexpr int16_t OldEarlierSearchEntrySize = 8;
constexpr int32_t OldEarlierSearchEntryLimit = 50;
// Bit 15 of an object's flag word marks it for the walk.
constexpr uint16_t OldObjectMark = 0x8000;

class OldClassDefinition : public ClassDefinitionRecord {
public:
    explicit OldClassDefinition(bool report) : m_report(report) {}

    // The class's record from the older library, in this machine's order:
    // 0, 1107 for a record of another kind or with a header shorter than
    // its kind's, 1056 when it does not fit.
    int16_t OpenFromOldLibrary(OldLibraryReader& reader, int32_t item);
    // Over the caller's block; an empty block is given its header
    // (InitHeader).
    int16_t AttachBlock(MemoryBlock& holder, Library* library);
    // Flags byte 3 and the header of the class kind, the block resized.
    int16_t InitHeader();

    bool IsReport() const { return m_report; }
    // The objects the count names and the element array holds.
    int32_t ObjectCount() const;
    int32_t BackgroundCount() const;
    // The 22 bytes of object n (1-based), or null.
    const uint8_t* Object(int32_t n) const;
    uint8_t* MutableObject(int32_t n);

    // The walk in conversion order: report classes 1 to n; window classes
    // the objects after the background objects whose type is not 16, then
    // those of type 16, then the background objects. With markedOnly,
    // unmarked objects are passed over. The current object is 0 at the end.
    bool NextObject(bool markedOnly = false);
    bool PreviousObject(bool markedOnly = false);
    int32_t CurrentObject() const { return m_object; }
    void SelectObject(int32_t n) { m_object = Object(n) != nullptr ? n : 0; }
    // Sets or clears the walk's mark of the current object.
    void SetMarked(bool on);

    // The current object described: type, rectangle words, variable (in
    // the class's library and item address) and options.
    void Describe(ObjectDescriptor& out, const struct ItemAddress& address) const;
    // Whether the current object carries appearance kind 1 to 14, and its
    // value.
    bool HasAppearance(int16_t kind) const;
    static bool TypeHasAppearance(int16_t type, bool report, int16_t kind);
    void GetAppearance(int16_t kind, StyleValue& out) const;
    // The pixel rectangle of the current object (report classes at the
    // screen's resolution, without a report layout).
    void GetPixelRect(Rect& out) const;
    // The report settings of the header (report classes).
    void ReadReportSettings(ReportClassSettings& out, const struct ItemAddress& address) const;
    // Text entry n (0 the title; else object n's text): a pointer into the
    // record and its length; false without one.
    bool GetObjectText(int32_t n, const uint8_t*& bytes, int32_t& length) const;
    // The kind the current object's text converts as.
    uint8_t TextKind() const;

    // Writes the class into the new class's iterator and saves it: 0 or the
    // first error.
    int16_t ConvertToClass(ClassObjectIterator& target);

    // Method n belongs to a push button (object n of type 3 or 4).
    bool IsPushButtonMethod(int32_t n) const override;

protected:
    bool ConvertOwnSections(uint8_t* bytes, int32_t length, const CharacterTable* table, bool swap,
                            bool toThisOrder) const override;

private:
    int32_t Word(int32_t at) const;
    // Where the element data's text at the offset lies, bounded by the
    // section.
    bool TextAt(int64_t offset, const uint8_t*& bytes, int32_t& length) const;
    int32_t NextInOrder(int32_t from, int step) const;

    bool m_report;
    int32_t m_object = 0;
};

class OldSearchDefinition : public SectionedRecord {
public:
    OldSearchDefinition() = default;

    // The record from the older library in this machine's order: 0, 1107
    // for a record of another kind, of the current form or with a header
    // shorter than 26 bytes, 1056 when it does not fit.
    int16_t OpenFromOldLibrary(OldLibraryReader& reader, int32_t item);
    int16_t AttachBlock(MemoryBlock& holder, Library* library);

    // The entries the count names (at most 50) and the element array holds.
    int32_t Count() const;
    const uint8_t* Entry(int32_t n) const;
    // Entry n's text; false without one.
    bool GetText(int32_t n, const uint8_t*& bytes, int32_t& length) const;
    // The new line kind of a criterion type.
    static int16_t LineKindOf(uint8_t criterion);

    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;
    // 0, or 1056 with nothing changed.
    int16_t ConvertByteOrder(const CharacterTable* table, bool swap);

    // Writes the lines into the new class's line reader and saves it: 0 or
    // the error.
    int16_t ConvertToClass(LineItemReader& reader);

private:
    MemoryBlock m_ownBlock;
};
